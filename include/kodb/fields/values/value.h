#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>
#include <kodb/platform/interop/system_time.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>

class KoCmColor;
class KoDbEvalVariant;
class KoDbZsfFiler;
class KoDbZtxFiler;
class KoGePoint2d;
class KoGePoint3d;
class KoImpValue;
class KoString;
struct resbuf;

namespace kodb::platform {
struct Variant;
}

/// One typed datum with the unit type of a number, the format string that says how it is shown and the text it
/// was last shown as. Table cells, fields, data links and custom data keep their values as KoValue.
///
/// Setters return true when they stored the value and false, changing nothing, otherwise. A setter of another
/// data type starts from an empty value, so format and unit type are lost; integers, reals and points of the same
/// type are written in place and keep them. Getters return true for a valid value of their own data type and never
/// convert between types; on failure they give the output their comment names.
class KODB_API KoValue : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoValue);

public:
    /// Data types; the numbers are stored in files.
    enum DataType : std::uint32_t {
        kTypeNone = 0,
        kTypeLong = 1,
        kTypeDouble = 2,
        kTypeString = 4,
        kTypeDate = 8,
        kTypePoint2d = 16,
        kTypePoint3d = 32,
        kTypeObjectId = 64,
        kTypeBuffer = 128,
        kTypeResbuf = 256,
        kTypeGeneral = 512, ///< text whose data type is not settled; handled like kTypeString
        kTypeColor = 1024,
    };

    /// Unit types of integers and reals; stored in files.
    enum UnitType : std::uint32_t {
        kUnitNone = 0,
        kUnitDistance = 1,
        kUnitAngle = 2,
        kUnitArea = 4,
        kUnitVolume = 8,
        kUnitCurrency = 16,
        kUnitPercentage = 32,
    };

    /// How formatting under an option differs from plain formatting.
    enum FormatOption : std::uint32_t {
        kFormatDefault = 0,
        kEditableText = 1,      ///< full-precision presets, system separators written out, points not bracketed
        kExpressionOperand = 2, ///< the MText prefix of the format is not kept
        kFullPrecision = 4,     ///< 24 significant digits where no preset applies
        kPlainText = 8,         ///< MText codes stripped from the result
    };

    /// Options of parsing, handed on to the format update.
    enum ParseOption : std::uint32_t {
        kParseDefault = 0,
        kSetDefaultFormat = 1,       ///< build a fresh default format for the type that was read
        kPreserveMtextFormat = 2,    ///< keep the MText prefix code of the old format
        kConvertTextToValue = 4,     ///< table cells: a text is converted to the cell's data type
        kChangeDataType = 8,         ///< table cells: the conversion may choose the data type
        kParseTextForFieldCode = 16, ///< table cells: a text starting with "=" is a formula, one with codes a field
    };

    KoValue();
    explicit KoValue(DataType type);
    KoValue(const KoValue& other);
    explicit KoValue(const char16_t* text);
    explicit KoValue(std::int32_t value);
    explicit KoValue(double value);
    KoValue(double x, double y);
    KoValue(double x, double y, double z);
    explicit KoValue(const KoGePoint2d& point);
    explicit KoValue(const KoGePoint3d& point);
    explicit KoValue(const kodb::platform::SystemTime& date);
    explicit KoValue(std::int64_t timeValue);
    explicit KoValue(const KoDbObjectId& id);
    explicit KoValue(const KoCmColor& color);
    KoValue(const void* data, std::uint32_t count);
    explicit KoValue(const kodb::platform::Variant& variant);
    explicit KoValue(const resbuf& item);
    explicit KoValue(const KoDbEvalVariant& value);
    ~KoValue() override;

    KoValue& operator=(const KoValue& other);

    /// An evaluation variant of type 1 (string), 10 or 11 (points), 40 (real), 70 or 90 (integers, both kept as
    /// kTypeLong); false, changing nothing, for any other type.
    bool set(const KoDbEvalVariant& value);
    /// The variant of a number, text or point; the empty variant for kTypeNone; false for a value that is not
    /// valid and for dates, ids, buffers, chains and colours.
    bool get(KoDbEvalVariant& value) const;

    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    /// Equal data types and values (reals within 1e-6, chains item by item), null marks and formats. The unit type
    /// and the cached text are not compared.
    bool isEqualTo(const KoRxObject* other) const override;
    bool operator==(const KoValue& other) const { return isEqualTo(&other); }
    bool operator!=(const KoValue& other) const { return !isEqualTo(&other); }

    /// Frees the datum; type kTypeNone (or `type`), unit none, no format. Returns true.
    bool reset();
    bool reset(DataType type);
    /// Frees the datum and the cached text and marks the value null, keeping type, unit type and format.
    bool resetValue();
    /// A data type other than none and a datum present.
    bool isValid() const;
    DataType dataType() const;
    UnitType unitType() const;
    /// Keeps only the units the data type admits (any for integers and reals, none otherwise) and brings the
    /// format in line. Returns true.
    bool setUnitType(UnitType unit);
    /// The format string, never null.
    const char16_t* getFormat() const;
    /// A null format clears it and marks it as not set. Returns true.
    bool setFormat(const char16_t* format);

    /// Becomes a copy of the other value, its type, data and format; always true.
    bool set(const KoValue& other);
    /// Keeps kTypeGeneral, else stores kTypeString; false for null.
    bool set(const char16_t* text);
    /// `type` must be kTypeString or kTypeGeneral and the text not null.
    bool set(DataType type, const char16_t* text);
    bool set(std::int32_t value);
    bool set(double value);
    bool set(double x, double y);
    bool set(double x, double y, double z);
    bool set(const KoGePoint2d& point);
    bool set(const KoGePoint3d& point);
    bool set(const kodb::platform::SystemTime& date);
    /// A date from seconds since the start of 1970, universal time, shown as local date and time.
    bool set(const std::int64_t& timeValue);
    bool set(const KoDbObjectId& id);
    /// A copy of the bytes; a count of 0 leaves the value reset and returns false.
    bool set(const void* data, std::uint32_t count);
    bool set(const KoCmColor& color);
    /// False for the automation types that isValidDataType refuses.
    bool set(const kodb::platform::Variant& variant);
    /// Numbers, points and strings of the interface codes (and the same less 5000) become those types; any other
    /// item makes a kTypeResbuf value holding a copy of the chain that starts at it.
    bool set(const resbuf& item);

    KoValue& operator=(const char16_t* text);
    KoValue& operator=(std::int32_t value);
    KoValue& operator=(double value);
    KoValue& operator=(const KoGePoint2d& point);
    KoValue& operator=(const KoGePoint3d& point);
    KoValue& operator=(const kodb::platform::SystemTime& date);
    KoValue& operator=(std::int64_t timeValue);
    KoValue& operator=(const KoDbObjectId& id);
    KoValue& operator=(const KoCmColor& color);
    KoValue& operator=(const resbuf& item);

    bool get(std::int32_t& value) const;  ///< 0 on failure
    bool get(double& value) const;        ///< 0.0 on failure
    bool get(double& x, double& y) const; ///< 0, 0 on failure
    bool get(double& x, double& y, double& z) const;
    bool get(KoGePoint2d& point) const; ///< unchanged on failure
    bool get(KoGePoint3d& point) const;
    bool get(kodb::platform::SystemTime& date) const; ///< unchanged on failure
    /// The date as seconds since 1970, read as local time; 0 on failure and for dates before 1970.
    bool get(std::int64_t& timeValue) const;
    bool get(KoDbObjectId& id) const; ///< the null id on failure
    /// A new copy the caller frees with std::free; null and 0 on failure.
    bool get(void*& data, std::uint32_t& count) const;
    /// The value's own text; the empty text on failure.
    bool get(const char16_t*& text) const;
    /// A new copy (koutNewString) the caller frees; null for a wrong type, a new empty text for a null value.
    bool get(char16_t*& text) const;
    bool get(KoCmColor& color) const;
    bool get(kodb::platform::Variant& variant) const;
    /// A new chain the caller frees with koutRelRb; null when the type has no chain form.
    bool get(resbuf** chain) const;

    /// The value through the get of that type: zero, a null id or an origin when it does not hold one.
    operator std::int32_t() const;
    operator double() const;
    operator std::int64_t() const;
    operator KoDbObjectId() const;
    operator KoGePoint2d() const;
    operator KoGePoint3d() const;
    operator const char16_t*() const;

    /// Whether set(variant) would store it.
    static bool isValidDataType(const kodb::platform::Variant& variant);

    /// The cached text, formatting with the value's own format when it is stale.
    const char16_t* format() const;
    /// A new copy of that text (std::malloc) that the caller frees. True.
    bool format(char16_t*& text) const;
    KoString format(const char16_t* format) const;
    bool format(const char16_t* format, char16_t*& text) const;
    KoString format(const char16_t* format, FormatOption option) const;
    KoString format(FormatOption option) const;

    /// Converts in place to another data type and unit type; false, changing nothing, when it cannot, unless
    /// `resetIfImpossible` asks for an empty value of the new type then (and true).
    bool convertTo(DataType type, UnitType unit);
    bool convertTo(DataType type, UnitType unit, bool resetIfImpossible);

    /// Reads a typed text into this value (see KoConverter::toValue). The cached text is stale afterwards.
    bool parse(const char16_t* text, DataType type, UnitType unit, const char16_t* currentFormat, ParseOption option,
               const KoDbObjectId* objectId);

    /// Both drawing formats. Readers check every count against the data type and what the filer holds; a damaged
    /// record gives eZsfNeedsRecovery and leaves the value reset.
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer);
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer);

    KoImpValue* imp() const { return mImp; }

private:
    KoImpValue* mImp;
};

/// The null string value that table writers store in place of an absent one.
KODB_API const KoValue& emptyStringValue();

/// Whether a value can be converted to the data type (the unit type is not checked).
KODB_API bool kodbCanConvertTo(const KoValue& value, KoValue::DataType type, KoValue::UnitType unit);
