#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/fields/values/value.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class KoDbZsfFiler;
class KoDbZtxFiler;

namespace KoDb {

/// The properties of a table format, one bit each. kDataType and kDataFormat always go together.
enum CellProperty : std::uint32_t {
    kCellPropInvalid = 0,
    kCellPropDataType = 1,
    kCellPropDataFormat = 2,
    kCellPropRotation = 4,
    kCellPropScale = 8,
    kCellPropAlignment = 16,
    kCellPropContentColor = 32,
    kCellPropTextStyle = 64,
    kCellPropTextHeight = 128,
    kCellPropAutoScale = 256,
    kCellPropBackgroundColor = 512,
    kCellPropMarginLeft = 1024,
    kCellPropMarginTop = 2048,
    kCellPropMarginRight = 4096,
    kCellPropMarginBottom = 8192,
    kCellPropContentLayout = 16384,
    kCellPropMergeAll = 32768,
    kCellPropFlowDirBtoT = 65536,
    kCellPropMarginHorzSpacing = 131072,
    kCellPropMarginVertSpacing = 262144,
    /// The properties that the contents of a cell keep in their own content formats.
    kCellPropContentMask = 0x1ef,
};

/// Grid lines of a cell, one bit each.
enum GridLineType : std::uint32_t {
    kInvalidGridLine = 0,
    kHorzTop = 1,
    kHorzInside = 2,
    kHorzBottom = 4,
    kVertLeft = 8,
    kVertInside = 16,
    kVertRight = 32,
    kAllGridLines = 63,
};

/// The properties of one grid line, one bit each.
enum GridProperty : std::uint32_t {
    kGridPropInvalid = 0,
    kGridPropLineStyle = 1,
    kGridPropLineWeight = 2,
    kGridPropLinetype = 4,
    kGridPropColor = 8,
    kGridPropVisibility = 16,
    kGridPropDoubleLineSpacing = 32,
    kGridPropAll = 63,
};

enum GridLineStyle : std::int32_t {
    kGridLineStyleSingle = 1,
    kGridLineStyleDouble = 2,
};

/// The margins of a cell, one bit each; another value counts as the top margin.
enum CellMargin : std::uint32_t {
    kCellMarginTop = 1,
    kCellMarginLeft = 2,
    kCellMarginBottom = 4,
    kCellMarginRight = 8,
    kCellMarginHorzSpacing = 16,
    kCellMarginVertSpacing = 32,
};

enum CellAlignment : std::int32_t {
    kTopLeft = 1,
    kTopCenter = 2,
    kTopRight = 3,
    kMiddleLeft = 4,
    kMiddleCenter = 5,
    kMiddleRight = 6,
    kBottomLeft = 7,
    kBottomCenter = 8,
    kBottomRight = 9,
};

enum CellContentLayout : std::int32_t {
    kCellContentLayoutFlow = 1,
    kCellContentLayoutStackedHorizontal = 2,
    kCellContentLayoutStackedVertical = 4,
};

enum FlowDirection : std::int32_t {
    kTtoB = 0,
    kBtoT = 1,
};

/// The rows that the standard cell styles serve.
enum RowType : std::int32_t {
    kUnknownRow = 0,
    kDataRow = 1,
    kTitleRow = 2,
    kHeaderRow = 4,
};

} // namespace KoDb

/// The six margins of a cell: top, left, bottom, right, then the horizontal and vertical spacing between
/// contents. A new one holds 0.06 for the margins and 0.18 for the spacings.
class KODB_API KoCellMargin
{
public:
    KoCellMargin() = default;
    virtual ~KoCellMargin() = default;
    KoCellMargin(const KoCellMargin&) = default;
    KoCellMargin& operator=(const KoCellMargin&) = default;

    /// The index of a single margin kind; another value counts as the top margin (index 0).
    static int indexOf(std::uint32_t kind);

    double margin(std::uint32_t kind) const { return values[indexOf(kind)]; }

    virtual Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer);
    virtual Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const;
    /// Refuses a record that does not open with group 1 (eInvalidZtxCode); takes at most six margins.
    virtual Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer);
    virtual Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const;

    double values[6] = {0.06, 0.06, 0.06, 0.06, 0.18, 0.18};
};

