/*
 * Holds one datum of a changeable type, with its flags, unit, format string and cached display
 * text, and converts it to and from plain C++ types and resbuf items. The public class owns one
 * heap-allocated implementation object that keeps the state. A setter first turns the value into
 * the wanted type, then writes the storage, then marks it set, which clears the null flag and
 * drops the cached text. That order matters, because changing the type empties the storage and
 * makes the value null again. The typed getters ask for the matching type and do not convert
 * between numbers, points and texts.
 */
#include "fields/values/value_imp.h"

#include <kodb/database/resbuf/group_codes.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/fields/values/formatter.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/platform/clock/clock.h>
#include <kodb/platform/interop/file_time.h>
#include <kodb/runtime/classes/rx_registration.h>

#include <cstdlib>
#include <cstring>

using kodb::platform::SystemTime;

namespace {

// The size query and the write of one colour must use the same version, or the block could be
// sized for another layout than the one written.
constexpr int kColorFormatVersion = KoDb::kZsf2010;
// Reported for a chain of whatever length, so two chains of different length pass the size test in
// isEqualTo and are told apart by chainsEqual.
constexpr std::uint32_t kChainSize = 40;

// The count is in elements, not bytes: three doubles make a block of 24 bytes. Whatever the block
// held before is replaced, and its size afterwards is exactly that of the datum.
template <typename T>
void storeBytes(std::vector<std::uint8_t>& bytes, const T* data, std::size_t count)
{
    bytes.resize(sizeof(T) * count);
    std::memcpy(bytes.data(), data, bytes.size());
}

// The index counts elements of T, so the double at index 1 needs 16 bytes. A shorter block yields
// a zero T instead of reading past its end. Copying the bytes out also avoids any demand on their
// alignment.
template <typename T>
T loadAt(const std::vector<std::uint8_t>& bytes, std::size_t index)
{
    T out{};
    if (bytes.size() >= (index + 1) * sizeof(T))
        std::memcpy(&out, bytes.data() + index * sizeof(T), sizeof(T));
    return out;
}

// Items with different group codes differ even if their data agree. Pointers are followed for
// texts and chunks, since a deep copy has the same content at another address.
bool sameItem(const resbuf& a, const resbuf& b)
{
    if (a.restype != b.restype)
        return false;
    if (a.restype == RTSTR || kodbGroupCodeToType(a.restype) == kKoDbTypeText) {
        // A null text and an empty one count as the same.
        const char16_t* x = a.resval.rstring ? a.resval.rstring : u"";
        const char16_t* y = b.resval.rstring ? b.resval.rstring : u"";
        return std::u16string_view(x) == std::u16string_view(y);
    }
    if (kodbGroupCodeToType(a.restype) == kKoDbTypeBinaryChunk) {
        if (a.resval.rbinary.clen != b.resval.rbinary.clen)
            return false;
        // With equal lengths of zero or below there is nothing to compare, and the buffers are not
        // touched.
        return a.resval.rbinary.clen <= 0 ||
               std::memcmp(a.resval.rbinary.buf, b.resval.rbinary.buf, a.resval.rbinary.clen) == 0;
    }
    // The other kinds are compared bit for bit over the whole union, so 0.0 and -0.0 differ.
    // copyChain assigns the union whole, which keeps a copy equal to its source.
    return std::memcmp(&a.resval, &b.resval, sizeof(a.resval)) == 0;
}

} // namespace

