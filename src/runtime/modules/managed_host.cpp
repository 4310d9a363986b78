// No managed-code runtime can be bound on this system: the binding finds no runtime installed and fails for
// good, and the library's managed host refuses every module. What remains is the bookkeeping around it, which
// a host that brings its own managed host relies on.

#include "runtime/modules/managed_host.h"

#include <kodb/platform/modules/module.h>
#include <kodb/platform/system/machine.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace kodb {
namespace {

constexpr std::int32_t kNotBound = 1;
constexpr std::int32_t kFailed = static_cast<std::int32_t>(0x80004005u);

// Thread rule for this file: the binding runs on a thread of its own, so its state and running flag are atomic and
// the thread's handle is taken and given under its lock; every other call joins the binding first. The managed
// host, the wrapper and the statics below belong to the thread that loads and ends the managed layer, one at a
// time, like the module loader.
std::atomic<std::int32_t> gBindingState{kNotBound};
std::mutex gBindingThreadLock;
std::thread* gBindingThread = nullptr;
std::atomic<bool> gBindingRuns{false};
KoDbManagedHost* gManagedHost = nullptr;
platform::Module* gWrapper = nullptr;

// The runtime needs an installed framework that this system never has.
std::int32_t bindRuntime(std::int32_t)
{
    std::int32_t expected = kNotBound;
    gBindingState.compare_exchange_strong(expected, kFailed);
    return gBindingState.load();
}

class KoDbImpManagedHost : public KoDbManagedHost
{
public:
    Tarn::ErrorStatus loadModule(const char16_t* path) override
    {
        if (!mLoader) {
            if (kodbInitializeManagedLayer() < 0 || !gWrapper)
                return Tarn::eLoadFailed;
            mLoader = reinterpret_cast<Tarn::ErrorStatus (*)(const char16_t*)>(gWrapper->entry("LoadManagedDll"));
            if (!mLoader)
                return Tarn::eLoadFailed;
        }
        return mLoader(path);
    }

private:
    Tarn::ErrorStatus (*mLoader)(const char16_t*) = nullptr;
};

KoDbImpManagedHost& libraryHost()
{
    static KoDbImpManagedHost host;
    return host;
}

} // namespace

void joinManagedBinding()
{
    std::thread* thread = nullptr;
    {
        std::lock_guard<std::mutex> guard(gBindingThreadLock);
        std::swap(thread, gBindingThread);
    }
    if (thread && thread->joinable()) {
        // Whoever needs the runtime waits for the binding; a wait that blocks is worth knowing of when tuning
        // start-up.
        if (gBindingRuns.load())
            platform::writeDebuggerOutput("DotNetInitializationThread blocked main thread.\n");
        thread->join();
    }
    delete thread;
}

} // namespace kodb

KoDbManagedHost::~KoDbManagedHost() = default;

std::int32_t KoDbManagedHost::version()
{
    return 1;
}

KoDbManagedHost* kodbGetManagedHost()
{
    return kodb::gManagedHost ? kodb::gManagedHost : &kodb::libraryHost();
}

Tarn::ErrorStatus kodbSetManagedHost(KoDbManagedHost* host)
{
    if (!host)
        return Tarn::eInvalidInput;
    // The library's own host gives way to the first other one; that one stays.
    if (kodb::gManagedHost && kodb::gManagedHost != &kodb::libraryHost() && kodb::gManagedHost != host)
        return Tarn::eNotApplicable;
    kodb::gManagedHost = host;
    return Tarn::eOk;
}

KoDbManagedTaskReactor::~KoDbManagedTaskReactor() = default;
void KoDbManagedTaskReactor::taskCreated(void*) {}
void KoDbManagedTaskReactor::taskSwitchingOut(void*) {}
void KoDbManagedTaskReactor::taskSwitchedIn(void*) {}

KoDbManagedTaskManager* KoDbManagedTaskManager::getCurrent()
{
    static KoDbManagedTaskManager manager;
    return &manager;
}

bool KoDbManagedTaskManager::canUseTasks()
{
    kodb::joinManagedBinding();
    // Tasks live in the runtime host, which a binding that can only fail never gives.
    return false;
}

void* KoDbManagedTaskManager::createTask()
{
    (void)canUseTasks();
    return nullptr;
}

void KoDbManagedTaskManager::switchInTask(void*)
{
    kodb::joinManagedBinding();
}

void KoDbManagedTaskManager::switchOutTask(void**)
{
    kodb::joinManagedBinding();
}

void KoDbManagedTaskManager::deleteTask(void*)
{
    kodb::joinManagedBinding();
}

void KoDbManagedTaskManager::addReactor(KoDbManagedTaskReactor* reactor)
{
    mReactors.push_back(reactor);
}

void KoDbManagedTaskManager::removeReactor(KoDbManagedTaskReactor* reactor)
{
    auto found = std::find(mReactors.begin(), mReactors.end(), reactor);
    if (found != mReactors.end())
        mReactors.erase(found);
}

std::int32_t kodbImpBindToRuntime(std::int32_t mode)
{
    kodb::joinManagedBinding();
    if (mode < 1)
        return kodb::bindRuntime(0);
    std::lock_guard<std::mutex> guard(kodb::gBindingThreadLock);
    kodb::gBindingRuns = true;
    kodb::gBindingThread = new std::thread([mode] {
        // Below normal priority, so that the binding does not hold up the host's start-up.
        (void)kodb::platform::changeThreadPriority(-1);
        (void)kodb::bindRuntime(mode);
        kodb::gBindingRuns = false;
    });
    return 0;
}

std::int32_t kodbInitializeManagedLayer()
{
    const std::int32_t bound = kodbImpBindToRuntime(0);
    if (bound < 0)
        return bound;
    auto wrapper = std::make_unique<kodb::platform::Module>();
    if (wrapper->load(u"kodbmgd.dll") != kodb::platform::SystemError::success)
        return kodb::kFailed;
    auto initialize = reinterpret_cast<std::int32_t (*)()>(wrapper->entry("Initialize"));
    if (!initialize)
        return kodb::kFailed;
    const std::int32_t result = initialize();
    if (result >= 0)
        kodb::gWrapper = wrapper.release();
    return result;
}

std::int32_t kodbTerminateManagedLayer()
{
    kodb::joinManagedBinding();
    std::int32_t result = kodb::kFailed;
    if (kodb::gWrapper) {
        if (auto terminate = reinterpret_cast<std::int32_t (*)()>(kodb::gWrapper->entry("Terminate")))
            result = terminate();
        (void)kodb::gWrapper->unload();
        delete kodb::gWrapper;
        kodb::gWrapper = nullptr;
    }
    return result;
}
