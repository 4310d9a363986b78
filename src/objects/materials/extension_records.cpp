#include "objects/materials/extension_records.h"

#include <kodb/database/objects/object.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>

namespace kodb {

Tarn::ErrorStatus writeExtensionRecord(KoDbObject& object, const char16_t* key, const resbuf& chain)
{
    if (object.extensionDictionary().isNull()) {
        const Tarn::ErrorStatus created = object.createExtensionDictionary();
        if (created != Tarn::eOk && created != Tarn::eAlreadyInDb)
            return created;
    }
    const KoDbObjectId dictionaryId = object.extensionDictionary();
    if (dictionaryId.isNull())
        return Tarn::eNullObjectId;
    KoDbObjectPointer<KoDbDictionary> dictionary(dictionaryId, KoDb::kForWrite);
    if (dictionary.status() != Tarn::eOk)
        return dictionary.status();
    dictionary->setTreatElementsAsHard(true);
    KoDbObjectId recordId;
    if (dictionary->getAt(key, recordId) != Tarn::eOk) {
        auto* made = new KoDbXrecord;
        const Tarn::ErrorStatus added = dictionary->setAt(key, made, recordId);
        if (added != Tarn::eOk) {
            if (made->objectId().isNull())
                delete made;
            else
                (void)made->close();
            return added;
        }
        const Tarn::ErrorStatus filled = made->setFromRbChain(chain);
        const Tarn::ErrorStatus closed = made->close();
        return filled != Tarn::eOk ? filled : closed;
    }
    KoDbObjectPointer<KoDbXrecord> record(recordId, KoDb::kForWrite);
    if (record.status() != Tarn::eOk)
        return record.status();
    return record->setFromRbChain(chain);
}

Tarn::ErrorStatus readExtensionRecord(const KoDbObject& object, const char16_t* key, resbuf*& chain)
{
    chain = nullptr;
    const KoDbObjectId dictionaryId = object.extensionDictionary();
    if (dictionaryId.isNull())
        return Tarn::eNullObjectId;
    KoDbObjectPointer<KoDbDictionary> dictionary(dictionaryId, KoDb::kForRead);
    if (dictionary.status() != Tarn::eOk)
        return dictionary.status();
    KoDbObjectId recordId;
    const Tarn::ErrorStatus found = dictionary->getAt(key, recordId);
    if (found != Tarn::eOk)
        return found;
    KoDbObjectPointer<KoDbXrecord> record(recordId, KoDb::kForRead);
    if (record.status() != Tarn::eOk)
        return record.status();
    const Tarn::ErrorStatus read = record->rbChain(&chain);
    if (read != Tarn::eOk)
        return read;
    return chain ? Tarn::eOk : Tarn::eNullObjectPointer;
}

Tarn::ErrorStatus removeExtensionRecord(KoDbObject& object, const char16_t* key)
{
    const KoDbObjectId dictionaryId = object.extensionDictionary();
    if (dictionaryId.isNull())
        return Tarn::eOk;
    KoDbObjectPointer<KoDbDictionary> dictionary(dictionaryId, KoDb::kForRead);
    if (dictionary.status() != Tarn::eOk)
        return dictionary.status();
    KoDbObjectId recordId;
    if (dictionary->getAt(key, recordId) != Tarn::eOk)
        return Tarn::eOk;
    KoDbObjectPointer<KoDbXrecord> record(recordId, KoDb::kForWrite);
    if (record.status() != Tarn::eOk)
        return record.status();
    return record->erase();
}

} // namespace kodb
