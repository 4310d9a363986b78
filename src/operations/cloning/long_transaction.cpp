// Long transactions: the work set of the in-place editing of a block.

#include <kodb/foundation/basics/format_versions.h>
#include <kodb/operations/cloning/long_transaction.h>

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/records/sortents_table.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/event.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/database/objects/open.h>
#include <kodb/objects/layouts/layout.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/tables/symbol_table.h>

#include "blocks/records/entity_lists/quick_space_iterator.h"
#include "blocks/records/entity_lists/space.h"
#include "database/core/database_imp.h"
#include "database/objects/object_imp.h"
#include "foundation/strings/text_copy.h"
#include "objects/dictionaries/partial_undo.h"
#include "operations/cloning/clone_filers.h"
#include "operations/cloning/clone_session.h"
#include "operations/cloning/id_mapping_imp.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Keeps the work set of an in-place edit: a map whose keys are the objects being edited and whose
// values are the origin objects they came from. createWorkSet turns the active clone map round
// into that map, hides the primary sources and marks the copies; addToWorkSet, removeFromWorkSet
// and syncWorkSet then change it, and an iterator walks it. The two blocks and the active map have
// to be set before createWorkSet. Adding and removing leave small undo records of one pair, while
// a full undo record carries the whole map. Two process-wide reactors make clones of hidden
// sources come out visible.
KORX_CONS_DEFINE_MEMBERS(KoDbLongTransaction, KoDbObject, .drawingVersion = KoDb::kZsf2000, .maintenanceVersion = 42,
                         .proxyFlags = 0, .ztxName = u"LONG_TRANSACTION", .appName = u"Plexibase Classes")

struct KoDbLongTransactionState
{
    // -1 until setBlocks or an undo record sets it. Zero makes the work set follow ownership
    // alone, other values hard references too; 1 also matters to getLongTransactionName.
    std::int32_t type = -1;
    // Null until createWorkSet. The value of a pair is the source of a copy, the key itself for an
    // object edited where it stands in the origin block, or null for one that has no origin
    // object.
    std::unique_ptr<KoDbIdMapping> workSet;
    KoDbObjectId destination;
    KoDbObjectId origin;
    // Owned here: setActiveIdMap takes over the pointer it is given and deletes the map held
    // before.
    std::unique_ptr<KoDbIdMapping> activeMap;
    KoDbObjectId further;
    KoDbObjectId blockReference;
    KoDbObjectId formerLayer;
    KoDbObjectId lockLayer;
    // Only the sources that createWorkSet itself turned invisible, so that resetVisibility does
    // not show an object that was invisible before the edit.
    std::vector<KoDbObjectId> hidden;
    bool disallowDrawOrder = false;
};

namespace {

// The flags of a work-set pair: the pair's primary flag, and its third flag, which says removed.
constexpr std::uint8_t kPrimary = KoDbIdPair::kPrimary;
// A work set has no use for the owner-translated flag of a clone map, so the bit is free to mean
// removed. A removed pair stays in the map and keeps its key, which lets a later add find it
// again.
constexpr std::uint8_t kRemoved = KoDbIdPair::kOwnerXlated;

// The steps of the work set's undo records.
enum PairUndo : std::int16_t {
    // These numbers are stored in the undo records and read back by applyPartialUndo, which picks
    // the fields to read by them.
    kDropPair = 1,       // undo an add: the key
    kRestorePairAdd = 2, // redo an add: key, value, primary, removed
    kRestorePair = 3,    // put a pair back as it was: key, value, primary, removed
};

// The order of the four fields is the one that applyPartialUndo reads; a change here needs the
// same change there.
void writePair(KoDbZsfFiler& filer, const KoDbIdPair& pair)
{
    (void)filer.writeSoftPointerId(pair.key());
    (void)filer.writeSoftPointerId(pair.value());
    (void)filer.writeBool(pair.isPrimary());
    (void)filer.writeBool((pair.flagBits() & kRemoved) != 0);
}

// Puts the removed state into the constructor's last flag, the one that kRemoved tests, and leaves
// the cloned flag off.
KoDbIdPair workPair(KoDbObjectId key, KoDbObjectId value, bool primary, bool removed)
{
    return KoDbIdPair(key, value, false, primary, removed);
}

// Opens erased objects too, so that the mark of an erased member can still be changed. An id that
// does not open gives a null owner.
KoDbObjectId ownerOf(KoDbObjectId id)
{
    KoDbObject* object = nullptr;
    if (kodbOpenKoDbObject(object, id, KoDb::kForRead, true) != Tarn::eOk)
        return KoDbObjectId();
    const KoDbObjectId owner = object->ownerId();
    (void)object->close();
    return owner;
}

// Gets the ids by writing the object out to a clone filer, which collects the references it is
// handed. The list goes one level deep; callers that need the parts of parts walk on themselves.
// An object that does not open gives an empty list, the same as one without parts.
std::vector<KoDbObjectId> ownedBy(KoDbObjectId id, bool hardReferences)
{
    std::vector<KoDbObjectId> ids;
    KoDbObject* object = nullptr;
    if (kodbOpenKoDbObject(object, id, KoDb::kForRead, true) != Tarn::eOk)
        return ids;
    // The filer is borrowed: it is taken here, read after the object is closed, and given back
    // before the return.
    std::unique_ptr<KoDbDeepCloneFiler> filer =
        hardReferences ? kodb::cloning::takeWblockCloneFiler() : kodb::cloning::takeDeepCloneFiler();
    (void)object->zsfOut(filer.get());
    (void)object->close();
    KoDbObjectId next;
    while (hardReferences ? filer->getNextHardObject(next) : filer->getNextOwnedObject(next))
        if (!next.isNull())
            ids.push_back(next);
    (void)kodb::cloning::releaseCloneFiler(std::move(filer), Tarn::eOk);
    return ids;
}

// While a work set hides origin objects, a deep clone that copies one of them must not hand the hidden state on:
// the copies come out visible. One listener watches the clones of the process, one reactor sits on every hidden
// object and tells the listener of each copy made.
class VisCloneReactor : public KoRxEventReactor
{
public:
    // The broadcaster holds a plain pointer to this reactor while something is watched, so it has
    // to be taken off before the object goes.
    ~VisCloneReactor() override
    {
        if (!mWatched.empty())
            if (KoDbEventImp* broadcaster = KoDbEventImp::koDbEventObj())
                broadcaster->removeReactor(this);
    }

