// Plain values of the record-like sections of a drawing file.

#include "formats/zsf/containers/byte_filer.h"

#include "database/filers/section_checksum.h"

#include <kodb/database/ids/handle.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/foundation/strings/text_conversion.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/scale3d.h>
#include <kodb/geometry/linear/vector2d.h>
#include <kodb/geometry/linear/vector3d.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace kodb::zsf {

// Moves plain values between variables and a byte vector held in memory. Reads end in take and
// writes in put, which share one position, one status and the controller's running checksum;
// larger values are built from smaller ones in a fixed order. Once the status is an error, both
// stop moving bytes, so a caller may ignore the results in between and look at the last one. Texts
// have two layouts, chosen by the version, so the version and the code page must be set before the
// first text is filed.
std::uint16_t crc16(const void* bytes, std::size_t count, std::uint16_t seed)
{
    return kodb::sectionChecksum(bytes, count, seed);
}

namespace {

// The value passes through its unsigned type so that shifting works on plain bits: the 16-bit
// value -2 is 0xFFFE and gives FE FF. Shifts make the result independent of the host's byte order.
template <class T>
void toLittle(T value, std::uint8_t* out)
{
    using U = std::make_unsigned_t<T>;
    auto raw = static_cast<U>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out[i] = static_cast<std::uint8_t>(raw >> (8 * i));
}

// The inverse of toLittle: FE FF gives 0xFFFE and, as a signed 16-bit value, -2. The byte is
// widened before the shift, because a shift by up to 56 bits would not fit an int.
template <class T>
T fromLittle(const std::uint8_t* in)
{
    using U = std::make_unsigned_t<T>;
    U raw = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        raw = static_cast<U>(raw | (static_cast<U>(in[i]) << (8 * i)));
    return static_cast<T>(raw);
}

// The multibyte text of older versions: ASCII as it is, every other character as its Unicode escape, which every
// reader of the format understands whatever the drawing's code page.
std::string toMultibyte(const char16_t* text)
{
    std::string out;
    // A null pointer gives an empty text.
    for (const char16_t* c = text; c && *c; ++c) {
        if (*c < 0x80) {
            out += static_cast<char>(*c);
            continue;
        }
        static const char kHex[] = "0123456789ABCDEF";
        // Four digits, highest first: the unit 0x00E9 becomes \U+00E9. A character outside the
        // basic plane is two units in UTF-16 and so gives two escapes.
        out += "\\U+";
        for (int shift = 12; shift >= 0; shift -= 4)
            out += kHex[(*c >> shift) & 0xF];
    }
    return out;
}

std::u16string fromMultibyte(const std::uint8_t* bytes, std::size_t count)
{
    std::u16string out;
    for (std::size_t i = 0; i < count && bytes[i] != 0; ++i) {
        // An escape takes seven bytes, so its last digit at i + 6 must still lie inside the text.
        if (bytes[i] == '\\' && i + 6 < count && (bytes[i + 1] == 'U' || bytes[i + 1] == 'u') && bytes[i + 2] == '+') {
            char16_t digits[5] = {};
            for (int k = 0; k < 4; ++k)
                digits[k] = static_cast<char16_t>(bytes[i + 3 + k]);
            const std::int32_t value = readHex4(digits);
            // A negative value means that the four characters are not hexadecimal digits; the
            // backslash is then kept as an ordinary character and the scan goes on behind it.
            if (value >= 0) {
                out += static_cast<char16_t>(value);
                // Six here and one from the loop step over the seven bytes of the escape.
                i += 6;
                continue;
            }
        }
        // Bytes above 127 outside an escape are taken as Latin-1, the lower half of the system code page.
        out += static_cast<char16_t>(bytes[i]);
    }
    return out;
}

// The bytes of a text in a code page, the characters it lacks escaped; where the code page cannot be converted,
// every character above 127 is escaped.
std::string toCodePage(std::uint32_t codePage, const char16_t* text)
{
    const char16_t* wide = text ? text : u"";
    // The first call has no buffer and asks for the size; the second must fill exactly that size,
    // or the text is escaped instead.
    const std::int32_t needed = WideCharToMultiByteVUD(codePage, 0, wide, -1, nullptr, 0);
    if (needed <= 0)
        return toMultibyte(text);
    std::string out(static_cast<std::size_t>(needed), '\0');
    if (WideCharToMultiByteVUD(codePage, 0, wide, -1, out.data(), needed) != needed)
        return toMultibyte(text);
    // Cuts at the first zero byte, so that size() does not count the terminator; writeString adds
    // one back when it writes the length.
    out.resize(out.find('\0') == std::string::npos ? out.size() : out.find('\0'));
    return out;
}

// A text of a code page up to its first zero byte, with both kinds of escape decoded; where the code page cannot
// be converted, bytes above 127 are taken as Latin-1.
std::u16string inCodePage(std::uint32_t codePage, const std::vector<std::uint8_t>& bytes)
{
    std::size_t length = 0;
    while (length < bytes.size() && bytes[length] != 0)
        ++length;
    // Both an empty vector and a text that begins with a zero byte end here, without a conversion.
    if (length == 0)
        return {};
    const auto* text = reinterpret_cast<const char*>(bytes.data());
    const std::int32_t count = static_cast<std::int32_t>(length);
    // The count leaves the terminator out, so unlike in toCodePage there is nothing to cut from
    // the result.
    const std::int32_t needed = MultiByteVUDToWideChar(codePage, 0, text, count, nullptr, 0);
    if (needed <= 0)
        return fromMultibyte(bytes.data(), bytes.size());
    std::u16string out(static_cast<std::size_t>(needed), u'\0');
    if (MultiByteVUDToWideChar(codePage, 0, text, count, out.data(), needed) != needed)
        return fromMultibyte(bytes.data(), bytes.size());
    return out;
}

} // namespace

