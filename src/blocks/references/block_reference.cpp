// The block reference: construction, placement, the block transform and the upkeep of the block's list of
// references.

#include <kodb/blocks/records/block_content.h>
#include <kodb/blocks/records/block_markers.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/geometry/legacy/flagmat.h>
#include <kodb/geometry/legacy/matrix_stack.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/objects/scales/paper_orientation.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "blocks/records/entity_lists/space_iterator.h"
#include "blocks/references/attribute_walk.h"
#include "blocks/references/block_reference_imp.h"
#include "database/ids/reference_check.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

// The class is registered as a child of KoDbEntity and goes by the name INSERT in drawing
// exchange.
KORX_CONS_DEFINE_MEMBERS(KoDbBlockReference, KoDbEntity, .drawingVersion = KoDb::kZsfR12, .ztxName = u"INSERT",
                         .appName = u"Plexibase Classes")

namespace kodb::references {

// Reaches the block for reading and holds it for the lifetime of the access. A null id or a failed
// access leaves block() null and the reason in status(), so callers test block() before they use
// it.
BlockAccess::BlockAccess(KoDbObjectId blockId)
{
    if (blockId.isNull()) {
        mStatus = Tarn::eNullObjectId;
        return;
    }
    KoDbObject* object = nullptr;
    mStatus = accessKoDbObjectForRead(object, blockId, KoDbBlockTableRecord::desc(), mOpened, true);
    if (mStatus == Tarn::eOk)
        mBlock = static_cast<KoDbBlockTableRecord*>(object);
}

BlockAccess::~BlockAccess()
{
    // Only a block that this access opened itself is closed; one that was already open stays open
    // for whoever holds it. A destructor has no status to return, so a failed close is fatal.
    if (mOpened && mBlock && mBlock->close() != Tarn::eOk)
        KODB_FATAL(u"Failed KoDbObject::close()");
}

namespace {

// The blocks being walked through references on this thread, innermost last. Nesting is shallow, so a plain
// search is enough. Thread rule: each thread's own.
thread_local std::vector<KoDbObjectId> gBlocksInWalk;

} // namespace

// Enters the block unless the thread is already kMaxNesting deep or is inside that same block. If
// A holds a reference to B and B one to A, the list reads A, B when A comes up again, and that
// guard does not enter.
NestingGuard::NestingGuard(KoDbObjectId blockId) : mBlock(blockId)
{
    if (gBlocksInWalk.size() >= kMaxNesting ||
        std::find(gBlocksInWalk.begin(), gBlocksInWalk.end(), blockId) != gBlocksInWalk.end())
        return;
    gBlocksInWalk.push_back(blockId);
    // Set only after the push has succeeded, so the destructor takes off exactly what was put on.
    mEntered = true;
}

// Takes off the last entry without looking at it, which is right only while guards end in the
// reverse order of their making. Keep them as local variables.
NestingGuard::~NestingGuard()
{
    if (mEntered)
        gBlocksInWalk.pop_back();
}

// Collects the ids first, so that a caller can open and close the entities without a live iterator
// on the block. A null block gives an empty list. The failure is written only when the iterator
// cannot be made, so the caller must set it to eOk beforehand to tell an empty block from a failed
// walk.
std::vector<KoDbObjectId> blockEntityIds(const KoDbBlockTableRecord* block, Tarn::ErrorStatus* failure)
{
    std::vector<KoDbObjectId> ids;
    if (!block)
        return ids;
    KoDbBlockTableRecordIterator* made = nullptr;
    if (const Tarn::ErrorStatus status = block->newIterator(made, true, true); status != Tarn::eOk) {
        if (failure)
            *failure = status;
        return ids;
    }
    // Freed also when the list runs out of memory and the shortage goes on.
    const std::unique_ptr<KoDbBlockTableRecordIterator> walk(made);
    for (; !walk->done(); walk->step(true, true)) {
        KoDbObjectId id;
        // An entry whose id cannot be had, or is null, is skipped and the walk goes on.
        if (walk->getEntityId(id) == Tarn::eOk && !id.isNull())
            ids.push_back(id);
    }
    return ids;
}

} // namespace kodb::references

// The implementation

KoDbImpBlockReference::KoDbImpBlockReference(KoDbBlockReference* reference)
    : KoDbImpComplexHeader(reference), mAttributes(reference)
{
    // Without attributes a reference has no sequence end; the first attribute brings one.
    setNoSequenceEnd();
}

void KoDbBlockReference::recvPropagateModify(const KoDbObject* subObject)
{
    referenceImp()->propagateModify(subObject);
}

