#pragma once

#include <kodb/database/ids/open_mode.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/symbols/dim_styles/dim_style_data.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/tables/symbol_table_record.h>

#include <cstdint>
#include <vector>

class KoDbDimStyleTable;
class KoDbDimStyleTableIterator;
struct dv_ent;

/// A dimension style: a named record whose content is one complete set of dimension variables. Dimensions,
/// leaders and tolerances name a style and override single variables in their extended data.
///
/// Every setter needs the record open for write and answers the data set's status: the variable's check, or
/// eNotApplicable for an annotative arrowhead block. Each accepted change marks the record as modified for
/// recompute; opening it for write clears the mark.
class KODB_API KoDbDimStyleTableRecord : public KoDbSymbolTableRecord
{
    KORX_DECLARE_MEMBERS(KoDbDimStyleTableRecord);

public:
    /// The table that holds records of this class, for KoDbSymbolTableRecordPointer by name.
    using TableType = class KoDbDimStyleTable;

    KoDbDimStyleTableRecord();
    ~KoDbDimStyleTableRecord() override;

    // clang-format off
#define KODB_DIM_RECORD_BY_VALUE(type, getter, setter) type getter() const; Tarn::ErrorStatus setter(type value);
#define KODB_DIM_RECORD_Bool(g, s) KODB_DIM_RECORD_BY_VALUE(bool, g, s)
#define KODB_DIM_RECORD_Byte(g, s) KODB_DIM_RECORD_BY_VALUE(std::int32_t, g, s)
#define KODB_DIM_RECORD_Int(g, s) KODB_DIM_RECORD_BY_VALUE(std::int32_t, g, s)
#define KODB_DIM_RECORD_Char16(g, s) KODB_DIM_RECORD_BY_VALUE(char16_t, g, s)
#define KODB_DIM_RECORD_LineWeight(g, s) KODB_DIM_RECORD_BY_VALUE(std::int32_t, g, s)
#define KODB_DIM_RECORD_Real(g, s) KODB_DIM_RECORD_BY_VALUE(double, g, s)
#define KODB_DIM_RECORD_Id(g, s) KODB_DIM_RECORD_BY_VALUE(KoDbObjectId, g, s)
#define KODB_DIM_RECORD_Color(g, s) KoCmColor g() const; Tarn::ErrorStatus s(const KoCmColor& value);
#define KODB_DIM_RECORD_String(g, s) const char16_t* g() const; Tarn::ErrorStatus s(const char16_t* value);
#define KODB_HEADER_VARIABLE(key, name, getter, setter, type, ...) KODB_DIM_RECORD_##type(getter, setter)
#include <kodb/database/header/dimension_variables.inc>
#undef KODB_HEADER_VARIABLE
    // clang-format on

    /// The arrowheads by name (an empty name or "." is the default arrowhead).
    Tarn::ErrorStatus setDimblk(const char16_t* name);
    Tarn::ErrorStatus setDimblk1(const char16_t* name);
    Tarn::ErrorStatus setDimblk2(const char16_t* name);
    Tarn::ErrorStatus setDimldrblk(const char16_t* name);

    /// New copies for the caller to free with koutDelBuffer: the arrowhead names of DIMBLK, DIMBLK1 and DIMBLK2,
    /// DIMPOST and DIMAPOST.
    Tarn::ErrorStatus getDimblk(char16_t*& name) const;
    Tarn::ErrorStatus getDimblk1(char16_t*& name) const;
    Tarn::ErrorStatus getDimblk2(char16_t*& name) const;
    Tarn::ErrorStatus getDimpost(char16_t*& text) const;
    Tarn::ErrorStatus getDimapost(char16_t*& text) const;

    /// The block of one arrowhead (0 the first, else the second): DIMBLK1 or DIMBLK2 while DIMSAH is on, and
    /// DIMBLK where that gives the null id.
    KoDbObjectId arrowId(std::int32_t which) const;

    /// DIMUNIT and DIMFIT of older releases, derived from their successors and set through them.
    std::int32_t dimunit() const;
    std::int32_t dimfit() const;
    Tarn::ErrorStatus setDimunit(std::int32_t value);
    Tarn::ErrorStatus setDimfit(std::int32_t value);

    /// Whether a change since the record was opened for write asks dimensions of the style to recompute.
    bool isModifiedForRecompute() const;

    /// The record's data set.
    const KoDmDimstyleData& dimstyleData() const;
    /// Takes every value of a data set; the record must be open for write.
    Tarn::ErrorStatus setDimstyleData(const KoDmDimstyleData& data);
    /// The values in which another record differs from this one.
    Tarn::ErrorStatus diffStyle(const KoDbDimStyleTableRecord& other, KoDmPropertyBaseSet& out) const;
    /// Gives the variables that release-12 styles lacked the values that the database's header implies.
    void setR13DataFromHeader(KoDbDatabase* database);

