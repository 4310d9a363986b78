#include <kodb/tables/styles/table_style.h>

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/symbols/tables/symbol_names.h>

#include "tables/styles/table_style_imp.h"

#include <string_view>

KORX_CONS_DEFINE_MEMBERS(KoDbTableStyle, KoDbObject, .drawingVersion = 25, .maintenanceVersion = 20, .proxyFlags = 4095,
                         .ztxName = u"TABLESTYLE", .appName = u"Plexibase Classes")

namespace {

KoDbImpTableStyle* impOf(const KoDbTableStyle* style)
{
    return KoDbImpTableStyle::of(style);
}

KoCmColor byBlock()
{
    KoCmColor color;
    (void)color.setColorMethod(KoCmEntityColor::kByBlock);
    return color;
}

KoCmColor noColor()
{
    KoCmColor color;
    (void)color.setColorMethod(KoCmEntityColor::kNone);
    return color;
}

// What a background that had no colour becomes when it is given one again.
KoCmColor defaultBackground()
{
    KoCmColor color;
    (void)color.setColorIndex(8);
    return color;
}

TableCellStyle standardCellStyle(std::int32_t id, const char16_t* name, std::int32_t cellClass, std::int32_t alignment)
{
    TableCellStyle style;
    style.id = id;
    style.name = name;
    style.cellClass = cellClass;
    style.alignment = alignment;
    return style;
}

// The index of a grid line type (1, 2, 4, 8, 16, 32), or -1.
int gridIndex(std::int32_t type)
{
    for (int i = 0; i < 6; ++i)
        if (type == (1 << i))
            return i;
    return -1;
}

const TableCellStyle& defaultCellStyle()
{
    static const TableCellStyle fallback;
    return fallback;
}

/// Applies a change to the named cell style, or to every one for a null name, and marks the style changed.
template <typename Change>
Tarn::ErrorStatus changeNamed(KoDbTableStyle& style, const char16_t* name, Change change)
{
    style.assertWriteEnabled();
    KoDbImpTableStyle* imp = impOf(&style);
    Tarn::ErrorStatus status = Tarn::eOk;
    if (!name) {
        for (auto& [id, cell] : imp->cellStyles)
            status = change(cell);
    } else if (TableCellStyle* cell = imp->find(name)) {
        status = change(*cell);
    } else {
        return Tarn::eKeyNotFound;
    }
    imp->flags |= KoDbTableStyle::kChanged;
    return status;
}

/// The same over the standard cell styles of a row-type mask.
template <typename Change>
Tarn::ErrorStatus changeRows(KoDbTableStyle& style, std::int32_t rowTypes, Change change)
{
    if ((rowTypes & 7) == 0)
        return Tarn::eInvalidInput;
    style.assertWriteEnabled();
    KoDbImpTableStyle* imp = impOf(&style);
    // No row of the mask with a cell style is a bad mask too.
    Tarn::ErrorStatus status = Tarn::eInvalidInput;
    for (const std::int32_t rowType : {1, 2, 4})
        if ((rowTypes & rowType) != 0)
            if (TableCellStyle* cell = imp->ofRowType(rowType))
                status = change(*cell);
    imp->flags |= KoDbTableStyle::kChanged;
    return status;
}

} // namespace

TableCellStyle::TableCellStyle() : color(byBlock()), backgroundColor(noColor())
{
    for (TableGridLine& line : grid)
        line.color = byBlock();
}

KoDbImpTableStyle::KoDbImpTableStyle(KoDbTableStyle* owner) : KoDbImpObject(owner)
{
    tableCellStyle = standardCellStyle(4, u"Table", 2, 1);
    cellStyles[3] = standardCellStyle(3, kodb::kDataCellStyle, 2, 2);
    TableCellStyle title = standardCellStyle(1, kodb::kTitleCellStyle, 1, 5);
    title.textHeight = 0.25;
    title.mergeAll = true;
    cellStyles[1] = title;
    cellStyles[2] = standardCellStyle(2, kodb::kHeaderCellStyle, 1, 5);
}

TableCellStyle* KoDbImpTableStyle::find(const char16_t* name)
{
    return const_cast<TableCellStyle*>(static_cast<const KoDbImpTableStyle*>(this)->find(name));
}