// The cast gives null for a null object and for anything that is not an entity, so both are
// refused before the attribute test.
bool KoDbImpBlockReference::isValidSubEntity(const KoDbObject* object) const
{
    const auto* entity = KoDbEntity::cast(object);
    return entity && kodb::space::isAttributeEntity(entity);
}

// Keeps the stored normal at unit length, which the transforms rely on: (0, 0, 5) is stored as (0,
// 0, 1). A length that is zero, infinite or not a number gives the Z axis, since a division by it
// would spoil every later matrix.
void KoDbImpBlockReference::storeNormal(const KoGeVector3d& normal)
{
    const double length = normal.length();
    mNormal = length > 0.0 && std::isfinite(length) ? normal / length : KoGeVector3d::kZAxis;
}

// The position is kept in the coordinates of the plane that the normal defines, so the world point
// depends on both. Changing the normal alone would move the reference.
KoGePoint3d KoDbImpBlockReference::worldPosition() const
{
    return KoGeMatrix3d::planeToWorld(mNormal) * placement().positionInEcs;
}

// The reverse of worldPosition(). It uses the normal as it is now, so a new normal has to be
// stored before the point.
void KoDbImpBlockReference::storeWorldPosition(const KoGePoint3d& point)
{
    placement().positionInEcs = KoGeMatrix3d::worldToPlane(mNormal) * point;
}

// A zero factor is refused because it would flatten the block and leave a transform without an
// inverse. The uniform rule needs the block: with uniform scaling (2, 2, 3) is refused and (2, 2,
// 2) taken. If the block cannot be reached, only the test for zero applies.
Tarn::ErrorStatus KoDbImpBlockReference::checkScale(const KoGeScale3d& scale) const
{
    if (scale.sx == 0.0 || scale.sy == 0.0 || scale.sz == 0.0)
        return Tarn::eInvalidInput;
    kodb::references::BlockAccess access(mBlock);
    if (access.block() && access.block()->blockScaling() == KoDbBlockTableRecord::kUniform && !scale.isProportional())
        return Tarn::eCannotScaleNonUniformly;
    return Tarn::eOk;
}

// Without a reachable block the world origin stands in, so the block transform is then simply the
// placement.
KoGePoint3d KoDbImpBlockReference::blockOrigin() const
{
    kodb::references::BlockAccess access(mBlock);
    return access.block() ? access.block()->origin() : KoGePoint3d::kOrigin;
}

// Builds the matrix so that a block point is scaled first, then set on the axes of the plane,
// turned about the normal and moved last. With the normal along Z, x along world X, scale 2, a
// quarter turn and position (10, 0, 0), the point (1, 0, 0) goes to (2, 0, 0), (0, 2, 0) and then
// (10, 2, 0).
KoGeMatrix3d KoDbImpBlockReference::transformWithoutOrigin() const
{
    const KoGeVector3d x = mNormal.perpVector();
    const KoGeVector3d y = mNormal.crossProduct(x);
    KoGeMatrix3d matrix;
    matrix.setCoordSystem(KoGePoint3d::kOrigin, x, y, mNormal);
    KoGeMatrix3d scale;
    const KoDbBlockPlacement& current = placement();
    current.scale.getMatrix(scale);
    // Multiplied on the right, the scale acts along the block's own axes; the rotation below goes
    // on the left because it turns about the normal in world space.
    matrix.postMultBy(scale);
    matrix.preMultBy(KoGeMatrix3d::rotation(current.rotation, mNormal));
    // The placement in use is found once: for a reference with an extension dictionary that is a look-up of its
    // annotation scales.
    matrix.setTranslation((KoGeMatrix3d::planeToWorld(mNormal) * current.positionInEcs).asVector());
    return matrix;
}

// The block's origin is taken off before anything else, so that this point of the block lands on
// the reference's position. With origin (1, 0, 0), no turn, unit scale and position (5, 0, 0), the
// block point (1, 0, 0) lands at (5, 0, 0).
KoGeMatrix3d KoDbImpBlockReference::blockTransform() const
{
    KoGeMatrix3d matrix = transformWithoutOrigin();
    const KoGePoint3d origin = blockOrigin();
    if (origin != KoGePoint3d::kOrigin)
        matrix.postMultBy(KoGeMatrix3d::translation(-origin.asVector()));
    return matrix;
}