namespace kodb {

// A bit mask that setUnitType applies to the requested unit. Numbers let the six lowest bits
// through; for the other types the mask is 0, so whatever unit is asked for becomes 0.
std::uint32_t admissibleUnits(KoValue::DataType type)
{
    return type == KoValue::kTypeLong || type == KoValue::kTypeDouble ? 63u : 0u;
}

// Takes the date as local time and gives whole seconds since the start of 1970 in universal time.
// A date it cannot express gives 0, which is also the value of the epoch itself. It is the inverse
// of dateOfTimeValue.
std::int64_t timeValueOfDate(const SystemTime& date)
{
    // West of Greenwich the first hours of the epoch still fall on this day. At five hours behind,
    // time value 3600 is 20:00 on 31 December 1969, and it has to convert back to 3600.
    const bool lastDayOf1969 = date.year == 1969 && date.month == 12 && date.day == 31;
    if ((date.year < 1970 && !lastDayOf1969) || date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31 ||
        date.hour > 23 || date.minute > 59 || date.second > 59)
        return 0;
    SystemTime plain = date;
    // Without milliseconds the tick count is a whole number of seconds, so the division at the end
    // is exact for negative results too.
    plain.milliseconds = 0;
    kodb::platform::FileTime local;
    if (!kodb::platform::fileTimeFromSystemTime(plain, local))
        return 0;
    const kodb::platform::FileTime universal = kodb::platform::universalFromLocal(local);
    // Both sides become signed before the subtraction, because a date shortly before the epoch
    // gives a negative difference.
    const auto ticks =
        static_cast<std::int64_t>(universal.ticks) - static_cast<std::int64_t>(kodb::platform::kFileTimeAtUnixEpoch);
    // A file-time tick is 100 nanoseconds, so ten million of them make a second.
    return ticks / 10000000;
}

// The result is in local time with no milliseconds. The caller's date is written only after the
// conversion has succeeded, so a failure leaves it as it was.
bool dateOfTimeValue(std::int64_t timeValue, SystemTime& date)
{
    const kodb::platform::FileTime universal = kodb::platform::fileTimeFromUnix(timeValue, 0);
    SystemTime out;
    if (!kodb::platform::systemTimeFromFileTime(kodb::platform::localFromUniversal(universal), out))
        return false;
    out.milliseconds = 0;
    date = out;
    return true;
}

// Makes a deep copy that the caller owns and releases with koutRelRb. A null chain gives null, and
// so does a failed allocation of an item, after the part already built has been released.
resbuf* copyChain(const resbuf* chain)
{
    resbuf* head = nullptr;
    resbuf* tail = nullptr;
    for (const resbuf* node = chain; node; node = node->rbnext) {
        resbuf* item = koutNewRb(node->restype);
        if (!item) {
            koutRelRb(head);
            return nullptr;
        }
        // This copies pointers along with plain data. The branches below replace those of texts
        // and chunks, since otherwise both chains would release the same memory.
        item->resval = node->resval;
        const KoDbGroupCodeType kind = kodbGroupCodeToType(node->restype);
        if (node->restype == RTSTR || kind == kKoDbTypeText) {
            // Cleared before the copy, so that a text that is null or could not be copied does not
            // leave the source's pointer in the new item.
            item->resval.rstring = nullptr;
            if (node->resval.rstring)
                (void)koutNewString(node->resval.rstring, item->resval.rstring);
        } else if (kind == kKoDbTypeBinaryChunk) {
            item->resval.rbinary.buf = nullptr;
            if (node->resval.rbinary.clen > 0 && node->resval.rbinary.buf) {
                item->resval.rbinary.buf = static_cast<char*>(std::malloc(node->resval.rbinary.clen));
                // If the buffer cannot be allocated, the length drops to zero so that the item
                // does not promise bytes it lacks, and the copy goes on.
                if (item->resval.rbinary.buf)
                    std::memcpy(item->resval.rbinary.buf, node->resval.rbinary.buf, node->resval.rbinary.clen);
                else
                    item->resval.rbinary.clen = 0;
            }
        }
        (head ? tail->rbnext : head) = item;
        tail = item;
    }
    return head;
}

// Compares pairwise, so order counts. Two null chains are equal.
bool chainsEqual(const resbuf* a, const resbuf* b)
{
    for (; a && b; a = a->rbnext, b = b->rbnext)
        if (!sameItem(*a, *b))
            return false;
    // The loop stops when either chain runs out. A chain of two items against one of three reaches
    // this point with one side left over and is unequal.
    return a == nullptr && b == nullptr;
}

} // namespace kodb

// The implementation object.

KoImpValue::KoImpValue(KoValue* owner, KoValue::DataType type) : owner(owner), dataType(type) {}

// The chain is a raw pointer and has to be released by hand; the text and the byte block would
// free themselves.
KoImpValue::~KoImpValue()
{
    freeStorage();
}

// Gives the size of the datum in bytes, which isEqualTo uses as a quick first test. A text counts
// two bytes per unit and its terminator, so "abc" gives 8, while a null text gives 0. Integers and
// reals live outside the byte block and report its size, 0.
std::uint32_t KoImpValue::size() const
{
    if (isText())
        return (flags & kNull) ? 0 : static_cast<std::uint32_t>(2 * (text.size() + 1));
    if (dataType == KoValue::kTypeResbuf)
        return chain ? kChainSize : 0;
    return static_cast<std::uint32_t>(bytes.size());
}

// Empties the storage of every type but leaves type, flags, unit and format alone. A caller that
// wants a null value must set the null flag itself. The chain pointer is cleared so that the
// destructor does not release the chain a second time.
void KoImpValue::freeStorage()
{
    text.clear();
    bytes.clear();
    if (chain) {
        koutRelRb(chain);
        chain = nullptr;
    }
    longValue = 0;
    doubleValue = 0.0;
}

