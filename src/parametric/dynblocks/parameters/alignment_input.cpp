// The input point of a block reference that aligns with the geometry under the cursor, and the memory of the
// last alignment that keeps the sense of its direction from one input point to the next.

#include <kodb/blocks/records/block_services.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/alignment.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/open.h>
#include <kodb/parametric/dynblocks/angular_parameters.h>

#include "database/core/database_imp.h"
#include "entities/polylines/lightweight/polyline_services.h"

namespace kodb::dynblocks {

namespace {

// The last full alignment, kept between input points. The marker outlives the calls that clear the rest.
struct AlignmentMemory
{
    KoDbObjectId reference;
    KoDbObjectId entity;
    std::int64_t marker = 0;
    bool reversed = false;
    KoGeVector3d direction;
    bool directionValid = false;
};

AlignmentMemory& memory()
{
    // Thread rule: the caller's thread; input points are asked one at a time, and the memory is not guarded.
    static AlignmentMemory remembered;
    return remembered;
}

// The two effects of each call that take place whichever way it ends: the memory forgets the reference, the
// entity and the reversal unless the call aligned anew, and the direction may be handed out only after a call
// that aligned.
class EndOfCall
{
public:
    EndOfCall() = default;
    EndOfCall(const EndOfCall&) = delete;
    EndOfCall& operator=(const EndOfCall&) = delete;
    ~EndOfCall()
    {
        AlignmentMemory& remembered = memory();
        if (mClear) {
            remembered.reference = KoDbObjectId::kNull;
            remembered.entity = KoDbObjectId::kNull;
            remembered.reversed = false;
        }
        remembered.directionValid = mAligned;
        if (mAligned)
            remembered.direction = mDirection;
    }

    void keepMemory() { mClear = false; }
    void aligned(const KoGeVector3d& direction)
    {
        mAligned = true;
        mDirection = direction;
    }

private:
    bool mClear = true;
    bool mAligned = false;
    KoGeVector3d mDirection;
};

constexpr std::int32_t kAskRememberedDirection = 0x80000;

bool inPlane(const KoGeVector3d& direction, const KoGeVector3d& normal)
{
    const double lean = direction.dotProduct(normal);
    return lean > -1e-6 && lean < 1e-6;
}

// While a drawing works in its paper space itself, only what lies in that space may be aligned with, and never
// the reference itself.
bool paperSpaceFilter(const KoDbObjectId& referenceId, const KoArray<KoDbObjectId>& candidates)
{
    if (referenceId.isNull() && candidates.isEmpty())
        return false;
    const KoDbDatabase* database = referenceId.isNull() ? candidates.first().database() : referenceId.database();
    if (!database || database->tilemode())
        return false;
    const KoDbObjectId paper = KoDbImpDatabase::of(database)->paperSpaceId();
    return !paper.isNull() && database->currentSpaceId() == paper;
}

struct Found
{
    KoGePoint3d point;
    KoGeVector3d direction;
    KoDbObjectId entity;
};

// Asks each candidate for its alignment at a point and keeps the nearest one in the plane of the normal; the
// first of equally near ones wins. eNotImplementedYet when none answers.
Tarn::ErrorStatus searchCandidates(const KoDbObjectId& referenceId, const KoArray<KoArray<KoDbObjectId>>& paths,
                                   const KoArray<KoDbObjectId>& candidates, const KoGePoint3d& point,
                                   const KoGeVector3d& normal, Found& found)
{
    const bool paperOnly = paperSpaceFilter(referenceId, candidates);
    double best = 1e100;
    bool any = false;
    for (int i = 0; i < candidates.logicalLength(); ++i) {
        const KoDbObjectId& id = candidates[i];
        if (id.isNull())
            continue;
        if (paperOnly && (id == referenceId || !isInPaperSpaceBlock(id)))
            continue;
        KoDbEntity* entity = nullptr;
        const Tarn::ErrorStatus opened = kodbOpenKoDbEntity(entity, id, KoDb::kForRead);
        if (opened == Tarn::eWasOpenForWrite)
            return Tarn::eSelfReference;
        if (opened != Tarn::eOk)
            continue;
        KoGePoint3d at;
        KoGeVector3d along;
        auto* protocol = KoDbAlignment::cast(entity->queryX(KoDbAlignment::desc()));
        const bool answered =
            protocol && protocol->getAlignmentPoint(entity, paths, point, normal, at, along) == Tarn::eOk;
        (void)entity->close();
        if (!answered || !inPlane(along, normal))
            continue;
        const double distance = at.distanceTo(point);
        if (distance < best) {
            best = distance;
            found = {at, along, id};
            any = true;
        }
    }
    if (!any)
        return Tarn::eNotImplementedYet;
    return found.entity == referenceId ? Tarn::eSelfReference : Tarn::eOk;
}

// The graphics marker that the host gave with an entity: that of its first place among the candidates; 0 when
// the lists do not match or the entity is not among them.
std::int64_t findEntityMarker(const KoArray<KoDbObjectId>& ids, const KoArray<std::int64_t>& markers,
                              const KoDbObjectId& id)
{
    if (ids.logicalLength() != markers.logicalLength())
        return 0;
    for (int i = 0; i < ids.logicalLength(); ++i)
        if (ids[i] == id)
            return markers[i];
    return 0;
}

// Brings the memory up to date after a full alignment. The side is judged afresh on a new reference or entity,
// and on a block reference whatever changed; on another entity a new marker alone keeps the sense.
void updateAlignmentMemory(EndOfCall& guard, const KoDbObjectId& referenceId, const KoDbObjectId& entityId,
                           std::int64_t marker, bool behind)
{
    guard.keepMemory();
    AlignmentMemory& remembered = memory();
    if (referenceId == remembered.reference && entityId == remembered.entity && marker == remembered.marker)
        return;
    KoDbBlockReference* reference = nullptr;
    const bool isReference = kodbOpenKoDbObject(reference, entityId, KoDb::kForRead) == Tarn::eOk;
    if (isReference || referenceId != remembered.reference || entityId != remembered.entity)
        remembered.reversed = behind;
    remembered.marker = marker;
    remembered.reference = referenceId;
    remembered.entity = entityId;
    if (isReference)
        (void)reference->close();
}

} // namespace

} // namespace kodb::dynblocks

