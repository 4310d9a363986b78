#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>

#include "database/core/database_imp.h"
#include "database/objects/object_imp.h"
#include "database/objects/reactor_list.h"
#include "database/objects/xdata.h"
#include "database/undo/object_undo.h"
#include "database/undo/transaction_manager_imp.h"
#include "database/undo/undo_filer.h"
#include "foundation/basics/held_exception.h"

#include <atomic>
#include <iterator>
#include <memory>
#include <new>
#include <unordered_map>

KoDbImpObject::KoDbImpObject(KoDbObject* publicObject, std::uint16_t constructionFlags)
    : mPublic(publicObject), mFlags(static_cast<std::uint16_t>(constructionFlags | kNewObject | kFirstClosePending))
{
    if (constructionFlags & kIsEntity)
        takeWorkingBlock();
}

KoDbImpObject::~KoDbImpObject()
{
    if (mStub) {
        KoDbImpDatabase* database = databaseImp();
        if (!database || !database->isTearingDown())
            KODB_FATAL(u"an object that is still in a database was deleted");
    }
    if (isTransactionResident())
        if (KoDbImpTransactionManager* manager = kodb::undo::activeTransactionManager(databaseImp()))
            (void)manager->removeObject(mPublic);
    kodb::undo::forgetCachedFiler(*this);
    kodb::undo::abandonUndoFiler(*this);
    delete reactorList();
    clearItem(kItemTransientReactors);
    delete getKoZoVData();
    clearItem(kItemExtendedData);
    kodb::deletePendingFields(*this);
    deleteChangeInformation();
    freeBlock();
}

namespace {

// The entries that passes for a change of a reactor list alone put aside while a read places objects, by the stub
// of the reactor that the read has not reached yet.
struct Unplaced
{
    const KoDbImpDatabase* database;
    KoDbStub* notifier;
    void* entry;
    int index;
};
// Thread rule: each thread keeps its own. A read places its objects and makes the closes that put entries aside in
// the thread that runs it, and gives back what it put aside before it ends; another thread's read keeps another.
thread_local std::unordered_multimap<const KoDbStub*, Unplaced> tUnplaced;
// Thread rule: any thread, with no order between threads: the number of threads whose own entries put aside are not
// empty, so that placing an object in a thread that keeps none looks at nothing of its own. A thread counts itself
// in before its first entry and out after its last, so that it always sees itself.
std::atomic<int> gThreadsWithUnplaced{0};

void eraseUnplaced(std::unordered_multimap<const KoDbStub*, Unplaced>::iterator first,
                   std::unordered_multimap<const KoDbStub*, Unplaced>::iterator last)
{
    if (first == last)
        return;
    tUnplaced.erase(first, last);
    if (tUnplaced.empty())
        gThreadsWithUnplaced.fetch_sub(1, std::memory_order_relaxed);
}

void restoreUnplaced(const Unplaced& unplaced)
{
    KoDbObject* notifier = unplaced.notifier->forwarded()->residentObject();
    KoDbReactorList* list = notifier && notifier->imp() ? notifier->imp()->reactorList() : nullptr;
    if (!list)
        return;
    // Entries that came and went since may have moved it.
    int at = unplaced.index;
    if (at >= list->length() || list->at(at) != unplaced.entry)
        if (!list->entries().find(unplaced.entry, at))
            return;
    list->restorePlacedAt(at);
}

} // namespace

void KoDbImpObject::setSequenceEndId(KoDbObjectId)
{
    KODB_FATAL(u"a class without a sequence end was given one");
}

void KoDbImpObject::setSecondMarkerId(KoDbObjectId)
{
    KODB_FATAL(u"a class without marker entities was given one");
}

void KoDbImpObject::attachToStub(KoDbStub* stub, bool newObject)
{
    mStub = stub;
    stub->setTargetWord(reinterpret_cast<std::uint64_t>(mPublic));
    stub->setFlag(KoDbStub::kResident, true);
    if (newObject) {
        stub->setFlag(KoDbStub::kModified, true);
        stub->setFlag(KoDbStub::kTouched, true);
        stub->setFlag(KoDbStub::kFileCopyCurrent, false);
    }
    if (reactorList())
        stub->setFlag(KoDbStub::kHasTransientReactors, true);
    if (gThreadsWithUnplaced.load(std::memory_order_relaxed) != 0 && !tUnplaced.empty())
        kodb::reactorPlaced(stub);
}

