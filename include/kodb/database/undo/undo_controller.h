#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbDatabase;
class KoDbTransactionManager;
struct SysVarUndoDescriptor;
struct asymb;

/// Records every change of the databases it serves into an undo file of the running process, and plays it back.
///
/// Records follow one another in the file: control records (command, sub-command, group and transaction
/// boundaries, marks), variable records (header variables, the host's variables, strings), database records and
/// object records. Undo plays them back from the end towards the start, and writes what the playback itself
/// changes into a redo file, so that redo is the playback of that file. The files hold addresses of objects in
/// memory and are deleted with the controller.
///
/// The control state decides what is recorded: 0 off, 1 one step (setting it discards both files), 2 full (marks,
/// groups and goBackToMark available); a suspended state records nothing until it is resumed. A transaction forces
/// recording on for its life, also where the user's undo is off, so that an abort can play its changes back.
///
/// Write failures of the undo file and short reads during playback are fatal; refusals for the control state are
/// eUndoOperationNotAvailable or eNotApplicable and change nothing.
class KODB_API KoDbUndoController
{
public:
    /// Boundaries that writeBoundary writes.
    enum UndoBoundary : std::uint16_t {
        kSubCommandBoundary = 4,
        kCommandBoundary = 8,
        kMarkBoundary = 16,
        kHardBoundary = 2048,
    };

    /// The values of setControlFlag and controlFlag.
    enum UndoControl : std::int32_t {
        kUndoOff = 0,
        kUndoOneStep = 1,
        kUndoFull = 2,
    };

    virtual ~KoDbUndoController();

    /// Groups, marks and the auto flag, available in full control only.
    virtual Tarn::ErrorStatus setAuto(bool on) = 0;
    virtual Tarn::ErrorStatus beginGroup() = 0;
    virtual Tarn::ErrorStatus endGroup() = 0;
    virtual Tarn::ErrorStatus setMark() = 0;
    virtual Tarn::ErrorStatus goBackToMark(std::uint16_t count) = 0;
    virtual std::int16_t markCount() const = 0;

    /// Undoes the last count commands (count -1: everything back to the start). eNotApplicable while nothing is
    /// recorded; eTransactionOpenWhileCommandEnded while a transaction is open (as for every undo and mark
    /// playback that a caller asks for); else the failure of the first record that could not be applied, the others
    /// being applied all the same, or eOk.
    virtual Tarn::ErrorStatus undoCommand(std::int32_t count) = 0;
    /// Undoes the last count sub-commands, stopping at a command boundary.
    virtual Tarn::ErrorStatus undoSubCommand(std::int32_t count) = 0;

    /// Writes a sub-command or hard boundary; command and mark boundaries answer eNotImplementedYet.
    virtual Tarn::ErrorStatus writeBoundary(UndoBoundary kind, const char16_t* text = nullptr) = 0;
    virtual Tarn::ErrorStatus setUndoRequiresRegen() = 0;

    virtual Tarn::ErrorStatus setControlFlag(UndoControl control) = 0;
    virtual UndoControl controlFlag() const = 0;
    /// Suspends recording for the caller's work, nesting with the transactions' forcing.
    virtual void disableUndoRecording(bool disable) = 0;

    /// Forcing recording on (transactions) and off (replays that must not record).
    virtual Tarn::ErrorStatus setForcedOn() = 0;
    virtual Tarn::ErrorStatus clearForcedOn() = 0;
    virtual Tarn::ErrorStatus setForcedOff() = 0;
    virtual Tarn::ErrorStatus clearForcedOff() = 0;

    /// Starts a record: with enable true a suspended state resumes first. Every write below calls it.
    virtual void startWrite(bool enable) = 0;
    /// A control record of the given kind.
    virtual void writeControl(std::uint16_t kind) = 0;
    /// A record of n bytes taken from address, restored to it by playback when its kind has a reader.
    virtual void writeMode(std::int16_t kind, const void* address, std::int16_t size, bool markModified) = 0;
    /// Records the current value of a variable before it changes; false when nothing is recorded.
    virtual bool writeSysVar(const SysVarUndoDescriptor* descriptor, const void* value, std::int32_t flags) = 0;
    virtual bool writeSysVar(const asymb* symbol, const void* value, std::int32_t flags) = 0;
    virtual bool writeHdrVar(const SysVarUndoDescriptor* descriptor, const KoDbDatabase* database, const void* value,
                             std::int32_t flags) = 0;
    virtual bool writeRTPOINT(const asymb* symbol, const double* x, const double* y, std::int32_t flags) = 0;
    virtual void writeSysVarNotification(std::uint16_t code, const char16_t* name) = 0;
    /// Records a string held by pointer, for playback to restore the pointer's string.
    virtual void writeString(char16_t* const* stringPointer) = 0;

    /// Marks the document modified, in the modification flags (DBMOD) of the globals the controller serves: 0 clears
    /// them; other bits are turned on in the low byte, which is copied into the second byte.
    virtual void setDbMod(std::int32_t bits) = 0;
    /// Whether the controller serves the database.
    virtual bool isValidDatabase(const KoDbDatabase* database) const = 0;
    /// Switches recording off and deletes both files.
    virtual void disable() = 0;
    /// The transaction manager of this controller, made on first request.
    virtual KoDbTransactionManager* transactionManager() = 0;

protected:
    KoDbUndoController() = default;
};

/// Switches a database's undo recording and its controller's control on (full) or off. eInvalidInput for a null
/// database.
KODB_API Tarn::ErrorStatus kodbiForceUndo(KoDbDatabase* database, bool on = true);