// Builds the placement as a legacy matrix from its parts rather than from blockTransform(). It
// returns false, with the matrix untouched, when there is no matrix to fill or when the block is
// null, erased or out of reach.
bool KoDbImpBlockReference::getBlockRefXform(flagmat* matrix) const
{
    if (!matrix || mBlock.isNull() || mBlock.isErased())
        return false;
    kodb::references::BlockAccess access(mBlock);
    if (!access.block())
        return false;
    const KoGePoint3d origin = access.block()->origin();
    flagmat ecs;
    const double normal[3] = {mNormal.x, mNormal.y, mNormal.z};
    (void)atwt(&ecs, normal);
    const KoDbBlockPlacement& current = placement();
    double scale[3] = {current.scale.sx, current.scale.sy, current.scale.sz};
    // A zero Z factor counts as 1 in this matrix only; the stored scale stays as it is.
    if (scale[2] == 0.0)
        scale[2] = 1.0;
    // Exact comparison is enough here: a scale that is merely close to 1 is passed on as a real
    // scale.
    const bool unit = scale[0] == 1.0 && scale[1] == 1.0 && scale[2] == 1.0;
    const double c = std::cos(current.rotation);
    const double s = std::sin(current.rotation);
    // The rows are the turned x and y axes within the plane. A quarter turn has c = 0 and s = 1,
    // which gives (0, 1, 0) and (-1, 0, 0).
    const double axes[2][3] = {{c, s, 0.0}, {-s, c, 0.0}};
    const double base[3] = {origin.x, origin.y, origin.z};
    const double at[3] = {current.positionInEcs.x, current.positionInEcs.y, current.positionInEcs.z};
    flagmat placed;
    (void)mp_new_mat_guts(base, at, unit ? nullptr : scale, axes, nullptr, &placed);
    // The placement within the plane first, then the plane into the world.
    (void)matxmat(matrix, &placed, &ecs);
    (void)setFlagsNonOrtho(matrix);
    return true;
}

// Takes a matrix apart into normal, scale, rotation and position, the reverse of blockTransform().
// Every refusal comes before the first store, so a refused matrix leaves the placement and the
// normal unchanged.
Tarn::ErrorStatus KoDbImpBlockReference::storeBlockTransform(const KoGeMatrix3d& transform)
{
    if (!transform.isScaledOrtho())
        return Tarn::eInvalidInput;
    KoGeMatrix3d m = transform;
    const KoGePoint3d origin = blockOrigin();
    // blockTransform() ends with a shift by minus the origin on the right; the opposite shift on
    // the same side cancels it and leaves the plain placement.
    if (origin != KoGePoint3d::kOrigin)
        m.postMultBy(KoGeMatrix3d::translation(origin.asVector()));
    KoGeScale3d scale;
    // This also takes the scale out of m, so the axes read below carry the turn alone.
    scale.removeScale(m);
    if (scale.sx == 0.0 || scale.sy == 0.0 || scale.sz == 0.0)
        return Tarn::eInvalidInput;
    KoGePoint3d at;
    KoGeVector3d x, y, z;
    m.getCoordSystem(at, x, y, z);
    storeNormal(z);
    const KoGeVector3d p = mNormal.perpVector();
    // Both vectors are of unit length, so this is the cosine of the rotation, measured from the
    // same perpendicular that transformWithoutOrigin() starts from. Rounding can push it just past
    // 1 or -1, where acos has no answer, so the ends are handled apart: 1 and above keeps the
    // angle 0, -1 and below gives pi.
    const double d = p.dotProduct(x.normal());
    double angle = 0.0;
    if (d <= -1.0)
        angle = std::numbers::pi;
    else if (d < 1.0) {
        angle = std::acos(d);
        // acos only reaches from 0 to pi, and the cross product tells to which side x lies. With
        // normal Z, p = (1, 0, 0) and x = (0, -1, 0), acos gives pi/2 but the cross product points
        // along -Z, so the angle becomes 3 pi/2.
        if (p.crossProduct(x).dotProduct(mNormal) < 0.0)
            angle = 2.0 * std::numbers::pi - angle;
    }
    KoDbBlockPlacement& current = placement();
    current.scale = scale;
    current.rotation = fixangle(angle);
    // Has to follow storeNormal(), because the point is turned into the plane of the new normal.
    storeWorldPosition(at);
    return Tarn::eOk;
}