void kodb::reactorPlaced(KoDbStub* stub)
{
    const auto [first, last] = tUnplaced.equal_range(stub);
    for (auto at = first; at != last; ++at)
        restoreUnplaced(at->second);
    eraseUnplaced(first, last);
}

void kodb::endPlacingObjects(const KoDbImpDatabase& database)
{
    for (auto at = tUnplaced.begin(); at != tUnplaced.end();) {
        if (at->second.database != &database) {
            ++at;
            continue;
        }
        restoreUnplaced(at->second);
        const auto next = std::next(at);
        eraseUnplaced(at, next);
        at = next;
    }
}

void KoDbImpObject::detachFromStub()
{
    if (!mStub)
        return;
    KoDbStub* stub = mStub->forwarded();
    stub->setTargetWord(0);
    stub->setFlag(KoDbStub::kResident, false);
    stub->setFlag(KoDbStub::kFileCopyCurrent, false);
    stub->setReaderCount(0);
    mStub = nullptr;
}

void KoDbImpObject::enableFirstWrite(int autoUndo, int recordModified, UndoCode code)
{
    if (!isWriteEnabled())
        KODB_FATAL(Tarn::eNotOpenForWrite);
    if (mStub) {
        KoDbStub* stub = mStub->forwarded();
        stub->setFlag(KoDbStub::kFileCopyCurrent, false);
        stub->setFlag(KoDbStub::kModified, true);
        stub->setFlag(KoDbStub::kTouched, true);
        if (!(mFlags & (kNewObject | kModified))) {
            // Both kinds of reactor hear of the change; an exception that one throws goes on to the host before
            // anything is changed or recorded, so that the next change is told again.
            kodb::HeldException held;
            if (reactorList())
                held.run([&] { notifyReactors(Event::kOpenedForModify); });
            KoDbImpDatabase* database = databaseImp();
            if (database && !database->inDeepClone())
                held.run([&] { database->notifyReactors(KoDbImpDatabase::DatabaseEvent::kOpenedForModify, mPublic); });
            held.passOn();
            mFlags |= kModified;
        }
    }
    if (recordModified)
        recordModification(autoUndo, code);
    mTransactionMarks |= kChangedSinceOpen;
}

void KoDbImpObject::recordModification(int autoUndo, UndoCode code)
{
    // An object outside a database has no undo to record into; many are made so and then given their values through
    // setters that write enable them one by one.
    if (mStub)
        (void)kodb::undo::recordItem(*this, autoUndo != 0, code);
}

KoDbReactorList& KoDbImpObject::madeReactorList()
{
    if (KoDbReactorList* list = reactorList())
        return *list;
    auto made = std::make_unique<KoDbReactorList>();
    setItem(kItemTransientReactors, reinterpret_cast<std::uint64_t>(made.get()));
    return *made.release();
}

void KoDbImpObject::addReactor(KoDbObjectReactor* reactor)
{
    if (mOpenState == 0)
        KODB_FATAL(u"a reactor was added to a closed object");
    if (!reactor)
        return;
    KoDbReactorList* list = reactorList();
    if (list && list->contains(reactor))
        return;
    if (!list)
        list = &madeReactorList();
    // The reactor takes its place first: a list that finds no room for it fails as the making of a list does,
    // with the object as it was, rather than leave the reactor unheard of without a word.
    if (!list->addAbsent(reactor))
        throw std::bad_alloc();
    if (mStub) {
        KoDbStub* stub = mStub->forwarded();
        stub->setFlag(KoDbStub::kHasTransientReactors, true);
        stub->setFlag(KoDbStub::kFileCopyCurrent, false);
    }
}

