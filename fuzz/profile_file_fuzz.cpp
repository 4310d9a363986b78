// Feeds any bytes to the profile-file reader, reads every entry, and checks that a saved copy reads the same.

#include <kodb/platform/settings/ini_file.h>

#include "work_folder.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace kodb::platform;

namespace {

std::filesystem::path scratch(const char* name)
{
    return kodbfuzz::workFolder() / name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The stream is a temporary, destroyed at the end of this statement, so the bytes are flushed
    // and the file closed before load opens it. Truncating drops the tail of a longer earlier
    // input.
    std::ofstream(scratch("input.ini"), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    IniFile ini;
    // Input that the reader refuses is a normal outcome; only after a successful load does a
    // failed save or reload abort.
    if (!succeeded(ini.load(scratch("input.ini").u16string())))
        return 0;
    for (const std::u16string& section : ini.sectionNames())
        for (const std::u16string& key : ini.keyNames(section))
            (void)ini.readInteger(section, key, 0);
    if (!succeeded(ini.save(scratch("copy.ini").u16string())))
        std::abort();
    IniFile copy;
    // Only the section names are compared; keys and values may differ without an abort.
    if (!succeeded(copy.load(scratch("copy.ini").u16string())) || copy.sectionNames() != ini.sectionNames())
        std::abort();
    return 0;
}