    // Transactions are held by id and once each, so that one stopWatching undoes a repeated watch
    // of the same transaction.
    void watch(KoDbObjectId transaction)
    {
        if (std::find(mWatched.begin(), mWatched.end(), transaction) != mWatched.end())
            return;
        mWatched.push_back(transaction);
        if (KoDbEventImp* broadcaster = KoDbEventImp::koDbEventObj())
            broadcaster->addReactor(this);
    }

    // Returns false for a transaction that was not watched. The reactor leaves the broadcaster
    // with the last transaction, not before: with A and B watched, stopping A keeps it listening
    // for B.
    bool stopWatching(KoDbObjectId transaction)
    {
        const auto found = std::find(mWatched.begin(), mWatched.end(), transaction);
        if (found == mWatched.end())
            return false;
        mWatched.erase(found);
        if (mWatched.empty())
            if (KoDbEventImp* broadcaster = KoDbEventImp::koDbEventObj())
                broadcaster->removeReactor(this);
        return true;
    }

    /// Remembers the copy that a clone in progress made of a hidden object.
    void recordCopy(KoDbObjectId source, KoDbObjectId copy)
    {
        // Several clones can be in progress at once. The copy is booked for the first one whose
        // map knows the source; if none does, it is forgotten.
        for (KoDbIdMapping* clone : mClones) {
            KoDbIdPair pair(source, copy, false, false, false);
            if (!clone->compute(pair))
                continue;
            pair.setIsCloned(false);
            (void)mCopies.assign(pair);
            return;
        }
    }

    void databaseToBeDestroyed(KoDbDatabase* database) override
    {
        // Walks from the back because stopWatching erases the element just looked at. With A, B
        // and C watched and A and C in the dying database, C goes at index 2, then B is passed
        // over and A goes at index 0, and no element is skipped.
        for (std::size_t at = mWatched.size(); at > 0; --at)
            if (mWatched[at - 1].database() == database)
                (void)stopWatching(mWatched[at - 1]);
    }
    // The map belongs to whoever runs the clone; the pointer is kept only until finish takes it
    // out, on an end or an abort alike.
    void beginDeepCloneXlation(KoDbIdMapping& idMap, Tarn::ErrorStatus*) override { mClones.push_back(&idMap); }
    void abortDeepClone(KoDbIdMapping& idMap) override { finish(idMap, false); }
    void endDeepClone(KoDbIdMapping& idMap) override { finish(idMap, true); }

private:
    void finish(KoDbIdMapping& idMap, bool makeVisible)
    {
        // Settles the recorded copies that belong to the ending clone. Those whose source its map
        // does not know stay recorded for another clone still in progress.
        std::vector<KoDbObjectId> done;
        KoDbIdMappingIter iterator(mCopies);
        for (iterator.start(); !iterator.done(); iterator.next()) {
            KoDbIdPair own;
            if (!iterator.getMap(own))
                continue;
            // The lookup goes by the source's key and fills in the copy's id, as the ending
            // clone's map has it.
            KoDbIdPair pair(own.key(), KoDbObjectId(), false, false, false);
            if (!idMap.compute(pair))
                continue;
            // Listed before the tests below, so that an aborted clone or a copy without an id is
            // forgotten too.
            done.push_back(own.key());
            if (!makeVisible || pair.value().isNull())
                continue;
            KoDbObject* object = nullptr;
            if (kodbOpenKoDbObject(object, pair.value(), KoDb::kForWrite, true) != Tarn::eOk)
                continue;
            if (auto* entity = KoDbEntity::cast(object)) {
                (void)entity->setVisibility(KoDb::kVisible, true);
                entity->recordGraphicsModified(false);
            }
            (void)object->close();
        }
        // The records are deleted after the walk, since the iterator above runs over the same map.
        for (const KoDbObjectId key : done)
            (void)mCopies.del(key);
        mClones.erase(std::remove(mClones.begin(), mClones.end(), &idMap), mClones.end());
    }

    std::vector<KoDbObjectId> mWatched;
    std::vector<KoDbIdMapping*> mClones;
    KoDbIdMapping mCopies;
};

// One instance serves every hidden object. It holds no state and passes each copy on to the clone
// listener, which knows the clones in progress.
class SetVisibilityReactor : public KoDbObjectReactor
{
public:
    void copied(const KoDbObject* object, const KoDbObject* newObject) override;
};

// Both are made on first need and stay for the process. Thread rule: long transactions check out and in on the
// thread that works in documents, one at a time, which makes them.
VisCloneReactor* gVisClone = nullptr;
SetVisibilityReactor* gSetVisibility = nullptr;

void SetVisibilityReactor::copied(const KoDbObject* object, const KoDbObject* newObject)
{
    // gVisClone is made after the first sources have been hidden in createWorkSet, so it can still
    // be null here.
    if (gVisClone && object && newObject)
        gVisClone->recordCopy(object->objectId(), newObject->objectId());
}

} // namespace

KoDbLongTransaction::KoDbLongTransaction() : mState(new KoDbLongTransactionState) {}

// Takes the work set and the active map with it, as the state owns both. Pointers from activeIdMap
// and iterators over the work set must not be used afterwards.
KoDbLongTransaction::~KoDbLongTransaction()
{
    delete mState;
}

std::int32_t KoDbLongTransaction::type() const
{
    return mState->type;
}

KoDbObjectId KoDbLongTransaction::originBlock() const
{
    return mState->origin;
}

KoDbObjectId KoDbLongTransaction::destinationBlock() const
{
    return mState->destination;
}

// Stores the values unchecked; createWorkSet and addObject are the ones that refuse null blocks.
// The blocks also decide which objects get the mark, so they have to be set before the first
// object is marked.
Tarn::ErrorStatus KoDbLongTransaction::setBlocks(std::int32_t type, KoDbObjectId originBlock,
                                                 KoDbObjectId destinationBlock)
{
    assertWriteEnabled();
    mState->type = type;
    mState->origin = originBlock;
    mState->destination = destinationBlock;
    return Tarn::eOk;
}

// The pointer stays the transaction's own and is good until the next setActiveIdMap; the caller
// must not delete it.
KoDbIdMapping* KoDbLongTransaction::activeIdMap() const
{
    return mState->activeMap.get();
}

