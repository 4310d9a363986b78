// The recording of an attach: what the attach changes of a referenced drawing goes to an undo controller of the
// drawing's own, and the objects that transactions held are given back afterwards as they were.

#include <kodb/database/core/database.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/operations/xrefs/xrefs.h>

#include "database/core/database_imp.h"
#include "database/undo/undo_controller_imp.h"
#include "operations/xrefs/xref_internal.h"
#include "operations/xrefs/xref_open_objects.h"

#include <new>

namespace {

// Thread rule: written by the attach on the thread that holds the host's document, from the start of an attach's
// recording to its end; nothing else reads it.
KoArray<KoDbXrefOpenObjectSaver*>& openStateList()
{
    static KoArray<KoDbXrefOpenObjectSaver*> list(0, 8);
    return list;
}

// Puts back what the starts of the database's recordings took out, the latest first.
void reopenSavedObjects(const KoDbDatabase* database)
{
    KoArray<KoDbXrefOpenObjectSaver*>& list = openStateList();
    for (int index = list.length() - 1; index >= 0; --index) {
        KoDbXrefOpenObjectSaver* saver = list[index];
        if (saver->database() != database)
            continue;
        list.removeAt(index);
        saver->reopen();
        delete saver;
    }
}

} // namespace

Tarn::ErrorStatus KoDbImpDatabase::recordXrefAttach(bool start)
{
    auto* controller = static_cast<KoDbImpXrefUndoController*>(xrefUndoController());
    if (!start) {
        reopenSavedObjects(mPublic);
        if (!controller || mXrefBlock.isNull() || !usesXrefUndoController())
            return Tarn::eInvalidInput;
        if (controller->currentFile())
            controller->writeTrailer();
        mUndoFlags &= ~(kUndoRecordingOn | kXrefControllerInUse);
        return controller->closeUndoFiles();
    }
    // The snapshot reads the transactions of the database's ordinary controller.
    if (controller)
        setXrefUndoControllerInUse(false);
    openStateList().append(new KoDbXrefOpenObjectSaver(mPublic));
    if (controller) {
        setXrefUndoControllerInUse(true);
        return Tarn::eOk;
    }
    if (!mXrefBlock.isNull() || undoRecording())
        return Tarn::eInvalidInput;
    controller = new (std::nothrow) KoDbImpXrefUndoController;
    if (!controller)
        return Tarn::eOutOfMemory;
    adoptXrefUndoController(controller);
    controller->startWrite(true);
    mUndoFlags |= kUndoRecordingOn | kXrefControllerInUse | kUndoRecordingEverOn;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpDatabase::releaseLockIfDemandLoadingOriginal() const
{
    if (!inputFiler())
        return Tarn::eOk;
    // Every object still only in the file comes into memory, and the file is let go.
    return mPublic->closeInput(true);
}

std::int32_t kodbReleaseXrefFileLockForFile(KoDbDatabase* database, const char16_t* path)
{
    if (!database || !path)
        return 0;
    std::int32_t matched = 0;
    for (KoDbDatabase* xref = KoDbImpDatabase::of(database)->xDbs(); xref; xref = KoDbImpDatabase::of(xref)->xDbs()) {
        const KoDbImpDatabase& imp = *KoDbImpDatabase::of(xref);
        const char16_t* file = imp.originalXrefFullPath() ? imp.originalXrefFullPath() : xref->originalFileName();
        if (!file || !kodb::xrefs::sameStoredPath(file, path))
            continue;
        matched = 1;
        (void)imp.releaseLockIfDemandLoadingOriginal();
    }
    return matched;
}
