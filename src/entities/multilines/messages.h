#pragma once

#include "foundation/basics/message.h"

// Exchange input of multiline styles.
KODB_MESSAGE(15101, mlstyleBadName, "Bad mlstyle name")
KODB_MESSAGE(15102, mlstyleBadDescription, "Bad mlstyle description")
KODB_MESSAGE(15103, mlstyleBadStartAngle, "Bad mlstyle start angle")
KODB_MESSAGE(15104, mlstyleBadEndAngle, "Bad mlstyle end angle")
KODB_MESSAGE(15105, mlstyleBadColor, "Bad color index")
KODB_MESSAGE(15106, mlstyleBadElement, "Bad mlstyle element")