// Ownership passes to the transaction, so the map has to come from new and may not be on the
// caller's stack. Null drops the present map, after which createWorkSet answers eInvalidIdMap.
Tarn::ErrorStatus KoDbLongTransaction::setActiveIdMap(KoDbIdMapping* map)
{
    assertWriteEnabled();
    mState->activeMap.reset(map);
    return Tarn::eOk;
}

bool KoDbLongTransaction::disallowDrawOrder() const
{
    return mState->disallowDrawOrder;
}

// The mark of a work-set object, kept on its stub while it is owned by one of the two blocks. The host shows the
// change on an entity of a graphical block that came from the file or an earlier session.
static void markInLongTransaction(const KoDbLongTransactionState& state, KoDbObjectId id, bool on)
{
    if (id.isNull() || !id.isValid())
        return;
    // A member owned by something else, a layer or a vertex for instance, is in the work set
    // without carrying the mark.
    const KoDbObjectId owner = ownerOf(id);
    if (owner.isNull() || (owner != state.destination && owner != state.origin))
        return;
    // The flag goes on the stub that the id finally leads to, the same one that
    // kodbIsInLongTransaction reads.
    KoDbStub* stub = id.stub()->forwarded();
    stub->setFlag(KoDbStub::kInLongTransaction, on);
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbHostGraphicsServices* graphics = host && host->tarnInternalServices() ? host->hostGraphicsServices() : nullptr;
    const KoDbObject* object = stub->residentObject();
    const KoDbSpace* space = stub->space();
    // What follows is drawing only; the flag is already set. A missing graphics service, an object
    // not in memory, a space that is not graphical or an object new in this session just means no
    // redraw.
    if (!graphics || !object || !space || !space->isGraphical() || object->imp()->isNewObject() ||
        object->imp()->hasFlag(KoDbImpObject::kOwnerAssigned))
        return;
    if (const auto* entity = KoDbEntity::cast(object)) {
        graphics->redrawEntity(entity);
        graphics->completeRedraw(1);
    }
}

// The open serves as a check that the id leads to an object, erased or not; if it fails, the mark
// is not touched and the caller gets the status.
Tarn::ErrorStatus KoDbLongTransaction::setLongTransBit(KoDbObjectId id, bool on)
{
    KoDbObject* object = nullptr;
    if (const Tarn::ErrorStatus status = kodbOpenKoDbObject(object, id, KoDb::kForRead, true); status != Tarn::eOk)
        return status;
    markInLongTransaction(*mState, id, on);
    return object->close();
}

Tarn::ErrorStatus KoDbLongTransaction::createWorkSet(const KoArray<KoDbObjectId>& primaryIds,
                                                     const KoArray<KoDbObjectId>& extraIds)
{
    assertWriteEnabled();
    // The checks run before anything is changed. A second call is refused with eNotNewlyCreated,
    // since the first work set would be lost with its marks still on.
    if (!mState->activeMap)
        return Tarn::eInvalidIdMap;
    if (primaryIds.length() == 0 && extraIds.length() == 0)
        return Tarn::eInvalidInput;
    if (mState->workSet)
        return Tarn::eNotNewlyCreated;
    if (mState->destination.isNull() || mState->origin.isNull())
        return Tarn::eNullObjectId;
    mState->workSet = std::make_unique<KoDbIdMapping>();
    mState->workSet->imp()->context = KoDb::kCloneWblock;
    Tarn::ErrorStatus status = Tarn::eOk;
    if (primaryIds.length() > 0) {
        // The active map runs from source to copy, the work set from copy to source. With source S
        // in primaryIds and copied to C, the pair S, C becomes C, S with the primary flag; a
        // copied object that is not in primaryIds comes in as secondary.
        for (const auto& [order, entry] : mState->activeMap->imp()->table()) {
            if (entry.deleted || !(entry.flags & KoDbIdPair::kCloned) || entry.value.isNull())
                continue;
            const bool primary = primaryIds.contains(entry.key);
            status = mState->workSet->assign(workPair(entry.value, entry.key, primary, false));
            if (status != Tarn::eOk)
                return status;
            // The source of a primary copy is hidden while its copy is edited. It is closed on every way out, a
            // failed allocation's too.
            KoDbObject* opened = nullptr;
            status = kodbForceOpenObjectOnLockedLayer(opened, entry.key, KoDb::kForWrite, true);
            if (status != Tarn::eOk)
                return status;
            KoDbObjectPointer<KoDbObject> source;
            (void)source.acquire(opened);
            // Secondary sources and those already invisible are left alone, and stay out of the
            // hidden list.
            if (auto* entity = KoDbEntity::cast(source.object());
                entity && primary && entity->visibility() == KoDb::kVisible) {
                if (!gSetVisibility)
                    gSetVisibility = new SetVisibilityReactor;
                if (entity->setVisibility(KoDb::kInvisible) == Tarn::eOk)
                    mState->hidden.push_back(entry.key);
                // From here on a clone of the hidden source is reported to the listener, which
                // makes the copy visible when that clone ends.
                source->addReactor(gSetVisibility);
            }
            (void)source.close();
            // The copy is what gets edited, so the copy is marked and not its source.
            markInLongTransaction(*mState, entry.value, true);
        }
    }
    if (!gVisClone)
        gVisClone = new VisCloneReactor;
    gVisClone->watch(objectId());
    for (int at = 0; at < extraIds.length(); ++at) {
        // Extra objects are edited where they stand: key and value are the same id. That equality
        // is what syncWorkSet and removeObject test to leave such an object's parts alone.
        status = mState->workSet->assign(workPair(extraIds[at], extraIds[at], true, false));
        if (status != Tarn::eOk)
            return status;
        markInLongTransaction(*mState, extraIds[at], true);
    }
    return Tarn::eOk;
}

// addObject can fail at a part after the object itself and earlier parts have gone in. The removal
// then marks them removed again, so that no half-added object stays a member.
Tarn::ErrorStatus KoDbLongTransaction::addToWorkSet(KoDbObjectId id)
{
    const Tarn::ErrorStatus status = addObject(id, true);
    if (status != Tarn::eOk && mState->workSet)
        (void)removeObject(id, true);
    return status;
}

