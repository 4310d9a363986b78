// The audits of the curve entities: the common part, and each class's own values.

#include "entities/curves/curve/curve_audit.h"

#include <kodb/database/audit/audit_checks.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/entities/curves/xline.h>
#include <kodb/foundation/basics/real_checks.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/linear/vector3d.h>

#include <cmath>
#include <numbers>
#include <string>

#include "database/audit/messages.h"
#include "database/entities/entity_imp.h"
#include "entities/curves/curve/simple_entity_values.h"
#include "entities/curves/lines/line_imp.h"
#include "entities/curves/lines/linear_curve_imp.h"
#include "entities/curves/round/arc_imp.h"
#include "entities/curves/round/circle_imp.h"
#include "entities/curves/round/ellipse_imp.h"
#include "runtime/host/fatal.h"

namespace {

// The thickness and normal that the simple entities keep in their optional slots.
void auditSlots(KoDbAuditInfo* info, KoDbImpEntity& imp, const KoDbObject* object, std::int32_t& count, bool& normalBad)
{
    // The checks work on copies, and the entity's slots are rewritten only when fixing. A bad
    // thickness raises the count, while a bad normal is handed back through normalBad and stays
    // out of it.
    double thickness = imp.thickness();
    if (auditThickness(info, thickness, object)) {
        ++count;
        if (info->fixErrors())
            imp.storeThickness(thickness);
    }
    KoGeVector3d normal = kodb::storedNormal(imp);
    normalBad = auditUnitVector(info, normal, imp.database());
    if (normalBad && info->fixErrors())
        kodb::storeSimpleNormal(imp, normal);
}

// Shared by circles and arcs. A bad normal or radius influences the returned status without
// entering the count given to settleAudit.
Tarn::ErrorStatus auditCircleFields(KoDbImpCircle& imp, KoDbAuditInfo* info)
{
    const Tarn::ErrorStatus base = KoDbImpCurve::auditCurve(imp, info);
    const KoDbObject* object = imp.publicObject();
    std::int32_t count = 0;
    bool normalBad = false;
    auditSlots(info, imp, object, count, normalBad);
    if (kodb::auditPointCoordinates(info, imp.ecsCenter))
        ++count;
    const bool radiusBad = auditRadius(info, imp.radius, u"Radius", object);
    return kodb::settleAudit(info, base, count, normalBad || radiusBad);
}

// The sweep of an arc must lie in 0 to 2π; each finding counts itself.
bool auditSweep(KoDbAuditInfo* info, double& sweep, const KoDbObject* object)
{
    const std::u16string name = kodb::formatMessage(kodb::msg::auditAngleName);
    // The check takes its argument by reference, so it gets a copy and the report still shows the
    // stored value. The comparisons below could not replace it: a NaN is neither above the maximum
    // nor below the minimum.
    double checked = sweep;
    if (!VerifyReal::impCheckScalar(checked, nullptr)) {
        reportBadReal(object, info, sweep, name.c_str(), u"Invalid", 0.0);
        return true;
    }
    constexpr double kTurn = 2.0 * std::numbers::pi;
    if (sweep > kTurn) {
        reportBadReal(object, info, sweep, name.c_str(), u"> Max", kTurn);
        return true;
    }
    if (sweep < 0.0) {
        reportBadReal(object, info, sweep, name.c_str(), u"< Min", 0.0);
        return true;
    }
    return false;
}

} // namespace

// The part common to the curve classes, which their own audits run first. Its status becomes the
// base that settleAudit later combines with the class's findings.
Tarn::ErrorStatus KoDbImpCurve::auditCurve(KoDbImpEntity& curve, KoDbAuditInfo* info)
{
    const Tarn::ErrorStatus base = curve.auditExtensionDictionary(info);
    KoDbEntity* entity = curve.publicEntity();
    std::int32_t count = kodbiCountEntityValueErrors(entity, info);
    // The property checks are left out of the first pass and run in any other.
    if (info->auditPass() != KoDbAuditInfo::PASS1)
        count += kodbiAuditEntityProperties(entity, info);
    return kodb::settleAudit(info, base, count, false);
}

