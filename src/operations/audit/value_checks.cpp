// The checks of single values that many audits share.

#include <kodb/database/audit/audit_checks.h>
#include <kodb/foundation/basics/real_checks.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/operations/audit/audit_info.h>
#include <kodb/runtime/host/host_services.h>

#include <cmath>
#include <string>

#include "database/audit/messages.h"
#include "operations/audit/messages.h"
#include "runtime/host/fatal.h"

namespace {

// Without a host the line is dropped, but the checks still count and fix.
void report(KoDbAuditInfo* info, const std::u16string& line)
{
    if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
        host->auditPrintReport(info, line.c_str(), 1);
}

std::u16string realText(double value)
{
    char16_t text[64];
    if (asprintf_s(text, 64, u"%g", value) < 0)
        return u"?";
    return text;
}

// The check may write a substitute into its argument. Callers that must keep the original until
// they decide to fix it pass a copy.
bool validReal(double& value)
{
    return VerifyReal::impCheckScalar(value, nullptr) != 0;
}

} // namespace

// Returns true when the vector was bad, even if it has been fixed. Without info nothing is checked
// and the result is false.
bool auditUnitVector(KoDbAuditInfo* info, KoGeVector3d& vector, KoDbDatabase*)
{
    if (!info)
        return false;
    // Copies are tested so that a substituted component does not alter the vector when fixing is
    // off.
    double x = vector.x;
    double y = vector.y;
    double z = vector.z;
    if (!validReal(x) || !validReal(y) || !validReal(z)) {
        report(info, kodb::formatMessage(kodb::msg::auditVectorNotReal));
        info->errorsFound(1);
        if (info->fixErrors()) {
            report(info, kodb::formatMessage(kodb::msg::auditVectorReset));
            vector.set(0.0, 0.0, 1.0);
            info->errorsFixed(1);
        }
        return true;
    }
    const double length = vector.length();
    // Lengths within 1e-6 of 1 pass: 1.0000005 is accepted, 1.00001 is reported.
    if (length - 1.0 > -1e-6 && length - 1.0 < 1e-6)
        return false;
    report(info, kodb::formatMessage(kodb::msg::auditVectorLength, length));
    info->errorsFound(1);
    if (!info->fixErrors())
        return true;
    // A vector this short has no usable direction, and dividing by its length could overflow, so
    // it becomes the Z axis.
    if (length > -1e-6 && length < 1e-6) {
        report(info, kodb::formatMessage(kodb::msg::auditVectorZero));
        vector.set(0.0, 0.0, 1.0);
    } else {
        report(info, kodb::formatMessage(kodb::msg::auditVectorNormalized));
        // The direction is kept: (0,3,4) has length 5 and factor 0.2, which gives (0,0.6,0.8).
        const double factor = 1.0 / length;
        vector.set(vector.x * factor, vector.y * factor, vector.z * factor);
    }
    info->errorsFixed(1);
    return true;
}

// Tells whether the value is bad even without info, but then changes nothing. The finding is
// printed and not added to the audit's counts. A negative thickness is valid.
bool auditThickness(KoDbAuditInfo* info, double& value, const KoDbObject*)
{
    double checked = value;
    if (validReal(checked))
        return false;
    if (info) {
        report(info, kodb::formatMessage(kodb::msg::auditThicknessBad));
        if (info->fixErrors()) {
            report(info, kodb::formatMessage(kodb::msg::auditThicknessFixed));
            value = 0.0;
        }
    }
    return true;
}

bool auditRadius(KoDbAuditInfo* info, double& radius, const char16_t*, const KoDbObject* object)
{
    // The scalar check already makes -0 into +0 and an invalid real into 0, as the stored value.
    if (validReal(radius) && radius >= 0.0)
        return false;
    if (!info)
        return true;
    // Zero is a valid radius. A radius of -2 gets here, is reported as "Not >= 0" and becomes 1
    // when fixing.
    info->errorsFound(1);
    const std::u16string fallback = realText(1.0);
    info->printError(object, u"Radius", u"Not >= 0", fallback.c_str());
    if (info->fixErrors()) {
        info->errorsFixed(1);
        radius = 1.0;
    }
    return true;
}

// Does not test the value: the caller has already found it bad. It is replaced only when fixing,
// so the printed default is otherwise just a proposal.
void reportBadReal(const KoDbObject* object, KoDbAuditInfo* info, double& value, const char16_t* name,
                   const char16_t* message, double defaultValue)
{
    if (!info)
        return;
    info->errorsFound(1);
    const std::u16string fallback = realText(defaultValue);
    info->printError(object, name, message, fallback.c_str());
    if (info->fixErrors()) {
        info->errorsFixed(1);
        value = defaultValue;
    }
}

// The result is true for a bad value even without info, in which case reportBadReal does nothing.
bool auditReal(KoDbAuditInfo* info, double& value, const char16_t* name, const KoDbObject* object)
{
    double checked = value;
    if (validReal(checked))
        return false;
    const std::u16string generalName = kodb::formatMessage(kodb::msg::auditRealName);
    reportBadReal(object, info, value, name ? name : generalName.c_str(), u"Invalid", 0.0);
    return true;
}

