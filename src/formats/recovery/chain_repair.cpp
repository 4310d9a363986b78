// The repair of the old entity chains of a damaged drawing, before the chains become entity lists: every
// fragment that a lost or crossed link cut off is walked and spliced back into its owner's chain.
//
// While the fragments are gathered, the first entity's previous link names the last entity of the chain's front
// part and the last entity's next link the first of its back part, so that the chain is a ring; a fragment goes
// to the front or the back by which part its handles lie nearer. The ends are then cut again and the two parts
// joined.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>

#include "blocks/records/entity_lists/space.h"
#include "database/core/database_imp.h"
#include "database/objects/object_imp.h"
#include "formats/recovery/recovery_state.h"

#include <set>
#include <vector>

namespace kodb::recovery {
namespace {

class ChainRepair
{
public:
    explicit ChainRepair(RecoveryState& state) : mState(state), mDatabase(state.database) {}

    /// The entity that a chain may hold under an id: in memory, an entity, and one whose links were read.
    KoDbEntity* chainEntity(KoDbObjectId id) const
    {
        if (id.isNull())
            return nullptr;
        KoDbStub* stub = id.stub()->forwarded();
        KoDbObject* object = stub ? stub->residentObject() : nullptr;
        KoDbObjectId scratch;
        if (!object || !space::nextInOldChain(mDatabase, stub, scratch))
            return nullptr;
        return KoDbEntity::cast(object);
    }

    static KoDbStub* stubOf(const KoDbEntity* entity) { return entity->objectId().stub()->forwarded(); }

    KoDbObjectId next(const KoDbEntity* entity) const
    {
        KoDbObjectId id;
        (void)space::nextInOldChain(mDatabase, stubOf(entity), id);
        return id;
    }
    KoDbObjectId previous(const KoDbEntity* entity) const
    {
        KoDbObjectId id;
        (void)space::previousInOldChain(mDatabase, stubOf(entity), id);
        return id;
    }
    void setNext(const KoDbEntity* entity, KoDbObjectId id) const
    {
        space::noteEntityLinks(stubOf(entity), previous(entity), id);
    }
    void setPrevious(const KoDbEntity* entity, KoDbObjectId id) const
    {
        space::noteEntityLinks(stubOf(entity), id, next(entity));
    }

    void forgetVisits() { mVisited.clear(); }
    bool visited(const KoDbEntity* entity) const { return mVisited.count(stubOf(entity)) != 0; }
    void visit(const KoDbEntity* entity) { mVisited.insert(stubOf(entity)); }

    /// Follows the links from an entity, backward or forward, taking each entity reached: an entity without
    /// owner joins the walker's owner, and the link back to where it was reached from is made good. A link that
    /// names no chain entity, an entity already taken or one of another owner ends the walk, and the link that
    /// led there is cut. The entity where the walk ended.
    KoDbEntity* walk(KoDbEntity* from, bool forward)
    {
        const KoDbObjectId owner = from->ownerId();
        KoDbEntity* at = from;
        bool properEnd = false;
        for (;;) {
            const KoDbObjectId link = forward ? next(at) : previous(at);
            if (link.isNull()) {
                properEnd = true;
                break;
            }
            KoDbEntity* reached = chainEntity(link);
            if (!reached) {
                ++mState.missingEntities;
                break;
            }
            if (visited(reached)) {
                ++mState.loopsMet;
                break;
            }
            if (reached->ownerId() != owner) {
                if (!reached->ownerId().isNull()) {
                    ++mState.foreignEntitiesMet;
                    break;
                }
                (void)reached->imp()->setOwnerId(owner);
                ++mState.linksAdopted;
            }
            visit(reached);
            if (forward)
                setPrevious(reached, at->objectId());
            else
                setNext(reached, at->objectId());
            at = reached;
        }
        if (!properEnd) {
            if (forward)
                setNext(at, KoDbObjectId::kNull);
            else
                setPrevious(at, KoDbObjectId::kNull);
        }
        return at;
    }

    /// Links a fragment into the chain of a space, at the end of its front part or the start of its back part.
    void splice(KoDbSpace& space, KoDbEntity* fragmentFirst, KoDbEntity* fragmentLast, bool atFront)
    {
        KoDbEntity* first = chainEntity(space.getOldFirst());
        KoDbEntity* last = chainEntity(space.getOldLast());
        if (atFront) {
            const KoDbObjectId before = first ? previous(first) : KoDbObjectId::kNull;
            setPrevious(fragmentFirst, before);
            if (KoDbEntity* tail = chainEntity(before))
                setNext(tail, fragmentFirst->objectId());
            if (!first)
                space.setOldFirst(fragmentFirst->objectId());
            setPrevious(first ? first : fragmentFirst, fragmentLast->objectId());
            if (last)
                return;
        }
        const KoDbObjectId after = last ? next(last) : KoDbObjectId::kNull;
        setNext(fragmentLast, after);
        if (KoDbEntity* head = chainEntity(after))
            setPrevious(head, fragmentLast->objectId());
        if (!last)
            space.setOldLast(fragmentLast->objectId());
        setNext(last ? last : fragmentLast, fragmentFirst->objectId());
    }