Tarn::ErrorStatus KoDbLine::audit(KoDbAuditInfo* auditInfo)
{
    if (!auditInfo)
        return Tarn::eOk;
    // Write access is demanded only when fixing, so an audit that merely reports does not require
    // it.
    if (auditInfo->fixErrors())
        assertWriteEnabled();
    KoDbImpLine& imp = *lineImp();
    const Tarn::ErrorStatus base = KoDbImpCurve::auditCurve(imp, auditInfo);
    std::int32_t count = 0;
    // A point adds at most one to the count, however many of its coordinates are bad.
    if (kodb::auditPointCoordinates(auditInfo, imp.start))
        ++count;
    if (kodb::auditPointCoordinates(auditInfo, imp.end))
        ++count;
    bool normalBad = false;
    auditSlots(auditInfo, imp, this, count, normalBad);
    return kodb::settleAudit(auditInfo, base, count, normalBad);
}

Tarn::ErrorStatus KoDbCircle::audit(KoDbAuditInfo* auditInfo)
{
    if (!auditInfo)
        return Tarn::eOk;
    if (auditInfo->fixErrors())
        assertWriteEnabled();
    return auditCircleFields(*circleImp(), auditInfo);
}

Tarn::ErrorStatus KoDbArc::audit(KoDbAuditInfo* auditInfo)
{
    if (!auditInfo)
        return Tarn::eOk;
    if (auditInfo->fixErrors())
        assertWriteEnabled();
    KoDbImpArc& imp = *arcImp();
    const Tarn::ErrorStatus base = auditCircleFields(imp, auditInfo);
    bool found = auditAngleValue(auditInfo, imp.startAngle, this);
    // The call stands left of the || so that the end angle is checked even when the start angle
    // was already found bad.
    found = auditAngleValue(auditInfo, imp.endAngle, this) || found;
    // The absolute value lets an arc pass whose end is stored below its start: 3π/2 to π/2 gives
    // π.
    double sweep = std::fabs(imp.endAngle - imp.startAngle);
    if (auditSweep(auditInfo, sweep, this)) {
        found = true;
        // The start is kept and the end rebuilt from the sweep as auditSweep left it. Angles 0 and
        // 7 come here, since 7 is more than 2π, about 6.283.
        if (auditInfo->fixErrors())
            imp.endAngle = imp.startAngle + sweep;
    }
    if (!found)
        return base;
    if (!auditInfo->fixErrors())
        return Tarn::eLeftErrorsUnfixed;
    // The circle's part has already been settled in base, so a status other than eOk from there is
    // kept.
    return base == Tarn::eOk ? Tarn::eFixedAllErrors : base;
}

Tarn::ErrorStatus KoDbEllipse::audit(KoDbAuditInfo* auditInfo)
{
    if (!auditInfo)
        return Tarn::eOk;
    if (auditInfo->fixErrors())
        assertWriteEnabled();
    const Tarn::ErrorStatus base = KoDbImpCurve::auditCurve(*ellipseImp(), auditInfo);
    KoDbImpEllipse::Parameters values;
    // The ratio is checked in a copy of the parameters, so a repair reaches the ellipse only
    // through setParameters below. If the parameters cannot be read, the ratio goes unchecked and
    // the common result stands.
    if (ellipseImp()->getParameters(values) != Tarn::eOk)
        return base;
    if (!kodb::auditEllipseRatio(this, auditInfo, values.radiusRatio, auditInfo->fixErrors()))
        return base;
    if (!auditInfo->fixErrors())
        return Tarn::eLeftErrorsUnfixed;
    if (ellipseImp()->setParameters(values) != Tarn::eOk)
        return Tarn::eLeftErrorsUnfixed;
    return base == Tarn::eOk ? Tarn::eFixedAllErrors : base;
}

