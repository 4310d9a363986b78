#pragma once

#include <kodb/database/undo/undo_controller.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/runtime/classes/rx_event.h>

#include <cstdint>
#include <memory>
#include <vector>

class KoDbZsfUndoFiler;

class KoDbDatabase;
class KoDbGlobals;
class KoDbImpTransactionManager;
class KoDbImpUndoController;

namespace kodb {
class UndoFile;
}

/// Keeps the list of databases an undo controller serves. Its controller registers it with the event broadcaster
/// for as long as the controller lives, so that a database that is destroyed leaves the list of every controller
/// that lists it, also of one it no longer uses; the address of a dead database is never taken for a live one.
/// Nor are the addresses its records hold: the controller's files forget them as it goes (forgetRecordsOf).
class KoDbUndoEdReactor : public KoRxEventReactor
{
public:
    explicit KoDbUndoEdReactor(KoDbImpUndoController* controller = nullptr) : mController(controller) {}
    void addDatabase(KoDbDatabase* database);
    void removeDatabase(KoDbDatabase* database);
    bool serves(const KoDbDatabase* database) const;
    void databaseToBeDestroyed(KoDbDatabase* database) override;

private:
    KoArray<KoDbDatabase*> mDatabases{0, 8};
    KoDbImpUndoController* mController;
};

/// The undo controller of a database (or of a document's databases): the undo and redo files and their records.
///
/// Record layout in a file: a 16-bit code word, the record's fields, and a 32-bit trailer holding the file
/// position at which the record began; playback walks the trailers backwards. The code's type is code & 0xE003
/// (the record kinds below) and its data bits are code & 0x1FFC (control kinds, flags). Integers are
/// little-endian and addresses 64-bit. A file lives only as long as the process: records hold addresses.
class KoDbImpUndoController : public KoDbUndoController
{
public:
    /// The record kinds by the type of their code word. Beside each kind, what its record holds between the code
    /// word and the trailer; an address is a 64-bit address of this process. A size in brackets stands only where
    /// the value's size varies (a text, a serialized colour); a bag variable's value address only where its code
    /// has the value-address flag (0x800), given to a symbol that keeps no storage of its own.
    enum RecordType : std::uint16_t {
        kControlRecord = 0x0003,         ///< nothing; a redo marker alone carries the 32-bit 0xFFFFFFFF after it
        kRegenRecord = 0x0001,           ///< nothing: undoing past it wants a regeneration (playback passes over)
        kHeaderVariableRecord = 0xA002,  ///< descriptor and database addresses, [32-bit size], the value's bytes
        kSystemVariableRecord = 0xC000,  ///< descriptor and value addresses, [32-bit size], the value's bytes
        kBagVariableRecord = 0xC001,     ///< symbol address, [16-bit text size], [value address], the value's bytes
        kPointVariableRecord = 0x8002,   ///< symbol address, the addresses of x and y, then the two reals held there
        kEntityRecord = 0x8003,          ///< a 32-bit value that playback reads and drops; nothing here writes one
        kWillChangeRecord = 0xA001,      ///< the variable name's address; its playback records a kChangedRecord
        kChangedRecord = 0xA000,         ///< the variable name's address; its playback records a kWillChangeRecord
        kStringRecord = 0xE000,          ///< the address of the string pointer, a 32-bit count, the UTF-16 units
        kXrefRestoreRecord = 0x2000,     ///< the public database's address
        kDatabaseSpecialRecord = 0x2001, ///< the public database's address, a kind byte, the kind's own state
        kObjectRecord = 0xE002,          ///< object id, ':', 32-bit length, the object's undo items and their end
        kRecreatedObjectRecord = 0xE003, ///< as an object record: a deleted object's class and whole state
        /// A record of a database that was destroyed, whatever it was: its code word was changed to this so that
        /// playback passes over it; what follows is as it was.
        kForgottenRecord = 0x4001,
    };
    /// The byte between an object record's id and the length of its items.
    static constexpr std::uint8_t kObjectRecordSeparator = ':';

