// The persistent sub-entity manager: the database object around the book of persistent names.

#include <kodb/solids/modeler/pers_subent_manager.h>

#include <kodb/database/core/database.h>
#include <kodb/database/core/event.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/proxies/proxy.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/assertions.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>

#include "database/core/database_imp.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/objects/object_imp.h"
#include "database/undo/object_undo.h"
#include "database/undo/undo_filer.h"
#include "entities/modeler_base/modeler_calls.h"
#include "solids/modeler/pers_subent_manager_imp.h"

#include <algorithm>
#include <new>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

KORX_CONS_DEFINE_MEMBERS(KoDbPersSubentManager, KoDbObject, .drawingVersion = KoDb::kZsf2010, .maintenanceVersion = 53,
                         .proxyFlags = KoDbProxyFlags::kDisablesProxyWarning, .ztxName = u"KODBPERSSUBENTMANAGER",
                         .appName = u"KoDbPersSubentManager")

namespace {

// The manager's key in the named objects dictionary. wblockNotice and kodbGetPersSubentManager
// both look it up, and managers in saved drawings are found by it, so it must not change.
constexpr const char16_t* kManagerKey = u"TARN_PERSUBENTMGR";

// The names of a body's faces and edges, gathered through the modeler.
std::vector<ENTITY*> namedParts(const BODY* body, std::uint32_t name)
{
    Darray found;
    std::vector<ENTITY*> parts;
    // A null body, the name 0 and a failure of the modeler all give an empty list, just as a name
    // that no part carries does. Callers that must notice a lack of memory use listNamedParts.
    if (!body || name == 0 || kodb::modelerFindSubentsByName(const_cast<BODY*>(body), name, found) != Tarn::eOk)
        return parts;
    for (std::int32_t i = 0; i < found.length(); ++i)
        parts.push_back(static_cast<ENTITY*>(found[i]));
    return parts;
}

/// The parts into the caller's list: all of them, or none with eOutOfMemory.
Tarn::ErrorStatus fill(KoArray<ENTITY*>& target, const std::vector<ENTITY*>& parts)
{
    target.setLogicalLength(0);
    for (ENTITY* part : parts)
        if (target.append(part) < 0) {
            // A shortened list would look like a complete one to the caller, so what was appended
            // so far is taken back.
            target.setLogicalLength(0);
            return Tarn::eOutOfMemory;
        }
    return Tarn::eOk;
}

// The same into the caller's list; eOutOfMemory when a list could not hold them all, which would read as parts
// gone.
Tarn::ErrorStatus listNamedParts(const BODY* body, std::uint32_t name, KoArray<ENTITY*>& target)
{
    target.setLogicalLength(0);
    Darray found;
    if (!body || name == 0)
        return Tarn::eOk;
    // Only a lack of memory is passed on; other failures of the modeler read as a name that no
    // part carries.
    if (const Tarn::ErrorStatus status = kodb::modelerFindSubentsByName(const_cast<BODY*>(body), name, found);
        status != Tarn::eOk)
        return status == Tarn::eOutOfMemory ? status : Tarn::eOk;
    const std::int32_t count = found.length();
    // Room for all the parts is made ahead, and the second test sees whether that worked. The
    // appends below then never have to grow the list, which is why their results are not looked
    // at.
    if (target.physicalLength() < count)
        target.setPhysicalLength(count);
    if (target.physicalLength() < count)
        return Tarn::eOutOfMemory;
    for (std::int32_t i = 0; i < count; ++i)
        target.append(static_cast<ENTITY*>(found[i]));
    return Tarn::eOk;
}

// Ids given in ascending order are searched where they lie, so that a mirror whose caller sorted them takes no
// memory; others are put in a set of their own first.
class MyIsMirroredCallback : public PersSubentNaming::IsMirroredCallback
{
public:
    explicit MyIsMirroredCallback(const KoArray<std::uint32_t>& ids) : mSorted(std::is_sorted(ids.begin(), ids.end()))
    {
        // The span points into the caller's list, which therefore must outlive this object and
        // stay unchanged. Equal neighbours count as ascending: 3, 5, 5, 9 is searched in place,
        // while 9, 3 is copied into the set.
        if (mSorted)
            mGiven = {ids.begin(), ids.end()};
        else
            mIds.insert(ids.begin(), ids.end());
    }
    bool isMirrored(std::uint32_t id) const override
    {
        return mSorted ? std::binary_search(mGiven.begin(), mGiven.end(), id) : mIds.count(id) != 0;
    }

private:
    // Tells which of the two containers below is filled; the other stays empty.
    bool mSorted;
    std::span<const std::uint32_t> mGiven;
    std::set<std::uint32_t> mIds;
};

} // namespace

// Without host services the answer is no. The constructor of the manager's implementation, the
// reading of its fields and kodbGetPersSubentManager all depend on this, so in other hosts no
// names are kept.
bool kodbHostRunsFullModeler()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host && host->modelerKind() == 0;
}

// ---- streams ----

void KoDbPersSubentManagerZsfOutStream::writeUInt32(std::uint32_t value)
{
    // The first failure sticks: later values are dropped without touching the filer, so a save can
    // run to its end and the failure is looked at once.
    if (failedToWrite() || !mFiler)
        return;
    if (mFiler->writeUInt32(value) != Tarn::eOk || mFiler->filerStatus() != Tarn::eOk)
        setFailedToWrite();
}

std::uint32_t KoDbPersSubentManagerZsfInStream::readUInt32()
{
    std::uint32_t value = 0;
    // The 0 returned after a failure looks like a stored 0, so the reader has to ask
    // failedToRead() to tell them apart.
    if (failedToRead() || !mFiler)
        return 0;
    if (mFiler->readUInt32(&value) != Tarn::eOk || mFiler->filerStatus() != Tarn::eOk) {
        setFailedToRead();
        return 0;
    }
    return value;
}

void KoDbPersSubentManagerZtxOutStream::writeUInt32(std::uint32_t value)
{
    if (failedToWrite() || !mFiler)
        return;
    // The group holds a signed value, and the cast keeps the bits: 4294967295 is written as -1,
    // and the input stream's cast turns it back.
    if (mFiler->writeInt32(kValueGroup, static_cast<std::int32_t>(value)) != Tarn::eOk)
        setFailedToWrite();
}

