// The exchange filing of a line and its legacy entity record.

#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/legacy/legacy_record.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/geometry/linear/context.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_refusals.h"
#include "entities/curves/curve/messages.h"
#include "entities/curves/lines/line_imp.h"

namespace {

// Start and end are the two groups the reader insists on; thickness and normal may be absent.
constexpr std::int16_t kGroupStart = 10;
constexpr std::int16_t kGroupEnd = 11;

constexpr std::int16_t kLegacyLine = 1;
constexpr std::int16_t kDerivedClass = 26;

KoGePoint3d pointOf(const resbuf& item)
{
    return KoGePoint3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
}

} // namespace

Tarn::ErrorStatus KoDbLine::ztxOutFields(KoDbZtxFiler* filer) const
{
    // The entity's groups go out first, and a failure there returns before the line's subclass
    // marker is written.
    const Tarn::ErrorStatus status = KoDbEntity::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    return lineImp()->ztxOutFields(filer);
}

Tarn::ErrorStatus KoDbLine::ztxInFields(KoDbZtxFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbEntity::ztxInFields(filer);
    // The line's groups are read only once the filer stands at the KoDbLine marker. Otherwise the
    // filer's own status is the answer and the line's fields stay untouched.
    if (status != Tarn::eOk || !filer->atSubclassData(u"KoDbLine"))
        return filer->filerStatus();
    return lineImp()->ztxInFields(filer);
}

Tarn::ErrorStatus KoDbImpLine::ztxOutFields(KoDbZtxFiler* filer) const
{
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbLine");
    // A thickness of 0 is left out. When the group is missing, the reader falls back on the
    // thickness the filer holds.
    const double height = thickness();
    if (height != 0.0)
        (void)filer->writeDouble(kodb::ztx::kThickness, height);
    (void)filer->writePoint3d(kGroupStart, start);
    // This status is kept because the normal below may be skipped; the method returns the result
    // of whichever write came last.
    Tarn::ErrorStatus status = filer->writePoint3d(kGroupEnd, end);
    const KoGeVector3d n = normalVector();
    // A normal along Z is left out unless the filer wants defaults written too. This relies on
    // ztxInFields starting from the same Z axis, so the two defaults must change together.
    if (filer->includesDefaultValues() || !n.isEqualTo(KoGeVector3d::kZAxis))
        status = filer->writeVector3d(kodb::ztx::kNormal, n);
    return status;
}

// Every group is read before anything is stored, so that a failed read leaves the line as it was.
Tarn::ErrorStatus KoDbImpLine::ztxInFields(KoDbZtxFiler* filer)
{
    KoGePoint3d newStart;
    KoGePoint3d newEnd;
    KoGeVector3d newNormal = KoGeVector3d::kZAxis;
    // The filer may have kept a group 39 that came with the common groups; it is the default.
    double newThickness = filer->thickness();
    bool haveStart = false;
    bool haveEnd = false;
    resbuf item{};
    Tarn::ErrorStatus status = Tarn::eOk;
    // Groups are accepted in whatever order they come, and a repeated one overwrites the earlier
    // value. The loop ends on the first status other than eOk, which for a complete record is
    // eEndOfFile.
    while ((status = filer->readResBuf(&item)) == Tarn::eOk) {
        switch (item.restype) {
        case kGroupStart:
            newStart = pointOf(item);
            haveStart = true;
            break;
        case kGroupEnd:
            newEnd = pointOf(item);
            haveEnd = true;
            break;
        case kodb::ztx::kThickness: newThickness = item.resval.rreal; break;
        case kodb::ztx::kNormal: newNormal = pointOf(item).asVector(); break;
        // One unexpected group refuses the whole record, even when both ends have already been
        // read.
        default: return kodb::refuseZtxGroup(filer, item.restype);
        }
    }
    if (status != Tarn::eEndOfFile)
        return status;
    // The start is checked first, so a record with neither end is refused for group 10, not 11.
    for (const auto& [code, present] : {std::pair{kGroupStart, haveStart}, std::pair{kGroupEnd, haveEnd}}) {
        if (!present) {
            return kodb::refuseMissingZtxGroup(filer, code);
        }
    }
    start = newStart;
    end = newEnd;
    storeThickness(newThickness);
    setNormalVector(newNormal);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLine::fillLegacyRecord(erstruc& record) const
{
    const Tarn::ErrorStatus status = KoDbEntity::fillLegacyRecord(record);
    if (status != Tarn::eOk)
        return status;
    return lineImp()->fillLegacyRecord(record);
}

Tarn::ErrorStatus KoDbLine::setFromLegacyRecord(const erstruc& record)
{
    const Tarn::ErrorStatus status = KoDbEntity::setFromLegacyRecord(record);
    if (status != Tarn::eOk)
        return status;
    return lineImp()->setFromLegacyRecord(record);
}

Tarn::ErrorStatus KoDbImpLine::fillLegacyRecord(erstruc& record) const
{
    // The kind tells a plain line (tcode 1, filed as 1) from an object of a derived class, filed
    // as 26.
    record.setKind(tcode() == 1 ? kLegacyLine : kDerivedClass);
    // Slots 0 to 2 hold the start and 3 to 5 the end; setFromLegacyRecord relies on the same
    // order, so the end's y is slot 4 in both.
    const double values[6] = {start.x, start.y, start.z, end.x, end.y, end.z};
    for (int i = 0; i < 6; ++i)
        *record.er3dPoint(i) = values[i];
    record.thickness = thickness();
    const KoGeVector3d n = normalVector();
    record.extrusion[0] = n.x;
    record.extrusion[1] = n.y;
    record.extrusion[2] = n.z;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpLine::setFromLegacyRecord(const erstruc& record)
{
    // The cast serves only to call er3dPoint on a const record; the slots are read and never
    // written.
    auto& slots = const_cast<erstruc&>(record);
    start.set(*slots.er3dPoint(0), *slots.er3dPoint(1), *slots.er3dPoint(2));
    end.set(*slots.er3dPoint(3), *slots.er3dPoint(4), *slots.er3dPoint(5));
    storeThickness(record.thickness);
    setNormalVector(KoGeVector3d(record.extrusion[0], record.extrusion[1], record.extrusion[2]));
    return Tarn::eOk;
}
