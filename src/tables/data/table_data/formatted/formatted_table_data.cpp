/*
 * Holds the machinery behind formatted cells: it finds the format for a position, links cell
 * formats to their row and column, and writes and replays undo records. The factories make cells,
 * rows and columns that carry a format, which getFormat relies on. A change record is written
 * before a change, and applyPartialUndo reads it back in the same order, after recording the
 * current state for the opposite step. The macro at the end generates getters and setters for
 * content properties, which go through readProperty and setContentProperty and so share one
 * override rule.
 */
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "tables/data/table_data/formatted/formatted_table_data_imp.h"

#include <algorithm>
#include <cmath>

KORX_CONS_DEFINE_MEMBERS(KoDbFormattedTableData, KoDbLinkedTableData, .drawingVersion = KoDb::kZsf2010,
                         .maintenanceVersion = 1, .proxyFlags = 1152, .ztxName = u"FORMATTEDTABLEDATA",
                         .appName = u"Plexibase Classes")

using Imp = KoDbImpFormattedTableData;
using namespace KoCellRanges;

namespace {

constexpr std::int32_t kTableFormatKind = 4;

// One constant format, built on first use and shared by all tables. formatOrDefault returns a
// reference to it, so it must not be written through.
const KoTableFormat& defaultFormat()
{
    static const KoTableFormat kDefault;
    return kDefault;
}

// The tolerance is absolute, not relative: 1.0 and 1.0000005 count as equal, 1.0 and 1.00001 do
// not. It keeps rounding noise from turning into an override.
bool near(double a, double b)
{
    return std::fabs(a - b) < 1e-6;
}

} // namespace

Imp::KoDbImpFormattedTableData(KoDbObject* owner) : KoDbImpLinkedTableData(owner)
{
    tableFormat.setFormatKind(kTableFormatKind);
}

Imp::~KoDbImpFormattedTableData() = default;

// This and the next two factories fix the concrete record types. getFormat casts rows and columns
// with static_cast, which is valid only as long as they are made as the formatted kinds.
std::unique_ptr<KoLinkedTableDataCell> Imp::createCell() const
{
    return std::make_unique<KoFormattedTableDataCell>();
}

std::unique_ptr<KoLinkedTableDataRow> Imp::createRow() const
{
    return std::make_unique<KoFormattedTableDataRow>();
}

std::unique_ptr<KoLinkedTableDataColumn> Imp::createColumn() const
{
    return std::make_unique<KoFormattedTableDataColumn>();
}

const KoCellContent& Imp::defaultContent() const
{
    static const KoFormattedCellContent kEmpty;
    return kEmpty;
}

// The signs of the indices choose the level: (2, 3) is a cell, (2, -1) a row, (-1, 3) a column and
// (-1, -1) the table. A missing cell, row or column gives null; the table's format is always
// there. The pointer is writable although the method is const, so record undo before writing
// through it.
KoTableFormat* Imp::getFormat(std::int32_t row, std::int32_t column) const
{
    if (row >= 0 && column >= 0) {
        KoFormattedTableDataCell* cell = formattedCell(row, column);
        return cell ? &cell->format : nullptr;
    }
    if (row >= 0) {
        auto* record = static_cast<KoFormattedTableDataRow*>(rowAt(row));
        return record ? &record->format : nullptr;
    }
    if (column >= 0) {
        auto* record = static_cast<KoFormattedTableDataColumn*>(columnAt(column));
        return record ? &record->format : nullptr;
    }
    return const_cast<KoTableFormat*>(&tableFormat);
}

const KoTableFormat& Imp::formatOrDefault(std::int32_t row, std::int32_t column) const
{
    const KoTableFormat* format = getFormat(row, column);
    return format ? *format : defaultFormat();
}

// Rows, columns and the table have no format lock and always pass. A missing cell counts as not
// editable, so setters that test this first refuse it.
bool Imp::isFormatEditable(std::int32_t row, std::int32_t column) const
{
    if (row < 0 || column < 0)
        return true;
    const KoFormattedTableDataCell* cell = formattedCell(row, column);
    return cell && cell->isFormatEditable();
}

void Imp::updateFormatInheritance(std::int32_t row, std::int32_t column)
{
    KoTableFormat* format = getFormat(row, column);
    if (!format)
        return;
    // Clearing first keeps repeated calls from adding the same parents twice. A cell gets its
    // column and then its row; a row, column or table ends up with none. The parents are pointers
    // to formats inside the row and column records, so this has to run again when those records
    // are replaced.
    format->parents().clear();
    if (row >= 0 && column >= 0) {
        if (KoTableFormat* columnFormat = getFormat(-1, column))
            format->parents().push_back(columnFormat);
        if (KoTableFormat* rowFormat = getFormat(row, -1))
            format->parents().push_back(rowFormat);
    }
}