// Leaves a null value of the given type. The flags are assigned rather than combined, so the
// cached-text mark goes as well.
void KoImpValue::reset(KoValue::DataType type)
{
    freeStorage();
    dataType = type;
    unitType = KoValue::kUnitNone;
    flags = kNull | kFormatNotSet;
    format.setEmpty();
    formattedTextCache.setEmpty();
}

// The mark and the text go together. formattedText returns the cache even when formatting fails,
// so text left here would show an outdated datum.
void KoImpValue::dropCachedText()
{
    flags &= ~kCachedTextValid;
    formattedTextCache.setEmpty();
}

// The setters use this when the type changes, and it costs the value its unit and format. Putting
// 7 into a value that holds the integer 5 skips it and keeps the format; putting 7 into one that
// holds a real does not.
void KoImpValue::becomeFresh(KoValue::DataType type)
{
    reset(type);
}

// Has to follow becomeFresh, which sets the null flag again.
void KoImpValue::markSet()
{
    flags &= ~kNull;
    dropCachedText();
}

// The owner is deliberately not copied: it must stay the KoValue that holds this object, because
// formattedText hands it to the formatter.
void KoImpValue::copyFrom(const KoImpValue& other)
{
    // Copying onto itself would otherwise free the storage before reading from it.
    if (&other == this)
        return;
    freeStorage();
    dataType = other.dataType;
    longValue = other.longValue;
    doubleValue = other.doubleValue;
    text = other.text;
    bytes = other.bytes;
    // Each object releases its own chain, so the two must not share one.
    chain = kodb::copyChain(other.chain);
    flags = other.flags;
    unitType = other.unitType;
    format = other.format;
    formattedTextCache = other.formattedTextCache;
}

// The cached-text mark says nothing about the datum, so it takes no part: a value that has been shown once stays
// equal to its copy.
bool KoImpValue::isEqualTo(const KoImpValue& other) const
{
    if (&other == this)
        return true;
    if (dataType != other.dataType || size() != other.size())
        return false;
    bool same = true;
    if (dataType != KoValue::kTypeNone) {
        // Nullness is settled before the datum: two null values agree without a look at their
        // storage.
        if (flags & kNull)
            same = (other.flags & kNull) != 0;
        else if (other.flags & kNull)
            same = false;
        else if (dataType == KoValue::kTypeLong)
            same = longValue == other.longValue;
        else if (dataType == KoValue::kTypeDouble) {
            // Reals match within an absolute tolerance of one millionth: 1.0 equals 1.0000005 but
            // not 1.000002. A NaN matches no number, itself included, unless both sides are the
            // same object.
            const double d = doubleValue - other.doubleValue;
            same = d > -1e-6 && d < 1e-6;
        } else if (isText())
            same = text == other.text;
        else if (dataType == KoValue::kTypeResbuf)
            same = kodb::chainsEqual(chain, other.chain);
        else
            same = bytes == other.bytes;
    }
    // An unset format and one set to the empty text differ here, through kFormatNotSet, although
    // the format strings compare equal.
    if ((flags & ~kCachedTextValid) != (other.flags & ~kCachedTextValid))
        return false;
    if (format.compare(other.format) != 0)
        return false;
    return same;
}

// A null text is refused and leaves the earlier cache in place.
bool KoImpValue::setCachedText(const char16_t* cached)
{
    if (!cached)
        return false;
    formattedTextCache = cached;
    flags |= kCachedTextValid;
    return true;
}

// Unlike formattedText this does not format on demand; null means that there is no valid cached
// text.
const char16_t* KoImpValue::cachedText() const
{
    return (flags & kCachedTextValid) ? formattedTextCache.kwszPtr() : nullptr;
}

// Formats at most once per change of the value. The option has an effect only when no valid text
// is cached. The pointer belongs to the cache, so it must not be kept across a change of the
// value.
const char16_t* KoImpValue::formattedText(std::uint32_t option)
{
    if (flags & kCachedTextValid)
        return formattedTextCache.kwszPtr();
    KoString out;
    // When formatting fails the mark stays off, so the next call tries again, and the cache is
    // returned as it stands.
    if (KoFormatter::format(*owner, format.kwszPtr(), option != 0, nullptr, out))
        setCachedText(out.kwszPtr());
    return formattedTextCache.kwszPtr();
}

