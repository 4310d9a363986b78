#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/platform/export.h>
#include <kodb/symbols/dim_styles/dim_style_data.h>

#include <cstdint>
#include <forward_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KoDbObject;
class KoDbDatabase;
class KoCmColor;
class KoDbDimStyleTableRecord;
struct resbuf;

// The overrides of single dimension variables that a dimension, leader or tolerance keeps in its extended data
// of the application "TARN": one section 1000 "DSTYLE", 1002 "{", pairs of a 1070 group code and the value (1070
// flag, integer or colour index, 1040 real, 1005 handle, 1000 text), 1002 "}". One mechanism serves the objects'
// overrides, the round trip of style records through older formats and the differences between styles.

namespace kodb {

/// Reads the overrides of a chain (the first 1002 "{" and the pairs behind it) into `out`. Handles are looked up
/// in the database (null: the working database), and an override whose handle is not found is dropped. The
/// arrowhead names of older files (codes 5 to 7) become DIMBLK, DIMBLK1 and DIMBLK2, with the default arrowhead
/// when the block is not found; `oldForm` tells whether there were any. Plain-group chains (70, 40, 340, 0) are
/// read as well.
KODB_API void readOverrideChain(const resbuf* chain, KoDmPropertyBaseSet& out, KoDbDatabase* database,
                                bool* oldForm = nullptr);
/// The overrides of an object, from its extended data of "TARN".
KODB_API KoDmPropertyBaseSet readOverrides(const KoDbObject* object);

/// The "DSTYLE" chain of a set, in code order; null for an empty set. Without the extended-data form the value
/// items take their plain groups (1070 becomes 70, 1040 40, 1000 0, and a 1005 handle a 340 entity name); the
/// code items stay 1070. The caller frees it with koutRelRb.
KODB_API resbuf* overrideChain(const KoDmPropertyBaseSet& set, bool xdataForm);

/// Replaces the "DSTYLE" section of the object's extended data of "TARN" by a chain of overrideChain's form,
/// or removes it for null. A chain of another form gives eInvalidInput. The object must be open for write. The
/// chain stays the caller's.
KODB_API Tarn::ErrorStatus addOverridesToXdata(KoDbObject* object, const resbuf* chain);
/// The same for a set: the object's overrides become exactly the set.
KODB_API Tarn::ErrorStatus setOverrides(KoDbObject* object, const KoDmPropertyBaseSet& set);

/// For each code, whether the object's "DSTYLE" section overrides it.
KODB_API void hasOverride(const KoDbObject* object, int count, const std::int16_t* codes, bool* found);
KODB_API bool hasOverride(const KoDbObject* object, std::int16_t code);

/// One override: the value of a code when the object carries it, else with fallBackToStyle the value of the
/// object's style (the default without one), else eKeyNotFound. The answer is the value's check.
KODB_API Tarn::ErrorStatus getOverride(const KoDbObject* object, std::int16_t code, HeaderValue& value,
                                       bool fallBackToStyle = false);
/// Writes one override, checked first, in place or right after the "{" (a section is made when missing). With
/// convertOldForm a section that names arrowheads as older files do is first rewritten in the current form.
KODB_API Tarn::ErrorStatus setOverride(KoDbObject* object, std::int16_t code, const HeaderValue& value,
                                       bool convertOldForm = true);

/// The legacy values that an object saved in a format before version 22 adds to its overrides, where they
/// differ from its style's: DIMDEC for angular dimensions, DIMUNIT for the others, and DIMFIT.
struct LegacyOverrides
{
    std::optional<std::int16_t> dimdec;
    std::optional<std::int16_t> dimunit;
    std::optional<std::int16_t> dimfit;
};
/// Turns the overrides of an object into the form of formats before version 22: the arrowheads DIMBLK, DIMBLK1
/// and DIMBLK2 become the codes 5, 6 and 7 with their global names, and the legacy values go right after the
/// "{". The status of setting the extended data, or eOk when nothing changed.
KODB_API Tarn::ErrorStatus downgradeOverrides(KoDbObject* object, const LegacyOverrides& legacy);

/// Changes one current dimension variable of a database through its checks, notifications and undo record:
/// eNoDatabase without one, eLockViolation, the check's status, or eInvalidInput for a code that names no
/// variable of a data set.
KODB_API Tarn::ErrorStatus setHeaderDimvar(KoDbDatabase* database, const KoDmProperty& property);

/// The colour that a part of a dimension, leader or tolerance takes for a colour variable: the variable's own
/// colour, the entity's for a by-block variable, and colour 7 when both are by block (by block: the by-block
/// method or index 0). dimColorIndex gives the colour index of the same (256 by layer).
KODB_API KoCmEntityColor dimColor(const KoCmColor& variable, const KoCmColor& entityColor);
KODB_API std::uint16_t dimColorIndex(const KoCmColor& variable, const KoCmColor& entityColor);

/// The report of one invalid value found by an audit: the variable, its value, and the default put in its place.
struct DimVarAuditLine
{
    std::u16string name;
    std::u16string value;
    std::u16string replacement;
};
/// Finds the values of a set that their variables refuse; with `fix` each becomes its default (DIMTXSTY the
/// first text style of `database`). Answers the number found; `fixed` counts the repairs.
KODB_API std::int32_t auditDimVars(KoDmPropertyBaseSet& set, KoDbDatabase* database, bool fix, std::int32_t& fixed,
                                   std::vector<DimVarAuditLine>* lines = nullptr);
/// The same over a whole data set.
KODB_API std::int32_t auditDimVars(KoDmDimstyleData& data, KoDbDatabase* database, bool fix, std::int32_t& fixed,
                                   std::vector<DimVarAuditLine>* lines = nullptr);

/// The value of a variable as listings show it; `database` (null: the working database) names records and
/// formats distances. Printing leaves the drawing's formatting settings as they were.
KODB_API std::u16string dimVarValueString(HeaderKey key, const HeaderValue& value, KoDbDatabase* database);

} // namespace kodb