// Brings in the object and, unless the origin block owns it, what it refers to, by calling itself
// for each part with primary false. Parts need not be entities nor belong to one of the blocks; a
// primary object must do both.
Tarn::ErrorStatus KoDbLongTransaction::addObject(KoDbObjectId id, bool primary)
{
    if (!mState->workSet)
        return Tarn::eNoActiveTransactions;
    if (id.isNull())
        return Tarn::eNullObjectId;
    // Only objects of the edited drawing are edited: one that a drawing attached to it holds is not.
    if (const KoDbDatabase* database = id.database(); database && !database->xrefBlockId().isNull())
        return Tarn::eIsXRefObject;
    if (id.isErased())
        return Tarn::eWasErased;
    if (mState->destination.isNull() || mState->origin.isNull())
        return Tarn::eNullObjectId;
    // Origin and destination can lie in two databases; the object has to be in one of them.
    if (id.database() != mState->destination.database() && id.database() != mState->origin.database())
        return Tarn::eWrongDatabase;
    KoDbObject* object = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(object, id, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    const KoDbObjectId owner = object->ownerId();
    const bool entity = object->isKindOf(KoDbEntity::desc());
    (void)object->close();
    if (primary && !entity)
        return Tarn::eNotAnEntity;
    if (primary && owner != mState->destination && owner != mState->origin)
        return Tarn::eInvalidOwnerObject;
    // A reference to the origin block, directly or through nested blocks, cannot be edited inside it.
    if (entity) {
        // If the origin does not open, the test is passed over and the object is not refused for
        // it.
        KoDbObject* origin = nullptr;
        if (kodbOpenKoDbObject(origin, mState->origin, KoDb::kForRead) == Tarn::eOk) {
            KoArray<KoDbObjectId> references;
            if (auto* block = KoDbBlockTableRecord::cast(origin))
                (void)block->getBlockReferenceIds(references, false);
            (void)origin->close();
            if (references.contains(id))
                return Tarn::eSelfReference;
        }
    }
    KoDbIdPair pair(id, KoDbObjectId(), false, false, false);
    const bool known = mState->workSet->compute(pair);
    // Besides sparing work this ends the recursion: objects that refer to each other meet a pair
    // that is already in, because a pair is entered before its parts are followed.
    if (known && !(pair.flagBits() & kRemoved))
        return Tarn::eOk;
    // The undo record needs the pair as it was, so it is written before the map changes.
    recordPairUndo(id, known, pair);
    // A pair that was removed comes back with its old origin object. Its primary flag is only ever
    // raised: a former primary reached as a part stays primary.
    if (known)
        (void)mState->workSet->change(workPair(id, pair.value(), primary || pair.isPrimary(), false));
    else
        (void)mState->workSet->assign(workPair(id, owner == mState->origin ? id : KoDbObjectId(), primary, false));
    markInLongTransaction(*mState, id, true);
    // An object of the origin block is edited in place, so its parts are not gathered.
    if (owner == mState->origin)
        return Tarn::eOk;
    // Parts from another database are skipped without an error, while any other part that fails
    // stops the add and its status goes up.
    for (const KoDbObjectId part : ownedBy(id, mState->type != 0))
        if (part.database() == mState->destination.database())
            if ((status = addObject(part, false)) != Tarn::eOk)
                return status;
    return Tarn::eOk;
}

// Writes the step that takes the coming change back. For a key that was not in the map this is
// dropping it, and the key is enough; for a known one the whole earlier pair is kept. No filer
// means that no undo is being recorded.
void KoDbLongTransaction::recordPairUndo(KoDbObjectId key, bool known, const KoDbIdPair& before)
{
    assertWriteEnabled(0);
    KoDbZsfFiler* filer = kodb::startPartialUndo(*imp(), KoDbLongTransaction::desc(), known ? kRestorePair : kDropPair);
    if (!filer)
        return;
    if (known)
        writePair(*filer, before);
    else
        (void)filer->writeSoftPointerId(key);
}

// Plays one step back and writes its opposite, so that undo and redo can alternate. Adding X
// records kDropPair; undoing drops X and records kRestorePairAdd with the full pair; redoing
// enters X again and records kDropPair once more. Records of other classes go to the base class.
Tarn::ErrorStatus KoDbLongTransaction::applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass)
{
    if (recordClass != KoDbLongTransaction::desc())
        return KoDbObject::applyPartialUndo(filer, recordClass);
    std::int16_t step = 0;
    if (filer->readInt16(&step) != Tarn::eOk)
        return filer->filerStatus();
    // Without a work set there is no pair to put back, so the step is passed over.
    if (!mState->workSet)
        return filer->filerStatus();
    KoDbSoftPointerId key;
    KoDbSoftPointerId value;
    bool primary = false;
    bool removed = false;
    if (filer->readSoftPointerId(&key) != Tarn::eOk)
        return filer->filerStatus();
    // A kDropPair record ends after its key; reading on would run past it.
    if (step != kDropPair && (filer->readSoftPointerId(&value) != Tarn::eOk || filer->readBool(&primary) != Tarn::eOk ||
                              filer->readBool(&removed) != Tarn::eOk))
        return filer->filerStatus();
    // The state before the step is looked up first, because it is what the opposite record has to
    // hold.
    KoDbIdPair current(key, KoDbObjectId(), false, false, false);
    const bool known = mState->workSet->compute(current);
    // The reverse of what is played goes into this open's record, for redo.
    assertWriteEnabled(0, 0);
    // Called from within the cases, so that a step that turns out not to fit the map, a key
    // missing for instance, returns without having started an opposite record.
    auto reverse = [&](std::int16_t reverseStep) {
        assertWriteEnabled(0);
        return kodb::startPartialUndo(*imp(), KoDbLongTransaction::desc(), reverseStep);
    };
    switch (step) {
    case kDropPair:
        if (!known)
            return Tarn::eRecordNotInTable;
        // Written while the pair's values are still at hand in current; the pair leaves the map
        // right after.
        if (KoDbZsfFiler* redo = reverse(kRestorePairAdd))
            writePair(*redo, current);
        (void)mState->workSet->del(key);
        markInLongTransaction(*mState, key, false);
        break;
    case kRestorePairAdd:
        if (KoDbZsfFiler* redo = reverse(kDropPair))
            (void)redo->writeSoftPointerId(key);
        (void)mState->workSet->assign(workPair(key, value, primary, removed));
        markInLongTransaction(*mState, key, true);
        break;
    case kRestorePair: {
        if (!known)
            return Tarn::eRecordNotInTable;
        if (KoDbZsfFiler* redo = reverse(kRestorePair))
            writePair(*redo, current);
        // The mark only changes when the removed state does. A step that alters just the primary
        // flag leaves it, and spares the entity a redraw.
        const bool wasRemoved = (current.flagBits() & kRemoved) != 0;
        (void)mState->workSet->change(workPair(key, value, primary, removed));
        if (wasRemoved != removed)
            markInLongTransaction(*mState, key, !removed);
        break;
    }
    default: return Tarn::eInvalidInput;
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbLongTransaction::removeFromWorkSet(KoDbObjectId id)
{
    return removeObject(id, true);
}

// Sets the removed flag instead of deleting the pair, so that an add can bring it back with its
// origin object. For the parts, called with primary false, a missing key is no error.
Tarn::ErrorStatus KoDbLongTransaction::removeObject(KoDbObjectId id, bool primary)
{
    if (!mState->workSet)
        return Tarn::eNoActiveTransactions;
    if (id.isNull())
        return Tarn::eNullObjectId;
    KoDbIdPair pair(id, KoDbObjectId(), false, false, false);
    if (!mState->workSet->compute(pair))
        return primary ? Tarn::eKeyNotFound : Tarn::eOk;
    // A primary member was put in for its own sake, so it stays when an object that owns it is
    // removed.
    if ((pair.flagBits() & kRemoved) || (!primary && pair.isPrimary()))
        return Tarn::eOk;
    recordPairUndo(id, true, pair);
    // What an object that was not the origin block's owns leaves with it.
    if (pair.value() != id)
        for (const KoDbObjectId part : ownedBy(id, false))
            if (const Tarn::ErrorStatus status = removeObject(part, false);
                status != Tarn::eOk && status != Tarn::eKeyNotFound)
                return status;
    // The object's own pair changes last: if a part fails above, the object itself is still a
    // member and still marked.
    markInLongTransaction(*mState, id, false);
    (void)mState->workSet->change(workPair(id, pair.value(), pair.isPrimary(), true));
    return Tarn::eOk;
}

// Works out the secondary members afresh from the primary ones. All secondary ones are first taken
// out, then whatever the living primary ones still reach comes back in, and only what was not
// reached loses its mark. If P used layer M and now uses N, N is added and M is dropped.
Tarn::ErrorStatus KoDbLongTransaction::syncWorkSet()
{
    assertWriteEnabled();
    if (!mState->workSet)
        return Tarn::eNoActiveTransactions;
    KoDbIdMapping& workSet = *mState->workSet;
    std::vector<KoDbObjectId> dropped;
    std::vector<KoDbObjectId> worklist;
    for (const auto& [order, entry] : workSet.imp()->table()) {
        // Objects edited in place in the origin block, where key and value agree, take no part:
        // they are neither dropped nor followed.
        if (entry.deleted || (entry.flags & kRemoved) || entry.value == entry.key)
            continue;
        if (!(entry.flags & kPrimary)) {
            dropped.push_back(entry.key);
            continue;
        }
        // An erased primary member keeps its pair but holds nothing in the work set any more.
        if (!entry.key.isErased())
            worklist.push_back(entry.key);
    }
    // Done after the walk, so that the table is not written while it is being iterated.
    for (const KoDbObjectId id : dropped)
        (void)workSet.change(workPair(id, KoDbObjectId(), false, true));
    KoDbDatabase* database = this->database();
    // These are shared by the whole drawing and do not become members by being referred to.
    // Without a database the entries are null and match nothing, as ownedBy leaves null ids out.
    const KoDbObjectId standard[] = {database ? database->layerZero() : KoDbObjectId(),
                                     database ? database->continuousLinetype() : KoDbObjectId(),
                                     database ? database->byLayerLinetype() : KoDbObjectId(),
                                     database ? database->byBlockLinetype() : KoDbObjectId()};
    // The worklist grows while it is walked: what is reached is walked in turn.
    for (std::size_t at = 0; at < worklist.size(); ++at) {
        // ownedBy would answer an unopenable object with an empty list, and its parts would be
        // dropped as unused. The probe ends the sync with the status instead.
        KoDbObject* probe = nullptr;
        const Tarn::ErrorStatus opened = kodbOpenKoDbObject(probe, worklist[at], KoDb::kForRead, true);
        if (opened != Tarn::eOk)
            return opened;
        (void)probe->close();
        for (const KoDbObjectId id : ownedBy(worklist[at], mState->type != 0)) {
            if (std::find(std::begin(standard), std::end(standard), id) != std::end(standard))
                continue;
            // Three cases: an unknown part is entered, a removed one is revived, and one already
            // in is left. Only the first two are queued, so each object is followed once and
            // circular references come to an end.
            KoDbIdPair pair(id, KoDbObjectId(), false, false, false);
            if (!workSet.compute(pair)) {
                (void)workSet.assign(workPair(id, KoDbObjectId(), false, false));
                worklist.push_back(id);
            } else if (pair.flagBits() & kRemoved) {
                (void)workSet.change(workPair(id, pair.value(), pair.isPrimary(), false));
                worklist.push_back(id);
                // Reached again, so its mark must stay; without this the loop below would clear
                // it.
                if (const auto found = std::find(dropped.begin(), dropped.end(), id); found != dropped.end())
                    dropped.erase(found);
            }
        }
    }
    for (auto at = dropped.rbegin(); at != dropped.rend(); ++at)
        if (const Tarn::ErrorStatus status = setLongTransBit(*at, false); status != Tarn::eOk)
            return status;
    return Tarn::eOk;
}

// A removed pair counts as absent although the map still holds it. Erased objects count only when
// asked for.
bool KoDbLongTransaction::workSetHas(KoDbObjectId id, bool includeErased) const
{
    if (!mState->workSet || id.isNull())
        return false;
    if (!includeErased && id.isErased())
        return false;
    KoDbIdPair pair(id, KoDbObjectId(), false, false, false);
    return mState->workSet->compute(pair) && !(pair.flagBits() & kRemoved);
}

// Gives an answer for removed members too. Null stands both for an object that is not in the map
// and for one that was added without an origin object.
KoDbObjectId KoDbLongTransaction::originObject(KoDbObjectId id) const
{
    if (!mState->workSet || id.isNull())
        return KoDbObjectId();
    KoDbIdPair pair(id, KoDbObjectId(), false, false, false);
    return mState->workSet->compute(pair) ? pair.value() : KoDbObjectId();
}

// The caller owns the iterator and deletes it. It walks the work set's own table, so it must not
// outlive the work set; on failure the pointer is left null.
Tarn::ErrorStatus KoDbLongTransaction::newWorkSetIterator(KoDbLongTransWorkSetIterator*& iterator, bool includeRemoved,
                                                          bool includeSecondary) const
{
    iterator = nullptr;
    if (!mState->workSet)
        return Tarn::eNoWorkSet;
    iterator = new KoDbLongTransWorkSetIterator(*mState->workSet);
    iterator->start(includeRemoved, includeSecondary);
    return Tarn::eOk;
}

// Locking moves the block reference to a locked copy of its layer; unlocking puts it back on the
// former layer and erases the copy if nothing uses it. The reference is remembered from the first
// call that names one, and later calls may pass null; naming another is refused.
Tarn::ErrorStatus KoDbLongTransaction::lockBlockReference(bool lock, KoDbObjectId blockReference)
{
    assertWriteEnabled();
    if (!blockReference.isNull()) {
        if (mState->blockReference.isNull())
            mState->blockReference = blockReference;
        else if (mState->blockReference != blockReference)
            return Tarn::eIllegalReplacement;
    }
    // Nothing was ever locked, so unlocking has nothing to do. subErase relies on this for
    // transactions that never locked a reference.
    if (mState->blockReference.isNull())
        return lock ? Tarn::eNullObjectId : Tarn::eOk;
    KoDbDatabase* database = mState->blockReference.database();
    if (this->database() && database != this->database())
        return Tarn::eWrongDatabase;
    KoDbObject* object = nullptr;
    // When unlocking, the reference sits on the locked layer, which an ordinary open for write
    // would refuse.
    Tarn::ErrorStatus status = kodbOpenObjectOnLockedLayerForWrite(object, mState->blockReference, KoDbEntity::desc());
    if (status != Tarn::eOk)
        return status == Tarn::eWrongObjectType ? Tarn::eNotAnEntity : status;
    auto* reference = static_cast<KoDbEntity*>(object);
    if (!lock) {
        if (!mState->formerLayer.isNull())
            status = reference->setLayer(mState->formerLayer);
        (void)object->close();
        // The locked layer goes when nothing else uses it.
        if (status == Tarn::eOk && !mState->lockLayer.isNull()) {
            KoArray<KoDbObjectId> candidates;
            candidates.append(mState->lockLayer);
            // The purge takes ids still in use out of the list; the layer is erased only if it is
            // still there afterwards.
            if (database->purge(candidates) == Tarn::eOk && candidates.length() == 1) {
                KoDbObject* layer = nullptr;
                if (kodbOpenKoDbObject(layer, mState->lockLayer, KoDb::kForWrite) == Tarn::eOk) {
                    (void)layer->erase(true);
                    (void)layer->close();
                }
            }
        }
        return status;
    }
    mState->formerLayer = reference->layerId();
    KoDbLayerTableRecord* former = nullptr;
    status = kodbOpenKoDbObject(former, mState->formerLayer, KoDb::kForRead);
    if (status != Tarn::eOk) {
        (void)object->close();
        return status;
    }
    // The former layer's record stays open to the end of the function, as its name is used for the
    // new name and its properties are copied further down.
    const char16_t* formerName = nullptr;
    (void)former->getName(formerName);
    KoDbSymbolTable* table = nullptr;
    status = kodbOpenKoDbObject(table, database->layerTableId(), KoDb::kForWrite);
    if (status != Tarn::eOk) {
        (void)former->close();
        (void)object->close();
        return status;
    }
    std::u16string name;
    KoDbObjectId erased;
    // Tries numbers from 0 until no living layer has the name: with "Walls" as the former layer
    // and "Walls-RefEdit0" present, the result is "Walls-RefEdit1". An erased record under the
    // chosen name is noted for reuse.
    for (std::int32_t number = 0;; ++number) {
        name = std::u16string(formerName ? formerName : u"") + u"-RefEdit" + kodb::cloning::toU16(number);
        KoDbObjectId present;
        if (table->getAt(name.c_str(), present) == Tarn::eOk)
            continue;
        if (table->getAt(name.c_str(), present, true) == Tarn::eOk)
            erased = present;
        break;
    }
    KoDbLayerTableRecord* layer = nullptr;
    if (!erased.isNull()) {
        KoDbLayerTableRecord* reused = nullptr;
        status = kodbOpenKoDbObject(reused, erased, KoDb::kForWrite, true);
        // Bringing the erased record back avoids a second record of the same name in the table.
        if (status == Tarn::eOk) {
            (void)reused->erase(false);
            layer = reused;
        }
    } else {
        layer = new KoDbLayerTableRecord;
        status = layer->setName(name.c_str());
        if (status == Tarn::eOk)
            status = table->add(layer);
        // Until the table has taken the record it belongs to this function, so a failed name or
        // add has to delete it.
        if (status != Tarn::eOk) {
            delete layer;
            layer = nullptr;
        }
    }
    // The copy takes the former layer's look, so that the reference is drawn as before and differs
    // only in being locked. If no layer could be made, status already holds the reason and only
    // the closing remains.
    if (layer) {
        (void)layer->setIsFrozen(former->isFrozen());
        layer->setIsOff(former->isOff());
        layer->setVPDFLT(former->VPDFLT());
        layer->setColor(former->color());
        (void)layer->setLinetypeObjectId(former->linetypeObjectId());
        (void)layer->setIsPlottable(former->isPlottable());
        (void)layer->setLineWeight(former->lineWeight());
        layer->setIsLocked(true);
        mState->lockLayer = layer->objectId();
        (void)layer->close();
        status = reference->setLayer(mState->lockLayer);
    }
    (void)table->close();
    (void)former->close();
    (void)object->close();
    return status;
}

// Ends the hiding: the reactor comes off first, so that later copies of the object are no longer
// reported, then the entity is shown. An object that does not open stops the walk, with those
// before it already visible.
Tarn::ErrorStatus KoDbLongTransaction::resetVisibility()
{
    for (const KoDbObjectId id : mState->hidden) {
        KoDbObject* object = nullptr;
        const Tarn::ErrorStatus status = kodbForceOpenObjectOnLockedLayer(object, id, KoDb::kForWrite, true);
        if (status != Tarn::eOk)
            return status;
        if (gSetVisibility)
            object->removeReactor(gSetVisibility);
        if (auto* entity = KoDbEntity::cast(object))
            (void)entity->setVisibility(KoDb::kVisible);
        (void)object->close();
    }
    return Tarn::eOk;
}

// Has work only if the destination block has draw-order entries and the host offers graphics;
// otherwise it returns at once.
void KoDbLongTransaction::regenWorkSetWithDrawOrder()
{
    if (!mState->workSet || !hasDrawOrderEntries(mState->destination))
        return;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbHostGraphicsServices* graphics = host ? host->hostGraphicsServices() : nullptr;
    if (!graphics)
        return;
    // The members are redrawn as the block draws them: in the order of its draw-order table.
    std::vector<KoDbObjectId> members;
    KoDbQuickSpaceIterator walk;
    walk.setSpace(mState->destination, true);
    for (KoDbStub* stub = walk.current(); stub; stub = walk.nextEntityWithSpaceSwitch()) {
        KoDbIdPair pair(KoDbObjectId(stub), KoDbObjectId(), true, false, true);
        if (mState->workSet->compute(pair))
            members.push_back(KoDbObjectId(stub));
    }
    // The drawing starts after the block walk has finished. Members that do not open, erased ones
    // for instance, are passed over.
    for (const KoDbObjectId id : members) {
        KoDbObject* member = nullptr;
        if (kodbOpenKoDbObject(member, id, KoDb::kForRead) != Tarn::eOk)
            continue;
        if (auto* entity = KoDbEntity::cast(member)) {
            graphics->redrawEntity(entity);
            graphics->completeRedraw(1);
        }
        (void)member->close();
    }
}

// The caller receives a copy of the text and has to free it. On failure name is null.
Tarn::ErrorStatus KoDbLongTransaction::getLongTransactionName(char16_t*& name) const
{
    name = nullptr;
    KoDbBlockTableRecord* block = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(block, mState->origin, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    std::u16string text;
    const KoDbDatabase* originDatabase = block ? block->database() : nullptr;
    // The origin lies in a drawing that is attached to another one as an external reference.
    const bool referenced = mState->type == 1 && originDatabase && !originDatabase->xrefBlockId().isNull();
    auto nameOfBlock = [](KoDbObjectId id) {
        std::u16string result;
        KoDbObject* other = nullptr;
        if (kodbOpenKoDbObject(other, id, KoDb::kForRead) == Tarn::eOk) {
            const char16_t* recordName = nullptr;
            if (auto* record = KoDbBlockTableRecord::cast(other); record && record->getName(recordName) == Tarn::eOk)
                result = recordName ? recordName : u"";
            (void)other->close();
        }
        return result;
    };
    // Three sources for the name: a layout block gives its layout's name; a whole space of an
    // attached drawing gives the name of the block it is attached as; any other block gives its
    // own. Editing the model space of a drawing attached as "Plan" is thus called "Plan" and not
    // "*Model_Space".
    if (block && block->isLayout() && !referenced) {
        KoDbLayout* layout = nullptr;
        if ((status = kodbOpenKoDbObject(layout, block->getLayoutId(), KoDb::kForRead)) == Tarn::eOk) {
            text = layout->getLayoutName() ? layout->getLayoutName() : u"";
            (void)layout->close();
        }
    } else if (block && referenced &&
               (block->isLayout() || mState->origin == originDatabase->currentSpaceId() ||
                nameOfBlock(mState->origin) == u"*Model_Space")) {
        text = nameOfBlock(originDatabase->xrefBlockId());
    } else {
        text = nameOfBlock(mState->origin);
    }
    (void)block->close();
    // Tested after the block is closed, as a layout that would not open leaves its status here.
    if (status != Tarn::eOk)
        return status;
    name = kodb::newTextCopy(text);
    return Tarn::eOk;
}

// Outside of undo only erasing is allowed, and it first unlocks the block reference; if that
// fails, nothing is erased. Undo and redo come through here in both directions, so marks and
// reactors are switched by the erasing argument.
Tarn::ErrorStatus KoDbLongTransaction::subErase(bool erasing)
{
    if (!isUndoing()) {
        if (!erasing)
            return Tarn::eCannotBeErasedByCaller;
        if (const Tarn::ErrorStatus status = lockBlockReference(false, KoDbObjectId()); status != Tarn::eOk)
            return status;
    }
    if (mState->workSet)
        for (const auto& [order, entry] : mState->workSet->imp()->table())
            if (!entry.deleted && !(entry.flags & kRemoved))
                markInLongTransaction(*mState, entry.key, !erasing);
    // The hidden objects are no longer watched while the transaction is erased, and again once it is back.
    if (!mState->hidden.empty()) {
        // Hidden objects exist only after createWorkSet has made both reactors, so a missing one
        // is reported as an error.
        if (!gVisClone || !gSetVisibility)
            return Tarn::eNullObjectPointer;
        if (erasing)
            (void)gVisClone->stopWatching(objectId());
        else
            gVisClone->watch(objectId());
        for (const KoDbObjectId id : mState->hidden) {
            KoDbObject* opened = nullptr;
            if (kodbForceOpenObjectOnLockedLayer(opened, id, KoDb::kForWrite, true) != Tarn::eOk)
                continue;
            // Closed on every way out: a reactor list that finds no room refuses the reactor with an exception.
            KoDbObjectPointer<KoDbObject> object;
            (void)object.acquire(opened);
            if (erasing)
                object->removeReactor(gSetVisibility);
            else
                object->addReactor(gSetVisibility);
            (void)object.close();
        }
    }
    return KoDbObject::subErase(erasing);
}

// Only undo records carry the transaction's state; every other filer sees the common data alone.
Tarn::ErrorStatus KoDbLongTransaction::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer);
    if (status != Tarn::eOk || !filer->isUndoFiler())
        return status;
    (void)filer->writeInt32(mState->type);
    for (const KoDbObjectId id : {mState->destination, mState->origin, mState->further, mState->blockReference,
                                  mState->formerLayer, mState->lockLayer})
        (void)filer->writeSoftPointerId(KoDbSoftPointerId(id));
    (void)filer->writeBool(mState->workSet != nullptr);
    if (mState->workSet) {
        // The list is written without a count and closed by a null key. Two pairs give key, value,
        // primary, removed twice and then the null. The active map, the hidden list and the
        // draw-order flag are not part of the record.
        for (const auto& [order, entry] : mState->workSet->imp()->table()) {
            if (entry.deleted)
                continue;
            (void)filer->writeSoftPointerId(KoDbSoftPointerId(entry.key));
            (void)filer->writeSoftPointerId(KoDbSoftPointerId(entry.value));
            (void)filer->writeBool((entry.flags & kPrimary) != 0);
            (void)filer->writeBool((entry.flags & kRemoved) != 0);
        }
        (void)filer->writeSoftPointerId(KoDbSoftPointerId());
    }
    return filer->filerStatus();
}

// Reads in the order that zsfOutFields writes. The fixed part goes into locals first, so that a
// record that breaks off there leaves the state as it was.
Tarn::ErrorStatus KoDbLongTransaction::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer);
    if (status != Tarn::eOk || !filer->isUndoFiler())
        return status;
    std::int32_t type = -1;
    (void)filer->readInt32(&type);
    KoDbSoftPointerId ids[6];
    for (KoDbSoftPointerId& id : ids)
        (void)filer->readSoftPointerId(&id);
    bool hasWorkSet = false;
    (void)filer->readBool(&hasWorkSet);
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    mState->type = type;
    mState->destination = ids[0];
    mState->origin = ids[1];
    mState->further = ids[2];
    mState->blockReference = ids[3];
    mState->formerLayer = ids[4];
    mState->lockLayer = ids[5];
    // Filled apart from the present work set, which is still needed to clear the old marks. Stays
    // null if the record was written without a work set.
    std::unique_ptr<KoDbIdMapping> read;
    if (hasWorkSet) {
        read = std::make_unique<KoDbIdMapping>();
        read->imp()->context = KoDb::kCloneWblock;
        for (;;) {
            KoDbSoftPointerId key;
            KoDbSoftPointerId value;
            bool primary = false;
            bool removed = false;
            // The null key is the regular end of the list; a failed read leaves the loop the same
            // way and is told apart by the filer's status below.
            if (filer->readSoftPointerId(&key) != Tarn::eOk || key.isNull())
                break;
            (void)filer->readSoftPointerId(&value);
            (void)filer->readBool(&primary);
            (void)filer->readBool(&removed);
            if (filer->filerStatus() != Tarn::eOk)
                break;
            (void)read->assign(workPair(key, value, primary, removed));
        }
        if (filer->filerStatus() != Tarn::eOk)
            return filer->filerStatus();
    }
    // The marks follow the work set that was read.
    if (mState->workSet)
        for (const auto& [order, entry] : mState->workSet->imp()->table())
            if (!entry.deleted)
                markInLongTransaction(*mState, entry.key, false);
    // The old map may go only now that its marks are cleared. A member in both maps loses its mark
    // and gets it back below.
    mState->workSet = std::move(read);
    if (mState->workSet)
        for (const auto& [order, entry] : mState->workSet->imp()->table())
            if (!entry.deleted && !(entry.flags & kRemoved))
                markInLongTransaction(*mState, entry.key, true);
    return filer->filerStatus();
}

