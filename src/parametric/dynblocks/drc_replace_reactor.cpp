// The completion of a record's replacement by its copy when the clone that placed the copy ends or is aborted.

#include "parametric/dynblocks/drc_replace_reactor.h"
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/event.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/paper_orientation.h>
#include <kodb/parametric/dynblocks/block_representation.h>
#include <kodb/runtime/classes/rx_class.h>

#include "database/objects/object_imp.h"
#include "database/objects/reactor_list.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

constexpr const char16_t* kGraphKey = u"TARN_ENHANCEDBLOCK";

struct States
{
    bool annotative = false;
    bool paperOriented = false;
    bool operator==(const States&) const = default;
};

States statesOf(KoDbObject& record)
{
    States states;
    if (const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(&record))
        states.annotative = annotative->annotative(&record);
    if (const KoDbPaperOrientationPE* orientation = KoDbPaperOrientationPE::of(&record))
        states.paperOriented = orientation->paperOrientation(&record);
    return states;
}

// Takes the graph entry out of the record's extension dictionary; its id, null when it has none. The graph itself
// stays as it is, owned by no entry.
KoDbObjectId takeGraph(const KoDbObject& record)
{
    KoDbObjectId graph;
    if (record.extensionDictionary().isNull())
        return graph;
    const KoDbObjectPointer<KoDbDictionary> dictionary(record.extensionDictionary(), KoDb::kForWrite);
    if (dictionary.status() == Tarn::eOk && dictionary->has(kGraphKey))
        (void)dictionary->remove(kGraphKey, graph);
    return graph;
}

void eraseObject(KoDbObjectId id)
{
    const KoDbObjectPointer<KoDbObject> object(id, KoDb::kForWrite);
    if (object.status() == Tarn::eOk)
        (void)object->erase(true);
}

// Files the graph under the record's key, made when the record has no extension dictionary.
Tarn::ErrorStatus giveGraph(KoDbObject& record, KoDbObjectId graphId)
{
    if (record.extensionDictionary().isNull())
        if (const Tarn::ErrorStatus status = record.createExtensionDictionary(); status != Tarn::eOk)
            return status;
    const KoDbObjectPointer<KoDbDictionary> dictionary(record.extensionDictionary(), KoDb::kForWrite);
    if (dictionary.status() != Tarn::eOk)
        return dictionary.status();
    KoDbObjectPointer<KoDbObject> graph(graphId, KoDb::kForWrite);
    if (graph.status() != Tarn::eOk)
        return graph.status();
    KoDbObjectId filed;
    return dictionary->setAt(kGraphKey, graph.object(), filed);
}

// The record that a copy replaced, erased under the copy's first id, keeps the references that name that id: they
// move to the copy.
void moveReferences(KoDbObjectId replacedId, KoDbObjectId survivorId)
{
    KoArray<KoDbObjectId> references;
    {
        const KoDbObjectPointer<KoDbBlockTableRecord> replaced(replacedId, KoDb::kForRead, true);
        if (replaced.status() != Tarn::eOk || replaced->getBlockReferenceIds(references, true, false) != Tarn::eOk)
            return;
    }
    for (const KoDbObjectId id : references) {
        KoDbObjectPointer<KoDbBlockReference> reference(id, KoDb::kForWrite);
        if (reference.status() == Tarn::eOk && reference->blockTableRecord() == replacedId)
            (void)reference->setBlockTableRecord(survivorId);
    }
}

// Gives the surviving block the copy's graph and the record's annotative and paper-orientation states.
void takeStates(KoDbObjectId survivorId, KoDbObjectId graph, const States& own, const States& replacedStates)
{
    KoDbObjectPointer<KoDbBlockTableRecord> block(survivorId, KoDb::kForWrite);
    if (block.status() != Tarn::eOk)
        return;
    // The graph that came with the record's dictionary describes the record's entities, which stayed with it.
    if (const KoDbObjectId stale = takeGraph(*block); !stale.isNull())
        eraseObject(stale);
    if (graph.isNull() && own == replacedStates)
        return;
    if (!graph.isNull() && giveGraph(*block, graph) != Tarn::eOk)
        eraseObject(graph);
    if (const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(block.object()))
        (void)annotative->setAnnotative(block.object(), replacedStates.annotative);
    if (const KoDbPaperOrientationPE* orientation = KoDbPaperOrientationPE::of(block.object()))
        (void)orientation->setPaperOrientation(block.object(), replacedStates.paperOriented);
    if (replacedStates.annotative && !own.annotative)
        (void)block->addAnnoScalestoBlkRefs(false);
}