// Overwrites bytes at the position and grows the vector where they run past its end: with 10
// bytes, position 8 and a count of 4, two are replaced and the size becomes 12. After an earlier
// error nothing is written and the position stays.
Tarn::ErrorStatus KoDbFastZsfFiler::put(const void* data, std::size_t count)
{
    if (mStatus != Tarn::eOk)
        return mStatus;
    // If a seek went past the end, the resize fills the gap with zeros.
    if (mPosition + count > mBytes.size())
        mBytes.resize(mPosition + count);
    if (count != 0)
        std::memcpy(mBytes.data() + mPosition, data, count);
    mPosition += count;
    // Reached only when the bytes were stored, so a write refused because of an earlier error does
    // not change the checksum.
    addToRunningChecksum(controller(), data, static_cast<std::uint32_t>(count));
    return mStatus;
}

// Fills the whole output even on failure, so callers may decode it without looking at the status
// first. With 3 bytes left and a count of 8, it copies 3, zeros 5, moves the position by 3 and
// sets the error.
Tarn::ErrorStatus KoDbFastZsfFiler::take(void* data, std::size_t count)
{
    if (mStatus != Tarn::eOk) {
        std::memset(data, 0, count);
        return mStatus;
    }
    const std::size_t available = remaining() < count ? remaining() : count;
    if (available != 0)
        std::memcpy(data, mBytes.data() + mPosition, available);
    if (available < count) {
        std::memset(static_cast<std::uint8_t*>(data) + available, 0, count - available);
        mStatus = Tarn::eFilerError;
    }
    // Just the bytes really read are added, not the zeros that fill up a short read.
    addToRunningChecksum(controller(), data, static_cast<std::uint32_t>(available));
    mPosition += available;
    return mStatus;
}

Tarn::ErrorStatus KoDbFastZsfFiler::filerStatus() const
{
    return mStatus;
}

KoDb::FilerType KoDbFastZsfFiler::filerType() const
{
    return KoDb::kFileFiler;
}

// Replaces the status whatever it was, so eOk passed here clears an earlier error.
void KoDbFastZsfFiler::setFilerStatus(Tarn::ErrorStatus status)
{
    mStatus = status;
}

// Answers from the stored settings and returns eOk even while the filer's own status is an error.
Tarn::ErrorStatus KoDbFastZsfFiler::zsfVersion(KoDb::KoDbZsfVersion& version,
                                               KoDb::MaintenanceReleaseVersion& maintenance) const
{
    version = mVersion;
    maintenance = static_cast<KoDb::MaintenanceReleaseVersion>(mMaintenance);
    return Tarn::eOk;
}