/// The look of one grid line type of a table format. Only the properties of its override mask count as set
/// over what its parents give.
class KODB_API KoGridFormat
{
public:
    KoGridFormat();
    virtual ~KoGridFormat() = default;
    KoGridFormat(const KoGridFormat&) = default;
    KoGridFormat& operator=(const KoGridFormat&) = default;

    virtual Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer);
    virtual Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const;
    /// Refuses a record that does not open with group 1 (eInvalidZtxCode).
    virtual Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer);
    virtual Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const;

    std::uint32_t overrideMask = 0;
    std::int32_t lineStyle = KoDb::kGridLineStyleSingle;
    /// By block (-2) unless set.
    std::int32_t lineWeight = -2;
    KoDbObjectId linetype;
    KoCmColor color;
    /// 0 visible, 1 invisible.
    std::int32_t visibility = 0;
    double doubleLineSpacing = 0.045;
    /// The properties written since the owner last reset it; never filed.
    std::uint32_t changeMask = 0;
};

/// What the content of a cell looks like: the value's data type and format, rotation, scale, alignment,
/// colour and text.
class KODB_API KoContentFormat
{
public:
    KoContentFormat();

    /// Whether the two agree on one property (1 data type, 2 format, 4 rotation, 8 scale, 16 alignment,
    /// 32 colour, 64 text style, 128 text height, 256 auto scale); false for a null other or another value.
    bool isSamePropertyAs(std::uint32_t property, const KoContentFormat* other) const;
    /// Sets in overrideMask every single property of the mask on which the two do not agree; eInvalidInput for
    /// a null other.
    Tarn::ErrorStatus markDifferences(std::uint32_t mask, const KoContentFormat* other);

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer);
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer);
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const;

    /// Override bits of the content-level properties, for the formats that the contents of a cell keep.
    std::uint32_t overrideMask = 0;
    std::uint32_t switches = 0;
    KoValue::DataType dataType = KoValue::kTypeGeneral;
    KoValue::UnitType unitType = KoValue::kUnitNone;
    KoString format;
    double rotation = 0.0;
    double scale = 1.0;
    std::int32_t alignment = KoDb::kTopLeft;
    KoCmColor color;
    KoDbObjectId textStyle;
    double textHeight = 0.18;
    /// Copied with the record, never filed.
    std::uint32_t reserved = 0;
};

/// What a table format holds once a first property was set on it.
struct KODB_API KoTableFormatData
{
    KoTableFormatData();
    KoTableFormatData(const KoTableFormatData& other);
    KoTableFormatData& operator=(const KoTableFormatData& other);
    ~KoTableFormatData();

    std::uint32_t overrideMask = 0;
    /// The grid line types for which a grid format was ever made.
    std::uint32_t gridTypes = 0;
    /// Values of 256 (auto scale), 32768 (merge all) and 65536 (flow upward).
    std::uint32_t switches = 0;
    KoCmColor backgroundColor;
    std::int32_t contentLayout = KoDb::kCellContentLayoutFlow;
    KoContentFormat content;
    std::unique_ptr<KoCellMargin> margins;
    /// Neighbouring cells of a table share the grid format of their common edge, so a grid format may be held by
    /// two formats at once.
    std::map<std::uint32_t, std::shared_ptr<KoGridFormat>> gridFormats;
    /// The grid line types whose grid format belongs to the neighbouring format across that edge. Copies and
    /// records read from files own all of theirs; never filed.
    std::uint32_t gridBorrowed = 0;
    std::uint32_t changeMask = 0;
};

/// The look of one grid line as a whole: only the properties of the mask count (1 line style, 2 line weight,
/// 4 linetype, 8 colour, 16 visibility, 32 double-line spacing).
struct KoGridProperty
{
    std::uint32_t propertyMask = 0;
    std::int32_t lineStyle = KoDb::kGridLineStyleSingle;
    std::int32_t lineWeight = -2;
    KoDbObjectId linetype;
    KoCmColor color;
    /// 0 visible, 1 invisible.
    std::int32_t visibility = 0;
    double doubleLineSpacing = 0.045;
};