// Turns a null value into the zero of its type. The writers of the older file layout call it on a
// copy, because that layout cannot express null. Unit and format stay as they are.
void KoImpValue::setZeroValue()
{
    switch (dataType) {
    case KoValue::kTypeLong: longValue = 0; break;
    case KoValue::kTypeDouble: doubleValue = 0.0; break;
    case KoValue::kTypeString:
    case KoValue::kTypeGeneral: text.clear(); break;
    case KoValue::kTypeDate: {
        // The zero date is time value 0 in local time; the fixed date in January 1970 serves only
        // when that conversion fails.
        SystemTime date;
        if (!kodb::dateOfTimeValue(0, date))
            date = SystemTime{1970, 1, 4, 1, 0, 0, 0, 0};
        storeBytes(bytes, &date, 1);
        break;
    }
    case KoValue::kTypePoint2d: {
        const double zero[2] = {0.0, 0.0};
        storeBytes(bytes, zero, 2);
        break;
    }
    case KoValue::kTypePoint3d: {
        const double zero[3] = {0.0, 0.0, 0.0};
        storeBytes(bytes, zero, 3);
        break;
    }
    case KoValue::kTypeObjectId: {
        const std::uint64_t none = 0;
        storeBytes(bytes, &none, 1);
        break;
    }
    // One zero byte rather than none, since an empty buffer counts as no datum: the setter refuses
    // a count of 0, and so does the binary reader.
    case KoValue::kTypeBuffer: bytes.assign(1, 0); break;
    case KoValue::kTypeColor: {
        const KoCmColor color;
        std::uint32_t n = 0;
        // The first call, without a buffer, only asks for the size; the second fills the block. If
        // that one fails, the block is emptied so that no half-written colour remains.
        if (color.serializeOut(nullptr, &n, kColorFormatVersion) == Tarn::eOk && n > 0) {
            bytes.resize(n);
            if (color.serializeOut(bytes.data(), &n, kColorFormatVersion) != Tarn::eOk)
                bytes.clear();
        }
        break;
    }
    // A value without a type and a chain get no datum here, yet they lose their null mark like the
    // rest.
    default: break;
    }
    markSet();
}

// The public class forwards.

KORX_CONS_DEFINE_MEMBERS(KoValue, KoRxObject);

KoValue::KoValue() : mImp(new KoImpValue(this)) {}
KoValue::KoValue(DataType type) : mImp(new KoImpValue(this, type)) {}
// The new implementation object is created for this value, and only the content is taken over, so
// the copy formats itself and not its source.
KoValue::KoValue(const KoValue& other) : KoRxObject(), mImp(new KoImpValue(this))
{
    mImp->copyFrom(*other.mImp);
}
// The converting constructors start from an empty value and call the matching setter. Its answer
// is dropped, so refused input such as a null text leaves the empty value.
KoValue::KoValue(const char16_t* text) : KoValue()
{
    set(text);
}
KoValue::KoValue(std::int32_t value) : KoValue()
{
    set(value);
}
KoValue::KoValue(double value) : KoValue()
{
    set(value);
}
KoValue::KoValue(double x, double y) : KoValue()
{
    set(x, y);
}
KoValue::KoValue(double x, double y, double z) : KoValue()
{
    set(x, y, z);
}
KoValue::KoValue(const KoGePoint2d& point) : KoValue()
{
    set(point);
}
KoValue::KoValue(const KoGePoint3d& point) : KoValue()
{
    set(point);
}
KoValue::KoValue(const SystemTime& date) : KoValue()
{
    set(date);
}
KoValue::KoValue(std::int64_t timeValue) : KoValue()
{
    set(timeValue);
}
KoValue::KoValue(const KoDbObjectId& id) : KoValue()
{
    set(id);
}
KoValue::KoValue(const KoCmColor& color) : KoValue()
{
    set(color);
}
KoValue::KoValue(const void* data, std::uint32_t count) : KoValue()
{
    set(data, count);
}
KoValue::KoValue(const kodb::platform::Variant& variant) : KoValue()
{
    set(variant);
}
KoValue::KoValue(const resbuf& item) : KoValue()
{
    set(item);
}

KoValue::~KoValue()
{
    delete mImp;
}

KoValue& KoValue::operator=(const KoValue& other)
{
    mImp->copyFrom(*other.mImp);
    return *this;
}

// Null or an object of another class gives eWrongObjectType and leaves this value unchanged.
Tarn::ErrorStatus KoValue::copyFrom(const KoRxObject* other)
{
    const auto* value = dynamic_cast<const KoValue*>(other);
    if (!value)
        return Tarn::eWrongObjectType;
    mImp->copyFrom(*value->mImp);
    return Tarn::eOk;
}