// Ids have no form in the plain records.
#define KODB_FAST_ID_OPERATIONS(KIND)                                          \
    Tarn::ErrorStatus KoDbFastZsfFiler::read##KIND##Id(KoDb##KIND##Id*)        \
    {                                                                          \
        mStatus = mStatus == Tarn::eOk ? Tarn::eFilerError : mStatus;          \
        return mStatus;                                                        \
    }                                                                          \
    Tarn::ErrorStatus KoDbFastZsfFiler::write##KIND##Id(const KoDb##KIND##Id&) \
    {                                                                          \
        mStatus = mStatus == Tarn::eOk ? Tarn::eFilerError : mStatus;          \
        return mStatus;                                                        \
    }
// An earlier error is kept, so the status still names the first failure. No bytes are moved, and
// on reading the caller's id is left untouched.
KODB_FAST_ID_OPERATIONS(HardOwnership)
KODB_FAST_ID_OPERATIONS(SoftOwnership)
KODB_FAST_ID_OPERATIONS(HardPointer)
KODB_FAST_ID_OPERATIONS(SoftPointer)
#undef KODB_FAST_ID_OPERATIONS

#define KODB_FAST_VALUE(NAME, TYPE)                             \
    Tarn::ErrorStatus KoDbFastZsfFiler::read##NAME(TYPE* value) \
    {                                                           \
        std::uint8_t raw[sizeof(TYPE)];                         \
        (void)take(raw, sizeof raw);                            \
        *value = fromLittle<TYPE>(raw);                         \
        return mStatus;                                         \
    }                                                           \
    Tarn::ErrorStatus KoDbFastZsfFiler::write##NAME(TYPE value) \
    {                                                           \
        std::uint8_t raw[sizeof(TYPE)];                         \
        toLittle<TYPE>(value, raw);                             \
        return put(raw, sizeof raw);                            \
    }
KODB_FAST_VALUE(Int8, std::int8_t)
KODB_FAST_VALUE(UInt8, std::uint8_t)
KODB_FAST_VALUE(Int16, std::int16_t)
KODB_FAST_VALUE(UInt16, std::uint16_t)
KODB_FAST_VALUE(Int32, std::int32_t)
KODB_FAST_VALUE(UInt32, std::uint32_t)
KODB_FAST_VALUE(Boolean, std::int32_t)
#undef KODB_FAST_VALUE

Tarn::ErrorStatus KoDbFastZsfFiler::readBool(bool* value)
{
    std::uint8_t raw = 0;
    (void)take(&raw, 1);
    *value = raw != 0;
    // A nonzero byte of whatever value reads as true; a failed read gives false, because take
    // supplies a zero.
    return mStatus;
}

Tarn::ErrorStatus KoDbFastZsfFiler::writeBool(bool value)
{
    const std::uint8_t raw = value ? 1 : 0;
    return put(&raw, 1);
}

Tarn::ErrorStatus KoDbFastZsfFiler::readDouble(double* value)
{
    std::uint8_t raw[8];
    (void)take(raw, 8);
    const std::uint64_t bits = fromLittle<std::uint64_t>(raw);
    // Copying the bit pattern keeps the value exact, including negative zero and NaN. After a
    // failed read with no bytes available it is 0.0.
    std::memcpy(value, &bits, 8);
    return mStatus;
}

Tarn::ErrorStatus KoDbFastZsfFiler::writeDouble(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    std::uint8_t raw[8];
    toLittle(bits, raw);
    return put(raw, 8);
}

Tarn::ErrorStatus KoDbFastZsfFiler::readPoint2d(KoGePoint2d* value)
{
    (void)readDouble(&value->x);
    // The result of the first read can be ignored: its error stays in the status, and this call
    // returns it.
    return readDouble(&value->y);
}

Tarn::ErrorStatus KoDbFastZsfFiler::writePoint2d(const KoGePoint2d& value)
{
    (void)writeDouble(value.x);
    return writeDouble(value.y);
}

Tarn::ErrorStatus KoDbFastZsfFiler::readPoint3d(KoGePoint3d* value)
{
    (void)readDouble(&value->x);
    (void)readDouble(&value->y);
    return readDouble(&value->z);
}

Tarn::ErrorStatus KoDbFastZsfFiler::writePoint3d(const KoGePoint3d& value)
{
    (void)writeDouble(value.x);
    (void)writeDouble(value.y);
    return writeDouble(value.z);
}

Tarn::ErrorStatus KoDbFastZsfFiler::readVector2d(KoGeVector2d* value)
{
    // Read through a point, so a vector has the same form in the file: its coordinates in order,
    // eight bytes each.
    KoGePoint2d point;
    (void)readPoint2d(&point);
    *value = KoGeVector2d(point.x, point.y);
    return mStatus;
}

