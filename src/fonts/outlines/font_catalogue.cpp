#include "fonts/font_catalogue.h"

#include "fonts/messages.h"
#include "fonts/outline_fonts.h"
#include "runtime/host/find_file.h"
#include "runtime/host/machine_fonts.h"

#include <kodb/platform/interop/utf8.h>
#include <kodb/platform/settings/ini_file.h>
#include <kodb/platform/text/characters.h>
#include <kodb/platform/text/code_page_table.h>
#include <kodb/runtime/host/host_services.h>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>

namespace {

std::u16string lower(std::u16string text)
{
    for (char16_t& c : text)
        c = kodb::text::toLower(c);
    return text;
}

/// Texts of one length that are equal but for case. Every lookup compares each face's names this way, so the texts
/// are compared in place.
bool sameFolded(const std::u16string& a, const std::u16string& b)
{
    return std::equal(a.begin(), a.end(), b.begin(),
                      [](char16_t x, char16_t y) { return kodb::text::toLower(x) == kodb::text::toLower(y); });
}

inline bool same(const std::u16string& a, const std::u16string& b)
{
    return a.size() == b.size() && sameFolded(a, b);
}

std::u16string trimmed(const std::u16string& text)
{
    const auto first = text.find_first_not_of(u" \t\r\n");
    if (first == std::u16string::npos)
        return {};
    const auto last = text.find_last_not_of(u" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool endsWithTtc(const std::u16string& file)
{
    return file.size() >= 4 && same(file.substr(file.size() - 4), u".ttc");
}

std::u16string utf16(const FcChar8* text)
{
    return text ? kodb::platform::utf16FromUtf8(reinterpret_cast<const char*>(text)) : std::u16string();
}

// The English name of a face: the one family whose long name is known in two spellings goes by the short one.
std::u16string englishTypeface(const std::u16string& face)
{
    if (same(face, u"DFKaiShu-SB"))
        return u"DFKai-SB";
    if (same(face, u"@DFKaiShu-SB"))
        return u"@DFKai-SB";
    return face;
}

/// The four style names in the library's language. Fontconfig calls the regular face of some families "Book".
std::u16string localizedStyle(const std::u16string& english)
{
    if (same(english, u"Regular") || same(english, u"Normal") || same(english, u"Book"))
        return kodb::messageText(kodb::msg::styleRegular);
    if (same(english, u"Italic"))
        return kodb::messageText(kodb::msg::styleItalic);
    if (same(english, u"Bold"))
        return kodb::messageText(kodb::msg::styleBold);
    if (same(english, u"Bold Italic"))
        return kodb::messageText(kodb::msg::styleBoldItalic);
    return english;
}

/// The hint that the host's search is told for outline font files.
constexpr auto kOutlineFontHint = static_cast<KoDb::FindFileHint>(2);

} // namespace

namespace {

/// What a face is, as the lookups answer it.
bool describeFace(const CFontInfoItem& item, std::u16string& typeface, bool& bold, bool& italic, std::int32_t& charSet,
                  std::int32_t& pitchAndFamily)
{
    typeface = item.typeface_NA();
    bold = item.isBold();
    italic = item.italic() != 0;
    charSet = item.charSet();
    pitchAndFamily = item.pitchAndFamily();
    return true;
}

} // namespace

template <typename Test>
CFontInfoItem* CFontInfoImp::find(Test test, bool reorder)
{
    const std::lock_guard lock(mOrderLock);
    for (std::size_t i = 0; i < mItems.size(); ++i) {
        if (!test(*mItems[i]))
            continue;
        CFontInfoItem* found = mItems[i].get();
        if (reorder && i >= 11)
            std::rotate(mItems.begin(), mItems.begin() + static_cast<std::ptrdiff_t>(i),
                        mItems.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        return found;
    }
    return nullptr;
}

template <typename Test>
const CFontInfoItem* CFontInfoImp::find(Test test) const
{
    const std::lock_guard lock(mOrderLock);
    for (const auto& item : mItems)
        if (test(*item))
            return item.get();
    return nullptr;
}

void CFontInfoImp::Init()
{
    // The library works in one fixed locale, whose names are the English ones.
    mIsEnglish = true;
    mShxMapFonts.clear();
    mProxyFonts.clear();
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    char16_t found[260] = {};
    std::u16string path = u"MTEXTMAP.INI";
    if (host && kodb::findHostFile(*host, found, 260, path.c_str(), nullptr, KoDb::kDefaultFile) == Tarn::eOk)
        path = found;
    kodb::platform::IniFile profile;
    if (profile.load(path) == kodb::platform::SystemError::success) {
        for (const std::u16string& key : profile.keyNames(u"SHX Map")) {
            std::u16string value = lower(profile.readText(u"SHX Map", key));
            if (const auto comma = value.find(u','); comma != std::u16string::npos)
                value.erase(comma);
            value = trimmed(value);
            if (!value.empty())
                mShxMapFonts.insert(value);
        }
        for (const std::u16string& key : profile.keyNames(u"Proxy Fonts")) {
            const std::u16string value = trimmed(lower(profile.readText(u"Proxy Fonts", key)));
            if (!value.empty())
                mProxyFonts.insert(value);
        }
    }
    UpdateFontData();
}

void CFontInfoImp::addFace(const std::u16string& file, const std::u16string& fullName, const std::u16string& family,
                           const std::u16string& style, std::int32_t weight, bool italic, bool fixedPitch)
{
    if (!mSeenFaces.insert(lower(family + style)).second)
        return;
    auto item = std::make_unique<CFontInfoItem>();
    item->setFullFontName(fullName.empty() ? family + u" " + style : fullName);
    item->setTypeface_EN(englishTypeface(family));
    item->setTypeface_NA(family);
    item->setStyle_EN(style);
    item->setStyle_NA(localizedStyle(style));
    item->setFontFile(GetFileNameWithoutPath(file));
    item->setFontWeight(weight);
    item->setItalic(italic ? 1 : 0);
    item->setPitchAndFamily(fixedPitch ? 1 : 2);
    item->setCharSet(0);
    if (std::none_of(mEnglishToNative.begin(), mEnglishToNative.end(),
                     [&](const auto& pair) { return pair.first == item->typeface_EN(); }))
        mEnglishToNative.emplace_back(item->typeface_EN(), family);
    mItems.push_back(std::move(item));
}

void CFontInfoImp::UpdateFontData()
{
    mItems.clear();
    mEnglishToNative.clear();
    mSeenFaces.clear();
    if (!kodb::fontconfigReady())
        return;
    // The system's lists go again also when a failed allocation ends the walk of the faces.
    const std::unique_ptr<FcPattern, void (*)(FcPattern*)> pattern(FcPatternCreate(), FcPatternDestroy);
    const std::unique_ptr<FcObjectSet, void (*)(FcObjectSet*)> objects(
        FcObjectSetBuild(FC_FILE, FC_FULLNAME, FC_FAMILY, FC_STYLE, FC_WEIGHT, FC_SLANT, FC_SPACING, FC_FONTFORMAT,
                         nullptr),
        FcObjectSetDestroy);
    const std::unique_ptr<FcFontSet, void (*)(FcFontSet*)> fonts(
        pattern && objects ? FcFontList(nullptr, pattern.get(), objects.get()) : nullptr, FcFontSetDestroy);
    std::vector<FcPattern*> faces;
    for (int i = 0; fonts && i < fonts->nfont; ++i)
        faces.push_back(fonts->fonts[i]);
    // The same faces in the same order on every run, whatever order the system lists them in.
    auto text = [](FcPattern* face, const char* object) {
        FcChar8* value = nullptr;
        return FcPatternGetString(face, object, 0, &value) == FcResultMatch ? utf16(value) : std::u16string();
    };
    std::sort(faces.begin(), faces.end(), [&](FcPattern* a, FcPattern* b) {
        return std::make_pair(text(a, FC_FAMILY), text(a, FC_STYLE)) <
               std::make_pair(text(b, FC_FAMILY), text(b, FC_STYLE));
    });
    for (FcPattern* face : faces) {
        // Marlett holds the symbols of window frames, no text.
        if (text(face, FC_FONTFORMAT) != u"TrueType" || text(face, FC_FAMILY) == u"Marlett")
            continue;
        int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, spacing = FC_PROPORTIONAL;
        (void)FcPatternGetInteger(face, FC_WEIGHT, 0, &weight);
        (void)FcPatternGetInteger(face, FC_SLANT, 0, &slant);
        (void)FcPatternGetInteger(face, FC_SPACING, 0, &spacing);
        addFace(text(face, FC_FILE), text(face, FC_FULLNAME), text(face, FC_FAMILY), text(face, FC_STYLE),
                FcWeightToOpenType(weight), slant != FC_SLANT_ROMAN, spacing == FC_MONO);
    }
}

std::u16string CFontInfoImp::GetFileNameWithoutPath(const std::u16string& path)
{
    const auto slash = path.find_last_of(u"\\/:");
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

bool CFontInfoImp::FileToFontName(const std::u16string& file, std::u16string& typeface, bool& bold, bool& italic)
{
    std::int32_t charSet = 0, pitch = 0;
    return FileToFontName(file, typeface, bold, italic, charSet, pitch);
}

bool CFontInfoImp::FileToFontName(const std::u16string& file, std::u16string& typeface, bool& bold, bool& italic,
                                  std::int32_t& charSet, std::int32_t& pitchAndFamily)
{
    const std::u16string name = GetFileNameWithoutPath(file);
    if (name.empty())
        return false;
    CFontInfoItem* item = find([&](const CFontInfoItem& i) { return same(i.fontFile(), name); }, true);
    if (!item)
        return false;
    return describeFace(*item, typeface, bold, italic, charSet, pitchAndFamily);
}

bool CFontInfoImp::FileToFontName(const char16_t* file, char16_t* typeface, std::size_t typefaceSize,
                                  std::int32_t& bold, std::int32_t& italic, std::int32_t& charSet,
                                  std::int32_t& pitchAndFamily)
{
    if (!file || !typeface)
        return false;
    std::u16string face;
    bool isBold = false, isItalic = false;
    std::int32_t set = 0, pitch = 0;
    if (!FileToFontName(std::u16string(file), face, isBold, isItalic, set, pitch))
        return false;
    if (face.size() >= typefaceSize)
        return false;
    std::copy(face.begin(), face.end(), typeface);
    typeface[face.size()] = u'\0';
    bold = isBold ? 1 : 0;
    italic = isItalic ? 1 : 0;
    charSet = set;
    pitchAndFamily = pitch;
    return true;
}

bool CFontInfoImp::FileToFullFontName(const std::u16string& file, std::u16string& fullName) const
{
    std::int32_t charSet = 0, pitch = 0;
    return FileToFullFontName(file, fullName, charSet, pitch);
}

bool CFontInfoImp::FileToFullFontName(const std::u16string& file, std::u16string& fullName, std::int32_t& charSet,
                                      std::int32_t& pitchAndFamily) const
{
    const std::u16string name = GetFileNameWithoutPath(file);
    const CFontInfoItem* item =
        name.empty() ? nullptr : find([&](const CFontInfoItem& i) { return same(i.fontFile(), name); });
    if (!item)
        return false;
    fullName = item->fullFontName();
    charSet = item->charSet();
    pitchAndFamily = item->pitchAndFamily();
    return true;
}

namespace {

auto faceTest(const std::u16string& typeface, bool bold, bool italic)
{
    return [&typeface, bold, italic](const CFontInfoItem& i) {
        return (same(i.typeface_EN(), typeface) || same(i.typeface_NA(), typeface)) && i.isBold() == bold &&
               (i.italic() != 0) == italic;
    };
}

} // namespace

bool CFontInfoImp::FontNameToFullName(const std::u16string& typeface, bool bold, bool italic, std::u16string& fullName)
{
    CFontInfoItem* item = find(faceTest(typeface, bold, italic), true);
    if (!item)
        return false;
    fullName = item->fullFontName();
    return true;
}

bool CFontInfoImp::FontNameToFile(const std::u16string& typeface, bool bold, bool italic, std::u16string& file)
{
    CFontInfoItem* item = find(faceTest(typeface, bold, italic), true);
    if (!item)
        return false;
    file = endsWithTtc(item->fontFile()) ? item->typeface_EN() + u".ttf" : item->fontFile();
    return true;
}

bool CFontInfoImp::FontNameToFileTTC(const std::u16string& typeface, bool bold, bool italic, std::u16string& file)
{
    CFontInfoItem* item = find(faceTest(typeface, bold, italic), true);
    if (!item)
        return false;
    file = item->fontFile();
    return true;
}

bool CFontInfoImp::FullNameToFontName(const std::u16string& fullName, std::u16string& typeface,
                                      std::u16string& style) const
{
    const CFontInfoItem* item = find([&](const CFontInfoItem& i) { return same(i.fullFontName(), fullName); });
    if (!item)
        return false;
    typeface = item->typeface_NA();
    style = item->style_NA();
    return true;
}

bool CFontInfoImp::FullNameToFontName(const std::u16string& fullName, std::u16string& typeface, bool& bold,
                                      bool& italic, std::int32_t& charSet, std::int32_t& pitchAndFamily) const
{
    const CFontInfoItem* item = find([&](const CFontInfoItem& i) { return same(i.fullFontName(), fullName); });
    if (!item)
        return false;
    return describeFace(*item, typeface, bold, italic, charSet, pitchAndFamily);
}

bool CFontInfoImp::FullNameToFontName(const std::u16string& fullName, bool& bold, bool& italic,
                                      std::u16string& typeface) const
{
    const CFontInfoItem* item = find([&](const CFontInfoItem& i) { return same(i.fullFontName(), fullName); });
    if (!item)
        return false;
    bold = item->isBold();
    italic = item->italic() != 0;
    typeface = item->typeface_NA();
    return true;
}

bool CFontInfoImp::IsInstalledByFullName(const std::u16string& fullName) const
{
    return find([&](const CFontInfoItem& i) { return same(i.fullFontName(), fullName); }) != nullptr;
}

bool CFontInfoImp::GetCharSet(const std::u16string& fullName, std::int32_t* charSet) const
{
    const CFontInfoItem* item = find([&](const CFontInfoItem& i) { return same(i.fullFontName(), fullName); });
    if (!item || !charSet)
        return false;
    *charSet = item->charSet();
    return true;
}

bool CFontInfoImp::FontInfoFromTypeFaceName(const std::u16string& typeface, CFontInfoItem** item)
{
    CFontInfoItem* found =
        find([&](const CFontInfoItem& i) { return same(i.typeface_NA(), typeface) || same(i.typeface_EN(), typeface); },
             false);
    if (!found || !item)
        return false;
    *item = found;
    return true;
}

bool CFontInfoImp::FontInfoFromFullFontName(const std::u16string& fullName, CFontInfoItem** item)
{
    CFontInfoItem* found = fullName.empty()
                               ? nullptr
                               : find([&](const CFontInfoItem& i) { return same(i.fullFontName(), fullName); }, false);
    if (!found || !item)
        return false;
    *item = found;
    return true;
}

bool CFontInfoImp::GetFontInfoItem(const std::u16string& typeface, const std::u16string& style,
                                   CFontInfoItem& item) const
{
    const CFontInfoItem* found =
        find([&](const CFontInfoItem& i) { return same(i.typeface_NA(), typeface) && same(i.style_NA(), style); });
    if (!found)
        return false;
    item = *found;
    return true;
}

std::u16string CFontInfoImp::GetStyleName(const std::u16string& typeface, bool bold, bool italic, bool native) const
{
    const CFontInfoItem* found = find(faceTest(typeface, bold, italic));
    return found ? (native ? found->style_NA() : found->style_EN()) : std::u16string();
}

std::u16string CFontInfoImp::GetFontFile(const std::u16string& typeface, const std::u16string& style) const
{
    CFontInfoItem item;
    return GetFontInfoItem(typeface, style, item) ? item.fontFile() : std::u16string();
}

std::u16string CFontInfoImp::GetFontDescription(const std::u16string& typeface, const std::u16string& style) const
{
    CFontInfoItem item;
    if (!GetFontInfoItem(typeface, style, item))
        return {};
    char numbers[32];
    std::snprintf(numbers, sizeof numbers, "|b%1ui%1uc%03up%03u>", item.isBold() ? 1u : 0u, item.italic() ? 1u : 0u,
                  static_cast<unsigned>(item.charSet()), static_cast<unsigned>(item.pitchAndFamily()));
    return item.fontFile() + u"<" + item.typeface_EN() + kodb::platform::utf16FromUtf8(numbers);
}

void CFontInfoImp::GetAllStyleForAFont(const std::u16string& typeface, CFontInfoStringList& list) const
{
    const std::lock_guard lock(mOrderLock);
    for (const auto& item : mItems)
        if (same(item->typeface_NA(), typeface))
            list.Append(item->style_NA());
}

void CFontInfoImp::GetFontList(CFontInfoStringList& list) const
{
    for (const auto& [english, native] : mEnglishToNative)
        list.Append(native);
}

std::u16string CFontInfoImp::TypefaceEnglishToNative(const std::u16string& name) const
{
    if (mIsEnglish)
        return name;
    for (const auto& [english, native] : mEnglishToNative)
        if (english == name)
            return native;
    return name;
}

std::u16string CFontInfoImp::TypefaceNativeToEnglish(const std::u16string& name) const
{
    if (mIsEnglish)
        return name;
    for (const auto& [english, native] : mEnglishToNative)
        if (native == name)
            return english;
    return name;
}

bool CFontInfoImp::IsTtfForShxOrProxyTtf(const std::u16string& name) const
{
    if (mShxMapFonts.empty() && mProxyFonts.empty())
        return false;
    const std::u16string key = lower(name);
    return mShxMapFonts.count(key) != 0 || mProxyFonts.count(key) != 0;
}

void CFontInfoImp::GetTTFsForShxAndProxyFonts(CFontInfoStringList& list) const
{
    for (const std::u16string& name : mShxMapFonts)
        list.Append(name);
    for (const std::u16string& name : mProxyFonts)
        list.Append(name);
}

namespace {

/// Reads big-endian numbers at absolute positions of a font file; any read past its end fails.
class BigEndianReader
{
public:
    explicit BigEndianReader(kodb::platform::File& file) : mFile(file) {}
    bool bytes(std::uint64_t at, void* out, std::size_t size)
    {
        std::size_t got = 0;
        return mFile.readAt(at, out, size, got) == kodb::platform::SystemError::success && got == size;
    }
    bool u16(std::uint64_t at, std::uint32_t& value)
    {
        std::uint8_t b[2];
        if (!bytes(at, b, 2))
            return false;
        value = (b[0] << 8) | b[1];
        return true;
    }
    bool u32(std::uint64_t at, std::uint32_t& value)
    {
        std::uint8_t b[4];
        if (!bytes(at, b, 4))
            return false;
        value = (static_cast<std::uint32_t>(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
        return true;
    }

private:
    kodb::platform::File& mFile;
};

constexpr std::uint32_t kNameTag = 0x6E616D65; // "name"

} // namespace

bool CFontInfoImp::GetTypeFaceFromTTFOrTTC(kodb::platform::File& file, std::int32_t index, std::uint32_t languageId,
                                           std::u16string& name)
{
    if (!file.isOpen() || index < 0)
        return false;
    BigEndianReader in(file);
    std::uint32_t header = 0;
    if (index > 0 && !in.u32(8 + 4ull * static_cast<std::uint32_t>(index), header))
        return false;
    std::uint32_t tables = 0;
    if (!in.u16(header + 4ull, tables) || tables == 0)
        return false;
    std::uint32_t nameTable = 0;
    bool found = false;
    for (std::uint32_t k = 0; k < tables && !found; ++k) {
        std::uint32_t tag = 0;
        const std::uint64_t record = header + 12ull + 16ull * k;
        if (!in.u32(record, tag))
            return false;
        if (tag == kNameTag)
            found = in.u32(record + 8, nameTable);
    }
    std::uint32_t count = 0, storage = 0;
    if (!found || !in.u16(nameTable + 2ull, count) || !in.u16(nameTable + 4ull, storage) || count == 0)
        return false;
    for (std::uint32_t r = 0; r < count; ++r) {
        const std::uint64_t record = nameTable + 6ull + 12ull * r;
        std::uint32_t platform = 0, encoding = 0, language = 0, nameId = 0, length = 0, offset = 0;
        if (!in.u16(record, platform) || !in.u16(record + 2, encoding) || !in.u16(record + 4, language) ||
            !in.u16(record + 6, nameId) || !in.u16(record + 8, length) || !in.u16(record + 10, offset))
            return false;
        if (platform != 3 || (encoding != 1 && encoding != 4) || language != languageId || nameId != 1)
            continue;
        std::vector<std::uint8_t> raw(length);
        if (!in.bytes(nameTable + static_cast<std::uint64_t>(storage) + offset, raw.data(), raw.size()))
            return false;
        name.clear();
        if (encoding == 1) {
            for (std::size_t i = 0; i + 1 < raw.size(); i += 2)
                name.push_back(static_cast<char16_t>((raw[i] << 8) | raw[i + 1]));
        } else {
            const kodb::CodePageTable* table = kodb::codePageTable(kodb::systemCodePage());
            for (std::size_t i = 0; i < raw.size(); ++i) {
                if (table && table->isLeadByte(raw[i]) && i + 1 < raw.size()) {
                    name.push_back(table->decode(raw[i], raw[i + 1]));
                    ++i;
                } else {
                    name.push_back(table ? table->decode(raw[i]) : raw[i]);
                }
            }
        }
        return true;
    }
    return false;
}

// The library's one locale is English, so the name given is the English name already and no file is read.
bool CFontInfoImp::GetTypeFaceInEnglish(const std::u16string& file, std::u16string& name)
{
    (void)file;
    (void)name;
    return true;
}

bool CFontInfoImp::FullFontNameToFile(const std::u16string& fullName, std::u16string& file)
{
    if (!kodb::fontconfigReady())
        return false;
    std::u16string wanted = fullName;
    if (!wanted.empty() && wanted[0] == u'@')
        wanted.erase(0, 1);
    // The system's lists go again also when a failed allocation ends the search.
    const std::unique_ptr<FcPattern, void (*)(FcPattern*)> pattern(FcPatternCreate(), FcPatternDestroy);
    const std::unique_ptr<FcObjectSet, void (*)(FcObjectSet*)> objects(FcObjectSetBuild(FC_FILE, FC_FULLNAME, nullptr),
                                                                       FcObjectSetDestroy);
    const std::unique_ptr<FcFontSet, void (*)(FcFontSet*)> fonts(
        pattern && objects ? FcFontList(nullptr, pattern.get(), objects.get()) : nullptr, FcFontSetDestroy);
    bool found = false;
    for (int i = 0; fonts && !found && i < fonts->nfont; ++i) {
        FcChar8* full = nullptr;
        FcChar8* path = nullptr;
        for (int n = 0; !found && FcPatternGetString(fonts->fonts[i], FC_FULLNAME, n, &full) == FcResultMatch; ++n)
            if (same(utf16(full), wanted) && FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &path) == FcResultMatch) {
                file = utf16(path);
                found = true;
            }
    }
    return found;
}

bool CFontInfoImp::InsertDefaultFontPath(std::u16string& path)
{
    if (path.empty())
        return false;
    if (path[0] == u'/' || path[0] == u'\\' || (path.size() > 1 && path[1] == u':'))
        return true;
    if (!kodb::fontconfigReady())
        return true;
    // The first folder of the system's font configuration is the fonts folder.
    FcStrList* dirs = FcConfigGetFontDirs(nullptr);
    const FcChar8* dir = dirs ? FcStrListNext(dirs) : nullptr;
    if (dir)
        path = utf16(dir) + u"/" + path;
    if (dirs)
        FcStrListDone(dirs);
    return true;
}

CFontInfoStringListImp::CFontInfoStringListImp(const CFontInfoStringListImp& other)
    : texts(other.texts), cursor(texts.end())
{
    if (other.cursor != other.texts.end())
        cursor = texts.find(*other.cursor);
}

CFontInfoStringListImp& CFontInfoStringListImp::operator=(const CFontInfoStringListImp& other)
{
    if (this != &other) {
        texts = other.texts;
        cursor = other.cursor == other.texts.end() ? texts.end() : texts.find(*other.cursor);
    }
    return *this;
}

CFontInfoStringList::CFontInfoStringList() : mImp(std::make_unique<CFontInfoStringListImp>()) {}
CFontInfoStringList::~CFontInfoStringList() = default;
CFontInfoStringList::CFontInfoStringList(const CFontInfoStringList& other)
    : mImp(std::make_unique<CFontInfoStringListImp>(*other.mImp))
{}

CFontInfoStringList& CFontInfoStringList::operator=(const CFontInfoStringList& other)
{
    *mImp = *other.mImp;
    return *this;
}

void CFontInfoStringList::Append(const std::u16string& text)
{
    mImp->texts.insert(text);
}

bool CFontInfoStringList::Find(const std::u16string& text) const
{
    return mImp->texts.count(text) != 0;
}

bool CFontInfoStringList::IsEmpty() const
{
    return mImp->texts.empty();
}

void CFontInfoStringList::Rewind()
{
    mImp->cursor = mImp->texts.begin();
}

bool CFontInfoStringList::IsDone() const
{
    return mImp->cursor == mImp->texts.end();
}

std::u16string CFontInfoStringList::GetNext()
{
    return mImp->cursor == mImp->texts.end() ? std::u16string() : *mImp->cursor++;
}

CFontInfo::CFontInfo() : mImp(std::make_unique<CFontInfoImp>()) {}
CFontInfo::~CFontInfo() = default;

bool CFontInfo::FileToFontName(const std::u16string& file, std::u16string& typeface, bool& bold, bool& italic)
{
    return mImp->FileToFontName(file, typeface, bold, italic);
}

bool CFontInfo::FileToFontName(const std::u16string& file, std::u16string& typeface, bool& bold, bool& italic,
                               std::int32_t& charSet, std::int32_t& pitchAndFamily)
{
    return mImp->FileToFontName(file, typeface, bold, italic, charSet, pitchAndFamily);
}

bool CFontInfo::FileToFontName(const char16_t* file, char16_t* typeface, std::size_t typefaceSize, std::int32_t& bold,
                               std::int32_t& italic, std::int32_t& charSet, std::int32_t& pitchAndFamily)
{
    return mImp->FileToFontName(file, typeface, typefaceSize, bold, italic, charSet, pitchAndFamily);
}

bool CFontInfo::FontNameToFile(const std::u16string& typeface, bool bold, bool italic, std::u16string& file)
{
    return mImp->FontNameToFile(typeface, bold, italic, file);
}

bool CFontInfo::FontNameToFileTTC(const std::u16string& typeface, bool bold, bool italic, std::u16string& file)
{
    return mImp->FontNameToFileTTC(typeface, bold, italic, file);
}

std::u16string CFontInfo::GetFontFile(const std::u16string& typeface, const std::u16string& style) const
{
    return mImp->GetFontFile(typeface, style);
}

std::u16string CFontInfo::TypefaceNativeToEnglish(const std::u16string& name) const
{
    return mImp->TypefaceNativeToEnglish(name);
}

void CFontInfo::GetAllStyleForAFont(const std::u16string& typeface, CFontInfoStringList& list) const
{
    mImp->GetAllStyleForAFont(typeface, list);
}

bool CFontInfo::FullNameToFontName(const std::u16string& fullName, std::u16string& typeface,
                                   std::u16string& style) const
{
    return mImp->FullNameToFontName(fullName, typeface, style);
}

bool CFontInfo::FullNameToFontName(const std::u16string& fullName, std::u16string& typeface, bool& bold, bool& italic,
                                   std::int32_t& charSet, std::int32_t& pitchAndFamily) const
{
    return mImp->FullNameToFontName(fullName, typeface, bold, italic, charSet, pitchAndFamily);
}

bool CFontInfo::FullNameToFontName(const std::u16string& fullName, bool& bold, bool& italic,
                                   std::u16string& typeface) const
{
    return mImp->FullNameToFontName(fullName, bold, italic, typeface);
}

bool CFontInfo::GetCharSet(const std::u16string& fullName, std::int32_t* charSet) const
{
    return mImp->GetCharSet(fullName, charSet);
}

std::u16string CFontInfo::GetStyleName(const std::u16string& typeface, bool bold, bool italic, bool native) const
{
    return mImp->GetStyleName(typeface, bold, italic, native);
}

std::u16string CFontInfo::GetFontDescription(const std::u16string& typeface, const std::u16string& style) const
{
    return mImp->GetFontDescription(typeface, style);
}

void CFontInfo::GetFontList(CFontInfoStringList& list) const
{
    mImp->GetFontList(list);
}

bool CFontInfo::IsEnglishLCID() const
{
    return mImp->IsEnglishLCID();
}

bool CFontInfo::IsTtfForShxOrProxyTtf(const std::u16string& name) const
{
    return mImp->IsTtfForShxOrProxyTtf(name);
}

void CFontInfo::GetTTFsForShxAndProxyFonts(CFontInfoStringList& list) const
{
    mImp->GetTTFsForShxAndProxyFonts(list);
}

bool CFontInfo::GetTypeFaceFromTTFOrTTC(kodb::platform::File& file, std::int32_t index, std::uint32_t languageId,
                                        std::u16string& name)
{
    return CFontInfoImp::GetTypeFaceFromTTFOrTTC(file, index, languageId, name);
}

bool CFontInfo::GetTypeFaceInEnglish(const std::u16string& file, std::u16string& name)
{
    return CFontInfoImp::GetTypeFaceInEnglish(file, name);
}

bool CFontInfo::FullFontNameToFile(const std::u16string& fullName, std::u16string& file)
{
    return CFontInfoImp::FullFontNameToFile(fullName, file);
}

bool CFontInfo::InsertDefaultFontPath(std::u16string& path)
{
    return CFontInfoImp::InsertDefaultFontPath(path);
}

// Thread rule: built once under its once flag and shared by every thread after: its items do not change, and the
// searches that reorder them hold its order lock.
CFontInfo& koFontInfo()
{
    static CFontInfo catalogue;
    static std::once_flag built;
    std::call_once(built, [] { catalogue.mImp->Init(); });
    return catalogue;
}

std::int32_t ValidateFontName(const char16_t* name)
{
    if (!name)
        return 0;
    CFontInfoImp& catalogue = koFontInfo().imp();
    if (catalogue.IsInstalledByFullName(name))
        return 1;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    char16_t found[1024] = {};
    if (host && kodb::findHostFile(*host, found, 1024, name, nullptr, kOutlineFontHint) == Tarn::eOk)
        return 1;
    std::u16string typeface;
    bool bold = false, italic = false;
    return catalogue.FileToFontName(name, typeface, bold, italic) ? 1 : 0;
}

namespace kodb {

const std::u16string& machineSansSerifFamily()
{
    // Thread rule: asked once, on the first thread that needs it; read only after.
    static const std::u16string family = [] {
        std::u16string found;
        // The patterns go again also when a failed allocation ends the look-up.
        const std::unique_ptr<FcPattern, void (*)(FcPattern*)> pattern(
            FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:outline=true")), FcPatternDestroy);
        if (!pattern)
            return found;
        FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
        FcDefaultSubstitute(pattern.get());
        FcResult result = FcResultNoMatch;
        const std::unique_ptr<FcPattern, void (*)(FcPattern*)> match(FcFontMatch(nullptr, pattern.get(), &result),
                                                                     FcPatternDestroy);
        if (match) {
            FcChar8* name = nullptr;
            FcBool outline = FcFalse;
            if (FcPatternGetString(match.get(), FC_FAMILY, 0, &name) == FcResultMatch &&
                FcPatternGetBool(match.get(), FC_OUTLINE, 0, &outline) == FcResultMatch && outline)
                found = utf16(name);
        }
        return found;
    }();
    return family;
}

} // namespace kodb
