// Purge: which candidates nothing uses, found by filing the header and everything owned from it through filers
// that take every hard reference off the candidates.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/ids/graph.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/strings/wildcard.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/layouts/plot_settings.h>
#include <kodb/objects/visual_styles/visual_style.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/dim_styles/dim_util.h>
#include <kodb/symbols/tables/purge_targets.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/tables/symbol_table_record.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/symbols/views/abstract_view_record.h>

#include "database/core/database_imp.h"
#include "database/filers/in_process/owner_filer.h"
#include "foundation/basics/held_exception.h"
#include "operations/cloning/messages.h"
#include "runtime/host/owned_progress_meter.h"
#include "symbols/tables/symbol_table_imp.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

/// Takes every id that a hard pointer or a hard ownership reaches off the candidates, and queues the owned
/// objects (hard and soft) for the walk.
class KoDbPurgeFiler : public KoDbOwnerFiler
{
public:
    // Candidates are held by stub, so null ids drop out and an id given twice is held once. The
    // set only shrinks from here on: what remains after a complete walk is what no hard reference
    // reached.
    explicit KoDbPurgeFiler(const std::vector<KoDbObjectId>& candidates) : KoDbOwnerFiler(mDiscard)
    {
        for (const KoDbObjectId id : candidates)
            if (!id.isNull())
                mCandidates.insert(id.stub());
    }
    KoDb::FilerType filerType() const override { return KoDb::kPurgeFiler; }
    Tarn::ErrorStatus filerStatus() const override { return Tarn::eOk; }

    // An invalid hard pointer is passed over without a trace, whereas an invalid hard ownership is
    // remembered in mInvalid and makes the id-list purge fail.
    Tarn::ErrorStatus writeHardPointerId(const KoDbHardPointerId& id) override
    {
        (void)use(id);
        return Tarn::eOk;
    }
    // Being owned hard counts as being used, so the id leaves the candidates. The base call then
    // queues the object, because its own references must be seen as well.
    Tarn::ErrorStatus writeHardOwnershipId(const KoDbHardOwnershipId& id) override
    {
        if (use(id) != Tarn::eOk)
            mInvalid = true;
        return KoDbOwnerFiler::writeHardOwnershipId(id);
    }
    // References handed over in bulk get the same treatment as those filed one by one. Soft
    // ownership only queues the object: a table that owns its records softly leads the walk to
    // them without making them used. Soft pointers match no branch and have no effect.
    Tarn::ErrorStatus addReferences(KoDbIdRefQueue& queue) override
    {
        for (const KoDbIdRefQueue::Reference& reference : queue.references()) {
            if (reference.kind == KoDbReferenceKind::kHardPointer)
                (void)use(reference.id);
            else if (reference.kind == KoDbReferenceKind::kHardOwnership)
                (void)writeHardOwnershipId(reference.id);
            else if (reference.kind == KoDbReferenceKind::kSoftOwnership)
                (void)KoDbOwnerFiler::writeSoftOwnershipId(reference.id);
        }
        queue.clear();
        return Tarn::eOk;
    }

    /// Takes an id (and what its stub forwards to) off the candidates: eInvalidObjectId for an id that is not
    /// valid.
    Tarn::ErrorStatus use(KoDbObjectId id)
    {
        // If X forwards to Y, a reference to X takes both X and Y off. An invalid id further down
        // the chain ends the loop with an error, but what was taken off before it stays off.
        while (!id.isNull()) {
            if (!id.isValid())
                return Tarn::eInvalidObjectId;
            mCandidates.erase(id.stub());
            if (!id.stub()->isForwarding())
                break;
            id = id.stub()->forwarded();
        }
        return Tarn::eOk;
    }
    bool isCandidate(KoDbObjectId id) const { return mCandidates.count(id.stub()) != 0; }
    bool empty() const { return mCandidates.empty(); }
    bool sawInvalidId() const { return mInvalid; }

private:
    KoDbDummyZsfFiler mDiscard;
    std::unordered_set<const KoDbStub*> mCandidates;
    bool mInvalid = false;
};

// Files every object owned from the header through the filer: the walk of purge and of the reference counts.
// The objects of the drawings attached to a drawing whose databases are loaded.
std::int32_t attachedObjectCount(const KoDbDatabase& database)
{
    std::int32_t count = 0;
    for (const KoDbObjectId id : kodb::liveRecordIds(database.blockTableId())) {
        KoDbBlockTableRecord* block = nullptr;
        if (kodbOpenKoDbObject(block, id, KoDb::kForRead) != Tarn::eOk)
            continue;
        if (block->isFromExternalReference())
            if (const KoDbDatabase* attached = block->xrefDatabase())
                count += attached->approxNumObjects();
        (void)block->close();
    }
    return count;
}