// Every placement is carried from the same normal; each one ends with the same carried normal.
Tarn::ErrorStatus KoDbImpBlockReference::applyTransform(const KoGeMatrix3d& transform)
{
    // The reference's own placement comes first, followed by the ones kept per annotation scale.
    // All of them have to be carried, or the reference would jump when another scale comes into
    // use.
    std::vector<KoDbBlockPlacement*> placements{&mPlacement};
    // A reference with neither a context manager nor an extension dictionary skips the look-up.
    if (mContextManager || !reference()->extensionDictionary().isNull())
        if (const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(reference()))
            if (KoDbContextDataSubManager* scales =
                    pe->getContextDataSubManager(reference(), u"KODB_ANNOTATIONSCALES", false, false))
                for (int i = 0; i < scales->numContexts(false); ++i)
                    if (auto* data = KoDbBlkRefObjectContextData::cast(scales->getContextData(i, false)))
                        placements.push_back(&data->changePlacement());
    // storeBlockTransform() overwrites the normal. Without this copy the second placement would be
    // read with a normal that has already been carried, and so be carried from the wrong plane.
    const KoGeVector3d normal = mNormal;
    Tarn::ErrorStatus status = Tarn::eOk;
    for (KoDbBlockPlacement* placement : placements) {
        mNormal = normal;
        // Makes placement() answer with this entry, so that the read and the store on the next
        // line both work on it.
        mPlacementInUse = placement;
        const Tarn::ErrorStatus placed = storeBlockTransform(transform * blockTransform());
        // A refusal is remembered but does not stop the loop; the remaining placements are still
        // carried.
        if (placed != Tarn::eOk)
            status = placed;
    }
    mPlacementInUse = nullptr;
    return status;
}

// The spacings follow the matrix: each new spacing is the old cell step carried by the matrix, measured along
// the new axis of the cells, so that every cell lands where the matrix takes it.
Tarn::ErrorStatus KoDbImpMInsertBlock::applyTransform(const KoGeMatrix3d& transform)
{
    // Both steps must be taken before the placement changes, since cellOffset() reads the
    // rotation, normal and spacings in use.
    const KoGeVector3d columnStep = transform * cellOffset(1, 0);
    const KoGeVector3d rowStep = transform * cellOffset(0, 1);
    const Tarn::ErrorStatus status = KoDbImpBlockReference::applyTransform(transform);
    // When the placement is refused the spacings stay as they were, so cells and placement still
    // match.
    if (status != Tarn::eOk)
        return status;
    // Built from the new rotation and normal, so the axes are those of the cells after the change.
    const KoGeMatrix3d turn =
        KoGeMatrix3d::rotation(placement().rotation, normal()) * KoGeMatrix3d::planeToWorld(normal());
    // With a column spacing of 10, doubling everything makes the step (20, 0, 0) and the spacing
    // 20. A quarter turn makes the step (0, 10, 0), but the new axis is (0, 1, 0) too, so the
    // spacing stays 10.
    columnSpacing = columnStep.dotProduct(turn * KoGeVector3d::kXAxis);
    rowSpacing = rowStep.dotProduct(turn * KoGeVector3d::kYAxis);
    return Tarn::eOk;
}

// "No sequence end" is a state of its own, different from a null id. Turning attributes on
// replaces that state with a null id, while a sequence end that is already there keeps its id.
// Turning them off drops it.
void KoDbImpBlockReference::setHasAttributes(bool has)
{
    mHasAttributes = has;
    if (!has)
        setNoSequenceEnd();
    else if (hasNoSequenceEnd())
        setSequenceEndId(KoDbObjectId::kNull);
}

// The test is for this exact class, so every derived class answers 26.
std::int16_t KoDbImpBlockReference::tcode() const
{
    return reference()->isA() == KoDbBlockReference::desc() ? 14 : 26;
}

