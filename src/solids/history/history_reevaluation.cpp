// Solids read with a history wait until the read is complete; then each history is evaluated again, so that its
// nodes hold their bodies and the solid shows what its history makes.

#include <kodb/database/core/database.h>
#include <kodb/database/core/event.h>
#include <kodb/database/objects/open.h>
#include <kodb/runtime/classes/rx_event.h>
#include <kodb/solids/entities/solid3d.h>
#include <kodb/solids/history/history.h>

#include "entities/modeler_base/modeler_calls.h"
#include "solids/entities/solid3d_imp.h"
#include "solids/history/history_editing.h"
#include "solids/history/history_evaluation.h"
#include "solids/history/history_imp.h"
#include "solids/history/history_reevaluation.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace kodb::history {
namespace {

// The solids of a database that wait: by id, and those of an exchange read that have no id yet.
struct DeferredSolids
{
    // An id may stand here and its solid in unplaced too, if both defer calls reached the solid.
    // processDeferredEvaluations then visits it twice, and the second visit finds
    // historyRoundTripVersion back at -1.
    std::vector<KoDbObjectId> ids;
    // Plain pointers that own nothing. forgetDeferredEvaluation has to take a solid out before it
    // is deleted, since processDeferredEvaluations calls publicObject() on each of them.
    std::vector<KoDbImp3dSolid*> unplaced;
};

// Thread rule: the lists and the reactor are used by the thread that reads drawings, one read at a time.
std::map<const KoDbDatabase*, DeferredSolids>& deferred()
{
    // The key is an address, so databaseToBeDestroyed erases the entry; otherwise a later database
    // at the same address would inherit the old lists.
    static std::map<const KoDbDatabase*, DeferredSolids> lists;
    return lists;
}

class KoDbShReevaluationReactor : public KoRxEventReactor
{
public:
    void initialZsfFileOpenComplete(KoDbDatabase* database) override { processDeferredEvaluations(database); }
    void ztxInComplete(KoDbDatabase* database) override { processDeferredEvaluations(database); }
    void abortZtxIn(KoDbDatabase* database) override { clearDeferredEvaluations(database); }
    void databaseToBeDestroyed(KoDbDatabase* database) override { deferred().erase(database); }
    // The target is kept because endDeepClone and abortDeepClone get only the mapping. Whatever
    // waited for it before is dropped, so the end of the clone evaluates just the solids deferred
    // while it ran.
    void beginDeepClone(KoDbDatabase* to, KoDbIdMapping&) override
    {
        mCloneDatabase = to;
        clearDeferredEvaluations(to);
    }
    void endDeepClone(KoDbIdMapping&) override
    {
        if (KoDbDatabase* database = mCloneDatabase) {
            // The member is emptied before the work starts, so a second end without a begin does
            // nothing.
            mCloneDatabase = nullptr;
            processDeferredEvaluations(database);
        }
    }
    void abortDeepClone(KoDbIdMapping&) override
    {
        if (KoDbDatabase* database = mCloneDatabase) {
            mCloneDatabase = nullptr;
            clearDeferredEvaluations(database);
        }
    }

private:
    KoDbDatabase* mCloneDatabase = nullptr;
};

// Thread rule: as the lists.
KoDbShReevaluationReactor* gReactor = nullptr;

// The solids whose histories came back from round-trip sections, checked when their drawing's read completes.
class KoDb3dSolidDbInReactor : public KoRxEventReactor
{
public:
    void initialZsfFileOpenComplete(KoDbDatabase* database) override { checkRememberedHistories(database); }
    void ztxInComplete(KoDbDatabase* database) override { checkRememberedHistories(database); }
    void databaseToBeDestroyed(KoDbDatabase* database) override;
};

// Thread rule: as the lists.
struct RememberedSolids
{
    KoDb3dSolidDbInReactor reactor;
    // Tells whether the reactor is on the broadcaster's list; it keeps the reactor from being
    // added twice or removed when it was not added.
    bool registered = false;
    // Set by the call that registers the reactor and kept until forgetRememberedSolids. Solids of
    // another drawing are turned away meanwhile.
    KoDbDatabase* database = nullptr;
    std::vector<KoDbObjectId> ids;
};

RememberedSolids& remembered()
{
    static RememberedSolids solids;
    return solids;
}

// The list and the drawing are emptied even when the reactor is not registered. The reactor itself
// is a member of a static object, so it is taken off the broadcaster but not deleted.
void forgetRememberedSolids()
{
    RememberedSolids& solids = remembered();
    solids.database = nullptr;
    solids.ids.clear();
    if (!solids.registered)
        return;
    solids.registered = false;
    if (KoDbEventImp* broadcaster = KoDbEventImp::koDbEventObj())
        broadcaster->removeReactor(&solids.reactor);
}

void KoDb3dSolidDbInReactor::databaseToBeDestroyed(KoDbDatabase* database)
{
    if (database == remembered().database)
        forgetRememberedSolids();
}

// Whether the history of a solid still makes the solid's body: an empty history does; one that does not open or
// evaluates to another body does not.
bool historyMatchesBody(KoDbImp3dSolid& solid)
{
    KoDbObjectId historyId;
    (void)solid.getHistoryId(historyId);
    KoDbShHistory* history = nullptr;
    if (kodbOpenKoDbObject(history, historyId, KoDb::kForRead) != Tarn::eOk)
        return false;
    // An empty history has nothing to evaluate and counts as a match, so the caller keeps it.
    bool matches = history->isEmpty();
    if (!matches) {
        BODY* made = nullptr;
        if (history->reevaluate(made, true, nullptr) == Tarn::eOk && made)
            matches = kodb::modelerAreBodiesIdentical(made, solid.solidBody(), false);
        // The evaluated body belongs to this function and served for the comparison alone; the
        // solid's own body is left as it was.
        deleteModelerBody(made);
    }
    (void)history->close();
    return matches;
}

} // namespace