bool KoValue::isEqualTo(const KoRxObject* other) const
{
    const auto* value = dynamic_cast<const KoValue*>(other);
    return value && mImp->isEqualTo(*value->mImp);
}

bool KoValue::reset()
{
    mImp->reset(kTypeNone);
    return true;
}

// The type stays although there is no datum yet. This matters for kTypeGeneral, which a later set
// of a plain text preserves.
bool KoValue::reset(DataType type)
{
    mImp->reset(type);
    return true;
}

// Clears only the datum and the cached text; type, unit and format survive, unlike with reset.
bool KoValue::resetValue()
{
    mImp->freeStorage();
    mImp->dropCachedText();
    mImp->flags |= KoImpValue::kNull;
    return true;
}

bool KoValue::isValid() const
{
    return mImp->isValid();
}

KoValue::DataType KoValue::dataType() const
{
    return mImp->dataType;
}

KoValue::UnitType KoValue::unitType() const
{
    return mImp->unitType;
}

// Changing the unit can change the format, so the formatter is asked to rewrite the format string
// from the old pair of type and unit to the new one.
bool KoValue::setUnitType(UnitType unit)
{
    // Must be taken before the unit changes, as the formatter needs both states.
    const KoDataType before{mImp->dataType, mImp->unitType};
    mImp->unitType = static_cast<UnitType>(unit & kodb::admissibleUnits(mImp->dataType));
    const KoDataType after{mImp->dataType, mImp->unitType};
    KoString result;
    const bool updated = KoFormatter::updateFormat(after, before, 0, this, mImp->format.kwszPtr(), nullptr, nullptr,
                                                   nullptr, nullptr, nullptr, nullptr, kPreserveMtextFormat, result);
    // An empty result means "no format" only if none was set before; a format deliberately set to
    // the empty text stays set. A failed update drops the format.
    if (!updated || (result.isEmpty() && (mImp->flags & KoImpValue::kFormatNotSet))) {
        mImp->format.setEmpty();
        mImp->flags |= KoImpValue::kFormatNotSet;
    } else {
        mImp->format = result;
        mImp->flags &= ~KoImpValue::kFormatNotSet;
    }
    mImp->dropCachedText();
    return true;
}

const char16_t* KoValue::getFormat() const
{
    return mImp->format.kwszPtr();
}

// Null removes the format, while an empty text is stored and counts as set. emptyStringValue
// relies on that difference.
bool KoValue::setFormat(const char16_t* format)
{
    if (format) {
        mImp->format = format;
        mImp->flags &= ~KoImpValue::kFormatNotSet;
    } else {
        mImp->format.setEmpty();
        mImp->flags |= KoImpValue::kFormatNotSet;
    }
    mImp->dropCachedText();
    return true;
}

bool KoValue::set(const KoValue& other)
{
    mImp->copyFrom(*other.mImp);
    return true;
}

// Keeps kTypeGeneral and otherwise turns the value into a string. The text is not parsed: giving
// "12" to an integer value makes it the string "12".
bool KoValue::set(const char16_t* text)
{
    if (!text)
        return false;
    return set(mImp->dataType == kTypeGeneral ? kTypeGeneral : kTypeString, text);
}

bool KoValue::set(DataType type, const char16_t* text)
{
    if ((type != kTypeString && type != kTypeGeneral) || !text)
        return false;
    std::u16string copy = text; // the text may be this value's own
    // Called even when the type stays the same, so a new text always starts without unit and
    // format, unlike a new number.
    mImp->becomeFresh(type);
    mImp->text = std::move(copy);
    mImp->markSet();
    return true;
}

bool KoValue::set(std::int32_t value)
{
    // A value that already is an integer keeps its unit and format; only another type starts
    // afresh.
    if (mImp->dataType != kTypeLong)
        mImp->becomeFresh(kTypeLong);
    mImp->longValue = value;
    mImp->markSet();
    return true;
}

bool KoValue::set(double value)
{
    if (mImp->dataType != kTypeDouble)
        mImp->becomeFresh(kTypeDouble);
    mImp->doubleValue = value;
    mImp->markSet();
    return true;
}

bool KoValue::set(double x, double y)
{
    // A point that already has its storage keeps unit and format. The reset has to come before the
    // bytes are written, since it clears them.
    if (mImp->dataType != kTypePoint2d || !mImp->hasStorage())
        mImp->becomeFresh(kTypePoint2d);
    const double xy[2] = {x, y};
    storeBytes(mImp->bytes, xy, 2);
    mImp->markSet();
    return true;
}

