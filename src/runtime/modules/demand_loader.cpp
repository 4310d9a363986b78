#include "runtime/host/fatal.h"
#include "runtime/modules/messages.h"

#include <kodb/platform/files/system_error.h>
#include <kodb/platform/modules/module.h>
#include <kodb/runtime/modules/demand_loader.h>

#include <cstring>
#include <string>
#include <utility>

namespace {

constexpr std::size_t kMaxPath = 260;
// Thread rule: the module loader's, which runs on one thread at a time; the shut-down sets it.
std::int32_t gShuttingDown = 0;

std::size_t lengthOf(const char16_t* text)
{
    return text ? std::char_traits<char16_t>::length(text) : 0;
}

} // namespace

DllDemandLoader::DllDemandLoader(const char16_t* path, std::int16_t cacheLength)
    : mPath(path ? path : u""), mCache(cacheLength > 0 ? static_cast<std::size_t>(cacheLength) : 0, nullptr)
{}

DllDemandLoader::~DllDemandLoader()
{
    (void)unload();
}

bool DllDemandLoader::isLoaded() const
{
    return mModule && mModule->isLoaded();
}

std::unique_ptr<kodb::platform::Module> DllDemandLoader::loadModule(const std::u16string& path)
{
    auto module = std::make_unique<kodb::platform::Module>();
    if (module->load(path) != kodb::platform::SystemError::success)
        return nullptr;
    return module;
}

void* DllDemandLoader::resolve(kodb::platform::Module& module, const char* name)
{
    return module.entry(name);
}

bool DllDemandLoader::ensureLoaded(const char16_t* path)
{
    if (isLoaded())
        return true;
    if (mPath.empty() && path)
        mPath = path;
    if (mPath.empty())
        return false;
    mModule = loadModule(mPath);
    // Addresses of an earlier load are void.
    std::fill(mCache.begin(), mCache.end(), nullptr);
    return isLoaded();
}

bool DllDemandLoader::unload()
{
    if (!mModule)
        return false;
    const bool unloaded = mModule->unload() == kodb::platform::SystemError::success;
    mModule.reset();
    return unloaded;
}

void* DllDemandLoader::getEntry(std::int32_t number, const char* name)
{
    if (number < 0)
        return nullptr;
    const auto slot = static_cast<std::size_t>(number);
    if (isLoaded() && slot < mCache.size() && mCache[slot])
        return mCache[slot];
    if (slot >= mCache.size())
        mCache.resize(slot + 1, nullptr);
    if (!ensureLoaded())
        return nullptr;
    if (!mCache[slot] && name)
        mCache[slot] = resolve(*mModule, name);
    return mCache[slot];
}

void* DllDemandLoader::getCheckedEntry(std::int32_t number, const char* name, const char* checkName)
{
    void* entry = getEntry(number, name);
    if (!mCheckMode || !checkName)
        return entry;
    // The name is looked up in the module itself, past the slot, which keeps what the number found: an entry found
    // one way and not the other, or at two addresses, is no entry, now or for any lookup after the check.
    void* const byName = isLoaded() ? resolve(*mModule, checkName) : nullptr;
    if (byName != entry) {
        kodb::platform::setLastSystemError(kodb::platform::SystemError::procedureNotFound);
        return nullptr;
    }
    return entry;
}

bool DllDemandLoader::setCheckMode(bool on)
{
    return std::exchange(mCheckMode, on);
}

void* GetSymbolAddress(kodb::platform::Module& module, const char* name)
{
    kodb::platform::SystemError error = kodb::platform::SystemError::success;
    void* address = module.entry(name, &error);
    if (!address) {
        const std::string narrow(name ? name : "");
        reportSystemError(kodb::platform::errorNumber(error), std::u16string(narrow.begin(), narrow.end()).c_str());
    }
    return address;
}

void reportSystemError(std::uint32_t code, const char16_t* insert)
{
    if (code == 0)
        return;
    const char* name = kodb::platform::systemErrorName(static_cast<kodb::platform::SystemError>(code));
    if (!name || !*name) {
        kodb::printMessage(kodb::msg::systemErrorUnknown, static_cast<std::int32_t>(code),
                           static_cast<std::int32_t>(code));
        return;
    }
    std::u16string text(name, name + std::strlen(name));
    if (insert && *insert)
        text += u" (" + std::u16string(insert) + u")";
    kodb::printMessage(kodb::msg::systemError, static_cast<std::int32_t>(code), text.c_str());
}

char16_t* safeCopyMaxPath(char16_t* destination, const char16_t* source)
{
    const std::size_t length = lengthOf(source);
    if (!destination || length >= kMaxPath)
        return nullptr;
    std::copy(source, source + length, destination);
    destination[length] = 0;
    return destination;
}

char16_t* safeAppendMaxPath(char16_t* destination, const char16_t* source)
{
    if (!destination)
        return nullptr;
    const std::size_t have = lengthOf(destination);
    const std::size_t add = lengthOf(source);
    if (have + add >= kMaxPath)
        return nullptr;
    std::copy(source, source + add, destination + have);
    destination[have + add] = 0;
    return destination;
}

void setIsGoingToShutDownTarnkit(std::int32_t flag)
{
    gShuttingDown = flag;
}

std::int32_t* isGoingToShutDownTarnkitFlag()
{
    return &gShuttingDown;
}
