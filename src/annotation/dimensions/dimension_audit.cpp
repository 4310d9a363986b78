// The audit of a dimension: the entity's checks, its overrides, then the block that its current scale names.

#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>

#include "annotation/dimensions/dimension_context_data_imp.h"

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

namespace {

// The dimension's overrides are checked as the variables check them. Repaired ones become the overrides again as
// far as they differ from the style.
// TODO(annotation/leaders): the audits of leaders and tolerance frames check their overrides the same way, after
// the common entity audit, and set the repaired ones through their own style data.
Tarn::ErrorStatus auditOverrides(KoDbDimension& dimension, KoDbAuditInfo& info, Tarn::ErrorStatus entityStatus)
{
    KoDmPropertyBaseSet overrides = kodb::readOverrides(&dimension);
    if (overrides.empty())
        return entityStatus;
    const bool fix = info.fixErrors();
    std::vector<kodb::DimVarAuditLine> lines;
    std::int32_t fixed = 0;
    const std::int32_t found = kodb::auditDimVars(overrides, dimension.database(), fix, fixed, &lines);
    for (const kodb::DimVarAuditLine& line : lines)
        info.printError(line.name.c_str(), line.value.c_str(), u"invalid", line.replacement.c_str());
    info.errorsFound(found);
    info.errorsFixed(fixed);
    // What the entity's own checks left unfixed is still reported when the overrides are sound.
    if (found == 0)
        return entityStatus;
    if (fixed != found)
        return Tarn::eLeftErrorsUnfixed;
    dimension.assertWriteEnabled();
    KoDbDimStyleTableRecord* scratch = kodb::takeScratchDimStyle();
    KoDbDimStyleTableRecord* style = nullptr;
    if (scratch && kodbOpenDimStyleTableRecord(style, dimension.dimensionStyle(), KoDb::kForRead) == Tarn::eOk) {
        KoDmDimstyleData values(style->dimstyleData());
        (void)style->close();
        for (const auto& [code, value] : overrides.values())
            (void)values.set(code, value);
        (void)scratch->setDimstyleData(values);
        (void)dimension.setDimstyleData(scratch);
    } else {
        // Without a readable style the repaired overrides are kept as they are.
        (void)kodb::setOverrides(&dimension, overrides);
    }
    kodb::giveBackScratchDimStyle(scratch);
    return Tarn::eFixedAllErrors;
}

} // namespace

Tarn::ErrorStatus KoDbDimension::audit(KoDbAuditInfo* info)
{
    Tarn::ErrorStatus status = KoDbEntity::audit(info);
    // A drawing's audit visits every object in both passes: the overrides and the scale's block are checked in the
    // second only, once the first has put the extended data that holds the overrides in order, so that each error
    // is counted once.
    if (!info || info->auditPass() == KoDbAuditInfo::PASS1)
        return status;
    if (database())
        status = auditOverrides(*this, *info, status);
    if (KoDbDimensionObjectContextData* data = getDimensionAnnoScaleCurrentContextData(this))
        (void)data->audit(info, this);
    return status;
}
