// The clone reactor that carries the graphs of dynamic block definitions into their clones.

#include "parametric/dynblocks/references/reactors/eval_graph_clone_reactor.h"
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/event.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/parametric/dynblocks/block_representation.h>
#include <kodb/parametric/evaluation/eval_graph.h>
#include <new>
#include <vector>

#include "parametric/dynblocks/references/reference_imp.h"

namespace {

// Whether the map holds a live pair for the key.
bool mapped(const KoDbIdMapping& map, KoDbObjectId key)
{
    KoDbIdPair pair(key, KoDbObjectId(), false, false, false);
    return map.compute(pair);
}

// Puts the pair into the map, replacing an entry of its key.
Tarn::ErrorStatus putPair(KoDbIdMapping& map, const KoDbIdPair& pair)
{
    // The change is tried first and the assign only when it fails, so a key told twice ends up
    // with its latest pair.
    if (map.change(pair))
        return Tarn::eOk;
    return map.assign(pair);
}

// Null stands both for a block without a graph and for a lookup that failed. A graph that does
// come back is open in the given mode, and the caller has to close it.
KoDbEvalGraph* openGraph(const KoDbObject* object, KoDb::OpenMode mode)
{
    KoDbEvalGraph* graph = nullptr;
    if (KoDbEvalGraph::getGraph(object, kodbEnhancedBlockKey, graph, mode) != Tarn::eOk)
        return nullptr;
    return graph;
}

// A clone never keeps a graph that its source lacks.
void dropGraph(KoDbObjectId clone)
{
    KoDbBlockTableRecord* block = nullptr;
    if (kodbOpenKoDbObject(block, clone, KoDb::kForRead) != Tarn::eOk)
        return;
    // The block is opened for reading and upgraded only when there is a graph to remove, so a
    // clone without one is never opened for writing.
    if (KoDbEvalGraph::hasGraph(block, kodbEnhancedBlockKey) && block->upgradeOpen() == Tarn::eOk)
        (void)KoDbEvalGraph::removeGraph(block, kodbEnhancedBlockKey);
    (void)block->close();
}

} // namespace

KoDbEvalGraphCloneReactor::KoDbEvalGraphCloneReactor() = default;

// A use that ended has already cleared the flag; this serves a reactor destroyed in the middle of
// one, which the broadcaster would otherwise keep calling.
KoDbEvalGraphCloneReactor::~KoDbEvalGraphCloneReactor()
{
    if (mListening)
        if (KoDbEventImp* broadcaster = KoDbEventImp::koDbEventObj())
            broadcaster->removeReactor(this);
}

// Puts fresh maps in place of the old ones and forgets the block pairs. The listening flag is left
// alone, since it must keep matching the broadcaster's list.
void KoDbEvalGraphCloneReactor::reset()
{
    clearBlockInfo();
    mFirst = std::make_unique<KoDbIdMapping>();
    mSecond = std::make_unique<KoDbIdMapping>();
    mKept = std::make_unique<KoDbIdMapping>();
    mHookStatus = Tarn::eOk;
    mBusy = false;
}

void KoDbEvalGraphCloneReactor::useBegins()
{
    // This allocates and may throw, so it comes before the hooking. A reactor whose begin throws
    // is not yet among the begun ones and gets no matching end, which would leave it attached to
    // the broadcaster.
    reset();
    if (!mListening)
        if (KoDbEventImp* broadcaster = KoDbEventImp::koDbEventObj()) {
            broadcaster->addReactor(this);
            mListening = true;
        }
}

