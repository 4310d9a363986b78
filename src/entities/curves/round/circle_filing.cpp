// The filing of a circle in both formats and its legacy entity record. The arc files these fields first and its
// own after them.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/legacy/legacy_record.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/foundation/basics/real_checks.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_refusals.h"
#include "entities/curves/curve/messages.h"
#include "entities/curves/round/circle_imp.h"

namespace {

constexpr std::int16_t kGroupCenter = 10;
constexpr std::int16_t kGroupRadius = 40;
constexpr std::int32_t kRadiusPrecision = 16;

} // namespace

// The common entity fields go first and the circle's own after them, the order in which
// zsfInFields takes them back. A filer that only collects references stops in between, as a
// center, radius, thickness and normal refer to no other object.
Tarn::ErrorStatus KoDbCircle::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbEntity::zsfOutFields(filer);
    if (status != Tarn::eOk || kodb::onlySeeksReferences(filer, false))
        return status;
    return circleImp()->zsfOutCircle(filer);
}

Tarn::ErrorStatus KoDbCircle::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbEntity::zsfInFields(filer);
    if (status != Tarn::eOk || kodb::onlySeeksReferences(filer, true))
        return status;
    // The values are read into a separate struct and stored only after the whole read has
    // succeeded, so a stream that breaks off halfway never leaves a circle with a new center and
    // an old radius.
    KoDbImpCircle::Fields read;
    if (const Tarn::ErrorStatus circle = circleImp()->zsfInCircle(filer, read); circle != Tarn::eOk)
        return circle;
    circleImp()->storeFields(read);
    return Tarn::eOk;
}

// The stream carries no tags, so the order of center, radius, thickness and normal is the format
// itself, and zsfInCircle must change in step with it. Whether thickness and normal are compact is
// asked of the filer on both sides, so both have to get the same answer for the same data.
Tarn::ErrorStatus KoDbImpCircle::zsfOutCircle(KoDbZsfFiler* filer) const
{
    (void)filer->writePoint3d(ecsCenter);
    Tarn::ErrorStatus status = filer->writeDouble(radius);
    if (kodb::filesCompactly(filer)) {
        (void)kodb::writeCompactThickness(filer, *this);
        return kodb::writeCompactNormal(filer, *this);
    }
    (void)filer->writeDouble(thickness());
    status = filer->writeVector3d(normalVector());
    return status;
}

Tarn::ErrorStatus KoDbImpCircle::zsfInCircle(KoDbZsfFiler* filer, Fields& read) const
{
    (void)filer->readPoint3d(&read.center);
    (void)filer->readDouble(&read.radius);
    Tarn::ErrorStatus status = Tarn::eOk;
    if (kodb::filesCompactly(filer)) {
        (void)kodb::readCompactThickness(filer, read.thickness);
        status = kodb::readCompactNormal(filer, read.plusZ, read.normal);
    } else {
        (void)filer->readDouble(&read.thickness);
        status = filer->readVector3d(&read.normal);
    }
    // The results of the single reads above are dropped; the filer's own status is asked once here
    // instead, before the values may count as read.
    if (status == Tarn::eOk)
        status = filer->filerStatus();
    if (status == Tarn::eOk)
        (void)KoUtil::checkRealValue(read.center.z, 0.0, u"circle", u"z");
    return status;
}

// A negative radius from a reader leaves the radius as it was.
void KoDbImpCircle::storeFields(const Fields& read)
{
    // The center is filed in the coordinates of the circle's plane, so it goes in without
    // conversion and belongs to the normal stored last. Going through setWorldCenter here would
    // transform it a second time.
    ecsCenter = read.center;
    storeRadius(read.radius);
    storeThickness(read.thickness);
    kodb::storeCompactNormal(*this, read.plusZ, read.normal);
}

Tarn::ErrorStatus KoDbCircle::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbEntity::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    return circleImp()->ztxOutCircle(filer);
}

