// The protocol of grips that an application adds to the entities of a class, and the grips of dynamic block
// references.

#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/entities/app_entity_grips.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/parametric/dynblocks/block_grip.h>
#include <kodb/parametric/dynblocks/block_ref_context.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/dynblocks/elements/graph_access.h"
#include "parametric/dynblocks/grips/app_entity_grips_imp.h"
#include "parametric/dynblocks/grips/grip_display.h"
#include "parametric/dynblocks/references/reference_imp.h"

#include <mutex>
#include <unordered_set>

KORX_NO_CONS_DEFINE_MEMBERS(KoDbAppEntityGrips, KoRxProtocolReactor)
KORX_CONS_DEFINE_MEMBERS(KoDbImpAppEntityGrips, KoDbAppEntityGrips)
KORX_CONS_DEFINE_MEMBERS(KoDbSBAppData, KoRxObject)

using namespace kodb::dynblocks;

KoDbAppEntityGrips::KoDbAppEntityGrips() = default;

KoDbAppEntityGrips::~KoDbAppEntityGrips() = default;

namespace {

// The records that live, by address. Thread rule: grips are made and dropped on the thread of the drawing, but the
// set is shared by every drawing, so it is locked.
std::mutex gRecordsLock;
std::unordered_set<const void*>& liveRecords()
{
    static std::unordered_set<const void*> records;
    return records;
}

void enterRecord(const void* record)
{
    const std::lock_guard<std::mutex> lock(gRecordsLock);
    liveRecords().insert(record);
}

} // namespace

KoDbSBAppData::KoDbSBAppData()
{
    enterRecord(this);
}

KoDbSBAppData::KoDbSBAppData(std::uint32_t gripNodeId, KoDbObjectId definitionId)
    : gripNode(gripNodeId), definition(definitionId)
{
    enterRecord(this);
}

KoDbSBAppData::~KoDbSBAppData()
{
    const std::lock_guard<std::mutex> lock(gRecordsLock);
    liveRecords().erase(this);
}

bool KoDbSBAppData::isLiveRecord(const void* address)
{
    const std::lock_guard<std::mutex> lock(gRecordsLock);
    return address && liveRecords().count(address) != 0;
}

Tarn::ErrorStatus kodbDynamicBlockGripInfo(KoDbGripData* grip, bool& first, bool& second)
{
    if (!grip || !KoDbSBAppData::isLiveRecord(grip->appData()))
        return Tarn::eNotThatKindOfClass;
    const auto* record = static_cast<const KoDbSBAppData*>(grip->appData());
    first = record->hostSetting;
    second = record->moveWholeReference;
    return Tarn::eOk;
}

KoDbImpAppEntityGrips::KoDbImpAppEntityGrips() = default;

KoDbImpAppEntityGrips::~KoDbImpAppEntityGrips() = default;

namespace {

// The grip flags of a dynamic block's grip; an annotative block's grips leave out the first.
constexpr std::uint32_t kDynamicGripFlags = 4;
constexpr std::uint32_t kPlainBlockGripFlag = 1;

// Opens a grip node of the context; eNullObjectPointer, the node closed, for a node that is no grip.
Tarn::ErrorStatus openGrip(const KoDbBlockRefContext& context, std::uint32_t nodeId, KoDb::OpenMode mode,
                           KoDbBlockGrip*& grip)
{
    KoDbObject* node = nullptr;
    const Tarn::ErrorStatus status = context.getNodeObject(nodeId, mode, node);
    if (status != Tarn::eOk)
        return status;
    grip = KoDbBlockGrip::cast(node);
    if (!grip) {
        closeResident(node);
        return Tarn::eNullObjectPointer;
    }
    return Tarn::eOk;
}

KoGeVector3d unitNormal(const KoDbBlockReference* reference)
{
    KoGeVector3d normal = reference->normal();
    return normal.isZeroLength() ? KoGeVector3d::kZAxis : normal.normalize();
}

} // namespace

