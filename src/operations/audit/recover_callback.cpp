// The process's one recover hook, asked before a damaged drawing is recovered. It is set and asked on the thread
// that opens drawings.

#include <kodb/operations/audit/audit_info.h>

namespace {
// Thread rule: the host installs its recovery callback at start-up, while no other thread uses the library.
KoDbRecover* gRecover = nullptr;
} // namespace

KoDbRecover::~KoDbRecover() = default;

struct KoDbRecoverCallBack::Holder
{};

KoDbRecoverCallBack::KoDbRecoverCallBack() : mHolder(new Holder) {}

KoDbRecoverCallBack::~KoDbRecoverCallBack()
{
    delete mHolder;
}

Tarn::ErrorStatus KoDbRecoverCallBack::registerCallBack(KoDbRecover* recover)
{
    gRecover = recover;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbRecoverCallBack::removeCallBack()
{
    gRecover = nullptr;
    return Tarn::eOk;
}

std::int32_t RecoverCallBack(KoDbDatabase* database)
{
    if (!gRecover)
        return 1;
    return gRecover->callBack(database) == 0 ? 1 : 0;
}
