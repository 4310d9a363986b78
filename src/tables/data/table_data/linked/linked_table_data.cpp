/*
 * Holds the name and description of linked data and the inner workings of the linked table: cell
 * content access, undo records, change notifications and content flags. Small changes are written
 * to the undo filer as partial records of a class, a code and the data for that code, while larger
 * ones prepare a copy of the whole object. applyPartialUndo reads those records back in the order
 * in which the record methods wrote them, and first records the current state so the step can be
 * reversed. Notifications and flags work on the cells reached through the rows.
 */
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/tables/data/table_iterator.h>

#include "database/undo/undo_filer.h"
#include "objects/dictionaries/partial_undo.h"
#include "tables/data/table_data/content_fields.h"
#include "tables/data/table_data/linked/linked_table_data_imp.h"

#include <algorithm>

KORX_CONS_DEFINE_MEMBERS(KoDbLinkedData, KoDbObject, .drawingVersion = KoDb::kZsf2010, .maintenanceVersion = 1,
                         .proxyFlags = 1152, .ztxName = u"LINKEDDATA", .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbLinkedTableData, KoDbLinkedData, .drawingVersion = KoDb::kZsf2010, .maintenanceVersion = 1,
                         .proxyFlags = 1152, .ztxName = u"LINKEDTABLEDATA", .appName = u"Plexibase Classes")

using Imp = KoDbImpLinkedTableData;
using namespace KoCellRanges;

// Linked data

KoDbImpLinkedData::~KoDbImpLinkedData() = default;

KoDbLinkedData::KoDbLinkedData() : KoDbObject(new KoDbImpLinkedData(this)) {}

// Lets a derived class supply its own implementation object in place of the plain one.
KoDbLinkedData::KoDbLinkedData(KoDbImpLinkedData* imp) : KoDbObject(imp) {}

KoDbLinkedData::~KoDbLinkedData() = default;

const char16_t* KoDbLinkedData::name() const
{
    assertReadEnabled();
    const KoString& text = KoDbImpLinkedData::of(this)->name;
    // A string without a buffer is returned as empty text, so callers never get a null pointer.
    return text.kwszPtr() ? text.kwszPtr() : u"";
}

Tarn::ErrorStatus KoDbLinkedData::setName(const char16_t* name)
{
    assertWriteEnabled();
    // A null name is refused and the old one stays, whereas a null description empties the stored
    // text.
    if (!name)
        return Tarn::eInvalidInput;
    KoDbImpLinkedData::of(this)->name = KoString(name);
    return Tarn::eOk;
}

const char16_t* KoDbLinkedData::description() const
{
    assertReadEnabled();
    const KoString& text = KoDbImpLinkedData::of(this)->description;
    return text.kwszPtr() ? text.kwszPtr() : u"";
}

