#pragma once

#include <cstdint>
#include <kodb/entities/modeler_base/modeler.h>

class KoDbZsfFiler;
class KoDbZtxFiler;

// The record of a list of modeler entities inside an object's binary data: an empty flag; the form (false: the
// modeler's own stream; true: chunks of its text file) and the record version (2 after the 2000 format, 1 before);
// then the stream, or the chunks (a UInt32 length of 1 to 4096 and that many bytes each, scrambled in version 1)
// ended by a UInt32 0. See docs/formats/modeler-bodies.md.

/// The save version that the modeler is told before a body is written: by the drawing format for bodies,
/// regions, solids and surfaces (modelerGeometry), else the one requested with kodbSetAcisZsfVer; 0 in undo.
std::int32_t selectModelerSaveVersion(KoDbZsfFiler* filer, bool modelerGeometry);
/// The save version for a body written to an exchange filer: by the filer's drawing format.
std::int32_t selectModelerSaveVersion(const KoDbZtxFiler& filer);
/// The save versions of the drawing formats: 2120 after the 2007 series began, 2080 for the two formats before,
/// 40 for the 2000 formats and 16 before them.
std::int32_t modelerSaveVersionOfFormat(std::int32_t formatVersion);

// The entries that write and read the record are declared with the modeler's public entries.
