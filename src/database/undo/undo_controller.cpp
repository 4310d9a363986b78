// The undo controller: its control state, the records of the undo and redo files, and their playback from the
// end of a file towards its start.

#include <kodb/database/core/database.h>
#include <kodb/database/core/event.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/legacy/legacy_symbol.h>
#include <kodb/database/undo/sys_var_undo.h>
#include <kodb/foundation/basics/fatal.h>

#include <kodb/runtime/host/host_services.h>

#include "database/core/database_imp.h"
#include "database/core/dbmod_changes.h"
#include "database/undo/object_undo.h"
#include "database/undo/transaction_manager_imp.h"
#include "database/undo/undo_controller_imp.h"
#include "database/undo/undo_file.h"
#include "database/undo/undo_filer.h"
#include "foundation/basics/held_exception.h"
#include "foundation/basics/message.h"
#include "runtime/host/fatal.h"

#include "database/undo/messages.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr std::uint16_t kTypeMask = 0xE003;
constexpr std::uint16_t kRegenCode = 0x41;
constexpr std::int32_t kValueAddressFlag = 0x800;
constexpr std::int32_t kNoDatabaseFlag = 0x200;
constexpr std::int16_t kDisabledMarker = -4;
constexpr std::int16_t kStateDisabled = -2;

[[noreturn]] void shortRead(int place)
{
    char16_t text[32];
    const char* prefix = "!UNDOCMD ";
    int at = 0;
    for (; prefix[at]; ++at)
        text[at] = static_cast<char16_t>(prefix[at]);
    char digits[12];
    int count = 0;
    for (unsigned value = static_cast<unsigned>(place); count == 0 || value; value /= 10)
        digits[count++] = static_cast<char>('0' + value % 10);
    while (count)
        text[at++] = static_cast<char16_t>(digits[--count]);
    text[at] = 0;
    KODB_FATAL(text);
}

template <class T>
T readOrStop(kodb::UndoFile& file, int place)
{
    T value{};
    if (!file.readValue(value))
        shortRead(place);
    return value;
}

std::uint32_t stringUnits(const char16_t* text)
{
    std::uint32_t count = 0;
    while (text && text[count])
        ++count;
    return count;
}

} // namespace

namespace kodb {

void undoFileWriteFailed()
{
    KODB_FATAL(KoDbImpUndoController::errMsg());
}

} // namespace kodb

const char16_t* KoDbImpUndoController::errMsg()
{
    static const char16_t* const text = kodb::messageText(kodb::msg::undoFileWriteFailed);
    return text;
}

// The editor reactor

void KoDbUndoEdReactor::addDatabase(KoDbDatabase* database)
{
    if (database && !serves(database))
        mDatabases.append(database);
}

void KoDbUndoEdReactor::removeDatabase(KoDbDatabase* database)
{
    for (int at = 0; at < mDatabases.length(); ++at)
        if (mDatabases[at] == database) {
            mDatabases.removeAt(at);
            return;
        }
}

bool KoDbUndoEdReactor::serves(const KoDbDatabase* database) const
{
    for (KoDbDatabase* listed : mDatabases)
        if (listed == database)
            return true;
    return false;
}

void KoDbUndoEdReactor::databaseToBeDestroyed(KoDbDatabase* database)
{
    if (!serves(database))
        return;
    removeDatabase(database);
    if (mController)
        mController->forgetRecordsOf(database);
}

namespace {

/// Marks the records of one file that name the database or one of its objects, walking the trailers from the file's
/// end (records past the position may still be played again: a redo plays the records an undo went back over).
void forgetRecordsIn(kodb::UndoFile* file, const KoDbDatabase* database)
{
    if (!file)
        return;
    const std::int64_t position = file->tell();
    const auto databaseAddress = reinterpret_cast<std::uint64_t>(database);
    // The least record: a code word and its trailer.
    constexpr std::int64_t kLeast = sizeof(std::uint16_t) + sizeof(std::int32_t);
    std::int64_t end = file->size();
    while (end >= kLeast) {
        std::int32_t start = -1;
        if (!file->seek(end - 4) || !file->readValue(start) || start < 0 || start > end - kLeast || !file->seek(start))
            break;
        std::uint16_t code = 0;
        std::uint64_t first = 0;
        std::uint64_t second = 0;
        bool names = false;
        if (file->readValue(code))
            switch (code & kTypeMask) {
            case KoDbImpUndoController::kObjectRecord:
            case KoDbImpUndoController::kRecreatedObjectRecord:
                if (file->readValue(first)) {
                    const KoDbObjectId id = KoDbObjectId::fromCheckedValue(first);
                    names = !id.isNull() && id.originalDatabase() == database;
                }
                break;
            case KoDbImpUndoController::kHeaderVariableRecord:
                // The descriptor, then the database.
                names = file->readValue(first) && file->readValue(second) && second == databaseAddress;
                break;
            case KoDbImpUndoController::kXrefRestoreRecord:
            case KoDbImpUndoController::kDatabaseSpecialRecord:
                names = file->readValue(first) && first == databaseAddress;
                break;
            default: break;
            }
        if (names) {
            const std::uint16_t forgotten = KoDbImpUndoController::kForgottenRecord;
            (void)file->overwrite(start, &forgotten, sizeof forgotten);
        }
        end = start;
    }
    (void)file->seek(position);
}

} // namespace

