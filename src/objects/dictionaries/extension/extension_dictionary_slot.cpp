#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>
#include <kodb/objects/dictionaries/dictionary.h>

#include "database/objects/object_imp.h"

Tarn::ErrorStatus KoDbImpObject::setExtensionDictionary(KoDbObjectId dictionaryId)
{
    KoDbDictionary* dictionary = nullptr;
    if (const Tarn::ErrorStatus opened = kodbOpenKoDbObject(dictionary, dictionaryId, KoDb::kForWrite);
        opened != Tarn::eOk)
        return opened;
    const KoDbObjectId owner = dictionary->ownerId();
    if (!owner.isNull() && !owner.isErased()) {
        (void)dictionary->close();
        return Tarn::eInvalidOwnerObject;
    }
    // The owner first: an erased object, which cannot own it, is left without the dictionary.
    if (const Tarn::ErrorStatus refused = dictionary->setOwnerId(mPublic->objectId()); refused != Tarn::eOk) {
        (void)dictionary->close();
        return refused;
    }
    setItem(kItemExtensionDictionary, dictionaryId.asValue());
    dictionary->setTreatElementsAsHard(true);
    return dictionary->close();
}