void KoDbEvalGraphCloneReactor::useEnds()
{
    // The cloned blocks that carry dynamic-block data have their references' representations compacted. This runs
    // as the clone's scope closes, where nothing may be thrown: a compaction that finds no memory is left undone,
    // which costs the references only their sharing of representations.
    try {
        // Ids are gathered first and compacted together later, when each block opened here has
        // been closed again.
        std::vector<KoDbObjectId> cloned;
        KoDbIdMappingIter walk(*mKept);
        for (walk.start(); !walk.done(); walk.next()) {
            KoDbIdPair pair;
            if (!walk.getMap(pair) || pair.value().isNull())
                continue;
            // The kept map holds pairs for objects of many kinds. The typed open fails for
            // whatever is no block, which filters the walk down to block records.
            KoDbBlockTableRecord* block = nullptr;
            if (kodbOpenKoDbObject(block, pair.value(), KoDb::kForRead) != Tarn::eOk)
                continue;
            const bool carries = kodb::dynblocks::carriesDynamicBlockData(block);
            (void)block->close();
            if (carries)
                cloned.push_back(pair.value());
        }
        kodb::dynblocks::compactRepresentationsAfterClone(cloned);
    } catch (const std::bad_alloc&) {
    }
    if (mListening)
        if (KoDbEventImp* broadcaster = KoDbEventImp::koDbEventObj())
            broadcaster->removeReactor(this);
    mListening = false;
    try {
        // The block pairs are cleared before the first map is allocated, so they are gone even
        // when this throws.
        reset();
    } catch (const std::bad_alloc&) {
        // The maps of this use stay until the next use makes fresh ones.
        mHookStatus = Tarn::eOk;
        mBusy = false;
    }
}

void KoDbEvalGraphCloneReactor::addDuplicateBlockIds(KoDbObjectId source, KoDbObjectId clone, KoDbObjectId third)
{
    // The base class records the triple before anything is opened, so it is kept even if one of
    // the blocks below cannot be opened.
    KoDbBlockCloneReactor::addDuplicateBlockIds(source, clone, third);
    KoDbBlockTableRecord* from = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(from, source, KoDb::kForRead);
    if (status != Tarn::eOk) {
        mHookStatus = status;
        return;
    }
    KoDbBlockTableRecord* to = nullptr;
    status = kodbOpenKoDbObject(to, clone, KoDb::kForRead);
    if (status != Tarn::eOk) {
        (void)from->close();
        mHookStatus = status;
        return;
    }
    // Both graphs stay open after their blocks are closed, because the subgraph test needs them;
    // each is closed on its own further down.
    KoDbEvalGraph* sourceGraph = openGraph(from, KoDb::kForRead);
    KoDbEvalGraph* cloneGraph = nullptr;
    const Tarn::ErrorStatus lookup = KoDbEvalGraph::getGraph(to, kodbEnhancedBlockKey, cloneGraph, KoDb::kForRead);
    if (lookup != Tarn::eOk)
        cloneGraph = nullptr;
    (void)from->close();
    (void)to->close();
    const bool both = sourceGraph && cloneGraph;
    const bool neither = !sourceGraph && !cloneGraph;
    // False when neither block has a graph, or when both have one and the source's is contained in
    // the clone's. True when just one has a graph, or when the two differ. For a source with a
    // graph and a clone without, both and neither are false, so the pair is stored with false,
    // false, true.
    const bool ownerXlated = !(neither || (both && sourceGraph->isSubgraphOf(cloneGraph)));
    status = putPair(*mFirst, KoDbIdPair(source, clone, false, both, ownerXlated));
    if (!third.isNull())
        status = putPair(*mSecond, KoDbIdPair(clone, third, false, both, ownerXlated));
    if (sourceGraph)
        (void)sourceGraph->close();
    if (cloneGraph)
        (void)cloneGraph->close();
    mHookStatus = status;
}

