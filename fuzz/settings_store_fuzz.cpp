// Feeds any bytes to the settings store as its file, then walks every key and value that it finds there.

#include <kodb/platform/settings/settings.h>

#include "work_folder.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace kodb::platform;

namespace {

void walk(const SettingsKey& key, int depth)
{
    std::vector<std::u16string> names;
    if (!succeeded(key.valueNames(names)))
        return;
    for (const std::u16string& name : names) {
        SettingValue value;
        if (!succeeded(key.read(name, value))) // a value that was listed must read
            std::abort();
        (void)storedSize(value);
    }
    if (depth > 8 || !succeeded(key.subKeyNames(names)))
        return;
    for (const std::u16string& name : names) {
        SettingsKey child;
        // A key that was listed must open.
        if (!succeeded(SettingsKey::open(key.root(), key.path() + u"\\" + name, child)))
            std::abort();
        walk(child, depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::ofstream(kodbfuzz::workFolder() / "user.settings", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    SettingsKey root;
    if (succeeded(SettingsKey::open(SettingsRoot::currentUser, u"", root)))
        walk(root, 0);
    return 0;
}
