/*
 * Buffered writing and reading of files as raw bytes or as text in the encodings of AFILE. The
 * output class gathers bytes in a buffer, encodes text on its way in, and writes when a threshold
 * is reached or the file is closed. The input class reads blocks at explicit file offsets, hands
 * out bytes, and decodes characters on top of them, stepping back with seek when a lookahead does
 * not fit. Both keep a status that is 0 while all is well, and constructors that open a file
 * report failure only there.
 */
#include <kodb/storage/files/text_files.h>

#include "storage/files/text_encoding.h"

#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/foundation/strings/character_tests.h>
#include <kodb/foundation/strings/text_conversion.h>
#include <kodb/platform/files/file.h>
#include <kodb/platform/files/file_system.h>
#include <kodb/platform/text/code_page_table.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <utility>

namespace platform = kodb::platform;

namespace {

// Extra room behind the flush threshold. Since the buffer is flushed as soon as the threshold is
// reached, at least this much is free before each put.
constexpr std::size_t kSlack = 4096;

// An error without a number becomes -1, so that a failure is not stored as 0, which means success.
std::int32_t errorOf(platform::SystemError error)
{
    const auto n = platform::errorNumber(error);
    return n == 0 ? -1 : std::int32_t(n);
}

// Gives -1 for anything that is not an ASCII hex digit, negative input included.
int hexValue(int b)
{
    std::int32_t value = 0;
    return b >= 0 && b < 0x80 && kodb::hexDigitValue(static_cast<char16_t>(b), value) ? value : -1;
}

} // namespace

KoOutputFile::KoOutputFile(std::int32_t bufferSize) : mBufferSize(bufferSize) {}

KoOutputFile::KoOutputFile(std::unique_ptr<platform::File> file, std::int32_t bufferSize) : mBufferSize(bufferSize)
{
    (void)open(std::move(file));
}

KoOutputFile::KoOutputFile(const char16_t* name, std::int32_t bufferSize) : mBufferSize(bufferSize)
{
    (void)open(name);
}

KoOutputFile::~KoOutputFile()
{
    (void)close();
}

// Keeps the first error; later ones are often only its consequences. A successful open sets the
// status back to 0.
void KoOutputFile::keepError(std::int32_t error)
{
    if (mStatus == 0)
        mStatus = error;
}

// Takes over the file. When the call is refused, because a file is open already, the size is
// negative or the pointer is null, the file object is destroyed with the parameter. No name is
// recorded, so deleteFile only closes such a file.
std::int32_t KoOutputFile::open(std::unique_ptr<platform::File> file)
{
    if (mFile || mBufferSize < 0 || !file)
        return mStatus = -1;
    mFile = std::move(file);
    mBuffer.assign(std::size_t(mBufferSize) + kSlack, 0);
    mUsed = 0;
    mStatus = 0;
    return 0;
}

