#pragma once

#include <kodb/fields/values/value.h>
#include <kodb/foundation/strings/ko_string.h>

#include <cstdint>
#include <string>
#include <vector>

struct resbuf;

/// The state of a KoValue. Integers and reals live inline; every other datum in owned storage whose byte count
/// `size` reports, 0 exactly when there is none.
class KoImpValue
{
public:
    static constexpr std::uint32_t kNull = 1;
    static constexpr std::uint32_t kFormatNotSet = 2;
    static constexpr std::uint32_t kCachedTextValid = 4;

    explicit KoImpValue(KoValue* owner, KoValue::DataType type = KoValue::kTypeNone);
    ~KoImpValue();
    KoImpValue(const KoImpValue&) = delete;
    KoImpValue& operator=(const KoImpValue&) = delete;

    void copyFrom(const KoImpValue& other);
    bool isEqualTo(const KoImpValue& other) const;

    void freeStorage();
    void reset(KoValue::DataType type);
    /// Drops the cached text and clears its flag.
    void dropCachedText();
    /// Makes the value a fresh one of the type, ready to be given a datum: storage freed, format and unit lost.
    void becomeFresh(KoValue::DataType type);
    /// The last step of every successful setter.
    void markSet();

    bool isValid() const { return dataType != KoValue::kTypeNone && (flags & kNull) == 0; }
    bool isText() const { return dataType == KoValue::kTypeString || dataType == KoValue::kTypeGeneral; }
    bool hasStorage() const { return size() != 0; }
    std::uint32_t size() const;

    bool setCachedText(const char16_t* text);
    const char16_t* cachedText() const;

    /// The cached text, formatting with the value's own format when it is stale.
    const char16_t* formattedText(std::uint32_t option);

    /// The zero of the data type, for formats that cannot keep a null value.
    void setZeroValue();

    /// Through result-buffer chains; used by conversions and by the older table formats.
    bool convertResbufValue(KoValue::DataType type);
    Tarn::ErrorStatus appendToResbufList(resbuf*& head, resbuf*& tail) const;
    /// Stops with eInvalidInput, the value reset, when an item has not the kind its place asks for.
    Tarn::ErrorStatus readFromResbufList(const resbuf*& cursor);

    KoValue* owner;
    KoValue::DataType dataType = KoValue::kTypeNone;
    std::int32_t longValue = 0;
    double doubleValue = 0.0;
    std::u16string text;             ///< strings and general values
    std::vector<std::uint8_t> bytes; ///< dates, points, ids, buffers and colours
    resbuf* chain = nullptr;         ///< kTypeResbuf
    std::uint32_t flags = kNull | kFormatNotSet;
    KoValue::UnitType unitType = KoValue::kUnitNone;
    KoString format;
    KoString formattedTextCache;
};

namespace kodb {

/// The admissible units of a data type: all six for integers and reals, none for the others.
std::uint32_t admissibleUnits(KoValue::DataType type);

/// Dates and time values, local time; 0 for dates before 1970 (31 December 1969 excepted) or out of range.
std::int64_t timeValueOfDate(const kodb::platform::SystemTime& date);
bool dateOfTimeValue(std::int64_t timeValue, kodb::platform::SystemTime& date);

/// A copy of a whole chain with its texts and chunks; null for null.
resbuf* copyChain(const resbuf* chain);

/// Readers that take one item from a chain while a value is rebuilt from it: eNullObjectPointer, writing nothing,
/// at the chain's end; otherwise the item's first coordinates or first pointer-sized word, and the cursor moves on.
Tarn::ErrorStatus nextPoint3d(const resbuf*& cursor, double (&point)[3]);
Tarn::ErrorStatus nextPoint2d(const resbuf*& cursor, double (&point)[2]);
Tarn::ErrorStatus nextPointer(const resbuf*& cursor, std::uint64_t& word);

/// Chains equal item by item, texts and chunks by content.
bool chainsEqual(const resbuf* a, const resbuf* b);

} // namespace kodb
