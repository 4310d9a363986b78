// Where graphs live: under a key of the named-objects dictionary or of an object's extension dictionary; and the
// removal of nodes together with their objects.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/proxies/proxy.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/parametric/evaluation/eval_context.h>

#include "parametric/evaluation/eval_edges.h"
#include "parametric/evaluation/eval_graph_imp.h"

#include <memory>
#include <string>
#include <vector>

namespace {

/// Closes a dictionary that it was given when it ends.
class ClosedAtEnd
{
public:
    // Takes over only the duty to close, not the object itself. Null is accepted and makes the
    // destructor do nothing.
    explicit ClosedAtEnd(KoDbObject* object) : mObject(object) {}
    ClosedAtEnd(const ClosedAtEnd&) = delete;
    ClosedAtEnd& operator=(const ClosedAtEnd&) = delete;
    ~ClosedAtEnd()
    {
        if (mObject)
            (void)mObject->close();
    }

private:
    KoDbObject* mObject;
};

Tarn::ErrorStatus openNamedObjects(KoDbDatabase* database, KoDbDictionary*& dictionary, KoDb::OpenMode mode)
{
    // Tested first because the id of the dictionary is taken from the database in the next step.
    if (!database)
        return Tarn::eNoDatabase;
    return kodbOpenKoDbObject(dictionary, database->namedObjectsDictionaryId(), mode);
}

// The extension dictionary of an object, created first when asked.
Tarn::ErrorStatus openExtensionDictionary(const KoDbObject* object, KoDbDictionary*& dictionary, const char16_t* key,
                                          KoDb::OpenMode mode, bool create)
{
    // The key is not used for opening, but a null one is refused here so that no extension
    // dictionary is created for a call that must fail anyway.
    if (!object || !key)
        return Tarn::eNullObjectPointer;
    if (!object->database())
        return Tarn::eNoDatabase;
    // A lookup on an object without a dictionary ends as a missing key, since nothing can be
    // stored there.
    if (object->extensionDictionary().isNull()) {
        if (!create)
            return Tarn::eKeyNotFound;
        // Creation needs write access even when the object came in for reading, so it is upgraded
        // for that one step and returned to its former mode afterwards.
        auto* writable = const_cast<KoDbObject*>(object);
        const bool wasWritable = writable->isWriteEnabled();
        if (!wasWritable && writable->upgradeOpen() != Tarn::eOk)
            return Tarn::eNotOpenForWrite;
        const Tarn::ErrorStatus created = writable->createExtensionDictionary();
        // The mode is restored before the result is looked at, so that a failed creation does not
        // leave the object open for write.
        if (!wasWritable)
            (void)writable->downgradeOpen();
        if (created != Tarn::eOk)
            return created;
    }
    return kodbOpenKoDbObject(dictionary, object->extensionDictionary(), mode);
}

// The entry under a key, handed out open when it is a graph.
Tarn::ErrorStatus graphEntry(const KoDbDictionary* dictionary, const char16_t* key, KoDbEvalGraph*& graph,
                             KoDb::OpenMode mode)
{
    KoDbObject* entry = nullptr;
    const Tarn::ErrorStatus got = dictionary->getAt(key, entry, mode);
    if (got != Tarn::eOk)
        return got;
    // On success the entry stays open and closing it passes to the caller; in every other case it
    // is closed here.
    graph = KoDbEvalGraph::cast(entry);
    if (graph)
        return Tarn::eOk;
    // The class has to be asked for before the entry is closed. It separates a stored object whose
    // class is not loaded from one that is simply something else.
    const bool proxy = entry->isKindOf(KoDbProxyObject::desc());
    (void)entry->close();
    return proxy ? Tarn::eNoClassId : Tarn::eWrongObjectType;
}

// Adds a new graph under the key; the dictionary is open for write.
Tarn::ErrorStatus addNewGraph(KoDbDictionary* dictionary, const char16_t* key)
{
    auto graph = std::make_unique<KoDbEvalGraph>();
    KoDbObjectId id;
    // If the dictionary refuses the graph, the unique_ptr still owns it and deletes it on return.
    const Tarn::ErrorStatus set = dictionary->setAt(key, graph.get(), id);
    if (set != Tarn::eOk)
        return set;
    // Once stored, the graph belongs to the database and may only be closed, so ownership is
    // released first; deleting it here would leave the dictionary with a dead entry.
    return graph.release()->close();
}

} // namespace

