#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/operations/composition/composition_manager.h>

#include "database/core/dbmod_changes.h"

#include <cstdint>
#include <optional>
#include <vector>

class KoDbDatabase;
class KoDbImpUndoController;
struct SecurityParams;

namespace kodb {
struct HeaderValue;
}

namespace kodb::zsf {

class ZsfFileInt;
struct DrawingFileState;

/// Holds a save's changes to the live database in a transaction that is aborted when the guard ends, however
/// the save ends, with the undo controller in full mode meanwhile. A save that prepares the drawing for its file
/// (the whole save of a drawing file) records undo meanwhile, so that the abort also takes back what is kept
/// outside objects (header variables, the records of moved entities); the writer of an increment or of an
/// exchange file runs with undo recording off. The recording state and the controller's mode come back exactly
/// as they were. An outer save that holds the guard already does this once for both.
class OutputGuard
{
public:
    explicit OutputGuard(KoDbDatabase& database, bool recordUndo = false);
    ~OutputGuard();
    OutputGuard(const OutputGuard&) = delete;
    OutputGuard& operator=(const OutputGuard&) = delete;

private:
    /// Takes back what the guard set up, as far as it came.
    void release() noexcept;

    KoDbDatabase& mDatabase;
    DrawingFileState& mState;
    bool mOwner = false;
    bool mUndoWasOn = false;
    bool mTransaction = false;
    KoDbImpUndoController* mController = nullptr;
    std::int16_t mControlState = 0;
    std::uint64_t mHandseed = 0;
    /// What the save's own changes mark of the drawing's modification flags is taken back at the end.
    std::optional<kodb::DbmodChanges> mMarks;
    std::optional<KoDbDecompositionBracket> mDecomposition;
};

/// Frees the objects that an aborted transaction took out of `database` again, if their handles lie at or above
/// `seed`. Their handles are not given out again: the file that the save wrote holds objects under them.
void releaseUnappendedSince(KoDbDatabase& database, std::uint64_t seed);

/// Erases the objects at or above `seed` that are still in `database` after the abort of the save's transaction:
/// those whose making the transaction could not record, as that found no memory. Nothing of the drawing before the
/// save names them.
void eraseLeftSince(KoDbDatabase& database, std::uint64_t seed);

/// The free-space record of a file written whole: nothing wasted, the object count, the update date and the four
/// size classes without free blocks.
std::vector<std::uint8_t> encodeFreeSpace(std::uint32_t objectCount, const kodb::HeaderValue& date);

/// Has the host bring what its windows show of the drawing into it before a write, when the drawing is the host's
/// working one and the host has documents: in model space the current views, in paper space through the host's
/// save callback.
void pushHostState(KoDbDatabase& database);

/// Before a write, the host's working drawing takes back what the host keeps of it for the user: the host's
/// state (pushHostState, unless the host's globals say that this save brought it in already), the current paper-space
/// layout's settings (which so are those at the write, not those of the layout's last switch), and the header's
/// per-document values from the document's globals. Nothing happens for another drawing, or for one that holds a wblock
/// waiting for its write. With needsDocument, only a drawing for which the host has a document counts as working.
/// Without saveLayoutSettings (an incremental save) the current layout keeps the settings of its last switch.
void copyHeaderFromWorkingGlobals(KoDbDatabase& database, bool needsDocument, bool saveLayoutSettings);

/// Writes the whole database into a file opened for writing, in the file's format version. Every change the
/// save makes to the live database (preparing objects for an older format) happens inside a transaction that is
/// aborted at the end, so the database is left as it was, the header's save stamps aside. The file stays open;
/// on failure it holds a partial drawing and the database's next incremental save must be a full one.
/// With prepareOlderVersion, the save runs as the whole save of a drawing does: with undo recording on, and with
/// the objects first prepared for a format older than the current one.
Tarn::ErrorStatus saveToFile(KoDbDatabase& database, ZsfFileInt& file, const SecurityParams* security,
                             bool emergencySave, bool prepareOlderVersion = false);

} // namespace kodb::zsf
