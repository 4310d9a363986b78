#include <kodb/storage/files/afile.h>

#include "storage/files/text_encoding.h"

#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/foundation/strings/character_tests.h>
#include <kodb/platform/text/code_page_table.h>
#include <kodb/runtime/host/host_services.h>

#include <cstdarg>
#include <cstring>
#include <utility>

// The text side of AFILE: byte-order marks, and characters read and written in the stream's encoding.

namespace {

constexpr std::uint8_t kEndOfText = 0x1A;

int hexValue(std::uint8_t b)
{
    std::int32_t value = 0;
    return kodb::hexDigitValue(b, value) ? value : -1;
}

const kodb::CodePageTable* systemTable()
{
    return kodb::codePageTable(kodb::systemCodePage());
}

} // namespace

bool AFILE::takeByte(std::uint8_t& b)
{
    return readBinaryBytes(&b, 1) == 1;
}

bool AFILE::stepBack(std::int32_t bytes)
{
    if (mPosition < bytes)
        return false;
    mPosition -= bytes;
    return true;
}

bool AFILE::readBOM()
{
    if (mPosition != 0)
        return false;
    std::uint8_t b[4] = {};
    const std::size_t got = readBinaryBytes(b, 2);
    if (got == 2 && b[0] == 0xFF && b[1] == 0xFE) {
        mEncoding = utf16le;
        return true;
    }
    if (got == 2 && b[0] == 0xFE && b[1] == 0xFF) {
        mEncoding = utf16be;
        return true;
    }
    if (got == 2 && b[0] == 0xEF && b[1] == 0xBB && takeByte(b[2]) && b[2] == 0xBF) {
        mEncoding = utf8;
        return true;
    }
    if (got == 2 && b[0] == 0 && b[1] == 0 && readBinaryBytes(b + 2, 2) == 2 && b[2] == 0xFE && b[3] == 0xFF) {
        mEncoding = utf32be;
        return true;
    }
    mPosition = 0;
    return false;
}

bool AFILE::writeBOM()
{
    if (mPosition != 0 || !(mAccess & 0x40000000u))
        return false;
    const std::span<const std::uint8_t> mark = kodb::files::byteOrderMark(mEncoding);
    if (mark.empty())
        return false;
    return writeBinaryBytes(mark.data(), mark.size()) == mark.size();
}

int AFILE::readAnsiChar(char16_t& c)
{
    std::uint8_t b = 0;
    if (!takeByte(b))
        return 0;
    if (!(mFlags & kText)) {
        c = b;
        return 1;
    }
    if (b == kEndOfText) {
        stepBack(1);
        return -1;
    }
    if (b > 0x7F) {
        const kodb::CodePageTable* table = systemTable();
        if (table && table->isLeadByte(b)) {
            std::uint8_t trail = 0;
            if (!takeByte(trail))
                return -1;
            const char16_t decoded = table->decode(b, trail);
            c = decoded ? decoded : u'?';
        } else {
            const char16_t decoded = table ? table->decode(b) : u'\0';
            c = decoded ? decoded : u'?';
        }
        return 1;
    }
    if (b == '\r' && mNewlines) {
        std::uint8_t next = 0;
        if (takeByte(next) && next != '\n')
            stepBack(1);
        c = u'\n';
        return 1;
    }
    if (b == '\\' && mEscapes) {
        std::uint8_t e[6] = {};
        const std::size_t got = readBinaryBytes(e, 6);
        const char notation[8] = {'\\', char(e[0]), char(e[1]), char(e[2]), char(e[3]), char(e[4]), char(e[5]), 0};
        if (got == 6 && isVUD(notation)) {
            c = char16_t(hexValue(e[2]) << 12 | hexValue(e[3]) << 8 | hexValue(e[4]) << 4 | hexValue(e[5]));
            return 1;
        }
        stepBack(std::int32_t(got));
    }
    c = b;
    return 1;
}

