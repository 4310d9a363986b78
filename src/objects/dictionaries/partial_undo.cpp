#include "objects/dictionaries/partial_undo.h"

#include <kodb/database/core/database.h>

#include "database/objects/object_imp.h"
#include "database/undo/object_undo.h"
#include "database/undo/transaction_manager_imp.h"
#include "database/undo/undo_filer.h"

namespace kodb {

// The same conditions as the head that the write check records: a transaction forces recording on, and an abort
// records nothing. A record without its head, or a head without its record, would break the playback.
bool isUndoRecordingActive(const KoDbImpObject& object)
{
    const KoDbImpDatabase* db = object.databaseImp();
    if (!db || object.hasFlag(KoDbImpObject::kUndoRecordingDisabled) || object.hasFlag(KoDbImpObject::kNewObject) ||
        object.hasFlag(KoDbImpObject::kCancelling) || !kodb::undo::recordsUndo(db) || !object.undoFiler())
        return false;
    const KoDbImpTransactionManager* manager = kodb::undo::activeTransactionManager(db);
    return !(manager && manager->isAborting());
}

KoDbZsfFiler* startPartialUndo(const KoDbImpObject& object, KoRxClass* recordClass, std::int16_t step)
{
    if (!isUndoRecordingActive(object))
        return nullptr;
    KoDbZsfUndoFiler* filer = object.undoFiler();
    (void)filer->writeAddress(recordClass);
    (void)filer->writeInt16(step);
    return filer;
}

} // namespace kodb