std::uint32_t KoDbPersSubentManagerZtxInStream::readUInt32()
{
    if (failedToRead() || !mFiler)
        return 0;
    resbuf item{};
    // An item of another group means that the data ends early or is of another shape; it counts as
    // a failed read, and later reads give 0.
    if (mFiler->readResBuf(&item) != Tarn::eOk || item.restype != kValueGroup) {
        setFailedToRead();
        return 0;
    }
    return static_cast<std::uint32_t>(item.resval.rlong);
}

// There is input only for a provider made with an undo record, as in applyPartialUndo. Those made
// for recording pass null and get no input stream.
PersSubentNaming::InputStream* KoDbPersSubentManagerPartialUndoStreamProvider::inputStream()
{
    return mUndoRecord ? &mInput : nullptr;
}

// Starts an undo record and gives the stream into it, or null when recording is off for the object
// or the undo system offers no record. In that case the change is made without being recorded.
PersSubentNaming::OutputStream* KoDbPersSubentManagerPartialUndoStreamProvider::outputStream()
{
    KoDbPersSubentManager* owner = mManager.owner();
    if (owner->isUndoRecordingDisabled())
        return nullptr;
    KoDbZsfUndoFiler* undo = kodb::undo::recordItem(mManager, false, KoDbImpObject::kUndoModify);
    if (!undo)
        return nullptr;
    owner->assertWriteEnabled(0, 1);
    // The address of the class leads the record, and the names follow it through the stream.
    // applyPartialUndo recognises its own records by that class.
    KoDbZsfFiler* filer = undo;
    (void)filer->writeAddress(KoDbPersSubentManager::desc());
    mOutput.setFiler(filer);
    return &mOutput;
}

// Brackets one change of the names: made just before the change, it begins a transaction on the
// book of names, and the end of the scope closes it. The methods that change the book declare one
// even when nothing is recorded.
KoDbPersSubentManagerUndoTransaction::KoDbPersSubentManagerUndoTransaction(KoDbImpPersSubentManager& manager)
    : mManager(manager), mProvider(manager, nullptr)
{
    const KoDbDatabase* database = manager.owner()->database();
    // Without a book, a database or undo recording there is nothing to begin. mActive is set only
    // after the begin has succeeded, and the destructor ends a transaction only when it is set.
    if (manager.naming() && database && kodb::undo::recordsUndo(KoDbImpDatabase::of(database))) {
        manager.naming()->transactionBegin(mProvider);
        mActive = true;
    }
}

// An end that finds no memory for its record loses the record, not the change, and never ends the process.
KoDbPersSubentManagerUndoTransaction::~KoDbPersSubentManagerUndoTransaction()
{
    if (!mActive)
        return;
    // A destructor lets no exception out without ending the program, so the one for lacking memory
    // is caught here.
    try {
        mManager.naming()->transactionEnd();
    } catch (const std::bad_alloc&) {
        // Undo then leaves the names as this change made them.
    }
}

// ---- the event reactor ----

namespace {

// Declared ahead because the reactor calls it, while its body needs the types that follow the
// reactor.
void cloneNamingData(KoDbIdMapping& idMap);

// Ties the names to the life of drawings. While a drawing is read, its objects report the ids they
// use, and at the end of the read the ids that nobody reported are purged from its manager. It
// also has names copied after a deep clone.
class KoDbPersSubentManagerReactor : public KoRxEventReactor
{
public:
    void initialZsfFileOpenComplete(KoDbDatabase* database) override { purge(database); }
    void ztxInComplete(KoDbDatabase* database) override { purge(database); }
    // The ids of a read that was given up must not count as used in the next drawing.
    void abortZtxIn(KoDbDatabase*) override { mReported.setLogicalLength(0); }
    void wblockNotice(KoDbDatabase* database) override
    {
        if (!database)
            return;
        KoDbObjectId id;
        KoDbDictionary* dictionary = nullptr;
        if (database->getNamedObjectsDictionary(dictionary, KoDb::kForRead) != Tarn::eOk)
            return;
        // Just the presence of the key matters; the manager itself is not opened. A drawing that
        // has one asks for the copy of the whole database.
        const bool has = dictionary->getAt(kManagerKey, id) == Tarn::eOk;
        (void)dictionary->close();
        if (has)
            database->forceWblockDatabaseCopy();
    }
    void endDeepClone(KoDbIdMapping& idMap) override
    {
        if (kodbHostRunsFullModeler())
            cloneNamingData(idMap);
    }

    void report(std::uint32_t id)
    {
        // 0 stands for no id. Repeated ids are kept, since the list serves only to tell which ids
        // are in use.
        if (id != 0)
            mReported.append(id);
    }

