#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>
#include <kodb/objects/dictionaries/dictionary.h>

#include "database/objects/object_imp.h"

Tarn::ErrorStatus KoDbImpObject::setExtensionDictionary(KoDbObjectId dictionaryId)
{
    KoDbObject* object = nullptr;
    if (const Tarn::ErrorStatus opened =
            kodbOpenKoDbObject(object, dictionaryId, KoDb::kForWrite, KoDbDictionary::desc());
        opened != Tarn::eOk)
        return opened;
    auto* dictionary = KoDbDictionary::cast(object);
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
