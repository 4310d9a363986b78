// The filers of the drawing history: the run-length coder of 32-bit values, the drawing filer's wrapper, the
// reader of a section's bytes and the text dump.

#include "formats/history/history_filers.h"
#include "foundation/basics/little_endian.h"

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/platform/interop/utf8.h>

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kodb::history {

namespace {

// Carries the values of the drawing history to and from several stores behind two interfaces, one
// for writing and one for reading. The run-length pair stands in front of another filer: its
// writer holds back a group of 32-bit values until one breaks it, and its reader unfolds the group
// value by value. Behind them a wrapper turns error statuses into exceptions, a reader walks a
// byte buffer, and a text filer appends to a string and scans that same string. Reads must follow
// the writes in type and order.
constexpr std::uint8_t kSingle = 0x40;
constexpr std::uint8_t kRepeat = 0x80;
constexpr std::uint8_t kConsecutive = 0xC0;
// kConsecutive has the bits of both other kinds, so a kind is compared after masking, not tested
// bit by bit.
constexpr std::uint8_t kKindMask = 0xC0;
// The lower flags say how the base follows: nothing for zero, one byte for 1 to 255, a 32-bit
// value otherwise. In hex, a lone 5 becomes 68 05 and a lone 0 the single byte 58.
constexpr std::uint8_t kByteBase = 0x20;
constexpr std::uint8_t kZeroBase = 0x10;
constexpr std::uint8_t kByteCount = 0x08;

// The writer moves through the first four states; the reader uses kNone, the two runs and
// kSingleValue. kNone means that no group is open: the writer has nothing to flush, and the reader
// takes a tag next.
enum State : std::int32_t { kNone = 0, kPending = 1, kEqualRun = 2, kConsecutiveRun = 3, kSingleValue = 4 };

// Turns a failed status into an exception with code 1, so the wrapper's methods need no error path
// of their own.
std::uint32_t check(Tarn::ErrorStatus status)
{
    if (status != Tarn::eOk)
        throw KoHsException(1);
    return 0;
}

} // namespace

// Opens a group of one without writing it, since the next value decides whether it becomes a run.
// A group already open must be flushed first, because its fields are overwritten here.
void KoHsLongRLEOutFiler::start(std::int32_t value)
{
    mRun.base = value;
    mRun.tag = kSingle;
    mRun.count = 1;
    mRun.state = kPending;
}

// Writes tag, base and count in the order in which KoHsLongRLEInFiler::readInt32 takes them. For
// 10, 11, 12, 13 that is E8 0A 03 in hex: the kind C0 with the flags 20 and 08, the base 10, and
// the count less one. With no group open it writes nothing, so callers need not ask first.
std::uint32_t KoHsLongRLEOutFiler::flush()
{
    if (mRun.state == kNone)
        return 0;
    // Cleared before the writes, so a group whose write throws is not written again by a later
    // flush.
    mRun.state = kNone;
    std::uint8_t tag = mRun.tag;
    if (mRun.base == 0)
        tag |= kZeroBase;
    else if (mRun.base >= 1 && mRun.base < 256)
        tag |= kByteBase;
    // A byte holds the count less one, so 256 still fits as FF; from 257 the count goes out in
    // full as 32 bits. A single value gets the flag too, but no count follows it.
    if (mRun.count < 257)
        tag |= kByteCount;
    (void)mOut.writeUInt8(tag);
    if (tag & kZeroBase) {
    } else if (tag & kByteBase) {
        (void)mOut.writeUInt8(static_cast<std::uint8_t>(mRun.base));
    } else {
        (void)mOut.writeInt32(mRun.base);
    }
    if ((tag & kKindMask) != kSingle) {
        if (tag & kByteCount)
            (void)mOut.writeUInt8(static_cast<std::uint8_t>(mRun.count - 1));
        else
            (void)mOut.writeInt32(mRun.count);
    }
    mRun.count = 0;
    mRun.base = 0;
    mRun.tag = 0;
    return 0;
}

// Grows the open group, or flushes it and starts another, so a value may reach mOut only at a
// later call. In 5, 5, 6 the two 5s go out when 6 arrives, and 6 waits. The last group leaves only
// through flushAndDisable or a write of another kind. The halves of writeInt64 pass here too and
// can form runs: -1 is two equal halves.
std::uint32_t KoHsLongRLEOutFiler::writeInt32(std::int32_t value)
{
    if (!mRun.enabled)
        return mOut.writeInt32(value);
    // Added as unsigned, so the step past 2147483647 wraps to -2147483648 without signed overflow;
    // the reader steps its base the same way.
    const auto next = static_cast<std::int32_t>(static_cast<std::uint32_t>(mRun.base) + 1);
    switch (mRun.state) {
    case kNone: start(value); break;
    case kPending:
        if (value == mRun.base) {
            mRun.state = kEqualRun;
            mRun.tag = kRepeat;
            mRun.count = 2;
        } else if (value == next) {
            mRun.state = kConsecutiveRun;
            mRun.tag = kConsecutive;
            mRun.count = 2;
        } else {
            flush();
            start(value);
        }
        break;
    case kEqualRun:
        if (value == mRun.base) {
            ++mRun.count;
        } else {
            flush();
            start(value);
        }
        break;
    default:
        // The base stays at the first value of the run, so after 10, 11, 12 the value due is 10 +
        // 3 = 13.
        if (static_cast<std::uint32_t>(value) == static_cast<std::uint32_t>(mRun.base) + mRun.count) {
            ++mRun.count;
        } else {
            flush();
            start(value);
        }
        break;
    }
    return 0;
}

// The open group goes out first, here and in the writers below; otherwise this byte would land
// ahead of earlier values and the reader would take it for a tag.
std::uint32_t KoHsLongRLEOutFiler::writeUInt8(std::uint8_t value)
{
    flush();
    return mOut.writeUInt8(value);
}

std::uint32_t KoHsLongRLEOutFiler::writeInt16(std::int16_t value)
{
    flush();
    return mOut.writeInt16(value);
}

std::uint32_t KoHsLongRLEOutFiler::writeDouble(double value)
{
    flush();
    return mOut.writeDouble(value);
}

std::uint32_t KoHsLongRLEOutFiler::writeBytes(const void* data, std::uint32_t length)
{
    flush();
    return mOut.writeBytes(data, length);
}

std::uint32_t KoHsLongRLEOutFiler::writeString(const std::u16string& value)
{
    flush();
    return mOut.writeString(value);
}

// The flush keeps a comment behind the values written before it. It also ends a run: 3, a comment
// and 3 give two groups of one.
std::uint32_t KoHsLongRLEOutFiler::writeComment(const char* text)
{
    flush();
    return mOut.writeComment(text);
}

// Reads a tag, base and count when no group is open, then hands out one value a call: E8 0A 03
// gives 10, 11, 12, 13 over four calls. The other reads go straight to mIn, so they fit only
// between groups, where the writer's flushes put them.
std::int32_t KoHsLongRLEInFiler::readInt32()
{
    if (!mRun.enabled)
        return mIn.readInt32();
    if (mRun.state == kNone) {
        mRun.tag = mIn.readUInt8();
        if (mRun.tag & kZeroBase)
            mRun.base = 0;
        else if (mRun.tag & kByteBase)
            mRun.base = mIn.readUInt8();
        else
            mRun.base = mIn.readInt32();
        switch (mRun.tag & kKindMask) {
        case kRepeat: mRun.state = kEqualRun; break;
        case kConsecutive: mRun.state = kConsecutiveRun; break;
        // A tag with neither kind bit set is taken as a single value as well.
        default: mRun.state = kSingleValue; break;
        }
        if (mRun.state != kSingleValue) {
            // The byte form holds the count less one and cannot fall below 1, so only the 32-bit
            // form can fail the test that follows.
            mRun.total = (mRun.tag & kByteCount) ? std::int32_t{mIn.readUInt8()} + 1 : mIn.readInt32();
            // A run that claims no value at all is damage.
            if (mRun.total < 1)
                throw KoHsException(20);
        }
        mRun.count = 0;
    }
    const std::int32_t value = mRun.base;
    if (mRun.state == kSingleValue) {
        mRun.state = kNone;
        return value;
    }
    ++mRun.count;
    if (mRun.state == kConsecutiveRun)
        mRun.base = static_cast<std::int32_t>(static_cast<std::uint32_t>(mRun.base) + 1);
    if (mRun.count >= mRun.total)
        mRun.state = kNone;
    return value;
}

std::uint32_t KoHsDbOutFilerWrapper::writeUInt8(std::uint8_t value)
{
    return check(mFiler.writeUInt8(value));
}

std::uint32_t KoHsDbOutFilerWrapper::writeInt16(std::int16_t value)
{
    return check(mFiler.writeInt16(value));
}

std::uint32_t KoHsDbOutFilerWrapper::writeInt32(std::int32_t value)
{
    return check(mFiler.writeInt32(value));
}

std::uint32_t KoHsDbOutFilerWrapper::writeDouble(double value)
{
    return check(mFiler.writeDouble(value));
}

std::uint32_t KoHsDbOutFilerWrapper::writeBytes(const void* data, std::uint32_t length)
{
    (void)check(mFiler.writeInt32(static_cast<std::int32_t>(length)));
    return check(mFiler.writeBytes(data, length));
}

std::uint32_t KoHsDbOutFilerWrapper::writeString(const std::u16string& value)
{
    // Only a pointer is passed, so the text ends at its first zero, which is also where
    // KoHsKoFsReader::readString cuts it.
    return check(mFiler.writeString(value.c_str()));
}

// Each read of the buffer comes through here, so this one test bounds them all. mPosition must not
// exceed the size, or the unsigned subtraction would wrap; the position given to the constructor
// has to meet this too.
void KoHsKoFsReader::take(void* into, std::size_t count)
{
    if (count > mBytes.size() - mPosition)
        throw KoHsException(20);
    std::memcpy(into, mBytes.data() + mPosition, count);
    mPosition += count;
}

std::uint8_t KoHsKoFsReader::readUInt8()
{
    std::uint8_t value = 0;
    take(&value, 1);
    return value;
}

std::int16_t KoHsKoFsReader::readInt16()
{
    std::uint8_t bytes[2];
    take(bytes, 2);
    return static_cast<std::int16_t>(kodb::loadLe16(bytes));
}

std::int32_t KoHsKoFsReader::readInt32()
{
    std::uint8_t bytes[4];
    take(bytes, 4);
    return static_cast<std::int32_t>(kodb::loadLe32(bytes));
}

// Builds the bits from the last byte down, so the result does not depend on the byte order of the
// machine: 00 00 00 00 00 00 F0 3F gives 1.0.
double KoHsKoFsReader::readDouble()
{
    std::uint8_t bytes[8];
    take(bytes, 8);
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | bytes[i];
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::vector<std::uint8_t> KoHsKoFsReader::readBytes()
{
    // Taken as unsigned, so a length of -1 becomes 4294967295 and is refused before anything is
    // allocated.
    const auto length = static_cast<std::uint32_t>(readInt32());
    if (length > bytesLeft())
        throw KoHsException(20);
    std::vector<std::uint8_t> bytes(length);
    take(bytes.data(), length);
    return bytes;
}

// Reads all counted units but keeps one fewer, so the position ends behind the terminator. A count
// of 3 with A, B, 0 gives "AB" and moves 8 bytes; a count of 0 gives an empty text and moves 2.
std::u16string KoHsKoFsReader::readString()
{
    const auto count = static_cast<std::uint16_t>(readInt16());
    if (std::size_t{count} * 2 > bytesLeft())
        throw KoHsException(20);
    std::u16string text;
    for (std::uint16_t i = 0; i < count; ++i) {
        const auto unit = static_cast<char16_t>(static_cast<std::uint16_t>(readInt16()));
        if (i + 1 < count)
            text.push_back(unit);
    }
    // The count includes the terminator; a text stops at its first zero.
    if (const std::size_t zero = text.find(u'\0'); zero != std::u16string::npos)
        text.resize(zero);
    return text;
}

namespace {

std::string line(const char* format, ...)
{
    char buffer[64];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    return buffer;
}

} // namespace

std::uint32_t KoHsSimpleTextFiler::writeUInt8(std::uint8_t value)
{
    // The byte is converted as an integer, so 65 is written as those digits and not as a letter.
    mText += std::to_string(value) + "\n";
    return 0;
}

std::uint32_t KoHsSimpleTextFiler::writeInt16(std::int16_t value)
{
    mText += std::to_string(value) + "\n";
    return 0;
}

std::uint32_t KoHsSimpleTextFiler::writeInt32(std::int32_t value)
{
    mText += std::to_string(value) + "\n";
    return 0;
}

std::uint32_t KoHsSimpleTextFiler::writeDouble(double value)
{
    mText += line("%f\n", value);
    return 0;
}

// Keeps both halves on one line behind the mark that readInt64 demands: 4294967301 is written as
// "64: 1 5", in hex.
std::uint32_t KoHsSimpleTextFiler::writeInt64(std::int64_t value)
{
    const auto bits = static_cast<std::uint64_t>(value);
    mText +=
        line("64: %" PRIx32 " %" PRIx32 "\n", static_cast<std::uint32_t>(bits >> 32), static_cast<std::uint32_t>(bits));
    return 0;
}

std::uint32_t KoHsSimpleTextFiler::writeBytes(const void*, std::uint32_t length)
{
    mText += std::to_string(length) + "\n";
    return 0;
}

std::uint32_t KoHsSimpleTextFiler::writeString(const std::u16string& value)
{
    mText += kodb::platform::utf8FromUtf16(value) + "\n";
    return 0;
}

// Takes the next run of characters between blanks and leaves mPosition behind it. Writes append to
// the same text, so values written later can still be read.
std::string KoHsSimpleTextFiler::word()
{
    const auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; };
    while (mPosition < mText.size() && blank(mText[mPosition]))
        ++mPosition;
    const std::size_t start = mPosition;
    while (mPosition < mText.size() && !blank(mText[mPosition]))
        ++mPosition;
    if (start == mPosition)
        throw KoHsException(21);
    return mText.substr(start, mPosition - start);
}

std::int64_t KoHsSimpleTextFiler::number(int base)
{
    const std::string text = word();
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it, so an old error would otherwise look
    // like a failure here.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, base); // third-party signature
    // The end test refuses a word with anything after its digits, such as "12x".
    if (errno != 0 || end != text.c_str() + text.size())
        throw KoHsException(21);
    return static_cast<std::int64_t>(value);
}

std::uint8_t KoHsSimpleTextFiler::readUInt8()
{
    return static_cast<std::uint8_t>(number(10));
}

std::int16_t KoHsSimpleTextFiler::readInt16()
{
    return static_cast<std::int16_t>(number(10));
}

std::int32_t KoHsSimpleTextFiler::readInt32()
{
    return static_cast<std::int32_t>(number(10));
}

double KoHsSimpleTextFiler::readDouble()
{
    const std::string text = word();
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size())
        throw KoHsException(21);
    return value;
}

std::int64_t KoHsSimpleTextFiler::readInt64()
{
    if (word() != "64:")
        throw KoHsException(21);
    // Each half is parsed as a 64-bit number, so ffffffff fits without a range error.
    const auto high = static_cast<std::uint64_t>(number(16));
    const auto low = static_cast<std::uint64_t>(number(16));
    return static_cast<std::int64_t>((high & 0xFFFFFFFFu) << 32 | (low & 0xFFFFFFFFu));
}

std::vector<std::uint8_t> KoHsSimpleTextFiler::readBytes()
{
    throw KoHsException(21);
}

std::u16string KoHsSimpleTextFiler::readString()
{
    return kodb::platform::utf16FromUtf8(word());
}

} // namespace kodb::history
