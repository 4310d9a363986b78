// The audit of underlay references: values that no setter lets through, found in a damaged drawing, are
// reported and, when asked, set right.

#include <kodb/attachments/underlays/underlay_reference.h>
#include <kodb/database/audit/audit_info.h>

#include "attachments/underlays/underlay_imp.h"

#include <cmath>

namespace {

bool isFinite(double value)
{
    return std::isfinite(value);
}

} // namespace

Tarn::ErrorStatus KoDbUnderlayReference::audit(KoDbAuditInfo* info)
{
    const Tarn::ErrorStatus base = KoDbEntity::audit(info);
    if (!info)
        return base;
    const bool fix = info->fixErrors();
    if (fix)
        assertWriteEnabled();
    KoDbImpUnderlayReference* imp = KoDbImpUnderlayReference::of(this);
    int found = 0;
    int fixed = 0;
    auto report = [&](const char16_t* name, const char16_t* value, const char16_t* remedy, auto&& repair) {
        ++found;
        info->printError(this, name, value, remedy);
        if (fix) {
            repair();
            ++fixed;
        }
    };
    if (!isFinite(imp->position.x) || !isFinite(imp->position.y) || !isFinite(imp->position.z))
        report(u"Position", u"Invalid", u"Origin", [&] { imp->position = KoGePoint3d::kOrigin; });
    for (unsigned int i = 0; i < 3; ++i)
        if (!isFinite(imp->scale[i]) || imp->scale[i] == 0.0)
            report(u"Scale", u"Invalid", u"1.0", [&] { imp->scale[i] = 1.0; });
    if (!isFinite(imp->rotation))
        report(u"Rotation", u"Invalid", u"0", [&] { imp->rotation = 0.0; });
    if (imp->normal.isZeroLength() || !isFinite(imp->normal.length()))
        report(u"Normal", u"Invalid", u"0,0,1", [&] { imp->normal = KoGeVector3d::kZAxis; });
    else if (!imp->normal.isUnitLength())
        report(u"Normal", u"Not Normalized", u"Normalize it", [&] { imp->normal.normalize(); });
    if (imp->contrast > contrastUpperLimit())
        report(u"Contrast", u"Out of range", u"75", [&] { imp->contrast = contrastDefault(); });
    if (imp->fade > fadeUpperLimit())
        report(u"Fade", u"Out of range", u"25", [&] { imp->fade = fadeDefault(); });
    if (!kodb::isValidClipBoundary(imp->clipBoundary))
        report(u"Clip boundary", u"Invalid", u"Removed", [&] { imp->clipBoundary.setLogicalLength(0); });
    // A definition that is gone cannot be put back: it is reported and left.
    if (imp->definitionId.isNull() || !imp->definitionId.isValid()) {
        ++found;
        info->printError(this, u"Definition", u"Invalid", u"Left");
    }
    if (found == 0)
        return base;
    info->errorsFound(found);
    if (!fix)
        return Tarn::eLeftErrorsUnfixed;
    info->errorsFixed(fixed);
    return base == Tarn::eOk ? Tarn::eFixedAllErrors : base;
}