void KoDbImpObject::removeReactor(KoDbObjectReactor* reactor)
{
    if (mOpenState == 0)
        KODB_FATAL(u"a reactor was removed from a closed object");
    KoDbReactorList* list = reactorList();
    if (!list || !list->remove(reactor))
        return;
    if (mStub) {
        KoDbStub* stub = mStub->forwarded();
        stub->setFlag(KoDbStub::kFileCopyCurrent, false);
        bool transientLeft = false;
        for (void* entry : list->entries())
            transientLeft = transientLeft || !KoDbReactorList::isPersistent(entry);
        if (!transientLeft)
            stub->setFlag(KoDbStub::kHasTransientReactors, false);
    }
}

void KoDbImpObject::recordReactorStep(std::int16_t step, KoDbObjectId reactorId)
{
    KoDbZsfUndoFiler* filer = kodb::undo::recordItem(*this, false, kUndoModify);
    if (!filer)
        return;
    (void)filer->writeAddress(KoDbObject::desc());
    (void)filer->writeInt16(step);
    (void)filer->writeHardPointerId(reactorId);
}

void KoDbImpObject::addPersistentReactor(KoDbObjectId reactorId)
{
    if (reactorId.isNull() || reactorId == objectId())
        return;
    // A reactor is told by opening it: in a database, one whose database is gone, or of another database that may
    // go first, would be opened after its end. A clone running in either drawing hands its copies the source's
    // reactors, which it translates to their copies when it ends.
    const auto inClone = [](const KoDbDatabase* drawing) {
        const KoDbImpDatabase* imp = KoDbImpDatabase::of(drawing);
        return imp && imp->inDeepClone();
    };
    if (database() && (!reactorId.isValid() ||
                       (reactorId.database() != database() && !inClone(database()) && !inClone(reactorId.database()))))
        return;
    KoDbReactorList* const found = reactorList();
    void* entry = KoDbReactorList::persistentEntry(reactorId);
    if (found && found->contains(entry))
        return;
    // The entry's room is taken before the object is write-enabled or the add is recorded: a list that finds none
    // fails as addReactor does, with the object as it was and nothing recorded that undo would take back.
    if (!kodb::makeRoomForOneReactor(*this))
        throw std::bad_alloc();
    KoDbReactorList* list = reactorList();
    // A list made for the entry goes again when the entry is refused.
    const auto refuse = [&] {
        if (!found && reactorList() == list && list->length() == 0 && !list->walked()) {
            delete list;
            clearItem(kItemTransientReactors);
        }
    };
    const std::uint64_t changes = list->changes();
    const bool graphicsModified = hasFlag(kGraphicsModified);
    assertWriteEnabled(0, 0);
    // Only a reactor told of the write enabling can have changed the list since; then it is searched again.
    if (reactorList() != list || list->changes() != changes) {
        list = &madeReactorList();
        const bool present = list->contains(entry);
        if (present || !list->makeRoomForOne()) {
            setFlag(kGraphicsModified, graphicsModified);
            if (present)
                return;
            throw std::bad_alloc();
        }
    }
    // A record that finds no room leaves the entry out: undo knows nothing of it.
    try {
        recordReactorStep(kReactorStepRemove, reactorId);
    } catch (...) {
        setFlag(kGraphicsModified, graphicsModified);
        refuse();
        throw;
    }
    setFlag(kGraphicsModified, graphicsModified);
    list->addAbsent(entry);
}

Tarn::ErrorStatus KoDbImpObject::removePersistentReactor(KoDbObjectId reactorId)
{
    KoDbReactorList* list = reactorList();
    if (!list)
        return Tarn::eNullIterator;
    if (reactorId.isNull())
        return Tarn::eOk;
    if (isNotifying())
        return Tarn::eWasNotifying;
    const bool graphicsModified = hasFlag(kGraphicsModified);
    assertWriteEnabled(0, 0);
    // Only a reactor that was there is recorded: undoing the removal of one that was not would add it.
    void* entry = KoDbReactorList::persistentEntry(reactorId);
    if (list->contains(entry)) {
        recordReactorStep(kReactorStepAdd, reactorId);
        list->remove(entry);
    }
    setFlag(kGraphicsModified, graphicsModified);
    return Tarn::eOk;
}

bool KoDbImpObject::hasPersistentReactor(KoDbObjectId reactorId) const
{
    const KoDbReactorList* list = reactorList();
    return !reactorId.isNull() && list && list->contains(KoDbReactorList::persistentEntry(reactorId));
}

