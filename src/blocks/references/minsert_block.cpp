// The multiple insert: construction and its grid.

#include <kodb/blocks/references/block_reference.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "blocks/references/block_reference_imp.h"

KORX_CONS_DEFINE_MEMBERS(KoDbMInsertBlock, KoDbBlockReference, .drawingVersion = 19, .ztxName = u"INSERT",
                         .appName = u"Plexibase Classes")

KoDbMInsertBlock::KoDbMInsertBlock() : KoDbBlockReference(new KoDbImpMInsertBlock(this)) {}

KoDbMInsertBlock::KoDbMInsertBlock(const KoGePoint3d& position, KoDbObjectId blockTableRecordId, std::uint16_t columns,
                                   std::uint16_t rows, double columnSpacing, double rowSpacing)
    : KoDbMInsertBlock()
{
    KoDbImpMInsertBlock* m = minsertImp();
    m->storeWorldPosition(position);
    (void)setBlockTableRecord(blockTableRecordId);
    m->columns = columns;
    m->rows = rows;
    m->columnSpacing = columnSpacing;
    m->rowSpacing = rowSpacing;
}

KoDbMInsertBlock::~KoDbMInsertBlock() = default;

KoDbImpMInsertBlock* KoDbMInsertBlock::minsertImp() const
{
    return static_cast<KoDbImpMInsertBlock*>(imp());
}

std::uint16_t KoDbMInsertBlock::columns() const
{
    return minsertImp()->columns;
}

Tarn::ErrorStatus KoDbMInsertBlock::setColumns(std::uint16_t columns)
{
    assertWriteEnabled();
    minsertImp()->columns = columns;
    return Tarn::eOk;
}

std::uint16_t KoDbMInsertBlock::rows() const
{
    return minsertImp()->rows;
}

Tarn::ErrorStatus KoDbMInsertBlock::setRows(std::uint16_t rows)
{
    assertWriteEnabled();
    minsertImp()->rows = rows;
    return Tarn::eOk;
}

double KoDbMInsertBlock::columnSpacing() const
{
    return minsertImp()->columnSpacing;
}

Tarn::ErrorStatus KoDbMInsertBlock::setColumnSpacing(double spacing)
{
    assertWriteEnabled();
    minsertImp()->columnSpacing = spacing;
    return Tarn::eOk;
}

double KoDbMInsertBlock::rowSpacing() const
{
    return minsertImp()->rowSpacing;
}

Tarn::ErrorStatus KoDbMInsertBlock::setRowSpacing(double spacing)
{
    assertWriteEnabled();
    minsertImp()->rowSpacing = spacing;
    return Tarn::eOk;
}

KoGeVector3d KoDbMInsertBlock::cellOffset(std::uint32_t column, std::uint32_t row) const
{
    return minsertImp()->cellOffset(column, row);
}

Tarn::ErrorStatus KoDbMInsertBlock::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0xB1560245, 0x190E, 0x4BBD, {0x81, 0xDF, 0x9B, 0x64, 0x2D, 0x0E, 0x53, 0x25}};
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMInsertBlock::audit(KoDbAuditInfo*)
{
    // TODO(operations/audit): report a column or row count of 0 ("Columns" / "Rows", "<= 0", "1") and repair it
    // to 1 when fixing, check both spacings as finite reals, and answer eFixedAllErrors or eLeftErrorsUnfixed.
    return Tarn::eNotImplementedYet;
}
