#pragma once

#include "foundation/basics/message.h"

// Exchange input of multiline styles.
KODB_MESSAGE(15101, mlstyleBadName, "Bad mlstyle name")
KODB_MESSAGE(15102, mlstyleBadDescription, "Bad mlstyle description")
KODB_MESSAGE(15103, mlstyleBadStartAngle, "Bad mlstyle start angle")
KODB_MESSAGE(15104, mlstyleBadEndAngle, "Bad mlstyle end angle")
KODB_MESSAGE(15105, mlstyleBadColor, "Bad color index")
KODB_MESSAGE(15106, mlstyleBadElement, "Bad mlstyle element")

// Listing of multilines.
KODB_MESSAGE(15111, mlineListTop, "Top")
KODB_MESSAGE(15112, mlineListZero, "Zero")
KODB_MESSAGE(15113, mlineListBottom, "Bottom")
KODB_MESSAGE(15114, mlineListNoStyle, "(no style)")
KODB_MESSAGE(15115, mlineListScale, "  Scale = %g  Style = ")
KODB_MESSAGE(15116, mlineListJustification, "  Justification = ")
KODB_MESSAGE(15117, mlineListVertex, "  Vertex %d: ")

// Trimming multilines at boundaries.
KODB_MESSAGE(15121, mlineTrimNoBoundary, "The multiline's elements do not meet the boundary.")
KODB_MESSAGE(15123, mlineTrimNoCrossing, "The multiline's path does not meet the boundary.")