std::int32_t KoOutputFile::open(const char16_t* name, bool append, bool share, std::uint32_t encoding)
{
    if (mFile || mBufferSize < 0 || !name)
        return mStatus = -1;
    auto file = std::make_unique<platform::File>();
    // Appending needs read access as well, because the mark at the start of the file is read to
    // learn its encoding.
    const auto error =
        file->open(name, append ? platform::FileAccess::readWrite : platform::FileAccess::write,
                   share ? platform::FileShare::read : platform::FileShare::none,
                   append ? platform::FileDisposition::openAlways : platform::FileDisposition::createAlways);
    if (!platform::succeeded(error))
        return mStatus = errorOf(error);
    // If the size cannot be had it stays 0, and the file is treated as a new one.
    std::uint64_t size = 0;
    (void)file->size(size);
    mFile = std::move(file);
    mBuffer.assign(std::size_t(mBufferSize) + kSlack, 0);
    mUsed = 0;
    mStatus = 0;
    mName = name;
    // An existing file decides its own encoding, and the encoding argument is ignored. Text
    // without a known mark is taken as ansi, the one case that writes escapes. An empty file goes
    // on below and gets a mark like a new one.
    if (append && size > 0) {
        std::uint8_t mark[4] = {};
        std::size_t got = 0;
        (void)mFile->readAt(0, mark, 4, got);
        mEscapes = false;
        if (got >= 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF)
            mEncoding = AFILE::utf8;
        else if (got >= 2 && mark[0] == 0xFF && mark[1] == 0xFE)
            mEncoding = AFILE::utf16le;
        else if (got >= 2 && mark[0] == 0xFE && mark[1] == 0xFF)
            mEncoding = AFILE::utf16be;
        else if (got >= 4 && mark[0] == 0 && mark[1] == 0 && mark[2] == 0xFE && mark[3] == 0xFF)
            mEncoding = AFILE::utf32be;
        else
            mEncoding = AFILE::ansi, mEscapes = true;
        (void)mFile->seek(0, platform::SeekOrigin::end);
        return mStatus;
    }
    // An encoding of 0 keeps the one the object already has.
    if (encoding != 0)
        mEncoding = encoding;
    if (mEncoding != AFILE::ansi) {
        mEscapes = false;
        // Must come before any text: writeBOM works only at position 0 with an empty buffer.
        writeBOM();
    }
    return mStatus;
}

std::int32_t KoOutputFile::flushBuf()
{
    if (!mFile || mUsed == 0) {
        mUsed = 0;
        return 0;
    }
    std::size_t wrote = 0;
    const auto error = mFile->write(mBuffer.data(), mUsed, wrote);
    // Emptied before the error is looked at: bytes that could not be written are dropped and not
    // tried again, and the status tells of the failure.
    mUsed = 0;
    if (!platform::succeeded(error)) {
        keepError(errorOf(error));
        return 0;
    }
    return std::int32_t(wrote);
}

// Returns n even when a flush fails on the way, so callers find errors in the status. With a
// buffer size of 1000 the buffer has 5096 bytes: a put of 6000 copies 5096, flushes, and leaves
// 904 waiting.
std::int32_t KoOutputFile::putBuffer(const void* data, std::int32_t n)
{
    if (!mFile || n <= 0)
        return 0;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::int32_t done = 0;
    while (done < n) {
        // Never past the buffer: a long put fills it, flushes and goes on.
        const std::size_t room = mBuffer.size() - mUsed;
        const std::size_t piece = std::min<std::size_t>(room, std::size_t(n - done));
        std::memcpy(mBuffer.data() + mUsed, bytes + done, piece);
        mUsed += piece;
        done += std::int32_t(piece);
        // After this test the used count is below the threshold or 0, so the next round has room
        // and the loop moves forward. With a buffer size of 0 each put is flushed at once.
        if (mUsed >= std::size_t(mBufferSize))
            flushBuf();
    }
    return n;
}

// Lends n bytes of the buffer for the caller to fill in place; advance must then say how many were
// used. The pointer holds only until the next call that puts, flushes or closes. Requests as large
// as the whole buffer get null.
std::uint8_t* KoOutputFile::getBuffer(std::int32_t n)
{
    if (!mFile || n < 0 || std::size_t(n) >= mBuffer.size())
        return nullptr;
    if (mBuffer.size() - mUsed < std::size_t(n))
        flushBuf();
    return mBuffer.data() + mUsed;
}

void KoOutputFile::advance(std::int32_t n)
{
    // A negative n counts as 0, and the count is held to the end of the buffer.
    mUsed = std::min(mBuffer.size(), mUsed + std::size_t(std::max(n, 0)));
    if (mUsed >= std::size_t(mBufferSize))
        flushBuf();
}

