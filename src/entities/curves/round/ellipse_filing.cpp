// The filing of an ellipse in both formats. Only parameters are stored, never angles.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/ellipse.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "entities/curves/curve/curve_audit.h"
#include "entities/curves/curve/messages.h"
#include "entities/curves/curve/simple_entity_values.h"
#include "entities/curves/round/ellipse_imp.h"

#include <cmath>
#include <numbers>

namespace {

// These group codes serve both ztxOutFields and ztxInFields, so a change here changes what is
// written and what is recognised together. The normal and the subclass marker take their codes
// from the shared header instead.
constexpr std::int16_t kGroupCenter = 10;
constexpr std::int16_t kGroupMajorAxis = 11;
constexpr std::int16_t kGroupRatio = 40;
constexpr std::int16_t kGroupStart = 41;
constexpr std::int16_t kGroupEnd = 42;
constexpr std::int32_t kFullPrecision = 16;
// The largest magnitude a stored number may have, in either direction; the limit itself still
// passes.
constexpr double kFileLimit = 1e100;

// A value read from a drawing file that can stand. A negative zero becomes zero.
bool acceptFileValue(double& value)
{
    // Negative zero compares equal to zero, so the assignment changes nothing but its sign.
    if (value == 0.0)
        value = 0.0;
    return kodb::ellipseFileHolds(value);
}

} // namespace

// Zero needs its own test because isnormal refuses it. NaN, the infinities and subnormal numbers
// fail isnormal: 1e-310 is refused, while 1e-300 and -1e100 are held.
bool kodb::ellipseFileHolds(double value)
{
    return value == 0.0 || (std::isnormal(value) && value <= kFileLimit && value >= -kFileLimit);
}

// The record has no field names, so the order of these writes is the format: center, major axis,
// normal, ratio, start, end. zsfInFields must read in the same order.
Tarn::ErrorStatus KoDbEllipse::zsfOutFields(KoDbZsfFiler* filer) const
{
    (void)KoDbEntity::zsfOutFields(filer);
    // Data held in deferred form keep no record of their own here.
    if (kodb::onlySeeksReferences(filer, false) || ellipseImp()->holdsDeferredData())
        return filer->filerStatus();
    KoDbImpEllipse::Parameters values;
    const Tarn::ErrorStatus read = ellipseImp()->getParameters(values);
    // The placeholder has as many fields as a real record, so a reader that goes by position stays
    // in step.
    if (read == Tarn::eDegenerateGeometry) {
        // A null ellipse files as zeros with the impossible ratio -1, which reading refuses.
        values = {KoGePoint3d::kOrigin, KoGeVector3d(), KoGeVector3d(), -1.0, 0.0, 0.0};
    } else if (read != Tarn::eOk) {
        return read;
    }
    (void)filer->writePoint3d(values.center);
    (void)filer->writeVector3d(values.majorAxis);
    (void)filer->writeVector3d(values.normal);
    (void)filer->writeDouble(values.radiusRatio);
    (void)filer->writeDouble(values.startParam);
    (void)filer->writeDouble(values.endParam);
    return filer->filerStatus();
}

// All fields go into local values first. The ellipse takes them in the last step, so a refused
// record leaves its parameters as they were.
Tarn::ErrorStatus KoDbEllipse::zsfInFields(KoDbZsfFiler* filer)
{
    (void)KoDbEntity::zsfInFields(filer);
    if (kodb::onlySeeksReferences(filer, true) || ellipseImp()->holdsDeferredData())
        return filer->filerStatus();
    KoDbImpEllipse::Parameters values;
    (void)filer->readPoint3d(&values.center);
    (void)filer->readVector3d(&values.majorAxis);
    (void)filer->readVector3d(&values.normal);
    (void)filer->readDouble(&values.radiusRatio);
    // A recovering read repairs the ratio at once, whether or not the audit fixes errors: the ellipse could not
    // be held otherwise.
    if (KoDbAuditInfo* info = filer->getAuditInfo())
        (void)kodb::auditEllipseRatio(this, info, values.radiusRatio, true);
    (void)filer->readDouble(&values.startParam);
    (void)filer->readDouble(&values.endParam);
    // One check covers all the reads above; values from a failed read must not reach the tests
    // that follow.
    if (const Tarn::ErrorStatus status = filer->filerStatus(); status != Tarn::eOk)
        return status;
    // Only numbers from a file are checked. Other filers hand over their values as they stand.
    if (filer->isFileFiler()) {
        // Pointers rather than copies, so that a negative zero is replaced in the values that
        // setParameters receives.
        double* checked[] = {&values.center.x,    &values.center.y,    &values.center.z,    &values.normal.x,
                             &values.normal.y,    &values.normal.z,    &values.majorAxis.x, &values.majorAxis.y,
                             &values.majorAxis.z, &values.radiusRatio, &values.startParam,  &values.endParam};
        for (double* value : checked)
            if (!acceptFileValue(*value))
                return Tarn::eDegenerateGeometry;
    }
    // The -1 of a null ellipse is an ordinary number and passes the file check, so it is refused
    // here. A ratio of zero goes on to setParameters.
    if (values.radiusRatio < 0.0)
        return Tarn::eDegenerateGeometry;
    if (isNull())
        assertWriteEnabled(0, 1);
    else
        assertWriteEnabled();
    return ellipseImp()->setParameters(values);
}