Tarn::ErrorStatus KoDbImpAppEntityGrips::getGripPoints(KoArray<KoDbGripData*>& grips, double, std::int32_t,
                                                       const KoGeVector3d&, std::int32_t, KoDbEntity* entity)
{
    auto* reference = KoDbBlockReference::cast(entity);
    if (!reference)
        return Tarn::eInvalidInput;
    KoDbBlockRefContext context(reference, nullptr);
    // A dynamic block whose graph cannot be copied for want of memory fails the request; it is no plain block.
    if (const Tarn::ErrorStatus enhanced = context.imp()->enhancedStatus(false); enhanced != Tarn::eOk)
        return enhanced == Tarn::eOutOfMemory ? enhanced : Tarn::eInvalidInput;
    KoArray<std::uint32_t> nodes;
    Tarn::ErrorStatus status = context.getGripList(nodes);
    if (status != Tarn::eOk)
        return status;
    const KoDbObjectId definition = reference->blockTableRecord();
    const KoGeMatrix3d transform = reference->blockTransform();
    std::vector<std::unique_ptr<KoDbSBAppData>> issued;
    std::vector<KoDbGripData*> made;
    // A failure undoes what the call made: the records are freed and the caller's array keeps what it had.
    const auto undo = [&](Tarn::ErrorStatus failure) {
        for (KoDbGripData* data : made) {
            grips.remove(data);
            delete data;
        }
        return failure;
    };
    // A grip data in the caller's list must not outlive its record: the lists that hold the records have their room
    // first, and a throw on the way takes back every grip data handed over.
    made.reserve(static_cast<std::size_t>(nodes.length()));
    issued.reserve(static_cast<std::size_t>(nodes.length()));
    try {
        for (int i = 0; i < nodes.length(); ++i) {
            KoDbBlockGrip* grip = nullptr;
            status = openGrip(context, nodes[i], KoDb::kForRead, grip);
            if (status != Tarn::eOk)
                return undo(status);
            auto record = std::make_unique<KoDbSBAppData>(nodes[i], definition);
            record->reference = reference->objectId();
            record->hostSetting = true;
            record->normal = unitNormal(reference);
            KoDbBlockParameter::ParameterComponent component{};
            status = grip->getAssociatedParameterComponent(component);
            if (status != Tarn::eOk) {
                closeResident(grip);
                return undo(status);
            }
            record->component = static_cast<std::int32_t>(component);
            record->blockTransform = transform;
            record->blockPoint = grip->location();
            auto* data = new KoDbGripData(transform * record->blockPoint, record.get());
            data->setFlags(kDynamicGripFlags | kPlainBlockGripFlag);
            (void)grip->setGripDataCallbacks(data);
            closeResident(grip);
            if (!record->keep || !record->shown) {
                delete data;
                continue;
            }
            if (grips.append(data) < 0) {
                delete data;
                return undo(Tarn::eOutOfMemory);
            }
            made.push_back(data);
            issued.push_back(std::move(record));
        }
        if (!issued.empty()) {
            auto& kept = mIssued[reference->objectId()];
            kept.reserve(kept.size() + issued.size());
            for (auto& record : issued)
                kept.push_back(std::move(record));
        }
    } catch (...) {
        (void)undo(Tarn::eOutOfMemory);
        throw;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpAppEntityGrips::moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                                          std::int32_t, KoDbEntity* entity)
{
    auto* reference = KoDbBlockReference::cast(entity);
    if (!reference || appData.isEmpty())
        return Tarn::eInvalidInput;
    KoDbBlockRefContext context(reference, nullptr);
    if (!context.isEnhancedBlock(false))
        return Tarn::eInvalidInput;
    const KoGeVector3d normal = unitNormal(reference);
    // The grips move in the reference's plane only.
    const KoGeVector3d inPlane = offset - normal * offset.dotProduct(normal);
    bool refusedByProxy = false;
    for (int i = 0; i < appData.length(); ++i) {
        auto* record = static_cast<KoDbSBAppData*>(appData[i]);
        if (!record)
            return Tarn::eInvalidInput;
        KoDbBlockGrip* grip = nullptr;
        Tarn::ErrorStatus status = openGrip(context, record->gripNode, KoDb::kForWrite, grip);
        if (status != Tarn::eOk)
            return status;
        const KoGeMatrix3d& toWorld = record->blockTransform;
        KoGeMatrix3d toBlock;
        if (toWorld.inverse(toBlock) != Tarn::eOk) {
            closeResident(grip);
            return Tarn::eDegenerateGeometry;
        }
        const KoGePoint3d at = toWorld * record->blockPoint;
        if (record->moveWholeReference) {
            closeResident(grip);
            status = reference->transformBy(KoGeMatrix3d::translation(toWorld * (toBlock * inPlane)));
            if (status != Tarn::eOk)
                return status;
            continue;
        }
        const KoGePoint3d target = (record->useAlternateBase ? record->alternateBase : at) + inPlane;
        (void)grip->setUpdatedLocation(record->blockPoint + toBlock * (target - at));
        closeResident(grip);
        status = context.makeNodeActive(record->gripNode);
        if (status != Tarn::eOk)
            return status;
        if (context.evaluateActiveNode() == Tarn::eNotAllowedForThisProxy)
            refusedByProxy = true;
        if (!record->dimensionData.empty() && openGrip(context, record->gripNode, KoDb::kForRead, grip) == Tarn::eOk) {
            (void)updateGripDimensions(record, grip, reference);
            closeResident(grip);
        }
    }
    return refusedByProxy ? Tarn::eNotAllowedForThisProxy : Tarn::eOk;
}

void KoDbImpAppEntityGrips::gripStatus(std::int32_t status, KoDbEntity* entity)
{
    if (!entity)
        return;
    const auto found = mIssued.find(entity->objectId());
    if (found == mIssued.end())
        return;
    if (status == 1)
        mIssued.erase(found);
    else if (status == 2)
        for (auto& record : found->second)
            record->dimensionData.clear();
}

std::size_t KoDbImpAppEntityGrips::issuedFor(KoDbObjectId referenceId) const
{
    const auto found = mIssued.find(referenceId);
    return found == mIssued.end() ? 0 : found->second.size();
}