// A negative n means text that ends in a zero. The result counts UTF-16 units, not bytes written.
// For UTF-8 both halves of a surrogate pair must come in the same call, or each turns into U+FFFD.
std::int32_t KoOutputFile::putString(const char16_t* text, std::int32_t n)
{
    if (!text)
        return 0;
    if (n < 0)
        n = std::int32_t(std::char_traits<char16_t>::length(text));
    // There is no writer of the UTF-32 kinds: their characters are counted but not written.
    if (mEncoding == AFILE::utf32le || mEncoding == AFILE::utf32be)
        return n;
    std::int32_t i = 0;
    while (i < n) {
        std::uint8_t bytes[8];
        int used = 1;
        // The last unit gets 0 as its follower, which is no low surrogate, so nothing past n is
        // read.
        const std::size_t length = kodb::files::encodeCharacter({mEncoding, mEscapes, mNewlines}, text[i],
                                                                i + 1 < n ? text[i + 1] : u'\0', bytes, used);
        putBuffer(bytes, std::int32_t(length));
        i += used;
    }
    return n;
}

std::int32_t KoOutputFile::putChar(char16_t c)
{
    putString(&c, 1);
    return 1;
}

namespace {

// Receives the formatter's output piece by piece; 0 tells it to go on.
std::int32_t collect(void* context, const char16_t* text, std::uint32_t count)
{
    static_cast<std::u16string*>(context)->append(text, count);
    return 0;
}

} // namespace

std::int32_t KoOutputFile::putFmt(const char16_t* format, ...)
{
    if (!format)
        return 0;
    // The text is gathered whole before it is encoded, so a surrogate pair that arrives in two
    // pieces is still seen as a pair.
    std::u16string text;
    va_list args;
    va_start(args, format);
    _fmtout(collect, &text, format, args);
    va_end(args);
    return putString(text.c_str(), std::int32_t(text.size()));
}

// Gives false and writes nothing when the file has moved from its start, when bytes are waiting in
// the buffer, or when the encoding has no mark.
bool KoOutputFile::writeBOM()
{
    std::uint64_t position = 1;
    if (!mFile || mUsed != 0 || !platform::succeeded(mFile->position(position)) || position != 0)
        return false;
    const std::span<const std::uint8_t> mark = kodb::files::byteOrderMark(mEncoding);
    if (mark.empty())
        return false;
    putBuffer(mark.data(), std::int32_t(mark.size()));
    return true;
}

// Returns the first error since the open, not just that of closing, so this is where a writer
// learns whether everything went out. A second call does no more than return the status again.
std::int32_t KoOutputFile::close()
{
    if (mFile) {
        flushBuf();
        if (const auto error = mFile->close(); !platform::succeeded(error))
            keepError(errorOf(error));
        mFile.reset();
    }
    mBuffer = {};
    mName.clear();
    return mStatus;
}

// Drops the bytes still in the buffer instead of writing them. The file is closed before it is
// removed, and the result is 1 whenever a file was open, even if the removal fails.
int KoOutputFile::deleteFile()
{
    if (!mFile)
        return 0;
    (void)mFile->close();
    mFile.reset();
    if (!mName.empty())
        (void)platform::removeFile(mName);
    mUsed = 0;
    mBuffer = {};
    mName.clear();
    return 1;
}

KoInputFile::KoInputFile(std::int32_t bufferSize) : mBufferSize(bufferSize) {}

KoInputFile::KoInputFile(std::unique_ptr<platform::File> file, std::int32_t bufferSize) : mBufferSize(bufferSize)
{
    (void)open(std::move(file));
}

KoInputFile::KoInputFile(const char16_t* name, std::int32_t bufferSize) : mBufferSize(bufferSize)
{
    (void)open(name);
}

KoInputFile::~KoInputFile()
{
    (void)close();
}

// Refuses a size of 0, unlike the output class, because a block of no bytes could never deliver
// data.
std::int32_t KoInputFile::open(std::unique_ptr<platform::File> file)
{
    if (mFile || mBufferSize <= 0 || !file || !file->isOpen())
        return mStatus = -1;
    mFile = std::move(file);
    mBuffer.assign(std::size_t(mBufferSize) + 16, 0);
    // mFileOffset is the file position just behind the buffered block, mData the length of the
    // block and mRead the next byte in it. The other methods rely on these three agreeing.
    mRead = mData = 0;
    mFileOffset = 0;
    mAtEnd = false;
    mStatus = 0;
    mPendingLow = 0;
    return 0;
}

