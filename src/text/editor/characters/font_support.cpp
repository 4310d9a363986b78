#include "text/editor/char_classes.h"
#include "text/editor/script_service.h"

#include "fonts/font_catalogue.h"
#include "fonts/outline_fonts.h"
#include "fonts/shape_store.h"
#include "fonts/unicode_font.h"

#include <kodb/fonts/text_style.h>
#include <kodb/foundation/strings/code_page.h>
#include <kodb/foundation/strings/text_conversion.h>
#include <kodb/platform/text/code_page_table.h>
#include <kodb/text/editor/text_editor.h>

#include "foundation/strings/ascii_case.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <mutex>
#include <span>
#include <unordered_map>

namespace kodb::text {

namespace {

/// The code-page bit of the font signature that says a face covers a character set.
struct CharSetBit
{
    std::int32_t charSet;
    std::int32_t bit;
};
constexpr CharSetBit kCodePageBits[] = {
    {0, 0},   {238, 1},  {204, 2},  {161, 3},  {162, 4},  {177, 5},  {178, 6},  {186, 7},
    {163, 8}, {222, 16}, {128, 17}, {134, 18}, {129, 19}, {136, 20}, {130, 21},
};
/// The Indic character sets above 255 are told by a Unicode-range bit of the signature instead.
constexpr CharSetBit kUnicodeRangeBits[] = {
    {256, 16}, {257, 17}, {258, 18}, {259, 20}, {260, 21}, {261, 22}, {262, 23}, {263, 15}, {264, 19},
};

/// The faces that show a character set when the text's fonts do not, searched in this order.
struct Fallback
{
    std::int32_t charSet;
    const char16_t* typeface;
};
constexpr Fallback kFallbacks[] = {
    {128, u"MS PGothic"}, {129, u"Gulim"},  {134, u"SimSun"},  {136, u"PMingLiU"}, {222, u"Cordia New"},
    {256, u"Vrinda"},     {257, u"Raavi"},  {258, u"Shruti"},  {259, u"Latha"},    {260, u"Gautami"},
    {261, u"Tunga"},      {263, u"Mangal"}, {262, u"Kartika"}, {264, u"Sendnya"},
};

/// Symbol faces that carry letters and digits as well.
constexpr const char16_t* kAlphanumericSymbolFaces[] = {
    u"Symbol",         u"Symbol MT",       u"MT Symbol",       u"MT Extra",      u"GDT",
    u"AMGDT",          u"AIGDT",           u"AmdtSymbols",     u"Euclid Symbol", u"Euclid Extra",
    u"Euclid Fraktur", u"Euclid Math One", u"Euclid Math Two", u"Math1",         u"Math2",
    u"Math3",          u"Math4",           u"Math5",           u"Lucida Math",   u"Lucida Sans Symbol",
};

constexpr std::uint16_t kDiameterSign = 0x2205;

/// What fonts answered: the fonts are process-wide and never change while the library runs, so their answers
/// are kept. The key is the font index, a language and a character.
struct SupportCache
{
    std::mutex lock;
    std::unordered_map<std::uint64_t, bool> answers;
    std::unordered_map<std::int32_t, std::array<std::uint32_t, 6>> signatures;
};

// Thread rule for this file: the cache of support answers is shared by every thread under its lock; what a thread
// measures to answer, it measures with its own fonts.
SupportCache& supportCache()
{
    static SupportCache cache;
    return cache;
}

std::uint64_t cacheKey(const TextEditorFont& font, std::uint16_t language, char16_t c)
{
    // Entries are compared whole, so the index of an equal entry is its own.
    const auto index = static_cast<std::uint64_t>(TextEditor::fontIndexFromFont(font));
    return (index << 32) | (static_cast<std::uint64_t>(language) << 16) | c;
}

std::uint64_t outlineKey(const TextEditorFont& font, OutlineFontMetrics* metrics = nullptr)
{
    return findTrueTypeFont(font.typeface, false, false, -1, -1, metrics);
}

/// Makes the shape font (and big font) of an entry the shape engine's current fonts; false when the text font (or
/// a stand-in for it) could not be loaded.
bool loadShapeFont(const TextEditorFont& font, const TextEditorCharAttributes& a)
{
    KoGiTextStyle style(font.fileName.c_str(), font.bigFontName.empty() ? nullptr : font.bigFontName.c_str(),
                        a.height > 0.0 ? a.height : 1.0, 1.0, 0.0, 1.0, false, false, false, false, false);
    constexpr std::int32_t kTextFontMissing = 2;
    return (style.loadStyleRec() & kTextFontMissing) == 0;
}

/// Whether the current shape fonts have a character.
bool shapeFontHas(char16_t c, std::uint16_t language)
{
    if (!ufResident() && c < 128)
        return true; // an ordinary shape file has every code of the ASCII range
    return shfindUC(c, language);
}

std::u16string withoutExtension(const std::u16string& name)
{
    if (name.size() >= 4 && kodb::equalsAsciiNoCase(name.substr(name.size() - 4), TextEditorFont::SHX_ext()))
        return name.substr(0, name.size() - 4);
    return name;
}

std::uint16_t systemLanguage()
{
    return KoCodePage::CodePageToLanguage(kodb::systemCodePage());
}

} // namespace

std::u16string TextEditorFont::fontFileNoExt() const
{
    return withoutExtension(fileName);
}

std::u16string TextEditorFont::bigFontFileNoExt() const
{
    return withoutExtension(bigFontName);
}

std::int32_t TextEditorFont::TTF_charset(std::u16string_view typeface)
{
    CFontInfoImp& catalogue = koFontInfo().imp();
    CFontInfoItem* item = nullptr;
    if (catalogue.FontInfoFromTypeFaceName(catalogue.TypefaceEnglishToNative(std::u16string(typeface)), &item) && item)
        return item->charSet();
    return 1;
}

std::int32_t TextEditorFont::charSetFromTTF() const
{
    return charset != 0 ? charset : TTF_charset(typeface);
}

std::int32_t TextEditorFont::charSetForLanguage(std::uint16_t lang) const
{
    const std::int32_t set = KoCodePage::LanguageToCharSet(lang);
    if (set >= 256)
        return 1;
    return isSymbol() ? 2 : set;
}

std::uint16_t TextEditorFont::language(std::uint16_t lang) const
{
    if (lang == 0)
        lang = systemLanguage();
    if (trueType) {
        // A symbol face (set 2) shows the first set's language.
        const std::int32_t own = charSetFromTTF();
        if (own == 2)
            return KoCodePage::CharSetToLanguage(0);
        return own != 1 ? KoCodePage::CharSetToLanguage(own) : lang;
    }
    if ((KoCodePage::LanguageIsDoubleByte(lang) && bigFontName.empty()) || KoCodePage::LanguageIsRtoL(lang))
        return KoCodePage::CharSetToLanguage(0);
    return lang;
}

bool TextEditorFont::alphanum_symbol_TTF() const
{
    if (!isSymbol())
        return false;
    for (const char16_t* face : kAlphanumericSymbolFaces)
        if (kodb::equalsAsciiNoCase(typeface, face))
            return true;
    return false;
}

bool TextEditorFont::supports_character(char16_t c, const TextEditorCharAttributes& a) const
{
    OutlineFontMetrics metrics;
    const std::uint64_t outline = trueType ? outlineKey(*this, &metrics) : 0;
    const char16_t diameter = trueType && metrics.diameterCharacter != 0 ? metrics.diameterCharacter : kDiameterSign;
    c = chars::RemapSymbolChar(c, diameter);
    const std::uint64_t key = cacheKey(*this, trueType ? 0 : a.language, c);
    SupportCache& cache = supportCache();
    {
        std::lock_guard guard(cache.lock);
        if (auto found = cache.answers.find(key); found != cache.answers.end())
            return found->second;
    }
    bool answer = false;
    // A font that cannot be loaded is not known to lack anything: its text keeps it, and with it the font's name.
    if (trueType) {
        answer = outline == 0 || outlineFontHasCharacter(outline, c);
    } else {
        answer = !loadShapeFont(*this, a) || shapeFontHas(c, a.language);
    }
    std::lock_guard guard(cache.lock);
    cache.answers.emplace(key, answer);
    return answer;
}

bool TextEditorFont::supports_language(std::uint16_t lang) const
{
    if (!trueType) {
        const std::int32_t bigFontPage = TextEditor::bigfont_codepage_index(bigFontName);
        if (bigFontPage == 0 || !KoCodePage::LanguageIsDoubleByte(lang))
            return !KoCodePage::LanguageIsRtoL(lang);
        return KoCodePage::LanguageToCodePageIndex(lang) == bigFontPage;
    }
    const std::int32_t set = KoCodePage::LanguageToCharSet(lang);
    if (isSymbol())
        return set == 0;
    const std::int32_t index = TextEditor::fontIndexFromFont(*this);
    SupportCache& cache = supportCache();
    std::array<std::uint32_t, 6> signature{};
    std::unique_lock guard(cache.lock);
    if (auto found = cache.signatures.find(index); found != cache.signatures.end()) {
        signature = found->second;
    } else {
        guard.unlock();
        const std::uint64_t outline = outlineKey(*this);
        if (outline == 0 || !outlineFontSignature(outline, signature))
            return false;
        // A face made for one character set shows it, whatever its signature says.
        const std::int32_t own = charSetFromTTF();
        for (const CharSetBit& entry : kCodePageBits)
            if (own != 1 && own != 2 && entry.charSet == own)
                signature[4 + entry.bit / 32] |= 1u << (entry.bit % 32);
        guard.lock();
        cache.signatures.emplace(index, signature);
    }
    for (const CharSetBit& entry :
         set >= 256 ? std::span<const CharSetBit>(kUnicodeRangeBits) : std::span<const CharSetBit>(kCodePageBits))
        if (entry.charSet == set) {
            const std::size_t word = (set >= 256 ? 0 : 4) + static_cast<std::size_t>(entry.bit / 32);
            return (signature[word] >> (entry.bit % 32)) & 1u;
        }
    return false;
}

char16_t TextEditor::process_double_byte(const TextEditorCharAttributes& a, std::uint16_t code,
                                         std::uint16_t language) const
{
    const std::uint32_t page = KoCodePage::LanguageToCodePage(language);
    const CodePageTable* table = codePageTable(page);
    const auto high = static_cast<std::uint8_t>(code >> 8), low = static_cast<std::uint8_t>(code & 0xFF);
    if (table) {
        const char16_t c = high == 0 ? table->decode(low) : table->decode(high, low);
        if (c != 0)
            return c;
    }
    char16_t userDefined = 0;
    if (high != 0 && KoCodePage::IsLeadByte(page, high) && font_supports_custom_double_byte(a, code) &&
        KoCodePage::UnicodeForUserDefinedDBCS(userDefined, code, page))
        return userDefined;
    return 0;
}

bool TextEditor::font_supports_custom_double_byte(const TextEditorCharAttributes& a, std::uint16_t code) const
{
    const TextEditorFont font = font_from_index(a.fontIndex);
    if (font.trueType || font.bigFontName.empty())
        return false;
    const std::int32_t page = bigfont_codepage_index(font.bigFontName);
    if (page == 0 || page != KoCodePage::LanguageToCodePageIndex(a.language))
        return false;
    return loadShapeFont(font, a) && bfResident() && bigfont_find(code);
}

std::int32_t TextEditor::bigfont_codepage_index(std::u16string_view bigFontFile)
{
    return bigFontCodePageOf(std::u16string(bigFontFile));
}

const char16_t* TextEditor::fallbackTypeface(std::int32_t charSet)
{
    for (const Fallback& row : kFallbacks)
        if (row.charSet == charSet)
            return row.typeface;
    return nullptr;
}

bool TextEditor::fontInstalled(std::int32_t fontIndex)
{
    const TextEditorFont font = font_from_index(fontIndex);
    if (!font.trueType)
        return true;
    // The font matcher answers every name with some face: only the face of the name itself counts.
    const std::uint64_t key = outlineKey(font);
    const OutlineFontRecord* record = key != 0 ? outlineFontRecord(key) : nullptr;
    return record && kodb::equalsAsciiNoCase(record->description.face, font.typeface);
}

bool TextEditor::font_supports_character(const TextEditorCharAttributes& a, char16_t c) const
{
    if (!mSupport.fontSwitch || chars::IsNeutralChar(c) || c == marks::kStack || c == marks::kPlaceholder)
        return true;
    // Every character read or typed is asked about: the answers of each thread are kept by font index, which
    // names one font for as long as the library runs.
    // The first 128 characters of the font and language asked last are kept apart, so that a run of them finds
    // its answers without hashing.
    struct Answers
    {
        std::unordered_map<std::uint64_t, bool> all;
        std::uint64_t leadingFor = ~std::uint64_t{0};
        std::bitset<128> leadingKnown;
        std::bitset<128> leading;
    };
    thread_local Answers answers;
    const std::uint64_t fontAndLanguage =
        (static_cast<std::uint64_t>(a.fontIndex) << 16) | static_cast<std::uint64_t>(a.language);
    const bool leadingCharacter = c < answers.leading.size();
    if (leadingCharacter) {
        if (answers.leadingFor != fontAndLanguage) {
            answers.leadingFor = fontAndLanguage;
            answers.leadingKnown.reset();
        } else if (answers.leadingKnown[c]) {
            return answers.leading[c];
        }
    }
    const std::uint64_t key = (fontAndLanguage << 16) | static_cast<std::uint64_t>(c);
    bool answer = false;
    if (auto found = answers.all.find(key); found != answers.all.end()) {
        answer = found->second;
    } else {
        if (answers.all.size() > 100000)
            answers.all.clear();
        answer = font_from_index(a.fontIndex).supports_character(c, a);
        answers.all.emplace(key, answer);
    }
    if (leadingCharacter) {
        answers.leadingKnown.set(c);
        answers.leading.set(c, answer);
    }
    return answer;
}

bool TextEditor::font_supports_language(const TextEditorCharAttributes& a, std::uint16_t language) const
{
    if (!mSupport.fontSwitch)
        return true;
    // Asked for every character read. A font index names one font for as long as the library runs, so while no
    // fonts are loaded the answer for the last font and language stands for the next character of the run.
    const std::uint32_t key = (static_cast<std::uint32_t>(a.fontIndex) << 16) | language;
    if (!mLoadFonts && mLanguageAnswer.known && mLanguageAnswer.key == key)
        return mLanguageAnswer.supported;
    const TextEditorFont font = font_from_index(a.fontIndex);
    if (!font.trueType && mLoadFonts) {
        // The big font that the engine loaded, not the one the name suggests.
        if (!loadShapeFont(font, a) || !bfResident() || bigFontCodePage() == 0 ||
            !KoCodePage::LanguageIsDoubleByte(language))
            return !KoCodePage::LanguageIsRtoL(language);
        return KoCodePage::LanguageToCodePageIndex(language) == bigFontCodePage();
    }
    const bool supported = font.supports_language(language);
    if (!mLoadFonts)
        mLanguageAnswer = {key, supported, true};
    return supported;
}

bool TextEditor::font_supports_language_and_character(const TextEditorCharAttributes& a, std::uint16_t language,
                                                      char16_t c) const
{
    return font_supports_language(a, language) && font_supports_character(a, c);
}

bool TextEditor::font_bigfont(const TextEditorCharAttributes& a) const
{
    const TextEditorFont font = font_from_index(a.fontIndex);
    if (font.trueType)
        return false;
    if (!mLoadFonts)
        return !font.bigFontName.empty();
    return loadShapeFont(font, a) && bfResident();
}

void TextEditor::calc_bigfont_escapes(std::u16string_view chars, std::span<const TextEditorCharAttributes> attributes,
                                      std::span<std::uint8_t> traits) const
{
    const std::size_t n = std::min({chars.size(), attributes.size(), traits.size()});
    for (std::size_t from = 0; from < n;) {
        std::size_t to = from + 1;
        while (to < n && attributes[to].same_display(attributes[from]))
            ++to;
        const TextEditorCharAttributes& a = attributes[from];
        if (to - from >= 2 && font_bigfont(a) && loadShapeFont(font_from_index(a.fontIndex), a) && bfResident()) {
            // A lead byte of the big font's code page starts a double-byte character, never an escape pair.
            const std::int32_t index = bigFontCodePage();
            const CodePageTable* page =
                index != 0 ? codePageTable(codePageOfEscapeDigit(static_cast<char16_t>(u'0' + index))) : nullptr;
            for (std::size_t i = from; i + 1 < to; ++i) {
                const char16_t c = chars[i];
                // A break ends a line's characters: a lead code before it has nothing to pair with, and the
                // characters after it, in a text of several lines, pair on their own.
                if (marks::isBreak(chars[i]) || marks::isBreak(chars[i + 1]))
                    continue;
                if ((page && page->isLeadByte(static_cast<std::uint8_t>(c & 0xFF))) || !shescp(c))
                    continue;
                traits[i + 1] &= static_cast<std::uint8_t>(~kCharacterStop);
                ++i;
            }
        }
        from = to;
    }
}

std::uint16_t TextEditor::font_bigfont_language(const TextEditorCharAttributes& a) const
{
    const TextEditorFont font = font_from_index(a.fontIndex);
    if (font.trueType)
        return 0;
    std::int32_t page = 0;
    if (!mLoadFonts) {
        if (font.bigFontName.empty())
            return 0;
        page = bigfont_codepage_index(font.bigFontName);
    } else {
        page = loadShapeFont(font, a) && bfResident() ? bigFontCodePage() : 0;
    }
    return page != 0 ? KoCodePage::CodePageIndexToLanguage(page) : 0;
}

} // namespace kodb::text
