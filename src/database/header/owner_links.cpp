#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/object.h>
#include <kodb/runtime/host/host_services.h>

#include "database/core/database_imp.h"

Tarn::ErrorStatus KoDbHeader::setOwnerLink(FiledObject which, KoDbObjectId& id, KoDbObject* owner)
{
    if (!writeAllowed())
        return Tarn::eLockViolation;
    if (owner) {
        KoDbDatabase* ownerDatabase = owner->database();
        if (!ownerDatabase) {
            KoDbImpDatabase* imp = KoDbImpDatabase::of(mDatabase);
            if (!imp)
                return Tarn::eNoDatabase;
            if (const Tarn::ErrorStatus status = imp->addKoDbObject(id, owner); status != Tarn::eOk)
                return status;
        } else if (ownerDatabase != mDatabase) {
            return Tarn::eWrongDatabase;
        } else {
            id = owner->objectId();
        }
    } else {
        if (id.isNull())
            return Tarn::eNullObjectPointer;
        if (mDatabase && id.database() && id.database() != mDatabase)
            return Tarn::eWrongDatabase;
    }
    setFiledObject(which, id);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbHeader::setLinetypeArray(std::int32_t index, KoDbObjectId id)
{
    constexpr FiledObject kLinetypes[] = {FiledObject::kByLayerLinetype, FiledObject::kByBlockLinetype,
                                          FiledObject::kContinuousLinetype};
    if (index < 0 || index > 2)
        return Tarn::eInvalidIndex;
    setFiledObject(kLinetypes[index], id);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbHeader::setLayerZero(KoDbObjectId id)
{
    const KoDbObjectId recorded = filedObject(FiledObject::kLayerZero);
    const KoDbGlobals* globals = kodbCurrentGlobals(kodbHostApplicationServices());
    const bool replaceable = globals && globals->allowsLayerZeroReplacement();
    if (!recorded.isNull() && !id.isNull() && id != recorded && !replaceable)
        return Tarn::eInvalidInput;
    setFiledObject(FiledObject::kLayerZero, id);
    return Tarn::eOk;
}

// Thread rule: made once on first use; the defaults of drawings without a document belong to the thread that works
// in documents, one at a time.
KoDbHeader* kodbGetZeroDocDefaultHeader()
{
    static KoDbHeader header(nullptr);
    return &header;
}