std::int32_t KoInputFile::open(const char16_t* name)
{
    if (mFile || mBufferSize <= 0 || !name)
        return mStatus = -1;
    auto file = std::make_unique<platform::File>();
    if (const auto error = file->open(name, platform::FileAccess::read, platform::FileShare::read,
                                      platform::FileDisposition::openExisting);
        !platform::succeeded(error))
        return mStatus = errorOf(error);
    return open(std::move(file));
}

std::int32_t KoInputFile::close()
{
    if (mFile) {
        // The error goes to the status only; the result is 0 either way.
        if (const auto error = mFile->close(); !platform::succeeded(error) && mStatus == 0)
            mStatus = errorOf(error);
        mFile.reset();
    }
    mBuffer = {};
    mRead = mData = 0;
    mAtEnd = true;
    return 0;
}

std::uint32_t KoInputFile::tell() const
{
    // With the block ending at 8192, 4096 bytes in it and 904 of them read, the position is 8192 -
    // 3192 = 5000.
    return mFileOffset - std::uint32_t(mData - mRead);
}

std::int32_t KoInputFile::seek(std::uint32_t position)
{
    if (!mFile)
        return mStatus = -1;
    const std::uint32_t start = mFileOffset - std::uint32_t(mData);
    // Inside the buffered block only mRead moves, which makes short steps back cheap. With a block
    // from 4096 to 8192, seeking to 5000 sets mRead to 904.
    if (position >= start && position <= mFileOffset) {
        mRead = position - start;
        if (mRead < mData)
            mAtEnd = false;
        return 0;
    }
    // Elsewhere the block is dropped and nothing is read yet. A position behind the end of the
    // file is accepted, and the next fill finds no bytes there.
    mRead = mData = 0;
    mFileOffset = position;
    mAtEnd = false;
    mPendingLow = 0;
    return 0;
}

// Called when the block is used up. Gives true only when it brought at least one byte.
bool KoInputFile::fill()
{
    if (!mFile || mBuffer.empty()) {
        if (mStatus == 0)
            mStatus = -1;
        mAtEnd = true;
        return false;
    }
    // The old block is left as it is, so a seek back into it still works after the end was
    // reached.
    if (mAtEnd)
        return false;
    std::size_t got = 0;
    const auto error = mFile->readAt(mFileOffset, mBuffer.data(), std::size_t(mBufferSize), got);
    if (!platform::succeeded(error)) {
        mStatus = errorOf(error);
        mAtEnd = true;
        got = 0;
    }
    mFileOffset += std::uint32_t(got);
    mRead = 0;
    mData = got;
    // A short block is the last one. Its bytes are still handed out, because callers look at mRead
    // and mData before they call fill. A file that ends exactly on a block boundary takes one more
    // read, which gets nothing.
    if (got < std::size_t(mBufferSize))
        mAtEnd = true;
    return got > 0;
}

int KoInputFile::slowGetByte()
{
    if (mRead >= mData && !fill())
        return -1;
    return mRead < mData ? mBuffer[mRead++] : -1;
}

int KoInputFile::peekByte()
{
    if (mRead >= mData && !fill())
        return -1;
    return mRead < mData ? mBuffer[mRead] : -1;
}

// Low byte first whatever the text encoding: 34 12 gives 0x1234. The values 0 to 65535 leave -1
// free to mean the end.
std::int32_t KoInputFile::slowGetShorty()
{
    const int low = getByte();
    if (low < 0)
        return -1;
    const int high = getByte();
    if (high < 0)
        return -1;
    return std::int32_t(low | high << 8);
}

// A result below n means that the file ended or a read failed; the status tells which.
std::int32_t KoInputFile::getBuffer(void* destination, std::int32_t n)
{
    auto* out = static_cast<std::uint8_t*>(destination);
    std::int32_t done = 0;
    while (done < n) {
        if (mRead >= mData && !fill())
            break;
        const std::size_t piece = std::min<std::size_t>(mData - mRead, std::size_t(n - done));
        std::memcpy(out + done, mBuffer.data() + mRead, piece);
        mRead += piece;
        done += std::int32_t(piece);
    }
    return done;
}

