#include "objects/dictionaries/partial_undo.h"

#include <kodb/database/core/database.h>

#include "database/objects/object_imp.h"
#include "database/undo/undo_filer.h"

namespace kodb {

bool recordsPartialUndo(const KoDbImpObject& object)
{
    KoDbDatabase* db = object.database();
    return db && !object.hasFlag(KoDbImpObject::kUndoRecordingDisabled) && !object.hasFlag(KoDbImpObject::kNewObject) &&
           !object.hasFlag(KoDbImpObject::kCancelling) && db->undoRecording() && object.undoFiler() != nullptr;
}

KoDbZsfFiler* startPartialUndo(const KoDbImpObject& object, KoRxClass* recordClass, std::int16_t step)
{
    if (!recordsPartialUndo(object))
        return nullptr;
    KoDbZsfUndoFiler* filer = object.undoFiler();
    (void)filer->writeAddress(recordClass);
    (void)filer->writeInt16(step);
    return filer;
}

} // namespace kodb
