/*
 * Lists the constraint group, geometry, constraint and help parameter classes at compile time and
 * exposes the list through constraintClassTable().
 */
#include "parametric/constraints/constraint_classes.h"

#include "runtime/classes/class_table.h"

#include <kodb/parametric/constraints/assoc_2d_constraint_group.h>
#include <kodb/parametric/constraints/constrained_curves.h>

namespace kodb {
namespace {

// The list order is the registration order, and each constraint class stands after the one it
// derives from, as KoGeomConstraint, KoExplicitConstraint, KoDistanceConstraint. Put a new class
// after its parent.
constexpr auto kConstraintClasses =
    classList<KoDbAssoc2dConstraintGroup, KoConstraintGroupNode, KoConstrainedGeometry, KoConstrainedPoint,
              KoConstrainedImplicitPoint, KoConstrainedCurve, KoConstrainedLine, KoConstrainedConstructionLine,
              KoConstrainedDatumLine, KoConstrained2PointsConstructionLine, KoConstrainedBoundedLine,
              KoConstrainedCircle, KoConstrainedArc, KoConstrainedEllipse, KoConstrainedBoundedEllipse,
              KoConstrainedSpline, KoConstrainedRigidSet, KoGeomConstraint, KoExplicitConstraint, KoDistanceConstraint,
              KoAngleConstraint, KoRadiusDiameterConstraint, KoCompositeConstraint, KoG2SmoothConstraint,
              KoParallelConstraint, KoHorizontalConstraint, KoVerticalConstraint, KoPerpendicularConstraint,
              KoNormalConstraint, KoColinearConstraint, KoPointCoincidenceConstraint, KoPointCurveConstraint,
              KoConcentricConstraint, KoCenterPointConstraint, KoTangentConstraint, KoEqualRadiusConstraint,
              KoEqualLengthConstraint, KoEqualCurvatureConstraint, KoSymmetricConstraint, KoMidPointConstraint,
              KoFixedConstraint, KoEqualHelpParameterConstraint, KoHelpParameter>;

} // namespace

// Stays outside the unnamed namespace, because the accessor declared in the header needs external
// linkage.
KODB_FOLDER_TABLE(constraintClassTable, kConstraintClasses)

} // namespace kodb
