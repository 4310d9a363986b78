// What a drawing's table record has no room for travels beside it, in round-trip sections of the table's extension
// dictionary and two objects of the drawing: for the 2004 formats and older the data types of the row types and
// the values of the cells, and for every format the whole content, the breaks and fragments and the cells' laid-out
// geometry. A read takes it back where the program that saved the drawing last left the table as it was: checksums
// of the cell texts tell.

#include <kodb/database/core/database.h>
#include <kodb/database/ids/object_id_array.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/values/value.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/tables/data/data_table.h>
#include <kodb/tables/data/table_content.h>
#include <kodb/tables/entity/table.h>
#include <kodb/tables/entity/table_geometry.h>
#include <kodb/tables/styles/table_style.h>

#include "database/filers/round_trip.h"
#include "fields/values/value_imp.h"
#include "foundation/strings/text_copy.h"
#include "tables/data/table_data/table_content_imp.h"
#include "tables/data/table_data/table_operations.h"
#include "tables/data/table_data/table_records.h"
#include "tables/entity/table_edge_flags.h"
#include "tables/entity/table_imp.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

// The three sections named here are written by the keep functions below and taken out by the
// restore functions under the same names. The two keys after them label single values stored on
// cells and fields. The strings are part of saved drawings: change one and data already kept under
// the old name is no longer found.
constexpr const char16_t* kPre2007TableSection = u"TARN_ROUNDTRIP_PRE2007_TABLE";
constexpr const char16_t* kPre2007CellSection = u"TARN_ROUNDTRIP_PRE2007_TABLECELL";
constexpr const char16_t* kEntitySection = u"TARN_ROUNDTRIP_2008_TABLE_ENTITY";
constexpr const char16_t* kCellChecksumKey = u"TARN_ROUNDTRIP_2008_CELL_CHECKSUM";
constexpr const char16_t* kFieldEvalOptionKey = u"TARN_ROUNDTRIP_2008_FIELD_EVALOPTION";

// The copy options of the older-release copy: the whole content, its size with it.
constexpr std::uint32_t kWholeCopy = 0x28000001;
// Differs from the plain whole copy in bit 0x8 alone. The restore picks this one when the table
// has at most one fragment.
constexpr std::uint32_t kWholeCopyWithGeometry = 0x28000009;

// The last format that lacks the data types of the row types and the values of the cells.
constexpr std::int32_t kLastPre2007Version = KoDb::kZsf2007;
// The release from which a drawing holds the whole table content: format 27, maintenance 15.
constexpr std::int32_t kFirstWholeTableMaintenance = 15;

// Groups of the sections.
enum Group : std::int16_t {
    // Numbers repeat across sections: 90 is the row count in the table section and a general
    // integer in the entity section. The sections are read separately, so a group has its meaning
    // only together with its place in its own section.
    kRowCountGroup = 90,
    kColumnCountGroup = 91,
    kFirstRowTypeGroup = 92,
    kFirstFormatGroup = 1,
    kBreakKindGroup = 70,
    kIntegerGroup = 90,
    kRealGroup = 40,
    kVectorGroup = 10,
    kFragmentTableGroup = 330,
    // Used in two sections: for the content copy, which opens the entity section, and for the data
    // table of the older cells, the single item of the cell section.
    kCopyGroup = 360,
    kGeometryGroup = 361,
};

// Row types in the order of the older record: title, header, data; their data-type bits of the table mask.
constexpr std::int32_t kRecordRowTypes[3] = {KoDb::kTitleRow, KoDb::kHeaderRow, KoDb::kDataRow};
// Bit of the first entry of kRecordRowTypes; the others follow in array order, so title is bit 23,
// header 24 and data 25. Reordering the array would pair the row types with the wrong bits.
constexpr std::uint32_t kRowTypeDataTypeBit = 23;

// Goes by the version and maintenance number of the program that saved the file, not by the file's
// format. At version kZsf2010, maintenance 14 answers false and 15 true; a later version answers
// true whatever its maintenance.
bool knowsWholeTables(const KoDbDatabase& database)
{
    const std::int32_t version = database.originalFileSavedByVersion();
    return version > KoDb::kZsf2010 || (version == KoDb::kZsf2010 && database.originalFileSavedByMaintenanceVersion() >=
                                                                         kFirstWholeTableMaintenance);
}

// A chain built item by item.
class ItemChain
{
public:
    ItemChain() = default;
    ItemChain(const ItemChain&) = delete;
    ItemChain& operator=(const ItemChain&) = delete;
    // The chain belongs to this object, which is why copying is disabled: two owners would release
    // the same items twice. Pointers from add() and head() are good only while the object lives.
    ~ItemChain() { (void)koutRelRb(mHead); }

