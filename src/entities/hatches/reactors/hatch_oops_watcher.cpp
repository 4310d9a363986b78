// Adding, removing and restoring the watcher of a hatch's boundary objects after its associativity was taken.

#include <kodb/database/objects/object.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/hatches/hatch.h>

#include "entities/hatches/hatch_imp.h"
#include "entities/hatches/reactors/hatch_oops_watcher.h"

#include <new>
#include <vector>

// Keeps a hatch in touch with its former boundary objects through a transient reactor, and can
// turn that link back into full associativity. The watcher is built from the loops' ids while the
// hatch is still associative, or from lists handed in by a reader. While it lives, it passes
// graphics changes on to the hatch. Restoring writes its lists back into the loops, makes the
// hatch a persistent reactor of the objects and drops the watcher. List k belongs to loop k
// throughout.
HatchOopsWatcher::~HatchOopsWatcher()
{
    for (auto list = mLists.rbegin(); list != mLists.rend(); ++list)
        for (int i = (*list)->length() - 1; i >= 0; --i) {
            KoDbObject* object = nullptr;
            // Erased objects are opened too, since a boundary object may well be erased by now and
            // would otherwise keep a pointer to a destroyed watcher.
            if (kodbOpenKoDbObject(object, (**list)[i], KoDb::kForRead, true) != Tarn::eOk)
                continue;
            object->removeReactor(this);
            (void)object->close();
        }
}

void HatchOopsWatcher::appendLoopIds(std::unique_ptr<KoArray<KoDbObjectId>> ids)
{
    const KoArray<KoDbObjectId>& list = *ids;
    // The list is stored before the first object gets the reactor, so if addReactor throws, the
    // destructor still finds the ids and detaches. The reference above stays good, as moving the
    // pointer does not move the array.
    mLists.push_back(std::move(ids));
    for (int i = list.length() - 1; i >= 0; --i) {
        // Null ids are skipped here but stay in the list, so its length still matches the loop's.
        if (list[i].isNull())
            continue;
        // Closed on every way out: a reactor list that finds no room refuses the watcher with an exception.
        KoDbObjectPointer<KoDbObject> object(list[i], KoDb::kForRead, true);
        if (object.status() == Tarn::eOk)
            object->addReactor(this);
    }
}

// The hatch is held by id and opened for each notice; if it does not open, the change is ignored.
void HatchOopsWatcher::modifiedGraphics(const KoDbEntity* entity)
{
    KoDbObject* object = nullptr;
    if (kodbOpenKoDbObject(object, mHatch, KoDb::kForNotify, true) != Tarn::eOk)
        return;
    if (KoDbHatch* hatch = KoDbHatch::cast(object))
        hatch->modifiedGraphics(entity);
    (void)object->close();
}

Tarn::ErrorStatus KoDbImpHatch::addOopsWatcher()
{
    KoDbHatch& self = *hatch();
    self.assertWriteEnabled();
    // The ids come from the loops, so this has to be called before the associativity is taken
    // away.
    if (!associative)
        return Tarn::eNotApplicable;
    // The old watcher goes first, so a failure further down leaves the hatch with none. A
    // half-built new one detaches itself when made goes out of scope.
    watcher.reset();
    auto made = std::unique_ptr<HatchOopsWatcher>(new (std::nothrow) HatchOopsWatcher(self.objectId()));
    if (!made)
        return Tarn::eOutOfMemory;
    for (const KoHatchBoundaryLoop& loop : loops) {
        auto ids = std::unique_ptr<KoArray<KoDbObjectId>>(new (std::nothrow) KoArray<KoDbObjectId>(loop.ids));
        if (!ids)
            return Tarn::eOutOfMemory;
        // A loop without ids gets an empty list too; skipping it would shift the later lists
        // against their loops.
        made->appendLoopIds(std::move(ids));
    }
    watcher = std::move(made);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpHatch::removeOopsWatcher()
{
    hatch()->assertWriteEnabled();
    watcher.reset();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpHatch::restoreAssocFromOopsWatcher()
{
    KoDbHatch& self = *hatch();
    self.assertWriteEnabled();
    // Lists are matched to loops by index alone, so a differing count, say 2 lists for 3 loops, is
    // refused and the watcher stays.
    if (associative || !watcher || watcher->numLists() != static_cast<int>(loops.size()))
        return Tarn::eNotApplicable;
    for (int k = 0; k < watcher->numLists(); ++k) {
        const KoArray<KoDbObjectId>& list = watcher->listAt(k);
        for (int i = list.length() - 1; i >= 0; --i)
            if (list[i].isErased())
                return removeOopsWatcher();
    }
    const KoDbObjectId selfId = self.objectId();
    // Every list is copied before the first loop changes: one short for want of memory is a failure with the hatch
    // as it was, not a loop given no boundary.
    std::vector<KoArray<KoDbObjectId>> lists;
    lists.reserve(static_cast<std::size_t>(watcher->numLists()));
    for (int k = 0; k < watcher->numLists(); ++k) {
        lists.emplace_back(watcher->listAt(k));
        if (lists.back().length() != watcher->listAt(k).length())
            return Tarn::eOutOfMemory;
    }
    for (int k = 0; k < static_cast<int>(lists.size()); ++k) {
        const KoArray<KoDbObjectId>& list = lists[static_cast<std::size_t>(k)];
        if (const Tarn::ErrorStatus status = setAssocObjIdsAt(k, list); status != Tarn::eOk)
            return status;
        for (int i = list.length() - 1; i >= 0; --i) {
            KoDbObject* object = nullptr;
            // Opened for writing even on a locked layer, because adding a persistent reactor
            // changes the object. One that does not open is passed over, though its id remains in
            // the loop.
            if (list[i].isNull() || kodbForceOpenObjectOnLockedLayer(object, list[i], KoDb::kForWrite) != Tarn::eOk)
                continue;
            // Closed before a refusal for want of memory goes on.
            try {
                object->addPersistentReactor(selfId);
            } catch (...) {
                (void)object->close();
                throw;
            }
            (void)object->close();
        }
    }
    // Set only once all loops have their ids. The persistent reactors now do the watching, so the
    // transient one can go.
    associative = true;
    return removeOopsWatcher();
}

Tarn::ErrorStatus KoDbImpHatch::readOopsWatcher(std::vector<KoArray<KoDbObjectId>> lists)
{
    watcher.reset();
    // No lists means no watcher, and any earlier one is already gone.
    if (lists.empty())
        return Tarn::eOk;
    auto made = std::unique_ptr<HatchOopsWatcher>(new (std::nothrow) HatchOopsWatcher(hatch()->objectId()));
    if (!made)
        return Tarn::eOutOfMemory;
    for (KoArray<KoDbObjectId>& list : lists) {
        auto ids = std::unique_ptr<KoArray<KoDbObjectId>>(new (std::nothrow) KoArray<KoDbObjectId>(list));
        if (!ids)
            return Tarn::eOutOfMemory;
        made->appendLoopIds(std::move(ids));
    }
    watcher = std::move(made);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbHatch::addOopsWatcher()
{
    return hatchImp()->addOopsWatcher();
}

Tarn::ErrorStatus KoDbHatch::removeOopsWatcher()
{
    return hatchImp()->removeOopsWatcher();
}

Tarn::ErrorStatus KoDbHatch::restoreAssocFromOopsWatcher()
{
    return hatchImp()->restoreAssocFromOopsWatcher();
}

bool KoDbHatch::hasOopsWatcher() const
{
    // True as well for a watcher without lists, which addOopsWatcher makes for an associative
    // hatch that has no loops.
    return hatchImp()->watcher != nullptr;
}