    void purge(KoDbDatabase* database)
    {
        // The list is taken over and emptied before any of the early returns, so that ids reported
        // for this drawing cannot keep names alive in another one.
        std::vector<std::uint32_t> used(mReported.begin(), mReported.end());
        mReported.setLogicalLength(0);
        if (!kodbHostRunsFullModeler() || !database)
            return;
        // Objects still in the drawing file have not reported the names they use: purging now would take those
        // away. Their names stay until a read that sees every object.
        if (KoDbImpDatabase::of(database)->inputFiler())
            return;
        // No manager is created for a purge: a drawing without one has no names to take away.
        KoDbPersSubentManager* manager = kodbGetPersSubentManager(database, KoDb::kForWrite, false);
        if (!manager)
            return;
        auto* imp = static_cast<KoDbImpPersSubentManager*>(manager->imp());
        {
            // The block ends the transaction before the manager is closed, because the end still
            // works on the open manager.
            KoDbPersSubentManagerUndoTransaction transaction(*imp);
            imp->naming()->purgeUnusedObjectIds(used);
        }
        (void)manager->close();
    }

private:
    KoArray<std::uint32_t> mReported{0, 8};
};

// The clones of one source and destination database, with every id they use.
struct CloneGroup
{
    KoDbDatabase* source = nullptr;
    KoDbDatabase* destination = nullptr;
    std::vector<KoDbObjectId> clones;
    // Both lists are filled through addUnique, so an id stands in its list once and 0 does not
    // occur.
    std::vector<std::uint32_t> stepIds;
    std::vector<std::uint32_t> otherIds;
};

void addUnique(std::vector<std::uint32_t>& ids, const KoArray<std::uint32_t>& more)
{
    // New ids go to the end in the order in which they come: 4 joined by 0, 4, 7, 7 gives 4, 7.
    for (std::int32_t i = 0; i < more.length(); ++i)
        if (more[i] != 0 && std::find(ids.begin(), ids.end(), more[i]) == ids.end())
            ids.push_back(more[i]);
}

// The clones of solid histories take copies of the names they use: each group of one source and one destination
// clones its steps and persistent ids in one pass, and every clone of the group then takes their images.
void cloneNamingData(KoDbIdMapping& idMap)
{
    std::vector<CloneGroup> groups;
    KoDbIdMappingIter walk(idMap);
    for (walk.start(); !walk.done(); walk.next()) {
        KoDbIdPair pair;
        // Pairs that were only mapped and not cloned, or that have no destination, bring no copy
        // whose names would need changing.
        if (!walk.getMap(pair) || !pair.isCloned() || pair.value().isNull())
            continue;
        KoArray<std::uint32_t> stepIds;
        KoArray<std::uint32_t> otherIds;
        // Clones without naming data, or whose data uses no id, open no group, so that no manager
        // is created on their account.
        if (!collectClonedNamingData(pair.value(), stepIds, otherIds) || (stepIds.isEmpty() && otherIds.isEmpty()))
            continue;
        KoDbDatabase* source = pair.key().database();
        KoDbDatabase* destination = pair.value().database();
        auto group = std::find_if(groups.begin(), groups.end(), [&](const CloneGroup& each) {
            return each.source == source && each.destination == destination;
        });
        // The iterator that insert returns is used from here on, since growing the vector makes
        // the earlier one invalid.
        if (group == groups.end())
            group = groups.insert(groups.end(), CloneGroup{source, destination, {}, {}, {}});
        group->clones.push_back(pair.value());
        addUnique(group->stepIds, stepIds);
        addUnique(group->otherIds, otherIds);
    }
    for (const CloneGroup& group : groups) {
        KoDbPersSubentManager* to = kodbGetPersSubentManager(group.destination, KoDb::kForWrite, true);
        // For a copy within one drawing the manager already open for writing plays both parts;
        // opening it a second time for reading would clash with that.
        KoDbPersSubentManager* from =
            group.source == group.destination ? to : kodbGetPersSubentManager(group.source, KoDb::kForRead, false);
        // If the source has no manager or one of the two cannot be opened, nothing is renamed and
        // the clones keep the ids they were copied with.
        if (to && from) {
            KoDbPersSubentManager::KoCloner cloner(from, to);
            cloner.setNotClonedIdHandling(0, false);
            // The new ids are not needed here: the cloner keeps the pairs, and mapped() gives the
            // image of an id afterwards. The null object id is enough, since cloneStep does not
            // use it.
            for (const std::uint32_t id : group.stepIds)
                (void)cloner.cloneStep(id, KoDbObjectId::kNull);
            for (const std::uint32_t id : group.otherIds)
                (void)cloner.clonePersSubent(id, KoDbObjectId::kNull);
            cloner.setNotClonedIdHandling(1, true);
            // The bodies first: the names they had, with their copies, serve the persistent sub-entities after.
            for (const KoDbObjectId& clone : group.clones)
                cloneNamingDataOf(clone, cloner);
            // Has to come last: it uses the renamed names that remapStepIdsInClonedBody has
            // gathered from the bodies of the group.
            cloner.performCloning();
        }
        // When both parts are played by one manager it is closed once, by the line for the
        // destination.
        if (from && from != to)
            (void)from->close();
        if (to)
            (void)to->close();
    }
}

// Thread rule: the reactor is made and added once, by the thread that loads the modeler, one at a time.
KoDbPersSubentManagerReactor* gReactor = nullptr;
// Kept apart from the pointer because the broadcaster may not exist yet when the reactor is made;
// a later call then adds the reactor it finds.
bool gReactorAdded = false;

KoDbPersSubentManagerReactor& reactor()
{
    // Makes the reactor at the first use and adds it once to the event broadcaster. Reports
    // arriving before it could be added are still gathered.
    if (!gReactor)
        gReactor = new KoDbPersSubentManagerReactor();
    if (!gReactorAdded)
        if (KoDbEventImp* broadcaster = KoDbEventImp::koDbEventObj()) {
            broadcaster->addReactor(gReactor);
            gReactorAdded = true;
        }
    return *gReactor;
}

} // namespace

void reportPersSubentIdInUse(std::uint32_t id)
{
    reactor().report(id);
}

void removePersSubentManagerReactor()
{
    // The broadcaster must let go of the reactor before it is deleted, or the next event would
    // reach freed memory.
    if (gReactorAdded)
        if (KoDbEventImp* broadcaster = KoDbEventImp::koDbEventObj())
            broadcaster->removeReactor(gReactor);
    // Both globals go back to their first state, so a later call of reactor() makes and adds a new
    // one.
    gReactorAdded = false;
    delete gReactor;
    gReactor = nullptr;
}

// ---- the implementation ----

KoDbImpPersSubentManager::KoDbImpPersSubentManager(KoDbPersSubentManager* owner) : KoDbImpObject(owner)
{
    // In another host mNaming stays null. The public object then reports kStatusOff, files no
    // names and answers eMakeMeProxy when its fields are read.
    if (!kodbHostRunsFullModeler())
        return;
    kodb::modelerStart();
    // A manager that finds no memory throws std::bad_alloc, as the object around it does, so that the caller's own
    // cleanup runs; only a manager that comes back unmade stops the program.
    mNaming.reset(new PersSubentNaming::PersSubentManager());
    if (!mNaming)
        KODB_FATAL(u"Cannot create PersSubentNaming::PersSubentManager()\n");
    (void)reactor();
}

KoDbImpPersSubentManager::~KoDbImpPersSubentManager() = default;

KoDbPersSubentManager* KoDbImpPersSubentManager::owner() const
{
    // The cast holds because the constructor accepts nothing but a KoDbPersSubentManager as owner.
    return static_cast<KoDbPersSubentManager*>(publicObject());
}

// ---- the public object ----

namespace {

// Gives a changeable implementation even for a const manager, so the const methods have to keep
// from changing it themselves. The cast rests on the public constructor, which always installs
// this class.
KoDbImpPersSubentManager& impOf(const KoDbPersSubentManager* manager)
{
    return *static_cast<KoDbImpPersSubentManager*>(manager->imp());
}

using NamingStatus = PersSubentNaming::Status;

} // namespace