// The host's meter over a walk of the whole drawing: one step per object filed, out of the objects of the drawing
// and of the host's working drawing.
class WalkMeter
{
public:
    // The id-list purge counts the objects of the drawings attached to the host's drawing, the others those of
    // the host's drawing itself.
    WalkMeter(const KoDbDatabase& database, bool countAttached)
    {
        // Without a host, or with a host that supplies no meter, mMeter stays null and step() does
        // nothing. The early return also guards the later use of host, which may be null up to
        // there.
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        if (host)
            mMeter.reset(host->newProgressMeter());
        if (!mMeter)
            return;
        // With 500 objects in this drawing, 300 in a different working drawing and 200 in the
        // drawings attached to that one, the limit is 700 when attached objects are counted and
        // 800 when they are not. If this drawing is itself the working one and attached objects
        // are not counted, it stays 500.
        std::int32_t limit = database.approxNumObjects();
        if (const KoDbDatabase* working = host->workingDatabase(); working && countAttached)
            limit += attachedObjectCount(*working);
        else if (working && working != &database)
            limit += working->approxNumObjects();
        mMeter->setLimit(limit);
        mMeter->start(kodb::messageText(kodb::msg::purgeMeterTitle));
    }
    WalkMeter(const WalkMeter&) = delete;
    WalkMeter& operator=(const WalkMeter&) = delete;

    void step()
    {
        if (mMeter)
            mMeter->meterProgress();
    }

private:
    kodb::OwnedProgressMeter mMeter;
};

// The filer is both the observer and the work queue: filing the header puts the first owned ids
// into it, and filing each object taken from it adds that object's own. The walk ends when the
// queue runs dry or done says that the filer has learned enough. A status other than eOk means
// that part of the drawing was not seen, so the filer's findings must not be used as proof.
template <class Filer>
Tarn::ErrorStatus walkDatabase(KoDbDatabase& database, Filer& filer, bool includeErased, bool (*done)(const Filer&),
                               WalkMeter* meter = nullptr)
{
    KoDbImpDatabase& imp = *KoDbImpDatabase::of(&database);
    // The header of the host's working drawing is brought up to date from the globals first, since
    // the ids it files decide what counts as used and where the walk begins.
    if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
        if (host->workingDatabase() == &database)
            (void)imp.header().fromGlobals();
    const Tarn::ErrorStatus header = imp.header().zsfOut(&filer);
    if (header != Tarn::eOk)
        KODB_FATAL(header);
    // The drawing's own objects are reached from the header's ids; those it keeps beside the variables count too.
    for (std::size_t index = 0; index < static_cast<std::size_t>(KoDbHeader::FiledObject::kCount); ++index)
        (void)filer.writeHardOwnershipId(imp.header().filedObject(static_cast<KoDbHeader::FiledObject>(index)));
    // An object can be queued more than once, through several owners or a cycle of ownership.
    // Filing it only the first time keeps the walk finite and keeps a reference counter from
    // counting its references twice.
    std::unordered_set<const KoDbStub*> filed;
    KoDbObjectId id;
    // done is asked before the next object is taken, so a purge with no candidates left stops
    // right after the header. A null done walks to the end of the queue.
    while (!(done && done(filer)) && filer.getNextOwnedObject(id)) {
        if (id.isNull() || !filed.insert(id.stub()).second)
            continue;
        if (!id.isValid())
            return Tarn::eInvalidObjectId;
        // Both purge by id list and countHardReferences pass true for includeErased: what an
        // erased object refers to still counts, as long as the walk reaches that object and it can
        // be opened.
        if (!includeErased && id.isErased())
            continue;
        KoDbObject* object = nullptr;
        const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, id, KoDb::kForRead, true);
        // An object erased for good has nothing left to file and is skipped. Other failures to
        // open end the walk, because the references of that object would stay unknown.
        if (opened == Tarn::ePermanentlyErased)
            continue;
        if (opened != Tarn::eOk)
            return opened;
        const Tarn::ErrorStatus status = object->zsfOut(&filer);
        (void)object->close();
        if (status != Tarn::eOk)
            return status;
        if (meter)
            meter->step();
    }
    return Tarn::eOk;
}

bool noCandidateLeft(const KoDbPurgeFiler& filer)
{
    return filer.empty();
}

std::vector<KoDbObjectId> listOf(const KoArray<KoDbObjectId>& ids)
{
    std::vector<KoDbObjectId> list;
    for (int at = 0; at < ids.length(); ++at)
        list.push_back(ids[at]);
    return list;
}

/// Whether a partially opened drawing may hold references to the object that it cannot see: those of the
/// entities it left in the file. What was there before the first partial open may be referenced so; what came
/// after was made in memory.
bool mayBeReferencedFromTheFile(const KoDbDatabase& database, KoDbObjectId id)
{
    // Handles below the recorded seed existed before the first partial open. With a seed of 0x200,
    // an object with handle 0x1FF may be referenced from the file, while 0x200 and above were
    // handed out later. A fully opened drawing, a missing record or a null id gives false.
    const KoDbImpDatabase::PartialOpenRecord* record = KoDbImpDatabase::of(&database)->partialOpenRecord();
    return database.isPartiallyOpened() && record && !id.isNull() && id.handle().value() < record->handseed;
}

} // namespace

