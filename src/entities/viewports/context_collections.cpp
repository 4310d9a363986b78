/*
 * Keeps a drawing's annotation scales as contexts, through a manager that finds two collections by
 * name: one backed by the stored scale list, one computed from the scales of the viewports. The
 * first call of objectContextManager builds the whole set and flags the database, so that the next
 * unlocked read of the current scale follows the host's current viewport or CANNOSCALE. Locking a
 * collection pins its current context until it is unlocked. The set also lists annotation updates
 * that may belong to other databases; a reactor on the owning database and a process-wide set of
 * live databases keep those lists from pointing at a database that has gone. Contexts and
 * iterators handed out by the collections are new objects that the caller deletes.
 */
#include <kodb/entities/viewports/viewport.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/symbols/views/vx_table.h>

#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/scales/annotation_scales.h>
#include <kodb/objects/scales/scale.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>

#include "database/core/database_imp.h"
#include "objects/scales/context_set.h"
#include "objects/scales/scale_imp.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>

KORX_NO_CONS_DEFINE_MEMBERS(KoDbObjectContextCollection, KoRxObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoDbObjectContextCollectionIterator, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(KoDbObjectContextManager, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(KoDbAnnotationScaleCollection, KoDbObjectContextCollection)
KORX_CONS_DEFINE_MEMBERS(KoDbAnnotationScaleCollectionIterator, KoDbObjectContextCollectionIterator)
KORX_CONS_DEFINE_MEMBERS(KoDbAnnotationScaleViewCollection, KoDbObjectContextCollection)
KORX_CONS_DEFINE_MEMBERS(KoDbAnnotationScaleViewCollectionIterator, KoDbObjectContextCollectionIterator)

namespace {

// These names are the manager's map keys as well as what name() of the two collections returns, so
// a collection can be found again by its own name.
constexpr const char16_t* kAnnotationScales = u"KODB_ANNOTATIONSCALES";
constexpr const char16_t* kAnnotationScaleViews = u"KODB_ANNOTATIONSCALE_VIEW_COLLECTION";

// Compares names as they stand; a name is looked up without a string made of it, so that a collection is
// unregistered without taking memory while its drawing is destroyed.
struct ExactLess
{
    using is_transparent = void;
    // Case counts in collection names, unlike the scale names, which getContext of the scale
    // collection compares without regard to case.
    bool operator()(std::u16string_view a, std::u16string_view b) const { return a < b; }
};

/// The id of a bound annotation scale, null for any other context.
KoDbObjectId scaleIdOf(const KoDbObjectContext* context)
{
    const KoDbAnnotationScale* scale = KoDbAnnotationScale::cast(context);
    return scale ? scale->imp()->scaleId() : KoDbObjectId::kNull;
}

/// Opens the scale list for write, through the named-objects dictionary.
Tarn::ErrorStatus openScaleListForWrite(KoDbDatabase* database, KoDbObjectPointer<KoDbDictionary>& list)
{
    // The named-objects dictionary is only read, to find the list's id; the list itself stays open
    // in the caller's pointer.
    KoDbObjectPointer<KoDbDictionary> named(database->namedObjectsDictionaryId(), KoDb::kForRead);
    if (named.status() != Tarn::eOk)
        return named.status();
    KoDbObjectId listId;
    // A failed lookup goes back unchanged, so addContext and removeContext stop before they have
    // altered anything.
    if (const Tarn::ErrorStatus found = named->getAt(u"TARN_SCALELIST", listId); found != Tarn::eOk)
        return found;
    return list.open(listId, KoDb::kForWrite);
}

} // namespace

// The manager

class KoDbImpObjectContextManager
{
public:
    // The pointers are borrowed: the manager never deletes a collection, so whoever registers one
    // must keep it alive until it is unregistered.
    std::map<std::u16string, KoDbObjectContextCollection*, ExactLess> collections;
    // These two pointers mirror the map entries of the built-in names; registering and
    // unregistering must change both together.
    KoDbObjectContextCollection* annotationScales = nullptr;
    KoDbObjectContextCollection* annotationScaleViews = nullptr;
};

KoDbObjectContextCollection::~KoDbObjectContextCollection() = default;
KoDbObjectContextCollectionIterator::~KoDbObjectContextCollectionIterator() = default;

KoDbObjectContextManager::KoDbObjectContextManager() : mImp(new KoDbImpObjectContextManager) {}

KoDbObjectContextManager::~KoDbObjectContextManager()
{
    delete mImp;
}

// The first registration of a name wins. A second one gets eInvalidInput and leaves the first in
// place, so replacing a collection means unregistering it first.
Tarn::ErrorStatus KoDbObjectContextManager::registerContextCollection(const KoString& name,
                                                                      KoDbObjectContextCollection* collection)
{
    const std::u16string key = name.kwszPtr();
    if (mImp->collections.count(key) != 0)
        return Tarn::eInvalidInput;
    mImp->collections.emplace(key, collection);
    // The key is a std::u16string, so this compares the characters and not the addresses.
    if (key == kAnnotationScales)
        mImp->annotationScales = collection;
    else if (key == kAnnotationScaleViews)
        mImp->annotationScaleViews = collection;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbObjectContextManager::unregisterContextCollection(const KoString& name)
{
    const auto entry = mImp->collections.find(std::u16string_view(name.kwszPtr()));
    if (entry == mImp->collections.end())
        return Tarn::eInvalidInput;
    if (entry->first == kAnnotationScales)
        mImp->annotationScales = nullptr;
    else if (entry->first == kAnnotationScaleViews)
        mImp->annotationScaleViews = nullptr;
    // The erase comes last because the tests above still read the name out of the entry.
    mImp->collections.erase(entry);
    return Tarn::eOk;
}

// An unknown name gives null. The returned collection still belongs to the one who registered it
// and must not be deleted by the caller.
KoDbObjectContextCollection* KoDbObjectContextManager::contextCollection(const KoString& name) const
{
    const auto entry = mImp->collections.find(std::u16string_view(name.kwszPtr()));
    return entry == mImp->collections.end() ? nullptr : entry->second;
}

// The database's own set

namespace kodb {

namespace {

/// The databases whose object contexts live, so that a watcher that went first is not touched.
// Thread rule: any thread makes and ends the contexts of its own drawing; the set is changed and asked under its
// lock. What one drawing keeps of another's follows the rule of the two drawings.
class LiveContexts
{
public:
    void insert(const KoDbDatabase* database)
    {
        const std::lock_guard<std::mutex> hold(mLock);
        mLive.insert(database);
    }
    void erase(const KoDbDatabase* database)
    {
        const std::lock_guard<std::mutex> hold(mLock);
        mLive.erase(database);
    }
    // The pointer is only compared and never followed, so it may be that of a database already
    // destroyed.
    bool contains(const KoDbDatabase* database)
    {
        const std::lock_guard<std::mutex> hold(mLock);
        return mLive.contains(database);
    }

private:
    std::mutex mLock;
    std::set<const KoDbDatabase*> mLive;
};

LiveContexts& liveContexts()
{
    // A local static is built on first use, and the language makes that first use atomic between
    // threads.
    static LiveContexts live;
    return live;
}

// The call to objectContextManager is made for its side effect of building the set, so the result
// is there even on a database that was never asked before. For the same reason a database that may
// be gone must first be looked up in liveContexts.
ObjectContexts* contextsOf(KoDbDatabase& database)
{
    (void)database.objectContextManager();
    return database.imp()->objectContexts();
}

} // namespace

ObjectContexts::ObjectContexts(KoDbDatabase* database) : scales(database), views(database), database(database)
{
    (void)manager.registerContextCollection(kAnnotationScales, &scales);
    (void)manager.registerContextCollection(kAnnotationScaleViews, &views);
    // The database is marked live last, so a constructor that throws on the way leaves no entry
    // for a set that never came to be.
    liveContexts().insert(database);
}

ObjectContexts::~ObjectContexts()
{
    // Leaving the live set comes first: from here on goodbye and removeAnnotationUpdate of other
    // databases pass this one over instead of asking for its contexts.
    liveContexts().erase(database);
    // The databases this one watches forget it; a database is only watched while its reactor is attached.
    for (const AnnotationUpdate& update : annotationUpdates) {
        // Updates of the database's own objects never made it a watcher, so there is nothing to
        // undo. An update without an owner drops out here too, because a null pointer is never in
        // the live set.
        if (update.database == database || !liveContexts().contains(update.database))
            continue;
        std::vector<KoDbDatabase*>& watchers = contextsOf(*update.database)->updateReactor.watchers;
        std::erase(watchers, database);
    }
    if (!updateReactor.watchers.empty())
        database->removeReactor(&updateReactor);
    (void)manager.unregisterContextCollection(kAnnotationScales);
    (void)manager.unregisterContextCollection(kAnnotationScaleViews);
}

// Drops from the watchers' lists the updates that belong to the dying database. If a watcher holds
// ids of drawings B and C and B goes, the ids of B are removed and those of C stay.
void KoAnnoUpdateDbReactor::goodbye(const KoDbDatabase* dying)
{
    // The loop walks a copy, so it does not depend on the member list staying unchanged while
    // other databases' contexts are reached.
    const std::vector<KoDbDatabase*> copy = watchers;
    for (KoDbDatabase* watcher : copy) {
        if (!liveContexts().contains(watcher))
            continue;
        // The match is on the owner pointer stored when the update was added, so no id of the
        // dying database has to be resolved any more.
        std::erase_if(contextsOf(*watcher)->annotationUpdates,
                      [dying](const AnnotationUpdate& update) { return update.database == dying; });
    }
}

// The reference is to the list itself, not a copy: adding or removing an update while walking it
// invalidates the iterators.
const std::vector<AnnotationUpdate>& annotationUpdates(KoDbDatabase& database)
{
    return contextsOf(database)->annotationUpdates;
}

// Puts the id on this database's list and, when the object lives in another database, makes this
// one a watcher there, so that goodbye can clear the entry later.
void addAnnotationUpdate(KoDbDatabase& database, KoDbObjectId id)
{
    std::vector<AnnotationUpdate>& list = contextsOf(database)->annotationUpdates;
    // Null ids and ids already listed are ignored silently, so an object appears at most once and
    // one removal is enough.
    if (id.isNull() || std::any_of(list.begin(), list.end(), [id](const AnnotationUpdate& u) { return u.id == id; }))
        return;
    // An id that is not valid is still listed, but with a null owner; it is then found by id alone
    // and no reactor is involved.
    KoDbDatabase* owner = id.isValid() ? id.database() : nullptr;
    list.push_back({id, owner});
    if (!owner || owner == &database)
        return;
    KoAnnoUpdateDbReactor& reactor = contextsOf(*owner)->updateReactor;
    // One reactor serves all watchers of a database. If A and then B take ids of C, A's first call
    // attaches the reactor and B only joins the list.
    if (reactor.watchers.empty())
        owner->addReactor(&reactor);
    if (std::find(reactor.watchers.begin(), reactor.watchers.end(), &database) == reactor.watchers.end())
        reactor.watchers.push_back(&database);
}

void removeAnnotationUpdate(KoDbDatabase& database, KoDbObjectId id)
{
    std::vector<AnnotationUpdate>& list = contextsOf(database)->annotationUpdates;
    const auto found =
        std::find_if(list.begin(), list.end(), [id](const AnnotationUpdate& u) { return !id.isNull() && u.id == id; });
    if (found == list.end())
        return;
    // The owner is copied out before the erase, which invalidates the iterator.
    KoDbDatabase* owner = found->database;
    list.erase(found);
    // The watch lasts as long as one update of the same owner remains. With two ids of C on the
    // list, removing the first returns here; removing the second takes this database off C's
    // watchers, and the reactor is detached if no one else is left. An owner no longer live is
    // left alone.
    if (!owner || owner == &database || !liveContexts().contains(owner) ||
        std::any_of(list.begin(), list.end(), [owner](const AnnotationUpdate& u) { return u.database == owner; }))
        return;
    KoAnnoUpdateDbReactor& reactor = contextsOf(*owner)->updateReactor;
    std::erase(reactor.watchers, &database);
    if (reactor.watchers.empty())
        owner->removeReactor(&reactor);
}

void ObjectContextsDeleter::operator()(ObjectContexts* contexts) const
{
    delete contexts;
}

} // namespace kodb

// The database makes its set on first use: most databases never ask, and the set keeps nothing that the database's
// construction could have filled.
KoDbObjectContextManager* KoDbDatabase::objectContextManager() const
{
    // The method is const for callers but builds the set on demand, hence the cast below.
    if (!mImp->objectContexts()) {
        // Until setObjectContexts has run, the database still counts as having no set. The
        // ObjectContexts constructor must therefore not call objectContextManager on the same
        // database, or it would start building a second one.
        mImp->setObjectContexts(new kodb::ObjectContexts(const_cast<KoDbDatabase*>(this)));
        // A new database asks to take its current scale from the host first.
        mImp->setCurrentViewportChanged(true);
    }
    return &mImp->objectContexts()->manager;
}

// The annotation-scale collection

class KoDbImpAnnotationScaleCollection
{
public:
    KoDbDatabase* database = nullptr;
    // Null means that no scale has been chosen; currentContext then fills in the unit scale.
    KoDbObjectId current;
    // While set, makeCurrent refuses every change and currentContext no longer follows the host.
    bool locked = false;
    // The scale that was current before the lock; it has a meaning only between lockContext and
    // unlockContext.
    KoDbObjectId saved;

    /// Makes the scale current: the common body of setCurrentContext and the unlocking.
    Tarn::ErrorStatus makeCurrent(const KoDbAnnotationScaleCollection& owner, const KoDbObjectContext* context,
                                  bool checkName);
    /// Takes the host's current scale when the database asks for it.
    Tarn::ErrorStatus synchronise(const KoDbAnnotationScaleCollection& owner);
};

// The single place where a given context becomes the current scale. On each refusal current keeps
// its old value.
Tarn::ErrorStatus KoDbImpAnnotationScaleCollection::makeCurrent(const KoDbAnnotationScaleCollection& owner,
                                                                const KoDbObjectContext* context, bool checkName)
{
    if (locked)
        return Tarn::eLockConflict;
    const KoDbAnnotationScale* scale = KoDbAnnotationScale::cast(context);
    if (!scale)
        return Tarn::eInvalidInput;
    // A scale with identifier 0 clears the choice and succeeds before any test of database or
    // name.
    if (scale->uniqueIdentifier() == 0) {
        current.setNull();
        return Tarn::eOk;
    }
    const KoDbObjectId id = scale->imp()->scaleId();
    // A valid id from another drawing is refused before the name test, since this drawing could
    // well have a scale of the same name.
    if (id.isValid() && id.database() != database)
        return Tarn::eWrongDatabase;
    // Only unlockContext passes false: it puts back a scale that was current before, without
    // looking its name up in the list again.
    if (checkName) {
        KoString name;
        if (const Tarn::ErrorStatus named = scale->getName(name); named != Tarn::eOk)
            return named;
        if (!owner.hasContext(name))
            return Tarn::eInvalidInput;
    }
    // An id that is not valid passes the database test above and, when names are not checked,
    // reaches this line, which keeps it out of current.
    if (!id.isValid() || id.database() != database)
        return Tarn::eInvalidInput;
    current = id;
    return Tarn::eOk;
}

// Answers why the current scale could not follow the host: eNotApplicable when the current viewport has no scale
// and there is no CANNOSCALE to give it, or the refusal of making the scale current.
Tarn::ErrorStatus KoDbImpAnnotationScaleCollection::synchronise(const KoDbAnnotationScaleCollection& owner)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
    // Without the flag there is nothing to follow, and the scale chosen earlier stands.
    if (!imp || !imp->currentViewportChanged())
        return Tarn::eOk;
    const KoDbObjectId cannoscale = database->cannoscaleId();
    // The current viewport of the host's current drawing brings its own scale; one without takes CANNOSCALE.
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    bool named = false;
    // Only the host's working database is asked for its viewport. Any other gets a null id here
    // and goes on to CANNOSCALE at the end.
    const KoDbObjectId viewportId =
        host && host->workingDatabase() == database ? kodb::hostCurrentViewport(*database, named) : KoDbObjectId::kNull;
    if (!viewportId.isNull()) {
        // Opened for write because a viewport without a scale is given CANNOSCALE below.
        KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForWrite);
        // A viewport that cannot be opened now is not reported as an error; the flag stays set, so
        // the next call tries again.
        if (viewport.status() != Tarn::eOk)
            return Tarn::eOk;
        KoDbObjectId scaleId = viewport->annotationScale();
        if (scaleId.isNull()) {
            if (cannoscale.isNull())
                return Tarn::eNotApplicable;
            if (const Tarn::ErrorStatus given = viewport->setAnnotationScale(cannoscale); given != Tarn::eOk)
                return given;
            scaleId = cannoscale;
        }
        KoDbAnnotationScale scale;
        scale.imp()->setScaleId(scaleId);
        // The flag is cleared only once the viewport's scale has been accepted. A refusal is
        // returned and the attempt is repeated on the next call.
        const Tarn::ErrorStatus made = makeCurrent(owner, &scale, true);
        if (made == Tarn::eOk)
            imp->setCurrentViewportChanged(false);
        return made;
    }
    KoDbAnnotationScale scale;
    scale.imp()->setScaleId(cannoscale);
    // This path leaves the flag set, so CANNOSCALE is read afresh on each call that ends here.
    return makeCurrent(owner, &scale, true);
}

KoDbAnnotationScaleCollection::KoDbAnnotationScaleCollection() : mImp(new KoDbImpAnnotationScaleCollection)
{
    KODB_FATAL(Tarn::eNullObjectPointer);
}

KoDbAnnotationScaleCollection::KoDbAnnotationScaleCollection(KoDbDatabase* database)
    : mImp(new KoDbImpAnnotationScaleCollection)
{
    if (!database)
        KODB_FATAL(Tarn::eNullObjectPointer);
    mImp->database = database;
}

KoDbAnnotationScaleCollection::~KoDbAnnotationScaleCollection()
{
    delete mImp;
}

KoDbDatabase* KoDbAnnotationScaleCollection::database() const
{
    return mImp->database;
}

KoString KoDbAnnotationScaleCollection::name() const
{
    return KoString(kAnnotationScales);
}

KoDbObjectContextCollectionIterator* KoDbAnnotationScaleCollection::newIterator() const
{
    return new KoDbAnnotationScaleCollectionIterator(mImp->database);
}

// Walks the whole list and compares names without regard to case. The match is handed to the
// caller, who deletes it; the others are deleted on the way.
KoDbObjectContext* KoDbAnnotationScaleCollection::getContext(const KoString& name) const
{
    std::unique_ptr<KoDbObjectContextCollectionIterator> iterator(newIterator());
    for (; !iterator->done(); iterator->next()) {
        KoDbObjectContext* context = nullptr;
        // An entry that gives no context is skipped; continue still runs the loop's next(), so the
        // walk moves on.
        if (iterator->getContext(context) != Tarn::eOk || !context)
            continue;
        KoString contextName;
        if (context->getName(contextName) == Tarn::eOk && contextName.compareNoCase(name) == 0)
            return context;
        delete context;
    }
    return nullptr;
}

bool KoDbAnnotationScaleCollection::hasContext(const KoString& name) const
{
    return KoDbScale::nameExists(name, nullptr, mImp->database);
}

Tarn::ErrorStatus KoDbAnnotationScaleCollection::nameExists(bool& exists, const KoString& name) const
{
    // Without a database the answer is not written, so the caller must test the status before
    // reading exists.
    if (!mImp->database)
        return Tarn::eNoDatabase;
    exists = hasContext(name);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbAnnotationScaleCollection::addContext(const KoDbObjectContext* context)
{
    const KoDbAnnotationScale* given = KoDbAnnotationScale::cast(context);
    // Only a scale that is not yet bound, with identifier 0, can be added; one that already stands
    // for a stored scale is refused.
    if (!given || given->uniqueIdentifier() != 0)
        return Tarn::eInvalidInput;
    KoString name;
    if (const Tarn::ErrorStatus named = given->getName(name); named != Tarn::eOk)
        return named;
    if (hasContext(name))
        return Tarn::eDuplicateRecordName;
    KoDbObjectPointer<KoDbDictionary> list;
    if (const Tarn::ErrorStatus opened = openScaleListForWrite(mImp->database, list); opened != Tarn::eOk)
        return opened;
    // The context is const to the caller but gives its own scale to the list and becomes bound to it.
    KoDbImpAnnotationScale* imp = given->imp();
    KoDbScale* own = imp->ownScaleForWrite();
    KoDbObjectId id;
    // The key passed is "*" and not the scale's name. Lookups here go by the name that a context
    // reports, so duplicates have to be caught by the hasContext test above.
    const Tarn::ErrorStatus added = list->setAt(u"*", own, id);
    if (added != Tarn::eOk)
        return added;
    // Binding follows a successful insertion only, so after a failure the context is still unbound
    // and may be offered again.
    imp->setScaleId(id);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbAnnotationScaleCollection::removeContext(const KoString& name)
{
    std::unique_ptr<KoDbObjectContext> found(getContext(name));
    if (!found)
        return Tarn::eKeyNotFound;
    const KoDbObjectId id = scaleIdOf(found.get());
    std::unique_ptr<KoDbAnnotationScale> unit(kodb::findUnitScaleContext(this));
    // The current scale, CANNOSCALE and the unit scale are kept, because the collection falls back
    // on them when it works out what is current.
    if (id == mImp->current || id == mImp->database->cannoscaleId() || (unit && id == scaleIdOf(unit.get())))
        return Tarn::eObjectIsReferenced;
    KoDbObjectPointer<KoDbDictionary> list;
    if (const Tarn::ErrorStatus opened = openScaleListForWrite(mImp->database, list); opened != Tarn::eOk)
        return opened;
    if (id.isNull() || !id.isValid())
        return Tarn::eInvalidObjectId;
    // The entry leaves the list before the scale is opened for erasing. An error from the steps
    // below therefore comes back with the scale already out of the list.
    if (const Tarn::ErrorStatus removed = list->remove(id); removed != Tarn::eOk)
        return removed;
    KoDbObjectPointer<KoDbScale> scale(id, KoDb::kForWrite);
    if (scale.status() != Tarn::eOk)
        return scale.status();
    return scale->erase();
}

Tarn::ErrorStatus KoDbAnnotationScaleCollection::setCurrentContext(const KoDbObjectContext* context)
{
    return mImp->makeCurrent(*this, context, true);
}

// Although const, this may change the stored choice: it follows the host first, then falls back to
// the unit scale, and returns a new context that the caller deletes. Null comes back only when
// neither step gave a valid scale of this database.
KoDbObjectContext* KoDbAnnotationScaleCollection::currentContext(const KoDbObject*) const
{
    // A failed synchronisation is ignored on purpose of the call: the scale last made current is
    // still a usable answer.
    if (!mImp->locked)
        (void)mImp->synchronise(*this);
    if (mImp->current.isNull() || !mImp->current.isValid()) {
        std::unique_ptr<KoDbAnnotationScale> unit(kodb::findUnitScaleContext(this));
        // The fallback is stored, so later calls find it in current without searching for the unit
        // scale again.
        mImp->current = unit ? scaleIdOf(unit.get()) : KoDbObjectId::kNull;
    }
    if (mImp->current.isValid() && mImp->current.database() == mImp->database)
        return kodb::newBoundAnnotationScale(mImp->current);
    return nullptr;
}

Tarn::ErrorStatus KoDbAnnotationScaleCollection::lockContext(const KoDbObjectContext* context)
{
    if (mImp->locked)
        return Tarn::eLockConflict;
    // The host is followed before the lock, so that the scale saved below is the one in force now
    // and not an outdated one. A scale of another database does not prevent locking; other
    // failures do.
    if (const Tarn::ErrorStatus synced = mImp->synchronise(*this);
        synced != Tarn::eOk && synced != Tarn::eWrongDatabase)
        return synced;
    if (!KoDbAnnotationScale::cast(context))
        return Tarn::eInvalidInput;
    mImp->saved = mImp->current;
    // This must run before locked is set, because makeCurrent refuses everything while the lock is
    // on.
    const Tarn::ErrorStatus status = mImp->makeCurrent(*this, context, true);
    if (status != Tarn::eOk) {
        mImp->current = mImp->saved;
        mImp->saved.setNull();
        return status;
    }
    mImp->locked = true;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbAnnotationScaleCollection::unlockContext()
{
    if (!mImp->locked)
        return Tarn::eLockConflict;
    // The lock is lifted first, since makeCurrent would otherwise answer eLockConflict. It stays
    // lifted even if restoring the scale fails.
    mImp->locked = false;
    // If the saved scale has become invalid in the meantime, there is nothing to go back to, and
    // the scale set by the lock remains current.
    if (!mImp->saved.isNull() && !mImp->saved.isValid()) {
        mImp->saved.setNull();
        return Tarn::eOk;
    }
    KoDbAnnotationScale previous;
    previous.imp()->setScaleId(mImp->saved);
    const Tarn::ErrorStatus status = mImp->makeCurrent(*this, &previous, false);
    mImp->saved.setNull();
    return status;
}

bool KoDbAnnotationScaleCollection::locked() const
{
    return mImp->locked;
}

Tarn::ErrorStatus KoDbAnnotationScaleCollection::referencedScaleIds(KoArray<KoDbObjectId>& ids) const
{
    if (!mImp->database)
        return Tarn::eNoDatabase;
    // The array is emptied only after the database test: eNoDatabase leaves the caller's contents
    // alone, while later errors return it empty.
    ids.removeAll();
    // Every scale of the list, less those that the purge test finds unused; the unit scale always counts.
    KoArray<KoDbObjectId> all;
    KoDbObjectId unit;
    KoDbObject* object = nullptr;
    Tarn::ErrorStatus status =
        kodbOpenKoDbObject(object, mImp->database->scaleListDictionaryId(), KoDb::kForRead, KoDbDictionary::desc());
    if (status != Tarn::eOk)
        return status;
    if (KoDbDictionaryIterator* iterator = KoDbDictionary::cast(object)->newIterator()) {
        for (; !iterator->done(); iterator->next()) {
            // The id is taken before the scale is opened, so a scale that does not open is still
            // counted; opening serves only to find the unit scale.
            all.append(iterator->objectId());
            KoDbObject* scale = nullptr;
            if (iterator->getObject(scale, KoDb::kForRead) == Tarn::eOk) {
                if (const auto* known = KoDbScale::cast(scale); known && known->isUnitScale())
                    unit = scale->objectId();
                (void)scale->close();
            }
        }
        delete iterator;
    }
    (void)object->close();
    // purge works on a copy, because the full list is needed afterwards to subtract from.
    KoArray<KoDbObjectId> unused = all;
    status = mImp->database->purge(unused);
    if (status != Tarn::eOk)
        return status;
    for (int at = 0; at < all.length(); ++at)
        if (!unused.contains(all[at]))
            ids.append(all[at]);
    // With scales A, B and C of which purge reports B, the loop yields A and C. If B is the unit
    // scale it is appended here, giving A, C, B; if it was in use it is already present and is not
    // added twice.
    if (!unit.isNull() && !ids.contains(unit))
        ids.append(unit);
    return Tarn::eOk;
}

// Its iterator

class KoDbImpAnnotationScaleCollectionIterator
{
public:
    ~KoDbImpAnnotationScaleCollectionIterator() { delete iterator; }

    KoDbDatabase* database = nullptr;
    // Owned here. It stays null when the list could not be opened; done() is then true at once and
    // a loop over the collection runs zero times.
    KoDbDictionaryIterator* iterator = nullptr;
};

KoDbAnnotationScaleCollectionIterator::KoDbAnnotationScaleCollectionIterator()
    : mImp(new KoDbImpAnnotationScaleCollectionIterator)
{
    KODB_FATAL(Tarn::eNullEntityPointer);
}

KoDbAnnotationScaleCollectionIterator::KoDbAnnotationScaleCollectionIterator(KoDbDatabase* database)
    : mImp(new KoDbImpAnnotationScaleCollectionIterator)
{
    if (!database)
        KODB_FATAL(Tarn::eNullEntityPointer);
    mImp->database = database;
    // A constructor that throws runs no destructor: a failed allocation in the start frees what was made.
    try {
        (void)start();
    } catch (...) {
        delete mImp->iterator;
        delete mImp;
        throw;
    }
}

KoDbAnnotationScaleCollectionIterator::~KoDbAnnotationScaleCollectionIterator()
{
    delete mImp;
}

// Can be called again to restart from the beginning. The constructor discards the status, so a
// caller who needs to tell an empty list from an unreadable one calls this itself.
Tarn::ErrorStatus KoDbAnnotationScaleCollectionIterator::start()
{
    if (!mImp)
        return Tarn::eNullIterator;
    delete mImp->iterator;
    // Cleared at once, because the early returns below would otherwise leave a pointer to the
    // deleted iterator.
    mImp->iterator = nullptr;
    if (!mImp->database)
        return Tarn::eNoDatabase;
    KoDbObjectPointer<KoDbDictionary> list(kodb::scaleListId(mImp->database), KoDb::kForRead);
    if (list.status() != Tarn::eOk)
        return list.status();
    mImp->iterator = list->newIterator();
    return Tarn::eOk;
}

bool KoDbAnnotationScaleCollectionIterator::next()
{
    return mImp && mImp->iterator && mImp->iterator->next();
}

bool KoDbAnnotationScaleCollectionIterator::done() const
{
    return !mImp || !mImp->iterator || mImp->iterator->done();
}

Tarn::ErrorStatus KoDbAnnotationScaleCollectionIterator::getContext(KoDbObjectContext*& context) const
{
    context = nullptr;
    if (!mImp || !mImp->iterator)
        return Tarn::eNotApplicable;
    const KoDbObjectId id = mImp->iterator->objectId();
    if (id.isNull())
        return Tarn::eNullObjectId;
    // The scale is opened only to prove that the id leads to a readable KoDbScale; the context is
    // then built from the id alone.
    KoDbObjectPointer<KoDbScale> scale(id, KoDb::kForRead);
    if (scale.status() != Tarn::eOk)
        return scale.status();
    context = kodb::newBoundAnnotationScale(id);
    return Tarn::eOk;
}

// The view collection

KoDbAnnotationScaleViewCollection::KoDbAnnotationScaleViewCollection() = default;

// A null database is accepted here, unlike in the scale collection: currentContext then gives
// null, unless a lock is on, and the iterator lists nothing.
KoDbAnnotationScaleViewCollection::KoDbAnnotationScaleViewCollection(KoDbDatabase* database) : mDatabase(database) {}

KoDbAnnotationScaleViewCollection::~KoDbAnnotationScaleViewCollection()
{
    delete mLockedContext;
}

KoString KoDbAnnotationScaleViewCollection::name() const
{
    return KoString(kAnnotationScaleViews);
}

KoDbObjectContext* KoDbAnnotationScaleViewCollection::currentContext(const KoDbObject*) const
{
    // A clone is returned because the collection keeps its own copy until the unlocking.
    if (mLocked && mLockedContext)
        return static_cast<KoDbObjectContext*>(mLockedContext->clone());
    if (!mDatabase)
        return nullptr;
    // With tilemode on, no layout viewport is involved, so the view pairs CANNOSCALE with a null
    // viewport id.
    if (mDatabase->tilemode()) {
        const KoDbObjectId cannoscale = mDatabase->cannoscaleId();
        return new KoDbAnnotationScaleView(static_cast<std::int64_t>(cannoscale.asValue()), KoDbObjectId::kNull);
    }
    // The current viewport of the layout, with its scale when it has one.
    const KoDbObjectId viewportId = kodbGetCurVportId(mDatabase);
    if (!viewportId.isNull()) {
        KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForRead);
        if (viewport.status() == Tarn::eOk && !viewport->annotationScale().isNull())
            return new KoDbAnnotationScaleView(static_cast<std::int64_t>(viewport->annotationScale().asValue()),
                                               viewportId);
    }
    // Reached when there is no current viewport, when it does not open, or when it has no scale;
    // the caller gets a default view instead of null.
    return new KoDbAnnotationScaleView;
}

// Views are derived from the viewports and not stored here, so this and the two methods after it
// refuse whatever they are given.
Tarn::ErrorStatus KoDbAnnotationScaleViewCollection::setCurrentContext(const KoDbObjectContext*)
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbAnnotationScaleViewCollection::addContext(const KoDbObjectContext*)
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbAnnotationScaleViewCollection::removeContext(const KoString&)
{
    return Tarn::eNotImplementedYet;
}

// Pins what currentContext returns; no viewport is changed. A second lock gets eInvalidInput here,
// where the scale collection answers eLockConflict.
Tarn::ErrorStatus KoDbAnnotationScaleViewCollection::lockContext(const KoDbObjectContext* context)
{
    const KoDbAnnotationScaleView* view = KoDbAnnotationScaleView::cast(context);
    if (mLocked || !view)
        return Tarn::eInvalidInput;
    delete mLockedContext;
    // The lock keeps its own copy, so the caller may delete the given context right after the
    // call.
    mLockedContext = static_cast<KoDbAnnotationScaleView*>(view->clone());
    mLocked = true;
    return Tarn::eOk;
}

// Succeeds even when nothing was locked, unlike the scale collection, and there is no earlier view
// to restore: currentContext simply works it out again.
Tarn::ErrorStatus KoDbAnnotationScaleViewCollection::unlockContext()
{
    delete mLockedContext;
    mLockedContext = nullptr;
    mLocked = false;
    return Tarn::eOk;
}

bool KoDbAnnotationScaleViewCollection::locked() const
{
    return mLocked;
}

// Views are not looked up by name; this finds nothing and hasContext agrees with it. They are
// reached through the iterator.
KoDbObjectContext* KoDbAnnotationScaleViewCollection::getContext(const KoString&) const
{
    return nullptr;
}

bool KoDbAnnotationScaleViewCollection::hasContext(const KoString&) const
{
    return false;
}

KoDbObjectContextCollectionIterator* KoDbAnnotationScaleViewCollection::newIterator() const
{
    return new KoDbAnnotationScaleViewCollectionIterator(mDatabase);
}

KoDbAnnotationScaleViewCollectionIterator::KoDbAnnotationScaleViewCollectionIterator() = default;

KoDbAnnotationScaleViewCollectionIterator::KoDbAnnotationScaleViewCollectionIterator(KoDbDatabase* database)
    : mDatabase(database)
{
    (void)start();
}

KoDbAnnotationScaleViewCollectionIterator::~KoDbAnnotationScaleViewCollectionIterator()
{
    clear();
}

// The array holds owned pointers, so the views are deleted before it is emptied, and the position
// returns to 0 for the next list.
void KoDbAnnotationScaleViewCollectionIterator::clear()
{
    for (KoDbAnnotationScaleView* view : mViews)
        delete view;
    mViews.removeAll();
    mPosition = 0;
}

Tarn::ErrorStatus KoDbAnnotationScaleViewCollectionIterator::start()
{
    clear();
    try {
        // The status is also kept in a member, because the constructor drops the returned one.
        // After a status other than eOk, the views gathered so far remain in the list; only an
        // exception empties it.
        mStartStatus = listViews();
    } catch (...) {
        clear();
        throw;
    }
    return mStartStatus;
}

// A viewport that does not open ends the list; one that cannot be listed for want of memory is a failure, since a
// caller that matches its objects' views against the list would take that view for gone.
Tarn::ErrorStatus KoDbAnnotationScaleViewCollectionIterator::listViews()
{
    if (!mDatabase)
        return Tarn::eOk;
    const auto add = [this](KoDbObjectId scale, KoDbObjectId viewport) {
        // The unique_ptr owns the view until the array has taken it, so a refused or throwing
        // append frees it; release follows only on success.
        auto view = std::make_unique<KoDbAnnotationScaleView>(static_cast<std::int64_t>(scale.asValue()), viewport);
        if (mViews.append(view.get()) < 0)
            return Tarn::eOutOfMemory;
        (void)view.release();
        return Tarn::eOk;
    };
    // The first entry stands for the view without a viewport. With CANNOSCALE S1 and viewports V1
    // of scale S2, V2 without a scale and V3 of scale S1, the list becomes (S1, null), (S2, V1),
    // (S1, V3).
    if (const Tarn::ErrorStatus first = add(mDatabase->cannoscaleId(), KoDbObjectId::kNull); first != Tarn::eOk)
        return first;
    KoArray<KoDbObjectId> viewports;
    if (const Tarn::ErrorStatus gathered = kodb::viewportsOf(*mDatabase, true, viewports); gathered != Tarn::eOk)
        return gathered;
    for (int at = 0; at < viewports.length(); ++at) {
        KoDbObjectPointer<KoDbViewport> viewport(viewports[at], KoDb::kForRead);
        // Tested before the general case below, which ends the list quietly and would hide the
        // lack of memory.
        if (viewport.status() == Tarn::eOutOfMemory)
            return Tarn::eOutOfMemory;
        if (viewport.status() != Tarn::eOk)
            break;
        const KoDbObjectId scale = viewport->annotationScale();
        if (scale.isNull())
            continue;
        if (const Tarn::ErrorStatus added = add(scale, viewports[at]); added != Tarn::eOk)
            return added;
    }
    return Tarn::eOk;
}

bool KoDbAnnotationScaleViewCollectionIterator::done() const
{
    return mPosition >= mViews.length();
}

bool KoDbAnnotationScaleViewCollectionIterator::next()
{
    // The position moves even at the end. With three views, next() gives true, true, then false,
    // and done() is true from then on.
    ++mPosition;
    return mPosition < mViews.length();
}

Tarn::ErrorStatus KoDbAnnotationScaleViewCollectionIterator::getContext(KoDbObjectContext*& context) const
{
    // Before the first or past the last view the caller's pointer is set to null, so it never
    // keeps an earlier context.
    if (mPosition < 0 || mPosition >= mViews.length()) {
        context = nullptr;
        return Tarn::eInvalidInput;
    }
    // A clone, so the result outlives the iterator, whose own views are deleted by clear().
    context = static_cast<KoDbObjectContext*>(mViews[mPosition]->clone());
    return Tarn::eOk;
}
