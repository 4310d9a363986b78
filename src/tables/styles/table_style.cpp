/*
 * Keeps the look of tables as cell styles held in an implementation object and lets callers read
 * or change them by cell style name or by row type. Getters find one cell style and mostly fall
 * back on a shared default when there is none. Setters check their arguments, then pass a small
 * lambda to changeNamed or changeRows, which assert write access, apply it to the chosen cell
 * styles and set kChanged. Row-based grid setters also update two flag bits that tell which row
 * owns a shared edge. The rest links a style to its template, posts it to a database, applies
 * metric sizes and derives row heights and column widths.
 */
#include <kodb/database/proxies/proxy.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/tables/data/table_template.h>
#include <kodb/tables/styles/table_style.h>

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/symbols/tables/symbol_names.h>
#include <kodb/symbols/text_styles/text_style_table.h>

#include "database/ids/reference_check.h"
#include "tables/data/table_data/table_operations.h"
#include "tables/styles/table_style_imp.h"

#include <algorithm>
#include <string_view>

KORX_CONS_DEFINE_MEMBERS(KoDbTableStyle, KoDbObject, .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 20,
                         .proxyFlags = KoDbProxyFlags::kAllEntityEdits | KoDbProxyFlags::kDisablesProxyWarning,
                         .ztxName = u"TABLESTYLE", .appName = u"Plexibase Classes")

namespace {

// Takes a const style but returns a changeable implementation object, so the compiler does not
// stop a const getter from altering the style through it. Code that changes state through this
// pointer has to assert write access itself.
KoDbImpTableStyle* impOf(const KoDbTableStyle* style)
{
    return KoDbImpTableStyle::of(style);
}

// What a background that had no colour becomes when it is given one again.
KoCmColor defaultBackground()
{
    KoCmColor color;
    (void)color.setColorIndex(8);
    return color;
}

// A colour whose method is kNone, which setBackgroundColorNone stores to switch a background off.
// It differs from a default-constructed KoCmColor, whose method is not set here.
KoCmColor noColor()
{
    KoCmColor color;
    (void)color.setColorMethod(KoCmEntityColor::kNone);
    return color;
}

// A single grid line type; the getters answer the defaults for anything else.
bool isGridType(std::int32_t type)
{
    // A positive number with one bit set shares no bit with its predecessor. So 8 passes (8 & 7 is
    // 0), 12 fails (12 & 11 is 8), and 64 fails because it is above 32.
    return type > 0 && type <= 32 && (type & (type - 1)) == 0;
}

// A mask of grid line types, as the setters take it.
bool isGridMask(std::int32_t types)
{
    // Accepts 1 to 63, which is any non-empty mix of the six single types. 0 and negative values
    // fail the first test, and 64 fails the second because it has a bit outside the lower six.
    return types > 0 && (types & ~63) == 0;
}

// Answers the getters for a cell style that does not exist.
const KoCellStyle& defaultCellStyle()
{
    // Built on first use and kept until the program ends, so the getters may hand out references
    // to it. It is const because all styles share it.
    static const KoCellStyle fallback;
    return fallback;
}

/// Applies a change to the named cell style, or to every one for a null name, and marks the style changed.
template <typename Change>
Tarn::ErrorStatus changeNamed(KoDbTableStyle& style, const char16_t* name, Change change)
{
    // The write check comes before the name lookup, so even a call with an unknown name needs a
    // style that may be written.
    style.assertWriteEnabled();
    KoDbImpTableStyle* imp = impOf(&style);
    Tarn::ErrorStatus status = Tarn::eOk;
    // A null name walks the map of cell styles only. The table's own cell style (id 4) lives
    // outside that map, so this path never changes it.
    if (!name) {
        for (auto& [id, cell] : imp->cellStyles)
            status = change(*cell);
    } else if (KoCellStyle* cell = imp->find(name)) {
        status = change(*cell);
    } else {
        // An unknown name leaves before kChanged is set, because nothing was touched.
        return Tarn::eKeyNotFound;
    }
    imp->flags |= KoDbTableStyle::kChanged;
    return status;
}

/// The same over the standard cell styles of a row-type mask.
template <typename Change>
Tarn::ErrorStatus changeRows(KoDbTableStyle& style, std::int32_t rowTypes, Change change)
{
    // Only the lower three bits can name a row type. A mask such as 8 is refused here, before
    // write access is asserted.
    if ((rowTypes & 7) == 0)
        return Tarn::eInvalidInput;
    style.assertWriteEnabled();
    KoDbImpTableStyle* imp = impOf(&style);
    // No row of the mask with a cell style is a bad mask too.
    Tarn::ErrorStatus status = Tarn::eInvalidInput;
    // A mask may name several rows, and each one that has a cell style gets the change, in the
    // order data, title, header. The status starts as eInvalidInput and is replaced as soon as one
    // cell style is found.
    for (const std::int32_t rowType : {KoDb::kDataRow, KoDb::kTitleRow, KoDb::kHeaderRow})
        if ((rowTypes & rowType) != 0)
            if (KoCellStyle* cell = imp->ofRowType(rowType))
                status = change(*cell);
    imp->flags |= KoDbTableStyle::kChanged;
    return status;
}

} // namespace

namespace kodb {

// Makes a deep copy with the same ids. The map owns its cell styles through unique_ptr and so
// cannot be copied directly; each style is cloned, and later changes to one map do not reach the
// other.
std::map<std::int32_t, std::unique_ptr<KoCellStyle>>
copyCellStyles(const std::map<std::int32_t, std::unique_ptr<KoCellStyle>>& cellStyles)
{
    std::map<std::int32_t, std::unique_ptr<KoCellStyle>> copy;
    for (const auto& [id, cell] : cellStyles)
        copy[id] = std::make_unique<KoCellStyle>(*cell);
    return copy;
}

} // namespace kodb

