#include "objects/dictionaries/extension_xrecords.h"

#include <kodb/database/objects/object.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>

#include "database/objects/object_imp.h"

namespace kodb {

Tarn::ErrorStatus readExtensionXrecord(const KoDbObject& owner, const char16_t* key, resbuf*& chain)
{
    chain = nullptr;
    const KoDbObjectId dictionaryId = owner.extensionDictionary();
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
    return record->rbChain(&chain);
}

Tarn::ErrorStatus writeExtensionXrecord(KoDbObject& owner, const char16_t* key, const resbuf& chain, bool elementsHard)
{
    // A copy outside a drawing reads the dictionary of its source, which is not its own to change.
    if (owner.imp()->hasFurtherMark(KoDbImpObject::kBorrowedExtensionDictionary))
        return Tarn::eNoDatabase;
    if (owner.extensionDictionary().isNull()) {
        const Tarn::ErrorStatus created = owner.createExtensionDictionary();
        if (created != Tarn::eOk && created != Tarn::eAlreadyInDb)
            return created;
    }
    const KoDbObjectId dictionaryId = owner.extensionDictionary();
    if (dictionaryId.isNull())
        return Tarn::eNullObjectId;
    KoDbObjectPointer<KoDbDictionary> dictionary(dictionaryId, KoDb::kForWrite);
    if (dictionary.status() != Tarn::eOk)
        return dictionary.status();
    if (elementsHard)
        dictionary->setTreatElementsAsHard(true);
    KoDbObjectId recordId;
    if (dictionary->getAt(key, recordId) != Tarn::eOk) {
        auto* made = new KoDbXrecord;
        const Tarn::ErrorStatus added = dictionary->setAt(key, made, recordId);
        if (added != Tarn::eOk) {
            // A refused xrecord that got an id already belongs to the database.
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

} // namespace kodb