// Rows and columns are refreshed over their own span, also while the table has no cells yet.
void Imp::refreshFormatInheritance(const KoCellRange& range, std::uint32_t kinds)
{
    // kinds is a bit mask: 1 for the table, 2 for rows, 4 for columns, 8 for cells. A value of 6
    // refreshes rows and columns only. Each span is clipped to the existing rows or columns, so a
    // range reaching past the end does no harm.
    const KoCellRange ordered = orderCorners(range);
    if ((kinds & 1) != 0)
        updateFormatInheritance(-1, -1);
    if ((kinds & 2) != 0)
        for (std::int32_t row = std::max(ordered.topRow, 0); row <= std::min(ordered.bottomRow, numRows() - 1); ++row)
            updateFormatInheritance(row, -1);
    if ((kinds & 4) != 0)
        for (std::int32_t column = std::max(ordered.leftColumn, 0);
             column <= std::min(ordered.rightColumn, numColumns() - 1); ++column)
            updateFormatInheritance(-1, column);
    // Only the cells need a range with both rows and columns in it, so the clipping to the whole
    // table comes after the row and column loops.
    const KoCellRange cells = intersection(ordered, wholeTable(KoDbLinkedTableData::cast(publicObject())));
    if ((kinds & 8) == 0 || !isCellRange(cells))
        return;
    for (std::int32_t row = cells.topRow; row <= cells.bottomRow; ++row)
        for (std::int32_t column = cells.leftColumn; column <= cells.rightColumn; ++column)
            updateFormatInheritance(row, column);
}

void Imp::notifyCell(KoLinkedTableDataCell* cell, std::uint32_t flags)
{
    // A linked cell is marked as having a modified format on any format or grid change. The mark
    // is set before the base class handles the notice.
    if (cell && (flags & (kChangeFormat | kChangeGrid)) != 0 && (cell->state & KoDb::kCellStateLinked) != 0)
        cell->state |= KoDb::kCellStateFormatModified;
    KoDbImpLinkedTableData::notifyCell(cell, flags);
}

void Imp::notifyCellsChanged(std::int32_t row, std::int32_t column, std::uint32_t flags)
{
    notifyRange(rangeOf(KoDbLinkedTableData::cast(publicObject()), row, column), flags);
}

// Change records

void Imp::recordFormatUndo(std::int32_t row, std::int32_t column) const
{
    // Runs even if no record follows, since the caller is about to write. Without a filer from
    // startRecord there is nothing more to do.
    prepareForWrite();
    KoDbZsfFiler* filer = startRecord(KoDbFormattedTableData::desc(), kRecordFormat);
    if (!filer)
        return;
    (void)filer->writeInt32(row);
    (void)filer->writeInt32(column);
    // For a cell the whole cell is written, not just its format, so changes to its contents can be
    // undone from the same record. applyPartialUndo makes the same distinction when it reads.
    if (row >= 0 && column >= 0) {
        if (const KoLinkedTableDataCell* cell = cellAt(row, column))
            (void)cell->zsfOutFields(filer);
    } else if (const KoTableFormat* format = getFormat(row, column)) {
        (void)format->zsfOutFields(filer);
    }
}

namespace {

// Names an edge as the adjoining cell sees it: the bottom line of cell (1, 1) is the top line of
// cell (2, 1). Types without such a counterpart give 0.
std::uint32_t oppositeOf(std::uint32_t type)
{
    switch (type) {
    case KoDb::kHorzTop: return KoDb::kHorzBottom;
    case KoDb::kHorzBottom: return KoDb::kHorzTop;
    case KoDb::kVertLeft: return KoDb::kVertRight;
    case KoDb::kVertRight: return KoDb::kVertLeft;
    default: return 0;
    }
}

const KoGridFormat* gridOf(const KoTableFormat* format, std::uint32_t type)
{
    if (!format || !format->data())
        return nullptr;
    const auto found = format->data()->gridFormats.find(type);
    return found == format->data()->gridFormats.end() ? nullptr : found->second.get();
}

} // namespace

