// The filing of an arc: the circle's fields, then the two angles.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/legacy/legacy_record.h>
#include <kodb/database/resbuf/resbuf.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_refusals.h"
#include "entities/curves/curve/messages.h"
#include "entities/curves/round/arc_imp.h"

namespace {

// ztxOutFields writes the angles under these codes and ztxInFields recognizes them by the same
// ones, so a changed value makes earlier output end in a refused group on reading.
constexpr std::int16_t kGroupStartAngle = 50;
constexpr std::int16_t kGroupEndAngle = 51;

} // namespace

// The order is base entity, circle, start angle, end angle. The values carry no tags, so
// zsfInFields has to read them in exactly this order.
Tarn::ErrorStatus KoDbArc::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbEntity::zsfOutFields(filer);
    // A filer that merely seeks references stops after the base entity's part. The status is eOk
    // on that path, so the early return counts as success.
    if (status != Tarn::eOk || kodb::onlySeeksReferences(filer, false))
        return status;
    (void)arcImp()->zsfOutCircle(filer);
    (void)filer->writeDouble(arcImp()->startAngle);
    return filer->writeDouble(arcImp()->endAngle);
}

// The angles are taken as filed; the audit brings them into range. Nothing is stored after a failed read.
Tarn::ErrorStatus KoDbArc::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbEntity::zsfInFields(filer);
    if (status != Tarn::eOk || kodb::onlySeeksReferences(filer, true))
        return status;
    KoDbImpArc* a = arcImp();
    KoDbImpCircle::Fields circle;
    if (const Tarn::ErrorStatus read = a->zsfInCircle(filer, circle); read != Tarn::eOk)
        return read;
    double start = 0.0;
    double end = 0.0;
    (void)filer->readDouble(&start);
    const Tarn::ErrorStatus read = filer->readDouble(&end);
    // The result of the first read is discarded, so the filer's own status is asked as well: a
    // failure it has recorded stops the store even when the second read returned eOk.
    if (read != Tarn::eOk || filer->filerStatus() != Tarn::eOk)
        return read != Tarn::eOk ? read : filer->filerStatus();
    a->storeFields(circle);
    a->startAngle = start;
    a->endAngle = end;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbArc::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbEntity::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)arcImp()->ztxOutCircle(filer);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbArc");
    (void)filer->writeDouble(kGroupStartAngle, arcImp()->startAngle);
    return filer->writeDouble(kGroupEndAngle, arcImp()->endAngle);
}

Tarn::ErrorStatus KoDbArc::ztxInFields(KoDbZtxFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbEntity::ztxInFields(filer);
    if (status != Tarn::eOk || !filer->atSubclassData(u"KoDbCircle"))
        return filer->filerStatus();
    KoDbImpArc* a = arcImp();
    // Nothing is stored until the arc's own groups are read too.
    KoDbImpCircle::Fields circle;
    if (const Tarn::ErrorStatus read = a->ztxInCircle(filer, circle); read != Tarn::eOk)
        return read;
    if (!filer->atSubclassData(u"KoDbArc"))
        return filer->filerStatus();
    double start = 0.0;
    double end = 0.0;
    bool haveStart = false;
    bool haveEnd = false;
    resbuf item{};
    Tarn::ErrorStatus next = Tarn::eOk;
    // The angle groups may come in either order, and a repeated group replaces the earlier value.
    // A group other than 50 or 51 ends the read with a refusal, before the arc is touched.
    while ((next = filer->readResBuf(&item)) == Tarn::eOk) {
        switch (item.restype) {
        case kGroupStartAngle:
            start = item.resval.rreal;
            haveStart = true;
            break;
        case kGroupEndAngle:
            end = item.resval.rreal;
            haveEnd = true;
            break;
        default: return kodb::refuseZtxGroup(filer, item.restype);
        }
    }
    // Running out of groups is the normal way out of the loop; another status is a real failure
    // and goes to the caller.
    if (next != Tarn::eEndOfFile)
        return next;
    // Zero is a valid angle, so absence is tracked by the flags and not by the value. With both
    // groups missing, the refusal names 50, the first one checked.
    for (const auto& [code, present] : {std::pair{kGroupStartAngle, haveStart}, std::pair{kGroupEndAngle, haveEnd}}) {
        if (!present) {
            return kodb::refuseMissingZtxGroup(filer, code);
        }
    }
    a->storeFields(circle);
    a->startAngle = start;
    a->endAngle = end;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbArc::fillLegacyRecord(erstruc& record) const
{
    const Tarn::ErrorStatus status = KoDbEntity::fillLegacyRecord(record);
    if (status != Tarn::eOk)
        return status;
    arcImp()->fillLegacyCircle(record);
    *record.erReal(5) = arcImp()->startAngle;
    *record.erReal(6) = arcImp()->endAngle;
    return Tarn::eOk;
}

// Unlike the two filer readers, this one writes straight into the arc, circle first. The angles
// come from slots 5 and 6, the ones fillLegacyRecord fills.
Tarn::ErrorStatus KoDbArc::setFromLegacyRecord(const erstruc& record)
{
    const Tarn::ErrorStatus status = KoDbEntity::setFromLegacyRecord(record);
    if (status != Tarn::eOk)
        return status;
    arcImp()->setFromLegacyCircle(record);
    // The slots are reached through a non-const reference, but they are only read here; the
    // caller's record stays unchanged.
    auto& slots = const_cast<erstruc&>(record);
    arcImp()->startAngle = *slots.erReal(5);
    arcImp()->endAngle = *slots.erReal(6);
    return Tarn::eOk;
}
