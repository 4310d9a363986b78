#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/ids/object_id_array.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/fields/objects/field.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "foundation/strings/ascii_case.h"
#include "objects/dictionaries/partial_undo.h"
#include "tables/data/table_data/table_content_imp.h"

#include <algorithm>
#include <cmath>

KORX_CONS_DEFINE_MEMBERS(KoDbTableContent, KoDbFormattedTableData, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 21, .proxyFlags = 1152, .ztxName = u"TABLECONTENT",
                         .appName = u"Plexibase Classes")

using Imp = KoDbImpTableContent;
using namespace KoCellRanges;

namespace {

constexpr std::uint32_t kSizeChange = KoDbImpLinkedTableData::kChangeContent | KoDbImpLinkedTableData::kChangeFormat |
                                      KoDbImpLinkedTableData::kChangeGrid;
constexpr std::uint32_t kSizeChangeOfLayout =
    KoDbImpLinkedTableData::kChangeFormat | KoDbImpLinkedTableData::kChangeGrid;

} // namespace

Imp::~KoDbImpTableContent() = default;

std::unique_ptr<KoLinkedTableDataCell> Imp::createCell() const
{
    return std::make_unique<KoTableCell>();
}

std::unique_ptr<KoLinkedTableDataRow> Imp::createRow() const
{
    return std::make_unique<KoTableRow>();
}

std::unique_ptr<KoLinkedTableDataColumn> Imp::createColumn() const
{
    return std::make_unique<KoTableColumn>();
}

KoDbObjectId Imp::contentId() const
{
    const KoDbObjectId own = publicObject()->objectId();
    return own.isNull() ? substituteId : own;
}

KoDbZsfFiler* Imp::holdingTableChangeFiler(bool force) const
{
    return holdingTable ? kodbHoldingTableChangeFiler(holdingTable, force) : nullptr;
}

KoDbZsfFiler* Imp::changeRecordFiler(bool force) const
{
    if (publicObject()->database())
        return KoDbImpFormattedTableData::changeRecordFiler(force);
    if (!force && recordsSuppressed())
        return nullptr;
    return holdingTableChangeFiler(force);
}

void Imp::prepareWholeChange() const
{
    (void)changeRecordFiler(true);
}

void Imp::markChanged(std::int32_t row, std::int32_t column, std::uint32_t flags, bool mergedToo)
{
    const KoCellRange range = rangeOf(KoDbLinkedTableData::cast(publicObject()), row, column);
    if (!isCellRange(range))
        return;
    for (std::int32_t r = range.topRow; r <= range.bottomRow; ++r)
        for (std::int32_t c = range.leftColumn; c <= range.rightColumn; ++c)
            if (KoLinkedTableDataCell* cell = cellAt(r, c))
                cell->changed(flags);
    if (!mergedToo)
        return;
    std::vector<KoCellRange> merged;
    (void)mergedRangesIn(range, merged);
    for (const KoCellRange& m : merged)
        if (KoLinkedTableDataCell* cell = cellAt(m.topRow, m.leftColumn))
            cell->changed(flags);
}

void Imp::markTableChanged(std::uint32_t flags)
{
    for (const auto& row : rows)
        for (const auto& cell : row->cells)
            cell->changed(flags);
}

Tarn::ErrorStatus Imp::setRowHeight(std::int32_t row, double height, bool notifyContent)
{
    KoTableRow* record = tableRow(row);
    if (!record)
        return Tarn::eInvalidInput;
    if (std::fabs(height - record->height) < 1e-6)
        return Tarn::eOk;
    prepareForWrite();
    if (KoDbZsfFiler* filer = startRecord(KoDbTableContent::desc(), kRecordRowHeight)) {
        (void)filer->writeInt32(row);
        (void)filer->writeDouble(record->height);
    }
    const Tarn::ErrorStatus status = record->setHeight(height);
    markChanged(row, -1, notifyContent ? kSizeChange : kSizeChangeOfLayout, true);
    return status;
}

Tarn::ErrorStatus Imp::setColumnWidth(std::int32_t column, double width, bool notifyContent)
{
    KoTableColumn* record = tableColumn(column);
    if (!record)
        return Tarn::eInvalidInput;
    if (std::fabs(width - record->width) < 1e-6)
        return Tarn::eOk;
    prepareForWrite();
    if (KoDbZsfFiler* filer = startRecord(KoDbTableContent::desc(), kRecordColumnWidth)) {
        (void)filer->writeInt32(column);
        (void)filer->writeDouble(record->width);
    }
    const Tarn::ErrorStatus status = record->setWidth(width);
    markChanged(-1, column, notifyContent ? kSizeChange : kSizeChangeOfLayout, true);
    return status;
}

std::int32_t Imp::insertRowsWithHeight(std::int32_t index, std::int32_t count, double height)
{
    const std::int32_t first = insertRows(index, count, false);
    if (first >= 0)
        for (std::int32_t i = first; i < first + count; ++i)
            (void)setRowHeight(i, height, true);
    return first;
}