    // Appends at the tail, so the items keep the order of the calls, which the readers depend on.
    // It throws when no item can be had; what was already linked is released by the destructor.
    resbuf* add(std::int16_t group)
    {
        resbuf* item = koutNewRb(group);
        if (!item)
            throw std::bad_alloc();
        (mTail ? mTail->rbnext : mHead) = item;
        mTail = item;
        return item;
    }
    void integer(std::int16_t group, std::int32_t value) { add(group)->resval.rlong = value; }
    void real(double value) { add(kRealGroup)->resval.rreal = value; }
    void vector(const KoGeVector3d& v)
    {
        resbuf* item = add(kVectorGroup);
        item->resval.rpoint[0] = v.x;
        item->resval.rpoint[1] = v.y;
        item->resval.rpoint[2] = v.z;
    }
    void text(std::int16_t group, const char16_t* value)
    {
        resbuf* item = add(group);
        // The item gets a heap copy of its own because the destructor releases the whole chain;
        // the caller's pointer must not end up in it. A null text is stored as an empty one.
        item->resval.rstring = kodb::mallocTextCopy(value ? value : u"");
        if (!item->resval.rstring)
            throw std::bad_alloc();
    }
    void id(std::int16_t group, const KoDbObjectId& value) { (void)kodbGetKdsName(add(group)->resval.rlname, value); }
    // Null until the first add(). The callers dereference it straight away, so a chain must have
    // at least one item before it is put into a section.
    const resbuf* head() const { return mHead; }

private:
    resbuf* mHead = nullptr;
    resbuf* mTail = nullptr;
};

// The items of a section read in their order; a read past the end or of another kind answers false.
class ItemCursor
{
public:
    explicit ItemCursor(const resbuf* item) : mItem(item) {}
    const resbuf* next(std::int16_t group)
    {
        // On a mismatch the cursor stays where it is, so a caller can try another group at the
        // same place. Callers that need a whole run of items must stop at the first failure, or
        // later reads would shift.
        if (!mItem || mItem->restype != group)
            return nullptr;
        const resbuf* at = mItem;
        mItem = mItem->rbnext;
        return at;
    }
    bool integer(std::int32_t& value)
    {
        const resbuf* at = next(kIntegerGroup);
        if (at)
            value = at->resval.rlong;
        return at != nullptr;
    }
    bool real(double& value)
    {
        const resbuf* at = next(kRealGroup);
        if (at)
            value = at->resval.rreal;
        return at != nullptr;
    }
    bool vector(KoGeVector3d& value)
    {
        const resbuf* at = next(kVectorGroup);
        if (at)
            value = KoGeVector3d(at->resval.rpoint[0], at->resval.rpoint[1], at->resval.rpoint[2]);
        return at != nullptr;
    }
    bool id(std::int16_t group, KoDbObjectId& value)
    {
        const resbuf* at = next(group);
        // Cleared first, so a failed read leaves a null id and never the caller's earlier one.
        value = KoDbObjectId::kNull;
        return at && kodbGetObjectId(value, at->resval.rlname) == Tarn::eOk;
    }
    // The next item whatever its group.
    const resbuf* any()
    {
        const resbuf* at = mItem;
        if (mItem)
            mItem = mItem->rbnext;
        return at;
    }

private:
    const resbuf* mItem;
};

// Adds the object and closes it: the database owns it from then on.
template <typename T>
Tarn::ErrorStatus addToDatabase(KoDbDatabase& database, std::unique_ptr<T>& object, KoDbObjectId& id)
{
    // On failure the unique_ptr still holds the object and frees it. On success it lets go before
    // the close, so pointers taken from it earlier must not be used after this call; reach the
    // object by its id instead.
    const Tarn::ErrorStatus status = database.addKoDbObject(id, object.get());
    if (status == Tarn::eOk)
        (void)object.release()->close();
    return status;
}

// The fields of the table's cells and their children, each opened for write in turn.
template <typename Visit>
void forEachCellField(const KoDbTableContent& c, Visit visit)
{
    for (std::int32_t row = 0; row < c.numRows(); ++row)
        for (std::int32_t column = 0; column < c.numColumns(); ++column)
            for (std::int32_t k = 0; k < c.numContents(row, column); ++k) {
                const KoDbObjectId fieldId = c.getFieldId(row, column, k);
                if (fieldId.isNull())
                    continue;
                KoDbObjectPointer<KoDbField> field(fieldId, KoDb::kForWrite);
                if (field.status() != Tarn::eOk)
                    continue;
                for (std::int32_t i = 0; i < field->childCount(); ++i) {
                    KoDbField* child = nullptr;
                    if (field->getChild(i, child, KoDb::kForWrite) != Tarn::eOk || !child)
                        continue;
                    visit(*child);
                    (void)child->close();
                }
            }
}

} // namespace

// The checksum of a text is its weight.
double tableTextChecksum(const char16_t* text)
{
    return kodb::tables::textWeight(text);
}

bool sameTableChecksum(double a, double b)
{
    // The tolerance grows with the larger value but never falls below 1e-10. For checksums near
    // 2,000,000 a difference up to 0.0002 passes; for values under 1 the limit is 1e-10. Rounding
    // in a stored double thus does not count as a changed text.
    return std::abs(a - b) <= 1e-10 * std::max({1.0, std::abs(a), std::abs(b)});
}

// The text that stands for content 0 of a cell: a value's text, or the text that the field gives; none for a block.
double tableCellChecksum(const KoDbTableContent& c, std::int32_t row, std::int32_t column)
{
    // Empty cells and blocks both give 0.0, so the number cannot tell one from the other.
    // findChangedCell therefore compares the content count and the content type before it compares
    // checksums.
    if (c.numContents(row, column) < 1 || c.contentType(row, column, 0) == KoDb::kCellContentTypeBlock)
        return 0.0;
    const KoString text = c.getText(row, column, 0);
    return tableTextChecksum(text.kwszPtr());
}