// On entry ids holds the candidates, on return those of them that nothing uses, in their old
// order. The candidates are filed too when the walk reaches them, so one that is used only by
// another candidate counts as used: if A points hard at B, A may be offered but B is not. The
// graph overload is the one that tells such cases apart.
Tarn::ErrorStatus KoDbDatabase::purge(KoArray<KoDbObjectId>& ids)
{
    // Every dimension style of the walk looks up the same few arrowheads.
    const KoDbArrowIdCacheEnabler arrows;
    // A partially opened drawing counts what may be referenced from the file as referenced.
    std::vector<KoDbObjectId> candidates = listOf(ids);
    // These go before the filer is built, so they are neither searched for nor able to come back
    // in the result below.
    std::erase_if(candidates, [this](KoDbObjectId id) { return mayBeReferencedFromTheFile(*this, id); });
    KoDbPurgeFiler filer(candidates);
    WalkMeter meter(*this, true);
    Tarn::ErrorStatus status = walkDatabase(*this, filer, true, &noCandidateLeft, &meter);
    // The filer returns no error for a damaged hard ownership id while filing, so a walk can end
    // with eOk although something owned was never reached. The flag turns that into a failure.
    if (status == Tarn::eOk && filer.sawInvalidId())
        status = Tarn::eZsfNeedsRecovery;
    // Emptied before the status is looked at, so a caller that ignores the status has no ids to
    // erase by mistake.
    ids.removeAll();
    // An incomplete walk proves nothing unused: nothing is offered then.
    if (status != Tarn::eOk)
        return status == Tarn::eInvalidObjectId ? Tarn::eZsfNeedsRecovery : status;
    for (const KoDbObjectId id : candidates)
        if (!id.isNull() && filer.isCandidate(id))
            ids.append(id);
    return Tarn::eOk;
}

namespace {

/// Learns, filing the candidates and what they own, which candidates use which others.
class KoDbGraphPurgeFiler : public KoDbOwnerFiler
{
public:
    KoDbGraphPurgeFiler() : KoDbOwnerFiler(mDiscard) {}
    KoDb::FilerType filerType() const override { return KoDb::kPurgeFiler; }
    Tarn::ErrorStatus filerStatus() const override { return Tarn::eOk; }
    // Unlike the filer of the id-list purge, this one returns the eInvalidObjectId of a damaged
    // reference to the object being filed. The bulk path in addReferences drops it.
    Tarn::ErrorStatus writeHardPointerId(const KoDbHardPointerId& id) override { return reference(id); }
    Tarn::ErrorStatus writeHardOwnershipId(const KoDbHardOwnershipId& id) override
    {
        (void)KoDbOwnerFiler::writeHardOwnershipId(id);
        return reference(id);
    }
    Tarn::ErrorStatus addReferences(KoDbIdRefQueue& queue) override
    {
        for (const KoDbIdRefQueue::Reference& reference : queue.references()) {
            if (reference.kind == KoDbReferenceKind::kHardPointer)
                (void)writeHardPointerId(reference.id);
            else if (reference.kind == KoDbReferenceKind::kHardOwnership)
                (void)writeHardOwnershipId(reference.id);
            else if (reference.kind == KoDbReferenceKind::kSoftOwnership)
                (void)KoDbOwnerFiler::writeSoftOwnershipId(reference.id);
        }
        queue.clear();
        return Tarn::eOk;
    }

    // Stands for a candidate or for an object that a candidate owns. Only those with candidate set
    // are reported on; the others carry uses from their owner to what they refer to.
    struct Node
    {
        std::vector<std::size_t> out; // nodes this one uses
        bool candidate = false;
        bool used = false;
    };
    // Nodes are named by their position here, not by address, because nodeOf may grow the vector
    // and move them. Nodes are not removed, so a position in index, in out or in current stays
    // good for the life of the filer.
    std::vector<Node> nodes;
    std::unordered_map<const KoDbStub*, std::size_t> index;
    // Decides what a reference means. At -1 it comes from something in use, such as the header or
    // an object without a node, and marks its target used. Otherwise it comes from the unused node
    // at this position and is only noted as an edge, to be followed if that node turns out to be
    // used.
    std::ptrdiff_t current = -1; // the unused candidate being filed, or -1

