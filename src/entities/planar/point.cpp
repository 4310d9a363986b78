// The point: construction, accessors, filing in both formats, the legacy record, listing and audit.

#include <kodb/database/audit/audit_checks.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/legacy/legacy_record.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/entities/thickness_accessors.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_refusals.h"
#include "entities/curves/curve/curve_audit.h"
#include "entities/curves/curve/messages.h"
#include "entities/planar/messages.h"
#include "entities/planar/point_imp.h"

KORX_CONS_DEFINE_MEMBERS(KoDbPoint, KoDbEntity, .drawingVersion = KoDb::kZsfR12, .ztxName = u"POINT",
                         .appName = u"Plexibase Classes")

namespace {

constexpr std::int16_t kGroupPosition = 10;
constexpr std::int16_t kGroupRotation = 50;
constexpr std::int16_t kLegacyPoint = 2;
constexpr std::int16_t kDerivedClass = 26;
constexpr int kLegacyRotationSlot = 25;

} // namespace

KoDbImpPoint::KoDbImpPoint(KoDbPoint* point) : KoDbImpEntity(point) {}

std::int16_t KoDbImpPoint::tcode() const
{
    // The exact class is compared, so an object of a class derived from KoDbPoint reports 26 and
    // not 2.
    return publicObject()->isA() == KoDbPoint::desc() ? kLegacyPoint : kDerivedClass;
}

KoDbPoint::KoDbPoint() : KoDbEntity(new KoDbImpPoint(this)) {}

// Delegates to the default constructor so that the implementation object exists before the
// position is written into it.
KoDbPoint::KoDbPoint(const KoGePoint3d& position) : KoDbPoint()
{
    pointImp()->position = position;
}

KoDbPoint::~KoDbPoint() = default;

KoDbImpPoint* KoDbPoint::pointImp() const
{
    // The cast is unchecked. It holds because the default constructor, through which the other one
    // also runs, hands KoDbEntity a KoDbImpPoint.
    return static_cast<KoDbImpPoint*>(imp());
}

Tarn::ErrorStatus KoDbPoint::getClassID(kodb::platform::Guid* classId) const
{
    // A null classId is accepted: nothing is written and the call still succeeds.
    if (classId)
        *classId = kodb::platform::Guid{0x48270F9E, 0xCCF6, 0x4C79, {0xB6, 0xFF, 0x26, 0x7C, 0x96, 0x0E, 0x64, 0x25}};
    return Tarn::eOk;
}

KoGePoint3d KoDbPoint::position() const
{
    return pointImp()->position;
}

Tarn::ErrorStatus KoDbPoint::setPosition(const KoGePoint3d& position)
{
    assertWriteEnabled();
    pointImp()->position = position;
    return Tarn::eOk;
}

KODB_ENTITY_THICKNESS(KoDbPoint, pointImp)
KODB_ENTITY_SHADOWS_NEED_THICKNESS(KoDbPoint)

KoGeVector3d KoDbPoint::normal() const
{
    return pointImp()->normalVector();
}

Tarn::ErrorStatus KoDbPoint::setNormal(const KoGeVector3d& normal)
{
    // The limit applies to the squared length, so vectors shorter than about 1e-5 are refused: (0,
    // 0, 1e-6) gives 1e-12 and fails. Negating the comparison also refuses a NaN, for which a
    // plain "less than" would be false. The test precedes assertWriteEnabled(), so a refused
    // normal leaves the point untouched.
    if (!(normal.dotProduct(normal) >= 1e-10))
        return Tarn::eDegenerateGeometry;
    assertWriteEnabled();
    kodb::storeSimpleNormal(*pointImp(), normal);
    return Tarn::eOk;
}

double KoDbPoint::ecsRotation() const
{
    return pointImp()->ecsRotation;
}

Tarn::ErrorStatus KoDbPoint::setEcsRotation(double rotation)
{
    assertWriteEnabled();
    pointImp()->ecsRotation = rotation;
    return Tarn::eOk;
}

// Writes position, thickness, normal and rotation in that order. zsfInFields() reads by position
// alone, so any change of order or form here has to be matched there.
Tarn::ErrorStatus KoDbPoint::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbEntity::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    // The point adds no object references of its own, so a filer that only looks for references is
    // done once the base class has filed.
    if (kodb::onlySeeksReferences(filer, false))
        return Tarn::eOk;
    const KoDbImpPoint* p = pointImp();
    (void)filer->writePoint3d(p->position);
    // Reader and writer choose the form by the same test. If they disagreed, the reader would take
    // thickness and normal in the wrong form and misread the rotation behind them.
    if (kodb::filesCompactly(filer)) {
        (void)kodb::writeCompactThickness(filer, *p);
        (void)kodb::writeCompactNormal(filer, *p);
    } else {
        (void)filer->writeDouble(p->thickness());
        (void)filer->writeVector3d(p->normalVector());
    }
    return filer->writeDouble(p->ecsRotation);
}