// Field evaluation for the older release: the options are parked in the fields' data and switched off, so that a
// program that knows no table content does not evaluate the cells' fields; restoring puts them back.
void KoDbImpTable::roundTripFieldEvalOptions(bool restore)
{
    forEachCellField(*mContent, [restore](KoDbField& child) {
        if (!restore) {
            // The option is written to the field's data before it is set to 0; the other way
            // round, 0 would be parked and the real option lost.
            const KoValue option(static_cast<std::int32_t>(child.evaluationOption()));
            (void)child.setData(kFieldEvalOptionKey, &option);
            (void)child.setEvaluationOption(0);
            return;
        }
        KoValue option;
        std::int32_t value = 0;
        // A field without a parked option, or with one that does not convert to an integer, keeps
        // the option it has.
        if (child.getData(kFieldEvalOptionKey, &option) == Tarn::eOk && option.get(value))
            (void)child.setEvaluationOption(value);
    });
}

// True at the first cell of the range whose content count, content type or text checksum differs
// from the saved copy. The range is inclusive at both ends. The saved side's checksum comes from
// the custom data that keepWholeContent stamped on the copy, not from the copy's present text.
bool KoDbImpTable::findChangedCell(const KoCellRange& range, const KoDbTableContent& saved) const
{
    for (std::int32_t row = range.topRow; row <= range.bottomRow; ++row)
        for (std::int32_t column = range.leftColumn; column <= range.rightColumn; ++column) {
            KoValue kept;
            // Stays 0.0 when the copy carries no checksum for the cell, which then matches only a
            // cell whose own checksum is 0.0.
            double checksum = 0.0;
            if (saved.getCustomData(row, column, kCellChecksumKey, &kept) == Tarn::eOk)
                (void)kept.get(checksum);
            const std::int32_t count = saved.numContents(row, column);
            if (count != mContent->numContents(row, column))
                return true;
            // keepWholeContent stamps no checksum on cells with several contents, so past the
            // equal count there is nothing to compare.
            if (count > 1)
                continue;
            if (count == 1 && saved.contentType(row, column, 0) != mContent->contentType(row, column, 0))
                return true;
            if (!sameTableChecksum(tableCellChecksum(*mContent, row, column), checksum))
                return true;
        }
    return false;
}

// The older cells: for the 2004 formats and older.

namespace {

// The data table of the older cells goes with the records of the values that it holds.
void eraseOlderCellData(const KoDbObjectId& cellsId)
{
    KoDbObjectPointer<KoDbDataTable> cells(cellsId, KoDb::kForWrite);
    if (cells.status() != Tarn::eOk)
        return;
    for (std::uint32_t i = 0; i < cells->numRows(); ++i) {
        KoDbDataCell value;
        // Column 3 holds the value ids, as laid out in keepOlderCells. The records must be erased
        // before the data table, since it is the only place here that their ids are read from.
        if (cells->getCellAt(i, 3, value) != Tarn::eOk)
            continue;
        KoDbObjectPointer<KoDbXrecord> record(static_cast<KoDbObjectId&>(value), KoDb::kForWrite);
        if (record.status() == Tarn::eOk)
            (void)record->erase();
    }
    (void)cells->erase();
}

} // namespace

