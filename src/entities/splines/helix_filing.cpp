// The filing of a helix in both formats, after the spline's record, and its listing.

#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/splines/helix.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/formatting/fmtout.h>

#include "database/entities/entity_imp.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "entities/curves/curve/simple_entity_values.h"
#include "entities/splines/helix_imp.h"
#include "entities/splines/messages.h"

namespace {

// The record names the version and maintenance release of its layout: the current ones.
constexpr std::uint32_t kRecordVersion = KoDb::kZsfCurrent;
// Reading discards both numbers, so they cannot tell one layout from another. Readers tell layouts
// apart by the version of the filer, as zsfInFields does for the release without spline data.
constexpr std::uint32_t kRecordMaintenance = KoDb::kMReleaseCurrent;
constexpr KoDb::KoDbZsfVersion kSplinelessVersion = KoDb::kZsf2010Beta;
// Counted within kSplinelessVersion alone: maintenance 11 of that version takes the branch without
// a spline, maintenance 12 reads the spline's record first like other versions.
constexpr std::int32_t kFirstMaintenanceWithSpline = 12;

// ztxOutFields writes these codes and the switch in ztxInFields matches them, so both follow a
// change made here. A drawing written with an old number would then end the helix's groups at that
// item, because an unmatched group stops the loop.
constexpr std::int16_t kGroupVersion = 90;
constexpr std::int16_t kGroupMaintenance = 91;
constexpr std::int16_t kGroupAxisPoint = 10;
constexpr std::int16_t kGroupStartPoint = 11;
constexpr std::int16_t kGroupAxisVector = 12;
constexpr std::int16_t kGroupTopRadius = 40;
constexpr std::int16_t kGroupTurns = 41;
constexpr std::int16_t kGroupTurnHeight = 42;
constexpr std::int16_t kGroupTwist = 290;
constexpr std::int16_t kGroupConstrain = 280;

// The members have the types that the filer's read calls fill. They are narrower or looser than
// the helix's own values, so twist is normalized and constrain widened when they are stored.
struct HelixRecord
{
    KoGePoint3d axisPoint;
    KoGePoint3d start;
    KoGeVector3d axisVector;
    double topRadius = 0.0;
    double turns = 0.0;
    double turnHeight = 0.0;
    std::int32_t twist = 0;
    std::uint8_t constrain = 0;
};

// The values are read into a record and stored only when all were read.
Tarn::ErrorStatus readRecord(KoDbZsfFiler* filer, KoDbImpHelix& h)
{
    std::uint32_t ignored = 0;
    HelixRecord r;
    (void)filer->readUInt32(&ignored);
    (void)filer->readUInt32(&ignored);
    (void)filer->readPoint3d(&r.axisPoint);
    (void)filer->readPoint3d(&r.start);
    (void)filer->readVector3d(&r.axisVector);
    (void)filer->readDouble(&r.topRadius);
    (void)filer->readDouble(&r.turns);
    (void)filer->readDouble(&r.turnHeight);
    (void)filer->readBoolean(&r.twist);
    (void)filer->readUInt8(&r.constrain);
    // The results of the single reads are dropped and the filer's status is asked once for all of
    // them. On a failure the helix keeps its former values and its former curve.
    if (const Tarn::ErrorStatus status = filer->filerStatus(); status != Tarn::eOk)
        return status;
    h.axisPoint = r.axisPoint;
    h.start = r.start;
    h.axisVector = r.axisVector;
    h.topRadius = r.topRadius;
    h.turns = r.turns;
    h.turnHeight = r.turnHeight;
    // Any nonzero value becomes 1, so the rest of the code meets just 0 or 1 here; a stored -1 is
    // read as 1.
    h.twist = r.twist != 0 ? 1 : 0;
    h.constrain = r.constrain;
    // The stored turns stay as they are; the curve is generated within the setters' limit.
    (void)h.createHelix();
    // A record that was read in full counts as read even when no curve could be generated from it.
    // A caller that needs the curve has to ask createHelix itself.
    return Tarn::eOk;
}

} // namespace

// The order and width of the values must match readRecord one for one, since the format carries no
// tags: two version numbers, two points, the axis, three doubles, the twist and one byte for the
// constrain value.
Tarn::ErrorStatus KoDbHelix::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbSpline::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    // The record below holds points, numbers and flags but no object references, so a filer that
    // seeks nothing else is finished after the spline's part.
    if (kodb::onlySeeksReferences(filer, false))
        return Tarn::eOk;
    const KoDbImpHelix* h = helixImp();
    (void)filer->writeUInt32(kRecordVersion);
    (void)filer->writeUInt32(kRecordMaintenance);
    (void)filer->writePoint3d(h->axisPoint);
    (void)filer->writePoint3d(h->start);
    (void)filer->writeVector3d(h->axisVector);
    (void)filer->writeDouble(h->topRadius);
    (void)filer->writeDouble(h->turns);
    (void)filer->writeDouble(h->turnHeight);
    (void)filer->writeBoolean(h->twist);
    (void)filer->writeUInt8(static_cast<std::uint8_t>(h->constrain));
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbHelix::zsfInFields(KoDbZsfFiler* filer)
{
    // Both start as the current release, so the ordinary layout is assumed if the filer leaves
    // them untouched.
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    (void)filer->zsfVersion(version, maintenance);
    KoDbImpHelix* h = helixImp();
    if (version == kSplinelessVersion && maintenance < kFirstMaintenanceWithSpline) {
        // Drawings of that release hold the helix record twice and no spline data; the second copy stands.
        if (const Tarn::ErrorStatus status = KoDbEntity::zsfInFields(filer); status != Tarn::eOk)
            return status;
        // Both copies have to be read even though the second overwrites the first, or the filer
        // would stand in the middle of the helix's data for whatever is read next.
        for (int copy = 0; copy < 2; ++copy)
            if (const Tarn::ErrorStatus status = readRecord(filer, *h); status != Tarn::eOk)
                return status;
        // This layout brings no spline curve, so the curve exists only if it can be generated, and
        // a failure is reported here instead of being dropped as in readRecord.
        return h->createHelix();
    }
    if (const Tarn::ErrorStatus status = KoDbSpline::zsfInFields(filer); status != Tarn::eOk)
        return status;
    if (kodb::onlySeeksReferences(filer, true))
        return Tarn::eOk;
    return readRecord(filer, *h);
}

