#pragma once

#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbDatabase;
class KoDbEntity;
class KoGiDrawable;

/// Explodes whatever a drawable draws into new entities: it hands the drawable a world draw of the library's own
/// (setAttributes, then worldDraw) that makes an entity of every primitive, in the order they arrive, and appends
/// them to entities (those already there stay; the caller owns the new ones, none of which is in a database).
///
/// Circles and arcs become circles and arcs, a sector or chord arc with its lines; a polyline of two points a
/// line, of more a lightweight polyline when its points lie in one plane, else a 3D polyline; a filled polygon and
/// the faces of a shell 2D solids of their triangles; a mesh a polygon mesh, or faces and lines when it carries
/// face or edge data; texts texts; construction lines and rays the same. Each takes the layer, colour, linetype,
/// line weight and linetype scale of the traits in force and is carried by the model transforms pushed around it.
///
/// database gives the text styles, the number of isolines and the continuous linetype; regenType is what the draw
/// reports. eNullObjectPointer, drawing nothing, when any of the three pointers is null; eOk otherwise, whatever
/// the drawable did.
KODB_API Tarn::ErrorStatus kodbGenerateEntitiesFromGraphics(KoGiDrawable* drawable, KoArray<KoDbEntity*>* entities,
                                                            KoDbDatabase* database, std::int32_t regenType);
