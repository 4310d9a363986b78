#include <kodb/foundation/strings/character_tests.h>
#include <kodb/foundation/strings/string_buf.h>
#include <kodb/foundation/strings/wide_string.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/platform/text/characters.h>

#include <cstdio>
#include <cstring>

namespace {

std::int32_t typeBits(char16_t c)
{
    using namespace kodb::text;
    std::int32_t bits = 0;
    if (isUpper(c))
        bits |= 0x001;
    if (isLower(c))
        bits |= 0x002;
    if (isDigit(c))
        bits |= 0x004;
    if (isSpace(c))
        bits |= 0x008;
    if (isPunct(c))
        bits |= 0x010;
    if (c < 0x20 || (c >= 0x7F && c < 0xA0))
        bits |= 0x020;
    if (isXDigit(c))
        bits |= 0x080;
    if (isAlpha(c))
        bits |= 0x100;
    return bits;
}

} // namespace

std::int32_t koutIsUpper(char16_t c)
{
    return typeBits(c) & 0x001;
}

std::int32_t koutIsLower(char16_t c)
{
    return typeBits(c) & 0x002;
}

std::int32_t koutIsDigit(char16_t c)
{
    return typeBits(c) & 0x004;
}

std::int32_t koutIsSpace(char16_t c)
{
    return typeBits(c) & 0x008;
}

std::int32_t koutIsPunct(char16_t c)
{
    return typeBits(c) & 0x010;
}

std::int32_t koutIsCntrl(char16_t c)
{
    return typeBits(c) & 0x020;
}

std::int32_t koutIsXDigit(char16_t c)
{
    return typeBits(c) & 0x080;
}

std::int32_t koutIsAlpha(char16_t c)
{
    return typeBits(c) & 0x100;
}

std::int32_t koutIsAlNum(char16_t c)
{
    return typeBits(c) & 0x104;
}

std::int32_t koutIsGraph(char16_t c)
{
    return typeBits(c) & 0x114;
}

std::int32_t koutIsPrint(char16_t c)
{
    return typeBits(c) & 0x11C;
}

char16_t koutToUpper(char16_t c)
{
    return kodb::text::toUpper(c);
}

char16_t koutToLower(char16_t c)
{
    return kodb::text::toLower(c);
}

std::int32_t koutXStrLength(const char16_t* text)
{
    std::int32_t n = 0;
    if (text)
        while (text[n])
            ++n;
    return n;
}

void koutTrimWhiteSpace(char16_t* text)
{
    if (!text || !*text)
        return;
    KoStringBuf buffer(text);
    const char16_t* trimmed = buffer.trimWhiteSpace();
    std::memcpy(text, trimmed, (static_cast<std::size_t>(koutXStrLength(trimmed)) + 1) * sizeof(char16_t));
}

char16_t* xstring_save_ex(const char16_t* text, char16_t** buffer, std::int32_t* capacity)
{
    if (!text) {
        if (buffer) {
            delete[] * buffer;
            *buffer = nullptr;
        }
        if (capacity)
            *capacity = 0;
        return nullptr;
    }
    const std::int32_t needed = koutXStrLength(text) + 1;
    char16_t* target = nullptr;
    std::int32_t room = 0;
    if (buffer && *buffer) {
        target = *buffer;
        room = koutXStrLength(target) + 1;
        if (target == text) {
            if (capacity)
                *capacity = room;
            return target;
        }
        if (needed > room) {
            delete[] target;
            target = new char16_t[static_cast<std::size_t>(needed)]();
            room = needed;
        }
    } else {
        target = new char16_t[static_cast<std::size_t>(needed)]();
        room = needed;
    }
    std::memcpy(target, text, static_cast<std::size_t>(needed) * sizeof(char16_t));
    if (buffer)
        *buffer = target;
    if (capacity)
        *capacity = room;
    return target;
}

bool isVUD(const char* text)
{
    if (text[0] != '\\' || (text[1] != 'U' && text[1] != 'u') || text[2] != '+')
        return false;
    for (int i = 3; i < 7; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool digit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        if (!digit)
            return false;
    }
    return true;
}

bool matchKeyword(const char16_t* keyword, const char16_t* typed)
{
    if (*keyword == u'_')
        ++keyword;
    if (*typed == u'_')
        ++typed;
    while (*keyword && kodb::text::isUpper(*keyword)) {
        if (!*typed || koStrnicmp(keyword, typed, 1) != 0)
            return false;
        ++keyword;
        ++typed;
    }
    if (!*keyword)
        return !*typed;
    if (!*typed)
        return true;
    const std::size_t rest = static_cast<std::size_t>(koutXStrLength(typed));
    if (rest > static_cast<std::size_t>(koutXStrLength(keyword)))
        return false;
    return koStrnicmp(keyword, typed, rest) == 0;
}

bool kodb::isWordCharacter(char16_t c)
{
    if (text::isAlpha(c))
        return true;
    static constexpr char16_t kNonWord[] = u"0123456789 .,;:~`+-*/=\\?_!@#$%^&|()<>{}[]";
    for (const char16_t* p = kNonWord; *p; ++p)
        if (*p == c)
            return false;
    return true;
}

bool kodb::hexDigitValue(char16_t c, std::int32_t& value)
{
    if (c >= u'0' && c <= u'9')
        value = c - u'0';
    else if (c >= u'A' && c <= u'F')
        value = c - u'A' + 10;
    else if (c >= u'a' && c <= u'f')
        value = c - u'a' + 10;
    else
        return false;
    return true;
}

std::int32_t kodb::hexDigitValueUnchecked(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return static_cast<std::int32_t>(c) - 87;
}

bool kodb::orHexDigit(char16_t c, std::uint8_t& target, std::int32_t shift)
{
    std::int32_t value = 0;
    if (!hexDigitValue(c, value))
        return false;
    target = static_cast<std::uint8_t>(target | (value << shift));
    return true;
}

bool kodb::orHexDigit(char16_t c, std::uint16_t& target, std::int32_t shift)
{
    std::int32_t value = 0;
    if (!hexDigitValue(c, value))
        return false;
    target = static_cast<std::uint16_t>(target | (value << shift));
    return true;
}

std::u16string kodb::registryGuidText(const platform::Guid& guid)
{
    char text[40];
    std::snprintf(text, sizeof text, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", guid.data1, guid.data2,
                  guid.data3, guid.data4[0], guid.data4[1], guid.data4[2], guid.data4[3], guid.data4[4], guid.data4[5],
                  guid.data4[6], guid.data4[7]);
    return std::u16string(text, text + std::strlen(text));
}
