#pragma once

#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include <cstdint>

class KoGeMatrix3d;

class KoDbPointRef;

namespace kodb {

// Circles, arcs and ellipses among the curves of the modeler bridge. A curve lives in one of two worlds, chosen by
// the modeler flag that travels with it: clear, it is a curve of the geometry library; set, an entity of the solid
// modeler, read only through the modeler's entries. A null curve is of no kind.

/// 1 for a circular arc that closes on itself (within 1e-7 between points and just under 1e-10 between directions).
std::int32_t curveIsCircle(const ENTITY* curve, bool modeler);
/// 1 for a circular arc, closed or not.
std::int32_t curveIsArc(const ENTITY* curve, bool modeler);
/// 1 for an elliptical arc.
std::int32_t curveIsEllipse(const ENTITY* curve, bool modeler);

/// The definition of a circle; eGeneralModelingFailure, writing nothing, for a curve that is not one.
Tarn::ErrorStatus getCircleData(bool modeler, const ENTITY* curve, KoGePoint3d& center, KoGeVector3d& normal,
                                double& radius);
/// The definition of an arc, its angles measured about the normal from the normal's arbitrary X axis: the start
/// in [0, 2π), the end past it by the arc's sweep. eGeneralModelingFailure, writing nothing, for another curve.
Tarn::ErrorStatus getArcData(bool modeler, const ENTITY* curve, KoGePoint3d& center, KoGeVector3d& normal,
                             double& radius, double& startAngle, double& endAngle);
/// The definition of an ellipse: the major axis carries the major radius, the ratio is minor over major, the
/// angles are the ellipse's own. eGeneralModelingFailure, writing nothing, for another curve.
Tarn::ErrorStatus getEllipseData(bool modeler, const ENTITY* curve, KoGePoint3d& center, KoGeVector3d& normal,
                                 KoGeVector3d& majorAxis, double& ratio, double& startAngle, double& endAngle);

/// With the flag clear the "body" is a curve of the geometry library, transformed in place (eOk); with it set the
/// modeler transforms the body.
Tarn::ErrorStatus modelerTransformBody(ENTITY* body, const KoGeMatrix3d& transform, bool modeler);

/// Points equal to within half a hundredth in each coordinate, the coarse test of wires meeting themselves.
bool pointsEqualCoarse(const KoGePoint3d& first, const KoGePoint3d& second);

/// The radius of the circle or arc at the first path of a dimension's point reference; false for a null reference,
/// one without paths, an entity that cannot be opened and any other kind of entity.
bool getRadius(const KoDbPointRef* reference, double& radius);

} // namespace kodb