// Works only at the start of the file. A mark that is found sets the encoding and stays consumed;
// otherwise the position goes back to 0 and the encoding is unchanged.
bool KoInputFile::readBOM()
{
    if (tell() != 0)
        return false;
    std::uint8_t b[4] = {};
    const std::int32_t got = getBuffer(b, 2);
    if (got == 2 && b[0] == 0xFF && b[1] == 0xFE)
        return mEncoding = AFILE::utf16le, true;
    if (got == 2 && b[0] == 0xFE && b[1] == 0xFF)
        return mEncoding = AFILE::utf16be, true;
    if (got == 2 && b[0] == 0xEF && b[1] == 0xBB && peekByte() == 0xBF) {
        getByte();
        return mEncoding = AFILE::utf8, true;
    }
    if (got == 2 && b[0] == 0 && b[1] == 0 && getBuffer(b + 2, 2) == 2 && b[2] == 0xFE && b[3] == 0xFF)
        return mEncoding = AFILE::utf32be, true;
    (void)seek(0);
    return false;
}

// At a backslash: \U+XXXX gives that code unit, \M+nXXXX the character of code page n; anything else leaves the
// backslash as the character and the bytes after it unread.
std::int32_t KoInputFile::readEscape()
{
    // The position just behind the backslash, to which the lookahead returns. If reading ahead has
    // replaced the block, seek sees that this position lies before it and has it read again.
    const std::uint32_t at = tell();
    std::uint8_t e[7] = {};
    const std::int32_t got = getBuffer(e, 7);
    const char notation[8] = {'\\', char(e[0]), char(e[1]), char(e[2]), char(e[3]), char(e[4]), char(e[5]), 0};
    // This form has six characters after the backslash and seven were read, so one goes back.
    // hexValue would give -1 for a bad digit; the line relies on isVUD having checked all four.
    // \U+20AC gives 0x20AC.
    if (got >= 6 && isVUD(notation)) {
        (void)seek(at + 6);
        return hexValue(e[2]) << 12 | hexValue(e[3]) << 8 | hexValue(e[4]) << 4 | hexValue(e[5]);
    }
    if (got == 7 && (e[0] == 'M' || e[0] == 'm') && e[1] == '+') {
        const std::uint32_t codePage = kodb::codePageOfEscapeDigit(char16_t(e[2]));
        const int d0 = hexValue(e[3]), d1 = hexValue(e[4]), d2 = hexValue(e[5]), d3 = hexValue(e[6]);
        const kodb::CodePageTable* table = codePage ? kodb::codePageTable(codePage) : nullptr;
        if (table && d0 >= 0 && d1 >= 0 && d2 >= 0 && d3 >= 0) {
            const char16_t c = table->decode(std::uint8_t(d0 << 4 | d1), std::uint8_t(d2 << 4 | d3));
            (void)seek(at + 7);
            return c ? c : u'?';
        }
    }
    (void)seek(at);
    return u'\\';
}

