/*
 * Encodes database values into the bit stream mData and decodes them again, giving common numbers
 * short two-bit forms. References are written into the data, or recorded and written behind it by
 * writeRecordedReferences; in handle-stream mode they are read at a position of their own. Strings
 * may likewise gather in mStrings between startStringStream and appendStringStream, which leaves a
 * trailer that locateStringStream reads backwards from mDataEndBits. Nearly every step reports
 * through the status of mData, so a failure there carries on into later calls. On top of this sit
 * a filer that notes a type tag for each value written and a copy filer that leaves addresses out.
 */
#include "database/filers/binary/memory_filer.h"

#include <kodb/database/core/database.h>
#include <kodb/database/ids/handle.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/code_page.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/foundation/strings/text_conversion.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/scale3d.h>
#include <kodb/geometry/linear/vector2d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/platform/text/code_page_table.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/core/database_imp.h"
#include "foundation/strings/ko_string_imp.h"
#include "foundation/strings/text_copy.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

KORX_NO_CONS_DEFINE_MEMBERS(KoDbMemoryZsfFiler, KoDbZsfFiler)
KORX_NO_CONS_DEFINE_MEMBERS(KoDbMemoryZsfFilerWithTypeInfo, KoDbMemoryZsfFiler)

namespace {

constexpr std::uint16_t byteSwap(std::uint16_t value)
{
    return __builtin_bswap16(value);
}
constexpr std::uint32_t byteSwap(std::uint32_t value)
{
    return __builtin_bswap32(value);
}
constexpr std::uint64_t byteSwap(std::uint64_t value)
{
    return __builtin_bswap64(value);
}

// The reference codes of the relative forms, against the referring object's handle.
constexpr std::uint8_t kNextHandle = 6;
// readRelativeReference compares codes by range, so the order of these values matters: 6 and 7
// read as the next handle, 8 and 9 as the previous one, 10 and 11 as an offset up, 12 and above as
// an offset down.
constexpr std::uint8_t kPreviousHandle = 8;
constexpr std::uint8_t kPlusOffset = 10;
constexpr std::uint8_t kMinusOffset = 12;
// Marks a handle written in full. With no bytes behind it, it is also the form of a null target in
// writeRelativeBits.
constexpr std::uint8_t kSoftPointerCode = 4;

// The longest multibyte string that the 16-bit length of the older versions holds.
// A 16-bit count of this value announces the long form: two raw 32-bit values, the second the count.
constexpr std::uint16_t kLongStringMark = 65535;
// Set in the size word nearest the end of a string block's trailer, it says that another 16-bit
// word with the upper bits of the size lies in front.
constexpr std::uint32_t kTrailerHighBit = 0x8000;
// Sizes below this fit in 15 bits, so they leave kTrailerHighBit clear and need one size word.
constexpr std::uint64_t kShortBlockLimit = 32768;
// The bytes that fillFrom moves at a time, and so also the stretch that it replaces by zeros when
// a recovering read fails.
constexpr std::uint32_t kCopyPiece = 512;

// The code pages that the digit of a multibyte escape names, from 1.
constexpr std::uint32_t kEscapeCodePages[] = {932, 950, 949, 1361, 936};

// The inverse of kEscapeCodePages: 932 gives 1 and 936 gives 5. A result of 0 means that the code
// page has no escape, and callers test for it before they write or store a digit.
int escapeDigit(std::uint32_t codePage)
{
    for (int i = 0; i < 5; ++i)
        if (kEscapeCodePages[i] == codePage)
            return i + 1;
    return 0;
}

// Takes both cases, as escapes may come in either; -1 marks anything that is not a hexadecimal
// digit.
int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// The user-defined characters that stand for code-page characters without a Unicode one travel as escapes.
std::u16string escapeUserDefined(const char16_t* text, std::size_t length)
{
    std::u16string out;
    // Room for a text without escapes; each escape puts eight units in place of one, so the string
    // may still grow.
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        const char16_t c = text[i];
        std::uint16_t code = 0;
        std::uint32_t codePage = 0;
        // The range is tested first, so ordinary characters cost no lookup. A character without a
        // code, with code 0 or from a page outside the five is copied as it is. For code page 950
        // and code 0xA1B2 the result is \M+2A1B2.
        if (c >= 0xE800 && c <= 0xE8FF && KoCodePage::DBCSForUserDefinedUnicode(code, c) &&
            KoCodePage::CodepageForUserDefinedUnicode(codePage, c) && code != 0 && escapeDigit(codePage) != 0) {
            static constexpr char16_t kHex[] = u"0123456789ABCDEF";
            out += u"\\M+";
            out += static_cast<char16_t>(u'0' + escapeDigit(codePage));
            for (int shift = 12; shift >= 0; shift -= 4)
                out += kHex[(code >> shift) & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

// The character of one multibyte escape, or 0 when it cannot be decoded.
char16_t decodeEscape(int digit, int byte1, int byte2)
{
    // The digit must be 1 to 5; unescapeMultibyte checks that before it calls.
    const std::uint32_t codePage = kEscapeCodePages[digit - 1];
    char bytes[2];
    int count = 0;
    // A zero first byte means a single-byte character: only the second byte is converted. A zero
    // second byte is left out in the same way, so the converter gets one or two bytes.
    if (byte1 == 0) {
        bytes[count++] = static_cast<char>(byte2);
    } else {
        bytes[count++] = static_cast<char>(byte1);
        if (byte2 != 0)
            bytes[count++] = static_cast<char>(byte2);
    }
    char16_t wide[2] = {};
    // Exactly one unit must come out. Anything else, a failure or a pair of units, goes on to the
    // user-defined characters below.
    if (MultiByteVUDToWideChar(codePage, kodb::mbflags::kFailOnInvalid, bytes, count, wide, 2) == 1)
        return wide[0];
    // The way back for what escapeUserDefined wrote: code-page characters without a Unicode one
    // return to their user-defined character.
    char16_t userDefined = 0;
    const auto code = static_cast<std::uint16_t>((byte1 << 8) | byte2);
    if (KoCodePage::UnicodeForUserDefinedDBCS(userDefined, code, codePage))
        return userDefined;
    return 0;
}

// Whether a text holds what unescapeMultibyte may replace: a backslash, M or m, a plus and a digit of 1 to 5, with
// room for the four digits after them. Any other text it leaves as it is.
bool mayHoldMultibyteEscape(std::u16string_view text)
{
    // An escape takes eight units, so a backslash nearer to the end than that cannot start one,
    // and the bound also keeps the looks ahead inside the text. The four digits are not tested
    // here: a true result may turn out to hold no escape and then costs only a copy.
    for (std::size_t i = text.find(u'\\'); i != std::u16string_view::npos && i + 8 <= text.size();
         i = text.find(u'\\', i + 1))
        if ((text[i + 1] == u'M' || text[i + 1] == u'm') && text[i + 2] == u'+' && text[i + 3] >= u'1' &&
            text[i + 3] <= u'5')
            return true;
    return false;
}

// Turns every escape of a backslash, M, a plus sign, a digit 1 to 5 and four hexadecimal digits back into its
// character; an escape that cannot be decoded stays as it is.
void unescapeMultibyte(std::u16string& text)
{
    // Without a backslash the text is left alone and nothing is allocated.
    if (text.find(u'\\') == std::u16string::npos)
        return;
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 8 <= text.size() && (text[i + 1] == u'M' || text[i + 1] == u'm') &&
            text[i + 2] == u'+' && text[i + 3] >= u'1' && text[i + 3] <= u'5') {
            int digits[4];
            // Once one digit fails, the later ones are not converted and stay unset; they are read
            // only when all four were good.
            bool hex = true;
            for (int k = 0; k < 4; ++k)
                hex = hex && (digits[k] = hexValue(text[i + 4 + k])) >= 0;
            if (hex) {
                // Two digits make a byte: 8, 2, A and 0 give 0x82 and 0xA0.
                const char16_t c =
                    decodeEscape(text[i + 3] - u'0', digits[0] * 16 + digits[1], digits[2] * 16 + digits[3]);
                if (c != 0) {
                    out += c;
                    // Seven here and one from the loop step over the eight units of the escape.
                    i += 7;
                    continue;
                }
            }
        }
        // For an escape that could not be decoded only the backslash is copied here; the scan goes
        // on with the next unit, so the rest follows unchanged.
        out += text[i];
    }
    text = std::move(out);
}

} // namespace

KoDbMemoryZsfFiler::KoDbMemoryZsfFiler(KoDbDatabase* database) : mDatabase(database) {}

KoDbMemoryZsfFiler::~KoDbMemoryZsfFiler() = default;

void KoDbMemoryZsfFiler::setFilerStatus(Tarn::ErrorStatus status)
{
    // The filer's status is that of its data stream, so a failure set here also stops the writes
    // and reads that test mData first.
    mData.setStatus(status);
}

void KoDbMemoryZsfFiler::setVersion(KoDb::KoDbZsfVersion version, KoDb::MaintenanceReleaseVersion maintenance)
{
    mVersion = version;
    mMaintenance = maintenance;
}

void KoDbMemoryZsfFiler::setHandleStreamMode(bool on, std::uint32_t startBits)
{
    // The start matters for reading: it is where readReferenceBits takes the next reference. For
    // writing, the mode keeps references out of the data, so they must be recorded.
    mHandleStreamMode = on;
    mHandleStreamBits = startBits;
}

void KoDbMemoryZsfFiler::setStringStreamMode(bool on, std::uint32_t startBits)
{
    // Meant for reading strings at a place of their own in mData, hence the target stays mData
    // even when the mode is on. Writing to a block apart is set up by startStringStream.
    // mStringBits moves on with each string read, while mStringStart keeps the beginning.
    mStringStreamMode = on;
    mStringBits = startBits;
    mStringStart = startBits;
    mStringTarget = &mData;
}

Tarn::ErrorStatus KoDbMemoryZsfFiler::addReferences(KoDbIdRefQueue& queue)
{
    // These are kept apart from the filer's own mReferences until passReferencesTo hands them on.
    // The flag is set for an empty queue too, which is then handed on as well.
    mAddedReferences.append(queue);
    mHasAddedReferences = true;
    return Tarn::eOk;
}

bool KoDbMemoryZsfFiler::usesReferences() const
{
    // A nested filer asks its parent; one without a parent takes references.
    return mParent ? mParent->usesReferences() : true;
}

KoDbAuditInfo* KoDbMemoryZsfFiler::getAuditInfo() const
{
    return mParent ? mParent->getAuditInfo() : nullptr;
}

void KoDbMemoryZsfFiler::reset()
{
    // Makes the filer ready for the next object. The database, the version, the cross-database
    // mode and the gathering of hard references are not touched here, so a caller that lends the
    // filer out again must set them itself if they differ.
    mDataEndBits = 0;
    mData.rewind();
    mStrings.rewind();
    mReferences.clear();
    mRelativeReferences.clear();
    mAddedReferences.clear();
    mHasAddedReferences = false;
    mRecordsReferences = false;
    mIdMap = nullptr;
    mParent = nullptr;
    mHandleStreamBits = 0;
    mHandleStreamMode = false;
    // Erased targets are written as null again unless the caller turns this off after the reset.
    mSkipErased = true;
    mDroppedForeignReferences = 0;
    controller().clearFiledMarks();
    mStringTarget = &mData;
    mStringBits = 0;
    mStringStart = 0;
    mStringStreamMode = false;
    mStringBlockBits = 0;
}

// ---- raw values: little-endian bytes, each most significant bit first ----

Tarn::ErrorStatus KoDbMemoryZsfFiler::writeRaw(std::uint64_t value, int bytes)
{
    // bytes runs from 1 to 8; 0 would shift by 64. The swap puts the low byte on top and the shift
    // drops the unused bytes: 0x1234 in two bytes becomes 0x3412, so 0x34 enters the stream first.
    const int bits = bytes * 8;
    const std::uint64_t swapped = byteSwap(value) >> (64 - bits);
    if (bits < 64) {
        mData.writeBits(swapped, bits);
    } else {
        // Off a byte boundary eight bytes would not fit one word: four and four, each in line.
        mData.writeBits(swapped >> 32, 32);
        mData.writeBits(swapped & 0xFFFFFFFFu, 32);
    }
    return mData.status();
}

Tarn::ErrorStatus KoDbMemoryZsfFiler::readInt8(std::int8_t* value)
{
    // A failed read yields zero bits, so the status decides whether the value is stored; the
    // caller's variable is unchanged on failure.
    const auto byte = static_cast<std::int8_t>(mData.readBits(8));
    if (mData.status() == Tarn::eOk)
        *value = byte;
    return mData.status();
}
Tarn::ErrorStatus KoDbMemoryZsfFiler::writeInt8(std::int8_t value)
{
    return writeRaw(static_cast<std::uint8_t>(value), 1);
}
Tarn::ErrorStatus KoDbMemoryZsfFiler::writeUInt8(std::uint8_t value)
{
    return writeRaw(value, 1);
}

Tarn::ErrorStatus KoDbMemoryZsfFiler::writeUInt16(std::uint16_t value)
{
    // A two-bit mark opens each form: 0 and 256 are the mark alone, 1 to 255 take ten bits with
    // the byte behind the mark, and the rest take eighteen. For 5 the field is the mark followed
    // by 00000101. writeStringTo repeats this coding for its counts, so both must change together.
    if (value == 0)
        mData.writeBits(kZeroValue, 2);
    else if (value < 256)
        mData.writeBits((std::uint64_t{kFollowsByte} << 8) | value, 10);
    else if (value == 256)
        mData.writeBits(kSpecialValue, 2);
    else {
        mData.writeBits(kFollowsRaw, 2);
        return writeRaw(value, 2);
    }
    return mData.status();
}

Tarn::ErrorStatus KoDbMemoryZsfFiler::writeInt16(std::int16_t value)
{
    // A negative number is seen as a large unsigned one and takes the raw form: -1 goes out as
    // 65535 in eighteen bits.
    return writeUInt16(static_cast<std::uint16_t>(value));
}

Tarn::ErrorStatus KoDbMemoryZsfFiler::writeUInt32(std::uint32_t value)
{
    // Unlike the 16-bit form, 256 has no mark of its own here: it goes out raw in 34 bits, as do
    // negative numbers from writeInt32.
    if (value == 0)
        mData.writeBits(kZeroValue, 2);
    else if (value < 256)
        mData.writeBits((std::uint64_t{kFollowsByte} << 8) | value, 10);
    else {
        mData.writeBits(kFollowsRaw, 2);
        return writeRaw(value, 4);
    }
    return mData.status();
}

Tarn::ErrorStatus KoDbMemoryZsfFiler::writeInt32(std::int32_t value)
{
    return writeUInt32(static_cast<std::uint32_t>(value));
}

Tarn::ErrorStatus KoDbMemoryZsfFiler::writeBoolean(std::int32_t value)
{
    mData.writeBit(value != 0);
    return mData.status();
}
Tarn::ErrorStatus KoDbMemoryZsfFiler::writeBool(bool value)
{
    mData.writeBit(value);
    return mData.status();
}

Tarn::ErrorStatus KoDbMemoryZsfFiler::writeDouble(double value)
{
    // Negative zero compares equal to 0.0 and takes the short form, so its sign is not written.
    // NaN equals neither constant and goes out raw with its bits kept, in 66 bits like any other
    // value.
    if (value == 0.0)
        mData.writeBits(kZeroValue, 2);
    else if (value == 1.0)
        mData.writeBits(kRealOne, 2);
    else {
        mData.writeBits(kFollowsRaw, 2);
        return writeRaw(std::bit_cast<std::uint64_t>(value), 8);
    }
    return mData.status();
}

// Both coordinates go out raw, 128 bits without marks, even when they are 0 or 1. readPoint2d
// depends on this fixed size; writePoint3d uses the marked form instead.
Tarn::ErrorStatus KoDbMemoryZsfFiler::writePoint2d(const KoGePoint2d& value)
{
    (void)writeRaw(std::bit_cast<std::uint64_t>(value.x), 8);
    return writeRaw(std::bit_cast<std::uint64_t>(value.y), 8);
}

Tarn::ErrorStatus KoDbMemoryZsfFiler::readPoint2d(KoGePoint2d* value)
{
    // Two statements fix the order in which x and y leave the stream; as arguments of one call
    // their order would be open.
    const double x = std::bit_cast<double>(readRaw(8));
    const double y = std::bit_cast<double>(readRaw(8));
    if (mData.status() == Tarn::eOk)
        value->set(x, y);
    return mData.status();
}

// Each coordinate takes the marked form, so (0, 0, 1) needs six bits and a point of other values
// up to 198.
Tarn::ErrorStatus KoDbMemoryZsfFiler::writePoint3d(const KoGePoint3d& value)
{
    (void)writeDouble(value.x);
    (void)writeDouble(value.y);
    return writeDouble(value.z);
}

Tarn::ErrorStatus KoDbMemoryZsfFiler::readPoint3d(KoGePoint3d* value)
{
    double x = 0, y = 0, z = 0;
    (void)readDouble(&x);
    (void)readDouble(&y);
    // The results of x and y are passed over because the stream keeps its first failure, which
    // then shows here. The point is set only when all three came through.
    if (const Tarn::ErrorStatus status = readDouble(&z); status != Tarn::eOk)
        return status;
    value->set(x, y, z);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMemoryZsfFiler::writeVector2d(const KoGeVector2d& value)
{
    // Vectors share the layout of points, raw in two dimensions and marked in three, so a change
    // to either point form changes the vectors as well.
    return writePoint2d(KoGePoint2d(value.x, value.y));
}
Tarn::ErrorStatus KoDbMemoryZsfFiler::readVector2d(KoGeVector2d* value)
{
    KoGePoint2d point;
    const Tarn::ErrorStatus status = readPoint2d(&point);
    if (status == Tarn::eOk)
        value->set(point.x, point.y);
    return status;
}
Tarn::ErrorStatus KoDbMemoryZsfFiler::writeVector3d(const KoGeVector3d& value)
{
    return writePoint3d(KoGePoint3d(value.x, value.y, value.z));
}
Tarn::ErrorStatus KoDbMemoryZsfFiler::readVector3d(KoGeVector3d* value)
{
    KoGePoint3d point;
    const Tarn::ErrorStatus status = readPoint3d(&point);
    if (status == Tarn::eOk)
        value->set(point.x, point.y, point.z);
    return status;
}
Tarn::ErrorStatus KoDbMemoryZsfFiler::writeScale3d(const KoGeScale3d& value)
{
    // Goes out as a 3d point: the scale (1, 1, 1) takes six bits.
    return writePoint3d(KoGePoint3d(value.sx, value.sy, value.sz));
}
Tarn::ErrorStatus KoDbMemoryZsfFiler::readScale3d(KoGeScale3d* value)
{
    KoGePoint3d point;
    const Tarn::ErrorStatus status = readPoint3d(&point);
    if (status == Tarn::eOk) {
        value->sx = point.x;
        value->sy = point.y;
        value->sz = point.z;
    }
    return status;
}

Tarn::ErrorStatus KoDbMemoryZsfFiler::writeBytes(const void* bytes, std::uint32_t count)
{
    // No alignment is made: the bytes start at whatever bit the stream stands on, and no count is
    // written, so the reader must know it.
    mData.writeBytes(bytes, count);
    return mData.status();
}

Tarn::ErrorStatus KoDbMemoryZsfFiler::writeBChunk(const kds_binary& chunk)
{
    // A negative length is written as an empty chunk, so the cast to an unsigned count below
    // cannot turn it into a huge one.
    const std::int16_t length = chunk.clen > 0 ? chunk.clen : 0;
    (void)writeInt16(length);
    return writeBytes(chunk.buf, static_cast<std::uint32_t>(length));
}

Tarn::ErrorStatus KoDbMemoryZsfFiler::readBChunk(kds_binary* chunk)
{
    std::int16_t length = 0;
    if (const Tarn::ErrorStatus status = readInt16(&length); status != Tarn::eOk)
        return status;
    // The length comes from the stream and is checked against the bits left before memory is
    // taken: 100 bytes need 800 bits.
    const std::uint64_t left = mData.bitEnd() - mData.bitPosition();
    if (length < 0 || static_cast<std::uint64_t>(length) * 8 > left) {
        mData.setStatus(Tarn::eOutOfRange);
        return mData.status();
    }
    // At least one byte is asked for, so a null result means a lack of memory, and an empty chunk
    // gets a buffer that can be freed too.
    char* bytes = static_cast<char*>(std::malloc(length > 0 ? static_cast<std::size_t>(length) : 1));
    if (!bytes) {
        mData.setStatus(Tarn::eOutOfMemory);
        return mData.status();
    }
    if (const Tarn::ErrorStatus status = readBytes(bytes, static_cast<std::uint32_t>(length)); status != Tarn::eOk) {
        std::free(bytes);
        return status;
    }
    // The caller now owns the buffer and releases it with free. What the chunk pointed to before
    // is overwritten, not freed; on failure the chunk is left as it was.
    chunk->clen = length;
    chunk->buf = bytes;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMemoryZsfFiler::writeKoDbHandle(const KoDbHandle& handle)
{
    std::uint8_t length = 0;
    std::uint8_t bytes[8];
    // This form gives the count a whole byte and has no code, unlike the head byte of a reference,
    // so the two cannot be read in place of each other.
    handle.getValueBytes(length, bytes);
    (void)writeRaw(length, 1);
    return writeBytes(bytes, length);
}

Tarn::ErrorStatus KoDbMemoryZsfFiler::readKoDbHandle(KoDbHandle* handle)
{
    const auto length = static_cast<std::uint8_t>(mData.readBits(8));
    if (mData.status() != Tarn::eOk)
        return mData.status();
    // Keeps the read below within the eight bytes of the array.
    if (length > 8) {
        mData.setStatus(Tarn::eBrokenHandle);
        return mData.status();
    }
    std::uint8_t bytes[8];
    if (const Tarn::ErrorStatus status = readBytes(bytes, length); status != Tarn::eOk)
        return status;
    handle->setValueBytes(length, bytes);
    return Tarn::eOk;
}

// ---- references ----

namespace {

// The code and the count of the handle's significant bytes in one byte, then those bytes, the most significant
// first: as one field when it fits in a word.
void writeReferenceBits(KoDbMemoryBuffer& buffer, std::uint8_t code, std::uint64_t value)
{
    // The bit width rounded up to bytes: 0x1A2 has nine bits and so takes two bytes. With code 4
    // the head is 0x42 and the whole field 0x4201A2 in 24 bits. Null has no bytes, only the head.
    const auto length = static_cast<int>((std::bit_width(value) + 7) / 8);
    const auto head = static_cast<std::uint64_t>((code << 4) | length);
    // Head and handle fit in 64 bits up to seven handle bytes; eight make 72 bits and need two
    // writes.
    if (length < 8) {
        buffer.writeBits(length == 0 ? head : (head << (8 * length)) | value, 8 + 8 * length);
        return;
    }
    buffer.writeBits(head, 8);
    buffer.writeBits(value, 64);
}

// The written form of a reference to `target` from the object with handle `referring` (null when unknown).
void writeRelativeBits(KoDbMemoryBuffer& buffer, const KoDbHandle& target, const KoDbHandle& referring)
{
    if (target.isNull()) {
        writeReferenceBits(buffer, kSoftPointerCode, 0);
        return;
    }
    // Without a referring handle no distance can be formed, so the full handle goes out behind the
    // next-handle code. readRelativeReference takes it back as it stands only when it too is given
    // a null referring handle.
    if (referring.isNull()) {
        writeReferenceBits(buffer, kNextHandle, target.value());
        return;
    }
    // Offsets are used where they are known to help. From 0x100, handle 0x101 is the byte 0x60
    // alone, 0xFF is 0x80, 0x150 is 0xA1 0x50 and 0xF0 is 0xC1 0x10. Handle 0x10 would need the
    // distance 0xF0, which is larger than itself, so it goes out in full as 0x41 0x10. A reference
    // to the object itself is also written in full.
    const std::uint64_t h = target.value();
    const std::uint64_t o = referring.value();
    if (h == o + 1)
        writeReferenceBits(buffer, kNextHandle, 0);
    else if (h > o + 1)
        writeReferenceBits(buffer, kPlusOffset, h - o);
    else if (h + 1 == o)
        writeReferenceBits(buffer, kPreviousHandle, 0);
    else if (h < o && o - h < h)
        writeReferenceBits(buffer, kMinusOffset, o - h);
    else
        writeReferenceBits(buffer, kSoftPointerCode, h);
}

// The id that a map gives a reference's target: null for one that it does not hold.
KoDbObjectId mappedId(const KoDbIdMapping& map, KoDbObjectId id)
{
    // The map works through the pair: it goes in with the source id and comes back with the value
    // when compute succeeds.
    KoDbIdPair pair(id, KoDbObjectId(), false, false, false);
    return map.compute(pair) ? pair.value() : KoDbObjectId();
}

} // namespace

Tarn::ErrorStatus KoDbMemoryZsfFiler::writeReference(KoDbObjectId id, KoDbReferenceKind kind)
{
    if (mData.status() != Tarn::eOk)
        return mData.status();
    // Validity is tested first because the later branches ask the id for its database and its
    // erased mark. One branch is taken, so an id that the map gives is not checked again.
    if (!mValidStubs.isValid(id))
        id = KoDbObjectId();
    else if (mCrossDatabaseMode == 2 && id.database() != mDatabase) {
        id = KoDbObjectId();
        // Counts references turned to null because they lead to another database; reset sets it
        // back to 0.
        ++mDroppedForeignReferences;
    } else if (mSkipErased && id.isErased())
        id = KoDbObjectId();
    else if (mIdMap)
        id = mappedId(*mIdMap, id);
    // In handle-stream mode nothing goes into the data, so a reference that is not recorded either
    // would be lost without a word; it fails instead.
    if (!mRecordsReferences && mHandleStreamMode) {
        mData.setStatus(Tarn::eNullObjectPointer);
        return mData.status();
    }
    // Recording and writing are separate choices: outside handle-stream mode a recorded reference
    // is written into the data as well.
    if (mRecordsReferences)
        mReferences.add(id, kind);
    if (!mHandleStreamMode)
        writeReferenceBits(mData, static_cast<std::uint8_t>(kind), id.isNull() ? 0 : id.handle().value());
    return mData.status();
}

Tarn::ErrorStatus KoDbMemoryZsfFiler::writeRecordedReferences()
{
    // Both modes go off first, so later references are written straight into the data.
    // passReferencesTo works only while recording is on and must therefore be called before this.
    // The references land at the present position, with no count in front.
    setHandleStreamMode(false);
    mRecordsReferences = false;
    // Each was checked, and made null where it had to be, when it was recorded.
    const std::vector<KoDbIdRefQueue::Reference>& references = mReferences.references();
    if (!mRelativeReferences.empty())
        return writeRecordedReferencesWithRelativeOnes();
    for (const KoDbIdRefQueue::Reference& reference : references) {
        // A failed stream ends the loop at once; the status returned tells of it.
        if (mData.status() != Tarn::eOk)
            break;
        writeReferenceBits(mData, static_cast<std::uint8_t>(reference.kind),
                           reference.id.isNull() ? 0 : reference.id.handle().value());
    }
    return mData.status();
}

// Only the older files' links between neighbouring entities take relative forms.
Tarn::ErrorStatus KoDbMemoryZsfFiler::writeRecordedReferencesWithRelativeOnes()
{
    const std::vector<KoDbIdRefQueue::Reference>& references = mReferences.references();
    // The entries were added in the order of recording, so their indexes rise and one iterator can
    // follow the loop without a search.
    auto relative = mRelativeReferences.begin();
    for (std::size_t at = 0; at < references.size() && mData.status() == Tarn::eOk; ++at) {
        const KoDbIdRefQueue::Reference& reference = references[at];
        // The first member is an index into mReferences: an entry of 2 gives the third reference
        // its relative form, worked out against the handle in the second member.
        if (relative != mRelativeReferences.end() && relative->first == at) {
            writeRelativeBits(mData, reference.id.isNull() ? KoDbHandle() : reference.id.handle(), relative->second);
            ++relative;
            continue;
        }
        writeReferenceBits(mData, static_cast<std::uint8_t>(reference.kind),
                           reference.id.isNull() ? 0 : reference.id.handle().value());
    }
    // The referring handles are used up here; mReferences itself stays until reset.
    mRelativeReferences.clear();
    return mData.status();
}

Tarn::ErrorStatus KoDbMemoryZsfFiler::writeRelativeReference(KoDbObjectId id, const KoDbHandle& referring)
{
    if (mData.status() != Tarn::eOk)
        return mData.status();
    // The same checks in the same order as in writeReference; a change to one belongs in the other
    // too.
    if (!mValidStubs.isValid(id)) {
        id = KoDbObjectId();
    } else if (mCrossDatabaseMode == 2 && id.database() != mDatabase) {
        id = KoDbObjectId();
        ++mDroppedForeignReferences;
    } else if (mSkipErased && id.isErased()) {
        id = KoDbObjectId();
    } else if (mIdMap) {
        id = mappedId(*mIdMap, id);
    }
    if (mRecordsReferences) {
        // The handle stream takes it in its relative form too, when the references are written after the data.
        if (mHandleStreamMode)
            mRelativeReferences.emplace_back(mReferences.references().size(), referring);
        // The index noted above is the size before this call, so it points at the entry being
        // added. Adding first would shift the relative form to the next reference.
        mReferences.add(id, KoDbReferenceKind::kSoftPointer);
    }
    // The data take no reference in this mode: a recorded one waits for writeRecordedReferences,
    // and one that was not recorded is a failure.
    if (mHandleStreamMode) {
        if (!mRecordsReferences)
            mData.setStatus(Tarn::eNullObjectPointer);
        return mData.status();
    }
    writeRelativeBits(mData, id.isNull() ? KoDbHandle() : id.handle(), referring);
    return mData.status();
}

// Every reference of an object read from a drawing comes this way, most of them whole in the data of a filer in
// handle-stream mode: taken where they lie, without moving there and back. Any other goes the long way below,
// which also gives every failure.
inline bool KoDbMemoryZsfFiler::takeStreamReference(std::uint8_t& code, KoDbHandle& handle)
{
    // The head and the handle's bytes behind it come as one field of up to 64 bits, as far as the data go; a
    // handle of eight bytes, or one cut off by the end, is left to the long way.
    const std::uint64_t at = mHandleStreamBits;
    // Fewer than eight bits cannot hold a head. Whenever this method returns false it has changed
    // nothing, so the long way starts from the same position.
    const std::uint64_t end = mData.bitEnd();
    if (!mHandleStreamMode || at + 8 > end)
        return false;
    // Near the end of the data the field is narrower: with 24 bits left it holds a head and at
    // most two handle bytes.
    const int width = static_cast<int>(std::min<std::uint64_t>(64, end - at));
    std::uint64_t word = 0;
    // The position of mData does not move, so the main data go on being read where they stood.
    if (!mData.peekBits(at, width, word))
        return false;
    // The head is the top byte of the field: code in the upper four bits, byte count in the lower
    // four. For a 64-bit field that starts with 0x4201A2 the count is 2 and 24 bits are taken;
    // shifting right by 40 and masking sixteen bits leaves the handle 0x1A2.
    const auto head = static_cast<std::uint8_t>(word >> (width - 8));
    const int length = head & 0x0F;
    const int taken = 8 + 8 * length;
    // Counts of 8 to 15 need more than 64 bits and leave here too, so a count that is too large is
    // judged in readReferenceBits.
    if (taken > width)
        return false;
    // From here on the read has succeeded. The null case is told apart below because a count of 0
    // would make the mask shift by 64 bits, which C++ does not define.
    code = static_cast<std::uint8_t>(head >> 4);
    handle =
        length > 0 ? KoDbHandle((word >> (width - taken)) & (~std::uint64_t{0} >> (64 - 8 * length))) : KoDbHandle();
    mHandleStreamBits = static_cast<std::uint32_t>(at + static_cast<std::uint64_t>(taken));
    return true;
}

Tarn::ErrorStatus KoDbMemoryZsfFiler::readReferenceBits(std::uint8_t& code, KoDbHandle& handle)
{
    if (takeStreamReference(code, handle))
        return Tarn::eOk;
    // In handle-stream mode the references lie apart from the data: read there and come back.
    const std::uint64_t mainPosition = mData.bitPosition();
    // A handle-stream position past the written end fails the whole filer, since seekBits alone
    // returns the error without recording it.
    if (mHandleStreamMode && mData.seekBits(mHandleStreamBits) != Tarn::eOk) {
        mData.setStatus(Tarn::eOutOfRange);
        return mData.status();
    }
    const auto byte = static_cast<std::uint8_t>(mData.readBits(8));
    code = byte >> 4;
    const std::uint8_t length = byte & 0x0F;
    // Four bits can say up to 15, but a handle has at most eight bytes; this also keeps the next
    // field within the 64 bits that readBits allows.
    if (mData.status() == Tarn::eOk && length > 8)
        mData.setStatus(Tarn::eBrokenHandle);
    // The handle's significant bytes, the most significant first, are its value as one field.
    if (mData.status() == Tarn::eOk && length > 0) {
        const std::uint64_t value = mData.readBits(8 * length);
        if (mData.status() == Tarn::eOk)
            handle = KoDbHandle(value);
    } else if (mData.status() == Tarn::eOk) {
        handle = KoDbHandle();
    }
    if (mHandleStreamMode && mData.status() == Tarn::eOk) {
        // The position behind the reference is kept before the stream goes back to the main data.
        // After a failure neither step is done.
        mHandleStreamBits = static_cast<std::uint32_t>(mData.bitPosition());
        (void)mData.seekBits(mainPosition);
    }
    return mData.status();
}

inline Tarn::ErrorStatus KoDbMemoryZsfFiler::resolveHandle(const KoDbHandle& handle, KoDbObjectId& id)
{
    // Set to null first, so the returns below that find no object give a null id rather than what
    // the caller had.
    id = KoDbObjectId();
    if (!mDatabase) {
        // With this flag a filer without a database reads references as null, and the bits are
        // still consumed; otherwise the missing database is a failure.
        if (mAllowNoDatabase)
            return Tarn::eOk;
        mData.setStatus(Tarn::eWrongDatabase);
        return mData.status();
    }
    if (handle.isNull())
        return Tarn::eOk;
    // A handle that the database does not know reads as a null reference, not as a failure of the filer.
    if (KoDbStub* stub = mDatabase->imp()->handleTable().find(handle))
        id = stub;
    return Tarn::eOk;
}

// A reference whose code differs from the one expected is tolerated: strict reading is not offered.
Tarn::ErrorStatus KoDbMemoryZsfFiler::readReference(KoDbObjectId& id, KoDbReferenceKind)
{
    std::uint8_t code = 0;
    KoDbHandle handle;
    // The short way is tried here so that it can be built into the typed reads. readReferenceBits
    // tries it once more, which does no harm as a refusal changes nothing.
    if (!takeStreamReference(code, handle))
        if (const Tarn::ErrorStatus status = readReferenceBits(code, handle); status != Tarn::eOk)
            return status;
    // Gathering goes by the code found in the stream, not by the kind the caller expected, and
    // leaves out references that resolved to null.
    const Tarn::ErrorStatus status = resolveHandle(handle, id);
    // Hard references carry odd codes.
    if (status == Tarn::eOk && mGatherHardReferences && mGathered && (code & 1) != 0 && !id.isNull())
        mGathered->add(id, static_cast<KoDbReferenceKind>(code));
    return status;
}

Tarn::ErrorStatus KoDbMemoryZsfFiler::readNextReference(std::uint8_t& code, KoDbObjectId& id)
{
    KoDbHandle handle;
    if (const Tarn::ErrorStatus status = readReferenceBits(code, handle); status != Tarn::eOk)
        return status;
    const Tarn::ErrorStatus status = resolveHandle(handle, id);
    if (status == Tarn::eOk && mGatherHardReferences && mGathered && (code & 1) != 0 && !id.isNull())
        mGathered->add(id, static_cast<KoDbReferenceKind>(code));
    // The caller gets the code in the upper four bits, where the head byte carries it: 4 comes
    // back as 0x40. This must follow the test for odd codes above, which looks at the low bit.
    code = static_cast<std::uint8_t>(code << 4);
    return status;
}

Tarn::ErrorStatus KoDbMemoryZsfFiler::appendStringBits(const KoDbMemoryBuffer& bits)
{
    if (mData.status() != Tarn::eOk)
        return mData.status();
    // The bits are read from a copy, so the position of the caller's stream does not move; the
    // copy has pages of its own.
    KoDbMemoryBuffer reader = bits;
    (void)reader.seekBits(0);
    // Goes in fields of 64 bits with a shorter last one: 150 bits are copied as 64, 64 and 22.
    for (std::uint64_t left = reader.bitEnd(); left > 0;) {
        const int take = left >= 64 ? 64 : static_cast<int>(left);
        mStringTarget->writeBits(reader.readBits(take), take);
        left -= static_cast<std::uint64_t>(take);
    }
    // The target is mStrings while a string stream is being written and mData otherwise, so this
    // status may be that of either.
    return mStringTarget->status();
}

Tarn::ErrorStatus KoDbMemoryZsfFiler::readRelativeReference(KoDbObjectId& id, const KoDbHandle& referring)
{
    std::uint8_t code = 0;
    KoDbHandle value;
    if (const Tarn::ErrorStatus status = readReferenceBits(code, value); status != Tarn::eOk)
        return status;
    // The value stands as a full handle for codes below 6, and for every code when there is no
    // referring handle.
    KoDbHandle handle = value;
    if (!referring.isNull() && code >= kNextHandle) {
        const std::uint64_t o = referring.value();
        // The codes are sorted by range. From 0x100, code 10 with 0x50 gives 0x150 and code 12
        // with 0x10 gives 0xF0, which undoes writeRelativeBits. For the next and previous handle
        // the bytes read are ignored.
        if (code < kPreviousHandle)
            handle = KoDbHandle(o + 1);
        else if (code < kPlusOffset)
            handle = KoDbHandle(o - 1);
        else if (code < kMinusOffset)
            handle = KoDbHandle(o + value.value());
        else
            handle = KoDbHandle(o - value.value());
    }
    return resolveHandle(handle, id);
}

namespace {

// The typed reads take the reference's read in line: a record's references come through them.
template <class Id>
Tarn::ErrorStatus readTypedId(KoDbMemoryZsfFiler& filer, Id* id,
                              Tarn::ErrorStatus (KoDbMemoryZsfFiler::*read)(KoDbObjectId&, KoDbReferenceKind),
                              KoDbReferenceKind kind)
{
    KoDbObjectId found;
    const Tarn::ErrorStatus status = (filer.*read)(found, kind);
    // The caller's id is replaced only on success. A handle unknown to the database counts as
    // success and gives a null id.
    if (status == Tarn::eOk)
        *id = Id(found.stub());
    return status;
}

} // namespace

// The flatten attribute asks for every call inside to be built in where possible, so the pointer
// to readReference costs no indirect call.
[[gnu::flatten]] Tarn::ErrorStatus KoDbMemoryZsfFiler::readHardOwnershipId(KoDbHardOwnershipId* id)
{
    return readTypedId(*this, id, &KoDbMemoryZsfFiler::readReference, KoDbReferenceKind::kHardOwnership);
}
Tarn::ErrorStatus KoDbMemoryZsfFiler::writeHardOwnershipId(const KoDbHardOwnershipId& id)
{
    return writeReference(id, KoDbReferenceKind::kHardOwnership);
}
[[gnu::flatten]] Tarn::ErrorStatus KoDbMemoryZsfFiler::readSoftOwnershipId(KoDbSoftOwnershipId* id)
{
    return readTypedId(*this, id, &KoDbMemoryZsfFiler::readReference, KoDbReferenceKind::kSoftOwnership);
}
Tarn::ErrorStatus KoDbMemoryZsfFiler::writeSoftOwnershipId(const KoDbSoftOwnershipId& id)
{
    return writeReference(id, KoDbReferenceKind::kSoftOwnership);
}
[[gnu::flatten]] Tarn::ErrorStatus KoDbMemoryZsfFiler::readHardPointerId(KoDbHardPointerId* id)
{
    return readTypedId(*this, id, &KoDbMemoryZsfFiler::readReference, KoDbReferenceKind::kHardPointer);
}
Tarn::ErrorStatus KoDbMemoryZsfFiler::writeHardPointerId(const KoDbHardPointerId& id)
{
    return writeReference(id, KoDbReferenceKind::kHardPointer);
}
[[gnu::flatten]] Tarn::ErrorStatus KoDbMemoryZsfFiler::readSoftPointerId(KoDbSoftPointerId* id)
{
    return readTypedId(*this, id, &KoDbMemoryZsfFiler::readReference, KoDbReferenceKind::kSoftPointer);
}
Tarn::ErrorStatus KoDbMemoryZsfFiler::writeSoftPointerId(const KoDbSoftPointerId& id)
{
    return writeReference(id, KoDbReferenceKind::kSoftPointer);
}

// ---- strings ----

Tarn::ErrorStatus KoDbMemoryZsfFiler::writeStringTo(KoDbMemoryBuffer& target, const char16_t* value)
{
    // A null pointer counts as an empty text, so the two cannot be told apart when read back.
    std::size_t length = 0;
    while (value && value[length] != 0)
        ++length;
    // The coding of writeUInt16, repeated because the count must go to the same stream as the
    // text, which may be mStrings. readUInt16 reads it back.
    auto writeCount = [&target](std::uint16_t count) {
        if (count == 0)
            target.writeBits(kZeroValue, 2);
        else if (count < 256)
            target.writeBits((std::uint64_t{kFollowsByte} << 8) | count, 10);
        else if (count == 256)
            target.writeBits(kSpecialValue, 2);
        else {
            target.writeBits(kFollowsRaw, 2);
            target.writeBits(byteSwap(count), 16);
        }
    };
    // An empty text is two bits in every version, so neither the version nor a code page is needed
    // for it.
    if (length == 0) {
        writeCount(0);
        return target.status();
    }
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    (void)zsfVersion(version, maintenance);
    if (!KoDb::kodbIsOlderZsfVersion(version)) {
        // A text without a user-defined character, as most are, goes out as it stands.
        std::u16string escaped;
        // The scan saves building a second string for texts that need no escape.
        if (std::any_of(value, value + length, [](char16_t c) { return c >= 0xE800 && c <= 0xE8FF; }))
            escaped = escapeUserDefined(value, length);
        // The length is above 0 here, so an empty escaped string can only mean that none was made.
        // The view points into escaped or the caller's text, and both outlive it. The count
        // written is that of the escaped text.
        const std::u16string_view text = escaped.empty() ? std::u16string_view(value, length) : escaped;
        // A string too long for the 16-bit count takes the long form, which every reader understands, so that
        // nothing of it is lost.
        if (text.size() >= kLongStringMark) {
            // A text of exactly 65535 units takes this form too, since its plain count would be
            // read as the mark. 70000 units go out as the mark, 32 zero bits and then 70000, low
            // byte first.
            target.writeBits(kFollowsRaw, 2);
            target.writeBits(0xFFFF, 16);
            target.writeBits(0, 32);
            target.writeBits(byteSwap(static_cast<std::uint32_t>(text.size())), 32);
        } else {
            writeCount(static_cast<std::uint16_t>(text.size()));
        }
        // Each unit its low byte first, three units a field: 48 bits stay in one word at any bit offset.
        const auto unitBits = [](char16_t unit) { return std::uint64_t{byteSwap(static_cast<std::uint16_t>(unit))}; };
        // Seven units are written as two fields of 48 bits and one of 16. The grouping is not part
        // of the format: the stream holds the same bits whatever the field size, and readStringAt
        // takes four units at a time.
        std::size_t at = 0;
        for (; text.size() - at >= 3; at += 3)
            target.writeBits(unitBits(text[at]) << 32 | unitBits(text[at + 1]) << 16 | unitBits(text[at + 2]), 48);
        for (; at < text.size(); ++at)
            target.writeBits(unitBits(text[at]), 16);
        return target.status();
    }
    const KoDbFilerController& control = controller();
    std::uint32_t codePage = control.codePage;
    // In mode 3 the index found by detectDoubleByteCodePage picks the code page: 2 stands for 950.
    // An index outside 1 to 5 keeps the controller's own page, which also guards the table access.
    if (control.stringCodePageMode == 3 && control.dbcsIndex >= 1 && control.dbcsIndex <= 5)
        codePage = kEscapeCodePages[control.dbcsIndex - 1];
    // The first call has no output buffer and asks only for the size; the second fills a buffer of
    // that size.
    const std::int32_t needed =
        WideCharToMultiByteVUD(codePage, 0, value, static_cast<std::int32_t>(length), nullptr, 0);
    // The text is not empty, so a size of 0 or less means that it could not be converted. The
    // failure is recorded in the target; writeString carries it over to mData.
    if (needed <= 0) {
        target.setStatus(Tarn::eInvalidInput);
        return target.status();
    }
    std::vector<char> bytes(static_cast<std::size_t>(needed));
    (void)WideCharToMultiByteVUD(codePage, 0, value, static_cast<std::int32_t>(length), bytes.data(), needed);
    // The older formats hold at most 32767 bytes of a string.
    const auto count = static_cast<std::uint16_t>(std::min<std::size_t>(bytes.size(), kZsfLongestMultibyteString));
    writeCount(count);
    target.writeBytes(bytes.data(), count);
    return target.status();
}

Tarn::ErrorStatus KoDbMemoryZsfFiler::writeString(const char16_t* value)
{
    if (mData.status() != Tarn::eOk)
        return mData.status();
    // The target may be mStrings, whose failure would not show in the filer's status, so it is
    // copied into mData.
    const Tarn::ErrorStatus status = writeStringTo(*mStringTarget, value);
    if (status != Tarn::eOk)
        mData.setStatus(status);
    return status;
}

Tarn::ErrorStatus KoDbMemoryZsfFiler::writeString(const KoString& value)
{
    return writeString(value.kwszPtr());
}

// While the controller asks for it, a read string tells which double-byte code page the drawing's texts use: one
// that an escape names, or the controller's own when a byte above 127 comes and it is not the system's.
void KoDbMemoryZsfFiler::detectDoubleByteCodePage(const char* bytes, std::uint32_t count)
{
    KoDbFilerController& control = controller();
    // Only mode 2 looks for a code page; in any other mode dbcsIndex stays as it is.
    if (control.stringCodePageMode != 2)
        return;
    const std::uint32_t system = kodb::systemCodePage();
    for (std::uint32_t i = 0; i < count; ++i) {
        if (bytes[i] == '\\' && i + 3 < count && (bytes[i + 1] == 'M' || bytes[i + 1] == 'm') && bytes[i + 2] == '+' &&
            bytes[i + 3] >= '1' && bytes[i + 3] <= '5') {
            const int digit = bytes[i + 3] - '0';
            // An escape that names the system's own page settles nothing and the scan goes on. The
            // first find that differs from it ends the scan.
            if (kEscapeCodePages[digit - 1] != system) {
                control.dbcsIndex = static_cast<std::uint8_t>(digit);
                return;
            }
        }
        // The controller's page counts only if it is one of the five that have an escape digit; a
        // single-byte page never sets the index.
        if (static_cast<unsigned char>(bytes[i]) >= 128 && control.codePage != system &&
            escapeDigit(control.codePage) != 0) {
            control.dbcsIndex = static_cast<std::uint8_t>(escapeDigit(control.codePage));
            return;
        }
    }
}

Tarn::ErrorStatus KoDbMemoryZsfFiler::readStringAt(char16_t** value, char16_t* room, std::size_t roomUnits)
{
    // Reads at the present position of mData. The text comes back in *value either as room itself
    // or as memory from malloc, so a caller that lends room must compare the pointers before it
    // frees.
    std::uint16_t count16 = 0;
    if (const Tarn::ErrorStatus status = readUInt16(&count16); status != Tarn::eOk)
        return status;
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    (void)zsfVersion(version, maintenance);
    const std::uint64_t left = mData.bitEnd() - mData.bitPosition();
    if (!KoDb::kodbIsOlderZsfVersion(version)) {
        // Held in 64 bits so that the size check cannot overflow: the largest 32-bit count times
        // 16 stays below 2 to the power of 36.
        std::uint64_t count = count16;
        if (count16 == kLongStringMark) {
            (void)readRaw(4);
            // The 32 bits read just before are skipped; this second value is the count.
            count = static_cast<std::uint32_t>(readRaw(4));
            if (mData.status() != Tarn::eOk)
                return mData.status();
        }
        // The count comes from the file: it must fit in what is there before anything is allocated.
        if (count * 16 > mData.bitEnd() - mData.bitPosition()) {
            mData.setStatus(Tarn::eOutOfRange);
            return mData.status();
        }
        // The units go straight into the copy that the caller takes; a text that may hold an escape of a
        // multibyte character is worked out apart.
        const auto length = static_cast<std::size_t>(count);
        // The test is strict because the closing zero needs a unit as well: room for 16 units
        // takes a text of at most 15.
        const bool inRoom = room && length < roomUnits;
        auto* copy = inRoom ? room : static_cast<char16_t*>(std::malloc((length + 1) * sizeof(char16_t)));
        if (!copy) {
            mData.setStatus(Tarn::eOutOfMemory);
            return mData.status();
        }
        // Four units come out as one field, each its low byte first; the last few one at a time.
        std::size_t at = 0;
        for (; at + 4 <= length; at += 4) {
            const std::uint64_t word = mData.readBits(64);
            for (std::size_t unit = 0; unit < 4; ++unit) {
                // The first unit lies in the top sixteen bits. For the letter A these are 0x4100,
                // and swapping the bytes gives 0x0041.
                const auto bytes = static_cast<std::uint16_t>(word >> (48 - 16 * unit));
                copy[at + unit] = static_cast<char16_t>(static_cast<std::uint16_t>(bytes << 8 | bytes >> 8));
            }
        }
        for (; at < length; ++at)
            copy[at] = static_cast<char16_t>(readRaw(2));
        copy[length] = 0;
        // Checked once after all the reads: a failed stream yields zeros, so the loops end by
        // themselves and the partial text is dropped here.
        if (mData.status() != Tarn::eOk) {
            if (!inRoom)
                std::free(copy);
            return mData.status();
        }
        if (mayHoldMultibyteEscape(std::u16string_view(copy, length))) {
            // The text moves into a string before its first copy is freed. The result always comes
            // from malloc, even when the text was read into room.
            std::u16string text(copy, length);
            if (!inRoom)
                std::free(copy);
            unescapeMultibyte(text);
            copy = kodb::mallocTextCopy(text);
        }
        *value = copy;
    } else {
        // In the older versions the count is in bytes, not units, and there is no long form.
        if (std::uint64_t{count16} * 8 > left) {
            mData.setStatus(Tarn::eOutOfRange);
            return mData.status();
        }
        std::vector<char> bytes(count16);
        if (const Tarn::ErrorStatus status = readBytes(bytes.data(), count16); status != Tarn::eOk)
            return status;
        // Looks at the bytes as they came from the stream, as the escapes and bytes above 127 are
        // what tells the code page.
        detectDoubleByteCodePage(bytes.data(), count16);
        std::u16string text;
        // An empty string skips the conversion, whose result of 0 units would be taken for a
        // failure.
        if (count16 > 0) {
            const std::uint32_t codePage = controller().codePage;
            const std::int32_t units = MultiByteVUDToWideChar(codePage, 0, bytes.data(), count16, nullptr, 0);
            if (units <= 0) {
                mData.setStatus(Tarn::eFilerError);
                return mData.status();
            }
            text.resize(static_cast<std::size_t>(units));
            (void)MultiByteVUDToWideChar(codePage, 0, bytes.data(), count16, text.data(), units);
        }
        *value = kodb::mallocTextCopy(text);
    }
    // Catches a failed copy from either branch above.
    if (!*value) {
        mData.setStatus(Tarn::eOutOfMemory);
        return mData.status();
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMemoryZsfFiler::readMultibyteString(char** bytes, std::uint16_t* count)
{
    *bytes = nullptr;
    *count = 0;
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    (void)zsfVersion(version, maintenance);
    // This answer comes before anything is read and leaves the status alone, so the caller can
    // still read the same string with readString.
    if (!KoDb::kodbIsOlderZsfVersion(version) || mStringStreamMode)
        return Tarn::eNotApplicable;
    if (mData.status() != Tarn::eOk)
        return mData.status();
    std::uint16_t count16 = 0;
    if (const Tarn::ErrorStatus status = readUInt16(&count16); status != Tarn::eOk)
        return status;
    if (std::uint64_t{count16} * 8 > mData.bitEnd() - mData.bitPosition()) {
        mData.setStatus(Tarn::eOutOfRange);
        return mData.status();
    }
    // One byte more for the closing zero. The caller owns the memory and frees it; the count is
    // handed over too, as the bytes are not converted and may hold zeros themselves.
    auto* read = static_cast<char*>(std::malloc(std::size_t{count16} + 1));
    if (!read) {
        mData.setStatus(Tarn::eOutOfMemory);
        return mData.status();
    }
    if (const Tarn::ErrorStatus status = readBytes(read, count16); status != Tarn::eOk) {
        std::free(read);
        return status;
    }
    read[count16] = '\0';
    detectDoubleByteCodePage(read, count16);
    *bytes = read;
    *count = count16;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMemoryZsfFiler::readString(char16_t** value)
{
    // Without room the text always comes from malloc, so the caller can free it without asking
    // where it lies.
    return readStringInto(value, nullptr, 0);
}

Tarn::ErrorStatus KoDbMemoryZsfFiler::readStringInto(char16_t** value, char16_t* room, std::size_t roomUnits)
{
    *value = nullptr;
    if (mData.status() != Tarn::eOk)
        return mData.status();
    if (!mStringStreamMode)
        return readStringAt(value, room, roomUnits);
    // Strings of the string block are read at their own place; the main position stays.
    const std::uint64_t mainPosition = mData.bitPosition();
    // A string position outside the data is recorded as a failure of the filer, because seekBits
    // only returns it.
    if (mData.seekBits(mStringBits) != Tarn::eOk) {
        mData.setStatus(Tarn::eOutOfRange);
        return mData.status();
    }
    const Tarn::ErrorStatus status = readStringAt(value, room, roomUnits);
    if (status == Tarn::eOk) {
        // Reading the count and the text moved the position behind this string, which is where the
        // next one starts. After a failure the old string position is kept and the main position
        // is not restored.
        mStringBits = static_cast<std::uint32_t>(mData.bitPosition());
        (void)mData.seekBits(mainPosition);
    }
    return status;
}

Tarn::ErrorStatus KoDbMemoryZsfFiler::readString(KoString& value)
{
    // A short text is read into room of its own and copied into the string; a longer one becomes the string's own.
    char16_t room[kodb::kostring::kInlineUnits];
    char16_t* text = nullptr;
    const Tarn::ErrorStatus status = readStringInto(&text, room, std::size(room));
    if (status != Tarn::eOk) {
        // A failed read leaves text null, which free accepts; memory that lies in room must not
        // reach free.
        if (text != room)
            std::free(text);
        return status;
    }
    // The array ends with this call, so a text in it has to be copied. Any other comes from malloc
    // and is handed over without a copy; this includes a short one whose escape was decoded.
    if (text == room)
        KoStringImp::initFromUC(value, room, kodb::kostring::lengthUC(room));
    else
        KoStringImp::adoptUC(value, text);
    return status;
}

void KoDbMemoryZsfFiler::startStringStream()
{
    // A second call changes nothing, so strings already gathered are not lost.
    if (mStringStreamMode)
        return;
    mStrings.rewind();
    mStringBits = 0;
    mStringStreamMode = true;
    // From now on writeString puts its text into mStrings until appendStringStream turns the
    // target back.
    mStringTarget = &mStrings;
}

Tarn::ErrorStatus KoDbMemoryZsfFiler::appendStringStream()
{
    if (mData.status() != Tarn::eOk)
        return mData.status();
    // Without a string stream the size counts as 0, so the closing bit is written in either case
    // and the reader can rely on it.
    const std::uint64_t size = mStringStreamMode ? mStrings.bitEnd() : 0;
    mStringStreamMode = false;
    mStringTarget = &mData;
    if (size == 0) {
        mData.writeBits(0, 1);
        return mData.status();
    }
    // The trailer holds 31 bits of size: sixteen in the front word and fifteen in the other.
    if (size >= (std::uint64_t{1} << 31)) {
        mData.setStatus(Tarn::eOutOfRange);
        return mData.status();
    }
    (void)mStrings.seekBits(0);
    std::uint64_t left = size;
    while (left > 0) {
        const int take = left >= 64 ? 64 : static_cast<int>(left);
        mData.writeBits(mStrings.readBits(take), take);
        left -= static_cast<std::uint64_t>(take);
    }
    // The upper bits go first because the reader works backwards and meets the flagged word before
    // them. A size of 100000 gives 3 and then 1696 with the high bit set, 34464; read back, 3
    // times 32768 plus 1696 is 100000 again.
    if (size >= kShortBlockLimit) {
        mData.writeBits(byteSwap(static_cast<std::uint16_t>(size >> 15)), 16);
        mData.writeBits(byteSwap(static_cast<std::uint16_t>((size & 0x7FFF) | kTrailerHighBit)), 16);
    } else {
        mData.writeBits(byteSwap(static_cast<std::uint16_t>(size)), 16);
    }
    // The flag is the very last bit, so the block can be found from the end of the data alone.
    mData.writeBits(1, 1);
    return mData.status();
}

Tarn::ErrorStatus KoDbMemoryZsfFiler::locateStringStream()
{
    if (mData.status() != Tarn::eOk)
        return mData.status();
    // mDataEndBits must hold the end of the object's data, in bits, before this call; the 0 that
    // reset leaves there makes it fail.
    const std::uint64_t end = mDataEndBits;
    // Most objects keep no strings apart: the last bit of their data, looked at where it lies, says so.
    if (std::uint64_t apart = 1; end != 0 && end <= mData.bitEnd() && mData.peekBits(end - 1, 1, apart) && apart == 0) {
        mStringBlockBits = 0;
        return mData.status();
    }
    const std::uint64_t mainPosition = mData.bitPosition();
    auto fail = [this]() {
        mData.setStatus(Tarn::eOutOfRange);
        return mData.status();
    };
    // Also reached with a flag of 0 when peekBits refuses, as it does for a bit in the last seven
    // bytes of a page, so the flag is read again below. The test for 0 stands first, or end - 1
    // would wrap round.
    if (end == 0 || end > mData.bitEnd() || mData.seekBits(end - 1) != Tarn::eOk)
        return fail();
    if (mData.readBits(1) == 0) {
        mStringBlockBits = 0;
        (void)mData.seekBits(mainPosition);
        return mData.status();
    }
    // The smallest trailer is the flag and one size word, 17 bits; with the second word it is 33.
    if (end < 17)
        return fail();
    (void)mData.seekBits(end - 17);
    std::uint64_t size = byteSwap(static_cast<std::uint16_t>(mData.readBits(16)));
    std::uint64_t trailer = 17;
    if (size & kTrailerHighBit) {
        if (end < 33)
            return fail();
        (void)mData.seekBits(end - 33);
        const std::uint64_t high = byteSwap(static_cast<std::uint16_t>(mData.readBits(16)));
        // The lower fifteen bits come from the word next to the flag, the rest from the word in
        // front of it, as appendStringStream laid them down.
        size = (size & 0x7FFF) | (high << 15);
        trailer = 33;
    }
    // The sizes come from the file: the block and its trailer must lie within the object's data.
    if (mData.status() != Tarn::eOk || size + trailer > end)
        return fail();
    mStringBlockBits = static_cast<std::uint32_t>(size);
    // The block lies right in front of its trailer: with an end of 1000 and a size of 200 it
    // starts at 1000 - 17 - 200 = 783.
    mStringStart = static_cast<std::uint32_t>(end - trailer - size);
    mStringBits = mStringStart;
    // From here readStringInto takes strings from the block. Then the main position is put back,
    // so other values are read on as if nothing had happened.
    mStringStreamMode = true;
    (void)mData.seekBits(mainPosition);
    return mData.status();
}

Tarn::ErrorStatus KoDbMemoryZsfFiler::passReferencesTo(KoDbZsfFiler* target, bool all)
{
    if (!target)
        return Tarn::eInvalidInput;
    if (!mRecordsReferences)
        return Tarn::eNullObjectPointer;
    // The references are copied into a queue of their own, so mReferences stays whole for
    // writeRecordedReferences.
    KoDbIdRefQueue handed;
    for (const KoDbIdRefQueue::Reference& reference : mReferences.references()) {
        // Without all, only ownership references that are not null are handed on; with it, every
        // one goes, null ones included.
        const bool ownership =
            reference.kind == KoDbReferenceKind::kHardOwnership || reference.kind == KoDbReferenceKind::kSoftOwnership;
        if (all || (ownership && !reference.id.isNull()))
            handed.add(reference.id, reference.kind);
    }
    auto hand = [target](KoDbIdRefQueue& queue) {
        // A refusal is returned and also set on the target, so later calls on that filer see it.
        const Tarn::ErrorStatus status = target->addReferences(queue);
        if (status != Tarn::eOk)
            target->setFilerStatus(status);
        return status;
    };
    if (const Tarn::ErrorStatus status = hand(handed); status != Tarn::eOk)
        return status;
    // References taken from other filers follow the filer's own and are not sorted by kind,
    // whatever all says.
    if (mHasAddedReferences)
        return hand(mAddedReferences);
    return Tarn::eOk;
}

// ---- positions and whole buffers ----

Tarn::ErrorStatus KoDbMemoryZsfFiler::seek(std::int64_t offset, std::int32_t method)
{
    // Only method 0 is taken, an offset in bytes from the start.
    if (method != 0)
        return Tarn::eInvalidInput;
    // A last partial byte counts as a whole one. With 20 bits written, offset 3 is allowed; it
    // would be bit 24 and is brought back to bit 20 below.
    const std::uint64_t usedBytes = (mData.bitEnd() + 7) / 8;
    if (offset < 0 || static_cast<std::uint64_t>(offset) > usedBytes)
        return Tarn::eOutOfRange;
    const std::uint64_t bits = static_cast<std::uint64_t>(offset) * 8;
    return mData.seekBits(bits > mData.bitEnd() ? mData.bitEnd() : bits);
}

std::int64_t KoDbMemoryZsfFiler::tell() const
{
    // Rounds up to whole bytes, so bit 17 tells 3. Off a byte boundary, seeking to the result does
    // not lead back to the same bit.
    return static_cast<std::int64_t>((mData.bitPosition() + 7) / 8);
}

Tarn::ErrorStatus KoDbMemoryZsfFiler::copyTo(KoDbZsfFiler* target)
{
    if (target == this || !target)
        return Tarn::eInvalidInput;
    // Only the data stream is copied; strings still waiting in mStrings and the recorded
    // references are not part of it.
    const std::uint64_t end = mData.bitEnd();
    std::uint64_t written = 0;
    for (const auto& page : mData.pages()) {
        // The list may hold pages beyond the written end, and these are not copied.
        if (written >= end)
            break;
        const std::uint64_t bits =
            std::min<std::uint64_t>(end - written, std::uint64_t{KoDbMemoryBuffer::kPageBytes} * 8);
        const auto whole = static_cast<std::uint32_t>(bits / 8);
        if (const Tarn::ErrorStatus status = target->writeBytes(page.get(), whole); status != Tarn::eOk)
            return status;
        // Only the last page in use can have a partial byte, as a full one gives 32768 bits. With
        // three bits used the mask is 0x1F, which sets the five low ones.
        if (const int rest = static_cast<int>(bits % 8); rest != 0) {
            // The unused low bits of a last partial byte are set.
            const auto last = static_cast<std::uint8_t>(page[whole] | ((1u << (8 - rest)) - 1));
            if (const Tarn::ErrorStatus status = target->writeBytes(&last, 1); status != Tarn::eOk)
                return status;
        }
        written += bits;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMemoryZsfFiler::fillFrom(KoDbZsfFiler* source, std::uint32_t count)
{
    if (source == this || !source)
        return Tarn::eInvalidInput;
    std::uint8_t piece[kCopyPiece];
    bool shortRead = false;
    while (count > 0 && mData.status() == Tarn::eOk) {
        const std::uint32_t take = std::min(count, kCopyPiece);
        if (source->readBytes(piece, take) != Tarn::eOk) {
            shortRead = true;
            // A recovering read goes on with zeros in place of what could not be read.
            if (!source->getAuditInfo()) {
                // Without audit information the source is marked as failed too and the copying
                // stops at the last good piece.
                source->setFilerStatus(Tarn::eFilerError);
                break;
            }
            // The whole piece is cleared, as a failed read does not tell how much of it arrived.
            std::memset(piece, 0, take);
        }
        // Comes after the clearing, so the checksum in the source's controller covers exactly the
        // bytes that are stored here, zeros included.
        addToRunningChecksum(source->controller(), piece, take);
        mData.writeBytes(piece, take);
        count -= take;
    }
    // Set only after the loop, which runs while the status is good: set earlier, it would stop a
    // recovering read. Such a read thus delivers all its bytes and still reports the failure.
    if (shortRead)
        mData.setStatus(Tarn::eFilerError);
    return mData.status();
}

// ---- the filer with type tags ----

template <class Write>
Tarn::ErrorStatus KoDbMemoryZsfFilerWithTypeInfo::tagged(std::uint32_t tag, Write write)
{
    // Recording is off while the value is written, because one write may use others that carry
    // tags: writeVector3d goes through writePoint3d and three times writeDouble, and only the tag
    // 19 may remain.
    const bool record = mRecordTypes;
    mRecordTypes = false;
    const Tarn::ErrorStatus status = write();
    mRecordTypes = record;
    // A failed write leaves no tag, so the tags match the values that went in.
    if (status == Tarn::eOk && record)
        mTypeTags.append(tag);
    return status;
}

void KoDbMemoryZsfFilerWithTypeInfo::reset()
{
    KoDbMemoryZsfFiler::reset();
    mTypeTags.removeAll();
}

Tarn::ErrorStatus KoDbMemoryZsfFilerWithTypeInfo::copyTo(KoDbZsfFiler* target)
{
    // This must come before the tags are copied: the target's writeBytes may note tags of its own
    // for the raw pages, and the assignment below replaces them.
    const Tarn::ErrorStatus status = KoDbMemoryZsfFiler::copyTo(target);
    if (status == Tarn::eOk)
        if (auto* typed = dynamic_cast<KoDbMemoryZsfFilerWithTypeInfo*>(target))
            typed->mTypeTags = mTypeTags;
    return status;
}

Tarn::ErrorStatus KoDbMemoryZsfFilerWithTypeInfo::fillFrom(KoDbZsfFiler* source, std::uint32_t count)
{
    const Tarn::ErrorStatus status = KoDbMemoryZsfFiler::fillFrom(source, count);
    // The base class writes the bytes straight into mData, which adds no tags; the source's tags
    // replace those held here, whatever the status is.
    if (auto* typed = dynamic_cast<KoDbMemoryZsfFilerWithTypeInfo*>(source))
        mTypeTags = typed->mTypeTags;
    return status;
}

Tarn::ErrorStatus KoDbMemoryZsfFilerWithTypeInfo::addReferences(KoDbIdRefQueue&)
{
    // Accepts the references and drops them. An error would be set on this filer by
    // passReferencesTo.
    return Tarn::eOk;
}

bool KoDbMemoryZsfFilerWithTypeInfo::usesReferences() const
{
    return false;
}

// Naming the base class in the call goes past the override; without that the method would call
// itself without end.
#define KODB_TAGGED_WRITE(tag, name, parameter)                              \
    Tarn::ErrorStatus KoDbMemoryZsfFilerWithTypeInfo::name(parameter value)  \
    {                                                                        \
        return tagged(tag, [&] { return KoDbMemoryZsfFiler::name(value); }); \
    }

// The numbers are what ends up in mTypeTags, so changing one changes the meaning of recorded tags.
// Both forms of writeString share 5, and as one calls the other with recording off, a string still
// leaves a single tag. Tag 21 is used by writeBytes below.
KODB_TAGGED_WRITE(0, writeHardOwnershipId, const KoDbHardOwnershipId&)
KODB_TAGGED_WRITE(1, writeSoftOwnershipId, const KoDbSoftOwnershipId&)
KODB_TAGGED_WRITE(2, writeHardPointerId, const KoDbHardPointerId&)
KODB_TAGGED_WRITE(3, writeSoftPointerId, const KoDbSoftPointerId&)
KODB_TAGGED_WRITE(5, writeString, const KoString&)
KODB_TAGGED_WRITE(5, writeString, const char16_t*)
KODB_TAGGED_WRITE(6, writeBChunk, const kds_binary&)
KODB_TAGGED_WRITE(7, writeKoDbHandle, const KoDbHandle&)
KODB_TAGGED_WRITE(8, writeInt32, std::int32_t)
KODB_TAGGED_WRITE(9, writeInt16, std::int16_t)
KODB_TAGGED_WRITE(10, writeUInt32, std::uint32_t)
KODB_TAGGED_WRITE(11, writeUInt16, std::uint16_t)
KODB_TAGGED_WRITE(12, writeUInt8, std::uint8_t)
KODB_TAGGED_WRITE(13, writeBoolean, std::int32_t)
KODB_TAGGED_WRITE(14, writeBool, bool)
KODB_TAGGED_WRITE(15, writeDouble, double)
KODB_TAGGED_WRITE(16, writePoint2d, const KoGePoint2d&)
KODB_TAGGED_WRITE(17, writePoint3d, const KoGePoint3d&)
KODB_TAGGED_WRITE(18, writeVector2d, const KoGeVector2d&)
KODB_TAGGED_WRITE(19, writeVector3d, const KoGeVector3d&)
KODB_TAGGED_WRITE(20, writeScale3d, const KoGeScale3d&)
KODB_TAGGED_WRITE(22, writeAddress, const void*)

#undef KODB_TAGGED_WRITE

Tarn::ErrorStatus KoDbMemoryZsfFilerWithTypeInfo::writeBytes(const void* bytes, std::uint32_t count)
{
    // Raw bytes leave two entries, the tag 21 and the count, so whoever walks the tags must take
    // the entry after a 21 as a length. Inside another tagged write, such as writeBChunk,
    // recording is off and neither is added.
    const bool record = mRecordTypes;
    const Tarn::ErrorStatus status = tagged(21, [&] { return KoDbMemoryZsfFiler::writeBytes(bytes, count); });
    if (status == Tarn::eOk && record)
        mTypeTags.append(count);
    return status;
}

// ---- the memory copy filer ----

Tarn::ErrorStatus KoDbMemoryCopyFiler::readAddress(void** address)
{
    *address = nullptr;
    // Nothing is read from the stream, as writeAddress puts nothing there; the two must stay
    // alike, or every value after an address would be read from the wrong place.
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMemoryCopyFiler::writeAddress(const void*)
{
    // The address is dropped and success returned, so objects that file one can still be copied;
    // the copy reads null in its place.
    return Tarn::eOk;
}
