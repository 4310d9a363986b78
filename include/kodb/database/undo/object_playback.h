#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class AFILE;
class KoDbZsfUndoFiler;

/// Plays back one object record (type 0xE002) that a stream holds at its position: the object's 8-byte id, the
/// byte ':', the 32-bit length of its items and the items, as an undo controller writes them. The object is opened
/// for undo and its items are applied from the last to the first; what the playback changes is recorded as the
/// database records it (into the redo file while a controller plays back). A record whose object is gone is read
/// over. `filer` receives the items (null: one of the library's own). eInvalidInput without a stream;
/// eFilerError, playing nothing, for a record that the stream does not hold whole.
KODB_API Tarn::ErrorStatus kodbUndo(AFILE* file, std::int16_t code, KoDbZsfUndoFiler* filer);

/// Plays back a record of type 0xE003 that a stream holds: an object that a redo had made again and that was
/// deleted since is made once more on its id. Failures as kodbUndo.
KODB_API Tarn::ErrorStatus kodbRedoCreation(AFILE* file, std::int16_t code);