/// The overrides that an object carries, or that a chain holds.
class KODB_API KoDmOverrideProps : public KoDmPropertyBaseSet
{
public:
    /// Every override of an open object.
    explicit KoDmOverrideProps(const KoDbObject* object);
    /// Every override of a chain (code 0), or only whether it holds the code (the set stays empty).
    explicit KoDmOverrideProps(const resbuf* chain, std::int16_t code = 0, KoDbDatabase* database = nullptr);

    /// Whether the section names arrowheads as older files do (codes 5 to 7).
    bool oldForm() const { return mOldForm; }
    /// Whether the code asked for at construction was found.
    bool foundCode() const { return mFound; }
    /// The "DSTYLE" chain of the set (see kodb::overrideChain).
    resbuf* resbufChain(bool xdataForm) const { return kodb::overrideChain(*this, xdataForm); }
    /// Makes the set the object's overrides.
    Tarn::ErrorStatus addToXdata(KoDbObject* object) const { return kodb::setOverrides(object, *this); }

private:
    bool mOldForm = false;
    bool mFound = false;
};

namespace KoDm {
/// What a wrapper over an object holds: a copy of its style's variables, or its overrides.
enum SetType : std::int32_t {
    kStyleSet = 0,
    kOverrideSet = 2,
};
} // namespace KoDm

/// A handle that builds the set of variables of a record, a database, a data set or an object, lets the caller
/// change it, and writes it back as an object's overrides or into a dimension style record.
class KODB_API KoDmPropSetWrapper
{
public:
    KoDmPropSetWrapper();
    /// The values in which the second record differs from the first; no set unless both are given.
    KoDmPropSetWrapper(KoDbDimStyleTableRecord* first, KoDbDimStyleTableRecord* second);
    /// A copy of the record's variables; the record's data set is the source.
    explicit KoDmPropSetWrapper(KoDbDimStyleTableRecord* record);
    /// A copy of the database's current variables; the source is a copy of them that the wrapper keeps.
    explicit KoDmPropSetWrapper(const KoDbDatabase* database);
    /// A copy of a data set, which is the source.
    explicit KoDmPropSetWrapper(KoDmDimstyleData* data);
    /// An object's overrides, or a copy of its style's variables (the defaults when it has no style); over a style,
    /// the source is a copy of the style's variables, which setInSource changes and copyTo hands to a record.
    KoDmPropSetWrapper(const KoDbObject* object, KoDm::SetType type);
    ~KoDmPropSetWrapper();
    KoDmPropSetWrapper(const KoDmPropSetWrapper&) = delete;
    KoDmPropSetWrapper& operator=(const KoDmPropSetWrapper&) = delete;

    const KoDmPropertyBaseSet* set() const { return mSet.get(); }
    const KoDmDimstyleData* source() const { return mSource; }

