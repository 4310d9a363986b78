#pragma once

#include <kodb/foundation/basics/error_status.h>

#include <cstdint>
#include <vector>

class KoDbDatabase;

namespace kodb::zsf {

extern const std::uint8_t kPreviewSentinel[16];

/// The preview section of a database's thumbnail images: a header entry of at least 80 bytes, then the second
/// and the first image. Entry starts count from base, the section's place in the file (0 for the paged layout,
/// whose sections are streams of their own).
std::vector<std::uint8_t> writePreviewSection(KoDbDatabase& database, std::uint64_t base);

/// The entries of a preview section, checked against the section's bytes.
struct PreviewEntries
{
    std::vector<std::uint8_t> header;
    std::vector<std::uint8_t> bitmap;   ///< the first image entry
    std::vector<std::uint8_t> metafile; ///< the last metafile entry
};
/// False when the sentinels, the size or an entry does not fit the section.
bool readPreviewSection(const std::vector<std::uint8_t>& section, std::uint64_t base, PreviewEntries& entries);

/// Checks a stored bitmap (a 40-byte or 12-byte header, colour table, pixels) and gives it back as one block with
/// a 40-byte header; false unless dimensions, colour count and pixel bytes agree without overflow.
bool normaliseBitmap(const std::vector<std::uint8_t>& stored, std::vector<std::uint8_t>& bitmap);

} // namespace kodb::zsf
