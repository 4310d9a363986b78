#pragma once

#include "foundation/basics/message.h"

// Repairs of 3D polylines and meshes read with too few vertices.
KODB_MESSAGE(6644, poly3dAddedVertex,
             "\nA vertex was added to the 3D polyline or mesh with handle %s, which had only one.\n")
KODB_MESSAGE(6645, poly3dAddedVertices,
             "\nTwo vertices were added to the 3D polyline or mesh with handle %s, which had none.\n")

// Listings of the 2D polyline and its vertices.
KODB_MESSAGE(6252, list2dClosed, "Closed 2D polyline")
KODB_MESSAGE(6253, list2dOpen, "Open 2D polyline")
KODB_MESSAGE(6254, list2dSplineFit, " (spline-fit)")
KODB_MESSAGE(6255, list2dDefaultStart, "default start width")
KODB_MESSAGE(6256, list2dDefaultEnd, "default end width")
KODB_MESSAGE(6257, list2dExtrusion, "Extrusion direction relative to UCS:%s")
KODB_MESSAGE(6258, list2dAtPoint, "at point")
KODB_MESSAGE(6259, list2dStartWidth, "starting width")
KODB_MESSAGE(6260, list2dEndWidth, "ending width")
KODB_MESSAGE(6261, list2dCurveFitVertex, "curve-fit vertex%s\n")
KODB_MESSAGE(6262, list2dSplineFitVertex, "spline-fit vertex%s\n")
KODB_MESSAGE(6263, list2dControlVertex, "spline control point%s\n")
KODB_MESSAGE(6264, list2dTangent, "tangent direction")
KODB_MESSAGE(6265, list2dCenter, "center")
KODB_MESSAGE(6266, list2dStartAngle, "start angle")
KODB_MESSAGE(6267, list2dEndAngle, "end angle")
KODB_MESSAGE(6268, list2dIncludedAngle, "included angle")
KODB_MESSAGE(6270, list2dArea, "%s  area %.16q*")
KODB_MESSAGE(6271, list2dAreaFeet, "  (%.16q* square ft)")
KODB_MESSAGE(6272, list2dPerimeter, "%s  perimeter %.16q0")
KODB_MESSAGE(6273, list2dLength, "%s  length %.16q0")
KODB_MESSAGE(6274, list2dBulge, "bulge")
KODB_MESSAGE(6275, list2dRadius, "radius")

// Listings of the 3D polyline and its vertices.
KODB_MESSAGE(6286, list3dClosed, "Closed")
KODB_MESSAGE(6287, list3dOpen, "Open")
KODB_MESSAGE(6288, list3dSplineFit, " spline-fit")
KODB_MESSAGE(6289, list3dPolyline, " 3D polyline")
KODB_MESSAGE(6290, list3dArea, "          area %.16q*")
KODB_MESSAGE(6291, list3dAreaFeet, "  (%.16q* square ft)")
KODB_MESSAGE(6292, list3dPerimeter, "     perimeter %.16q0")
KODB_MESSAGE(6293, list3dLength, "        length %.16q0")
KODB_MESSAGE(6294, list3dNoPlane, "          area cannot be computed: the first vertices are on one line")
KODB_MESSAGE(6295, list3dNotPlanar, "          area cannot be computed: the polyline is not planar")
KODB_MESSAGE(6297, list3dVertex, "Vertex")
KODB_MESSAGE(6299, list3dAt, "at")
KODB_MESSAGE(6303, list3dPoint, "point")
KODB_MESSAGE(6300, list3dCurveFit, "curve-fit vertex%s\n")
KODB_MESSAGE(6301, list3dFitVertex, "spline-fit vertex%s\n")
KODB_MESSAGE(6302, list3dControlVertex, "spline control point%s\n")