KoDbPersSubentManager::KoDbPersSubentManager() : KoDbObject(new KoDbImpPersSubentManager(this)) {}

KoDbPersSubentManager::~KoDbPersSubentManager() = default;

KoDbPersSubentManager::Status KoDbPersSubentManager::status() const
{
    const PersSubentNaming::PersSubentManager* naming = impOf(this).naming();
    // A manager without a book reads as off, so a method that has tested for kStatusOff needs no
    // further test for null. The cast relies on both enumerations having the same values.
    return naming ? static_cast<Status>(naming->status()) : kStatusOff;
}

void KoDbPersSubentManager::setStatus(Status status)
{
    KoDbImpPersSubentManager& imp = impOf(this);
    // Values above kStatusOn are refused without a message, which takes kStatusOn to be the
    // highest of the enumeration.
    if (!imp.naming() || status > kStatusOn)
        return;
    KoDbPersSubentManagerUndoTransaction transaction(imp);
    imp.naming()->setStatus(static_cast<NamingStatus>(status));
}

std::uint32_t KoDbPersSubentManager::createNewStep()
{
    if (status() != kStatusOn)
        return kNullId;
    KoDbImpPersSubentManager& imp = impOf(this);
    KoDbPersSubentManagerUndoTransaction transaction(imp);
    // The id is made before the transaction's destructor runs, so the new step is part of the undo
    // record.
    return imp.naming()->generateNewId();
}

// Enters a part into the book under the name that the modeler has already given it, together with
// the naming step in force, and returns the new persistent id. The body is tested for null but not
// used otherwise.
std::uint32_t KoDbPersSubentManager::createNewPersSubent(const BODY* body, const ENTITY* subentity)
{
    if (status() != kStatusOn || !body || !subentity)
        return kNullId;
    const std::uint32_t name = kodb::modelerSubentName(const_cast<ENTITY*>(subentity));
    // A part that was never named could not be found again by name, so it gets no id.
    if (name == 0)
        return kNullId;
    KoDbImpPersSubentManager& imp = impOf(this);
    KoDbPersSubentManagerUndoTransaction transaction(imp);
    // The step that named the part is the modeler's current one; asking for it sets it, so it is set back.
    const std::uint32_t step = kodb::modelerSetNamingStep(0);
    (void)kodb::modelerSetNamingStep(step);
    return imp.naming()->addPersSubent(name, step);
}

void KoDbPersSubentManager::deleteStep(std::uint32_t id)
{
    if (status() != kStatusOn)
        return;
    KoDbImpPersSubentManager& imp = impOf(this);
    KoDbPersSubentManagerUndoTransaction transaction(imp);
    // The book keeps steps and persistent ids under ids of one kind, which is why deletePersSubent
    // can come here too.
    imp.naming()->removeObject(id, true);
}

void KoDbPersSubentManager::deletePersSubent(std::uint32_t id)
{
    deleteStep(id);
}

void KoDbPersSubentManager::getEntitiesFromPersSubentId(std::uint32_t id, const BODY* body,
                                                        KoArray<ENTITY*>& entities) const
{
    (void)kodb::findEntitiesFromPersSubentId(*this, id, body, entities);
}

Tarn::ErrorStatus kodb::findEntitiesFromPersSubentId(const KoDbPersSubentManager& manager, std::uint32_t id,
                                                     const BODY* body, KoArray<ENTITY*>& entities)
{
    // Emptied before the first return, so that a caller never takes the parts of an earlier search
    // for the result of this one.
    entities.setLogicalLength(0);
    if (manager.status() == KoDbPersSubentManager::kStatusOff)
        return Tarn::eOk;
    // The book can be used without a test for null, because a manager without one has reported
    // kStatusOff above.
    const PersSubentNaming::NamedObject* object = impOf(&manager).naming()->object(id);
    // An unknown id and the id of a step both give an empty list with eOk; the parts of a step are
    // found by findEntitiesOfStep.
    if (!object || object->kind != PersSubentNaming::ObjectKind::kPersSubent)
        return Tarn::eOk;
    const Tarn::ErrorStatus status = listNamedParts(body, object->name, entities);
    if (status != Tarn::eOk)
        entities.setLogicalLength(0);
    return status;
}

// A part carries the step whose naming gave it its name, and the steps of the persistent ids that name it.
void KoDbPersSubentManager::getStepIdsFromEntity(const ENTITY* entity, bool all, KoArray<std::uint32_t>& steps) const
{
    (void)kodb::findStepIdsOfEntity(*this, entity, all, steps);
}

Tarn::ErrorStatus kodb::findStepIdsOfEntity(const KoDbPersSubentManager& manager, const ENTITY* entity, bool all,
                                            KoArray<std::uint32_t>& steps)
{
    steps.setLogicalLength(0);
    const PersSubentNaming::PersSubentManager* naming = impOf(&manager).naming();
    // Asks for a book but not for a status, so steps are found in a manager that is switched off
    // as well.
    if (!naming || !entity)
        return Tarn::eOk;
    auto* part = const_cast<ENTITY*>(entity);
    const std::uint32_t name = kodb::modelerSubentName(part);
    if (name == 0)
        return Tarn::eOk;
    for (const std::uint32_t id : naming->getAllObjectIds()) {
        const PersSubentNaming::NamedObject* object = naming->object(id);
        // For a step the modeler is asked whether the part's name comes from it. A persistent id
        // counts when it holds the part's very name and belongs to a step; step 0 means that it
        // belongs to none.
        const bool carried = object->kind == PersSubentNaming::ObjectKind::kStep
                                 ? kodb::modelerIsNamedByStep(part, id) != 0
                                 : object->name == name && object->step != 0;
        const std::uint32_t step = object->kind == PersSubentNaming::ObjectKind::kStep ? id : object->step;
        // A step can be reached both by itself and through its persistent ids: if step 3 matches
        // and id 8 of step 3 does too, 3 is listed once.
        if (!carried || steps.contains(step))
            continue;
        if (steps.append(step) < 0) {
            steps.setLogicalLength(0);
            return Tarn::eOutOfMemory;
        }
        // Without all, the first step in the order of the book's ids is the answer.
        if (!all)
            return Tarn::eOk;
    }
    return Tarn::eOk;
}

