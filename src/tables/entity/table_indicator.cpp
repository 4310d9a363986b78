// The colour of the row and column indicators, kept in the table dialog's settings of the user's current profile.

#include <kodb/foundation/colors/color.h>
#include <kodb/platform/settings/settings.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/modules/rx_dynamic_linker.h>

#include "tables/entity/table_imp.h"

#include <cstring>
#include <string>
#include <vector>

bool kodbTableIndicatorColor(KoCmColor& color)
{
    using namespace kodb::platform;
    std::u16string path;
    if (const char16_t* product = korxProductKey())
        path = product;
    path += u"\\Profiles\\";
    if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
        if (const char16_t* profile = host->currentProfileName())
            path += profile;
    path += u"\\Dialogs\\KoTable:Table";
    SettingsKey key;
    SettingValue value;
    if (SettingsKey::open(SettingsRoot::currentUser, path, key) != SystemError::success ||
        key.read(u"IndicatorColor", value) != SystemError::success)
        return false;
    // The block states its own length first; a value shorter than that would be read past its end.
    std::uint32_t stated = 0;
    if (value.bytes.size() < sizeof stated)
        return false;
    std::memcpy(&stated, value.bytes.data(), sizeof stated);
    if (stated > value.bytes.size())
        return false;
    // The value with four spare bytes after it.
    std::vector<std::uint8_t> block(value.bytes);
    block.resize(block.size() + 4, 0);
    std::uint32_t size = static_cast<std::uint32_t>(value.bytes.size());
    KoCmColor read = color;
    if (read.serializeIn(block.data(), &size) != Tarn::eOk)
        return false;
    color = read;
    return true;
}