void attachReevaluationReactor()
{
    if (gReactor)
        return;
    KoDbEventImp* broadcaster = KoDbEventImp::koDbEventObj();
    // Without a broadcaster gReactor stays null, so the next solid that defers its evaluation
    // tries again.
    if (!broadcaster)
        return;
    gReactor = new KoDbShReevaluationReactor;
    broadcaster->addReactor(gReactor);
}

void removeReevaluationReactor()
{
    // Comes before the test of gReactor, because the remembered solids have a reactor of their own
    // that can be registered while gReactor is null.
    forgetRememberedSolids();
    if (!gReactor)
        return;
    // Taken off the broadcaster before the delete, or the next event would be sent to a freed
    // reactor.
    if (KoDbEventImp* broadcaster = KoDbEventImp::koDbEventObj())
        broadcaster->removeReactor(gReactor);
    delete gReactor;
    gReactor = nullptr;
    deferred().clear();
}

void rememberSolidForHistoryCheck(const KoDbObjectId& solidId, KoDbDatabase* database)
{
    RememberedSolids& solids = remembered();
    // The first solid registers the reactor and fixes the drawing. If it came from drawing A, a
    // solid of drawing B is passed over at the end of this function until A's check has run or A
    // is destroyed.
    if (!solids.registered) {
        KoDbEventImp* broadcaster = KoDbEventImp::koDbEventObj();
        // With no broadcaster no event would ever start the check, so the solid is not remembered.
        if (!broadcaster)
            return;
        broadcaster->addReactor(&solids.reactor);
        solids.registered = true;
        solids.database = database;
    }
    if (database == solids.database && !solidId.isNull())
        solids.ids.push_back(solidId);
}

void checkRememberedHistories(KoDbDatabase* database)
{
    RememberedSolids& solids = remembered();
    if (!database || database != solids.database)
        return;
    // The ids are moved out first, since forgetRememberedSolids clears the list. Forgetting before
    // the loop also means that an event raised while solids are opened finds nothing left to
    // check.
    const std::vector<KoDbObjectId> ids = std::move(solids.ids);
    forgetRememberedSolids();
    for (const KoDbObjectId& id : ids) {
        if (id.isNull() || id.isErased())
            continue;
        KoDbObject* object = nullptr;
        if (kodbOpenKoDbObject(object, id, KoDb::kForRead) != Tarn::eOk)
            continue;
        if (auto* solid = KoDb3dSolid::cast(object)) {
            auto* imp = static_cast<KoDbImp3dSolid*>(solid->imp());
            // The solid is open for read during the comparison and goes to write just when its
            // history has to go. A solid that cannot be upgraded keeps its history.
            if (!imp->history.isEmpty() && !historyMatchesBody(*imp) && object->upgradeOpen() == Tarn::eOk) {
                (void)imp->purgeHistory();
                imp->deleteHistory();
            }
        }
        (void)object->close();
    }
}

void clearDeferredEvaluations(KoDbDatabase* database)
{
    // The lists are emptied but their map entry stays; find is used so that a database with
    // nothing waiting gets no entry.
    auto found = deferred().find(database);
    if (found != deferred().end()) {
        found->second.ids.clear();
        found->second.unplaced.clear();
    }
}