// Writes row, column, the type mask, the cell's state (0 if there is no cell) and a count, then
// for each line its type, a flag and, if the flag is set, the line's format. applyPartialUndo
// depends on this order.
void Imp::recordGridUndo(std::int32_t row, std::int32_t column, std::uint32_t types) const
{
    prepareForWrite();
    KoDbZsfFiler* filer = startRecord(KoDbFormattedTableData::desc(), kRecordGrid);
    if (!filer)
        return;
    (void)filer->writeInt32(row);
    (void)filer->writeInt32(column);
    (void)filer->writeInt32(static_cast<std::int32_t>(types));
    const KoLinkedTableDataCell* cell = row >= 0 && column >= 0 ? cellAt(row, column) : nullptr;
    (void)filer->writeInt32(cell ? static_cast<std::int32_t>(cell->state) : 0);
    std::vector<std::uint32_t> singles;
    // Splits the mask into single lines, so a mask of 5 gives 1 and 4. The count is written ahead
    // of them because the reader loops by it.
    for (std::uint32_t bit = 1; bit <= KoDb::kVertRight; bit <<= 1)
        if ((types & bit) != 0)
            singles.push_back(bit);
    (void)filer->writeInt32(static_cast<std::int32_t>(singles.size()));
    const KoTableFormat* format = getFormat(row, column);
    for (const std::uint32_t type : singles) {
        const KoGridFormat* grid = gridOf(format, type);
        // An edge may be stored only with the neighbour, so it is looked up there under its
        // opposite name. If neither side has it, the flag 0 is written and undo removes the line.
        if (!grid)
            grid = gridOf(getNeighbourFormat(row, column, type), oppositeOf(type));
        (void)filer->writeInt32(static_cast<std::int32_t>(type));
        (void)filer->writeBoolean(grid ? 1 : 0);
        if (grid)
            (void)grid->zsfOutFields(filer);
    }
}

Tarn::ErrorStatus Imp::applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass)
{
    // Records of other classes belong to the base class and are handed on before anything is read
    // from the filer.
    if (recordClass != KoDbFormattedTableData::desc())
        return KoDbImpLinkedTableData::applyPartialUndo(filer, recordClass);
    std::int32_t kind = 0;
    std::int32_t row = 0;
    std::int32_t column = 0;
    if (filer->readInt32(&kind) != Tarn::eOk || filer->readInt32(&row) != Tarn::eOk ||
        filer->readInt32(&column) != Tarn::eOk)
        return filer->filerStatus();
    if (kind == kRecordFormat) {
        // Records the present state before it is overwritten, so that this step can itself be
        // reversed. The restoring runs inside withoutRecords so that its own writes add no further
        // records.
        recordFormatUndo(row, column);
        return withoutRecords([&] {
            if (row >= 0 && column >= 0) {
                KoLinkedTableDataCell* cell = cellAt(row, column);
                if (!cell)
                    return Tarn::eOk;
                (void)cell->zsfInFields(filer);
            } else if (KoTableFormat* format = getFormat(row, column)) {
                (void)format->zsfInFields(filer);
            } else {
                return Tarn::eOk;
            }
            // The restored format needs its parents set again, and the four edges of a cell are
            // then brought in line with its neighbours.
            updateFormatInheritance(row, column);
            if (row >= 0 && column >= 0)
                shareGridEdge(row, column, KoDb::kHorzTop | KoDb::kHorzBottom | KoDb::kVertLeft | KoDb::kVertRight,
                              false);
            notifyCellsChanged(row, column, kChangeFormat | kChangeGrid);
            return Tarn::eOk;
        });
    }
    if (kind != kRecordGrid)
        return Tarn::eOk;
    std::int32_t types = 0;
    if (filer->readInt32(&types) != Tarn::eOk)
        return filer->filerStatus();
    recordGridUndo(row, column, static_cast<std::uint32_t>(types));
    return withoutRecords([&] {
        std::int32_t state = 0;
        std::int32_t count = 0;
        // The state is read even for a row, column or table, where it is not used, because the
        // count comes after it in the record.
        if (filer->readInt32(&state) != Tarn::eOk)
            return filer->filerStatus();
        if (KoLinkedTableDataCell* cell = row >= 0 && column >= 0 ? cellAt(row, column) : nullptr)
            cell->state = static_cast<std::uint32_t>(state);
        KoTableFormat* format = getFormat(row, column);
        if (!format)
            return Tarn::eInvalidInput;
        if (filer->readInt32(&count) != Tarn::eOk)
            return filer->filerStatus();
        for (std::int32_t i = 0; i < count; ++i) {
            std::int32_t type = 0;
            std::int32_t follows = 0;
            if (filer->readInt32(&type) != Tarn::eOk || filer->readBoolean(&follows) != Tarn::eOk)
                return filer->filerStatus();
            const auto line = static_cast<std::uint32_t>(type);
            if (follows) {
                // Read into a local first, so a failed read leaves the stored line as it was.
                KoGridFormat read;
                if (const Tarn::ErrorStatus status = read.zsfInFields(filer); status != Tarn::eOk)
                    return status;
                shareGridEdge(row, column, line, true);
                KoTableFormatData& data = format->formatData();
                std::shared_ptr<KoGridFormat>& slot = data.gridFormats[line];
                // An existing format object is overwritten rather than replaced, so any other
                // holder of the same shared_ptr sees the restored line too. The bit in gridTypes
                // is set along with the map entry.
                if (!slot)
                    slot = std::make_shared<KoGridFormat>();
                *slot = read;
                data.gridTypes |= line;
            } else {
                removeGridFormats(row, column, line);
            }
        }
        notifyCellsChanged(row, column, kChangeGrid);
        return Tarn::eOk;
    });
}