Tarn::ErrorStatus KoDbEllipse::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbEntity::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbEllipse");
    KoDbImpEllipse::Parameters values;
    const Tarn::ErrorStatus read = ellipseImp()->getParameters(values);
    // This format has no placeholder for a null ellipse: the call fails before any parameter is
    // written.
    if (read == Tarn::eDegenerateGeometry)
        return Tarn::eGeneralModelingFailure;
    if (read != Tarn::eOk)
        return read;
    (void)filer->writePoint3d(kGroupCenter, values.center);
    (void)filer->writeVector3d(kGroupMajorAxis, values.majorAxis, kFullPrecision);
    (void)filer->writeVector3d(kodb::ztx::kNormal, values.normal);
    (void)filer->writeDouble(kGroupRatio, values.radiusRatio, kFullPrecision);
    (void)filer->writeDouble(kGroupStart, values.startParam, kFullPrecision);
    return filer->writeDouble(kGroupEnd, values.endParam, kFullPrecision);
}

Tarn::ErrorStatus KoDbEllipse::ztxInFields(KoDbZtxFiler* filer)
{
    // Taken before the base class reads its groups, since that may change the color; the end of
    // the method compares the two.
    const std::int16_t savedColor = colorIndex();
    if (KoDbEntity::ztxInFields(filer) != Tarn::eOk || !filer->atSubclassData(u"KoDbEllipse"))
        return filer->filerStatus();
    // Start and end begin as a whole turn, so a record without groups 41 and 42 gives a full
    // ellipse. The starting center, axis and ratio never reach a new ellipse, because the flags
    // below demand those groups.
    KoDbImpEllipse::Parameters values{KoGePoint3d::kOrigin,  KoGeVector3d::kZAxis, KoGeVector3d(), 1.0, 0.0,
                                      2.0 * std::numbers::pi};
    // An ellipse already in the database starts from its present values, so a partial list works
    // as an edit: with group 40 alone, the ratio changes and the center and axis stay.
    const bool known = !objectId().isNull() && !isNull();
    if (known)
        (void)ellipseImp()->getParameters(values);
    bool haveCenter = known;
    bool haveAxis = known;
    bool haveRatio = known;
    resbuf item{};
    Tarn::ErrorStatus status = Tarn::eOk;
    bool more = true;
    while (more && (status = filer->readResBuf(&item)) == Tarn::eOk) {
        // Only the point cases may read through this pointer; for the real-valued groups the same
        // storage holds a single number.
        const double* p = item.resval.rpoint;
        switch (item.restype) {
        case kGroupCenter:
            values.center.set(p[0], p[1], p[2]);
            haveCenter = true;
            break;
        case kGroupMajorAxis:
            values.majorAxis.set(p[0], p[1], p[2]);
            haveAxis = true;
            break;
        case kodb::ztx::kNormal: values.normal.set(p[0], p[1], p[2]); break;
        case kGroupRatio:
            values.radiusRatio = item.resval.rreal;
            haveRatio = true;
            break;
        case kGroupStart: values.startParam = item.resval.rreal; break;
        case kGroupEnd: values.endParam = item.resval.rreal; break;
        // The first foreign group belongs to whoever reads next, so it goes back to the filer. A
        // break leaves only the switch, hence the flag that ends the loop.
        default:
            (void)filer->pushBackItem();
            more = false;
            break;
        }
    }
    // If the flag still stands, a read ended the loop. The end of the file is a normal finish;
    // another status is a failure.
    if (more && status != Tarn::eEndOfFile)
        return Tarn::eGeneralModelingFailure;
    if (!haveCenter) {
        filer->setError(Tarn::eMissingZtxField, kodb::messageText(kodb::msg::ztxEllipseNoCenter));
        return Tarn::eMissingZtxField;
    }
    if (!haveAxis) {
        filer->setError(Tarn::eMissingZtxField, kodb::messageText(kodb::msg::ztxEllipseNoMajorAxis));
        return Tarn::eMissingZtxField;
    }
    if (!haveRatio) {
        filer->setError(Tarn::eMissingZtxField, kodb::messageText(kodb::msg::ztxEllipseNoRatio));
        return Tarn::eMissingZtxField;
    }
    if (isNull())
        assertWriteEnabled(0, 1);
    else
        assertWriteEnabled();
    // The combination of values is judged here, after the single fields are known to be present.
    if (const Tarn::ErrorStatus set = ellipseImp()->setParameters(values); set != Tarn::eOk) {
        filer->setError(set, kodb::messageText(kodb::msg::ztxEllipseInvalid));
        return set;
    }
    if (!objectId().isNull() && colorIndex() != savedColor)
        (void)setColor(color(), true);
    return Tarn::eOk;
}