// UTF-8 of one to four bytes; a character beyond U+FFFF comes as its two surrogates.
int AFILE::readUtf8Char(char16_t& c)
{
    std::uint8_t b = 0;
    if (!takeByte(b))
        return 0;
    if (b == kEndOfText) {
        stepBack(1);
        return -1;
    }
    if (b < 0x80) {
        if (b == '\r' && mNewlines) {
            std::uint8_t next = 0;
            if (takeByte(next) && next != '\n')
                stepBack(1);
            c = u'\n';
            return 1;
        }
        c = b;
        return 1;
    }
    int length = 0;
    char32_t code = 0;
    if ((b & 0xE0) == 0xC0)
        length = 2, code = b & 0x1F;
    else if ((b & 0xF0) == 0xE0)
        length = 3, code = b & 0x0F;
    else if ((b & 0xF8) == 0xF0)
        length = 4, code = b & 0x07;
    else
        return 0;
    for (int i = 1; i < length; ++i) {
        std::uint8_t next = 0;
        if (!takeByte(next) || (next & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (next & 0x3F);
    }
    static const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    if (code >= 0x10000) {
        code -= 0x10000;
        c = char16_t(0xD800 + (code >> 10));
        mPendingLow = char16_t(0xDC00 + (code & 0x3FF));
        return 1;
    }
    c = char16_t(code);
    return 1;
}

int AFILE::readUtf16Char(char16_t& c)
{
    std::uint8_t b[2];
    if (readBinaryBytes(b, 2) != 2)
        return 0;
    const bool big = mEncoding == utf16be;
    const char16_t unit = big ? char16_t(b[0] << 8 | b[1]) : char16_t(b[1] << 8 | b[0]);
    if (unit == 0x001A) {
        stepBack(2);
        return -1;
    }
    if (unit == u'\r' && mNewlines) {
        std::uint8_t n[2];
        const std::size_t got = readBinaryBytes(n, 2);
        const char16_t next = got == 2 ? (big ? char16_t(n[0] << 8 | n[1]) : char16_t(n[1] << 8 | n[0])) : 0;
        if (next != u'\n')
            stepBack(std::int32_t(got));
        c = u'\n';
        return 1;
    }
    c = unit;
    return 1;
}

int AFILE::readChar(char16_t& c)
{
    if (mPendingLow) {
        c = std::exchange(mPendingLow, u'\0');
        return 1;
    }
    switch (mEncoding) {
    case ansi: return readAnsiChar(c);
    case utf8: return readUtf8Char(c);
    case utf16le:
    case utf16be: return readUtf16Char(c);
    default: return -1;
    }
}

std::int32_t AFILE::readString(char16_t* buffer, std::int32_t n)
{
    std::int32_t count = 0;
    while (count < n) {
        char16_t c = 0;
        const int result = readChar(c);
        if (result < 0)
            return -1;
        if (result == 0)
            break;
        buffer[count++] = c;
    }
    return count;
}

std::size_t AFILE::encodeChar(char16_t c, std::uint8_t* out)
{
    int used = 0;
    return kodb::files::encodeCharacter({mEncoding, mEscapes, mNewlines}, c, u'\0', out, used);
}

std::int32_t AFILE::writeString(const char16_t* text, std::int32_t n)
{
    if (!text || n <= 0)
        return 0;
    if (this == stdOut() || (mFlags & kConsole)) {
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        if (!host)
            return 0;
        if (this == stdOut() && n > 1)
            host->displayString(text, n);
        else
            for (std::int32_t i = 0; i < n; ++i)
                host->displayChar(text[i]);
        return n;
    }
    // The UTF-32 kinds have no writer: their characters count as written and nothing reaches the file.
    if (mEncoding == utf32le || mEncoding == utf32be)
        return n;
    std::int32_t written = 0;
    while (written < n) {
        std::uint8_t bytes[8];
        int units = 1;
        const char16_t next = written + 1 < n ? text[written + 1] : u'\0';
        const std::size_t length =
            kodb::files::encodeCharacter({mEncoding, mEscapes, mNewlines}, text[written], next, bytes, units);
        if (writeBinaryBytes(bytes, length) != length)
            break;
        written += units;
    }
    return written;
}

int afgetc(AFILE* stream)
{
    if (!stream)
        return -1;
    char16_t c = 0;
    return stream->readChar(c) == 1 ? int(c) : -1;
}

char16_t* afgets(char16_t* buffer, std::int32_t n, AFILE* stream)
{
    if (!buffer || !stream || n <= 0)
        return n == 0 ? buffer : nullptr;
    std::int32_t count = 0;
    while (count < n - 1) {
        char16_t c = 0;
        if (stream->readChar(c) != 1) {
            if (count == 0)
                return nullptr;
            break;
        }
        buffer[count++] = c;
        if (c == u'\n')
            break;
    }
    buffer[count] = 0;
    return buffer;
}

int aungetc(int c, AFILE* stream)
{
    if (!stream)
        return -1;
    std::uint8_t bytes[8];
    const std::size_t n = stream->encodeChar(char16_t(c), bytes);
    if (n == 0)
        return 0;
    if (stream->tell() < std::int32_t(n))
        return -1;
    return stream->seek(-std::int64_t(n), 1) ? 0 : -1;
}

std::int32_t afputs(const char16_t* text, AFILE* stream)
{
    if (!text || !stream)
        return 0;
    return stream->writeString(text, std::int32_t(std::char_traits<char16_t>::length(text)));
}

namespace {

std::int32_t writeToAnsiFile(void* context, const char16_t* text, std::uint32_t count)
{
    static_cast<AFILE*>(context)->writeString(text, std::int32_t(count));
    return 0;
}

} // namespace

std::int32_t afprintf(AFILE* stream, const char16_t* format, ...)
{
    if (!stream || !format)
        return -1;
    va_list args;
    va_start(args, format);
    const std::int32_t result = _fmtout(writeToAnsiFile, stream, format, args);
    va_end(args);
    return result;
}
