// The 3D solid's side of its construction history: making and opening it, recording modelling steps in it,
// installing what it evaluates to, and keeping it with the solid through transformation, erasure and additions
// to a database.

#include <kodb/database/core/database.h>
#include <kodb/database/entities/subent_path.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/objects/materials/material_values.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/solids/history/display_nodes.h>
#include <kodb/solids/history/history.h>
#include <kodb/solids/history/history_subents.h>
#include <kodb/solids/history/primitive_nodes.h>
#include <kodb/solids/modeler/pers_subent_manager.h>

#include "database/filers/round_trip.h"
#include "database/proxies/proxy_records.h"
#include "entities/modeler_base/modeler_calls.h"
#include "solids/entities/solid3d_imp.h"
#include "solids/history/history_editing.h"
#include "solids/history/history_evaluation.h"
#include "solids/history/history_graph.h"
#include "solids/history/history_imp.h"
#include "solids/history/history_reevaluation.h"
#include "solids/history/messages.h"
#include "solids/modeler/pers_subent_manager_imp.h"
#include "symbols/views/side_records.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>

using namespace kodb::history;

namespace {

// SOLIDHIST's value that keeps every step from being recorded.
constexpr std::uint8_t kNeverRecord = 3;
// SHOWHIST: 1 leaves it to each history, 2 shows them all.
constexpr std::uint8_t kShowByHistory = 1;
constexpr std::uint8_t kShowAll = 2;

// Opens the history for a while and closes it again when it lives in a database.
class HistoryAccess
{
public:
    // Check status() before using the arrow: after any failure the pointer is null. With create
    // set, a solid without a history is given an empty one first, so the open has something to
    // find.
    HistoryAccess(KoDbImp3dSolid& solid, KoDb::OpenMode mode, bool create = false, bool openErased = false)
    {
        mStatus = solid.openHistory(mode, mHistory, create, openErased);
    }
    // Queries on a const solid come through here. Casting const away is acceptable because create
    // stays false, so the solid's own reference to its history is not changed by the open.
    HistoryAccess(const KoDbImp3dSolid& solid, KoDb::OpenMode mode)
        : HistoryAccess(const_cast<KoDbImp3dSolid&>(solid), mode)
    {}
    // Runs after a failed open too, with a null pointer. Copying is ruled out below because two
    // copies would close the same history twice.
    ~HistoryAccess() { KoDbImp3dSolid::closeHistory(mHistory); }
    HistoryAccess(const HistoryAccess&) = delete;
    HistoryAccess& operator=(const HistoryAccess&) = delete;

    Tarn::ErrorStatus status() const { return mStatus; }
    KoDbShHistory* operator->() const { return mHistory; }
    KoDbShHistory* get() const { return mHistory; }

private:
    KoDbShHistory* mHistory = nullptr;
    Tarn::ErrorStatus mStatus = Tarn::eNullObjectPointer;
};

} // namespace

// Gives the solid an empty history if it has none, and answers eOk when there is one already, so
// callers may ask for creation every time. A solid outside a database holds the object by pointer,
// one inside a database holds its id.
Tarn::ErrorStatus KoDbImp3dSolid::createHistory()
{
    if (!history.isEmpty())
        return Tarn::eOk;
    auto* made = new KoDbShHistory;
    KoDbDatabase* database = this->database();
    // There is no database to own the object yet, so the solid keeps it by pointer. attachToStub
    // exchanges the pointer for an id once the solid gets into a database.
    if (!database) {
        history.setPointer(made);
        return Tarn::eOk;
    }
    KoDbObjectId id;
    // Until the database has accepted the object it still belongs to this function and is deleted
    // on failure. Afterwards the database owns it, and it must be closed, not deleted.
    if (const Tarn::ErrorStatus status = database->addKoDbObject(id, made); status != Tarn::eOk) {
        delete made;
        return status;
    }
    // The status is kept instead of returned at once: the history is in the database by now, so it
    // has to be closed and its id stored whatever the answer is.
    const Tarn::ErrorStatus owned = made->setOwnerId(publicObject()->objectId());
    (void)made->close();
    history.setId(id);
    return owned;
}

// Every HistoryAccess gets its history here. On success the caller must hand the result to
// closeHistory, or close it itself if it lives in a database. On every failure opened is null.
Tarn::ErrorStatus KoDbImp3dSolid::openHistory(KoDb::OpenMode mode, KoDbShHistory*& opened, bool create, bool openErased)
{
    opened = nullptr;
    // Creation comes before the test for an empty reference, so a create request gets past that
    // test.
    if (create)
        if (const Tarn::ErrorStatus status = createHistory(); status != Tarn::eOk)
            return status;
    if (history.isEmpty())
        return Tarn::eNullObjectPointer;
    // A history held by pointer is not opened at all: mode and openErased play no part, and there
    // is nothing to close later.
    if (history.pointer()) {
        opened = KoDbShHistory::cast(history.pointer());
        return opened ? Tarn::eOk : Tarn::eNullObjectPointer;
    }
    // The status of the open goes out unchanged, because callers such as transformWithHistory
    // treat eOutOfMemory differently from other failures.
    if (const Tarn::ErrorStatus status = kodbOpenKoDbObject(opened, history.id(), mode, openErased);
        status != Tarn::eOk)
        return status;
    // A history that cannot be evaluated counts as no history here: it is closed again and the
    // answer is the same eNullObjectPointer. isHistoryEvaluable has its own open to tell the two
    // cases apart.
    if (!opened->isEvaluable()) {
        (void)opened->close();
        opened = nullptr;
        return Tarn::eNullObjectPointer;
    }
    return Tarn::eOk;
}

void KoDbImp3dSolid::closeHistory(KoDbShHistory* opened)
{
    // One held by pointer has to stay as it is, since the solid goes on using it, and null arrives
    // here after a failed open.
    closeIfResident(opened);
}

// No history, or one that cannot be opened, reads as not recording. The overload of recordsSteps
// with a status exists for callers that must notice a lack of memory.
bool KoDbImp3dSolid::recordsHistory() const
{
    HistoryAccess opened(*this, KoDb::kForRead);
    return opened.status() == Tarn::eOk && opened->recordHistory();
}

Tarn::ErrorStatus KoDbImp3dSolid::setRecordHistory(bool record)
{
    assertWriteEnabled(1, 1);
    // Switching recording off for a solid without a history is already true, so no history is made
    // just to store a false.
    if (history.isEmpty() && !record)
        return Tarn::eOk;
    // Passing create here means that switching recording on is enough to give the solid its
    // history.
    HistoryAccess opened(*this, KoDb::kForWrite, true);
    if (opened.status() != Tarn::eOk)
        return opened.status();
    return opened->setRecordHistory(record);
}

bool KoDbImp3dSolid::showsHistory() const
{
    HistoryAccess opened(*this, KoDb::kForRead);
    return opened.status() == Tarn::eOk && opened->showHistory();
}