    std::size_t nodeOf(KoDbObjectId id)
    {
        // The size is read before the insertion, so a new stub gets the position that emplace_back
        // fills next. A known stub keeps its old position, and nothing is added.
        const auto [at, added] = index.emplace(id.stub(), nodes.size());
        if (added)
            nodes.emplace_back();
        return at->second;
    }
    // Passes use along the edges noted so far: if A was filed while unused and gave A to B, a
    // later reference to A from the header's side marks both. The check of used ends cycles such
    // as A to B to A. An explicit stack keeps long chains off the call stack.
    void markUsed(std::size_t from)
    {
        std::vector<std::size_t> stack{from};
        while (!stack.empty()) {
            const std::size_t node = stack.back();
            stack.pop_back();
            if (nodes[node].used)
                continue;
            nodes[node].used = true;
            for (const std::size_t next : nodes[node].out)
                stack.push_back(next);
        }
    }
    // Only candidates are asked about; an owned object that is still unused does not keep the walk
    // going.
    bool anyUnused() const
    {
        return std::any_of(nodes.begin(), nodes.end(), [](const Node& node) { return node.candidate && !node.used; });
    }

private:
    Tarn::ErrorStatus reference(KoDbObjectId id)
    {
        while (!id.isNull()) {
            if (!id.isValid())
                return Tarn::eInvalidObjectId;
            const auto found = index.find(id.stub());
            // A target without a node, or with one already used, has nothing more to learn, but
            // the stub it forwards to may have. The first unused node along the chain takes the
            // reference and ends the search.
            if (found != index.end() && !nodes[found->second].used) {
                if (current < 0) {
                    markUsed(found->second);
                } else {
                    // An edge is kept once, and an object's reference to itself is left out, so
                    // pointing at itself does not make a candidate used.
                    auto& out = nodes[static_cast<std::size_t>(current)].out;
                    if (std::find(out.begin(), out.end(), found->second) == out.end() &&
                        found->second != static_cast<std::size_t>(current))
                        out.push_back(found->second);
                }
                return Tarn::eOk;
            }
            if (!id.stub()->isForwarding())
                break;
            id = id.stub()->forwarded();
        }
        return Tarn::eOk;
    }

    KoDbDummyZsfFiler mDiscard;
};

// What each candidate owns belongs to its node: what that uses, the candidate uses.
void collectOwnedObjects(KoDbGraphPurgeFiler& filer, const std::vector<KoDbObjectIdGraphNode*>& candidates)
{
    // Every candidate must have its node before this runs. A candidate owned by another one is
    // then found in the index and keeps its own node, instead of being taken in as a mere part of
    // its owner.
    for (KoDbObjectIdGraphNode* node : candidates) {
        std::vector<KoDbObjectId> pending{node->id()};
        const std::size_t owner = filer.nodeOf(node->id());
        while (!pending.empty()) {
            const KoDbObjectId id = pending.back();
            pending.pop_back();
            KoDbObject* object = nullptr;
            if (kodbOpenKoDbObject(object, id, KoDb::kForRead, true) != Tarn::eOk)
                continue;
            // Built with no candidates, this filer serves only to gather the ids that the object
            // owns; the base class queues them while the object is filed.
            KoDbPurgeFiler owned({});
            (void)object->zsfOut(&owned);
            (void)object->close();
            KoDbObjectId child;
            while (owned.getNextOwnedObject(child))
                if (!child.isNull() && filer.index.find(child.stub()) == filer.index.end()) {
                    // The node is made in a statement of its own because nodeOf may move the
                    // vector that the next line indexes. The edge starts at the candidate even for
                    // a child of a child: if A owns D and D owns E, A gets edges to both, and
                    // whatever marks A used marks them as well.
                    const std::size_t childNode = filer.nodeOf(child);
                    filer.nodes[owner].out.push_back(childNode);
                    pending.push_back(child);
                }
        }
    }
}

// Files the header and then every object it owns, through the ownership tree, until no candidate is left unused.
// A damaged id or an object that cannot be opened ends the walk with its status.
Tarn::ErrorStatus walkOwnershipTree(KoDbImpDatabase& imp, KoDbGraphPurgeFiler& filer)
{
    WalkMeter meter(*imp.publicDatabase(), false);
    const Tarn::ErrorStatus header = imp.header().zsfOut(&filer);
    if (header != Tarn::eOk)
        KODB_FATAL(header);
    // At this point current is still -1, so the header's own references and these ids mark their
    // targets used outright.
    for (std::size_t index = 0; index < static_cast<std::size_t>(KoDbHeader::FiledObject::kCount); ++index)
        (void)filer.writeHardOwnershipId(imp.header().filedObject(static_cast<KoDbHeader::FiledObject>(index)));
    std::unordered_set<const KoDbStub*> filed;
    KoDbObjectId id;
    // Stopping early loses nothing: once every candidate is used, no later reference can change
    // the result.
    while (filer.anyUnused() && filer.getNextOwnedObject(id)) {
        if (id.isNull() || !filed.insert(id.stub()).second)
            continue;
        if (!id.isValid())
            return Tarn::eZsfNeedsRecovery;
        KoDbObject* object = nullptr;
        const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, id, KoDb::kForRead, true);
        if (opened == Tarn::ePermanentlyErased)
            continue;
        if (opened != Tarn::eOk)
            return opened;
        const auto found = filer.index.find(id.stub());
        // A candidate not yet used, or something such a candidate owns, files its references against its node.
        const bool unusedCandidate = found != filer.index.end() && !filer.nodes[found->second].used;
        // The order in which objects are met does not matter. A node filed while unused leaves
        // edges that markUsed follows later; a node filed after it became used has current at -1
        // and marks its targets at once.
        filer.current = unusedCandidate ? static_cast<std::ptrdiff_t>(found->second) : -1;
        const Tarn::ErrorStatus status = object->zsfOut(&filer);
        // Put back before the status is checked, so no path leaves later references charged to
        // this node.
        filer.current = -1;
        (void)object->close();
        if (status != Tarn::eOk)
            return status;
        meter.step();
    }
    return Tarn::eOk;
}