    /// Control kinds, the data bits of a control record.
    enum ControlKind : std::uint16_t {
        kSubCommand = 4,
        kCommand = 8,
        kMark = 16,
        kTransactionStart = 32,
        kOutermostTransactionStart = 64,
        kRedoMarker = 128,
        kGroupBegin = 256,
        kGroupEnd = 512,
        kHardBoundary = 2048,
    };

    /// Playback modes: a sub-command undo, a command undo, a transaction abort.
    enum PlaybackMode : std::int32_t {
        kSubCommandPlayback = 0,
        kCommandPlayback = 1,
        kAbortPlayback = 2,
    };

    explicit KoDbImpUndoController(KoDbGlobals* globals);
    ~KoDbImpUndoController() override;

    Tarn::ErrorStatus setAuto(bool on) override;
    Tarn::ErrorStatus beginGroup() override;
    Tarn::ErrorStatus endGroup() override;
    Tarn::ErrorStatus setMark() override;
    Tarn::ErrorStatus goBackToMark(std::uint16_t count) override;
    std::int16_t markCount() const override { return mMarkCount; }
    Tarn::ErrorStatus undoCommand(std::int32_t count) override;
    Tarn::ErrorStatus undoSubCommand(std::int32_t count) override;
    Tarn::ErrorStatus writeBoundary(UndoBoundary kind, const char16_t* text) override;
    Tarn::ErrorStatus setUndoRequiresRegen() override;
    Tarn::ErrorStatus setControlFlag(UndoControl control) override;
    UndoControl controlFlag() const override;
    void disableUndoRecording(bool disable) override;
    Tarn::ErrorStatus setForcedOn() override;
    Tarn::ErrorStatus clearForcedOn() override;
    Tarn::ErrorStatus setForcedOff() override;
    Tarn::ErrorStatus clearForcedOff() override;
    void startWrite(bool enable) override;
    void writeControl(std::uint16_t kind) override;
    void writeMode(std::int16_t kind, const void* address, std::int16_t size, bool markModified) override;
    bool writeSysVar(const SysVarUndoDescriptor* descriptor, const void* value, std::int32_t flags) override;
    bool writeSysVar(const asymb* symbol, const void* value, std::int32_t flags) override;
    bool writeHdrVar(const SysVarUndoDescriptor* descriptor, const KoDbDatabase* database, const void* value,
                     std::int32_t flags) override;
    bool writeRTPOINT(const asymb* symbol, const double* x, const double* y, std::int32_t flags) override;
    void writeSysVarNotification(std::uint16_t code, const char16_t* name) override;
    void writeString(char16_t* const* stringPointer) override;
    void setDbMod(std::int32_t bits) override;
    bool isValidDatabase(const KoDbDatabase* database) const override;
    void disable() override;
    /// The transaction manager of this controller, made by createTransactionManager on the first request.
    KoDbTransactionManager* transactionManager() override;
    /// A new manager over this controller; a controller of another kind may make one of its own.
    virtual KoDbImpTransactionManager* createTransactionManager();
    /// The transaction manager when one was made; null otherwise.
    KoDbImpTransactionManager* existingTransactionManager() const { return mTransactionManager; }

    /// Whether a record would be written now: the control state (0 off, 1 one step, 2 full, negative while
    /// suspended) is positive.
    bool isRecording() const { return mState > 0; }
    /// The control state as it stands, for an operation that sets the control flag for its own time and must give
    /// the controller back exactly as it found it.
    std::int16_t controlState() const { return mState; }
    /// Gives back a state that controlState answered. A state that records nothing lets go of the files made
    /// meanwhile, as the end of a forced recording does; one that records, or one suspended by setForcedOff, keeps
    /// them with the history they hold.
    void restoreControlState(std::int16_t state);