// Writes two sections. The first holds the table's size and the overridden data types and formats
// of the row types. The second holds the id of a data table with one row per cell, in row-major
// order: checksum, override mask, a zero and the id of a record with the value. restoreOlderCells
// depends on both layouts.
Tarn::ErrorStatus KoDbImpTable::keepOlderCells()
{
    KoDbDatabase* database = table()->database();
    if (!database)
        return Tarn::eNoDatabase;
    KoDbTable& t = *table();
    KoDbObjectPointer<KoDbTableStyle> style(mContent->tableStyleId(), KoDb::kForRead);
    const std::uint32_t mask = tableOverrideMask(style.status() == Tarn::eOk ? style.object() : nullptr);
    {
        ItemChain items;
        items.integer(kRowCountGroup, rows());
        items.integer(kColumnCountGroup, columns());
        // Counts the row types written, not those looked at, so the groups stay gapless. With only
        // header and data overridden, header gets 92, 93 and 1, and data gets 94, 95 and 2.
        std::int16_t kept = 0;
        for (std::int32_t r = 0; r < 3; ++r) {
            if ((mask & (1u << (kRowTypeDataTypeBit + r))) == 0)
                continue;
            const auto rowType = static_cast<KoDb::RowType>(kRecordRowTypes[r]);
            KoValue::DataType dataType = KoValue::kTypeNone;
            KoValue::UnitType unitType = KoValue::kUnitNone;
            (void)t.getDataType(dataType, unitType, rowType);
            items.integer(static_cast<std::int16_t>(kFirstRowTypeGroup + 2 * kept),
                          static_cast<std::int32_t>(dataType));
            items.integer(static_cast<std::int16_t>(kFirstRowTypeGroup + 2 * kept + 1),
                          static_cast<std::int32_t>(unitType));
            items.text(static_cast<std::int16_t>(kFirstFormatGroup + kept), t.format(rowType));
            ++kept;
        }
        (void)KoXrecRoundTrip::putSection(*items.head(), table(), kPre2007TableSection);
    }

    auto cells = std::make_unique<KoDbDataTable>();
    KoDbObjectId cellsId;
    // The data table goes into the database before it is filled because the value records below
    // need its id as their owner. Adding closes it, hence the reopening by id.
    if (const Tarn::ErrorStatus status = addToDatabase(*database, cells, cellsId); status != Tarn::eOk)
        return status;
    KoDbObjectPointer<KoDbDataTable> data(cellsId, KoDb::kForWrite);
    if (data.status() != Tarn::eOk)
        return data.status();
    const StyleLookArgs look{style.status() == Tarn::eOk ? style.object() : nullptr, KoDb::kDataRow};
    for (std::int32_t row = 0; row < rows(); ++row)
        for (std::int32_t column = 0; column < columns(); ++column) {
            // The columns are made at the first cell, in the order in which the rows are filled
            // and read back. A table without cells leaves none, and the restore turns away a data
            // table that does not have exactly four.
            if (data->numColumns() == 0) {
                (void)data->appendColumn(KoDbDataCell::kCellDouble, u"Checksum");
                (void)data->appendColumn(KoDbDataCell::kCellInt, u"Overrides");
                (void)data->appendColumn(KoDbDataCell::kCellInt, u"Reserved");
                (void)data->appendColumn(KoDbDataCell::kCellHardOwnershipId, u"Value");
            }
            KoValue value;
            const bool isValue = mContent->numContents(row, column) > 0 &&
                                 mContent->contentType(row, column, 0) == KoDb::kCellContentTypeValue &&
                                 mContent->getValue(row, column, value) == Tarn::eOk;
            // Taken from the value's default format, as in restoreOlderCell; the two must use the
            // same format or unchanged cells would look rewritten. Blocks, empty cells and cells
            // whose value cannot be read get 0.0.
            const double checksum = isValue ? tableTextChecksum(value.format(KoValue::kFormatDefault).kwszPtr()) : 0.0;
            KoDbObjectId valueId;
            resbuf* head = nullptr;
            resbuf* tail = nullptr;
            if (isValue)
                (void)value.imp()->appendToResbufList(head, tail);
            // Releases the chain at the end of this pass of the loop, whether or not a record is
            // made from it.
            const resbufPointer owned(head);
            if (head) {
                auto record = std::make_unique<KoDbXrecord>();
                (void)record->setFromRbChain(*head);
                (void)record->setOwnerId(cellsId);
                if (addToDatabase(*database, record, valueId) != Tarn::eOk)
                    valueId = KoDbObjectId::kNull;
            }
            StyleLookArgs rowLook = look;
            rowLook.rowType = olderRowType(row);
            KoArray<KoDbDataCell> line(0, 4);
            line.append(KoDbDataCell(checksum));
            line.append(KoDbDataCell(static_cast<int>(olderCell(row, column, rowLook).mask)));
            line.append(KoDbDataCell(0));
            line.append(KoDbDataCell(KoDbHardOwnershipId(valueId)));
            (void)data->appendRow(line);
        }
    (void)data->setOwnerId(table()->objectId());
    (void)data.close();
    ItemChain reference;
    reference.id(kCopyGroup, cellsId);
    if (KoXrecRoundTrip::putSection(*reference.head(), table(), kPre2007CellSection) != KoXrecRoundTrip::eOk)
        return Tarn::eKeyNotFound;
    return Tarn::eOk;
}

