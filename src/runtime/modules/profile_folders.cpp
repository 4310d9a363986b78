#include "runtime/host/find_file.h"

#include <kodb/platform/files/path.h>
#include <kodb/platform/settings/settings.h>
#include <kodb/platform/system/machine.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/modules/rx_profiles.h>

#include <cstdlib>
#include <string_view>

namespace {

std::u16string profileFolder(std::u16string_view valueName)
{
    using namespace kodb::platform;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    const char16_t* product = host ? host->getRegistryProductRootKey() : nullptr;
    const char16_t* profile = host ? host->currentProfileName() : nullptr;
    const std::u16string path = std::u16string(product ? product : u"") + u"\\Profiles\\" +
                                std::u16string(profile ? profile : u"") + u"\\General";
    SettingsKey key;
    SettingValue value;
    std::u16string folder;
    if (SettingsKey::open(SettingsRoot::currentUser, path, key) == SystemError::success &&
        key.read(valueName, value) == SystemError::success && value.type == SettingType::text)
        folder = value.text.substr(0, 254);
    return folder + u"\\";
}

} // namespace

std::u16string kodbPrinterConfigFolder()
{
    return profileFolder(u"PrinterConfigDir");
}

std::u16string kodbPrintStyleFolder()
{
    return profileFolder(u"PrinterStyleSheetDir");
}

std::u16string kodbDependentFileFolder(const char16_t* fileName, const char16_t* feature)
{
    const std::u16string_view kind(feature ? feature : u"");
    if (kind == u"Tarn:PlotStyle") {
        const std::u16string folder = kodbPrintStyleFolder();
        return folder == u"\\" ? std::u16string() : folder;
    }
    if (kind == u"Tarn:PlotConfig") {
        const std::u16string folder = kodbPrinterConfigFolder();
        return folder == u"\\" ? std::u16string() : folder;
    }
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    char16_t found[260] = {};
    if (host && fileName && kodb::findHostFile(*host, found, 260, fileName, nullptr, KoDb::kDefaultFile) == Tarn::eOk)
        return std::u16string(kodb::platform::folderPart(found));
    if (kind == u"Tarn:Text") {
        if (const std::optional<std::string> windows = kodb::platform::environmentValue("WINDIR"))
            return std::u16string(windows->begin(), windows->end()) + u"\\FONTS\\";
    }
    return {};
}
