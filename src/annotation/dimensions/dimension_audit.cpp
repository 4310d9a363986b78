// The audit of a dimension: the entity's checks, its overrides, then the block that its current scale names.

#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>

#include "annotation/dimensions/context_data/dimension_context_data_imp.h"
#include "annotation/dimensions/override_audit.h"

#include <vector>

Tarn::ErrorStatus KoDbDimensionObjectContextData::audit(KoDbAuditInfo* info, KoDbDimension*)
{
    const KoDbObjectId block = blockIndex();
    if (!info || block.isNull())
        return Tarn::eOk;
    KoDbBlockTableRecord* record = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(record, block, KoDb::kForRead);
    if (opened == Tarn::eOk) {
        (void)record->close();
        return Tarn::eOk;
    }
    info->errorsFound(1);
    info->printError(u"Dim Block", tarnErrorStatusText(opened), u"", u"");
    if (info->fixErrors()) {
        assertWriteEnabled();
        KoDbImpDimensionObjectContextData* d = dimensionImp();
        d->values.blockIndex = KoDbObjectId::kNull;
        d->recomputeDimBlock = true;
        d->ownDimBlock = false;
        (void)setModified(true);
        info->errorsFixed(1);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDimension::audit(KoDbAuditInfo* info)
{
    Tarn::ErrorStatus status = KoDbEntity::audit(info);
    // A drawing's audit visits every object in both passes: the overrides and the scale's block are checked in the
    // second only, once the first has put the extended data that holds the overrides in order, so that each error
    // is counted once.
    if (!info || info->auditPass() == KoDbAuditInfo::PASS1)
        return status;
    if (database())
        status = kodb::auditOverrides(*this, *info, status);
    if (KoDbDimensionObjectContextData* data = getDimensionAnnoScaleCurrentContextData(this))
        (void)data->audit(info, this);
    return status;
}
