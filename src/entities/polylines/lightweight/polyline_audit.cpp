// The audit of a lightweight polyline: vertices, bulges and widths that are not numbers, an elevation that is not
// one, and stored values that have returned to their defaults.

#include <kodb/database/audit/audit_checks.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/foundation/basics/real_checks.h>

#include "entities/curves/curve/curve_audit.h"
#include "entities/polylines/lightweight/polyline_imp.h"

namespace {

// A width that is not a number is given 1, not 0: a polyline of zero width would vanish from the drawing.
constexpr double kRepairedWidth = 1.0;

// Each vertex with a bad coordinate counts as one error; the coordinates are reported one by one.
std::int32_t auditVertices(KoDbAuditInfo* info, std::vector<KoGePoint2d>& points)
{
    std::int32_t count = 0;
    for (KoGePoint2d& point : points) {
        KoGePoint3d checked(point.x, point.y, 0.0);
        if (!kodb::auditPointCoordinates(info, checked))
            continue;
        ++count;
        if (info->fixErrors())
            point = KoGePoint2d(checked.x, checked.y);
    }
    return count;
}

bool auditWidth(KoDbAuditInfo* info, double& width, const char16_t* name, const KoDbObject* object)
{
    double checked = width;
    if (VerifyReal::impCheckScalar(checked, nullptr))
        return false;
    reportBadReal(object, info, width, name, u"Invalid", kRepairedWidth);
    return true;
}

} // namespace

Tarn::ErrorStatus KoDbPolyline::audit(KoDbAuditInfo* auditInfo)
{
    if (!auditInfo)
        return Tarn::eOk;
    const bool fix = auditInfo->fixErrors();
    if (fix)
        assertWriteEnabled();
    KoDbImpPolyline& p = *plineImp();
    const Tarn::ErrorStatus base = KoDbImpCurve::auditCurve(p, auditInfo);
    const std::int32_t count = auditVertices(auditInfo, p.points);
    bool otherFindings = false;
    for (double& bulge : p.bulges)
        otherFindings = auditReal(auditInfo, bulge, u"pline bulge", this) || otherFindings;
    for (KoDbPlineWidths& pair : p.widths) {
        otherFindings = auditWidth(auditInfo, pair.start, u"pline starting width", this) || otherFindings;
        otherFindings = auditWidth(auditInfo, pair.end, u"pline ending width", this) || otherFindings;
    }
    if (auditInfo->auditPass() == KoDbAuditInfo::PASS1) {
        double elevation = p.elevationValue();
        if (auditReal(auditInfo, elevation, u"Z", this)) {
            otherFindings = true;
            if (fix)
                p.storeElevation(elevation);
        }
    }
    if (fix) {
        // Storing a value again drops its flag when it is back at its default.
        p.storeElevation(p.elevationValue());
        p.storeThickness(p.thicknessValue());
        if (!(p.flags & KoDbImpPolyline::kHasWidths))
            (void)p.storeConstantWidth(p.constantWidthValue());
        (void)p.storeNormal(p.normalValue());
    }
    return kodb::settleAudit(auditInfo, base, count, otherFindings);
}