bool kodbIsLongTransactionActive()
{
    const KoDbGlobals* globals = kodbCurrentGlobals(kodbHostApplicationServices());
    return globals && !globals->activeLongTransaction().isNull();
}

bool kodbIsLongTransSelectionRestricted()
{
    const KoDbGlobals* globals = kodbCurrentGlobals(kodbHostApplicationServices());
    return globals && globals->restrictedSelection() != 0;
}

// Reads the mark off the stub without opening the object or asking a transaction. It therefore
// says no for members that neither block owns, for which workSetHas says yes.
bool kodbIsInLongTransaction(KoDbObjectId id)
{
    return !id.isNull() && id.isValid() && id.stub()->forwarded()->hasFlag(KoDbStub::kInLongTransaction);
}

// The walk

class KoDbImpLongTransWorkSetIterator
{
public:
    explicit KoDbImpLongTransWorkSetIterator(const KoDbIdMapping& map) : table(map.imp()->table()) {}

    // A reference to the work set's table and not a copy.
    const KoDbImpIdMapping::Table& table;
    KoDbImpIdMapping::Table::const_iterator at;
    bool includeRemoved = false;
    bool includeSecondary = false;

    bool qualifies() const
    {
        const KoDbImpIdMapping::Entry& entry = at->second;
        if (entry.deleted)
            return false;
        // Removed and erased members are admitted by the same switch; isRemoved and isErased tell
        // the caller which it is. A secondary member that is erased needs both switches on.
        const bool removedOrErased = (entry.flags & kRemoved) || entry.key.isErased();
        return (includeRemoved || !removedOrErased) && (includeSecondary || (entry.flags & kPrimary));
    }
    // Stops at the end or at the first entry that qualifies, the present one included, so that
    // calling it twice does not move on.
    void skip()
    {
        while (at != table.end() && !qualifies())
            ++at;
    }
};