bool KoValue::set(double x, double y, double z)
{
    if (mImp->dataType != kTypePoint3d || !mImp->hasStorage())
        mImp->becomeFresh(kTypePoint3d);
    const double xyz[3] = {x, y, z};
    storeBytes(mImp->bytes, xyz, 3);
    mImp->markSet();
    return true;
}

bool KoValue::set(const KoGePoint2d& point)
{
    return set(point.x, point.y);
}

bool KoValue::set(const KoGePoint3d& point)
{
    return set(point.x, point.y, point.z);
}

bool KoValue::set(const SystemTime& date)
{
    // Copied first, in case the reference leads into the storage that becomeFresh is about to
    // clear.
    const SystemTime copy = date;
    mImp->becomeFresh(kTypeDate);
    storeBytes(mImp->bytes, &copy, 1);
    mImp->markSet();
    return true;
}

// Stores a date, not an integer. A time value that cannot be converted leaves the value unchanged.
bool KoValue::set(const std::int64_t& timeValue)
{
    SystemTime date;
    if (!kodb::dateOfTimeValue(timeValue, date))
        return false;
    return set(date);
}

bool KoValue::set(const KoDbObjectId& id)
{
    const std::uint64_t number = id.asValue();
    mImp->becomeFresh(kTypeObjectId);
    storeBytes(mImp->bytes, &number, 1);
    mImp->markSet();
    return true;
}

// Empty input is not ignored: it answers false and also turns the value into a null one without a
// type.
bool KoValue::set(const void* data, std::uint32_t count)
{
    if (count == 0 || !data) {
        mImp->becomeFresh(kTypeNone);
        return false;
    }
    // The data may be this value's own bytes, so they are copied before the storage is freed.
    std::vector<std::uint8_t> copy(static_cast<const std::uint8_t*>(data),
                                   static_cast<const std::uint8_t*>(data) + count);
    mImp->becomeFresh(kTypeBuffer);
    mImp->bytes = std::move(copy);
    mImp->markSet();
    return true;
}

// The colour is serialised into a local block first, so a failure at either step leaves the old
// value intact.
bool KoValue::set(const KoCmColor& color)
{
    std::uint32_t n = 0;
    if (color.serializeOut(nullptr, &n, kColorFormatVersion) != Tarn::eOk || n < 1)
        return false;
    std::vector<std::uint8_t> block(n);
    if (color.serializeOut(block.data(), &n, kColorFormatVersion) != Tarn::eOk)
        return false;
    // The second call reports its count in n as well, and the block follows it.
    block.resize(n);
    mImp->becomeFresh(kTypeColor);
    mImp->bytes = std::move(block);
    mImp->markSet();
    return true;
}

