/*
 * Reads string bytes into a temporary buffer and converts them to UTF-16, in two steps so that
 * bytes already in memory can enter at the conversion alone.
 */
#include "database/filers/binary/legacy_strings.h"

#include <kodb/foundation/strings/text_conversion.h>
#include <kodb/platform/text/code_page_table.h>
#include <kodb/storage/files/checksums.h>

#include <algorithm>
#include <vector>

// The readers of old-release drawings take the strings of their records, which are not bit-coded, through this.
std::uint32_t crcreadString(AFILE* file, char16_t* out, std::uint32_t outChars, std::uint32_t byteCount, bool dropLast,
                            std::int32_t codePage)
{
    if (byteCount == 0)
        return 0;
    std::vector<char> bytes(byteCount);
    const auto read = static_cast<std::uint32_t>(crcreadBytes(file, bytes.data(), byteCount));
    // Counts from what arrived, so after a short read the unread tail of the buffer is not
    // converted.
    std::uint32_t length = read;
    if (dropLast && length > 0)
        --length; // the last byte stands for the terminator
    convertOldString(bytes.data(), length, out, outChars, codePage);
    // Includes a byte dropped above, so this is not the length of the text.
    return read;
}

void convertOldString(const char* bytes, std::uint32_t length, char16_t* out, std::uint32_t outChars,
                      std::int32_t codePage)
{
    if (!out || outChars == 0)
        return;
    const std::uint32_t page = codePage > 0 ? static_cast<std::uint32_t>(codePage) : kodb::systemCodePage();
    std::int32_t units = 0;
    if (length > 0)
        units = MultiByteVUDToWideChar(page, 0, bytes, static_cast<std::int32_t>(length), out,
                                       static_cast<std::int32_t>(outChars - 1));
    // A text too long for the buffer keeps what fits.
    if (units <= 0 && length > 0) {
        // The retry converts everything into scratch space, then copies the part that fits. With
        // five single-byte characters and outChars 4, the first call has room for 3 and fails;
        // this one yields 5, of which 3 are copied and out[3] becomes the terminator.
        std::vector<char16_t> whole(length + 1);
        units = MultiByteVUDToWideChar(page, 0, bytes, static_cast<std::int32_t>(length), whole.data(),
                                       static_cast<std::int32_t>(length + 1));
        units = units > 0 ? std::min<std::int32_t>(units, static_cast<std::int32_t>(outChars - 1)) : 0;
        for (std::int32_t i = 0; i < units; ++i)
            out[i] = whole[static_cast<std::size_t>(i)];
    }
    out[units > 0 ? units : 0] = 0;
}
