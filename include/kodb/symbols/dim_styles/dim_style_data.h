#pragma once

#include <kodb/database/header/header_value.h>
#include <kodb/database/header/header_variable.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/platform/export.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

class KoDbDatabase;
class KoDbObject;
class KoDbZsfFiler;
class KoDbZtxFiler;
struct resbuf;
struct dv_ent;

namespace kodb {

struct DimstyleDataStamp;

/// The number of variables in a dimension-variable data set: the rows of dimension_variables.inc.
constexpr std::size_t kDimVarCount =
    static_cast<std::size_t>(HeaderKey::kCount) - static_cast<std::size_t>(HeaderKey::kDimadec);

/// The place of a dimension variable in a data set, from its header key.
constexpr std::size_t dimVarIndex(HeaderKey key)
{
    return static_cast<std::size_t>(key) - static_cast<std::size_t>(HeaderKey::kDimadec);
}
constexpr HeaderKey dimVarKey(std::size_t index)
{
    return static_cast<HeaderKey>(index + static_cast<std::size_t>(HeaderKey::kDimadec));
}
constexpr bool isDimVarKey(HeaderKey key)
{
    return key >= HeaderKey::kDimadec && key < HeaderKey::kCount;
}

/// The variable of a group code, when a data set holds one with that code.
KODB_API std::optional<HeaderKey> dimVarOfCode(std::int32_t code);
/// The variables of a data set by ascending group code: the order of filing, copying and comparing.
KODB_API const std::array<HeaderKey, kDimVarCount>& dimVarsByCode();
/// The group code of a variable.
KODB_API std::int16_t dimVarCode(HeaderKey key);

/// The variables that newer formats added (DIMFXL, DIMJOGANG, DIMTFILL, DIMTFILLCLR, DIMARCSYM, DIMFXLON and the
/// three linetypes): formats before version 26 carry none of them.
KODB_API bool is2007DimVar(std::int32_t code);
/// The variables that the release-14 formats cannot carry, in the order of their round-trip chain; ends in 0.
KODB_API const std::int16_t* r14RoundTripVars();

/// Whether a value is acceptable for a dimension variable: the check of its row, and for ids the null id or a
/// valid one (eInvalidTextStyle for DIMTXSTY, eInvalidBlockName for the block and linetype ids).
KODB_API Tarn::ErrorStatus checkDimVarValue(HeaderKey key, const HeaderValue& value);

} // namespace kodb

/// One dimension variable with a value: its group code (its identity everywhere), its row of
/// dimension_variables.inc, and a value of its kind. The legacy DIMUNIT (270) and DIMFIT (287), which a data set
/// computes rather than holds, are properties as well.
class KODB_API KoDmProperty
{
public:
    /// A property of a code at its default; codeIsKnown() is false for a code that names no variable.
    explicit KoDmProperty(std::int32_t code = 0);
    KoDmProperty(std::int32_t code, const kodb::HeaderValue& value);

    std::int16_t code() const { return mCode; }
    bool codeIsKnown() const;
    /// The variable's name in capitals ("" for an unknown code).
    const char16_t* name() const;
    /// The variable's place, 1 to 78, in the alphabetical order of the names (0 for an unknown code): it selects
    /// the texts below.
    std::int16_t index() const;
    /// The variable's texts in the current language: a short label, a sentence that describes it, and the name
    /// that listings show and are ordered by ("" for an unknown code).
    const char16_t* label() const;
    const char16_t* describe() const;
    const char16_t* localName() const;
    const kodb::HeaderValue& value() const { return mValue; }
    kodb::HeaderType type() const;