    /// Makes one entity's fragment part of its owner's chain.
    Tarn::ErrorStatus repairEntity(KoDbEntity* entity)
    {
        if (visited(entity))
            return Tarn::eOk;
        const KoDbObjectId owner = entity->ownerId();
        if (owner.isNull())
            return Tarn::eOwnerNotSet;
        KoDbObject* ownerObject = owner.stub()->forwarded() ? owner.stub()->forwarded()->residentObject() : nullptr;
        KoDbSpace* space = ownerObject ? space::ownedSpaceOf(ownerObject) : nullptr;
        if (!space) {
            visit(entity);
            return Tarn::eOk;
        }
        // An end that another owner holds is no end of this chain; one without owner joins it.
        auto endOf = [&](KoDbObjectId id) -> KoDbEntity* {
            KoDbEntity* end = chainEntity(id);
            if (end && end->ownerId() != owner) {
                if (!end->ownerId().isNull())
                    return nullptr;
                (void)end->imp()->setOwnerId(owner);
                ++mState.linksAdopted;
            }
            return end;
        };
        KoDbEntity* first = endOf(space->getOldFirst());
        KoDbEntity* last = endOf(space->getOldLast());
        const bool lastVisitedBefore = last && visited(last);
        KoDbEntity* reachedFromFirst = nullptr;
        if (!first)
            space->setOldFirst(KoDbObjectId::kNull);
        else if (!visited(first)) {
            visit(first);
            reachedFromFirst = walk(first, true);
            setPrevious(first, reachedFromFirst->objectId());
        }
        if (last) {
            if (!visited(last)) {
                visit(last);
                setNext(last, walk(last, false)->objectId());
            } else if (last == reachedFromFirst && !lastVisitedBefore) {
                setNext(last, first->objectId());
            }
        } else {
            space->setOldLast(KoDbObjectId::kNull);
        }
        if (visited(entity))
            return Tarn::eOk;
        visit(entity);
        KoDbEntity* fragmentFirst = walk(entity, false);
        KoDbEntity* fragmentLast = walk(entity, true);
        if (!fragmentFirst || !fragmentLast)
            return Tarn::eInvalidInput;
        bool atFront = true;
        if (first && last) {
            KoDbEntity* tail = chainEntity(previous(first));
            KoDbEntity* head = chainEntity(next(last));
            if (!tail || !head)
                return Tarn::eInvalidInput;
            atFront = distance(tail, fragmentFirst) < distance(head, fragmentLast);
        } else if (first) {
            atFront = false;
        }
        splice(*space, fragmentFirst, fragmentLast, atFront);
        return Tarn::eOk;
    }

    /// Checks and repairs the first and last entity of a space's chain: the ring that the fragments made is cut
    /// at the ends, and the front part joined to the back part.
    void repairEnds(KoDbObject& owner, KoDbSpace& space)
    {
        const bool hadFirst = !space.getOldFirst().isNull();
        KoDbEntity* first = chainEntity(space.getOldFirst());
        KoDbEntity* last = chainEntity(space.getOldLast());
        if (!first)
            space.setOldFirst(KoDbObjectId::kNull);
        if (!last)
            space.setOldLast(KoDbObjectId::kNull);
        if (!first && !last) {
            // A complex entity that lost both ends of its chain is dropped.
            if (hadFirst && !KoDbBlockTableRecord::cast(&owner))
                owner.objectId().stub()->forwarded()->setFlag(KoDbStub::kErased, true);
            return;
        }
        KoDbEntity* frontEnd = nullptr;
        KoDbEntity* backStart = nullptr;
        for (KoDbEntity* end : {first, last})
            if (end)
                visit(end);
        if (first) {
            frontEnd = chainEntity(previous(first));
            if (!frontEnd)
                frontEnd = walk(first, true);
        }
        if (last) {
            backStart = chainEntity(next(last));
            if (!backStart)
                backStart = walk(last, false);
        }
        if (!first) {
            first = backStart;
            space.setOldFirst(first->objectId());
        }
        if (!last) {
            last = frontEnd;
            space.setOldLast(last->objectId());
        }
        setPrevious(first, KoDbObjectId::kNull);
        setNext(last, KoDbObjectId::kNull);
        // A chain that came round whole ends where it began: the front part ends at the last entity.
        if (frontEnd && backStart && frontEnd != backStart && !(frontEnd == last && backStart == first)) {
            setNext(frontEnd, backStart->objectId());
            setPrevious(backStart, frontEnd->objectId());
        }
    }

private:
    static std::uint64_t distance(const KoDbEntity* a, const KoDbEntity* b)
    {
        const std::uint64_t x = a->objectId().handle().value();
        const std::uint64_t y = b->objectId().handle().value();
        return x > y ? x - y : y - x;
    }

    RecoveryState& mState;
    const KoDbDatabase& mDatabase;
    std::set<KoDbStub*> mVisited;
};

} // namespace

void repairEntityChains(RecoveryState& state)
{
    std::vector<KoDbStub*> stubs;
    KoDbHandleTableIterator iterator(KoDbImpDatabase::of(&state.database)->handleTable());
    for (iterator.start(); !iterator.done(); iterator.step())
        if (KoDbStub* stub = iterator.stub(); stub && !stub->isForwarding() && stub->residentObject())
            stubs.push_back(stub);
    ChainRepair repair(state);
    // The repairs go on whatever one entity answers: what cannot be followed was counted and cut off.
    for (KoDbStub* stub : stubs)
        if (KoDbEntity* entity = repair.chainEntity(stub))
            (void)repair.repairEntity(entity);
    // The walks from the ends follow the links that the fragments were given.
    repair.forgetVisits();
    for (KoDbStub* stub : stubs)
        if (KoDbObject* owner = stub->residentObject())
            if (KoDbSpace* space = space::ownedSpaceOf(owner))
                repair.repairEnds(*owner, *space);
}

} // namespace kodb::recovery
