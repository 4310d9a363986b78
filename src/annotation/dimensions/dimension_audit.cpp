// The audit of a dimension: the entity's checks, then the block that its current scale names.

#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/error_status.h>

#include "annotation/dimensions/dimension_context_data_imp.h"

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
    const Tarn::ErrorStatus status = KoDbEntity::audit(info);
    if (KoDbDimensionObjectContextData* data = getDimensionAnnoScaleCurrentContextData(this))
        (void)data->audit(info, this);
    return status;
}