void KoDbImpUndoController::forgetRecordsOf(const KoDbDatabase* database)
{
    forgetRecordsIn(mUndoFile, database);
    forgetRecordsIn(mRedoFile, database);
}

// Construction

KoDbImpUndoController::KoDbImpUndoController(KoDbGlobals* globals) : mGlobals(globals)
{
    if (KoDbEventImp* broadcaster = KoDbEventImp::koDbEventObj())
        broadcaster->addReactor(&mEditorReactor);
    // Without the memory for it now, each playback makes its filer when it runs.
    try {
        mPlaybackFiler = std::make_unique<KoDbZsfUndoFiler>();
    } catch (const std::bad_alloc&) {
    }
}

KoDbImpUndoController::~KoDbImpUndoController()
{
    if (KoDbEventImp* broadcaster = KoDbEventImp::koDbEventObj())
        broadcaster->removeReactor(&mEditorReactor);
    delete mTransactionManager;
    delete mUndoFile;
    delete mRedoFile;
}

KoDbTransactionManager* KoDbImpUndoController::transactionManager()
{
    if (!mTransactionManager)
        mTransactionManager = createTransactionManager();
    return mTransactionManager;
}

KoDbImpTransactionManager* KoDbImpUndoController::createTransactionManager()
{
    return new KoDbImpTransactionManager(*this);
}

Tarn::ErrorStatus KoDbImpUndoController::openUndoFile()
{
    // The redo file comes with the undo file: an abort plays its records back while it writes the present state
    // there, and must not first need the memory for that file, which it may not find, before it takes anything back.
    std::unique_ptr<kodb::UndoFile> undo(mUndoFile ? nullptr : new kodb::UndoFile);
    if (!mRedoFile)
        mRedoFile = new kodb::UndoFile;
    if (undo)
        mUndoFile = undo.release();
    return Tarn::eOk;
}

// Control state

KoDbUndoController::UndoControl KoDbImpUndoController::controlFlag() const
{
    if (mState == 1)
        return kUndoOneStep;
    if (mState == 2)
        return kUndoFull;
    return kUndoOff;
}

Tarn::ErrorStatus KoDbImpUndoController::setControlFlag(UndoControl control)
{
    if (control == kUndoFull) {
        mState = 2;
        // The files are made as recording goes on, so that the first change after it never waits on memory for
        // them while its object is half changed; without the memory now, the first record makes them.
        try {
            (void)openUndoFile();
        } catch (const std::bad_alloc&) {
        }
    } else if (control == kUndoOneStep || control == kUndoOff) {
        disable();
        mState = static_cast<std::int16_t>(control);
    }
    return Tarn::eOk;
}

void KoDbImpUndoController::restoreControlState(std::int16_t state)
{
    if (state == mState)
        return;
    if (state <= 0 && mForcedOff == 0)
        disable();
    mState = state;
}

void KoDbImpUndoController::disable()
{
    mState = kStateDisabled;
    delete mUndoFile;
    mUndoFile = nullptr;
    delete mRedoFile;
    mRedoFile = nullptr;
    mMarkCount = 0;
}

void KoDbImpUndoController::disableUndoRecording(bool disable)
{
    if (disable)
        mForcedOnStack.push_back(kDisabledMarker);
    else if (!mForcedOnStack.empty() && mForcedOnStack.back() == kDisabledMarker)
        mForcedOnStack.pop_back();
}