// Gives back the row types' data types and formats, then the cells one at a time. If the entity
// section is present too, nothing is taken out or erased here; kodbRestoreTableRoundTrip does that
// after the whole content has been handled. Otherwise the sections are consumed and the data table
// is erased at the end.
Tarn::ErrorStatus KoDbImpTable::restoreOlderCells()
{
    KoDbTable& t = *table();
    if (t.extensionDictionary().isNull())
        return Tarn::eKeyNotFound;
    // With the whole content kept beside them, the later restore takes the sections out.
    resbuf* probe = nullptr;
    // The probe asks only whether the entity section exists; its items are released unread.
    const bool whole = KoXrecRoundTrip::readSection(probe, &t, kEntitySection) == KoXrecRoundTrip::eOk;
    (void)koutRelRb(probe);
    resbuf* section = nullptr;
    const auto taken = whole ? KoXrecRoundTrip::readSection(section, &t, kPre2007TableSection)
                             : KoXrecRoundTrip::yankSection(section, &t, kPre2007TableSection);
    const resbufPointer ownedSection(section);
    if (taken != KoXrecRoundTrip::eOk || !section)
        return Tarn::eOk;
    ItemCursor items(section);
    std::int32_t rowCount = -1;
    std::int32_t columnCount = -1;
    const resbuf* rowItem = items.next(kRowCountGroup);
    const resbuf* columnItem = items.next(kColumnCountGroup);
    if (rowItem)
        rowCount = rowItem->resval.rlong;
    if (columnItem)
        columnCount = columnItem->resval.rlong;
    // Another program changed the table's size: what was kept no longer fits it.
    if (rowCount != rows() || columnCount != columns())
        return Tarn::eOk;

    KoDbObjectPointer<KoDbTableStyle> style(mContent->tableStyleId(), KoDb::kForRead);
    // The section does not say which row types it holds; that follows from the mask of the table
    // as it is now. If bits 24 and 25 are set and 23 is not, the first three items go to the
    // header and the next three to the data rows.
    const std::uint32_t mask = tableOverrideMask(style.status() == Tarn::eOk ? style.object() : nullptr);
    (void)style.close();
    for (std::int32_t r = 0; r < 3; ++r) {
        if ((mask & (1u << (kRowTypeDataTypeBit + r))) == 0)
            continue;
        // The groups rise with each stored row type, so the items are taken by position. All three
        // must be there before one is used; a section that ends early leaves the remaining row
        // types as they are.
        const resbuf* type = items.any();
        const resbuf* unit = items.any();
        const resbuf* format = items.any();
        if (!type || !unit || !format)
            break;
        (void)t.setDataType(static_cast<KoValue::DataType>(type->resval.rlong),
                            static_cast<KoValue::UnitType>(unit->resval.rlong), kRecordRowTypes[r]);
        (void)t.setFormat(format->resval.rstring ? format->resval.rstring : u"", kRecordRowTypes[r]);
    }

    KoDbObjectId cellsId;
    if (whole) {
        resbuf* reference = nullptr;
        const auto found = KoXrecRoundTrip::readSection(reference, &t, kPre2007CellSection);
        const resbufPointer ownedReference(reference);
        // Must be exactly one item of the group under which keepOlderCells stored the id; a longer
        // chain is refused.
        if (found != KoXrecRoundTrip::eOk || !reference || reference->rbnext || reference->restype != kCopyGroup ||
            kodbGetObjectId(cellsId, reference->resval.rlname) != Tarn::eOk)
            return Tarn::eKeyNotFound;
    } else if (kodbYankIdSection(&t, kPre2007CellSection, cellsId, kCopyGroup) != KoXrecRoundTrip::eOk) {
        return Tarn::eKeyNotFound;
    }
    KoDbObjectPointer<KoDbDataTable> cells(cellsId, KoDb::kForRead);
    if (cells.status() != Tarn::eOk)
        return cells.status();
    if (cells->numColumns() != 4)
        return Tarn::eKeyNotFound;
    const std::uint32_t count = cells->numRows();
    // The check on columns() keeps the division and remainder below from dividing by zero.
    for (std::uint32_t i = 0; i < count && columns() > 0; ++i) {
        KoArray<KoDbDataCell> line(0, 4);
        // Skipping an unreadable row does not disturb the others, because the cell position comes
        // from i and not from a running counter.
        if (cells->getRowAt(i, line) != Tarn::eOk || line.length() != 4)
            continue;
        // Undoes the row-major order of the save: with 3 columns, index 7 is row 2, column 1.
        const auto row = static_cast<std::int32_t>(i / static_cast<std::uint32_t>(columns()));
        const auto column = static_cast<std::int32_t>(i % static_cast<std::uint32_t>(columns()));
        if (row >= rows())
            break;
        restoreOlderCell(row, column, static_cast<double>(line[0]),
                         static_cast<std::uint32_t>(static_cast<int>(line[1])), static_cast<KoDbObjectId&>(line[3]));
    }
    (void)cells.close();
    if (!whole)
        eraseOlderCellData(cellsId);
    markAllCellsChanged();
    return Tarn::eOk;
}

// The stored checksum decides. If the cell's present text still matches it, the kept overrides and
// the typed value come back; if not, the text in the cell wins and the kept data is dropped.
void KoDbImpTable::restoreOlderCell(std::int32_t row, std::int32_t column, double stored, std::uint32_t mask,
                                    const KoDbObjectId& valueId)
{
    // The text that the older record carries, unless the cell's contents are locked.
    double present = 0.0;
    const KoTableCell* record = cell(row, column);
    if (mContent->numContents(row, column) > 0 &&
        !(record && (static_cast<std::uint32_t>(mContent->cellState(row, column)) & 2u))) {
        KoValue value;
        if (mContent->getValue(row, column, value) == Tarn::eOk &&
            (value.dataType() == KoValue::kTypeString || value.dataType() == KoValue::kTypeGeneral))
            present = tableTextChecksum(value.format(KoValue::kFormatDefault).kwszPtr());
    }
    if (!sameTableChecksum(present, stored)) {
        // Another program wrote the cell: its text stays, with a data type of its own.
        if (mContent->numContents(row, column) > 0)
            (void)mContent->setOverride(row, column, 0,
                                        mContent->getOverride(row, column, 0) | KoDb::kCellPropDataType);
        return;
    }
    // The overrides come back even when no value was kept, as for a block or an empty cell; the
    // value is a separate step that may be left out.
    setLegacyOverrides(row, column, mask);
    if (valueId.isNull())
        return;
    KoDbObjectPointer<KoDbXrecord> kept(valueId, KoDb::kForRead);
    if (kept.status() != Tarn::eOk)
        return;
    resbuf* items = nullptr;
    if (kept->rbChain(&items) != Tarn::eOk)
        return;
    // Owns the chain while the cursor below walks it; the cursor is a plain pointer and must not
    // outlive this.
    const resbufPointer owned(items);
    KoValue value;
    const resbuf* cursor = items;
    if (!items || value.imp()->readFromResbufList(cursor) != Tarn::eOk)
        return;
    // The value goes only into a cell whose content 0 is a value, so a block in the cell is not
    // replaced. A kept value of type none is not written either.
    if (mContent->numContents(row, column) > 0 &&
        mContent->contentType(row, column, 0) == KoDb::kCellContentTypeValue &&
        value.dataType() != KoValue::kTypeNone) {
        (void)mContent->setValue(row, column, 0, value);
        (void)mContentImp->dataTypeFromValue(row, column, 0);
    }
}

