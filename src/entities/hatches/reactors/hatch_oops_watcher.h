#pragma once

// The watcher that keeps an eye on the boundary objects of a hatch whose associativity was taken away, so that
// the host can give it back when the erase of those objects is undone.

#include <kodb/database/ids/object_id.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/foundation/basics/array.h>

#include <memory>
#include <vector>

/// A transient reactor of every object of its id lists, one list per loop of the hatch. A change of the graphics
/// of a watched object reaches the hatch; every other notification is ignored. Its destruction leaves the
/// objects it watches.
class HatchOopsWatcher : public KoDbEntityReactor
{
public:
    explicit HatchOopsWatcher(KoDbObjectId hatchId) : mHatch(hatchId) {}
    ~HatchOopsWatcher() override;
    HatchOopsWatcher(const HatchOopsWatcher&) = delete;
    HatchOopsWatcher& operator=(const HatchOopsWatcher&) = delete;

    /// Takes the list and becomes a reactor of each of its objects, erased ones too, from the last to the first;
    /// objects that do not open are skipped.
    void appendLoopIds(std::unique_ptr<KoArray<KoDbObjectId>> ids);

    void modifiedGraphics(const KoDbEntity* entity) override;
    /// Drops the lists without leaving the objects: for a drawing that deletes all its objects at once.
    void forgetObjects() { mLists.clear(); }

    KoDbObjectId hatchId() const { return mHatch; }
    int numLists() const { return static_cast<int>(mLists.size()); }
    const KoArray<KoDbObjectId>& listAt(int index) const { return *mLists[static_cast<std::size_t>(index)]; }

private:
    KoDbObjectId mHatch;
    std::vector<std::unique_ptr<KoArray<KoDbObjectId>>> mLists;
};