Tarn::ErrorStatus KoDbImp3dSolid::setShowHistory(bool show)
{
    assertWriteEnabled(1, 1);
    // Unlike recording, showing does not create a history: asking to show a missing one is an
    // error, asking to hide it is already done.
    if (history.isEmpty())
        return show ? Tarn::eNullObjectPointer : Tarn::eOk;
    HistoryAccess opened(*this, KoDb::kForWrite);
    if (opened.status() != Tarn::eOk)
        return opened.status();
    return opened->setShowHistory(show);
}

// Combines the database's setting with the history's own flag. With the setting at 2 the answer is
// true even for showHistory false, at 1 it is showHistory itself, and at any other value it is
// false.
bool KoDbImp3dSolid::historyShownIn(bool showHistory, const KoDbDatabase* database)
{
    // Without a database of its own the caller gets the host's working database. If there is no
    // host or no working database either, nothing is shown.
    if (!database)
        database = kodbHostApplicationServices() ? kodbHostApplicationServices()->workingDatabase() : nullptr;
    if (!database)
        return false;
    const std::uint8_t show = database->showHist();
    return show == kShowAll || (show == kShowByHistory && showHistory);
}

bool KoDbImp3dSolid::historyShown() const
{
    return historyShownIn(showsHistory(), workingDatabase());
}

bool KoDbImp3dSolid::hasHistory() const
{
    HistoryAccess opened(*this, KoDb::kForRead);
    // One node alone does not count as a history. drawHistory and getPrimitiveDrawArray rely on
    // this, so a solid with a single node draws no source shapes.
    return opened.status() == Tarn::eOk && opened->numNodes() >= 2;
}

// False only for a history that could be reached and says it cannot be evaluated. A missing
// history, or one that fails to open, gives true, so true does not mean that a history exists.
bool KoDbImp3dSolid::isHistoryEvaluable() const
{
    if (history.pointer()) {
        const KoDbShHistory* held = KoDbShHistory::cast(history.pointer());
        return !held || held->isEvaluable();
    }
    KoDbShHistory* opened = nullptr;
    // Opened directly and not through openHistory, which would turn a history that cannot be
    // evaluated into the same failure as a missing one.
    if (history.isEmpty() || kodbOpenKoDbObject(opened, history.id(), KoDb::kForRead) != Tarn::eOk)
        return true;
    const bool evaluable = opened->isEvaluable();
    (void)opened->close();
    return evaluable;
}

Tarn::ErrorStatus KoDbImp3dSolid::clonePersSubentNamingData(KoDbPersSubentManager::KoCloner* cloner)
{
    KoDbShHistory* opened = nullptr;
    if (const Tarn::ErrorStatus status = openHistory(KoDb::kForWrite, opened, false); status != Tarn::eOk)
        return status;
    (void)opened->clonePersSubentNamingData(cloner);
    // A history held by pointer was not opened, so it must not be closed. For one in a database
    // the status of the close is the answer.
    return history.pointer() ? Tarn::eOk : opened->close();
}

Tarn::ErrorStatus KoDbImp3dSolid::collectPersSubentNamingData(KoArray<std::uint32_t>& stepIds,
                                                              KoArray<std::uint32_t>& subentIds) const
{
    // Only a history held by id is asked. For the rest, eNotImplementedYet tells
    // collectClonedNamingData that nothing was collected.
    if (!history.holdsId())
        return Tarn::eNotImplementedYet;
    KoDbShHistory* opened = nullptr;
    if (const Tarn::ErrorStatus status = const_cast<KoDbImp3dSolid*>(this)->openHistory(KoDb::kForRead, opened, false);
        status != Tarn::eOk)
        return status;
    opened->collectPersSubentNamingData(stepIds, subentIds);
    return opened->close();
}

// The naming data of a deep clone's copies: each copy of a solid answers for its history, which the clone copied
// with it, so a history is asked once.
bool collectClonedNamingData(KoDbObjectId clone, KoArray<std::uint32_t>& stepIds, KoArray<std::uint32_t>& otherIds)
{
    // False means that this clone added nothing, either because it did not open as a 3D solid or
    // because its history could not be asked.
    KoDb3dSolid* solid = nullptr;
    if (kodbOpenKoDbObject(solid, clone, KoDb::kForRead) != Tarn::eOk)
        return false;
    // The status is saved so that the solid is closed on both outcomes before the answer goes out.
    const Tarn::ErrorStatus status =
        static_cast<const KoDbImp3dSolid*>(solid->imp())->collectPersSubentNamingData(stepIds, otherIds);
    (void)solid->close();
    return status == Tarn::eOk;
}

void cloneNamingDataOf(KoDbObjectId clone, KoDbPersSubentManager::KoCloner& cloner)
{
    // Read access to the solid is enough, since what changes is its history, which
    // clonePersSubentNamingData opens for write by itself.
    KoDb3dSolid* solid = nullptr;
    if (kodbOpenKoDbObject(solid, clone, KoDb::kForRead) != Tarn::eOk)
        return;
    (void)static_cast<KoDbImp3dSolid*>(solid->imp())->clonePersSubentNamingData(&cloner);
    (void)solid->close();
}

