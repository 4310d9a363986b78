#include "database/filers/binary/memory_filer.h"

#include <new>
#include <utility>

namespace {

// Thread rule: each thread keeps a slot of its own, which only that thread takes from and gives back to, so that
// drawings read on several threads at once each reuse their own filer without a lock between them. The slot is a
// plain value, found without a check of its making on every record; its end below deletes the thread's kept filer
// when the thread ends, and is made the first time the thread keeps one.
struct KeptFiler
{
    KoDbMemoryZsfFiler* filer = nullptr;
    KoDbDatabase* database = nullptr;
    bool endMade = false;
};
constinit thread_local KeptFiler tKept;

struct KeptFilerEnd
{
    ~KeptFilerEnd() { delete std::exchange(tKept.filer, nullptr); }
    void make() { tKept.endMade = true; }
};
thread_local KeptFilerEnd tKeptEnd;

void keep(KoDbMemoryZsfFiler* filer)
{
    if (filer && !tKept.endMade)
        tKeptEnd.make();
    tKept.filer = filer;
}

} // namespace

namespace kodb {

void prepareCachedMemoryFiler(KoDbDatabase* database)
{
    delete std::exchange(tKept.filer, nullptr);
    keep(new (std::nothrow) KoDbMemoryZsfFiler(database));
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
    keep(filer);
}

void clearCachedMemoryFiler()
{
    delete std::exchange(tKept.filer, nullptr);
}

} // namespace kodb