// Completes one replacement after the clone's translation. The copy holds the record's id already; the record,
// erased, holds the copy's first one. Answers the failure of the references' representations made again, which
// leaves them as they were.
Tarn::ErrorStatus complete(KoDbObjectId survivorId, KoDbObjectId replacedId)
{
    KoDbObjectPointer<KoDbObject> survivor(survivorId, KoDb::kForWrite);
    if (survivor.status() != Tarn::eOk)
        return Tarn::eOk;
    const bool isBlock = KoDbBlockTableRecord::cast(survivor.object()) != nullptr;
    KoDbObjectId graph;
    States own;
    States replacedStates;
    if (isBlock) {
        graph = takeGraph(*survivor);
        own = statesOf(*survivor);
        const KoDbObjectPointer<KoDbObject> replaced(replacedId, KoDb::kForRead, true);
        if (replaced.status() == Tarn::eOk)
            replacedStates = statesOf(*replaced);
    }
    // The copy takes the record's extended data and extension dictionary: exchanged with the ids, which then go
    // back, without them. An exchange that fails or runs out of memory changes nothing; the ids' way back is tried
    // once more when it does, outside any handler, for the copy must not stay under the erased record's id.
    if (survivor->swapIdWith(replacedId, true, true) == Tarn::eOk) {
        const auto swapBack = [&survivor, survivorId] {
            try {
                return survivor->swapIdWith(survivorId, false, false);
            } catch (const std::bad_alloc&) {
                return Tarn::eOutOfMemory;
            }
        };
        if (swapBack() != Tarn::eOk && swapBack() != Tarn::eOk)
            return Tarn::eOutOfMemory;
    }
    if (!isBlock)
        return Tarn::eOk;
    (void)survivor.close();
    moveReferences(replacedId, survivorId);
    takeStates(survivorId, graph, own, replacedStates);
    // The representations of the record's references copy the entities it held before; they are made again from
    // the entities it holds now, and each reference's history is replayed on them.
    KoRxClass* protocol = KoDbBlockRepresentation::desc();
    if (auto* representation =
            protocol ? KoDbBlockRepresentation::cast(KoDbBlockReference::desc()->queryX(protocol)) : nullptr)
        return representation->refreshAllRepresentations(survivorId);
    return Tarn::eOk;
}

// Takes one replacement back before the clone's clones are erased: the record is unerased and takes its id back,
// and the map's pair of the copy names the copy's first id again, where the abort erases it.
void takeBack(KoDbIdMapping& idMap, KoDbObjectId survivorId, KoDbObjectId replacedId)
{
    KoDbObject* replaced = nullptr;
    if (kodbOpenKoDbObject(replaced, replacedId, KoDb::kForWrite, true) != Tarn::eOk)
        return;
    if (replaced->isErased() && replaced->erase(false) != Tarn::eOk)
        replacedId.stub()->setErased(false);
    // A graphics node that the record handed to the copy at the placement comes back with its id.
    KoDbObject* copy = nullptr;
    if (survivorId.stub()->getObject(copy) == Tarn::eOk && copy && copy->gsNode()) {
        replaced->setGsNode(copy->gsNode());
        copy->setGsNode(nullptr);
    }
    const Tarn::ErrorStatus swapped = replaced->swapIdWith(survivorId);
    // The record takes back the reactor list it had, which may still hold reactors that the copy brought from the
    // source (a clone stopped before its translation reached them): they are the copy's, which the abort erases.
    if (swapped == Tarn::eOk)
        if (const KoDbReactorList* list = replaced->imp()->reactorList()) {
            std::vector<KoDbObjectId> brought;
            try {
                for (void* entry : list->entries())
                    if (const KoDbObjectId reactor = KoDbReactorList::checkedPersistentId(entry);
                        !reactor.isNull() && reactor.database() != replaced->database())
                        brought.push_back(reactor);
                for (const KoDbObjectId reactor : brought)
                    (void)replaced->removePersistentReactor(reactor);
            } catch (const std::bad_alloc&) {
                // Left on the record; the abort goes on.
            }
        }
    (void)replaced->close();
    if (swapped != Tarn::eOk)
        return;
    KoDbIdPair pair;
    KoDbIdPair found;
    KoDbIdMappingIter walk(idMap);
    for (walk.start(); walk.getMap(pair); walk.next()) {
        if (!pair.isCloned() || pair.value().isNull() || pair.key() == pair.value())
            continue;
        if (pair.value() == survivorId) {
            if (found.key().isNull())
                found = pair;
            continue;
        }
        // What the copy owns was made under its first id, or followed it to the record's id: it follows it back.
        KoDbObject* owned = nullptr;
        if (pair.value().stub()->getObject(owned) == Tarn::eOk && owned && owned->ownerId() == survivorId)
            (void)owned->imp()->setOwnerId(replacedId);
    }
    if (!found.key().isNull())
        (void)idMap.change(
            KoDbIdPair(found.key(), replacedId, found.isCloned(), found.isPrimary(), found.isOwnerXlated()));
}

} // namespace