    /// The same code and an equal value.
    bool operator==(const KoDmProperty& other) const;
    bool operator!=(const KoDmProperty& other) const { return !(*this == other); }
    bool isEqual(const KoDmProperty& other) const { return *this == other; }
    /// Takes the other's value without a check; eInvalidKey when the codes differ.
    Tarn::ErrorStatus assign(const KoDmProperty& other);
    /// Checks a value and takes it when accepted; the check's status.
    Tarn::ErrorStatus setValue(const kodb::HeaderValue& value);
    /// The check of the value held.
    Tarn::ErrorStatus validate() const;
    void setToDefault();
    bool isDefault() const;
    /// Mends a value that its check refuses: the default, and for DIMTXSTY the first text style of the database
    /// (null: the working database); eInvalidTextStyle when there is none.
    Tarn::ErrorStatus repair(KoDbDatabase* database);
    /// The value as listings show it.
    std::u16string valueString(KoDbDatabase* database) const;
    /// The two items of an override: 1070 the code, then the value (1070, 1040, 1005 handle text, 1000). The
    /// caller frees the chain with koutRelRb; null when it cannot be made.
    resbuf* xdataResbuf() const;
    /// Takes the value from a result-buffer item, without a check: false when the item's type does not fit.
    bool getFromRb(const resbuf& item, KoDbDatabase* database);
    /// The value in its binary form.
    Tarn::ErrorStatus zsfOut(KoDbZsfFiler* filer) const;
    Tarn::ErrorStatus zsfIn(KoDbZsfFiler* filer);
    /// Takes the variable's value from a dimension, leader or tolerance frame: its override, else its style's
    /// value (the default without a style); the value's check is the answer.
    Tarn::ErrorStatus getFrom(const KoDbObject* object);
    /// Writes the value as the object's override of the variable, checked first.
    Tarn::ErrorStatus setTo(KoDbObject* object) const;

private:
    std::int16_t mCode;
    kodb::HeaderValue mValue;
};

/// What every set of dimension-variable values answers.
class KODB_API KoDmPropertySet
{
public:
    virtual ~KoDmPropertySet() = default;
    /// The value of a code, or null.
    virtual const kodb::HeaderValue* find(std::int32_t code) const = 0;
    /// Adds or replaces a property's value.
    virtual Tarn::ErrorStatus add(const KoDmProperty& property) = 0;
    /// Removes a code: eKeyNotFound when the set lacks it.
    virtual Tarn::ErrorStatus del(std::int32_t code) = 0;
    virtual void list(KoDbDatabase* database) const = 0;
    virtual void describe(KoDbDatabase* database) const = 0;
};

/// A set of dimension-variable values, at most one per group code, walked in ascending code: what a comparison
/// of two data sets gives, what an object keeps as overrides and what the round-trip chain carries.
class KODB_API KoDmPropertyBaseSet : public KoDmPropertySet
{
public:
    KoDmPropertyBaseSet() = default;
    KoDmPropertyBaseSet(const KoDmPropertyBaseSet&) = default;
    KoDmPropertyBaseSet& operator=(const KoDmPropertyBaseSet&) = default;
    ~KoDmPropertyBaseSet() override = default;

    bool empty() const { return mValues.empty(); }
    std::size_t size() const { return mValues.size(); }
    /// The value of a code, or null.
    const kodb::HeaderValue* find(std::int32_t code) const override;
    bool has(std::int32_t code) const { return find(code) != nullptr; }
    /// Adds or replaces; eKeyNotFound for a code that names no variable of a data set (the legacy DIMUNIT and
    /// DIMFIT are held as their successors).
    Tarn::ErrorStatus put(std::int32_t code, const kodb::HeaderValue& value);
    Tarn::ErrorStatus add(const KoDmProperty& property) override { return put(property.code(), property.value()); }
    /// eKeyNotFound when the code is not in the set.
    Tarn::ErrorStatus remove(std::int32_t code);
    Tarn::ErrorStatus del(std::int32_t code) override { return remove(code); }
    /// The property of a code; eKeyNotFound without it.
    Tarn::ErrorStatus get(std::int32_t code, KoDmProperty& property) const;
    /// Takes the value of a code the set holds (eKeyNotFound otherwise).
    Tarn::ErrorStatus set(const KoDmProperty& property);
    /// Takes every value of another set for the codes this one holds; eKeyNotFound when the other holds a code
    /// that this one lacks, after every other was taken.
    Tarn::ErrorStatus set(const KoDmPropertyBaseSet& other);
    void clear() { mValues.clear(); }
    const std::map<std::int16_t, kodb::HeaderValue>& values() const { return mValues; }

