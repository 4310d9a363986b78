// The checkers of single values.

#include "operations/audit/value_checkers.h"

#include <kodb/foundation/basics/real_checks.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/operations/audit/audit_info.h>

namespace {

// The width of a column of a report line.
constexpr std::size_t kLineWidth = 133;

// A formatting failure gives "?", so a report line always has some text for the value.
std::u16string realText(double value)
{
    char16_t text[64];
    return asprintf_s(text, 64, u"%g", value) < 0 ? std::u16string(u"?") : std::u16string(text);
}

bool isFiniteReal(double value)
{
    // The check makes -0 into +0 and replaces a bad value; it works on a copy here.
    return KoUtil::checkRealValue(value, 0.0, nullptr, nullptr) != 0;
}

} // namespace

std::u16string KoDbAuditValidMessage::text() const
{
    // Keeps at most 132 characters, one less than the column width.
    return mMessage.substr(0, kLineWidth - 1);
}

std::u16string KoDbAuditValidAtomicDouble::text() const
{
    return realText(mValue);
}

std::u16string KoDbAuditValidRange::text() const
{
    // A missing bound leaves its side empty. The bounds 0 and 10 give "0 - 10".
    std::u16string text = (mLow ? mLow->text() : u"") + u" - " + (mHigh ? mHigh->text() : u"");
    return text.substr(0, kLineWidth - 1);
}

std::u16string KoDbAuditDefaultDouble::text() const
{
    return realText(mValue);
}

// Counts, reports and then resets, in that order, because the report prints the current value,
// which the reset overwrites. A NaN with fixing on gives one error found, a line showing the bad
// value, the default stored and one error fixed. A valid value returns before info is looked at,
// so null matters only for a bad one. With fixing off the status is that of the report, so eOk
// does not prove that the value is valid.
Tarn::ErrorStatus KoDbAuditImp::run(KoDbAuditInfo* info)
{
    if (isValid())
        return Tarn::eOk;
    if (!info)
        return Tarn::eInvalidInput;
    info->errorsFound(1);
    Tarn::ErrorStatus status = report(info);
    if (info->fixErrors() && status == Tarn::eOk) {
        status = setToDefault();
        if (status == Tarn::eOk)
            info->errorsFixed(1);
    }
    return status;
}

Tarn::ErrorStatus KoDbAuditImp::report(KoDbAuditInfo* info)
{
    if (!info)
        return Tarn::eInvalidInput;
    const std::u16string validation = mDescriptor.validation ? mDescriptor.validation->text() : u"";
    // A default object wins over the plain text, which in turn is only printed and never used as
    // the value to store.
    const std::u16string fallback = mDescriptor.fallback
                                        ? mDescriptor.fallback->text()
                                        : std::u16string(mDescriptor.fallbackText ? mDescriptor.fallbackText : u"");
    info->printError(mDescriptor.name, valueText().c_str(), validation.c_str(), fallback.c_str());
    return Tarn::eOk;
}

bool KoDbAuditDouble::isValid() const
{
    return isFiniteReal(*mValue);
}

Tarn::ErrorStatus KoDbAuditDouble::setToDefault()
{
    *mValue = defaultOr(0.0);
    return Tarn::eOk;
}

std::u16string KoDbAuditDouble::valueText() const
{
    return realText(*mValue);
}

Tarn::ErrorStatus KoDbAuditScale::setToDefault()
{
    *mValue = defaultOr(1.0);
    return Tarn::eOk;
}

// The reset is inherited from KoDbAuditDouble, so -2.5 becomes the descriptor's default, or 0
// without one.
bool KoDbAuditDist::isValid() const
{
    return isFiniteReal(*mValue) && *mValue >= 0.0;
}

bool KoDbAudit3DPoint::isValid() const
{
    return isFiniteReal(mPoint[0]) && isFiniteReal(mPoint[1]) && isFiniteReal(mPoint[2]);
}

Tarn::ErrorStatus KoDbAudit3DPoint::setToDefault()
{
    mPoint[0] = mPoint[1] = mPoint[2] = 0.0;
    return Tarn::eOk;
}

std::u16string KoDbAudit3DPoint::valueText() const
{
    return realText(mPoint[0]) + u"," + realText(mPoint[1]) + u"," + realText(mPoint[2]);
}

// The components are tested first, so the sum is formed from finite reals only. The length need
// not be 1: (0,0,2) gives 4 and passes, while (0,0,0) fails.
bool KoDbAudit3DVector::isValid() const
{
    return KoDbAudit3DPoint::isValid() && mPoint[0] * mPoint[0] + mPoint[1] * mPoint[1] + mPoint[2] * mPoint[2] > 0.0;
}

// The inherited reset to (0,0,0) would fail this class's own check, so a unit Z vector is stored
// instead.
Tarn::ErrorStatus KoDbAudit3DVector::setToDefault()
{
    mPoint[0] = mPoint[1] = 0.0;
    mPoint[2] = 1.0;
    return Tarn::eOk;
}
