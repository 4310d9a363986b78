/*
 * Turns UTF-16 text into the bytes of a file's encoding, one character per call, and supplies the
 * mark that starts such a file. The encoder keeps no state between calls: the caller passes the
 * unit that follows and skips as many units as it is told were used.
 */
#include "storage/files/text_encoding.h"

#include <kodb/platform/text/code_page_table.h>

namespace kodb::files {

namespace {

bool isHigh(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool isLow(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Writes one to four bytes, so out needs room for four. U+20AC takes the three-byte branch and
// gives E2 82 AC. Surrogates must be dealt with by the caller, as they are not tested here.
std::size_t utf8Of(char32_t code, std::uint8_t* out)
{
    if (code < 0x80) {
        out[0] = std::uint8_t(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = std::uint8_t(0xC0 | code >> 6), out[1] = std::uint8_t(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        out[0] = std::uint8_t(0xE0 | code >> 12), out[1] = std::uint8_t(0x80 | ((code >> 6) & 0x3F));
        out[2] = std::uint8_t(0x80 | (code & 0x3F));
        return 3;
    }
    out[0] = std::uint8_t(0xF0 | code >> 18), out[1] = std::uint8_t(0x80 | ((code >> 12) & 0x3F));
    out[2] = std::uint8_t(0x80 | ((code >> 6) & 0x3F)), out[3] = std::uint8_t(0x80 | (code & 0x3F));
    return 4;
}

} // namespace

// The span points into static arrays, so it stays valid after the call.
std::span<const std::uint8_t> byteOrderMark(std::uint32_t encoding)
{
    static const std::uint8_t utf8[] = {0xEF, 0xBB, 0xBF};
    static const std::uint8_t utf16le[] = {0xFF, 0xFE};
    static const std::uint8_t utf16be[] = {0xFE, 0xFF};
    static const std::uint8_t utf32le[] = {0xFF, 0xFE, 0, 0};
    static const std::uint8_t utf32be[] = {0, 0, 0xFE, 0xFF};
    switch (encoding) {
    case AFILE::utf8: return utf8;
    case AFILE::utf16le: return utf16le;
    case AFILE::utf16be: return utf16be;
    case AFILE::utf32le: return utf32le;
    case AFILE::utf32be: return utf32be;
    default: return {};
    }
}

std::size_t encodeCharacter(const TextForm& form, char16_t c, char16_t next, std::uint8_t* out, int& used)
{
    used = 1;
    switch (form.encoding) {
    case AFILE::ansi:
    case AFILE::utf8:
        if (c < 0x80) {
            if (c == u'\n' && form.newlines) {
                out[0] = '\r', out[1] = '\n';
                return 2;
            }
            out[0] = std::uint8_t(c);
            return 1;
        }
        if (form.encoding == AFILE::utf8) {
            if (isHigh(c) && isLow(next)) {
                used = 2;
                // Each half carries ten bits. D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is
                // U+1F600, written as F0 9F 98 80.
                return utf8Of(0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(next) - 0xDC00), out);
            }
            // A surrogate without its partner has no UTF-8 form and becomes U+FFFD, bytes EF BF
            // BD.
            return utf8Of(isHigh(c) || isLow(c) ? char32_t(0xFFFD) : char32_t(c), out);
        }
        // An encode result of 0 means that the code page lacks the character. Codes above 0xFF are
        // double-byte and go out lead byte first.
        if (const CodePageTable* table = codePageTable(systemCodePage()); table && table->encode(c)) {
            const std::uint16_t code = table->encode(c);
            if (code > 0xFF) {
                out[0] = std::uint8_t(code >> 8), out[1] = std::uint8_t(code);
                return 2;
            }
            out[0] = std::uint8_t(code);
            return 1;
        }
        if (!form.escapes) {
            out[0] = '?';
            return 1;
        } else {
            // Four hex digits, highest first: U+20AC becomes \U+20AC, seven bytes. In ansi a
            // surrogate pair is not joined, so each half the code page lacks gets an escape of its
            // own.
            static const char digits[] = "0123456789ABCDEF";
            out[0] = '\\', out[1] = 'U', out[2] = '+';
            for (int i = 0; i < 4; ++i)
                out[3 + i] = std::uint8_t(digits[(c >> (12 - 4 * i)) & 0xF]);
            return 7;
        }
    case AFILE::utf16le:
    case AFILE::utf16be: {
        std::size_t n = 0;
        auto put = [&](char16_t unit) {
            if (form.encoding == AFILE::utf16be)
                out[n] = std::uint8_t(unit >> 8), out[n + 1] = std::uint8_t(unit);
            else
                out[n] = std::uint8_t(unit), out[n + 1] = std::uint8_t(unit >> 8);
            n += 2;
        };
        // The CR goes through the same put as the LF, so both have the byte order of the file and
        // a newline takes four bytes. Surrogates pass through one unit at a time, with used left
        // at 1.
        if (c == u'\n' && form.newlines)
            put(u'\r');
        put(c);
        return n;
    }
    default: return 0;
    }
}

} // namespace kodb::files
