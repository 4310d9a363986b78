#pragma once

#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>

#include <cstdint>

class Darray;
class KoCmEntityColor;
class KoDbDatabase;
class KoDbObjectId;
class KoGiViewportDraw;
class KoGiWorldDraw;

namespace kodb {

/// The curvature vector of a modeler curve at a parameter (towards the centre of curvature, its length the
/// curvature). eGeneralModelingFailure, without asking the modeler, when there is nowhere to put it.
Tarn::ErrorStatus modelerEvalCurveCurvature(ENTITY* curve, double param, double curvature[3]);

// The caches that a history primitive keeps beside its body. The makers give null without a modeler; the others
// answer eGeneralModelingFailure then, and the releasing ones set the handle to null whatever they answer.

/// A new sub-entity map of the modeler, empty, which the caller releases; null without a modeler.
void* modelerCreateSubentMap();
/// A new sub-entity map built from a body, which it keeps while the body lives, so that it can be walked without
/// naming the body; null without a modeler or a body.
void* modelerBuildSubentMap(BODY* body);
/// Makes a map empty again: it keeps no body.
Tarn::ErrorStatus modelerResetSubentMap(void* map);
Tarn::ErrorStatus modelerReleaseSubentMap(void*& map);
/// Empties a display cache: what it held of the body is drawn anew.
Tarn::ErrorStatus modelerClearDisplayCache(void* cache);
Tarn::ErrorStatus modelerReleaseDisplayCache(void*& cache);

/// Draws a body that no entity holds, with its colour, material, display cache and sub-entity map (which the
/// drawing fills with the markers of the body's faces, edges and vertices) and the caller's drawing mode. eOk when
/// the modeler drew; eGeneralModelingFailure without a modeler or a body.
Tarn::ErrorStatus modelerDrawBody(BODY* body, KoGiWorldDraw* draw, const KoCmEntityColor& color,
                                  const KoDbObjectId& material, void* displayCache, void* subentMap, std::int32_t mode,
                                  KoDbDatabase* database);

/// Draws the silhouettes of a body in a viewport, with its display cache and the caller's drawing mode. eOk when
/// the modeler drew; eGeneralModelingFailure without a modeler, or when it could not draw (no body, a view without
/// a direction).
Tarn::ErrorStatus modelerDrawSilhouettes(BODY* body, KoGiViewportDraw* draw, const KoCmEntityColor& color,
                                         void* displayCache, std::int32_t mode, KoDbDatabase* database);

// The display marks of the solid history: numbers under the name "clean_display" on faces and edges of bodies.

/// The entity's marks into values (emptied first); their number, 0 without a modeler.
std::int32_t getCleanDisplayValues(ENTITY* entity, KoArray<std::int32_t>& values);
/// Adds one mark.
Tarn::ErrorStatus addCleanDisplayValue(ENTITY* entity, std::int32_t value);
/// Replaces the entity's marks by the list, in its order; the first failure of an addition.
Tarn::ErrorStatus setCleanDisplayValues(ENTITY* entity, const KoArray<std::int32_t>& values);
/// Takes the marks off every face, edge and vertex of a body.
void clearCleanDisplayValues(ENTITY* body);
/// The faces and edges of a body that carry marks, each with its marks one after another and their count.
void findCleanDisplayEntities(ENTITY* body, Darray& entities, KoArray<std::int32_t>& values,
                              KoArray<std::int32_t>& counts);

/// Removes parts of a body: its faces, which the modeler takes away and heals over. eGeneralModelingFailure for a
/// part that is no face, before anything is removed, and the modeler's failure.
Tarn::ErrorStatus modelerRemoveEntities(BODY* body, Darray& parts);

} // namespace kodb
