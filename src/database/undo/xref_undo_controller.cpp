// The controller that serves a database while an external reference is attached to it. Its files live in memory
// for the life of the controller, so closing them keeps their contents and positions as they are.

#include "database/undo/undo_controller_imp.h"
#include "database/undo/undo_file.h"

KoDbImpXrefUndoController::KoDbImpXrefUndoController() : KoDbImpUndoController(nullptr) {}

KoDbImpXrefUndoController::~KoDbImpXrefUndoController() = default;

Tarn::ErrorStatus KoDbImpXrefUndoController::openUndoFile()
{
    return KoDbImpUndoController::openUndoFile();
}

Tarn::ErrorStatus KoDbImpXrefUndoController::closeUndoFiles()
{
    if (kodb::UndoFile* file = undoFile())
        mUndoPosition = static_cast<std::int32_t>(file->tell());
    if (kodb::UndoFile* file = redoFile())
        mRedoPosition = static_cast<std::int32_t>(file->tell());
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpXrefUndoController::redoXrefAttach()
{
    startWrite(false);
    kodb::UndoFile* undo = undoFile();
    const std::int32_t position = undo ? static_cast<std::int32_t>(undo->tell()) : 0;
    if (position != undoPositionAfterPlayback())
        return Tarn::eInvalidIndex;
    const bool messages = showsMessages();
    setShowsMessages(false);
    (void)setForcedOff();
    undoInternal(kCommandPlayback, -1, redoFile());
    if (undo)
        (void)undo->seek(undoPositionAtPlayback());
    (void)clearForcedOff();
    setShowsMessages(messages);
    return Tarn::eOk;
}
