#include "database/filers/binary/memory_filer.h"

#include <new>
#include <utility>

namespace {

// Thread rule: each thread keeps a slot of its own, which only that thread takes from and gives back to, so that
// drawings read on several threads at once each reuse their own filer without a lock between them. A thread's
// kept filer goes when the thread ends.
struct KeptFiler
{
    KoDbMemoryZsfFiler* filer = nullptr;
    KoDbDatabase* database = nullptr;
    ~KeptFiler() { delete filer; }
};
thread_local KeptFiler tKept;

} // namespace

namespace kodb {

void prepareCachedMemoryFiler(KoDbDatabase* database)
{
    delete std::exchange(tKept.filer, new (std::nothrow) KoDbMemoryZsfFiler(database));
    tKept.database = database;
}

KoDbMemoryZsfFiler* takeMemoryFiler()
{
    KoDbMemoryZsfFiler* filer = std::exchange(tKept.filer, nullptr);
    if (!filer)
        return new (std::nothrow) KoDbMemoryZsfFiler(tKept.database);
    filer->reset();
    filer->setDatabase(tKept.database);
    return filer;
}

// A filer that ran out of memory keeps that status through its resets: it is not kept, or every later read that
// took it would fail.
void giveBackMemoryFiler(KoDbMemoryZsfFiler* filer)
{
    if (tKept.filer || (filer && filer->filerStatus() == Tarn::eOutOfMemory)) {
        delete filer;
        return;
    }
    tKept.filer = filer;
}

void clearCachedMemoryFiler()
{
    delete std::exchange(tKept.filer, nullptr);
}

} // namespace kodb
