#pragma once

// Whole files, read and written through the routines that the library registered: the modeler opens no file of
// its own, so that every file it touches goes through the library's file layer.

#include <string>
#include <string_view>

namespace modeler {

/// Makes the file hold these bytes and nothing else; with toDevice also waits until they reach the device. False
/// when the library gave no file routines or a step failed.
bool writeWholeFile(const char16_t* path, std::string_view bytes, bool toDevice);

/// Reads the whole of a file into bytes; false when it cannot be opened or read.
bool readWholeFile(const char16_t* path, std::string& bytes);

} // namespace modeler
