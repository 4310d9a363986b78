/*
 * Pairs message numbers with the texts that report an invalid name of a view, UCS or viewport, or
 * faulty UCS axes; the one %s in each text takes the name.
 */
#pragma once

#include "foundation/basics/message.h"

KODB_MESSAGE(6831, invalidViewRecordName, "Invalid view name \"%s\".")
KODB_MESSAGE(6833, invalidUcsRecordName, "Invalid UCS name \"%s\".")
KODB_MESSAGE(6834, badUcsAxes, "The axes of the UCS \"%s\" are not unit length or not perpendicular.")
KODB_MESSAGE(6835, invalidViewportRecordName, "Invalid viewport name \"%s\".")
KODB_MESSAGE(6844, invalidViewName, "The view \"%s\" has an invalid name.")
KODB_MESSAGE(6845, invalidUcsName, "The UCS \"%s\" has an invalid name.")
KODB_MESSAGE(6846, invalidViewportName, "The viewport \"%s\" has an invalid name.")
