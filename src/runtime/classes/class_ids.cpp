#include <kodb/platform/interop/guid.h>
#include <kodb/platform/settings/settings.h>
#include <kodb/runtime/classes/rx_class.h>

#include <string>

namespace {

constexpr std::int32_t kFailed = static_cast<std::int32_t>(0x80004005u);
constexpr std::int32_t kNotAClassId = static_cast<std::int32_t>(0x800401F3u);
constexpr std::size_t kKeyLength = 260;   // units of the key's path, with its terminating zero
constexpr std::size_t kValueLength = 260; // units of the value's text, with its terminating zero

} // namespace

std::int32_t CLSIDFromKoRxClassName(const char16_t* className, kodb::platform::Guid& clsid)
{
    using namespace kodb::platform;
    const std::u16string path =
        std::u16string(u"SOFTWARE\\Corvanex\\Plexibase\\ActiveXCLSID\\") + (className ? className : u"");
    if (path.size() >= kKeyLength)
        return kFailed;
    SettingsKey key;
    if (SettingsKey::open(SettingsRoot::localMachine, path, key) != SystemError::success)
        return kFailed;
    SettingValue value;
    if (key.read(u"CLSID", value) != SystemError::success || value.type != SettingType::text ||
        value.text.size() >= kValueLength)
        return kFailed;
    return guidFromText(value.text, clsid) ? 0 : kNotAClassId;
}
