#pragma once

#include <kodb/runtime/modules/rx_dynamic_linker.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class KoRxImpDictionary;

/// The dynamic linker. It keeps the module dictionary (module key to record), its reactors with the database
/// application monitors in front, the modules whose initialisation runs and the records that wait to be released
/// when the outermost unload ends.
class KODB_API KoRxImpDynamicLinker : public KoRxDynamicLinker
{
    KORX_DECLARE_MEMBERS(KoRxImpDynamicLinker);

    KoRxImpDynamicLinker();
    ~KoRxImpDynamicLinker() override;

    /// The linker of the system registry, or null outside start-up and shut-down.
    static KoRxImpDynamicLinker* current();

    void* getSymbolAddress(const char16_t* serviceName, const char16_t* symbol) const override;
    void* getSymbolAddress(const char16_t* serviceName, const char* symbol) const override;
    bool initListedModules(const char16_t* listFile) override;
    bool loadModule(const char16_t* name, bool print, bool asCmd = false) override;
    bool loadApp(const char16_t* appName, std::uint32_t reason, bool print, bool asCmd) override;
    KoRxService* registerService(const char16_t* serviceName, KoRxService* service) override;
    bool unloadModule(const char16_t* name, bool asCmd = false) override;
    bool unloadApp(const char16_t* appName, bool asCmd = false) override;
    void addReactor(KoRxDLinkerReactor* reactor) override;
    void removeReactor(KoRxDLinkerReactor* reactor) override;
    bool isApplicationLocked(const char16_t* name) const override;
    bool lockApplication(const void* appId) override;
    bool unlockApplication(const void* appId) override;
    bool isAppMDIAware(const char16_t* name) const override;
    bool registerAppMDIAware(const void* appId) override;
    bool registerAppNotMDIAware(const void* appId) override;
    bool isAppBusy(const char16_t* name) const override;
    void setAppBusy(const char16_t* name, bool busy) override;
    const char16_t* ProductKey() const override;
    std::uint32_t ProductLcid() const override;
    KoRxDictionaryIterator* loadedModulesIterator() const override;
    bool loadApp(TarnAppInfoImp* appInfo, std::uint32_t reason, bool print, bool asCmd) override;
    bool loadApps(std::uint32_t reason) override;
    KoRxGenHand* moduleHandlePtr(const char16_t* name) const override;
    bool sendAppMessage(const char16_t* name, KoRx::AppMsgCode code, void* data,
                        KoRxGenHand* record = nullptr) override;

    /// Monitors of databases hear of modules before the ordinary reactors.
    void addDbAppMonitor(KoRxDLinkerReactor* monitor);
    void removeDbAppMonitor(KoRxDLinkerReactor* monitor);
    /// The number of entries of the module dictionary.
    std::uint32_t moduleCount() const;
    bool unloadModuleEx(const char16_t* name, bool ignoreRefusal, bool asCmd, bool print);
    /// Unloads every module, at shut-down; with force, refusals are overridden.
    void unloadAllModules(bool force);
    /// Sends a code to every loaded module but those whose module keys the list names.
    void sendAllAppsMessage(KoRx::AppMsgCode code, const std::vector<std::u16string>* exclusions = nullptr);

    /// The record of the loaded module that a provider's record names by its handle, or null.
    KoRxGenHand* loadedRecordOf(const KoRxGenHand& provider) const;

    /// The dictionary key of a module: its file name and extension, ".krx" added when it has none, in lower case.
    static std::u16string moduleKey(const char16_t* name, bool* addedExtension = nullptr);

private:
    enum class Receivers {
        all,
        monitors,
        ordinary,
    };
    struct Walk
    {
        std::int32_t position;
        Walk* previous;
    };
    using Notification = void (KoRxDLinkerReactor::*)(const char16_t*);

    void notify(Receivers receivers, Notification notification, const char16_t* moduleName, bool catchAll = false);
    void announceLoaded(const char16_t* fileName);
    /// Announces the loads that finished inside an outer one, to the ordinary reactors only or to all.
    void flushLoadNotices(bool ordinaryOnly);
    void leaveLoad();
    KoRxGenHand* recordById(const void* appId) const;
    KoRxGenHand* recordByKey(const std::u16string& key) const;
    /// 0: failed; 1: newly mapped; 2: a command load of a loaded module; above: references now held.
    std::uint32_t loadCore(const char16_t* name, bool print, bool asCmd);
    bool mayGoNow(const KoRxGenHand& record) const;
    void unloadRecord(KoRxGenHand& record, const char16_t* name, bool asCmd, bool& result, bool ignoreRefusal);
    void removeServicesOf(const KoRxGenHand& record);
    void releaseQueued();
    void clearDeletedClasses();
    bool convertName(const char16_t* name, std::u16string& local) const;

    const void* mCurrentModule;
    std::unique_ptr<KoRxImpDictionary> mModules;
    /// The reactors and the walks over them, kept under their lock: each drawing's class map registers and drops a
    /// monitor on the thread that works on the drawing. A notification holds the lock for its walk, and a reactor
    /// may come or go on the walking thread meanwhile.
    std::recursive_mutex mReactorsLock;
    std::vector<KoRxDLinkerReactor*> mReactors;
    std::vector<std::u16string> mDeferredLoaded;
    Walk* mWalks = nullptr;
    std::deque<KoRxGenHand*> mInitStack;
    std::deque<KoRxGenHand*> mReleaseQueue;
    std::uint8_t mFlags = 0;
    std::uint32_t mMonitorCount = 0;
};

namespace kodb {
/// An entry of a module that the dynamic linker has loaded; null when the module or the entry is missing.
void* loadedModuleEntry(const char16_t* moduleName, const char* entry);
} // namespace kodb
