/*
 * Finds the alignment point nearest to a pick among the entities inside a block reference, however
 * deeply nested. getAlignmentPoint() resets the best candidate and starts search(), which calls
 * itself for each nested reference and multiplies the transforms on the way down. Entities that
 * end one of the given paths are asked through their KoDbAlignment protocol, and their answers are
 * compared in the outermost space. The best candidate is kept in members, so one object can run
 * only one search at a time.
 */
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/entities/alignment.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/objects/open.h>
#include <kodb/geometry/linear/matrix3d.h>

#include <algorithm>
#include <memory>
#include <vector>

// The search of one block reference: what it looks for, and the blocks on the way down, so that a block that
// contains itself (a damaged drawing) is not entered again.
struct KoDbBlockRefAlignment::Search
{
    // These refer to the caller's arguments, so a Search must not outlive the call that made it.
    const KoDbAlignmentPaths& paths;
    const KoGePoint3d& point;
    const KoGeVector3d& direction;
    std::vector<KoDbObjectId> blocks;

    bool endsAPath(KoDbObjectId id) const
    {
        // Only the last id of a path counts; empty paths are passed over.
        for (int i = 0; i < paths.logicalLength(); ++i)
            if (paths[i].logicalLength() > 0 && paths[i].last() == id)
                return true;
        return false;
    }
};

Tarn::ErrorStatus KoDbBlockRefAlignment::getAlignmentPoint(KoDbEntity* entity, const KoDbAlignmentPaths& paths,
                                                           const KoGePoint3d& pickPoint,
                                                           const KoGeVector3d& viewDirection, KoGePoint3d& point,
                                                           KoGeVector3d& direction)
{
    mFound = false;
    // Far beyond real distances, so the first fitting answer wins.
    mBestDistance = 1e100;
    mBestPoint = KoGePoint3d::kOrigin;
    mBestDirection = KoGeVector3d();
    Search state{paths, pickPoint, viewDirection, {}};
    // The outputs are written only on success.
    if (!entity || search(state, entity, KoGeMatrix3d::kIdentity) != Tarn::eOk || !mFound)
        return Tarn::eNotImplementedYet;
    point = mBestPoint;
    direction = mBestDirection;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockRefAlignment::search(Search& state, KoDbEntity* entity, const KoGeMatrix3d& transform)
{
    if (const KoDbBlockReference* reference = KoDbBlockReference::cast(entity)) {
        const KoDbObjectId blockId = reference->blockTableRecord();
        if (std::find(state.blocks.begin(), state.blocks.end(), blockId) != state.blocks.end())
            return Tarn::eOk;
        KoDbBlockTableRecord* block = nullptr;
        if (const Tarn::ErrorStatus opened = kodbOpenKoDbObject(block, blockId, KoDb::kForRead); opened != Tarn::eOk)
            return opened;
        KoDbBlockTableRecordIterator* walk = nullptr;
        if (const Tarn::ErrorStatus made = block->newIterator(walk, true, true); made != Tarn::eOk) {
            (void)block->close();
            return made;
        }
        const std::unique_ptr<KoDbBlockTableRecordIterator> iterator(walk);
        // Block space goes to the reference's space first, then outwards: shifts of 10 outside and
        // 1 inside put the nested origin at 11.
        const KoGeMatrix3d inner = transform * reference->blockTransform();
        state.blocks.push_back(blockId);
        for (; !iterator->done(); iterator->step(true, true)) {
            KoDbEntity* nested = nullptr;
            if (iterator->getEntity(nested, KoDb::kForRead) != Tarn::eOk)
                break;
            (void)search(state, nested, inner);
            (void)nested->close();
        }
        // Only blocks on the way down are listed, so a second reference to this block beside the
        // first is searched too.
        state.blocks.pop_back();
        (void)block->close();
        return Tarn::eOk;
    }
    if (!state.endsAPath(entity->objectId()))
        return Tarn::eOk;
    auto* protocol = KoDbAlignment::cast(entity->queryX(KoDbAlignment::desc()));
    if (!protocol)
        return Tarn::eOk;
    // The entity answers in the space of its block; its answer is taken back out into the reference's.
    const KoGeMatrix3d toEntity = transform.inverse();
    KoGePoint3d at;
    KoGeVector3d along;
    // transformBy() changes its object, hence the copies.
    if (protocol->getAlignmentPoint(entity, state.paths, KoGePoint3d(state.point).transformBy(toEntity),
                                    KoGeVector3d(state.direction).transformBy(toEntity), at, along) != Tarn::eOk)
        return Tarn::eOk;
    at.transformBy(transform);
    along.transformBy(transform);
    const double distance = at.distanceTo(state.point);
    const double lean = along.dotProduct(state.direction);
    // The direction must lie across the view: for view (0, 0, 1), (1, 0, 0) leans 0 and passes,
    // (0, 0, 1) leans 1 and fails. On equal distances the first one found stays.
    if (distance < mBestDistance && lean > -1e-6 && lean < 1e-6) {
        mBestDistance = distance;
        mBestPoint = at;
        mBestDirection = along;
        mFound = true;
    }
    return Tarn::eOk;
}
