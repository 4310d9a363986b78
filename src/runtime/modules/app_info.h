#pragma once

#include <kodb/runtime/modules/rx_app_registry.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// One application's entry of the application registry, with what the linker needs to load it.
class TarnAppInfoImp
{
public:
    TarnAppInfoImp();
    virtual ~TarnAppInfoImp();

    void setAppName(const char16_t* name);
    const char16_t* appName() const { return mAppName.empty() ? nullptr : mAppName.c_str(); }
    /// A remote module is fetched to a local file first; it stays as it was when that fails.
    void setModuleName(const char16_t* name);
    const char16_t* moduleName() const { return mModuleName.empty() ? nullptr : mModuleName.c_str(); }
    void setAppDesc(const char16_t* text);
    const char16_t* appDesc() const { return mDescription.c_str(); }
    void setLoadReason(std::uint32_t reasons) { mLoadReasons = reasons; }
    std::uint32_t loadReason() const { return mLoadReasons; }
    void setManaged(bool managed) { mManaged = managed; }
    bool managed() const { return mManaged; }
    void setAppLoader(TarnAppInfo::AppLoader loader) { mLoader = loader; }
    TarnApp::ErrorStatus status() const { return mStatus; }

    TarnApp::ErrorStatus readFromRegistry();
    TarnApp::ErrorStatus writeToRegistry(bool libraryKey, bool currentUserOnly);
    TarnApp::ErrorStatus delFromRegistry(bool libraryKey);
    TarnApp::ErrorStatus writeCommandNameToRegistry(const char16_t* firstName, const char16_t* secondName);
    TarnApp::ErrorStatus writeGroupNameToRegistry(const char16_t* groupName);
    TarnApp::ErrorStatus getCommandNames(std::vector<std::u16string>& names, bool valueNames) const;
    TarnApp::ErrorStatus getGroupNames(std::vector<std::u16string>& names) const;
    bool appImplements(const char16_t* name) const;
    TarnAppInfo::CmdStatus runAppLoader();

private:
    TarnApp::ErrorStatus writeNamed(const char16_t* subKey, const char16_t* name, const char16_t* data);
    TarnApp::ErrorStatus listNames(const char16_t* subKey, bool valueNames, std::vector<std::u16string>& out) const;
    TarnApp::ErrorStatus matchName(const char16_t* subKey, std::u16string_view name) const;

    std::u16string mModuleName;
    std::u16string mAppName;
    std::u16string mDescription;
    std::int32_t mLocation = -1;
    std::uint32_t mLoadReasons = 0;
    TarnApp::ErrorStatus mStatus = TarnApp::eNoAppName;
    TarnAppInfo::AppLoader mLoader = nullptr;
    bool mManaged = false;
};

namespace kodb {

/// Whether a text can name an application's key: it holds no separator of key paths.
bool isApplicationKeyName(std::u16string_view name);

/// The paths under which applications are registered: the host's product key and the library's own key, each
/// followed by "/Applications".
std::u16string productApplicationsPath();
std::u16string libraryApplicationsPath();

} // namespace kodb