Tarn::ErrorStatus KoDbLinkedData::setDescription(const char16_t* description)
{
    assertWriteEnabled();
    KoDbImpLinkedData::of(this)->description = description ? KoString(description) : KoString();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLinkedData::clear()
{
    return KoDbImpLinkedData::of(this)->clear();
}

bool KoDbLinkedData::isEmpty() const
{
    return KoDbImpLinkedData::of(this)->isEmpty();
}

// The implementation object

Imp::~KoDbImpLinkedTableData() = default;

std::unique_ptr<KoLinkedTableDataCell> Imp::createCell() const
{
    return std::make_unique<KoLinkedTableDataCell>();
}

std::unique_ptr<KoLinkedTableDataRow> Imp::createRow() const
{
    return std::make_unique<KoLinkedTableDataRow>();
}

std::unique_ptr<KoLinkedTableDataColumn> Imp::createColumn() const
{
    return std::make_unique<KoLinkedTableDataColumn>();
}

// Makes one cell for each existing column, which is the width insertRowStep demands. A cell that
// cannot be created drops the whole row.
std::unique_ptr<KoLinkedTableDataRow> Imp::newRowWithCells() const
{
    std::unique_ptr<KoLinkedTableDataRow> row = createRow();
    if (!row)
        return nullptr;
    for (std::int32_t i = 0; i < numColumns(); ++i) {
        std::unique_ptr<KoLinkedTableDataCell> cell = createCell();
        if (!cell)
            return nullptr;
        row->cells.push_back(std::move(cell));
    }
    return row;
}

const KoCellContent& Imp::defaultContent() const
{
    // One shared, constant content serves all reads of empty cells, so reading never has to add a
    // content to the cell.
    static const KoCellContent kEmpty;
    return kEmpty;
}

const KoCellContent* Imp::readContent(std::int32_t row, std::int32_t column, std::int32_t index) const
{
    const KoLinkedTableDataCell* cell = cellAt(row, column);
    if (!cell || index < 0)
        return nullptr;
    if (cell->contents.empty() && index == 0)
        return &defaultContent();
    return cell->contentAt(index);
}

KoCellContent* Imp::writeContent(std::int32_t row, std::int32_t column, std::int32_t index)
{
    KoLinkedTableDataCell* cell = cellAt(row, column);
    if (!cell || index < 0)
        return nullptr;
    // Unlike readContent, this gives the empty cell a content of its own, because the caller may
    // change what it gets and the shared default must stay untouched.
    if (cell->contents.empty())
        cell->contents.push_back(cell->createContent());
    return cell->contentAt(index);
}

// Passing true asks for the whole object to be recorded, as structure changes need. Passing false
// only opens it for writing and leaves it to the caller to write a partial record.
void Imp::prepareForWrite(bool wholeCopy) const
{
    if (publicObject()->database())
        publicObject()->assertWriteEnabled(wholeCopy ? 1 : 0);
    else if (wholeCopy)
        // Held by a table outside the database: the table records the whole content with itself.
        (void)changeRecordFiler(true);
}

// A null result means that nothing is to be recorded, and callers then skip their record. With
// force the whole object is recorded and neither suppression nor the recording state is consulted.
KoDbZsfFiler* Imp::changeRecordFiler(bool force) const
{
    if (!publicObject()->database())
        return nullptr;
    if (force) {
        publicObject()->assertWriteEnabled(1);
        return undoFiler();
    }
    if (recordsSuppressed() || !kodb::isUndoRecordingActive(*this))
        return nullptr;
    return undoFiler();
}

// Writes the head shared by all partial records, the class and then the code. The caller has to
// add the data for that code at once, in the order applyPartialUndo reads it.
KoDbZsfFiler* Imp::startRecord(KoRxClass* recordClass, std::int32_t kind) const
{
    prepareForWrite();
    KoDbZsfFiler* filer = changeRecordFiler(false);
    if (!filer)
        return nullptr;
    (void)filer->writeAddress(recordClass);
    (void)filer->writeInt32(kind);
    return filer;
}

// Stores the cell as it is now, so it has to run before the change it covers. The content flags
// come last, and the replay reads them from there.
void Imp::recordCell(std::int32_t code, std::int32_t row, std::int32_t column) const
{
    prepareForWrite();
    KoDbZsfFiler* filer = startRecord(KoDbLinkedTableData::desc(), code);
    if (!filer)
        return;
    (void)filer->writeInt32(row);
    (void)filer->writeInt32(column);
    // A missing cell adds no fields. The replay skips the fields as well when it finds no cell, so
    // the flags are still read from the right place.
    if (const KoLinkedTableDataCell* cell = cellAt(row, column))
        (void)cell->zsfOutFields(filer);
    (void)filer->writeInt32(contentFlags);
}

void Imp::recordCellText(std::int32_t code, std::int32_t row, std::int32_t column, const KoString& text) const
{
    prepareForWrite();
    if (KoDbZsfFiler* filer = startRecord(KoDbLinkedTableData::desc(), code)) {
        (void)filer->writeInt32(row);
        (void)filer->writeInt32(column);
        (void)filer->writeString(text);
    }
}

void Imp::recordCellInt(std::int32_t code, std::int32_t row, std::int32_t column, std::int32_t value) const
{
    prepareForWrite();
    if (KoDbZsfFiler* filer = startRecord(KoDbLinkedTableData::desc(), code)) {
        (void)filer->writeInt32(row);
        (void)filer->writeInt32(column);
        (void)filer->writeInt32(value);
    }
}

namespace {

// The signs of the two indexes choose the owner: (3, 2) is a cell, (3, -1) is row 3, (-1, 2) is
// column 2 and (-1, -1) is the table itself. Null means that the addressed record does not exist.
const KoDbCustomDataMap* namedDataOf(const Imp& imp, std::int32_t row, std::int32_t column)
{
    if (row >= 0 && column >= 0) {
        const KoLinkedTableDataCell* cell = imp.cellAt(row, column);
        return cell ? &cell->namedData : nullptr;
    }
    if (row >= 0) {
        const KoLinkedTableDataRow* record = imp.rowAt(row);
        return record ? &record->namedData : nullptr;
    }
    if (column >= 0) {
        const KoLinkedTableDataColumn* record = imp.columnAt(column);
        return record ? &record->namedData : nullptr;
    }
    return &imp.namedData;
}

// Follows the same addressing as namedDataOf, but hands out a writable slot so that a replay can
// read the old value and store the new one through one pointer.
std::int32_t* customDataOf(Imp& imp, std::int32_t row, std::int32_t column)
{
    if (row >= 0 && column >= 0) {
        KoLinkedTableDataCell* cell = imp.cellAt(row, column);
        return cell ? &cell->customData : nullptr;
    }
    if (row >= 0) {
        KoLinkedTableDataRow* record = imp.rowAt(row);
        return record ? &record->customData : nullptr;
    }
    if (column >= 0) {
        KoLinkedTableDataColumn* record = imp.columnAt(column);
        return record ? &record->customData : nullptr;
    }
    return &imp.customData;
}

} // namespace

void Imp::recordNamedData(std::int32_t row, std::int32_t column) const
{
    prepareForWrite();
    if (KoDbZsfFiler* filer = startRecord(KoDbLinkedTableData::desc(), kRecordNamedData)) {
        (void)filer->writeInt32(row);
        (void)filer->writeInt32(column);
        // A missing owner is written as an empty map, since the replay reads a map from this
        // record in any case.
        const KoDbCustomDataMap* data = namedDataOf(*this, row, column);
        (void)(data ? data->zsfOutFields(filer) : KoDbCustomDataMap().zsfOutFields(filer));
    }
}

void Imp::recordControlFlags() const
{
    prepareForWrite();
    if (KoDbZsfFiler* filer = startRecord(KoDbLinkedTableData::desc(), kRecordControlFlags))
        (void)filer->writeInt32(controlFlags);
}

// Each replay first records the state that it replaces, so that undoing it is a replay again.
Tarn::ErrorStatus Imp::applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass)
{
    // Records of another class belong to the base object and are passed on before anything is read
    // from the filer.
    if (recordClass != KoDbLinkedTableData::desc())
        return publicObject()->KoDbObject::applyPartialUndo(filer, recordClass);
    std::int32_t code = 0;
    if (filer->readInt32(&code) != Tarn::eOk)
        return filer->filerStatus();
    std::int32_t row = 0;
    std::int32_t column = 0;
    // Control flags belong to the table as a whole, and their record carries no row or column.
    // Reading two numbers here would consume the flags themselves.
    if (code != kRecordControlFlags && (filer->readInt32(&row) != Tarn::eOk || filer->readInt32(&column) != Tarn::eOk))
        return filer->filerStatus();
    switch (code) {
    case kRecordCellContent:
    case kRecordCreateContent:
    case kRecordDeleteContent:
    case kRecordMoveContent: {
        // Undoing a creation is a deletion and the other way round, so these two codes swap.
        // Content and move records are their own inverse.
        const std::int32_t inverse = code == kRecordCreateContent   ? kRecordDeleteContent
                                     : code == kRecordDeleteContent ? kRecordCreateContent
                                                                    : code;
        recordCell(inverse, row, column);
        // The inverse record has just been written, so recording is held off while the cell is
        // read back and notified; otherwise one undo step could produce further records.
        return withoutRecords([&] {
            KoLinkedTableDataCell* cell = cellAt(row, column);
            if (cell) {
                if (const Tarn::ErrorStatus status = cell->zsfInFields(filer); status != Tarn::eOk)
                    return status;
                updateFormatInheritance(row, column);
                notifyCell(cell, kChangeContent);
            }
            std::int32_t flags = 0;
            // The recorded flags replace the current ones, so no scan of the table is needed here.
            if (filer->readInt32(&flags) == Tarn::eOk)
                contentFlags = flags;
            return Tarn::eOk;
        });
    }
    case kRecordColumnName: {
        KoString text;
        if (filer->readString(text) != Tarn::eOk)
            return filer->filerStatus();
        KoLinkedTableDataColumn* record = columnAt(row);
        if (record) {
            recordCellText(kRecordColumnName, row, column, record->name);
            record->name = text;
        }
        return Tarn::eOk;
    }
    case kRecordToolTip: {
        KoString text;
        if (filer->readString(text) != Tarn::eOk)
            return filer->filerStatus();
        if (KoLinkedTableDataCell* cell = cellAt(row, column)) {
            // The old text is recorded before it is overwritten; in the reverse order the inverse
            // record would hold the new text and undo nothing.
            recordCellText(kRecordToolTip, row, column, cell->toolTip);
            cell->toolTip = text;
        }
        return Tarn::eOk;
    }
    case kRecordCustomData:
    case kRecordCellState: {
        std::int32_t value = 0;
        if (filer->readInt32(&value) != Tarn::eOk)
            return filer->filerStatus();
        if (code == kRecordCustomData) {
            if (std::int32_t* slot = customDataOf(*this, row, column)) {
                recordCellInt(code, row, column, *slot);
                *slot = value;
            }
        } else if (KoLinkedTableDataCell* cell = cellAt(row, column)) {
            // The state is unsigned but travels as a signed number; casting back restores the same
            // bits.
            recordCellInt(code, row, column, static_cast<std::int32_t>(cell->state));
            cell->state = static_cast<std::uint32_t>(value);
        }
        return Tarn::eOk;
    }
    case kRecordNamedData: {
        // Read into a temporary map first, so a failed read leaves the stored data unchanged and
        // writes no inverse record.
        KoDbCustomDataMap read;
        if (const Tarn::ErrorStatus status = read.zsfInFields(filer); status != Tarn::eOk)
            return status;
        // The lookup is shared with const callers. Dropping const is allowed here because this
        // method runs on a writable object.
        if (auto* data = const_cast<KoDbCustomDataMap*>(namedDataOf(*this, row, column))) {
            recordNamedData(row, column);
            *data = read;
        }
        return Tarn::eOk;
    }
    case kRecordControlFlags: {
        std::int32_t flags = 0;
        if (filer->readInt32(&flags) != Tarn::eOk)
            return filer->filerStatus();
        recordControlFlags();
        controlFlags = flags;
        return Tarn::eOk;
    }
    default: return Tarn::eOk;
    }
}