DrcReplaceReactor& DrcReplaceReactor::instance()
{
    // Thread rule: clones run on one thread at a time, which the records of every clone share; the list has no
    // lock.
    static DrcReplaceReactor reactor;
    return reactor;
}

DrcReplaceReactor::~DrcReplaceReactor()
{
    if (mListening)
        if (KoDbEventImp* broadcaster = KoDbEventImp::koDbEventObj())
            broadcaster->removeReactor(this);
}

void DrcReplaceReactor::add(KoDbIdMapping* idMap, KoDbObjectId newId, KoDbObjectId replacedId, bool takeData)
{
    if (!idMap || newId.isNull() || replacedId.isNull())
        return;
    mTaken.reserve(mPending.size() + 1);
    mPending.push_back({idMap, newId, replacedId, takeData});
    if (!mListening)
        if (KoDbEventImp* broadcaster = KoDbEventImp::koDbEventObj()) {
            broadcaster->addReactor(this);
            mListening = true;
        }
}

bool DrcReplaceReactor::makeRoomForOne() noexcept
{
    try {
        mPending.reserve(mPending.size() + 1);
        mTaken.reserve(mPending.size() + 1);
        if (!mListening)
            if (KoDbEventImp* broadcaster = KoDbEventImp::koDbEventObj()) {
                broadcaster->addReactor(this);
                mListening = true;
            }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

std::vector<DrcReplaceReactor::Pending> DrcReplaceReactor::takeRecords(const KoDbIdMapping& idMap)
{
    // The records go into the room kept beside the list: an end or an abort needs no memory to take them.
    std::vector<Pending> taken = std::move(mTaken);
    mTaken = std::vector<Pending>();
    taken.clear();
    for (auto at = mPending.rbegin(); at != mPending.rend(); ++at)
        if (at->idMap == &idMap)
            taken.push_back(*at);
    forget(idMap);
    // The records of other clones keep their room for their own end.
    try {
        mTaken.reserve(mPending.size());
    } catch (const std::bad_alloc&) {
        // Their end then takes the memory it needs as it goes.
    }
    return taken;
}

void DrcReplaceReactor::forget(const KoDbIdMapping& idMap) noexcept
{
    std::erase_if(mPending, [&](const Pending& pending) { return pending.idMap == &idMap; });
    std::erase_if(mFailures, [&](const auto& failure) { return failure.first == &idMap; });
    if (mPending.empty() && mListening) {
        if (KoDbEventImp* broadcaster = KoDbEventImp::koDbEventObj())
            broadcaster->removeReactor(this);
        mListening = false;
    }
}

void DrcReplaceReactor::abortDeepClone(KoDbIdMapping& idMap)
{
    for (const Pending& pending : takeRecords(idMap))
        takeBack(idMap, pending.replacedId, pending.newId);
}

void DrcReplaceReactor::endDeepClone(KoDbIdMapping& idMap)
{
    // A replacement whose references keep their representations does not stop the others.
    Tarn::ErrorStatus failure = Tarn::eOk;
    for (const Pending& pending : takeRecords(idMap))
        if (pending.takeData)
            if (const Tarn::ErrorStatus status = complete(pending.replacedId, pending.newId);
                status != Tarn::eOk && failure == Tarn::eOk)
                failure = status;
    if (failure != Tarn::eOk)
        mFailures.emplace_back(&idMap, failure);
}

Tarn::ErrorStatus DrcReplaceReactor::takeFailure(const KoDbIdMapping& idMap) noexcept
{
    const auto found =
        std::find_if(mFailures.begin(), mFailures.end(), [&](const auto& failure) { return failure.first == &idMap; });
    if (found == mFailures.end())
        return Tarn::eOk;
    const Tarn::ErrorStatus failure = found->second;
    mFailures.erase(found);
    return failure;
}
