#include <kodb/runtime/host/document_switch.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

namespace {

TarnDocumentManager* documentManager()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnInternalServices* internal = host ? host->tarnInternalServices() : nullptr;
    return internal ? internal->documentManager() : nullptr;
}

// The flag that the host reads while the library switches documents on its own; asked once per process.
// Thread rule: document switches, and so this question, happen on the thread that works in documents.
std::int32_t* switchFlag()
{
    static bool asked = false;
    static std::int32_t* flag = nullptr;
    if (!asked) {
        asked = true;
        if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
            flag = static_cast<std::int32_t*>(host->tarnInternalGetvar(u"allowDocSwitchForZombieResurrection"));
    }
    return flag;
}

class RaisedFlag
{
public:
    RaisedFlag() : mFlag(switchFlag())
    {
        if (mFlag)
            *mFlag = 1;
    }
    ~RaisedFlag()
    {
        if (mFlag)
            *mFlag = 0;
    }

private:
    std::int32_t* mFlag;
};

} // namespace

KoDbDocumentSwitchGuard::KoDbDocumentSwitchGuard(const KoDbDatabase* database)
{
    TarnDocumentManager* manager = documentManager();
    if (!manager || !database)
        return;
    void* document = manager->document(database);
    if (!document)
        return;
    mDocument = document;
    mPrevious = manager->curDocument();
    const RaisedFlag raised;
    if (document != mPrevious && manager->setCurDocument(document, kLockMode, false) == Tarn::eOk)
        return;
    mLockStatus = manager->lockDocument(document, kLockMode, nullptr, nullptr, true);
    mLocked = mLockStatus == Tarn::eOk;
    mPrevious = nullptr;
}

KoDbDocumentSwitchGuard::~KoDbDocumentSwitchGuard()
{
    TarnDocumentManager* manager = documentManager();
    if (!manager)
        return;
    if (mLocked && mDocument)
        (void)manager->unlockDocument(mDocument);
    if (mPrevious) {
        const RaisedFlag raised;
        (void)manager->setCurDocument(mPrevious, 0, false);
    }
}