Tarn::ErrorStatus KoDbImp3dSolid::getHistoryId(KoDbObjectId& id) const
{
    // The status is eOk in every case, so callers must test the id: it is null for a history that
    // cannot be evaluated.
    id = isHistoryEvaluable() ? history.id() : KoDbObjectId::kNull;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImp3dSolid::getHistoryGraphId(KoDbObjectId& graphId) const
{
    HistoryAccess opened(*this, KoDb::kForRead);
    if (opened.status() != Tarn::eOk)
        return opened.status();
    return opened->getGraph(graphId);
}

// The history is closed again on return, but the node comes back open in the given mode. The
// caller has to close it with closeIfResident, as historyNodeIdAt does.
Tarn::ErrorStatus KoDbImp3dSolid::getNodeAtSubentPath(const KoDbSubentId& id, KoDb::OpenMode mode,
                                                      KoDbShHistoryNode*& node) const
{
    node = nullptr;
    if (history.isEmpty())
        return Tarn::eNullObjectPointer;
    HistoryAccess opened(*this, KoDb::kForRead);
    if (opened.status() != Tarn::eOk)
        return opened.status();
    return opened->getNodeAtSubentPath(id, mode, node);
}

Tarn::ErrorStatus KoDbImp3dSolid::historyNodeIdAt(const KoDbSubentId& id, KoDbObjectId& nodeId) const
{
    nodeId = KoDbObjectId::kNull;
    if (history.isEmpty())
        return Tarn::eNullObjectPointer;
    // Nodes of a solid outside a database have no object id, which gets its own answer so that it
    // is not confused with a missing node.
    if (!database())
        return Tarn::eNotInDatabase;
    KoDbShHistoryNode* node = nullptr;
    if (const Tarn::ErrorStatus status = getNodeAtSubentPath(id, KoDb::kForRead, node); status != Tarn::eOk)
        return status;
    // The id is read before the close, since the node pointer must not be used after it.
    nodeId = node->objectId();
    closeIfResident(node);
    return Tarn::eOk;
}

void KoDbImp3dSolid::getPrimitiveDrawArray(KoArray<std::int64_t>& indices) const
{
    // Below two nodes the caller's array is left as it was, not emptied.
    if (hasHistory())
        indices = shownPrimitives;
}

std::uint32_t KoDbImp3dSolid::historyNodeCount() const
{
    HistoryAccess opened(*this, KoDb::kForRead);
    // An unreachable history counts as zero nodes, which lets the limit checks of booleans,
    // fillets and chamfers add the number without a test of their own.
    return opened.status() == Tarn::eOk ? static_cast<std::uint32_t>(opened->numNodes()) : 0;
}

// A step is recorded when the database's setting permits it and the solid's history has recording
// on. The setting is tested first, so the history is not opened when the setting already says no.
bool KoDbImp3dSolid::recordsSteps() const
{
    const KoDbDatabase* database = workingDatabase();
    return database && database->solidHist() != kNeverRecord && recordsHistory();
}

// The same question as the overload without arguments, but running out of memory is reported
// instead of being taken for a no.
Tarn::ErrorStatus KoDbImp3dSolid::recordsSteps(bool& records) const
{
    records = false;
    const KoDbDatabase* database = workingDatabase();
    if (!database || database->solidHist() == kNeverRecord)
        return Tarn::eOk;
    HistoryAccess opened(*this, KoDb::kForRead);
    // Other failures, such as a solid without a history, simply mean that nothing is recorded and
    // leave the status at eOk.
    if (opened.status() == Tarn::eOutOfMemory)
        return Tarn::eOutOfMemory;
    records = opened.status() == Tarn::eOk && opened->recordHistory();
    return Tarn::eOk;
}

// Turns recording off and empties the graph, ignoring failures of both. The history object itself
// stays with the solid, in contrast to deleteHistory.
void KoDbImp3dSolid::dropHistoryRecording()
{
    if (history.isEmpty())
        return;
    (void)setRecordHistory(false);
    (void)purgeHistory();
}

Tarn::ErrorStatus KoDbImp3dSolid::purgeHistory()
{
    if (history.isEmpty())
        return Tarn::eOk;
    assertWriteEnabled(1, 1);
    HistoryAccess opened(*this, KoDb::kForWrite);
    if (opened.status() != Tarn::eOk)
        return opened.status();
    const Tarn::ErrorStatus status = opened->purgeGraph();
    // The body carries naming data of the purged steps, so it is taken off the body as well. This
    // runs even if purging the graph failed, and the graph's status remains the answer.
    if (KoDbPersSubentManager* manager = openPersSubentManager(publicObject(), KoDb::kForWrite)) {
        if (BODY* body = solidBody())
            manager->removePersSubentNamingDataFromBody(body);
        (void)manager->close();
    }
    return status;
}

void KoDbImp3dSolid::deleteHistory()
{
    assertWriteEnabled(1, 1);
    if (history.holdsId()) {
        KoDbShHistory* opened = nullptr;
        // The last argument lets an already erased history be opened too, so that the test below
        // can skip it instead of erasing it twice.
        if (kodbOpenKoDbObject(opened, history.id(), KoDb::kForWrite, true) == Tarn::eOk) {
            if (!opened->isErased())
                (void)opened->erase();
            (void)opened->close();
        }
    }
    // The reference goes in every case, even if the history could not be opened or was held by
    // pointer. Afterwards the solid counts as having no history.
    history.reset();
}

Tarn::ErrorStatus KoDbImp3dSolid::installHistoryBody(BODY* body)
{
    // The flag is up while installBody runs, so code reached from there can tell a body evaluated
    // by the history from one that comes by another route.
    installingFromHistory = true;
    const Tarn::ErrorStatus status = installBody(body);
    installingFromHistory = false;
    return status;
}

// Evaluates the history afresh and gives the solid the resulting body. A missing history is an
// error, while an empty one, or a host without the full modeler, leaves the body alone and answers
// eOk.
Tarn::ErrorStatus KoDbImp3dSolid::reevaluateHistory(bool checkProxies, KoDbShEvaluateCallback* callback)
{
    if (history.isEmpty())
        return Tarn::eNullObjectPointer;
    if (!fullModeler())
        return Tarn::eOk;
    HistoryAccess opened(*this, KoDb::kForWrite);
    if (opened.status() != Tarn::eOk)
        return opened.status();
    if (opened->isEmpty())
        return Tarn::eOk;
    BODY* body = nullptr;
    const Tarn::ErrorStatus status = opened->reevaluate(body, checkProxies, callback);
    // Evaluation may end in eNoEvaluatedBody and still be no failure. Without a body the solid
    // keeps the one it has.
    if ((status == Tarn::eOk || status == Tarn::eNoEvaluatedBody) && body)
        (void)installHistoryBody(body);
    return status;
}

namespace {

// Gives an array room for more elements past its length; false when memory is short.
bool makeRoom(KoArray<std::uint32_t>& ids, std::int32_t more)
{
    // With length 10, capacity 12 and 8 more wanted, 12 is less than 18, so the capacity is raised
    // to 18. An array that has the room already is not touched.
    if (ids.physicalLength() < ids.length() + more)
        ids.setPhysicalLength(ids.length() + more);
    // The capacity is read back because that shows whether the growth took place.
    return ids.physicalLength() >= ids.length() + more;
}

// The step ids and then the other ids of the persistent names of every node, as a mirror needs them. A node's own
// appends give no status, so each node adds to lists with room to spare: one that used the last of it, or made a
// list grow, is asked again with twice the room, and room that cannot be had is eOutOfMemory. A graph that is
// erased names nothing.
Tarn::ErrorStatus collectNamingData(const EveryNode& nodes, KoArray<std::uint32_t>& ids)
{
    KoDbEvalGraph* graph = nodes.graph();
    if (!graph || graph->isErased())
        return Tarn::eOk;
    KoArray<std::uint32_t> otherIds;
    for (std::int32_t i = 0; i < nodes.ids().length(); ++i) {
        NodeAccess<KoDbShHistoryNode> node(*graph, nodes.ids()[i], KoDb::kForRead);
        // A node that does not open is passed over and adds no names; it does not fail the
        // collection.
        if (node.status() != Tarn::eOk)
            continue;
        // These lengths mark where the node's names begin. A retry cuts both lists back to them,
        // so that no name is listed twice.
        const std::int32_t steps = ids.length();
        const std::int32_t others = otherIds.length();
        // Say a list has length 10 and capacity 18 after the first request. A node adding 8 ids
        // fills it to 18, which cannot be told from a list that ran out. It is cut back to 10,
        // room becomes 16 and capacity 26, and the second try ends at 18 with space left, which is
        // accepted.
        for (std::int32_t room = 8;; room *= 2) {
            if (!makeRoom(ids, room) || !makeRoom(otherIds, room))
                return Tarn::eOutOfMemory;
            const std::int32_t stepRoom = ids.physicalLength();
            const std::int32_t otherRoom = otherIds.physicalLength();
            node->collectPersSubentNamingData(ids, otherIds);
            // A changed capacity means that the node's own append had to grow the list, and a full
            // list may have lost something. Only unchanged capacity with at least one free place
            // in both lists proves that all names arrived.
            if (ids.physicalLength() == stepRoom && ids.length() < stepRoom && otherIds.physicalLength() == otherRoom &&
                otherIds.length() < otherRoom)
                break;
            ids.setLogicalLength(steps);
            otherIds.setLogicalLength(others);
        }
    }
    // The expected total is computed before the lists are joined, because a shorter result is the
    // sign that the append ran out of memory.
    const std::int32_t wanted = ids.length() + otherIds.length();
    ids.append(otherIds);
    return ids.length() == wanted ? Tarn::eOk : Tarn::eOutOfMemory;
}

} // namespace

// What the history's step can fail on for want of memory is taken before the body changes: the history's open, the
// list of its nodes and, for a mirror, their persistent names, sorted so that marking them takes no memory, and
// their record for undo. That failure is the answer, with body and history as they were. Any other failure of those
// leaves the body's change to run first, as ever, and is answered after it. Once the body has moved, a walk over the
// nodes that fails, or throws for want of memory, leaves every node as it was, and the body is moved back: the
// failure is the answer, with nothing moved. The names are marked mirrored last, when everything else has moved.
Tarn::ErrorStatus KoDbImp3dSolid::transformWithHistory(const KoGeMatrix3d& transform)
{
    // While an undo runs, and for a solid without a history, the body alone is moved and no node
    // is touched.
    if (history.isEmpty() || isUndoing())
        return KoDbImpModelerGeometry::transformBy(transform);
    HistoryAccess opened(*this, KoDb::kForWrite);
    if (opened.status() == Tarn::eOutOfMemory)
        return opened.status();
    // A mirror flips the mirrored mark of the history's persistent names.
    KoDbPersSubentManager* manager = nullptr;
    // Stays null for a transform that does not mirror, and then the steps for persistent names
    // further down are skipped.
    if (opened.status() == Tarn::eOk && transform.isMirroring())
        manager = openPersSubentManager(publicObject(), KoDb::kForWrite);
    // Closes the manager on each of the many ways out of this function. It refers to the variable
    // itself, so a manager that was not opened is simply null here.
    struct ManagerClose
    {
        KoDbPersSubentManager*& manager;
        ~ManagerClose()
        {
            if (manager)
                (void)manager->close();
        }
    } managerClose{manager};
    // Filled only if the history opened. The later uses of nodes come after the return for a
    // failed open, which is what keeps them from reading an empty optional.
    std::optional<EveryNode> nodes;
    KoArray<std::uint32_t> stepIds;
    if (opened.status() == Tarn::eOk) {
        nodes.emplace(*impOf(opened.get()), false, true);
        if (nodes->status() == Tarn::eOutOfMemory)
            return nodes->status();
        if (manager && nodes->status() == Tarn::eOk) {
            if (const Tarn::ErrorStatus status = collectNamingData(*nodes, stepIds); status != Tarn::eOk)
                return status;
            std::sort(stepIds.begin(), stepIds.end());
            try {
                // The same test guards mirrorRecorded at the end, so names are marked only after
                // their state has been recorded for undo.
                if (!stepIds.isEmpty())
                    recordBeforeMirror(*manager);
            } catch (const std::bad_alloc&) {
                return Tarn::eOutOfMemory;
            }
        }
    }
    // A body whose move cannot be recorded for want of memory is moved back before the failure comes out.
    try {
        // From here on the body has moved. A failure before or in this call returns without any
        // node being changed.
        if (const Tarn::ErrorStatus status = KoDbImpModelerGeometry::transformBy(transform); status != Tarn::eOk)
            return status;
    } catch (const std::bad_alloc&) {
        return Tarn::eOutOfMemory;
    }
    // The open failed for a reason other than memory. It is answered only now because the body's
    // move was to go ahead regardless.
    if (opened.status() != Tarn::eOk)
        return opened.status();
    if (nodes->status() != Tarn::eOk)
        return nodes->status();
    // transformNodes either moves all nodes or leaves them as they were, so undoing the body's
    // move is enough to bring both back into step.
    if (const Tarn::ErrorStatus status = transformNodes(*opened.get(), *nodes, transform); status != Tarn::eOk) {
        // The status of the walk over the nodes is what the caller must see, so a shortage of
        // memory while moving back is caught here and does not replace it.
        try {
            (void)KoDbImpModelerGeometry::transformBy(transform.inverse());
        } catch (const std::bad_alloc&) {
            // A body that cannot be moved back either stays where the move put it.
        }
        return status;
    }
    if (manager && !stepIds.isEmpty())
        mirrorRecorded(*manager, stepIds);
    return Tarn::eOk;
}

namespace {

// The colour or material of the whole solid, its history's nodes readied before the body changes, as a move's.
template <class ChangeBody, class ChangeNodes>
Tarn::ErrorStatus changeLookWithHistory(KoDbImp3dSolid& solid, bool withHistory, ChangeBody changeBody,
                                        ChangeNodes changeNodes)
{
    // Callers pass false for a solid without a history and during an undo. The body is then
    // changed alone.
    if (!withHistory)
        return changeBody();
    HistoryAccess opened(solid, KoDb::kForRead);
    if (opened.status() == Tarn::eOutOfMemory)
        return opened.status();
    std::optional<EveryNode> nodes;
    if (opened.status() == Tarn::eOk) {
        // The nodes are gathered while the body is still unchanged, so running out of memory here
        // leaves the solid with its old look.
        nodes.emplace(*impOf(opened.get()), true);
        if (nodes->status() == Tarn::eOutOfMemory)
            return nodes->status();
    }
    // A body that refuses the change leaves the nodes alone too, so the two do not drift apart.
    if (const Tarn::ErrorStatus status = changeBody(); status != Tarn::eOk)
        return status;
    if (opened.status() != Tarn::eOk)
        return opened.status();
    if (nodes->status() != Tarn::eOk)
        return nodes->status();
    // Reached only with an opened history, a usable list of nodes and a changed body.
    return changeNodes(*nodes);
}

} // namespace

// The nodes receive the colour that the entity reports after the body's change, not the argument.
// The lambda runs after changeBody, so the new value is already there. The material below is
// passed on directly.
Tarn::ErrorStatus KoDbImp3dSolid::setColorWithHistory(const KoCmColor& color, bool doSubents)
{
    return changeLookWithHistory(
        *this, !history.isEmpty() && !isUndoing(), [&] { return KoDbImpModelerGeometry::setColor(color, doSubents); },
        [&](const EveryNode& nodes) { return colorNodes(nodes, KoDbEntity::cast(publicObject())->color()); });
}

Tarn::ErrorStatus KoDbImp3dSolid::setMaterialWithHistory(KoDbObjectId material, bool doSubents)
{
    return changeLookWithHistory(
        *this, !history.isEmpty() && !isUndoing(),
        [&] { return KoDbImpModelerGeometry::setMaterial(material, doSubents); },
        [&](const EveryNode& nodes) { return materialNodes(nodes, material); });
}

// Erasing a solid erases its history and graph with it, nodes untouched; unerasing brings all of it back.
Tarn::ErrorStatus KoDbImp3dSolid::eraseHistory(bool erasing)
{
    // A history held by pointer lives outside the database and is not erased with it. During an
    // undo nothing is done here either.
    if (!history.holdsId() || isUndoing())
        return Tarn::eOk;
    KoDbShHistory* opened = nullptr;
    // Erased histories must open too, or unerasing could not reach them. One that does not open
    // gives eOk, so it does not stand in the way of erasing the solid.
    if (kodbOpenKoDbObject(opened, history.id(), KoDb::kForWrite, true) != Tarn::eOk)
        return Tarn::eOk;
    Tarn::ErrorStatus status = Tarn::eOk;
    // With erasing false and an erased history, true differs from false and erase(false) brings it
    // back. A history already in the wanted state is left alone.
    if (opened->isErased() != erasing)
        status = opened->erase(erasing);
    (void)opened->close();
    return status;
}

// Prints whether the history is recorded and shown, then the parameters of a single primitive. The
// answer is true only when that primitive is one of the kinds tested below.
bool KoDbImp3dSolid::listHistory() const
{
    const char16_t* format = kodb::messageText(kodb::msg::historyListFormat);
    (void)aprintf(format, kodb::messageText(kodb::msg::historyRecordLabel),
                  kodb::messageText(recordsHistory() ? kodb::msg::historyRecorded : kodb::msg::historyNotRecorded));
    (void)aprintf(format, kodb::messageText(kodb::msg::historyShowLabel),
                  kodb::messageText(historyShown() ? kodb::msg::historyShown : kodb::msg::historyHidden));
    // A solid made of one primitive lists that primitive's parameters.
    HistoryAccess opened(*this, KoDb::kForRead);
    if (opened.status() != Tarn::eOk || !opened->showEntityLevelGrips())
        return false;
    KoDbShHistoryNode* node = nullptr;
    if (opened->getNodeAtSubentPath(KoDbSubentId(KoDb::kSubentOfClass, 0), KoDb::kForRead, node) != Tarn::eOk)
        return false;
    bool fixedShape = false;
    // Any primitive lists its parameters, but only the six kinds named here turn the answer to
    // true.
    if (auto* primitive = KoDbShPrimitive::cast(node)) {
        primitive->list();
        fixedShape = KoDbShBox::cast(node) || KoDbShWedge::cast(node) || KoDbShCylinder::cast(node) ||
                     KoDbShSphere::cast(node) || KoDbShTorus::cast(node) || KoDbShPyramid::cast(node);
    }
    // The node was opened by getNodeAtSubentPath and outlives that call, so it is closed here
    // whether or not it was a primitive.
    closeIfResident(node);
    return fixedShape;
}

void KoDbImp3dSolid::drawHistory(KoGiWorldDraw* draw) const
{
    // With the history hidden, only the primitives of what is highlighted show their source shapes.
    const bool shown = historyShown();
    // The cheap tests on the solid's own fields come first and spare most hidden histories the
    // open that hasHistory needs.
    if ((!shown && (!historyHighlight || shownPrimitives.isEmpty())) || !hasHistory())
        return;
    HistoryAccess opened(*this, KoDb::kForRead);
    // A null list asks for all source shapes. Otherwise only those of the primitives in
    // shownPrimitives are drawn, which highlight and unhighlight keep up to date.
    if (opened.status() == Tarn::eOk)
        (void)opened->worldDraw(draw, shown ? nullptr : &shownPrimitives);
}

// A history made or cloned while the solid had no database is held by pointer. When the solid
// becomes resident, its history is posted to the same database and the pointer is replaced by the
// id.
void KoDbImp3dSolid::attachToStub(KoDbStub* stub, bool newObject)
{
    KoDbImpModelerGeometry::attachToStub(stub, newObject);
    auto* held = KoDbShHistory::cast(history.pointer());
    KoDbDatabase* database = this->database();
    // Nothing to do for a solid without a held history, for one still outside a database, or for a
    // history that already has an id.
    if (!held || !database || !held->objectId().isNull())
        return;
    KoDbObjectId id;
    if (held->postInDatabase(id, database) != Tarn::eOk)
        return;
    if (held->setOwnerId(publicObject()->objectId()) == Tarn::eOk) {
        // After the post the database owns the object. The solid lets go of its pointer before the
        // close, as the object must not be reached through it afterwards, and holds the id from
        // then on.
        history.releasePointer();
        (void)held->close();
        history.setId(id);
    } else {
        (void)held->close();
    }
}

// Recording the modelling steps.

// The round trip of the history through formats that cannot hold its id.

namespace {

// The first three sections belong together: the history's id and the two halves of the solid's
// handle. Reading gives up if one of them is missing.
constexpr const char16_t* kHistorySection = u"TARN_SOLID_HIST";
constexpr const char16_t* kHandleHighSection = u"TARN_SOLID_HIST1";
constexpr const char16_t* kHandleLowSection = u"TARN_SOLID_HIST2";
constexpr const char16_t* kDeferredSection = u"TARN_SOLID_DEFERRED_EVAL";
// The last format that has no field for the history.
constexpr std::int32_t kLastFormatWithoutHistory = KoDb::kZsf2007;
// The groups of the sections' values.
constexpr std::int16_t kHandleGroup = 90;
constexpr std::int16_t kDeferredGroup = 280;

// A section of one value: a 32-bit integer or a byte.
void putOne(KoDbObject& object, const char16_t* name, std::int16_t group, std::int32_t value)
{
    // The group decides which member of resval is filled: the deferred mark goes in as a 16-bit
    // integer, the handle halves as 32-bit ones.
    resbuf item{};
    item.restype = group;
    if (group == kDeferredGroup)
        item.resval.rint = static_cast<std::int16_t>(value);
    else
        item.resval.rlong = value;
    (void)KoXrecRoundTrip::putSection(item, &object, name);
}

} // namespace

void KoDbImp3dSolid::zsfRoundTripOut(KoDb::KoDbZsfVersion version)
{
    // Newer formats store the history in a field of their own, and a history held by pointer has
    // no id that could be written.
    if (version > kLastFormatWithoutHistory || !history.holdsId())
        return;
    KoDb3dSolid* owner = solid();
    // Writing sections needs write access, even though saving may find the solid open for read. It
    // is upgraded for the time being and put back at the end; if the upgrade fails, no section is
    // written.
    const bool wasReadOnly = !owner->isWriteEnabled();
    if (wasReadOnly && owner->upgradeOpen() != Tarn::eOk)
        return;
    // Storing the id makes the sections' record the history's owner until the preparation ends.
    kodb::recordSolidHistoryPair(history.id(), owner->objectId());
    (void)kodb::putRoundTripObjectId(*owner, kHistorySection, history.id());
    // The handle has 64 bits and a section value 32, so it is split. For example 0x123456789
    // becomes 1 in the high section and 0x23456789 in the low one.
    const std::uint64_t handle = owner->objectId().handle().value();
    putOne(*owner, kHandleHighSection, kHandleGroup, static_cast<std::int32_t>(handle >> 32));
    putOne(*owner, kHandleLowSection, kHandleGroup, static_cast<std::int32_t>(handle & 0xFFFFFFFFu));
    if (wasReadOnly)
        (void)owner->downgradeOpen();
}

// Finds the history again from the sections that zsfRoundTripOut wrote. eNotHandled means that
// there was nothing to take up, eOk that the sections were dealt with.
Tarn::ErrorStatus KoDbImp3dSolid::readHistoryRoundTrip(std::int32_t version)
{
    KoDb3dSolid* owner = solid();
    // Returns before the other sections are yanked, so they remain on the solid for the later
    // read.
    if (!fullModeler()) {
        // The history waits, with any sections of an older format, for a read by a host that can evaluate it.
        putOne(*owner, kDeferredSection, kDeferredGroup, 1);
        return Tarn::eNotHandled;
    }
    std::int8_t deferred = 0;
    (void)KoXrecRoundTrip::yankSectionInt8(owner, kDeferredSection, deferred);
    // A file in a newer format normally needs no sections. The deferred mark is the exception: it
    // says that an earlier read left them waiting.
    if (version > kLastFormatWithoutHistory && deferred == 0)
        return Tarn::eNotHandled;
    std::int32_t low = 0;
    std::int32_t high = 0;
    KoDbObjectId historyId;
    if (KoXrecRoundTrip::yankSectionInt32(owner, kHandleLowSection, low) != KoXrecRoundTrip::eOk ||
        KoXrecRoundTrip::yankSectionInt32(owner, kHandleHighSection, high) != KoXrecRoundTrip::eOk ||
        KoXrecRoundTrip::yankSectionObjectId(owner, kHistorySection, historyId) != KoXrecRoundTrip::eOk)
        return Tarn::eNotHandled;
    // Sections copied with another solid name that solid, not this one.
    const std::uint64_t handle = owner->objectId().handle().value();
    // The halves were stored as signed numbers, so a low half such as 0x90000000 comes back
    // negative. Casting to unsigned first prevents sign extension, which would make the comparison
    // with the 64-bit handle fail.
    if (static_cast<std::uint32_t>(low) != (handle & 0xFFFFFFFFu) || static_cast<std::uint32_t>(high) != (handle >> 32))
        return Tarn::eOk;
    // The reference is set before the history is opened, so it is kept even if the open below
    // fails.
    history.setId(historyId);
    KoDbShHistory* opened = nullptr;
    // Saving made the sections' record the owner of the history, so ownership is given back to the
    // solid.
    if (kodbOpenKoDbObject(opened, historyId, KoDb::kForWrite) == Tarn::eOk) {
        (void)opened->setOwnerId(owner->objectId());
        (void)opened->close();
    }
    kodb::history::rememberSolidForHistoryCheck(owner->objectId(), owner->database());
    return Tarn::eOk;
}

// Finding no sections is normal for most solids, so the result is dropped and reading goes on.
Tarn::ErrorStatus KoDbImp3dSolid::ztxRoundTripIn(std::int32_t version)
{
    (void)readHistoryRoundTrip(version);
    return Tarn::eOk;
}

// A creation hands its node's body to the solid; a history that gave none (no full modeler) leaves it alone.
static Tarn::ErrorStatus installMade(KoDbImp3dSolid& solid, Tarn::ErrorStatus status, BODY* body)
{
    // eNoEvaluatedBody counts as success here: the step is in the history, there is just no body
    // to show for it.
    if (status != Tarn::eOk && status != Tarn::eNoEvaluatedBody)
        return status;
    // Once a body exists, the status of installing it replaces that of the creation.
    return body ? solid.installHistoryBody(body) : status;
}

// Adds a primitive as a node of the history, which is made if the solid has none, and gives the
// solid the body that the node evaluates to.
Tarn::ErrorStatus KoDbImp3dSolid::recordPrimitive(const Primitive& primitive)
{
    assertWriteEnabled(1, 1);
    HistoryAccess opened(*this, KoDb::kForWrite, true);
    if (opened.status() != Tarn::eOk)
        return opened.status();
    BODY* body = nullptr;
    Tarn::ErrorStatus status = Tarn::eOk;
    // What the numbers mean depends on the kind: a sphere uses only first, a frustum all four, and
    // a pyramid puts its count of sides between first and second.
    switch (primitive.kind) {
    case Primitive::kBox: status = opened->createBox(primitive.first, primitive.second, primitive.third, body); break;
    case Primitive::kWedge:
        status = opened->createWedge(primitive.first, primitive.second, primitive.third, body);
        break;
    case Primitive::kFrustum:
        status = opened->createFrustum(primitive.first, primitive.second, primitive.third, primitive.fourth, body);
        break;
    case Primitive::kSphere: status = opened->createSphere(primitive.first, body); break;
    case Primitive::kTorus: status = opened->createTorus(primitive.first, primitive.second, body); break;
    case Primitive::kPyramid:
        status = opened->createPyramid(primitive.first, primitive.sides, primitive.second, primitive.third, body);
        break;
    }
    return installMade(*this, status, body);
}

// Sweeps, revolves and lofts go the way of the primitives: open or make the history, let it create
// the node, and pass the node's body to installMade.
Tarn::ErrorStatus KoDbImp3dSolid::recordSweep(const KoDbEntity* profile, const KoDbEntity* path,
                                              const KoGeVector3d& direction, KoDbSweepOptions& options)
{
    assertWriteEnabled(1, 1);
    HistoryAccess opened(*this, KoDb::kForWrite, true);
    if (opened.status() != Tarn::eOk)
        return opened.status();
    BODY* body = nullptr;
    const Tarn::ErrorStatus status = opened->createSweptSolid(profile, path, direction, options, body);
    return installMade(*this, status, body);
}

Tarn::ErrorStatus KoDbImp3dSolid::recordRevolve(const KoDbEntity* profile, const KoGePoint3d& axisPoint,
                                                const KoGeVector3d& axisDirection, double revolveAngle,
                                                double startAngle, KoDbRevolveOptions& options)
{
    assertWriteEnabled(1, 1);
    HistoryAccess opened(*this, KoDb::kForWrite, true);
    if (opened.status() != Tarn::eOk)
        return opened.status();
    BODY* body = nullptr;
    const Tarn::ErrorStatus status =
        opened->createRevolvedSolid(profile, axisPoint, axisDirection, revolveAngle, startAngle, options, body);
    return installMade(*this, status, body);
}

Tarn::ErrorStatus KoDbImp3dSolid::recordLoft(const KoArray<KoDbEntity*>& crossSections,
                                             const KoArray<KoDbEntity*>& guides, const KoDbEntity* path,
                                             KoDbLoftOptions& options)
{
    assertWriteEnabled(1, 1);
    HistoryAccess opened(*this, KoDb::kForWrite, true);
    if (opened.status() != Tarn::eOk)
        return opened.status();
    BODY* body = nullptr;
    const Tarn::ErrorStatus status = opened->createLoftedSolid(crossSections, guides, path, options, body);
    return installMade(*this, status, body);
}

namespace {

// A history of the body alone, for a solid that has none of its own.
Tarn::ErrorStatus startWithBody(KoDbImp3dSolid& solid, KoDbShHistory& history)
{
    // A history that has nodes already describes the body, and a solid without a body has nothing
    // to describe. Both are fine as they are.
    if (!history.isEmpty() || solid.isNull())
        return Tarn::eOk;
    // The brep takes over the solid's colour and material, so that the first node looks like the
    // solid it stands for.
    return history.createBrep(solid.solid()->color(), solid.solid()->materialId(), solid.solidBody());
}

} // namespace

// Combines the other solid into this one and joins their histories. On success the other solid
// loses its body; if the operation fails, both bodies stay as they were.
Tarn::ErrorStatus KoDbImp3dSolid::recordBoolean(KoDb::BoolOperType operation, KoDb3dSolid* other)
{
    assertWriteEnabled(1, 1);
    KoDbImp3dSolid* theirs = static_cast<KoDbImp3dSolid*>(other->imp());
    // Checked before any history is made or changed. With 3 nodes here and 2 there the limit is
    // asked about 5, plus 1 for the operation.
    if (const Tarn::ErrorStatus status =
            kodb::checkModelerCountLimit(historyNodeCount() + theirs->historyNodeCount(), 1);
        status != Tarn::eOk)
        return status;
    HistoryAccess mine(*this, KoDb::kForWrite, true);
    if (mine.status() != Tarn::eOk)
        return mine.status();
    if (const Tarn::ErrorStatus status = startWithBody(*this, *mine.get()); status != Tarn::eOk)
        return status;
    // The other solid's history, or one made of its body for the length of the operation.
    std::unique_ptr<KoDbShHistory> temporary;
    KoDbShHistory* source = nullptr;
    // Create is false, so the other solid does not gain a history through being used. A missing or
    // empty one is replaced by a temporary made from its body.
    if (theirs->openHistory(KoDb::kForWrite, source, false) != Tarn::eOk || source->isEmpty()) {
        closeHistory(source);
        temporary = std::make_unique<KoDbShHistory>();
        // source only borrows the temporary, which the unique_ptr deletes on every way out. For
        // that reason closeHistory below is called only when there is no temporary.
        source = temporary.get();
        if (const Tarn::ErrorStatus status = startWithBody(*theirs, *source); status != Tarn::eOk)
            return status;
    }
    BODY* body = nullptr;
    const Tarn::ErrorStatus status = mine->booleanOper(solidBody(), theirs->solidBody(), operation, source, body);
    if (!temporary)
        closeHistory(source);
    if (status != Tarn::eOk && status != Tarn::eNoEvaluatedBody)
        return status;
    // The other solid's body went into the result. It is removed only after the failures have been
    // sorted out.
    if (!theirs->isNull())
        theirs->replaceBody(nullptr);
    // No result body, as when two solids that do not overlap are intersected, means that this
    // solid becomes empty. A fillet or chamfer without a body leaves the old one in place instead.
    if (!body) {
        replaceBody(nullptr);
        return status;
    }
    return installHistoryBody(body);
}

Tarn::ErrorStatus KoDbImp3dSolid::recordFillet(const KoArray<KoDbSubentId*>& edges, const KoGeDoubleArray& radii,
                                               const KoGeDoubleArray& startSetbacks, const KoGeDoubleArray& endSetbacks)
{
    assertWriteEnabled(1, 1);
    // A brep of the body, when the history has none yet, and the fillet.
    if (const Tarn::ErrorStatus status = kodb::checkModelerCountLimit(historyNodeCount(), 2); status != Tarn::eOk)
        return status;
    HistoryAccess opened(*this, KoDb::kForWrite, true);
    if (opened.status() != Tarn::eOk)
        return opened.status();
    // The fillet needs a node to act on, so a body without recorded steps first becomes a brep
    // node.
    if (const Tarn::ErrorStatus status = startWithBody(*this, *opened.get()); status != Tarn::eOk)
        return status;
    // The edges are looked up in the body as it is now, so the set has to be built before the new
    // body is installed.
    KoDbShSubents set(solidBody(), indexMap(), edges, false);
    BODY* body = nullptr;
    const Tarn::ErrorStatus status = opened->filletEdges(set, radii, startSetbacks, endSetbacks, body);
    if (status != Tarn::eOk && status != Tarn::eNoEvaluatedBody)
        return status;
    return body ? installHistoryBody(body) : status;
}

namespace {

// A face (or, where edges are taken, an edge) of the solid's body given its own look, as a node of the history.
Tarn::ErrorStatus recordDisplay(KoDbImp3dSolid& solid, const KoDbSubentId& id, const KoDbShSubentDisplayData& data,
                                bool takesEdges)
{
    HistoryAccess opened(solid, KoDb::kForWrite, true);
    if (opened.status() != Tarn::eOk)
        return opened.status();
    // A history without nodes leaves the change to the body; one whose nodes cannot be listed answers that.
    KoArray<std::uint32_t> nodes;
    if (!impOf(opened.get())->graph.isEmpty())
        if (const Tarn::ErrorStatus status = impOf(opened.get())->allNodeIds(nodes); status != Tarn::eOk)
            return status;
    // The caller can tell from eNotApplicable that nothing was recorded and that the look belongs
    // on the body itself.
    if (nodes.isEmpty())
        return Tarn::eNotApplicable;
    solid.assertWriteEnabled(1, 1);
    if (solid.isNull())
        return Tarn::eOk;
    // Faces are accepted in every case, edges only for colours. Vertices and other types are
    // refused before the history changes.
    if (id.type() != KoDb::kSubentFace && (!takesEdges || id.type() != KoDb::kSubentEdge))
        return Tarn::eInvalidInput;
    if (const Tarn::ErrorStatus status = kodb::checkModelerCountLimit(static_cast<std::uint32_t>(nodes.length()), 1);
        status != Tarn::eOk)
        return status;
    // The set takes a pointer to a non-const id, hence the local copy.
    KoDbSubentId part = id;
    KoDbShSubents set(solid.solidBody(), solid.indexMap(), &part, id.type() == KoDb::kSubentFace);
    // A set that could not take the part would record a change of nothing.
    if (set.length() != 1)
        return Tarn::eOutOfMemory;
    BODY* body = nullptr;
    DisplayChange change;
    const Tarn::ErrorStatus status = setSubentDisplay(*opened.get(), set, data, body, change);
    if (status != Tarn::eOk && status != Tarn::eNoEvaluatedBody)
        return status;
    // The step stands although there is no body to install, so the change is made final and the
    // status passed on.
    if (!body) {
        change.finish();
        return status;
    }
    // A body the solid cannot take leaves the history without the change, so that it shows what the solid does.
    Tarn::ErrorStatus installed = Tarn::eOk;
    // Until finish is called, change can still undo the step. Both a thrown exception and a failed
    // status therefore take it back, and the exception goes on to the caller.
    try {
        installed = solid.installHistoryBody(body);
    } catch (...) {
        (void)change.takeBack();
        throw;
    }
    if (installed != Tarn::eOk) {
        (void)change.takeBack();
        return installed;
    }
    // Only now do solid and history agree, so the change need no longer be reversible.
    change.finish();
    return Tarn::eOk;
}

} // namespace

// Colour is the one look that edges may have too. Material and mapper pass false and take faces
// only.
Tarn::ErrorStatus KoDbImp3dSolid::recordSubentColor(const KoDbSubentId& id, const KoCmColor& color)
{
    return recordDisplay(*this, id, KoDbShColorProperty(color), true);
}

Tarn::ErrorStatus KoDbImp3dSolid::recordSubentMaterial(const KoDbSubentId& id, const KoDbObjectId& material)
{
    return recordDisplay(*this, id, KoDbShMaterialProperty(material), false);
}

Tarn::ErrorStatus KoDbImp3dSolid::recordSubentMaterialMapper(const KoDbSubentId& id, const KoGiMapper& mapper)
{
    return recordDisplay(*this, id, KoDbShMaterialMapperProperty(mapper), false);
}

namespace {

/// The look that the history gives a node or a part of a primitive: the node's own, or what the history's
/// display records leave on the part. False for a part of the solid's own body.
template <typename Look, typename Record>
bool historyLook(const KoDbImp3dSolid& solid, const KoDbSubentId& id, Look& look, Record record,
                 Look (*ofNode)(KoDbShHistoryNode&), Look (*ofRecord)(const Record&), Tarn::ErrorStatus& status)
{
    // With false, status and look are untouched and the caller should ask the body. With true the
    // history was responsible, and status says whether look was filled.
    if (id.type() != KoDb::kSubentOfClass && !KoDbShHistory::isComplexIndex(id))
        return false;
    HistoryAccess opened(solid, KoDb::kForRead);
    if ((status = opened.status()) != Tarn::eOk)
        return true;
    // A whole node answers with its own look. Parts of primitives go on to the display records
    // below.
    if (id.type() == KoDb::kSubentOfClass) {
        KoDbShHistoryNode* node = nullptr;
        if ((status = opened->getNodeAtSubentPath(id, KoDb::kForRead, node)) == Tarn::eOk) {
            look = ofNode(*node);
            closeIfResident(node);
        }
        return true;
    }
    KoDbSubentId part = id;
    // The set names the part for getSubentDisplay, which fills record. Only on success is record
    // turned into the caller's look.
    KoDbShSubents set(solid.solidBody(), solid.indexMap(), &part, id.type() == KoDb::kSubentFace);
    if ((status = opened->getSubentDisplay(set, record, true)) == Tarn::eOk)
        look = ofRecord(record);
    return true;
}

} // namespace

bool KoDbImp3dSolid::historySubentColor(const KoDbSubentId& id, KoCmColor& color, Tarn::ErrorStatus& status) const
{
    // The template arguments are written out because deduction does not convert a lambda to a
    // function pointer. The lambdas must stay without captures for the same reason.
    return historyLook<KoCmColor, KoDbShColorProperty>(
        *this, id, color, KoDbShColorProperty(KoCmColor()), [](KoDbShHistoryNode& node) { return node.color(); },
        [](const KoDbShColorProperty& record) { return record.color(); }, status);
}

bool KoDbImp3dSolid::historySubentMaterial(const KoDbSubentId& id, KoDbObjectId& material,
                                           Tarn::ErrorStatus& status) const
{
    // The null id in the starting record only gives getSubentDisplay something to fill; it reaches
    // the caller only if the history leaves it there.
    return historyLook<KoDbObjectId, KoDbShMaterialProperty>(
        *this, id, material, KoDbShMaterialProperty(KoDbObjectId()),
        [](KoDbShHistoryNode& node) { return node.nodeMaterialId(); },
        [](const KoDbShMaterialProperty& record) { return record.material(); }, status);
}

Tarn::ErrorStatus KoDbImp3dSolid::historyNodeExtents(std::int32_t primitiveIndex, KoDbExtents& extents) const
{
    HistoryAccess opened(*this, KoDb::kForRead);
    if (opened.status() != Tarn::eOk)
        return opened.status();
    // The index is that of a primitive in the history, and the extents are those of its source
    // shape, not of the solid's body.
    return opened->getSubentPathGeomExtents(primitiveIndex, extents);
}

Tarn::ErrorStatus KoDbImp3dSolid::historySubentMaterialMapper(const KoDbSubentId& id, KoGiMapper& mapper) const
{
    // Only parts of a primitive have a mapper to ask for. A whole node gives eInvalidInput here,
    // unlike with colour and material.
    if (!KoDbShHistory::isComplexIndex(id))
        return Tarn::eInvalidInput;
    HistoryAccess opened(*this, KoDb::kForRead);
    if (opened.status() != Tarn::eOk)
        return opened.status();
    KoDbSubentId part = id;
    KoDbShSubents set(solidBody(), indexMap(), &part, true);
    KoDbShMaterialMapperProperty data{KoGiMapper()};
    const Tarn::ErrorStatus status = opened->getSubentDisplay(set, data, true);
    // The caller's mapper keeps its value on failure.
    if (status == Tarn::eOk)
        mapper = data.mapper();
    return status;
}

Tarn::ErrorStatus KoDbImp3dSolid::recordChamfer(const KoArray<KoDbSubentId*>& edges, const KoDbSubentId& baseFace,
                                                double baseDistance, double otherDistance)
{
    assertWriteEnabled(1, 1);
    // Room for two nodes, the chamfer and the brep that startWithBody may add before it.
    if (const Tarn::ErrorStatus status = kodb::checkModelerCountLimit(historyNodeCount(), 2); status != Tarn::eOk)
        return status;
    HistoryAccess opened(*this, KoDb::kForWrite, true);
    if (opened.status() != Tarn::eOk)
        return opened.status();
    if (const Tarn::ErrorStatus status = startWithBody(*this, *opened.get()); status != Tarn::eOk)
        return status;
    // Both sets refer to the same current body, so they are built together before the chamfer
    // replaces it.
    KoDbShSubents edgeSet(solidBody(), indexMap(), edges, false);
    KoDbSubentId face = baseFace;
    KoDbShSubents faceSet(solidBody(), indexMap(), &face, false);
    BODY* body = nullptr;
    const Tarn::ErrorStatus status = opened->chamferEdges(edgeSet, faceSet, baseDistance, otherDistance, body);
    if (status != Tarn::eOk && status != Tarn::eNoEvaluatedBody)
        return status;
    // If no body came back the solid keeps its old one, and the status tells the caller so.
    return body ? installHistoryBody(body) : status;
}

namespace kodb {

// Drops the solid's reference to its history without opening or erasing the history itself.
// Objects that are not 3D solids are left alone.
void letGoOfReadHistory(KoDbObject* object)
{
    if (auto* solid = KoDb3dSolid::cast(object))
        static_cast<KoDbImp3dSolid*>(solid->imp())->history.reset();
}

} // namespace kodb

// The copy gets a history of its own, so that editing one solid does not change the steps of the
// other.
KoRxObject* KoDb3dSolid::clone() const
{
    auto* copy = KoDb3dSolid::cast(KoDbEntity::clone());
    if (!copy)
        return nullptr;
    auto* mine = static_cast<KoDbImp3dSolid*>(imp());
    HistoryAccess opened(*mine, KoDb::kForRead);
    // A solid without a usable history is still copied. The cloned history is held by pointer, and
    // attachToStub posts it when the copy enters a database.
    if (opened.status() == Tarn::eOk)
        if (auto* history = KoDbShHistory::cast(opened->clone()))
            static_cast<KoDbImp3dSolid*>(copy->imp())->history.setPointer(history);
    return copy;
}
