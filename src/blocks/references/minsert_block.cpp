// The multiple insert: construction and its grid.

#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/audit/audit_checks.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "blocks/references/block_reference_imp.h"
#include "database/objects/stored_value_accessors.h"

#include <utility>

KORX_CONS_DEFINE_MEMBERS(KoDbMInsertBlock, KoDbBlockReference, .drawingVersion = KoDb::kZsfR12, .ztxName = u"INSERT",
                         .appName = u"Plexibase Classes")

KoDbMInsertBlock::KoDbMInsertBlock() : KoDbBlockReference(new KoDbImpMInsertBlock(this)) {}

// The counts and spacings are stored as given, a count of zero included; an audit that fixes
// errors is what turns a zero into 1.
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

// The unchecked cast holds because the default constructor, which the other one delegates to,
// hands the base a KoDbImpMInsertBlock.
KoDbImpMInsertBlock* KoDbMInsertBlock::minsertImp() const
{
    return static_cast<KoDbImpMInsertBlock*>(imp());
}

KODB_STORED_VALUE(KoDbMInsertBlock, minsertImp, std::uint16_t, columns, setColumns, columns)
KODB_STORED_VALUE(KoDbMInsertBlock, minsertImp, std::uint16_t, rows, setRows, rows)
KODB_STORED_VALUE(KoDbMInsertBlock, minsertImp, double, columnSpacing, setColumnSpacing, columnSpacing)
KODB_STORED_VALUE(KoDbMInsertBlock, minsertImp, double, rowSpacing, setRowSpacing, rowSpacing)

Tarn::ErrorStatus KoDbMInsertBlock::copyFrom(const KoRxObject* other)
{
    // A source that is no multiple insert has no grid to give and is refused before anything here
    // changes.
    const auto* source = KoDbMInsertBlock::cast(other);
    if (!source)
        return Tarn::eInvalidInput;
    // The base part is copied first, so when that fails the grid keeps its old values.
    const Tarn::ErrorStatus copied = KoDbBlockReference::copyFrom(other);
    if (copied != Tarn::eOk)
        return copied;
    (void)setColumns(source->columns());
    (void)setRows(source->rows());
    (void)setColumnSpacing(source->columnSpacing());
    (void)setRowSpacing(source->rowSpacing());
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

// The base audit runs first and an unrecoverable result ends the work there. Otherwise the grid is
// checked, and the answer depends on how far the error and fix totals move during the grid checks.
Tarn::ErrorStatus KoDbMInsertBlock::audit(KoDbAuditInfo* auditInfo)
{
    const Tarn::ErrorStatus base = KoDbBlockReference::audit(auditInfo);
    if (!auditInfo || base == Tarn::eUnrecoverableErrors)
        return base;
    const bool fix = auditInfo->fixErrors();
    if (fix)
        assertWriteEnabled();
    // Both totals are read after the base audit, so its errors don't count as errors of the grid.
    KoDbImpMInsertBlock& grid = *minsertImp();
    const std::int32_t errorsBefore = auditInfo->numErrors();
    const std::int32_t fixesBefore = auditInfo->numFixes();
    std::int32_t count = 0;
    // The pairs hold the addresses of the fields, so a fix made through the pointer lands in the
    // grid itself. The counts are unsigned, which leaves zero as the one bad value.
    for (auto [value, name] : {std::pair{&grid.columns, u"Columns"}, std::pair{&grid.rows, u"Rows"}}) {
        if (*value != 0)
            continue;
        auditInfo->printError(this, name, u"<= 0", u"1");
        ++count;
        if (fix)
            *value = 1;
    }
    auditInfo->errorsFound(count);
    if (fix)
        auditInfo->errorsFixed(count);
    (void)auditReal(auditInfo, grid.columnSpacing, u"Column spacing", this);
    (void)auditReal(auditInfo, grid.rowSpacing, u"Row spacing", this);
    // With both counts zero and fixing on, count is 2; if the totals rise by 2 errors and 2 fixes,
    // the answer is eFixedAllErrors. With fixing off the fixes stay behind and it is
    // eLeftErrorsUnfixed.
    const std::int32_t newErrors = auditInfo->numErrors() - errorsBefore;
    if (newErrors == 0)
        return base;
    if (auditInfo->numFixes() - fixesBefore != newErrors)
        return Tarn::eLeftErrorsUnfixed;
    // A base status other than eOk is passed on, not hidden behind the grid's repairs.
    return base == Tarn::eOk ? Tarn::eFixedAllErrors : base;
}
