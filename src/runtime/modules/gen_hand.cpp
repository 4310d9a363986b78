#include "runtime/modules/imp_dynamic_linker.h"

#include <kodb/platform/modules/module.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/classes/rx_text_string.h>
#include <kodb/runtime/modules/rx_gen_hand.h>
#include <kodb/runtime/modules/rx_module.h>

KORX_CONS_DEFINE_MEMBERS(KoRxGenHand, KoRxObject)

const void* GetCurrentHandle()
{
    static const char kProcess = 0;
    return &kProcess;
}

const char16_t* ErrorString()
{
    static const std::u16string path = [] {
        const std::u16string found = kodb::platform::modulePathOf(reinterpret_cast<const void*>(&ErrorString));
        return found.empty() ? std::u16string(u"[MainApp]") : found;
    }();
    return path.c_str();
}

KoRxGenHand::KoRxGenHand() = default;

KoRxGenHand::KoRxGenHand(const KoRxGenHand& other) : KoRxObject(), mHandle(other.mHandle) {}

KoRxGenHand::~KoRxGenHand() = default;

bool KoRxGenHand::isEqualTo(const KoRxObject* other) const
{
    const KoRxGenHand* that = KoRxGenHand::cast(other);
    return that && that->mHandle == mHandle;
}

void KoRxGenHand::adoptModule(std::unique_ptr<kodb::platform::Module> module)
{
    mModule = std::move(module);
}

std::unique_ptr<kodb::platform::Module> KoRxGenHand::releaseModule()
{
    return std::move(mModule);
}

bool KoRxGenHand::hasEntryPoint() const
{
    return mModule && mModule->entry(KORX_ENTRY_POINT) != nullptr;
}

void KoRxGenHand::setfileName(const char16_t* name)
{
    mFileName = std::make_unique<KoRxTextString>(name, 0);
}

const char16_t* KoRxGenHand::FileName()
{
    if (!mFileNameCopy && mFileName && mFileName->len() > 0)
        mFileNameCopy = std::make_unique<std::u16string>(mFileName->getAsciiPtr());
    return mFileNameCopy ? mFileNameCopy->c_str() : nullptr;
}

RxKDSAppTableEntryType* KoRxGenHand::getAppInfoPtr()
{
    if (!mAppEntry.fileName)
        mAppEntry.fileName = FileName();
    return &mAppEntry;
}

void KoRxGenHand::setAppBusy(bool busy)
{
    mBusy += busy ? 1 : -1;
    if (mBusy < 0)
        mBusy = 0;
}

bool KoRxGenHand::uiAddRef()
{
    mUiReference = 1;
    return true;
}

bool KoRxGenHand::uiRelease()
{
    mUiReference = 0;
    return false;
}

std::uint16_t KoRxGenHand::apiAddRef()
{
    return ++mApiReferences;
}

std::uint16_t KoRxGenHand::apiRelease()
{
    return --mApiReferences;
}

bool KoRxGenHand::safeToUnloadFromUI() const
{
    return mUiReference == 1 && mApiReferences == 0;
}

void KoRxGenHand::appStatusFlags(std::uint32_t set, std::uint32_t mask)
{
    mStatusFlags = (mStatusFlags & ~mask) | set;
}

bool KoRxGenHand::NameOrder::operator()(const std::u16string& a, const std::u16string& b) const
{
    return kodb::compareKeys(a.c_str(), b.c_str()) < 0;
}

const char16_t* KoRxGenHand::logicalAppName() const
{
    if (mNames.empty())
        return nullptr;
    // The name given first while it is held; after its removal, the first that remains.
    auto first = mNames.find(mFirstName);
    return first != mNames.end() ? first->c_str() : mNames.begin()->c_str();
}

void KoRxGenHand::addLogicalAppName(const char16_t* name)
{
    if (!name)
        return;
    if (mNames.empty())
        mFirstName = name;
    mNames.emplace(name);
}

bool KoRxGenHand::hasLogicalAppName(const char16_t* name) const
{
    return name && mNames.find(std::u16string(name)) != mNames.end();
}

void KoRxGenHand::removeLogicalAppName(const char16_t* name)
{
    if (name)
        mNames.erase(std::u16string(name));
}

bool KoRxGenHand::sendAppMessage(KoRx::AppMsgCode code, void* data)
{
    KoRxImpDynamicLinker* linker = KoRxImpDynamicLinker::current();
    return linker && linker->sendAppMessage(FileName(), code, data, nullptr);
}