// The parts that the step named, and those that its persistent ids name.
void KoDbPersSubentManager::findEntitiesWithStepId(const BODY* body, std::uint32_t step, bool all,
                                                   KoArray<ENTITY*>& entities) const
{
    (void)kodb::findEntitiesOfStep(*this, body, step, all, entities);
}

Tarn::ErrorStatus kodb::findEntitiesOfStep(const KoDbPersSubentManager& manager, const BODY* body, std::uint32_t step,
                                           bool all, KoArray<ENTITY*>& entities)
{
    entities.setLogicalLength(0);
    const PersSubentNaming::PersSubentManager* naming = impOf(&manager).naming();
    // May be null for a step that the book does not know. The first search is then left out, but
    // persistent ids filed under that number are still looked for.
    const PersSubentNaming::NamedObject* stepObject = naming ? naming->object(step) : nullptr;
    if (!naming || !body || step == 0)
        return Tarn::eOk;
    std::vector<ENTITY*> parts;
    const auto add = [&](ENTITY* part) {
        // The two searches can meet the same part, once through the step and once through a
        // persistent id; it is listed at its first place.
        if (std::find(parts.begin(), parts.end(), part) == parts.end())
            parts.push_back(part);
    };
    if (stepObject && stepObject->kind == PersSubentNaming::ObjectKind::kStep) {
        Darray faces;
        Darray edges;
        // Any other failure leaves the lists as they are, and the search goes on with what they
        // hold.
        if (kodb::getAllFaces(const_cast<BODY*>(body), faces, 0) == Tarn::eOutOfMemory ||
            kodb::getAllEdges(const_cast<BODY*>(body), edges, 0) == Tarn::eOutOfMemory)
            return Tarn::eOutOfMemory;
        // Faces come before edges. Without all, the condition on parts ends both loops at the
        // first hit, and the search by persistent ids below is skipped too.
        for (Darray* list : {&faces, &edges})
            for (std::int32_t i = 0; i < list->length() && (all || parts.empty()); ++i)
                if (auto* part = static_cast<ENTITY*>((*list)[i]); kodb::modelerIsNamedByStep(part, step) != 0)
                    add(part);
    }
    for (const std::uint32_t id : naming->getAllObjectIds()) {
        if (!all && !parts.empty())
            break;
        // Not tested for null, since the id has just come from the book itself.
        const PersSubentNaming::NamedObject* object = naming->object(id);
        if (object->kind != PersSubentNaming::ObjectKind::kPersSubent || object->step != step)
            continue;
        for (ENTITY* part : namedParts(body, object->name))
            add(part);
    }
    return fill(entities, parts);
}

void KoDbPersSubentManager::findEntitiesMadeFrom(const BODY* body, const KoArray<std::uint32_t>& ids,
                                                 KoArray<ENTITY*>& entities) const
{
    (void)kodb::findEntitiesMadeFromIds(*this, body, ids, entities);
}

Tarn::ErrorStatus kodb::findEntitiesMadeFromIds(const KoDbPersSubentManager& manager, const BODY* body,
                                                const KoArray<std::uint32_t>& ids, KoArray<ENTITY*>& entities)
{
    entities.setLogicalLength(0);
    const PersSubentNaming::PersSubentManager* naming = impOf(&manager).naming();
    if (!naming || !body || manager.status() == KoDbPersSubentManager::kStatusOff)
        return Tarn::eOk;
    // The ids are first turned into names, because the modeler knows nothing of the book. Unknown
    // ids, steps and ids without a name are left out.
    std::vector<std::uint32_t> sources;
    for (std::int32_t i = 0; i < ids.length(); ++i)
        if (const PersSubentNaming::NamedObject* object = naming->object(ids[i]);
            object && object->kind == PersSubentNaming::ObjectKind::kPersSubent && object->name != 0)
            sources.push_back(object->name);
    // With no names left there can be no match, and listing the faces and edges of the body is
    // saved.
    if (sources.empty())
        return Tarn::eOk;
    Darray faces;
    Darray edges;
    // A face or edge the modeler could not list would read as one that nothing was made from.
    if (kodb::getAllFaces(const_cast<BODY*>(body), faces, 0) == Tarn::eOutOfMemory ||
        kodb::getAllEdges(const_cast<BODY*>(body), edges, 0) == Tarn::eOutOfMemory)
        return Tarn::eOutOfMemory;
    std::vector<ENTITY*> parts;
    for (Darray* list : {&faces, &edges})
        for (std::int32_t i = 0; i < list->length(); ++i) {
            auto* part = static_cast<ENTITY*>((*list)[i]);
            for (const std::uint32_t source : sources)
                if (kodb::modelerIsMadeFromName(part, source) != 0) {
                    parts.push_back(part);
                    // A part made from several of the sources is listed once, at the first that
                    // fits.
                    break;
                }
        }
    return fill(entities, parts);
}

void KoDbPersSubentManager::findEntitiesInOtherBody(const ENTITY* entity, const BODY* body,
                                                    KoArray<ENTITY*>& entities) const
{
    // The match goes by name alone: the parts of the other body that carry this part's name. A
    // part without a name has 0, for which namedParts finds nothing.
    entities.setLogicalLength(0);
    if (!entity)
        return;
    (void)fill(entities, namedParts(body, kodb::modelerSubentName(const_cast<ENTITY*>(entity))));
}

void KoDbPersSubentManager::convertToPrimitive(BODY* body, std::uint32_t step)
{
    // Needs kStatusOn, whereas the reevaluating methods below work in every status but off.
    if (status() != kStatusOn || !body)
        return;
    KoDbPersSubentManagerUndoTransaction transaction(impOf(this));
    (void)kodb::modelerNameSubentities(body, step);
}

void KoDbPersSubentManager::reevaluatePrimitive(std::uint32_t step, BODY* body)
{
    if (status() != kStatusOff && body)
        (void)kodb::modelerNameSubentities(body, step);
}

void KoDbPersSubentManager::reevaluateBlend(std::uint32_t step, BODY* before, BODY* after)
{
    // The modeler carries the names of the blended body's faces through the blend; the faces the blend made get
    // names from its step.
    (void)before;
    if (status() == kStatusOff || !after)
        return;
    KoDbPersSubentManagerUndoTransaction transaction(impOf(this));
    (void)kodb::modelerNameSubentities(after, step);
}

void KoDbPersSubentManager::reevaluateTweak(std::uint32_t step, BODY* body)
{
    if (status() != kStatusOff && body)
        (void)kodb::modelerNameSubentities(body, step);
}