// One UTF-16 unit per call, or -1. The end of the file and a malformed UTF-8 sequence both give
// -1. A character beyond U+FFFF takes two calls, the second served from mPendingLow without
// reading.
std::int32_t KoInputFile::slowGetChar()
{
    if (mPendingLow)
        return std::exchange(mPendingLow, u'\0');
    switch (mEncoding) {
    case AFILE::ansi: {
        const int b = getByte();
        if (b < 0)
            return -1;
        if (b == '\r' || b == '\n') {
            // CR LF and LF CR each become one LF, and so does a lone CR or LF. The second byte is
            // only peeked at, so CR CR LF gives two newlines.
            if (mNewlines) {
                const int partner = b == '\r' ? '\n' : '\r';
                if (peekByte() == partner)
                    getByte();
                return u'\n';
            }
            return b;
        }
        if (b == '\\' && mEscapes)
            return readEscape();
        if (b < 0x80)
            return b;
        // mCodePage of 0 stands for the system's page and a negative one for none. Without a table
        // each byte from 0x80 up reads as a question mark.
        const kodb::CodePageTable* table =
            mCodePage >= 0 ? kodb::codePageTable(mCodePage == 0 ? kodb::systemCodePage() : std::uint32_t(mCodePage))
                           : nullptr;
        if (!table)
            return u'?';
        // A lead byte takes the next byte with it. If the file ends between the two, the half
        // character reads as a question mark.
        if (table->isLeadByte(std::uint8_t(b))) {
            const int trail = getByte();
            if (trail < 0)
                return u'?';
            const char16_t c = table->decode(std::uint8_t(b), std::uint8_t(trail));
            return c ? c : u'?';
        }
        const char16_t c = table->decode(std::uint8_t(b));
        return c ? c : u'?';
    }
    case AFILE::utf8: {
        const int b = getByte();
        if (b < 0)
            return -1;
        if (b < 0x80) {
            if ((b == '\r' || b == '\n') && mNewlines) {
                if (peekByte() == (b == '\r' ? '\n' : '\r'))
                    getByte();
                return u'\n';
            }
            return b;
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
            return -1;
        for (int i = 1; i < length; ++i) {
            const int next = getByte();
            if (next < 0 || (next & 0xC0) != 0x80)
                return -1;
            code = code << 6 | char32_t(next & 0x3F);
        }
        // The smallest code each length may hold, indexed by length. C0 80 decodes to 0, below
        // 0x80, and is refused as overlong; surrogates and codes above 0x10FFFF are refused too.
        static const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return -1;
        if (code >= 0x10000) {
            // U+1F600 leaves 0xF600: the low ten bits give DE00, kept for the next call, and the
            // rest gives D83D, returned now.
            code -= 0x10000;
            mPendingLow = char16_t(0xDC00 + (code & 0x3FF));
            return std::int32_t(0xD800 + (code >> 10));
        }
        return std::int32_t(code);
    }
    case AFILE::utf16le:
    case AFILE::utf16be: {
        auto unit = [&]() -> std::int32_t {
            const int a = getByte();
            if (a < 0)
                return -1;
            const int b = getByte();
            if (b < 0)
                return -1;
            return mEncoding == AFILE::utf16be ? (a << 8 | b) : (b << 8 | a);
        };
        const std::int32_t c = unit();
        if (c == u'\r' && mNewlines) {
            // Only CR LF is joined here. Any other unit after the CR is given back by seeking to
            // where it began.
            const std::uint32_t at = tell();
            if (unit() == u'\n')
                return u'\n';
            (void)seek(at);
        }
        return c;
    }
    default: return 0;
    }
}

// Reads up to and including a newline, at most n - 1 units, and ends them with a zero. Null means
// that nothing was read, so an empty line, which gives a lone LF, differs from the end of the
// file.
char16_t* KoInputFile::getString(char16_t* buffer, std::int32_t n)
{
    if (!buffer || n <= 1 || (mEncoding != AFILE::ansi && mEncoding != AFILE::utf8) || mStatus != 0)
        return nullptr;
    std::int32_t count = 0;
    while (count < n - 1) {
        const int b = peekByte();
        if (b < 0)
            break;
        if (b == '\r' || b == '\n') {
            getByte();
            if (mNewlines) {
                if (peekByte() == (b == '\r' ? '\n' : '\r'))
                    getByte();
                buffer[count++] = u'\n';
            } else {
                buffer[count++] = char16_t(b);
            }
            break;
        }
        // Plain ASCII is taken straight from the buffer; only escapes and bytes from 0x80 up need
        // the full decoder.
        if (b < 0x80 && !(b == '\\' && mEscapes)) {
            getByte();
            buffer[count++] = char16_t(b);
            continue;
        }
        const std::int32_t c = slowGetChar();
        if (c < 0)
            break;
        buffer[count++] = char16_t(c);
    }
    if (count == 0)
        return nullptr;
    buffer[count] = 0;
    return buffer;
}