namespace {

// Adds or removes the reference's id on the block's list, making the block writable for the time of it.
Tarn::ErrorStatus changeBlockList(KoDbObjectId blockId, KoDbObjectId referenceId, bool add, bool checkListed)
{
    // Nothing to do is not an error: a reference without an id has nothing that could be listed
    // yet, and a block of another database never lists this one.
    if (blockId.isNull() || referenceId.isNull() || blockId.database() != referenceId.database())
        return Tarn::eOk;
    KoDbObject* object = nullptr;
    bool wasOpened = false;
    const Tarn::ErrorStatus reached =
        accessKoDbObjectForRead(object, blockId, KoDbBlockTableRecord::desc(), wasOpened, true);
    // Only an id that names some other kind of object is reported. A block that cannot be reached
    // for another reason has no list to change, and the caller carries on.
    if (reached != Tarn::eOk)
        return reached == Tarn::eNotThatKindOfClass || reached == Tarn::eWrongObjectType ? reached : Tarn::eOk;
    auto* block = static_cast<KoDbBlockTableRecord*>(object);
    KoDbImpBlockTableRecord* imp = block->blockImp();
    Tarn::ErrorStatus status = Tarn::eOk;
    bool listed = false;
    // A removal always searches. An addition without checkListed skips the search and counts as
    // not listed, so that caller must know that the id is new, or it is listed twice.
    if (checkListed || !add)
        listed = imp->listsReference(referenceId);
    // There is work only when the list differs from what is wanted: adding a listed id or removing
    // an unlisted one leaves the block untouched and never makes it writable.
    if (add != listed) {
        bool wasNotify = false;
        bool wasWrite = false;
        int closedReaders = 0;
        // The three values record how the block was open before. They go back unchanged to
        // revertKoDbObjectFromWrite(), which restores that state.
        status = accessKoDbObjectForWrite(block, wasNotify, wasWrite, closedReaders);
        if (status == Tarn::eOk) {
            try {
                status = add ? imp->addBlkRefId(referenceId, false, true) : imp->removeBlkRefId(referenceId, true);
            } catch (...) {
                // Out of memory: the block goes back as it was reached before the exception goes on.
                (void)revertKoDbObjectFromWrite(block, Tarn::eOk, wasNotify, wasWrite, closedReaders);
                if (wasOpened)
                    (void)block->close();
                throw;
            }
        }
        status = revertKoDbObjectFromWrite(block, status, wasNotify, wasWrite, closedReaders);
    }
    // A block that was already open when it was reached stays open for its holder.
    if (wasOpened && block->close() != Tarn::eOk)
        KODB_FATAL(u"Failed KoDbObject::close()");
    return status;
}

} // namespace