namespace {

// Transient reactors and objects that act as persistent reactors hear the same notifications by the same names.
template <class Reactor>
void tell(Reactor* reactor, KoDbImpObject::Event event, const KoDbObject* object)
{
    using Event = KoDbImpObject::Event;
    switch (event) {
    case Event::kCancelled: return reactor->cancelled(object);
    case Event::kGoodbye: return reactor->goodbye(object);
    case Event::kOpenedForModify: return reactor->openedForModify(object);
    case Event::kModified: return reactor->modified(object);
    case Event::kModifyUndone: return reactor->modifyUndone(object);
    case Event::kModifiedXData: return reactor->modifiedXData(object);
    case Event::kUnappended: return reactor->unappended(object);
    case Event::kReappended: return reactor->reappended(object);
    case Event::kErased: return reactor->erased(object, true);
    case Event::kUnerased: return reactor->erased(object, false);
    }
}

// Asked of a persistent reactor opened for a change of the reactor list alone: whether it hears nothing of such a
// change, remembered beside its entry, which the list's pass then passes over.
bool passesOverListChange(KoDbReactorList& list, const void* entry, const KoDbObject& reactor, KoDbObjectId notifier)
{
    const KoDbImpObject* imp = reactor.imp();
    const int at = list.cursor();
    if (!imp || at < 0 || at >= list.length() || list.at(at) != entry ||
        !imp->hearsNothingOfReactorListChange(notifier))
        return false;
    list.markUnheardOfListChangesAt(at);
    return true;
}

// The entry at the cursor of a pass for a change of the list alone named a stub without an object while the read
// places objects: it is passed over until the read places it.
void putAsideUnplaced(KoDbReactorList& list, const void* entry, const KoDbImpObject& notifier)
{
    const int at = list.cursor();
    KoDbStub* reactor = KoDbReactorList::persistentId(entry).stub();
    KoDbStub* own = notifier.objectId().stub();
    if (at < 0 || at >= list.length() || list.at(at) != entry || !reactor || reactor->isForwarding() || !own)
        return;
    const bool first = tUnplaced.empty();
    if (first)
        gThreadsWithUnplaced.fetch_add(1, std::memory_order_relaxed);
    try {
        tUnplaced.emplace(reactor, Unplaced{notifier.databaseImp(), own, const_cast<void*>(entry), at});
    } catch (const std::bad_alloc&) {
        if (first)
            gThreadsWithUnplaced.fetch_sub(1, std::memory_order_relaxed);
        return;
    }
    list.markUnplacedAt(at);
}

// A pass for a change of the reactor list alone goes straight to the next entry that hears of it; the cursor then
// stands where a pass over every entry would have come to it.
int atNextHearing(KoDbReactorList& list, bool alone)
{
    if (alone)
        list.setCursor(list.nextHearingListChangesFrom(list.cursor()));
    return list.cursor();
}

} // namespace

