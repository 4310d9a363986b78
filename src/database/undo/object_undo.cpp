// Recording the changes of one object into its undo filer, writing them to the undo file as one record when the
// object closes, and playing such a record back: from the last item to the first.

#include <kodb/database/core/database.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/graphics/interface/drawable.h>
#include <kodb/graphics/interface/graphics_model.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_system.h>
#include <kodb/runtime/host/host_services.h>

#include "database/core/database_imp.h"
#include "database/objects/object_imp.h"
#include "database/undo/messages.h"
#include "database/undo/object_undo.h"
#include "database/undo/transaction_manager_imp.h"
#include "database/undo/undo_controller_imp.h"
#include "database/undo/undo_file.h"
#include "database/undo/undo_filer.h"
#include "runtime/host/fatal.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <typeinfo>
#include <utility>

namespace {

constexpr std::uint8_t kRecordSeparator = KoDbImpUndoController::kObjectRecordSeparator;

/// Every bit of an object's open state: cleared together, the object is closed.
constexpr std::uint8_t kEveryOpenState = 0xFF;

/// At most this many filers are kept for reuse by each thread, so that recording a change allocates nothing in the
/// usual case.
constexpr std::size_t kPoolSize = 4;

// Thread rule for the pool: each thread keeps the filers it gave back and takes from them alone, so that two threads
// that record changes in two drawings share no filer and take no lock for one. A filer that one thread took and
// another gives back joins the pool of the thread that gives it back. The filers a thread keeps go when it ends.
//
// Thread rule for the cache below: the process's, shared by every drawing, so two threads that record changes in two
// drawings take turns under its lock. It parks the filer of one object between its opens, and a thread that finds it
// held for another object records without it. The parked object's stub may also be read without the lock, to learn
// that the cache is not this object's: only the thread at work on an object's drawing parks or frees that object, so
// no other thread can make the cache that object's between the read and what follows it. The cache is changed under
// the lock only.

/// What playback sets aside before it reads an object's whole state, for a second read when the first finds no
/// memory: room for the entries and reactors of a large dictionary.
constexpr std::size_t kReadReserveBytes = 64 * 1024;

/// What a thread keeps between the changes it records and plays back: the filers it gave back, the spare filer that
/// only the record of a creation takes (see readyCreationRecord), and the reserve of its playbacks (see
/// applyWholeState). Plain data, so that a thread reaches it without the guard that a value with
/// a destructor of its own costs at every use; what it holds goes when the thread ends, through ThreadKeepRelease,
/// which the first filer kept or reserve taken sets up.
struct ThreadKeep
{
    enum Release : std::uint8_t { kNotSetUp, kSetUp, kDone };

