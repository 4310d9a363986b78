#pragma once

#include <kodb/foundation/basics/error_status.h>

#include "database/objects/object_imp.h"

#include <cstdint>

class KoDbZsfUndoFiler;

namespace kodb {
class UndoFile;
}

namespace kodb::undo {

/// Records one item of an object's change into its undo filer, before the change: the whole state of the object
/// (automatic) at the first change of an open, or the head of a partial item, after which the caller writes its own
/// values and later replays them through applyPartialUndo. Nothing is recorded for an object outside a database,
/// one whose recording is disabled, a new or cancelling one, or when the database records no undo.
/// Answers the filer a partial item goes to, or null when nothing was recorded.
KoDbZsfUndoFiler* recordItem(KoDbImpObject& object, bool automatic, KoDbImpObject::UndoCode code);

/// Writes the object's collected items into the undo file as one object record and empties its filer; called
/// when the object closes.
Tarn::ErrorStatus flushUndoFiler(KoDbImpObject& object);

/// Reads an object's state back from its record of this open (cancel).
Tarn::ErrorStatus restoreFromUndoFiler(KoDbImpObject& object);

/// Plays back one object record of type 0xE002 read from file.
Tarn::ErrorStatus playObjectRecord(UndoFile& file, std::uint16_t code, KoDbZsfUndoFiler& filer);
/// Plays back a record of type 0xE003: an object that a redo re-created is deleted again.
Tarn::ErrorStatus playRecreatedObjectRecord(UndoFile& file, std::uint16_t code);

} // namespace kodb::undo
