// Block reference contexts: the copy of a dynamic definition's graph that one reference evaluates, its instance
// data, the properties that it publishes and the evaluation of an edit.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/proxies/proxy.h>
#include <kodb/database/proxies/zombie.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/parametric/dynblocks/block_grip.h>
#include <kodb/parametric/dynblocks/block_parameter.h>
#include <kodb/parametric/dynblocks/block_ref_context.h>
#include <kodb/parametric/dynblocks/block_representation.h>
#include <kodb/parametric/dynblocks/state_parameters.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "blocks/references/block_reference_imp.h"
#include "database/objects/in_place_reader.h"
#include "objects/dictionaries/dictionary_imp.h"
#include "objects/dictionaries/xrecord_data.h"
#include "parametric/dynblocks/elements/action_slots.h"
#include "parametric/dynblocks/elements/graph_access.h"
#include "parametric/dynblocks/references/history_chain.h"
#include "parametric/dynblocks/references/reference_imp.h"
#include "parametric/dynblocks/references/representations/result_reuse.h"
#include "parametric/dynblocks/whole_lists.h"
#include "parametric/evaluation/eval_context_imp.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <new>
#include <optional>

using namespace kodb::dynblocks;

KORX_NO_CONS_DEFINE_MEMBERS(KoDbBlockRefContext, KoRxObject)

// The record

void KoDbImpBlockRefContext::resetPending()
{
    activeNode = 0;
    activatedNodes.setLogicalLength(0);
    pendingValue.clear();
    pendingProperty = KoString();
    pendingBase = KoGePoint3d();
}

void KoDbImpBlockRefContext::dropGraphCopy()
{
    evaluationContext.reset();
    representationContext.reset();
    graphCopy.reset();
    shared.reset();
    sharedGraph = nullptr;
    mayKeepPreparation = false;
    containsProxies = false;
    instanceDataLoaded = false;
    privateCopiesRebuilt = false;
    nodeList.clear();
    resetPending();
}

KoDbObjectId KoDbImpBlockRefContext::definitionId() const
{
    if (!reference)
        return KoDbObjectId::kNull;
    const KoDbObjectId original = representation ? representation->originalBlockTableRecord(reference) : KoDbObjectId();
    return original.isValid() ? original : reference->blockTableRecord();
}

Tarn::ErrorStatus KoDbImpBlockRefContext::makeGraphCopy()
{
    return graph() ? Tarn::eOk : acquireGraph();
}

Tarn::ErrorStatus KoDbImpBlockRefContext::acquireGraph()
{
    KoDbBlockTableRecord* definition = nullptr;
    if (kodbOpenKoDbObject(definition, definitionId(), KoDb::kForRead) != Tarn::eOk)
        return Tarn::eNotApplicable;
    KoDbEvalGraph* graph = nullptr;
    // The graph is asked for at once; only when that fails is it asked whether there is one, which tells a block
    // without a graph (eInvalidInput) from one whose graph cannot be opened.
    Tarn::ErrorStatus found = KoDbEvalGraph::getGraph(definition, graphKey.kwszPtr(), graph, KoDb::kForRead);
    if (found != Tarn::eOk && !KoDbEvalGraph::hasGraph(definition, graphKey.kwszPtr()))
        found = Tarn::eInvalidInput;
    (void)definition->close();
    graphFound = found == Tarn::eOk && graph;
    if (found != Tarn::eOk)
        return found;
    if (!graph)
        return Tarn::eInvalidInput;
    // A reference in a drawing takes a fresh copy each time; one outside keeps the copy it has.
    if (this->graph() && !reference->objectId().isNull())
        dropGraphCopy();
    // The copy and its node list take their place together, once both are whole: a copy that runs out of memory on
    // the way leaves no part of itself behind.
    std::unique_ptr<KoDbEvalGraph> fresh;
    Tarn::ErrorStatus copied = Tarn::eOk;
    try {
        if (!graphCopy) {
            fresh = std::make_unique<KoDbEvalGraph>();
            copied = fresh->copyFrom(graph);
        }
    } catch (...) {
        (void)graph->close();
        throw;
    }
    (void)graph->close();
    if (copied != Tarn::eOk)
        return copied;
    KoDbEvalGraph* copy = fresh ? fresh.get() : graphCopy.get();
    if (!copy)
        return Tarn::eOutOfMemory;
    KoArray<std::uint32_t> nodes;
    if (const Tarn::ErrorStatus listed = copy->getAllNodes(nodes); listed != Tarn::eOk) {
        graphCopy.reset();
        return listed;
    }
    std::vector<std::uint32_t> listed;
    listed.reserve(static_cast<std::size_t>(nodes.length()));
    bool proxies = false;
    for (int i = 0; i < nodes.length(); ++i) {
        OpenedNode node;
        if (node.open(copy, nodes[i], KoDb::kForRead) != Tarn::eOk || KoDbProxyObject::cast(node.get()))
            proxies = true;
        listed.push_back(nodes[i]);
    }
    if (proxies) {
        containsProxies = true;
        graphCopy.reset();
        nodeList.clear();
        return Tarn::eGraphContainsProxies;
    }
    if (fresh)
        graphCopy = std::move(fresh);
    nodeList = std::move(listed);
    return Tarn::eOk;
}

KoDbImpBlockRefContext::PreparationShare KoDbImpBlockRefContext::shareKeptPreparation()
{
    mayKeepPreparation = false;
    if (graph() || !reference || !graphFound || !representation || heldCache.held || reference->objectId().isNull())
        return PreparationShare(nullptr);
    mayKeepPreparation = !sharePreparation(*this);
    return PreparationShare(this);
}

Tarn::ErrorStatus KoDbImpBlockRefContext::ownGraph()
{
    if (!shared || takeBackPreparation(*this))
        return Tarn::eOk;
    // Prepared again as this context prepared it: a copy, its instance data loaded and evaluated again.
    dropGraphCopy();
    return loadInstanceData(kDataSuffix);
}

