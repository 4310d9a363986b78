#pragma once

// The state of block reference contexts and representations.

#include <kodb/database/ids/object_id.h>
#include <kodb/parametric/dynblocks/block_ref_context.h>
#include <kodb/parametric/dynblocks/block_representation.h>

#include <kodb/database/resbuf/eval_variant.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/parametric/evaluation/eval_context.h>
#include <kodb/parametric/evaluation/eval_graph.h>

#include "database/objects/object_imp.h"
#include "parametric/dynblocks/references/history_chain.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class KoDbBlockElement;
class KoDbDictionary;
class KoDbBlockTableRecord;

namespace kodb::dynblocks {
struct PreparedGraph;
struct ElementData;
} // namespace kodb::dynblocks

class KoDbImpBlockRefContext
{
public:
    explicit KoDbImpBlockRefContext(KoDbBlockRefContext* owner) : mOwner(owner) {}

    /// Whether the node is one of the graph copy's.
    bool holdsNode(std::uint32_t nodeId) const
    {
        return std::find(nodeList.begin(), nodeList.end(), nodeId) != nodeList.end();
    }
    /// The graph that the context evaluates: its own copy, or the prepared state that it shares; null before
    /// either.
    KoDbEvalGraph* graph() const { return shared ? sharedGraph : graphCopy.get(); }
    /// Drops the copy of the definition's graph and what was made from it.
    void dropGraphCopy();
    /// While it lives, the state that the context prepares may be kept for other contexts.
    class PreparationShare
    {
    public:
        explicit PreparationShare(KoDbImpBlockRefContext* context) : mContext(context) {}
        ~PreparationShare()
        {
            if (mContext)
                mContext->mayKeepPreparation = false;
        }
        PreparationShare(PreparationShare&& other) noexcept : mContext(std::exchange(other.mContext, nullptr)) {}
        PreparationShare(const PreparationShare&) = delete;
        PreparationShare& operator=(const PreparationShare&) = delete;
        PreparationShare& operator=(PreparationShare&&) = delete;