namespace kodb {

// Accepts ratios from 1e-6 to 1, both included, and moves others to the nearer limit when fixing:
// 0 becomes 1e-6 and 1.5 becomes 1. Reports and counts the finding itself, so the caller must not
// count it again.
bool auditEllipseRatio(KoDbEllipse* ellipse, KoDbAuditInfo* info, double& ratio, bool fix)
{
    const double tolerance = 1e-6;
    if (ratio >= tolerance && ratio <= 1.0)
        return false;
    char16_t value[64];
    char16_t repair[64];
    // Written as a negation so that a NaN counts as too low and is repaired to the tolerance.
    const bool low = !(ratio >= tolerance);
    if (low) {
        (void)asprintf_s(value, 64, u" < %f", tolerance);
        (void)asprintf_s(repair, 64, u"set to %f", tolerance);
    } else {
        (void)asprintf_s(value, 64, u" > 1.0");
        (void)asprintf_s(repair, 64, u"set to 1.0");
    }
    info->printError(ellipse, u"Radius Ratio", value, repair);
    info->errorsFound(1);
    if (fix) {
        ratio = low ? tolerance : 1.0;
        info->errorsFixed(1);
    }
    return true;
}

Tarn::ErrorStatus auditLinearCurve(KoDbCurve* curve, KoDbImpLinearCurve& imp, KoDbAuditInfo* info)
{
    if (!info)
        return Tarn::eOk;
    if (info->fixErrors())
        curve->assertWriteEnabled();
    // Only an xline has its findings printed and counted; another linear curve is repaired
    // silently, and its findings show in the returned status alone.
    const bool reports = curve->isKindOf(KoDbXline::desc());
    const Tarn::ErrorStatus base = KoDbImpCurve::auditCurve(imp, info);
    bool found = false;
    // Zero length has to be handled apart, because normalizing cannot give such a vector a
    // direction. It becomes the Z axis, while (0,3,4) is merely scaled to (0,0.6,0.8).
    if (imp.direction.isZeroLength()) {
        found = true;
        if (reports) {
            info->printError(curve, u"UnitDir", u"Zero", u"0,0,1");
            info->errorsFound(1);
        }
        if (info->fixErrors()) {
            imp.direction = KoGeVector3d::kZAxis;
            if (reports)
                info->errorsFixed(1);
        }
    } else if (!imp.direction.isUnitLength()) {
        found = true;
        if (reports) {
            info->printError(curve, u"UnitVec", u"Not Normalized", u"Normalize it");
            info->errorsFound(1);
        }
        if (info->fixErrors()) {
            imp.direction.normalize();
            if (reports)
                info->errorsFixed(1);
        }
    }
    if (!found)
        return reports ? base : Tarn::eOk;
    if (!info->fixErrors())
        return Tarn::eLeftErrorsUnfixed;
    if (!reports)
        return Tarn::eFixedAllErrors;
    return base == Tarn::eOk ? Tarn::eFixedAllErrors : base;
}

} // namespace kodb

namespace kodb {

// The answer of a class's own checks after the curve's: its count is added to the errors found and fixed.
Tarn::ErrorStatus settleAudit(KoDbAuditInfo* info, Tarn::ErrorStatus base, std::int32_t count, bool otherFindings)
{
    // Findings that are not in the count still change the status: with count 0 and otherFindings
    // set, zero is added to the totals and the answer is eFixedAllErrors or eLeftErrorsUnfixed.
    if (count == 0 && !otherFindings)
        return base;
    info->errorsFound(count);
    if (!info->fixErrors())
        return Tarn::eLeftErrorsUnfixed;
    info->errorsFixed(count);
    // Success is reported only over a base of eOk, so errors the common part left unfixed are not
    // hidden by repairs made here.
    return base == Tarn::eOk ? Tarn::eFixedAllErrors : base;
}

// Each bad coordinate is reported by its letter and, when fixing, made 0. True when any was bad.
bool auditPointCoordinates(KoDbAuditInfo* info, KoGePoint3d& point)
{
    // Pointers let one loop repair x, y and z in place, with the index also giving the letter: 'X'
    // + 1 is 'Y'.
    double* coordinates[] = {&point.x, &point.y, &point.z};
    bool bad = false;
    for (int i = 0; i < 3; ++i) {
        double& value = *coordinates[i];
        double checked = value;
        if (VerifyReal::impCheckScalar(checked, nullptr))
            continue;
        bad = true;
        const std::u16string name = kodb::formatMessage(kodb::msg::auditCoordinateName, u'X' + i);
        auditNamedValue(info, name.c_str(), value, 0.0);
    }
    return bad;
}

} // namespace kodb
