#include "database/filers/binary/memory_filer.h"

#include <cstddef>
#include <new>
#include <utility>

namespace {

// A read that loads an object while it reads another, as a block loads its begin and end markers while it is read,
// holds a filer of the slot while the inner read takes one: the slot keeps this many, so that neither is made again
// for every such read.
constexpr std::size_t kKeptFilers = 2;

// Thread rule: each thread keeps a slot of its own, which only that thread takes from and gives back to, so that
// drawings read on several threads at once each reuse their own filers without a lock between them. The slot is a
// plain value, found without a check of its making on every record; its end below deletes the thread's kept filers
// when the thread ends, and is made the first time the thread keeps one.
struct KeptFiler
{
    KoDbMemoryZsfFiler* filers[kKeptFilers] = {};
    std::size_t count = 0;
    KoDbDatabase* database = nullptr;
    bool endMade = false;
};
constinit thread_local KeptFiler tKept;

void deleteKept()
{
    while (tKept.count > 0)
        delete std::exchange(tKept.filers[--tKept.count], nullptr);
}

struct KeptFilerEnd
{
    ~KeptFilerEnd() { deleteKept(); }
    void make() { tKept.endMade = true; }
};
thread_local KeptFilerEnd tKeptEnd;

void keep(KoDbMemoryZsfFiler* filer)
{
    if (!filer)
        return;
    if (!tKept.endMade)
        tKeptEnd.make();
    tKept.filers[tKept.count++] = filer;
}

} // namespace

namespace kodb {

void prepareCachedMemoryFiler(KoDbDatabase* database)
{
    deleteKept();
    keep(new (std::nothrow) KoDbMemoryZsfFiler(database));
    tKept.database = database;
}

KoDbMemoryZsfFiler* takeMemoryFiler()
{
    if (tKept.count == 0)
        return new (std::nothrow) KoDbMemoryZsfFiler(tKept.database);
    KoDbMemoryZsfFiler* filer = std::exchange(tKept.filers[--tKept.count], nullptr);
    filer->reset();
    filer->setDatabase(tKept.database);
    return filer;
}

// A filer that ran out of memory keeps that status through its resets: it is not kept, or every later read that
// took it would fail.
void giveBackMemoryFiler(KoDbMemoryZsfFiler* filer)
{
    if (tKept.count == kKeptFilers || (filer && filer->filerStatus() == Tarn::eOutOfMemory)) {
        delete filer;
        return;
    }
    keep(filer);
}

void clearCachedMemoryFiler()
{
    deleteKept();
}

} // namespace kodb
