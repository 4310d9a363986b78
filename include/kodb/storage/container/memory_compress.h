#pragma once

#include <kodb/platform/export.h>

#include <cstdint>

/// Packs sourceSize bytes into a self-describing block (a 16-byte head, then the bytes, compressed when that makes
/// them smaller). A null destination only reports in outSize the room needed (sourceSize + 16); a null source or
/// size 0 gives outSize 0, as does a lack of memory.
KODB_API void KoDbMemoryCompress(const void* source, std::uint32_t sourceSize, void* destination,
                                 std::uint32_t& outSize);

/// Unpacks a block of KoDbMemoryCompress. outSize stays 0 unless exactly the full size was produced from the stored
/// bytes; with a null destination it reports the full size (the room needed) when the head is sound.
/// sourceSize bounds what is read of the block.
KODB_API void KoDbMemoryDecompress(const void* source, std::uint32_t sourceSize, void* destination,
                                   std::uint32_t& outSize);
