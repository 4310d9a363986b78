#pragma once

#include <cstdint>

namespace kodb::ztx {

/// The groups of the exchange file's own records, which the writer writes and the reader reads.
enum FileGroupCode : std::int16_t {
    // A class of the CLASSES section, after its (0, "CLASS")
    kClassRecordName = 1, // the name that the class's records start with
    kClassName = 2,
    kClassAppName = 3,
    kClassProxyFlags = 90,
    kClassInstanceCount = 91,
    kClassWasZombie = 280,
    kClassIsEntity = 281,
    // The THUMBNAILIMAGE section: the preview's size in bytes, then its chunks
    kThumbnailSize = 90,
    kThumbnailChunk = 310,
};

} // namespace kodb::ztx