KoDbImpTableStyle::KoDbImpTableStyle(KoDbTableStyle* owner) : KoDbImpObject(owner)
{
    // Runs before the three standard cell styles are made, since they are built from the standard
    // names.
    kodb::initStandardCellStyleNamesOnce();
    // The ids are fixed and the rest of the code relies on them: 1 is title, 2 is header and 3 is
    // data. Id 4 is left out of the map because byId answers it with the table's own cell style.
    cellStyles[3] = std::make_unique<KoCellStyle>(3, kodb::kDataCellStyle);
    cellStyles[1] = std::make_unique<KoCellStyle>(1, kodb::kTitleCellStyle);
    cellStyles[2] = std::make_unique<KoCellStyle>(2, kodb::kHeaderCellStyle);
}

KoCellStyle* KoDbImpTableStyle::find(const char16_t* name)
{
    // Forwards to the const overload so that the lookup is written once. Casting const away is
    // sound because this overload is called on a non-const object, whose cell styles may be
    // changed.
    return const_cast<KoCellStyle*>(static_cast<const KoDbImpTableStyle*>(this)->find(name));
}

KoCellStyle* KoDbImpTableStyle::byId(std::int32_t id)
{
    return const_cast<KoCellStyle*>(static_cast<const KoDbImpTableStyle*>(this)->byId(id));
}

// Looks a cell style up by id and returns null for an id that is not there. It uses find rather
// than operator[], which would insert an empty entry and does not work on a const map.
const KoCellStyle* KoDbImpTableStyle::byId(std::int32_t id) const
{
    // The table's cell style is a member, not a map entry. It can therefore be reached by id but
    // is not counted by numCellStyles or listed by getCellStyles.
    if (id == 4)
        return &tableCellStyle;
    const auto found = cellStyles.find(id);
    return found == cellStyles.end() ? nullptr : found->second.get();
}

KoCellStyle* KoDbImpTableStyle::ofRowType(std::int32_t rowType)
{
    return const_cast<KoCellStyle*>(static_cast<const KoDbImpTableStyle*>(this)->ofRowType(rowType));
}

const KoCellStyle* KoDbImpTableStyle::ofRowType(std::int32_t rowType) const
{
    // Expects exactly one row type. A mix of two, or an unknown value, matches none of the cases
    // and gives id 0, which stands for no cell style and returns null.
    const std::int32_t id = rowType == KoDb::kDataRow     ? 3
                            : rowType == KoDb::kTitleRow  ? 1
                            : rowType == KoDb::kHeaderRow ? 2
                                                          : 0;
    return id == 0 ? nullptr : byId(id);
}

KoDbTableStyle::KoDbTableStyle() : KoDbObject(new KoDbImpTableStyle(this)) {}

KoDbTableStyle::~KoDbTableStyle() = default;

const char16_t* KoDbTableStyle::description() const
{
    const auto& description = impOf(this)->description;
    // Null means that no description was set. An empty description that was set still gives a
    // pointer, so callers can tell the two apart.
    return description ? description->kwszPtr() : nullptr;
}

Tarn::ErrorStatus KoDbTableStyle::setDescription(const char16_t* description)
{
    assertWriteEnabled();
    KoDbImpTableStyle* imp = impOf(this);
    // Null removes the description altogether, whereas an empty string is stored as one.
    if (description)
        imp->description = KoString(description);
    else
        imp->description.reset();
    imp->flags |= kChanged;
    return Tarn::eOk;
}

std::uint32_t KoDbTableStyle::bitFlags() const
{
    return impOf(this)->flags;
}

// Replaces the whole flag word instead of adding to it. To change one bit, read bitFlags() first
// and write the result back, as trackSharedEdges does. Values above 31, which need more than five
// bits, are refused.
Tarn::ErrorStatus KoDbTableStyle::setBitFlags(std::uint32_t flags)
{
    if (flags > 31)
        return Tarn::eInvalidInput;
    impOf(this)->flags = flags;
    return Tarn::eOk;
}

std::int32_t KoDbTableStyle::flowDirection() const
{
    return impOf(this)->tableCellStyle.flowDirection();
}

Tarn::ErrorStatus KoDbTableStyle::setFlowDirection(std::int32_t direction)
{
    if (direction != KoDb::kTtoB && direction != KoDb::kBtoT)
        return Tarn::eInvalidInput;
    // An unchanged direction returns before the write check and leaves kChanged alone, so
    // repeating the current value does not mark the style as modified.
    if (direction == flowDirection())
        return Tarn::eOk;
    assertWriteEnabled();
    (void)impOf(this)->tableCellStyle.setFlowDirection(direction);
    impOf(this)->flags |= kChanged;
    return Tarn::eOk;
}

// The left margin of the data cell style (id 3) stands for the whole table. Margins set by name on
// other cell styles do not show up here. Without a data cell style the answer is 0.
double KoDbTableStyle::horzCellMargin() const
{
    const KoCellStyle* data = impOf(this)->byId(3);
    return data ? data->margin(KoDb::kCellMarginLeft) : 0.0;
}

// Works like horzCellMargin but reads the top margin. ShareDB::getRowHeight uses it for the space
// above and below the text.
double KoDbTableStyle::vertCellMargin() const
{
    const KoCellStyle* data = impOf(this)->byId(3);
    return data ? data->margin(KoDb::kCellMarginTop) : 0.0;
}