// The swap runs before the objects change stubs: this reference will answer to the other id, the other object to
// this one's. A reference of another block changes places with this one on both lists.
Tarn::ErrorStatus KoDbBlockReference::subSwapIdWith(KoDbObjectId otherId, bool swapXData, bool swapExtDict)
{
    // When the base class refuses the swap, neither list is touched.
    const Tarn::ErrorStatus base = KoDbEntity::subSwapIdWith(otherId, swapXData, swapExtDict);
    if (base != Tarn::eOk)
        return base;
    // The other object counts only if it is in memory and is a block reference. Otherwise only the
    // list of this reference's block is changed.
    KoDbObject* object = otherId.isNull() ? nullptr : otherId.stub()->forwarded()->residentObject();
    const auto* other = KoDbBlockReference::cast(object);
    const KoDbObjectId mine = objectId();
    const KoDbObjectId block = blockTableRecord();
    if (other) {
        const KoDbObjectId otherBlock = other->blockTableRecord();
        // Both ids are on the one list already and both stay valid after the swap.
        if (otherBlock == block)
            return Tarn::eOk;
        (void)changeBlockList(otherBlock, otherId, false, true);
        (void)changeBlockList(otherBlock, mine, true, true);
    }
    (void)changeBlockList(block, mine, false, true);
    (void)changeBlockList(block, otherId, true, true);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpBlockReference::addToBlockList(KoDbObjectId blockId) const
{
    // The listing is dealt with here, so xlateReferences() must not add the id a second time.
    mAwaitsBlockList = false;
    return changeBlockList(blockId, objectId(), true, true);
}

Tarn::ErrorStatus KoDbImpBlockReference::removeFromBlockList(KoDbObjectId blockId) const
{
    return changeBlockList(blockId, objectId(), false, true);
}

// Moves the reference from the old block's list to the new one's. Before the reference has an id
// both list changes do nothing, and attachToStub() does the listing later. Statuses from the lists
// are dropped; only an exception undoes the change.
void KoDbImpBlockReference::storeBlock(KoDbObjectId id)
{
    if (id == mBlock)
        return;
    // Kept for the way back, since mBlock is overwritten before the new list is tried.
    const KoDbObjectId before = mBlock;
    (void)removeFromBlockList(before);
    mBlock = id;
    try {
        (void)addToBlockList(mBlock);
    } catch (...) {
        // A block whose list could not take the reference is not shown: the reference stays listed where it was.
        mBlock = before;
        (void)addToBlockList(before);
        throw;
    }
}

void KoDbImpBlockReference::attachToStub(KoDbStub* stub, bool newObject)
{
    // The base class comes first because objectId(), used below for the listing, needs the stub.
    KoDbImpComplexHeader::attachToStub(stub, newObject);
    // A new reference cannot be listed yet, so the list takes it without a search: making many references to
    // one block stays linear.
    if (!newObject)
        return;
    // A block in the same database lists the reference at once. A reference copied into another
    // database may still name the source's block here, so its listing waits until
    // xlateReferences() has translated the id.
    if (!mBlock.isNull() && mBlock.database() == objectId().database())
        (void)changeBlockList(mBlock, objectId(), true, false);
    else
        mAwaitsBlockList = true;
}

// Finishes the listing that attachToStub() put off. It runs after the base class, when mBlock
// holds the translated id.
Tarn::ErrorStatus KoDbImpBlockReference::xlateReferences(const KoDbIdMapping& idMap)
{
    const Tarn::ErrorStatus status = KoDbImpComplexHeader::xlateReferences(idMap);
    if (status != Tarn::eOk || !mAwaitsBlockList || mBlock.isNull())
        return status;
    // Cleared before the list is changed: the addition below does not search, so a second
    // translation would otherwise list the reference twice.
    mAwaitsBlockList = false;
    // The map is asked by the id from before the translation; where none was kept, mBlock itself
    // is the key.
    KoDbIdPair pair(mUntranslatedBlock.isNull() ? mBlock : mUntranslatedBlock, KoDbObjectId(), false, false, false);
    mUntranslatedBlock = KoDbObjectId::kNull;
    // True only if the block itself was cloned along with the reference and mBlock names that
    // clone. The reference is then not added here.
    const bool blockCopied = idMap.compute(pair) && pair.isCloned() && pair.value() == mBlock;
    // A block id that names no block leaves the list alone, as a read of the reference does.
    if (!blockCopied)
        (void)changeBlockList(mBlock, objectId(), true, false);
    return status;
}

// The way from the first cell to the given one, in world directions. With spacings 10 and 5,
// column 2 and row 1 give (20, 5, 0); a quarter turn about Z makes it (-5, 20, 0). The reference's
// scale does not stretch the spacings.
KoGeVector3d KoDbImpMInsertBlock::cellOffset(std::uint32_t column, std::uint32_t row) const
{
    const KoGeVector3d inPlane(column * columnSpacing, row * rowSpacing, 0.0);
    const KoGeMatrix3d turn =
        KoGeMatrix3d::rotation(placement().rotation, normal()) * KoGeMatrix3d::planeToWorld(normal());
    return turn * inPlane;
}

// The public class

KoDbBlockReference::KoDbBlockReference() : KoDbEntity(new KoDbImpBlockReference(this)) {}

KoDbBlockReference::KoDbBlockReference(const KoGePoint3d& position, KoDbObjectId blockTableRecordId)
    : KoDbBlockReference()
{
    referenceImp()->storeWorldPosition(position);
    const Tarn::ErrorStatus status = setBlockTableRecord(blockTableRecordId);
    // A constructor cannot return a status, so a null id or a block of the wrong database ends the
    // program. Code that is unsure of its block uses the default constructor and
    // setBlockTableRecord().
    if (status != Tarn::eOk)
        KODB_FATAL(status);
}

KoDbBlockReference::KoDbBlockReference(KoDbImpBlockReference* imp) : KoDbEntity(imp) {}

KoDbBlockReference::~KoDbBlockReference() = default;

KoDbImpBlockReference* KoDbBlockReference::referenceImp() const
{
    // The cast holds because every constructor here hands KoDbEntity a KoDbImpBlockReference or a
    // class derived from it.
    return static_cast<KoDbImpBlockReference*>(imp());
}

KoDbObjectId KoDbBlockReference::blockTableRecord() const
{
    return referenceImp()->blockId();
}

// The database is tested before anything changes, so that a refused block leaves the reference as it was.
Tarn::ErrorStatus KoDbBlockReference::setBlockTableRecord(KoDbObjectId blockTableRecordId)
{
    if (blockTableRecordId.isNull())
        return Tarn::eNullObjectId;
    if (const Tarn::ErrorStatus own = kodb::checkOwnReference(database(), blockTableRecordId); own != Tarn::eOk)
        return own;
    assertWriteEnabled();
    // Compared before storeBlock() overwrites the old id, so that the notice below goes out only
    // for a real change.
    const bool changed = referenceImp()->blockId() != blockTableRecordId;
    referenceImp()->storeBlock(blockTableRecordId);
    if (changed)
        kodbiReferencePointedAt(this, blockTableRecordId);
    return Tarn::eOk;
}

KoGePoint3d KoDbBlockReference::position() const
{
    return referenceImp()->worldPosition();
}

Tarn::ErrorStatus KoDbBlockReference::setPosition(const KoGePoint3d& position)
{
    assertWriteEnabled();
    referenceImp()->storeWorldPosition(position);
    return Tarn::eOk;
}

KoGeScale3d KoDbBlockReference::scaleFactors() const
{
    return getBlkAnnoScaleFactors(this, true);
}

KoGeScale3d KoDbBlockReference::nonAnnotationScaleFactors() const
{
    return getBlkAnnoScaleFactors(this, false);
}

// The implementation's refusal is passed on: a caller must learn that the scale did not change.
Tarn::ErrorStatus KoDbBlockReference::setScaleFactors(const KoGeScale3d& scale)
{
    const Tarn::ErrorStatus checked = referenceImp()->checkScale(scale);
    if (checked != Tarn::eOk)
        return checked;
    assertWriteEnabled();
    // Goes to the placement in use, which can be the one of an annotation scale instead of the
    // reference's own.
    referenceImp()->placement().scale = scale;
    return Tarn::eOk;
}

double KoDbBlockReference::rotation() const
{
    return getBlkAnnoRotation(this);
}

// A reference that keeps its orientation to the paper takes its rotation from the view and keeps no own one.
Tarn::ErrorStatus KoDbBlockReference::setRotation(double angle)
{
    assertWriteEnabled();
    // The answer is still eOk, so success does not prove that the angle was stored.
    if (const KoDbPaperOrientationPE* pe = KoDbPaperOrientationPE::of(this); pe && pe->paperOrientation(this))
        return Tarn::eOk;
    referenceImp()->placement().rotation = fixangle(angle);
    return Tarn::eOk;
}

KoGeVector3d KoDbBlockReference::normal() const
{
    return referenceImp()->normal();
}

// The position is kept in the plane of the normal; the world position stays where it was.
Tarn::ErrorStatus KoDbBlockReference::setNormal(const KoGeVector3d& normal)
{
    // The limit is on the squared length, so vectors shorter than 1e-5 are refused: (0, 0, 1e-6)
    // squares to 1e-12.
    if (normal.lengthSqrd() < 1e-10)
        return Tarn::eDegenerateGeometry;
    assertWriteEnabled();
    KoDbImpBlockReference* r = referenceImp();
    // Must be read before storeNormal(), since it is worked out from the old normal.
    const KoGePoint3d world = r->worldPosition();
    r->storeNormal(normal);
    r->storeWorldPosition(world);
    return Tarn::eOk;
}

KoGeMatrix3d KoDbBlockReference::blockTransform() const
{
    return referenceImp()->blockTransform();
}

KoGeMatrix3d KoDbBlockReference::nonAnnotationBlockTransform() const
{
    return referenceImp()->blockTransform();
}

Tarn::ErrorStatus KoDbBlockReference::setBlockTransform(const KoGeMatrix3d& transform)
{
    // storeBlockTransform() tests this too, but here it comes before assertWriteEnabled(), so a
    // refused matrix does not touch the reference.
    if (!transform.isScaledOrtho())
        return Tarn::eInvalidInput;
    KoDbImpBlockReference* r = referenceImp();
    {
        // The braces end the access before the store, which reaches the block again for its
        // origin.
        kodb::references::BlockAccess access(r->blockId());
        // An annotative block, like one that allows only uniform scaling, takes no uneven scale.
        KoDbBlockTableRecord* block = access.block();
        const KoDbAnnotativeObjectPE* annotation = block ? KoDbAnnotativeObjectPE::of(block) : nullptr;
        const bool uniformOnly = block && (block->blockScaling() == KoDbBlockTableRecord::kUniform ||
                                           (annotation && annotation->annotative(block)));
        // A block that cannot be reached sets no limit, so an uneven scale is then taken.
        if (uniformOnly && !transform.isUniScaledOrtho())
            return Tarn::eCannotScaleNonUniformly;
    }
    assertWriteEnabled();
    return r->storeBlockTransform(transform);
}

namespace {

// A change that the reference took passes on to its attributes when asked, and always to its sequence end; a replay
// of undo brings each object back by itself.
template <class Change>
Tarn::ErrorStatus passOn(KoDbBlockReference& reference, bool doSubents, const Change& change)
{
    if (reference.isUndoing())
        return Tarn::eOk;
    // What each attribute answers is dropped, so one that refuses the change does not keep it from
    // the others.
    if (doSubents)
        (void)kodb::references::forEachAttribute(reference, KoDb::kForWrite, [&](KoDbEntity& attribute) {
            (void)change(attribute);
            return Tarn::eOk;
        });
    const KoDbObjectId end = reference.referenceImp()->sequenceEndId();
    KoDbObject* object = nullptr;
    // The sequence end is opened even on a locked layer, so that it follows its reference. A
    // missing one, or one that does not open, is no failure.
    if (end.isNull() || kodbOpenObjectOnLockedLayerForWrite(object, end, KoDbEntity::desc()) != Tarn::eOk)
        return Tarn::eOk;
    // Unlike the attributes' answers, this one becomes the result of the whole call.
    const Tarn::ErrorStatus status = change(*static_cast<KoDbEntity*>(object));
    if (object->close() != Tarn::eOk)
        KODB_FATAL(u"a sequence end could not be closed after its reference changed");
    return status;
}

} // namespace

// The reference changes first, and a refusal there ends the call before any attribute or the
// sequence end is touched. The setters for linetype, material and plot style keep the same order.
Tarn::ErrorStatus KoDbBlockReference::setLayer(KoDbObjectId layerId, bool doSubents, bool allowHiddenLayer)
{
    const Tarn::ErrorStatus status = KoDbEntity::setLayer(layerId, doSubents, allowHiddenLayer);
    if (status != Tarn::eOk)
        return status;
    return passOn(*this, doSubents,
                  [&](KoDbEntity& entity) { return entity.setLayer(layerId, doSubents, allowHiddenLayer); });
}

Tarn::ErrorStatus KoDbBlockReference::setLinetype(KoDbObjectId linetypeId, bool doSubents)
{
    const Tarn::ErrorStatus status = KoDbEntity::setLinetype(linetypeId, doSubents);
    if (status != Tarn::eOk)
        return status;
    return passOn(*this, doSubents, [&](KoDbEntity& entity) { return entity.setLinetype(linetypeId, doSubents); });
}

Tarn::ErrorStatus KoDbBlockReference::setMaterial(KoDbObjectId materialId, bool doSubents)
{
    const Tarn::ErrorStatus status = KoDbEntity::setMaterial(materialId, doSubents);
    if (status != Tarn::eOk)
        return status;
    return passOn(*this, doSubents, [&](KoDbEntity& entity) { return entity.setMaterial(materialId, doSubents); });
}

Tarn::ErrorStatus KoDbBlockReference::setPlotStyleName(KoDb::PlotStyleNameType type, KoDbObjectId id, bool doSubents)
{
    const Tarn::ErrorStatus status = KoDbEntity::setPlotStyleName(type, id, doSubents);
    if (status != Tarn::eOk)
        return status;
    return passOn(*this, doSubents, [&](KoDbEntity& entity) { return entity.setPlotStyleName(type, id, doSubents); });
}

bool KoDbBlockReference::hasAttributes() const
{
    return referenceImp()->hasAttributes();
}

Tarn::ErrorStatus KoDbBlockReference::openSequenceEnd(KoDbSequenceEnd*& sequenceEnd, KoDb::OpenMode mode)
{
    // Cleared first, so that no early return leaves the caller with an old pointer.
    sequenceEnd = nullptr;
    if (referenceImp()->sequenceEndId().isNull())
        return Tarn::eNullObjectId;
    return referenceImp()->openSequenceEnd(sequenceEnd, mode);
}

bool KoDbBlockReference::treatAsKoDbBlockRefForExplode() const
{
    return false;
}

// Answers with one of two ids, depending on whether the block comes from an external or overlay
// reference. A null block counts as an ordinary one; a block that cannot be reached gives an
// all-zero id and its status. The pointer may be null when only the status is wanted.
Tarn::ErrorStatus KoDbBlockReference::getClassID(kodb::platform::Guid* classId) const
{
    bool external = false;
    if (!blockTableRecord().isNull()) {
        kodb::references::BlockAccess access(blockTableRecord());
        if (access.status() != Tarn::eOk) {
            if (classId)
                *classId = kodb::platform::Guid{};
            return access.status();
        }
        external = access.block()->isFromExternalReference() || access.block()->isFromOverlayReference();
    }
    if (classId)
        *classId =
            external
                ? kodb::platform::Guid{0xB2A579E0, 0xA797, 0x40B1, {0x8A, 0xEE, 0xA8, 0xF6, 0x40, 0x47, 0x19, 0xF8}}
                : kodb::platform::Guid{0x1E8A29BA, 0x827D, 0x4031, {0xA4, 0xA3, 0xAE, 0x79, 0x99, 0xB4, 0x02, 0xF6}};
    return Tarn::eOk;
}