Tarn::ErrorStatus KoDbImpUndoController::setForcedOn()
{
    if (mState == 0 || mState == kStateDisabled) {
        // A controller that was never switched on counts as off: the transaction needs its records all the same.
        mForcedOnStack.push_back(mState);
        mState = 2;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpUndoController::clearForcedOn()
{
    if (!mForcedOnStack.empty() && mForcedOnStack.back() != kDisabledMarker) {
        const std::int16_t previous = mForcedOnStack.back();
        mForcedOnStack.pop_back();
        disable();
        mState = previous;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpUndoController::setForcedOff()
{
    if (mState >= 1) {
        mForcedOff = 1;
        mState = static_cast<std::int16_t>(-mState);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpUndoController::clearForcedOff()
{
    if (mForcedOff >= 1) {
        mForcedOff = 0;
        mState = static_cast<std::int16_t>(-mState);
    }
    return Tarn::eOk;
}

// Groups and marks

Tarn::ErrorStatus KoDbImpUndoController::setAuto(bool on)
{
    if (controlFlag() != kUndoFull)
        return Tarn::eUndoOperationNotAvailable;
    mAuto = on;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpUndoController::beginGroup()
{
    if (controlFlag() != kUndoFull)
        return Tarn::eUndoOperationNotAvailable;
    if (mGroupState) {
        writeControl(kGroupEnd);
        writeControl(kCommand);
    }
    writeControl(kGroupBegin);
    mGroupState = 2;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpUndoController::endGroup()
{
    if (controlFlag() != kUndoFull)
        return Tarn::eUndoOperationNotAvailable;
    if (mGroupState)
        writeControl(kGroupEnd);
    mGroupState = 0;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpUndoController::setMark()
{
    if (controlFlag() != kUndoFull)
        return Tarn::eUndoOperationNotAvailable;
    writeControl(kMark);
    if (!mGroupState)
        ++mMarkCount;
    return Tarn::eOk;
}

bool KoDbImpUndoController::transactionOpen() const
{
    return mTransactionManager && mTransactionManager->numActiveTransactionsNow() > 0;
}

Tarn::ErrorStatus KoDbImpUndoController::goBackToMark(std::uint16_t count)
{
    if (controlFlag() != kUndoFull)
        return Tarn::eUndoOperationNotAvailable;
    if (transactionOpen())
        return Tarn::eTransactionOpenWhileCommandEnded;
    kodb::HeldForOperation held;
    for (std::uint16_t done = 0; done < count; ++done) {
        undoCommandInternal(kCommandPlayback, -1);
        if (mMarkCount > 0)
            --mMarkCount;
    }
    held.rethrow();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpUndoController::writeBoundary(UndoBoundary kind, const char16_t*)
{
    if (controlFlag() == kUndoOff)
        return Tarn::eUndoOperationNotAvailable;
    if (kind == kCommandBoundary || kind == kMarkBoundary)
        return Tarn::eNotImplementedYet;
    if (kind == kSubCommandBoundary || kind == UndoBoundary::kHardBoundary)
        writeControl(kind);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpUndoController::setUndoRequiresRegen()
{
    if (controlFlag() == kUndoOff)
        return Tarn::eUndoOperationNotAvailable;
    setDbMod(2);
    if (mState > 0) {
        startWrite(false);
        currentFile()->writeValue(kRegenCode);
        writeTrailer();
    }
    return Tarn::eOk;
}

void KoDbImpUndoController::setDbMod(std::int32_t bits)
{
    // The marks are the document's modification flags: those of the globals the controller was made for, else
    // of the globals current now, as one controller serves every document.
    KoDbGlobals* globals = mGlobals ? mGlobals : kodbCurrentGlobals(kodbHostApplicationServices());
    std::int32_t after = 0;
    const std::int32_t before = globals->markDbmod(bits, after);
    kodb::DbmodChanges::noted(globals, before, after);
}

bool KoDbImpUndoController::isValidDatabase(const KoDbDatabase* database) const
{
    return mEditorReactor.serves(database);
}

// Writing

void KoDbImpUndoController::startWrite(bool enable)
{
    if (enable) {
        if (mState < 0)
            mState = static_cast<std::int16_t>(-mState);
        if (mState == 0)
            return;
    }
    if (mState > 0) {
        (void)openUndoFile();
        kodb::UndoFile* file = currentFile();
        mRecordStart = file ? static_cast<std::int32_t>(file->tell()) : 0;
    }
}

void KoDbImpUndoController::writeTrailer()
{
    currentFile()->writeValue(mRecordStart);
}

void KoDbImpUndoController::writeObjectRecord(std::uint16_t code, std::uint64_t id, const std::uint8_t* items,
                                              std::uint32_t count, const std::uint8_t* end, std::size_t endCount)
{
    // As startWrite(false) with the file open: the record starts where the file stands.
    kodb::UndoFile* file = currentFile();
    mRecordStart = static_cast<std::int32_t>(file->tell());
    const std::uint8_t separator = kObjectRecordSeparator;
    const auto length = static_cast<std::uint32_t>(count + endCount);
    constexpr std::size_t kHead = sizeof code + sizeof id + sizeof separator + sizeof length;
    std::uint8_t* at = file->append(kHead + count + endCount + sizeof mRecordStart);
    std::memcpy(at, &code, sizeof code);
    std::memcpy(at + sizeof code, &id, sizeof id);
    at[sizeof code + sizeof id] = separator;
    std::memcpy(at + sizeof code + sizeof id + sizeof separator, &length, sizeof length);
    at += kHead;
    if (count)
        std::memcpy(at, items, count);
    // The closing bytes are a few (two for most records): copied as two fixed copies that overlap, not by a call.
    std::uint8_t* const tail = at + count;
    if (endCount >= 4 && endCount <= 8) {
        std::memcpy(tail, end, 4);
        std::memcpy(tail + endCount - 4, end + endCount - 4, 4);
    } else if (endCount >= 2 && endCount < 4) {
        std::memcpy(tail, end, 2);
        std::memcpy(tail + endCount - 2, end + endCount - 2, 2);
    } else {
        std::memcpy(tail, end, endCount);
    }
    std::memcpy(tail + endCount, &mRecordStart, sizeof mRecordStart);
}

void KoDbImpUndoController::writeControl(std::uint16_t kind)
{
    if (mState <= 0)
        return;
    startWrite(false);
    currentFile()->writeValue(static_cast<std::uint16_t>(kind | kControlRecord));
    writeTrailer();
    // A host that keeps the redo file has every command boundary of the undo file marked.
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if ((kind & kCommand) && !mWritingRedo && host && host->keepsRedoFile()) {
        startWrite(false);
        currentFile()->writeValue(
            static_cast<std::uint16_t>(std::uint16_t{kRedoMarker} | std::uint16_t{kControlRecord}));
        currentFile()->writeValue(std::uint32_t{0xFFFFFFFF});
        writeTrailer();
    }
}

void KoDbImpUndoController::writeMode(std::int16_t kind, const void* address, std::int16_t size, bool markModified)
{
    if (mState <= 0)
        return;
    if (address && markModified)
        setDbMod(4);
    startWrite(false);
    kodb::UndoFile& file = *currentFile();
    file.writeValue(static_cast<std::uint16_t>(static_cast<std::uint16_t>(kind) | 2));
    file.writeValue(reinterpret_cast<std::uint64_t>(address));
    const std::int16_t count = address && size > 0 ? size : 0;
    file.writeValue(count);
    file.write(address, static_cast<std::size_t>(count));
    writeTrailer();
}

namespace {

/// The bytes of a variable's value as a record holds them: a fixed size, or for a variable size a text with
/// its terminator. Colours arrive in their serialized form already.
struct ValueBytes
{
    const void* bytes;
    std::uint32_t count;
    bool counted; // a count precedes the bytes
};

ValueBytes valueBytesOf(const SysVarUndoDescriptor& descriptor, const void* value)
{
    if (descriptor.size > 0)
        return {value, static_cast<std::uint32_t>(descriptor.size), false};
    if (descriptor.isColor())
        return {static_cast<const SysVarUndoDescriptor::SerializedValue*>(value)->bytes,
                static_cast<const SysVarUndoDescriptor::SerializedValue*>(value)->count, true};
    const auto* text = static_cast<const char16_t*>(value);
    return {text, (stringUnits(text) + 1) * 2, true};
}

} // namespace

bool KoDbImpUndoController::writeSysVar(const SysVarUndoDescriptor* descriptor, const void* value, std::int32_t flags)
{
    if (mState < 1 || !descriptor || !value)
        return false;
    startWrite(false);
    kodb::UndoFile& file = *currentFile();
    const ValueBytes bytes = valueBytesOf(*descriptor, value);
    file.writeValue(static_cast<std::uint16_t>(kSystemVariableRecord | kValueAddressFlag | (flags & 0x1FFC)));
    file.writeValue(reinterpret_cast<std::uint64_t>(descriptor));
    file.writeValue(reinterpret_cast<std::uint64_t>(value));
    // Values of varying size carry a 32-bit count, so that a text of any length is kept whole.
    if (bytes.counted)
        file.writeValue(bytes.count);
    file.write(bytes.bytes, bytes.count);
    writeTrailer();
    return true;
}

// A legacy variable that keeps its value itself is restored there; one without storage of its own records the
// place of the value it was handed.
bool KoDbImpUndoController::writeSysVar(const asymb* symbol, const void* value, std::int32_t flags)
{
    if (mState < 1 || !symbol)
        return false;
    const bool own = symbol->storage != nullptr;
    const void* data = own ? symbol->storage : value;
    if (kodb::isLegacyPointSymbol(symbol->type)) {
        if (!data)
            return false;
        const auto* coordinates = static_cast<const double* const*>(data);
        return writeRTPOINT(symbol, coordinates[0], coordinates[1], flags & ~kValueAddressFlag);
    }
    const bool text = symbol->type == 5;
    std::uint32_t size = kodb::legacySymbolValueSize(symbol->type);
    if (text)
        size = (stringUnits(static_cast<const char16_t*>(data)) + 1) * 2;
    if ((size > 0 && !data) || size > UINT16_MAX)
        return false;
    startWrite(false);
    kodb::UndoFile& file = *currentFile();
    const std::int32_t code =
        kBagVariableRecord | (flags & 0x1FFC & ~kValueAddressFlag) | (own ? 0 : kValueAddressFlag);
    file.writeValue(static_cast<std::uint16_t>(code));
    file.writeValue(reinterpret_cast<std::uint64_t>(symbol));
    if (text)
        file.writeValue(static_cast<std::uint16_t>(size));
    if (!own)
        file.writeValue(reinterpret_cast<std::uint64_t>(data));
    if (text && data) {
        // The terminator is written whatever the caller's text holds beyond it.
        file.write(data, size - 2);
        file.writeValue(char16_t{0});
    } else {
        file.write(data, size);
    }
    writeTrailer();
    return true;
}

bool KoDbImpUndoController::writeRTPOINT(const asymb* symbol, const double* x, const double* y, std::int32_t)
{
    if (mState < 1 || !symbol || !x || !y)
        return false;
    startWrite(false);
    kodb::UndoFile& file = *currentFile();
    file.writeValue(static_cast<std::uint16_t>(kPointVariableRecord));
    file.writeValue(reinterpret_cast<std::uint64_t>(symbol));
    file.writeValue(reinterpret_cast<std::uint64_t>(x));
    file.writeValue(reinterpret_cast<std::uint64_t>(y));
    file.writeValue(*x);
    file.writeValue(*y);
    writeTrailer();
    return true;
}

bool KoDbImpUndoController::writeHdrVar(const SysVarUndoDescriptor* descriptor, const KoDbDatabase* database,
                                        const void* value, std::int32_t flags)
{
    if (mState < 1 || !value || !descriptor)
        return false;
    startWrite(false);
    kodb::UndoFile& file = *currentFile();
    const ValueBytes bytes = valueBytesOf(*descriptor, value);
    file.writeValue(static_cast<std::uint16_t>(kHeaderVariableRecord | (flags & 0x1FFC & ~kNoDatabaseFlag)));
    file.writeValue(reinterpret_cast<std::uint64_t>(descriptor));
    // The database is always written, because the reader always expects it.
    file.writeValue(reinterpret_cast<std::uint64_t>(database));
    if (bytes.counted)
        file.writeValue(bytes.count);
    file.write(bytes.bytes, bytes.count);
    writeTrailer();
    return true;
}

void KoDbImpUndoController::writeSysVarNotification(std::uint16_t code, const char16_t* name)
{
    if (mState <= 0)
        return;
    startWrite(false);
    currentFile()->writeValue(code);
    currentFile()->writeValue(reinterpret_cast<std::uint64_t>(name));
    writeTrailer();
}

void KoDbImpUndoController::writeString(char16_t* const* stringPointer)
{
    if (mState <= 0 || !stringPointer)
        return;
    startWrite(false);
    kodb::UndoFile& file = *currentFile();
    file.writeValue(kStringRecord);
    file.writeValue(reinterpret_cast<std::uint64_t>(stringPointer));
    // A 32-bit count keeps a string of any length.
    const std::uint32_t count = stringUnits(*stringPointer);
    file.writeValue(count);
    file.write(*stringPointer, count * 2u);
    writeTrailer();
}

void KoDbImpUndoController::writeXrefRestore(KoDbDatabase* database, std::int32_t kind)
{
    if (mState <= 0)
        return;
    startWrite(false);
    currentFile()->writeValue(static_cast<std::uint16_t>(kXrefRestoreRecord | (kind & 0x1FFC)));
    currentFile()->writeValue(reinterpret_cast<std::uint64_t>(database));
}

void KoDbImpUndoController::writeDbSpecial(KoDbDatabase* database, std::int32_t kind)
{
    if (mState <= 0)
        return;
    startWrite(false);
    currentFile()->writeValue(static_cast<std::uint16_t>(kDatabaseSpecialRecord | (kind & 0x1FFC)));
    currentFile()->writeValue(reinterpret_cast<std::uint64_t>(database));
}

// Undo and redo

bool KoDbImpUndoController::redoFollows() const
{
    const std::int32_t undoPosition = mUndoFile ? static_cast<std::int32_t>(mUndoFile->tell()) : 0;
    return mState > 0 && mRedoPending && undoPosition == mUndoPositionAfterPlayback;
}

void KoDbImpUndoController::keepRedo()
{
    if (mRedoPending)
        mUndoPositionAfterPlayback = mUndoFile ? static_cast<std::int32_t>(mUndoFile->tell()) : 0;
}

KoDbUndoRedoKeeper::KoDbUndoRedoKeeper(KoDbDatabase& database)
{
    auto* controller = dynamic_cast<KoDbImpUndoController*>(database.undoController());
    if (controller && controller->redoFollows())
        mController = controller;
}

KoDbUndoRedoKeeper::~KoDbUndoRedoKeeper()
{
    if (mController)
        mController->keepRedo();
}

void KoDbImpUndoController::keepFailure(Tarn::ErrorStatus status)
{
    if (status != Tarn::eOk && mPlaybackStatus == Tarn::eOk)
        mPlaybackStatus = status;
}

Tarn::ErrorStatus KoDbImpUndoController::undoCommand(std::int32_t count)
{
    if (mState <= 0)
        return Tarn::eNotApplicable;
    if (transactionOpen())
        return Tarn::eTransactionOpenWhileCommandEnded;
    const bool messages = mMessages;
    mMessages = false;
    // A reactor that throws as an object comes back does not stop the playback halfway: the exception goes on
    // once the whole command is played back.
    kodb::HeldForOperation held;
    startWrite(false);
    undoCommandInternal(kCommandPlayback, count);
    mMessages = messages;
    held.rethrow();
    return mPlaybackStatus;
}

Tarn::ErrorStatus KoDbImpUndoController::undoSubCommand(std::int32_t count)
{
    if (controlFlag() == kUndoOff)
        return Tarn::eUndoOperationNotAvailable;
    if (transactionOpen())
        return Tarn::eTransactionOpenWhileCommandEnded;
    (void)undoSubCommandInternal(1, count);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpUndoController::redo()
{
    if (mState <= 0)
        return Tarn::eNotApplicable;
    if (transactionOpen())
        return Tarn::eTransactionOpenWhileCommandEnded;
    if (!mRedoPending)
        return Tarn::eOk;
    mRedoPending = false;
    // What was recorded since the undo stands on the state that the redo would replace.
    const std::int32_t undoPosition = mUndoFile ? static_cast<std::int32_t>(mUndoFile->tell()) : 0;
    if (undoPosition != mUndoPositionAfterPlayback) {
        if (mRedoFile)
            (void)mRedoFile->seek(0);
        return Tarn::eOk;
    }
    // The replay is one command of the undo file, so that the next undo takes it back: also when the undone
    // command had changed nothing, as the command before it is not the one to take back next.
    writeControl(kCommand);
    mPlaybackStatus = Tarn::eOk;
    kodb::HeldForOperation held;
    if (mRedoFile && mRedoFile->tell() > 0)
        undoInternal(kCommandPlayback, -1, mRedoFile);
    held.rethrow();
    return mPlaybackStatus;
}

void KoDbImpUndoController::undoCommandInternal(PlaybackMode mode, std::int32_t count)
{
    mPlaybackStatus = Tarn::eOk;
    if (!mUndoFile || mUndoFile->tell() == 0) {
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        if (mMessages && host && host->reportsEnabled())
            kodb::printMessage(kodb::msg::nothingToUndo);
        return;
    }
    if (mode == kAbortPlayback) {
        undoAbortedTransaction(count);
        return;
    }
    mUndoPositionAtPlayback = static_cast<std::int32_t>(mUndoFile->tell());
    mWritingRedo = true;
    startWrite(false);
    // The redo file holds the latest undo only, unless the host keeps it.
    if (KoDbHostApplicationServices* host = kodbHostApplicationServices(); !host || !host->keepsRedoFile()) {
        mRecordStart = 0;
        if (mRedoFile)
            (void)mRedoFile->seek(0);
    }
    mHasUndone = true;
    undoInternal(mode, count, mUndoFile);
    mWritingRedo = false;
    mUndoPositionAfterPlayback = static_cast<std::int32_t>(mUndoFile->tell());
    mRedoPending = true;
}

// An abort is no undo that a user asked for: the redo that the latest undo left stays as it was, and an aborted
// outermost transaction leaves nothing in the undo file, so that the redo still follows on from it.
void KoDbImpUndoController::undoAbortedTransaction(std::int32_t count)
{
    const std::int32_t redoEnd = mRedoFile ? static_cast<std::int32_t>(mRedoFile->tell()) : 0;
    // An abort may run inside an undo's playback, which writes the redo file around it.
    const bool writingRedo = mWritingRedo;
    mWritingRedo = true;
    startWrite(false);
    // What the playback records of the present state goes behind the redo, where the seek below cuts it off.
    undoInternal(kAbortPlayback, count, mUndoFile);
    mWritingRedo = writingRedo;
    if (mRedoFile)
        (void)mRedoFile->seek(redoEnd);
    dropOutermostStart();
}

// The playback of an outermost abort stops behind the record that began the outermost transaction, and nothing of
// the transaction is left behind it: that record goes too. Any other abort stops behind a record of another kind.
void KoDbImpUndoController::dropOutermostStart()
{
    const std::int32_t end = static_cast<std::int32_t>(mUndoFile->tell());
    std::int32_t start = 0;
    std::uint16_t code = 0;
    if (!mUndoFile->seek(end - 4) || !mUndoFile->readValue(start) || start != end - 6 || !mUndoFile->seek(start) ||
        !mUndoFile->readValue(code) || (code & kTypeMask) != kControlRecord ||
        (code & 0x1FFC) != kOutermostTransactionStart) {
        (void)mUndoFile->seek(end);
        return;
    }
    (void)mUndoFile->seek(start);
}

bool KoDbImpUndoController::undoSubCommandInternal(std::int32_t flags, std::int32_t count)
{
    const bool messages = mMessages;
    if (flags & 2)
        mMessages = false;
    kodb::HeldForOperation held;
    bool stopped = false;
    if (mState >= 1) {
        undoCommandInternal((flags & 3) == 3 ? kAbortPlayback : kSubCommandPlayback, count + 1);
        stopped = mStopped;
    } else if (mMessages) {
        kodb::printMessage(kodb::msg::undoNotAvailable, kodb::messageText(kodb::msg::undoCommandName));
    }
    mMessages = messages;
    held.rethrow();
    return stopped;
}

void KoDbImpUndoController::undoInternal(PlaybackMode mode, std::int32_t count, kodb::UndoFile* file)
{
    if (!file)
        return;
    std::unique_ptr<KoDbZsfUndoFiler> own;
    const bool kept = mPlaybackFiler && !mPlaybackFilerInUse;
    if (!kept)
        own = std::make_unique<KoDbZsfUndoFiler>();
    KoDbZsfUndoFiler& filer = kept ? *mPlaybackFiler : *own;
    struct KeptFiler
    {
        bool& inUse;
        const bool kept;
        ~KeptFiler()
        {
            if (kept)
                inUse = false;
        }
    } keptFiler{mPlaybackFilerInUse, kept};
    if (kept) {
        mPlaybackFilerInUse = true;
        filer.clearForReuse(kObjectRecord);
    }
    mStopped = false;
    kodb::UndoFile* const previousPlayback = mPlayback;
    mPlayback = file;
    mPlaybackPosition = static_cast<std::int32_t>(file->tell());
    // A record whose playback throws (a failed allocation, a host's reactor) is left as far as it came; the
    // playback goes on with the record before it, as for one that cannot be applied, so that the file is left at
    // a record's start, and the exception goes on at the end.
    kodb::HeldForOperation held;
    while (count != 0) {
        if (mPlaybackPosition < 1)
            break;
        if (!file->seek(mPlaybackPosition - 4))
            break;
        const auto start = readOrStop<std::int32_t>(*file, 1);
        if (start < 0 || !file->seek(start))
            shortRead(2);
        mPlaybackPosition = start;
        const auto code = readOrStop<std::uint16_t>(*file, 3);
        mPlaybackCode = static_cast<std::int16_t>(code);
        held.run([&] {
            switch (code & kTypeMask) {
            case kControlRecord: readControl(mode, count); break;
            case kHeaderVariableRecord: readHdrVar(); break;
            case kSystemVariableRecord: readSysVar(); break;
            case kBagVariableRecord: readBagVar(); break;
            case kPointVariableRecord: readRTPOINT(); break;
            case kEntityRecord: readEntity(); break;
            case kChangedRecord:
            case kWillChangeRecord: readSysVarNotification(); break;
            case kStringRecord: readString(); break;
            case kXrefRestoreRecord: readXrefRestore(); break;
            case kDatabaseSpecialRecord: readDbSpecial(); break;
            case kObjectRecord: keepFailure(kodb::undo::playObjectRecord(*file, code, filer)); break;
            case kRecreatedObjectRecord: keepFailure(kodb::undo::playRecreatedObjectRecord(*file, code)); break;
            default: break; // the regeneration mark and records without a reader are passed over
            }
        });
    }
    (void)file->seek(mPlaybackPosition);
    mPlayback = previousPlayback;
    held.rethrow();
}

void KoDbImpUndoController::readControl(PlaybackMode mode, std::int32_t& count)
{
    const std::uint16_t kind = static_cast<std::uint16_t>(mPlaybackCode) & 0x1FFC;
    auto stop = [&](bool keep) {
        mStopped = true;
        count = 0;
        if (keep)
            mPlaybackPosition += 6;
    };
    if (kind & kSubCommand) {
        if (mode == kSubCommandPlayback && count > 0)
            --count;
    } else if (kind & kTransactionStart) {
        if (mode == kAbortPlayback) {
            if (count > 0)
                --count;
        } else if (mode == kSubCommandPlayback && mTransactionManager) {
            (void)mTransactionManager->decrHowManyEndedSuccessfullyAfterThis();
        }
    } else if (kind & kOutermostTransactionStart) {
        if (mode == kAbortPlayback)
            stop(true);
    } else if (kind & (kCommand | kHardBoundary)) {
        if (mode == kSubCommandPlayback)
            stop(true);
        else if (kind & kCommand && count >= 1)
            --count;
    } else if (kind & kMark) {
        stop(false);
    }
}

void KoDbImpUndoController::readSysVar()
{
    kodb::UndoFile& file = *mPlayback;
    const std::uint16_t code = static_cast<std::uint16_t>(mPlaybackCode);
    if (!(code & kValueAddressFlag))
        shortRead(90);
    const auto* descriptor = reinterpret_cast<const SysVarUndoDescriptor*>(readOrStop<std::uint64_t>(file, 80));
    if (!descriptor || descriptor->tag != SysVarUndoDescriptor::kTag)
        shortRead(81);
    auto* address = reinterpret_cast<void*>(readOrStop<std::uint64_t>(file, 174));
    std::uint32_t size = descriptor->size > 0 ? static_cast<std::uint32_t>(descriptor->size) : 0;
    if (descriptor->size <= 0)
        size = readOrStop<std::uint32_t>(file, 82);
    const std::uint8_t* bytes = file.at();
    if (!file.skip(size))
        shortRead(83);
    // The present value goes to the redo file before the old one comes back.
    (void)writeSysVar(descriptor, address, code & 0x1FFC & ~kValueAddressFlag);
    if (descriptor->restore)
        (void)descriptor->restore(nullptr, descriptor, bytes, size);
    else if (address)
        std::memcpy(address, bytes, size);
}

void KoDbImpUndoController::readHdrVar()
{
    kodb::UndoFile& file = *mPlayback;
    const auto* descriptor = reinterpret_cast<const SysVarUndoDescriptor*>(readOrStop<std::uint64_t>(file, 80));
    if (!descriptor || descriptor->tag != SysVarUndoDescriptor::kTag)
        shortRead(81);
    auto* database = reinterpret_cast<KoDbDatabase*>(readOrStop<std::uint64_t>(file, 174));
    std::uint32_t size = descriptor->size > 0 ? static_cast<std::uint32_t>(descriptor->size) : 0;
    if (descriptor->size <= 0)
        size = readOrStop<std::uint32_t>(file, 82);
    const std::uint8_t* bytes = file.at();
    if (!file.skip(size))
        shortRead(83);
    invokeHdrClassMethod(descriptor, database, bytes, size);
}

void KoDbImpUndoController::invokeHdrClassMethod(const SysVarUndoDescriptor* descriptor, KoDbDatabase* database,
                                                 const void* bytes, std::uint32_t size)
{
    // A destroyed database has left the list; its records are read and skipped. The setter records the present
    // value itself.
    if (!isValidDatabase(database) || !descriptor->restore)
        return;
    (void)descriptor->restore(database, descriptor, bytes, size);
}

void KoDbImpUndoController::readBagVar()
{
    kodb::UndoFile& file = *mPlayback;
    const auto code = static_cast<std::uint16_t>(mPlaybackCode);
    const auto* symbol = reinterpret_cast<const asymb*>(readOrStop<std::uint64_t>(file, 70));
    if (!symbol)
        shortRead(70);
    std::uint32_t size = kodb::legacySymbolValueSize(symbol->type);
    if (symbol->type == 5)
        size = readOrStop<std::uint16_t>(file, 71);
    void* address = symbol->storage;
    if (code & kValueAddressFlag)
        address = reinterpret_cast<void*>(readOrStop<std::uint64_t>(file, 74));
    const std::uint8_t* bytes = file.at();
    if (!file.skip(size))
        shortRead(75);
    // The present value goes to the redo file before the old one comes back.
    (void)writeSysVar(symbol, address, code & 0x1FFC & ~kValueAddressFlag);
    if (address && size > 0)
        std::memcpy(address, bytes, size);
}

void KoDbImpUndoController::readRTPOINT()
{
    kodb::UndoFile& file = *mPlayback;
    const auto* symbol = reinterpret_cast<const asymb*>(readOrStop<std::uint64_t>(file, 90));
    auto* x = reinterpret_cast<double*>(readOrStop<std::uint64_t>(file, 94));
    auto* y = reinterpret_cast<double*>(readOrStop<std::uint64_t>(file, 95));
    const auto oldX = readOrStop<double>(file, 96);
    const auto oldY = readOrStop<double>(file, 97);
    (void)writeRTPOINT(symbol, x, y, static_cast<std::uint16_t>(mPlaybackCode));
    if (x && y) {
        *x = oldX;
        *y = oldY;
    }
}

void KoDbImpUndoController::readEntity()
{
    (void)readOrStop<std::uint32_t>(*mPlayback, 12);
}

void KoDbImpUndoController::readString()
{
    kodb::UndoFile& file = *mPlayback;
    auto** pointer = reinterpret_cast<char16_t**>(readOrStop<std::uint64_t>(file, 48));
    const auto count = readOrStop<std::uint32_t>(file, 49);
    const std::uint8_t* bytes = file.at();
    if (!file.skip(static_cast<std::size_t>(count) * 2))
        shortRead(1);
    writeString(pointer);
    delete[] * pointer;
    *pointer = nullptr;
    if (count > 0) {
        auto* text = new char16_t[count + 1];
        std::memcpy(text, bytes, static_cast<std::size_t>(count) * 2);
        text[count] = 0;
        *pointer = text;
    }
}

void KoDbImpUndoController::readSysVarNotification()
{
    const auto value = readOrStop<std::uint64_t>(*mPlayback, 56);
    writeSysVarNotification(static_cast<std::uint16_t>(static_cast<std::uint16_t>(mPlaybackCode) ^ 1),
                            reinterpret_cast<const char16_t*>(value));
}

void KoDbImpUndoController::readXrefRestore()
{
    auto* database = reinterpret_cast<KoDbDatabase*>(readOrStop<std::uint64_t>(*mPlayback, 20));
    const std::uint16_t kind = static_cast<std::uint16_t>(mPlaybackCode) & 0x1FFC;
    if (kind != kXrefRestoreForwarding && kind != kXrefRestoreForwardingInternal && kind != kXrefRestoreOriginal &&
        kind != kXrefRestoreOriginalInternal)
        shortRead(21);
    if (!isValidDatabase(database))
        return;
    // Each restore records its own reverse again.
    if (kind == kXrefRestoreForwarding || kind == kXrefRestoreForwardingInternal)
        (void)database->restoreOriginalXrefSymbols();
    else
        (void)database->restoreForwardingXrefSymbols();
}

// The database's own records: its summary information. The indexes keep no update data between updates (what
// changed is the stubs' change mark, which undo restores with each object), so no other kind is written.
void KoDbImpUndoController::readDbSpecial()
{
    auto* database = reinterpret_cast<KoDbDatabase*>(readOrStop<std::uint64_t>(*mPlayback, 20));
    KoDbImpDatabase* imp = database ? KoDbImpDatabase::of(database) : nullptr;
    if (!imp || imp->handleUndoSpecial(*mPlayback, static_cast<std::uint16_t>(mPlaybackCode)) != Tarn::eOk)
        shortRead(21);
}

Tarn::ErrorStatus kodbiForceUndo(KoDbDatabase* database, bool on)
{
    if (!database || !database->imp())
        return Tarn::eInvalidInput;
    database->disableUndoRecording(!on);
    KoDbUndoController* controller = database->undoController();
    if (!controller)
        return Tarn::eOk;
    return controller->setControlFlag(on ? KoDbUndoController::kUndoFull : KoDbUndoController::kUndoOff);
}