// Content-level properties

const KoContentFormat* Imp::overridingContentFormat(std::int32_t row, std::int32_t column, std::int32_t content,
                                                    std::uint32_t property) const
{
    // Null means that the content has no say and the cell's format applies. If property holds
    // several bits, one set bit is enough.
    if (row < 0 || column < 0 || content < 0)
        return nullptr;
    const KoFormattedTableDataCell* cell = formattedCell(row, column);
    const KoContentFormat* format = cell ? cell->contentFormat(content) : nullptr;
    return format && (format->overrideMask & property) != 0 ? format : nullptr;
}

// Sets one property on a format or a content. read tells whether the new value equals the one in
// force, and store writes it to the table format, or to the content format if that pointer is not
// null. Being a template defined here, it is instantiated by the setters generated below.
template <typename Value, typename Read, typename Store>
Tarn::ErrorStatus Imp::setContentProperty(std::int32_t row, std::int32_t column, std::int32_t content,
                                          std::uint32_t property, const Value& value, Read read, Store store)
{
    const bool isCell = row >= 0 && column >= 0;
    if (isCell && !isFormatEditable(row, column))
        return Tarn::eIsWriteProtected;
    KoTableFormat* format = getFormat(row, column);
    if (!format)
        return Tarn::eInvalidInput;
    if (!isCell || content < 0) {
        recordFormatUndo(row, column);
        const Tarn::ErrorStatus status = store(*format, nullptr, value);
        if (isCell)
            notifyCellsChanged(row, column, kChangeFormat);
        return status;
    }
    KoFormattedTableDataCell* cell = formattedCell(row, column);
    auto* target = KoFormattedCellContent::cast(cell->contentAt(content));
    if (!target)
        return Tarn::eInvalidInput;
    recordFormatUndo(row, column);
    KoContentFormat& own = target->makeContentFormat();
    // The bit must be off before read is called; otherwise read would return the content's own old
    // value instead of the cell's. With a cell scale of 1.0 and a content overriding it with 2.0,
    // setting 1.0 compares 1.0 with 1.0 and the override ends. Setting 3.0 differs, and the bit
    // returns after the store.
    own.overrideMask &= ~property;
    const bool differs = !read(*this, row, column, content, value);
    if (const Tarn::ErrorStatus status = store(*format, &own, value); status != Tarn::eOk)
        return status;
    if (differs)
        own.overrideMask |= property;
    if (property == KoDb::kCellPropDataType || property == KoDb::kCellPropDataFormat)
        own.overrideMask = differs ? own.overrideMask | 3u : own.overrideMask & ~3u;
    // Marks the property as given even when it equals the cell's value and no override bit was
    // set.
    target->setMask |= property;
    notifyCellsChanged(row, column, kChangeFormat);
    return Tarn::eOk;
}

namespace {

// Reads a property of a content the way the getters do: the content's format when it overrides it, else the cell's.
template <typename Get>
auto readProperty(const Imp& imp, std::int32_t row, std::int32_t column, std::int32_t content, std::uint32_t property,
                  Get get)
{
    const KoContentFormat* own = imp.overridingContentFormat(row, column, content, property);
    return get(imp.formatOrDefault(row, column), own);
}

} // namespace

