#pragma once

#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/foundation/basics/array.h>

#include <cstdint>

class KoDbEntity;
class KoGePlanarEnt;

// Cutting bodies by planes and finding what two bodies share: a large helper body (a square region or a cube) is
// placed on the plane and intersected with a copy of the body. Normals are unit vectors. Every body handed out
// belongs to the caller.

/// A cube of the edge, centred on the point's normal line, with one face on the plane and lying on the side the
/// normal points to.
Tarn::ErrorStatus makeCubeOnPlane(const double point[3], const double normal[3], double edge, BODY*& cube);
/// The section of the body by the plane; made is 1 when there is one. eOk with none for a plane far from it.
Tarn::ErrorStatus sectionBody(const double point[3], const double normal[3], std::int32_t& made, BODY* body,
                              BODY*& section);
/// Cuts the body by the plane: the part on the normal's side stays in body; with keepBoth the other part goes to
/// otherHalf. done is 1 when the body was cut. A body that the plane misses is left as it was.
Tarn::ErrorStatus sliceBody(const double point[3], const double normal[3], std::int32_t keepBoth, std::int32_t& done,
                            BODY*& body, BODY*& otherHalf);
/// The common part of two bodies, neither of which changes; null when they share nothing.
Tarn::ErrorStatus interferenceBody(BODY* first, BODY* second, BODY*& common);
/// Whether a solid can be offset by the distance: any distance outwards, inwards no more than half its largest
/// extent and not within the resolution of it.
Tarn::ErrorStatus checkOffsetDistance(double distance, BODY* body);
/// Deletes every entity of both lists and the single one; the lists keep their (now dangling) pointers.
void deleteModelerEntities(KoArray<ENTITY*>& first, KoArray<ENTITY*>& second, ENTITY** single);

/// Deletes and removes from the array the curves that lie off the plane (removeOnPlane false) or on it (true),
/// within 1e-6: a line by its end points (off when its start is off, on when both are on), a circle, arc or
/// ellipse by its centre, a spline by its control points. Other entities are kept. Answers how many went; 0 for an
/// empty array or a null plane.
std::int32_t removeCurvesByPlane(KoArray<KoDbEntity*>& curves, const KoGePlanarEnt* plane, bool removeOnPlane);
