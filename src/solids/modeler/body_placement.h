#pragma once

#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

// Small geometry for placing helper bodies: frames about a direction, cubes along it, and where a line leaves a
// box.

/// The unit vector of `vector`; false, leaving `unit` as it was, when its squared length is at most 1e-40.
bool normalizeVector(KoGeVector3d& unit, const KoGeVector3d& vector);
KoGePoint3d pointAlongVector(const KoGePoint3d& point, const KoGeVector3d& vector, double scale);
/// Normalises `direction` in place and makes two axes square to it: the second from the direction with its
/// smallest component set to 0 and the other two swapped with one sign changed, the first the second crossed
/// with the direction. False when either cannot be normalised.
bool perpendicularFrame(KoGeVector3d& first, KoGeVector3d& second, KoGeVector3d& direction);
/// Moves the body into the frame of perpendicularFrame at `origin`.
Tarn::ErrorStatus placeBodyInFrame(BODY* body, const KoGePoint3d& origin, const KoGeVector3d& direction);
/// A cube of the edge length whose centre lies half an edge from `point` along `direction`; the body passes to
/// the caller. On a failure the body is null.
Tarn::ErrorStatus makeCubeAlongDirection(const KoGePoint3d& point, const KoGeVector3d& direction, double edge,
                                         BODY*& body);
/// Where a line from a point inside a box meets the box's planes: of the planes that it reaches forwards (the
/// maximum, or the minimum where the maximum lies behind), the point nearest the box's centre. eInvalidInput for
/// a box of no size, a point outside it or a direction of no length.
Tarn::ErrorStatus intersectLineWithBox(const KoGePoint3d& minimum, const KoGePoint3d& maximum, const KoGePoint3d& point,
                                       const KoGeVector3d& direction, KoGePoint3d& found);
/// The same both ways: the points on the maximum planes and on the minimum planes, each the nearest to the centre.
Tarn::ErrorStatus intersectLineWithBoxBothWays(const KoGePoint3d& minimum, const KoGePoint3d& maximum,
                                               const KoGePoint3d& point, const KoGeVector3d& direction,
                                               KoGePoint3d& onMaximum, KoGePoint3d& onMinimum);