Tarn::ErrorStatus KoDbEvalGraph::createGraph(KoDbDatabase* database, const char16_t* key)
{
    if (!database)
        return Tarn::eNoDatabase;
    // Any entry under the key counts, whether or not it is a graph. The check has closed the
    // dictionary again before it is opened for write below.
    if (hasGraph(database, key))
        return Tarn::eAlreadyInDb;
    KoDbDictionary* dictionary = nullptr;
    const Tarn::ErrorStatus opened = openNamedObjects(database, dictionary, KoDb::kForWrite);
    if (opened != Tarn::eOk)
        return opened;
    ClosedAtEnd closer(dictionary);
    return addNewGraph(dictionary, key);
}

Tarn::ErrorStatus KoDbEvalGraph::getGraph(KoDbDatabase* database, const char16_t* key, KoDbEvalGraph*& graph,
                                          KoDb::OpenMode mode)
{
    KoDbDictionary* dictionary = nullptr;
    // One mode serves both the dictionary and the graph, so asking for a writable graph also needs
    // a writable dictionary.
    const Tarn::ErrorStatus opened = openNamedObjects(database, dictionary, mode);
    if (opened != Tarn::eOk)
        return opened;
    ClosedAtEnd closer(dictionary);
    // The dictionary closes on return while the graph stays open for the caller.
    return graphEntry(dictionary, key, graph, mode);
}

bool KoDbEvalGraph::hasGraph(KoDbDatabase* database, const char16_t* key)
{
    KoDbDictionary* dictionary = nullptr;
    // False covers both an absent key and a dictionary that could not be opened, so it does not
    // prove that the key is free.
    if (!key || openNamedObjects(database, dictionary, KoDb::kForRead) != Tarn::eOk)
        return false;
    ClosedAtEnd closer(dictionary);
    return dictionary->has(key);
}

Tarn::ErrorStatus KoDbEvalGraph::removeGraph(KoDbDatabase* database, const char16_t* key)
{
    KoDbDictionary* dictionary = nullptr;
    const Tarn::ErrorStatus opened = openNamedObjects(database, dictionary, KoDb::kForWrite);
    if (opened != Tarn::eOk)
        return opened;
    ClosedAtEnd closer(dictionary);
    // The entry is removed by its key alone; its type is not looked at.
    return dictionary->remove(key);
}

Tarn::ErrorStatus KoDbEvalGraph::createGraph(KoDbObject* object, const char16_t* key)
{
    if (hasGraph(object, key))
        return Tarn::eAlreadyInDb;
    KoDbDictionary* dictionary = nullptr;
    const Tarn::ErrorStatus opened = openExtensionDictionary(object, dictionary, key, KoDb::kForWrite, true);
    if (opened != Tarn::eOk)
        return opened;
    // The inner block closes the dictionary before the object is told about its graph, so the
    // notification does not run with the dictionary still open for write.
    Tarn::ErrorStatus added = Tarn::eOk;
    {
        ClosedAtEnd closer(dictionary);
        added = addNewGraph(dictionary, key);
    }
    // The object is told only after the graph has been stored; a failed addition keeps its own
    // status.
    return added != Tarn::eOk ? added : kodbiGraphPresenceChanged(object, true);
}

Tarn::ErrorStatus KoDbEvalGraph::replaceGraph(KoDbObject* object, const char16_t* key, KoDbObjectId graphId)
{
    KoDbDictionary* dictionary = nullptr;
    // An entry already under the key is no obstacle, unlike in createGraph. The extension
    // dictionary is created before the new graph is opened, so it remains even when `graphId`
    // turns out to be wrong.
    const Tarn::ErrorStatus opened = openExtensionDictionary(object, dictionary, key, KoDb::kForWrite, true);
    if (opened != Tarn::eOk)
        return opened;
    Tarn::ErrorStatus set = Tarn::eOk;
    {
        ClosedAtEnd closer(dictionary);
        KoDbEvalGraph* graph = nullptr;
        // A null or wrong id, or an object of another class, ends here with the old entry still in
        // place; the closer shuts the dictionary on the way out.
        const Tarn::ErrorStatus got = kodbOpenKoDbObject(graph, graphId, KoDb::kForWrite);
        if (got != Tarn::eOk)
            return got;
        KoDbObjectId id;
        // The status is kept until the graph has been closed, which has to happen whether or not
        // the entry was set.
        set = dictionary->setAt(key, graph, id);
        (void)graph->close();
    }
    return set != Tarn::eOk ? set : kodbiGraphPresenceChanged(object, true);
}