KoDbLongTransWorkSetIterator::KoDbLongTransWorkSetIterator(const KoDbIdMapping& map)
    : mImp(new KoDbImpLongTransWorkSetIterator(map))
{
    // Stands on the first entry, whether it qualifies or not; start applies the switches and has
    // to be called before the walk.
    mImp->at = mImp->table.begin();
}

KoDbLongTransWorkSetIterator::~KoDbLongTransWorkSetIterator()
{
    delete mImp;
}

void KoDbLongTransWorkSetIterator::start(bool includeRemoved, bool includeSecondary)
{
    mImp->includeRemoved = includeRemoved;
    mImp->includeSecondary = includeSecondary;
    mImp->at = mImp->table.begin();
    mImp->skip();
}

bool KoDbLongTransWorkSetIterator::done() const
{
    return mImp->at == mImp->table.end();
}

void KoDbLongTransWorkSetIterator::step()
{
    // A step at the end stays there, as moving past it would be undefined.
    if (!done())
        ++mImp->at;
    mImp->skip();
}

KoDbObjectId KoDbLongTransWorkSetIterator::objectId() const
{
    return done() ? KoDbObjectId() : mImp->at->second.key;
}

bool KoDbLongTransWorkSetIterator::isErased() const
{
    // An object erased for good is recognised by its stub, in addition to the ordinary erased
    // state of the id. At the end of the walk the answer is false.
    return !done() && (mImp->at->second.key.isErased() || mImp->at->second.key.stub()->isPermanentlyErased());
}

bool KoDbLongTransWorkSetIterator::isRemoved() const
{
    return !done() && (mImp->at->second.flags & kRemoved) != 0;
}

bool KoDbLongTransWorkSetIterator::isPrimary() const
{
    return !done() && (mImp->at->second.flags & kPrimary) != 0;
}
