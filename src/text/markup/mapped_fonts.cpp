#include "text/markup/mapped_fonts.h"
#include "runtime/host/find_file.h"

#include <kodb/foundation/strings/code_page.h>
#include <kodb/platform/settings/ini_file.h>
#include <kodb/platform/text/characters.h>
#include <kodb/platform/text/code_page_table.h>
#include <kodb/runtime/host/host_services.h>

#include <array>
#include <mutex>

namespace dbmtexti {

namespace {

constexpr std::size_t kMostValueLength = 1024;
constexpr std::int32_t kFoundPathLength = 260;
constexpr char16_t kMapFileName[] = u"MTEXTMAP.INI";
constexpr char16_t kOneWayKey[] = u"OneWaySubstitution";
constexpr std::int32_t kProxyPitchAndFamily = 1;

struct MappedFontTable
{
    bool loaded = false;
    std::u16string defaultBigFontProxy = u"System";
    std::vector<MappedFont> shx;
    std::vector<MappedFont> postscript;
    std::vector<MappedFont> misc;

    std::vector<MappedFont>& list(MappedFontKind kind)
    {
        return kind == kShxMap ? shx : kind == kPostscriptMap ? postscript : misc;
    }
};

// Thread rule for this file: read from its file once, under its lock, by the first thread that looks a font up
// (the host finds the file before the lock is taken); searched and grown by a new pair of shape fonts under the
// same lock, by any thread. Tests forget it while no other thread looks fonts up.
MappedFontTable& table()
{
    static MappedFontTable mapped;
    return mapped;
}

std::mutex& tableLock()
{
    static std::mutex lock;
    return lock;
}

// Leading blanks, a sign and decimal digits; anything else ends the number.
std::int32_t integerOf(std::u16string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && kodb::text::isSpace(text[i]))
        ++i;
    const bool negative = i < text.size() && text[i] == u'-';
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    std::uint32_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = value * 10u + static_cast<std::uint32_t>(text[i] - u'0');
    return static_cast<std::int32_t>(negative ? 0u - value : value);
}

std::vector<std::u16string> fieldsOf(const std::u16string& value)
{
    std::vector<std::u16string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = value.find(u',', start);
        fields.push_back(value.substr(start, comma == std::u16string::npos ? std::u16string::npos : comma - start));
        if (comma == std::u16string::npos)
            return fields;
        start = comma + 1;
    }
}

std::u16string lowerShapeFileName(const std::u16string& name)
{
    std::u16string lower;
    for (const char16_t c : name)
        lower += kodb::text::toLower(c);
    if (lower.size() < 4 || lower.compare(lower.size() - 4, 4, u".shx") != 0)
        lower += u".shx";
    return lower;
}

std::u16string mapFilePath()
{
    if (KoDbHostApplicationServices* host = kodbHostApplicationServices()) {
        std::array<char16_t, kFoundPathLength> found{};
        if (kodb::findHostFile(*host, found.data(), kFoundPathLength, kMapFileName, nullptr, KoDb::kDefaultFile) ==
            Tarn::eOk)
            return found.data();
    }
    return kMapFileName;
}

kodb::platform::IniFile loadedProfile(const std::u16string& path)
{
    kodb::platform::IniFile profile;
    (void)profile.load(path); // a missing file reads as an empty one
    return profile;
}

} // namespace

CIniFile::CIniFile(std::u16string path, std::u16string section) : mPath(std::move(path)), mSection(std::move(section))
{}

std::int32_t CIniFile::GetInt(const std::u16string& key) const
{
    return loadedProfile(mPath).readInteger(mSection, key, 0);
}

std::u16string CIniFile::GetString(const std::u16string& key, const std::u16string& fallback) const
{
    std::u16string value;
    if (!loadedProfile(mPath).read(mSection, key, value))
        return fallback;
    if (value.size() > kMostValueLength)
        value.resize(kMostValueLength);
    return value;
}

void CIniFileEnumerator::Enumerate()
{
    for (const std::u16string& key : loadedProfile(Path()).keyNames(Section()))
        if (!HandleKey(key))
            return;
}

