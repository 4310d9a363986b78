#include "database/filers/binary/memory_filer.h"

#include <new>

namespace {

KoDbMemoryZsfFiler* gCachedFiler = nullptr;
KoDbDatabase* gCachedDatabase = nullptr;

} // namespace

namespace kodb {

void prepareCachedMemoryFiler(KoDbDatabase* database)
{
    delete gCachedFiler;
    gCachedFiler = new (std::nothrow) KoDbMemoryZsfFiler(database);
    gCachedDatabase = database;
}

KoDbMemoryZsfFiler* takeMemoryFiler()
{
    KoDbMemoryZsfFiler* filer = gCachedFiler;
    gCachedFiler = nullptr;
    if (!filer)
        return new (std::nothrow) KoDbMemoryZsfFiler(gCachedDatabase);
    filer->reset();
    filer->setDatabase(gCachedDatabase);
    return filer;
}

void giveBackMemoryFiler(KoDbMemoryZsfFiler* filer)
{
    if (!gCachedFiler)
        gCachedFiler = filer;
    else
        delete filer;
}

void clearCachedMemoryFiler()
{
    delete gCachedFiler;
    gCachedFiler = nullptr;
}

} // namespace kodb