std::int32_t Imp::insertColumnsWithWidth(std::int32_t index, std::int32_t count, double width)
{
    const std::int32_t first = insertColumns(index, count, false);
    if (first >= 0)
        for (std::int32_t i = first; i < first + count; ++i)
            (void)setColumnWidth(i, width, true);
    return first;
}

Tarn::ErrorStatus Imp::scaleRowsToHeight(double total)
{
    double sum = 0.0;
    for (std::int32_t row = 0; row < numRows(); ++row)
        sum += tableRow(row)->height;
    for (std::int32_t row = 0; row < numRows(); ++row)
        (void)setRowHeight(row, sum == 0.0 ? total / numRows() : tableRow(row)->height * (total / sum), true);
    return Tarn::eOk;
}

Tarn::ErrorStatus Imp::scaleColumnsToWidth(double total)
{
    double sum = 0.0;
    for (std::int32_t column = 0; column < numColumns(); ++column)
        sum += tableColumn(column)->width;
    for (std::int32_t column = 0; column < numColumns(); ++column)
        (void)setColumnWidth(column, sum == 0.0 ? total / numColumns() : tableColumn(column)->width * (total / sum),
                             true);
    return Tarn::eOk;
}

std::int32_t Imp::insertRowStep(std::int32_t index, std::unique_ptr<KoLinkedTableDataRow> row)
{
    if (tableStyleId.isValid())
        if (auto* record = KoTableRow::cast(row.get()); record && record->cellStyle == kNoStyle)
            record->cellStyle = numRows() == 0 ? kTitleStyle : numRows() == 1 ? kHeaderStyle : kDataStyle;
    const std::int32_t at = KoDbImpFormattedTableData::insertRowStep(index, std::move(row));
    if (at >= 0)
        markChanged(at, -1, kChangeContent | kChangeFormat, true);
    return at;
}

std::int32_t Imp::insertColumnStep(std::int32_t index, std::unique_ptr<KoLinkedTableDataColumn> column)
{
    const std::int32_t at = KoDbImpFormattedTableData::insertColumnStep(index, std::move(column));
    if (at >= 0)
        markChanged(-1, at, kChangeContent | kChangeFormat, true);
    return at;
}

Tarn::ErrorStatus Imp::deleteRowsStep(std::int32_t index, std::int32_t count)
{
    for (std::int32_t row = index; row < index + count; ++row)
        markChanged(row, -1, kChangeContent | kChangeFormat, true);
    return KoDbImpFormattedTableData::deleteRowsStep(index, count);
}

Tarn::ErrorStatus Imp::deleteColumnsStep(std::int32_t index, std::int32_t count)
{
    for (std::int32_t column = index; column < index + count; ++column)
        markChanged(-1, column, kChangeContent | kChangeFormat, true);
    return KoDbImpFormattedTableData::deleteColumnsStep(index, count);
}

void Imp::notifyAllAfterRead()
{
    constexpr std::uint32_t kAll = kChangeContent | kChangeGrid | kChangeLayout | 32;
    markTableChanged(kAll);
}

// Fields

namespace {

void gatherTree(KoDbField* field, const char16_t* evaluatorId, std::vector<KoDbObjectId>& found, int depth)
{
    if (!field || depth > KoDbField::kMaxFieldNesting)
        return;
    if (field->evaluatorId() && kodb::equalsAsciiNoCase(field->evaluatorId(), evaluatorId) &&
        std::find(found.begin(), found.end(), field->objectId()) == found.end() && field->objectId().isValid())
        found.push_back(field->objectId());
    for (std::int32_t i = 0; i < field->childCount(); ++i) {
        KoDbField* child = nullptr;
        if (field->getChild(i, child, KoDb::kForRead) != Tarn::eOk || !child)
            continue;
        gatherTree(child, evaluatorId, found, depth + 1);
        if (child->objectId().isValid())
            (void)child->close();
    }
}

} // namespace

std::int32_t Imp::collectCellFields(const KoCellRange& range, std::vector<KoDbObjectId>& ids,
                                    const char16_t* evaluatorId, std::vector<KoCell>* cells) const
{
    if ((contentFlags & kHasFieldContent) == 0)
        return 0;
    std::int32_t appended = 0;
    const KoCellRange area = intersection(orderCorners(range), wholeTable(KoDbLinkedTableData::cast(publicObject())));
    if (!isCellRange(area))
        return 0;
    for (std::int32_t row = area.topRow; row <= area.bottomRow; ++row)
        for (std::int32_t column = area.leftColumn; column <= area.rightColumn; ++column) {
            const KoLinkedTableDataCell* cell = cellAt(row, column);
            if (!cell)
                continue;
            for (const auto& content : cell->contents) {
                const KoDbObjectId id = content->fieldId();
                if (id.isNull())
                    continue;
                std::vector<KoDbObjectId> gathered;
                if (!evaluatorId) {
                    gathered.push_back(id);
                } else {
                    KoDbObjectPointer<KoDbField> field(id, KoDb::kForRead);
                    if (field.status() != Tarn::eOk)
                        continue;
                    gatherTree(field.object(), evaluatorId, gathered, 0);
                }
                if (gathered.empty())
                    continue;
                ids.insert(ids.end(), gathered.begin(), gathered.end());
                appended += static_cast<std::int32_t>(gathered.size());
                if (cells)
                    cells->push_back({row, column});
            }
        }
    return appended;
}