TableCellStyle* KoDbImpTableStyle::ofRowType(std::int32_t rowType)
{
    return const_cast<TableCellStyle*>(static_cast<const KoDbImpTableStyle*>(this)->ofRowType(rowType));
}

const TableCellStyle* KoDbImpTableStyle::ofRowType(std::int32_t rowType) const
{
    const std::int32_t id = rowType == 1 ? 3 : rowType == 2 ? 1 : rowType == 4 ? 2 : 0;
    const auto found = cellStyles.find(id);
    return found == cellStyles.end() ? nullptr : &found->second;
}

KoDbTableStyle::KoDbTableStyle() : KoDbObject(new KoDbImpTableStyle(this)) {}

KoDbTableStyle::~KoDbTableStyle() = default;

const char16_t* KoDbTableStyle::description() const
{
    const auto& description = impOf(this)->description;
    return description ? description->kwszPtr() : nullptr;
}

Tarn::ErrorStatus KoDbTableStyle::setDescription(const char16_t* description)
{
    assertWriteEnabled();
    KoDbImpTableStyle* imp = impOf(this);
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

Tarn::ErrorStatus KoDbTableStyle::setBitFlags(std::uint32_t flags)
{
    if (flags > 31)
        return Tarn::eInvalidInput;
    impOf(this)->flags = flags;
    return Tarn::eOk;
}

std::int32_t KoDbTableStyle::flowDirection() const
{
    return impOf(this)->flowDirection;
}

Tarn::ErrorStatus KoDbTableStyle::setFlowDirection(std::int32_t direction)
{
    if (direction != 0 && direction != 1)
        return Tarn::eInvalidInput;
    if (direction == impOf(this)->flowDirection)
        return Tarn::eOk;
    assertWriteEnabled();
    impOf(this)->flowDirection = direction;
    impOf(this)->flags |= kChanged;
    return Tarn::eOk;
}

double KoDbTableStyle::horzCellMargin() const
{
    const TableCellStyle* data = impOf(this)->find(kodb::kDataCellStyle);
    return data ? data->margins[1] : 0.0;
}

double KoDbTableStyle::vertCellMargin() const
{
    const TableCellStyle* data = impOf(this)->find(kodb::kDataCellStyle);
    return data ? data->margins[0] : 0.0;
}

namespace {

// A margin of the standard cell styles and of the table: left and right (horizontal) or top and bottom.
Tarn::ErrorStatus setMargins(KoDbTableStyle& style, double margin, bool horizontal)
{
    if (margin < 0.0)
        return Tarn::eInvalidInput;
    style.assertWriteEnabled();
    KoDbImpTableStyle* imp = impOf(&style);
    const int first = horizontal ? 1 : 0;
    auto apply = [&](TableCellStyle& cell) {
        cell.margins[first] = margin;
        cell.margins[first + 2] = margin;
    };
    for (const std::int32_t id : {3, 1, 2})
        if (auto found = imp->cellStyles.find(id); found != imp->cellStyles.end())
            apply(found->second);
    apply(imp->tableCellStyle);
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

int KoDbTableStyle::getCellStyles(std::vector<KoString>& names) const
{
    for (const auto& [id, cell] : impOf(this)->cellStyles)
        names.push_back(cell.name);
    return numCellStyles();
}

namespace {

const TableCellStyle& named(const KoDbTableStyle& style, const char16_t* name)
{
    const TableCellStyle* cell = impOf(&style)->find(name);
    return cell ? *cell : defaultCellStyle();
}

const TableCellStyle& ofRow(const KoDbTableStyle& style, std::int32_t rowType)
{
    const TableCellStyle* cell = impOf(&style)->ofRowType(rowType);
    return cell ? *cell : defaultCellStyle();
}

} // namespace

KoDbObjectId KoDbTableStyle::textStyle(const char16_t* cellStyle) const
{
    return named(*this, cellStyle).textStyle;
}

Tarn::ErrorStatus KoDbTableStyle::setTextStyle(KoDbObjectId id, const char16_t* cellStyle)
{
    return changeNamed(*this, cellStyle, [id](TableCellStyle& cell) {
        cell.textStyle = id;
        return Tarn::eOk;
    });
}

double KoDbTableStyle::textHeight(const char16_t* cellStyle) const
{
    return named(*this, cellStyle).textHeight;
}

Tarn::ErrorStatus KoDbTableStyle::setTextHeight(double height, const char16_t* cellStyle)
{
    if (!(height > 0.0))
        return Tarn::eInvalidInput;
    return changeNamed(*this, cellStyle, [height](TableCellStyle& cell) {
        cell.textHeight = height;
        return Tarn::eOk;
    });
}

std::int32_t KoDbTableStyle::alignment(const char16_t* cellStyle) const
{
    return named(*this, cellStyle).alignment;
}

Tarn::ErrorStatus KoDbTableStyle::setAlignment(std::int32_t alignment, const char16_t* cellStyle)
{
    if (alignment < 1 || alignment > 9)
        return Tarn::eInvalidInput;
    return changeNamed(*this, cellStyle, [alignment](TableCellStyle& cell) {
        cell.alignment = alignment;
        return Tarn::eOk;
    });
}

KoCmColor KoDbTableStyle::color(const char16_t* cellStyle) const
{
    return named(*this, cellStyle).color;
}

Tarn::ErrorStatus KoDbTableStyle::setColor(const KoCmColor& color, const char16_t* cellStyle)
{
    return changeNamed(*this, cellStyle, [&color](TableCellStyle& cell) {
        cell.color = color;
        return Tarn::eOk;
    });
}

KoCmColor KoDbTableStyle::backgroundColor(const char16_t* cellStyle) const
{
    return named(*this, cellStyle).backgroundColor;
}

Tarn::ErrorStatus KoDbTableStyle::setBackgroundColor(const KoCmColor& color, const char16_t* cellStyle)
{
    return changeNamed(*this, cellStyle, [&color](TableCellStyle& cell) {
        cell.backgroundColor = color;
        return Tarn::eOk;
    });
}

std::int32_t KoDbTableStyle::gridLineWeight(std::int32_t gridType, const char16_t* cellStyle) const
{
    const int index = gridIndex(gridType);
    return index < 0 ? defaultCellStyle().grid[0].weight : named(*this, cellStyle).grid[index].weight;
}

Tarn::ErrorStatus KoDbTableStyle::setGridLineWeight(std::int32_t weight, std::int32_t gridType,
                                                    const char16_t* cellStyle)
{
    const int index = gridIndex(gridType);
    if (index < 0)
        return Tarn::eInvalidInput;
    return changeNamed(*this, cellStyle, [=](TableCellStyle& cell) {
        cell.grid[index].weight = weight;
        return Tarn::eOk;
    });
}

KoCmColor KoDbTableStyle::gridColor(std::int32_t gridType, const char16_t* cellStyle) const
{
    const int index = gridIndex(gridType);
    return index < 0 ? defaultCellStyle().grid[0].color : named(*this, cellStyle).grid[index].color;
}

Tarn::ErrorStatus KoDbTableStyle::setGridColor(const KoCmColor& color, std::int32_t gridType, const char16_t* cellStyle)
{
    const int index = gridIndex(gridType);
    if (index < 0)
        return Tarn::eInvalidInput;
    return changeNamed(*this, cellStyle, [&color, index](TableCellStyle& cell) {
        cell.grid[index].color = color;
        return Tarn::eOk;
    });
}

bool KoDbTableStyle::gridVisibility(std::int32_t gridType, const char16_t* cellStyle) const
{
    const int index = gridIndex(gridType);
    return index < 0 ? true : named(*this, cellStyle).grid[index].visible;
}

Tarn::ErrorStatus KoDbTableStyle::setGridVisibility(bool visible, std::int32_t gridType, const char16_t* cellStyle)
{
    const int index = gridIndex(gridType);
    if (index < 0)
        return Tarn::eInvalidInput;
    return changeNamed(*this, cellStyle, [=](TableCellStyle& cell) {
        cell.grid[index].visible = visible;
        return Tarn::eOk;
    });
}

std::int32_t KoDbTableStyle::gridLineStyle(std::int32_t gridType, const char16_t* cellStyle) const
{
    const int index = gridIndex(gridType);
    return index < 0 ? 1 : named(*this, cellStyle).grid[index].lineStyle;
}

Tarn::ErrorStatus KoDbTableStyle::setGridLineStyle(std::int32_t style, std::int32_t gridType, const char16_t* cellStyle)
{
    const int index = gridIndex(gridType);
    if (index < 0)
        return Tarn::eInvalidInput;
    return changeNamed(*this, cellStyle, [=](TableCellStyle& cell) {
        cell.grid[index].lineStyle = style;
        return Tarn::eOk;
    });
}

KoDbObjectId KoDbTableStyle::gridLinetype(std::int32_t gridType, const char16_t* cellStyle) const
{
    const int index = gridIndex(gridType);
    return index < 0 ? KoDbObjectId::kNull : named(*this, cellStyle).grid[index].linetype;
}

Tarn::ErrorStatus KoDbTableStyle::setGridLinetype(KoDbObjectId linetype, std::int32_t gridType,
                                                  const char16_t* cellStyle)
{
    const int index = gridIndex(gridType);
    if (index < 0)
        return Tarn::eInvalidInput;
    return changeNamed(*this, cellStyle, [=](TableCellStyle& cell) {
        cell.grid[index].linetype = linetype;
        return Tarn::eOk;
    });
}

double KoDbTableStyle::gridDoubleLineSpacing(std::int32_t gridType, const char16_t* cellStyle) const
{
    const int index = gridIndex(gridType);
    return index < 0 ? 0.045 : named(*this, cellStyle).grid[index].doubleLineSpacing;
}

Tarn::ErrorStatus KoDbTableStyle::setGridDoubleLineSpacing(double spacing, std::int32_t gridType,
                                                           const char16_t* cellStyle)
{
    const int index = gridIndex(gridType);
    if (index < 0)
        return Tarn::eInvalidInput;
    return changeNamed(*this, cellStyle, [=](TableCellStyle& cell) {
        cell.grid[index].doubleLineSpacing = spacing;
        return Tarn::eOk;
    });
}

Tarn::ErrorStatus KoDbTableStyle::getGridProperty(KoGridProperty& property, std::int32_t gridType,
                                                  const char16_t* cellStyle) const
{
    const TableCellStyle* cell = impOf(this)->find(cellStyle);
    const int index = gridIndex(gridType);
    if (!cell || index < 0)
        return Tarn::eInvalidInput;
    const TableGridLine& line = cell->grid[index];
    const std::int32_t mask = property.propertyMask == 0 ? 63 : property.propertyMask & 63;
    property.propertyMask = mask;
    if (mask & 1)
        property.lineStyle = line.lineStyle;
    if (mask & 2)
        property.lineWeight = line.weight;
    if (mask & 4)
        property.linetype = line.linetype;
    if (mask & 8)
        property.color = line.color;
    if (mask & 16)
        property.visibility = line.visible ? 0 : 1;
    if (mask & 32)
        property.doubleLineSpacing = line.doubleLineSpacing;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbTableStyle::setGridProperty(const KoGridProperty& property, std::int32_t gridTypes,
                                                  const char16_t* cellStyle)
{
    const std::int32_t mask = property.propertyMask & 63;
    if (mask == 0 || (gridTypes & 63) == 0)
        return Tarn::eInvalidInput;
    return changeNamed(*this, cellStyle, [&](TableCellStyle& cell) {
        for (std::size_t i = 0; i < cell.grid.size(); ++i) {
            if ((gridTypes & (1 << i)) == 0)
                continue;
            TableGridLine& line = cell.grid[i];
            if (mask & 1)
                line.lineStyle = property.lineStyle;
            if (mask & 2)
                line.weight = property.lineWeight;
            if (mask & 4)
                line.linetype = property.linetype;
            if (mask & 8)
                line.color = property.color;
            if (mask & 16)
                line.visible = property.visibility == 0;
            if (mask & 32)
                line.doubleLineSpacing = property.doubleLineSpacing;
        }
        return Tarn::eOk;
    });
}

Tarn::ErrorStatus KoDbTableStyle::getDataType(std::int32_t& dataType, std::int32_t& unitType,
                                              const char16_t* cellStyle) const
{
    const TableCellStyle& cell = named(*this, cellStyle);
    dataType = cell.dataType;
    unitType = cell.unitType;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbTableStyle::setDataType(std::int32_t dataType, std::int32_t unitType, const char16_t* cellStyle)
{
    return changeNamed(*this, cellStyle, [=](TableCellStyle& cell) {
        cell.dataType = dataType;
        cell.unitType = unitType;
        return Tarn::eOk;
    });
}

KoString KoDbTableStyle::format(const char16_t* cellStyle) const
{
    return named(*this, cellStyle).format;
}

Tarn::ErrorStatus KoDbTableStyle::setFormat(const KoString& format, const char16_t* cellStyle)
{
    return changeNamed(*this, cellStyle, [&format](TableCellStyle& cell) {
        cell.format = format;
        return Tarn::eOk;
    });
}

std::int32_t KoDbTableStyle::cellClass(const char16_t* cellStyle) const
{
    return named(*this, cellStyle).cellClass;
}

Tarn::ErrorStatus KoDbTableStyle::setCellClass(std::int32_t cellClass, const char16_t* cellStyle)
{
    return changeNamed(*this, cellStyle, [cellClass](TableCellStyle& cell) {
        cell.cellClass = cellClass;
        return Tarn::eOk;
    });
}

double KoDbTableStyle::rotation(const char16_t* cellStyle) const
{
    return named(*this, cellStyle).rotation;
}

Tarn::ErrorStatus KoDbTableStyle::setRotation(double rotation, const char16_t* cellStyle)
{
    return changeNamed(*this, cellStyle, [rotation](TableCellStyle& cell) {
        cell.rotation = rotation;
        return Tarn::eOk;
    });
}

bool KoDbTableStyle::isMergeAllEnabled(const char16_t* cellStyle) const
{
    return named(*this, cellStyle).mergeAll;
}

Tarn::ErrorStatus KoDbTableStyle::enableMergeAll(bool enable, const char16_t* cellStyle)
{
    return changeNamed(*this, cellStyle, [enable](TableCellStyle& cell) {
        cell.mergeAll = enable;
        return Tarn::eOk;
    });
}

namespace {

// The index of a single margin kind; another value counts as the top margin.
std::size_t marginIndex(std::int32_t kind)
{
    for (std::size_t i = 0; i < 6; ++i)
        if (kind == (1 << i))
            return i;
    return 0;
}

} // namespace

double KoDbTableStyle::margin(std::int32_t kind, const char16_t* cellStyle) const
{
    const TableCellStyle* cell = impOf(this)->find(cellStyle);
    return cell ? cell->margins[marginIndex(kind)] : 0.0;
}

Tarn::ErrorStatus KoDbTableStyle::setMargin(std::int32_t kinds, double value, const char16_t* cellStyle)
{
    return changeNamed(*this, cellStyle, [kinds, value](TableCellStyle& cell) {
        for (std::size_t i = 0; i < 6; ++i)
            if ((kinds & (1 << i)) != 0)
                cell.margins[i] = value;
        return Tarn::eOk;
    });
}

double KoDbTableStyle::textHeight(std::int32_t rowType) const
{
    return ofRow(*this, rowType).textHeight;
}

Tarn::ErrorStatus KoDbTableStyle::setTextHeight(double height, std::int32_t rowTypes)
{
    if (!(height > 0.0))
        return Tarn::eInvalidInput;
    return changeRows(*this, rowTypes, [height](TableCellStyle& cell) {
        cell.textHeight = height;
        return Tarn::eOk;
    });
}

KoDbObjectId KoDbTableStyle::textStyle(std::int32_t rowType) const
{
    return ofRow(*this, rowType).textStyle;
}

Tarn::ErrorStatus KoDbTableStyle::setTextStyle(KoDbObjectId id, std::int32_t rowTypes)
{
    return changeRows(*this, rowTypes, [id](TableCellStyle& cell) {
        cell.textStyle = id;
        return Tarn::eOk;
    });
}

std::int32_t KoDbTableStyle::alignment(std::int32_t rowType) const
{
    return ofRow(*this, rowType).alignment;
}

Tarn::ErrorStatus KoDbTableStyle::setAlignment(std::int32_t alignment, std::int32_t rowTypes)
{
    if (alignment < 1 || alignment > 9)
        return Tarn::eInvalidInput;
    return changeRows(*this, rowTypes, [alignment](TableCellStyle& cell) {
        cell.alignment = alignment;
        return Tarn::eOk;
    });
}

KoCmColor KoDbTableStyle::color(std::int32_t rowType) const
{
    return ofRow(*this, rowType).color;
}

Tarn::ErrorStatus KoDbTableStyle::setColor(const KoCmColor& color, std::int32_t rowTypes)
{
    return changeRows(*this, rowTypes, [&color](TableCellStyle& cell) {
        cell.color = color;
        return Tarn::eOk;
    });
}

KoCmColor KoDbTableStyle::backgroundColor(std::int32_t rowType) const
{
    return ofRow(*this, rowType).backgroundColor;
}

Tarn::ErrorStatus KoDbTableStyle::setBackgroundColor(const KoCmColor& color, std::int32_t rowTypes)
{
    return changeRows(*this, rowTypes, [&color](TableCellStyle& cell) {
        cell.backgroundColor = color;
        return Tarn::eOk;
    });
}

bool KoDbTableStyle::isBackgroundColorNone(std::int32_t rowType) const
{
    return ofRow(*this, rowType).backgroundColor.isNone();
}

Tarn::ErrorStatus KoDbTableStyle::setBackgroundColorNone(bool none, std::int32_t rowTypes)
{
    return changeRows(*this, rowTypes, [none](TableCellStyle& cell) {
        if (none)
            cell.backgroundColor = noColor();
        else if (cell.backgroundColor.isNone())
            cell.backgroundColor = defaultBackground();
        return Tarn::eOk;
    });
}

Tarn::ErrorStatus KoDbTableStyle::getDataType(std::int32_t& dataType, std::int32_t& unitType,
                                              std::int32_t rowType) const
{
    const TableCellStyle& cell = ofRow(*this, rowType);
    dataType = cell.dataType;
    unitType = cell.unitType;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbTableStyle::setDataType(std::int32_t dataType, std::int32_t unitType, std::int32_t rowTypes)
{
    return changeRows(*this, rowTypes, [=](TableCellStyle& cell) {
        cell.dataType = dataType;
        cell.unitType = unitType;
        return Tarn::eOk;
    });
}

KoString KoDbTableStyle::format(std::int32_t rowType) const
{
    return ofRow(*this, rowType).format;
}

Tarn::ErrorStatus KoDbTableStyle::setFormat(const KoString& format, std::int32_t rowTypes)
{
    return changeRows(*this, rowTypes, [&format](TableCellStyle& cell) {
        cell.format = format;
        return Tarn::eOk;
    });
}

namespace {

// The shared edges between title and header and between header and data belong to whichever row set a grid
// line on them last.
void trackSharedEdges(KoDbTableStyle& style, std::int32_t gridTypes, std::int32_t rowTypes)
{
    std::uint32_t flags = style.bitFlags();
    if ((gridTypes & 1) != 0) {
        if ((rowTypes & 4) != 0)
            flags &= ~1u;
        if ((rowTypes & 1) != 0)
            flags &= ~2u;
    }
    if ((gridTypes & 4) != 0) {
        if ((rowTypes & 2) != 0)
            flags |= 1u;
        if ((rowTypes & 4) != 0)
            flags |= 2u;
    }
    (void)style.setBitFlags(flags);
}

template <typename Change>
Tarn::ErrorStatus changeGridRows(KoDbTableStyle& style, std::int32_t gridTypes, std::int32_t rowTypes, Change change)
{
    trackSharedEdges(style, gridTypes, rowTypes);
    if ((gridTypes & 63) == 0)
        return Tarn::eInvalidInput;
    return changeRows(style, rowTypes, [&](TableCellStyle& cell) {
        for (std::size_t i = 0; i < cell.grid.size(); ++i)
            if ((gridTypes & (1 << i)) != 0)
                change(cell.grid[i]);
        return Tarn::eOk;
    });
}

} // namespace

std::int32_t KoDbTableStyle::gridLineWeight(std::int32_t gridType, std::int32_t rowType) const
{
    const int index = gridIndex(gridType);
    return index < 0 ? -2 : ofRow(*this, rowType).grid[index].weight;
}

Tarn::ErrorStatus KoDbTableStyle::setGridLineWeight(std::int32_t weight, std::int32_t gridTypes, std::int32_t rowTypes)
{
    return changeGridRows(*this, gridTypes, rowTypes, [weight](TableGridLine& line) { line.weight = weight; });
}

KoCmColor KoDbTableStyle::gridColor(std::int32_t gridType, std::int32_t rowType) const
{
    const int index = gridIndex(gridType);
    return index < 0 ? byBlock() : ofRow(*this, rowType).grid[index].color;
}

Tarn::ErrorStatus KoDbTableStyle::setGridColor(const KoCmColor& color, std::int32_t gridTypes, std::int32_t rowTypes)
{
    return changeGridRows(*this, gridTypes, rowTypes, [&color](TableGridLine& line) { line.color = color; });
}

bool KoDbTableStyle::gridVisibility(std::int32_t gridType, std::int32_t rowType) const
{
    const int index = gridIndex(gridType);
    return index < 0 ? true : ofRow(*this, rowType).grid[index].visible;
}

Tarn::ErrorStatus KoDbTableStyle::setGridVisibility(bool visible, std::int32_t gridTypes, std::int32_t rowTypes)
{
    return changeGridRows(*this, gridTypes, rowTypes, [visible](TableGridLine& line) { line.visible = visible; });
}

KoDbObjectId KoDbTableStyle::getTemplate() const
{
    return impOf(this)->templateId;
}

Tarn::ErrorStatus KoDbTableStyle::setTemplate(KoDbObjectId id, std::int32_t mergeOption)
{
    (void)mergeOption;
    assertWriteEnabled();
    if (id == impOf(this)->templateId)
        return Tarn::eOk;
    if (!id.isNull() && !id.isValid())
        return Tarn::eInvalidInput;
    if (id.isNull()) {
        (void)removeTemplate();
        return Tarn::eOk;
    }
    // TODO(tables/data): open the id as a table template (keeping the old link when it does not open as one),
    // give the old template no owner and the new one this style, merge its cell styles in by the option, then
    // link it and mark the style changed.
    return Tarn::eNotImplementedYet;
}

KoDbObjectId KoDbTableStyle::removeTemplate()
{
    const KoDbObjectId old = impOf(this)->templateId;
    if (!old.isNull()) {
        // TODO(tables/data): give the unlinked template no owner.
        assertWriteEnabled();
        impOf(this)->templateId = KoDbObjectId::kNull;
        impOf(this)->flags |= kChanged;
    }
    return old;
}

Tarn::ErrorStatus KoDbTableStyle::postTableStyleToDb(KoDbDatabase* database, const char16_t* name, KoDbObjectId& id)
{
    if (!objectId().isNull() || this->database())
        return Tarn::eAlreadyInDb;
    if (!database || !name || name[0] == 0 || std::u16string_view(name).size() > 255 ||
        kodb::validateSymbolName(name, 0) != Tarn::eOk)
        return Tarn::eInvalidInput;
    KoDbDictionary* styles = nullptr;
    Tarn::ErrorStatus status = database->getTableStyleDictionary(styles, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    if (styles->has(name)) {
        (void)styles->close();
        return Tarn::eDuplicateKey;
    }
    if ((status = styles->upgradeOpen()) == Tarn::eOk)
        status = styles->setAt(name, this, id);
    (void)styles->close();
    return status;
}

Tarn::ErrorStatus kodbInitializeToMetric(KoDbTableStyle* style)
{
    if (!style)
        return Tarn::eInvalidInput;
    style->assertWriteEnabled();
    KoDbImpTableStyle* imp = impOf(style);
    auto metric = [](TableCellStyle& cell) {
        for (std::size_t i = 0; i < 4; ++i)
            cell.margins[i] = 1.5;
        cell.margins[4] = 4.5;
        cell.margins[5] = 4.5;
        for (TableGridLine& line : cell.grid)
            line.doubleLineSpacing = 1.125;
    };
    for (auto& [id, cell] : imp->cellStyles)
        metric(cell);
    metric(imp->tableCellStyle);
    (void)style->setTextHeight(4.5, 5);
    imp->tableCellStyle.textHeight = 4.5;
    (void)style->setTextHeight(6.0, 2);
    return Tarn::eOk;
}