// A null array or a count of zero or less has nothing to check and gives false.
bool auditRealArray(KoDbAuditInfo* info, double* values, std::int32_t count, const KoDbObject* object)
{
    bool bad = false;
    for (std::int32_t i = 0; values && i < count; ++i) {
        const std::u16string name = kodb::formatMessage(kodb::msg::auditCoordinateName, i + 88);
        // The call stands before the "or", so each value is audited even after a bad one was
        // found. The other way round, the first bad value would end the checks.
        bad = auditReal(info, values[i], name.c_str(), object) || bad;
    }
    return bad;
}

// An unusable real is dealt with first and becomes 0, so fixangle is only given a valid one. An
// angle that is valid but not in normal form keeps its direction and is only normalized.
bool auditAngleValue(KoDbAuditInfo* info, double& angle, const KoDbObject* object)
{
    double checked = angle;
    if (!validReal(checked)) {
        const std::u16string name = kodb::formatMessage(kodb::msg::auditAngleName);
        reportBadReal(object, info, angle, name.c_str(), u"Invalid", 0.0);
        return true;
    }
    // An angle already in range is its own normal form; the difference is compared directly, since a difference of
    // a whole turn would itself normalize to zero.
    if (std::fabs(fixangle(angle) - angle) < 2e-6)
        return false;
    if (!info)
        return true;
    info->errorsFound(1);
    // This line prints the angle as found, so it must come before the change; the line after the
    // fix prints the new one.
    report(info, kodb::formatMessage(kodb::msg::auditAngleOutOfRange, angle));
    if (info->fixErrors()) {
        angle = fixangle(angle);
        info->errorsFixed(1);
        report(info, kodb::formatMessage(kodb::msg::auditAngleNormalized, angle));
    }
    return true;
}

// Both ends, 0 and 256, are valid. An index of -1 or 257 becomes 256 when fixing. Like the
// thickness check, this one prints without counting.
bool auditColorIndex(KoDbAuditInfo* info, std::int16_t& index)
{
    if (index >= 0 && index <= 256)
        return false;
    if (info) {
        report(info, kodb::formatMessage(kodb::msg::auditColorIndexBad, static_cast<std::int32_t>(index)));
        if (info->fixErrors()) {
            index = 256;
            report(info, kodb::formatMessage(kodb::msg::auditColorIndexFixed));
        }
    }
    return true;
}

// The caller decides that the value is bad and supplies the replacement. This only prints, and
// stores the replacement when fixing; it leaves the counts alone.
void auditNamedValue(KoDbAuditInfo* info, const char16_t* name, double& value, double replacement)
{
    if (!info)
        return;
    report(info, kodb::formatMessage(kodb::msg::auditNamedValueBad, name));
    if (info->fixErrors()) {
        value = replacement;
        report(info, kodb::formatMessage(kodb::msg::auditNamedValueFixed, replacement));
    }
}

bool auditScaleValue(KoDbAuditInfo* info, double& scale)
{
    double checked = scale;
    const bool real = validReal(checked);
    // Only the size matters, so -1 is a valid scale, while 1e-16 counts as zero. Whether the
    // number was real also picks the message below.
    if (real && std::fabs(scale) >= 1e-15)
        return false;
    if (!info)
        return true;
    report(info, kodb::formatMessage(real ? kodb::msg::auditScaleZero : kodb::msg::auditScaleNotReal));
    info->errorsFound(1);
    if (info->fixErrors()) {
        scale = 1.0;
        report(info, kodb::formatMessage(kodb::msg::auditScaleFixed));
        info->errorsFixed(1);
    }
    return true;
}

// Keeps the pointers as given, so the status, the flag and the info must outlive this object. Each
// may be null. The status is read before it is written, so the caller has to initialize it.
KoDbAuditFindings::KoDbAuditFindings(bool firstStatusOnly, Tarn::ErrorStatus* status, bool* flag, KoDbAuditInfo* info)
    : mFirstStatusOnly(firstStatusOnly), mStatus(status), mFlag(flag), mInfo(info)
{}

// Returns true for eOk, so a caller can use it as a test. The last status is overwritten by each
// call, a success included, while the count grows only on failures.
bool KoDbAuditFindings::record(Tarn::ErrorStatus status)
{
    mLast = status;
    if (status == Tarn::eOk)
        return true;
    // In first-status mode the first failure goes into the caller's status and a later one raises
    // the flag. In the other mode the status is left alone and the flag alone is raised.
    if (mFirstStatusOnly && mStatus && *mStatus == Tarn::eOk)
        *mStatus = status;
    else if (mFlag && !*mFlag)
        *mFlag = true;
    ++mCount;
    if (mInfo)
        mInfo->errorsFound(1);
    return false;
}
