#pragma once

// The file routines that the library hands the solid modeler when it loads it. The modeler opens no file of its
// own: whatever it reads or writes goes through these, and so through the library's file layer, where the system's
// errors are mapped and tests inject faults. The table is plain functions on an opaque handle, so that it crosses
// the module's boundary without the file layer's classes.

#include <kodb/foundation/basics/error_status.h>

#include <cstdint>

namespace kodb {

/// An open file of the library's, as the modeler holds it.
struct ModelerFile;

struct ModelerFileRoutines
{
    /// Opens an existing file for reading (0), or makes one for writing (1), emptying what is there. Null when the
    /// file cannot be opened.
    ModelerFile* (*open)(const char16_t* path, std::int32_t forWriting);
    /// Reads up to count bytes; got tells how many, fewer than count only at the end of the file.
    Tarn::ErrorStatus (*read)(ModelerFile* file, void* bytes, std::uint32_t count, std::uint32_t* got);
    /// Writes all count bytes, or fails.
    Tarn::ErrorStatus (*write)(ModelerFile* file, const void* bytes, std::uint32_t count);
    /// Writes what the system holds back for the file to its device.
    Tarn::ErrorStatus (*flush)(ModelerFile* file);
    /// Closes the file and lets the handle go, whatever the answer; a failure says that data the system held back
    /// could not be written.
    Tarn::ErrorStatus (*close)(ModelerFile* file);
};

/// The library's routines, over its file layer: a failure of the layer answers eFileSystemErr.
const ModelerFileRoutines& modelerFileRoutines();

} // namespace kodb