    /// A property of a code at its default, for every variable but the arrowhead names 5 and 6; an unknown code
    /// gives a property whose codeIsKnown is false.
    static KoDmProperty propFactory(std::int32_t code) { return KoDmProperty(code); }

    /// The set in its binary form: a 16-bit count, then per value its 16-bit code and the value.
    Tarn::ErrorStatus zsfOut(KoDbZsfFiler* filer) const;
    Tarn::ErrorStatus zsfIn(KoDbZsfFiler* filer);
    /// One line per value to the host's text output, ordered by the variables' local names (of two with the same
    /// local name the later in code order is shown): `list` writes "\t%-12s%-20s\n" with the local name and the
    /// value, `describe` "%-12s%-20s %s\n" with the local name, the value and the description.
    void list(KoDbDatabase* database) const override;
    void describe(KoDbDatabase* database) const override;

private:
    std::map<std::int16_t, kodb::HeaderValue> mValues;
};

/// The complete set of dimension variables that governs how a dimension looks: one value of each of the 73
/// variables, each with the default, accepted values and group code of its row of dimension_variables.inc. A
/// dimension style record holds one, and so does every dimension as its effective style. Filing, copying and
/// comparing walk the variables in ascending group code.
class KODB_API KoDmDimstyleData
{
public:
    explicit KoDmDimstyleData(KoDbDatabase* database = nullptr);
    KoDmDimstyleData(const KoDmDimstyleData& other);
    KoDmDimstyleData& operator=(const KoDmDimstyleData& other);
    virtual ~KoDmDimstyleData();

    /// The database in which arrowhead blocks are looked up.
    KoDbDatabase* database() const { return mDatabase; }
    Tarn::ErrorStatus setDatabase(KoDbDatabase* database);

    /// Whether the last typed setter accepted its value; copying a property set into a record sets it too.
    bool changed() const { return mChanged; }
    void setChanged(bool changed) { mChanged = changed; }

    /// The stored value of a variable.
    const kodb::HeaderValue& value(kodb::HeaderKey key) const { return mValues[kodb::dimVarIndex(key)]; }
    /// Checks and stores; the changed flag says whether the value was taken.
    Tarn::ErrorStatus setValue(kodb::HeaderKey key, const kodb::HeaderValue& value);
    /// Stores without a check, for readers and copies.
    void storeValue(kodb::HeaderKey key, const kodb::HeaderValue& value)
    {
        mValues[kodb::dimVarIndex(key)] = value;
        mStamp = nextStamp();
    }
    /// Whether a variable holds its default.
    bool isDefault(kodb::HeaderKey key) const;

    /// The value of a group code, or null when the set holds no variable with that code.
    const kodb::HeaderValue* tryFind(std::int32_t code) const;
    /// Sets the value of a code with the variable's check; eKeyNotFound for a code the set does not hold.
    Tarn::ErrorStatus set(std::int32_t code, const kodb::HeaderValue& value);

    /// Copies every value of another data set.
    Tarn::ErrorStatus copyFrom(const KoDmDimstyleData& other);
    /// Adds to `out` each value of `other` that differs from this set's, in code order. eOk.
    Tarn::ErrorStatus diff(const KoDmDimstyleData& other, KoDmPropertyBaseSet& out) const;

    // clang-format off
#define KODB_DIM_BY_VALUE(type, getter, setter) virtual type getter() const; virtual Tarn::ErrorStatus setter(type value);
#define KODB_DIM_ACCESSORS_Bool(g, s) KODB_DIM_BY_VALUE(bool, g, s)
#define KODB_DIM_ACCESSORS_Byte(g, s) KODB_DIM_BY_VALUE(std::int32_t, g, s)
#define KODB_DIM_ACCESSORS_Int(g, s) KODB_DIM_BY_VALUE(std::int32_t, g, s)
#define KODB_DIM_ACCESSORS_Char16(g, s) KODB_DIM_BY_VALUE(char16_t, g, s)
#define KODB_DIM_ACCESSORS_LineWeight(g, s) KODB_DIM_BY_VALUE(std::int32_t, g, s)
#define KODB_DIM_ACCESSORS_Real(g, s) KODB_DIM_BY_VALUE(double, g, s)
#define KODB_DIM_ACCESSORS_Id(g, s) KODB_DIM_BY_VALUE(KoDbObjectId, g, s)
#define KODB_DIM_ACCESSORS_Color(g, s) virtual KoCmColor g() const; virtual Tarn::ErrorStatus s(const KoCmColor& value);
#define KODB_DIM_ACCESSORS_String(g, s) virtual const char16_t* g() const; virtual Tarn::ErrorStatus s(const char16_t* value);
#define KODB_HEADER_VARIABLE(key, name, getter, setter, type, ...) KODB_DIM_ACCESSORS_##type(getter, setter)
#include <kodb/database/header/dimension_variables.inc>
#undef KODB_HEADER_VARIABLE
    // clang-format on

