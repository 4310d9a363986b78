// The composition manager: decomposition before a drawing is written, recomposition after it is read.

#include <kodb/operations/composition/composition_manager.h>

#include <kodb/blocks/records/block_services.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/foundation/basics/queue.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/objects/scales/annotation_scales.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/layers/layer_table.h>

#include "database/core/database_imp.h"
#include "database/core/dbmod_changes.h"
#include "database/objects/object_imp.h"
#include "database/undo/object_undo.h"
#include "operations/composition/class_filtered_reactor.h"
#include "operations/composition/inert_reads.h"
#include "operations/composition/manager_lifetime.h"
#include "operations/composition/recompose_record.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

KORX_NO_CONS_DEFINE_MEMBERS(KoDbCompositionReactor, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(KoDbCompositionManager, KoRxObject)

namespace {

using kodb::recompose::kRecomposeKey;
using kodb::recompose::kRecomposeMarker;

// Unlocks every locked layer of a database and locks them again when it ends.
class LayerUnlockGuard
{
public:
    explicit LayerUnlockGuard(KoDbDatabase& database) : mDatabase(database)
    {
        // A damaged drawing may name an object of another class as its layer table: then there is nothing to unlock.
        const KoDbObjectPointer<KoDbSymbolTable> table(database.layerTableId(), KoDb::kForRead);
        if (table.status() != Tarn::eOk)
            return;
        KoDbSymbolTableIterator* made = nullptr;
        if (table->newIterator(made) != Tarn::eOk || !made)
            return;
        const std::unique_ptr<KoDbSymbolTableIterator> iterator(made);
        try {
            for (; !iterator->done(); iterator->step()) {
                KoDbObjectId id;
                if (iterator->getRecordId(id) == Tarn::eOk)
                    toggle(id, false, true);
            }
        } catch (...) {
            // Out of memory midway: the layers unlocked so far are locked again before the failure goes on.
            relock();
            throw;
        }
    }
    ~LayerUnlockGuard()
    {
        try {
            relock();
        } catch (...) {
            // A destructor lets nothing out; the layers that could be locked again are.
        }
    }
    LayerUnlockGuard(const LayerUnlockGuard&) = delete;
    LayerUnlockGuard& operator=(const LayerUnlockGuard&) = delete;

private:
    void relock()
    {
        while (!mUnlocked.empty()) {
            const KoDbObjectId id = mUnlocked.back();
            mUnlocked.pop_back();
            toggle(id, true, false);
        }
    }

    void toggle(KoDbObjectId id, bool lock, bool remember)
    {
        bool change = false;
        {
            const KoDbObjectPointer<KoDbLayerTableRecord> layer(id, KoDb::kForRead);
            if (layer.status() != Tarn::eOk) {
                KoDbImpDatabase::of(&mDatabase)->countError();
                return;
            }
            change = layer->isLocked() != lock;
        }
        if (!change)
            return;
        // The room to remember the layer is made before it changes.
        if (remember)
            mUnlocked.reserve(mUnlocked.size() + 1);
        const KoDbObjectPointer<KoDbLayerTableRecord> layer(id, KoDb::kForWrite);
        if (layer.status() != Tarn::eOk) {
            KoDbImpDatabase::of(&mDatabase)->countError();
            return;
        }
        layer->setIsLocked(lock);
        if (remember)
            mUnlocked.push_back(id);
    }

    KoDbDatabase& mDatabase;
    std::vector<KoDbObjectId> mUnlocked;
};

// Decides which objects the object pass may leave unopened: those that rest, are of a class whose read open
// changes nothing, and whose class no reactor takes; and which reactors an opened object is offered to: those that
// take its class, since what a reactor of the library does with another class is look. Without a reactor of its own
// kind it leaves none out and offers every object to every reactor, since another reactor may act on any object.
// The answers for the last classes asked are kept for the pass.
class PassFilter
{
public:
    explicit PassFilter(const std::vector<KoDbCompositionReactor*>& reactors)
    {
        mActive = reactors.size() <= kMostFiltered;
        for (std::size_t at = 0; at < reactors.size() && mActive; ++at) {
            if (!reactors[at])
                continue;
            const auto* filtered = dynamic_cast<const kodb::ClassFilteredCompositionReactor*>(reactors[at]);
            if (!filtered)
                mActive = false;
            mReactors.emplace_back(at, filtered);
        }
    }

    bool leavesOut(KoDbObjectId id)
    {
        if (!mActive)
            return false;
        KoDbStub* stub = id.stub();
        KoDbStub* target = stub ? stub->forwarded() : nullptr;
        KoDbObject* object = target ? target->residentObject() : nullptr;
        if (!object || !object->imp()->readableInPlace())
            return false;
        // Most objects are of the class of the one before: the answer kept for it stands in line (no class at all
        // finds the first answer, which leaves nothing out).
        KoRxClass* objectClass = object->isA();
        if (objectClass == mLast.objectClass)
            return mLast.leftOut;
        return answerFor(objectClass).leftOut;
    }

    /// The reactors that are offered an object of the class, one bit for each place of the pass's list (see
    /// offers).
    std::uint32_t takers(KoRxClass* objectClass)
    {
        if (!mActive || !objectClass)
            return ~std::uint32_t{0};
        return objectClass == mLast.objectClass ? mLast.takers : answerFor(objectClass).takers;
    }
    /// Whether the reactor at this place of the pass's list is among the takers.
    static bool offers(std::uint32_t takers, std::size_t at) { return at >= kMostFiltered || (takers >> at & 1U) != 0; }

private:
    // A mask of reactors holds one bit for each place of the list.
    static constexpr std::size_t kMostFiltered = 32;

    struct ClassAnswer
    {
        const KoRxClass* objectClass = nullptr;
        bool leftOut = false;
        std::uint32_t takers = 0;
    };

    [[gnu::noinline]] const ClassAnswer& answerFor(KoRxClass* objectClass)
    {
        if (mLast.objectClass == objectClass && objectClass)
            return mLast;
        // The pass takes turns among a handful of classes: each of the last few keeps its answer.
        for (const ClassAnswer& known : mKnown)
            if (known.objectClass == objectClass && objectClass) {
                mLast = known;
                return mLast;
            }
        ClassAnswer answer{objectClass, false, 0};
        for (const auto& [at, reactor] : mReactors)
            if (reactor->decomposesClass(objectClass))
                answer.takers |= 1U << at;
        answer.leftOut = answer.takers == 0 && kodb::readOpenIsInert(objectClass);
        mKnown[mNext] = answer;
        mNext = (mNext + 1) % mKnown.size();
        mLast = answer;
        return mLast;
    }

    std::vector<std::pair<std::size_t, const kodb::ClassFilteredCompositionReactor*>> mReactors;
    bool mActive = true;
    ClassAnswer mLast;
    std::array<ClassAnswer, 8> mKnown{};
    std::size_t mNext = 0;
};

// Thread rule for this file: the set of databases being decomposed is changed under its lock, as two threads may
// each write their own drawing; the walk of the handle table is each thread's own, and the passes of two threads go
// one after the other under the manager's pass lock. The managers and the host's
// handler are made as the library starts (it registers its reactors), installed by the host, and ended at
// shut-down, while no other thread uses the library.
std::mutex& decomposingLock()
{
    static std::mutex lock;
    return lock;
}

// The databases whose outermost writer has decomposed them.
std::unordered_set<const KoDbDatabase*>& decomposing()
{
    static std::unordered_set<const KoDbDatabase*> databases;
    return databases;
}

// Where the decomposition of an outermost writer's bracket puts its walk of the handle table, for the writer.
thread_local std::vector<KoDbStub*>* tHandleWalk = nullptr;
// The table's count of additions when that walk was taken.
thread_local std::uint64_t tWalkAdditions = 0;

} // namespace

// The set

class KoDbImpRecompositionSet
{
public:
    std::vector<KoDbObjectId> ids;
};

KoDbRecompositionSet::KoDbRecompositionSet() : mImp(new KoDbImpRecompositionSet) {}

KoDbRecompositionSet::~KoDbRecompositionSet()
{
    delete mImp;
}

bool KoDbRecompositionSet::has(const KoDbObjectId& id) const
{
    return std::find(mImp->ids.begin(), mImp->ids.end(), id) != mImp->ids.end();
}

Tarn::ErrorStatus KoDbRecompositionSet::add(const KoDbObjectId& id)
{
    mImp->ids.push_back(id);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbRecompositionSet::remove(const KoDbObjectId& id)
{
    const auto found = std::find(mImp->ids.begin(), mImp->ids.end(), id);
    if (found != mImp->ids.end())
        mImp->ids.erase(found);
    return Tarn::eOk;
}

// The reactor interface: every step does nothing by default.

Tarn::ErrorStatus KoDbCompositionReactor::beginDecompose(KoDbDatabase*, KoDbRecompositionSet&, KoArray<KoDbObjectId>&)
{
    return Tarn::eOk;
}
Tarn::ErrorStatus KoDbCompositionReactor::endDecompose(KoDbDatabase*, KoDbRecompositionSet&, KoArray<KoDbObjectId>&)
{
    return Tarn::eOk;
}
Tarn::ErrorStatus KoDbCompositionReactor::decomposeObject(KoDbDatabase*, KoDbObject*, KoDbRecompositionSet&,
                                                          KoArray<KoDbObjectId>&)
{
    return Tarn::eOk;
}
Tarn::ErrorStatus KoDbCompositionReactor::beginRecompose(KoDbDatabase*, KoDbRecompositionSet&)
{
    return Tarn::eOk;
}
Tarn::ErrorStatus KoDbCompositionReactor::endRecompose(KoDbDatabase*, KoDbRecompositionSet&)
{
    return Tarn::eOk;
}
Tarn::ErrorStatus KoDbCompositionReactor::recomposeObject(KoDbDatabase*, KoDbObject*, KoDbRecompositionSet&)
{
    return Tarn::eOk;
}

// The manager

class KoDbImpCompositionManager
{
public:
    std::vector<KoDbCompositionReactor*> reactors;
    // The set, the pending list and the reactors' own state serve one pass at a time: a pass, and the refresh
    // that follows it, hold this lock. A pass may start another on its own thread (a reactor that saves or reads).
    std::recursive_mutex pass;
    KoDbRecompositionSet set;
    KoArray<KoDbObjectId> pending{0, 8};

    Tarn::ErrorStatus writeRecord(KoDbDatabase& database);
    void readRecord(KoDbDatabase& database);
};

Tarn::ErrorStatus KoDbImpCompositionManager::writeRecord(KoDbDatabase& database)
{
    resbuf* chain = koutBuildList(kodb::recompose::kMarkerCode, kRecomposeMarker, RTNONE);
    resbuf* last = chain;
    for (const KoDbObjectId id : set.imp()->ids) {
        resbuf* item = koutNewRb(kodb::recompose::kObjectIdCode);
        (void)kodbGetKdsName(item->resval.rlname, id);
        last->rbnext = item;
        last = item;
    }
    KoDbDictionary* dictionary = nullptr;
    if (kodbOpenKoDbObject(dictionary, database.namedObjectsDictionaryId(), KoDb::kForWrite) != Tarn::eOk) {
        koutRelRb(chain);
        return Tarn::eOk;
    }
    Tarn::ErrorStatus status = Tarn::eOk;
    KoDbObjectId present;
    if (dictionary->getAt(kRecomposeKey, present) == Tarn::eOk) {
        KoDbXrecord* entry = nullptr;
        if (kodbOpenKoDbObject(entry, present, KoDb::kForWrite) == Tarn::eOk) {
            status = entry->setFromRbChain(*chain, &database);
            (void)entry->close();
            (void)dictionary->close();
            koutRelRb(chain);
            return status;
        }
        // An entry of another class under the key gives way to the record.
        (void)dictionary->remove(kRecomposeKey);
    }
    auto* record = new KoDbXrecord;
    KoDbObjectId added;
    status = dictionary->setAt(kRecomposeKey, record, added);
    if (status == Tarn::eOk) {
        status = record->setFromRbChain(*chain, &database);
        (void)record->close();
    } else {
        delete record;
    }
    (void)dictionary->close();
    koutRelRb(chain);
    return status;
}

std::vector<KoDbObjectId> kodb::recompose::recordedIds(KoDbDatabase& database)
{
    std::vector<KoDbObjectId> ids;
    KoDbDictionary* named = nullptr;
    if (kodbOpenKoDbObject(named, database.namedObjectsDictionaryId(), KoDb::kForRead) != Tarn::eOk)
        return ids;
    KoDbObjectId recordId;
    const bool found = named->getAt(kRecomposeKey, recordId) == Tarn::eOk;
    (void)named->close();
    KoDbXrecord* record = nullptr;
    if (!found || kodbOpenKoDbObject(record, recordId, KoDb::kForRead) != Tarn::eOk)
        return ids;
    resbuf* chain = nullptr;
    (void)record->rbChain(&chain, &database);
    (void)record->close();
    if (chain && static_cast<std::int16_t>(chain->resval.rlong) == kRecomposeMarker)
        for (const resbuf* item = chain->rbnext; item; item = item->rbnext) {
            if (item->restype != kodb::recompose::kObjectIdCode)
                continue;
            KoDbObjectId id;
            if (kodbGetObjectId(id, item->resval.rlname) == Tarn::eOk && !id.isNull() &&
                std::find(ids.begin(), ids.end(), id) == ids.end())
                ids.push_back(id);
        }
    koutRelRb(chain);
    return ids;
}

void KoDbImpCompositionManager::readRecord(KoDbDatabase& database)
{
    set.imp()->ids.clear();
    for (const KoDbObjectId id : kodb::recompose::recordedIds(database))
        (void)set.add(id);
}

KoDbCompositionManager::KoDbCompositionManager() : mImp(new KoDbImpCompositionManager) {}

KoDbCompositionManager::~KoDbCompositionManager()
{
    delete mImp;
}

Tarn::ErrorStatus KoDbCompositionManager::registerReactor(KoDbCompositionReactor* reactor)
{
    if (!reactor)
        return Tarn::eInvalidInput;
    if (std::find(mImp->reactors.begin(), mImp->reactors.end(), reactor) != mImp->reactors.end())
        return Tarn::eAlreadyActive;
    mImp->reactors.push_back(reactor);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbCompositionManager::unregisterReactor(KoDbCompositionReactor* reactor)
{
    if (!reactor)
        return Tarn::eInvalidInput;
    const auto found = std::find(mImp->reactors.begin(), mImp->reactors.end(), reactor);
    if (found == mImp->reactors.end())
        return Tarn::eAlreadyInactive;
    mImp->reactors.erase(found);
    return Tarn::eOk;
}

std::int32_t KoDbCompositionManager::graphicsPendingRefresh() const
{
    const std::lock_guard hold(mImp->pass);
    return mImp->pending.length() > 0 ? 1 : 0;
}

void KoDbCompositionManager::clearGraphicsPendingRefresh()
{
    const std::lock_guard hold(mImp->pass);
    mImp->pending.setLogicalLength(0);
}

Tarn::ErrorStatus KoDbCompositionManager::refreshDecomposedGraphics()
{
    const std::lock_guard hold(mImp->pass);
    for (int index = 0; index < mImp->pending.length(); ++index)
        (void)kodbQueueForRegen(&mImp->pending[index], 1);
    return Tarn::eOk;
}

namespace {

// The associative networks of the block definitions go before the drawing is decomposed; a block table that
// cannot be opened keeps them. The table is closed and the iterator freed however the walk ends, memory running
// out among them.
void removeBlockNetworks(KoDbDatabase* database)
{
    const KoDbObjectPointer<KoDbBlockTable> table(database->blockTableId(), KoDb::kForRead);
    if (table.status() != Tarn::eOk)
        return;
    KoDbBlockTableIterator* made = nullptr;
    if (table->newIterator(made) != Tarn::eOk || !made)
        return;
    const std::unique_ptr<KoDbBlockTableIterator> iterator(made);
    for (; !iterator->done(); iterator->step()) {
        KoDbObjectId recordId;
        if (iterator->getRecordId(recordId) == Tarn::eOk)
            (void)kodbRemoveAssocNetworksFromBlock(recordId);
    }
}

} // namespace

Tarn::ErrorStatus KoDbCompositionManager::decompose(KoDbDatabase* database)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
    if (!imp)
        return Tarn::eInvalidInput;
    removeBlockNetworks(database);
    const std::lock_guard hold(mImp->pass);
    KoDbDisableAnnoAutoScale autoScale;
    mImp->set.imp()->ids.clear();
    mImp->pending.setLogicalLength(0);
    // Reactors may register or leave while they work: each step walks a copy. Without any, nothing would change,
    // and a save need not open every object to learn it.
    const std::vector<KoDbCompositionReactor*> reactors = mImp->reactors;
    if (std::none_of(reactors.begin(), reactors.end(), [](const KoDbCompositionReactor* r) { return r != nullptr; }))
        return Tarn::eOk;
    for (KoDbCompositionReactor* reactor : reactors)
        if (reactor)
            if (const Tarn::ErrorStatus status = reactor->beginDecompose(database, mImp->set, mImp->pending);
                status != Tarn::eOk)
                return status;
    {
        LayerUnlockGuard unlocked(*database);
        // Objects the reactors make during the pass lie beyond the last stub found first and are not offered.
        std::vector<KoDbObjectId> ids;
        KoDbHandleTable& table = imp->handleTable();
        ids.reserve(table.stubCount());
        const auto consider = [&](KoDbStub* stub) {
            const KoDbStub* target = stub->forwarded();
            if (!target || stub->isErased() || stub->hasFlag(KoDbStub::kUnappended) ||
                target->hasFlag(KoDbStub::kUnappended) || !target->residentObject())
                return;
            ids.emplace_back(stub);
        };
        KoDbHandleTableIterator iterator(table);
        if (std::vector<KoDbStub*>* walk = tHandleWalk) {
            // A writer wants every stub; those left on disk are passed over here as below.
            walk->clear();
            walk->reserve(table.stubCount());
            for (iterator.start(); !iterator.done(); iterator.step())
                walk->push_back(iterator.stub());
            tWalkAdditions = table.additions();
            for (KoDbStub* stub : *walk)
                if (!stub->hasFlag(KoDbStub::kLeftOnDisk))
                    consider(stub);
        } else {
            for (iterator.start(true); !iterator.done(); iterator.step(true))
                consider(iterator.stub());
        }
        // An object that no reactor would touch and that an open would leave as it is need not be opened to learn it,
        // nor is an opened object offered to the reactors that do not take its class.
        PassFilter filter(reactors);
        for (const KoDbObjectId id : ids) {
            if (filter.leavesOut(id))
                continue;
            const KoDbObjectPointer<KoDbObject> object(id, KoDb::kForRead);
            if (object.status() != Tarn::eOk)
                continue;
            const std::uint32_t takers = filter.takers(object->isA());
            for (std::size_t at = 0; at < reactors.size(); ++at)
                if (reactors[at] && PassFilter::offers(takers, at))
                    (void)reactors[at]->decomposeObject(database, object, mImp->set, mImp->pending);
        }
    }
    for (KoDbCompositionReactor* reactor : reactors)
        if (reactor)
            if (const Tarn::ErrorStatus status = reactor->endDecompose(database, mImp->set, mImp->pending);
                status != Tarn::eOk)
                return status;
    if (mImp->set.imp()->ids.empty())
        return Tarn::eOk;
    return mImp->writeRecord(*database);
}

Tarn::ErrorStatus KoDbCompositionManager::recompose(KoDbDatabase* database)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
    if (!imp)
        return Tarn::eInvalidInput;
    // Each object is recomposed in a transaction of its own. While the drawing's transaction is taken down none can
    // start, and the pass is refused before a reactor changes anything, rather than run in the transaction that is
    // going.
    if (kodb::undo::refusesTransactions(imp))
        return Tarn::eInProcessOfCommitting;
    const std::lock_guard hold(mImp->pass);
    KoDbDisableAnnoAutoScale autoScale;
    imp->setRecomposing(true);
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    const bool borrowsWorkingDatabase = host && !host->workingDatabase();
    if (borrowsWorkingDatabase)
        host->setWorkingDatabase(database);
    struct Finish
    {
        KoDbImpDatabase* imp;
        KoDbHostApplicationServices* host;
        bool borrowed;
        ~Finish()
        {
            if (borrowed)
                host->setWorkingDatabase(nullptr);
            imp->setRecomposing(false);
        }
    } finish{imp, host, borrowsWorkingDatabase};

    mImp->readRecord(*database);
    std::vector<KoDbCompositionReactor*> reactors = mImp->reactors;
    std::reverse(reactors.begin(), reactors.end());
    for (KoDbCompositionReactor* reactor : reactors)
        if (reactor)
            if (const Tarn::ErrorStatus status = reactor->beginRecompose(database, mImp->set); status != Tarn::eOk)
                return status;
    {
        LayerUnlockGuard unlocked(*database);
        KoDbTransactionManager* transactions = database->transactionManager();
        std::vector<KoDbObjectId>& ids = mImp->set.imp()->ids;
        // A reactor may add to the set: the count is read again at each step.
        for (std::size_t at = 0; at < ids.size(); ++at) {
            const KoDbObjectId id = ids[at];
            if (id.isNull() || !transactions)
                continue;
            if (!transactions->startTransaction())
                return Tarn::eInProcessOfCommitting;
            KoDbObject* object = nullptr;
            if (transactions->getObject(object, id, KoDb::kForRead) == Tarn::eOk)
                for (KoDbCompositionReactor* reactor : reactors)
                    if (reactor)
                        if (const Tarn::ErrorStatus status = reactor->recomposeObject(database, object, mImp->set);
                            status != Tarn::eOk) {
                            (void)transactions->abortTransaction();
                            return status;
                        }
            (void)transactions->endTransaction();
        }
    }
    for (KoDbCompositionReactor* reactor : reactors)
        if (reactor)
            if (const Tarn::ErrorStatus status = reactor->endRecompose(database, mImp->set); status != Tarn::eOk)
                return status;
    return Tarn::eOk;
}

namespace {
// Held by pointer: the library's teardown runs after the destructors of function statics may have run.
KoDbCompositionManager* gCompositionManager = nullptr;
} // namespace

KoDbCompositionManager* kodbCompositionManager()
{
    if (!gCompositionManager)
        gCompositionManager = new KoDbCompositionManager;
    return gCompositionManager;
}

void kodb::releaseCompositionManager()
{
    delete gCompositionManager;
    gCompositionManager = nullptr;
}

// The preparation for older formats

class KoDbImpDecompositionManager
{
public:
    std::vector<KoDbDecompositionReactor*> reactors;
};

KoDbDecompositionReactor::~KoDbDecompositionReactor() = default;
void KoDbDecompositionReactor::beginDecomposition(KoDbDatabase*, std::int32_t, void*, void*) {}
void KoDbDecompositionReactor::decompositionStep(KoDbDatabase*) {}
void KoDbDecompositionReactor::endDecomposition() {}

KoDbDecompositionManager::KoDbDecompositionManager() : mImp(new KoDbImpDecompositionManager) {}

KoDbDecompositionManager::~KoDbDecompositionManager()
{
    delete mImp;
}

std::int32_t KoDbDecompositionManager::addReactor(KoDbDecompositionReactor* reactor)
{
    mImp->reactors.push_back(reactor);
    return static_cast<std::int32_t>(mImp->reactors.size() - 1);
}

bool KoDbDecompositionManager::removeReactor(KoDbDecompositionReactor* reactor)
{
    const auto found = std::find(mImp->reactors.begin(), mImp->reactors.end(), reactor);
    if (found == mImp->reactors.end())
        return false;
    mImp->reactors.erase(found);
    return true;
}

void KoDbDecompositionManager::beginDecomposition(KoDbDatabase* database, std::int32_t version, void* binaryTarget,
                                                  void* exchangeFiler)
{
    for (KoDbDecompositionReactor* reactor : mImp->reactors)
        if (reactor)
            reactor->beginDecomposition(database, version, binaryTarget, exchangeFiler);
}

void KoDbDecompositionManager::endDecomposition()
{
    // A handler may take itself off the list when it is told.
    const std::vector<KoDbDecompositionReactor*> reactors = mImp->reactors;
    for (KoDbDecompositionReactor* reactor : reactors)
        if (reactor)
            reactor->endDecomposition();
}

KoDbDecompositionManager* kodbGetDecompositionManager()
{
    static KoDbDecompositionManager manager;
    return &manager;
}

// The host's handler

namespace {
KoDbAnnoScaleCompositionHandler* gAnnoScaleHandler = nullptr;
}

KoDbAnnoScaleCompositionHandler::~KoDbAnnoScaleCompositionHandler() = default;

void kodbRegisterAnnoScaleCompositionHandler(KoDbAnnoScaleCompositionHandler* handler)
{
    gAnnoScaleHandler = handler;
}

KoDbAnnoScaleCompositionHandler* kodbAnnoScaleCompositionHandler()
{
    return gAnnoScaleHandler;
}

// The writers' bracket

KoDbDecompositionBracket::KoDbDecompositionBracket(KoDbDatabase& database, bool keepHandleWalk) : mDatabase(database)
{
    {
        const std::lock_guard<std::mutex> hold(decomposingLock());
        if (!decomposing().insert(&database).second)
            return;
    }
    mOwner = true;
    KoDbTransactionManager* transactions = database.transactionManager();
    mTransaction = transactions && transactions->startTransaction() != nullptr;
    if (!mTransaction) {
        // While the drawing's transaction is taken down none can start: the drawing is written undecomposed, as
        // after a failed decomposition, and the status says why.
        if (transactions)
            mStatus = Tarn::eInProcessOfCommitting;
        return;
    }
    // What the decomposition makes the host mark as modified is taken back; another thread's marks stay.
    kodb::DbmodChanges marks(&database);
    tHandleWalk = keepHandleWalk ? &mHandleWalk : nullptr;
    try {
        mStatus = kodbCompositionManager()->decompose(&database);
    } catch (...) {
        // A decomposition that runs out of memory half-way is taken back as a failed one is, and the failure goes
        // on: a bracket that is never made leaves no transaction open, no walk pointing at it and no mark that the
        // drawing is decomposing, which would keep every later write of it from being decomposed.
        tHandleWalk = nullptr;
        try {
            (void)transactions->abortTransaction();
        } catch (...) {
        }
        marks.takeBack();
        const std::lock_guard<std::mutex> hold(decomposingLock());
        decomposing().erase(&database);
        throw;
    }
    tHandleWalk = nullptr;
    mWalkAdditions = tWalkAdditions;
    if (mStatus == Tarn::eOk) {
        mDecomposed = true;
    } else {
        // A decomposition that failed half-way is taken back: the drawing is written as it is in memory.
        (void)transactions->abortTransaction();
        mTransaction = transactions->startTransaction() != nullptr;
    }
    marks.takeBack();
}

std::vector<KoDbStub*> KoDbDecompositionBracket::takeHandleWalk(std::uint64_t& additions)
{
    std::vector<KoDbStub*> walk = std::move(mHandleWalk);
    mHandleWalk.clear();
    additions = mWalkAdditions;
    return walk;
}

KoDbDecompositionBracket::~KoDbDecompositionBracket()
{
    if (!mOwner)
        return;
    {
        const std::lock_guard<std::mutex> hold(decomposingLock());
        decomposing().erase(&mDatabase);
    }
    if (mTransaction) {
        kodb::DbmodChanges marks(&mDatabase);
        // A destructor lets nothing out: what the abort throws, a listener's exception or a failed allocation,
        // stays here, above all while the save's own failure passes through.
        try {
            (void)mDatabase.transactionManager()->abortTransaction();
        } catch (...) {
        }
        marks.takeBack();
    }
    if (mDecomposed) {
        try {
            (void)kodbCompositionManager()->refreshDecomposedGraphics();
        } catch (...) {
        }
    }
}
