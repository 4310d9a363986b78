#include "database/core/non_persistent/non_persistent_objects.h"

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/proxies/proxy.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/runtime/classes/rx_registration.h>

#include <algorithm>

KORX_CONS_DEFINE_MEMBERS(KoDbImpNonPersistentObjectsCollection, KoDbObject, .drawingVersion = KoDb::kZsf2010Beta,
                         .maintenanceVersion = 0,
                         .proxyFlags = KoDbProxyFlags::kEraseAllowed | KoDbProxyFlags::kCloningAllowed |
                                       KoDbProxyFlags::kDisablesProxyWarning,
                         .ztxName = u"NPOCOLLECTION", .appName = u"Plexibase Classes")

KoDbImpNonPersistentObjectsCollection::KoDbImpNonPersistentObjectsCollection() = default;

KoDbImpNonPersistentObjectsCollection::~KoDbImpNonPersistentObjectsCollection() = default;

bool KoDbImpNonPersistentObjectsCollection::has(KoDbObjectId id) const
{
    assertReadEnabled();
    return std::find(mIds.begin(), mIds.end(), id) != mIds.end();
}

void KoDbImpNonPersistentObjectsCollection::add(KoDbObjectId id)
{
    assertWriteEnabled();
    if (std::find(mIds.begin(), mIds.end(), id) == mIds.end())
        mIds.push_back(id);
}

void KoDbImpNonPersistentObjectsCollection::remove(KoDbObjectId id)
{
    assertWriteEnabled();
    std::erase(mIds, id);
}

Tarn::ErrorStatus KoDbImpNonPersistentObjectsCollection::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    if (const Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer); status != Tarn::eOk)
        return status;
    std::int32_t count = 0;
    if (const Tarn::ErrorStatus status = filer->readInt32(&count); status != Tarn::eOk)
        return status;
    if (count < 0) {
        filer->setFilerStatus(Tarn::eFilerError);
        return Tarn::eFilerError;
    }
    mIds.clear();
    for (std::int32_t i = 0; i < count; ++i) {
        KoDbSoftPointerId id;
        if (const Tarn::ErrorStatus status = filer->readSoftPointerId(&id); status != Tarn::eOk)
            return status;
        mIds.push_back(id);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImpNonPersistentObjectsCollection::zsfOutFields(KoDbZsfFiler* filer) const
{
    assertReadEnabled();
    if (const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    (void)filer->writeInt32(static_cast<std::int32_t>(mIds.size()));
    for (const KoDbObjectId& id : mIds)
        (void)filer->writeSoftPointerId(KoDbSoftPointerId(id));
    return filer->filerStatus();
}
