// The host's document lock service, as the host installs it.

#include <kodb/runtime/host/lock_service.h>

#include <atomic>

namespace {

// Thread rule: atomic; the host installs its lock service at start-up, and any thread asks for it.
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