// An unused candidate is pointed at by each unused candidate that reaches it through unused nodes.
void linkUnusedCandidates(KoDbObjectIdGraph& graph, const KoDbGraphPurgeFiler& filer,
                          const std::vector<KoDbObjectIdGraphNode*>& keptNodes)
{
    // Reaches through owned objects and through other candidates alike. If A owns E, E points at B
    // and B points at C, all of them unused, the graph gets A to B, A to C and B to C, while E
    // appears nowhere.
    for (KoDbObjectIdGraphNode* from : keptNodes) {
        std::vector<std::size_t> stack{filer.index.at(from->id().stub())};
        std::unordered_set<std::size_t> seen;
        while (!stack.empty()) {
            const std::size_t node = stack.back();
            stack.pop_back();
            for (const std::size_t next : filer.nodes[node].out) {
                // Edges may lead to a node that became used some other way. It will not be purged,
                // so nothing is linked to it or through it. The set of nodes seen ends cycles.
                if (filer.nodes[next].used || !seen.insert(next).second)
                    continue;
                stack.push_back(next);
                for (KoDbObjectIdGraphNode* to : keptNodes)
                    if (to != from && filer.index.at(to->id().stub()) == next) {
                        // The caller's graph may already hold this edge from before the purge; it
                        // is not added a second time.
                        bool present = false;
                        for (int edge = 0; edge < from->numOut(); ++edge)
                            present = present || from->out(edge) == to;
                        if (!present)
                            (void)graph.addEdge(from, to);
                    }
            }
        }
    }
}

} // namespace

// The graph arrives with one node for each candidate and leaves with the unused ones, an edge
// running from the user to what it uses. In contrast to the id-list overload, a candidate that
// only other unused candidates use stays in the result. The order is fixed: register all
// candidates, gather what they own, walk the drawing, then drop and link.
Tarn::ErrorStatus KoDbDatabase::purge(KoDbObjectIdGraph& graph)
{
    KoDbGraphPurgeFiler filer;
    // A copy of the graph's node list. Deleting nodes changes what graph.node(at) and numNodes()
    // return, so the later loops run over this copy.
    std::vector<KoDbObjectIdGraphNode*> callers;
    for (int at = 0; at < graph.numNodes(); ++at) {
        auto* node = static_cast<KoDbObjectIdGraphNode*>(graph.node(at));
        callers.push_back(node);
        filer.nodes[filer.nodeOf(node->id())].candidate = true;
    }
    collectOwnedObjects(filer, callers);
    if (const Tarn::ErrorStatus status = walkOwnershipTree(*mImp, filer); status != Tarn::eOk) {
        // Nothing is offered from a walk that did not end.
        for (KoDbObjectIdGraphNode* node : callers)
            (void)graph.delNode(node);
        return status;
    }
    // The used candidates go; the unused ones stay, linked to one another.
    std::vector<KoDbObjectIdGraphNode*> keptNodes;
    // The lookup cannot fail, since each of these ids was given a node in the first loop. Linking
    // waits until this loop is done, so edges are made between kept nodes only.
    for (auto at = callers.rbegin(); at != callers.rend(); ++at) {
        const std::size_t node = filer.index.at((*at)->id().stub());
        if (filer.nodes[node].used)
            (void)graph.delNode(*at);
        else
            keptNodes.push_back(*at);
    }
    linkUnusedCandidates(graph, filer, keptNodes);
    return Tarn::eOk;
}

