// The remembered walk of a dynamic definition and the watcher that forgets it when the definition changes.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/database_reactor.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/database/objects/open.h>

#include "database/objects/xdata.h"
#include "parametric/dynblocks/references/definition_walk.h"

#include <algorithm>
#include <utility>

namespace kodb::dynblocks {
namespace {

// The application whose extended data carry the tags of definition entities.
constexpr const char16_t* kTagApplication = u"KoDbBlockRepETag";

// Forgets the walk when an object of the definition changes in any way that could change what a walk finds, or
// when its drawing goes. The reactors stay on the objects until another definition is watched: a walk of the
// same definition made again after a change finds them in place.
class Watcher
{
public:
    const DefinitionWalk* walk(KoDbObjectId block) const
    {
        return mValid && !block.isNull() && block == mWalk.block ? &mWalk : nullptr;
    }

    const DefinitionWalk* remember(DefinitionWalk& walk)
    {
        mValid = false;
        KoDbDatabase* database = walk.block.database();
        KoDbObjectId application;
        if (!database || findRegisteredApplication(database, kTagApplication, application) != Tarn::eOk ||
            !application.isValid())
            return nullptr;
        std::vector<KoDbObjectId> objects;
        objects.reserve(walk.ids.size() + 2);
        objects.push_back(walk.block);
        objects.push_back(application);
        objects.insert(objects.end(), walk.ids.begin(), walk.ids.end());
        if (objects != mWatched || database != mDatabase) {
            unwatch();
            for (const KoDbObjectId id : objects) {
                KoDbObject* object = nullptr;
                if (kodbOpenKoDbObject(object, id, KoDb::kForRead) != Tarn::eOk) {
                    unwatch();
                    return nullptr;
                }
                object->addReactor(&mObject);
                (void)object->close();
                mWatched.push_back(id);
            }
            mDatabase = database;
            mDatabase->addReactor(&mDrawing);
        }
        mWalk = std::move(walk);
        mValid = true;
        return &mWalk;
    }

    void unwatch()
    {
        mValid = false;
        if (mDatabase)
            mDatabase->removeReactor(&mDrawing);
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
        void erased(const KoDbObject*, bool) override { mWatcher.mValid = false; }
        void goodbye(const KoDbObject* object) override { mWatcher.leaves(object); }
        void openedForModify(const KoDbObject*) override { mWatcher.mValid = false; }
        void modified(const KoDbObject*) override { mWatcher.mValid = false; }
        void subObjModified(const KoDbObject*, const KoDbObject*) override { mWatcher.mValid = false; }
        void modifyUndone(const KoDbObject*) override { mWatcher.mValid = false; }
        void modifiedXData(const KoDbObject*) override { mWatcher.mValid = false; }
        void unappended(const KoDbObject*) override { mWatcher.mValid = false; }
        void reappended(const KoDbObject*) override { mWatcher.mValid = false; }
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

    // An object that leaves memory takes its reactors with it.
    void leaves(const KoDbObject* object)
    {
        mValid = false;
        const KoDbObjectId id = object ? object->objectId() : KoDbObjectId::kNull;
        mWatched.erase(std::remove(mWatched.begin(), mWatched.end(), id), mWatched.end());
    }

    // The drawing takes its objects and their reactors with it.
    void drawingGoes(const KoDbDatabase* database)
    {
        if (database != mDatabase)
            return;
        mValid = false;
        mWalk = DefinitionWalk();
        mWatched.clear();
        mDatabase = nullptr;
    }

    ObjectSide mObject{*this};
    DrawingSide mDrawing{*this};
    DefinitionWalk mWalk;
    bool mValid = false;
    std::vector<KoDbObjectId> mWatched;
    KoDbDatabase* mDatabase = nullptr;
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