// A simple result type becomes the matching typed value; anything else is kept as a chain, which
// takes in the items linked behind this one too.
bool KoValue::set(const resbuf& item)
{
    // A type below the result types is taken as its offset from them: 1 for RTREAL, and so on.
    constexpr std::int32_t kResultTypeBase = RTREAL - 1;
    const std::int32_t type = item.restype >= kResultTypeBase ? item.restype : item.restype + kResultTypeBase;
    switch (type) {
    case RTREAL:
    // An angle is kept as a plain real, so reading the value back as an item gives RTREAL.
    case RTANG: return set(item.resval.rreal);
    case RTPOINT: return set(item.resval.rpoint[0], item.resval.rpoint[1]);
    case RTSHORT: return set(static_cast<std::int32_t>(item.resval.rint));
    case RTSTR: return set(item.resval.rstring ? item.resval.rstring : u"");
    case RT3DPOINT: return set(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
    case RTLONG: return set(item.resval.rlong);
    default: break;
    }
    // Copied before the reset, because the item may be part of the chain this value is about to
    // release.
    resbuf* copy = kodb::copyChain(&item);
    mImp->becomeFresh(kTypeResbuf);
    mImp->chain = copy;
    if (copy)
        mImp->markSet();
    return true;
}

// The assignment operators drop the setter's answer, so a refused input such as a null text leaves
// the old value without notice.
KoValue& KoValue::operator=(const char16_t* text)
{
    set(text);
    return *this;
}
KoValue& KoValue::operator=(std::int32_t value)
{
    set(value);
    return *this;
}
KoValue& KoValue::operator=(double value)
{
    set(value);
    return *this;
}
KoValue& KoValue::operator=(const KoGePoint2d& point)
{
    set(point);
    return *this;
}
KoValue& KoValue::operator=(const KoGePoint3d& point)
{
    set(point);
    return *this;
}
KoValue& KoValue::operator=(const SystemTime& date)
{
    set(date);
    return *this;
}
KoValue& KoValue::operator=(std::int64_t timeValue)
{
    set(timeValue);
    return *this;
}
KoValue& KoValue::operator=(const KoDbObjectId& id)
{
    set(id);
    return *this;
}
KoValue& KoValue::operator=(const KoCmColor& color)
{
    set(color);
    return *this;
}
KoValue& KoValue::operator=(const resbuf& item)
{
    set(item);
    return *this;
}

// Only an integer value answers; a real is not rounded. The output is zeroed first, so a failure
// leaves 0 there.
bool KoValue::get(std::int32_t& value) const
{
    value = 0;
    if (!isValid() || mImp->dataType != kTypeLong)
        return false;
    value = mImp->longValue;
    return true;
}

bool KoValue::get(double& value) const
{
    value = 0.0;
    if (!isValid() || mImp->dataType != kTypeDouble)
        return false;
    value = mImp->doubleValue;
    return true;
}

bool KoValue::get(double& x, double& y) const
{
    x = y = 0.0;
    if (!isValid() || mImp->dataType != kTypePoint2d)
        return false;
    x = loadAt<double>(mImp->bytes, 0);
    y = loadAt<double>(mImp->bytes, 1);
    return true;
}

bool KoValue::get(double& x, double& y, double& z) const
{
    x = y = z = 0.0;
    if (!isValid() || mImp->dataType != kTypePoint3d)
        return false;
    x = loadAt<double>(mImp->bytes, 0);
    y = loadAt<double>(mImp->bytes, 1);
    z = loadAt<double>(mImp->bytes, 2);
    return true;
}

bool KoValue::get(KoGePoint2d& point) const
{
    double x = 0.0;
    double y = 0.0;
    if (!get(x, y))
        return false;
    point.set(x, y);
    return true;
}

bool KoValue::get(KoGePoint3d& point) const
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    if (!get(x, y, z))
        return false;
    point.set(x, y, z);
    return true;
}

// Leaves the caller's date untouched on failure, unlike the numeric getters, which zero their
// output.
bool KoValue::get(SystemTime& date) const
{
    if (!isValid() || mImp->dataType != kTypeDate || mImp->bytes.size() < sizeof(SystemTime))
        return false;
    date = loadAt<SystemTime>(mImp->bytes, 0);
    return true;
}

// Goes through the stored date, so its milliseconds are lost.
bool KoValue::get(std::int64_t& timeValue) const
{
    timeValue = 0;
    SystemTime date;
    if (!get(date))
        return false;
    timeValue = kodb::timeValueOfDate(date);
    return true;
}

bool KoValue::get(KoDbObjectId& id) const
{
    id = KoDbObjectId();
    if (!isValid() || mImp->dataType != kTypeObjectId)
        return false;
    id = KoDbObjectId::fromCheckedValue(loadAt<std::uint64_t>(mImp->bytes, 0));
    return true;
}

// Gives a copy that the caller must release with std::free.
bool KoValue::get(void*& data, std::uint32_t& count) const
{
    data = nullptr;
    count = 0;
    if (!isValid() || mImp->dataType != kTypeBuffer || mImp->bytes.empty())
        return false;
    data = std::malloc(mImp->bytes.size());
    if (!data)
        return false;
    std::memcpy(data, mImp->bytes.data(), mImp->bytes.size());
    count = static_cast<std::uint32_t>(mImp->bytes.size());
    return true;
}

// The pointer leads into this value's own string and ends with the next change of it. On failure
// it is an empty text, not null.
bool KoValue::get(const char16_t*& text) const
{
    text = u"";
    if (!isValid() || !mImp->isText())
        return false;
    text = mImp->text.c_str();
    return true;
}

// Gives a copy that the caller owns. A null text value answers false and still hands out an
// allocated empty text, so the caller has to release whatever is not null, whatever the answer.
bool KoValue::get(char16_t*& text) const
{
    text = nullptr;
    if (!mImp->isText())
        return false;
    if (!isValid()) {
        (void)koutNewString(u"", text);
        return false;
    }
    return koutNewString(mImp->text.c_str(), text) == Tarn::eOk;
}

bool KoValue::get(KoCmColor& color) const
{
    if (!isValid() || mImp->dataType != kTypeColor || mImp->bytes.empty())
        return false;
    std::uint32_t n = static_cast<std::uint32_t>(mImp->bytes.size());
    return color.serializeIn(mImp->bytes.data(), &n) == Tarn::eOk;
}