// Adds to counts and does not clear them: the caller provides at least ids.length() entries,
// already set to their starting values. If the walk fails, the array may hold part of the counts,
// and only the returned status tells so.
Tarn::ErrorStatus KoDbDatabase::countHardReferences(const KoArray<KoDbObjectId>& ids, std::uint32_t* counts)
{
    if (!counts)
        return Tarn::eInvalidInput;
    std::vector<KoDbObjectId> list = listOf(ids);
    // A partially opened drawing counts one reference from the file to what may be referenced from there.
    for (std::size_t at = 0; at < list.size(); ++at)
        if (mayBeReferencedFromTheFile(*this, list[at]))
            ++counts[at];
    KoDbRefCountFiler filer(list.data(), counts, list.size());
    WalkMeter meter(*this, false);
    // The filer type is spelled out because a nullptr for done gives the compiler nothing to
    // deduce it from. There is no early end here: a count is right only after the whole walk.
    return walkDatabase<KoDbRefCountFiler>(*this, filer, true, nullptr, &meter);
}

// The purge helper

namespace {

// Takes a snapshot of a table or dictionary and closes it again, so the caller can open and erase
// members with no iterator alive. Dictionary entries come with their key; table records come with
// an empty name, which the caller reads from the record itself. On failure the list is empty and
// status says why.
std::vector<std::pair<std::u16string, KoDbObjectId>> membersOf(const DbPurgeTarget& target, KoDbDatabase& database,
                                                               Tarn::ErrorStatus& status)
{
    std::vector<std::pair<std::u16string, KoDbObjectId>> members;
    KoDbObject* object = nullptr;
    status = target.open(database, object, KoDb::kForRead);
    if (status != Tarn::eOk)
        return members;
    auto* dictionary = KoDbDictionary::cast(object);
    auto* table = KoDbSymbolTable::cast(object);
    // A container of the wrong kind is turned away here, so the branch below can use its pointer
    // without another check.
    if (target.isDictionary ? !dictionary : !table) {
        (void)object->close();
        status = Tarn::eWrongObjectType;
        return members;
    }
    if (target.isDictionary) {
        if (KoDbDictionaryIterator* iterator = dictionary->newIterator()) {
            for (; !iterator->done(); iterator->next())
                members.emplace_back(iterator->name(), iterator->objectId());
            delete iterator;
        }
    } else {
        KoDbSymbolTableIterator* iterator = nullptr;
        if (table->newIterator(iterator) == Tarn::eOk && iterator) {
            for (; !iterator->done(); iterator->step()) {
                KoDbObjectId id;
                if (iterator->getRecordId(id) == Tarn::eOk)
                    members.emplace_back(u"", id);
            }
            delete iterator;
        }
    }
    (void)object->close();
    return members;
}

// A style that cannot be opened counts as not custom, which keeps it out of the candidates.
bool isCustomVisualStyle(KoDbObjectId id)
{
    KoDbVisualStyle* style = nullptr;
    if (kodbOpenKoDbObject(style, id, KoDb::kForRead) != Tarn::eOk)
        return false;
    const bool custom = style->type() == KoGiVisualStyle::kCustom;
    (void)style->close();
    return custom;
}

bool contains(const KoArray<KoDbObjectId>& ids, KoDbObjectId id)
{
    for (int at = 0; at < ids.length(); ++at)
        if (ids[at] == id)
            return true;
    return false;
}

} // namespace

// Lists what may be purged by kind and name, not what is unused: apart from visual styles, no use
// is looked up here, so the result still has to go through KoDbDatabase::purge. Ids are appended
// to whatever the array already holds. A null pattern accepts every name.
Tarn::ErrorStatus DbPurgeHelper::collectIdsForPurging(KoDbDatabase* database, std::uint32_t types,
                                                      const KoArray<KoDbObjectId>& exclude, const char16_t* pattern,
                                                      KoArray<KoDbObjectId>& ids, std::uint32_t& kept)
{
    if (!database)
        return Tarn::eInvalidInput;
    kept = 0;
    KoDbImpDatabase& imp = *KoDbImpDatabase::of(database);
    const KoDbObjectId spaces[] = {imp.modelSpaceId(), imp.paperSpaceId()};
    for (const DbPurgeTarget& target : purgeTables()) {
        if ((types & target.bit) == 0)
            continue;
        // With both bits set, the text style target already lets shape files through, so this one
        // has nothing to add. With kTextStyles alone the shape files are held back, and with
        // kShapeFiles alone the ordinary text styles are.
        if (target.bit == kShapeFiles && (types & kTextStyles) != 0)
            continue;
        // Collecting is not a pure read for this kind: unused styles whose name starts with an
        // asterisk are erased here, before the members are listed.
        if (target.bit == kVisualStyles)
            (void)purgeUnUsedAnonymousVisualStyles(database);
        Tarn::ErrorStatus status = Tarn::eOk;
        for (const auto& [key, id] : membersOf(target, *database, status)) {
            if (contains(exclude, id))
                continue;
            KoDbObject* object = nullptr;
            if (kodbOpenKoDbObject(object, id, KoDb::kForRead) != Tarn::eOk)
                continue;
            std::u16string name = key;
            bool candidate = true;
            if (const auto* record = KoDbSymbolTableRecord::cast(object)) {
                const char16_t* recordName = nullptr;
                (void)record->getName(recordName);
                name = recordName ? recordName : u"";
                // Records that came with an external reference belong to the attached drawing and
                // are not offered.
                candidate = !record->isDependent();
                if (const auto* style = KoDbTextStyleTableRecord::cast(record)) {
                    if (target.bit == kTextStyles && (types & kShapeFiles) == 0 && style->isShapeFile())
                        candidate = false;
                    if (target.bit == kShapeFiles && !style->isShapeFile())
                        candidate = false;
                }
                // The model space and paper space blocks are kept whatever the reference walk
                // would say of them.
                if (KoDbBlockTableRecord::cast(record) && (id == spaces[0] || id == spaces[1]))
                    candidate = false;
            }
            // The three built-in materials stay, and the kMaterials bit in kept tells the caller
            // that something of this kind was held back.
            if (target.bit == kMaterials && (id == database->globalMaterial() || id == database->byLayerMaterial() ||
                                             id == database->byBlockMaterial())) {
                candidate = false;
                kept |= kMaterials;
            }
            // Of the visual styles only the user's own may go, and only while nothing shows with them: a style whose
            // use could not be told stays.
            if (target.bit == kVisualStyles && (!isCustomVisualStyle(id) || isVisualStyleInUse(id) != Tarn::eVSFalse))
                candidate = false;
            if (target.bit == kMLeaderStyles)
                kept |= kMLeaderStyles;
            (void)object->close();
            // Matched against the record's own name for tables and against the key for dictionary
            // entries.
            if (candidate && pattern && !koutWcMatchEx(name.c_str(), pattern, true))
                candidate = false;
            if (candidate)
                ids.append(id);
        }
    }
    return Tarn::eOk;
}