void KoDbImpObject::notifyReactors(Event event)
{
    KoDbReactorList* list = reactorList();
    if (!kodb::tellsAnyone(list))
        return;
    const bool marked = hasFurtherMark(kUnheardByPersistentReactors);
    const bool markedAlone = hasFurtherMark(kChangeOfReactorsAlone);
    const bool quiet = event != Event::kGoodbye && marked;
    const bool alone = event != Event::kGoodbye && markedAlone;
    // Unheard by persistent reactors, or a change of the reactor list alone that no persistent reactor left to
    // tell hears, and with no transient reactor, the pass would tell no one.
    if ((quiet || (alone && !list->hasPersistentHearingListChanges())) && !list->hasTransient())
        return;
    const bool wasNotifying = isNotifying();
    mOpenState |= kNotifyingReactors;
    KoDbImpDatabase* database = databaseImp();
    const bool validate = event == Event::kGoodbye || (database && database->validatesPersistentReactors());
    // What a reactor does with the object while it hears (close it again after a change of its own) is heard by
    // all as usual.
    setFurtherMark(kUnheardByPersistentReactors, false);
    setFurtherMark(kChangeOfReactorsAlone, false);
    // A reactor that changes the object again starts a notification of its own over the same list: the one
    // running here goes on from where it was, moved back for any entry removed before it meanwhile. A reactor's
    // exception waits until every reactor was told and the object's state is back.
    kodb::HeldException held;
    for (list->beginPass(); atNextHearing(*list, alone) < list->length(); list->setCursor(list->cursor() + 1)) {
        void* entry = list->at(list->cursor());
        if (!KoDbReactorList::isPersistent(entry)) {
            held.run([&] { tell(static_cast<KoDbObjectReactor*>(entry), event, mPublic); });
            continue;
        }
        if (quiet || (alone && list->unheardOfListChangesAt(list->cursor())))
            continue;
        const KoDbObjectId reactorId = KoDbReactorList::persistentId(entry);
        if (validate && (!reactorId.isValid() || reactorId.stub()->hasFlag(KoDbStub::kBeingFreed)))
            continue;
        KoDbObject* reactor = nullptr;
        const Tarn::ErrorStatus opened = kodbOpenKoDbObject(reactor, reactorId, KoDb::kForNotify, true);
        if (opened == Tarn::ePermanentlyErased) {
            // A reactor that no longer exists leaves the list without a change of this object, unless the
            // document keeps such ids. While a read places the objects of a file, one without an object may be
            // one that the read has not reached yet: it keeps its place.
            const KoDbGlobals* globals = database ? database->handleTable().globals() : nullptr;
            if (!(globals && globals->keepsErasedReactorIds()) && !(database && database->readsObjectsIn()))
                list->remove(entry);
            else if (alone && database && database->readsObjectsIn())
                putAsideUnplaced(*list, entry, *this);
            continue;
        }
        if (opened != Tarn::eOk)
            continue;
        if (alone && passesOverListChange(*list, entry, *reactor, objectId())) {
            held.run([&] { (void)reactor->close(); });
            continue;
        }
        held.run([&] { tell(reactor, event, mPublic); });
        held.run([&] { (void)reactor->close(); });
    }
    list->endPass();
    setFurtherMark(kUnheardByPersistentReactors, marked);
    setFurtherMark(kChangeOfReactorsAlone, markedAlone);
    if (!wasNotifying)
        mOpenState &= ~kNotifyingReactors;
    held.passOn();
}

void KoDbImpObject::notifyObjectClosed()
{
    KoDbReactorList* list = reactorList();
    if (!kodb::tellsAnyone(list))
        return;
    const KoDbObjectId id = objectId();
    const bool quiet = hasFurtherMark(kUnheardByPersistentReactors);
    const bool alone = hasFurtherMark(kChangeOfReactorsAlone);
    if ((quiet || (alone && !list->hasPersistentHearingListChanges())) && !list->hasTransient())
        return;
    setFurtherMark(kUnheardByPersistentReactors, false);
    setFurtherMark(kChangeOfReactorsAlone, false);
    // A reactor that changes the object again starts a notification of its own over the same list: the one
    // running here goes on from where it was, moved back for any entry removed before it meanwhile.
    kodb::HeldException held;
    for (list->beginPass(); atNextHearing(*list, alone) < list->length(); list->setCursor(list->cursor() + 1)) {
        void* entry = list->at(list->cursor());
        if (!KoDbReactorList::isPersistent(entry)) {
            held.run([&] { static_cast<KoDbObjectReactor*>(entry)->objectClosed(id); });
            continue;
        }
        if (quiet || (alone && list->unheardOfListChangesAt(list->cursor())))
            continue;
        KoDbObject* reactor = nullptr;
        const Tarn::ErrorStatus opened =
            kodbOpenKoDbObject(reactor, KoDbReactorList::persistentId(entry), KoDb::kForNotify, true);
        if (opened == Tarn::eOk) {
            if (!(alone && passesOverListChange(*list, entry, *reactor, objectId())))
                held.run([&] { reactor->objectClosed(id); });
            held.run([&] { (void)reactor->close(); });
        } else if (opened == Tarn::ePermanentlyErased && alone) {
            if (const KoDbImpDatabase* database = databaseImp(); database && database->readsObjectsIn())
                putAsideUnplaced(*list, entry, *this);
        }
    }
    list->endPass();
    setFurtherMark(kUnheardByPersistentReactors, quiet);
    setFurtherMark(kChangeOfReactorsAlone, alone);
    held.passOn();
}