    /// The old-release record: to it when an old file is written, from it when one is read.
    Tarn::ErrorStatus copyToR12Record(dv_ent& record) const;
    Tarn::ErrorStatus copyFromR12Record(const dv_ent& record);

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;
    /// Before a save to versions 20 to 25 the newer variables that are not at their defaults go into the
    /// record's extended data, each under its own application.
    KoDbObject* decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData) override;

    /// After an exchange file of an older version was read: the newer variables come back from the extended
    /// data (versions up to 25) and the release-14 round-trip section is dropped (before 22).
    Tarn::ErrorStatus ztxInRoundTrip(KoDb::KoDbZsfVersion version);
    /// Before a binary file before version 22 is written: the variables that format lacks go into the record's
    /// round-trip section.
    Tarn::ErrorStatus zsfOutRoundTrip(KoDb::KoDbZsfVersion version) override;

protected:
    Tarn::ErrorStatus subOpen(KoDb::OpenMode mode) override;
    /// Outside the working drawing, a text style of another database gives way to the drawing's current one, and
    /// an arrowhead or a linetype of another database to the default.
    Tarn::ErrorStatus subClose() override;
    Tarn::ErrorStatus subErase(bool erasing) override;

private:
    KoDmDimstyleData& data();
    void restoreNewerFromXData(bool alsoHeader);
    void restoreR14RoundTrip();
};

/// The dimension style table. Beside its records it keeps the styles used most recently, most recent first.
class KODB_API KoDbDimStyleTable : public KoDbSymbolTable
{
    KORX_DECLARE_MEMBERS(KoDbDimStyleTable);

public:
    KoDbDimStyleTable();
    ~KoDbDimStyleTable() override;

    /// The database's dimension style table, for KoDbSymbolTablePointer.
    static KoDbObjectId tableIdIn(const KoDbDatabase& database);

    using KoDbSymbolTable::getAt;
    Tarn::ErrorStatus getAt(const char16_t* name, KoDbDimStyleTableRecord*& record, KoDb::OpenMode mode,
                            bool openErased = false) const;
    using KoDbSymbolTable::add;
    Tarn::ErrorStatus add(KoDbObjectId& id, KoDbDimStyleTableRecord* record);
    Tarn::ErrorStatus add(KoDbDimStyleTableRecord* record);
    using KoDbSymbolTable::newIterator;
    Tarn::ErrorStatus newIterator(KoDbDimStyleTableIterator*& iterator, bool atBeginning = true,
                                  bool skipDeleted = true) const;

    /// The recent styles, most recent first; at most six after an addition.
    const std::vector<KoDbObjectId>& recentStyles() const;
    /// Puts a style first (the table open for write): eInvalidInput for the null id.
    Tarn::ErrorStatus addRecentStyle(KoDbObjectId id);
    /// eInvalidInput for the null id, eKeyNotFound when it is not listed.
    Tarn::ErrorStatus removeRecentStyle(KoDbObjectId id);

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
};

class KODB_API KoDbDimStyleTableIterator : public KoDbSymbolTableIterator
{
public:
    Tarn::ErrorStatus getRecord(KoDbDimStyleTableRecord*& record, KoDb::OpenMode mode, bool openErased = false) const;

private:
    friend class KoDbDimStyleTable;
    KoDbDimStyleTableIterator() = default;
};

namespace kodb {

/// The dimension style table of a database, or the null id.
KODB_API KoDbObjectId dimStyleTableIdOf(const KoDbDatabase* database);
/// Opens it; eNullObjectId when the database has none.
KODB_API Tarn::ErrorStatus openDimStyleTable(const KoDbDatabase* database, KoDbDimStyleTable*& table,
                                             KoDb::OpenMode mode);

/// Lists a style as used (its parent stands in for a child style): eInvalidInput for the null id, an id that
/// is no dimension style, or a style of an external reference.
KODB_API Tarn::ErrorStatus markDimStyleUsed(KoDbDatabase* database, KoDbObjectId styleId);

/// After the blocks of a drawing of an older format were read: the arrowheads that its header and its styles
/// name (and that could not be found while they were read) become block ids, and DIMLDRBLK follows them. The
/// first failure of a style is answered.
KODB_API Tarn::ErrorStatus resolvePendingDimensionArrows(KoDbDatabase* database);

/// Scratch records, in no database, that dimension code fills and gives back: a record from the pool (a new
/// one when it is empty) with every variable at its default, its return (a record already in the pool is not
/// added again), and the release of the pool when the library shuts down.
KODB_API KoDbDimStyleTableRecord* takeScratchDimStyle();
KODB_API void giveBackScratchDimStyle(KoDbDimStyleTableRecord* record);
KODB_API void emptyScratchDimStylePool();

/// The parent style of a child style "NAME$s" (s one of 0, 2, 3, 4, 6, 7, SF, SH and HC), else the id itself.
KODB_API KoDbObjectId dimStyleParentOf(KoDbDatabase* database, KoDbObjectId childId);

} // namespace kodb

/// Opens a dimension style record by id; eNotThatKindOfClass for another object.
KODB_API Tarn::ErrorStatus kodbOpenDimStyleTableRecord(KoDbDimStyleTableRecord*& record, KoDbObjectId id,
                                                       KoDb::OpenMode mode, bool openErased = false);

/// The style "DYNDIM" of a database (null: the working database), made when missing and unerased when erased.
/// The null id when it can neither be found nor added.
KODB_API KoDbObjectId kodbGetDynDimStyleId(KoDbDatabase* database);
