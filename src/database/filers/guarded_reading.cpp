#include "database/filers/guarded_reading.h"

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/objects/object.h>

// Only exceptions are caught: a damaged record must never reach a fault of the processor, since every reader
// checks its counts against the data there.
Tarn::ErrorStatus guardedZsfInFields(KoDbObject* object, KoDbZsfFiler* filer)
{
    if (!filer->getAuditInfo())
        return object->zsfInFields(filer);
    try {
        return object->zsfInFields(filer);
    } catch (...) {
        // TODO(operations/audit): set the fault flag of the filer's audit context.
        return Tarn::ePermanentlyErased;
    }
}
