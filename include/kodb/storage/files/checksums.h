#pragma once

#include <kodb/platform/export.h>

#include <cstddef>
#include <cstdint>

class AFILE;

/// One running CRC-16 for each thread (reflected polynomial 0xA001, start 0xC0C1, no final XOR), as the records
/// of older drawing files carry it. A computation runs from crcinit to crcend on one thread, with no other in
/// between on that thread.
// Thread rule: each thread's own, so that two drawings read on two threads never mix their sums.
KODB_API void crcinit();
KODB_API void crcadd(const void* bytes, std::size_t n);
/// The running value; it is left as it is.
KODB_API std::uint16_t crcend();
/// The same, for a look at the running value in the middle of a computation.
KODB_API std::uint16_t crcpeek();
/// Reads, then folds the bytes actually read; their count.
KODB_API std::size_t crcreadBytes(AFILE* stream, void* buffer, std::size_t n);
/// Folds n bytes, then writes them; the bytes written.
KODB_API std::size_t crcwriteBytes(AFILE* stream, const void* data, std::size_t n);

/// A file's modification stamp: its last write in local time, counted in two-second steps; 0 when it cannot be
/// had.
KODB_API std::uint32_t fmodtime(const char16_t* name);
/// The stamp (0 when it cannot be had) and the size of a file; 0, or -1 when the file cannot be opened.
KODB_API int Getfileinfo(const char16_t* name, std::uint32_t* stamp, std::uint32_t* size);