Tarn::ErrorStatus KoDbImpBlockRefContext::loadInstanceData(const char16_t* suffix)
{
    const Tarn::ErrorStatus made = makeGraphCopy();
    if (made != Tarn::eOk)
        return made;
    if (instanceDataLoaded)
        return Tarn::eOk;
    std::vector<std::uint32_t> loaded;
    Tarn::ErrorStatus result = readInstanceData(suffix, loaded);
    if (result != Tarn::eOk)
        return result;
    result = reevaluate(loaded);
    instanceDataLoaded = true;
    // A state prepared afresh from the reference's instance data may serve other contexts that only read it.
    const bool keep = mayKeepPreparation && result == Tarn::eOk && std::u16string_view(suffix) == kDataSuffix;
    mayKeepPreparation = false;
    if (keep)
        keepPreparation(*this);
    return result;
}

namespace {

// The records of the instance-data dictionary, each with the place in the node list of the node whose key names
// it, in the order of the list: what looking up every node's key in turn finds, in one walk of the entries.
std::vector<std::pair<std::size_t, KoDbObjectId>> recordsInNodeOrder(const KoDbDictionary& data,
                                                                     const std::vector<std::uint32_t>& nodeList)
{
    std::vector<std::pair<std::size_t, KoDbObjectId>> records;
    const auto& index = static_cast<const KoDbImpDictionary*>(data.imp())->index();
    records.reserve(index.size());
    for (const auto& [name, id] : index) {
        std::uint32_t nodeId = 0;
        if (id.isNull() || !nodeIdOfKey(name.c_str(), nodeId))
            continue;
        const auto node = std::find(nodeList.begin(), nodeList.end(), nodeId);
        if (node != nodeList.end())
            records.emplace_back(static_cast<std::size_t>(node - nodeList.begin()), id);
    }
    std::sort(records.begin(), records.end(),
              [](const auto& left, const auto& right) { return left.first < right.first; });
    return records;
}

} // namespace

Tarn::ErrorStatus KoDbImpBlockRefContext::readInstanceData(const char16_t* suffix, std::vector<std::uint32_t>& loaded)
{
    KoDbObjectId dataId;
    kodb::InPlaceReader<KoDbDictionary> data;
    if (!representation || findInCache(EntryKey::joined(graphKey, suffix).text(), dataId) != Tarn::eOk ||
        data.read(dataId) != Tarn::eOk)
        return Tarn::eOk;
    Tarn::ErrorStatus result = Tarn::eOk;
    for (const auto& [place, recordId] : recordsInNodeOrder(*data, nodeList)) {
        const std::uint32_t nodeId = nodeList[place];
        kodb::InPlaceReader<KoDbXrecord> record;
        if (record.read(recordId) != Tarn::eOk)
            continue;
        OpenedNode node;
        result = node.open(graph(), nodeId, KoDb::kForWrite);
        KoDbBlockElement* element = node.as<KoDbBlockElement>();
        kodb::xrecord::ItemChain items;
        if (result == Tarn::eOk && element && items.read(*record) == Tarn::eOk && items.head()) {
            const resbuf* position = items.head();
            result = element->loadInstanceData(position, true);
            if (result == Tarn::eOk)
                loaded.push_back(nodeId);
        }
        if (result != Tarn::eOk)
            break;
    }
    return result;
}

Tarn::ErrorStatus KoDbImpBlockRefContext::reevaluate(const std::vector<std::uint32_t>& nodeIds)
{
    resetPending();
    if (!mOwner->isEnhancedBlock(false))
        return Tarn::eNotApplicable;
    if (nodeIds.empty())
        return Tarn::eOk;
    KoDbEvalContext* context = mOwner->getEvaluationContext();
    if (!context)
        return Tarn::eOutOfMemory;
    Tarn::ErrorStatus result = Tarn::eOk;
    for (const std::uint32_t nodeId : nodeIds) {
        {
            OpenedNode node;
            KoDbEvalExpr* expression = nullptr;
            if (node.open(graph(), nodeId, KoDb::kForRead) == Tarn::eOk && (expression = node.as<KoDbEvalExpr>()) &&
                !expression->isActivatable())
                continue;
        }
        KoArray<std::uint32_t> one;
        Tarn::ErrorStatus status = one.append(nodeId) < 0 ? Tarn::eOutOfMemory : graph()->activate(one);
        if (status == Tarn::eOk) {
            kodbSetEvalMode(*context, kEvalModeReload);
            status = graph()->evaluate(context);
        }
        if (status != Tarn::eOk && result == Tarn::eOk)
            result = status;
    }
    // Nothing of the representation changes while the reference's own values are brought back.
    evaluationContext.reset();
    representationContext.reset();
    return result;
}

Tarn::ErrorStatus KoDbImpBlockRefContext::putInstanceChain(KoDbDictionary& data, std::uint32_t nodeId,
                                                           const resbuf& chain)
{
    // The record is deleted while no dictionary holds it, and closed once one does.
    KoDbObjectPointer<KoDbXrecord> record;
    {
        auto* fresh = new KoDbXrecord;
        (void)record.acquire(fresh);
    }
    Tarn::ErrorStatus status = record->setFromRbChain(chain, reference->database());
    KoDbObjectId recordId;
    if (status == Tarn::eOk)
        status = data.setAt(EntryKey::ofNode(nodeId).text(), record.object(), recordId);
    (void)record.close();
    return status;
}

Tarn::ErrorStatus KoDbImpBlockRefContext::putInstanceData(KoDbDictionary& data, std::uint32_t nodeId,
                                                          const KoDbBlockElement& element)
{
    resbuf* chain = nullptr;
    // The chain goes however the record ends, also when an allocation on the way throws.
    struct ReleasedChain
    {
        resbuf*& chain;
        ~ReleasedChain() { (void)koutRelRb(chain); }
    } released{chain};
    const Tarn::ErrorStatus status = element.saveInstanceData(chain);
    return status == Tarn::eOk && chain ? putInstanceChain(data, nodeId, *chain) : status;
}

