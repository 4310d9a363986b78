#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/database/objects/object.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/platform/export.h>
#include <kodb/tables/styles/table_format.h>

#include <cstdint>
#include <vector>

class KoDbDatabase;
class KoDbTable;

/// How tables that refer to the style look: a set of named cell styles, three standard ones for the title
/// ("_TITLE"), header ("_HEADER") and data ("_DATA") rows, and a hidden one for the whole table that keeps the
/// flow direction and the cell margins. Styles are the entries of the dictionary "TARN_TABLESTYLE"; CTABLESTYLE
/// names the current one.
///
/// The older interface addresses the standard cell styles by row type: 1 data, 2 title, 4 header; a mask
/// combines them and must hold at least one of the three bits. Grid lines are addressed by their types 1, 2, 4,
/// 8, 16 and 32.
class KODB_API KoDbTableStyle : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbTableStyle);

public:
    /// The flag word's bit of a style that changed since its tables last looked.
    static constexpr std::uint32_t kChanged = 8;

    /// The three standard cell styles; title height 0.25, every other text 0.18; margins 0.06.
    KoDbTableStyle();
    ~KoDbTableStyle() override;

    /// Null while there is none.
    const char16_t* description() const;
    /// Null clears it.
    Tarn::ErrorStatus setDescription(const char16_t* description);
    std::uint32_t bitFlags() const;
    /// Values above 31 give eInvalidInput; the word is replaced whole.
    Tarn::ErrorStatus setBitFlags(std::uint32_t flags);
    std::int32_t flowDirection() const;
    /// 0 (down) or 1 (up), else eInvalidInput.
    Tarn::ErrorStatus setFlowDirection(std::int32_t direction);
    double horzCellMargin() const;
    double vertCellMargin() const;
    /// A negative margin gives eInvalidInput.
    Tarn::ErrorStatus setHorzCellMargin(double margin);
    Tarn::ErrorStatus setVertCellMargin(double margin);
    bool isTitleSuppressed() const;
    Tarn::ErrorStatus suppressTitleRow(bool suppress);
    bool isHeaderSuppressed() const;
    Tarn::ErrorStatus suppressHeaderRow(bool suppress);

    int numCellStyles() const;
    /// Appends the stored names of the cell styles in ascending id order; the number appended.
    int getCellStyles(std::vector<KoString>& names) const;

    /// The cell style a name answers to (see below); null for none. The style keeps it.
    const KoCellStyle* cellStyle(const char16_t* name) const;

    /// By cell style name, compared without regard to case; a name that no cell style has answers the defaults
    /// and its setters give eKeyNotFound. A null name sets every cell style.
    KoDbObjectId textStyle(const char16_t* cellStyle) const;
    Tarn::ErrorStatus setTextStyle(KoDbObjectId id, const char16_t* cellStyle);
    double textHeight(const char16_t* cellStyle) const;
    /// A height of 0 or less gives eInvalidInput.
    Tarn::ErrorStatus setTextHeight(double height, const char16_t* cellStyle);
    std::int32_t alignment(const char16_t* cellStyle) const;
    Tarn::ErrorStatus setAlignment(std::int32_t alignment, const char16_t* cellStyle);
    KoCmColor color(const char16_t* cellStyle) const;
    Tarn::ErrorStatus setColor(const KoCmColor& color, const char16_t* cellStyle);
    KoCmColor backgroundColor(const char16_t* cellStyle) const;
    Tarn::ErrorStatus setBackgroundColor(const KoCmColor& color, const char16_t* cellStyle);
    std::int32_t gridLineWeight(std::int32_t gridType, const char16_t* cellStyle) const;
    Tarn::ErrorStatus setGridLineWeight(std::int32_t weight, std::int32_t gridType, const char16_t* cellStyle);
    KoCmColor gridColor(std::int32_t gridType, const char16_t* cellStyle) const;
    Tarn::ErrorStatus setGridColor(const KoCmColor& color, std::int32_t gridType, const char16_t* cellStyle);
    bool gridVisibility(std::int32_t gridType, const char16_t* cellStyle) const;
    Tarn::ErrorStatus setGridVisibility(bool visible, std::int32_t gridType, const char16_t* cellStyle);
    /// 1 single, 2 double.
    std::int32_t gridLineStyle(std::int32_t gridType, const char16_t* cellStyle) const;
    Tarn::ErrorStatus setGridLineStyle(std::int32_t style, std::int32_t gridType, const char16_t* cellStyle);
    KoDbObjectId gridLinetype(std::int32_t gridType, const char16_t* cellStyle) const;
    Tarn::ErrorStatus setGridLinetype(KoDbObjectId linetype, std::int32_t gridType, const char16_t* cellStyle);
    /// The gap between the two lines of a double grid line; 0.045 unless set.
    double gridDoubleLineSpacing(std::int32_t gridType, const char16_t* cellStyle) const;
    Tarn::ErrorStatus setGridDoubleLineSpacing(double spacing, std::int32_t gridType, const char16_t* cellStyle);
    /// Fills the properties of the mask (0 means all) of one grid line type; eInvalidInput for a name that no cell
    /// style has or another grid type.
    Tarn::ErrorStatus getGridProperty(KoGridProperty& property, std::int32_t gridType, const char16_t* cellStyle) const;
    /// Sets the properties of the mask on every grid line type of a mask; eInvalidInput for an empty mask.
    Tarn::ErrorStatus setGridProperty(const KoGridProperty& property, std::int32_t gridTypes,
                                      const char16_t* cellStyle);
    Tarn::ErrorStatus getDataType(std::int32_t& dataType, std::int32_t& unitType, const char16_t* cellStyle) const;
    Tarn::ErrorStatus setDataType(std::int32_t dataType, std::int32_t unitType, const char16_t* cellStyle);
    KoString format(const char16_t* cellStyle) const;
    Tarn::ErrorStatus setFormat(const KoString& format, const char16_t* cellStyle);

    /// The cell class (1 label, 2 data), stored unchecked.
    std::int32_t cellClass(const char16_t* cellStyle) const;
    Tarn::ErrorStatus setCellClass(std::int32_t cellClass, const char16_t* cellStyle);
    double rotation(const char16_t* cellStyle) const;
    Tarn::ErrorStatus setRotation(double rotation, const char16_t* cellStyle);
    bool isMergeAllEnabled(const char16_t* cellStyle) const;
    Tarn::ErrorStatus enableMergeAll(bool enable, const char16_t* cellStyle);
    /// Margin kinds: 1 top, 2 left, 4 bottom, 8 right, 16 horizontal and 32 vertical spacing; another value reads
    /// as the top margin. A name that no cell style has answers 0.0. The setter takes a mask of kinds.
    double margin(std::int32_t kind, const char16_t* cellStyle) const;
    Tarn::ErrorStatus setMargin(std::int32_t kinds, double value, const char16_t* cellStyle);

    // Cell styles by name. Names compare without regard to case; the three standard ones also answer to their
    // localized names, and the hidden cell style of the whole table answers to none.

    /// eInvalidInput for a null name, eDuplicateKey for a name already taken, or the status of the name check.
    Tarn::ErrorStatus createCellStyle(const char16_t* name);
    /// A new cell style with the formatting of the cell style `fromName`; eKeyNotFound when there is none.
    Tarn::ErrorStatus createCellStyle(const char16_t* name, const char16_t* fromName);
    /// A new cell style under a generated name; its stored name, or null when none could be made.
    const char16_t* createCellStyle();
    /// Copies the cell style `sourceName` of `source` (this style when null) into the cell style `newName`, which
    /// is made when it does not exist; an empty or null newName makes a copy under a generated name.
    Tarn::ErrorStatus copyCellStyle(const KoDbTableStyle* source, const char16_t* sourceName, const char16_t* newName);
    Tarn::ErrorStatus copyCellStyle(const char16_t* sourceName, const char16_t* newName);
    /// eNotApplicable for a standard cell style.
    Tarn::ErrorStatus renameCellStyle(const char16_t* oldName, const char16_t* newName);
    /// eCannotBeErasedByCaller while a table uses it, eInvalidInput for a standard cell style.
    Tarn::ErrorStatus deleteCellStyle(const char16_t* name);
    bool isCellStyleInUse(const char16_t* name) const;
    /// A name that no cell style answers to, made from `baseName` (the default base name when null or empty);
    /// eOutOfRange with an empty name when the numbers up to 10000 are all taken.
    Tarn::ErrorStatus getUniqueCellStyleName(const char16_t* baseName, KoString& name) const;

    /// The older interface: the standard cell style of a row type, and setters over a row-type mask.
    double textHeight(std::int32_t rowType) const;
    Tarn::ErrorStatus setTextHeight(double height, std::int32_t rowTypes);
    KoDbObjectId textStyle(std::int32_t rowType) const;
    Tarn::ErrorStatus setTextStyle(KoDbObjectId id, std::int32_t rowTypes);
    std::int32_t alignment(std::int32_t rowType) const;
    Tarn::ErrorStatus setAlignment(std::int32_t alignment, std::int32_t rowTypes);

    KoCmColor color(std::int32_t rowType) const;
    Tarn::ErrorStatus setColor(const KoCmColor& color, std::int32_t rowTypes);
    KoCmColor backgroundColor(std::int32_t rowType) const;
    Tarn::ErrorStatus setBackgroundColor(const KoCmColor& color, std::int32_t rowTypes);
    bool isBackgroundColorNone(std::int32_t rowType) const;
    /// True takes the background colour away; false gives rows without one the default background colour.
    Tarn::ErrorStatus setBackgroundColorNone(bool none, std::int32_t rowTypes);
    Tarn::ErrorStatus getDataType(std::int32_t& dataType, std::int32_t& unitType, std::int32_t rowType) const;
    Tarn::ErrorStatus setDataType(std::int32_t dataType, std::int32_t unitType, std::int32_t rowTypes);
    KoString format(std::int32_t rowType) const;
    Tarn::ErrorStatus setFormat(const KoString& format, std::int32_t rowTypes);
    /// Grid setters over a mask of grid line types. A bottom line set on the title (header) row makes that row
    /// own the edge it shares with the header (data) row, flag 1 (2); a top line on the row below takes it back.
    std::int32_t gridLineWeight(std::int32_t gridType, std::int32_t rowType) const;
    Tarn::ErrorStatus setGridLineWeight(std::int32_t weight, std::int32_t gridTypes, std::int32_t rowTypes);
    KoCmColor gridColor(std::int32_t gridType, std::int32_t rowType) const;
    Tarn::ErrorStatus setGridColor(const KoCmColor& color, std::int32_t gridTypes, std::int32_t rowTypes);
    bool gridVisibility(std::int32_t gridType, std::int32_t rowType) const;
    Tarn::ErrorStatus setGridVisibility(bool visible, std::int32_t gridTypes, std::int32_t rowTypes);

    /// The table template the style owns; null for none.
    KoDbObjectId getTemplate() const;
    Tarn::ErrorStatus setTemplate(KoDbObjectId id, std::int32_t mergeOption);
    /// Unlinks the template (without erasing it) and answers its id.
    KoDbObjectId removeTemplate();

    /// Adds a style that is in no database to the table style dictionary of the database under the name.
    /// eAlreadyInDb, eInvalidInput for a null database or a bad name, eDuplicateKey, or the dictionary's status.
    Tarn::ErrorStatus postTableStyleToDb(KoDbDatabase* database, const char16_t* name, KoDbObjectId& id);

    /// Checks the flow direction, the margins and each standard row's text height, text style and alignment.
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;
    /// Cloned into another drawing, the style joins its table style dictionary by the duplicate rule (a
    /// replace keeps the destination's style); any other clone copies it plainly.
    Tarn::ErrorStatus wblockClone(KoRxObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                  bool isPrimary = true) const override;

    /// A save to a format without data types keeps those of the three rows in a round-trip section.
    KoDbObject* decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
};

