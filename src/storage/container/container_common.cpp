/*
 * Translates names between UTF-16 and the system code page, and puts narrow-name entries on top of
 * the wide ones. Incoming names are widened strictly and fail at the first byte without a
 * character, while stored names are read leniently. narrowName and storableName count bytes alike,
 * so a name the latter accepts is written whole by the former. Without a code page table the
 * conversions handle ASCII only.
 */
#include "storage/container/container_common.h"

#include <kodb/platform/text/code_page_table.h>

#include <algorithm>
#include <new>

namespace kodb::container {

ZsfStatistics narrowStatistics(const ZsfStatisticsLong& l)
{
    // The initialisers are matched by position, so their order must follow the fields of
    // ZsfStatistics. The casts keep the low 32 bits.
    return ZsfStatistics{l.fileEnd,
                         l.streamBytes,
                         l.pageBytes,
                         l.gapBytes,
                         std::uint32_t(l.pageCount),
                         std::uint32_t(l.gapCount),
                         std::uint32_t(l.alignment),
                         std::uint32_t(l.minGap),
                         std::uint32_t(l.streamCount),
                         l.flags};
}

kodb::platform::SystemError fileTimes(const kodb::platform::File& file, kodb::platform::FileTime* creation,
                                      kodb::platform::FileTime* access, kodb::platform::FileTime* write)
{
    // Reads into a local first, so a failure leaves the caller's three times untouched.
    kodb::platform::FileTimes times;
    if (auto error = file.times(times); !kodb::platform::succeeded(error))
        return error;
    if (creation)
        *creation = times.creation;
    if (access)
        *access = times.lastAccess;
    if (write)
        *write = times.lastWrite;
    return kodb::platform::SystemError::success;
}

namespace {

// One character of a narrow text at p (which is not at its zero); p moves past its bytes. 0 for none.
char16_t decodeOne(const kodb::CodePageTable* table, const std::uint8_t*& p, const std::uint8_t* end)
{
    const std::uint8_t lead = *p++;
    if (!table)
        return lead < 0x80 ? char16_t(lead) : u'\0';
    if (!table->isLeadByte(lead))
        return table->decode(lead);
    // A lead byte at the end has no partner: p has moved past it alone, so a caller's loop still
    // advances and ends.
    if (p == end || *p == 0)
        return u'\0';
    return table->decode(lead, *p++);
}

} // namespace

kodb::platform::SystemError widenName(const char* name, std::u16string& wide)
{
    const auto* table = kodb::codePageTable(kodb::systemCodePage());
    const auto* p = reinterpret_cast<const std::uint8_t*>(name);
    const auto* end = p + std::char_traits<char>::length(name);
    try {
        wide.clear();
        while (p != end) {
            const char16_t c = decodeOne(table, p, end);
            // On failure wide holds the characters before the bad byte, so callers must not use
            // it.
            if (c == 0)
                return kodb::platform::SystemError::noUnicodeTranslation;
            wide.push_back(c);
        }
    } catch (const std::bad_alloc&) {
        return kodb::platform::SystemError::notEnoughMemory;
    }
    return kodb::platform::SystemError::success;
}

void narrowName(std::u16string_view name, std::uint8_t* out, std::size_t room)
{
    const auto* table = kodb::codePageTable(kodb::systemCodePage());
    std::size_t at = 0;
    for (const char16_t c : name) {
        const std::uint16_t code = table ? table->encode(c) : (c < 0x80 ? c : 0);
        const std::uint16_t put = code ? code : std::uint16_t('?');
        const std::size_t bytes = put > 0xFF ? 2 : 1;
        // Leaves a byte for the zero and never writes half a character. With room 4 and at 2, a
        // two-byte character stops the loop, while a one-byte one still fits.
        if (at + bytes >= room)
            break;
        if (bytes == 2)
            out[at++] = std::uint8_t(put >> 8);
        out[at++] = std::uint8_t(put);
    }
    // Clears the whole rest, which both ends the name and leaves no old bytes behind it.
    std::fill(out + at, out + room, std::uint8_t(0));
}

bool storableName(std::u16string_view name, std::size_t room)
{
    const auto* table = kodb::codePageTable(kodb::systemCodePage());
    // Starts at 1 for the closing zero: three one-byte characters need room 4.
    std::size_t bytes = 1;
    for (const char16_t c : name) {
        const std::uint16_t code = table ? table->encode(c) : (c < 0x80 ? c : 0);
        if (code == 0)
            return false;
        bytes += code > 0xFF ? 2 : 1;
    }
    return bytes <= room;
}

std::u16string widenStoredName(const std::uint8_t* stored, std::size_t room)
{
    const auto* table = kodb::codePageTable(kodb::systemCodePage());
    // A name that fills its room has no zero, and then the room itself ends it.
    const std::uint8_t* end = std::find(stored, stored + room, std::uint8_t(0));
    std::u16string wide;
    for (const std::uint8_t* p = stored; p != end;) {
        const char16_t c = decodeOne(table, p, end);
        wide.push_back(c ? c : u'\uFFFD');
    }
    return wide;
}

ZsfStatus ZsfNarrowEntries::openA(const char* path, std::uint32_t access, std::uint32_t share,
                                  std::uint32_t disposition, std::uint32_t flags)
{
    if (!path)
        return kodb::platform::SystemError::invalidParameter;
    std::u16string wide;
    if (auto error = widenName(path, wide); !kodb::platform::succeeded(error))
        return error;
    // wide lives until this function returns, so the pointer is good only for the duration of the
    // call to open.
    return open(wide.c_str(), access, share, disposition, flags);
}

ZsfStatus ZsfNarrowEntries::findStreamA(const char* name, std::uint32_t id, ZsfContainerStream** stream)
{
    // Unlike a path in openA, a null name is allowed here and goes on as null together with the
    // id.
    if (!name)
        return findStream(nullptr, id, stream);
    std::u16string wide;
    if (auto error = widenName(name, wide); !kodb::platform::succeeded(error))
        return error;
    return findStream(wide.c_str(), id, stream);
}

ZsfStatus ZsfNarrowEntries::openStreamA(const char* name, std::uint32_t* id, std::uint32_t access,
                                        ZsfDisposition disposition, ZsfContainerStream** stream, std::uint32_t method,
                                        std::uint32_t pageSize, std::uint32_t flags)
{
    if (!name)
        return openStream(nullptr, id, access, disposition, stream, method, pageSize, flags);
    std::u16string wide;
    if (auto error = widenName(name, wide); !kodb::platform::succeeded(error))
        return error;
    return openStream(wide.c_str(), id, access, disposition, stream, method, pageSize, flags);
}

ZsfStatus ZsfNarrowEntries::deleteStreamA(const char* name, std::uint32_t id)
{
    if (!name)
        return deleteStream(nullptr, id);
    std::u16string wide;
    if (auto error = widenName(name, wide); !kodb::platform::succeeded(error))
        return error;
    return deleteStream(wide.c_str(), id);
}

} // namespace kodb::container