// The whole content: for every format.

// Whether the older record loses something of the table: breaks, data links, or a cell that holds what the older
// cell has no room for.
bool KoDbImpTable::needsWholeRoundTrip() const
{
    if (breaks || kodb::tabledata::needsCurrentTableFormat(*mContent, false))
        return true;
    KoDbObjectIdArray links;
    if (mContent->getDataLink(nullptr, links) > 0)
        return true;
    // The reference is the pair of margins read at (-1, -1). Top and bottom of a cell are both
    // compared with its top margin, left and right both with its left, so a cell whose bottom
    // differs from its top always calls for the whole content.
    const double top = mContent->margin(-1, -1, KoDb::kCellMarginTop);
    const double left = mContent->margin(-1, -1, KoDb::kCellMarginLeft);
    for (std::int32_t row = 0; row < rows(); ++row)
        for (std::int32_t column = 0; column < columns(); ++column) {
            if (mContent->numContents(row, column) > 1)
                return true;
            std::int32_t level = 0;
            (void)mContentImp->cellStyleIdAt(row, column, false, &level);
            if (level == 8)
                return true;
            for (const KoDb::CellMargin kind : {KoDb::kCellMarginTop, KoDb::kCellMarginBottom})
                if (std::abs(mContent->margin(row, column, kind) - top) > 1e-10)
                    return true;
            for (const KoDb::CellMargin kind : {KoDb::kCellMarginLeft, KoDb::kCellMarginRight})
                if (std::abs(mContent->margin(row, column, kind) - left) > 1e-10)
                    return true;
            for (const KoDb::GridLineType line :
                 {KoDb::kHorzTop, KoDb::kHorzBottom, KoDb::kVertLeft, KoDb::kVertRight}) {
                // The mask asks for line style and linetype alone. A line counts as special when
                // its style is not single or when it names a valid linetype.
                KoGridProperty grid;
                grid.propertyMask = KoDb::kGridPropLineStyle | KoDb::kGridPropLinetype;
                if (mContent->getGridProperty(row, column, line, grid) == Tarn::eOk &&
                    (grid.lineStyle != KoDb::kGridLineStyleSingle || grid.linetype.isValid()))
                    return true;
            }
        }
    return false;
}

// Answers eNotApplicable when the older record already holds all that the table has, so callers
// must not take that status for a failure. The table is opened for write only after this test, and
// a table already open for write is accepted.
Tarn::ErrorStatus kodbKeepTableRoundTrip(KoDbTable* table)
{
    if (!table || !table->database())
        return Tarn::eNoDatabase;
    KoDbImpTable& t = *KoDbImpTable::of(table);
    if (!t.needsWholeRoundTrip())
        return Tarn::eNotApplicable;
    if (const Tarn::ErrorStatus status = table->upgradeOpen(); status != Tarn::eOk && status != Tarn::eWasOpenForWrite)
        return status;
    return t.keepWholeContent();
}