Tarn::ErrorStatus KoDbHelix::ztxOutFields(KoDbZtxFiler* filer) const
{
    (void)KoDbSpline::ztxOutFields(filer);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbHelix");
    const KoDbImpHelix* h = helixImp();
    if (h->isNull())
        return Tarn::eGeneralModelingFailure;
    (void)filer->writeInt32(kGroupVersion, static_cast<std::int32_t>(kRecordVersion));
    (void)filer->writeInt32(kGroupMaintenance, static_cast<std::int32_t>(kRecordMaintenance));
    (void)filer->writePoint3d(kGroupAxisPoint, h->axisPoint);
    (void)filer->writePoint3d(kGroupStartPoint, h->start);
    (void)filer->writeVector3d(kGroupAxisVector, h->axisVector);
    (void)filer->writeDouble(kGroupTopRadius, h->topRadius);
    (void)filer->writeDouble(kGroupTurns, h->turns);
    (void)filer->writeDouble(kGroupTurnHeight, h->turnHeight);
    (void)filer->writeBool(kGroupTwist, h->twist != 0);
    (void)filer->writeInt8(kGroupConstrain, static_cast<std::int8_t>(h->constrain));
    return Tarn::eOk;
}

// The values are stored as read; the curve stays as the spline's groups gave it.
Tarn::ErrorStatus KoDbHelix::ztxInFields(KoDbZtxFiler* filer)
{
    // When the helix's marker does not follow, the status returned is the filer's own, and the
    // defining values stay as they were.
    if (KoDbSpline::ztxInFields(filer) != Tarn::eOk || !filer->atSubclassData(u"KoDbHelix"))
        return filer->filerStatus();
    KoDbImpHelix* h = helixImp();
    resbuf item{};
    for (;;) {
        const Tarn::ErrorStatus status = filer->readResBuf(&item);
        if (status == Tarn::eEndOfFile)
            return status;
        if (status != Tarn::eOk)
            return Tarn::eGeneralModelingFailure;
        // Points into the item just read and has a meaning only for the three point groups; the
        // other cases take the number or integer of the same item.
        const double* p = item.resval.rpoint;
        switch (item.restype) {
        case kGroupAxisPoint: h->axisPoint.set(p[0], p[1], p[2]); break;
        case kGroupStartPoint: h->start.set(p[0], p[1], p[2]); break;
        case kGroupAxisVector: h->axisVector.set(p[0], p[1], p[2]); break;
        case kGroupTopRadius: h->topRadius = item.resval.rreal; break;
        case kGroupTurns: h->turns = item.resval.rreal; break;
        case kGroupTurnHeight: h->turnHeight = item.resval.rreal; break;
        case kGroupConstrain: h->constrain = item.resval.rint; break;
        case kGroupTwist: h->twist = item.resval.rint != 0 ? 1 : 0; break;
        // Taken off the filer and ignored. Without these cases the version group, which is written
        // first, would end the loop before a single value was read.
        case kGroupVersion:
        case kGroupMaintenance: break;
        // The first group that is not the helix's ends its groups and is left for whoever reads on.
        default: (void)filer->pushBackItem(); return Tarn::eEndOfFile;
        }
    }
}

void KoDbHelix::list() const
{
    const KoDbImpHelix* h = helixImp();
    // The entity's listing is called directly, passing over the spline's, so the helix is listed
    // by its own values and not by the spline's.
    KoDbEntity::list();
    (void)aprintf(kodb::messageText(kodb::msg::listAxisPoint), u"", h->axisPoint.x, h->axisPoint.y, h->axisPoint.z);
    (void)aprintf(kodb::messageText(kodb::msg::listTotalLength), u"", totalLength());
    (void)aprintf(kodb::messageText(kodb::msg::listBaseRadius), u"", h->baseRadius());
    (void)aprintf(kodb::messageText(kodb::msg::listTopRadius), u"", h->topRadius);
    (void)aprintf(kodb::messageText(kodb::msg::listTurns), u"", h->turns);
    (void)aprintf(kodb::messageText(kodb::msg::listTurnHeight), u"", h->turnHeight);
    (void)aprintf(kodb::messageText(kodb::msg::listAxisVector), u"", h->axisVector.x, h->axisVector.y, h->axisVector.z);
}
