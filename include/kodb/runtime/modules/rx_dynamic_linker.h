#pragma once

#include <kodb/foundation/basics/array.h>
#include <kodb/runtime/classes/rx_service.h>

#include <cstdint>

class KoRxDictionaryIterator;
class KoRxGenHand;
class TarnAppInfoImp;

/// Hears of extension modules as they load and unload. Every notification does nothing unless overridden.
class KODB_API KoRxDLinkerReactor : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoRxDLinkerReactor);

    virtual void rxAppWillBeLoaded(const char16_t* moduleName);
    virtual void rxAppLoaded(const char16_t* moduleName);
    virtual void rxAppLoadAborted(const char16_t* moduleName);
    virtual void rxAppWillBeUnloaded(const char16_t* moduleName);
    virtual void rxAppUnloaded(const char16_t* moduleName);
    virtual void rxAppUnloadAborted(const char16_t* moduleName);
};

/// The one object that knows which extension modules are loaded. It loads them by name, sends them messages,
/// registers the services they offer and unloads them. Found in the system registry under "DynamicLinker".
///
/// The print flag asks an operation to print why it failed; the command flag says that the user asked for it, as
/// opposed to a program. A module loaded both ways stays until both have let it go.
class KODB_API KoRxDynamicLinker : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoRxDynamicLinker);

    /// The address of a symbol of the module that provides a service, or null.
    virtual void* getSymbolAddress(const char16_t* serviceName, const char16_t* symbol) const = 0;
    virtual void* getSymbolAddress(const char16_t* serviceName, const char* symbol) const = 0;
    /// Loads the applications registered for start-up and the modules named in a list file.
    virtual bool initListedModules(const char16_t* listFile) = 0;
    /// Loads a module by file name; true when it is loaded afterwards (also when it was before).
    virtual bool loadModule(const char16_t* name, bool print, bool asCmd = false) = 0;
    /// Loads an application of the application registry by its name.
    virtual bool loadApp(const char16_t* appName, std::uint32_t reason, bool print, bool asCmd) = 0;
    /// Registers a service under a name; the service learns its provider (the module in control). Answers a
    /// service that held the name, which is then no longer registered; a name taken is a fatal error.
    virtual KoRxService* registerService(const char16_t* serviceName, KoRxService* service) = 0;
    virtual bool unloadModule(const char16_t* name, bool asCmd = false) = 0;
    virtual bool unloadApp(const char16_t* appName, bool asCmd = false) = 0;
    /// Reactors are not owned.
    virtual void addReactor(KoRxDLinkerReactor* reactor) = 0;
    virtual void removeReactor(KoRxDLinkerReactor* reactor) = 0;
    /// A module that is not loaded counts as locked.
    virtual bool isApplicationLocked(const char16_t* name) const = 0;
    /// An application id is the address of the module's record, which the module received with its initialise
    /// message. Unknown ids give false.
    virtual bool lockApplication(const void* appId) = 0;
    virtual bool unlockApplication(const void* appId) = 0;
    /// A module that is not loaded counts as aware.
    virtual bool isAppMDIAware(const char16_t* name) const = 0;
    virtual bool registerAppMDIAware(const void* appId) = 0;
    virtual bool registerAppNotMDIAware(const void* appId) = 0;
    virtual bool isAppBusy(const char16_t* name) const = 0;
    virtual void setAppBusy(const char16_t* name, bool busy) = 0;
    virtual const char16_t* ProductKey() const = 0;
    virtual std::uint32_t ProductLcid() const = 0;
    /// A new iterator over the loaded modules by module key; the caller deletes it.
    virtual KoRxDictionaryIterator* loadedModulesIterator() const = 0;
    /// The number of modules loaded; 0 for a linker that is not the library's.
    std::uint32_t numberOfAppsLoaded() const;
    virtual bool loadApp(TarnAppInfoImp* appInfo, std::uint32_t reason, bool print, bool asCmd) = 0;
    /// Loads every registered application whose load reasons include the reason.
    virtual bool loadApps(std::uint32_t reason) = 0;
    /// The record of a loaded module, or null.
    virtual KoRxGenHand* moduleHandlePtr(const char16_t* name) const = 0;
    /// Sends a message to one module; true when its entry point answered 0.
    virtual bool sendAppMessage(const char16_t* name, KoRx::AppMsgCode code, void* data,
                                KoRxGenHand* record = nullptr) = 0;
};

KODB_API KoRxDynamicLinker* korxDynamicLinker();
KODB_API bool korxLoadModule(const char16_t* name, bool print, bool asCmd = false);
KODB_API bool korxUnloadModule(const char16_t* name, bool asCmd = false);
KODB_API bool korxLoadApp(const char16_t* appName, bool asCmd = false);
KODB_API bool korxUnloadApp(const char16_t* appName, bool asCmd = false);
KODB_API bool korxLockApplication(const void* appId);
KODB_API bool korxUnlockApplication(const void* appId);
KODB_API bool korxApplicationIsLocked(const char16_t* name);
KODB_API bool korxRegisterAppMDIAware(const void* appId);
KODB_API bool korxRegisterAppNotMDIAware(const void* appId);
KODB_API bool korxIsAppMDIAware(const char16_t* name);
/// Registers a new plain service under the name and answers it.
KODB_API KoRxService* korxRegisterService(const char16_t* serviceName);
KODB_API void* korxGetServiceSymbolAddr(const char16_t* serviceName, const char16_t* symbol);
KODB_API const char16_t* korxProductKey();
KODB_API std::uint32_t korxProductLCID();
KODB_API bool SendAppMessage(const char16_t* name, KoRx::AppMsgCode code, void* data);
/// Whether a module is loaded; the name carries its extension and compares without case.
KODB_API bool korxAppIsLoaded(const char16_t* name);
/// A copy of every module key; the caller owns the array and deletes each text with delete[].
KODB_API KoArray<char16_t*>* korxLoadedApps();
/// Loads the modules named in the host's list file, "<program>.rx".
KODB_API bool korxProcessInitFile();
// Thread rule for the two flags below: the process's, unlocked; the host sets the first before it loads modules,
// and the shut-down sets the second on the thread that ends the library. The module loader reads them on the
// thread that loads, which is one at a time.
/// When set, an exception that leaves a module's entry point counts as its answer 3.
KODB_API extern bool bCatchSendAppExceptions;
/// True while every module is unloaded at shut-down.
KODB_API extern bool gbKoRxShuttingDown;