namespace {

// Whether a dictionary of instance data took its place in the data cache: the cache, once it holds it, owns it.
bool placedData(KoDbObjectId dataId)
{
    try {
        const KoDbObjectPointer<KoDbDictionary> data(dataId, KoDb::kForRead);
        return data.status() == Tarn::eOk && !data->ownerId().isNull();
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Erases a dictionary of instance data that never took its place, with the records it holds. What memory that runs
// out leaves of it is an ownerless dictionary, which nothing names.
void eraseUnplacedData(KoDbObjectId dataId)
{
    try {
        KoDbObjectPointer<KoDbDictionary> unplaced(dataId, KoDb::kForWrite);
        if (unplaced.status() == Tarn::eOk)
            (void)unplaced->erase();
    } catch (const std::bad_alloc&) {
    }
}

// Writes a reference's instance data anew under the suffix, all or nothing: a new dictionary joins the drawing and
// `put` fills it before it takes the place of the old one in the data cache, so that a write that fails, or runs
// out of memory on the way, leaves the old instance data whole. The first failure.
template <typename Put>
Tarn::ErrorStatus writeInstanceData(KoDbImpBlockRefContext& context, const char16_t* suffix, Put put)
{
    KoDbDatabase* database = context.reference->database();
    if (!database)
        return Tarn::eNoDatabase;
    // Deleted while outside the drawing, closed on every way out once in it.
    KoDbObjectPointer<KoDbDictionary> data;
    {
        auto* made = new KoDbDictionary;
        (void)data.acquire(made);
    }
    data->setTreatElementsAsHard(true);
    KoDbObjectId dataId;
    Tarn::ErrorStatus status = database->addKoDbObject(dataId, data.object());
    if (status != Tarn::eOk)
        return status;
    std::exception_ptr thrown;
    try {
        status = put(*data.object());
        if (status == Tarn::eOk) {
            // The data cache closes the dictionary when it does not take it.
            KoDbDictionary* placed = nullptr;
            (void)data.release(placed);
            KoDbObjectId same;
            status = context.setCacheEntry(suffix, placed, same);
            if (status == Tarn::eOk)
                (void)data.acquire(placed);
        }
    } catch (...) {
        thrown = std::current_exception();
    }
    (void)data.close();
    // Memory that runs out once the new dictionary stands, while the old one goes, leaves the write done.
    if (thrown && placedData(dataId))
        return Tarn::eOk;
    if (status != Tarn::eOk || thrown)
        eraseUnplacedData(dataId);
    if (thrown)
        std::rethrow_exception(thrown);
    return status;
}

} // namespace

Tarn::ErrorStatus KoDbImpBlockRefContext::saveInstanceData(const char16_t* suffix)
{
    if (!graph() || !representation || reference->objectId().isNull())
        return Tarn::eOk;
    return writeInstanceData(*this, suffix, [this](KoDbDictionary& data) {
        Tarn::ErrorStatus status = Tarn::eOk;
        for (const std::uint32_t nodeId : nodeList) {
            OpenedNode node;
            const KoDbBlockElement* element = nullptr;
            if (node.open(graph(), nodeId, KoDb::kForRead) != Tarn::eOk || !(element = node.as<KoDbBlockElement>()) ||
                !element->hasInstanceData())
                continue;
            const Tarn::ErrorStatus saved = putInstanceData(data, nodeId, *element);
            if (saved != Tarn::eOk && status == Tarn::eOk)
                status = saved;
        }
        return status;
    });
}

Tarn::ErrorStatus KoDbImpBlockRefContext::saveInstanceChains(const char16_t* suffix,
                                                             const std::vector<ElementData>& kept)
{
    if (!representation || reference->objectId().isNull())
        return Tarn::eOk;
    return writeInstanceData(*this, suffix, [this, &kept](KoDbDictionary& data) {
        Tarn::ErrorStatus status = Tarn::eOk;
        for (const ElementData& element : kept) {
            const Tarn::ErrorStatus saved = putInstanceChain(data, element.nodeId, *element.chain);
            if (saved != Tarn::eOk && status == Tarn::eOk)
                status = saved;
        }
        return status;
    });
}

Tarn::ErrorStatus KoDbImpBlockRefContext::readCacheEntry(const char16_t* suffix, resbuf*& chain) const
{
    chain = nullptr;
    if (!representation)
        return Tarn::eKeyNotFound;
    KoDbObjectId id;
    Tarn::ErrorStatus status = findInCache(EntryKey::joined(graphKey, suffix).text(), id);
    if (status != Tarn::eOk)
        return status;
    KoDbXrecord* record = nullptr;
    status = kodbOpenKoDbObject(record, id, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    status = record->rbChain(&chain);
    (void)record->close();
    return status;
}

Tarn::ErrorStatus KoDbImpBlockRefContext::findInCache(const char16_t* key, KoDbObjectId& id) const
{
    if (!heldCache.held)
        return findInKeptDataCache(reference, key, id);
    return heldCache.found == Tarn::eOk ? findInDataCache(heldCache.id, key, id) : heldCache.found;
}

namespace {

// Takes the entry off the cache, which is open for write, and erases it; nothing when there is none.
void eraseCacheEntry(KoDbDictionary& cache, const char16_t* key)
{
    KoDbObjectId old;
    if (cache.remove(key, old) != Tarn::eOk)
        return;
    KoDbObject* gone = nullptr;
    if (kodbOpenKoDbObject(gone, old, KoDb::kForWrite) == Tarn::eOk) {
        (void)gone->erase();
        (void)gone->close();
    }
}

} // namespace

Tarn::ErrorStatus KoDbImpBlockRefContext::removeCacheEntry(const char16_t* suffix)
{
    KoDbDictionary* cache = nullptr;
    const Tarn::ErrorStatus status =
        representation ? openKeptDataCache(reference, KoDb::kForWrite, cache) : Tarn::eKeyNotFound;
    if (status == Tarn::eKeyNotFound)
        return Tarn::eOk;
    if (status != Tarn::eOk)
        return status;
    eraseCacheEntry(*cache, EntryKey::joined(graphKey, suffix).text());
    (void)cache->close();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpBlockRefContext::setCacheEntry(const char16_t* suffix, KoDbObject* object, KoDbObjectId& id)
{
    // The entry is deleted until the cache holds it, and the cache is closed on every way out, a failed
    // allocation's too.
    KoDbObjectPointer<KoDbObject> entry;
    (void)entry.acquire(object);
    KoDbDictionary* opened = nullptr;
    Tarn::ErrorStatus status = representation
                                   ? representation->openRepresentationDataCache(reference, KoDb::kForWrite, opened)
                                   : Tarn::eInvalidInput;
    if (status != Tarn::eOk)
        return status;
    KoDbObjectPointer<KoDbDictionary> cache;
    (void)cache.acquire(opened);
    // The cache's set puts the new entry in the old one's place and erases the old one, all or nothing: a set that
    // fails or runs out of memory, in the old one's erase too, leaves the cache with the entry it had, and nothing
    // has to be put back under the same shortage.
    const EntryKey key = EntryKey::joined(graphKey, suffix);
    status = cache->setAt(key.text(), entry.object(), id);
    if (status == Tarn::eOk)
        (void)entry.release(object);
    (void)cache.close();
    return status;
}

Tarn::ErrorStatus KoDbImpBlockRefContext::storeHistory(const std::vector<HistoryEntry>& entries)
{
    // The chain and the record go on every way out, also when an allocation on the way throws.
    const resbufPointer chain(historyChain(entries));
    if (!chain.get())
        return Tarn::eOutOfMemory;
    KoDbObjectPointer<KoDbXrecord> record;
    {
        auto* made = new KoDbXrecord;
        (void)record.acquire(made);
    }
    Tarn::ErrorStatus status = record->setFromRbChain(*chain.get(), reference->database());
    if (status != Tarn::eOk)
        return status;
    KoDbXrecord* entry = nullptr;
    (void)record.release(entry);
    KoDbObjectId id;
    status = setCacheEntry(kHistorySuffix, entry, id);
    if (status == Tarn::eOk)
        (void)entry->close();
    return status;
}

KoDbObjectId KoDbImpBlockRefContext::historyRecord() const
{
    KoDbObjectId id;
    if (!representation || findInCache(EntryKey::joined(graphKey, kHistorySuffix).text(), id) != Tarn::eOk)
        return KoDbObjectId::kNull;
    return id;
}

// The record that held the history before is erased once replaced, and is read where it lies. Memory that runs out
// meanwhile is answered, with the history as the edit left it.
Tarn::ErrorStatus KoDbImpBlockRefContext::restoreHistory(KoDbObjectId before)
{
    try {
        if (historyRecord() == before)
            return Tarn::eOk;
        if (before.isNull())
            return removeCacheEntry(kHistorySuffix);
        KoDbXrecord* record = nullptr;
        Tarn::ErrorStatus status = kodbOpenKoDbObject(record, before, KoDb::kForRead, true);
        if (status != Tarn::eOk)
            return status;
        resbuf* chain = nullptr;
        status = record->rbChain(&chain);
        (void)record->close();
        const resbufPointer held(chain);
        return status == Tarn::eOk ? storeHistory(historyEntries(chain)) : status;
    } catch (const std::bad_alloc&) {
        return Tarn::eOutOfMemory;
    }
}

Tarn::ErrorStatus KoDbImpBlockRefContext::recordHistory(bool rewriteUnchanged)
{
    if (!graph() || !representation)
        return Tarn::eOk;
    // The nodes are those listed whole when the copy was taken: a list taken again here could come out short for
    // want of memory, and a history that an element needs would be removed.
    bool needed = false;
    for (const std::uint32_t nodeId : nodeList) {
        OpenedNode node;
        const KoDbBlockElement* element = nullptr;
        if (node.open(graph(), nodeId, KoDb::kForRead) == Tarn::eOk && (element = node.as<KoDbBlockElement>()) &&
            element->historyRequired()) {
            needed = true;
            break;
        }
    }
    // A history that no element needs is not kept.
    if (!needed)
        return removeCacheEntry(kHistorySuffix);
    if (activeNode == 0 || pendingValue.type() == KoDbEvalVariant::kNone) {
        if (!rewriteUnchanged)
            return Tarn::eOk;
        std::vector<HistoryEntry> entries;
        resbuf* old = nullptr;
        if (readCacheEntry(kHistorySuffix, old) == Tarn::eOk)
            entries = historyEntries(old);
        (void)koutRelRb(old);
        return storeHistory(entries);
    }
    OpenedNode node;
    if (node.open(graph(), activeNode, KoDb::kForRead) != Tarn::eOk)
        return Tarn::eOk;
    const KoDbBlockElement* element = node.as<KoDbBlockElement>();
    if (!element)
        return Tarn::eWrongObjectType;
    if (!element->historyRequired())
        return keepInHistoryStart(activeNode, *element);
    // The first entry of a history keeps the data that its replay starts from.
    const Tarn::ErrorStatus started = beginHistoryStart();
    if (started != Tarn::eOk)
        return started;
    const KoDbBlockElement::HistoryCompression compression = element->historyCompression();
    const bool accumulates = (KoDbBlockGrip::cast(element) || KoDbBlock2PtParameter::cast(element)) &&
                             isDisplacement(pendingProperty) && pendingValue.type() == KoDbEvalVariant::kPoint3d;
    std::vector<HistoryEntry> entries;
    resbuf* old = nullptr;
    if (readCacheEntry(kHistorySuffix, old) == Tarn::eOk)
        entries = historyEntries(old);
    (void)koutRelRb(old);
    // What the edit changed, once the graph has evaluated it.
    HistoryEntry added{static_cast<std::int32_t>(activeNode), pendingProperty, pendingValue};
    if (const auto* grip = KoDbBlockGrip::cast(element); grip && pendingProperty.compare(u"GRIPLOC") == 0) {
        const KoGeVector3d moved = grip->location() - pendingBase;
        added.value = KoGePoint3d(moved.x, moved.y, moved.z);
    } else if (const auto* flip = KoDbBlockFlipGrip::cast(element); flip && pendingProperty.compare(u"GRIPFLIP") == 0) {
        added.value = static_cast<std::int16_t>(flip->flipState());
    } else if (const auto* twoPoint = KoDbBlock2PtParameter::cast(element);
               twoPoint && isDisplacement(pendingProperty)) {
        const KoGePoint3d now = pendingProperty.compare(u"2PTBASE") == 0 ? twoPoint->basePoint() : twoPoint->endPoint();
        const KoGeVector3d moved = now - pendingBase;
        added.value = KoGePoint3d(moved.x, moved.y, moved.z);
    } else if (const auto* parameter = KoDbBlockParameter::cast(element)) {
        KoDbEvalVariant value;
        if (parameter->getPropertyValue(pendingProperty, value) == Tarn::eOk)
            added.value = value;
    } else {
        return Tarn::eInvalidInput;
    }
    addHistoryEntry(entries, added, compression, accumulates);
    return storeHistory(entries);
}

// The context

namespace {

// Thread rule: the context whose evaluation is ending is set and cleared by evaluateActiveNode, on the thread that
// edits the drawings, around the end of its representation context; the comparison that this end runs reads it
// on the same thread. No other thread touches it.
KoDbBlockRefContext* endingEvaluation = nullptr;

} // namespace

namespace kodb::dynblocks {

KoDbBlockRefContext* evaluatedContextOf(const KoDbBlockReference* reference)
{
    return endingEvaluation && reference && endingEvaluation->blockReference() == reference ? endingEvaluation
                                                                                            : nullptr;
}

} // namespace kodb::dynblocks

KoDbBlockRefContext::KoDbBlockRefContext() : mImp(new KoDbImpBlockRefContext(this)) {}

KoDbBlockRefContext::KoDbBlockRefContext(KoDbBlockReference* reference, const char16_t* graphKey)
    : KoDbBlockRefContext()
{
    if (graphKey)
        mImp->graphKey = graphKey;
    (void)setBlockReference(reference);
}

KoDbBlockRefContext::~KoDbBlockRefContext()
{
    delete mImp;
}

KoDbImpBlockRefContext* KoDbBlockRefContext::imp() const
{
    return mImp;
}

Tarn::ErrorStatus KoDbBlockRefContext::setBlockReference(KoDbBlockReference* reference)
{
    if (!reference)
        return Tarn::eInvalidInput;
    mImp->dropGraphCopy();
    if (reference->isA() != KoDbBlockReference::desc())
        return Tarn::eWrongObjectType;
    mImp->reference = reference;
    mImp->representation = blockRepresentation();
    mImp->graphFound = false;
    KoDbBlockTableRecord* definition = nullptr;
    if (kodbOpenKoDbObject(definition, mImp->definitionId(), KoDb::kForRead) == Tarn::eOk) {
        mImp->graphFound = KoDbEvalGraph::hasGraph(definition, mImp->graphKey.kwszPtr());
        (void)definition->close();
    }
    return Tarn::eOk;
}

KoDbBlockReference* KoDbBlockRefContext::blockReference() const
{
    return mImp->reference;
}

bool KoDbBlockRefContext::isEnhancedBlock() const
{
    return isEnhancedBlock(true);
}

bool KoDbBlockRefContext::isEnhancedBlock(bool checkTransform) const
{
    return mImp->enhancedStatus(checkTransform) == Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpBlockRefContext::enhancedStatus(bool checkTransform)
{
    if (!reference || !graphFound || !representation)
        return Tarn::eInvalidInput;
    if (checkTransform && !reference->blockTransform().isUniScaledOrtho())
        return Tarn::eInvalidInput;
    return makeGraphCopy();
}

bool KoDbBlockRefContext::graphContainsProxies() const
{
    return mImp->containsProxies;
}

bool KoDbBlockRefContext::containsProxies() const
{
    if (mImp->proxiesKnown)
        return true;
    if (!mImp->reference || !mImp->representation)
        return false;
    const std::unique_ptr<KoDbBlockRepresentationContext> context(mImp->representation->getContext(mImp->reference));
    mImp->proxiesKnown = context && context->containsProxies();
    return mImp->proxiesKnown;
}

bool KoDbBlockRefContext::containsZombies() const
{
    if (mImp->zombiesKnown)
        return true;
    if (!mImp->reference || !mImp->representation)
        return false;
    const std::unique_ptr<KoDbBlockRepresentationContext> context(mImp->representation->getContext(mImp->reference));
    mImp->zombiesKnown = context && context->containsZombies();
    return mImp->zombiesKnown;
}

bool KoDbImpBlockRefContext::holdsProxiesOrZombies() const
{
    if (proxiesKnown || zombiesKnown)
        return true;
    if (!reference || !representation)
        return false;
    if (keepScan && definitionScanned)
        return false;
    // One scan of the definition answers both questions.
    const std::unique_ptr<KoDbBlockRepresentationContext> context(representation->getContext(reference));
    proxiesKnown = context && context->containsProxies();
    zombiesKnown = context && context->containsZombies();
    definitionScanned = keepScan;
    return proxiesKnown || zombiesKnown;
}

bool KoDbBlockRefContext::proxiesKnown() const
{
    return mImp->proxiesKnown;
}

bool KoDbBlockRefContext::zombiesKnown() const
{
    return mImp->zombiesKnown;
}

bool KoDbBlockRefContext::instanceDataLoaded() const
{
    return mImp->instanceDataLoaded;
}

bool KoDbBlockRefContext::containsVisibilityStates() const
{
    if (!isEnhancedBlock(false))
        return false;
    for (const std::uint32_t nodeId : mImp->nodeList) {
        OpenedNode node;
        if (node.open(mImp->graph(), nodeId, KoDb::kForRead) == Tarn::eOk && node.as<KoDbBlockVisibilityParameter>())
            return true;
    }
    return false;
}

bool KoDbBlockRefContext::containsAlignmentParameter() const
{
    const auto share = mImp->shareKeptPreparation();
    if (!isEnhancedBlock(false) || mImp->loadInstanceData(kDataSuffix) != Tarn::eOk)
        return false;
    for (const std::uint32_t nodeId : mImp->nodeList) {
        OpenedNode node;
        if (node.open(mImp->graph(), nodeId, KoDb::kForRead) != Tarn::eOk)
            continue;
        const auto* alignment = node.as<KoDbBlockParameter>();
        if (alignment && alignment->isA()->name() == std::u16string_view(u"KoDbBlockAlignmentParameter") &&
            alignment->isMemberOfCurrentVisibilitySet())
            return true;
    }
    return false;
}

Tarn::ErrorStatus KoDbBlockRefContext::getParameterList(KoArray<KoDbBlockParamNodeRef>& parameters) const
{
    const auto share = mImp->shareKeptPreparation();
    if (!isEnhancedBlock(false))
        return Tarn::eInvalidInput;
    const Tarn::ErrorStatus loaded = mImp->loadInstanceData(kDataSuffix);
    if (loaded != Tarn::eOk)
        return loaded;
    kodb::dynblocks::WholeAppend add(parameters);
    for (const std::uint32_t nodeId : mImp->nodeList) {
        OpenedNode node;
        const Tarn::ErrorStatus opened = node.open(mImp->graph(), nodeId, KoDb::kForRead);
        if (opened != Tarn::eOk)
            return opened;
        if (const auto* parameter = node.as<KoDbBlockParameter>()) {
            KoDbBlockParamNodeRef entry;
            entry.name = parameter->name();
            entry.nodeId = nodeId;
            if (!add.add(entry))
                return Tarn::eOutOfMemory;
        }
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockRefContext::getChildParameters(KoArray<KoDbBlockParamNodeRef>& children) const
{
    const auto share = mImp->shareKeptPreparation();
    if (!isEnhancedBlock(false))
        return Tarn::eInvalidInput;
    const Tarn::ErrorStatus loaded = mImp->loadInstanceData(kDataSuffix);
    if (loaded != Tarn::eOk)
        return loaded;
    if (mImp->activeNode == 0)
        return Tarn::eNoNodeActive;
    if (mImp->activatedNodes.isEmpty()) {
        children.setLogicalLength(0);
        return Tarn::eOk;
    }
    kodb::dynblocks::WholeAppend add(children);
    for (int i = 0; i < mImp->activatedNodes.length(); ++i) {
        const std::uint32_t nodeId = mImp->activatedNodes[i];
        OpenedNode node;
        const Tarn::ErrorStatus opened = node.open(mImp->graph(), nodeId, KoDb::kForRead);
        if (opened != Tarn::eOk)
            return opened;
        if (const auto* child = node.as<KoDbBlockParameter>()) {
            KoDbBlockParamNodeRef entry;
            entry.name = child->name();
            entry.nodeId = nodeId;
            if (!add.add(entry))
                return Tarn::eOutOfMemory;
        }
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockRefContext::getGripList(KoArray<std::uint32_t>& gripNodeIds) const
{
    const auto share = mImp->shareKeptPreparation();
    if (!isEnhancedBlock(false))
        return Tarn::eInvalidInput;
    const Tarn::ErrorStatus loaded = mImp->loadInstanceData(kDataSuffix);
    if (loaded != Tarn::eOk)
        return loaded;
    kodb::dynblocks::WholeAppend add(gripNodeIds);
    for (const std::uint32_t nodeId : mImp->nodeList) {
        OpenedNode node;
        const Tarn::ErrorStatus opened = node.open(mImp->graph(), nodeId, KoDb::kForRead);
        if (opened != Tarn::eOk)
            return opened;
        // The grips that the current visibility state hides are not offered.
        const KoDbBlockGrip* grip = node.as<KoDbBlockGrip>();
        if (grip && grip->isMemberOfCurrentVisibilitySet() && !add.add(nodeId))
            return Tarn::eOutOfMemory;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockRefContext::getNodeObject(std::uint32_t nodeId, KoDb::OpenMode mode, KoDbObject*& node) const
{
    if (mode == KoDb::kForRead)
        const auto share = mImp->shareKeptPreparation();
    if (!isEnhancedBlock(false))
        return Tarn::eInvalidInput;
    // A node shows the reference's own values, not the definition's; one that may be changed is of the
    // context's own copy.
    Tarn::ErrorStatus loaded = mImp->loadInstanceData(kDataSuffix);
    if (loaded == Tarn::eOk && mode != KoDb::kForRead)
        loaded = mImp->ownGraph();
    if (loaded != Tarn::eOk)
        return loaded;
    return mImp->graph()->getNode(nodeId, mode, node);
}

namespace {

const KoDbBlockParameter* parameterOf(const KoDbObject* node)
{
    return KoDbBlockParameter::cast(node);
}

} // namespace

Tarn::ErrorStatus KoDbBlockRefContext::getPropertyList(const KoDbBlockParamNodeRef& parameter,
                                                       KoArray<KoDbBlkParamPropertyDescriptor>& descriptors) const
{
    if (!isEnhancedBlock(false))
        return Tarn::eInvalidInput;
    if (mImp->nodeList.empty()) {
        descriptors.setLogicalLength(0);
        return Tarn::eOk;
    }
    if (!mImp->holdsNode(parameter.nodeId))
        return Tarn::eInvalidInput;
    OpenedNode node;
    const Tarn::ErrorStatus opened = node.open(mImp->graph(), parameter.nodeId, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    const KoDbBlockParameter* found = parameterOf(node.get());
    if (!found)
        return Tarn::eInvalidInput;
    found->getPropertyDescription(descriptors);
    // A parameter that the current visibility state hides shows its properties as such.
    if (!found->isMemberOfCurrentVisibilitySet())
        for (int i = 0; i < descriptors.length(); ++i)
            descriptors[i].flag = false;
    // Lengths are offered as the reference shows them, scaled by its x scale; angles as they are. The scale is
    // asked for once a length is offered: for a reference with an extension dictionary that is a look-up of its
    // annotation scales.
    std::optional<double> scale;
    for (int i = 0; i < descriptors.length(); ++i) {
        KoDbBlkParamPropertyDescriptor& descriptor = descriptors[i];
        if (!descriptor.hasAllowedValues || descriptor.unitsType == KoDbBlkParamPropertyDescriptor::kAngular)
            continue;
        for (int j = 0; j < descriptor.allowedValues.length(); ++j) {
            if (descriptor.allowedValues[j].type() != KoDbEvalVariant::kReal)
                continue;
            if (!scale)
                scale = std::fabs(mImp->reference->scaleFactors().sx);
            if (*scale != 1.0)
                descriptor.allowedValues[j] = descriptor.allowedValues[j].real() * *scale;
        }
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockRefContext::getPropertyValue(const KoDbBlockParamNodeRef& parameter,
                                                        const KoDbBlkParamPropertyDescriptor& descriptor,
                                                        KoDbEvalVariant& value) const
{
    const auto share = mImp->shareKeptPreparation();
    if (!isEnhancedBlock(false))
        return Tarn::eInvalidInput;
    const Tarn::ErrorStatus loaded = mImp->loadInstanceData(kDataSuffix);
    if (loaded != Tarn::eOk)
        return loaded;
    if (mImp->nodeList.empty())
        return Tarn::eOk;
    if (!mImp->holdsNode(parameter.nodeId))
        return Tarn::eInvalidInput;
    OpenedNode node;
    const Tarn::ErrorStatus opened = node.open(mImp->graph(), parameter.nodeId, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    const KoDbBlockParameter* found = parameterOf(node.get());
    if (!found)
        return Tarn::eInvalidInput;
    // Values are shown where the reference is now, which may have moved since the graph was copied.
    return found->getPropertyValue(descriptor.name, mImp->reference->blockTransform(), value);
}

Tarn::ErrorStatus KoDbBlockRefContext::getPropertyInBlockSpace(const KoDbBlockParamNodeRef& parameter,
                                                               const KoDbBlkParamPropertyDescriptor& descriptor,
                                                               KoDbEvalVariant& value) const
{
    const auto share = mImp->shareKeptPreparation();
    if (!isEnhancedBlock(false))
        return Tarn::eInvalidInput;
    const Tarn::ErrorStatus loaded = mImp->loadInstanceData(kDataSuffix);
    if (loaded != Tarn::eOk)
        return loaded;
    if (mImp->nodeList.empty())
        return Tarn::eOk;
    if (!mImp->holdsNode(parameter.nodeId))
        return Tarn::eInvalidInput;
    OpenedNode node;
    const Tarn::ErrorStatus opened = node.open(mImp->graph(), parameter.nodeId, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    const KoDbBlockParameter* found = parameterOf(node.get());
    if (!found)
        return Tarn::eInvalidInput;
    return found->getPropertyValue(descriptor.name, value);
}

Tarn::ErrorStatus KoDbBlockRefContext::makeNodeActive(const KoDbBlockParamNodeRef& parameter)
{
    return makeNodeActive(parameter.nodeId);
}

Tarn::ErrorStatus KoDbBlockRefContext::makeNodeActive(std::uint32_t nodeId)
{
    if (!isEnhancedBlock(false))
        return Tarn::eInvalidInput;
    Tarn::ErrorStatus loaded = mImp->loadInstanceData(kDataSuffix);
    if (loaded == Tarn::eOk)
        loaded = mImp->ownGraph();
    if (loaded != Tarn::eOk)
        return loaded;
    if (!mImp->holdsNode(nodeId))
        return Tarn::eInvalidInput;
    // A node that could not be listed would activate nothing, and the set that follows would change nothing.
    KoArray<std::uint32_t> nodes;
    if (nodes.append(nodeId) < 0)
        return Tarn::eOutOfMemory;
    mImp->resetPending();
    const Tarn::ErrorStatus status = mImp->graph()->activate(nodes, &mImp->activatedNodes);
    mImp->activeNode = status == Tarn::eOk ? nodeId : 0;
    return status;
}

Tarn::ErrorStatus KoDbBlockRefContext::setPropertyValue(const KoString& name, const KoDbEvalVariant& value)
{
    return mImp->setValue(name, value, false);
}

Tarn::ErrorStatus KoDbImpBlockRefContext::setValue(const KoString& name, const KoDbEvalVariant& value,
                                                   bool inBlockSpace)
{
    if (activeNode == 0)
        return Tarn::eNoNodeActive;
    if (holdsProxiesOrZombies())
        return Tarn::eNotAllowedForThisProxy;
    OpenedNode node;
    const Tarn::ErrorStatus opened = node.open(graph(), activeNode, KoDb::kForWrite);
    if (opened != Tarn::eOk)
        return opened;
    // A drag moves a grip or a point by a displacement in the plane; a click flips a flip grip.
    const bool moved = value.type() == KoDbEvalVariant::kPoint3d;
    const KoGeVector3d displacement(value.x(), value.y(), 0.0);
    Tarn::ErrorStatus status = Tarn::eInvalidInput;
    auto* grip = node.as<KoDbBlockGrip>();
    auto* twoPoint = node.as<KoDbBlock2PtParameter>();
    if (grip && moved && name.compare(u"GRIPLOC") == 0) {
        pendingBase = grip->location();
        status = grip->setUpdatedLocation(pendingBase + displacement);
    } else if (auto* flip = node.as<KoDbBlockFlipGrip>();
               flip && value.type() == KoDbEvalVariant::kInt16 && name.compare(u"GRIPFLIP") == 0) {
        // Only the other of the two states can be reached.
        const std::uint32_t state = flip->flipState();
        status = static_cast<std::uint32_t>(value.int16()) != state ? flip->setUpdatedFlipState(state == 0 ? 1 : 0)
                                                                    : Tarn::eOk;
    } else if (twoPoint && moved && (name.compare(u"2PTBASE") == 0 || name.compare(u"2PTEND") == 0)) {
        const bool base = name.compare(u"2PTBASE") == 0;
        pendingBase = base ? twoPoint->basePoint() : twoPoint->endPoint();
        status = base ? twoPoint->setUpdatedBasePoint(pendingBase + displacement)
                      : twoPoint->setUpdatedEndPoint(pendingBase + displacement);
    } else if (auto* parameter = node.as<KoDbBlockParameter>()) {
        status = inBlockSpace ? parameter->setPropertyValue(name, value)
                              : parameter->setPropertyValue(name, reference->blockTransform(), value);
    }
    pendingProperty = name;
    pendingValue = value;
    return status;
}

KoDbEvalContext* KoDbBlockRefContext::getEvaluationContext()
{
    if (mImp->evaluationContext)
        return mImp->evaluationContext.get();
    if (!isEnhancedBlock(false))
        return nullptr;
    std::unique_ptr<KoDbBlockRepresentationContext> representation(mImp->representation->getContext(mImp->reference));
    if (!representation)
        return nullptr;
    auto context = std::make_unique<KoDbEvalContext>();
    if (const char16_t* key = mImp->graphKey.kwszPtr())
        kodb::evaluation::insertContextEntry(*context, key, representation.get());
    kodb::evaluation::insertContextEntry(*context, u"TARN_ENHANCEDBLOCK_REFERENCE", mImp->reference);
    mImp->representationContext = std::move(representation);
    mImp->evaluationContext = std::move(context);
    return mImp->evaluationContext.get();
}

Tarn::ErrorStatus KoDbImpBlockRefContext::evaluateAs(std::uintptr_t kind)
{
    if (const Tarn::ErrorStatus owned = ownGraph(); owned != Tarn::eOk)
        return owned;
    KoDbEvalContext* context = mOwner->getEvaluationContext();
    if (context)
        kodbSetEvalMode(*context, kind);
    return graph()->evaluate(context);
}

Tarn::ErrorStatus KoDbBlockRefContext::evaluateActiveNode()
{
    Tarn::ErrorStatus status = mImp->loadInstanceData(kDataSuffix);
    if (status == Tarn::eOk && mImp->activeNode == 0)
        status = Tarn::eNoNodeActive;
    if (status == Tarn::eOk)
        status = mImp->ownGraph();
    // A reference in no database keeps no values of its own: its copies may hold the edits of a graph copy that is
    // gone, so a fresh graph copy takes them afresh before it changes them.
    if (status == Tarn::eOk && mImp->reference->objectId().isNull() && !mImp->privateCopiesRebuilt) {
        KoDbEvalContext* context = getEvaluationContext();
        status = context ? rebuildPrivateCopies(mImp->reference, *context) : Tarn::eNotApplicable;
        mImp->privateCopiesRebuilt = status == Tarn::eOk;
    }
    // An update whose result an update from the same state reached before takes that result.
    kodb::dynblocks::UpdateWatch watch;
    if (status == Tarn::eOk && !mImp->reference->objectId().isNull() &&
        kodb::dynblocks::takeKnownResult(*mImp, watch, status)) {
        mImp->resetPending();
        mImp->evaluationContext.reset();
        mImp->representationContext.reset();
        return status;
    }
    // The block the reference shows before the evaluation, whose values its instance data hold.
    KoDbObjectId shown;
    if (status == Tarn::eOk) {
        shown = mImp->reference->blockTableRecord();
        // An evaluation cut short leaves the copy it changed half changed: a reference that it gave a copy shows the
        // block it showed again, whose values its instance data still hold. One that ran out of memory and said so
        // is cut short as well.
        const auto showAgain = [this, &shown] {
            if (!mImp->reference->objectId().isNull() && mImp->reference->blockTableRecord() != shown &&
                shown.isValid() && !shown.isErased())
                (void)kodb::dynblocks::pointReferenceAt(mImp->reference, shown);
        };
        try {
            status = mImp->evaluateAs(kEvalModeEdit);
        } catch (...) {
            showAgain();
            throw;
        }
        if (status == Tarn::eOutOfMemory)
            showAgain();
    }
    kodb::dynblocks::updateEvaluated(*mImp, watch);
    if (status == Tarn::eOk && !mImp->reference->objectId().isNull()) {
        // The reference shows what the evaluation made, and the history and the instance data, each written all or
        // nothing, are to describe it. A write that fails or runs out of memory is run once more, outside any
        // handler, from the one that did not stand; when that fails too, a reference that the evaluation gave a
        // copy shows the block it showed again, whose values its instance data still hold, and its history gets
        // back the entries it held.
        bool recorded = false;
        const KoDbObjectId historyBefore = mImp->historyRecord();
        const auto write = [this, &recorded](std::exception_ptr& thrown) {
            Tarn::ErrorStatus written = Tarn::eOutOfMemory;
            try {
                written = recorded ? Tarn::eOk : mImp->recordHistory();
                recorded = written == Tarn::eOk;
                if (recorded)
                    written = mImp->saveInstanceData(kDataSuffix);
            } catch (...) {
                thrown = std::current_exception();
            }
            return thrown ? Tarn::eOutOfMemory : written;
        };
        std::exception_ptr thrown;
        status = write(thrown);
        if (status != Tarn::eOk) {
            std::exception_ptr again;
            const Tarn::ErrorStatus rewritten = write(again);
            // Written whole the second time, the edit stands: the first failure is not the caller's.
            if (rewritten == Tarn::eOk) {
                status = Tarn::eOk;
                thrown = nullptr;
            }
            if (rewritten != Tarn::eOk && mImp->reference->blockTableRecord() != shown && shown.isValid() &&
                !shown.isErased()) {
                // The edit did not happen: nor does the history keep it.
                if (kodb::dynblocks::pointReferenceAt(mImp->reference, shown) == Tarn::eOk && recorded)
                    (void)mImp->restoreHistory(historyBefore);
            }
        }
        if (thrown) {
            if (KoDbBlockRepresentationContext* representation = mImp->representationContext.get())
                representation->imp()->modified = true;
            std::rethrow_exception(thrown);
        }
        if (KoDbBlockRepresentationContext* representation = mImp->representationContext.get()) {
            representation->imp()->modified = true;
            if (status == Tarn::eOk)
                status = representation->imp()->makeUnique();
        }
    }
    kodb::dynblocks::updateWritten(*mImp, watch);
    mImp->resetPending();
    // The representation context ends with the evaluation that used it: a changed representation is compacted
    // with the equal ones of other references then. After a sound evaluation this context holds the values that
    // the reference keeps, so the comparison reads them here instead of from a context built afresh.
    mImp->evaluationContext.reset();
    {
        struct Ending
        {
            KoDbImpBlockRefContext& context;
            KoDbBlockRefContext* before = endingEvaluation;
            ~Ending()
            {
                context.representationContext.reset();
                endingEvaluation = before;
            }
        } ending{*mImp};
        if (status == Tarn::eOk && !mImp->reference->objectId().isNull())
            endingEvaluation = this;
        // The representation's end takes memory, to record the reference's change and to compact it: it runs
        // here, where memory that runs out reaches the caller, and not in its destructor.
        if (KoDbBlockRepresentationContext* representation = mImp->representationContext.get())
            representation->imp()->finish();
    }
    kodb::dynblocks::updateEnded(*mImp, watch, status);
    return status;
}

Tarn::ErrorStatus KoDbBlockRefContext::forceRepresentation()
{
    if (!isEnhancedBlock(false))
        return Tarn::eInvalidInput;
    if (mImp->representation->hasRepresentation(mImp->reference))
        return Tarn::eOk;
    if (const Tarn::ErrorStatus owned = mImp->ownGraph(); owned != Tarn::eOk)
        return owned;
    const Tarn::ErrorStatus created = mImp->representation->createRepresentation(mImp->reference);
    if (created != Tarn::eOk)
        return created;
    Tarn::ErrorStatus status = mImp->loadInstanceData(kDataSuffix);
    if (status == Tarn::eOk)
        status = mImp->saveInstanceData(kDataSuffix);
    // The history is written even though no edit adds to it.
    return status != Tarn::eOk ? status : mImp->recordHistory(true);
}
