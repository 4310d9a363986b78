#include <kodb/foundation/strings/string_buf.h>
#include <kodb/foundation/strings/wide_string.h>
#include <kodb/platform/text/characters.h>

#include "foundation/strings/ascii_case.h"
#include "foundation/strings/text_copy.h"

#include <cstring>

namespace {

int signOf(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

/// The rest of two texts compared with every letter folded to lower case, within `count` units.
int compareFoldedLower(const char16_t* left, const char16_t* right, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const char16_t a = kodb::text::toLower(left[i]);
        const char16_t b = kodb::text::toLower(right[i]);
        if (a != b)
            return a < b ? -1 : 1;
        if (a == 0)
            return 0;
    }
    return 0;
}

std::size_t lengthOf(const char16_t* text)
{
    std::size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

std::int32_t loadArray(char16_t* text, void* array, std::int32_t stride, std::int32_t max, char16_t delimiter)
{
    if (!text || !array || max <= 0)
        return 0;
    auto* slots = static_cast<unsigned char*>(array);
    std::int32_t stored = 0;
    char16_t* p = text;
    while (*p && stored < max) {
        while (*p == delimiter)
            ++p;
        if (!*p)
            break;
        char16_t* token = p;
        while (*p && *p != delimiter)
            ++p;
        if (*p)
            *p++ = 0;
        std::memcpy(slots + static_cast<std::size_t>(stored) * static_cast<std::size_t>(stride), &token, sizeof token);
        ++stored;
    }
    return stored;
}

} // namespace

std::int32_t kodbWcsLength(const char16_t* text)
{
    return text ? static_cast<std::int32_t>(lengthOf(text)) : 0;
}

bool kodbRemoveThousandsSeparator(std::u16string& text, char16_t thousands, char16_t decimal)
{
    if (thousands == decimal || thousands == 0)
        return false;
    const auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    std::size_t start = 0;
    while (start < text.size() && !isDigit(text[start]))
        ++start;
    std::size_t end = start;
    while (end < text.size() && (isDigit(text[end]) || text[end] == thousands || text[end] == decimal))
        ++end;
    if (start == end)
        return false;
    const std::u16string number = text.substr(start, end - start);
    const std::size_t point = number.find(decimal);
    if (point != std::u16string::npos && number.find(decimal, point + 1) != std::u16string::npos)
        return false;
    const std::size_t integerEnd = point == std::u16string::npos ? number.size() : point;
    if (number.find(thousands, integerEnd) != std::u16string::npos || number.find(thousands) == std::u16string::npos)
        return false;
    // Counted from the right, every separator must close a group of exactly three digits.
    std::size_t digits = 0;
    for (std::size_t i = integerEnd; i-- > 0;) {
        if (number[i] == thousands) {
            if (digits != 3 || i == 0)
                return false;
            digits = 0;
        } else {
            ++digits;
        }
    }
    std::u16string cleaned;
    for (char16_t c : number)
        if (c != thousands)
            cleaned += c;
    text.replace(start, end - start, cleaned);
    return true;
}

void kodbDelString(char16_t*& text)
{
    delete[] text;
    text = nullptr;
}

char16_t* ko_tcscpy(char16_t* target, const char16_t* source)
{
    std::memmove(target, source, (lengthOf(source) + 1) * sizeof(char16_t));
    return target;
}

char16_t* ko_tcscat(char16_t* target, const char16_t* source)
{
    ko_tcscpy(target + lengthOf(target), source);
    return target;
}

char16_t* ko_tcsncpy(char16_t* target, const char16_t* source, std::size_t count)
{
    std::size_t i = 0;
    for (; i < count && source[i]; ++i)
        target[i] = source[i];
    for (; i < count; ++i)
        target[i] = 0;
    return target;
}

const char16_t* ko_tcschr(const char16_t* text, char16_t c)
{
    for (;; ++text) {
        if (*text == c)
            return text;
        if (!*text)
            return nullptr;
    }
}

int ko_tcscmp(const char16_t* left, const char16_t* right)
{
    if (!left || !right)
        return left == right ? 0 : (left ? 1 : -1);
    for (;; ++left, ++right) {
        if (*left != *right)
            return *left < *right ? -1 : 1;
        if (!*left)
            return 0;
    }
}

int ko_tcsncmp(const char16_t* left, const char16_t* right, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (left[i] != right[i])
            return static_cast<int>(left[i]) - static_cast<int>(right[i]);
        if (!left[i])
            return 0;
    }
    return 0;
}

int koStrnicmp(const char16_t* left, const char16_t* right, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const char16_t a = left[i];
        const char16_t b = right[i];
        if (a == 0 || b == 0)
            return a == b ? 0 : (a == 0 ? -1 : 1);
        if (a < 32 || a > 127 || b < 32 || b > 127)
            return compareFoldedLower(left + i, right + i, count - i);
        const char16_t fa = kodb::asciiLower(a);
        const char16_t fb = kodb::asciiLower(b);
        if (fa != fb)
            return fa < fb ? -1 : 1;
    }
    return 0;
}

bool ko_istlower(char16_t c)
{
    if (c >= 'a' && c <= 'z')
        return true;
    return c >= 123 && kodb::text::isLower(c);
}