// Notifications

void Imp::notifyCell(KoLinkedTableDataCell* cell, std::uint32_t flags)
{
    if (!cell)
        return;
    // A content change in a linked cell is remembered as a modification. Other changes, such as
    // kChangeLayout alone, and cells without the linked state leave this mark alone.
    if ((flags & kChangeContent) != 0 && (cell->state & KoDb::kCellStateLinked) != 0)
        cell->state |= KoDb::kCellStateContentModified;
    cell->changed(flags);
}

void Imp::notifyCell(std::int32_t row, std::int32_t column, std::uint32_t flags)
{
    notifyCell(cellAt(row, column), flags);
}

// Visits the cells directly through the rows, so it must not run while a row pointer is null.
void Imp::notifyAllCells(std::uint32_t flags)
{
    for (const auto& row : rows)
        for (const auto& cell : row->cells)
            notifyCell(cell.get(), flags);
}

void Imp::notifyRange(const KoCellRange& range, std::uint32_t flags)
{
    // Open or reversed ranges are first made into ordinary ones and then cut to the table. In a
    // table of 3 rows, a range over rows 2 to 5 notifies row 2 only.
    const KoCellRange cells = intersection(orderCorners(expand(KoDbLinkedTableData::cast(publicObject()), range)),
                                           wholeTable(KoDbLinkedTableData::cast(publicObject())));
    if (!isCellRange(cells))
        return;
    for (std::int32_t row = cells.topRow; row <= cells.bottomRow; ++row)
        for (std::int32_t column = cells.leftColumn; column <= cells.rightColumn; ++column)
            notifyCell(row, column, flags);
}

