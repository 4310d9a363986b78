// The audit of a block reference: the entity's checks, then its normal in the first pass and the block that it shows
// in the second.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/audit/audit_checks.h>
#include <kodb/database/objects/open.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/operations/audit/audit_info.h>

#include "blocks/references/block_reference_imp.h"

Tarn::ErrorStatus KoDbBlockReference::audit(KoDbAuditInfo* auditInfo)
{
    const Tarn::ErrorStatus base = KoDbEntity::audit(auditInfo);
    if (!auditInfo || !database() || base == Tarn::eUnrecoverableErrors)
        return base;
    if (auditInfo->auditPass() != KoDbAuditInfo::PASS2) {
        // The normal must be of unit length.
        KoGeVector3d normal = referenceImp()->normal();
        if (!auditUnitVector(auditInfo, normal, database()))
            return base;
        if (!auditInfo->fixErrors())
            return Tarn::eLeftErrorsUnfixed;
        assertWriteEnabled();
        referenceImp()->storeNormal(normal);
        return base == Tarn::eOk ? Tarn::eFixedAllErrors : base;
    }
    // A block that the recover replaced is taken in its place.
    const KoDbObjectId block = blockTableRecord();
    KoDbObjectId settled;
    if (auditInfo->fetchObject(block, settled, KoDbBlockTableRecord::desc(), false, auditInfo->fixErrors()) ==
            Tarn::eOk &&
        settled != block && !settled.isNull() && auditInfo->fixErrors()) {
        assertWriteEnabled();
        (void)setBlockTableRecord(settled);
    }
    KoDbBlockTableRecord* record = nullptr;
    if (kodbOpenKoDbObject(record, blockTableRecord(), KoDb::kForRead) == Tarn::eOk) {
        (void)record->close();
        return base;
    }
    // A reference to a block that is not there draws nothing and cannot be written: the database's audit erases
    // it when it fixes errors.
    auditInfo->errorsFound(1);
    auditInfo->printError(this, u"BTR Id", u"invalid", u"");
    return Tarn::eLeftErrorsUnfixed;
}