Tarn::ErrorStatus KoDbFastZsfFiler::writeVector2d(const KoGeVector2d& value)
{
    return writePoint2d(KoGePoint2d(value.x, value.y));
}

Tarn::ErrorStatus KoDbFastZsfFiler::readVector3d(KoGeVector3d* value)
{
    KoGePoint3d point;
    (void)readPoint3d(&point);
    *value = KoGeVector3d(point.x, point.y, point.z);
    return mStatus;
}

Tarn::ErrorStatus KoDbFastZsfFiler::writeVector3d(const KoGeVector3d& value)
{
    return writePoint3d(KoGePoint3d(value.x, value.y, value.z));
}

Tarn::ErrorStatus KoDbFastZsfFiler::readScale3d(KoGeScale3d* value)
{
    // The three factors are filed like the coordinates of a point, in the order sx, sy, sz.
    KoGePoint3d point;
    (void)readPoint3d(&point);
    *value = KoGeScale3d(point.x, point.y, point.z);
    return mStatus;
}

Tarn::ErrorStatus KoDbFastZsfFiler::writeScale3d(const KoGeScale3d& value)
{
    return writePoint3d(KoGePoint3d(value.sx, value.sy, value.sz));
}

// A 16-bit length, then that many bytes. On success the caller owns the buffer, which comes from
// malloc; on failure the chunk is left with length 0 and a null buffer.
Tarn::ErrorStatus KoDbFastZsfFiler::readBChunk(kds_binary* chunk)
{
    chunk->clen = 0;
    chunk->buf = nullptr;
    std::uint16_t length = 0;
    if (readUInt16(&length) != Tarn::eOk)
        return mStatus;
    // Checked before allocating, so a length that runs past the data costs no memory, and the take
    // below cannot fall short.
    if (length > remaining()) {
        mStatus = Tarn::eFilerError;
        return mStatus;
    }
    // malloc(0) may return null, which would look like a lack of memory; asking for one byte gives
    // an empty chunk a real buffer.
    auto* buffer = static_cast<char*>(std::malloc(length == 0 ? 1 : length));
    if (!buffer) {
        mStatus = Tarn::eOutOfMemory;
        return mStatus;
    }
    (void)take(buffer, length);
    chunk->clen = static_cast<std::int16_t>(length);
    chunk->buf = buffer;
    return mStatus;
}

Tarn::ErrorStatus KoDbFastZsfFiler::writeBChunk(const kds_binary& chunk)
{
    // A negative length is written as 0, and put then copies nothing from the buffer.
    const auto length = static_cast<std::uint16_t>(chunk.clen < 0 ? 0 : chunk.clen);
    (void)writeUInt16(length);
    return put(chunk.buf, length);
}

// A length byte, then the value's bytes. The handle is assigned only when everything was read, so
// on failure it keeps its old value.
Tarn::ErrorStatus KoDbFastZsfFiler::readKoDbHandle(KoDbHandle* handle)
{
    std::uint8_t length = 0;
    if (readUInt8(&length) != Tarn::eOk)
        return mStatus;
    // The local array holds 8 bytes; a length of 9 or more would write past it.
    if (length > 8) {
        mStatus = Tarn::eBrokenHandle;
        return mStatus;
    }
    std::uint8_t bytes[8] = {};
    (void)take(bytes, length);
    if (mStatus == Tarn::eOk)
        handle->setValueBytes(length, bytes);
    return mStatus;
}

Tarn::ErrorStatus KoDbFastZsfFiler::writeKoDbHandle(const KoDbHandle& handle)
{
    std::uint8_t length = 0;
    std::uint8_t bytes[8] = {};
    handle.getValueBytes(length, bytes);
    (void)writeUInt8(length);
    return put(bytes, length);
}

