#pragma once

#include <kodb/foundation/basics/error_status.h>

#include "database/objects/object_imp.h"

#include <cstdint>

class KoDbImpDatabase;
class KoDbImpTransactionManager;
class KoDbImpUndoController;
class KoDbZsfUndoFiler;

namespace kodb {
class UndoFile;
}

namespace kodb::undo {

/// The undo controller that a database uses now, when it is the library's own kind; null otherwise.
KoDbImpUndoController* activeController(const KoDbImpDatabase* database);
/// The transaction manager of that controller when one was made; null otherwise.
KoDbImpTransactionManager* activeTransactionManager(const KoDbImpDatabase* database);
/// Whether no transaction of the database can start now (its manager takes one down), so that work that needs a
/// transaction of its own is refused before it begins.
bool refusesTransactions(const KoDbImpDatabase* database);
/// Whether changes of the database's objects are recorded: its undo is on, or a transaction forces recording so
/// that an abort can roll the changes back.
bool recordsUndo(const KoDbImpDatabase* database);
/// Whether the database's undo controller plays records back now: an undo, a redo or an abort. What an object did
/// in reaction to another's change is then played back from its own records, so that a reaction need not run.
bool isPlayingBack(const KoDbImpDatabase* database);
/// Whether that playback is a redo, which takes an undo back, rather than an undo or an abort.
bool isPlayingRedo(const KoDbImpDatabase* database);

/// Records one item of an object's change into its undo filer, before the change: the whole state of the object
/// (automatic) at the first change of an open, or the head of a partial item, after which the caller writes its own
/// values and later replays them through applyPartialUndo. Nothing is recorded for an object outside a database,
/// one whose recording is disabled, a new or cancelling one, or when the database records no undo.
/// Answers the filer a partial item goes to, or null when nothing was recorded.
KoDbZsfUndoFiler* recordItem(KoDbImpObject& object, bool automatic, KoDbImpObject::UndoCode code);
/// recordItem once its answers in line have not refused the object.
KoDbZsfUndoFiler* recordItemAfterChecks(KoDbImpObject& object, bool automatic, KoDbImpObject::UndoCode code);

// Nothing is recorded for an object outside a database, a new one, or one whose recording is off or that is being
// cancelled: asked on every change of every entity being made, so answered in line. Nor is anything for a later
// change of an open whose first change recorded the whole state, as when an undo reads the old state back: that is
// answered before the database is asked. A transaction's object may need a wall, and a filer parked in the cache
// goes back to its object in what follows.
inline KoDbZsfUndoFiler* recordItem(KoDbImpObject& object, bool automatic, KoDbImpObject::UndoCode code)
{
    if (!object.stub() || object.hasFlag(KoDbImpObject::kUndoRecordingDisabled) ||
        object.hasFlag(KoDbImpObject::kNewObject) || object.hasFlag(KoDbImpObject::kCancelling))
        return nullptr;
    if (automatic && object.hasFlag(KoDbImpObject::kWholeStateRecorded) && code != KoDbImpObject::kUndoErased &&
        code != KoDbImpObject::kUndoUnerased && !object.isTransactionResident() && object.undoFiler())
        return nullptr;
    return recordItemAfterChecks(object, automatic, code);
}

/// Makes ready, before a new object joins the database, what the record of its creation at its first close takes
/// where the database records undo: the undo file, and a spare filer that the calling thread keeps for creation
/// records alone. A lack of memory then refuses the join, before anything has changed, rather than leave a joined
/// object whose creation goes unrecorded.
void readyCreationRecord(KoDbImpDatabase* database);
/// Puts the calling thread's spare filer in its pool when the pool is empty, for the creation record that follows;
/// the next join makes a new spare.
void offerSpareToCreation();
/// Makes a filer of the pool the thread's spare again once a creation's record took the spare: every new object
/// that joined before that record finds one at its own first close, also where another object took the filer that
/// record gave back. Called after a new object's record is written; takes no memory.
void takeBackLentSpare();
/// Records the creation of a new object that found no room for a filer of its own at its first close: its items go
/// to a filer of the thread's and straight on to the undo file, as the close would have written them.
void recordCreationAside(KoDbImpObject& object);
/// Writes the object's collected items into the undo file as one object record and empties its filer; called
/// when the object closes. A filer with a failed status answers it; eNoDatabase for an object without a stub.
Tarn::ErrorStatus flushUndoFiler(KoDbImpObject& object);
/// Records an erased object that is deleted for good: what it has collected goes out first, then its class and
/// whole state as a record of type 0xE003, from which undo makes it again.
Tarn::ErrorStatus recordDeletion(KoDbImpObject& object);
/// Moves the collected items and their marks to the object that takes this one's place on its stub.
void handUndoFilerTo(KoDbImpObject& from, KoDbImpObject& to);
/// Drops the object's collected items without writing them, and its undo marks.
void abandonUndoFiler(KoDbImpObject& object);

/// Reads an object's state back from its record of this open (cancel); for an object that a transaction holds,
/// only what it changed since the top transaction began.
Tarn::ErrorStatus restoreFromUndoFiler(KoDbImpObject& object);

/// Closes an object that a transaction abort releases: its change marks and pending items are dropped, and no
/// notification is sent.
void closeWithoutRecord(KoDbImpObject& object);
/// Takes an object that an aborted transaction made out of the database, as the undo of its creation would.
void unappendAbortedCreation(KoDbImpObject& object);
/// Gives a taken-over object its earlier state back: change marks dropped, the write bit cleared.
void dropWrite(KoDbImpObject& object);

/// The one filer that a run of changes to one object shares over several opens, as while an entity list is
/// changed entry by entry: cacheFilerOf puts the object's stub in the process-wide cache when the cache is free
/// and the object has no filer of its own; until releaseCachedFiler, what the object records goes to that filer,
/// which its closes keep rather than write out.
void cacheFilerOf(KoDbImpObject& object);
/// Empties the cache of the stub, unless its object is still open for write, and writes what the filer holds to
/// the undo file as the object's record.
void releaseCachedFiler(KoDbStub* stub);
/// Whether the cache holds the stub.
bool isCachedStub(const KoDbStub* stub);
/// Drops the cache of an object that goes, with what it collected.
void forgetCachedFiler(KoDbImpObject& object);
/// The end of an open for write: the object's record goes to the undo file, or stays with the cache.
Tarn::ErrorStatus finishOpenRecord(KoDbImpObject& object);

/// Plays back one object record of type 0xE002 read from file.
Tarn::ErrorStatus playObjectRecord(UndoFile& file, std::uint16_t code, KoDbZsfUndoFiler& filer);
/// Plays back a record of type 0xE003: an object that a redo re-created is deleted again.
Tarn::ErrorStatus playRecreatedObjectRecord(UndoFile& file, std::uint16_t code);
/// The same two playbacks for a record whose items the filer already holds, from the start of its buffer.
Tarn::ErrorStatus playLoadedObjectRecord(std::uint64_t idValue, std::uint16_t code, KoDbZsfUndoFiler& filer);
Tarn::ErrorStatus playLoadedRecreatedObjectRecord(std::uint64_t idValue, std::uint16_t code, KoDbZsfUndoFiler& filer);

/// Releases the undo filers that the calling thread keeps for reuse; for the library's unload.
void releaseFilerPool();

} // namespace kodb::undo
