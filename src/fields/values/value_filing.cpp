/*
 * Writes and reads a value in three forms: the binary format, the exchange format and a list of
 * resbuf items. In the binary form and in the list the position tells what a field is, so writer
 * and reader must keep the same order and skip the datum under the same conditions; the exchange
 * form marks its fields with group codes. The readers reset the value first, check type and size
 * against what the type allows, and reset again on damage, so that no half-read value remains.
 */
#include "fields/values/value_imp.h"

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/database/resbuf/group_codes.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/foundation/strings/text_conversion.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Both drawing formats keep a value in one of two layouts: from version 26 on with its flags, unit type, format and
// cached text; before that only the data type and the datum, so a null value travels as the zero of its type.

using kodb::platform::SystemTime;

namespace {

constexpr std::int32_t kFirstFullLayout = 26;
constexpr std::uint32_t kDefaultCodePage = 1252;
// The longest text, in UTF-16 units, that writePieces puts into one group.
constexpr std::size_t kTextPiece = 250;
// The largest number of bytes that writeChunks puts into one group.
constexpr std::size_t kChunkPiece = 127;
// Counted data is read in pieces so that storage grows only with what the input really holds.
constexpr std::uint32_t kReadPiece = 65536;

// The group codes of a value in the exchange format.
#include "fields/values/value_groups.h"

// Written for the newer layout only. The reader stops at the group code and does not compare the
// text.
constexpr const char16_t* kEndMark = u"KOVALUE_END";

// Each type is a single bit, and 0 stands for no type. Clearing the lowest bit of a single-bit
// number leaves nothing: 8 & 7 is 0, so 8 passes, while 6 & 5 is 4, so 6 fails. This has to run
// before a number from a file is cast to the enumeration.
bool isKnownType(std::uint32_t type)
{
    return type == 0 || (type <= KoValue::kTypeColor && (type & (type - 1)) == 0);
}

// The byte count a type's stored datum must have; 0 where any positive count will do.
std::uint32_t requiredBytes(KoValue::DataType type)
{
    switch (type) {
    // Two doubles here and three below, the sizes the setters store.
    case KoValue::kTypePoint2d: return 16;
    case KoValue::kTypePoint3d: return 24;
    case KoValue::kTypeDate: return sizeof(SystemTime);
    default: return 0;
    }
}

// A filer that cannot tell its version is treated as using the newer layout, for writing as well
// as reading.
template <typename Filer>
std::int32_t versionOf(Filer* filer)
{
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    if (filer->zsfVersion(version, maintenance) != Tarn::eOk)
        return kFirstFullLayout;
    return static_cast<std::int32_t>(version);
}

// A controller without a code page, given as 0, gets the default one.
std::uint32_t codePageOf(const KoDbZsfFiler* filer)
{
    const std::uint32_t page = filer->controller().codePage;
    return page ? page : kDefaultCodePage;
}

// Takes UTF-16 units from raw bytes up to a zero unit or the end. An odd last byte is ignored:
// five bytes give at most two units, and a single byte gives an empty text.
std::u16string textUpToZero(const std::uint8_t* data, std::size_t bytes)
{
    std::u16string out;
    for (std::size_t i = 0; i + 1 < bytes; i += 2) {
        char16_t c = 0;
        // Copied rather than read through a cast pointer, since the bytes need not be aligned for
        // a 16-bit unit.
        std::memcpy(&c, data + i, 2);
        if (c == 0)
            break;
        out.push_back(c);
    }
    return out;
}

// A count of 150000 is read as 65536, 65536 and 18928 bytes. A count far beyond the real input
// fails at the first missing piece, before storage for all of it has been requested. On failure
// the output holds an incomplete block that the caller must not use.
Tarn::ErrorStatus readCounted(KoDbZsfFiler* filer, std::uint32_t count, std::vector<std::uint8_t>& out)
{
    out.clear();
    while (out.size() < count) {
        const std::uint32_t piece = std::min<std::uint32_t>(kReadPiece, count - static_cast<std::uint32_t>(out.size()));
        const std::size_t at = out.size();
        out.resize(at + piece);
        const Tarn::ErrorStatus status = filer->readBytes(out.data() + at, piece);
        if (status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus writeCounted(KoDbZsfFiler* filer, const std::uint8_t* data, std::uint32_t count)
{
    Tarn::ErrorStatus status = filer->writeUInt32(count);
    if (status == Tarn::eOk)
        status = filer->writeBytes(data, count);
    return status;
}

// Writes the total first and then the bytes in chunks: 300 bytes go out as 127, 127 and 46. The
// reader needs the total in front, because it joins chunks only once a count has announced them.
// The first failing write ends the loop.
Tarn::ErrorStatus writeChunks(KoDbZtxFiler* filer, const std::uint8_t* data, std::size_t count)
{
    Tarn::ErrorStatus status = filer->writeInt32(kByteCount, static_cast<std::int32_t>(count));
    for (std::size_t at = 0; status == Tarn::eOk && at < count; at += kChunkPiece) {
        kds_binary chunk;
        chunk.clen = static_cast<std::int16_t>(std::min(kChunkPiece, count - at));
        chunk.buf = const_cast<char*>(reinterpret_cast<const char*>(data + at));
        status = filer->writeBChunk(kChunk, chunk);
    }
    return status;
}

// Splits a long text: 600 units become two groups of 250 under partCode and one of 100 under
// lastCode. The closing group is written even for an empty text, because the reader takes it as
// the sign that the text is complete. A text of exactly 250 units goes out in the closing group
// alone.
Tarn::ErrorStatus writePieces(KoDbZtxFiler* filer, const char16_t* text, std::int16_t partCode, std::int16_t lastCode)
{
    std::u16string_view rest(text ? text : u"");
    Tarn::ErrorStatus status = Tarn::eOk;
    while (status == Tarn::eOk && rest.size() > kTextPiece) {
        // The view has no terminator of its own, so each piece needs a string to pass on.
        const std::u16string piece(rest.substr(0, kTextPiece));
        status = filer->writeString(partCode, piece.c_str());
        rest.remove_prefix(kTextPiece);
    }
    if (status == Tarn::eOk) {
        const std::u16string last(rest);
        status = filer->writeString(lastCode, last.c_str());
    }
    return status;
}

// The caller must have checked that there are at least eight bytes.
std::int64_t timeValueInBytes(const std::vector<std::uint8_t>& bytes)
{
    std::int64_t t = 0;
    std::memcpy(&t, bytes.data(), sizeof(t));
    return t;
}

} // namespace

// Binary format.

Tarn::ErrorStatus KoValue::zsfOutFields(KoDbZsfFiler* filer) const
{
    const std::int32_t version = versionOf(filer);
    const bool full = version >= kFirstFullLayout;
    // The older layout has no flags and cannot say null, so a copy with the zero of its type is
    // written instead and this value stays null. The call repeats only once, because setZeroValue
    // clears the null flag.
    if (!full && (mImp->flags & KoImpValue::kNull)) {
        KoValue zero(*this);
        zero.mImp->setZeroValue();
        return zero.zsfOutFields(filer);
    }
    const KoImpValue& v = *mImp;
    if (full)
        (void)filer->writeInt32(static_cast<std::int32_t>(v.flags));
    (void)filer->writeInt32(static_cast<std::int32_t>(v.dataType));
    if (!(v.flags & KoImpValue::kNull)) {
        static const std::uint8_t kZero[2] = {0, 0};
        switch (v.dataType) {
        // A value without a type still files an integer, and the reader expects it; leaving it out
        // would shift the fields that follow.
        case kTypeNone:
        case kTypeLong: (void)filer->writeUInt32(static_cast<std::uint32_t>(v.longValue)); break;
        case kTypeDouble: (void)filer->writeDouble(v.doubleValue); break;
        case kTypeObjectId: {
            KoDbObjectId id;
            (void)get(id);
            (void)filer->writeSoftPointerId(KoDbSoftPointerId(id));
            break;
        }
        case kTypeColor: {
            KoCmColor color;
            (void)get(color);
            (void)color.zsfOutAsTrueColor(filer);
            break;
        }
        // The chain itself is not filed. The reader takes no datum for this type either, so the
        // two stay in step.
        case kTypeResbuf: break;
        case kTypeString:
        case kTypeGeneral:
            // The count is in bytes and includes the terminator: "abc" gives 8 and an empty text
            // 2.
            if (full) {
                (void)writeCounted(filer, reinterpret_cast<const std::uint8_t*>(v.text.c_str()),
                                   static_cast<std::uint32_t>(2 * (v.text.size() + 1)));
            } else {
                const std::uint32_t page = codePageOf(filer);
                // The first call, with -1 as the source length, asks for the size including the
                // terminator, and the second converts.
                const std::int32_t n = WideCharToMultiByteVUD(page, 0, v.text.c_str(), -1, nullptr, 0);
                // If the conversion yields nothing, one zero byte remains, which reads back as an
                // empty text.
                std::vector<char> bytes(n > 0 ? n : 1, 0);
                if (n > 0)
                    (void)WideCharToMultiByteVUD(page, 0, v.text.c_str(), -1, bytes.data(), n);
                (void)writeCounted(filer, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                   static_cast<std::uint32_t>(bytes.size()));
            }
            break;
        case kTypeDate:
            // The older layout files a date as an eight-byte time value in seconds, so its
            // milliseconds are lost; the newer one files the stored bytes.
            if (!full) {
                std::int64_t t = 0;
                (void)get(t);
                (void)writeCounted(filer, reinterpret_cast<const std::uint8_t*>(&t), sizeof(t));
                break;
            }
            [[fallthrough]];
        default:
            // An empty block goes out as one zero byte, because the reader refuses a count of 0
            // for stored bytes.
            if (v.bytes.empty())
                (void)writeCounted(filer, kZero, 1);
            else
                (void)writeCounted(filer, v.bytes.data(), static_cast<std::uint32_t>(v.bytes.size()));
            break;
        }
    }
    if (full) {
        (void)filer->writeInt32(static_cast<std::int32_t>(v.unitType));
        (void)filer->writeString(v.format);
        (void)filer->writeString(v.formattedTextCache);
    }
    // The answers of the single writes are dropped; the filer's own status stands for them all.
    return filer->filerStatus();
}

namespace {

/// A text of the older layout: the count is the file's, not the text's, so it stops at the first zero, or at the
/// count; the bytes are in the drawing's code page.
std::u16string textOfCodePage(const KoDbZsfFiler* filer, const std::vector<std::uint8_t>& data)
{
    const auto end = std::find(data.begin(), data.end(), 0);
    const std::int32_t n = static_cast<std::int32_t>(end - data.begin());
    if (n <= 0)
        return {};
    const std::uint32_t page = codePageOf(filer);
    const auto* raw = reinterpret_cast<const char*>(data.data());
    // The first call only measures, the second converts into a string of that size.
    const std::int32_t wide = MultiByteVUDToWideChar(page, 0, raw, n, nullptr, 0);
    std::u16string out(wide > 0 ? wide : 0, u'\0');
    if (wide > 0)
        (void)MultiByteVUDToWideChar(page, 0, raw, n, out.data(), wide);
    // Building the result from the pointer cuts it at the first zero unit, should the conversion
    // have produced one.
    return out.c_str();
}

/// A datum filed as a byte count and its bytes: a text, a date of the older layout (a time value), or the bytes
/// of a point, a date or a binary chunk. Answers eZsfNeedsRecovery for a count that the type cannot have; a read
/// that fails leaves its status on the filer.
Tarn::ErrorStatus zsfInCountedDatum(KoDbZsfFiler* filer, KoImpValue& v, bool full)
{
    std::uint32_t count = 0;
    // Answering eOk here is no claim of success: zsfInFields looks at the filer's status as well
    // and gives it precedence.
    if (filer->readUInt32(&count) != Tarn::eOk)
        return Tarn::eOk;
    std::vector<std::uint8_t> data;
    if (readCounted(filer, count, data) != Tarn::eOk)
        return Tarn::eOk;
    if (v.isText()) {
        // The older layout may file a text with a count of 0. In the newer one a count of 0 is
        // refused, and so is an odd count other than 1: 8 is right for "abc", 7 is not, and a
        // single byte reads as an empty text.
        if (!full) {
            if (count > 0)
                v.text = textOfCodePage(filer, data);
        } else if (count != 1 && (count % 2 != 0 || count == 0)) {
            return Tarn::eZsfNeedsRecovery;
        } else {
            v.text = textUpToZero(data.data(), data.size());
        }
        return Tarn::eOk;
    }
    if (v.dataType == KoValue::kTypeDate && !full) {
        SystemTime date;
        // The count is tested first, because timeValueInBytes copies eight bytes without a check
        // of its own.
        if (count != sizeof(std::int64_t) || !kodb::dateOfTimeValue(timeValueInBytes(data), date))
            return Tarn::eZsfNeedsRecovery;
        v.bytes.resize(sizeof(date));
        std::memcpy(v.bytes.data(), &date, sizeof(date));
        return Tarn::eOk;
    }
    const std::uint32_t needed = requiredBytes(v.dataType);
    // A 2D point with a count of 24 is refused, while a buffer or a colour may have any count but
    // 0.
    if ((needed != 0 && count != needed) || count == 0)
        return Tarn::eZsfNeedsRecovery;
    v.bytes = std::move(data);
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoValue::zsfInFields(KoDbZsfFiler* filer)
{
    // Whatever the value held is gone even if the read then fails.
    reset();
    const bool full = versionOf(filer) >= kFirstFullLayout;
    KoImpValue& v = *mImp;
    std::int32_t flags = 0;
    std::int32_t type = 0;
    if (full)
        (void)filer->readInt32(&flags);
    (void)filer->readInt32(&type);
    // Checked before the type is used, since a failed read leaves nothing to judge.
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    if (!isKnownType(static_cast<std::uint32_t>(type)))
        return Tarn::eZsfNeedsRecovery;
    const auto dataType = static_cast<DataType>(type);
    v.dataType = dataType;
    // The older layout has no flags, so a datum always follows its type.
    const bool present = !full || !(flags & KoImpValue::kNull);
    Tarn::ErrorStatus damage = Tarn::eOk;
    if (present) {
        switch (dataType) {
        // The writer files an integer for a value without a type as well, so it has to be read
        // here to stay in step.
        case kTypeNone:
        case kTypeLong: {
            std::uint32_t n = 0;
            (void)filer->readUInt32(&n);
            v.longValue = static_cast<std::int32_t>(n);
            break;
        }
        case kTypeDouble: (void)filer->readDouble(&v.doubleValue); break;
        case kTypeObjectId: {
            KoDbSoftPointerId id;
            (void)filer->readSoftPointerId(&id);
            const std::uint64_t number = id.asValue();
            v.bytes.resize(sizeof(number));
            std::memcpy(v.bytes.data(), &number, sizeof(number));
            break;
        }
        case kTypeColor: {
            KoCmColor color;
            if (color.zsfInAsTrueColor(filer) == Tarn::eOk) {
                std::uint32_t n = 0;
                // The colour is kept as a serialised block, the form in which the getter reads it
                // back. The size is asked for first, then the block is filled.
                if (color.serializeOut(nullptr, &n, 27) == Tarn::eOk && n > 0) {
                    v.bytes.resize(n);
                    if (color.serializeOut(v.bytes.data(), &n, 27) != Tarn::eOk)
                        v.bytes.clear();
                }
            }
            break;
        }
        case kTypeResbuf: break;
        default: damage = zsfInCountedDatum(filer, v, full); break;
        }
    }
    // The filer's failure outranks damage found in the datum, since unreadable input is the
    // likelier cause of odd content.
    if (filer->filerStatus() != Tarn::eOk || damage != Tarn::eOk) {
        const Tarn::ErrorStatus status = filer->filerStatus() != Tarn::eOk ? filer->filerStatus() : damage;
        reset();
        return status;
    }
    // The flags are stored only once the datum is in. In the older layout they become 0, so the
    // value is not null.
    v.flags = full ? static_cast<std::uint32_t>(flags) : 0u;
    if (full) {
        // Unit, format and cached text follow in the order in which zsfOutFields writes them, for
        // null values too.
        std::int32_t unit = 0;
        (void)filer->readInt32(&unit);
        v.unitType = static_cast<UnitType>(unit);
        KoString text;
        if (filer->readString(text) == Tarn::eOk)
            v.format = text;
        KoString cached;
        // The cached text is read in any case to move past it, but a null value does not keep it,
        // and then the mark goes as well.
        if (filer->readString(cached) == Tarn::eOk && !(v.flags & KoImpValue::kNull)) {
            v.formattedTextCache = cached;
        } else {
            v.formattedTextCache.setEmpty();
            v.flags &= ~KoImpValue::kCachedTextValid;
        }
    }
    return filer->filerStatus();
}

// Exchange format.

Tarn::ErrorStatus KoValue::ztxOutFields(KoDbZtxFiler* filer) const
{
    const bool full = versionOf(filer) >= kFirstFullLayout;
    // As in the binary format, the older layout gets the zero of the type in place of null, by way
    // of a copy.
    if (!full && (mImp->flags & KoImpValue::kNull)) {
        KoValue zero(*this);
        zero.mImp->setZeroValue();
        return zero.ztxOutFields(filer);
    }
    const KoImpValue& v = *mImp;
    if (full)
        (void)filer->writeInt32(kFlags, static_cast<std::int32_t>(v.flags));
    (void)filer->writeInt32(kDataType, static_cast<std::int32_t>(v.dataType));
    if (!(v.flags & KoImpValue::kNull)) {
        static const std::uint8_t kZero[1] = {0};
        switch (v.dataType) {
        case kTypeNone:
        case kTypeLong: (void)filer->writeInt32(kInteger, v.longValue); break;
        case kTypeDouble: (void)filer->writeDouble(kReal, v.doubleValue); break;
        // Points have groups of their own here, while the binary format files them as counted
        // bytes.
        case kTypePoint2d: {
            KoGePoint2d p;
            (void)get(p);
            (void)filer->writePoint2d(kPoint2d, p);
            break;
        }
        case kTypePoint3d: {
            KoGePoint3d p;
            (void)get(p);
            (void)filer->writePoint3d(kPoint3d, p);
            break;
        }
        case kTypeObjectId: {
            KoDbObjectId id;
            (void)get(id);
            (void)filer->writeObjectId(kObjectId, id);
            break;
        }
        case kTypeColor: {
            KoCmColor color;
            (void)get(color);
            (void)color.ztxOut(filer);
            break;
        }
        // Only the type of a chain is written, as in the binary format.
        case kTypeResbuf: break;
        case kTypeString:
        case kTypeGeneral: (void)writePieces(filer, v.text.c_str(), kTextPart, kTextLast); break;
        case kTypeDate:
            // In the older layout a date is a single chunk of eight bytes; readValueChunk
            // recognises it by that length.
            if (!full) {
                std::int64_t t = 0;
                (void)get(t);
                (void)writeChunks(filer, reinterpret_cast<const std::uint8_t*>(&t), sizeof(t));
                break;
            }
            [[fallthrough]];
        default:
            if (v.bytes.empty())
                (void)writeChunks(filer, kZero, 1);
            else
                (void)writeChunks(filer, v.bytes.data(), v.bytes.size());
            break;
        }
    }
    // The older layout ends right after the datum without an end mark, so its reader has to stop
    // by itself once it has seen both type and datum.
    if (full) {
        (void)filer->writeInt32(kUnits, static_cast<std::int32_t>(v.unitType));
        (void)filer->writeString(kFormat, v.format);
        (void)writePieces(filer, v.formattedTextCache.kwszPtr(), kCachedPart, kCachedLast);
        (void)filer->writeString(kEnd, kEndMark);
    }
    return filer->filerStatus();
}

namespace {

/// What the exchange reader of a value has gathered so far.
struct ZtxValueRead
{
    // Whether the newer layout is being read; it decides which groups belong to the value.
    bool full = false;
    // Together with valueRead this tells when a value of the older layout is complete.
    bool typeRead = false;
    bool valueRead = false;
    // Taken from the flags, which come before the cached text, and applied only after that text
    // has been gathered.
    bool cachedValid = false;
    std::u16string text;
    std::u16string cached;
    std::vector<std::uint8_t> storage;
    // The total that the byte-count group announced, against which the gathered bytes are checked.
    std::size_t expected = 0;
    // Says that a count has arrived, which an expected size of 0 alone would not show.
    bool counted = false;
    // Once this is set the reading ends, and the value is reset.
    Tarn::ErrorStatus damage = Tarn::eOk;
};

/// A chunk of counted data. The older layout keeps a date as one chunk of a time value.
void readValueChunk(const KoImpValue& v, const resbuf& item, ZtxValueRead& in)
{
    // A negative length counts as 0, so the sums below cannot go wrong through it.
    const std::size_t length = item.resval.rbinary.clen > 0 ? item.resval.rbinary.clen : 0;
    if (v.dataType == KoValue::kTypeDate && !in.full && length == sizeof(std::int64_t)) {
        std::int64_t t = 0;
        std::memcpy(&t, item.resval.rbinary.buf, sizeof(t));
        SystemTime date;
        if (kodb::dateOfTimeValue(t, date)) {
            in.storage.resize(sizeof(date));
            std::memcpy(in.storage.data(), &date, sizeof(date));
            // The count group announced 8 bytes, but the converted date has another size. Without
            // this correction the size test in storeValueDatum would refuse it.
            in.expected = in.storage.size();
            in.counted = true;
        }
        // Set even if the conversion failed, so that the loop can end. After an announced count of
        // 8 the storage is then still empty, 0 against 8, and storeValueDatum reports the damage.
        in.valueRead = true;
    } else if (in.counted && in.storage.size() + length <= in.expected) {
        // A chunk that would go past the announced count is left out. With 300 announced, the
        // chunks of 127, 127 and 46 bytes fit exactly, and the last one completes the datum.
        in.storage.insert(in.storage.end(), item.resval.rbinary.buf, item.resval.rbinary.buf + length);
        if (in.storage.size() == in.expected)
            in.valueRead = true;
    }
}

/// A colour datum: the colour reads its own groups, and the value keeps its flags, format and unit.
void readValueColor(KoValue& value, KoImpValue& v, KoDbZtxFiler* filer)
{
    (void)filer->pushBackItem();
    KoCmColor color;
    if (color.ztxIn(filer) == Tarn::eOk) {
        // Setting the colour starts the value afresh, which would wipe out the flags, format and
        // unit taken from groups already read.
        const std::uint32_t keep = v.flags;
        const KoString format = v.format;
        const KoValue::UnitType unit = v.unitType;
        (void)value.set(color);
        v.flags = keep;
        v.format = format;
        v.unitType = unit;
    }
}

/// The datum of a fixed size, stored as the value keeps it.
void readFixedDatum(KoImpValue& v, const resbuf& item)
{
    switch (item.restype) {
    case kInteger: v.longValue = item.resval.rlong; break;
    case kReal: v.doubleValue = item.resval.rreal; break;
    case kPoint2d:
    case kPoint3d:
        // 16 bytes for a 2D point and 24 for a 3D one, the same block the setters make.
        v.bytes.resize((item.restype == kPoint2d ? 2 : 3) * sizeof(double));
        std::memcpy(v.bytes.data(), item.resval.rpoint, v.bytes.size());
        break;
    // The caller passes five codes, so what remains here is the object id. It goes through
    // fromCheckedValue because the number comes from a file.
    default: {
        const KoDbObjectId id = KoDbObjectId::fromCheckedValue(static_cast<std::uint64_t>(item.resval.rlname[0]));
        const std::uint64_t number = id.asValue();
        v.bytes.resize(sizeof(number));
        std::memcpy(v.bytes.data(), &number, sizeof(number));
        break;
    }
    }
}

/// Takes one group of a value. Answers whether the value goes on; a group of what follows the value is handed back.
bool readValueGroup(KoValue& value, KoImpValue& v, KoDbZtxFiler* filer, const resbuf& item, ZtxValueRead& in)
{
    const std::int16_t code = item.restype;
    // These groups exist in the newer layout only. In the older one such a code belongs to
    // whatever follows the value, so it is handed back and the value ends.
    const bool fullOnly = code == kFlags || code == kUnits || code == kFormat || code == kCachedLast ||
                          code == kCachedPart || code == kEnd;
    if (fullOnly && !in.full) {
        (void)filer->pushBackItem();
        return false;
    }
    switch (code) {
    case kDataType:
        // An unknown type is damage, because the type decides how the gathered datum will be
        // stored.
        if (kodbGroupCodeToType(code) != kKoDbTypeInt32 || !isKnownType(static_cast<std::uint32_t>(item.resval.rlong)))
            in.damage = Tarn::eZsfNeedsRecovery;
        else {
            v.dataType = static_cast<KoValue::DataType>(item.resval.rlong);
            in.typeRead = true;
        }
        break;
    case kFlags:
        v.flags = static_cast<std::uint32_t>(item.resval.rlong);
        in.cachedValid = (v.flags & KoImpValue::kCachedTextValid) != 0;
        break;
    case kUnits: v.unitType = static_cast<KoValue::UnitType>(item.resval.rlong); break;
    case kFormat: v.format = item.resval.rstring ? item.resval.rstring : u""; break;
    case kCachedPart:
    case kCachedLast:
        // Pieces are joined in the order they arrive; the closing piece may be the only one.
        if (item.resval.rstring)
            in.cached += item.resval.rstring;
        break;
    // The end mark belongs to the value, so it is consumed and not handed back.
    case kEnd: return false;
    case kTextPart:
    case kTextLast:
        if (item.resval.rstring)
            in.text += item.resval.rstring;
        // Only the closing piece completes the text. In the older layout, ending sooner would
        // leave the later pieces to the next reader.
        if (code == kTextLast)
            in.valueRead = true;
        break;
    case kInteger:
    case kReal:
    case kPoint2d:
    case kPoint3d:
    case kObjectId:
        readFixedDatum(v, item);
        in.valueRead = true;
        break;
    case kColorIndex:
        // The group just read is the colour's first one; readValueColor hands it back so that the
        // colour can read itself from the start.
        readValueColor(value, v, filer);
        in.valueRead = true;
        break;
    case kByteCount:
        // Storage grows with the chunks that arrive, never ahead of them.
        if (item.resval.rlong < 0)
            in.damage = Tarn::eZsfNeedsRecovery;
        // A negative count is recorded as 0, which keeps the conversion to an unsigned size from
        // producing a huge number; the damage mark ends the reading anyway.
        in.expected = static_cast<std::size_t>(std::max<std::int32_t>(item.resval.rlong, 0));
        in.counted = true;
        in.storage.clear();
        // No chunk follows a count of 0, so nothing else would mark the datum as read.
        if (in.expected == 0)
            in.valueRead = true;
        break;
    case kChunk: readValueChunk(v, item, in); break;
    // A code unknown here belongs to the next object in the file.
    default: (void)filer->pushBackItem(); return false;
    }
    return in.damage == Tarn::eOk;
}

/// Stores the gathered datum in the value; a counted datum must have the size its type asks.
Tarn::ErrorStatus storeValueDatum(KoImpValue& v, ZtxValueRead& in)
{
    // The type decides which gathered data count. A text takes the joined pieces; numbers and
    // values without a type were stored as they arrived and ignore counted bytes.
    if (v.isText()) {
        v.text = in.text;
    } else if (in.counted && v.dataType != KoValue::kTypeNone && v.dataType != KoValue::kTypeLong &&
               v.dataType != KoValue::kTypeDouble) {
        const std::uint32_t needed = requiredBytes(v.dataType);
        // Two tests: everything announced must have come, so 254 bytes out of 300 fail, and a type
        // of fixed size must have exactly that size.
        if (in.storage.size() != in.expected || (needed != 0 && in.storage.size() != needed))
            return Tarn::eZsfNeedsRecovery;
        v.bytes = std::move(in.storage);
    }
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoValue::ztxInFields(KoDbZtxFiler* filer)
{
    reset();
    KoImpValue& v = *mImp;
    // After the reset the value is marked null with no format. Clearing this makes a value whose
    // file carries no flags count as present.
    v.flags = 0;
    ZtxValueRead in;
    in.full = versionOf(filer) >= kFirstFullLayout;
    for (;;) {
        // Without an end mark in the older layout, reading on would swallow groups of the next
        // object.
        if (!in.full && in.typeRead && in.valueRead)
            break;
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk || !readValueGroup(*this, v, filer, item, in))
            break;
    }
    // Done once after the loop, when the type is known and the pieces are complete.
    if (in.damage == Tarn::eOk)
        in.damage = storeValueDatum(v, in);
    if (in.damage != Tarn::eOk) {
        reset();
        return in.damage;
    }
    if (!in.full)
        v.flags = 0;
    v.formattedTextCache = in.cached.c_str();
    // The mark survives only if the flags announced it and a text that is not empty came with it;
    // otherwise the next request formats the value anew.
    if (!in.cachedValid || in.cached.empty())
        v.flags &= ~KoImpValue::kCachedTextValid;
    return filer->filerStatus();
}

// Result-buffer lists of the older table formats.

namespace {

// An item that could not be allocated arrives as null and is left out, so head and tail stay a
// well-formed list.
void appendItem(resbuf*& head, resbuf*& tail, resbuf* item)
{
    if (!item)
        return;
    (head ? tail->rbnext : head) = item;
    tail = item;
}

resbuf* integerItem(std::int16_t code, std::int32_t value)
{
    resbuf* item = koutNewRb(code);
    if (item)
        item->resval.rlong = value;
    return item;
}

// A null text becomes an empty one. If the text cannot be copied, the item is released and null
// returned, which appendItem accepts.
resbuf* textItem(std::int16_t code, const char16_t* text)
{
    resbuf* item = koutNewRb(code);
    if (item && koutNewString(text ? text : u"", item->resval.rstring) != Tarn::eOk) {
        koutRelRb(item);
        item = nullptr;
    }
    return item;
}

resbuf* chunkItem(const std::vector<std::uint8_t>& bytes)
{
    resbuf* item = koutNewRb(kChunk);
    if (!item)
        return nullptr;
    // At least one byte, because datumFromItem refuses an empty chunk, and at most 32767, the
    // largest length the signed 16-bit field can hold. calloc makes the single byte of an empty
    // block a zero.
    const std::size_t n = bytes.empty() ? 1 : std::min<std::size_t>(bytes.size(), 32767);
    item->resval.rbinary.buf = static_cast<char*>(std::calloc(n, 1));
    if (!item->resval.rbinary.buf) {
        koutRelRb(item);
        return nullptr;
    }
    if (!bytes.empty())
        std::memcpy(item->resval.rbinary.buf, bytes.data(), n);
    item->resval.rbinary.clen = static_cast<std::int16_t>(n);
    return item;
}

} // namespace

// The older table formats keep cell values beside the table as these items.
Tarn::ErrorStatus KoImpValue::appendToResbufList(resbuf*& head, resbuf*& tail) const
{
    // The order is flags, type, the datum unless null, unit, format and cached text.
    // readFromResbufList goes by position and checks only the kind of each item, so a change here
    // needs the same change there.
    appendItem(head, tail, integerItem(kFlags, static_cast<std::int32_t>(flags)));
    appendItem(head, tail, integerItem(kDataType, static_cast<std::int32_t>(dataType)));
    if (!(flags & kNull)) {
        switch (dataType) {
        case KoValue::kTypeNone:
        case KoValue::kTypeLong: appendItem(head, tail, integerItem(kInteger, longValue)); break;
        case KoValue::kTypeDouble:
            if (resbuf* item = koutNewRb(kReal)) {
                item->resval.rreal = doubleValue;
                appendItem(head, tail, item);
            }
            break;
        case KoValue::kTypeString:
        case KoValue::kTypeGeneral: appendItem(head, tail, textItem(kTextLast, text.c_str())); break;
        case KoValue::kTypeDate:
        case KoValue::kTypeBuffer:
        case KoValue::kTypeColor: appendItem(head, tail, chunkItem(bytes)); break;
        case KoValue::kTypePoint2d:
        case KoValue::kTypePoint3d:
            if (resbuf* item = koutNewRb(dataType == KoValue::kTypePoint2d ? kPoint2d : kPoint3d)) {
                // The smaller of the two sizes is copied: a 2D point brings 16 bytes and fills the
                // first two coordinates only.
                std::memcpy(item->resval.rpoint, bytes.data(), std::min(bytes.size(), sizeof(item->resval.rpoint)));
                appendItem(head, tail, item);
            }
            break;
        case KoValue::kTypeObjectId:
            if (resbuf* item = koutNewRb(kObjectId)) {
                // Starts at zero, so a block shorter than eight bytes still gives a defined
                // number.
                std::uint64_t number = 0;
                std::memcpy(&number, bytes.data(), std::min(bytes.size(), sizeof(number)));
                item->resval.rlname[0] = static_cast<std::int64_t>(number);
                appendItem(head, tail, item);
            }
            break;
        // A chain adds no item, and the reader skips the datum for that type as well.
        default: break;
        }
    }
    // These three items follow for a null value too, which keeps their positions fixed after the
    // datum.
    appendItem(head, tail, integerItem(kUnits, static_cast<std::int32_t>(unitType)));
    appendItem(head, tail, textItem(kFormat, format.kwszPtr()));
    appendItem(head, tail, textItem(kCachedLast, formattedTextCache.kwszPtr()));
    return Tarn::eOk;
}

namespace {

/// The datum of a value from the item that holds it; false when the item is not of the kind the type asks for.
bool datumFromItem(KoImpValue& v, const resbuf* item)
{
    const KoDbGroupCodeType kind = kodbGroupCodeToType(item->restype);
    switch (v.dataType) {
    case KoValue::kTypeNone:
    case KoValue::kTypeLong:
        // A value without a type also has an integer item, as appendToResbufList writes one for
        // it.
        if (kind != kKoDbTypeInt32)
            return false;
        v.longValue = item->resval.rlong;
        return true;
    case KoValue::kTypeDouble:
        if (kind != kKoDbTypeReal)
            return false;
        v.doubleValue = item->resval.rreal;
        return true;
    case KoValue::kTypeString:
    case KoValue::kTypeGeneral:
        if (kind != kKoDbTypeText)
            return false;
        v.text = item->resval.rstring ? item->resval.rstring : u"";
        return true;
    case KoValue::kTypePoint2d:
    case KoValue::kTypePoint3d: {
        if (kind != kKoDbTypePoint)
            return false;
        // nextPoint2d and nextPoint3d move the cursor they are given. A local one leaves the
        // position of the caller, which has already stepped past this item, unaffected.
        const resbuf* at = item;
        double xyz[3] = {0.0, 0.0, 0.0};
        const bool flat = v.dataType == KoValue::kTypePoint2d;
        if (flat) {
            double xy[2] = {0.0, 0.0};
            (void)kodb::nextPoint2d(at, xy);
            xyz[0] = xy[0];
            xyz[1] = xy[1];
        } else {
            (void)kodb::nextPoint3d(at, xyz);
        }
        // 16 bytes for a 2D point, whose third coordinate is dropped, and 24 for a 3D one.
        v.bytes.resize((flat ? 2 : 3) * sizeof(double));
        std::memcpy(v.bytes.data(), xyz, v.bytes.size());
        return true;
    }
    case KoValue::kTypeObjectId: {
        if (!kodbIsObjectIdType(kind))
            return false;
        const resbuf* at = item;
        std::uint64_t word = 0;
        (void)kodb::nextPointer(at, word);
        // The number came from a file: only an id that names a live object is kept.
        const std::uint64_t number = KoDbObjectId::fromCheckedValue(word).asValue();
        v.bytes.resize(sizeof(number));
        std::memcpy(v.bytes.data(), &number, sizeof(number));
        return true;
    }
    default: {
        if (kind != kKoDbTypeBinaryChunk || item->resval.rbinary.clen <= 0 || !item->resval.rbinary.buf)
            return false;
        const std::uint32_t needed = requiredBytes(v.dataType);
        const auto length = static_cast<std::uint32_t>(item->resval.rbinary.clen);
        // A date needs exactly the size of SystemTime, while buffers and colours pass with any
        // positive length.
        if (needed != 0 && length != needed)
            return false;
        v.bytes.assign(item->resval.rbinary.buf, item->resval.rbinary.buf + length);
        return true;
    }
    }
}

} // namespace

// The items come from a file: each must have the kind its place asks for, or the restore stops.
Tarn::ErrorStatus KoImpValue::readFromResbufList(const resbuf*& cursor)
{
    reset(KoValue::kTypeNone);
    auto kindOf = [](const resbuf* item) { return kodbGroupCodeToType(item->restype); };
    // Hands out the current item and moves the cursor past it, even if that item is refused
    // afterwards. At the end of the list it answers false and the cursor stays null.
    auto take = [&cursor](const resbuf*& item) {
        item = cursor;
        if (cursor)
            cursor = cursor->rbnext;
        return item != nullptr;
    };
    const resbuf* item = nullptr;
    // A list that ends early is no error, here or further down: what has been read so far stands.
    if (!take(item))
        return Tarn::eOk;
    if (kindOf(item) != kKoDbTypeInt32)
        return Tarn::eInvalidInput;
    // Held back until the datum is in, since the value is null after the reset.
    const auto storedFlags = static_cast<std::uint32_t>(item->resval.rlong);
    if (!take(item))
        return Tarn::eOk;
    if (kindOf(item) != kKoDbTypeInt32 || !isKnownType(static_cast<std::uint32_t>(item->resval.rlong))) {
        reset(KoValue::kTypeNone);
        return Tarn::eInvalidInput;
    }
    dataType = static_cast<KoValue::DataType>(item->resval.rlong);
    // A wrong kind of item leaves a null value without a type, not a half-filled one.
    auto refuse = [this] {
        reset(KoValue::kTypeNone);
        return Tarn::eInvalidInput;
    };
    // Must match the conditions under which appendToResbufList leaves the datum out; otherwise the
    // unit item would be taken for the datum and the later items would shift too.
    if (!(storedFlags & kNull) && dataType != KoValue::kTypeResbuf) {
        if (!take(item)) {
            flags = storedFlags;
            return Tarn::eOk;
        }
        if (!datumFromItem(*this, item))
            return refuse();
    }
    // The cached-text mark waits until the text itself has been read, so a list that ends before
    // it does not claim a cached text it never delivered.
    flags = storedFlags & ~kCachedTextValid;
    if (!take(item))
        return Tarn::eOk;
    if (kindOf(item) != kKoDbTypeInt32)
        return refuse();
    unitType = static_cast<KoValue::UnitType>(item->resval.rlong);
    if (take(item)) {
        if (kindOf(item) != kKoDbTypeText)
            return refuse();
        format = item->resval.rstring ? item->resval.rstring : u"";
    }
    if (take(item)) {
        if (kindOf(item) != kKoDbTypeText)
            return refuse();
        formattedTextCache = item->resval.rstring ? item->resval.rstring : u"";
        if (storedFlags & kCachedTextValid)
            flags |= kCachedTextValid;
    }
    return Tarn::eOk;
}

// Like the two functions below, it reads the item at the cursor and moves on to the next one. With
// a null cursor it reports eNullObjectPointer and leaves the output unchanged.
Tarn::ErrorStatus kodb::nextPoint3d(const resbuf*& cursor, double (&point)[3])
{
    if (!cursor)
        return Tarn::eNullObjectPointer;
    for (int i = 0; i < 3; ++i)
        point[i] = cursor->resval.rpoint[i];
    cursor = cursor->rbnext;
    return Tarn::eOk;
}

Tarn::ErrorStatus kodb::nextPoint2d(const resbuf*& cursor, double (&point)[2])
{
    if (!cursor)
        return Tarn::eNullObjectPointer;
    // The third coordinate of the item is ignored, though the cursor still moves a whole item.
    point[0] = cursor->resval.rpoint[0];
    point[1] = cursor->resval.rpoint[1];
    cursor = cursor->rbnext;
    return Tarn::eOk;
}

Tarn::ErrorStatus kodb::nextPointer(const resbuf*& cursor, std::uint64_t& word)
{
    if (!cursor)
        return Tarn::eNullObjectPointer;
    // Only the first word of the name pair holds the number, matching what appendToResbufList
    // stores.
    word = static_cast<std::uint64_t>(cursor->resval.rlname[0]);
    cursor = cursor->rbnext;
    return Tarn::eOk;
}
