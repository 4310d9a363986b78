#include "database/filers/binary/memory_filer.h"

#include <mutex>
#include <new>
#include <utility>

namespace {

// Thread rule: one filer kept for reuse by the whole process, taken and given back under the lock by any thread;
// the start-up prepares it and the shut-down clears it.
std::mutex gCacheLock;
KoDbMemoryZsfFiler* gCachedFiler = nullptr;
KoDbDatabase* gCachedDatabase = nullptr;

} // namespace

namespace kodb {

void prepareCachedMemoryFiler(KoDbDatabase* database)
{
    const std::lock_guard<std::mutex> hold(gCacheLock);
    delete gCachedFiler;
    gCachedFiler = new (std::nothrow) KoDbMemoryZsfFiler(database);
    gCachedDatabase = database;
}

KoDbMemoryZsfFiler* takeMemoryFiler()
{
    KoDbMemoryZsfFiler* filer = nullptr;
    KoDbDatabase* database = nullptr;
    {
        const std::lock_guard<std::mutex> hold(gCacheLock);
        filer = std::exchange(gCachedFiler, nullptr);
        database = gCachedDatabase;
    }
    if (!filer)
        return new (std::nothrow) KoDbMemoryZsfFiler(database);
    filer->reset();
    filer->setDatabase(database);
    return filer;
}

// A filer that ran out of memory keeps that status through its resets: it is not kept, or every later read that
// took it would fail.
void giveBackMemoryFiler(KoDbMemoryZsfFiler* filer)
{
    if (filer && filer->filerStatus() == Tarn::eOutOfMemory) {
        delete filer;
        return;
    }
    {
        const std::lock_guard<std::mutex> hold(gCacheLock);
        if (!gCachedFiler) {
            gCachedFiler = filer;
            return;
        }
    }
    delete filer;
}

void clearCachedMemoryFiler()
{
    const std::lock_guard<std::mutex> hold(gCacheLock);
    delete gCachedFiler;
    gCachedFiler = nullptr;
}

} // namespace kodb
