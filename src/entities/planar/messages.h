#pragma once

#include "foundation/basics/message.h"

// Listing of the point.
KODB_MESSAGE(6732, listPointLabel, "point,")
KODB_MESSAGE(6733, listPointLocation, "at ")
KODB_MESSAGE(6734, listPointExtrusion, "%16s   Extrusion direction relative to UCS: ")

// Listing of the trace and the 2D solid.
KODB_MESSAGE(6762, listCorner1, "first corner,")
KODB_MESSAGE(6763, listCorner2, "second corner,")
KODB_MESSAGE(6764, listCorner3, "third corner,")
KODB_MESSAGE(6765, listCorner4, "fourth corner,")
KODB_MESSAGE(6766, listTraceExtrusion, "%16s   Extrusion direction relative to UCS: ")
KODB_MESSAGE(6767, listTraceAt, "at ")

// Listing of the 3D face.
KODB_MESSAGE(6452, listVertex1, "first point,")
KODB_MESSAGE(6453, listVertex2, "second point,")
KODB_MESSAGE(6454, listVertex3, "third point,")
KODB_MESSAGE(6455, listVertex4, "fourth point,")
KODB_MESSAGE(6456, faceTypeName, "3D FACE")
KODB_MESSAGE(6457, listFaceAt, "at ")

// Listing of the shape.
KODB_MESSAGE(6752, listShapeName, "%18s Shape name: %s\n")
KODB_MESSAGE(6753, listShapeInsertion, "insertion point,")
KODB_MESSAGE(6754, listShapeSize, "size")
KODB_MESSAGE(6755, listShapeRotation, "rotation angle")
KODB_MESSAGE(6758, listShapeAt, "at ")
KODB_MESSAGE(6759, listShapeExtrusion, "%16s   Extrusion direction relative to UCS: ")
