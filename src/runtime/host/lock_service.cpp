// The host's document lock service, as the host installs it.

#include <kodb/runtime/host/lock_service.h>

#include <atomic>

namespace {

std::atomic<KoDbDocumentLockService*> installed{nullptr};

} // namespace

KoDbDocumentLockService::~KoDbDocumentLockService() = default;

KoDbDocumentLockService* kodbHostLockService()
{
    return installed.load();
}

void kodbSetHostLockService(KoDbDocumentLockService* service)
{
    installed.store(service);
}
