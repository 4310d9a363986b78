// Entries of an object's extension dictionary that the object layer asks for by key.

#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/ids/id_buffer.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/runtime/host/host_services.h>

#include "database/core/database_imp.h"
#include "database/objects/object_imp.h"
#include "database/objects/proxy_services.h"

namespace kodb {

Tarn::ErrorStatus openExtensionEntry(KoDbObject& owner, const char16_t* key, KoDb::OpenMode mode, KoDbObject*& entry,
                                     KoDbObject* made)
{
    entry = nullptr;
    // A copy outside a drawing reads the dictionary of its source, which is not its own to change.
    if ((made || mode != KoDb::kForRead) && owner.imp()->hasFurtherMark(KoDbImpObject::kBorrowedExtensionDictionary))
        return Tarn::eNoDatabase;
    if (owner.extensionDictionary().isNull()) {
        if (!made)
            return Tarn::eKeyNotFound;
        if (const Tarn::ErrorStatus status = owner.createExtensionDictionary();
            status != Tarn::eOk && status != Tarn::eAlreadyInDb)
            return status;
    }
    KoDbDictionary* dictionary = nullptr;
    if (const Tarn::ErrorStatus status =
            kodbOpenKoDbObject(dictionary, owner.extensionDictionary(), made ? KoDb::kForWrite : KoDb::kForRead);
        status != Tarn::eOk)
        return status;
    KoDbObjectId id;
    Tarn::ErrorStatus status = dictionary->getAt(key, id);
    if (status != Tarn::eOk) {
        if (!made) {
            (void)dictionary->close();
            return Tarn::eKeyNotFound;
        }
        status = dictionary->setAt(key, made, id);
        (void)dictionary->close();
        if (status != Tarn::eOk)
            return status;
        entry = made;
        return mode == KoDb::kForRead ? made->downgradeOpen() : Tarn::eOk;
    }
    (void)dictionary->close();
    return kodbOpenKoDbObject(entry, id, mode);
}

Tarn::ErrorStatus openNamedIdBuffer(KoDbObject& owner, const char16_t* name, KoDbIdBuffer*& buffer, int mode)
{
    buffer = nullptr;
    if (mode != 0 && mode != 1)
        return Tarn::eInvalidOpenState;
    const bool create = mode == 1;
    if (owner.extensionDictionary().isNull()) {
        if (!create)
            return Tarn::eKeyNotFound;
        // A drawing attached as an external reference takes no new dictionaries unless it is the working one.
        KoDbDatabase* database = owner.database();
        const KoDbHostApplicationServices* host = kodbHostApplicationServices();
        if (database && !database->xrefBlockId().isNull() && (!host || host->workingDatabase() != database))
            return Tarn::eKeyNotFound;
        if (const Tarn::ErrorStatus status = owner.createExtensionDictionary();
            status != Tarn::eOk && status != Tarn::eAlreadyInDb)
            return status;
    }
    KoDbDictionary* dictionary = nullptr;
    if (const Tarn::ErrorStatus status =
            kodbOpenKoDbObject(dictionary, owner.extensionDictionary(), create ? KoDb::kForWrite : KoDb::kForRead);
        status != Tarn::eOk)
        return status;
    const KoDb::OpenMode entryMode = create ? KoDb::kForWrite : KoDb::kForRead;
    KoDbObject* entry = nullptr;
    Tarn::ErrorStatus status = dictionary->getAt(name, entry, entryMode);
    if (status == Tarn::ePermanentlyErased) {
        // The name still lists an object that is gone for good: look again with the dictionary open for write, and
        // when it is still gone, drop the dead entry so that the name counts as free.
        if (!dictionary->isWriteEnabled() && dictionary->upgradeOpen() != Tarn::eOk) {
            (void)dictionary->close();
            return Tarn::ePermanentlyErased;
        }
        status = dictionary->getAt(name, entry, entryMode);
        if (status == Tarn::ePermanentlyErased) {
            (void)dictionary->remove(name);
            status = Tarn::eKeyNotFound;
        }
    }
    if (status == Tarn::eOk) {
        (void)dictionary->close();
        buffer = KoDbIdBuffer::cast(entry);
        if (buffer)
            return Tarn::eOk;
        (void)entry->close();
        return Tarn::eWrongObjectType;
    }
    if (status != Tarn::eKeyNotFound || !create) {
        (void)dictionary->close();
        return status;
    }
    auto* made = new KoDbIdBuffer;
    KoDbObjectId id;
    status = dictionary->setAt(name, made, id);
    (void)dictionary->close();
    if (status != Tarn::eOk) {
        delete made;
        return status;
    }
    buffer = made;
    return Tarn::eOk;
}

} // namespace kodb

void KoDbObject::removeProxyDataEntry()
{
    if (extensionDictionary().isNull())
        return;
    KoDbObject* opened = nullptr;
    if (kodbOpenKoDbObject(opened, extensionDictionary(), KoDb::kForWrite) != Tarn::eOk)
        return;
    if (auto* dictionary = KoDbDictionary::cast(opened); dictionary && dictionary->has(u"TARN_PROXY_DATA"))
        (void)dictionary->remove(u"TARN_PROXY_DATA");
    (void)opened->close();
}

Tarn::ErrorStatus kodbGetGeoDataObjId(KoDbDatabase* database, KoDbObjectId& id)
{
    id.setNull();
    if (!database || !database->imp())
        return Tarn::eNoDatabase;
    KoDbObject* modelSpace = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(modelSpace, database->imp()->modelSpaceId(), KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    KoDbDictionary* dictionary = nullptr;
    status = kodbOpenKoDbObject(dictionary, modelSpace->extensionDictionary(), KoDb::kForRead);
    if (modelSpace->close() != Tarn::eOk)
        KODB_FATAL();
    if (status != Tarn::eOk)
        return status;
    status = dictionary->getAt(u"TARN_GEOGRAPHICDATA", id);
    if (dictionary->close() != Tarn::eOk)
        KODB_FATAL();
    return status;
}