    private:
        KoDbImpBlockRefContext* mContext;
    };
    /// Before a read that needs the reference's instance data loaded: takes the kept prepared state of the
    /// definition's graph when the reference's would be equal to it, else lets the state that the read prepares be
    /// kept, while the share returned lives.
    [[nodiscard]] PreparationShare shareKeptPreparation();
    /// Before anything writes to the graph: a context that shares a prepared state takes a copy of its own, as it
    /// would have prepared it (copied, its instance data loaded and evaluated again).
    Tarn::ErrorStatus ownGraph();
    /// Forgets what the last property set left for the next evaluation.
    void resetPending();
    /// Copies the definition's graph on first need: eNotApplicable when the definition cannot be opened,
    /// eGraphContainsProxies when the copy holds proxy nodes.
    Tarn::ErrorStatus makeGraphCopy();
    /// Whether the reference is a dynamic block's, as a status: eOk once its graph is copied, eInvalidInput for a
    /// reference of no dynamic block (or, with checkTransform, one not uniformly scaled), else the copy's failure,
    /// so that a copy short of memory is not taken for a plain block.
    Tarn::ErrorStatus enhancedStatus(bool checkTransform);
    /// Takes a copy of the definition's graph and lists its nodes: a reference in a drawing drops the copy it had
    /// first. eNotApplicable when the definition cannot be opened, eInvalidInput when it has no graph,
    /// eGraphContainsProxies (and no copy) when a node of the copy does not open or is a proxy.
    Tarn::ErrorStatus acquireGraph();
    /// The block table record whose graph the reference evaluates: the original of its representation, or
    /// its own record.
    KoDbObjectId definitionId() const;
    /// Gives every element of the copy its instance data from the reference's dictionary under the suffix, once,
    /// and evaluates the nodes that received data again, in the kind that brings values back.
    Tarn::ErrorStatus loadInstanceData(const char16_t* suffix);
    /// Loads the instance data under the suffix into the elements of the copy, listing the nodes that took some;
    /// stops at the first node that does not open or load.
    Tarn::ErrorStatus readInstanceData(const char16_t* suffix, std::vector<std::uint32_t>& loaded);
    /// Evaluates each of the nodes again on its own; the first failure.
    Tarn::ErrorStatus reevaluate(const std::vector<std::uint32_t>& nodeIds);
    /// Adds the last edit to the reference's history when its element needs one, compressing it by the
    /// element's rule: a displacement of a grip or point adds to the one before it. Without an edit the history
    /// is written again only when asked; a history that no element needs is removed.
    Tarn::ErrorStatus recordHistory(bool rewriteUnchanged = false);
    /// Writes the instance data of the elements anew under the suffix.
    Tarn::ErrorStatus saveInstanceData(const char16_t* suffix);
    /// Writes the instance data anew under the suffix as saveInstanceData does, from chains that the elements
    /// wrote before, in their order, instead of asking the elements.
    Tarn::ErrorStatus saveInstanceChains(const char16_t* suffix, const std::vector<kodb::dynblocks::ElementData>& kept);
    /// The chain of the xrecord kept under the suffix: eKeyNotFound when there is none.
    Tarn::ErrorStatus readCacheEntry(const char16_t* suffix, resbuf*& chain) const;
    /// The id under the key in the reference's data cache, as findInKeptDataCache finds it: in the cache held for a
    /// comparison while one is held.
    Tarn::ErrorStatus findInCache(const char16_t* key, KoDbObjectId& id) const;
    /// Removes and erases the entry under the suffix; eOk when there is none.
    Tarn::ErrorStatus removeCacheEntry(const char16_t* suffix);
    /// Puts the new object under the suffix in place of what was there; on failure the object is deleted.
    Tarn::ErrorStatus setCacheEntry(const char16_t* suffix, KoDbObject* object, KoDbObjectId& id);
    /// Puts the element's instance data into the dictionary under its node's key.
    Tarn::ErrorStatus putInstanceData(KoDbDictionary& data, std::uint32_t nodeId, const KoDbBlockElement& element);
    /// Puts a chain of instance data into the dictionary under the node's key, in a new xrecord.
    Tarn::ErrorStatus putInstanceChain(KoDbDictionary& data, std::uint32_t nodeId, const resbuf& chain);
    /// Keeps the instance data as the start of the history's replay, unless a start is kept already.
    Tarn::ErrorStatus beginHistoryStart();
    /// Writes the element's instance data into the start of the history's replay, so that a replay keeps a change
    /// that the history does not hold; nothing while there is no history.
    Tarn::ErrorStatus keepInHistoryStart(std::uint32_t nodeId, const KoDbBlockElement& element);
    /// The same for instance data that an element of the node wrote before; nothing for an element without any.
    Tarn::ErrorStatus keepChainInHistoryStart(std::uint32_t nodeId, const resbuf* chain);
    /// Writes the history anew with the entries.
    Tarn::ErrorStatus storeHistory(const std::vector<kodb::dynblocks::HistoryEntry>& entries);
    /// The record that holds the history now; null when there is none.
    KoDbObjectId historyRecord() const;
    /// Gives the history back the entries of the record that held it before an edit recorded itself (none for a
    /// null one), when another record holds it now: for an edit that is taken back after its history was written.
    Tarn::ErrorStatus restoreHistory(KoDbObjectId before);
    /// Sets a property of the active node, in block space or in the reference's frame; "GRIPLOC", "2PTBASE" and
    /// "2PTEND" move a grip or a point by a displacement, "GRIPFLIP" flips a flip grip.
    Tarn::ErrorStatus setValue(const KoString& name, const KoDbEvalVariant& value, bool inBlockSpace);
    /// Whether the definition holds proxy or zombie entities, as the two questions of the context answer it.
    bool holdsProxiesOrZombies() const;
    /// Evaluates the graph copy with the evaluation context in the kind given.
    Tarn::ErrorStatus evaluateAs(std::uintptr_t kind);
    /// Sets every writable property of the parameters again, in order, to what the instance data under the
    /// suffix gives, on a fresh copy of the graph, so that the actions rebuild the representation.
    Tarn::ErrorStatus restoreFromInstanceData(const char16_t* suffix);
    /// Replays a history chain from the instance data that it starts from; entries that no longer apply leave
    /// the chain. A reference in a database keeps the pruned chain and its new instance data.
    Tarn::ErrorStatus replayHistory(resbuf*& chain);
    /// Rebuilds the reference's state from what it keeps: its history when an element needs one, else its
    /// instance data.
    Tarn::ErrorStatus restoreState();

