// The placement of a table: its direction, the way its rows run, and what follows them.

#include <kodb/tables/data/table_content.h>
#include <kodb/tables/entity/table.h>

#include "tables/entity/table_imp.h"

Tarn::ErrorStatus KoDbImpTable::storeDirection(const KoGeVector3d& direction)
{
    if (direction.isZeroLength())
        return Tarn::eInvalidInput;
    recordUndo(kUndoDirection);
    mDirection = direction.normal();
    markAllCellsChanged();
    markChanged();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbTable::setDirection(const KoGeVector3d& direction)
{
    if (direction.isZeroLength())
        return Tarn::eInvalidInput;
    assertWriteEnabled(0, 1);
    return tableImp()->storeDirection(direction);
}

// The rows stay where they were drawn: the insertion point moves to the other end of the table.
Tarn::ErrorStatus KoDbTable::setFlowDirection(KoDb::FlowDirection direction)
{
    if (direction != KoDb::kTtoB && direction != KoDb::kBtoT)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    KoDbImpTable& t = *tableImp();
    const KoGeVector3d before = t.rowAxis();
    const bool changes = t.content()->flowDirection() != direction;
    if (const Tarn::ErrorStatus status = t.content()->setFlowDirection(direction); status != Tarn::eOk)
        return status;
    if (changes)
        t.storeWorldPosition(t.worldPosition() + before * t.tableHeight());
    t.markAllCellsChanged();
    t.markChanged();
    return Tarn::eOk;
}
