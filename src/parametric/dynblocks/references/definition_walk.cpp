// The remembered walk of a dynamic definition and the watcher that forgets it when the definition changes.

#include <kodb/database/core/database.h>
#include <kodb/database/core/event.h>
#include <kodb/database/objects/database_reactor.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/database/objects/open.h>
#include <kodb/runtime/classes/rx_event.h>

#include "database/objects/xdata.h"
#include "parametric/dynblocks/references/definition_walk.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace kodb::dynblocks {
namespace {

// The applications whose extended data carry the tags of definition entities and of representation blocks.
constexpr const char16_t* kTagApplication = u"KoDbBlockRepETag";
constexpr const char16_t* kBlockApplication = u"KoDbBlockRepBTag";

const char16_t* applicationName(TagApplication which)
{
    return which == TagApplication::kEntity ? kTagApplication : kBlockApplication;
}

// Forgets the walk when an object of the definition changes in any way that could change what a walk finds, or
// when its drawing goes. The reactors stay on the objects until another definition is watched: a walk of the
// same definition made again after a change finds them in place.
class Watcher
{
public:
    Watcher() = default;
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;
    ~Watcher()
    {
        if (mListening)
            if (KoDbEventImp* events = KoDbEventImp::koDbEventObj())
                events->removeReactor(&mEvents);
    }

    const DefinitionWalk* walk(KoDbObjectId block) const
    {
        return mValid && !block.isNull() && block == mWalk.block ? &mWalk : nullptr;
    }

    const DefinitionWalk* remember(DefinitionWalk& walk)
    {
        mValid = false;
        mApplicationsValid = false;
        KoDbDatabase* database = walk.block.database();
        KoDbObjectId application;
        if (!database || findRegisteredApplication(database, kTagApplication, application) != Tarn::eOk ||
            !application.isValid())
            return nullptr;
        // The blocks' application is watched with the entities' when the drawing has it, so that both are known
        // by their records while the watch is on.
        KoDbObjectId blocks;
        if (findRegisteredApplication(database, kBlockApplication, blocks) != Tarn::eOk || !blocks.isValid())
            blocks.setNull();
        std::vector<KoDbObjectId> objects;
        objects.reserve(walk.ids.size() + 3);
        objects.push_back(walk.block);
        objects.push_back(application);
        if (!blocks.isNull())
            objects.push_back(blocks);
        objects.insert(objects.end(), walk.ids.begin(), walk.ids.end());
        if (objects != mWatched || database != mDatabase) {
            unwatch();
            // The drawing is heard before its objects are watched, so that a watch cut short by memory that runs
            // out is still forgotten when the drawing goes.
            mDatabase = database;
            database->addReactor(&mDrawing);
            listen();
            for (const KoDbObjectId id : objects) {
                if (!watch(id)) {
                    unwatch();
                    return nullptr;
                }
            }
        }
        mApplications[static_cast<int>(TagApplication::kEntity)] = application;
        mApplications[static_cast<int>(TagApplication::kBlock)] = blocks;
        mApplicationsValid = true;
        mWalk = std::move(walk);
        mValid = true;
        return &mWalk;
    }

    // The application's record when the watch is on it in that drawing and nothing changed it since; null otherwise.
    KoDbObjectId application(const KoDbDatabase* database, TagApplication which) const
    {
        return mApplicationsValid && database && database == mDatabase ? mApplications[static_cast<int>(which)]
                                                                       : KoDbObjectId::kNull;
    }

    // An application found by name: known by its record from now on when the watch is, or can be put, on it.
    void found(const KoDbDatabase* database, TagApplication which, KoDbObjectId id)
    {
        if (!database || database != mDatabase || id.isNull())
            return;
        KoDbObjectId& slot = mApplications[static_cast<int>(which)];
        if (mApplicationsValid) {
            // Registered since the walk was remembered: watched from now on with the rest.
            if (!slot.isNull() || !watch(id))
                return;
            slot = id;
            return;
        }
        const KoDbObjectId entities = mApplications[static_cast<int>(TagApplication::kEntity)];
        const KoDbObjectId blocks = mApplications[static_cast<int>(TagApplication::kBlock)];
        if (id != slot || entities.isNull())
            return;
        // The other application must still be the one its name finds, or none when none was watched.
        const TagApplication other =
            which == TagApplication::kEntity ? TagApplication::kBlock : TagApplication::kEntity;
        KoDbObjectId named;
        if (findRegisteredApplication(mDatabase, applicationName(other), named) != Tarn::eOk)
            named.setNull();
        if (named != (other == TagApplication::kEntity ? entities : blocks))
            return;
        mApplicationsValid = true;
    }

