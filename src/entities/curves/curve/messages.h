#pragma once

#include "foundation/basics/message.h"

// Listings of the line.
KODB_MESSAGE(6565, listFromPoint, "from point,")
KODB_MESSAGE(6566, listToPoint, "to point,")
KODB_MESSAGE(6572, listPointAt, "at ")
KODB_MESSAGE(6573, listExtrusion, "%16s   Extrusion direction relative to UCS: ")
KODB_MESSAGE(6567, listInCurrentUcs, "%s In current UCS,")
KODB_MESSAGE(6568, listFlatLength, " Length = %.16q0,  Angle in XY Plane = 0\n")
KODB_MESSAGE(6569, listFlatLengthAngle, " Length = %.16q0,  Angle in XY Plane = %q2\n")
KODB_MESSAGE(6570, listLength3d, "%10s 3D Length = %.16q0,  Angle from XY Plane = %q2\n")
KODB_MESSAGE(6571, listDeltas, "%10s Delta X = %.16q0, Delta Y = %.16q0, Delta Z = %.16q0\n")

// Listings of the circle and the arc.
KODB_MESSAGE(6354, listCenterPoint, "center point,")
KODB_MESSAGE(6355, listRadius, "radius")
KODB_MESSAGE(6359, listCenterAt, "at ")
KODB_MESSAGE(6360, listCircleExtrusion, "%16s   Extrusion direction relative to UCS: ")
KODB_MESSAGE(6356, listCircumference, "%s          circumference %.16q0%s\n")
KODB_MESSAGE(6357, listCircleArea, "%s                   area %q*\n")
KODB_MESSAGE(6358, listCircleAreaFeet, "                          %q* square ft\n")
KODB_MESSAGE(6322, listArcCenterPoint, "center point,")
KODB_MESSAGE(6323, listArcRadius, "radius")
KODB_MESSAGE(6324, listStartAngle, "start angle")
KODB_MESSAGE(6325, listEndAngle, "end angle")
KODB_MESSAGE(6328, listArcCenterAt, "at ")
KODB_MESSAGE(6330, listAngleValue, "")
KODB_MESSAGE(6329, listArcExtrusion, "%16s   Extrusion direction relative to UCS: ")
KODB_MESSAGE(6326, listArcLength, "%s                 length %.16q0\n")
KODB_MESSAGE(6327, listTotalAngle, "%s            total angle %q2\n")

// Listings of the ray and the construction line.
KODB_MESSAGE(6741, listRayBase, "%s          base point, X=%.16q0  Y=%.16q0  Z=%.16q0\n")
KODB_MESSAGE(6742, listRayDirection, "%s      unit direction, X=%.16q0  Y=%.16q0  Z=%.16q0\n")
KODB_MESSAGE(6743, listRayAngle, "%s  angle in XY plane = %q2\n")
KODB_MESSAGE(6744, listRayRise, "%s  angle from XY plane = %q2\n")
KODB_MESSAGE(6783, listXlineBase, "%s          base point, X=%.16q0  Y=%.16q0  Z=%.16q0\n")
KODB_MESSAGE(6784, listXlineDirection, "%s      unit direction, X=%.16q0  Y=%.16q0  Z=%.16q0\n")
KODB_MESSAGE(6785, listXlineAngle, "%s  angle in XY plane = %q2\n")
KODB_MESSAGE(6786, listXlineRise, "%s  angle from XY plane = %q2\n")

// Listing and exchange reading of the ellipse.
KODB_MESSAGE(8010, listEllipseEndAngle, "End angle")
KODB_MESSAGE(8011, listEllipseStartAngle, "Start angle")
KODB_MESSAGE(8014, listEllipseCenter, "Center:")
KODB_MESSAGE(8016, listMajorAxis, "Major Axis:")
KODB_MESSAGE(8018, listMinorAxis, "Minor Axis:")
KODB_MESSAGE(8020, listEllipseStart, "Start Point:")
KODB_MESSAGE(8022, listEllipseEnd, "End Point:")
KODB_MESSAGE(8024, listRadiusRatioLabel, "Radius Ratio:")
KODB_MESSAGE(8025, listEllipseAngle, "%18s%16s %q2\n")
KODB_MESSAGE(8026, listRadiusRatio, "%18s    Radius Ratio: %.16q0\n")
KODB_MESSAGE(8041, ztxEllipseNoCenter, "The ellipse has no center (group 10).")
KODB_MESSAGE(8042, ztxEllipseNoMajorAxis, "The ellipse has no major axis (group 11).")
KODB_MESSAGE(8043, ztxEllipseNoRatio, "The ellipse has no radius ratio (group 40).")
KODB_MESSAGE(8044, ztxEllipseInvalid, "The ellipse's values do not describe an ellipse.")
