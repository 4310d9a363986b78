#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>

#include "database/objects/object_memory.h"

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_set>

class KoDbImpDatabase;
class KoDbImpObject;
class KoDbObjectReactor;
class KoDbStub;

/// The reactors of one object, in the order they were added: transient reactors by address, persistent ones by
/// id with bit 0 set (ids are stub addresses, so even). It never owns the reactors.
///
/// While a notification runs, cursor() is the index of the entry being told; removing an entry at or before it
/// moves the cursor back, so that the running notification neither skips nor repeats an entry. A notification
/// started while another runs over the same list (a reactor changing the object as it hears) is a nested pass:
/// the cursors of the passes it interrupts are moved the same way, so each of them goes on at its own entry.
class KoDbReactorList
{
public:
    KoDbReactorList() = default;
    virtual ~KoDbReactorList() = default;
    KoDbReactorList(const KoDbReactorList&) = delete;
    KoDbReactorList& operator=(const KoDbReactorList&) = delete;
    // Lists are many and most hold one entry or two (the dictionary of an entry, the owner of a part): they come
    // from the heaps of the objects themselves, and their entries start with room for two.
    static void* operator new(std::size_t size) { return kodb::allocateObjectBlock(size); }
    static void operator delete(void* block, std::size_t size) noexcept { kodb::freeObjectBlock(block, size); }

    static void* persistentEntry(KoDbObjectId id) { return reinterpret_cast<void*>(id.asValue() | 1u); }
    static bool isPersistent(const void* entry) { return (reinterpret_cast<std::uintptr_t>(entry) & 1u) != 0; }
    static KoDbObjectId persistentId(const void* entry)
    {
        return reinterpret_cast<KoDbStub*>(reinterpret_cast<std::uintptr_t>(entry) & ~std::uintptr_t{1});
    }
    /// The id of a persistent entry when it names a live stub; null for a transient entry and for an id that does
    /// not, for walks of lists whose entries outlive what they name.
    static KoDbObjectId checkedPersistentId(const void* entry)
    {
        return isPersistent(entry) ? KoDbObjectId::fromCheckedValue(persistentId(entry).asValue()) : KoDbObjectId();
    }

    const KoArray<void*>& entries() const { return mEntries; }
    int length() const { return mEntries.length(); }
    void* at(int index) const { return mEntries[index]; }
    bool contains(const void* entry) const;

    /// Appends an entry that is not present yet; answers whether it was added.
    bool add(void* entry);
    /// Appends an entry that the caller has just found absent, without searching for it again; answers false when
    /// the list found no room for it.
    bool addAbsent(void* entry);
    /// Takes the room that one more entry needs, so that the next add cannot fail for want of it; answers false,
    /// with the list as it was, when there is none.
    bool makeRoomForOne();
    /// Counts the entries added and removed, so that a caller can tell whether the list changed meanwhile.
    std::uint64_t changes() const { return mChanges; }
    /// Removes the first equal entry, keeping the cursor right; answers whether one was removed.
    bool remove(const void* entry);

    /// Whether any entry is a transient reactor; kept as entries come and go, so a pass that would tell only
    /// transient reactors can tell at once that it has no one to tell.
    bool hasTransient() const { return mTransient > 0; }

    /// A persistent entry can be known to hear nothing of a change of this list alone (a multileader joining the
    /// style that its thousands of fellows react to): a pass for such a change passes over it. Every other
    /// persistent entry, one whose object was never looked at (read from a file and not loaded since) among
    /// them, is counted, so that such a pass can tell at once that it has no persistent entry to tell.
    bool hasPersistentHearingListChanges() const { return mHearingListChanges > 0; }
    bool unheardOfListChangesAt(int index) const
    {
        return index < mUnheardOfListChanges.length() && mUnheardOfListChanges[index] != 0;
    }
    /// Marks the persistent entry at the index as hearing nothing of a change of this list alone.
    void markUnheardOfListChangesAt(int index);
    /// While a read places the objects of a file, a persistent entry whose object the read has not reached yet
    /// hears nothing of a change of this list alone: a pass for such a change puts it aside, and the read puts it
    /// back when it places the object or ends, so that thousands of dimensions read after their style are not
    /// looked at by each that joins it before them.
    void markUnplacedAt(int index);
    bool unplacedAt(int index) const
    {
        return index < mUnheardOfListChanges.length() && mUnheardOfListChanges[index] == kUnplaced;
    }
    /// The entry at the index is among those told again, when it was put aside.
    void restorePlacedAt(int index);
    /// The index of the first entry at or after `index` that a pass for a change of this list alone tells (a
    /// transient entry, or a persistent entry not marked), or length() when none is left: such a pass goes from
    /// one to the next without walking past the thousands it passes over.
    int nextHearingListChangesFrom(int index) const;