// Keeps a full copy of the content and its geometry as two database objects and names them in the
// entity section. The items are written in a fixed order: copy id, break kind, break data,
// fragments, fragment tables, geometry id. restoreWholeContent reads them in just that order, so a
// change here needs the same change there.
Tarn::ErrorStatus KoDbImpTable::keepWholeContent()
{
    KoDbTable& t = *table();
    KoDbDatabase& database = *t.database();
    // A copy that a read kept may be older than the table: the save makes its own.
    releaseKeptCopies();
    auto made = std::make_unique<KoDbTableContent>();
    (void)made->setOwnerId(t.objectId());
    (void)made->copyFrom(mContent.get(), static_cast<KoDb::TableCopyOption>(kWholeCopy));
    // Good only until addToDatabase takes the object over; the checksums and the shown blocks must
    // therefore be written before that.
    KoDbTableContent* kept = made.get();
    roundTripFieldEvalOptions(false);
    bool converted = false;
    std::vector<std::pair<std::int32_t, KoDbObjectId>> shownBlocks;
    for (std::int32_t row = 0; row < kept->numRows(); ++row)
        for (std::int32_t column = 0; column < kept->numColumns(); ++column) {
            // Cells with fewer than two contents get the checksum that findChangedCell compares
            // later. Cells with more are shown as one block instead and get no checksum.
            if (kept->numContents(row, column) < 2) {
                const KoValue checksum(tableCellChecksum(*kept, row, column));
                (void)kept->setCustomData(row, column, kCellChecksumKey, &checksum);
            } else if (showAsOneBlock(row, column, *kept) == Tarn::eOk) {
                converted = true;
                // The index is row-major, the same numbering that the geometry takes in setCellId:
                // with 4 columns, row 2, column 1 is 9.
                if (const KoTableCell* shown = KoDbImpTableContent::of(kept)->tableCell(row, column))
                    shownBlocks.emplace_back(row * kept->numColumns() + column, shown->layout().id);
            }
        }
    auto madeGeometry = std::make_unique<KoDbTableGeometry>();
    (void)madeGeometry->setOwnerId(t.objectId());
    (void)madeGeometry->fillFrom(mContent.get());
    // Must follow fillFrom, which takes the geometry from the table's own content; the ids of the
    // blocks made for the copy are put over it.
    for (const auto& [index, blockId] : shownBlocks)
        madeGeometry->setCellId(index, blockId);
    KoDbObjectId copyId;
    KoDbObjectId geometryId;
    if (const Tarn::ErrorStatus status = addToDatabase(database, made, copyId); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = addToDatabase(database, madeGeometry, geometryId); status != Tarn::eOk)
        return status;

    ItemChain items;
    items.id(kCopyGroup, copyId);
    // 1 stands for a table with breaks and 2 for one without. The reader looks for break data, and
    // later for the list of fragment tables, only after a 1.
    items.integer(kBreakKindGroup, breaks ? 1 : 2);
    if (breaks) {
        const KoTableBreakData& b = *breaks;
        items.integer(kIntegerGroup, static_cast<std::int32_t>(b.options));
        items.integer(kIntegerGroup, b.flowDirection);
        items.real(b.spacing);
        items.integer(kIntegerGroup, b.topLabelRows);
        items.integer(kIntegerGroup, b.bottomLabelRows);
        // The count goes before the entries, because the reader has no other sign of where the
        // settings end and the fragments begin.
        items.integer(kIntegerGroup, static_cast<std::int32_t>(b.fragmentSettings.size()));
        for (const KoTableBreakSettings& s : b.fragmentSettings) {
            items.vector(s.offset);
            items.real(s.height);
            items.integer(kIntegerGroup, static_cast<std::int32_t>(s.flags));
        }
    }
    items.integer(kIntegerGroup, static_cast<std::int32_t>(fragments.size()));
    for (const KoTableFragment& f : fragments) {
        items.vector(f.offset);
        items.integer(kIntegerGroup, f.firstRow);
        items.integer(kIntegerGroup, f.lastRow);
    }
    if (breaks) {
        std::vector<KoDbObjectId> pieces;
        // If the split fails, an empty list is written: the count item must still be there, as the
        // reader expects it for a table with breaks.
        if (fragments.size() > 1 && splitIntoFragmentTables(pieces) != Tarn::eOk)
            pieces.clear();
        items.integer(kIntegerGroup, static_cast<std::int32_t>(pieces.size()));
        for (const KoDbObjectId& piece : pieces)
            items.id(kFragmentTableGroup, piece);
    }
    items.id(kGeometryGroup, geometryId);
    // The section names both objects from here on; the table keeps no ids of its own for them.
    if (KoXrecRoundTrip::putSection(*items.head(), &t, kEntitySection) != KoXrecRoundTrip::eOk)
        return Tarn::eKeyNotFound;
    // When a cell was turned into a single block, the next regeneration is not skipped.
    if (!converted)
        setState(KoDbTable::kSkipNextRegen, true);
    return Tarn::eOk;
}

// Erases the objects that an earlier restore left in the database under these ids. Without a
// database there is nothing to open, but the ids are cleared all the same, so a second call does
// nothing.
void KoDbImpTable::releaseKeptCopies()
{
    if (table()->database()) {
        if (olderReleaseCopyId.isValid()) {
            KoDbObjectPointer<KoDbTableContent> copy(olderReleaseCopyId, KoDb::kForWrite);
            if (copy.status() == Tarn::eOk)
                (void)copy->erase();
        }
        if (tableGeometryId.isValid()) {
            KoDbObjectPointer<KoDbTableGeometry> geometry(tableGeometryId, KoDb::kForWrite);
            if (geometry.status() == Tarn::eOk)
                (void)geometry->erase();
        }
    }
    olderReleaseCopyId = KoDbObjectId::kNull;
    tableGeometryId = KoDbObjectId::kNull;
}

Tarn::ErrorStatus kodbRestoreTableRoundTrip(KoDbTable* table)
{
    if (!table || !table->database())
        return Tarn::eNoDatabase;
    if (table->extensionDictionary().isNull())
        return Tarn::eOk;
    if (const Tarn::ErrorStatus status = table->upgradeOpen(); status != Tarn::eOk && status != Tarn::eWasOpenForWrite)
        return status;
    KoDbImpTable& t = *KoDbImpTable::of(table);
    // Has to run before the sections below are taken out: restoreOlderCells leaves them in place
    // when the entity section exists. They are removed whatever the status, which is returned only
    // at the end.
    const Tarn::ErrorStatus status = t.restoreWholeContent();
    // What the older cells kept is no longer needed once the whole content came back.
    resbuf* left = nullptr;
    if (KoXrecRoundTrip::yankSection(left, table, kPre2007TableSection) == KoXrecRoundTrip::eOk)
        (void)koutRelRb(left);
    if (KoDbObjectId cellsId;
        kodbYankIdSection(table, kPre2007CellSection, cellsId, kCopyGroup) == KoXrecRoundTrip::eOk)
        eraseOlderCellData(cellsId);
    return status;
}

