// The cache of representation entities and the watcher that drops it.

#include <kodb/database/core/database.h>
#include <kodb/database/core/event.h>
#include <kodb/database/objects/database_reactor.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/database/objects/open.h>
#include <kodb/runtime/classes/rx_event.h>

#include "parametric/dynblocks/references/reference_caches.h"
#include "parametric/dynblocks/references/reference_imp.h"
#include "parametric/dynblocks/references/representations/representation_cache.h"
#include "parametric/dynblocks/references/representations/representation_index.h"

#include <atomic>
#include <new>

namespace kodb::dynblocks {

RepresentationCache& representationCache()
{
    static RepresentationCache cache;
    return cache;
}

void resetRepresentationCache()
{
    clearRepresentationCacheMaps();
    RepresentationCache& cache = representationCache();
    if (!isRepresentationCacheMap3Empty())
        cache.reverse.clear();
    cache.referenceId.setNull();
    cache.referenceAddress = nullptr;
    cache.blockId.setNull();
}

} // namespace kodb::dynblocks

using namespace kodb::dynblocks;

// Drops the cache when the watched block changes or its drawing goes.
class KoDbImpBlockRepresentationContext::CacheWatcher
{
public:
    CacheWatcher() = default;
    CacheWatcher(const CacheWatcher&) = delete;
    CacheWatcher& operator=(const CacheWatcher&) = delete;
    ~CacheWatcher()
    {
        if (mListening)
            if (KoDbEventImp* events = KoDbEventImp::koDbEventObj())
                events->removeReactor(&mEvents);
    }

    Tarn::ErrorStatus watch(KoDbObjectId id)
    {
        if (!id.isValid())
            return Tarn::eInvalidInput;
        if (id == mWatched)
            return Tarn::eOk;
        unwatch();
        KoDbObject* object = nullptr;
        const Tarn::ErrorStatus status = kodbOpenKoDbObject(object, id, KoDb::kForRead);
        if (status != Tarn::eOk)
            return status;
        try {
            object->addReactor(&mObject);
        } catch (const std::bad_alloc&) {
            (void)object->close();
            return Tarn::eOutOfMemory;
        }
        (void)object->close();
        KoDbDatabase* database = id.database();
        mDatabase = database;
        if (database) {
            database->addReactor(&mDrawing);
            listen();
        }
        mWatched = id;
        return Tarn::eOk;
    }

    void unwatch()
    {
        if (KoDbDatabase* database = mDatabase)
            database->removeReactor(&mDrawing);
        KoDbObject* object = nullptr;
        if (mWatched.isValid() && kodbOpenKoDbObject(object, mWatched, KoDb::kForRead, true) == Tarn::eOk) {
            object->removeReactor(&mObject);
            (void)object->close();
        }
        mWatched.setNull();
        mDatabase = nullptr;
    }

private:
    struct ObjectSide : KoDbObjectReactor
    {
        void modified(const KoDbObject*) override
        {
            if (!representationCache().referenceId.isNull())
                resetRepresentationCache();
        }
    };
    struct DrawingSide : KoDbDatabaseReactor
    {
        explicit DrawingSide(CacheWatcher& watcher) : mWatcher(watcher) {}
        void goodbye(const KoDbDatabase* database) override { mWatcher.drawingGoes(database); }
        CacheWatcher& mWatcher;
    };
    // A drawing destroyed with its notifications off says no goodbye; the end of every drawing is told here, whatever
    // its notifications, on the thread that destroys it.
    struct EventSide : KoRxEventReactor
    {
        explicit EventSide(CacheWatcher& watcher) : mWatcher(watcher) {}
        void databaseToBeDestroyed(KoDbDatabase* database) override
        {
            if (database && database == mWatcher.mDatabase)
                mWatcher.drawingGoes(database);
        }
        CacheWatcher& mWatcher;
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

    void drawingGoes(const KoDbDatabase* database)
    {
        if (database != mDatabase)
            return;
        const RepresentationCache& cache = representationCache();
        if (cache.referenceId == mWatched || (cache.referenceId.isValid() && cache.referenceId.database() == database))
            resetRepresentationCache();
        // The drawing takes its objects and their reactors with it.
        mWatched.setNull();
        mDatabase = nullptr;
    }

    ObjectSide mObject;
    DrawingSide mDrawing{*this};
    EventSide mEvents{*this};
    bool mListening = false;
    KoDbObjectId mWatched;
    /// Read also by the end of a drawing on another thread, which must not take another drawing for this one.
    std::atomic<KoDbDatabase*> mDatabase = nullptr;
};

namespace {

// Thread rule: made on the first watch, freed at shut-down, used on the thread that evaluates dynamic blocks.
KoDbImpBlockRepresentationContext::CacheWatcher* gWatcher = nullptr;

} // namespace

namespace kodb::dynblocks {

Tarn::ErrorStatus watchRepresentationBlock(KoDbObjectId blockId)
{
    if (!gWatcher)
        gWatcher = new KoDbImpBlockRepresentationContext::CacheWatcher;
    return gWatcher->watch(blockId);
}

void unwatchRepresentationBlock()
{
    if (gWatcher)
        gWatcher->unwatch();
}

void clearRepresentationEntityCache()
{
    resetRepresentationCache();
    releaseRepresentationIndexes();
    (void)releaseShutdownObject();
}

} // namespace kodb::dynblocks

void clearRepresentationCacheMaps()
{
    RepresentationCache& cache = representationCache();
    if (!isRepresentationCacheMap1Empty())
        cache.byId.clear();
    if (!isRepresentationCacheMap2Empty())
        cache.byAddress.clear();
}

bool isRepresentationCacheMap1Empty()
{
    return representationCache().byId.empty();
}

bool isRepresentationCacheMap2Empty()
{
    return representationCache().byAddress.empty();
}

bool isRepresentationCacheMap3Empty()
{
    return representationCache().reverse.empty();
}

int releaseShutdownObject()
{
    if (gWatcher) {
        gWatcher->unwatch();
        delete gWatcher;
        gWatcher = nullptr;
    }
    return 0;
}