    /// The playback of count records (or boundaries) of a file, in a mode; used by undo, redo and aborts. A record
    /// that cannot be applied does not stop it: the first such failure is kept for playbackStatus.
    void undoInternal(PlaybackMode mode, std::int32_t count, kodb::UndoFile* file);
    /// The first failure of the latest playback, eOk when every record applied.
    Tarn::ErrorStatus playbackStatus() const { return mPlaybackStatus; }
    /// Whether a playback (an undo, a redo or an abort) runs now.
    bool isPlayingBack() const { return mPlayback != nullptr; }
    /// Whether what plays back now is a redo: the records that an undo wrote for taking itself back.
    bool isPlayingRedo() const { return mPlayback != nullptr && mPlayback == mRedoFile; }
    void undoCommandInternal(PlaybackMode mode, std::int32_t count);
    /// Whether the playbacks tell the user that there is nothing to undo, or that undo is off; off at first, and
    /// cleared for the time of a command undo.
    void setShowsMessages(bool shows) { mMessages = shows; }
    bool showsMessages() const { return mMessages; }
    /// The text of a failed write of an undo file.
    static const char16_t* errMsg();
    /// Answers whether the playback stopped on a boundary.
    bool undoSubCommandInternal(std::int32_t flags, std::int32_t count);

    /// The kinds of an external reference's restore record: which restore was done, so that playback does the other.
    static constexpr std::uint16_t kXrefRestoreForwarding = 4;
    static constexpr std::uint16_t kXrefRestoreOriginal = 8;
    static constexpr std::uint16_t kXrefRestoreOriginalInternal = 16;
    static constexpr std::uint16_t kXrefRestoreForwardingInternal = 32;
    /// A database record: its code and database; the caller writes the payload and then the trailer. The two
    /// restores of an external reference's symbols record themselves through this with no payload.
    void writeXrefRestore(KoDbDatabase* database, std::int32_t kind);
    void writeDbSpecial(KoDbDatabase* database, std::int32_t kind);
    void writeTrailer();
    /// One object record into the current file, which must be open, with its trailer: the code, the id, the
    /// separator ':', the 32-bit length of the items and their end, the items, their end.
    void writeObjectRecord(std::uint16_t code, std::uint64_t id, const std::uint8_t* items, std::uint32_t count,
                           const std::uint8_t* end, std::size_t endCount);

    void addDatabase(KoDbDatabase* database) { mEditorReactor.addDatabase(database); }
    /// Marks every record of both files that names the database or one of its objects as forgotten, so that no
    /// playback applies it to whatever takes the same addresses once the database is gone; the database is being
    /// destroyed. The files keep their sizes and positions.
    void forgetRecordsOf(const KoDbDatabase* database);
    KoDbUndoEdReactor& editorReactor() { return mEditorReactor; }

    /// The file that receives writes now: the undo file, or the redo file while a playback runs.
    kodb::UndoFile* currentFile() { return mWritingRedo ? mRedoFile : mUndoFile; }
    kodb::UndoFile* undoFile() const { return mUndoFile; }
    kodb::UndoFile* redoFile() const { return mRedoFile; }

    /// Plays the redo file (what the latest undo changed) back as one command of the undo file, also when the undo
    /// changed nothing; eNotApplicable when the control state is not positive, eOk with nothing to redo (also once
    /// something was recorded since the undo), else the failure of the first record that could not be applied.
    Tarn::ErrorStatus redo();
    /// Whether a transaction of this controller is open. The undo, redo and mark playbacks that a caller asks for
    /// are refused then (eTransactionOpenWhileCommandEnded): they would change objects that the transaction
    /// holds, and its end would record over the history they had taken back. An abort plays back through its
    /// own path.
    bool transactionOpen() const;
    /// Whether a redo would replay the latest undo now: nothing was recorded since.
    bool redoFollows() const;
    /// Lets what was recorded since redoFollows answered true stand before the redo, which still follows.
    void keepRedo();
    std::int32_t undoPositionAtPlayback() const { return mUndoPositionAtPlayback; }
    std::int32_t undoPositionAfterPlayback() const { return mUndoPositionAfterPlayback; }
    /// The per-document globals the controller was made for; null for the library's defaults.
    KoDbGlobals* globals() const { return mGlobals; }