    void unwatch()
    {
        mValid = false;
        mApplicationsValid = false;
        if (KoDbDatabase* database = mDatabase)
            database->removeReactor(&mDrawing);
        for (const KoDbObjectId id : mWatched) {
            KoDbObject* object = nullptr;
            if (kodbOpenKoDbObject(object, id, KoDb::kForRead, true) == Tarn::eOk) {
                object->removeReactor(&mObject);
                (void)object->close();
            }
        }
        mWatched.clear();
        mDatabase = nullptr;
    }

private:
    struct ObjectSide : KoDbObjectReactor
    {
        explicit ObjectSide(Watcher& watcher) : mWatcher(watcher) {}
        void erased(const KoDbObject* object, bool) override { mWatcher.changes(object); }
        void goodbye(const KoDbObject* object) override { mWatcher.leaves(object); }
        void openedForModify(const KoDbObject* object) override { mWatcher.changes(object); }
        void modified(const KoDbObject* object) override { mWatcher.changes(object); }
        void subObjModified(const KoDbObject* object, const KoDbObject*) override { mWatcher.changes(object); }
        void modifyUndone(const KoDbObject* object) override { mWatcher.changes(object); }
        void modifiedXData(const KoDbObject* object) override { mWatcher.changes(object); }
        void unappended(const KoDbObject* object) override { mWatcher.changes(object); }
        void reappended(const KoDbObject* object) override { mWatcher.changes(object); }
        Watcher& mWatcher;
    };
    struct DrawingSide : KoDbDatabaseReactor
    {
        explicit DrawingSide(Watcher& watcher) : mWatcher(watcher) {}
        void proxyResurrectionCompleted(const KoDbDatabase* database, const char16_t*, KoArray<KoDbObjectId>&) override
        {
            if (database == mWatcher.mDatabase)
                mWatcher.mValid = false;
        }
        void goodbye(const KoDbDatabase* database) override { mWatcher.drawingGoes(database); }
        Watcher& mWatcher;
    };
    // A drawing destroyed with its notifications off says no goodbye; the end of every drawing is told here, whatever
    // its notifications, on the thread that destroys it.
    struct EventSide : KoRxEventReactor
    {
        explicit EventSide(Watcher& watcher) : mWatcher(watcher) {}
        void databaseToBeDestroyed(KoDbDatabase* database) override
        {
            if (database && database == mWatcher.mDatabase)
                mWatcher.drawingGoes(database);
        }
        Watcher& mWatcher;
    };

    // Hears the end of every drawing from the first watch on, until the watcher is freed.
    void listen()
    {
        if (mListening)
            return;
        if (KoDbEventImp* events = KoDbEventImp::koDbEventObj()) {
            events->addReactor(&mEvents);
            mListening = true;
        }
    }

    // Puts the watch on one more object of the drawing; false when it cannot be opened. The list of watched
    // objects has room for it before its reactor goes on, and the object is closed on every way out, so that memory
    // that runs out leaves the object closed and listed exactly when its reactor is on it.
    bool watch(KoDbObjectId id)
    {
        KoDbObjectPointer<KoDbObject> object(id, KoDb::kForRead);
        if (object.status() != Tarn::eOk)
            return false;
        if (mWatched.size() == mWatched.capacity())
            mWatched.reserve(std::max<std::size_t>(8, 2 * mWatched.size()));
        object->addReactor(&mObject);
        mWatched.push_back(id);
        return true;
    }

    // A watched object changes: the walk no longer stands, nor the applications when it is one of them.
    void changes(const KoDbObject* object)
    {
        mValid = false;
        const KoDbObjectId id = object ? object->objectId() : KoDbObjectId::kNull;
        if (id.isNull() || id == mApplications[0] || id == mApplications[1])
            mApplicationsValid = false;
    }

    // An object that leaves memory takes its reactors with it.
    void leaves(const KoDbObject* object)
    {
        changes(object);
        const KoDbObjectId id = object ? object->objectId() : KoDbObjectId::kNull;
        mWatched.erase(std::remove(mWatched.begin(), mWatched.end(), id), mWatched.end());
    }

    // The drawing takes its objects and their reactors with it.
    void drawingGoes(const KoDbDatabase* database)
    {
        if (database != mDatabase)
            return;
        mValid = false;
        mApplicationsValid = false;
        mWalk = DefinitionWalk();
        mWatched.clear();
        mDatabase = nullptr;
    }

    ObjectSide mObject{*this};
    DrawingSide mDrawing{*this};
    EventSide mEvents{*this};
    bool mListening = false;
    DefinitionWalk mWalk;
    bool mValid = false;
    /// The tag applications' records found when the walk was remembered, each null for none; they stand while
    /// mApplicationsValid.
    KoDbObjectId mApplications[2];
    bool mApplicationsValid = false;
    std::vector<KoDbObjectId> mWatched;
    /// Read also by the end of a drawing on another thread, which must not take another drawing for this one.
    std::atomic<KoDbDatabase*> mDatabase = nullptr;
};

// Thread rule: made on the first walk remembered, freed at shut-down, used on the thread that evaluates dynamic
// blocks. It is never a static object: a drawing that outlives the library's statics must not keep reactors that
// are gone.
Watcher* gWatcher = nullptr;

} // namespace

const DefinitionWalk* rememberedWalk(KoDbObjectId block)
{
    return gWatcher ? gWatcher->walk(block) : nullptr;
}

const DefinitionWalk* rememberWalk(DefinitionWalk& walk)
{
    if (!gWatcher)
        gWatcher = new Watcher;
    return gWatcher->remember(walk);
}

KoDbObjectId tagApplication(KoDbDatabase* database, TagApplication which)
{
    if (gWatcher) {
        const KoDbObjectId known = gWatcher->application(database, which);
        if (!known.isNull())
            return known;
    }
    KoDbObjectId id;
    if (findRegisteredApplication(database, applicationName(which), id) != Tarn::eOk)
        id.setNull();
    if (gWatcher)
        gWatcher->found(database, which, id);
    return id;
}

void forgetDefinitionWalk(bool shuttingDown)
{
    if (!gWatcher)
        return;
    gWatcher->unwatch();
    if (shuttingDown) {
        delete gWatcher;
        gWatcher = nullptr;
    }
}

} // namespace kodb::dynblocks
