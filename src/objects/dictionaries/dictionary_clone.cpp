/*
 * Finds the dictionary that a cloned object belongs in, then makes the copy and files it there.
 * The first function yields the destination and sees that the id mapping has a pair for the
 * source's owner; the second needs such a dictionary, already writable. When the owner is a
 * database, `destination` points into `opened`, so the caller must keep `opened` alive until the
 * filing is done.
 */
#include "objects/dictionaries/dictionary_clone.h"

#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/object.h>

Tarn::ErrorStatus kodb::openCloneDictionary(KoRxObject* owner, KoDbObjectId (KoDbDatabase::*dictionaryOf)() const,
                                            const KoDbObject& object, KoDbIdMapping& idMap,
                                            KoDbObjectPointer<KoDbDictionary>& opened, KoDbDictionary*& destination)
{
    destination = nullptr;
    if (auto* target = KoDbDatabase::cast(owner)) {
        if (const Tarn::ErrorStatus status = opened.open((target->*dictionaryOf)(), KoDb::kForWrite);
            status != Tarn::eOk)
            return status;
        destination = opened.object();
    } else {
        destination = KoDbDictionary::cast(owner);
    }
    if (!destination)
        return Tarn::eNullObjectPointer;
    KoDbIdPair holder(object.ownerId(), KoDbObjectId(), false, false, false);
    if (!idMap.compute(holder)) {
        const Tarn::ErrorStatus status =
            idMap.assign(KoDbIdPair(object.ownerId(), destination->objectId(), false, false, true));
        if (status != Tarn::eOk && status != Tarn::eHandleExists)
            return status;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus kodb::cloneIntoDictionary(const KoDbObject& object, KoDbDictionary& destination, const char16_t* key,
                                            KoDbObject*& clone, KoDbIdMapping& idMap, bool isPrimary)
{
    // The qualified call bypasses virtual dispatch, so an override of wblockClone that comes here
    // does not re-enter itself.
    Tarn::ErrorStatus status = object.KoDbObject::wblockClone(&destination, clone, idMap, isPrimary);
    // Success without a clone is returned as eOk: callers must test `clone` as well.
    if (status != Tarn::eOk || !clone)
        return status;
    KoDbObjectId added;
    status = destination.setAt(key, clone, added);
    if (status != Tarn::eOk) {
        (void)clone->close();
        clone = nullptr;
    }
    return status;
}