// Each pass collects afresh, lets purge cut the list down to the unused ids and erases those. The
// first pass that finds nothing ends the work with eOk, so with passes at 5 and nothing left in
// the second, the other three do not run. Zero or fewer passes do nothing and return eOk.
Tarn::ErrorStatus DbPurgeHelper::purgeDatabase(KoDbDatabase* database, std::int32_t passes, std::uint32_t types,
                                               bool* purged)
{
    if (!database)
        return Tarn::eInvalidInput;
    KoArray<KoDbObjectId> exclude;
    exclude.append(database->materialDictionaryId());
    exclude.append(database->byBlockMaterial());
    exclude.append(database->byLayerMaterial());
    exclude.append(database->globalMaterial());
    {
        KoDbObject* object = nullptr;
        if (kodbOpenKoDbObject(object, database->namedObjectsDictionaryId(), KoDb::kForRead, KoDbDictionary::desc()) ==
            Tarn::eOk) {
            // The scale list is excluded by id when the dictionary has it; a drawing without that
            // entry is purged all the same.
            KoDbObjectId scales;
            if (KoDbDictionary::cast(object)->getAt(u"TARN_SCALELIST", scales) == Tarn::eOk)
                exclude.append(scales);
            (void)object->close();
        }
    }
    Tarn::ErrorStatus status = Tarn::eOk;
    for (std::int32_t pass = 0; pass < passes; ++pass) {
        KoArray<KoDbObjectId> ids;
        std::uint32_t kept = 0;
        status = collectIdsForPurging(database, types, exclude, nullptr, ids, kept);
        if (status != Tarn::eOk)
            return status;
        status = database->purge(ids);
        if (status != Tarn::eOk || ids.length() == 0)
            return status;
        for (int at = 0; at < ids.length(); ++at) {
            KoDbObject* object = nullptr;
            status = kodbOpenKoDbObject(object, ids[at], KoDb::kForWrite);
            if (status == Tarn::eOk) {
                status = object->erase(true);
                (void)object->close();
            }
            // The first failure ends the purge, and what was erased before it remains erased.
            if (status != Tarn::eOk)
                return status;
            // Set as soon as one object is gone, so it holds even when a later one fails. It is
            // not set to false here: the caller must do that beforehand.
            if (purged)
                *purged = true;
        }
    }
    return status;
}

