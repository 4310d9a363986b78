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
    setItem(kItemExtensionDictionary, dictionaryId.asValue());
    (void)dictionary->setOwnerId(mPublic->objectId());
    dictionary->setTreatElementsAsHard(true);
    return dictionary->close();
}