    /// The arrowhead setters by name: the block of a predefined arrowhead is made when missing; an empty name or
    /// "." is the default arrowhead.
    virtual Tarn::ErrorStatus setDimblk(const char16_t* name);
    virtual Tarn::ErrorStatus setDimblk1(const char16_t* name);
    virtual Tarn::ErrorStatus setDimblk2(const char16_t* name);
    virtual Tarn::ErrorStatus setDimldrblk(const char16_t* name);

    /// Binary filing. Formats before version 22 have a fixed layout of their own; `angularChild` (a style whose
    /// name ends in "$2") is used only there.
    Tarn::ErrorStatus zsfIn(KoDbZsfFiler* filer, bool angularChild = false);
    Tarn::ErrorStatus zsfOut(KoDbZsfFiler* filer) const;
    Tarn::ErrorStatus zsfInOlder(KoDbZsfFiler* filer, bool angularChild);
    Tarn::ErrorStatus zsfOutOlder(KoDbZsfFiler* filer) const;

    /// Exchange filing: from version 22 on only the values that differ from their defaults, before it the fixed
    /// layout of release 14. The reader also hands back the record's name (group 2) and flags (the first 70).
    Tarn::ErrorStatus ztxOut(KoDbZtxFiler* filer) const;
    Tarn::ErrorStatus ztxIn(KoDbZtxFiler* filer, bool& nameFound, std::u16string& name, bool& flagsFound,
                            std::uint8_t& flags);

    /// The old-release record of a style.
    Tarn::ErrorStatus copyToR12Record(dv_ent& record) const;
    Tarn::ErrorStatus copyFromR12Record(KoDbDatabase* database, const dv_ent& record);

    /// The chain of the variables that release-14 formats cannot carry and that differ from their defaults
    /// (1000 "DSTYLE", 1002 "{", code and value pairs, 1002 "}"); null when all are at their defaults. The
    /// caller frees it with koutRelRb.
    resbuf* r14RoundTripResbuf() const;
    Tarn::ErrorStatus restoreFromR14RoundTripResbuf(const resbuf* chain);
    /// Turns the arrowhead names read from an older exchange file into block ids, then derives DIMLDRBLK.
    Tarn::ErrorStatus cleanupR14Dimblks();
    /// The pending name of DIMBLK (0), DIMBLK1 (1) or DIMBLK2 (2), or null.
    const char16_t* pendingArrowName(int which) const;

private:
    friend struct kodb::DimstyleDataStamp;
    static std::uint64_t nextStamp();

    Tarn::ErrorStatus setIdValue(kodb::HeaderKey key, KoDbObjectId id);
    Tarn::ErrorStatus setArrowByName(kodb::HeaderKey key, const char16_t* name);
    Tarn::ErrorStatus readOlderArrowNames(KoDbZsfFiler* filer);
    void deriveLeaderArrow();

    std::array<kodb::HeaderValue, kodb::kDimVarCount> mValues;
    KoDbDatabase* mDatabase = nullptr;
    bool mChanged = false;
    std::array<std::optional<std::u16string>, 3> mPendingArrows;
    // Moves on with every value stored; a copy of the values takes it with them. Equal stamps are equal values, so
    // that what is worked out from the values can be known again without reading them.
    std::uint64_t mStamp = nextStamp();
};