Tarn::ErrorStatus KoDbEvalGraph::getGraph(const KoDbObject* object, const char16_t* key, KoDbEvalGraph*& graph,
                                          KoDb::OpenMode mode)
{
    KoDbDictionary* dictionary = nullptr;
    // Looking for a graph must not alter the object, so no dictionary is created.
    const Tarn::ErrorStatus opened = openExtensionDictionary(object, dictionary, key, mode, false);
    if (opened != Tarn::eOk)
        return opened;
    ClosedAtEnd closer(dictionary);
    return graphEntry(dictionary, key, graph, mode);
}

bool KoDbEvalGraph::hasGraph(const KoDbObject* object, const char16_t* key)
{
    KoDbDictionary* dictionary = nullptr;
    // A null object or key is refused inside the helper and so counts as having no graph.
    if (openExtensionDictionary(object, dictionary, key, KoDb::kForRead, false) != Tarn::eOk)
        return false;
    ClosedAtEnd closer(dictionary);
    return dictionary->has(key);
}

Tarn::ErrorStatus KoDbEvalGraph::removeGraph(KoDbObject* object, const char16_t* key)
{
    KoDbDictionary* dictionary = nullptr;
    // Removal does not create a dictionary either; without one the answer is the missing key, and
    // the object is not notified.
    const Tarn::ErrorStatus opened = openExtensionDictionary(object, dictionary, key, KoDb::kForWrite, false);
    if (opened != Tarn::eOk)
        return opened;
    Tarn::ErrorStatus removed = Tarn::eOk;
    {
        ClosedAtEnd closer(dictionary);
        removed = dictionary->remove(key);
    }
    // The object hears of the loss only when the entry is really gone and the dictionary is
    // closed.
    return removed != Tarn::eOk ? removed : kodbiGraphPresenceChanged(object, false);
}

// Comparing block definitions

namespace {

/// The application under which a block definition keeps its dynamic block identifier, as its first text.
constexpr const char16_t* kDynamicBlockIdApp = u"KoDbDynamicBlockGUID";
/// The group of a text in extended data.
constexpr std::int16_t kExtendedText = 1000;

std::u16string dynamicBlockIdentifier(const KoDbObject* block)
{
    // Held until the end, so that a failed allocation while the identifier is taken loses nothing.
    const resbufPointer held(block->xData(kDynamicBlockIdApp));
    resbuf* chain = held.get();
    std::u16string identifier;
    for (const resbuf* item = chain; item; item = item->rbnext) {
        // The first text decides and later ones are ignored; a null string in it is replaced,
        // because a std::u16string cannot be assigned from null.
        if (item->restype == kExtendedText) {
            identifier = item->resval.rstring ? item->resval.rstring : u"";
            break;
        }
    }
    return identifier;
}

} // namespace

bool kodbEqualBlockDefinitions(const KoDbBlockTableRecord* first, const KoDbBlockTableRecord* second)
{
    if (!first || !second)
        return false;
    const std::u16string firstId = dynamicBlockIdentifier(first);
    const std::u16string secondId = dynamicBlockIdentifier(second);
    // Identifiers can only prove a difference, and only when both blocks have one. Equal
    // identifiers, or one that is missing, leave the decision to the graphs.
    if (!firstId.empty() && !secondId.empty() && firstId != secondId)
        return false;
    KoDbEvalGraph* firstGraph = nullptr;
    KoDbEvalGraph* secondGraph = nullptr;
    const bool firstOpen =
        KoDbEvalGraph::getGraph(first, kodbEnhancedBlockKey, firstGraph, KoDb::kForRead) == Tarn::eOk;
    const bool secondOpen =
        KoDbEvalGraph::getGraph(second, kodbEnhancedBlockKey, secondGraph, KoDb::kForRead) == Tarn::eOk;
    // Both graphs must have opened before either pointer is used. Two blocks without a graph
    // therefore compare as unequal.
    const bool equal = firstOpen && secondOpen && firstGraph->equals(secondGraph);
    // Each graph is closed by its own result, as one may have opened without the other.
    if (firstOpen)
        (void)firstGraph->close();
    if (secondOpen)
        (void)secondGraph->close();
    return equal;
}

