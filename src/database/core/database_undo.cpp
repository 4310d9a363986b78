// Undo of what a database keeps outside its objects and its header: the summary information and the marker
// flags that inserts merge.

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

Tarn::ErrorStatus KoDbImpDatabase::handleUndoSpecial(kodb::UndoFile& file, std::uint16_t)
{
    std::uint8_t kind = 0;
    if (!file.readValue(kind))
        return Tarn::eInvalidInput;
    if (kind == kUndoSummaryInfo)
        return undoSummaryInfo(file);
    if (kind != kUndoMarkerFlags)
        return Tarn::eInvalidInput;
    std::uint32_t flags = 0;
    if (!file.readValue(flags))
        return Tarn::eInvalidInput;
    // The flags as they are now go to the other side first, so that the undo can be redone.
    const std::int64_t position = file.tell();
    recordMarkerFlagsUndo();
    (void)file.seek(position);
    mMarkerFlags = flags;
    return Tarn::eOk;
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