// Copies the source's graph into the extension dictionary of the clone and enters the copy in the
// map. The early returns leave the clone as it is, except that a source without a graph also takes
// the graph away from its clone.
void KoDbEvalGraphCloneReactor::carryGraph(KoDbIdMapping& idMap, KoDbObjectId source, KoDbObjectId clone)
{
    // A block that the destination kept for the source keeps its own graph: it was not cloned.
    if (mapped(*mFirst, source) || source.isNull() || clone.isNull() || source == clone)
        return;
    KoDbBlockTableRecord* from = nullptr;
    if (kodbOpenKoDbObject(from, source, KoDb::kForRead) != Tarn::eOk)
        return;
    KoDbDatabase* destination = nullptr;
    (void)idMap.destDb(destination);
    // A wblock never carries a graph from a block of the drawing written to.
    if (idMap.deepCloneContext() == KoDb::kCloneWblock && destination && from->database() == destination) {
        (void)from->close();
        return;
    }
    KoDbEvalGraph* graph = openGraph(from, KoDb::kForRead);
    if (!graph) {
        (void)from->close();
        dropGraph(clone);
        return;
    }
    // The ids are read while the source block is open; the graph itself stays open until it has
    // been cloned.
    const KoDbObjectId graphId = graph->objectId();
    const KoDbObjectId sourceDictionary = from->extensionDictionary();
    (void)from->close();
    KoDbIdPair already(graphId, KoDbObjectId(), false, false, false);
    const bool known = idMap.compute(already);
    // The graph is copied once per map. Under kCloneObjects a pair stops the copy only if it is
    // marked as cloned; in the other contexts any pair with a value does. A key that is not found
    // leaves the value null, so the work goes on.
    if (idMap.deepCloneContext() == KoDb::kCloneObjects ? (known && already.isCloned()) : !already.value().isNull()) {
        (void)graph->close();
        return;
    }
    // The destination dictionary: the clone of the source's dictionary when there is one, else the clone's own.
    KoDbObjectId target;
    KoDbIdPair dictionaryPair(sourceDictionary, KoDbObjectId(), false, false, false);
    if (!sourceDictionary.isNull() && idMap.compute(dictionaryPair) && !dictionaryPair.value().isNull()) {
        target = dictionaryPair.value();
    } else {
        KoDbBlockTableRecord* to = nullptr;
        if (kodbOpenKoDbObject(to, clone, KoDb::kForWrite) != Tarn::eOk) {
            (void)graph->close();
            return;
        }
        if (to->extensionDictionary().isNull())
            (void)to->createExtensionDictionary();
        // Read back instead of trusting the creation: if no dictionary could be made the id is
        // null, and the test before the open below ends the work.
        target = to->extensionDictionary();
        (void)to->close();
        // Tells the map where the source's dictionary went, so a later lookup of it in this clone
        // finds the same target.
        if (!sourceDictionary.isNull() && !target.isNull())
            (void)idMap.assign(KoDbIdPair(sourceDictionary, target, false, false, true));
    }
    KoDbDictionary* dictionary = nullptr;
    if (target.isNull() || kodbOpenKoDbObject(dictionary, target, KoDb::kForWrite) != Tarn::eOk) {
        (void)graph->close();
        return;
    }
    // Stays null when the context is none of those listed or the clone yields nothing; the storing
    // step is then skipped.
    KoDbObject* copy = nullptr;
    switch (idMap.deepCloneContext()) {
    case KoDb::kCloneWblock:
    case KoDb::kCloneWblockObjects:
    case KoDb::kCloneXrefBind: (void)graph->wblockClone(dictionary, copy, idMap, false); break;
    case KoDb::kCloneInsert:
    case KoDb::kCloneInsertCopy:
    case KoDb::kCloneObjects: (void)graph->deepClone(dictionary, copy, idMap, false); break;
    default: break;
    }
    (void)graph->close();
    if (copy) {
        KoDbObjectId stored;
        const bool resident = !copy->objectId().isNull();
        if (dictionary->setAt(kodbEnhancedBlockKey, copy, stored) != Tarn::eOk) {
            stored = KoDbObjectId();
            // A copy without an id belongs to no database, so after a failed setAt nobody else
            // would free it. A resident one is owned by its database and is only closed.
            if (!resident)
                delete copy;
        }
        if (resident)
            (void)copy->close();
        // The pair is marked as cloned, which satisfies both forms of the test above: a second
        // call for the same graph returns there.
        if (!stored.isNull())
            (void)putPair(idMap, KoDbIdPair(graphId, stored, true, false, true));
    }
    (void)dictionary->close();
    KoDbBlockTableRecord* to = nullptr;
    if (kodbOpenKoDbObject(to, clone, KoDb::kForWrite) == Tarn::eOk) {
        if (kodb::dynblocks::carriesDynamicBlockData(to))
            (void)kodb::dynblocks::renewDynamicBlockIdentity(to);
        (void)to->close();
    }
}

// Runs after the objects are cloned and before their ids are translated, so the graph copies
// entered in the map take part in that translation.
void KoDbEvalGraphCloneReactor::beginDeepCloneXlation(KoDbIdMapping& idMap, Tarn::ErrorStatus*)
{
    // A notification that arrives while graphs are being carried returns at once instead of
    // starting the walk again.
    if (mBusy)
        return;
    mBusy = true;
    // The lists are copied, so pairs told during the walk do not alter the arrays it runs over.
    const KoArray<KoDbObjectId> sources = sourceBlocks();
    const KoArray<KoDbObjectId> clones = destinationBlocks();
    for (int at = 0; at < sources.length() && at < clones.length(); ++at)
        carryGraph(idMap, sources[at], clones[at]);
    mBusy = false;
}