/// The grid line of one cell edge as older table layouts keep it.
struct KoTableCellEdge
{
    KoCmColor color;
    std::int32_t lineWeight = -2;
    std::int32_t visibility = 0;
};

/// The formatting of a cell, a row, a column, a whole table or a cell style. A format holds only what was set
/// on it and inherits everything else from its parents, in priority order, up to the library's defaults. It
/// also remembers per property whether its value overrides the inherited one (overrideMask) and whether it was
/// set since the owner last looked (changeMask).
///
/// Setters refuse invalid values with eInvalidInput before changing anything. Setting a property on a format
/// with parents marks an override only when the new value differs from what the format answered before.
class KODB_API KoTableFormat : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoTableFormat);

public:
    /// Kind 0, no record, no parents.
    KoTableFormat();
    ~KoTableFormat() override;
    KoTableFormat(const KoTableFormat&) = delete;
    KoTableFormat& operator=(const KoTableFormat&) = delete;

    /// Options of copyFrom: 0x200 copies nothing; 0x800 copies through the setters when this format has
    /// parents, so that only what differs from the inherited values becomes an override.
    static constexpr std::uint32_t kCopySkip = 0x200;
    static constexpr std::uint32_t kCopyThroughSetters = 0x800;

    /// 0 plain, 1 cell, 2 row, 3 column, 4 whole table, 5 cell style; set by the owner.
    std::int32_t formatKind() const { return mKind; }
    void setFormatKind(std::int32_t kind) { mKind = kind; }
    /// The record; null while nothing was set.
    const KoTableFormatData* data() const { return mData.get(); }
    /// The formats this one inherits from, in priority order. The owner fills them and keeps them alive.
    std::vector<KoTableFormat*>& parents() { return mParents; }
    const std::vector<KoTableFormat*>& parents() const { return mParents; }
    std::uint32_t overrideMask() const;
    std::uint32_t changeMask() const;
    /// Clears the change masks of the format and of its grid formats.
    void resetChangeMask();

    /// eInvalidInput unless the other is a table format; else copyFrom with options 0.
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    virtual Tarn::ErrorStatus copyFrom(const KoTableFormat* source, std::uint32_t options);
    /// Copies the source's grid format of one type into this format's grid format of another, or removes
    /// this one's when the source has none. eInvalidInput without a source.
    Tarn::ErrorStatus copyGridFormat(const KoTableFormat* source, std::uint32_t sourceType, std::uint32_t type);
    /// Replaces every grid format of this one by those of the source. eInvalidInput without a source.
    Tarn::ErrorStatus copyGridFormats(const KoTableFormat* source, std::uint32_t options);

    /// The format whose value of a property applies: this one when it overrides the property or has no
    /// parents, else the first parent that overrides it, else the answer of the first parent that has parents
    /// of its own (the last parent when none has).
    const KoTableFormat* resolve(std::uint32_t property) const;

    Tarn::ErrorStatus getDataType(KoValue::DataType& dataType, KoValue::UnitType& unitType) const;
    Tarn::ErrorStatus setDataType(KoValue::DataType dataType, KoValue::UnitType unitType);
    /// This format's own format string, not inherited; empty without a record.
    const char16_t* format() const;
    /// The inherited format string.
    Tarn::ErrorStatus format(KoString& format) const;
    /// A null string gives eInvalidInput.
    Tarn::ErrorStatus setFormat(const char16_t* format);
    /// Either output may be null, not both (eInvalidInput).
    Tarn::ErrorStatus getDataTypeAndFormat(KoValue::DataType* dataType, KoValue::UnitType* unitType,
                                           KoString* format) const;
    /// Sets what is given: a data type pair (both or neither), a format, or both; eInvalidInput for neither.
    Tarn::ErrorStatus setDataTypeAndFormat(const KoValue::DataType* dataType, const KoValue::UnitType* unitType,
                                           const char16_t* format);
    double rotation() const;
    Tarn::ErrorStatus setRotation(double rotation);
    double scale() const;
    /// 0 gives eInvalidInput.
    Tarn::ErrorStatus setScale(double scale);
    bool isAutoScale() const;
    Tarn::ErrorStatus setAutoScale(bool autoScale);
    KoDb::CellAlignment alignment() const;
    /// Values outside 1 to 9 give eInvalidInput.
    Tarn::ErrorStatus setAlignment(std::int32_t alignment);
    KoCmColor color() const;
    Tarn::ErrorStatus setColor(const KoCmColor& color);
    KoCmColor backgroundColor() const;
    Tarn::ErrorStatus setBackgroundColor(const KoCmColor& color);
    KoDb::CellContentLayout contentLayout() const;
    Tarn::ErrorStatus setContentLayout(std::int32_t layout);
    /// 1 (upward) or 0.
    KoDb::FlowDirection flowDirection() const;
    /// 1 sets upward flow, any other value downward.
    Tarn::ErrorStatus setFlowDirection(std::int32_t direction);
    bool isMergeAllEnabled() const;
    Tarn::ErrorStatus enableMergeAll(bool enable);
    KoDbObjectId textStyle() const;
    /// A null id gives eInvalidInput.
    Tarn::ErrorStatus setTextStyle(const KoDbObjectId& id);
    /// The text height of the format that applies, as its ownTextHeight answers.
    double textHeight() const;
    /// This format's own text height; a cell style answers the fixed height of its text style instead.
    virtual double ownTextHeight() const;
    /// 0 or less gives eInvalidInput.
    Tarn::ErrorStatus setTextHeight(double height);
    double margin(std::uint32_t kind) const;
    /// Sets every margin kind of the mask; the value is not checked.
    Tarn::ErrorStatus setMargin(std::uint32_t kinds, double value);
    /// The switch properties 256, 32768 and 65536.
    bool getProperty(std::uint32_t property) const;
    Tarn::ErrorStatus setProperty(std::uint32_t property, bool on);

    // Grid lines. The getters take one grid line type; the setters a mask of them.
    std::int32_t gridLineStyle(std::uint32_t type) const;
    Tarn::ErrorStatus setGridLineStyle(std::uint32_t types, std::int32_t style);
    std::int32_t gridLineWeight(std::uint32_t type) const;
    Tarn::ErrorStatus setGridLineWeight(std::uint32_t types, std::int32_t weight);
    KoDbObjectId gridLinetype(std::uint32_t type) const;
    Tarn::ErrorStatus setGridLinetype(std::uint32_t types, const KoDbObjectId& linetype);
    KoCmColor gridColor(std::uint32_t type) const;
    Tarn::ErrorStatus setGridColor(std::uint32_t types, const KoCmColor& color);
    /// 0 visible, 1 invisible.
    std::int32_t gridVisibility(std::uint32_t type) const;
    Tarn::ErrorStatus setGridVisibility(std::uint32_t types, std::int32_t visibility);
    double gridDoubleLineSpacing(std::uint32_t type) const;
    Tarn::ErrorStatus setGridDoubleLineSpacing(std::uint32_t types, double spacing);
    /// Fills the fields of the record's mask (0 counts as all); eOk.
    Tarn::ErrorStatus getGridProperty(std::uint32_t type, KoGridProperty& property) const;
    /// Sets the fields of the record's mask on every type of the mask; eInvalidInput for an empty mask.
    Tarn::ErrorStatus setGridProperty(std::uint32_t types, const KoGridProperty& property);

    /// A mask holding 1 or 2 counts as 3. Mask 0 empties the override mask.
    Tarn::ErrorStatus setOverrideMask(std::uint32_t mask);
    Tarn::ErrorStatus setOverride(std::uint32_t mask, bool on);
    /// Converts the override flags of older layouts: the content-level bits go to the content format's
    /// override mask, the others replace this format's.
    Tarn::ErrorStatus setOverridesFromOldFlags(std::uint32_t flags);
    /// The property bits that an older layout's override flag word stands for.
    static std::uint32_t overridesFromOldFlags(std::uint32_t flags);
    /// Whether the two agree on one single property; false for a combination of bits such as 3.
    bool isSamePropertyAs(std::uint32_t property, const KoTableFormat* other) const;

    bool isGridOverridden(std::uint32_t property, std::uint32_t type) const;
    bool isSameGridPropertyAs(std::uint32_t property, std::uint32_t type, const KoTableFormat* other) const;
    /// The grid format of the type goes; its bit stays among the grid types. eOk also when there was none.
    Tarn::ErrorStatus removeGridFormat(std::uint32_t type);
    Tarn::ErrorStatus setGridOverride(std::uint32_t properties, std::uint32_t types, bool on);
    Tarn::ErrorStatus setGridOverrideMask(std::uint32_t types, std::uint32_t mask);
    /// Takes colour, line weight and visibility from an older layout's edge record; the old edge flags give
    /// the override mask. eInvalidInput for a null edge.
    Tarn::ErrorStatus setGridFormatFromEdge(std::uint32_t type, std::uint32_t oldEdgeFlags,
                                            const KoTableCellEdge* edge);
    /// The grid override bits that an older layout's edge flags stand for on one grid line type.
    static std::uint32_t gridOverridesFromEdgeFlags(std::uint32_t type, std::uint32_t oldEdgeFlags);
    /// Marks as override every grid property whose own value differs from what applies through the parents.
    Tarn::ErrorStatus markGridOverrides();

    virtual Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer);
    virtual Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const;
    /// Refuses a record that does not open with group 1 (eInvalidZtxCode).
    virtual Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer);
    virtual Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const;

    /// The record that answers for a format without one.
    static const KoTableFormatData& defaultFormatData();
    static const KoCellMargin& defaultCellMargin();
    static const KoGridFormat& defaultGridFormat();

    /// The record, made when missing, for owners that file or repair values that the setters would refuse.
    KoTableFormatData& formatData();
    /// The record or the defaults.
    const KoTableFormatData& dataOrDefault() const { return mData ? *mData : defaultFormatData(); }