// Clears and sets just its own bit, leaving the other content flags as they were. The scan ends at
// the first cell with a field, so the full table is walked only when there is none or it comes
// last.
void Imp::recomputeFieldFlag()
{
    contentFlags &= ~kHasFieldContent;
    for (const auto& row : rows)
        for (const auto& cell : row->cells)
            if ((cell->contentKinds() & KoDb::kCellContentTypeField) != 0) {
                contentFlags |= kHasFieldContent;
                return;
            }
}

// Works like recomputeFieldFlag, but for cells that hold a link.
void Imp::recomputeLinkFlag()
{
    contentFlags &= ~kHasDataLink;
    for (const auto& row : rows)
        for (const auto& cell : row->cells)
            if (cell->holdsLink()) {
                contentFlags |= kHasDataLink;
                return;
            }
}

// Prefers the database of the target and falls back to the working database of the host. The
// result is null if there is no host or it has no working database, so callers have to test it.
KoDbDatabase* Imp::tableDatabase() const
{
    if (KoDbDatabase* database = targetId().database())
        return database;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

Tarn::ErrorStatus Imp::contentsGetDatabase(const KoCellRange& range)
{
    // Without a target database there is nothing to join, and this counts as success. The fallback
    // of tableDatabase is not used, so fields are never posted to a drawing that merely happens to
    // be current.
    KoDbDatabase* database = targetId().database();
    if (!database)
        return Tarn::eOk;
    // The range is ordered and cut to the table but not expanded as in notifyRange, so callers
    // should pass real row and column indexes.
    const KoCellRange cells = intersection(orderCorners(range), wholeTable(KoDbLinkedTableData::cast(publicObject())));
    if (!isCellRange(cells))
        return Tarn::eOk;
    for (std::int32_t row = cells.topRow; row <= cells.bottomRow; ++row)
        for (std::int32_t column = cells.leftColumn; column <= cells.rightColumn; ++column) {
            KoLinkedTableDataCell* cell = cellAt(row, column);
            if (!cell)
                continue;
            // The walk ends at the first cell that may not be edited, even if that cell has no
            // field.
            if (!cell->isContentEditable())
                return Tarn::eIsWriteProtected;
            // The table data owns the fields of its contents: each joins the drawing under its owner.
            for (const auto& content : cell->contents)
                if (content->hasField())
                    if (const Tarn::ErrorStatus status =
                            kodb::tabledata::postContentField(*content, database, targetId());
                        status != Tarn::eOk)
                        return status;
        }
    return Tarn::eOk;
}

// Does nothing at this level. The insert steps and the undo replay call it once the cell is in
// place and filled, an order that any body added here could rely on.
void Imp::updateFormatInheritance(std::int32_t, std::int32_t) {}