// Removing nodes with their objects

Tarn::ErrorStatus kodbDetachAndEraseObject(KoDbEvalGraph* graph, std::uint32_t nodeId)
{
    if (!graph)
        return Tarn::eNullObjectPointer;
    KoDbObject* node = nullptr;
    const Tarn::ErrorStatus got = graph->getNode(nodeId, KoDb::kForRead, node);
    if (got != Tarn::eOk)
        return got;
    // Both values are read while the node is at hand, since the pointer is not used again after
    // the removal.
    const bool inDatabase = node->database() != nullptr;
    const KoDbObjectId id = node->objectId();
    // Ends the read access before the object is opened for write further down. A node outside a
    // database was handed out unopened and must not be closed.
    if (inDatabase)
        (void)node->close();
    const Tarn::ErrorStatus removed = graph->removeNode(nodeId);
    // Without a database there is no stored object to erase, and leaving the graph is all that is
    // needed.
    if (removed != Tarn::eOk || !inDatabase)
        return removed;
    KoDbObject* object = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, id, KoDb::kForWrite);
    // The node has already left the graph here, so a failure to open or erase leaves its object in
    // the database without its node.
    if (opened != Tarn::eOk)
        return opened;
    const Tarn::ErrorStatus erased = object->erase(true);
    (void)object->close();
    return erased;
}

namespace {

// What collapsing a node does, worked out from its edge lists before anything changes: a listing that fails for
// want of memory then leaves the chain whole, rather than cut after the sources already taken out. The steps and
// their order are those of the collapse: the sources taken out one after another, each the only input of the next
// node, then the last node's own step.
struct CollapsePlan
{
    enum class End {
        kKept,    // more than one input: nothing more happens
        kRefused, // more than one output
        kRemoved, // no output: the node goes
        kSpliced, // one input and one output: the node goes and its neighbours are joined
    };