void KoDbPersSubentManager::getProfileEdgesFromProfileBody(const BODY* wire, KoArray<EDGE*>& edges,
                                                           KoArray<bool>& flags) const
{
    // The two lists run side by side, with one flag for each edge, and every flag is false. A
    // failure leaves both empty.
    edges.setLogicalLength(0);
    flags.setLogicalLength(0);
    Darray found;
    if (!wire || kodb::modelerGetWireEdges(const_cast<BODY*>(wire), found, 0) != Tarn::eOk)
        return;
    for (std::int32_t i = 0; i < found.length(); ++i) {
        edges.append(static_cast<EDGE*>(found[i]));
        flags.append(false);
    }
}

// Extruded, revolved and swept bodies are named the way a primitive is, from the body and the
// step; the profile's edges, faces and flags are not used.
void KoDbPersSubentManager::reevaluateExtrude(std::uint32_t step, BODY* body, const KoArray<EDGE*>&)
{
    reevaluatePrimitive(step, body);
}

void KoDbPersSubentManager::reevaluateRevolve(std::uint32_t step, BODY* body, bool, const KoArray<EDGE*>&)
{
    reevaluatePrimitive(step, body);
}

void KoDbPersSubentManager::reevaluateSweep(std::uint32_t step, BODY* body, bool, FACE*, FACE*, const KoArray<EDGE*>&,
                                            const KoArray<bool>&)
{
    reevaluatePrimitive(step, body);
}

void KoDbPersSubentManager::reevaluateLoft(std::uint32_t step, BODY* body, bool, bool,
                                           const std::vector<KoArray<EDGE*>>&)
{
    if (status() == kStatusOff || !body)
        return;
    KoDbPersSubentManagerUndoTransaction transaction(impOf(this));
    (void)kodb::modelerNameSubentities(body, step);
}

void KoDbPersSubentManager::mirror(const KoArray<std::uint32_t>& ids)
{
    if (status() == kStatusOff)
        return;
    KoDbImpPersSubentManager& imp = impOf(this);
    KoDbPersSubentManagerUndoTransaction transaction(imp);
    // The callback lives just for this call. Ids in ascending order are searched in the caller's
    // list, so sorting them beforehand spares the set.
    imp.naming()->mirror(MyIsMirroredCallback(ids));
}

void recordBeforeMirror(KoDbPersSubentManager& manager)
{
    // The first half of a mirror in two steps: it writes the undo record from the names as they
    // stand. It must be called before mirrorRecorded, which changes them without recording
    // anything.
    KoDbImpPersSubentManager& imp = impOf(&manager);
    const KoDbDatabase* database = manager.database();
    if (manager.status() == KoDbPersSubentManager::kStatusOff || !imp.naming() || !database ||
        !kodb::undo::recordsUndo(KoDbImpDatabase::of(database)))
        return;
    // No undo record is passed in, so the provider can write one but has none to read from.
    KoDbPersSubentManagerPartialUndoStreamProvider provider(imp, nullptr);
    imp.naming()->recordBeforeChange(provider);
}

void mirrorRecorded(KoDbPersSubentManager& manager, const KoArray<std::uint32_t>& ids)
{
    // Both tests must pass as in recordBeforeMirror, except for the database: a manager outside
    // one is mirrored too, just without a record.
    if (manager.status() == KoDbPersSubentManager::kStatusOff || !impOf(&manager).naming())
        return;
    impOf(&manager).naming()->mirror(MyIsMirroredCallback(ids));
}

bool KoDbPersSubentManager::doesBodyHavePersSubentNamingData(const BODY* body) const
{
    return body && kodb::modelerHasSubentNames(const_cast<BODY*>(body)) != 0;
}

void KoDbPersSubentManager::removePersSubentNamingDataFromBody(BODY* body)
{
    // Changes the body alone. The ids and steps in the book stay, and so does their undo record.
    if (body)
        (void)kodb::modelerRemoveSubentNames(body);
}

void KoDbPersSubentManager::dump() const
{
    const PersSubentNaming::PersSubentManager* naming = impOf(this).naming();
    std::vector<std::pair<std::uint32_t, const PersSubentNaming::NamedObject*>> steps, subents;
    if (naming)
        for (const std::uint32_t id : naming->getAllObjectIds()) {
            // Whatever is not a persistent sub-entity is printed among the steps, an id without an
            // object included.
            const PersSubentNaming::NamedObject* object = naming->object(id);
            (object && object->kind == PersSubentNaming::ObjectKind::kPersSubent ? subents : steps)
                .emplace_back(id, object);
        }
    const auto print = [](const auto& list) {
        for (const auto& [id, object] : list) {
            const std::string name = PersSubentNaming::PersSubentManager::className(object);
            // Widened character by character, which is right as long as class names are plain
            // ASCII.
            const std::u16string wide(name.begin(), name.end());
            (void)koutPrintf(u"%4u %s\n", id, wide.c_str());
        }
    };
    (void)koutPrintf(u"\n");
    (void)koutPrintf(u"---------------------------\n");
    (void)koutPrintf(u"KoDbPersSubentManager:\n");
    (void)koutPrintf(u"Steps(count=%d):\n", static_cast<int>(steps.size()));
    print(steps);
    (void)koutPrintf(u"PersSubents(count=%d):\n", static_cast<int>(subents.size()));
    print(subents);
    (void)koutPrintf(u"---------------------------\n");
}

// ---- filing ----

