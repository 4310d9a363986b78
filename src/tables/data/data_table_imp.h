#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/tables/data/data_table.h>

#include "database/objects/object_imp.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/// The value of a KoDbDataCell: its type and the one member that the type uses.
class KoDbImpDataCell
{
public:
    static KoDbImpDataCell& of(const KoDbDataCell& cell) { return *cell.mImp; }

    void assign(const KoDbImpDataCell& other)
    {
        type = other.type;
        integer = other.integer;
        real = other.real;
        boolean = other.boolean;
        text = other.text;
        point = other.point;
        vector = other.vector;
        plain = other.plain;
        hardOwnership = other.hardOwnership;
        softOwnership = other.softOwnership;
        hardPointer = other.hardPointer;
        softPointer = other.softPointer;
    }
    void clear()
    {
        type = KoDbDataCell::kCellUnknown;
        text.reset();
    }
    /// The id member of the cell's type; the plain one for other types.
    KoDbObjectId& idSlot()
    {
        switch (type) {
        case KoDbDataCell::kCellHardOwnershipId: return hardOwnership;
        case KoDbDataCell::kCellSoftOwnershipId: return softOwnership;
        case KoDbDataCell::kCellHardPointerId: return hardPointer;
        case KoDbDataCell::kCellSoftPointerId: return softPointer;
        default: return plain;
        }
    }
    KoDbObjectId idValue() const { return const_cast<KoDbImpDataCell*>(this)->idSlot(); }
    static bool isIdType(std::uint32_t type)
    {
        return type >= KoDbDataCell::kCellObjectId && type <= KoDbDataCell::kCellSoftPointerId;
    }
    static bool isKnownType(std::uint32_t type) { return type <= KoDbDataCell::kCellVector; }

    KoDbDataCell::CellType type = KoDbDataCell::kCellUnknown;
    std::int32_t integer = 0;
    double real = 0.0;
    bool boolean = false;
    std::optional<std::u16string> text;
    KoGePoint3d point;
    KoGeVector3d vector;
    // One member per kind, so that each kind's read-out hands out a reference of its own class.
    KoDbObjectId plain;
    KoDbHardOwnershipId hardOwnership;
    KoDbSoftOwnershipId softOwnership;
    KoDbHardPointerId hardPointer;
    KoDbSoftPointerId softPointer;
};

/// The cells of a KoDbDataColumn, with the capacity and grow length that its callers see.
class KoDbImpDataColumn
{
public:
    static KoDbImpDataColumn& of(const KoDbDataColumn& column) { return *column.mImp; }

    void reserveOne();
    void addIdEntry(const KoDbObjectId& id, std::uint32_t index);
    void replaceIdEntry(const KoDbObjectId& old, const KoDbObjectId& id);
    void refreshIdEntry(const KoDbObjectId& id);
    /// After a cell with the id was inserted at the index (or removed from it): the rows after it move by one.
    void updateIdIndex(const KoDbObjectId& id, std::uint32_t index, bool inserted);

    std::u16string name;
    KoDbDataCell::CellType type = KoDbDataCell::kCellUnknown;
    std::vector<KoDbDataCell> cells;
    std::uint32_t physical = 0;
    std::uint32_t grow = 8;
    std::unique_ptr<std::map<KoDbObjectId, std::uint32_t>> idIndex;
};

/// The state of a KoDbDataTable.
class KoDbImpDataTable : public KoDbImpObject
{
public:
    explicit KoDbImpDataTable(KoDbDataTable* owner) : KoDbImpObject(owner) {}

    static KoDbImpDataTable* of(const KoDbDataTable* table) { return static_cast<KoDbImpDataTable*>(table->imp()); }

    /// The kinds of partial-undo record; stored in undo files.
    enum UndoKind : std::int32_t {
        kUndoRowsPhysical = 0,
        kUndoRowsGrow = 1,
        kUndoColsPhysical = 2,
        kUndoColsGrow = 3,
        kUndoName = 4,
        kUndoAppendColumn = 5,
        kUndoInsertColumn = 6,
        kUndoRemoveColumn = 7,
        kUndoSetRow = 8,
        kUndoAppendRow = 9,
        kUndoInsertRow = 10,
        kUndoRemoveRow = 11,
        kUndoSetCell = 12,
    };

    /// Announces a change and, while partial undo is recorded, starts its record (class, kind, the counts before
    /// the change) and hands out the filer for the kind's fields; null when nothing is recorded.
    KoDbZsfFiler* undo(UndoKind kind) const;
    void clear();
    bool rowMatchesColumns(const KoArray<KoDbDataCell>& cells) const;
    void adoptOwnedObject(const KoDbDataCell& cell) const;
    void reserveColumn();

    std::u16string name;
    std::vector<std::unique_ptr<KoDbDataColumn>> columns;
    std::uint32_t columnsPhysical = 0;
    std::uint32_t columnsGrow = 8;
    std::uint32_t rows = 0;
};

namespace kodb::datatable {

/// The cell that a new column is filled with.
KoDbDataCell makeDefaultCell(KoDbDataCell::CellType type);
/// The value alone, by the type that the context knows.
void writeCellValue(KoDbZsfFiler* filer, const KoDbDataCell& cell);
/// eWrongCellType for a type outside the known ones; else the filer's status.
Tarn::ErrorStatus readCellValue(KoDbZsfFiler* filer, std::uint32_t type, KoDbDataCell& cell);

} // namespace kodb::datatable
