/*
 * Converts text between UTF-16 and UTF-8 so that bytes which are not valid UTF-8 survive the trip.
 * Such a byte becomes a lone low surrogate from 0xDC80 to 0xDCFF on the way in, and that surrogate
 * becomes the same single byte on the way out.
 */
#include <kodb/platform/interop/utf8.h>

#include <cstdint>

namespace kodb::platform {

namespace {

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void appendUtf16(std::u16string& out, char32_t c)
{
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

bool isHigh(char16_t c)
{
    return c >= 0xD800 && c < 0xDC00;
}
bool isLow(char16_t c)
{
    return c >= 0xDC00 && c < 0xE000;
}

// The length of the valid UTF-8 sequence at the start of bytes and its character, or 0 when it is not one.
std::size_t decodeUtf8(std::string_view bytes, char32_t& c)
{
    // Reads the first byte unchecked, so bytes must not be empty.
    const auto lead = static_cast<std::uint8_t>(bytes[0]);
    std::size_t length = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        c = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2, c = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, c = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, c = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (bytes.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<std::uint8_t>(bytes[i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (next & 0x3F);
    }
    const bool surrogate = c >= 0xD800 && c < 0xE000;
    return c < minimum || c > 0x10FFFF || surrogate ? 0 : length;
}

} // namespace

std::string utf8FromUtf16(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (isHigh(c) && i + 1 < text.size() && isLow(text[i + 1])) {
            appendUtf8(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (c >= 0xDC80 && c < 0xDD00) {
            out += static_cast<char>(c - 0xDC00);
        } else if (isHigh(c) || isLow(c)) {
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}

std::u16string utf16FromUtf8(std::string_view native)
{
    std::u16string out;
    out.reserve(native.size());
    while (!native.empty()) {
        char32_t c = 0;
        std::size_t length = decodeUtf8(native, c);
        if (length == 0) {
            // The byte is at least 0x80, as smaller ones always decode. Only this one is consumed,
            // so decoding resumes right after it: FF 41 gives DCFF 0041.
            c = 0xDC00 + static_cast<std::uint8_t>(native[0]);
            length = 1;
        }
        appendUtf16(out, c);
        native.remove_prefix(length);
    }
    return out;
}

} // namespace kodb::platform
