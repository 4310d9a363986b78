#pragma once

#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class TarnAppInfoImp;
class TarnAppRegistryImp;

namespace TarnApp {

/// Why an application is loaded, as a set of bits. The library gives the first three; the host defines more.
enum LoadReasons : std::uint32_t {
    kStartUp = 0x02,
    kCommandStart = 0x04,
    kLoadRequest = 0x08,
    kNeverLoad = 0x10,
};

/// The outcome of an operation of the application registry.
enum ErrorStatus : std::uint32_t {
    eOk = 0,
    eNoAppName = 1,
    eNoEntry = 3,
    eOutOfMemory = 4,
    eNoNameToWrite = 5,
    eNothingFound = 6,
    eUserAbort = 7,
    eNotReady = 9,
    eAccessDenied = 8,
    eRegistryError = 10,
};

} // namespace TarnApp

/// Walks the names of the applications registered under the host's product key.
class KODB_API TarnAppRegistry : public KoRxObject
{
    KORX_DECLARE_MEMBERS(TarnAppRegistry);

    TarnAppRegistry();
    ~TarnAppRegistry() override;

    /// The first name (with first set) or the next one; null after the last.
    const char16_t* nextKeyName(bool first = false);

private:
    std::unique_ptr<TarnAppRegistryImp> mImp;
};

/// One application's entry of the registry: the module to load, when it may be loaded, and the commands and
/// command groups it implements.
class KODB_API TarnAppInfo : public KoRxObject
{
    KORX_DECLARE_MEMBERS(TarnAppInfo);

    /// What running the loader of an application gave.
    enum CmdStatus : std::int32_t {
        kLoaded = 1,    ///< the module was loaded
        kNotLoaded = 2, ///< found but not loaded, or no module named
        kNotFound = 3,  ///< the module could not be found
    };
    using AppLoader = CmdStatus (*)(void* appInfo);

    TarnAppInfo();
    ~TarnAppInfo() override;

    /// Surrounding double quotes are taken off.
    void setAppName(const char16_t* name);
    const char16_t* appName() const;
    void setModuleName(const char16_t* name);
    const char16_t* moduleName() const;
    void setAppDesc(const char16_t* text);
    const char16_t* appDesc() const;
    void setLoadReason(std::uint32_t reasons);
    std::uint32_t loadReason() const;
    void setManaged(bool managed);
    bool managed() const;
    void setAppLoader(AppLoader loader);
    TarnApp::ErrorStatus status() const;

    TarnApp::ErrorStatus readFromRegistry();
    /// Writes the entry under the host's product key (or the library's) of the machine, or of the current user
    /// when the machine's settings cannot be written.
    TarnApp::ErrorStatus writeToRegistry(bool libraryKey = false, bool currentUserOnly = false);
    TarnApp::ErrorStatus delFromRegistry(bool libraryKey = false);
    TarnApp::ErrorStatus writeCommandNameToRegistry(const char16_t* firstName, const char16_t* secondName);
    TarnApp::ErrorStatus writeGroupNameToRegistry(const char16_t* groupName);
    /// Appends the names of the commands (value names, or their second names) or of the groups.
    TarnApp::ErrorStatus getCommandNames(std::vector<std::u16string>& names, bool valueNames = true) const;
    TarnApp::ErrorStatus getGroupNames(std::vector<std::u16string>& names) const;
    /// Whether the application implements a command, named "group.command" or "command".
    bool appImplements(const char16_t* name) const;
    /// Loads the application (or runs the loader set for it).
    CmdStatus runAppLoader();

    TarnAppInfoImp* imp() const { return mImp.get(); }

private:
    std::unique_ptr<TarnAppInfoImp> mImp;
};

/// The name and listing operations of an application's entry, over the same implementation as TarnAppInfo.
class KODB_API TarnAppInfo2 : public KoRxObject
{
    KORX_DECLARE_MEMBERS(TarnAppInfo2);

    TarnAppInfo2();
    ~TarnAppInfo2() override;
    void setAppName(const char16_t* name);
    const char16_t* appName() const;
    TarnApp::ErrorStatus readFromRegistry();
    /// The commands' value names.
    TarnApp::ErrorStatus getCommandNames(std::vector<std::u16string>& names) const;
    TarnApp::ErrorStatus getCommandNamesEx(std::vector<std::u16string>& names, bool valueNames) const;
    TarnApp::ErrorStatus getGroupNames(std::vector<std::u16string>& names) const;

private:
    std::unique_ptr<TarnAppInfoImp> mImp;
};

/// Forgets the cached names of registered applications; the next registry walk reads them anew.
KODB_API void resetTarnAppRegistryImp();

/// The settings paths under which applications are registered: the host product's and the library's.
KODB_API const char16_t* tarnRegPath();
KODB_API const char16_t* plexibaseRegPath();

/// Registers an application with its load reasons, without a module; answers a TarnApp status.
KODB_API TarnApp::ErrorStatus korxRegisterApp(std::uint32_t reasons, const char16_t* appName, bool libraryKey);
KODB_API TarnApp::ErrorStatus korxUnregisterApp(const char16_t* appName, bool libraryKey);

/// A module registered for a purpose of its own (field evaluators, data adapters): its loader path and the names
/// listed under the purpose.
struct KODB_SPECIAL_MODULE_INFO
{
    std::u16string loaderPath;
    std::vector<std::u16string> names;
    bool loaded = false;
    bool fromLibraryKey = false;
};

/// The entry of a registry of special modules (null slots are passed over) that lists the name, compared without
/// regard to case; the first wins. Before an entry marked loaded is compared, its mark is asked of the dynamic
/// linker again under the file name of its loader path. Null for a null name or none found.
KODB_API KODB_SPECIAL_MODULE_INFO* findDataAdapterModule(std::span<KODB_SPECIAL_MODULE_INFO* const> registry,
                                                         const char16_t* name);
/// The same by name for field evaluators; without a name, the entry at the index, its loaded mark refreshed when
/// set. Null for an index outside the registry and for a null slot.
KODB_API KODB_SPECIAL_MODULE_INFO* findFieldEvaluatorModule(std::span<KODB_SPECIAL_MODULE_INFO* const> registry,
                                                            const char16_t* name, std::int32_t index);

/// Appends one record for each registered application that lists names under the value; false only for a null
/// value name.
KODB_API bool korxReadRegisteredSpecialModules(const char16_t* valueName,
                                               std::vector<KODB_SPECIAL_MODULE_INFO>& modules, bool includeLibraryKey);
