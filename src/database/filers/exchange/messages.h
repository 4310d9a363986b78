#pragma once

#include "foundation/basics/message.h"

KODB_MESSAGE(6937, ztxNullHandle, "The handle of %s is null.")
KODB_MESSAGE(6938, ztxClassSeparatorExpected, "The subclass marker of %s was expected here.")
KODB_MESSAGE(6939, ztxNotAtSubclass, "The group %s does not start the expected subclass.")
KODB_MESSAGE(6940, ztxNotAtExtendedData, "Extended data was expected here.")
KODB_MESSAGE(6941, ztxNotAtEndOfObject, "The end of the object was expected here.")
KODB_MESSAGE(6942, ztxPlotStyleAmbiguous, "A plot style is given both by its kind (380) and by its id (390).")
KODB_MESSAGE(6943, ztxPlotStyleKindOutOfRange, "The plot style kind %d is out of range.")
KODB_MESSAGE(6944, ztxNotAtEmbeddedObject, "An embedded object was expected here.")
KODB_MESSAGE(7389, ztxGroupUnreadable, "The group cannot be read.")
KODB_MESSAGE(7390, ztxBadHexDigit, "The binary data of group %d holds a character that is no hexadecimal digit.")
KODB_MESSAGE(7391, ztxHandleWithoutId, "The handle %s cannot be turned into an object id.")
KODB_MESSAGE(7392, ztxUnknownCode, "The group code %d is not known.")
KODB_MESSAGE(7393, ztxPointWithoutY, "The group %d was expected, but %d was found.")
KODB_MESSAGE(7394, ztxPrematureEnd, "Premature end of object")
// The refusals of the exchange readers of every class.
KODB_MESSAGE(9004, ztxUnexpectedGroup, "Group %d does not belong in this record.")
KODB_MESSAGE(9005, ztxMissingGroup, "The record lacks its group %d.")