char16_t* stradd(char16_t* target, const char16_t* a, const char16_t* b)
{
    const std::size_t na = lengthOf(a);
    const std::size_t nb = lengthOf(b);
    std::memmove(target, a, na * sizeof(char16_t));
    std::memmove(target + na, b, (nb + 1) * sizeof(char16_t));
    return target;
}

int koStricmp(const char16_t* left, const char16_t* right)
{
    if (!left || !right)
        return left == right ? 0 : (left ? 1 : -1);
    for (;; ++left, ++right) {
        char16_t a = *left;
        char16_t b = *right;
        // Units that agree fold alike in either part of the comparison.
        if (a == b) {
            if (a == 0)
                return 0;
            continue;
        }
        if (a < 0x20) {
            if (a == 0)
                return b == 0 ? 0 : -1;
            return signOf(compareFoldedLower(left, right, static_cast<std::size_t>(-1)));
        }
        if (a > 0x7F)
            return signOf(compareFoldedLower(left, right, static_cast<std::size_t>(-1)));
        a = kodb::asciiLower(a);
        if (b < 0x20) {
            if (b == 0)
                return 1;
            return signOf(compareFoldedLower(left, right, static_cast<std::size_t>(-1)));
        }
        if (b > 0x7F)
            return signOf(compareFoldedLower(left, right, static_cast<std::size_t>(-1)));
        b = kodb::asciiLower(b);
        if (a != b)
            return a < b ? -1 : 1;
    }
}

std::int32_t commstrip(char16_t* text, char16_t commentChar)
{
    std::size_t end = 0;
    while (text[end] && text[end] != commentChar)
        ++end;
    text[end] = 0;
    while (end > 0 && kodb::text::isSpace(text[end - 1]))
        text[--end] = 0;
    return static_cast<std::int32_t>(end);
}

bool koutSplitString(std::int32_t& headLength, const char16_t*& tail, const char16_t* text, char16_t separator)
{
    if (!text || separator == 0)
        return false;
    const char16_t* at = ko_tcschr(text, separator);
    if (!at)
        return false;
    headLength = static_cast<std::int32_t>(at - text);
    tail = at[1] ? at + 1 : nullptr;
    return headLength > 0 || tail != nullptr;
}

void ko_tsplitpath(const char16_t* path, char16_t* drive, char16_t* dir, char16_t* name, char16_t* ext)
{
    auto put = [](char16_t* out, const char16_t* from, std::size_t count) {
        if (!out)
            return;
        if (count > 255)
            count = 255;
        std::memcpy(out, from, count * sizeof(char16_t));
        out[count] = 0;
    };
    if (!path)
        path = u"";
    const char16_t* p = path;
    if (p[0] && p[1] == u':') {
        put(drive, p, 2);
        p += 2;
    } else {
        put(drive, p, 0);
    }
    const char16_t* nameStart = p;
    for (const char16_t* q = p; *q; ++q)
        if (*q == u'/' || *q == u'\\')
            nameStart = q + 1;
    put(dir, p, static_cast<std::size_t>(nameStart - p));
    const char16_t* end = nameStart + lengthOf(nameStart);
    const char16_t* dot = nullptr;
    for (const char16_t* q = nameStart; *q; ++q)
        if (*q == u'.')
            dot = q;
    if (!dot)
        dot = end;
    put(name, nameStart, static_cast<std::size_t>(dot - nameStart));
    put(ext, dot, static_cast<std::size_t>(end - dot));
}

std::int32_t LoadArrayFromSpaceDelimitedString(char16_t* text, void* array, std::int32_t stride, std::int32_t max)
{
    return loadArray(text, array, stride, max, u' ');
}

std::int32_t LoadArrayFromSemicolonDelimitedString(char16_t* text, void* array, std::int32_t stride, std::int32_t max)
{
    return loadArray(text, array, stride, max, u';');
}

namespace kodb {

std::u16string numberSuffix(const char16_t* prefix, std::uint64_t value)
{
    std::u16string digits;
    do {
        const unsigned d = static_cast<unsigned>(value % 20);
        digits.insert(digits.begin(), static_cast<char16_t>(d < 10 ? u'0' + d : u'a' + d - 10));
        value /= 20;
    } while (value != 0);
    return std::u16string(prefix ? prefix : u"") + digits;
}

std::int32_t findOrAddString(std::u16string_view text, std::vector<char16_t*>& texts)
{
    const std::u16string key(text);
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (koStricmp(texts[i], key.c_str()) == 0)
            return static_cast<std::int32_t>(i);
    texts.push_back(kodb::newTextCopy(key));
    return static_cast<std::int32_t>(texts.size() - 1);
}

bool withinScan(const char16_t* start, const char16_t* at, std::int32_t limit)
{
    return *at != 0 && (limit < 0 || at - start < limit);
}

void trimWhiteSpace(std::u16string& text, bool upperNormalize)
{
    KoStringBuf buffer(text.c_str());
    if (upperNormalize)
        buffer.kwszNormalized();
    text = buffer.trimWhiteSpace();
}

} // namespace kodb
