#include <kodb/database/core/database.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>
#include <kodb/objects/dictionaries/dictionary.h>

#include "database/objects/object_imp.h"

Tarn::ErrorStatus KoDbObject::createExtensionDictionary()
{
    if (!mImp->extensionDictionaryId().isNull())
        return Tarn::eAlreadyInDb;
    assertWriteEnabled();
    KoDbDatabase* db = database();
    if (!db)
        return Tarn::eNoDatabase;
    auto* dictionary = new KoDbDictionary;
    KoDbObjectId dictionaryId;
    const Tarn::ErrorStatus status = db->addKoDbObject(dictionaryId, dictionary);
    if (status != Tarn::eOk) {
        delete dictionary;
        return status;
    }
    (void)dictionary->setOwnerId(objectId());
    dictionary->addPersistentReactor(objectId());
    // The object owns what its dictionary holds: a clone or an audit follows the entries as owned objects.
    dictionary->setTreatElementsAsHard(true);
    mImp->setItem(KoDbImpObject::kItemExtensionDictionary, dictionaryId.asValue());
    return dictionary->close();
}

Tarn::ErrorStatus KoDbObject::releaseExtensionDictionary()
{
    const KoDbObjectId dictionaryId = mImp->extensionDictionaryId();
    if (dictionaryId.isNull())
        return Tarn::eNullObjectId;
    KoDbDictionary* dictionary = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(dictionary, dictionaryId, KoDb::kForWrite, true);
    if (status != Tarn::eOk)
        return status;
    if (dictionary && dictionary->numEntries() != 0) {
        (void)dictionary->close();
        return Tarn::eContainerNotEmpty;
    }
    assertWriteEnabled();
    if (!dictionary->isErased())
        status = dictionary->erase(true);
    const Tarn::ErrorStatus closed = dictionary->close();
    if (status != Tarn::eOk)
        return status;
    mImp->clearItem(KoDbImpObject::kItemExtensionDictionary);
    return closed;
}
