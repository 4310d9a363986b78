#pragma once

#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/geometry/linear/arrays.h>
#include <kodb/geometry/linear/vector3d.h>

#include <cstdint>
#include <vector>

class KoDbEntity;
class KoGePoint3d;
class KoGePlanarEnt;

// Cutting bodies by planes and finding what two bodies share: a large helper body (a square region or a cube) is
// placed on the plane and intersected with a copy of the body. Normals are unit vectors. Every body handed out
// belongs to the caller.

/// A cube of the edge, centred on the point's normal line, with one face on the plane and lying on the side the
/// normal points to. On a failure the cube is null.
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

/// A solid made from a closed loop of points (the last repeating the first): the wire through them, covered into
/// a face and extruded along the direction by the distance, without taper. eInvalidInput for fewer than two
/// points; the wire's own status when it cannot be made; eGeneralModelingFailure when the modeler gives no wire
/// or cannot cover or extrude it, eOutOfMemory when memory runs out, with nothing left behind. body is set only on
/// eOk.
Tarn::ErrorStatus extrudePointLoop(const KoGePoint3dArray& points, const KoGeVector3d& direction, double distance,
                                   BODY*& body);

/// Where the body's box lies against a section line seen along up: 0 cut, positive wholly on the side of the side
/// vector, negative in front; the box's centre and four times its diagonal are handed out. Defined with the
/// section planes, whose test it is.
int sectionLineBodyTest(BODY* body, const std::vector<KoGePoint3d>& line, const KoGeVector3d& up,
                        const KoGeVector3d& side, double top, double bottom, std::uint32_t flags,
                        KoGePoint3d& reference, double& size);

/// Appends to curves the outline of the body cut along each segment of a section line (a slab rising from the
/// segment by the height, up being the line's up direction), and at the top and bottom planes. eInvalidInput
/// without a body or for a line of fewer than two points; eNoIntersections when the line misses the body. A segment
/// whose cut cannot be made adds nothing, but any failure answered, eOutOfMemory among them, leaves the list as it
/// came.
Tarn::ErrorStatus sectionCurvesAlongLine(const KoGePoint3dArray& linePoints, const KoGeVector3d& up,
                                         const KoGeVector3d& viewDirection, double top, double bottom,
                                         std::uint32_t flags, BODY** body, KoArray<KoDbEntity*>& curves);