    /// The number of persistent entries.
    int persistentCount() const;
    /// Removes every persistent entry, keeping the transient ones.
    void removePersistent();

    /// The entries and their marks, set aside so that the list can be given them back in their order.
    struct Kept
    {
        KoArray<void*> entries{0, 2};
        KoArray<std::uint8_t> marks{0, 8};
    };
    /// Sets the entries and their marks aside; std::bad_alloc, with nothing kept, when there is no room for them.
    void keep(Kept& kept) const;
    /// Gives the list back what keep set aside, in their order, and cannot fail for want of memory: the changes
    /// since are gone. Not while a notification walks the list, whose cursors would name other entries; answers
    /// whether it was done.
    bool restore(Kept& kept) noexcept;
    /// Whether a notification is walking the list: the list must then outlive the walk, also when it empties.
    bool walked() const { return mPasses > 0; }

    int cursor() const { return mCursor; }
    void setCursor(int cursor) { mCursor = cursor; }

    /// Starts a pass at the first entry, keeping the cursor of the pass it interrupts, if any.
    void beginPass();
    /// Ends the innermost pass: the interrupted pass's cursor, as removals since have moved it, is current again.
    void endPass();

private:
    // An entry at index was removed: every cursor at or past it steps back.
    void removedAt(int index);
    // The positions of the entries that hear of a change of the list alone, made with the first mark; without
    // them (no mark yet, or no room) every entry is looked at.
    void keepHearing();
    void dropHearing();
    int hearingPlace(int index) const;

    // A long list (a style that every dimension of a drawing reacts to) also keeps its entries in a hash set, so
    // that asking whether one is present does not walk the list; the array keeps the order.
    static constexpr int kIndexedFrom = 16;
    void indexEntries() noexcept;

    KoArray<void*> mEntries{0, 2};
    std::unique_ptr<std::unordered_set<const void*>> mIndex;
    // Beside each entry, whether it is a persistent entry known to hear nothing of a change of the list alone
    // (kUnheard), or put aside until the read places its object (kUnplaced); empty until the first is known, so
    // that other lists take no room for it.
    static constexpr std::uint8_t kUnheard = 1;
    static constexpr std::uint8_t kUnplaced = 2;
    bool makeMarks();
    KoArray<std::uint8_t> mUnheardOfListChanges{0, 8};
    // Ascending, kept in step with every add, removal and mark; null while not kept. A pass that puts many entries
    // aside leaves theirs in it, which the marks pass over, and it is made again as the pass ends.
    std::unique_ptr<KoArray<int>> mHearing;
    bool mHearingStale = false;
    int mTransient = 0;
    int mHearingListChanges = 0;
    std::uint64_t mChanges = 0;
    int mCursor = -1;
    // The cursors of the passes that running passes interrupted, the outermost first: the first few beside the
    // list, so that a pass takes no allocation, and those of deeper nesting after them.
    static constexpr int kPassesBeside = 3;
    int mPasses = 0;
    std::array<int, kPassesBeside> mInterrupted{};
    KoArray<int> mInterruptedDeeper{0, 2};
};

namespace kodb {

/// Whether a pass over an object's reactor list can tell anyone: an empty list that no pass is walking cannot, so
/// its object is closed and notified as one without a list.
inline bool tellsAnyone(const KoDbReactorList* list)
{
    return list && (list->length() != 0 || list->walked());
}

/// Makes the object's reactor list ready to take one more entry without failing for want of room, so that a caller
/// can tell before it changes anything whether a reactor will be refused; false, with the list as it was (none
/// when it had none), when there is no room.
bool makeRoomForOneReactor(KoDbImpObject& object) noexcept;
/// A read that places the objects of a file has placed the object of the stub: the reactor lists that put its entry
/// aside as not reached yet tell it again.
void reactorPlaced(KoDbStub* stub);
/// The read of the database has placed every object it will: every entry put aside is told again, and one whose
/// object the read never placed is then found gone as usual.
void endPlacingObjects(const KoDbImpDatabase& database);

} // namespace kodb