CEnumerateMappedFonts::CEnumerateMappedFonts(std::u16string path, std::u16string section, MappedFontKind kind,
                                             std::vector<MappedFont>& fonts)
    : CIniFileEnumerator(std::move(path), std::move(section)), mKind(kind), mFonts(fonts)
{
    mOneWay = GetInt(kOneWayKey) != 0;
}

bool CEnumerateMappedFonts::HandleKey(const std::u16string& key)
{
    if (key == kOneWayKey)
        return true;
    const std::vector<std::u16string> fields = fieldsOf(GetString(key, std::u16string()));
    const auto field = [&](std::size_t i) { return i < fields.size() ? fields[i] : std::u16string(); };
    MappedFont font;
    font.key = key;
    font.typeface = field(0);
    font.bold = integerOf(field(1)) != 0;
    font.italic = integerOf(field(2)) != 0;
    font.charSet = integerOf(field(3));
    font.pitchAndFamily = integerOf(field(4));
    font.oneWay = mOneWay;
    mFonts.push_back(font);
    for (std::size_t i = 5; i < fields.size(); ++i) {
        font.charSet = integerOf(fields[i]);
        mFonts.push_back(font);
    }
    return true;
}

void LoadMappedFonts()
{
    {
        const std::lock_guard lock(tableLock());
        if (table().loaded)
            return;
    }
    // The host finds the file before the lock is taken: a host that waits in its answer on a thread that looks a
    // font up must not wait for this one.
    const std::u16string path = mapFilePath();
    const std::lock_guard lock(tableLock());
    MappedFontTable& mapped = table();
    if (mapped.loaded)
        return;
    mapped.loaded = true;
    mapped.defaultBigFontProxy = CIniFile(path, u"Proxy Fonts").GetString(u"Default Bigfont Proxy", u"System");
    CEnumerateMappedFonts(path, u"SHX Map", kShxMap, mapped.shx).Enumerate();
    CEnumerateMappedFonts(path, u"Postscript Map", kPostscriptMap, mapped.postscript).Enumerate();
    CEnumerateMappedFonts(path, u"Misc Map", kMiscMap, mapped.misc).Enumerate();
}

void UnloadMappedFonts()
{
    const std::lock_guard lock(tableLock());
    table() = MappedFontTable{};
}

std::vector<MappedFont> MappedFonts(MappedFontKind kind)
{
    LoadMappedFonts();
    const std::lock_guard lock(tableLock());
    return table().list(kind);
}

std::u16string MapShapeFont(const std::u16string& file, const std::u16string& bigFontFile, std::int32_t& pitchAndFamily)
{
    LoadMappedFonts();
    // A new pair of fonts joins the list, which another thread may be searching.
    const std::lock_guard lock(tableLock());
    MappedFontTable& mapped = table();
    std::u16string key = lowerShapeFileName(file);
    if (!bigFontFile.empty())
        key += u"," + lowerShapeFileName(bigFontFile);
    for (const MappedFont& font : mapped.shx) {
        if (font.key == key) {
            pitchAndFamily = font.pitchAndFamily;
            return font.typeface;
        }
    }
    pitchAndFamily = 0;
    if (bigFontFile.empty())
        return std::u16string();
    // A pair seen for the first time stands for the proxy font from now on.
    MappedFont proxy;
    proxy.key = key;
    proxy.typeface = mapped.defaultBigFontProxy;
    proxy.charSet = KoCodePage::CodePageToCharSet(kodb::systemCodePage());
    proxy.pitchAndFamily = kProxyPitchAndFamily;
    proxy.oneWay = true;
    mapped.shx.push_back(proxy);
    return mapped.defaultBigFontProxy;
}

std::u16string ShapeFontForTypeface(const std::u16string& typeface)
{
    LoadMappedFonts();
    const std::lock_guard lock(tableLock());
    for (const MappedFont& font : table().shx)
        if (font.typeface == typeface)
            return font.key;
    return std::u16string();
}

bool IsMappedTypeface(const std::u16string& typeface)
{
    return !ShapeFontForTypeface(typeface).empty();
}

} // namespace dbmtexti