using namespace kodb::dynblocks;

Tarn::ErrorStatus kodbAlignmentInputPoint(const KoDbObjectId& referenceId, bool pointComputed, std::int32_t flags,
                                          const KoGePoint3d&, const KoGePoint3d& inputPoint, const KoGePoint3d&,
                                          const KoGePoint3d&, const KoGePoint3d&, KoDb::OsnapMask,
                                          const KoArray<KoDbCustomOsnapMode*>&, KoDb::OsnapMask osnapOverrides,
                                          const KoArray<KoDbCustomOsnapMode*>&, const KoArray<KoDbObjectId>& candidates,
                                          const KoArray<KoArray<KoDbObjectId>>& paths,
                                          const KoArray<std::int64_t>& markers, const KoArray<KoGeCurve3d*>& curves,
                                          const KoGePoint3d& computedPoint, const KoGeVector3d& normal,
                                          KoGePoint3d& resultPoint, KoGeVector3d& resultDirection)
{
    EndOfCall guard;
    AlignmentMemory& remembered = memory();
    if (!pointComputed) {
        const bool nothingToGo = candidates.isEmpty() && curves.isEmpty() && !remembered.entity.isNull();
        return nothingToGo ? Tarn::eInvalidInput : Tarn::eAmbiguousInput;
    }
    resultPoint = computedPoint;
    if (flags & kAskRememberedDirection) {
        if (!remembered.directionValid)
            return Tarn::eAmbiguousInput;
        resultDirection = remembered.direction;
        return Tarn::eOk;
    }
    // While the entity of the last alignment is among the candidates, only it is asked.
    KoArray<KoDbObjectId> narrowed;
    const bool narrow = !remembered.entity.isNull() && candidates.contains(remembered.entity);
    if (narrow)
        narrowed.append(remembered.entity);
    const KoArray<KoDbObjectId>& asked = narrow ? narrowed : candidates;

    Found found;
    KoGePoint3d refinementPoint;
    bool onSegment = false;
    bool taken = false;
    if (osnapOverrides == 0) {
        const Tarn::ErrorStatus status = searchCandidates(referenceId, paths, asked, inputPoint, normal, found);
        if (status == Tarn::eSelfReference)
            return status;
        if (status == Tarn::eOk && !found.direction.isZeroLength() && (found.point - computedPoint).isZeroLength()) {
            refinementPoint = inputPoint;
            taken = true;
        }
    }
    if (!taken) {
        found = Found{};
        if (searchCandidates(referenceId, paths, asked, computedPoint, normal, found) != Tarn::eOk ||
            found.direction.isZeroLength())
            return Tarn::eAmbiguousInput;
        refinementPoint = computedPoint;
        onSegment = true;
    }

    std::int64_t marker = findEntityMarker(candidates, markers, found.entity);
    if (marker != 0) {
        KoGePoint3d point;
        KoGeVector3d direction;
        if (kodb::polylines::alignToPlineSegments(found.entity, remembered.marker, marker, normal, refinementPoint,
                                                  onSegment, point, direction)) {
            found.point = point;
            found.direction = direction;
        } else {
            marker = 0;
        }
    }
    if (narrow)
        resultPoint = found.point;

    const bool behind = (resultPoint - inputPoint).dotProduct(found.direction) < 0.0;
    updateAlignmentMemory(guard, referenceId, found.entity, marker, behind);
    KoGeVector3d direction = found.direction;
    if (remembered.reversed)
        direction = -direction;
    resultDirection = direction;
    guard.aligned(direction);
    return Tarn::eOk;
}
