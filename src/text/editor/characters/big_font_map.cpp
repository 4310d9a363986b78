#include "fonts/shape_store.h"

#include <kodb/foundation/strings/code_page.h>
#include <kodb/platform/files/file.h>
#include <kodb/platform/text/code_page_table.h>
#include <kodb/runtime/host/host_services.h>

#include "foundation/strings/ascii_case.h"
#include "runtime/host/find_file.h"

#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kodb {

namespace {

std::u16string lower(std::u16string text)
{
    return kodb::asciiLowercase(text);
}

std::u16string trimmed(std::u16string_view text)
{
    const std::size_t first = text.find_first_not_of(u" \t\r");
    if (first == std::u16string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(u" \t\r");
    return std::u16string(text.substr(first, last - first + 1));
}

/// The records of the big-font mapping file: a file name and a code-page index of 1 to 5 each.
using BigFontMap = std::vector<std::pair<std::u16string, std::int32_t>>;

/// Reads "name;index" lines, a "#" starting a comment; lines that do not hold a sound record are passed over.
BigFontMap readMap()
{
    BigFontMap map;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    char16_t path[260] = {};
    if (!host || kodb::findHostFile(*host, path, 259, u"BIGFONT.INI", nullptr, KoDb::kDefaultFile) != Tarn::eOk)
        return map;
    platform::File file;
    if (file.open(path, platform::FileAccess::read, platform::FileShare::read,
                  platform::FileDisposition::openExisting) != platform::SystemError::success)
        return map;
    std::string bytes;
    char buffer[4096];
    for (;;) {
        std::size_t read = 0;
        if (file.read(buffer, sizeof buffer, read) != platform::SystemError::success || read == 0)
            break;
        bytes.append(buffer, read);
        if (bytes.size() > (1u << 20)) // a mapping file of a megabyte is no mapping file
            break;
    }
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(at, std::min<std::size_t>(end - at, 780));
        at = end + 1;
        if (const std::size_t hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        const std::size_t semicolon = line.find(';');
        if (semicolon == std::string::npos)
            continue;
        const std::u16string name =
            trimmed(std::u16string(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(semicolon)));
        const std::string value = line.substr(semicolon + 1);
        if (name.empty() || name.size() >= 256 || value.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        const int index = std::atoi(value.c_str());
        if (index < 1 || index > 5)
            continue;
        map.emplace_back(lower(name), static_cast<std::int32_t>(index));
    }
    return map;
}

} // namespace

// Thread rule: the map is read once under its once flag, and only read after, by any thread.
std::int32_t bigFontMapCodePageIndex(const std::u16string& fileName)
{
    static std::once_flag once;
    static BigFontMap map;
    std::call_once(once, [] { map = readMap(); });
    const std::u16string key = lower(fileName);
    for (const auto& [name, index] : map)
        if (name == key)
            return index;
    // A name that the map does not know takes the system's double-byte code page, when it has one.
    const std::uint16_t language = KoCodePage::CodePageToLanguage(kodb::systemCodePage());
    return KoCodePage::LanguageIsDoubleByte(language) ? KoCodePage::LanguageToCodePageIndex(language) : 0;
}

} // namespace kodb
