#include <kodb/database/core/doc_lock.h>

#include <kodb/database/core/database.h>
#include <kodb/database/core/lock.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

namespace {

TarnDocumentManager* documentManager()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnInternalServices* internal = host ? host->tarnInternalServices() : nullptr;
    return internal ? internal->documentManager() : nullptr;
}

bool hasInternalServices()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host && host->tarnInternalServices();
}

} // namespace

KoAxDocLock::KoAxDocLock()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    lock(host ? host->workingDatabase() : nullptr, kNormal);
}

KoAxDocLock::KoAxDocLock(KoDbDatabase* database, DocLockType type)
{
    lock(database, type);
}

KoAxDocLock::KoAxDocLock(const KoDbObjectId& id, DocLockType type)
{
    if (id.isNull()) {
        mStatus = Tarn::eNoDatabase;
        return;
    }
    lock(id.database(), type);
}

void KoAxDocLock::lock(KoDbDatabase* database, DocLockType type)
{
    if (!database || !hasInternalServices())
        return;
    TarnDocumentManager* manager = documentManager();
    void* document = manager ? manager->document(database) : nullptr;
    if (!document) {
        mStatus = Tarn::eNoDocument;
        return;
    }
    mStatus = manager->lockDocument(document, KoAp::kProtectedAutoWrite, nullptr, nullptr, true);
    if (mStatus != Tarn::eOk)
        return;
    mLockedDocument = document;
    if (type != kCurDocument)
        return;
    mPreviousDocument = manager->curDocument();
    if (mPreviousDocument == document || manager->setCurDocument(document, 0, false) != Tarn::eOk)
        mPreviousDocument = nullptr;
    if (manager->disableDocumentActivation() == Tarn::eOk)
        mActivationOff = 1;
}

KoAxDocLock::~KoAxDocLock()
{
    if (!hasInternalServices())
        return;
    TarnDocumentManager* manager = documentManager();
    if (!manager)
        return;
    if (mLockedDocument)
        (void)manager->unlockDocument(mLockedDocument);
    if (mActivationOff)
        (void)manager->enableDocumentActivation();
    if (mPreviousDocument)
        (void)manager->setCurDocument(mPreviousDocument, 0, false);
}

Tarn::ErrorStatus KoAxDocLock::lockStatus() const
{
    if (mStatus == Tarn::eOk || mStatus == Tarn::eNotApplicable || mStatus == Tarn::eNoDocument)
        return Tarn::eOk;
    return mStatus;
}