Tarn::ErrorStatus KoDbCircle::ztxInFields(KoDbZtxFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbEntity::ztxInFields(filer);
    // Without the circle's own section there is nothing to read, and the answer is whatever state
    // the filer is in.
    if (status != Tarn::eOk || !filer->atSubclassData(u"KoDbCircle"))
        return filer->filerStatus();
    KoDbImpCircle::Fields read;
    if (const Tarn::ErrorStatus circle = circleImp()->ztxInCircle(filer, read); circle != Tarn::eOk)
        return circle;
    circleImp()->storeFields(read);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpCircle::ztxOutCircle(KoDbZtxFiler* filer) const
{
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbCircle");
    // A thickness of zero is left out even when default values are asked for; the reader then
    // falls back on the filer's thickness.
    const double height = thickness();
    if (height != 0.0)
        (void)filer->writeDouble(kodb::ztx::kThickness, height);
    (void)filer->writePoint3d(kGroupCenter, ecsCenter);
    Tarn::ErrorStatus status = filer->writeDouble(kGroupRadius, radius, kRadiusPrecision);
    const KoGeVector3d n = normalVector();
    // The normal is left out when it is +Z, unless defaults are wanted, which matches the +Z that
    // ztxInCircle starts from.
    if (filer->includesDefaultValues() || !n.isEqualTo(KoGeVector3d::kZAxis))
        status = filer->writeVector3d(kodb::ztx::kNormal, n);
    return status;
}

Tarn::ErrorStatus KoDbImpCircle::ztxInCircle(KoDbZtxFiler* filer, Fields& read) const
{
    KoGePoint3d center;
    // These starting values stand in for groups the writer may omit. Center and radius have no
    // usable default, so flags record whether they came.
    KoGeVector3d normal = KoGeVector3d::kZAxis;
    // The filer may have kept a group 39 that came with the common groups; it is the default.
    double newThickness = filer->thickness();
    double newRadius = 0.0;
    bool haveCenter = false;
    bool haveRadius = false;
    resbuf item{};
    Tarn::ErrorStatus status = Tarn::eOk;
    // Groups may come in any order, and a repeated one replaces the earlier value. The loop ends
    // on the first status other than eOk.
    while ((status = filer->readResBuf(&item)) == Tarn::eOk) {
        switch (item.restype) {
        case kGroupCenter:
            center.set(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
            haveCenter = true;
            break;
        case kodb::ztx::kThickness: newThickness = item.resval.rreal; break;
        case kGroupRadius:
            // A negative radius cannot stand; it becomes the unit circle.
            newRadius = item.resval.rreal < 0.0 ? 1.0 : item.resval.rreal;
            haveRadius = true;
            break;
        case kodb::ztx::kNormal: normal.set(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]); break;
        // A group that does not belong to a circle ends the read at once.
        default: return kodb::refuseZtxGroup(filer, item.restype);
        }
    }
    // Running out of groups is the normal way to finish; any other status is a real failure and
    // goes back to the caller.
    if (status != Tarn::eEndOfFile)
        return status;
    // The center is checked first, so when both groups are missing it is the center that gets
    // reported.
    for (const auto& [code, present] : {std::pair{kGroupCenter, haveCenter}, std::pair{kGroupRadius, haveRadius}}) {
        if (!present) {
            return kodb::refuseMissingZtxGroup(filer, code);
        }
    }
    // The output is filled only after every check, so a refused read leaves it as it came. plusZ
    // is false because this format always hands over a complete normal, even when that normal is
    // the default +Z.
    read.center = center;
    read.radius = newRadius;
    read.thickness = newThickness;
    read.plusZ = false;
    read.normal = normal;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbCircle::fillLegacyRecord(erstruc& record) const
{
    const Tarn::ErrorStatus status = KoDbEntity::fillLegacyRecord(record);
    if (status != Tarn::eOk)
        return status;
    circleImp()->fillLegacyCircle(record);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbCircle::setFromLegacyRecord(const erstruc& record)
{
    const Tarn::ErrorStatus status = KoDbEntity::setFromLegacyRecord(record);
    if (status != Tarn::eOk)
        return status;
    circleImp()->setFromLegacyCircle(record);
    return Tarn::eOk;
}

// The old record keeps the center's x and y in the point of group 10, its z as the elevation, the radius in the
// real of group 40 and, for arcs, the angles in those of groups 50 and 51.
void KoDbImpCircle::fillLegacyCircle(erstruc& record) const
{
    // The kind comes from tcode, so the same code fills a record for a class derived from the
    // circle. Both angles are cleared, since a circle has none.
    record.setKind(tcode());
    *record.erPoint(8) = ecsCenter.x;
    *record.erPoint(9) = ecsCenter.y;
    record.elevation = ecsCenter.z;
    *record.erReal(0) = radius;
    *record.erReal(5) = 0.0;
    *record.erReal(6) = 0.0;
    record.thickness = thickness();
    const KoGeVector3d n = normalVector();
    record.extrusion[0] = n.x;
    record.extrusion[1] = n.y;
    record.extrusion[2] = n.z;
}

void KoDbImpCircle::setFromLegacyCircle(const erstruc& record)
{
    // The slot accessors are reached through a non-const record, hence the cast; the record itself
    // is only read here.
    auto& slots = const_cast<erstruc&>(record);
    // The record holds plane coordinates, as fillLegacyCircle wrote them, so they are stored
    // directly and the normal can follow afterwards. setNormalKeepingCenter would be wrong here,
    // because it would convert the center just set.
    ecsCenter.set(*slots.erPoint(8), *slots.erPoint(9), record.elevation);
    storeRadius(*slots.erReal(0));
    storeThickness(record.thickness);
    kodb::storeSimpleNormal(*this, KoGeVector3d(record.extrusion[0], record.extrusion[1], record.extrusion[2]));
}