// Builds a new item or chain that the caller owns. For a null value the output is null and the
// answer false.
bool KoValue::get(resbuf** out) const
{
    if (!out)
        return false;
    *out = nullptr;
    if (!isValid())
        return false;
    resbuf* item = nullptr;
    switch (mImp->dataType) {
    case kTypeNone: item = koutNewRb(RTNIL); break;
    case kTypeLong:
        if ((item = koutNewRb(RTLONG)))
            item->resval.rlong = mImp->longValue;
        break;
    case kTypeDouble:
        if ((item = koutNewRb(RTREAL)))
            item->resval.rreal = mImp->doubleValue;
        break;
    case kTypeString:
    case kTypeGeneral:
        // An item whose text cannot be copied is released, so the caller does not get a string
        // item without its string.
        if ((item = koutNewRb(RTSTR)) && koutNewString(mImp->text.c_str(), item->resval.rstring) != Tarn::eOk) {
            koutRelRb(item);
            item = nullptr;
        }
        break;
    case kTypePoint2d:
        if ((item = koutNewRb(RTPOINT))) {
            item->resval.rpoint[0] = loadAt<double>(mImp->bytes, 0);
            item->resval.rpoint[1] = loadAt<double>(mImp->bytes, 1);
            // The item has room for three coordinates, so the unused one gets a defined value.
            item->resval.rpoint[2] = 0.0;
        }
        break;
    case kTypePoint3d:
        if ((item = koutNewRb(RT3DPOINT)))
            for (int i = 0; i < 3; ++i)
                item->resval.rpoint[i] = loadAt<double>(mImp->bytes, i);
        break;
    case kTypeResbuf: item = kodb::copyChain(mImp->chain); break;
    default: return false; // dates, ids, buffers and colours have no chain form
    }
    *out = item;
    return item != nullptr;
}

// The conversion operators cannot report a mismatch: a value of another type gives zero or an
// empty result, just like a stored zero. Call get where the difference matters.
KoValue::operator std::int32_t() const
{
    std::int32_t v = 0;
    (void)get(v);
    return v;
}
KoValue::operator double() const
{
    double v = 0.0;
    (void)get(v);
    return v;
}
KoValue::operator std::int64_t() const
{
    std::int64_t v = 0;
    (void)get(v);
    return v;
}
KoValue::operator KoDbObjectId() const
{
    KoDbObjectId id;
    (void)get(id);
    return id;
}
KoValue::operator KoGePoint2d() const
{
    KoGePoint2d p(0.0, 0.0);
    (void)get(p);
    return p;
}
KoValue::operator KoGePoint3d() const
{
    KoGePoint3d p(0.0, 0.0, 0.0);
    (void)get(p);
    return p;
}
KoValue::operator const char16_t*() const
{
    const char16_t* text = u"";
    (void)get(text);
    return text;
}

// Although const, the first call after a change fills the cache, so calls on one value from
// several threads need a lock.
const char16_t* KoValue::format() const
{
    return mImp->formattedText(0);
}

bool KoValue::format(char16_t*& text) const
{
    const char16_t* cached = format();
    // Counts the terminator as well: "abc" takes 4 units, 8 bytes. The caller releases the copy
    // with std::free.
    const std::size_t n = std::char_traits<char16_t>::length(cached) + 1;
    text = static_cast<char16_t*>(std::malloc(n * sizeof(char16_t)));
    if (!text)
        return false;
    std::memcpy(text, cached, n * sizeof(char16_t));
    return true;
}

// Uses the given format for this call only; neither the value's own format nor its cached text
// changes.
KoString KoValue::format(const char16_t* fmt) const
{
    KoString out;
    (void)KoFormatter::format(*this, fmt, out);
    return out;
}

bool KoValue::format(const char16_t* fmt, char16_t*& text) const
{
    return KoFormatter::format(*this, fmt, text);
}

KoString KoValue::format(const char16_t* fmt, FormatOption option) const
{
    KoString out;
    (void)KoFormatter::format(*this, fmt, option, out);
    return out;
}

KoString KoValue::format(FormatOption option) const
{
    KoString out;
    (void)KoFormatter::format(*this, mImp->format.kwszPtr(), option, out);
    return out;
}

// One shared object, built on the first call and alive until the program ends, so callers may keep
// the reference. Its format is set to the empty text, which makes it differ from a string value
// whose format was never set.
const KoValue& emptyStringValue()
{
    static const KoValue value = [] {
        KoValue v(KoValue::kTypeString);
        v.setFormat(u"");
        return v;
    }();
    return value;
}