protected:
    /// A plain copy of the source's record, or none.
    void copyDataFrom(const KoTableFormat& source);

private:
    const KoTableFormat* resolveGrid(std::uint32_t property, std::uint32_t type) const;
    const KoGridFormat& gridOrDefault(std::uint32_t type) const;
    KoGridFormat& ownGrid(std::uint32_t type);
    template <typename Store>
    Tarn::ErrorStatus setGrid(std::uint32_t types, std::uint32_t property, Store store);
    template <typename Same, typename Store>
    Tarn::ErrorStatus setValue(std::uint32_t property, Same same, Store store);

    std::int32_t mKind = 0;
    std::unique_ptr<KoTableFormatData> mData;
    std::vector<KoTableFormat*> mParents;
};

/// A named table format of a table style. Ids 1 to 3 are the standard cell styles (title, header, data), 4 the
/// hidden one of the whole table, 101 and up user cell styles. Its class answers as a table format.
class KODB_API KoCellStyle : public KoTableFormat
{
public:
    /// A cell style of the id with that id's standard settings: the title gets text height 0.25, centred
    /// alignment and merge-all; the header centred alignment; the data top-centre alignment. Ids 1 and 2 are
    /// label cells (class 1), every other a data cell (class 2).
    explicit KoCellStyle(std::int32_t id = 0, const char16_t* name = nullptr);
    /// A copy of a whole cell style: format, id, class and name; no parents.
    KoCellStyle(const KoCellStyle& other);
    ~KoCellStyle() override;

    std::int32_t id() const { return mId; }
    void setId(std::int32_t id) { mId = id; }
    /// 1 label, 2 data; stored unchecked.
    std::int32_t cellClass() const { return mCellClass; }
    void setCellClass(std::int32_t cellClass) { mCellClass = cellClass; }
    const KoString& name() const { return mName; }
    void setName(const KoString& name) { mName = name; }

    using KoTableFormat::copyFrom;
    /// Also takes the cell class, unless the options skip the copy.
    Tarn::ErrorStatus copyFrom(const KoTableFormat* source, std::uint32_t options) override;
    /// A fixed text height of the text style wins over the stored one.
    double ownTextHeight() const override;

    /// The table format, then id, cell class and name.
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

private:
    std::int32_t mId = 0;
    std::int32_t mCellClass = 2;
    KoString mName;
};