    KoDbBlockRefContext* mOwner;
    KoDbBlockReference* reference = nullptr;
    bool graphFound = false;
    bool containsProxies = false;
    /// A true answer of the representation's scan for proxy and zombie entities, kept.
    mutable bool proxiesKnown = false;
    mutable bool zombiesKnown = false;
    /// While one property set runs, which asks twice, the definition is scanned once: whether it may be kept, and
    /// whether it was made.
    mutable bool keepScan = false;
    mutable bool definitionScanned = false;
    KoString graphKey = u"TARN_ENHANCEDBLOCK";
    std::unique_ptr<KoDbEvalGraph> graphCopy;
    /// The prepared state shared with other contexts that only read it, and its graph; the copy of its own is then
    /// null.
    std::shared_ptr<kodb::dynblocks::PreparedGraph> shared;
    KoDbEvalGraph* sharedGraph = nullptr;
    /// The state that the next load prepares may be kept for other contexts.
    bool mayKeepPreparation = false;
    KoDbBlockRepresentation* representation = nullptr;
    std::unique_ptr<KoDbEvalContext> evaluationContext;
    /// The representation context that the evaluation context hands to the actions, dropped with it after each
    /// evaluation.
    std::unique_ptr<KoDbBlockRepresentationContext> representationContext;
    bool instanceDataLoaded = false;
    /// A reference in no database had its private copies taken afresh for this graph copy.
    bool privateCopiesRebuilt = false;
    KoDbEvalVariant pendingValue;
    KoString pendingProperty;
    KoGePoint3d pendingBase;
    std::vector<std::uint32_t> nodeList;
    std::uint32_t activeNode = 0;
    /// The nodes that the activation of the active node activated, emptied with the pending value.
    KoArray<std::uint32_t> activatedNodes;
    /// The reference's data cache as found once for a comparison that changes nothing (see HeldDataCache).
    struct HeldCache
    {
        bool held = false;
        Tarn::ErrorStatus found = Tarn::eOk;
        KoDbObjectId id;
    };
    HeldCache heldCache;
};

class KoDbImpCachedBlockRefContext
{
public:
    explicit KoDbImpCachedBlockRefContext(KoDbCachedBlockRefContext* owner) : mOwner(owner) {}

    KoDbCachedBlockRefContext* mOwner;
    KoDbObjectId referenceId;
    KoDbBlockRefContext* context = nullptr;
    bool modified = false;
};

class KoDbImpBlockRepresentation
{
public:
    explicit KoDbImpBlockRepresentation(KoDbBlockRepresentation* owner) : mOwner(owner) {}

    KoDbBlockRepresentation* mOwner;
};

class KoDbImpBlockRepresentationContext
{
public:
    explicit KoDbImpBlockRepresentationContext(KoDbBlockRepresentationContext* owner) : mOwner(owner) {}

    class CacheWatcher;

    /// Gives the reference a representation block of its own before its entities are reached, once.
    Tarn::ErrorStatus makeUnique();
    /// Makes sure that the process-wide cache lists this context's reference and its current block: eNullObjectId
    /// without a definition, eInvalidKey when an entity of the definition carries no tag (the cache is emptied).
    Tarn::ErrorStatus prepareCache();
    /// Files a new representation entity under a definition object: by id while the representation lies in a
    /// drawing, else by address. eInvalidInput for a null id or entity, eNullObjectId for an entity without an id
    /// in a drawing.
    Tarn::ErrorStatus addToEntityMap(const KoDbObjectId& objectId, KoDbEntity* entity);
    /// Lists the entities of the reference's representation, each under the definition entity that carries its
    /// tag (definitionTags gives them by tag); an entity whose tag no definition entity carries is left out. The
    /// status of the last entity that was to be opened, eOk for a block without entities, or that of a walk that
    /// could not be set up.
    Tarn::ErrorStatus collectTaggedEntities(const std::map<std::int32_t, KoDbObjectId>& definitionTags);
    /// Files a representation entity under the definition entity of the tag: eNullObjectPointer for none,
    /// eKeyNotFound when no definition entity carries the tag, otherwise as addToEntityMap.
    Tarn::ErrorStatus addToEntityMapByTag(const std::int32_t& tag, KoDbEntity* entity,
                                          const std::map<std::int32_t, KoDbObjectId>& definitionTags);
    /// The representation entities filed under a definition object, opened (on locked layers too) while the
    /// representation lies in a drawing, else as they are; those that do not open are left out. eKeyNotFound when
    /// the map is not built or holds nothing for the object; eOutOfMemory, with none of them added and none left
    /// open, when the list cannot grow.
    Tarn::ErrorStatus findMappedEntities(const KoDbObjectId& objectId, KoDb::OpenMode mode, bool openErased,
                                         KoArray<KoDbEntity*>& entities);
    /// The same for an object: eInvalidInput before the map is built, eKeyNotFound when it holds nothing for it,
    /// eOutOfMemory as above.
    Tarn::ErrorStatus getMappedEntities(KoDbObject* object, KoDb::OpenMode mode, bool openErased,
                                        KoArray<KoDbEntity*>& entities);
    /// The ids filed under a definition object, the map made first: eNoDatabase for a representation outside a
    /// drawing, eKeyNotFound when nothing is filed.
    Tarn::ErrorStatus getMappedEntityIds(KoDbObjectId objectId, KoArray<KoDbObjectId>& ids);
    /// The definition record whose entities the representation stands for.
    KoDbObjectId definitionId() const;
    /// Scans the definition for proxy and zombie entities, once.
    void scan();
    /// Ends the context's work on its reference, once: a changed reference is marked changed (which records undo)
    /// and compacted with equal ones, and the cache built for it is watched. Throws std::bad_alloc when memory runs
    /// out, after which the cache is emptied; the destructor runs it when nobody did, and lets nothing out.
    void finish();
    /// The work of finish, which may stop midway.
    void end();

