#pragma once

#include <kodb/database/audit/audit_info.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>

#include <vector>

namespace kodb {

/// The overrides of a dimension, a leader or a tolerance frame are checked as the variables check them. Repaired
/// ones become the overrides again as far as they differ from the style, through the object's own style data.
template <class Object>
Tarn::ErrorStatus auditOverrides(Object& dimension, KoDbAuditInfo& info, Tarn::ErrorStatus entityStatus)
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

} // namespace kodb