// Nothing is stored unless every value was read.
Tarn::ErrorStatus KoDbPoint::zsfInFields(KoDbZsfFiler* filer)
{
    if (const Tarn::ErrorStatus status = KoDbEntity::zsfInFields(filer); status != Tarn::eOk)
        return status;
    if (kodb::onlySeeksReferences(filer, true))
        return Tarn::eOk;
    // Values are gathered in locals first, which keeps the point's own fields as they were when
    // the filer fails halfway.
    KoGePoint3d position;
    double thickness = 0.0;
    bool plusZ = false;
    KoGeVector3d normal;
    double rotation = 0.0;
    (void)filer->readPoint3d(&position);
    const bool compact = kodb::filesCompactly(filer);
    if (compact) {
        (void)kodb::readCompactThickness(filer, thickness);
        (void)kodb::readCompactNormal(filer, plusZ, normal);
    } else {
        (void)filer->readDouble(&thickness);
        (void)filer->readVector3d(&normal);
    }
    (void)filer->readDouble(&rotation);
    // The results of the single reads are dropped above; this one check of the filer's status
    // stands for all of them.
    if (const Tarn::ErrorStatus status = filer->filerStatus(); status != Tarn::eOk)
        return status;
    KoDbImpPoint* p = pointImp();
    p->position = position;
    p->storeThickness(thickness);
    // The compact form delivers a plusZ flag beside the vector, so it needs its own store routine;
    // the full form has just the vector.
    if (compact)
        kodb::storeCompactNormal(*p, plusZ, normal);
    else
        kodb::storeSimpleNormal(*p, normal);
    p->ecsRotation = rotation;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbPoint::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbEntity::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    const KoDbImpPoint* p = pointImp();
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbPoint");
    (void)filer->writePoint3d(kGroupPosition, p->position);
    // A thickness of 0 is left out even when the filer asks for default values, unlike the normal
    // and the rotation below.
    if (p->thickness() != 0.0)
        (void)filer->writeDouble(kodb::ztx::kThickness, p->thickness());
    const KoGeVector3d n = p->normalVector();
    if (filer->includesDefaultValues() || !n.isEqualTo(KoGeVector3d::kZAxis))
        (void)filer->writeVector3d(kodb::ztx::kNormal, n);
    if (filer->includesDefaultValues() || p->ecsRotation != 0.0)
        (void)filer->writeDouble(kGroupRotation, p->ecsRotation);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbPoint::ztxInFields(KoDbZtxFiler* filer)
{
    // Without the KoDbPoint marker the point's fields stay unchanged, and the caller gets whatever
    // status the filer holds.
    if (KoDbEntity::ztxInFields(filer) != Tarn::eOk || !filer->atSubclassData(u"KoDbPoint"))
        return filer->filerStatus();
    KoGePoint3d position;
    // These starting values stand when a group is absent: normal +Z and rotation 0 match what
    // ztxOutFields() omits, while the thickness starts from the value the filer supplies.
    KoGeVector3d normal = KoGeVector3d::kZAxis;
    double thickness = filer->thickness();
    double rotation = 0.0;
    bool havePosition = false;
    resbuf item{};
    Tarn::ErrorStatus status = Tarn::eOk;
    while ((status = filer->readResBuf(&item)) == Tarn::eOk) {
        // Taken before the group's type is known, so v may be dereferenced only in the cases that
        // carry a point or a vector.
        const double* v = item.resval.rpoint;
        switch (item.restype) {
        case kGroupPosition:
            position.set(v[0], v[1], v[2]);
            havePosition = true;
            break;
        case kodb::ztx::kThickness: thickness = item.resval.rreal; break;
        case kGroupRotation: rotation = item.resval.rreal; break;
        case kodb::ztx::kNormal: normal.set(v[0], v[1], v[2]); break;
        // An unexpected group ends the reading at once. Nothing needs undoing, because the values
        // so far are still in locals.
        default: return kodb::refuseZtxGroup(filer, item.restype);
        }
    }
    // End of file is the normal way out of the loop; any other status is a real failure and is
    // passed on.
    if (status != Tarn::eEndOfFile)
        return status;
    // The position is the one group that has no default, so its absence refuses the whole point.
    if (!havePosition) {
        return kodb::refuseMissingZtxGroup(filer, kGroupPosition);
    }
    assertWriteEnabled();
    KoDbImpPoint* p = pointImp();
    p->position = position;
    p->storeThickness(thickness);
    kodb::storeSimpleNormal(*p, normal);
    p->ecsRotation = rotation;
    return Tarn::eOk;
}

// The base fills its part first, then the point adds kind, position in slots 0 to 2, thickness,
// extrusion and rotation. setFromLegacyRecord() reads the same slots, so both have to change
// together.
Tarn::ErrorStatus KoDbPoint::fillLegacyRecord(erstruc& record) const
{
    if (const Tarn::ErrorStatus status = KoDbEntity::fillLegacyRecord(record); status != Tarn::eOk)
        return status;
    const KoDbImpPoint* p = pointImp();
    record.setKind(p->tcode());
    *record.er3dPoint(0) = p->position.x;
    *record.er3dPoint(1) = p->position.y;
    *record.er3dPoint(2) = p->position.z;
    record.thickness = p->thickness();
    const KoGeVector3d n = p->normalVector();
    record.extrusion[0] = n.x;
    record.extrusion[1] = n.y;
    record.extrusion[2] = n.z;
    *record.erReal(kLegacyRotationSlot) = p->ecsRotation;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbPoint::setFromLegacyRecord(const erstruc& record)
{
    if (const Tarn::ErrorStatus status = KoDbEntity::setFromLegacyRecord(record); status != Tarn::eOk)
        return status;
    auto& slots = const_cast<erstruc&>(record);
    KoDbImpPoint* p = pointImp();
    p->position.set(*slots.er3dPoint(0), *slots.er3dPoint(1), *slots.er3dPoint(2));
    p->storeThickness(record.thickness);
    // Goes through the same store routine as setNormal(), but without that method's length check.
    kodb::storeSimpleNormal(*p, KoGeVector3d(record.extrusion[0], record.extrusion[1], record.extrusion[2]));
    p->ecsRotation = *slots.erReal(kLegacyRotationSlot);
    return Tarn::eOk;
}

void KoDbPoint::list() const
{
    KoDbEntity::list();
    const KoDbImpPoint* p = pointImp();
    // The conversion works in place, so it is given a copy and the stored position stays in world
    // coordinates.
    double at[3] = {p->position.x, p->position.y, p->position.z};
    cvwtu(at, at);
    (void)aprintf(u"  %16s %s", kodb::messageText(kodb::msg::listPointLabel),
                  kodb::messageText(kodb::msg::listPointLocation));
    (void)aprintf(u"X=%9.16q0  Y=%9.16q0  Z=%9.16q0\n", at[0], at[1], at[2]);
    const KoGeVector3d n = p->normalVector();
    double normal[3] = {n.x, n.y, n.z};
    // The normal passes through two conversions, in this order, before it is compared and printed,
    // since the message states it relative to the UCS.
    cvwtlv(normal, normal);
    cvltuv(normal, normal);
    const double plusZ[3] = {0.0, 0.0, 1.0};
    // The extrusion line is left out when the converted normal agrees with +Z, so an ordinary
    // point gets just its location.
    if (!sameplane(normal, plusZ)) {
        (void)aprintf(kodb::messageText(kodb::msg::listPointExtrusion), u"");
        (void)aprintf(u"X=%9.16q0  Y=%9.16q0  Z=%9.16q0\n", normal[0], normal[1], normal[2]);
    }
}

Tarn::ErrorStatus KoDbPoint::audit(KoDbAuditInfo* auditInfo)
{
    KoDbImpPoint* p = pointImp();
    // The point shares the curves' common audit; its status is kept and merged at the end, so the
    // point's own checks run whatever it says.
    const Tarn::ErrorStatus base = KoDbImpCurve::auditCurve(*p, auditInfo);
    std::int32_t count = 0;
    if (kodb::auditPointCoordinates(auditInfo, p->position))
        ++count;
    const bool rotationBad = auditAngleValue(auditInfo, p->ecsRotation, this);
    // Thickness and normal are audited as local copies and written back only when errors are to be
    // fixed. The position and rotation fields are handed to their checks directly.
    double thickness = p->thickness();
    if (auditThickness(auditInfo, thickness, this)) {
        ++count;
        if (auditInfo->fixErrors())
            p->storeThickness(thickness);
    }
    KoGeVector3d normal = p->normalVector();
    const bool normalBad = auditUnitVector(auditInfo, normal, database());
    if (normalBad && auditInfo->fixErrors())
        kodb::storeSimpleNormal(*p, normal);
    // Position and thickness errors travel as a count, rotation and normal as one flag: a bad
    // position, thickness and normal give count 2 and true.
    return kodb::settleAudit(auditInfo, base, count, rotationBad || normalBad);
}