    KoDbBlockRepresentationContext* mOwner;
    KoDbBlockReference* reference = nullptr;
    /// The copy-on-write step has run for this context.
    bool uniqueChecked = false;
    /// The representation is compacted with equivalent ones when the context ends.
    bool compactAtEnd = false;
    /// The context's end has run.
    bool finished = false;
    /// An entity of the representation was opened for write, added or removed.
    bool modified = false;
    /// The process-wide cache was built for this context, and its way back.
    bool cacheBuilt = false;
    bool reverseMapBuilt = false;
    bool containsProxies = false;
    bool containsZombies = false;
    bool scanned = false;
};

namespace kodb::dynblocks {

/// The representation protocol of block references; null before the library attached it.
KoDbBlockRepresentation* blockRepresentation();
/// The check of the operations that change a reference: a plain or multiple reference, of a block that no
/// external drawing brings; eNullObjectPointer, eWrongObjectType.
Tarn::ErrorStatus checkReference(const KoDbBlockReference* reference);
/// The representation dictionary of a reference in the mode; made when asked for write and missing.
Tarn::ErrorStatus openRepresentationDictionary(const KoDbBlockReference* reference, KoDb::OpenMode mode,
                                               KoDbDictionary*& dictionary);
/// The data cache of the reference opened in the mode when it has one, else eKeyNotFound; the reference check and
/// eNoDatabase as when the cache is opened through the representation. Nothing is made.
Tarn::ErrorStatus openKeptDataCache(KoDbBlockReference* reference, KoDb::OpenMode mode, KoDbDictionary*& cache);
/// The id under the key in the reference's data cache, found as the cache opened for read by openKeptDataCache
/// finds it: that function's failures, else eKeyNotFound when the key has no entry.
Tarn::ErrorStatus findInKeptDataCache(KoDbBlockReference* reference, const char16_t* key, KoDbObjectId& id);
/// The id of the reference's data cache as findInKeptDataCache finds it before it looks for a key, with its failures.
Tarn::ErrorStatus findKeptDataCache(KoDbBlockReference* reference, KoDbObjectId& cache);
/// The id under the key in the data cache found by findKeptDataCache; eKeyNotFound when the key has no entry.
Tarn::ErrorStatus findInDataCache(KoDbObjectId cache, const char16_t* key, KoDbObjectId& id);

/// While it lives, a context's reads of its data cache go through the cache as found when it was made: for a
/// comparison of two references that reads several entries of each and changes nothing.
class HeldDataCache
{
public:
    explicit HeldDataCache(KoDbImpBlockRefContext& context) : mContext(context), mBefore(context.heldCache)
    {
        if (mBefore.held)
            return;
        KoDbObjectId cache;
        const Tarn::ErrorStatus found = findKeptDataCache(context.reference, cache);
        context.heldCache = {true, found, cache};
    }
    ~HeldDataCache() { mContext.heldCache = mBefore; }
    HeldDataCache(const HeldDataCache&) = delete;
    HeldDataCache& operator=(const HeldDataCache&) = delete;

private:
    KoDbImpBlockRefContext& mContext;
    KoDbImpBlockRefContext::HeldCache mBefore;
};
/// Records in the reference's representation dictionary the definition that its block represents.
Tarn::ErrorStatus writeRepresentationData(KoDbBlockReference* reference, KoDbObjectId original);
/// Takes the representation dictionary off a reference, erasing it with what it holds.
Tarn::ErrorStatus removeRepresentationDictionary(KoDbBlockReference* reference);
/// Deep-clones the entities of one block, in order, into another.
Tarn::ErrorStatus cloneBlockEntities(KoDbObjectId from, KoDbObjectId to);
/// Whether the object's extension dictionary keeps a purge preventer, under its key or the short key of older
/// files.
bool hasRoundTripPurgePreventer(const KoDbObject* object);
/// Whether the record carries the identity of a dynamic block: a GUID, a true name or a purge preventer.
bool carriesDynamicBlockData(const KoDbBlockTableRecord* block);
/// Gives the record, open for write, a purge preventer that names it, reusing one that it keeps.
Tarn::ErrorStatus writePurgePreventer(KoDbBlockTableRecord* block);
/// Takes the true name and the purge preventer off the record, which is open for write.
Tarn::ErrorStatus clearDynamicBlockIdentity(KoDbBlockTableRecord* block);
/// Gives the record, open for write, a new GUID; nothing when none can be made.
Tarn::ErrorStatus renewDynamicBlockIdentity(KoDbBlockTableRecord* block);
/// Takes the copies that the array action shows in an edited block out of the representation. The failure of
/// opening the entities, else eOk.
Tarn::ErrorStatus removeArrayEditCopies(KoDbBlockRepresentationContext& representation);
/// Puts a selection into the draw order of the dynamic definition of the context's reference; as it is without a
/// reference, for one in no database or without a representation. eInvalidInput when references have no
/// representations.
Tarn::ErrorStatus selectionInDrawOrder(const KoDbEvalContext* context, KoDbObjectIdArray& ids);
/// Empties the private copies of a reference in no database and takes them afresh from the block that the
/// evaluation context evaluates it on, so that a fresh copy of the graph starts from what that block holds:
/// eNullObjectPointer without a reference, eInvalidInput for one in a database or one that the context does not
/// evaluate; else the filling's status.
Tarn::ErrorStatus rebuildPrivateCopies(KoDbBlockReference* reference, const KoDbEvalContext& context);
/// Sets a reference in no database back to its block: the context kept for it goes and its private copies are
/// taken afresh from the block. eNullObjectPointer without a reference, eInvalidInput for one in a database; else
/// the filling's status.
Tarn::ErrorStatus resetPrivateCopies(KoDbBlockReference* reference);
/// Erases a representation block of the original that no reference shows, erased references included; the
/// erase is undone with the edit that made it. eOk without erasing for any other block.
Tarn::ErrorStatus eraseUnshownRepresentation(KoDbObjectId block, KoDbObjectId original);
/// Points the reference at the block, upgrading it for the change when it is open for read.
Tarn::ErrorStatus pointReferenceAt(KoDbBlockReference* reference, KoDbObjectId block);
/// The context whose evaluation of the reference is ending with a sound result, while its representation context
/// ends; null otherwise.
KoDbBlockRefContext* evaluatedContextOf(const KoDbBlockReference* reference);
/// Whether the two references keep equal property values, read in block space.
bool samePropertyValues(KoDbBlockReference* first, KoDbBlockReference* second);
/// The same, through contexts of the two references that the caller uses for more questions.
bool samePropertyValues(KoDbBlockRefContext& one, KoDbBlockRefContext& other);
/// Whether the two references keep equal histories; references that are null count as equal.
bool sameHistories(KoDbBlockReference* first, KoDbBlockReference* second);
/// The same, through contexts of the two references.
bool sameHistories(KoDbBlockRefContext& one, KoDbBlockRefContext& other);
/// The same, for contexts already known to be of enhanced blocks.
bool historiesMatch(KoDbBlockRefContext& one, KoDbBlockRefContext& other);
/// Whether the two references keep equal instance data for one definition, value by value. Property values come
/// from the definition's graph and the instance data alone, so equal data gives equal values; unequal data says
/// nothing of them.
bool sameInstanceData(KoDbBlockRefContext& one, KoDbBlockRefContext& other);

} // namespace kodb::dynblocks

class KoDbImpBlockRepresentationData : public KoDbImpObject
{
public:
    explicit KoDbImpBlockRepresentationData(KoDbBlockRepresentationData* owner) : KoDbImpObject(owner) {}

    KoDbObjectId blockTableRecordId;
};

class KoDbImpDynamicBlockPurgePreventer : public KoDbImpBlockRepresentationData
{
public:
    explicit KoDbImpDynamicBlockPurgePreventer(KoDbDynamicBlockPurgePreventer* owner)
        : KoDbImpBlockRepresentationData(owner)
    {}
};