    /// eNullObjectPointer without a set. add takes the value of a present code and adds a new one; del removes
    /// (eKeyNotFound); set takes the value of a present code only (eKeyNotFound).
    Tarn::ErrorStatus add(const KoDmProperty& property);
    Tarn::ErrorStatus del(std::int16_t code);
    Tarn::ErrorStatus set(const KoDmProperty& property);
    /// Sets a value in the source, checked; eNullObjectPointer without a source.
    Tarn::ErrorStatus setInSource(const KoDmProperty& property);
    /// The object's overrides become the set (applyTo) or take the set over what they hold (addTo). The object
    /// must be a dimension, leader or tolerance open for write: eNotOpenForWrite, eNotThatKindOfClass.
    Tarn::ErrorStatus applyTo(KoDbObject* object) const;
    Tarn::ErrorStatus addTo(KoDbObject* object) const;
    /// The record takes every value of the source: eNullObjectPointer for no record or no source (nothing is
    /// changed), eInvalidInput for an object that is no dimension style.
    Tarn::ErrorStatus copyTo(KoDbObject* record) const;

    /// The data set of the style of a dimension, leader or tolerance, or null.
    static const KoDmDimstyleData* getDimstyleData(const KoDbObject* object);

private:
    std::unique_ptr<KoDmPropertyBaseSet> mSet;
    KoDmDimstyleData* mSource = nullptr;
    std::unique_ptr<KoDmDimstyleData> mOwnedSource;
};

/// Reads and writes the settings that dimensions and dimension style records keep each under an application of
/// its own ("TARN_DSTYLE_..."): 1001 the application, then pairs of a 1070 code and the value (1070, 1040, 1000,
/// or 1005 a handle). The application name alone removes the setting. Works on dimension style records.
class KODB_API KoDmXdataSysVar
{
public:
    explicit KoDmXdataSysVar(KoDbObject* object);
    ~KoDmXdataSysVar();
    KoDmXdataSysVar(const KoDmXdataSysVar&) = delete;
    KoDmXdataSysVar& operator=(const KoDmXdataSysVar&) = delete;

    /// True when the application holds the code with a value of the asked type; the result is left alone
    /// otherwise (an id becomes null). A string stays valid while the reader lives.
    bool getString(const char16_t* app, std::int16_t code, const char16_t*& out);
    bool getKoDbObjectId(const char16_t* app, std::int16_t code, KoDbObjectId& out);
    bool getInteger(const char16_t* app, std::int16_t code, std::int32_t& out);
    bool getDouble(const char16_t* app, std::int16_t code, double& out);

    /// Replace the application's data by the one pair, or remove it when the value equals the default given or
    /// (with checkStyle on a dimension) its style's. True only when the extended data was set.
    bool setString(const char16_t* app, std::int16_t code, const char16_t* value, const char16_t* defaultValue,
                   bool checkStyle);
    bool setKoDbObjectId(const char16_t* app, std::int16_t code, KoDbObjectId value, const KoDbObjectId* defaultValue,
                         bool checkStyle);
    bool setInteger(const char16_t* app, std::int16_t code, std::int32_t value, const std::int32_t* defaultValue,
                    bool checkStyle);
    bool setDouble(const char16_t* app, std::int16_t code, double value, const double* defaultValue, bool checkStyle);

    /// Change or (remove) drop one pair and keep the application's other pairs behind it. True only when the
    /// extended data was set.
    bool updateString(const char16_t* app, std::int16_t code, const char16_t* value, bool remove);
    bool updateKoDbObjectId(const char16_t* app, std::int16_t code, KoDbObjectId value, bool remove);
    bool updateInteger(const char16_t* app, std::int16_t code, std::int32_t value, bool remove);
    bool updateDouble(const char16_t* app, std::int16_t code, double value, bool remove);

private:
    bool applies() const;
    /// The value item of a code in the application's data (a copy of which `chain` receives), or null.
    const resbuf* getDimensionXdata(const char16_t* app, std::int16_t code, std::int16_t type, resbuf*& chain) const;
    /// Appends the application's other pairs to a new chain; false when it had none.
    bool mergeXdata(resbuf* newChain, std::int16_t code) const;
    bool store(resbuf* chain, const char16_t* app, std::int16_t code, bool merge);

    KoDbObject* mObject;
    // The texts handed out; a list keeps each in place as more are added, and costs nothing while none is.
    std::forward_list<std::u16string> mStrings;
};