    /// Gives a header variable its recorded value back through its descriptor, for a database this controller
    /// serves.
    void invokeHdrClassMethod(const SysVarUndoDescriptor* descriptor, KoDbDatabase* database, const void* bytes,
                              std::uint32_t size);

protected:
    /// Opens the file of the current slot when it is not open: a temporary file named "UNDO" or "REDO".
    virtual Tarn::ErrorStatus openUndoFile();

private:
    void undoAbortedTransaction(std::int32_t count);
    void dropOutermostStart();
    void keepFailure(Tarn::ErrorStatus status);
    void readControl(PlaybackMode mode, std::int32_t& count);
    void readSysVar();
    void readHdrVar();
    void readBagVar();
    void readRTPOINT();
    void readEntity();
    void readString();
    void readSysVarNotification();
    void readXrefRestore();
    void readDbSpecial();

    bool mWritingRedo = false;
    kodb::UndoFile* mUndoFile = nullptr;
    kodb::UndoFile* mRedoFile = nullptr;
    std::int16_t mState = -2;
    std::vector<std::int16_t> mForcedOnStack;
    std::int32_t mForcedOff = 0;
    std::int32_t mRecordStart = 0;
    std::int16_t mMarkCount = 0;
    std::int16_t mPlaybackCode = 0;
    std::int16_t mGroupState = 0;
    bool mAuto = true;
    std::int32_t mUndoPositionAtPlayback = 0;
    bool mStopped = false;
    kodb::UndoFile* mPlayback = nullptr;
    /// The filer through which a playback reads its objects' records, made with the controller, so that an abort
    /// that finds no memory still plays its records back; a playback inside another makes one of its own.
    std::unique_ptr<KoDbZsfUndoFiler> mPlaybackFiler;
    bool mPlaybackFilerInUse = false;
    std::int32_t mPlaybackPosition = 0;
    std::int32_t mUndoPositionAfterPlayback = 0;
    bool mHasUndone = false;
    /// Set by an undo, so that a redo follows even when the undo changed nothing; cleared by the redo.
    bool mRedoPending = false;
    Tarn::ErrorStatus mPlaybackStatus = Tarn::eOk;
    bool mMessages = false;
    KoDbImpTransactionManager* mTransactionManager = nullptr;
    KoDbUndoEdReactor mEditorReactor{this};
    KoDbGlobals* mGlobals;
};

/// Keeps the redo that the latest undo left through work that the user did not ask for as a change of the
/// drawing, such as a save: what that work records stands before the redo, which still follows.
class KoDbUndoRedoKeeper
{
public:
    explicit KoDbUndoRedoKeeper(KoDbDatabase& database);
    ~KoDbUndoRedoKeeper();
    KoDbUndoRedoKeeper(const KoDbUndoRedoKeeper&) = delete;
    KoDbUndoRedoKeeper& operator=(const KoDbUndoRedoKeeper&) = delete;

private:
    KoDbImpUndoController* mController = nullptr;
};

/// The controller that serves a database while an external reference is attached to it. Its files stay with it
/// when they are closed, and it can replay the attach from its redo file.
class KoDbImpXrefUndoController : public KoDbImpUndoController
{
public:
    KoDbImpXrefUndoController();
    ~KoDbImpXrefUndoController() override;

    /// Closes both files, keeping their contents and positions.
    Tarn::ErrorStatus closeUndoFiles();
    /// Replays the attach: eInvalidIndex when something was recorded since the last playback.
    Tarn::ErrorStatus redoXrefAttach();

protected:
    Tarn::ErrorStatus openUndoFile() override;

private:
    std::int32_t mUndoPosition = 0;
    std::int32_t mRedoPosition = 0;
};