Tarn::ErrorStatus KoDbPersSubentManager::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    // Without a book the record ends after the base fields, with no mark in their place.
    if (const PersSubentNaming::PersSubentManager* naming = impOf(this).naming()) {
        KoDbPersSubentManagerZsfOutStream out(filer);
        naming->save(out);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbPersSubentManager::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    if (const Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer); status != Tarn::eOk)
        return status;
    PersSubentNaming::PersSubentManager* naming = impOf(this).naming();
    // Tested after the base fields, so that these are read in any case. Without the full modeler
    // the names cannot be held, and the object asks to be kept as a proxy.
    if (!kodbHostRunsFullModeler() || !naming)
        return Tarn::eMakeMeProxy;
    KoDbPersSubentManagerZsfInStream in(filer);
    naming->restore(in);
    // A read can fail while the filer's own status is still eOk; without this test a half restored
    // book would pass as good.
    if (in.failedToRead() && filer->filerStatus() == Tarn::eOk)
        return Tarn::eZsfObjectImproperlyRead;
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbPersSubentManager::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbPersSubentManager");
    if (const PersSubentNaming::PersSubentManager* naming = impOf(this).naming()) {
        KoDbPersSubentManagerZtxOutStream out(filer);
        naming->save(out);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbPersSubentManager::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    if (const Tarn::ErrorStatus status = KoDbObject::ztxInFields(filer); status != Tarn::eOk)
        return status;
    // Without the subclass's data there are no names to restore, and the filer's status says
    // whether that was an error.
    if (!filer->atSubclassData(u"KoDbPersSubentManager"))
        return filer->filerStatus();
    PersSubentNaming::PersSubentManager* naming = impOf(this).naming();
    if (!kodbHostRunsFullModeler() || !naming)
        return Tarn::eMakeMeProxy;
    KoDbPersSubentManagerZtxInStream in(filer);
    naming->restore(in);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbPersSubentManager::applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass)
{
    // Records of other classes belong to the base; reading one here would take its data for names.
    if (recordClass != desc())
        return KoDbObject::applyPartialUndo(filer, recordClass);
    assertWriteEnabled(0, 1);
    KoDbImpPersSubentManager& imp = impOf(this);
    if (!imp.naming())
        return Tarn::eGeneralModelingFailure;
    // Made with the record, this provider has an input stream to read from, and it can offer an
    // output stream as well, so the undoing can be recorded in turn.
    KoDbPersSubentManagerPartialUndoStreamProvider provider(imp, filer);
    imp.naming()->undoTransaction(provider);
    return provider.failed() ? Tarn::eGeneralModelingFailure : Tarn::eOk;
}

// ---- finding a database's manager ----

KoDbPersSubentManager* kodbGetPersSubentManager(KoDbDatabase* database, KoDb::OpenMode mode, bool create)
{
    if (!kodbHostRunsFullModeler() || !database)
        return nullptr;
    KoDbDictionary* dictionary = nullptr;
    // Opened for reading at first, which is enough for a lookup; it is upgraded for writing only
    // when a manager has to be added.
    if (database->getNamedObjectsDictionary(dictionary, KoDb::kForRead) != Tarn::eOk)
        return nullptr;
    KoDbObjectId id;
    Tarn::ErrorStatus status = dictionary->getAt(kManagerKey, id);
    if (status != Tarn::eOk && create) {
        // A new manager that the dictionary does not take, or that runs out of memory on its way in, goes again,
        // and the dictionary is closed on every way out.
        KoDbPersSubentManager* manager = nullptr;
        try {
            status = dictionary->upgradeOpen();
            if (status == Tarn::eOk) {
                manager = new KoDbPersSubentManager();
                // From success on the drawing owns the manager, which must then be closed and not
                // deleted. The id it receives here is what the manager is opened by below.
                status = dictionary->setAt(kManagerKey, manager, id);
                if (status == Tarn::eOk)
                    (void)manager->close();
                else
                    delete manager;
            }
        } catch (...) {
            // One that the drawing took already is the drawing's, closed.
            if (manager && manager->objectId().isNull())
                delete manager;
            else if (manager)
                (void)manager->close();
            (void)dictionary->close();
            throw;
        }
    }
    (void)dictionary->close();
    // Reached with an error when the key is missing and no manager was to be created, or when
    // creating it failed; the caller gets null for both.
    if (status != Tarn::eOk)
        return nullptr;
    KoDbPersSubentManager* manager = nullptr;
    // A manager made above was closed again, so new and old ones alike are opened here in the mode
    // asked for. The caller has to close what it gets.
    if (kodbOpenKoDbObject(manager, id, mode) != Tarn::eOk)
        return nullptr;
    return manager;
}

Tarn::ErrorStatus kodbGetPersSubentManagerOf(const KoDbObject* object, KoDb::OpenMode mode,
                                             KoDbPersSubentManager*& manager)
{
    manager = nullptr;
    KoDbDatabase* database = object ? object->database() : nullptr;
    // An object outside any database, or no object at all, falls back to the host's working
    // database.
    if (!database)
        if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
            database = host->workingDatabase();
    // Asks for creation, so even a request for reading can add a manager to a drawing that had
    // none.
    manager = kodbGetPersSubentManager(database, mode, true);
    return manager ? Tarn::eOk : Tarn::eNullObjectPointer;
}

void removePersSubentNamingFromSolidBody(BODY* body, KoDbDatabase* database)
{
    if (!body)
        return;
    if (!database)
        if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
            database = host->workingDatabase();
    // Bodies that are no solids are left alone and keep their names.
    if (kodb::isSolid(reinterpret_cast<ENTITY*>(body), 0) == 0)
        return;
    // Opening for reading is enough, because only the body is changed. If the drawing has no
    // manager, or it cannot be opened, the body keeps its names.
    if (KoDbPersSubentManager* manager = kodbGetPersSubentManager(database, KoDb::kForRead, false)) {
        manager->removePersSubentNamingDataFromBody(body);
        (void)manager->close();
    }
}

// ---- the cloner ----

class KoDbPersSubentManager::KoCloner::KoImpCloner
{
public:
    // Both books are dereferenced here without a test; the constructor of KoCloner makes this
    // object only when both exist.
    KoImpCloner(KoDbImpPersSubentManager& source, KoDbImpPersSubentManager& destination)
        : destination(destination), cloner(*source.naming(), *destination.naming())
    {}

    // Only the destination's status counts, since that is the book which receives the new ids.
    bool on() const { return destination.naming()->status() == NamingStatus::kOn; }

    KoDbImpPersSubentManager& destination;
    PersSubentNaming::SolidCloner cloner;
    // The steps a body's renaming looks for; empty for all those cloned.
    std::vector<std::uint32_t> bodySteps;
    // The names of the bodies and persistent sub-entities of the history being renamed, as they were before.
    std::vector<std::uint32_t> sourceNames;
    // Each name of the histories renamed so far, with the name its copy has.
    std::unordered_map<std::uint32_t, std::uint32_t> renamedNames;
};

KoDbPersSubentManager::KoCloner::KoCloner(KoDbPersSubentManager* source, KoDbPersSubentManager* destination)
{
    // When a manager or its book is missing, mImp stays null. The cloner is still usable: ids come
    // back unchanged and the other calls do nothing.
    if (source && destination && impOf(source).naming() && impOf(destination).naming())
        mImp = std::make_unique<KoImpCloner>(impOf(source), impOf(destination));
}

