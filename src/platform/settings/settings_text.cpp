#include "platform/settings/settings_text.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace kodb::platform {

namespace {

constexpr std::u16string_view kSpecial = u"%\n\r=[]\\#@,:";
constexpr char16_t kHex[] = u"0123456789ABCDEF";

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

bool hexNumber(std::u16string_view text, std::uint64_t& out)
{
    if (text.empty() || text.size() > 16)
        return false;
    std::uint64_t value = 0;
    for (const char16_t c : text) {
        const int digit = hexValue(c);
        if (digit < 0)
            return false;
        value = value * 16 + static_cast<std::uint64_t>(digit);
    }
    out = value;
    return true;
}

std::u16string hexText(std::uint64_t value, int digits)
{
    std::u16string out;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += kHex[(value >> shift) & 0xF];
    return out;
}

std::u16string hexBytes(const std::vector<std::uint8_t>& bytes)
{
    std::u16string out;
    for (const std::uint8_t byte : bytes)
        out += hexText(byte, 2);
    return out;
}

bool bytesFromHex(std::u16string_view text, std::vector<std::uint8_t>& out)
{
    if (text.size() % 2 != 0)
        return false;
    out.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        out.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return true;
}

bool isSurrogate(char16_t c)
{
    return c >= 0xD800 && c < 0xE000;
}

} // namespace

bool sameName(std::u16string_view a, std::u16string_view b)
{
    UErrorCode status = U_ZERO_ERROR;
    return u_strCaseCompare(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()),
                            U_FOLD_CASE_DEFAULT, &status) == 0 &&
           U_SUCCESS(status);
}

std::u16string escapedName(std::u16string_view name)
{
    std::u16string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char16_t c = name[i];
        const bool pair =
            c >= 0xD800 && c < 0xDC00 && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] < 0xE000;
        if (pair) {
            out += c;
            out += name[++i];
        } else if (isSurrogate(c)) {
            out += u"%u" + hexText(c, 4);
        } else if (c == 0 || kSpecial.find(c) != std::u16string_view::npos) {
            out += u'%' + hexText(c, 2);
        } else {
            out += c;
        }
    }
    return out;
}

std::u16string unescapedName(std::u16string_view text)
{
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint64_t value = 0;
        if (text[i] == u'%' && i + 5 < text.size() && text[i + 1] == u'u' && hexNumber(text.substr(i + 2, 4), value)) {
            out += static_cast<char16_t>(value);
            i += 5;
        } else if (text[i] == u'%' && i + 2 < text.size() && hexNumber(text.substr(i + 1, 2), value)) {
            out += static_cast<char16_t>(value);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool isStorableType(SettingType type)
{
    switch (type) {
    case SettingType::none:
    case SettingType::text:
    case SettingType::expandableText:
    case SettingType::binary:
    case SettingType::number32:
    case SettingType::multiText:
    case SettingType::number64: return true;
    }
    return false;
}

std::u16string encodedValue(const SettingValue& value)
{
    switch (value.type) {
    case SettingType::none: return u"none:" + hexBytes(value.bytes);
    case SettingType::text: return u"text:" + escapedName(value.text);
    case SettingType::expandableText: return u"expand:" + escapedName(value.text);
    case SettingType::binary: return u"binary:" + hexBytes(value.bytes);
    case SettingType::number32: return u"dword:" + hexText(value.number & 0xFFFFFFFF, 8);
    case SettingType::number64: return u"qword:" + hexText(value.number, 16);
    case SettingType::multiText: {
        // Each text ends with a comma, so that no text, one empty text and two of them all differ.
        std::u16string out = u"multi:";
        for (const std::u16string& item : value.texts)
            out += escapedName(item) + u',';
        return out;
    }
    }
    return {};
}

bool decodedValue(std::u16string_view text, SettingValue& out)
{
    const std::size_t colon = text.find(u':');
    if (colon == std::u16string_view::npos)
        return false;
    const std::u16string_view kind = text.substr(0, colon);
    const std::u16string_view data = text.substr(colon + 1);
    SettingValue value;
    if (kind == u"none" || kind == u"binary") {
        value.type = kind == u"none" ? SettingType::none : SettingType::binary;
        if (!bytesFromHex(data, value.bytes))
            return false;
    } else if (kind == u"text" || kind == u"expand") {
        value.type = kind == u"text" ? SettingType::text : SettingType::expandableText;
        value.text = unescapedName(data);
    } else if (kind == u"dword" || kind == u"qword") {
        value.type = kind == u"dword" ? SettingType::number32 : SettingType::number64;
        if (data.size() != (kind == u"dword" ? 8u : 16u) || !hexNumber(data, value.number))
            return false;
    } else if (kind == u"multi") {
        value.type = SettingType::multiText;
        if (!data.empty() && data.back() != u',')
            return false;
        std::size_t start = 0;
        for (std::size_t i = 0; i < data.size(); ++i) {
            if (data[i] == u',') {
                value.texts.push_back(unescapedName(data.substr(start, i - start)));
                start = i + 1;
            }
        }
    } else {
        return false;
    }
    out = std::move(value);
    return true;
}

std::u16string decimalText(std::uint64_t value)
{
    std::u16string out;
    do {
        out.insert(out.begin(), static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
    } while (value);
    return out;
}

bool decimalValue(std::u16string_view text, std::uint64_t& out)
{
    if (text.empty() || text.size() > 20)
        return false;
    std::uint64_t value = 0;
    for (const char16_t c : text) {
        if (c < u'0' || c > u'9' || __builtin_mul_overflow(value, 10u, &value) ||
            __builtin_add_overflow(value, static_cast<std::uint64_t>(c - u'0'), &value))
            return false;
    }
    out = value;
    return true;
}

} // namespace kodb::platform