// Takes the entity section out of the dictionary and rebuilds breaks, fragments and content from
// it. No section means that nothing was kept, which is not an error. How the content comes back
// depends on the program that saved the drawing: copied whole, or merged with what an older
// release left.
Tarn::ErrorStatus KoDbImpTable::restoreWholeContent()
{
    KoDbTable& t = *table();
    KoDbDatabase& database = *t.database();
    resbuf* section = nullptr;
    if (KoXrecRoundTrip::yankSection(section, &t, kEntitySection) != KoXrecRoundTrip::eOk || !section) {
        (void)koutRelRb(section);
        return Tarn::eOk;
    }
    const resbufPointer owned(section);
    ItemCursor items(section);
    KoDbObjectId copyId;
    (void)items.id(kCopyGroup, copyId);
    KoDbObjectPointer<KoDbTableContent> copy(copyId, KoDb::kForWrite);
    // The breaks and fragments are cleared only after the copy has opened, so on this return the
    // table keeps the ones it has.
    if (copy.status() != Tarn::eOk)
        return copy.status();

    // The breaks and fragments as they were before the save.
    breaks.reset();
    fragments.clear();
    std::vector<KoDbObjectId> pieces;
    const resbuf* kind = items.next(kBreakKindGroup);
    const bool broken = kind && kind->resval.rlong == 1;
    // Falls to false at the first missing or misplaced item and stops the later reads, which would
    // otherwise take values from the wrong place.
    bool intact = kind != nullptr;
    if (broken) {
        auto b = std::make_unique<KoTableBreakData>();
        std::int32_t options = 0;
        std::int32_t count = 0;
        intact = items.integer(options) && items.integer(b->flowDirection) && items.real(b->spacing) &&
                 items.integer(b->topLabelRows) && items.integer(b->bottomLabelRows) && items.integer(count);
        b->options = static_cast<std::uint32_t>(options);
        for (std::int32_t i = 0; intact && i < count; ++i) {
            KoTableBreakSettings s;
            std::int32_t flags = 0;
            intact = items.vector(s.offset) && items.real(s.height) && items.integer(flags);
            s.flags = static_cast<std::uint32_t>(flags);
            // An entry is added only when all of its items were read, so a section that is cut
            // short yields no half-filled entries.
            if (intact)
                b->fragmentSettings.push_back(s);
        }
        breaks = std::move(b);
    }
    std::int32_t count = 0;
    intact = intact && items.integer(count);
    for (std::int32_t i = 0; intact && i < count; ++i) {
        KoTableFragment f;
        intact = items.vector(f.offset) && items.integer(f.firstRow) && items.integer(f.lastRow);
        if (intact)
            fragments.push_back(f);
    }
    // Mirrors the save, which writes this list only for a table with breaks; without that test the
    // geometry id would be read as a count.
    if (broken && intact) {
        std::int32_t tables = 0;
        intact = items.integer(tables);
        for (std::int32_t i = 0; intact && i < tables; ++i) {
            KoDbObjectId piece;
            intact = items.id(kFragmentTableGroup, piece);
            if (intact)
                pieces.push_back(piece);
        }
    }
    KoDbObjectId geometryId;
    if (intact)
        (void)items.id(kGeometryGroup, geometryId);
    KoDbObjectPointer<KoDbTableGeometry> geometry;
    if (geometryId.isValid())
        (void)geometry.open(geometryId, KoDb::kForWrite);

    bool applied = false;
    if (knowsWholeTables(database)) {
        // With several fragments the geometry is left out of the copy, and the kept cell layouts
        // are not used further down either.
        const std::uint32_t option = fragments.size() > 1 ? kWholeCopy : kWholeCopyWithGeometry;
        (void)mContent->copyFrom(copy.object(), static_cast<KoDb::TableCopyOption>(option));
        bool several = false;
        for (std::int32_t row = 0; row < copy->numRows(); ++row)
            for (std::int32_t column = 0; column < copy->numColumns(); ++column)
                if (copy->numContents(row, column) > 1) {
                    several = true;
                    // The counterpart of showAsOneBlock in the save: cells with several contents
                    // were shown as one block there, and that block goes once the real contents
                    // are back.
                    eraseShownBlock(row, column, geometry.status() == Tarn::eOk ? geometry.object() : nullptr);
                }
        roundTripFieldEvalOptions(true);
        // The kept layouts are reused only if the table is in one piece, no cell has several
        // contents and the geometry could be opened. In the other cases the table is marked
        // changed below.
        if (fragments.size() <= 1 && !several && geometry.status() == Tarn::eOk)
            applied = restoreCellLayouts(*geometry.object());
        // The fragment tables go once the content is whole again. On the merge path they are
        // erased only if the merge reports success.
        eraseFragmentTables(pieces);
    } else if (mergeFromOlderRelease(*copy.object(), geometry.status() == Tarn::eOk ? geometry.object() : nullptr,
                                     pieces)) {
        eraseFragmentTables(pieces);
    }
    if (database.originalFileVersion() <= kLastPre2007Version)
        mContentImp->refreshFormatInheritance(fullRange(), 15);
    markAllCellsChanged();
    // The layouts came from the kept geometry, so both objects stay in the database and the table
    // remembers their ids until releaseKeptCopies erases them. Returning here also passes over
    // markChanged. On the other path both objects are erased and the ids cleared, so no id points
    // at an erased object.
    if (applied) {
        olderReleaseCopyId = copyId;
        tableGeometryId = geometryId;
        return Tarn::eOk;
    }
    markChanged();
    (void)copy->erase();
    if (geometry.status() == Tarn::eOk)
        (void)geometry->erase();
    olderReleaseCopyId = KoDbObjectId::kNull;
    tableGeometryId = KoDbObjectId::kNull;
    return Tarn::eOk;
}
