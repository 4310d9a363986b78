#include <kodb/storage/files/copy_stamp.h>

#include <kodb/foundation/strings/text_conversion.h>
#include <kodb/platform/files/file.h>
#include <kodb/storage/files/afile.h>
#include <kodb/storage/files/checksums.h>
#include <kodb/storage/files/pathname.h>

#include "foundation/basics/little_endian.h"

#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t kLengthLimit = 16384;

bool parsed(const char16_t* text, KoDbPathname& out)
{
    return text && out.Parse(text) == kPathOk;
}

// Text in the system code page with the library's escapes, terminated.
std::vector<char> multibyte(const std::u16string& text)
{
    std::vector<char> out(text.size() * 8 + 1, 0);
    const std::int32_t n = WideCharToMultiByteVUD(0, 0, text.c_str(), -1, out.data(), std::int32_t(out.size()));
    out.resize(n > 0 ? std::size_t(n) : 1);
    out.back() = 0;
    return out;
}

bool putWord(AFILE* copy, std::uint32_t value)
{
    std::uint8_t b[4] = {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16),
                         std::uint8_t(value >> 24)};
    return crcwriteBytes(copy, b, 4) == 4;
}

bool getWord(AFILE* copy, std::uint32_t& value)
{
    std::uint8_t b[4];
    if (crcreadBytes(copy, b, 4) != 4)
        return false;
    value = kodb::loadLe32(b);
    return true;
}

bool readText(AFILE* copy, std::uint32_t length, std::vector<char>& out)
{
    out.assign(length, 0);
    return crcreadBytes(copy, out.data(), length) == length && out.back() == 0;
}

} // namespace

bool isSameFilePath(const char16_t* a, const char16_t* b)
{
    KoDbPathname first, second;
    if (!parsed(a, first) || !parsed(b, second))
        return false;
    if (first.PathMatch(&second))
        return true;
    std::u16string x, y;
    first.GetFullUNCPath(x);
    second.GetFullUNCPath(y);
    if (x.empty() || y.empty())
        return false;
    KoDbPathname nx, ny;
    return nx.Parse(x.c_str()) == kPathOk && nx.PathMatch(y.c_str());
}

bool isDrawingLocked(const char16_t* text)
{
    KoDbPathname lock;
    if (!parsed(text, lock) || lock.ReplaceExtensionAlways(u"zsk") != kPathOk)
        return false;
    // The host services carry no locked-drawing callback, so the answer alone tells.
    return (lock.GetAccess() & 1) != 0;
}

bool writeCopyStamp(AFILE* copy, const char16_t* sourceName, const char16_t* sourcePath)
{
    if (!copy || !sourceName)
        return false;
    const std::uint32_t recordStart = std::uint32_t(copy->tell());
    const std::uint32_t stamp = fmodtime(sourceName);
    std::u16string universal;
    KoDbPathname source;
    if (parsed(sourcePath ? sourcePath : sourceName, source))
        source.GetFullUNCPath(universal);
    const std::vector<char> name = multibyte(sourceName);
    crcinit();
    const std::uint8_t marker[2] = {0, 0};
    bool ok = crcwriteBytes(copy, marker, 2) == 2 && putWord(copy, std::uint32_t(name.size())) &&
              crcwriteBytes(copy, name.data(), name.size()) == name.size();
    if (universal.empty()) {
        ok = ok && putWord(copy, 0);
    } else {
        const std::vector<char> network = multibyte(universal);
        ok = ok && putWord(copy, std::uint32_t(network.size())) &&
             crcwriteBytes(copy, network.data(), network.size()) == network.size();
    }
    ok = ok && putWord(copy, stamp) && putWord(copy, recordStart);
    const std::uint16_t crc = crcend();
    const std::uint8_t check[2] = {std::uint8_t(crc), std::uint8_t(crc >> 8)};
    return ok && copy->writeBinaryBytes(check, 2) == 2;
}

bool copyStampMatches(const char16_t* copyName, const char16_t* sourceName)
{
    KoDbPathname source;
    if (!parsed(sourceName, source) || !source.Exists() || !copyName || isDrawingLocked(copyName))
        return false;
    auto file = std::make_unique<kodb::platform::File>();
    if (!kodb::platform::succeeded(file->open(copyName, kodb::platform::FileAccess::read,
                                              kodb::platform::FileShare::read,
                                              kodb::platform::FileDisposition::openExisting)))
        return false;
    AFILE* copy = AFILE::open(copyName, std::move(file), 0x80000000u, 1, 3, 0);
    if (!copy)
        return false;
    bool ok = copy->size() >= 6 && copy->seek(-6, 2);
    std::uint32_t recordStart = 0;
    const std::int32_t tail = copy->tell();
    ok = ok && copy->readAll(&recordStart, 4) && std::int64_t(recordStart) <= tail && copy->seek(recordStart, 0);
    crcinit();
    std::uint8_t marker[2] = {1, 1};
    std::uint32_t length = 0, stamp = 0, again = 0;
    std::vector<char> name, network;
    ok = ok && crcreadBytes(copy, marker, 2) == 2 && marker[0] == 0 && marker[1] == 0;
    ok = ok && getWord(copy, length) && length >= 1 && length <= kLengthLimit && readText(copy, length, name);
    ok = ok && getWord(copy, length) && length <= kLengthLimit && (length == 0 || readText(copy, length, network));
    if (ok) {
        std::vector<char16_t> wide(name.size() + 1, 0);
        ok = MultiByteVUDToWideChar(0, 0, name.data(), -1, wide.data(), std::int32_t(wide.size())) > 0 &&
             isSameFilePath(wide.data(), sourceName);
    }
    ok = ok && getWord(copy, stamp) && stamp == fmodtime(sourceName) && getWord(copy, again);
    const std::uint16_t expected = crcend();
    std::uint8_t check[2] = {};
    ok = ok && copy->readAll(check, 2) && kodb::loadLe16(check) == expected;
    AFILE::close(copy);
    return ok;
}