void KoDbEvalGraphCloneReactor::abortDeepClone(KoDbIdMapping&)
{
    // The clones of an abandoned clone are gone: nothing is left to compact.
    clearBlockInfo();
    mKept = std::make_unique<KoDbIdMapping>();
}

// The kept pairs hold ids of the destination drawing. Once that drawing goes, the end of the use
// must not try to open them, so the map is replaced by an empty one.
void KoDbEvalGraphCloneReactor::databaseToBeDestroyed(KoDbDatabase* database)
{
    KoDbDatabase* destination = nullptr;
    if (mKept->destDb(destination) == Tarn::eOk && destination == database)
        mKept = std::make_unique<KoDbIdMapping>();
}

// Copies the pairs of the finished clone, because the compaction waits until the use ends and
// cannot count on the caller's map then. Several clones in one use add up in the kept map.
void KoDbEvalGraphCloneReactor::endDeepClone(KoDbIdMapping& idMap)
{
    if (mBusy)
        return;
    mBusy = true;
    KoDbDatabase* destination = nullptr;
    // Without the destination set here, databaseToBeDestroyed could not tell that the kept pairs
    // belong to the drawing being destroyed.
    if (idMap.destDb(destination) == Tarn::eOk)
        (void)mKept->setDestDb(destination);
    KoDbIdMappingIter walk(idMap);
    for (walk.start(); !walk.done(); walk.next()) {
        KoDbIdPair pair;
        if (walk.getMap(pair))
            (void)putPair(*mKept, pair);
    }
    mBusy = false;
}

namespace kodb::dynblocks {

bool DynamicReferenceCollector::accepts(const KoDbBlockReference&, KoDbObjectId) const
{
    return true;
}

Tarn::ErrorStatus collectDynamicReference(DynamicReferenceCollector& collector, KoDbObjectId referenceId)
{
    if (referenceId.isNull())
        return Tarn::eNullObjectId;
    KoDbObject* object = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, referenceId, KoDb::kForRead, true);
    if (opened != Tarn::eOk)
        return opened;
    if (const auto* reference = KoDbBlockReference::cast(object)) {
        KoDbBlockRepresentation* representation = blockRepresentation();
        // A reference without a representation has no original block. It is then not accepted, yet
        // the result is still eOk.
        const KoDbObjectId original =
            representation ? representation->originalBlockTableRecord(reference) : KoDbObjectId::kNull;
        const bool accepted = original.isValid() && collector.accepts(*reference, original);
        if (object->close() != Tarn::eOk)
            KODB_FATAL(u"Failed KoDbObject::close()");
        if (accepted)
            collector.add(referenceId);
        return Tarn::eOk;
    }
    if (object->close() != Tarn::eOk)
        KODB_FATAL(u"Failed KoDbObject::close()");
    return Tarn::eNotThatKindOfClass;
}

void compactRepresentationsAfterClone(const std::vector<KoDbObjectId>& blocks)
{
    KoDbBlockRepresentation* representation = blockRepresentation();
    if (!representation)
        return;
    // Of each block, the first of its direct references that opens as one is collected when it has a
    // representation.
    DynamicReferenceCollector collector;
    for (const KoDbObjectId id : blocks) {
        KoDbBlockTableRecord* block = nullptr;
        if (kodbOpenKoDbObject(block, id, KoDb::kForRead) != Tarn::eOk)
            continue;
        // The ids are taken out and the block is closed before any of its references is opened.
        KoArray<KoDbObjectId> references;
        (void)block->getBlockReferenceIds(references);
        (void)block->close();
        for (int at = 0; at < references.length(); ++at)
            if (collectDynamicReference(collector, references[at]) == Tarn::eOk)
                break;
    }
    for (const KoDbObjectId id : collector.ids()) {
        KoDbBlockReference* reference = nullptr;
        // Collecting also opens erased references, while this open does not ask for them, so an
        // erased one is passed over here.
        if (kodbOpenKoDbObject(reference, id, KoDb::kForWrite) != Tarn::eOk)
            continue;
        (void)representation->compactRepresentation(reference);
        (void)reference->close();
    }
}

} // namespace kodb::dynblocks