kodb::UnheardByPersistentReactors::UnheardByPersistentReactors(KoDbObject& object) : mObject(object.imp())
{
    if (!mObject)
        return;
    mBefore = mObject->hasFurtherMark(KoDbImpObject::kUnheardByPersistentReactors);
    mObject->setFurtherMark(KoDbImpObject::kUnheardByPersistentReactors, true);
}

// Cleared here, not by the close: a close that does not end the open sends nothing, and the mark must not reach
// the close that does.
kodb::UnheardByPersistentReactors::~UnheardByPersistentReactors()
{
    if (mObject)
        mObject->setFurtherMark(KoDbImpObject::kUnheardByPersistentReactors, mBefore);
}

kodb::ChangeOfReactorsAlone::ChangeOfReactorsAlone(KoDbObject& object) : mObject(object.imp())
{
    if (!mObject)
        return;
    mBefore = mObject->hasFurtherMark(KoDbImpObject::kChangeOfReactorsAlone);
    mObject->setFurtherMark(KoDbImpObject::kChangeOfReactorsAlone, true);
}

kodb::ChangeOfReactorsAlone::~ChangeOfReactorsAlone()
{
    if (mObject)
        mObject->setFurtherMark(KoDbImpObject::kChangeOfReactorsAlone, mBefore);
}

bool kodb::makeRoomForOneReactor(KoDbImpObject& object) noexcept
{
    KoDbReactorList* const found = object.reactorList();
    KoDbReactorList* list = found;
    if (!list) {
        try {
            list = &object.madeReactorList();
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    if (list->makeRoomForOne())
        return true;
    if (!found) {
        delete list;
        object.clearItem(KoDbImpObject::kItemTransientReactors);
    }
    return false;
}

void kodb::addPersistentReactorUnheardOfListChanges(KoDbObject& object, KoDbObjectId reactorId, bool unheard)
{
    KoDbImpObject* imp = object.imp();
    if (!imp)
        return;
    imp->addPersistentReactor(reactorId);
    if (!unheard)
        return;
    // A new entry is the last; one that was there already keeps what the list knows of it.
    KoDbReactorList* list = imp->reactorList();
    const int last = list ? list->length() - 1 : -1;
    if (last >= 0 && list->at(last) == KoDbReactorList::persistentEntry(reactorId))
        list->markUnheardOfListChangesAt(last);
}

void KoDbImpObject::sayGoodbye()
{
    if (KoDbReactorList* list = reactorList()) {
        // The object's life ends whatever a reactor does: an exception thrown in goodbye cannot go on from there.
        try {
            notifyReactors(Event::kGoodbye);
        } catch (...) {
        }
        delete list;
        clearItem(kItemTransientReactors);
    }
    mFlags &= ~kNewObject;
}

void KoDbImpObject::cacheUndoFilerPtr(KoDbObject* object)
{
    if (object && object->imp())
        kodb::undo::cacheFilerOf(*object->imp());
}

void KoDbImpObject::clearUndoFilerPtrCache(KoDbStub* stub)
{
    kodb::undo::releaseCachedFiler(stub);
}

void KoDbImpObject::setKoZoVData(const KoZoVData& data)
{
    // The copy comes first: the data given may be the set that is replaced. The old set goes once the copy has
    // its place, which may find no room.
    auto copy = std::make_unique<KoZoVData>(data);
    KoZoVData* const old = getKoZoVData();
    setItem(kItemExtendedData, reinterpret_cast<std::uint64_t>(copy.get()));
    (void)copy.release();
    delete old;
    setFlag(kXDataModified, true);
}

KoZoVData& KoDbImpObject::madeKoZoVData(KoDbDatabase* database)
{
    if (KoZoVData* data = getKoZoVData())
        return *data;
    auto made = std::make_unique<KoZoVData>(database);
    setItem(kItemExtendedData, reinterpret_cast<std::uint64_t>(made.get()));
    return *made.release();
}

void KoDbImpObject::clearExtensionDictionary()
{
    mPublic->assertWriteEnabled();
    clearItem(kItemExtensionDictionary);
}