std::int32_t Imp::collectTableFields(std::vector<KoDbObjectId>& ids, const char16_t* evaluatorId,
                                     std::vector<KoCell>* cells) const
{
    return collectCellFields(wholeTable(KoDbLinkedTableData::cast(publicObject())), ids, evaluatorId, cells);
}

Tarn::ErrorStatus Imp::tagFieldsWithOwnerTable(const std::vector<KoDbObjectId>& ids, const KoValue* value) const
{
    for (const KoDbObjectId& id : ids) {
        if (id.isNull())
            continue;
        KoDbObjectPointer<KoDbField> field(id, KoDb::kForWrite);
        if (field.status() != Tarn::eOk)
            continue;
        (void)field->setData(u"_OwnerTablePtr", value, true);
    }
    return Tarn::eOk;
}

// Public operations

KoDbTableContent::KoDbTableContent() : KoDbFormattedTableData(new KoDbImpTableContent(this)) {}

KoDbTableContent::KoDbTableContent(KoDbImpTableContent* imp) : KoDbFormattedTableData(imp) {}

KoDbTableContent::~KoDbTableContent() = default;

KoDbObjectId KoDbTableContent::tableStyleId() const
{
    return Imp::of(this)->tableStyleId;
}

double KoDbTableContent::rowHeight(std::int32_t row) const
{
    const KoTableRow* record = Imp::of(this)->tableRow(row);
    return record ? record->height : 0.0;
}

Tarn::ErrorStatus KoDbTableContent::setRowHeight(std::int32_t row, double height)
{
    return Imp::of(this)->setRowHeight(row, height, true);
}

double KoDbTableContent::columnWidth(std::int32_t column) const
{
    const KoTableColumn* record = Imp::of(this)->tableColumn(column);
    return record ? record->width : 0.0;
}

Tarn::ErrorStatus KoDbTableContent::setColumnWidth(std::int32_t column, double width)
{
    return Imp::of(this)->setColumnWidth(column, width, true);
}

KoDbObjectId KoDbTableContent::contentId() const
{
    return Imp::of(this)->contentId();
}

void KoDbTableContent::setHoldingTable(KoDbTable* table, const KoDbObjectId& tableId)
{
    Imp::of(this)->holdingTable = table;
    Imp::of(this)->substituteId = tableId;
}

KoDbTable* KoDbTableContent::holdingTable() const
{
    return Imp::of(this)->holdingTable;
}

const KoArray<KoCellRange>& KoDbTableContent::rangesToMark() const
{
    return Imp::of(this)->rangesToMark;
}

void KoDbTableContent::setRangesToMark(const KoArray<KoCellRange>& ranges)
{
    Imp::of(this)->rangesToMark = ranges;
}

// The owner-table entry holds the address of the table data, as formulas that the table data evaluates see it.
namespace {

KoValue ownerTableEntry(const KoDbTableContent* content)
{
    const void* address = content;
    return KoValue(static_cast<const void*>(&address), static_cast<std::uint32_t>(sizeof(address)));
}

Tarn::ErrorStatus tagOwner(KoDbTableContent* content, const std::vector<KoDbObjectId>& ids, bool set)
{
    if (!content)
        return Tarn::eInvalidInput;
    const KoValue entry = ownerTableEntry(content);
    return Imp::of(content)->tagFieldsWithOwnerTable(ids, set ? &entry : nullptr);
}

} // namespace

Tarn::ErrorStatus kodbSetOwnerTableOfFields(KoDbTableContent* content, const KoDbObjectIdArray& fields, bool set)
{
    std::vector<KoDbObjectId> ids;
    for (int i = 0; i < fields.length(); ++i)
        ids.push_back(fields[i]);
    return tagOwner(content, ids, set);
}

Tarn::ErrorStatus kodbSetOwnerTableOfFieldIds(KoDbTableContent* content, const KoArray<KoDbObjectId>& fieldIds,
                                              bool set)
{
    std::vector<KoDbObjectId> ids;
    for (int i = 0; i < fieldIds.length(); ++i)
        ids.push_back(fieldIds[i]);
    return tagOwner(content, ids, set);
}

Tarn::ErrorStatus kodbSetOwnerTableOfExpressionFields(KoDbTableContent* content, const KoCellRange& range, bool set)
{
    if (!content)
        return Tarn::eInvalidInput;
    std::vector<KoDbObjectId> ids;
    if (Imp::of(content)->collectCellFields(range, ids, u"KoExpr", nullptr) == 0)
        return Tarn::eOk;
    return tagOwner(content, ids, set);
}