void processDeferredEvaluations(KoDbDatabase* database)
{
    auto found = deferred().find(database);
    if (found == deferred().end())
        return;
    // The lists leave the map before anything is evaluated. A solid that defers itself during the
    // loop starts a new entry and does not change the vector being walked.
    DeferredSolids waiting = std::move(found->second);
    deferred().erase(found);
    // Pointers become ids before the first solid is opened, because forgetDeferredEvaluation no
    // longer reaches these lists. A solid that still has no id was not placed in a database and is
    // passed over.
    for (KoDbImp3dSolid* solid : waiting.unplaced)
        if (const KoDbObjectId id = solid->publicObject()->objectId(); !id.isNull())
            waiting.ids.push_back(id);
    for (const KoDbObjectId& id : waiting.ids) {
        if (id.isNull() || id.isErased())
            continue;
        KoDbObject* object = nullptr;
        // Opened in spite of a locked layer, as the solid must show its history's result whatever
        // its layer's state.
        if (kodbForceOpenObjectOnLockedLayer(object, id, KoDb::kForWrite) != Tarn::eOk)
            continue;
        if (auto* solid = KoDb3dSolid::cast(object)) {
            auto* imp = static_cast<KoDbImp3dSolid*>(solid->imp());
            // An exchange file of an older format gave its sections only after the solid.
            if (const std::int32_t version = std::exchange(imp->historyRoundTripVersion, -1); version >= 0)
                (void)imp->ztxRoundTripIn(version);
            // Emptiness is tested after the tidying, which deletes a history made of a single
            // stored body; such a solid keeps its body and is not evaluated.
            if (imp->tidyHistoryBeforeEvaluation() == Tarn::eOk && !imp->history.isEmpty())
                (void)imp->reevaluateHistory(true, nullptr);
        }
        (void)object->close();
    }
}

} // namespace kodb::history

using namespace kodb::history;

void KoDbImp3dSolid::deferHistoryEvaluation()
{
    if (history.isEmpty())
        return;
    attachReevaluationReactor();
    const KoDbObjectId id = publicObject()->objectId();
    // A solid with both a database and an id waits by id, which stays valid to test even if the
    // solid is erased before the read ends.
    if (KoDbDatabase* own = database(); own && !id.isNull()) {
        std::vector<KoDbObjectId>& ids = deferred()[own].ids;
        if (std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
        return;
    }
    // A solid not yet placed is filed under the working database, so it is that database's
    // completed read or clone that evaluates it.
    KoDbDatabase* working = workingDatabase();
    if (!working)
        return;
    std::vector<KoDbImp3dSolid*>& unplaced = deferred()[working].unplaced;
    if (std::find(unplaced.begin(), unplaced.end(), this) == unplaced.end())
        unplaced.push_back(this);
}

void KoDbImp3dSolid::deferHistoryRoundTrip(std::int32_t version)
{
    KoDbDatabase* working = workingDatabase();
    if (!working)
        return;
    // Set only when the solid will also be listed. A value of 0 or more marks sections still to be
    // read; processDeferredEvaluations swaps it back to -1, so they are read once. After two calls
    // the later version counts.
    historyRoundTripVersion = version;
    attachReevaluationReactor();
    std::vector<KoDbImp3dSolid*>& unplaced = deferred()[working].unplaced;
    if (std::find(unplaced.begin(), unplaced.end(), this) == unplaced.end())
        unplaced.push_back(this);
}

void KoDbImp3dSolid::forgetDeferredEvaluation()
{
    // The lists of every database are searched, since an unplaced solid was filed under whichever
    // database was the working one. Ids need no such care, as erased ones are skipped later.
    for (auto& [database, lists] : deferred())
        std::erase(lists.unplaced, this);
}

Tarn::ErrorStatus KoDbImp3dSolid::tidyHistoryBeforeEvaluation()
{
    if (history.isEmpty() || !database())
        return Tarn::eOk;
    KoDbShHistory* opened = nullptr;
    if (const Tarn::ErrorStatus status = openHistory(KoDb::kForWrite, opened, false); status != Tarn::eOk)
        return status;
    // Mappers given to the faces of the solid's body outside the history join it as nodes.
    if (!isNull() && kodb::modelerHasMaterialData(reinterpret_cast<ENTITY*>(solidBody())) != 0 &&
        !opened->hasMaterialMapper())
        (void)opened->addPostrioMappers(solidBody(), indexMap());
    // Asked while the history is open, acted on after closeHistory, because deleteHistory must not
    // run on a history still held open here.
    const bool singleBrep = impOf(opened)->isSingleBrepHistory();
    if (!singleBrep) {
        // Display changes on stored bodies go into those bodies, and those that later ones covered go.
        (void)opened->replaceDisplayNodesAfterBreps();
        (void)cleanupSubentDisplayHistory(*opened);
    }
    closeHistory(opened);
    if (singleBrep) {
        (void)setRecordHistory(false);
        deleteHistory();
    }
    return Tarn::eOk;
}