KoDbPersSubentManager::KoCloner::~KoCloner() = default;

void KoDbPersSubentManager::KoCloner::setNotClonedIdHandling(std::uint32_t handling, bool keep)
{
    if (mImp)
        mImp->cloner.setNotClonedIdHandling(handling, keep);
}

std::uint32_t KoDbPersSubentManager::KoCloner::cloneStep(std::uint32_t id, const KoDbObjectId& objectId)
{
    (void)objectId;
    if (!mImp || !mImp->on())
        return id;
    KoDbPersSubentManagerUndoTransaction transaction(mImp->destination);
    // Returns the id of the copy in the destination. Each call has a transaction of its own,
    // because callers may come here one id at a time.
    return mImp->cloner.cloneId(id);
}

std::uint32_t KoDbPersSubentManager::KoCloner::clonePersSubent(std::uint32_t id, const KoDbObjectId& objectId)
{
    // Steps and persistent ids are cloned through the same book, which tells them apart by itself.
    return cloneStep(id, objectId);
}

namespace {

// The modeler names given from the cloned steps, in a body or a list, turned into those their copies give. Steps,
// when given, are the only ones looked for, those kept with their ids too (a name may be made from a renamed one
// with such a step): the work grows with the steps times the places a step names.
void renameFromClonedSteps(const PersSubentNaming::SolidCloner& cloner, BODY* body, std::vector<std::uint32_t>& names,
                           const std::vector<std::uint32_t>& steps = {})
{
    // The two lists run side by side: from[i] becomes to[i]. The names list is rewritten in place,
    // along with the body when one is given.
    std::vector<std::uint32_t> from;
    std::vector<std::uint32_t> to;
    bool renamed = false;
    for (const auto& [step, copy] : cloner.clonedSteps())
        if (steps.empty() ? step != copy : std::find(steps.begin(), steps.end(), step) != steps.end()) {
            from.push_back(step);
            to.push_back(copy);
            renamed = renamed || step != copy;
        }
    // If every step found keeps its id, no name can change and the modeler is not called; for the
    // steps 4 alone in the case above this ends here.
    if (!renamed)
        return;
    (void)kodb::modelerRemapNamingSteps(body, from.data(), to.data(), static_cast<std::int32_t>(from.size()),
                                        names.data(), static_cast<std::int32_t>(names.size()));
}

} // namespace

void KoDbPersSubentManager::KoCloner::remapStepIdsInClonedBody(BODY* body)
{
    if (!mImp || !mImp->on() || !body)
        return;
    KoDbPersSubentManagerUndoTransaction transaction(mImp->destination);
    // A copy, because the renaming overwrites the list, and the names as they were are still
    // needed as keys below.
    std::vector<std::uint32_t> sources = mImp->sourceNames;
    renameFromClonedSteps(mImp->cloner, body, sources, mImp->bodySteps);
    // Pairs old and new names by place: 20, 21 turned into 70, 21 gives 20 to 70 and 21 to itself.
    // emplace keeps the first entry, so a name met again does not replace it.
    for (std::size_t i = 0; i < sources.size(); ++i)
        mImp->renamedNames.emplace(mImp->sourceNames[i], sources[i]);
}

void KoDbPersSubentManager::KoCloner::performCloning()
{
    if (!mImp || !mImp->on())
        return;
    KoDbPersSubentManagerUndoTransaction transaction(mImp->destination);
    const KoImpCloner& imp = *mImp;
    // Names the histories' bodies had take the copies found for them; the others are looked for from the steps.
    mImp->cloner.performCloning([&imp](std::vector<std::uint32_t>& names) {
        // The names still to be looked for, and beside them their places in the full list. Of 20,
        // 35, 21, with 20 and 21 known, 35 is put in rest and 1 in restAt, and its new name goes
        // back to place 1.
        std::vector<std::uint32_t> rest;
        std::vector<std::size_t> restAt;
        for (std::size_t i = 0; i < names.size(); ++i)
            if (auto found = imp.renamedNames.find(names[i]); found != imp.renamedNames.end())
                names[i] = found->second;
            else {
                rest.push_back(names[i]);
                restAt.push_back(i);
            }
        if (rest.empty())
            return;
        // There is no body here, so just the list is renamed, and without given steps the search
        // covers all those that got a new id.
        renameFromClonedSteps(imp.cloner, nullptr, rest);
        for (std::size_t i = 0; i < rest.size(); ++i)
            names[restAt[i]] = rest[i];
    });
}

void KoDbPersSubentManager::KoCloner::setBodyRenamingSteps(const KoArray<std::uint32_t>& steps)
{
    if (!mImp)
        return;
    // Begins a new history: its steps and names replace those of the one before, so this call
    // comes before the two that add names. renamedNames is kept, as performCloning needs it for
    // all the histories.
    mImp->bodySteps.clear();
    mImp->sourceNames.clear();
    for (std::int32_t i = 0; i < steps.length(); ++i)
        if (steps[i] != kNullId)
            mImp->bodySteps.push_back(steps[i]);
}

void KoDbPersSubentManager::KoCloner::addBodyRenamingSubents(const KoArray<std::uint32_t>& ids)
{
    if (!mImp || !mImp->on())
        return;
    for (std::int32_t i = 0; i < ids.length(); ++i)
        if (const std::uint32_t name = mImp->cloner.sourceName(ids[i]); name != 0)
            mImp->sourceNames.push_back(name);
}

void KoDbPersSubentManager::KoCloner::addBodyRenamingSources(BODY* body)
{
    if (!mImp || !mImp->on() || !body)
        return;
    KoArray<std::uint32_t> names;
    // Has to run before remapStepIdsInClonedBody, which replaces these names in the body. Names
    // that cannot be listed here are not lost: performCloning looks for them from the steps.
    if (kodb::modelerGetSubentNames(body, names) != Tarn::eOk)
        return;
    for (std::int32_t i = 0; i < names.length(); ++i)
        mImp->sourceNames.push_back(names[i]);
}

std::uint32_t KoDbPersSubentManager::KoCloner::mapped(std::uint32_t id) const
{
    // Without a cloner an id stands for itself, in keeping with cloneStep.
    return mImp ? mImp->cloner.mapped(id) : id;
}
