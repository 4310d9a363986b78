/*
 * Reads, replaces and erases xrecords in an object's extension dictionary and reports by status.
 * Writing and reading pass to the shared xrecord helpers, while removal walks from the dictionary
 * to the record itself and never creates anything.
 */
#include "objects/materials/extension_records.h"

#include "objects/dictionaries/extension_xrecords.h"

#include "database/objects/object_imp.h"

#include <kodb/database/objects/object.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>

namespace kodb {

Tarn::ErrorStatus writeExtensionRecord(KoDbObject& object, const char16_t* key, const resbuf& chain)
{
    return writeExtensionXrecord(object, key, chain, true);
}

Tarn::ErrorStatus readExtensionRecord(const KoDbObject& object, const char16_t* key, resbuf*& chain)
{
    const Tarn::ErrorStatus read = readExtensionXrecord(object, key, chain);
    if (read != Tarn::eOk)
        return read;
    // The helper can succeed with a null chain. Turning that into an error lets callers
    // dereference the chain whenever they get eOk.
    return chain ? Tarn::eOk : Tarn::eNullObjectPointer;
}

Tarn::ErrorStatus removeExtensionRecord(KoDbObject& object, const char16_t* key)
{
    const KoDbObjectId dictionaryId = object.extensionDictionary();
    if (dictionaryId.isNull())
        return Tarn::eOk;
    if (object.imp()->hasFurtherMark(KoDbImpObject::kBorrowedExtensionDictionary))
        return Tarn::eNoDatabase;
    KoDbObjectPointer<KoDbDictionary> dictionary(dictionaryId, KoDb::kForRead);
    if (dictionary.status() != Tarn::eOk)
        return dictionary.status();
    KoDbObjectId recordId;
    // A failed lookup of whatever kind counts as nothing to erase, so a repeated removal succeeds.
    if (dictionary->getAt(key, recordId) != Tarn::eOk)
        return Tarn::eOk;
    KoDbObjectPointer<KoDbXrecord> record(recordId, KoDb::kForWrite);
    if (record.status() != Tarn::eOk)
        return record.status();
    return record->erase();
}

} // namespace kodb
