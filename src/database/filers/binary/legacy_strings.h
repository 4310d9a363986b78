#pragma once

#include <cstdint>

class AFILE;

/// Reads a string of the oldest formats, which are not bit-coded: `byteCount` bytes through the checksum-keeping
/// read of the file, the last of them replaced by a terminator with `dropLast`, converted from `codePage` (the
/// system code page when it is not positive) into at most `outChars` characters of `out`, which is always
/// terminated when it has room. Returns the number of bytes read: 0 at once for a count of 0.
std::uint32_t crcreadString(AFILE* file, char16_t* out, std::uint32_t outChars, std::uint32_t byteCount, bool dropLast,
                            std::int32_t codePage);
/// The same conversion of bytes already read: `length` bytes of `codePage` into at most `outChars` characters of
/// `out`, terminated when it has room.
void convertOldString(const char* bytes, std::uint32_t length, char16_t* out, std::uint32_t outChars,
                      std::int32_t codePage);
