#pragma once

#include "foundation/basics/message.h"

// Listings of block references and multiple inserts.
KODB_MESSAGE(6480, listBlockName, "                  Block Name: \"%s\"\n")
KODB_MESSAGE(6481, listInsertionPoint, "                at point, X=%9.16q0  Y=%9.16q0  Z=%9.16q0\n")
KODB_MESSAGE(6482, listScaleFactors,
             "   X scale factor: %9.16q0\n   Y scale factor: %9.16q0\n   Z scale factor: %9.16q0\n")
KODB_MESSAGE(6483, listRotation, "              rotation angle: %q2\n")
KODB_MESSAGE(6487, listColumns, "columns:")
KODB_MESSAGE(6488, listColumnSpacing, "column spacing:")
KODB_MESSAGE(6489, listRows, "rows:")
KODB_MESSAGE(6490, listRowSpacing, "row spacing:")

// Grips of block references.
KODB_MESSAGE(15321, invalidClipBoundaryEdit, "\nThat would leave the clip boundary invalid; it stays as it was.\n")
KODB_MESSAGE(15322, flipClipGripTip, "Click to reverse the clip")