// The stored count includes the terminator. In the newer layout AB is 03 00 41 00 42 00 00 00: a
// count of 3, then three units. A count of 0 reads as an empty text.
Tarn::ErrorStatus KoDbFastZsfFiler::readString(char16_t** value)
{
    *value = nullptr;
    std::uint16_t count = 0;
    if (readUInt16(&count) != Tarn::eOk)
        return mStatus;
    std::u16string text;
    if (!KoDb::kodbIsOlderZsfVersion(mVersion)) {
        // The count is in 16-bit units here, so it is doubled to compare with the bytes left;
        // widening to size_t first keeps the product from overflowing.
        if (std::size_t{count} * 2 > remaining()) {
            mStatus = Tarn::eFilerError;
            return mStatus;
        }
        for (std::uint16_t i = 0; i < count; ++i) {
            std::uint16_t unit = 0;
            (void)readUInt16(&unit);
            if (unit == 0)
                break;
            text += static_cast<char16_t>(unit);
        }
        // Skip the units after an early terminator.
    } else {
        // In the older layout the count is in bytes, not characters, since one character may take
        // several bytes.
        if (count > remaining()) {
            mStatus = Tarn::eFilerError;
            return mStatus;
        }
        std::vector<std::uint8_t> bytes(count);
        (void)take(bytes.data(), count);
        text = inCodePage(mCodePage, bytes);
    }
    if (mStatus != Tarn::eOk)
        return mStatus;
    // One more unit for the terminator, which c_str() supplies in the copy. The caller must
    // release the text with std::free, as the overload below does.
    auto* out = static_cast<char16_t*>(std::malloc((text.size() + 1) * sizeof(char16_t)));
    if (!out) {
        mStatus = Tarn::eOutOfMemory;
        return mStatus;
    }
    std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    *value = out;
    return mStatus;
}

Tarn::ErrorStatus KoDbFastZsfFiler::readString(KoString& value)
{
    char16_t* text = nullptr;
    if (readString(&text) == Tarn::eOk)
        value = text;
    // On failure text is still null, which free accepts, and value keeps what it held.
    std::free(text);
    return mStatus;
}

Tarn::ErrorStatus KoDbFastZsfFiler::writeString(const char16_t* value)
{
    if (!KoDb::kodbIsOlderZsfVersion(mVersion)) {
        const std::u16string text = value ? value : u"";
        // The count with its terminator must fit 16 bits, so the longest text has 65534 units. The
        // test comes before the first write, so a text that is too long leaves no bytes behind.
        if (text.size() + 1 > 0xFFFF) {
            mStatus = Tarn::eOutOfRange;
            return mStatus;
        }
        (void)writeUInt16(static_cast<std::uint16_t>(text.size() + 1));
        for (const char16_t c : text)
            (void)writeUInt16(static_cast<std::uint16_t>(c));
        return writeUInt16(0);
    }
    const std::string text = toCodePage(mCodePage, value);
    // The limit applies to the converted bytes, and a character written as an escape uses seven of
    // them.
    if (text.size() + 1 > 0xFFFF) {
        mStatus = Tarn::eOutOfRange;
        return mStatus;
    }
    (void)writeUInt16(static_cast<std::uint16_t>(text.size() + 1));
    // The extra byte is the terminator at the end of c_str(), matching the count just written.
    return put(text.c_str(), text.size() + 1);
}

Tarn::ErrorStatus KoDbFastZsfFiler::writeString(const KoString& value)
{
    return writeString(value.kwszPtr());
}

Tarn::ErrorStatus KoDbFastZsfFiler::readBytes(void* bytes, std::uint32_t count)
{
    return take(bytes, count);
}

Tarn::ErrorStatus KoDbFastZsfFiler::writeBytes(const void* bytes, std::uint32_t count)
{
    return put(bytes, count);
}

// Method 1 counts from the position, 2 from the end, and other values from the start: with 100
// bytes, method 2 and offset -4 give 96. A target before the start sets the error and leaves the
// position alone.
Tarn::ErrorStatus KoDbFastZsfFiler::seek(std::int64_t offset, std::int32_t method)
{
    std::int64_t base = 0;
    if (method == 1)
        base = static_cast<std::int64_t>(mPosition);
    else if (method == 2)
        base = static_cast<std::int64_t>(mBytes.size());
    const std::int64_t target = base + offset;
    if (target < 0) {
        mStatus = Tarn::eFilerError;
        return mStatus;
    }
    // A target past the end is accepted: a read there comes up short, and a write fills the gap
    // with zeros.
    mPosition = static_cast<std::size_t>(target);
    // Says that the move was made; an error already in the status remains there and still stops
    // reads and writes.
    return Tarn::eOk;
}

// After a seek past the end this can be larger than the number of bytes held.
std::int64_t KoDbFastZsfFiler::tell() const
{
    return static_cast<std::int64_t>(mPosition);
}

} // namespace kodb::zsf