// Each use defines four methods, a getter and a setter for a cell and the same pair for a content;
// the cell forms pass -1 as the content. The arguments are expressions that rely on names inside
// the macro: f is the table format, c the content format or null, v the new value and inherited
// the one in force. VALID is tested on value before anything is touched, and SAME decides whether
// an override is needed.
#define KODB_CONTENT_PROPERTY(GETTER, SETTER, TYPE, PARAM, BIT, FORMAT_GET, CONTENT_GET, FORMAT_SET, CONTENT_SET,    \
                              VALID, SAME)                                                                           \
    TYPE KoDbFormattedTableData::GETTER(std::int32_t row, std::int32_t column) const                                 \
    {                                                                                                                \
        return GETTER(row, column, -1);                                                                              \
    }                                                                                                                \
    TYPE KoDbFormattedTableData::GETTER(std::int32_t row, std::int32_t column, std::int32_t content) const           \
    {                                                                                                                \
        return readProperty(*Imp::of(this), row, column, content, BIT,                                               \
                            [](const KoTableFormat& f, const KoContentFormat* c) -> TYPE {                           \
                                return c ? static_cast<TYPE>(CONTENT_GET) : static_cast<TYPE>(FORMAT_GET);           \
                            });                                                                                      \
    }                                                                                                                \
    Tarn::ErrorStatus KoDbFormattedTableData::SETTER(std::int32_t row, std::int32_t column, PARAM value)             \
    {                                                                                                                \
        return SETTER(row, column, -1, value);                                                                       \
    }                                                                                                                \
    Tarn::ErrorStatus KoDbFormattedTableData::SETTER(std::int32_t row, std::int32_t column, std::int32_t content,    \
                                                     PARAM value)                                                    \
    {                                                                                                                \
        if (!(VALID))                                                                                                \
            return Tarn::eInvalidInput;                                                                              \
        return Imp::of(this)->setContentProperty(                                                                    \
            row, column, content, BIT, value,                                                                        \
            [](const Imp& imp, std::int32_t r, std::int32_t col, std::int32_t i, PARAM v) {                          \
                const TYPE inherited =                                                                               \
                    readProperty(imp, r, col, i, BIT, [](const KoTableFormat& f, const KoContentFormat* c) -> TYPE { \
                        return c ? static_cast<TYPE>(CONTENT_GET) : static_cast<TYPE>(FORMAT_GET);                   \
                    });                                                                                              \
                return SAME;                                                                                         \
            },                                                                                                       \
            [](KoTableFormat& f, KoContentFormat* c, PARAM v) -> Tarn::ErrorStatus {                                 \
                if (!c)                                                                                              \
                    return FORMAT_SET;                                                                               \
                CONTENT_SET;                                                                                         \
                return Tarn::eOk;                                                                                    \
            });                                                                                                      \
    }

// The numbers are compared with near, the others exactly. Scale may be negative but not 0, text
// height must be above 0, and a text style needs a valid id; the rest accept any value. Auto scale
// has no field of its own but is a bit in switches. The same constant also serves in overrideMask,
// where it tells whether the content decides, while in switches it tells what the content decided.
KODB_CONTENT_PROPERTY(rotation, setRotation, double, double, KoDb::kCellPropRotation, f.rotation(), c->rotation,
                      f.setRotation(v), c->rotation = v, true, near(inherited, v))
KODB_CONTENT_PROPERTY(scale, setScale, double, double, KoDb::kCellPropScale, f.scale(), c->scale, f.setScale(v),
                      c->scale = v, value != 0.0, near(inherited, v))
KODB_CONTENT_PROPERTY(textHeight, setTextHeight, double, double, KoDb::kCellPropTextHeight, f.textHeight(),
                      c->textHeight, f.setTextHeight(v), c->textHeight = v, value > 0.0, near(inherited, v))
KODB_CONTENT_PROPERTY(contentColor, setContentColor, KoCmColor, const KoCmColor&, KoDb::kCellPropContentColor,
                      f.color(), c->color, f.setColor(v), c->color = v, true, inherited == v)
KODB_CONTENT_PROPERTY(textStyle, setTextStyle, KoDbObjectId, const KoDbObjectId&, KoDb::kCellPropTextStyle,
                      f.textStyle(), c->textStyle, f.setTextStyle(v), c->textStyle = v, value.isValid(), inherited == v)
KODB_CONTENT_PROPERTY(isAutoScale, setAutoScale, bool, bool, KoDb::kCellPropAutoScale, f.isAutoScale(),
                      (c->switches & KoDb::kCellPropAutoScale) != 0, f.setAutoScale(v),
                      c->switches = v ? (c->switches | KoDb::kCellPropAutoScale)
                                      : (c->switches & ~std::uint32_t(KoDb::kCellPropAutoScale)),
                      true, inherited == v)

#undef KODB_CONTENT_PROPERTY