    // Ids in the order of removal, beginning with the node that was asked for when it has no
    // input.
    std::vector<std::uint32_t> sources;
    End end = End::kKept;
    // The node at which the walk stopped; it is not one of the sources. For it, 0 as predecessor
    // or successor means that none was found.
    std::uint32_t node = 0;
    std::uint32_t predecessor = 0;
    std::uint32_t successor = 0;
    // Filled only for kSpliced; it tells the successor's expression which input id takes the place
    // of which.
    KoDbEvalIdMap idMap;
};

// The ends of a node's edges, less the source taken out before it, whose edge will be gone by then.
Tarn::ErrorStatus listEnds(const KoDbEvalGraph& graph, std::uint32_t nodeId, bool incoming, std::uint32_t gone,
                           std::vector<std::uint32_t>& ends)
{
    // The caller uses the same lists again for each node of the chain.
    ends.clear();
    kodb::evaluation::OwnedEdges listed;
    const Tarn::ErrorStatus status =
        incoming ? graph.getIncomingEdges(nodeId, listed.edges) : graph.getOutgoingEdges(nodeId, listed.edges);
    if (status != Tarn::eOk)
        return status;
    for (int i = 0; i < listed.edges.length(); ++i) {
        const std::uint32_t end = incoming ? listed.edges[i]->from() : listed.edges[i]->to();
        // With 0 nothing is left out. For the chain 1 to 2 with `gone` at 1, node 2 shows no
        // inputs, just as it will once node 1 has been removed.
        if (gone == 0 || end != gone)
            ends.push_back(end);
    }
    return Tarn::eOk;
}

// Follows the chain without changing the graph. With the edges 1 to 2, 2 to 3, 9 to 3 and 3 to 4,
// collapsing node 1 records 1 and 2 as sources; node 3 then has 9 as its only remaining input and
// 4 as its only output, so the end is kSpliced with predecessor 9 and successor 4.
Tarn::ErrorStatus planCollapse(const KoDbEvalGraph& graph, std::uint32_t nodeId, CollapsePlan& plan)
{
    std::vector<std::uint32_t> from;
    std::vector<std::uint32_t> to;
    // The order in the step matters: the current node becomes `gone` before its successor takes
    // its place.
    for (std::uint32_t gone = 0;; gone = nodeId, nodeId = plan.successor) {
        plan.node = nodeId;
        // Cleared on each turn so that an early stop does not report the neighbours of the node
        // before.
        plan.predecessor = 0;
        plan.successor = 0;
        if (const Tarn::ErrorStatus status = listEnds(graph, nodeId, true, gone, from); status != Tarn::eOk)
            return status;
        if (!from.empty())
            plan.predecessor = from.front();
        // Several inputs end the walk before the outputs are listed, so the successor stays 0
        // while the predecessor is the first input listed.
        if (from.size() > 1) {
            plan.end = CollapsePlan::End::kKept;
            return Tarn::eOk;
        }
        if (const Tarn::ErrorStatus status = listEnds(graph, nodeId, false, 0, to); status != Tarn::eOk)
            return status;
        if (!to.empty())
            plan.successor = to.front();
        if (to.size() > 1) {
            plan.end = CollapsePlan::End::kRefused;
            return Tarn::eOk;
        }
        if (to.empty()) {
            plan.end = CollapsePlan::End::kRemoved;
            return Tarn::eOk;
        }
        // At this point there is exactly one output. With an input the node lies between two
        // neighbours and the walk ends; without one it is a source and the walk moves on to its
        // successor.
        if (!from.empty())
            break;
        plan.sources.push_back(nodeId);
    }
    std::vector<std::uint32_t> successorInputs;
    // Listed while the node is still linked, so the node itself appears among the inputs and is
    // left out of the loop below.
    if (const Tarn::ErrorStatus status = listEnds(graph, plan.successor, true, 0, successorInputs); status != Tarn::eOk)
        return status;
    // In the example above, 3 maps to 9, and any other input of node 4 maps to itself.
    plan.idMap.add(plan.node, plan.predecessor);
    for (const std::uint32_t input : successorInputs)
        if (input != plan.node)
            plan.idMap.add(input, input);
    plan.end = CollapsePlan::End::kSpliced;
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus kodbCollapseGraphNode(KoDbEvalGraph* graph, std::uint32_t nodeId, std::uint32_t& predecessorId,
                                        std::uint32_t& successorId)
{
    predecessorId = 0;
    successorId = 0;
    if (!graph)
        return Tarn::eNullObjectPointer;
    CollapsePlan plan;
    // Nothing has been changed yet when the plan fails, so the caller gets back the graph as it
    // was.
    if (const Tarn::ErrorStatus status = planCollapse(*graph, nodeId, plan); status != Tarn::eOk)
        return status;
    // Each source goes with the outputs its own step gives: no input, and the node it leads to.
    for (std::size_t i = 0; i < plan.sources.size(); ++i) {
        // Set before the removal, so that after a failure the two outputs describe the step that
        // failed. For the sources 1 and 2 in front of node 3, the successor is first 2 and then 3.
        predecessorId = 0;
        successorId = i + 1 < plan.sources.size() ? plan.sources[i + 1] : plan.node;
        if (const Tarn::ErrorStatus status = kodbDetachAndEraseObject(graph, plan.sources[i]); status != Tarn::eOk)
            return status;
    }
    predecessorId = plan.predecessor;
    successorId = plan.successor;
    switch (plan.end) {
    case CollapsePlan::End::kKept: return Tarn::eOk;
    // The refusal concerns the last node only; the sources in front of it have already been
    // erased.
    case CollapsePlan::End::kRefused: return Tarn::eInvalidInput;
    case CollapsePlan::End::kRemoved: return kodbDetachAndEraseObject(graph, plan.node);
    case CollapsePlan::End::kSpliced: break;
    }
    // The node goes before its neighbours are joined. If addEdge then fails, the node stays gone
    // and the two neighbours remain unconnected by this call.
    if (const Tarn::ErrorStatus status = kodbDetachAndEraseObject(graph, plan.node); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = graph->addEdge(predecessorId, successorId); status != Tarn::eOk)
        return status;
    KoDbObject* successor = nullptr;
    if (const Tarn::ErrorStatus status = graph->getNode(successorId, KoDb::kForWrite, successor); status != Tarn::eOk)
        return status;
    // Told only after the new edge exists, so the expression learns of its new input id when the
    // graph already agrees with it.
    if (KoDbEvalExpr* expression = KoDbEvalExpr::cast(successor))
        expression->remappedNodeIds(plan.idMap);
    // As with every node from getNode, only one that lives in a database was opened and needs
    // closing.
    if (successor->database())
        (void)successor->close();
    return Tarn::eOk;
}
