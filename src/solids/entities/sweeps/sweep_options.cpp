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

namespace {

// The exchange groups of sweep options.
constexpr std::int16_t kDraftAngleGroup = 42;
constexpr std::int16_t kStartDraftGroup = 43;
constexpr std::int16_t kEndDraftGroup = 44;
constexpr std::int16_t kTwistGroup = 45;
constexpr std::int16_t kSweepTransformGroup = 46;
constexpr std::int16_t kPathTransformGroup = 47;
constexpr std::int16_t kScaleGroup = 48;
constexpr std::int16_t kAlignAngleGroup = 49;
constexpr std::int16_t kSolidGroup = 290;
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
constexpr const char16_t* kMarkerText = u"KoDbSavedByObjectVersion";

KoDbEntity* cloneOf(const KoDbEntity* entity)
{
    return entity ? static_cast<KoDbEntity*>(entity->clone()) : nullptr;
}

bool truthOf(const resbuf& item)
{
    return item.resval.rint != 0;
}

Tarn::ErrorStatus writeMatrix(KoDbZsfFiler* filer, const KoGeMatrix3d& matrix)
{
    for (const auto& row : matrix.entry)
        for (const double value : row)
            (void)filer->writeDouble(value);
    return filer->filerStatus();
}

void readMatrix(KoDbZsfFiler* filer, KoGeMatrix3d& matrix)
{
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

/// Reads the next group; eEndOfFile counts as the end of the options, not as a failure.
Tarn::ErrorStatus nextItem(KoDbZtxFiler* filer, resbuf& item, bool& ended)
{
    item = resbuf{};
    const Tarn::ErrorStatus read = filer->readResBuf(&item);
    ended = read == Tarn::eEndOfFile;
    return ended ? Tarn::eOk : read;
}

} // namespace

// Sweep options

KoDbImpSweepOptions::~KoDbImpSweepOptions()
{
    delete snapshotProfile;
    delete snapshotPath;
}

KoDbImpSweepOptions& KoDbImpSweepOptions::operator=(const KoDbImpSweepOptions& other)
{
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

void KoDbImpSweepOptions::setBasePoint(const KoGePoint3d& point)
{
    basePointSet = true;
    sweepTransform.entry[0][3] = point.x;
    sweepTransform.entry[1][3] = point.y;
    sweepTransform.entry[2][3] = point.z;
}

void KoDbImpSweepOptions::setSweepEntityTransform(const KoGeMatrix3d& transform)
{
    const KoGeVector3d origin = sweepTransform.translation();
    sweepTransform = transform;
    sweepTransformComputed = true;
    if (basePointSet)
        setBasePoint(KoGePoint3d(origin.x, origin.y, origin.z));
}

void KoDbImpSweepOptions::takeSnapshot(const KoDbEntity* profile, const KoDbEntity* path, const KoGeVector3d& vector)
{
    KoDbEntity* profileCopy = cloneOf(profile);
    KoDbEntity* pathCopy = cloneOf(path);
    delete snapshotProfile;
    delete snapshotPath;
    snapshotProfile = profileCopy;
    snapshotPath = pathCopy;
    snapshotVector = vector;
    snapshotSweepTransform = sweepTransform;
    snapshotPathTransform = pathTransform;
}

void KoDbImpSweepOptions::restoreSnapshot(KoDbEntity*& profile, KoDbEntity*& path, KoGeVector3d& vector)
{
    if (!snapshotProfile)
        return;
    delete profile;
    delete path;
    profile = snapshotProfile;
    path = snapshotPath;
    snapshotProfile = nullptr;
    snapshotPath = nullptr;
    vector = snapshotVector;
    sweepTransform = snapshotSweepTransform;
    pathTransform = snapshotPathTransform;
}

Tarn::ErrorStatus KoDbImpSweepOptions::transformBy(const KoGeMatrix3d& transform)
{
    if (sweepTransformComputed)
        sweepTransform.preMultBy(transform);
    if (pathTransformComputed)
        pathTransform.preMultBy(transform);
    Tarn::ErrorStatus status = Tarn::eOk;
    for (KoDbEntity* entity : {snapshotProfile, snapshotPath}) {
        if (!entity)
            continue;
        const Tarn::ErrorStatus moved = entity->transformBy(transform);
        if (status == Tarn::eOk)
            status = moved;
    }
    snapshotVector.transformBy(transform);
    snapshotSweepTransform.preMultBy(transform);
    snapshotPathTransform.preMultBy(transform);
    return status;
}

void KoDbImpSweepOptions::lookUpSavedByVersion(KoDbObject* owner)
{
    resbuf* data = owner ? owner->xData(kMarkerApp) : nullptr;
    if (!data)
        return;
    for (resbuf* before = data; before->rbnext; before = before->rbnext) {
        resbuf* item = before->rbnext;
        if (item->restype != 1000 || !item->resval.rstring ||
            std::u16string_view(item->resval.rstring) != std::u16string_view(kMarkerText))
            continue;
        resbuf* value = item->rbnext;
        resbuf* rest = value;
        if (value && value->restype == 1070) {
            savedByVersion = value->resval.rint;
            rest = value->rbnext;
            value->rbnext = nullptr;
        } else {
            item->rbnext = nullptr;
        }
        before->rbnext = rest;
        // The marker's items go; what remains of the application's data is written back.
        (void)koutRelRb(item);
        break;
    }
    (void)owner->setXData(data);
    (void)koutRelRb(data);
}

void KoDbImpSweepOptions::addSavedByVersionMarker(KoDbObject& owner)
{
    KoDbDatabase* database = owner.database();
    if (!database || !registerAppID(database, kMarkerApp))
        return;
    resbuf* marker = koutBuildList(1000, kMarkerText, 1070, 0, RTNONE);
    if (!marker)
        return;
    resbuf* data = owner.xData(kMarkerApp);
    if (!data) {
        data = koutBuildList(1001, kMarkerApp, RTNONE);
        if (!data) {
            (void)koutRelRb(marker);
            return;
        }
    }
    resbuf* last = data;
    while (last->rbnext)
        last = last->rbnext;
    last->rbnext = marker;
    (void)owner.setXData(data);
    (void)koutRelRb(data);
}

Tarn::ErrorStatus KoDbImpSweepOptions::zsfIn(KoDbZsfFiler* filer, KoDbObject* owner)
{
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance{};
    (void)filer->zsfVersion(version, maintenance);
    if (savedByVersion == -1)
        lookUpSavedByVersion(owner);
    for (double* value : {&draftAngle, &startDraftDist, &endDraftDist, &twistAngle, &scaleFactor, &alignAngle})
        (void)filer->readDouble(value);
    (void)filer->readBool(&solid);
    // Data this library wrote into an older version has the current layout; the marker says so.
    const bool current = version > KoDb::kZsf2010Beta || savedByVersion >= 0;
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
    return writeMatrix(filer, pathTransform);
}

Tarn::ErrorStatus KoDbImpSweepOptions::ztxIn(KoDbZtxFiler* filer)
{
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

KoDbSweepOptions::KoDbSweepOptions() : m_imp(new (std::nothrow) KoDbImpSweepOptions) {}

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
    if (m_imp && other.m_imp)
        *m_imp = *other.m_imp;
    return *this;
}

// The accessors of KoDbSweepOptions: an object whose fields could not be allocated answers the defaults and keeps
// nothing.
namespace {
const KoDbImpSweepOptions& fieldsOf(const KoDbImpSweepOptions* imp)
{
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
    m_imp->pathTransform = transform;
    m_imp->pathTransformComputed = true;
}

// Loft options

namespace {

constexpr std::int16_t kLoftNormalGroup = 70;
constexpr std::int16_t kLoftDraftStartGroup = 41;
constexpr std::int16_t kLoftDraftEndGroup = 42;
constexpr std::int16_t kLoftStartMagGroup = 43;
constexpr std::int16_t kLoftEndMagGroup = 44;
constexpr std::int16_t kLoftFirstFlagGroup = 290; // the eight flags follow on, in their stored order

// The bits of LOFTPARAM.
constexpr std::int16_t kParamNoTwist = 1;
constexpr std::int16_t kParamAlignDirection = 2;
constexpr std::int16_t kParamSimplify = 4;
constexpr std::int16_t kParamClosed = 8;
constexpr std::int16_t kParamArcLength = 16;

KoDbDatabase* workingDatabase()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

void freeEntities(KoArray<KoDbEntity*>& entities)
{
    for (KoDbEntity* entity : entities)
        delete entity;
    entities.setLogicalLength(0);
}

void cloneEntities(const KoArray<KoDbEntity*>& from, KoArray<KoDbEntity*>& to)
{
    for (const KoDbEntity* entity : from)
        to.append(cloneOf(entity));
}

} // namespace

KoDbImpLoftOptions::~KoDbImpLoftOptions()
{
    freeSnapshot();
}

KoDbImpLoftOptions& KoDbImpLoftOptions::operator=(const KoDbImpLoftOptions& other)
{
    if (this == &other)
        return *this;
    draftStart = other.draftStart;
    draftEnd = other.draftEnd;
    draftStartMag = other.draftStartMag;
    draftEndMag = other.draftEndMag;
    arcLengthParam = other.arcLengthParam;
    noTwist = other.noTwist;
    alignDirection = other.alignDirection;
    simplify = other.simplify;
    closed = other.closed;
    closedSections = other.closedSections;
    ruled = other.ruled;
    virtualGuide = other.virtualGuide;
    normal = other.normal;
    takeSnapshot(other.snapshotSections, other.snapshotGuides, other.snapshotPath);
    return *this;
}

void KoDbImpLoftOptions::takeSnapshot(const KoArray<KoDbEntity*>& sections, const KoArray<KoDbEntity*>& guides,
                                      const KoDbEntity* path)
{
    KoArray<KoDbEntity*> sectionCopies;
    KoArray<KoDbEntity*> guideCopies;
    cloneEntities(sections, sectionCopies);
    cloneEntities(guides, guideCopies);
    KoDbEntity* pathCopy = cloneOf(path);
    freeSnapshot();
    snapshotSections = sectionCopies;
    snapshotGuides = guideCopies;
    snapshotPath = pathCopy;
}

void KoDbImpLoftOptions::freeSnapshot()
{
    freeEntities(snapshotSections);
    freeEntities(snapshotGuides);
    delete snapshotPath;
    snapshotPath = nullptr;
}

void kodb::takeLoftInputs(KoDbImpLoftOptions& source, KoArray<KoDbEntity*>& first, KoArray<KoDbEntity*>& second,
                          KoDbEntity*& single)
{
    for (auto [to, from] : {std::pair{&first, &source.snapshotSections}, std::pair{&second, &source.snapshotGuides}}) {
        freeEntities(*to);
        *to = *from;
        from->setLogicalLength(0);
    }
    delete single;
    single = source.snapshotPath;
    source.snapshotPath = nullptr;
}

Tarn::ErrorStatus KoDbImpLoftOptions::transformSnapshotBy(const KoGeMatrix3d& transform)
{
    for (const KoArray<KoDbEntity*>* list : {&snapshotSections, &snapshotGuides})
        for (KoDbEntity* entity : *list)
            if (entity)
                if (const Tarn::ErrorStatus status = entity->transformBy(transform); status != Tarn::eOk)
                    return status;
    return snapshotPath ? snapshotPath->transformBy(transform) : Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpLoftOptions::checkOptions(bool displayErrorMessages)
{
    if (!closed || ruled || normal == KoDbLoftOptions::kNoNormal)
        return Tarn::eOk;
    if (displayErrorMessages)
        (void)aprintf(kodb::messageText(normal == KoDbLoftOptions::kUseDraftAngles ? kodb::msg::loftDraftAnglesClosed
                                                                                   : kodb::msg::loftNormalClosed));
    closed = false;
    return Tarn::eInvalidInput;
}

namespace {

bool isLoftCurve(const KoDbEntity* entity)
{
    return KoDbLine::cast(entity) || KoDbCircle::cast(entity) || KoDbArc::cast(entity) || KoDbEllipse::cast(entity) ||
           KoDbPolyline::cast(entity) || KoDb2dPolyline::cast(entity) || KoDb3dPolyline::cast(entity) ||
           KoDbSpline::cast(entity);
}

/// Closed when the ends meet, or, when they cannot be had, when the curve says so.
bool isClosedCurve(const KoDbEntity* entity)
{
    const KoDbCurve* curve = KoDbCurve::cast(entity);
    if (!curve)
        return false;
    KoGePoint3d start;
    KoGePoint3d end;
    if (curve->getStartPoint(start) == Tarn::eOk && curve->getEndPoint(end) == Tarn::eOk)
        return start.isEqualTo(end);
    return curve->isClosed();
}

bool isPlanarEntity(const KoDbEntity* entity)
{
    KoGePlane plane;
    KoDb::Planarity planarity = KoDb::kNonPlanar;
    return entity->getPlane(plane, planarity) == Tarn::eOk && planarity != KoDb::kNonPlanar;
}

bool readable(const KoDbEntity* entity)
{
    return entity && entity->isReadEnabled();
}

Tarn::ErrorStatus refuse(Tarn::ErrorStatus status, kodb::MessageId message, bool display)
{
    if (display)
        (void)aprintf(kodb::messageText(message));
    return status;
}

} // namespace

bool KoDbImpRevolveOptions::isMultiFaceRegion(const KoDbEntity* entity)
{
    const KoDbRegion* region = KoDbRegion::cast(entity);
    if (!region || region->isNull())
        return false;
    Darray faces;
    return kodb::getAllFaces(static_cast<BODY*>(region->body()), faces, 0) == Tarn::eOk && faces.length() >= 2;
}

Tarn::ErrorStatus KoDbLoftOptions::checkCrossSectionCurves(const KoArray<KoDbEntity*>& crossSections, bool& allOpen,
                                                           bool& allClosed, bool& allPlanar, bool display)
{
    for (const KoDbEntity* entity : crossSections)
        if (!readable(entity))
            return Tarn::eInvalidInput;
    int count = crossSections.length();
    if (count >= 2 && crossSections[0] == crossSections[count - 1]) {
        setClosed(true);
        --count;
    }
    if (count < 2)
        return refuse(Tarn::eInvalidInput, kodb::msg::loftTooFewSections, display);
    allOpen = allClosed = allPlanar = true;
    int points = 0;
    for (int i = 0; i < count; ++i) {
        const KoDbEntity* entity = crossSections[i];
        const bool atEnd = i == 0 || i == count - 1;
        if (KoDbPoint::cast(entity)) {
            ++points;
            if (!atEnd)
                return refuse(Tarn::eInvalidInput, kodb::msg::loftPointInMiddle, display);
            continue;
        }
        const bool region = KoDbRegion::cast(entity) != nullptr;
        if (!isLoftCurve(entity) && !(region && !KoDbImpRevolveOptions::isMultiFaceRegion(entity)))
            return refuse(Tarn::eIllegalEntityType, kodb::msg::loftSectionKind, display);
        const bool closedEntry = region || isClosedCurve(entity);
        const bool planar = region || isPlanarEntity(entity);
        (closedEntry ? allOpen : allClosed) = false;
        if (!planar)
            allPlanar = false;
        if (closedEntry && !planar && atEnd)
            return refuse(Tarn::eIllegalEntityType, kodb::msg::loftEndSectionNotPlanar, display);
    }
    Tarn::ErrorStatus status = Tarn::eOk;
    const auto fail = [&](kodb::MessageId message) { status = refuse(Tarn::eInvalidInput, message, display); };
    if (points > 2 || (points > 0 && closed()))
        fail(kodb::msg::loftPointsNotAllowed);
    if (points == count)
        fail(kodb::msg::loftOnlyPoints);
    if (!allOpen && !allClosed)
        fail(kodb::msg::loftOpenAndClosed);
    if (m_imp && m_imp->closedSections && !allClosed)
        fail(kodb::msg::loftSectionsMustBeClosed);
    if (points > 0 && !allClosed)
        fail(kodb::msg::loftPointsNeedClosedSections);
    return status;
}

Tarn::ErrorStatus KoDbLoftOptions::checkGuideCurves(const KoArray<KoDbEntity*>& guides, bool display)
{
    for (const KoDbEntity* guide : guides)
        if (!readable(guide))
            return Tarn::eInvalidInput;
    for (const KoDbEntity* guide : guides)
        if (!isLoftCurve(guide))
            return refuse(Tarn::eIllegalEntityType, kodb::msg::loftGuideKind, display);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLoftOptions::checkPathCurve(const KoDbEntity* path, bool display)
{
    if (!readable(path))
        return Tarn::eInvalidInput;
    return isLoftCurve(path) ? Tarn::eOk : refuse(Tarn::eIllegalEntityType, kodb::msg::loftPathKind, display);
}

Tarn::ErrorStatus KoDbLoftOptions::checkLoftCurves(const KoArray<KoDbEntity*>& crossSections,
                                                   const KoArray<KoDbEntity*>& guides, const KoDbEntity* path,
                                                   bool& allOpen, bool& allClosed, bool& allPlanar, bool display)
{
    const Tarn::ErrorStatus status = [&] {
        if (const Tarn::ErrorStatus sections =
                checkCrossSectionCurves(crossSections, allOpen, allClosed, allPlanar, display);
            sections != Tarn::eOk)
            return sections;
        if (!guides.isEmpty() && path)
            return refuse(Tarn::eInvalidInput, kodb::msg::loftGuidesAndPath, display);
        if (!guides.isEmpty()) {
            if (const Tarn::ErrorStatus checked = checkGuideCurves(guides, display); checked != Tarn::eOk)
                return checked;
        } else if (path) {
            if (const Tarn::ErrorStatus checked = checkPathCurve(path, display); checked != Tarn::eOk)
                return checked;
        }
        bool closedRail = path && isClosedCurve(path);
        for (const KoDbEntity* guide : guides)
            closedRail = closedRail || isClosedCurve(guide);
        if (closedRail) {
            setClosed(true);
            return Tarn::eOk;
        }
        int sections = crossSections.length();
        if (sections >= 2 && crossSections[0] == crossSections[sections - 1])
            --sections;
        if (closed() && sections < 3)
            return refuse(Tarn::eInvalidInput, kodb::msg::loftClosedTooFewSections, display);
        return Tarn::eOk;
    }();
    (void)checkOptions(display);
    return status;
}

namespace {

/// The frame of a profile's plane in which the axis runs along y through the origin: the inverse of the coordinate
/// system at the axis projected into the plane. False when the axis stands square to the plane.
bool revolveFrame(const KoGePlane& plane, const KoGeLine3d& axis, KoGeMatrix3d& frame)
{
    const KoGeVector3d normal = plane.normal().normal();
    KoGeVector3d along = axis.direction() - normal * axis.direction().dotProduct(normal);
    if (along.length() <= KoGeContext::gTol.equalVector())
        return false;
    along.normalize();
    const KoGePoint3d onAxis = axis.pointOnLine();
    KoGePoint3d origin = onAxis - normal * (onAxis - plane.pointOnPlane()).dotProduct(normal);
    origin = origin + along * (plane.pointOnPlane() - origin).dotProduct(along);
    frame.setCoordSystem(origin, along.crossProduct(normal), along, normal);
    frame = frame.inverse();
    return true;
}

/// Points along a curve, the ends included.
std::vector<KoGePoint3d> samplesOf(const KoDbCurve& curve, int count)
{
    std::vector<KoGePoint3d> points;
    double first = 0.0;
    double last = 0.0;
    if (curve.getStartParam(first) != Tarn::eOk || curve.getEndParam(last) != Tarn::eOk)
        return points;
    for (int i = 0; i <= count; ++i) {
        KoGePoint3d point;
        if (curve.getPointAtParam(first + (last - first) * i / count, point) == Tarn::eOk)
            points.push_back(point);
    }
    return points;
}

/// The side of the axis on which the curve lies at a parameter: the sign of x in the frame, 0 on the axis.
int sideAt(const KoDbCurve& curve, const KoGeMatrix3d& frame, double param)
{
    KoGePoint3d point;
    if (curve.getPointAtParam(param, point) != Tarn::eOk)
        return 0;
    const double x = (frame * point).x;
    const double tolerance = KoGeContext::gTol.equalPoint();
    return x > tolerance ? 1 : (x < -tolerance ? -1 : 0);
}

enum class AxisMeeting { kNone, kTouching, kCrossing };

/// How the curve meets the axis, seen along the profile's normal: where it passes from one side to the other it
/// crosses; where it comes back to the side it came from it only touches. Where it runs along the axis for a
/// stretch, the side it comes from at the stretch's start and the side it leaves to at its end must be one side,
/// and the same for every such stretch; it neither crosses nor touches there. The ends of an open profile may lie
/// on the axis. The samples bound the stretch of axis that is looked at.
AxisMeeting meetAxis(const KoDbCurve& curve, const KoGeMatrix3d& frame, const KoGeLine3d& axis,
                     const std::vector<KoGePoint3d>& samples, bool closed)
{
    double low = 0.0;
    double high = 0.0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double y = (frame * samples[i]).y;
        low = i == 0 ? y : std::min(low, y);
        high = i == 0 ? y : std::max(high, y);
    }
    const KoGeMatrix3d toWorld = frame.inverse();
    const KoGePlane plane(toWorld * KoGePoint3d::kOrigin, toWorld * KoGeVector3d::kZAxis);
    const KoDbLine onAxis(axis.closestPointTo(toWorld * KoGePoint3d(0, low - 1.0, 0)),
                          axis.closestPointTo(toWorld * KoGePoint3d(0, high + 1.0, 0)));
    KoGePoint3dArray points;
    double first = 0.0;
    double last = 0.0;
    if (curve.intersectWith(&onAxis, KoDb::kOnBothOperands, plane, points) != Tarn::eOk ||
        curve.getStartParam(first) != Tarn::eOk || curve.getEndParam(last) != Tarn::eOk || last <= first)
        return AxisMeeting::kNone;
    const double step = (last - first) * 1e-4;
    AxisMeeting found = AxisMeeting::kNone;
    int stretchSide = 0;
    for (const KoGePoint3d& point : points) {
        double param = 0.0;
        if (curve.getParamAtPoint(point, param) != Tarn::eOk)
            continue;
        const bool atStart = param - first <= step;
        const bool atEnd = last - param <= step;
        if (!closed && (atStart || atEnd))
            continue;
        // Either side of the point, past any stretch along the axis; a closed curve goes on over its seam.
        const auto wrap = [&](double t) {
            return t < first ? t + (last - first) : (t > last ? t - (last - first) : t);
        };
        const bool alongBefore = sideAt(curve, frame, wrap(param - step)) == 0;
        const bool alongAfter = sideAt(curve, frame, wrap(param + step)) == 0;
        if (alongBefore && alongAfter)
            continue;
        if (alongBefore || alongAfter) {
            // A stretch along the axis starts or ends here: the side away from the stretch.
            int side = 0;
            const double direction = alongAfter ? -1.0 : 1.0;
            for (double offset = step; side == 0 && offset <= last - first; offset *= 2)
                side = sideAt(curve, frame, wrap(param + direction * offset));
            if (side == 0) {
                if (!closed)
                    continue;
            } else if (stretchSide == 0) {
                stretchSide = side;
            } else if (side != stretchSide) {
                return AxisMeeting::kCrossing;
            }
            continue;
        }
        int before = 0;
        int after = 0;
        for (double offset = step; offset <= (last - first) / 4 && (before == 0 || after == 0); offset *= 4) {
            if (before == 0)
                before = sideAt(curve, frame, wrap(param - offset));
            if (after == 0)
                after = sideAt(curve, frame, wrap(param + offset));
        }
        if (before * after < 0)
            return AxisMeeting::kCrossing;
        found = AxisMeeting::kTouching;
    }
    return found;
}

/// Whether the axis lies in the profile's plane, which the frame maps to z = 0.
bool axisInProfilePlane(const KoGeMatrix3d& frame, const KoGeLine3d& axis)
{
    const double tolerance = KoGeContext::gTol.equalPoint();
    const KoGePoint3d from = frame * axis.pointOnLine();
    const KoGePoint3d to = frame * (axis.pointOnLine() + axis.direction().normal());
    return std::abs(from.z) <= tolerance && std::abs(to.z) <= tolerance;
}

} // namespace

Tarn::ErrorStatus KoDbRevolveOptions::checkRevolveCurve(const KoDbEntity* entity, const KoGePoint3d& axisPoint,
                                                        const KoGeVector3d& axisDirection, bool& closed,
                                                        bool& endPointsOnAxis, bool& planar, bool display)
{
    if (!readable(entity) || axisDirection.isZeroLength())
        return Tarn::eInvalidInput;
    const KoGeLine3d axis(axisPoint, axisDirection);
    const double tolerance = KoGeContext::gTol.equalPoint();
    KoGeMatrix3d frame;
    std::vector<std::unique_ptr<KoDbEntity>> curves;
    bool linear = false;
    if (const KoDbRegion* region = KoDbRegion::cast(entity)) {
        if (KoDbImpRevolveOptions::isMultiFaceRegion(region))
            return Tarn::eInvalidInput;
        KoGePlane plane;
        if (region->getPlane(plane) != Tarn::eOk || !revolveFrame(plane, axis, frame))
            return refuse(Tarn::eInvalidInput, kodb::msg::revolveAxisSquareToProfile, display);
        KoArray<KoDbEntity*> pieces;
        const Tarn::ErrorStatus exploded = region->explode(pieces);
        for (std::int32_t i = 0; i < pieces.length(); ++i)
            curves.emplace_back(pieces[i]);
        if (exploded != Tarn::eOk || curves.empty())
            return refuse(Tarn::eInvalidInput, kodb::msg::revolveRegionBoundary, display);
        closed = true;
        planar = true;
    } else {
        const KoDbCurve* curve = KoDbCurve::cast(entity);
        KoGePoint3d start;
        KoGePoint3d end;
        if (!curve || curve->getStartPoint(start) != Tarn::eOk || curve->getEndPoint(end) != Tarn::eOk)
            return Tarn::eInvalidInput;
        KoGePlane plane;
        KoDb::Planarity planarity = KoDb::kNonPlanar;
        if (entity->getPlane(plane, planarity) != Tarn::eOk)
            planarity = KoDb::kNonPlanar;
        linear = planarity == KoDb::kLinear;
        planar = planarity != KoDb::kNonPlanar;
        closed = start.isEqualTo(end);
        if (linear) {
            // The segment's own frame; a segment that lies on the axis has none, and is refused unannounced.
            if (kodb::segmentAxisFrame(KoGeLineSeg3d(start, end), axis, frame) != Tarn::eOk)
                return Tarn::eInvalidInput;
        } else if (!planar) {
            return refuse(Tarn::eInvalidInput, kodb::msg::revolveProfileNotPlanar, display);
        } else {
            if (!revolveFrame(plane, axis, frame))
                return refuse(Tarn::eInvalidInput, kodb::msg::revolveAxisSquareToProfile, display);
            if (kodb::profileCrossesItself(entity, closed))
                return refuse(Tarn::eInvalidInput, kodb::msg::revolveProfileCrossesItself, display);
        }
        curves.emplace_back(static_cast<KoDbEntity*>(entity->clone()));
    }
    // In the frame the axis is x = 0: the profile may touch it but not reach both sides.
    endPointsOnAxis = false;
    bool below = false;
    bool above = false;
    for (const std::unique_ptr<KoDbEntity>& piece : curves) {
        const KoDbCurve* curve = KoDbCurve::cast(piece.get());
        if (!curve)
            return refuse(Tarn::eInvalidInput, kodb::msg::revolveRegionBoundary, display);
        const std::vector<KoGePoint3d> points = samplesOf(*curve, 64);
        if (points.size() < 2)
            return refuse(Tarn::eInvalidInput, kodb::msg::revolveRegionBoundary, display);
        for (const KoGePoint3d& point : points) {
            const double side = (frame * point).x;
            below = below || side < -tolerance;
            above = above || side > tolerance;
        }
        if (!closed && !linear)
            endPointsOnAxis =
                std::abs((frame * points.front()).x) <= tolerance && std::abs((frame * points.back()).x) <= tolerance;
        if (linear) {
            // A line may end on the axis but not pass through it; square to the axis, the point nearest the axis
            // must be one of its ends.
            const KoGeLineSeg3d segment(points.front(), points.back());
            KoGePoint3d meeting;
            if (segment.intersectWith(axis, meeting) && !meeting.isEqualTo(segment.startPoint()) &&
                !meeting.isEqualTo(segment.endPoint()))
                return refuse(Tarn::eInvalidInput, kodb::msg::revolveLineCrossesAxis, display);
            const bool square = std::abs(segment.direction().normal().dotProduct(axisDirection.normal())) <=
                                KoGeContext::gTol.equalVector();
            const KoGePoint3d nearest = segment.closestPointTo(frame.inverse() * KoGePoint3d::kOrigin);
            if (square && !nearest.isEqualTo(segment.startPoint()) && !nearest.isEqualTo(segment.endPoint()))
                return refuse(Tarn::eInvalidInput, kodb::msg::revolveLineAcrossAxis, display);
            continue;
        }
        if (below && above)
            return refuse(Tarn::eInvalidInput, kodb::msg::revolveProfileCrossesAxis, display);
        // Between the samples the curve may still pass the axis; a touch is allowed only on an axis in its plane.
        const AxisMeeting meeting = meetAxis(*curve, frame, axis, points, closed || curves.size() > 1);
        if (meeting == AxisMeeting::kCrossing)
            return refuse(Tarn::eInvalidInput, kodb::msg::revolveProfileCrossesAxis, display);
        if (meeting == AxisMeeting::kTouching && !axisInProfilePlane(frame, axis))
            return refuse(Tarn::eInvalidInput, kodb::msg::revolveProfileTouchesSkewAxis, display);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpLoftOptions::zsfIn(KoDbZsfFiler* filer)
{
    for (double* value : {&draftStart, &draftEnd, &draftStartMag, &draftEndMag})
        (void)filer->readDouble(value);
    for (bool* flag :
         {&arcLengthParam, &noTwist, &alignDirection, &simplify, &closed, &closedSections, &ruled, &virtualGuide})
        (void)filer->readBool(flag);
    std::int16_t value = 0;
    (void)filer->readInt16(&value);
    normal = static_cast<KoDbLoftOptions::NormalOption>(value);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImpLoftOptions::zsfOut(KoDbZsfFiler* filer) const
{
    for (const double value : {draftStart, draftEnd, draftStartMag, draftEndMag})
        (void)filer->writeDouble(value);
    for (const bool flag :
         {arcLengthParam, noTwist, alignDirection, simplify, closed, closedSections, ruled, virtualGuide})
        (void)filer->writeBool(flag);
    (void)filer->writeInt16(static_cast<std::int16_t>(normal));
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImpLoftOptions::ztxIn(KoDbZtxFiler* filer)
{
    bool* const flags[] = {&arcLengthParam, &noTwist,        &alignDirection, &simplify,
                           &closed,         &closedSections, &ruled,          &virtualGuide};
    for (;;) {
        resbuf item{};
        bool ended = false;
        if (const Tarn::ErrorStatus read = nextItem(filer, item, ended); read != Tarn::eOk)
            return read;
        if (ended)
            return Tarn::eOk;
        const std::int16_t code = item.restype;
        if (code == kLoftNormalGroup)
            normal = static_cast<KoDbLoftOptions::NormalOption>(item.resval.rint);
        else if (code == kLoftDraftStartGroup)
            draftStart = item.resval.rreal;
        else if (code == kLoftDraftEndGroup)
            draftEnd = item.resval.rreal;
        else if (code == kLoftStartMagGroup)
            draftStartMag = item.resval.rreal;
        else if (code == kLoftEndMagGroup)
            draftEndMag = item.resval.rreal;
        else if (code >= kLoftFirstFlagGroup && code < kLoftFirstFlagGroup + 8)
            *flags[code - kLoftFirstFlagGroup] = truthOf(item);
        else {
            (void)filer->pushBackItem();
            return Tarn::eOk;
        }
    }
}

Tarn::ErrorStatus KoDbImpLoftOptions::ztxOut(KoDbZtxFiler* filer) const
{
    (void)filer->writeInt16(kLoftNormalGroup, static_cast<std::int16_t>(normal));
    (void)filer->writeDouble(kLoftDraftStartGroup, draftStart);
    (void)filer->writeDouble(kLoftDraftEndGroup, draftEnd);
    (void)filer->writeDouble(kLoftStartMagGroup, draftStartMag);
    (void)filer->writeDouble(kLoftEndMagGroup, draftEndMag);
    std::int16_t code = kLoftFirstFlagGroup;
    for (const bool flag :
         {arcLengthParam, noTwist, alignDirection, simplify, closed, closedSections, ruled, virtualGuide})
        (void)filer->writeBool(code++, flag);
    return filer->filerStatus();
}

namespace {
const KoDbImpLoftOptions& fieldsOf(const KoDbImpLoftOptions* imp)
{
    static const KoDbImpLoftOptions defaults;
    return imp ? *imp : defaults;
}
} // namespace

double KoDbLoftOptions::draftStart() const
{
    return fieldsOf(m_imp).draftStart;
}

void KoDbLoftOptions::setDraftStart(double angle)
{
    if (m_imp)
        m_imp->draftStart = angle;
}

double KoDbLoftOptions::draftEnd() const
{
    return fieldsOf(m_imp).draftEnd;
}

void KoDbLoftOptions::setDraftEnd(double angle)
{
    if (m_imp)
        m_imp->draftEnd = angle;
}

double KoDbLoftOptions::draftStartMag() const
{
    return fieldsOf(m_imp).draftStartMag;
}

void KoDbLoftOptions::setDraftStartMag(double magnitude)
{
    if (m_imp)
        m_imp->draftStartMag = magnitude;
}

double KoDbLoftOptions::draftEndMag() const
{
    return fieldsOf(m_imp).draftEndMag;
}

void KoDbLoftOptions::setDraftEndMag(double magnitude)
{
    if (m_imp)
        m_imp->draftEndMag = magnitude;
}

bool KoDbLoftOptions::arcLengthParam() const
{
    return fieldsOf(m_imp).arcLengthParam;
}

void KoDbLoftOptions::setArcLengthParam(bool value)
{
    if (m_imp)
        m_imp->arcLengthParam = value;
}

bool KoDbLoftOptions::noTwist() const
{
    return fieldsOf(m_imp).noTwist;
}

void KoDbLoftOptions::setNoTwist(bool value)
{
    if (m_imp)
        m_imp->noTwist = value;
}

bool KoDbLoftOptions::alignDirection() const
{
    return fieldsOf(m_imp).alignDirection;
}

void KoDbLoftOptions::setAlignDirection(bool value)
{
    if (m_imp)
        m_imp->alignDirection = value;
}

bool KoDbLoftOptions::simplify() const
{
    return fieldsOf(m_imp).simplify;
}

void KoDbLoftOptions::setSimplify(bool value)
{
    if (m_imp)
        m_imp->simplify = value;
}

bool KoDbLoftOptions::closed() const
{
    return fieldsOf(m_imp).closed;
}

void KoDbLoftOptions::setClosed(bool value)
{
    if (m_imp)
        m_imp->closed = value;
}

bool KoDbLoftOptions::ruled() const
{
    return fieldsOf(m_imp).ruled;
}

void KoDbLoftOptions::setRuled(bool value)
{
    if (m_imp)
        m_imp->ruled = value;
}

bool KoDbLoftOptions::virtualGuide() const
{
    return fieldsOf(m_imp).virtualGuide;
}

void KoDbLoftOptions::setVirtualGuide(bool value)
{
    if (m_imp)
        m_imp->virtualGuide = value;
}

KoDbLoftOptions::NormalOption KoDbLoftOptions::normal() const
{
    return fieldsOf(m_imp).normal;
}

void KoDbLoftOptions::setNormal(NormalOption option)
{
    if (m_imp)
        m_imp->normal = option;
}

KoDbLoftOptions::KoDbLoftOptions() : m_imp(new (std::nothrow) KoDbImpLoftOptions) {}

KoDbLoftOptions::KoDbLoftOptions(const KoDbLoftOptions& other) : KoDbLoftOptions()
{
    *this = other;
}

KoDbLoftOptions::~KoDbLoftOptions()
{
    delete m_imp;
}

KoDbLoftOptions& KoDbLoftOptions::operator=(const KoDbLoftOptions& other)
{
    if (m_imp && other.m_imp)
        *m_imp = *other.m_imp;
    return *this;
}

Tarn::ErrorStatus KoDbLoftOptions::setSysvarsFromOptions()
{
    KoDbDatabase* database = workingDatabase();
    if (!database)
        return Tarn::eGeneralModelingFailure;
    const KoDbImpLoftOptions& fields = fieldsOf(m_imp);
    const auto param = static_cast<std::int16_t>(
        (fields.noTwist ? kParamNoTwist : 0) | (fields.alignDirection ? kParamAlignDirection : 0) |
        (fields.simplify ? kParamSimplify : 0) | (fields.closed ? kParamClosed : 0));
    std::uint8_t normals = 0;
    if (!fields.ruled)
        normals = fields.normal >= kNoNormal && fields.normal <= kUseDraftAngles
                      ? static_cast<std::uint8_t>(fields.normal + 1)
                      : std::uint8_t{1};
    if (const Tarn::ErrorStatus status = database->setLoftParam(param); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = database->setLoftNormals(normals); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = database->setLoftAng1(fields.draftStart); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = database->setLoftAng2(fields.draftEnd); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = database->setLoftMag1(fields.draftStartMag); status != Tarn::eOk)
        return status;
    return database->setLoftMag2(fields.draftEndMag);
}

Tarn::ErrorStatus KoDbLoftOptions::setOptionsFromSysvars()
{
    const KoDbDatabase* database = workingDatabase();
    if (!database)
        return Tarn::eGeneralModelingFailure;
    if (!m_imp)
        return Tarn::eOk;
    const std::int16_t param = database->loftParam();
    m_imp->noTwist = (param & kParamNoTwist) != 0;
    m_imp->alignDirection = (param & kParamAlignDirection) != 0;
    m_imp->simplify = (param & kParamSimplify) != 0;
    m_imp->closed = (param & kParamClosed) != 0;
    m_imp->arcLengthParam = (param & kParamArcLength) != 0;
    const int normals = database->loftNormals();
    m_imp->ruled = normals == 0;
    m_imp->normal = normals >= 2 && normals <= 6 ? static_cast<NormalOption>(normals - 1) : kNoNormal;
    m_imp->draftStart = database->loftAng1();
    m_imp->draftEnd = database->loftAng2();
    m_imp->draftStartMag = database->loftMag1();
    m_imp->draftEndMag = database->loftMag2();
    (void)m_imp->checkOptions(true);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLoftOptions::checkOptions(bool displayErrorMessages)
{
    return m_imp ? m_imp->checkOptions(displayErrorMessages) : Tarn::eOk;
}

// Revolve options

namespace {

constexpr std::int16_t kRevolveDraftGroup = 43;
constexpr std::int16_t kRevolveSecondGroup = 44;
constexpr std::int16_t kRevolveThirdGroup = 45;
constexpr std::int16_t kRevolveTwistGroup = 46;
constexpr std::int16_t kRevolveFirstFlagGroup = 290;
constexpr std::int16_t kRevolveCloseGroup = 291;

} // namespace

KoDbImpRevolveOptions::~KoDbImpRevolveOptions()
{
    delete snapshotProfile;
}

KoDbImpRevolveOptions& KoDbImpRevolveOptions::operator=(const KoDbImpRevolveOptions& other)
{
    if (this == &other)
        return *this;
    draftAngle = other.draftAngle;
    secondReal = other.secondReal;
    thirdReal = other.thirdReal;
    twistAngle = other.twistAngle;
    firstFlag = other.firstFlag;
    closeToAxis = other.closeToAxis;
    furtherVector = other.furtherVector;
    takeSnapshot(other.snapshotProfile, other.snapshotAxisPoint, other.snapshotAxisVector, other.snapshotAngle);
    return *this;
}

void KoDbImpRevolveOptions::takeSnapshot(const KoDbEntity* profile, const KoGePoint3d& axisPoint,
                                         const KoGeVector3d& axisVector, double angle)
{
    KoDbEntity* copy = cloneOf(profile);
    delete snapshotProfile;
    snapshotProfile = copy;
    snapshotAxisPoint = axisPoint;
    snapshotAxisVector = axisVector;
    snapshotAngle = angle;
}

void KoDbImpRevolveOptions::restoreSnapshot(KoDbEntity*& profile, KoGePoint3d& axisPoint, KoGeVector3d& axisVector,
                                            double& angle)
{
    delete profile;
    profile = snapshotProfile;
    snapshotProfile = nullptr;
    axisPoint = snapshotAxisPoint;
    axisVector = snapshotAxisVector;
    angle = snapshotAngle;
}

Tarn::ErrorStatus KoDbImpRevolveOptions::transformSnapshotBy(const KoGeMatrix3d& transform)
{
    const Tarn::ErrorStatus status = snapshotProfile ? snapshotProfile->transformBy(transform) : Tarn::eOk;
    snapshotAxisPoint.transformBy(transform);
    snapshotAxisVector.transformBy(transform);
    return status;
}

Tarn::ErrorStatus KoDbImpRevolveOptions::zsfIn(KoDbZsfFiler* filer)
{
    for (double* value : {&draftAngle, &secondReal, &thirdReal, &twistAngle})
        (void)filer->readDouble(value);
    (void)filer->readBool(&firstFlag);
    (void)filer->readBool(&closeToAxis);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImpRevolveOptions::zsfOut(KoDbZsfFiler* filer) const
{
    for (const double value : {draftAngle, secondReal, thirdReal, twistAngle})
        (void)filer->writeDouble(value);
    (void)filer->writeBool(firstFlag);
    (void)filer->writeBool(closeToAxis);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImpRevolveOptions::ztxInItem(const resbuf& item)
{
    switch (item.restype) {
    case kRevolveDraftGroup: draftAngle = item.resval.rreal; break;
    case kRevolveSecondGroup: secondReal = item.resval.rreal; break;
    case kRevolveThirdGroup: thirdReal = item.resval.rreal; break;
    case kRevolveTwistGroup: twistAngle = item.resval.rreal; break;
    case kRevolveFirstFlagGroup: firstFlag = truthOf(item); break;
    case kRevolveCloseGroup: closeToAxis = truthOf(item); break;
    default: return Tarn::eInvalidZtxCode;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpRevolveOptions::ztxOut(KoDbZtxFiler* filer) const
{
    (void)filer->writeDouble(kRevolveDraftGroup, draftAngle);
    (void)filer->writeDouble(kRevolveSecondGroup, secondReal);
    (void)filer->writeDouble(kRevolveThirdGroup, thirdReal);
    (void)filer->writeDouble(kRevolveTwistGroup, twistAngle);
    (void)filer->writeBool(kRevolveFirstFlagGroup, firstFlag);
    (void)filer->writeBool(kRevolveCloseGroup, closeToAxis);
    return filer->filerStatus();
}

KoDbRevolveOptions::KoDbRevolveOptions() : m_imp(new (std::nothrow) KoDbImpRevolveOptions) {}

KoDbRevolveOptions::KoDbRevolveOptions(const KoDbRevolveOptions& other) : KoDbRevolveOptions()
{
    *this = other;
}

KoDbRevolveOptions::~KoDbRevolveOptions()
{
    delete m_imp;
}

KoDbRevolveOptions& KoDbRevolveOptions::operator=(const KoDbRevolveOptions& other)
{
    if (m_imp && other.m_imp)
        *m_imp = *other.m_imp;
    return *this;
}

namespace {
const KoDbImpRevolveOptions& fieldsOf(const KoDbImpRevolveOptions* imp)
{
    static const KoDbImpRevolveOptions defaults;
    return imp ? *imp : defaults;
}
} // namespace

double KoDbRevolveOptions::draftAngle() const
{
    return fieldsOf(m_imp).draftAngle;
}

void KoDbRevolveOptions::setDraftAngle(double angle)
{
    if (m_imp)
        m_imp->draftAngle = angle;
}

double KoDbRevolveOptions::twistAngle() const
{
    return fieldsOf(m_imp).twistAngle;
}

void KoDbRevolveOptions::setTwistAngle(double angle)
{
    if (m_imp)
        m_imp->twistAngle = angle;
}

bool KoDbRevolveOptions::closeToAxis() const
{
    return fieldsOf(m_imp).closeToAxis;
}

void KoDbRevolveOptions::setCloseToAxis(bool value)
{
    if (m_imp)
        m_imp->closeToAxis = value;
}

// The helpers of the revolve operations

namespace {

KoGeVector3d unit(KoGeVector3d vector)
{
    return vector.normalize();
}

} // namespace

Tarn::ErrorStatus kodb::rotateProfileToStartAngle(KoDbEntity* profile, const KoGePoint3d& axisPoint,
                                                  const KoGeVector3d& axisVector, double startAngle,
                                                  KoGeMatrix3d& transform)
{
    if (startAngle == 0.0) {
        transform = KoGeMatrix3d();
        return Tarn::eOk;
    }
    transform = KoGeMatrix3d::rotation(startAngle, axisVector, axisPoint);
    if (profile)
        (void)profile->transformBy(transform);
    return Tarn::eOk;
}

KoGePoint3d kodb::axisFootOfProfile(const KoDbEntity* profile, const KoGePoint3d& axisPoint,
                                    const KoGeVector3d& axisVector)
{
    KoDbExtents extents;
    KoGePoint3d centre = axisPoint;
    if (profile && profile->getGeomExtents(extents) == Tarn::eOk) {
        const KoGePoint3d low = extents.minPoint();
        const KoGePoint3d high = extents.maxPoint();
        centre = KoGePoint3d((low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2);
    }
    return KoGeLine3d(axisPoint, axisVector).closestPointTo(centre);
}

Tarn::ErrorStatus kodb::mirroredIntersectionConfig(std::int32_t config, std::int32_t& mirrored)
{
    switch (config) {
    case 256: mirrored = 512; return Tarn::eOk;
    case 512: mirrored = 256; return Tarn::eOk;
    case 1024: mirrored = 2048; return Tarn::eOk;
    case 2048: mirrored = 1024; return Tarn::eOk;
    default: return Tarn::eInvalidInput;
    }
}

Tarn::ErrorStatus kodb::segmentAxisFrame(const KoGeLineSeg3d& segment, const KoGeLine3d& axis, KoGeMatrix3d& transform)
{
    const KoGeVector3d across = unit(segment.direction()).crossProduct(unit(axis.direction()));
    KoGePlane plane;
    if (across.length() > 0.25) {
        plane = KoGePlane(segment.midPoint(), across);
    } else {
        const KoGePoint3d start = segment.startPoint();
        const KoGePoint3d end = segment.endPoint();
        if (axis.isOn(start) && axis.isOn(end))
            return Tarn::eInvalidInput;
        const KoGePoint3d farther =
            start.distanceTo(axis.closestPointTo(start)) >= end.distanceTo(axis.closestPointTo(end)) ? start : end;
        plane = KoGePlane(start, end, axis.closestPointTo(farther));
    }
    const std::unique_ptr<KoGeCurve3d> projected(axis.orthoProject(plane));
    const auto* line = dynamic_cast<const KoGeLinearEnt3d*>(projected.get());
    if (!line)
        return Tarn::eInvalidInput;
    const KoGeVector3d along = unit(line->direction());
    const KoGeVector3d normal = plane.normal();
    transform.setCoordSystem(line->closestPointTo(plane.pointOnPlane()), along.crossProduct(normal), along, normal);
    return transform.invert();
}