// The settings of dimension style records and dimensions kept in extended data. Each writer registers its
// application first and answers true only when the extended data was set.
KODB_API bool kodbGetArcLengthSymbolPlacement(KoDbObject* object, std::int32_t& value);
KODB_API bool kodbSetArcLengthSymbolPlacement(KoDbObject* object, std::int32_t value, bool compareWithStyle);
KODB_API bool kodbGetFixedLengthExtLineEnabled(KoDbObject* object, std::int32_t& value);
KODB_API bool kodbSetFixedLengthExtLineEnabled(KoDbObject* object, std::int32_t value, bool compareWithStyle);
KODB_API bool kodbGetDimExtensionLength(KoDbObject* object, double& value);
KODB_API bool kodbSetDimExtensionLength(KoDbObject* object, double value, bool compareWithStyle);
KODB_API bool kodbGetLargeRadDimJogAngle(KoDbObject* object, double& value);
KODB_API bool kodbSetLargeRadDimJogAngle(KoDbObject* object, double value, bool compareWithStyle);
KODB_API bool kodbGetDimFlipArrow(KoDbObject* object, std::int32_t& value);
KODB_API bool kodbSetDimFlipArrow(KoDbObject* object, std::int32_t value, bool compareWithStyle);
KODB_API bool kodbGetDimFlipArrowWhich(KoDbObject* object, std::int32_t& value);
KODB_API bool kodbSetDimFlipArrowWhich(KoDbObject* object, std::int32_t value, bool compareWithStyle);
KODB_API bool kodbGetDimTolAlign(KoDbObject* object, std::int32_t& value);
KODB_API bool kodbSetDimTolAlign(KoDbObject* object, std::int32_t value, bool compareWithStyle);
/// Answers true in every case: without the setting, 3.75 in a metric working drawing and 0.125 otherwise.
KODB_API bool kodbGetDimBreakSize(KoDbObject* object, double& value);
KODB_API bool kodbSetDimBreakSize(KoDbObject* object, double value, bool compareWithStyle);
KODB_API bool kodbGetDimLineLinetype(KoDbObject* object, KoDbObjectId& id);
KODB_API bool kodbSetDimLineLinetype(KoDbObject* object, KoDbObjectId id, bool compareWithStyle);
KODB_API bool kodbGetDimExt1Linetype(KoDbObject* object, KoDbObjectId& id);
KODB_API bool kodbSetDimExt1Linetype(KoDbObject* object, KoDbObjectId id, bool compareWithStyle);
KODB_API bool kodbGetDimExt2Linetype(KoDbObject* object, KoDbObjectId& id);
KODB_API bool kodbSetDimExt2Linetype(KoDbObject* object, KoDbObjectId id, bool compareWithStyle);
/// The text background: mode 0 none, 1 the background colour, 2 the colour given (needed then).
KODB_API bool kodbGetDimTextBackground(KoDbObject* object, std::int32_t& mode, KoCmColor& color);
KODB_API bool kodbSetDimTextBackground(KoDbObject* object, std::int32_t mode, const KoCmColor* color,
                                       bool compareWithStyle);
/// The jog symbol size; a style record without the setting answers flag 0 and size 1.5.
KODB_API bool kodbGetDimJogSymbolSize(KoDbObject* object, std::int32_t& flag, double& size);
KODB_API bool kodbSetDimJogSymbolSize(KoDbObject* object, std::int32_t flag, double size, bool compareWithStyle);
/// Settings of some kinds of dimension: the arc extension of angular dimensions, the extension angles of radial
/// and diametric ones, and the position of a dimension's jog symbol (a flag of 5 or more removes it).
KODB_API bool kodbGetDimAngExtOn(KoDbObject* object, std::int32_t& on);
KODB_API bool kodbSetDimAngExtOn(KoDbObject* object, std::int32_t on);
KODB_API bool kodbGetRadialExtensionAngles(KoDbObject* object, std::int32_t& on, double& start, double& end);
KODB_API bool kodbSetRadialExtensionAngles(KoDbObject* object, std::int32_t on, double start, double end);
KODB_API bool kodbGetDimJogSymbolPosition(KoDbObject* object, std::int32_t& flag, KoGePoint3d& position);
KODB_API bool kodbSetDimJogSymbolPosition(KoDbObject* object, std::int32_t& flag, const KoGePoint3d& position,
                                          bool unused = false);
/// The flag that exempts an object from the drawing-standards check; 0 removes it.
KODB_API bool kodbSetExemptCheckFlag(KoDbObject* object, std::int32_t flag);
