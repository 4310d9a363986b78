/*
 * Gives the numbered text fragments from which a viewport's status, scale, lock and clip lines are
 * put together; an entry with a percent sign is a format, so the arguments passed with it must
 * match it, text for %s and a double for %g.
 */
#pragma once

#include "foundation/basics/message.h"

KODB_MESSAGE(6768, vpListStatus, "                Status: %s")
KODB_MESSAGE(6769, vpListNoNumber, "Not numbered\n")
KODB_MESSAGE(6770, vpListOn, "On")
KODB_MESSAGE(6771, vpListOff, "Off")
KODB_MESSAGE(6772, vpListShown, ", shown")
KODB_MESSAGE(6773, vpListNotShown, ", not shown")
KODB_MESSAGE(6774, vpListHiddenLines, "       Hidden lines removed when plotted\n")
KODB_MESSAGE(6775, vpListPerspective, "           Perspective\n")
KODB_MESSAGE(6776, vpListScale, "          Scale%s: %g\n")
KODB_MESSAGE(6777, vpListCenterLabel, "center")
KODB_MESSAGE(6778, vpListWidth, "width")
KODB_MESSAGE(6779, vpListHeight, "height")
KODB_MESSAGE(6780, vpListCenterAt, "point, ")
KODB_MESSAGE(6781, vpListLocked, "              Locked\n")
KODB_MESSAGE(6782, vpListClipEntity, "        Clipped by%s: %s\n")
