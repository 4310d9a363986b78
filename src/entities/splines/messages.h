#pragma once

#include "foundation/basics/message.h"

// The rows that every modeler curve lists.
KODB_MESSAGE(8029, listCircumference, "Circumference")
KODB_MESSAGE(8030, listLength, "Length")
KODB_MESSAGE(8031, listArea, "Area")
KODB_MESSAGE(8034, listAreaFeet, "                                  %q* square ft\n")

// Offsets of the modeler curves.
KODB_MESSAGE(8032, offsetNoPlane, "The curve lies in no plane in which it can be offset.\n")

// Elliptical curves.
KODB_MESSAGE(8127, majorAxisTooShort, "The major axis is too short.\n")
KODB_MESSAGE(8129, ellipseMinorAxisTooShort, "The minor axis is too short.\n")
KODB_MESSAGE(8130, ellipseMinorAxisNone, "The ellipse has no minor axis to change.\n")

// Exchange input of the spline.
KODB_MESSAGE(8045, ztxSplineDegree, "The degree of the spline must lie between 1 and 100000.")
KODB_MESSAGE(8046, ztxSplineNoDegree, "The spline gives no degree.")
KODB_MESSAGE(8047, ztxSplineBadFit, "The fit data of the spline are refused.")
KODB_MESSAGE(8048, ztxSplineNoKnots, "The spline gives no knots.")
KODB_MESSAGE(8049, ztxSplineWeights, "The spline gives a weight count that differs from its control-point count.")
KODB_MESSAGE(8050, ztxSplineBadData, "The control-point data of the spline are refused.")
KODB_MESSAGE(8051, ztxSplineNoControlPoints, "The spline gives no control points.")

// Listing of the spline.
KODB_MESSAGE(8089, listOrder, "Order:")
KODB_MESSAGE(8090, listProperties, "Properties:")
KODB_MESSAGE(8091, listPlanar, "Planar,")
KODB_MESSAGE(8092, listNonPlanar, "Non-Planar,")
KODB_MESSAGE(8093, listRational, "Rational,")
KODB_MESSAGE(8094, listNonRational, "Non-Rational,")
KODB_MESSAGE(8095, listPeriodic, "Periodic")
KODB_MESSAGE(8096, listNonPeriodic, "Non-Periodic")
KODB_MESSAGE(8097, listParametricRange, "Parametric Range:")
KODB_MESSAGE(8098, listStart, "Start")
KODB_MESSAGE(8099, listEnd, "End")
KODB_MESSAGE(8100, listControlPoints, "Control Points:")
KODB_MESSAGE(8101, listFirstPoint, "X = %.16q0, Y = %.16q0, Z = %.16q0\n")
KODB_MESSAGE(8102, listNextPoint, "%18s%16s X = %.16q0, Y = %.16q0, Z = %.16q0\n")
KODB_MESSAGE(8103, listWeight, "Weight")
KODB_MESSAGE(8104, listUserData, "User Data:")
KODB_MESSAGE(8105, listFitPoints, "Fit Points")
KODB_MESSAGE(8106, listFitPoint, "%18s%16s X = %.16q0, Y = %.16q0, Z = %.16q0\n")
KODB_MESSAGE(8107, listStartTangent, "Start Tangent")
KODB_MESSAGE(8108, listTangent, "%18s%16s X = %.16q0, Y = %.16q0, Z = %.16q0\n")
KODB_MESSAGE(8109, listEndTangent, "End Tangent")
KODB_MESSAGE(8110, listEndTangentValue, "%18s%16s X = %.16q0, Y = %.16q0, Z = %.16q0\n")
KODB_MESSAGE(8111, listStartParam, "%18s%16s %s %.16q0\n")
KODB_MESSAGE(8112, listEndParam, "%18s%16s %.16q0\n")
KODB_MESSAGE(8113, listWeightValue, "%18s%16s %.16q0\n")
KODB_MESSAGE(8114, listCountRow, "%18s%16s %d\n")
KODB_MESSAGE(8115, listNumberOfControlPoints, "Number of control points:")
KODB_MESSAGE(8116, listToleranceRow, "%18s%16s %.16q0\n")
KODB_MESSAGE(8117, listControlPointTolerance, "Control Point Tolerance:")
KODB_MESSAGE(8118, listFitCountRow, "%18s%16s %d\n")
KODB_MESSAGE(8119, listNumberOfFitPoints, "Number of fit points:")
KODB_MESSAGE(8120, listFitToleranceRow, "%18s%16s %.16q0\n")
KODB_MESSAGE(8121, listFitTolerance, "Fit Tolerance:")
KODB_MESSAGE(8122, listKnotToleranceRow, "%18s%16s %.16q0\n")
KODB_MESSAGE(8123, listKnotTolerance, "Knot Tolerance:")

// Fillets of free-form curves.
KODB_MESSAGE(8134, filletNotFound, "No fillet of that radius meets both curves.\n")
KODB_MESSAGE(8028, filletNotCoplanar, "The curves do not lie in one plane.\n")

// Editing of the spline.
KODB_MESSAGE(8124, splineTooFewFitPoints, "The move would leave the spline too few fit points.\n")
KODB_MESSAGE(8138, splineCannotClose, "The end tangents of the spline do not allow it to be made periodic.\n")

// Listing of the helix.
KODB_MESSAGE(15039, listAxisPoint, "%18s   Axis point: X = %.16q0, Y = %.16q0, Z = %.16q0\n")
KODB_MESSAGE(15040, listTotalLength, "%18s Total length: %.16q0\n")
KODB_MESSAGE(15041, listBaseRadius, "%18s  Base radius: %.16q0\n")
KODB_MESSAGE(15042, listTopRadius, "%18s   Top radius: %.16q0\n")
KODB_MESSAGE(15043, listTurns, "%18s        Turns: %.16q0\n")
KODB_MESSAGE(15044, listTurnHeight, "%18s  Turn height: %.16q0\n")
KODB_MESSAGE(15045, listAxisVector, "%18s  Axis vector: X = %.16q0, Y = %.16q0, Z = %.16q0\n")
