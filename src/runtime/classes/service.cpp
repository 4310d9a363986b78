#include "runtime/modules/imp_dynamic_linker.h"

#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/classes/rx_service.h>
#include <kodb/runtime/classes/rx_system.h>
#include <kodb/runtime/modules/rx_gen_hand.h>

namespace kodb {
namespace {

/// The one implementation of the prototype.
class KoRxImpServicePrototype : public KoRxServicePrototype
{
public:
    ~KoRxImpServicePrototype() override { delete mSysInfo; }
    KoRxObject* getSysInfo() const override { return mSysInfo; }
    void setSysInfo(KoRxObject* sysInfo) override { mSysInfo = sysInfo; }

    void addDependency(KoRxService* service) override
    {
        if (!mSysInfo || !service)
            return;
        if (mCount == 0)
            tellProvider(KoRx::kFirstUser, service);
        ++mCount;
    }

    void removeDependency(KoRxService* service) override
    {
        if (mCount < 1)
            return;
        if (--mCount == 0 && mSysInfo && service)
            tellProvider(KoRx::kLastUserGone, service);
    }

    bool unloadable() const override { return mCount == 0; }
    KoRxDependencyFunction dependencyFunctionPtr() const override { return mFunction; }
    void setDependencyFunctionPtr(KoRxDependencyFunction function) override { mFunction = function; }

private:
    // Only a provider with an entry point hears of its users.
    void tellProvider(KoRx::AppMsgCode code, KoRxService* service)
    {
        const KoRxGenHand* provider = KoRxGenHand::cast(mSysInfo);
        KoRxImpDynamicLinker* linker = KoRxImpDynamicLinker::current();
        KoRxGenHand* loaded = provider && linker ? linker->loadedRecordOf(*provider) : nullptr;
        if (!loaded || !loaded->hasEntryPoint())
            return;
        (void)linker->sendAppMessage(loaded->FileName(), code, service, loaded);
    }

    KoRxObject* mSysInfo = nullptr;
    std::int32_t mCount = 0;
    KoRxDependencyFunction mFunction = nullptr;
};

} // namespace
} // namespace kodb

KORX_NO_CONS_DEFINE_MEMBERS(KoRxService, KoRxObject)

KoRxServicePrototype::~KoRxServicePrototype() = default;

KoRxService::KoRxService() : mPrototype(new kodb::KoRxImpServicePrototype) {}

KoRxService::~KoRxService()
{
    delete mPrototype;
}

KoRxObject* KoRxService::getSysInfo() const
{
    return mPrototype->getSysInfo();
}

void KoRxService::setSysInfo(KoRxObject* sysInfo)
{
    mPrototype->setSysInfo(sysInfo);
}

void KoRxService::addDependency()
{
    mPrototype->addDependency(this);
}

void KoRxService::removeDependency()
{
    mPrototype->removeDependency(this);
}

bool KoRxService::unloadable() const
{
    return mPrototype->unloadable();
}

KoRxDependencyFunction KoRxService::dependencyFunctionPtr() const
{
    return mPrototype->dependencyFunctionPtr();
}

void KoRxService::setDependencyFunctionPtr(KoRxDependencyFunction function)
{
    mPrototype->setDependencyFunctionPtr(function);
}

bool korxServiceIsRegistered(const char16_t* serviceName)
{
    KoRxDictionary* registry = korxSysRegistry();
    KoRxDictionary* services = registry ? KoRxDictionary::cast(registry->getAt(u"ServiceDictionary")) : nullptr;
    return services && services->getAt(serviceName) != nullptr;
}
