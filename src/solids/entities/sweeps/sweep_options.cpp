/*
 * Holds the settings of a sweep, carries them through the binary and the exchange filers, and
 * keeps clones of the sweep's inputs so that an edit can be rolled back. KoDbSweepOptions is a
 * thin handle: its accessors forward to a KoDbImpSweepOptions, which it allocates and deletes
 * itself. A reader and its writer must agree on the order of the fields in the binary form, and on
 * group codes in the exchange form. The sweep entity transform doubles as the store of the base
 * point, which lies in its translation column. Data saved into an older version may carry a marker
 * in the owner's extended data, and zsfIn looks for it before it chooses a layout.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/app_registration.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/planar/point.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/solids/entities/region.h>
#include <kodb/solids/entities/sweep_options.h>

#include "database/filers/exchange/ztx_refusals.h"
#include "entities/modeler_base/modeler_calls.h"
#include "solids/entities/messages.h"
#include "solids/entities/sweeps/sweep_builders.h"
#include "solids/entities/sweeps/sweep_options_imp.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

using namespace kodb::sweeps;

namespace {

// The exchange groups of sweep options.
constexpr std::int16_t kDraftAngleGroup = 42;
constexpr std::int16_t kStartDraftGroup = 43;
constexpr std::int16_t kEndDraftGroup = 44;
constexpr std::int16_t kTwistGroup = 45;
// This group and the next each come sixteen times for one matrix, one element per group, so the
// position within the matrix follows from the count alone.
constexpr std::int16_t kSweepTransformGroup = 46;
constexpr std::int16_t kPathTransformGroup = 47;
constexpr std::int16_t kScaleGroup = 48;
constexpr std::int16_t kAlignAngleGroup = 49;
constexpr std::int16_t kSolidGroup = 290;
// Accepted by ztxIn as a plain yes or no for the alignment; ztxOut files the alignment as an
// integer under kAlignGroup instead.
constexpr std::int16_t kOldAlignGroup = 291;
constexpr std::int16_t kAlignStartGroup = 292;
constexpr std::int16_t kBankGroup = 293;
constexpr std::int16_t kBasePointSetGroup = 294;
constexpr std::int16_t kSweepComputedGroup = 295;
constexpr std::int16_t kPathComputedGroup = 296;
constexpr std::int16_t kAlignGroup = 70;
constexpr std::int16_t kMiterGroup = 71;
constexpr std::int16_t kTwistRefGroup = 11;

// The extended data by which data written into an older version is known.
constexpr const char16_t* kMarkerApp = u"TARN";
// Compared character for character when the marker is looked up, so changing this text would leave
// data that already carries the marker unrecognised.
constexpr const char16_t* kMarkerText = u"KoDbSavedByObjectVersion";

Tarn::ErrorStatus writeMatrix(KoDbZsfFiler* filer, const KoGeMatrix3d& matrix)
{
    for (const auto& row : matrix.entry)
        for (const double value : row)
            (void)filer->writeDouble(value);
    // The results of the single writes are dropped; the filer's own status after the last element
    // stands for all sixteen.
    return filer->filerStatus();
}

void readMatrix(KoDbZsfFiler* filer, KoGeMatrix3d& matrix)
{
    // Must visit the elements in the order writeMatrix uses, row by row, because the binary form
    // carries no positions.
    for (auto& row : matrix.entry)
        for (double& value : row)
            (void)filer->readDouble(&value);
}

void writeMatrix(KoDbZtxFiler* filer, std::int16_t code, const KoGeMatrix3d& matrix)
{
    for (const auto& row : matrix.entry)
        for (const double value : row)
            (void)filer->writeDouble(code, value);
}

} // namespace

namespace kodb::sweeps {

KoDbEntity* cloneOf(const KoDbEntity* entity)
{
    return entity ? static_cast<KoDbEntity*>(entity->clone()) : nullptr;
}

// Serves the flag groups, which arrive as integers in the item, so any value other than 0 counts
// as set.
bool truthOf(const resbuf& item)
{
    return item.resval.rint != 0;
}

// Reads the next group; eEndOfFile counts as the end of the options, not as a failure.
Tarn::ErrorStatus nextItem(KoDbZtxFiler* filer, resbuf& item, bool& ended)
{
    // Cleared before each read, so that nothing of the previous group shows through.
    item = resbuf{};
    const Tarn::ErrorStatus read = filer->readResBuf(&item);
    // The end is reported through this flag while the status becomes eOk, so a caller has to test
    // both: the status first, then the flag, before it looks at the item.
    ended = read == Tarn::eEndOfFile;
    return ended ? Tarn::eOk : read;
}

} // namespace kodb::sweeps

// Sweep options

KoDbImpSweepOptions::~KoDbImpSweepOptions()
{
    // The snapshot entities are clones owned by this object alone; either may be null, which
    // delete accepts.
    delete snapshotProfile;
    delete snapshotPath;
}

// Copies the settings, the snapshot and the results of the analysis. The snapshot entities are
// cloned anew, so the two objects never share one and each can delete its own.
KoDbImpSweepOptions& KoDbImpSweepOptions::operator=(const KoDbImpSweepOptions& other)
{
    // More than a shortcut: on self-assignment takeSnapshot would overwrite the stored snapshot
    // transforms with the current ones before they could be copied below.
    if (this == &other)
        return *this;
    draftAngle = other.draftAngle;
    startDraftDist = other.startDraftDist;
    endDraftDist = other.endDraftDist;
    twistAngle = other.twistAngle;
    scaleFactor = other.scaleFactor;
    alignAngle = other.alignAngle;
    solid = other.solid;
    align = other.align;
    alignStart = other.alignStart;
    bank = other.bank;
    checkIntersections = other.checkIntersections;
    miter = other.miter;
    basePointSet = other.basePointSet;
    twistRefVec = other.twistRefVec;
    sweepTransform = other.sweepTransform;
    sweepTransformComputed = other.sweepTransformComputed;
    pathTransform = other.pathTransform;
    pathTransformComputed = other.pathTransformComputed;
    takeSnapshot(other.snapshotProfile, other.snapshotPath, other.snapshotVector);
    // takeSnapshot has just recorded this object's current transforms as the snapshot's. The other
    // object's snapshot may have been taken before its transforms changed, so its own records
    // replace them, and these two lines have to stay after the call.
    snapshotSweepTransform = other.snapshotSweepTransform;
    snapshotPathTransform = other.snapshotPathTransform;
    profileGripNormal = other.profileGripNormal;
    profilePlanarity = other.profilePlanarity;
    profilePlane = other.profilePlane;
    pathKind = other.pathKind;
    pathPlane = other.pathPlane;
    inferredBasePoint = other.inferredBasePoint;
    inferredDirection = other.inferredDirection;
    savedByVersion = other.savedByVersion;
    return *this;
}

// Writes only the translation column of the sweep transform; the rest of the matrix stays. It does
// not mark the transform as computed, so getSweepEntityTransform still answers false after a base
// point alone.
void KoDbImpSweepOptions::setBasePoint(const KoGePoint3d& point)
{
    basePointSet = true;
    sweepTransform.entry[0][3] = point.x;
    sweepTransform.entry[1][3] = point.y;
    sweepTransform.entry[2][3] = point.z;
}

// Replaces the transform but lets an explicitly set base point win over the new translation. With
// a base point of (5, 0, 0) and a transform that translates by (1, 2, 3), the new axes are taken
// over and the translation stays (5, 0, 0); without a set base point it becomes (1, 2, 3).
void KoDbImpSweepOptions::setSweepEntityTransform(const KoGeMatrix3d& transform)
{
    // Read before the matrix is overwritten, since the base point is stored nowhere else.
    const KoGeVector3d origin = sweepTransform.translation();
    sweepTransform = transform;
    sweepTransformComputed = true;
    if (basePointSet)
        setBasePoint(KoGePoint3d(origin.x, origin.y, origin.z));
}

void KoDbImpSweepOptions::takeSnapshot(const KoDbEntity* profile, const KoDbEntity* path, const KoGeVector3d& vector)
{
    // Both clones are made before the held ones are deleted, so the arguments may be the entities
    // of the present snapshot.
    KoDbEntity* profileCopy = cloneOf(profile);
    KoDbEntity* pathCopy = cloneOf(path);
    delete snapshotProfile;
    delete snapshotPath;
    snapshotProfile = profileCopy;
    snapshotPath = pathCopy;
    snapshotVector = vector;
    // The transforms are not arguments but come from the fields as they are now, so they must
    // already hold the values that a later restore is to bring back.
    snapshotSweepTransform = sweepTransform;
    snapshotPathTransform = pathTransform;
}

void KoDbImpSweepOptions::restoreSnapshot(KoDbEntity*& profile, KoDbEntity*& path, KoGeVector3d& vector)
{
    if (!snapshotProfile)
        return;
    // The caller's pointers must own their entities, or be null, as both are deleted. A snapshot
    // taken without a path sets the caller's path to null even if it had one.
    delete profile;
    delete path;
    profile = snapshotProfile;
    path = snapshotPath;
    // Ownership has passed to the caller; without clearing these, the destructor would delete the
    // same entities again. It also makes a second restore do nothing until a new snapshot is
    // taken.
    snapshotProfile = nullptr;
    snapshotPath = nullptr;
    vector = snapshotVector;
    sweepTransform = snapshotSweepTransform;
    pathTransform = snapshotPathTransform;
}

Tarn::ErrorStatus KoDbImpSweepOptions::transformBy(const KoGeMatrix3d& transform)
{
    // A transform that has not been computed describes no placement yet and is left alone. The
    // snapshot's transforms further down are multiplied regardless of these flags.
    if (sweepTransformComputed)
        sweepTransform.preMultBy(transform);
    if (pathTransformComputed)
        pathTransform.preMultBy(transform);
    Tarn::ErrorStatus status = Tarn::eOk;
    for (KoDbEntity* entity : {snapshotProfile, snapshotPath}) {
        if (!entity)
            continue;
        const Tarn::ErrorStatus moved = entity->transformBy(transform);
        // Keeps the first failure but goes on, so the path is still transformed when the profile
        // refuses, and so are the vector and the snapshot transforms.
        if (status == Tarn::eOk)
            status = moved;
    }
    snapshotVector.transformBy(transform);
    snapshotSweepTransform.preMultBy(transform);
    snapshotPathTransform.preMultBy(transform);
    return status;
}

// Finds the marker in the owner's extended data, takes its number into savedByVersion and removes
// it. For example, 1001, marker text, 1070 with 0, further string becomes 1001, further string,
// and savedByVersion turns from -1 to 0. Without a marker savedByVersion stays as it was.
void KoDbImpSweepOptions::lookUpSavedByVersion(KoDbObject* owner)
{
    // Held until the end, so that a failed allocation while the rest is set back loses nothing.
    const resbufPointer held(owner ? owner->xData(kMarkerApp) : nullptr);
    resbuf* data = held.get();
    if (!data)
        return;
    // Walks with the item before the one examined, so that the marker can be unlinked from a
    // singly linked list. The head is therefore never tested itself; it is the entry that names
    // the application.
    for (resbuf* before = data; before->rbnext; before = before->rbnext) {
        resbuf* item = before->rbnext;
        if (item->restype != 1000 || !item->resval.rstring ||
            std::u16string_view(item->resval.rstring) != std::u16string_view(kMarkerText))
            continue;
        resbuf* value = item->rbnext;
        resbuf* rest = value;
        // The number belongs to the marker only when it follows directly. Otherwise just the text
        // is removed, the item after it is kept, and savedByVersion is not changed.
        if (value && value->restype == 1070) {
            savedByVersion = value->resval.rint;
            rest = value->rbnext;
            // koutRelRb releases a whole chain, so the marker is cut off behind its last item
            // first; otherwise the application's remaining data would be freed with it.
            value->rbnext = nullptr;
        } else {
            item->rbnext = nullptr;
        }
        // Closes the gap. The list keeps its head, so the holder still owns everything that
        // remains and releases it at the end.
        before->rbnext = rest;
        // The marker's items go; what remains of the application's data is written back.
        (void)koutRelRb(item);
        break;
    }
    (void)owner->setXData(data);
}

void KoDbImpSweepOptions::addSavedByVersionMarker(KoDbObject& owner)
{
    KoDbDatabase* database = owner.database();
    // Extended data can only be attached under a registered application name, so an owner outside
    // a database, or a failed registration, gets no marker.
    if (!database || !registerAppID(database, kMarkerApp))
        return;
    // The 0 is what lookUpSavedByVersion later reads into savedByVersion, and any value of 0 or
    // more selects the current layout in zsfIn.
    resbuf* marker = koutBuildList(1000, kMarkerText, 1070, 0, RTNONE);
    if (!marker)
        return;
    // Held until the end, so that a failed allocation while the data is set loses nothing.
    resbufPointer held(owner.xData(kMarkerApp));
    // With no data of this application yet, a new list is begun with the entry that names it;
    // existing data is kept and the marker goes behind it.
    if (!held.get()) {
        held.reset(koutBuildList(1001, kMarkerApp, RTNONE));
        // The marker is not linked into the held list yet, so no holder would release it on this
        // way out.
        if (!held.get()) {
            (void)koutRelRb(marker);
            return;
        }
    }
    resbuf* data = held.get();
    resbuf* last = data;
    while (last->rbnext)
        last = last->rbnext;
    // From here the held list owns the marker too, and both are released together.
    last->rbnext = marker;
    (void)owner.setXData(data);
}

// Reads the fields in the order zsfOut writes them, leaving out or converting what older layouts
// have differently. A field that the layout lacks keeps the value it had before the call. The
// results of single reads are dropped, and the filer's status at the end speaks for all of them.
Tarn::ErrorStatus KoDbImpSweepOptions::zsfIn(KoDbZsfFiler* filer, KoDbObject* owner)
{
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance{};
    (void)filer->zsfVersion(version, maintenance);
    // Has to come before the layout is chosen. A number found earlier is kept, which matters
    // because the lookup removes the marker from the owner.
    if (savedByVersion == -1)
        lookUpSavedByVersion(owner);
    for (double* value : {&draftAngle, &startDraftDist, &endDraftDist, &twistAngle, &scaleFactor, &alignAngle})
        (void)filer->readDouble(value);
    (void)filer->readBool(&solid);
    // Data this library wrote into an older version has the current layout; the marker says so.
    const bool current = version > KoDb::kZsf2010Beta || savedByVersion >= 0;
    // Only maintenance releases 0 to 11 of this one version count. With no marker, release 11 has
    // a flag for the alignment and no twist reference vector, while release 12 has an integer and
    // the vector; neither has the miter option.
    const bool earlyBeta = version == KoDb::kZsf2010Beta && static_cast<std::int32_t>(maintenance) < 12;
    if (!current && earlyBeta) {
        bool aligned = false;
        (void)filer->readBool(&aligned);
        align = aligned ? KoDbSweepOptions::kAlignSweepEntityToPath : KoDbSweepOptions::kTranslateSweepEntityToPath;
    } else {
        std::int16_t value = 0;
        (void)filer->readInt16(&value);
        align = static_cast<KoDbSweepOptions::AlignOption>(value);
    }
    // The miter option exists in the current layout only. Reading it from older data would consume
    // the bytes of the next field and shift all that follow.
    if (current) {
        std::int16_t value = 0;
        (void)filer->readInt16(&value);
        miter = static_cast<KoDbSweepOptions::MiterOption>(value);
    }
    (void)filer->readBool(&alignStart);
    (void)filer->readBool(&bank);
    (void)filer->readBool(&basePointSet);
    if (current || !earlyBeta)
        (void)filer->readVector3d(&twistRefVec);
    (void)filer->readBool(&sweepTransformComputed);
    (void)filer->readBool(&pathTransformComputed);
    readMatrix(filer, sweepTransform);
    readMatrix(filer, pathTransform);
    return filer->filerStatus();
}

// Writes the current layout whatever version the filer has. For an older version the data can be
// read back rightly only if the owner carries the marker from addSavedByVersionMarker.
Tarn::ErrorStatus KoDbImpSweepOptions::zsfOut(KoDbZsfFiler* filer) const
{
    for (const double value : {draftAngle, startDraftDist, endDraftDist, twistAngle, scaleFactor, alignAngle})
        (void)filer->writeDouble(value);
    (void)filer->writeBool(solid);
    (void)filer->writeInt16(static_cast<std::int16_t>(align));
    (void)filer->writeInt16(static_cast<std::int16_t>(miter));
    (void)filer->writeBool(alignStart);
    (void)filer->writeBool(bank);
    (void)filer->writeBool(basePointSet);
    (void)filer->writeVector3d(twistRefVec);
    (void)filer->writeBool(sweepTransformComputed);
    (void)filer->writeBool(pathTransformComputed);
    (void)writeMatrix(filer, sweepTransform);
    // The last write also yields the result: writeMatrix returns the filer's status, which covers
    // the fields before it as well.
    return writeMatrix(filer, pathTransform);
}

// Takes the groups in whatever order they come; a group that is absent leaves its field unchanged,
// and of repeated single values the last one counts.
Tarn::ErrorStatus KoDbImpSweepOptions::ztxIn(KoDbZtxFiler* filer)
{
    // The counters live outside the loop because the elements of a matrix arrive one group at a
    // time. Each matrix has its own, so groups of other kinds in between do no harm.
    int sweepElements = 0;
    int pathElements = 0;
    for (;;) {
        resbuf item{};
        bool ended = false;
        if (const Tarn::ErrorStatus read = nextItem(filer, item, ended); read != Tarn::eOk)
            return read;
        if (ended)
            return Tarn::eOk;
        switch (item.restype) {
        case kDraftAngleGroup: draftAngle = item.resval.rreal; break;
        case kStartDraftGroup: startDraftDist = item.resval.rreal; break;
        case kEndDraftGroup: endDraftDist = item.resval.rreal; break;
        case kTwistGroup: twistAngle = item.resval.rreal; break;
        case kScaleGroup: scaleFactor = item.resval.rreal; break;
        case kAlignAngleGroup: alignAngle = item.resval.rreal; break;
        case kSweepTransformGroup:
            // Sixteen elements, row by row; a seventeenth has no place in the matrix.
            if (sweepElements == 16)
                return kodb::refuseZtxGroup(filer, item.restype);
            // The running count gives the position: the eighth element has count 7, hence row 7 /
            // 4 = 1 and column 7 % 4 = 3, which is the Y of the translation.
            sweepTransform.entry[sweepElements / 4][sweepElements % 4] = item.resval.rreal;
            ++sweepElements;
            break;
        case kPathTransformGroup:
            if (pathElements == 16)
                return kodb::refuseZtxGroup(filer, item.restype);
            pathTransform.entry[pathElements / 4][pathElements % 4] = item.resval.rreal;
            ++pathElements;
            break;
        case kSolidGroup: solid = truthOf(item); break;
        case kOldAlignGroup:
            align = truthOf(item) ? KoDbSweepOptions::kAlignSweepEntityToPath
                                  : KoDbSweepOptions::kTranslateSweepEntityToPath;
            break;
        case kAlignStartGroup: alignStart = truthOf(item); break;
        case kBankGroup: bank = truthOf(item); break;
        case kBasePointSetGroup: basePointSet = truthOf(item); break;
        case kSweepComputedGroup: sweepTransformComputed = truthOf(item); break;
        case kPathComputedGroup: pathTransformComputed = truthOf(item); break;
        // Sets the same field as kOldAlignGroup, so if both groups occur the later one decides.
        case kAlignGroup: align = static_cast<KoDbSweepOptions::AlignOption>(item.resval.rint); break;
        case kMiterGroup: miter = static_cast<KoDbSweepOptions::MiterOption>(item.resval.rint); break;
        case kTwistRefGroup:
            twistRefVec = KoGeVector3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
            break;
        default:
            // The first group of what follows the options is the caller's.
            (void)filer->pushBackItem();
            return Tarn::eOk;
        }
    }
}

Tarn::ErrorStatus KoDbImpSweepOptions::ztxOut(KoDbZtxFiler* filer) const
{
    (void)filer->writeDouble(kDraftAngleGroup, draftAngle);
    (void)filer->writeDouble(kStartDraftGroup, startDraftDist);
    (void)filer->writeDouble(kEndDraftGroup, endDraftDist);
    (void)filer->writeDouble(kTwistGroup, twistAngle);
    (void)filer->writeDouble(kScaleGroup, scaleFactor);
    (void)filer->writeDouble(kAlignAngleGroup, alignAngle);
    // Written as one unbroken run of sixteen groups in row order, which is the order in which
    // ztxIn counts them back into place.
    writeMatrix(filer, kSweepTransformGroup, sweepTransform);
    writeMatrix(filer, kPathTransformGroup, pathTransform);
    (void)filer->writeBool(kSolidGroup, solid);
    (void)filer->writeInt16(kAlignGroup, static_cast<std::int16_t>(align));
    (void)filer->writeInt16(kMiterGroup, static_cast<std::int16_t>(miter));
    (void)filer->writeBool(kAlignStartGroup, alignStart);
    (void)filer->writeBool(kBankGroup, bank);
    (void)filer->writeBool(kBasePointSetGroup, basePointSet);
    (void)filer->writeBool(kSweepComputedGroup, sweepTransformComputed);
    (void)filer->writeBool(kPathComputedGroup, pathTransformComputed);
    (void)filer->writeVector3d(kTwistRefGroup, twistRefVec);
    return filer->filerStatus();
}

// A failed allocation does not throw but leaves m_imp null, so each use of m_imp has to allow for
// that.
KoDbSweepOptions::KoDbSweepOptions() : m_imp(new (std::nothrow) KoDbImpSweepOptions) {}

// Delegates first so that m_imp is set before the assignment copies into it. Since the delegated
// constructor has then completed, the destructor still runs and frees the fields if the assignment
// throws.
KoDbSweepOptions::KoDbSweepOptions(const KoDbSweepOptions& other) : KoDbSweepOptions()
{
    *this = other;
}

KoDbSweepOptions::~KoDbSweepOptions()
{
    delete m_imp;
}

KoDbSweepOptions& KoDbSweepOptions::operator=(const KoDbSweepOptions& other)
{
    // When either side lacks its fields nothing is copied, and the target keeps the values it had.
    if (m_imp && other.m_imp)
        *m_imp = *other.m_imp;
    return *this;
}

// The accessors of KoDbSweepOptions: an object whose fields could not be allocated answers the defaults and keeps
// nothing.
namespace {
const KoDbImpSweepOptions& fieldsOf(const KoDbImpSweepOptions* imp)
{
    // Built once, on the first call, and shared by all objects without fields. It is handed out as
    // const, so no accessor can change the defaults for the others.
    static const KoDbImpSweepOptions defaults;
    return imp ? *imp : defaults;
}
} // namespace

double KoDbSweepOptions::draftAngle() const
{
    return fieldsOf(m_imp).draftAngle;
}

void KoDbSweepOptions::setDraftAngle(double angle)
{
    if (m_imp)
        m_imp->draftAngle = angle;
}

double KoDbSweepOptions::startDraftDist() const
{
    return fieldsOf(m_imp).startDraftDist;
}

void KoDbSweepOptions::setStartDraftDist(double distance)
{
    if (m_imp)
        m_imp->startDraftDist = distance;
}

double KoDbSweepOptions::endDraftDist() const
{
    return fieldsOf(m_imp).endDraftDist;
}

void KoDbSweepOptions::setEndDraftDist(double distance)
{
    if (m_imp)
        m_imp->endDraftDist = distance;
}

double KoDbSweepOptions::twistAngle() const
{
    return fieldsOf(m_imp).twistAngle;
}

void KoDbSweepOptions::setTwistAngle(double angle)
{
    if (m_imp)
        m_imp->twistAngle = angle;
}

double KoDbSweepOptions::scaleFactor() const
{
    return fieldsOf(m_imp).scaleFactor;
}

void KoDbSweepOptions::setScaleFactor(double factor)
{
    if (m_imp)
        m_imp->scaleFactor = factor;
}

double KoDbSweepOptions::alignAngle() const
{
    return fieldsOf(m_imp).alignAngle;
}

void KoDbSweepOptions::setAlignAngle(double angle)
{
    if (m_imp)
        m_imp->alignAngle = angle;
}

KoDbSweepOptions::AlignOption KoDbSweepOptions::align() const
{
    return fieldsOf(m_imp).align;
}

void KoDbSweepOptions::setAlign(AlignOption option)
{
    if (m_imp)
        m_imp->align = option;
}

KoDbSweepOptions::MiterOption KoDbSweepOptions::miterOption() const
{
    return fieldsOf(m_imp).miter;
}

void KoDbSweepOptions::setMiterOption(MiterOption option)
{
    if (m_imp)
        m_imp->miter = option;
}

bool KoDbSweepOptions::alignStart() const
{
    return fieldsOf(m_imp).alignStart;
}

void KoDbSweepOptions::setAlignStart(bool value)
{
    if (m_imp)
        m_imp->alignStart = value;
}

bool KoDbSweepOptions::bank() const
{
    return fieldsOf(m_imp).bank;
}

void KoDbSweepOptions::setBank(bool value)
{
    if (m_imp)
        m_imp->bank = value;
}

// Neither the binary nor the exchange form carries this setting, so it is copied between options
// objects but does not survive saving and reading.
bool KoDbSweepOptions::checkIntersections() const
{
    return fieldsOf(m_imp).checkIntersections;
}

void KoDbSweepOptions::setCheckIntersections(bool value)
{
    if (m_imp)
        m_imp->checkIntersections = value;
}

KoGeVector3d KoDbSweepOptions::twistRefVec() const
{
    return fieldsOf(m_imp).twistRefVec;
}

void KoDbSweepOptions::setTwistRefVec(const KoGeVector3d& vector)
{
    if (m_imp)
        m_imp->twistRefVec = vector;
}

KoGePoint3d KoDbSweepOptions::basePoint() const
{
    // The translation of the sweep transform, whether it came from setBasePoint or from a
    // transform set while no base point was fixed.
    const KoGeVector3d origin = fieldsOf(m_imp).sweepTransform.translation();
    return {origin.x, origin.y, origin.z};
}

void KoDbSweepOptions::setBasePoint(const KoGePoint3d& point)
{
    if (m_imp)
        m_imp->setBasePoint(point);
}

bool KoDbSweepOptions::getSweepEntityTransform(KoGeMatrix3d& transform) const
{
    const KoDbImpSweepOptions& fields = fieldsOf(m_imp);
    // The argument is left untouched when no transform has been computed, so the caller must go by
    // the returned flag.
    if (fields.sweepTransformComputed)
        transform = fields.sweepTransform;
    return fields.sweepTransformComputed;
}

void KoDbSweepOptions::setSweepEntityTransform(const KoGeMatrix3d& transform)
{
    if (m_imp)
        m_imp->setSweepEntityTransform(transform);
}

bool KoDbSweepOptions::getPathEntityTransform(KoGeMatrix3d& transform) const
{
    const KoDbImpSweepOptions& fields = fieldsOf(m_imp);
    if (fields.pathTransformComputed)
        transform = fields.pathTransform;
    return fields.pathTransformComputed;
}

void KoDbSweepOptions::setPathEntityTransform(const KoGeMatrix3d& transform)
{
    if (!m_imp)
        return;
    // Taken over whole, translation included; unlike the sweep transform, the path's holds no base
    // point that would have to be preserved.
    m_imp->pathTransform = transform;
    m_imp->pathTransformComputed = true;
}
