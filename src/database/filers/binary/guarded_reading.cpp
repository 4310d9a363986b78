#include "database/filers/binary/guarded_reading.h"

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/objects/object.h>

#include <new>

// Only exceptions are caught: a damaged record must never reach a fault of the processor, since every reader
// checks its counts against the data there.
Tarn::ErrorStatus guardedZsfInFields(KoDbObject* object, KoDbZsfFiler* filer)
{
    if (!filer->getAuditInfo())
        return object->zsfInFields(filer);
    try {
        return object->zsfInFields(filer);
    } catch (const std::bad_alloc&) {
        // A full heap says nothing about the record: the read fails rather than dropping the object.
        throw;
    } catch (...) {
        return Tarn::ePermanentlyErased;
    }
}