    KoDbZsfUndoFiler* kept[kPoolSize];
    std::size_t count;
    KoDbZsfUndoFiler* spare;
    /// The spare went into the pool for a creation's record: the first filer back there takes its place.
    bool spareLent;
    std::uint8_t* reserve;
    Release release;
};

thread_local ThreadKeep tKeep{};

/// Gives back what the calling thread keeps.
void releaseThreadKeep() noexcept
{
    ThreadKeep& keep = tKeep;
    while (keep.count > 0) {
        --keep.count;
        delete std::exchange(keep.kept[keep.count], nullptr);
    }
    delete std::exchange(keep.spare, nullptr);
    delete[] std::exchange(keep.reserve, nullptr);
}

struct ThreadKeepRelease
{
    ThreadKeepRelease() = default;
    ThreadKeepRelease(const ThreadKeepRelease&) = delete;
    ThreadKeepRelease& operator=(const ThreadKeepRelease&) = delete;
    ~ThreadKeepRelease()
    {
        releaseThreadKeep();
        // What the thread's end does after this keeps nothing more.
        tKeep.release = ThreadKeep::kDone;
    }
};

/// Whether the thread may keep something: its release is set up at the first, and once it has run, nothing is kept.
bool mayKeep(ThreadKeep& keep)
{
    if (keep.release == ThreadKeep::kNotSetUp) {
        static thread_local ThreadKeepRelease release;
        (void)release;
        keep.release = ThreadKeep::kSetUp;
    }
    return keep.release == ThreadKeep::kSetUp;
}

KoDbZsfUndoFiler* takeFiler(std::uint16_t code)
{
    ThreadKeep& keep = tKeep;
    if (keep.count == 0)
        return new KoDbZsfUndoFiler(code);
    KoDbZsfUndoFiler* filer = std::exchange(keep.kept[--keep.count], nullptr);
    filer->clearForReuse(code);
    return filer;
}

// The first filer a thread keeps, and every filer given back while the pool is full or the thread ends.
[[gnu::noinline]] void giveBackSlowly(KoDbZsfUndoFiler* filer)
{
    ThreadKeep& keep = tKeep;
    if (filer && keep.count < kPoolSize && mayKeep(keep)) {
        keep.kept[keep.count++] = filer;
        return;
    }
    delete filer;
}

// A pooled filer is cleared when it is taken again.
void giveBack(KoDbZsfUndoFiler* filer)
{
    ThreadKeep& keep = tKeep;
    if (filer && keep.count < kPoolSize && keep.release == ThreadKeep::kSetUp) {
        keep.kept[keep.count++] = filer;
        return;
    }
    giveBackSlowly(filer);
}

struct CachedFiler
{
    std::atomic<KoDbStub*> stub{nullptr};
    KoDbZsfUndoFiler* filer = nullptr; ///< parked between the object's opens
};

std::mutex& cacheLock()
{
    static std::mutex lock;
    return lock;
}

// Every change holds cacheLock, and so does every read of the filer.
CachedFiler& cache()
{
    static CachedFiler cached;
    return cached;
}

// Whether the cache is kept for this stub, read without the lock (see the thread rule above). False for a null stub.
bool parkedFor(const KoDbStub* stub)
{
    return stub && cache().stub.load(std::memory_order_acquire) == stub;
}

// Empties the cache; the caller holds cacheLock. Answers the filer that was parked, if any.
KoDbZsfUndoFiler* emptyCache(CachedFiler& cached)
{
    cached.stub.store(nullptr, std::memory_order_release);
    return std::exchange(cached.filer, nullptr);
}

// The filer parked for the object's stub, taken out of the cache; null when none is.
KoDbZsfUndoFiler* takeCachedFiler(const KoDbStub* stub)
{
    if (!parkedFor(stub))
        return nullptr;
    const std::lock_guard<std::mutex> hold(cacheLock());
    CachedFiler& cached = cache();
    if (!cached.filer || cached.stub.load(std::memory_order_relaxed) != stub)
        return nullptr;
    return std::exchange(cached.filer, nullptr);
}

// Takes the object's filer from it and gives it back to the pool.
void letFilerGo(KoDbImpObject& object, KoDbZsfUndoFiler* filer, KoDbImpDatabase* database)
{
    // A drawing seldom holds a swap of ids: with none, there is nothing to look up.
    if (database && !database->idSwaps().empty())
        database->removeIdSwapsOf(filer);
    object.clearItem(KoDbImpObject::kItemUndoFiler);
    giveBack(filer);
}

void detachFiler(KoDbImpObject& object, KoDbImpDatabase* database)
{
    if (KoDbZsfUndoFiler* filer = object.undoFiler())
        letFilerGo(object, filer, database);
}

void clearUndoMarks(KoDbImpObject& object)
{
    object.setFlag(KoDbImpObject::kWholeStateRecorded, false);
    object.setFlag(KoDbImpObject::kPartialUndoRecorded, false);
}

/// Puts the object into the open-for-undo state for a playback; false when it is open elsewhere.
bool openForUndo(KoDbImpObject& object)
{
    if (object.openState() != 0 && !object.isTransactionResident())
        return false;
    object.setOpenStateBits(KoDbImpObject::kOpenForUndo, true);
    return true;
}

/// Whether a record's items would put another object on the stub or delete this one.
bool replacesObject(KoDbZsfUndoFiler& filer)
{
    std::int32_t offset = -1;
    if (filer.readLastItemOffset(offset) != Tarn::eOk)
        return true;
    while (offset >= 0) {
        std::int32_t previous = -1;
        std::uint16_t code = 0;
        KoRxClass* recorded = nullptr;
        if (filer.readItemHead(offset, previous, code, recorded) != Tarn::eOk)
            return true;
        // A redo's deletion of an object that undo made again is a partial item; the others are whole states.
        const bool partial = (code & KoDbZsfUndoFiler::kPartialItem) != 0;
        code = static_cast<std::uint16_t>(code & ~KoDbZsfUndoFiler::kPartialItem);
        if (code == KoDbImpObject::kUndoRedoCreation ||
            (!partial && (code == KoDbImpObject::kUndoHandOver || code == KoDbImpObject::kUndoReplaced ||
                          code == KoDbImpObject::kUndoSwapped)))
            return true;
        offset = previous;
    }
    return false;
}

/// Readers outside a transaction that hold an object open across an undo do not keep the object from coming back:
/// their claims are set aside while its record plays and given back once it is closed again. A record that would
/// replace or delete the object they hold is still passed over. Answers the number of claims set aside.
int setReadersAside(KoDbImpObject& object, KoDbZsfUndoFiler& filer)
{
    if (object.openState() != KoDbImpObject::kOpenForRead || object.readerCount() <= 0 || replacesObject(filer))
        return 0;
    const int readers = object.readerCount();
    object.setOpenStateBits(kEveryOpenState, false);
    object.setReaderCount(0);
    return readers;
}

void giveReadersBack(KoDbImpObject& object, int readers)
{
    if (readers <= 0)
        return;
    object.setOpenStateBits(KoDbImpObject::kOpenForRead, true);
    object.setReaderCount(readers);
}

Tarn::ErrorStatus setAppended(KoDbImpObject& object, bool appended)
{
    // The reverse goes to the redo side first.
    object.assertWriteEnabled(0, 1, appended ? KoDbImpObject::kUndoUnappend : KoDbImpObject::kUndoReappend);
    KoDbStub* stub = object.stub()->forwarded();
    const bool changed = stub->hasFlag(KoDbStub::kUnappended) == appended;
    stub->setFlag(KoDbStub::kUnappended, !appended);
    // An object that undo takes out of the database no longer counts among its objects, until redo brings it back.
    if (KoDbImpDatabase* owner = object.databaseImp(); owner && changed)
        owner->handleTable().adjustStubCount(appended ? 1 : -1);
    object.notifyReactors(appended ? KoDbImpObject::Event::kReappended : KoDbImpObject::Event::kUnappended);
    KoDbImpDatabase* database = object.databaseImp();
    if (database && !database->notificationsDisabled())
        database->notifyReactors(appended ? KoDbImpDatabase::DatabaseEvent::kReAppended
                                          : KoDbImpDatabase::DatabaseEvent::kUnAppended,
                                 object.publicObject());
    return Tarn::eOk;
}

/// A new object of the class that an item recorded, for the item's state to be read into; null when no loaded
/// module defines a class of the name recorded beside it any more, or the class makes no database object.
KoDbImpObject* createObjectOfRecordedClass(KoDbZsfUndoFiler& filer, KoRxClass* recordedClass)
{
    KoString name;
    // The item was written by this process: a name that does not read back means the undo file is broken, unless
    // there was no memory to hold it.
    if (const Tarn::ErrorStatus read = filer.readString(name); read == Tarn::eOutOfMemory)
        throw std::bad_alloc();
    else if (read != Tarn::eOk)
        KODB_FATAL(read);
    KoRxDictionary* classes = korxSysClasses();
    KoRxClass* named = classes ? KoRxClass::cast(classes->getAt(name.kwszPtr())) : nullptr;
    if (!named)
        return nullptr;
    KoRxClass* maker = recordedClass ? recordedClass : named;
    KoRxObject* made = maker->create();
    KoDbObject* object = KoDbObject::cast(made);
    if (!object) {
        delete made;
        return nullptr;
    }
    return object->imp();
}

// Thread rule: each thread sets its reserve aside for its own playbacks; no other thread sees it. It is kept from one
// item to the next, so that an undo of many objects takes it once, and goes when the thread ends.

/// Sets the reserve aside, where none is and memory allows.
void setReserveAside()
{
    ThreadKeep& keep = tKeep;
    if (keep.reserve || !mayKeep(keep))
        return;
    keep.reserve = new (std::nothrow) std::uint8_t[kReadReserveBytes];
}

/// Gives the reserve back for a second read; the next item sets it aside again.
void giveReserveBack()
{
    delete[] std::exchange(tKeep.reserve, nullptr);
}

/// Reads an object's whole state from the filer: a read that finds no memory, by status or by std::bad_alloc, answers
/// eOutOfMemory.
Tarn::ErrorStatus readWholeState(KoDbObject& object, KoDbZsfUndoFiler& filer)
{
    try {
        return object.zsfIn(&filer);
    } catch (const std::bad_alloc&) {
        return Tarn::eOutOfMemory;
    }
}

/// Runs a read of the filer that may find no memory; one that finds none is taken once more from where it started,
/// the memory set aside given back for the second try. Answers the status of the last try.
template <class Read>
Tarn::ErrorStatus readAgainIfShort(KoDbZsfUndoFiler& filer, Read read)
{
    const auto start = static_cast<std::size_t>(filer.tell());
    setReserveAside();
    Tarn::ErrorStatus status = read();
    if (status == Tarn::eOutOfMemory) {
        giveReserveBack();
        if (filer.startOverAt(start))
            status = read();
    }
    return status;
}

/// Undoes a hand-over: an object of the old class takes the present one's place again, with the old state. The
/// present object is then to be deleted. Memory that runs short is met as a whole state meets it (see
/// applyWholeState): before the hand-over, the present object keeps its place and the answer is eOutOfMemory; while
/// the old state is read, the read is taken once more from its start, and should that find no memory either, the
/// object of the old class keeps the id as far as it came back, closed, and shortOfMemory is set for the playback
/// to report. Nothing the rebuild makes is left open or unowned on any way out.
Tarn::ErrorStatus rebuildHandedOver(KoDbImpObject& object, KoDbZsfUndoFiler& filer, KoRxClass* recordedClass,
                                    bool& shortOfMemory)
{
    const auto nameStart = static_cast<std::size_t>(filer.tell());
    setReserveAside();
    KoDbImpObject* made = nullptr;
    for (bool again = false;; again = true) {
        try {
            made = createObjectOfRecordedClass(filer, recordedClass);
            break;
        } catch (const std::bad_alloc&) {
            giveReserveBack();
            if (again || !filer.startOverAt(nameStart))
                return Tarn::eOutOfMemory;
        }
    }
    if (!made)
        return Tarn::eWrongObjectType;
    // Until it takes the id, the new object is the rebuild's own.
    std::unique_ptr<KoDbObject> pending(made->publicObject());
    KoDbObject* rebuilt = pending.get();
    Tarn::ErrorStatus handed = Tarn::eOk;
    try {
        handed = object.publicObject()->handOverTo(rebuilt, true, true);
    } catch (const std::bad_alloc&) {
        // A hand-over that stopped before the id changed hands changed nothing the drawing sees; one that got as far
        // leaves the new object on the stub, which the read below fills.
        if (rebuilt->objectId().isNull())
            return Tarn::eOutOfMemory;
        handed = Tarn::eObjectToBeDeleted;
    }
    if (handed != Tarn::eObjectToBeDeleted)
        KODB_FATAL(u"an undone hand-over was refused");
    (void)pending.release();
    KoDbImpObject& rebuiltImp = *rebuilt->imp();
    rebuiltImp.setFlag(KoDbImpObject::kUndoRecordingDisabled, true);
    const Tarn::ErrorStatus read = readAgainIfShort(filer, [&] { return readWholeState(*rebuilt, filer); });
    rebuiltImp.setFlag(KoDbImpObject::kUndoRecordingDisabled, false);
    if (read != Tarn::eOk && read != Tarn::eOutOfMemory)
        KODB_FATAL(read);
    shortOfMemory = read == Tarn::eOutOfMemory;
    rebuiltImp.setFlag(KoDbImpObject::kNewObject, false);
    rebuiltImp.setOpenStateBits(KoDbImpObject::kOpenForUndo, true);
    Tarn::ErrorStatus closed = Tarn::eOk;
    try {
        closed = rebuilt->close();
    } catch (const std::bad_alloc&) {
        // Closed as far as it came, as a playback that throws leaves an object.
        if (rebuiltImp.hasOpenState(KoDbImpObject::kOpenForUndo))
            rebuiltImp.setOpenStateBits(KoDbImpObject::kOpenForUndo, false);
        shortOfMemory = true;
    }
    if (closed != Tarn::eOk)
        KODB_FATAL(u"an undone hand-over could not be closed");
    return Tarn::eObjectToBeDeleted;
}

/// Applies one automatic item: the present state is recorded under the reverse code first, then the filed state
/// is read back and the erase state set as the code asks. A hand-over undone for want of memory only in part sets
/// shortOfMemory (see rebuildHandedOver).
Tarn::ErrorStatus applyWholeState(KoDbImpObject& object, KoDbZsfUndoFiler& filer, std::uint16_t code,
                                  KoRxClass* recordedClass, bool& shortOfMemory)
{
    KoDbObject* publicObject = object.publicObject();
    if (code == KoDbImpObject::kUndoHandOver)
        return rebuildHandedOver(object, filer, recordedClass, shortOfMemory);
    KoDbImpObject::UndoCode reverse = KoDbImpObject::kUndoModify;
    if (code == KoDbImpObject::kUndoErased)
        reverse = KoDbImpObject::kUndoUnerased;
    else if (code == KoDbImpObject::kUndoUnerased)
        reverse = KoDbImpObject::kUndoErased;
    (void)kodb::undo::recordItem(object, true, reverse);
    object.assertWriteEnabled(0, 0);
    if (code == KoDbImpObject::kUndoErased || code == KoDbImpObject::kUndoUnerased) {
        const Tarn::ErrorStatus erased = publicObject->erase(code == KoDbImpObject::kUndoErased);
        if (erased != Tarn::eOk && erased != Tarn::eCannotBeErasedByCaller)
            return erased;
    }
    // The record was written by this process from this object. A read that finds no memory midway leaves the object
    // part as it was and part as recorded; every field is read again, so a second read from the start of the state
    // puts it back whole. Memory set aside before the first read is given back for the second. Should that find
    // none either, the object stays half restored: the playback reports it as it does a step that throws for it.
    const Tarn::ErrorStatus read = readAgainIfShort(filer, [&] { return readWholeState(*publicObject, filer); });
    if (read == Tarn::eOutOfMemory)
        return read;
    if (read != Tarn::eOk) {
        const KoRxClass* objectClass = publicObject->isA();
        const char16_t* name = objectClass ? objectClass->ztxName() : nullptr;
        KODB_FATAL(KoString().format(u"Undo Filing Failed for Class:%s\n", name ? name : u"").kwszPtr());
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus applyPartial(KoDbImpObject& object, KoDbZsfUndoFiler& filer, std::uint16_t code)
{
    KoDbObject* publicObject = object.publicObject();
    switch (code) {
    case KoDbImpObject::kUndoModify: {
        void* handler = nullptr;
        if (filer.readAddress(&handler) != Tarn::eOk)
            return filer.filerStatus();
        // A step that finds no memory is taken once more from its start, as a whole state is: a step sets what it
        // records, so that taking it again puts back what the first try left half done.
        return readAgainIfShort(filer, [&] {
            try {
                return publicObject->applyPartialUndo(&filer, static_cast<KoRxClass*>(handler));
            } catch (const std::bad_alloc&) {
                return Tarn::eOutOfMemory;
            }
        });
    }
    case KoDbImpObject::kUndoErased:
    case KoDbImpObject::kUndoUnerased: {
        const Tarn::ErrorStatus erased = publicObject->erase(code == KoDbImpObject::kUndoErased);
        return erased == Tarn::eCannotBeErasedByCaller ? Tarn::eOk : erased;
    }
    case KoDbImpObject::kUndoUnappend: return setAppended(object, false);
    case KoDbImpObject::kUndoReappend: return setAppended(object, true);
    case KoDbImpObject::kUndoRedoCreation: {
        // The object that undo made again is deleted again, recorded so that the next undo makes it once more.
        if (kodb::undo::recordDeletion(object) != Tarn::eOk)
            KODB_FATAL(u"the undo record of a deleted object could not be written");
        KoDbImpDatabase* database = object.databaseImp();
        if (KoGsModel* model = database ? database->graphicsModel() : nullptr)
            if (KoGiDrawable* drawable = publicObject->drawable(); drawable && drawable->gsNode())
                model->onErased(drawable, object.ownerId());
        object.sayGoodbye();
        object.detachFromStub();
        return Tarn::eObjectToBeDeleted;
    }
    default:
        // Replacements on a stub and forwarding (codes 256 to 640) are never recorded by this library: a hand-over
        // records code 128 and an id swap a step of the object's own.
        return Tarn::eInvalidInput;
    }
}

bool isStructural(std::uint16_t code)
{
    switch (code) {
    case KoDbImpObject::kUndoHandOver:
    case KoDbImpObject::kUndoReplaced:
    case KoDbImpObject::kUndoSwapped:
    case KoDbImpObject::kUndoUnappend:
    case KoDbImpObject::kUndoReappend:
    case KoDbImpObject::kUndoErased:
    case KoDbImpObject::kUndoUnerased:
    case KoDbImpObject::kUndoRedoCreation: return true;
    default: return false;
    }
}

/// Applies the items from last down to the lower bound; answers where the walk stopped (the first item applied)
/// and the link of that item. shortOfMemory tells that an object put back in the present one's place came back
/// only in part.
Tarn::ErrorStatus applyItems(KoDbImpObject& object, KoDbZsfUndoFiler& filer, std::int32_t last, std::int32_t bound,
                             std::int32_t& firstApplied, std::int32_t& linkBefore, bool& shortOfMemory)
{
    firstApplied = -1;
    linkBefore = -1;
    std::int32_t offset = last;
    while (offset >= 0 && offset >= bound) {
        std::int32_t previous = -1;
        std::uint16_t code = 0;
        KoRxClass* recorded = nullptr;
        const Tarn::ErrorStatus head = filer.readItemHead(offset, previous, code, recorded);
        if (head != Tarn::eOk)
            return head;
        const bool partial = (code & KoDbZsfUndoFiler::kPartialItem) != 0;
        code = static_cast<std::uint16_t>(code & ~KoDbZsfUndoFiler::kPartialItem);
        if (recorded != object.publicObject()->isA() && !isStructural(code))
            return Tarn::eWrongObjectType;
        const Tarn::ErrorStatus applied =
            partial ? applyPartial(object, filer, code) : applyWholeState(object, filer, code, recorded, shortOfMemory);
        if (applied != Tarn::eOk)
            return applied;
        firstApplied = offset;
        linkBefore = previous;
        offset = previous;
    }
    return Tarn::eOk;
}

// A controller of another kind, such as an external reference's, which derives from the library's.
[[gnu::noinline]] KoDbImpUndoController* derivedController(KoDbUndoController* controller)
{
    return dynamic_cast<KoDbImpUndoController*>(controller);
}

// The database's controller when it is of the library's kind, asked at every recorded change and at every close
// that writes a record, so answered in line there: the library's own controller is known without a search of the
// class hierarchy, which only other kinds of controller need.
[[gnu::always_inline]] inline KoDbImpUndoController* controllerOf(const KoDbImpDatabase* database)
{
    KoDbUndoController* controller = database ? database->activeUndoController() : nullptr;
    if (!controller)
        return nullptr;
    if (typeid(*controller) == typeid(KoDbImpUndoController))
        return static_cast<KoDbImpUndoController*>(controller);
    return derivedController(controller);
}

} // namespace

namespace kodb::undo {

KoDbImpUndoController* activeController(const KoDbImpDatabase* database)
{
    return controllerOf(database);
}

KoDbImpTransactionManager* activeTransactionManager(const KoDbImpDatabase* database)
{
    KoDbImpUndoController* controller = activeController(database);
    return controller ? controller->existingTransactionManager() : nullptr;
}

bool refusesTransactions(const KoDbImpDatabase* database)
{
    const KoDbImpTransactionManager* manager = activeTransactionManager(database);
    return manager && manager->refusesStart();
}

bool isPlayingBack(const KoDbImpDatabase* database)
{
    const KoDbImpUndoController* controller = activeController(database);
    return controller && controller->isPlayingBack();
}

bool isPlayingRedo(const KoDbImpDatabase* database)
{
    const KoDbImpUndoController* controller = activeController(database);
    return controller && controller->isPlayingRedo();
}

bool recordsUndo(const KoDbImpDatabase* database)
{
    if (!database)
        return false;
    if (database->undoRecording())
        return true;
    const KoDbImpTransactionManager* manager = activeTransactionManager(database);
    return manager && manager->numActiveTransactionsNow() > 0;
}

namespace {

// Gives the object the filer for its changes. When the object finds no room to hold it, the filer goes back to the
// pool before the failure goes on, so that a failed allocation loses no pooled filer.
KoDbZsfUndoFiler* attachFiler(KoDbImpObject& object, KoDbZsfUndoFiler* filer)
{
    filer->setStub(object.stub());
    try {
        object.setItemInWorkingBlock(KoDbImpObject::kItemUndoFiler, reinterpret_cast<std::uint64_t>(filer));
    } catch (...) {
        giveBack(filer);
        throw;
    }
    return filer;
}

// Writes the item of a change into the object's filer: its head and, for an automatic item, the whole state.
KoDbZsfUndoFiler* writeItem(KoDbImpObject& object, KoDbZsfUndoFiler* filer, bool automatic,
                            KoDbImpObject::UndoCode code)
{
    if (object.hasFlag(KoDbImpObject::kWholeStateRecorded) && filer->firstAutomaticPosition() == 0)
        filer->setFirstAutomaticPosition(static_cast<std::int32_t>(filer->tell()));
    object.setFlag(automatic ? KoDbImpObject::kWholeStateRecorded : KoDbImpObject::kPartialUndoRecorded, true);

    KoDbObject* publicObject = object.publicObject();
    const auto head =
        static_cast<std::uint16_t>(automatic ? std::uint16_t{code} : (code | KoDbZsfUndoFiler::kPartialItem));
    if (filer->writeItemHead(head, publicObject->isA()) != Tarn::eOk)
        KODB_FATAL(filer->filerStatus());
    if (!automatic)
        return filer;
    filer->setLastAutomaticPosition(filer->previousItemOffset());
    if (code == KoDbImpObject::kUndoHandOver || code == KoDbImpObject::kUndoReplaced ||
        code == KoDbImpObject::kUndoDeleteRecreated)
        (void)filer->writeString(publicObject->isA()->name());
    if (code == KoDbImpObject::kUndoSwapped)
        return filer;
    if (code == KoDbImpObject::kUndoDeleteRecreated)
        filer->setCode(KoDbImpObject::kUndoDeleteRecreated);
    filer->controller().clearFiledMarks();
    if (publicObject->zsfOut(filer) != Tarn::eOk)
        KODB_FATAL(filer->filerStatus());
    return filer;
}

} // namespace

// The object is in a database, not new, and neither cancelling nor kept from recording: recordItem asked.
KoDbZsfUndoFiler* recordItemAfterChecks(KoDbImpObject& object, bool automatic, KoDbImpObject::UndoCode code)
{
    KoDbImpDatabase* database = object.databaseImp();
    if (!database)
        return nullptr;
    // The controller is looked up once, for what recordsUndo asks, for the transactions and for the file below.
    KoDbImpUndoController* controller = controllerOf(database);
    KoDbImpTransactionManager* manager = controller ? controller->existingTransactionManager() : nullptr;
    if (!database->undoRecording() && !(manager && manager->numActiveTransactionsNow() > 0))
        return nullptr;
    // An abort plays its changes back without recording them anywhere.
    if (manager && manager->isAborting())
        return nullptr;

    KoDbZsfUndoFiler* filer = object.undoFiler();
    // A filer that the cache keeps for this object between its opens takes the changes of this one too.
    if (KoDbZsfUndoFiler* parked = filer ? nullptr : takeCachedFiler(object.stub()))
        filer = attachFiler(object, parked);
    // The file that the close writes this record to is made before the first item, while a failure still leaves
    // nothing changed and nothing recorded: a close never finds itself without the memory for it.
    if (!filer && controller && controller->isRecording() && !controller->currentFile())
        controller->startWrite(false);
    bool wallSet = false;
    if (object.isTransactionResident() && manager) {
        if (!filer)
            filer = attachFiler(object, takeFiler(KoDbImpUndoController::kObjectRecord));
        wallSet = manager->establishCancelWall(&object);
    }
    if (object.hasFlag(KoDbImpObject::kWholeStateRecorded) && automatic && !wallSet &&
        (!filer || filer->wholeStateSinceLastWall())) {
        // The state at the first change suffices, except for the erase mark, which the state does not hold. A
        // transaction level that began after that change and recorded only partial steps since needs the whole
        // state of its own, or its abort would keep this change.
        if (code != KoDbImpObject::kUndoErased && code != KoDbImpObject::kUndoUnerased)
            return nullptr;
        automatic = false;
    }
    if (!filer)
        filer = attachFiler(object, takeFiler(KoDbImpUndoController::kObjectRecord));
    // An item is written whole or not at all: a failed allocation while it is written (its head, the whole state)
    // takes it out of the filer again, so that no record of the undo file ever holds a torn item.
    filer->dropEmptyModification();
    const auto itemStart = static_cast<std::int32_t>(filer->tell());
    const std::int32_t linkBefore = filer->previousItemOffset();
    const std::int32_t firstAutomaticBefore = filer->firstAutomaticPosition();
    const bool wholeBefore = object.hasFlag(KoDbImpObject::kWholeStateRecorded);
    const bool partialBefore = object.hasFlag(KoDbImpObject::kPartialUndoRecorded);
    try {
        return writeItem(object, filer, automatic, code);
    } catch (...) {
        filer->truncateTo(itemStart, linkBefore);
        filer->setFirstAutomaticPosition(firstAutomaticBefore);
        object.setFlag(KoDbImpObject::kWholeStateRecorded, wholeBefore);
        object.setFlag(KoDbImpObject::kPartialUndoRecorded, partialBefore);
        throw;
    }
}

void readyCreationRecord(KoDbImpDatabase* database)
{
    // What recordsUndo asks, with the controller looked up once for it and for the file below.
    KoDbImpUndoController* controller = controllerOf(database);
    const KoDbImpTransactionManager* manager = controller ? controller->existingTransactionManager() : nullptr;
    if (!database->undoRecording() && !(manager && manager->numActiveTransactionsNow() > 0))
        return;
    ThreadKeep& keep = tKeep;
    if (!keep.spare && mayKeep(keep))
        keep.spare = new KoDbZsfUndoFiler(KoDbImpUndoController::kObjectRecord);
    if (controller && controller->isRecording() && !controller->currentFile())
        controller->startWrite(false);
}

void offerSpareToCreation()
{
    ThreadKeep& keep = tKeep;
    if (keep.count == 0 && keep.spare) {
        keep.kept[keep.count++] = std::exchange(keep.spare, nullptr);
        keep.spareLent = true;
    }
}

void takeBackLentSpare()
{
    ThreadKeep& keep = tKeep;
    if (!keep.spareLent || keep.count == 0)
        return;
    keep.spareLent = false;
    if (!keep.spare)
        keep.spare = std::exchange(keep.kept[--keep.count], nullptr);
}

void handUndoFilerTo(KoDbImpObject& from, KoDbImpObject& to)
{
    KoDbZsfUndoFiler* filer = from.undoFiler();
    if (!filer)
        return;
    abandonUndoFiler(to);
    to.setItem(KoDbImpObject::kItemUndoFiler, reinterpret_cast<std::uint64_t>(filer));
    from.clearItem(KoDbImpObject::kItemUndoFiler);
    to.setFlag(KoDbImpObject::kWholeStateRecorded, from.hasFlag(KoDbImpObject::kWholeStateRecorded));
    to.setFlag(KoDbImpObject::kPartialUndoRecorded, from.hasFlag(KoDbImpObject::kPartialUndoRecorded));
    clearUndoMarks(from);
}

void abandonUndoFiler(KoDbImpObject& object)
{
    clearUndoMarks(object);
    detachFiler(object, object.databaseImp());
}

namespace {

// The flush of a filer that the object holds and whose status is sound: the close that finishes an open has both at
// hand already.
Tarn::ErrorStatus flushSoundFiler(KoDbImpObject& object, KoDbZsfUndoFiler* filer)
{
    filer->dropEmptyModification();
    if (!object.stub())
        return Tarn::eNoDatabase;
    KoDbImpDatabase* database = object.databaseImp();
    KoDbImpUndoController* controller = controllerOf(database);
    kodb::UndoFile* file = controller ? controller->currentFile() : nullptr;
    if (controller && controller->isRecording() && !file) {
        controller->startWrite(false);
        file = controller->currentFile();
    }
    if (!filer->isEmpty() && controller && controller->isRecording() && file) {
        // Only changes of the host's current drawing mark it modified.
        if (const KoDbHostApplicationServices* host = kodbHostApplicationServices();
            host && database && host->workingDatabase() == database->publicDatabase())
            controller->setDbMod(1);
        KoDbObjectId id = object.objectId();
        if (database && !database->idSwaps().empty())
            id = database->resolveSwappedId(id);
        const std::uint16_t recordCode = filer->code() == KoDbImpObject::kUndoDeleteRecreated
                                             ? std::uint16_t{KoDbImpUndoController::kRecreatedObjectRecord}
                                             : std::uint16_t{KoDbImpUndoController::kObjectRecord};
        // The items' end goes straight to the file after them: the filer is given back below.
        std::uint8_t end[KoDbZsfUndoFiler::kEndBytes];
        const std::size_t endCount = filer->endBytes(end);
        controller->writeObjectRecord(recordCode, id.asValue(), filer->data(), filer->size(), end, endCount);
    }
    clearUndoMarks(object);
    letFilerGo(object, filer, database);
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus flushUndoFiler(KoDbImpObject& object)
{
    KoDbZsfUndoFiler* filer = object.undoFiler();
    if (!filer)
        return Tarn::eOk;
    const Tarn::ErrorStatus status = filer->filerStatus();
    return status != Tarn::eOk ? status : flushSoundFiler(object, filer);
}

void recordCreationAside(KoDbImpObject& object)
{
    KoDbImpDatabase* database = object.databaseImp();
    if (object.undoFiler() || !recordsUndo(database))
        return;
    const KoDbImpTransactionManager* manager = activeTransactionManager(database);
    if (manager && manager->isAborting())
        return;
    KoDbImpUndoController* controller = activeController(database);
    // Without a recording controller the record would go nowhere, as from a filer at the close.
    if (!controller || !controller->isRecording())
        return;
    // The file first, so that nothing after the filer is taken can fail.
    if (!controller->currentFile())
        controller->startWrite(false);
    KoDbZsfUndoFiler* filer = takeFiler(KoDbImpUndoController::kObjectRecord);
    filer->setStub(object.stub());
    // The two partial items of a creation, as writeItem writes them, written out as the close writes a record.
    object.setFlag(KoDbImpObject::kPartialUndoRecorded, true);
    for (const KoDbImpObject::UndoCode code : {KoDbImpObject::kUndoErased, KoDbImpObject::kUndoUnappend})
        if (filer->writeItemHead(static_cast<std::uint16_t>(code | KoDbZsfUndoFiler::kPartialItem),
                                 object.publicObject()->isA()) != Tarn::eOk)
            KODB_FATAL(filer->filerStatus());
    (void)flushSoundFiler(object, filer);
}

void cacheFilerOf(KoDbImpObject& object)
{
    if (!object.stub() || object.undoFiler())
        return;
    const std::lock_guard<std::mutex> hold(cacheLock());
    CachedFiler& cached = cache();
    if (cached.stub.load(std::memory_order_relaxed))
        return;
    cached.stub.store(object.stub(), std::memory_order_release);
}

bool isCachedStub(const KoDbStub* stub)
{
    return parkedFor(stub);
}

void releaseCachedFiler(KoDbStub* stub)
{
    if (!parkedFor(stub))
        return;
    KoDbObject* resident = stub->residentObject();
    KoDbImpObject* object = resident ? resident->imp() : nullptr;
    KoDbZsfUndoFiler* filer = nullptr;
    {
        const std::lock_guard<std::mutex> hold(cacheLock());
        CachedFiler& cached = cache();
        if (cached.stub.load(std::memory_order_relaxed) != stub)
            return;
        if (object && object->hasOpenState(KoDbImpObject::kOpenForWrite))
            return;
        filer = emptyCache(cached);
    }
    if (!filer)
        return;
    if (!object) {
        giveBack(filer);
        return;
    }
    object->setItem(KoDbImpObject::kItemUndoFiler, reinterpret_cast<std::uint64_t>(filer));
    if (flushUndoFiler(*object) != Tarn::eOk)
        abandonUndoFiler(*object);
}

void forgetCachedFiler(KoDbImpObject& object)
{
    if (!parkedFor(object.stub()))
        return;
    KoDbZsfUndoFiler* filer = nullptr;
    {
        const std::lock_guard<std::mutex> hold(cacheLock());
        CachedFiler& cached = cache();
        if (cached.stub.load(std::memory_order_relaxed) != object.stub())
            return;
        filer = emptyCache(cached);
    }
    if (filer)
        giveBack(filer);
}

Tarn::ErrorStatus finishOpenRecord(KoDbImpObject& object)
{
    KoDbZsfUndoFiler* filer = object.undoFiler();
    if (!filer)
        return Tarn::eOk;
    const Tarn::ErrorStatus status = filer->filerStatus();
    if (status != Tarn::eOk)
        return status;
    if (parkedFor(object.stub())) {
        const std::lock_guard<std::mutex> hold(cacheLock());
        CachedFiler& cached = cache();
        if (cached.stub.load(std::memory_order_relaxed) == object.stub()) {
            // Kept with its marks: the state at the first change of the run is what undo goes back to.
            cached.filer = filer;
            object.clearItem(KoDbImpObject::kItemUndoFiler);
            return Tarn::eOk;
        }
    }
    return flushSoundFiler(object, filer);
}

Tarn::ErrorStatus restoreFromUndoFiler(KoDbImpObject& object)
{
    KoDbZsfUndoFiler* filer = object.undoFiler();
    if (filer)
        filer->dropEmptyModification();
    if (!filer || filer->isEmpty())
        return Tarn::eOk;
    std::int32_t bound = 0;
    KoDbImpTransactionManager* manager = activeTransactionManager(object.databaseImp());
    const bool walled = object.isTransactionResident() && !filer->cancelWalls().isEmpty();
    if (walled) {
        bound = filer->cancelWalls().last();
        if (filer->oneShotBound() > bound) {
            bound = filer->oneShotBound();
            filer->setOneShotBound(-1);
        }
    }
    const std::uint8_t stateBefore = object.openState();
    object.setOpenStateBits(KoDbImpObject::kOpenForUndo, true);
    const bool cancelling = object.hasFlag(KoDbImpObject::kCancelling);
    object.setFlag(KoDbImpObject::kCancelling, true); // nothing of the restore is recorded
    std::int32_t firstApplied = -1;
    std::int32_t linkBefore = -1;
    bool shortOfMemory = false;
    const Tarn::ErrorStatus applied =
        applyItems(object, *filer, filer->previousItemOffset(), bound, firstApplied, linkBefore, shortOfMemory);
    object.setFlag(KoDbImpObject::kCancelling, cancelling);
    object.setOpenStateBits(KoDbImpObject::kOpenForUndo, (stateBefore & KoDbImpObject::kOpenForUndo) != 0);
    if (applied != Tarn::eOk)
        return applied;
    if (walled && manager && bound > 0) {
        filer->truncateTo(bound, linkBefore);
        return Tarn::eOk;
    }
    abandonUndoFiler(object);
    return Tarn::eOk;
}

void closeWithoutRecord(KoDbImpObject& object)
{
    abandonUndoFiler(object);
    object.setFlag(KoDbImpObject::kChangeMarks, false);
    const std::uint8_t state = object.openState();
    if (state != 0 && state <= KoDbImpObject::kReadAndTransactionBits) {
        const int count = object.readerCount();
        object.setReaderCount(count > 0 ? count - 1 : 0);
        if (count <= 1)
            object.setOpenStateBits(kEveryOpenState, false);
    } else if (object.isNotifyEnabled()) {
        object.setOpenStateBits(KoDbImpObject::kOpenForNotify, false);
    } else {
        object.setOpenStateBits(kEveryOpenState, false);
        object.setReaderCount(0);
    }
    object.setFlag(KoDbImpObject::kNewObject, false);
    object.trimObjectData();
}

void unappendAbortedCreation(KoDbImpObject& object)
{
    if (object.stub() && !object.stub()->forwarded()->hasFlag(KoDbStub::kUnappended))
        (void)setAppended(object, false);
}

void dropWrite(KoDbImpObject& object)
{
    abandonUndoFiler(object);
    object.setFlag(KoDbImpObject::kChangeMarks, false);
    object.setOpenStateBits(KoDbImpObject::kOpenForWrite | KoDbImpObject::kWrittenInTransaction, false);
}

namespace {

// The id and the items of one object record; the items stay in the undo file, which outlives their playback.
struct RecordItems
{
    std::uint64_t idValue = 0;
    const std::uint8_t* bytes = nullptr;
    std::uint32_t length = 0;
};

RecordItems takeRecordItems(UndoFile& file)
{
    // The id, the separator and the length, taken with one look at what is left.
    constexpr std::size_t kHead = sizeof(RecordItems::idValue) + 1 + sizeof(RecordItems::length);
    RecordItems items;
    const std::uint8_t* head = file.at();
    if (!file.skip(kHead) || head[sizeof items.idValue] != kRecordSeparator)
        KODB_FATAL(u"a short object record in the undo file");
    std::memcpy(&items.idValue, head, sizeof items.idValue);
    std::memcpy(&items.length, head + sizeof items.idValue + 1, sizeof items.length);
    items.bytes = file.at();
    if (!file.skip(items.length))
        KODB_FATAL(u"a short object record in the undo file");
    return items;
}

} // namespace

Tarn::ErrorStatus playObjectRecord(UndoFile& file, std::uint16_t code, KoDbZsfUndoFiler& filer)
{
    const RecordItems items = takeRecordItems(file);
    // The items are read where they lie in the file, which stands at the next record already; should anything
    // write the file during the playback, the filer takes its own copy first.
    (void)filer.borrow(file, items.bytes, items.length);
    return playLoadedObjectRecord(items.idValue, code, filer);
}

Tarn::ErrorStatus playLoadedObjectRecord(std::uint64_t idValue, std::uint16_t code, KoDbZsfUndoFiler& filer)
{
    // An object of a database that is gone, or one deleted since, is passed over.
    // A multiline style held open for multilines would refuse the replay.
    kodb::closeCachedMLStyle();

    // A stub that forwards since the recording holds another object now.
    const KoDbObjectId id = KoDbObjectId::fromCheckedValue(idValue);
    KoDbStub* stub = id.isNull() || id.stub()->isForwarding() ? nullptr : id.stub();
    KoDbObject* publicObject = stub ? stub->residentObject() : nullptr;
    if (!publicObject)
        return Tarn::eOk;
    KoDbImpObject& object = *publicObject->imp();
    const int readers = setReadersAside(object, filer);
    if (!openForUndo(object))
        return Tarn::eOk;
    filer.setCode(code);
    filer.setStub(stub);

    std::int32_t last = -1;
    Tarn::ErrorStatus status = filer.readLastItemOffset(last);
    std::int32_t firstApplied = -1;
    std::int32_t linkBefore = -1;
    bool shortOfMemory = false;
    if (status == Tarn::eOk) {
        try {
            status = applyItems(object, filer, last, 0, firstApplied, linkBefore, shortOfMemory);
        } catch (...) {
            // Out of memory midway: the object is closed as far as it came back, and the exception goes on.
            try {
                (void)object.close();
            } catch (...) {
            }
            if (object.hasOpenState(KoDbImpObject::kOpenForUndo))
                object.setOpenStateBits(KoDbImpObject::kOpenForUndo, false);
            giveReadersBack(object, readers);
            throw;
        }
    }
    if (status == Tarn::eObjectToBeDeleted) {
        // Another object took this one's place on the stub; one that came back only in part is reported.
        object.setOpenStateBits(kEveryOpenState, false);
        delete publicObject;
        return shortOfMemory ? Tarn::eOutOfMemory : Tarn::eOk;
    }
    const Tarn::ErrorStatus closed = object.close();
    if (object.hasOpenState(KoDbImpObject::kOpenForUndo))
        object.setOpenStateBits(KoDbImpObject::kOpenForUndo, false);
    giveReadersBack(object, readers);
    if (status == Tarn::eWrongObjectType) {
        // The class changed since the recording: this object's record ends here, and the user is told.
        kodb::printMessage(kodb::msg::undoClassChanged);
        return Tarn::eOk;
    }
    if (status != Tarn::eOk)
        return status;
    return closed;
}

Tarn::ErrorStatus recordDeletion(KoDbImpObject& object)
{
    if (!recordsUndo(object.databaseImp()) || object.hasFlag(KoDbImpObject::kUndoRecordingDisabled))
        return Tarn::eOk;
    const Tarn::ErrorStatus earlier = flushUndoFiler(object);
    if (earlier != Tarn::eOk)
        return earlier;
    object.setFlag(KoDbImpObject::kNewObject, false);
    if (!recordItem(object, true, KoDbImpObject::kUndoDeleteRecreated))
        return Tarn::eOk;
    return flushUndoFiler(object);
}

Tarn::ErrorStatus playRecreatedObjectRecord(UndoFile& file, std::uint16_t code)
{
    const RecordItems items = takeRecordItems(file);
    KoDbZsfUndoFiler filer(KoDbImpObject::kUndoDeleteRecreated);
    if (filer.load(items.bytes, items.length) != Tarn::eOk)
        KODB_FATAL(u"a damaged object record in the undo file");
    return playLoadedRecreatedObjectRecord(items.idValue, code, filer);
}

Tarn::ErrorStatus playLoadedRecreatedObjectRecord(std::uint64_t idValue, std::uint16_t, KoDbZsfUndoFiler& filer)
{
    // Only a stub that is still empty takes the object again.
    const KoDbObjectId id = KoDbObjectId::fromCheckedValue(idValue);
    KoDbStub* stub = id.isNull() ? nullptr : id.stub();
    if (!stub || stub->isForwarding() || stub->targetWord() != 0)
        return Tarn::eOk;
    std::int32_t last = -1;
    std::int32_t previous = -1;
    std::uint16_t code = 0;
    KoRxClass* recordedClass = nullptr;
    if (filer.filerStatus() != Tarn::eOk || filer.readLastItemOffset(last) != Tarn::eOk ||
        filer.readItemHead(last, previous, code, recordedClass) != Tarn::eOk)
        KODB_FATAL(u"a damaged object record in the undo file");
    KoDbImpObject* created = createObjectOfRecordedClass(filer, recordedClass);
    if (!created)
        return Tarn::eOk;
    KoDbObject* made = created->publicObject();
    KoDbImpObject& object = *created;
    object.attachToStub(stub, false);
    // A read that finds no memory is taken once more from its start, as a whole state is (see applyWholeState);
    // should that find none either, the stub is left empty, as it was, and the shortage is reported.
    object.setFlag(KoDbImpObject::kUndoRecordingDisabled, true);
    const Tarn::ErrorStatus read = readAgainIfShort(filer, [&] { return readWholeState(*made, filer); });
    object.setFlag(KoDbImpObject::kUndoRecordingDisabled, false);
    if (read == Tarn::eOutOfMemory) {
        object.detachFromStub();
        delete made;
        return read;
    }
    if (read != Tarn::eOk)
        KODB_FATAL(read);
    object.setFlag(KoDbImpObject::kNewObject, false);
    object.setFlag(KoDbImpObject::kFirstClosePending, false);
    object.setOpenStateBits(KoDbImpObject::kOpenForUndo, true);
    // The object is closed however the rest ends, a failed allocation among the ways, before the failure goes on.
    const auto leaveClosed = [&] {
        if (object.hasOpenState(KoDbImpObject::kOpenForUndo))
            object.setOpenStateBits(KoDbImpObject::kOpenForUndo, false);
    };
    try {
        (void)recordItem(object, false, KoDbImpObject::kUndoRedoCreation);
    } catch (...) {
        try {
            (void)made->close();
        } catch (...) {
        }
        leaveClosed();
        throw;
    }
    try {
        return made->close();
    } catch (...) {
        leaveClosed();
        throw;
    }
}

void releaseFilerPool()
{
    releaseThreadKeep();
}

} // namespace kodb::undo
