// Undo of what a database keeps outside its objects and its header: the summary information, the marker flags
// that inserts merge and the counter of incremental saves.

#include <kodb/database/core/database.h>

#include "database/core/database_imp.h"
#include "database/undo/object_undo.h"
#include "database/undo/undo_controller_imp.h"
#include "database/undo/undo_file.h"

void KoDbImpDatabase::recordMarkerFlagsUndo()
{
    if (!undoRecording())
        return;
    KoDbImpUndoController* controller = kodb::undo::activeController(this);
    if (!controller || !controller->isRecording())
        return;
    controller->writeDbSpecial(mPublic, 0);
    kodb::UndoFile& file = *controller->currentFile();
    file.writeValue(static_cast<std::uint8_t>(kUndoMarkerFlags));
    file.writeValue(mMarkerFlags);
    controller->writeTrailer();
}

void KoDbImpDatabase::recordSaveCounterUndo()
{
    if (!undoRecording())
        return;
    KoDbImpUndoController* controller = kodb::undo::activeController(this);
    if (!controller || !controller->isRecording())
        return;
    controller->writeDbSpecial(mPublic, 0);
    kodb::UndoFile& file = *controller->currentFile();
    file.writeValue(static_cast<std::uint8_t>(kUndoSaveCounter));
    file.writeValue(mSaveCounterA);
    controller->writeTrailer();
}

// A record of a value of 32 bits: the value as it is now goes to the other side first, so that the undo can be
// redone, then the record's value comes back.
Tarn::ErrorStatus KoDbImpDatabase::undoWord(kodb::UndoFile& file, std::uint32_t& word,
                                            void (KoDbImpDatabase::*record)())
{
    std::uint32_t value = 0;
    if (!file.readValue(value))
        return Tarn::eInvalidInput;
    const std::int64_t position = file.tell();
    (this->*record)();
    (void)file.seek(position);
    word = value;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpDatabase::handleUndoSpecial(kodb::UndoFile& file, std::uint16_t)
{
    std::uint8_t kind = 0;
    if (!file.readValue(kind))
        return Tarn::eInvalidInput;
    switch (kind) {
    case kUndoSummaryInfo: return undoSummaryInfo(file);
    case kUndoMarkerFlags: return undoWord(file, mMarkerFlags, &KoDbImpDatabase::recordMarkerFlagsUndo);
    case kUndoSaveCounter: return undoWord(file, mSaveCounterA, &KoDbImpDatabase::recordSaveCounterUndo);
    default: return Tarn::eInvalidInput;
    }
}

void kodbiMergeMarkerFlags(KoDbDatabase& destination, const KoDbDatabase& source)
{
    KoDbImpDatabase& to = *KoDbImpDatabase::of(&destination);
    const std::uint32_t merged = to.markerFlags() | KoDbImpDatabase::of(&source)->markerFlags();
    if (merged == to.markerFlags())
        return;
    to.recordMarkerFlagsUndo();
    to.setMarkerFlags(merged);
}