// Answers eVSTrue or eVSFalse; any other status means that the question could not be settled.
// Callers must therefore test for eVSFalse before erasing, not for the absence of eVSTrue.
Tarn::ErrorStatus DbPurgeHelper::isVisualStyleInUse(const KoDbObjectId& id)
{
    if (id.isNull())
        return Tarn::eNullObjectId;
    KoDbDatabase* database = id.database();
    if (!database)
        return Tarn::eNullObjectPointer;
    // A viewport entity that shows or shade-plots with the style uses it; without all of them no answer is sure.
    KoArray<KoDbObjectId> viewports;
    if (const Tarn::ErrorStatus listed = kodb::viewportsOf(*database, true, viewports); listed != Tarn::eOk)
        return listed;
    for (int at = 0; at < viewports.length(); ++at) {
        KoDbViewport* viewport = nullptr;
        if (kodbOpenKoDbObject(viewport, viewports[at], KoDb::kForRead) != Tarn::eOk)
            continue;
        const bool used = viewport && (viewport->visualStyle() == id ||
                                       (viewport->shadePlot() == 4 && viewport->shadePlotId() == id));
        (void)viewport->close();
        if (used)
            return Tarn::eVSTrue;
    }
    auto tables = {database->viewportTableId(), database->viewTableId()};
    // False only in the first round, so the layout and plot settings dictionaries are searched
    // once, just before the view table. A style found in the viewport table returns before they
    // are opened, and a dictionary that fails to open then plays no part.
    bool viewportsDone = false;
    for (const KoDbObjectId tableId : tables) {
        if (viewportsDone) {
            // Between the viewport configurations and the views: the layouts and plot settings that shade-plot
            // with the style.
            for (const KoDbObjectId dictionaryId :
                 {database->layoutDictionaryId(), database->plotSettingsDictionaryId()}) {
                KoDbObject* object = nullptr;
                Tarn::ErrorStatus opened =
                    kodbOpenKoDbObject(object, dictionaryId, KoDb::kForRead, KoDbDictionary::desc());
                if (opened != Tarn::eOk)
                    return opened;
                bool used = false;
                if (KoDbDictionaryIterator* iterator = KoDbDictionary::cast(object)->newIterator()) {
                    // The test of used ends the loop at the first match; without it the next entry
                    // would overwrite the answer.
                    for (; !used && !iterator->done(); iterator->next()) {
                        KoDbObject* entry = nullptr;
                        if (iterator->getObject(entry, KoDb::kForRead) != Tarn::eOk)
                            continue;
                        if (const auto* settings = KoDbPlotSettings::cast(entry))
                            used = settings->shadePlot() == KoDbPlotSettings::kVisualStyle &&
                                   settings->shadePlotId() == id;
                        (void)entry->close();
                    }
                    delete iterator;
                }
                (void)object->close();
                if (used)
                    return Tarn::eVSTrue;
            }
        }
        viewportsDone = true;
        KoDbObject* object = nullptr;
        Tarn::ErrorStatus status = kodbOpenKoDbObject(object, tableId, KoDb::kForRead, KoDbSymbolTable::desc());
        if (status != Tarn::eOk)
            return status;
        KoDbSymbolTableIterator* iterator = nullptr;
        bool used = false;
        if (KoDbSymbolTable::cast(object)->newIterator(iterator) == Tarn::eOk && iterator) {
            for (; !used && !iterator->done(); iterator->step()) {
                KoDbObjectId recordId;
                KoDbObject* record = nullptr;
                if (iterator->getRecordId(recordId) != Tarn::eOk ||
                    kodbOpenKoDbObject(record, recordId, KoDb::kForRead) != Tarn::eOk)
                    continue;
                // Records of both tables are read through the same base class, so one loop serves
                // viewport configurations and named views.
                if (const auto* view = KoDbAbstractViewTableRecord::cast(record))
                    used = view->visualStyle() == id;
                (void)record->close();
            }
            delete iterator;
        }
        (void)object->close();
        if (used)
            return Tarn::eVSTrue;
    }
    return Tarn::eVSFalse;
}

// Erases styles whose key starts with an asterisk, on the word of isVisualStyleInUse alone. A
// style whose use could not be told stays.
Tarn::ErrorStatus DbPurgeHelper::purgeUnUsedAnonymousVisualStyles(KoDbDatabase* database)
{
    if (!database)
        return Tarn::eNullObjectPointer;
    KoDbDictionary* object = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(object, database->visualStyleDictionaryId(), KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    KoDbDictionaryIterator* iterator = object->newIterator();
    if (!iterator) {
        (void)object->close();
        return Tarn::eNullIterator;
    }
    // The ids are copied out, and the iterator and dictionary let go, before the first erase, so
    // entries do not change under a live iterator.
    std::vector<KoDbObjectId> anonymous;
    for (; !iterator->done(); iterator->next())
        if (iterator->name() && iterator->name()[0] == u'*')
            anonymous.push_back(iterator->objectId());
    delete iterator;
    (void)object->close();
    // One style that cannot be opened for writing does not hold up the rest. The status returned
    // is that of the last such failure, or eOk if there was none.
    Tarn::ErrorStatus failed = Tarn::eOk;
    for (const KoDbObjectId id : anonymous) {
        if (isVisualStyleInUse(id) != Tarn::eVSFalse)
            continue;
        KoDbObject* style = nullptr;
        status = kodbOpenKoDbObject(style, id, KoDb::kForWrite);
        if (status != Tarn::eOk) {
            failed = status;
            continue;
        }
        (void)style->erase(true);
        (void)style->close();
    }
    return failed;
}