/// eInvalidInput for a null style or a null or empty name, eInvalidSymbolTableName for a name that is no valid
/// symbol name of at most 255 characters, eDuplicateKey for a name that a cell style of the style answers to.
KODB_API Tarn::ErrorStatus kodbIsValidCellStyleName(const KoDbTableStyle* style, const char16_t* name);
/// Makes the cell style `name` (finding it, or creating it when the style has none of that name) carry the
/// formatting of the table's cell at `row`, `column`. eInvalidInput for a style without its data, a null name or
/// a null table.
KODB_API Tarn::ErrorStatus kodbCreateCellStyle(KoDbTableStyle* style, const char16_t* name, const KoDbTable* table,
                                               std::int32_t row, std::int32_t column);
/// The grid properties that the given grid line types of a named cell style agree on: the property mask keeps the
/// bits they share (a mask of 0 asks for all of them), the values are those of the lowest line type read.
/// eInvalidInput for a null style, a name that no cell style has or no grid line type.
KODB_API Tarn::ErrorStatus kodbGetCommonGridProperty(const KoDbTableStyle* style, const char16_t* cellStyle,
                                                     std::int32_t gridType, KoGridProperty& property);
/// Appends the stored names of the three standard cell styles in ascending id order; the number appended.
KODB_API int kodbGetStandardCellStyles(const KoDbTableStyle* style, std::vector<KoString>& names);

/// Gives the style the metric defaults: margins 1.5, spacings 4.5, double-line spacing 1.125, text heights 4.5
/// (title 6.0). eInvalidInput for a null style.
KODB_API Tarn::ErrorStatus kodbInitializeToMetric(KoDbTableStyle* style);

namespace ShareDB {

/// The default height of a row of `lines` lines of a row type (data, title or header) in a style: both vertical
/// cell margins and, per line, the row type's text height and a third of it again. 1 for a null style, a style
/// that cannot be opened or another row type.
KODB_API double getRowHeight(int lines, std::int32_t rowType, const KoDbTableStyle* style);
KODB_API double getRowHeight(int lines, std::int32_t rowType, KoDbObjectId styleId);
/// The narrowest column of a style: both horizontal cell margins and the data text height or, with `allRows`, the
/// largest of it, the header text height and a third of the title text height (a suppressed row counting 0).
/// 1 when the style cannot be opened.
KODB_API double getMinColumnWidth(KoDbObjectId styleId, bool allRows);

} // namespace ShareDB