namespace {

// A margin of the standard cell styles and of the table: left and right (horizontal) or top and bottom.
Tarn::ErrorStatus setMargins(KoDbTableStyle& style, double margin, bool horizontal)
{
    if (margin < 0.0)
        return Tarn::eInvalidInput;
    style.assertWriteEnabled();
    KoDbImpTableStyle* imp = impOf(&style);
    // The single kind is the one that the matching getter reads, while the pair below is what gets
    // written. A horizontal margin of 2.0 thus goes to both left and right, and horzCellMargin
    // then reports 2.0 from the left one.
    const std::uint32_t kind = horizontal ? KoDb::kCellMarginLeft : KoDb::kCellMarginTop;
    const std::uint32_t kinds =
        horizontal ? KoDb::kCellMarginLeft | KoDb::kCellMarginRight : KoDb::kCellMarginTop | KoDb::kCellMarginBottom;
    // Only the three standard cell styles are visited, so cell styles with other ids keep their
    // margins. The table's own cell style is set after the loop, as it is not among these ids.
    for (const std::int32_t id : {3, 1, 2})
        if (KoCellStyle* cell = imp->byId(id); cell && cell->margin(kind) != margin)
            (void)cell->setMargin(kinds, margin);
    (void)imp->tableCellStyle.setMargin(kinds, margin);
    imp->flags |= KoDbTableStyle::kChanged;
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbTableStyle::setHorzCellMargin(double margin)
{
    return setMargins(*this, margin, true);
}

Tarn::ErrorStatus KoDbTableStyle::setVertCellMargin(double margin)
{
    return setMargins(*this, margin, false);
}

bool KoDbTableStyle::isTitleSuppressed() const
{
    return impOf(this)->titleSuppressed;
}

// Stores a flag and leaves the title cell style as it is, so its settings are still there when the
// row is shown again. getMinColumnWidth leaves a suppressed title out of its result.
Tarn::ErrorStatus KoDbTableStyle::suppressTitleRow(bool suppress)
{
    if (suppress == impOf(this)->titleSuppressed)
        return Tarn::eOk;
    assertWriteEnabled();
    impOf(this)->titleSuppressed = suppress;
    impOf(this)->flags |= kChanged;
    return Tarn::eOk;
}

bool KoDbTableStyle::isHeaderSuppressed() const
{
    return impOf(this)->headerSuppressed;
}

// Follows the same pattern as suppressTitleRow: an unchanged value returns early, without write
// access and without setting kChanged.
Tarn::ErrorStatus KoDbTableStyle::suppressHeaderRow(bool suppress)
{
    if (suppress == impOf(this)->headerSuppressed)
        return Tarn::eOk;
    assertWriteEnabled();
    impOf(this)->headerSuppressed = suppress;
    impOf(this)->flags |= kChanged;
    return Tarn::eOk;
}

int KoDbTableStyle::numCellStyles() const
{
    return static_cast<int>(impOf(this)->cellStyles.size());
}

// Appends to the vector without clearing it, in ascending id order. The result is the number of
// cell styles, not the size of the vector: with two names already in it and three cell styles, it
// returns 3 and the vector holds 5.
int KoDbTableStyle::getCellStyles(std::vector<KoString>& names) const
{
    for (const auto& [id, cell] : impOf(this)->cellStyles)
        names.push_back(cell->name());
    return numCellStyles();
}

const KoCellStyle* KoDbTableStyle::cellStyle(const char16_t* name) const
{
    return impOf(this)->find(name);
}

namespace {

// Lets the name-based getters work without a null check: an unknown name reads from the shared
// default. To learn whether a cell style exists, call cellStyle() and test for null.
const KoCellStyle& named(const KoDbTableStyle& style, const char16_t* name)
{
    const KoCellStyle* cell = impOf(&style)->find(name);
    return cell ? *cell : defaultCellStyle();
}

// The row-type counterpart of named. A mask of several rows is no single row type, so it also
// reads from the default.
const KoCellStyle& ofRow(const KoDbTableStyle& style, std::int32_t rowType)
{
    const KoCellStyle* cell = impOf(&style)->ofRowType(rowType);
    return cell ? *cell : defaultCellStyle();
}

} // namespace

KoDbObjectId KoDbTableStyle::textStyle(const char16_t* cellStyle) const
{
    return named(*this, cellStyle).textStyle();
}

Tarn::ErrorStatus KoDbTableStyle::setTextStyle(KoDbObjectId id, const char16_t* cellStyle)
{
    // The reference is checked against the style's database before any cell style is touched, so a
    // refused id changes nothing.
    if (const Tarn::ErrorStatus own = kodb::checkOwnReference(database(), id); own != Tarn::eOk)
        return own;
    return changeNamed(*this, cellStyle, [id](KoCellStyle& cell) { return cell.setTextStyle(id); });
}

double KoDbTableStyle::textHeight(const char16_t* cellStyle) const
{
    return named(*this, cellStyle).textHeight();
}

Tarn::ErrorStatus KoDbTableStyle::setTextHeight(double height, const char16_t* cellStyle)
{
    return changeNamed(*this, cellStyle, [height](KoCellStyle& cell) { return cell.setTextHeight(height); });
}

std::int32_t KoDbTableStyle::alignment(const char16_t* cellStyle) const
{
    return named(*this, cellStyle).alignment();
}

Tarn::ErrorStatus KoDbTableStyle::setAlignment(std::int32_t alignment, const char16_t* cellStyle)
{
    return changeNamed(*this, cellStyle, [alignment](KoCellStyle& cell) { return cell.setAlignment(alignment); });
}

KoCmColor KoDbTableStyle::color(const char16_t* cellStyle) const
{
    return named(*this, cellStyle).color();
}

Tarn::ErrorStatus KoDbTableStyle::setColor(const KoCmColor& color, const char16_t* cellStyle)
{
    return changeNamed(*this, cellStyle, [&color](KoCellStyle& cell) { return cell.setColor(color); });
}

KoCmColor KoDbTableStyle::backgroundColor(const char16_t* cellStyle) const
{
    return named(*this, cellStyle).backgroundColor();
}

Tarn::ErrorStatus KoDbTableStyle::setBackgroundColor(const KoCmColor& color, const char16_t* cellStyle)
{
    return changeNamed(*this, cellStyle, [&color](KoCellStyle& cell) { return cell.setBackgroundColor(color); });
}

std::int32_t KoDbTableStyle::gridLineWeight(std::int32_t gridType, const char16_t* cellStyle) const
{
    // For anything but a single grid type, both the format and the type are swapped: the answer is
    // the default cell style's top line, not a line of the named one. gridColor and
    // gridDoubleLineSpacing by name do the same.
    const KoTableFormat& format = isGridType(gridType) ? named(*this, cellStyle) : defaultCellStyle();
    return format.gridLineWeight(isGridType(gridType) ? static_cast<std::uint32_t>(gridType)
                                                      : std::uint32_t(KoDb::kHorzTop));
}

Tarn::ErrorStatus KoDbTableStyle::setGridLineWeight(std::int32_t weight, std::int32_t gridType,
                                                    const char16_t* cellStyle)
{
    if (!isGridMask(gridType))
        return Tarn::eInvalidInput;
    // Setters accept a mask where getters need one type, so a single call can set several lines. A
    // mask of 3 sets the lines of bits 1 and 2, which must then be read back one at a time.
    return changeNamed(*this, cellStyle, [=](KoCellStyle& cell) { return cell.setGridLineWeight(gridType, weight); });
}

KoCmColor KoDbTableStyle::gridColor(std::int32_t gridType, const char16_t* cellStyle) const
{
    const KoTableFormat& format = isGridType(gridType) ? named(*this, cellStyle) : defaultCellStyle();
    return format.gridColor(isGridType(gridType) ? static_cast<std::uint32_t>(gridType)
                                                 : std::uint32_t(KoDb::kHorzTop));
}

Tarn::ErrorStatus KoDbTableStyle::setGridColor(const KoCmColor& color, std::int32_t gridType, const char16_t* cellStyle)
{
    if (!isGridMask(gridType))
        return Tarn::eInvalidInput;
    return changeNamed(*this, cellStyle, [&](KoCellStyle& cell) { return cell.setGridColor(gridType, color); });
}

bool KoDbTableStyle::gridVisibility(std::int32_t gridType, const char16_t* cellStyle) const
{
    // The cell style stores visibility as a number where 0 means visible, the reverse of the bool
    // used here. An invalid grid type is reported as visible.
    return !isGridType(gridType) || named(*this, cellStyle).gridVisibility(gridType) == 0;
}

Tarn::ErrorStatus KoDbTableStyle::setGridVisibility(bool visible, std::int32_t gridType, const char16_t* cellStyle)
{
    if (!isGridMask(gridType))
        return Tarn::eInvalidInput;
    // Turns the bool back into the stored number, 0 for visible and 1 for hidden. This must stay
    // in step with the test in gridVisibility.
    return changeNamed(*this, cellStyle,
                       [=](KoCellStyle& cell) { return cell.setGridVisibility(gridType, visible ? 0 : 1); });
}

std::int32_t KoDbTableStyle::gridLineStyle(std::int32_t gridType, const char16_t* cellStyle) const
{
    return isGridType(gridType) ? named(*this, cellStyle).gridLineStyle(gridType)
                                : std::int32_t(KoDb::kGridLineStyleSingle);
}

Tarn::ErrorStatus KoDbTableStyle::setGridLineStyle(std::int32_t style, std::int32_t gridType, const char16_t* cellStyle)
{
    if (!isGridMask(gridType))
        return Tarn::eInvalidInput;
    return changeNamed(*this, cellStyle, [=](KoCellStyle& cell) { return cell.setGridLineStyle(gridType, style); });
}

KoDbObjectId KoDbTableStyle::gridLinetype(std::int32_t gridType, const char16_t* cellStyle) const
{
    return isGridType(gridType) ? named(*this, cellStyle).gridLinetype(gridType) : KoDbObjectId::kNull;
}

Tarn::ErrorStatus KoDbTableStyle::setGridLinetype(KoDbObjectId linetype, std::int32_t gridType,
                                                  const char16_t* cellStyle)
{
    if (!isGridMask(gridType))
        return Tarn::eInvalidInput;
    return changeNamed(*this, cellStyle, [=](KoCellStyle& cell) { return cell.setGridLinetype(gridType, linetype); });
}

double KoDbTableStyle::gridDoubleLineSpacing(std::int32_t gridType, const char16_t* cellStyle) const
{
    const KoTableFormat& format = isGridType(gridType) ? named(*this, cellStyle) : defaultCellStyle();
    return format.gridDoubleLineSpacing(isGridType(gridType) ? static_cast<std::uint32_t>(gridType)
                                                             : std::uint32_t(KoDb::kHorzTop));
}

Tarn::ErrorStatus KoDbTableStyle::setGridDoubleLineSpacing(double spacing, std::int32_t gridType,
                                                           const char16_t* cellStyle)
{
    if (!isGridMask(gridType))
        return Tarn::eInvalidInput;
    return changeNamed(*this, cellStyle,
                       [=](KoCellStyle& cell) { return cell.setGridDoubleLineSpacing(gridType, spacing); });
}

// Unlike the other grid getters by name, this one does not fall back on the default: an unknown
// name or a grid type that is not a single bit gives eInvalidInput and leaves the property as it
// was.
Tarn::ErrorStatus KoDbTableStyle::getGridProperty(KoGridProperty& property, std::int32_t gridType,
                                                  const char16_t* cellStyle) const
{
    const KoCellStyle* cell = impOf(this)->find(cellStyle);
    if (!cell || !isGridType(gridType))
        return Tarn::eInvalidInput;
    return cell->getGridProperty(gridType, property);
}

Tarn::ErrorStatus KoDbTableStyle::setGridProperty(const KoGridProperty& property, std::int32_t gridTypes,
                                                  const char16_t* cellStyle)
{
    // At least one of the lower six bits of propertyMask must be set, or there would be nothing to
    // apply. An unknown name is reported differently, as eKeyNotFound from changeNamed.
    if ((property.propertyMask & 63) == 0 || !isGridMask(gridTypes))
        return Tarn::eInvalidInput;
    return changeNamed(*this, cellStyle, [&](KoCellStyle& cell) { return cell.setGridProperty(gridTypes, property); });
}

Tarn::ErrorStatus KoDbTableStyle::getDataType(std::int32_t& dataType, std::int32_t& unitType,
                                              const char16_t* cellStyle) const
{
    // Both values are set beforehand because the status of the inner call is dropped. If that call
    // leaves them alone, the caller gets the general type without a unit, and the result is eOk
    // either way.
    KoValue::DataType type = KoValue::kTypeGeneral;
    KoValue::UnitType unit = KoValue::kUnitNone;
    (void)named(*this, cellStyle).getDataType(type, unit);
    dataType = static_cast<std::int32_t>(type);
    unitType = static_cast<std::int32_t>(unit);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbTableStyle::setDataType(std::int32_t dataType, std::int32_t unitType, const char16_t* cellStyle)
{
    return changeNamed(*this, cellStyle, [=](KoCellStyle& cell) {
        return cell.setDataType(static_cast<KoValue::DataType>(dataType), static_cast<KoValue::UnitType>(unitType));
    });
}

KoString KoDbTableStyle::format(const char16_t* cellStyle) const
{
    KoString text;
    (void)named(*this, cellStyle).format(text);
    return text;
}

Tarn::ErrorStatus KoDbTableStyle::setFormat(const KoString& format, const char16_t* cellStyle)
{
    return changeNamed(*this, cellStyle, [&format](KoCellStyle& cell) { return cell.setFormat(format.kwszPtr()); });
}

std::int32_t KoDbTableStyle::cellClass(const char16_t* cellStyle) const
{
    return named(*this, cellStyle).cellClass();
}

Tarn::ErrorStatus KoDbTableStyle::setCellClass(std::int32_t cellClass, const char16_t* cellStyle)
{
    // KoCellStyle::setCellClass is used without a status, so the lambda supplies the eOk that
    // changeNamed expects.
    return changeNamed(*this, cellStyle, [cellClass](KoCellStyle& cell) {
        cell.setCellClass(cellClass);
        return Tarn::eOk;
    });
}

double KoDbTableStyle::rotation(const char16_t* cellStyle) const
{
    return named(*this, cellStyle).rotation();
}

Tarn::ErrorStatus KoDbTableStyle::setRotation(double rotation, const char16_t* cellStyle)
{
    return changeNamed(*this, cellStyle, [rotation](KoCellStyle& cell) { return cell.setRotation(rotation); });
}

bool KoDbTableStyle::isMergeAllEnabled(const char16_t* cellStyle) const
{
    return named(*this, cellStyle).isMergeAllEnabled();
}

Tarn::ErrorStatus KoDbTableStyle::enableMergeAll(bool enable, const char16_t* cellStyle)
{
    return changeNamed(*this, cellStyle, [enable](KoCellStyle& cell) { return cell.enableMergeAll(enable); });
}

double KoDbTableStyle::margin(std::int32_t kind, const char16_t* cellStyle) const
{
    // An unknown name gives 0 here, not the margin of the default cell style as a lookup through
    // named would.
    const KoCellStyle* cell = impOf(this)->find(cellStyle);
    return cell ? cell->margin(static_cast<std::uint32_t>(kind)) : 0.0;
}

Tarn::ErrorStatus KoDbTableStyle::setMargin(std::int32_t kinds, double value, const char16_t* cellStyle)
{
    return changeNamed(*this, cellStyle, [kinds, value](KoCellStyle& cell) {
        return cell.setMargin(static_cast<std::uint32_t>(kinds), value);
    });
}

double KoDbTableStyle::textHeight(std::int32_t rowType) const
{
    return ofRow(*this, rowType).textHeight();
}

Tarn::ErrorStatus KoDbTableStyle::setTextHeight(double height, std::int32_t rowTypes)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative heights;
    // height <= 0.0 would let NaN through.
    if (!(height > 0.0))
        return Tarn::eInvalidInput;
    return changeRows(*this, rowTypes, [height](KoCellStyle& cell) { return cell.setTextHeight(height); });
}

KoDbObjectId KoDbTableStyle::textStyle(std::int32_t rowType) const
{
    return ofRow(*this, rowType).textStyle();
}

Tarn::ErrorStatus KoDbTableStyle::setTextStyle(KoDbObjectId id, std::int32_t rowTypes)
{
    // The mask is tested here although changeRows tests it too, so that a bad mask is refused
    // before the text style record is opened.
    if ((rowTypes & 7) == 0 || !id.isValid())
        return Tarn::eInvalidInput;
    // The databases are compared only when the style already belongs to one. A style that has not
    // been posted yet takes an id from any database.
    if (database() && id.database() != database())
        return Tarn::eWrongDatabase;
    {
        // Rows are written with text, so a shape file cannot serve.
        KoDbObjectPointer<KoDbTextStyleTableRecord> style(id, KoDb::kForRead);
        if (style.status() != Tarn::eOk)
            return Tarn::eInvalidInput;
        // The answer is copied out because the record is closed before it is used. The close is
        // explicit so that its status can be checked, and a failure there is treated as fatal.
        const bool shapeFile = style->isShapeFile();
        if (const Tarn::ErrorStatus closed = style.close(); closed != Tarn::eOk)
            KODB_FATAL(closed);
        if (shapeFile)
            return Tarn::eInvalidInput;
    }
    return changeRows(*this, rowTypes, [id](KoCellStyle& cell) { return cell.setTextStyle(id); });
}

std::int32_t KoDbTableStyle::alignment(std::int32_t rowType) const
{
    return ofRow(*this, rowType).alignment();
}

Tarn::ErrorStatus KoDbTableStyle::setAlignment(std::int32_t alignment, std::int32_t rowTypes)
{
    // Relies on the alignment constants being a continuous range from kTopLeft to kBottomRight.
    // The name-based setter has no such test and leaves the value to the cell style.
    if (alignment < KoDb::kTopLeft || alignment > KoDb::kBottomRight)
        return Tarn::eInvalidInput;
    return changeRows(*this, rowTypes, [alignment](KoCellStyle& cell) { return cell.setAlignment(alignment); });
}

KoCmColor KoDbTableStyle::color(std::int32_t rowType) const
{
    return ofRow(*this, rowType).color();
}

Tarn::ErrorStatus KoDbTableStyle::setColor(const KoCmColor& color, std::int32_t rowTypes)
{
    return changeRows(*this, rowTypes, [&color](KoCellStyle& cell) { return cell.setColor(color); });
}

KoCmColor KoDbTableStyle::backgroundColor(std::int32_t rowType) const
{
    return ofRow(*this, rowType).backgroundColor();
}

Tarn::ErrorStatus KoDbTableStyle::setBackgroundColor(const KoCmColor& color, std::int32_t rowTypes)
{
    return changeRows(*this, rowTypes, [&color](KoCellStyle& cell) { return cell.setBackgroundColor(color); });
}

bool KoDbTableStyle::isBackgroundColorNone(std::int32_t rowType) const
{
    return ofRow(*this, rowType).backgroundColor().isNone();
}

// Switching the background off stores the none colour, so the earlier colour is lost. Switching it
// on gives colour index 8 to cells that have none and leaves the others alone: a red cell stays
// red, while one that was switched off before comes back with index 8.
Tarn::ErrorStatus KoDbTableStyle::setBackgroundColorNone(bool none, std::int32_t rowTypes)
{
    return changeRows(*this, rowTypes, [none](KoCellStyle& cell) {
        if (none)
            return cell.setBackgroundColor(noColor());
        if (cell.backgroundColor().isNone())
            return cell.setBackgroundColor(defaultBackground());
        return Tarn::eOk;
    });
}

Tarn::ErrorStatus KoDbTableStyle::getDataType(std::int32_t& dataType, std::int32_t& unitType,
                                              std::int32_t rowType) const
{
    KoValue::DataType type = KoValue::kTypeGeneral;
    KoValue::UnitType unit = KoValue::kUnitNone;
    (void)ofRow(*this, rowType).getDataType(type, unit);
    dataType = static_cast<std::int32_t>(type);
    unitType = static_cast<std::int32_t>(unit);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbTableStyle::setDataType(std::int32_t dataType, std::int32_t unitType, std::int32_t rowTypes)
{
    return changeRows(*this, rowTypes, [=](KoCellStyle& cell) {
        return cell.setDataType(static_cast<KoValue::DataType>(dataType), static_cast<KoValue::UnitType>(unitType));
    });
}

KoString KoDbTableStyle::format(std::int32_t rowType) const
{
    KoString text;
    (void)ofRow(*this, rowType).format(text);
    return text;
}

Tarn::ErrorStatus KoDbTableStyle::setFormat(const KoString& format, std::int32_t rowTypes)
{
    return changeRows(*this, rowTypes, [&format](KoCellStyle& cell) { return cell.setFormat(format.kwszPtr()); });
}

namespace {

// The shared edges between title and header and between header and data belong to whichever row set a grid
// line on them last.
void trackSharedEdges(KoDbTableStyle& style, std::int32_t gridTypes, std::int32_t rowTypes)
{
    // Bit 1 is the edge between title and header, bit 2 the edge between header and data. A set
    // bit means that the upper row owns the edge, a clear bit the lower one.
    std::uint32_t flags = style.bitFlags();
    // A top line belongs to the lower row of an edge, so it clears the bit: the header's top takes
    // the title edge and the data row's top takes the header edge. The title has nothing above it
    // and is not tested.
    if ((gridTypes & KoDb::kHorzTop) != 0) {
        if ((rowTypes & KoDb::kHeaderRow) != 0)
            flags &= ~1u;
        if ((rowTypes & KoDb::kDataRow) != 0)
            flags &= ~2u;
    }
    // Comes after the top lines, so the bottom line wins when one call sets both. With top and
    // bottom for header and data, the steps above clear bits 1 and 2, then the header's bottom
    // sets bit 2 again: the header ends up owning both edges.
    if ((gridTypes & KoDb::kHorzBottom) != 0) {
        if ((rowTypes & KoDb::kTitleRow) != 0)
            flags |= 1u;
        if ((rowTypes & KoDb::kHeaderRow) != 0)
            flags |= 2u;
    }
    (void)style.setBitFlags(flags);
}

// The path for row-based setters of grid weight, colour and visibility, which keeps the edge bits
// in step with the lines. The name-based setters go through changeNamed and leave those bits
// alone.
template <typename Change>
Tarn::ErrorStatus changeGridRows(KoDbTableStyle& style, std::int32_t gridTypes, std::int32_t rowTypes, Change change)
{
    trackSharedEdges(style, gridTypes, rowTypes);
    if (!isGridMask(gridTypes))
        return Tarn::eInvalidInput;
    return changeRows(style, rowTypes,
                      [&](KoCellStyle& cell) { return change(cell, static_cast<std::uint32_t>(gridTypes)); });
}

} // namespace

std::int32_t KoDbTableStyle::gridLineWeight(std::int32_t gridType, std::int32_t rowType) const
{
    // An invalid grid type gives -2 directly, unlike the name-based overload, which asks the
    // default cell style for its top line.
    return isGridType(gridType) ? ofRow(*this, rowType).gridLineWeight(gridType) : -2;
}

Tarn::ErrorStatus KoDbTableStyle::setGridLineWeight(std::int32_t weight, std::int32_t gridTypes, std::int32_t rowTypes)
{
    return changeGridRows(*this, gridTypes, rowTypes, [weight](KoCellStyle& cell, std::uint32_t types) {
        return cell.setGridLineWeight(types, weight);
    });
}

KoCmColor KoDbTableStyle::gridColor(std::int32_t gridType, std::int32_t rowType) const
{
    // An invalid grid type is passed on as 0 to the row's own cell style, so the answer comes from
    // that cell style and not from the shared default.
    return ofRow(*this, rowType).gridColor(isGridType(gridType) ? gridType : 0);
}

Tarn::ErrorStatus KoDbTableStyle::setGridColor(const KoCmColor& color, std::int32_t gridTypes, std::int32_t rowTypes)
{
    return changeGridRows(*this, gridTypes, rowTypes,
                          [&color](KoCellStyle& cell, std::uint32_t types) { return cell.setGridColor(types, color); });
}

bool KoDbTableStyle::gridVisibility(std::int32_t gridType, std::int32_t rowType) const
{
    return !isGridType(gridType) || ofRow(*this, rowType).gridVisibility(gridType) == 0;
}

Tarn::ErrorStatus KoDbTableStyle::setGridVisibility(bool visible, std::int32_t gridTypes, std::int32_t rowTypes)
{
    return changeGridRows(*this, gridTypes, rowTypes, [visible](KoCellStyle& cell, std::uint32_t types) {
        return cell.setGridVisibility(types, visible ? 0 : 1);
    });
}

KoDbObjectId KoDbTableStyle::getTemplate() const
{
    return impOf(this)->templateId;
}

// The template takes the style as its owner and its table style; the cell styles that its cells use come into this
// style by the merge option.
Tarn::ErrorStatus KoDbTableStyle::setTemplate(KoDbObjectId id, std::int32_t mergeOption)
{
    assertWriteEnabled();
    // Setting the template that is already linked does nothing, so the merge option has no effect
    // in that case. Write access was asserted first and is needed even then.
    if (id == impOf(this)->templateId)
        return Tarn::eOk;
    if (!id.isNull() && !id.isValid())
        return Tarn::eInvalidInput;
    // A null id is the way to unlink. It is handled before the open below, which needs a real
    // template.
    if (id.isNull()) {
        (void)removeTemplate();
        return Tarn::eOk;
    }
    // The new template is opened before the old one is released. If the open fails, the style
    // returns with its present link unchanged.
    KoDbObjectPointer<KoDbTableTemplate> linked(id, KoDb::kForWrite);
    if (linked.status() != Tarn::eOk)
        return linked.status();
    (void)removeTemplate();
    (void)linked->setOwnerId(objectId());
    (void)kodb::tabledata::takeTableStyle(*linked.object(), this, static_cast<std::uint32_t>(mergeOption));
    // Stored after removeTemplate has run, since that call resets templateId to null and would
    // wipe the new id.
    impOf(this)->templateId = id;
    impOf(this)->flags |= kChanged;
    return Tarn::eOk;
}

// Clears the link on both sides and returns the id of the template that was linked, or null if
// there was none. The template itself is not erased. With no template, write access is not needed
// and kChanged stays as it is.
KoDbObjectId KoDbTableStyle::removeTemplate()
{
    const KoDbObjectId old = impOf(this)->templateId;
    if (!old.isNull()) {
        assertWriteEnabled();
        KoDbObjectPointer<KoDbTableTemplate> unlinked(old, KoDb::kForWrite);
        // A template that cannot be opened does not stop the unlinking: its owner is left alone,
        // but the style still drops its id.
        if (unlinked.status() == Tarn::eOk)
            (void)unlinked->setOwnerId(KoDbObjectId::kNull);
        impOf(this)->templateId = KoDbObjectId::kNull;
        impOf(this)->flags |= kChanged;
    }
    return old;
}

Tarn::ErrorStatus KoDbTableStyle::postTableStyleToDb(KoDbDatabase* database, const char16_t* name, KoDbObjectId& id)
{
    // A style can be posted once only: an object id or a database shows that it is already stored.
    // The member function is called through this because the parameter has the same name.
    if (!objectId().isNull() || this->database())
        return Tarn::eAlreadyInDb;
    // The null tests must come first, since the later ones read the name. The length is counted in
    // UTF-16 units, so 255 units pass and 256 fail; a character outside the basic plane counts as
    // two.
    if (!database || !name || name[0] == 0 || std::u16string_view(name).size() > 255 ||
        kodb::validateSymbolName(name, 0) != Tarn::eOk)
        return Tarn::eInvalidInput;
    KoDbDictionary* styles = nullptr;
    // Opened for read at first, which is enough to look the name up. Once the open succeeds, each
    // path below has to close the dictionary.
    Tarn::ErrorStatus status = database->getTableStyleDictionary(styles, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    // A name in use is refused instead of overwritten, because setting the entry would put this
    // style in place of the one stored there.
    if (styles->has(name)) {
        (void)styles->close();
        return Tarn::eDuplicateKey;
    }
    // The dictionary is upgraded to write access only once the name is known to be free. If the
    // upgrade fails, setAt is skipped and the upgrade's status is returned.
    if ((status = styles->upgradeOpen()) == Tarn::eOk)
        status = styles->setAt(name, this, id);
    (void)styles->close();
    return status;
}

// Puts metric sizes in place of the style's margins, double line spacing and text heights,
// overwriting what was set before. Other properties, such as colours and line weights, are left as
// they are.
Tarn::ErrorStatus kodbInitializeToMetric(KoDbTableStyle* style)
{
    if (!style)
        return Tarn::eInvalidInput;
    style->assertWriteEnabled();
    KoDbImpTableStyle* imp = impOf(style);
    // Margins are given as masks: 15 covers the lower four margin bits and 48 the next two (16 +
    // 32), so the two calls do not overlap. The lambda does not touch the flags; kChanged is set
    // by the row-based setTextHeight calls further down.
    auto metric = [](KoCellStyle& cell) {
        (void)cell.setMargin(15, 1.5);
        (void)cell.setMargin(48, 4.5);
        (void)cell.setGridDoubleLineSpacing(KoDb::kAllGridLines, 1.125);
    };
    // Reaches all cell styles in the map, including ones beyond the standard three. The text
    // heights below go by row type, so such extra cell styles get the margins and spacing but keep
    // their text height.
    for (auto& [id, cell] : imp->cellStyles)
        metric(*cell);
    // The table's own cell style is outside the map and no row type leads to it, so its margins
    // and its text height need calls of their own.
    metric(imp->tableCellStyle);
    (void)style->setTextHeight(4.5, KoDb::kDataRow | KoDb::kHeaderRow);
    (void)imp->tableCellStyle.setTextHeight(4.5);
    (void)style->setTextHeight(6.0, KoDb::kTitleRow);
    return Tarn::eOk;
}

// Gives the height of a row that holds a number of text lines. The row type must be exactly one of
// the three; a mask of two, or a null style, gives the fallback of 1.0.
double ShareDB::getRowHeight(int lines, std::int32_t rowType, const KoDbTableStyle* style)
{
    if (!style || (rowType != KoDb::kDataRow && rowType != KoDb::kTitleRow && rowType != KoDb::kHeaderRow))
        return 1.0;
    const double height = style->textHeight(rowType);
    // Each line takes four thirds of the text height, and the vertical margin counts once above
    // and once below. With a margin of 1.5 and a text height of 4.5, one line gives 3 + 6 = 9 and
    // two lines give 3 + 12 = 15.
    return 2.0 * style->vertCellMargin() + lines * (height + height / 3.0);
}

double ShareDB::getRowHeight(int lines, std::int32_t rowType, KoDbObjectId styleId)
{
    KoDbObjectPointer<KoDbTableStyle> style(styleId, KoDb::kForRead);
    // A style that cannot be opened gives 1.0, the same fallback as a null style in the overload
    // above, so callers cannot tell failure from a real height of 1.0.
    return style.status() == Tarn::eOk ? getRowHeight(lines, rowType, style.object()) : 1.0;
}

double ShareDB::getMinColumnWidth(KoDbObjectId styleId, bool allRows)
{
    KoDbObjectPointer<KoDbTableStyle> style(styleId, KoDb::kForRead);
    if (style.status() != Tarn::eOk)
        return 1.0;
    double width = style->textHeight(KoDb::kDataRow);
    // The data row always counts; header and title join in on request. A suppressed row gives 0
    // and so can never be the widest.
    if (allRows) {
        const double header = style->isHeaderSuppressed() ? 0.0 : style->textHeight(KoDb::kHeaderRow);
        // The title counts with a third of its text height. With data and header at 4.5, a title
        // of 6.0 gives 2.0 and changes nothing, while one of 18.0 gives 6.0 and sets the width.
        const double title = style->isTitleSuppressed() ? 0.0 : style->textHeight(KoDb::kTitleRow) / 3.0;
        width = std::max({width, header, title});
    }
    // The margin is added on both sides after the widest row is chosen, and it is the data cell
    // style's margin whichever row won. A text height of 4.5 with a margin of 1.5 gives 7.5.
    return 2.0 * style->horzCellMargin() + width;
}
