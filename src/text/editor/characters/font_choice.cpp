#include <kodb/text/editor/text_editor.h>

#include <kodb/foundation/strings/code_page.h>

#include <bitset>
#include <vector>

namespace kodb::text {

namespace {

/// The fonts of the runs around a place, nearest first: the place's own line outwards from the run in effect,
/// then the lines before it (each from its last run), then the lines after it (each from its first run).
std::vector<std::uint16_t> nearbyFonts(const std::vector<TextEditorLine>& lines, FontSearchPlace place)
{
    std::vector<std::uint16_t> fonts;
    if (lines.empty())
        return fonts;
    const auto count = static_cast<std::int32_t>(lines.size());
    std::int32_t line = place.line < 0 || place.line >= count ? count - 1 : place.line;
    const std::vector<TextEditorCharCommand>& own = lines[static_cast<std::size_t>(line)].commands;
    const std::int32_t index = place.line < 0 ? lines[static_cast<std::size_t>(line)].length() : place.index;
    // The run in effect at the index: the one that holds it, or the last one before a place at the end.
    std::int32_t current = 0;
    for (std::int32_t start = 0; current < static_cast<std::int32_t>(own.size()); ++current) {
        start += own[static_cast<std::size_t>(current)].count;
        if (start > index)
            break;
    }
    if (current >= static_cast<std::int32_t>(own.size()))
        current = static_cast<std::int32_t>(own.size()) - 1;
    for (std::int32_t k = current; k >= 0; --k)
        fonts.push_back(own[static_cast<std::size_t>(k)].attributes.fontIndex);
    for (std::int32_t k = current + 1; k < static_cast<std::int32_t>(own.size()); ++k)
        fonts.push_back(own[static_cast<std::size_t>(k)].attributes.fontIndex);
    for (std::int32_t l = line - 1; l >= 0; --l) {
        const std::vector<TextEditorCharCommand>& commands = lines[static_cast<std::size_t>(l)].commands;
        for (auto it = commands.rbegin(); it != commands.rend(); ++it)
            fonts.push_back(it->attributes.fontIndex);
    }
    for (std::int32_t l = line + 1; l < count; ++l)
        for (const TextEditorCharCommand& command : lines[static_cast<std::size_t>(l)].commands)
            fonts.push_back(command.attributes.fontIndex);
    return fonts;
}

} // namespace

std::int32_t TextEditor::active_font_index_supporting_character(const TextEditorCharAttributes& a, char16_t c,
                                                                FontSearchPlace place) const
{
    TextEditorCharAttributes candidate = a;
    // Runs of one font give one answer: each font is asked once, at its nearest run.
    std::bitset<65536> asked;
    for (const std::uint16_t font : nearbyFonts(mLines, place)) {
        if (asked.test(font))
            continue;
        asked.set(font);
        candidate.fontIndex = font;
        if (font_supports_language_and_character(candidate, a.language, c))
            return font;
    }
    candidate.fontIndex = mInitial.fontIndex;
    return font_supports_language_and_character(candidate, a.language, c) ? mInitial.fontIndex : -1;
}

std::int32_t TextEditor::font_index_from_character(TextEditorCharAttributes& a, char16_t c, FontSearchPlace place) const
{
    if (const std::int32_t nearby = active_font_index_supporting_character(a, c, place); nearby >= 0)
        return nearby;
    const std::int32_t charSet = KoCodePage::LanguageToCharSet(a.language);
    const char16_t* fallback = fallbackTypeface(charSet);
    if (!fallback)
        return 0;
    const std::int32_t own = font_index_from_truetype_name(fallback, false, false, 0, 0);
    TextEditorCharAttributes copy = a;
    copy.fontIndex = static_cast<std::uint16_t>(own);
    if (font_supports_character(copy, c) || !KoCodePage::CharSetIsDoubleByte(charSet))
        return own;
    // A character of another double-byte script: the languages of the other double-byte code pages are tried,
    // the nearby fonts first, then that code page's own fallback face.
    for (std::int32_t page = 5; page >= 1; --page) {
        const std::uint16_t language = KoCodePage::CodePageIndexToLanguage(page);
        const std::int32_t pageSet = KoCodePage::CodePageIndexToCharSet(page);
        if (pageSet == charSet || KoCodePage::LanguageFromUnicode(c, language, language) != language)
            continue;
        copy.language = language;
        if (const std::int32_t nearby = active_font_index_supporting_character(copy, c, place); nearby >= 0)
            return nearby;
        if (const char16_t* other = fallbackTypeface(pageSet)) {
            copy.fontIndex = static_cast<std::uint16_t>(font_index_from_truetype_name(other, false, false, 0, 0));
            if (font_supports_character(copy, c)) {
                a.language = language;
                return copy.fontIndex;
            }
        }
    }
    return own;
}

bool TextEditor::validate_font_for_character(TextEditorCharAttributes& a, char16_t c, FontSearchPlace place) const
{
    if (font_supports_character(a, c))
        return true;
    a.fontIndex = static_cast<std::uint16_t>(font_index_from_truetype_name(m_kszTarnkitSymbolFont, false, false, 0, 0));
    if (font_supports_character(a, c))
        return true;
    a.fontIndex = static_cast<std::uint16_t>(font_index_from_character(a, c, place));
    return font_supports_character(a, c);
}

namespace {

/// A font that shows the character but not the language gives the text the font's own language.
void correctLanguage(const TextEditor& editor, TextEditorCharAttributes& a)
{
    if (!editor.font_supports_language(a, a.language))
        a.language = TextEditor::font_from_index(a.fontIndex).language(0);
}

} // namespace

bool TextEditor::validate_font_and_language_for_character(TextEditorCharAttributes& a, char16_t c,
                                                          FontSearchPlace place) const
{
    if (font_supports_character(a, c)) {
        correctLanguage(*this, a);
        return true;
    }
    a.fontIndex = static_cast<std::uint16_t>(font_index_from_character(a, c, place));
    return font_supports_character(a, c);
}

bool TextEditor::validate_font_and_language_for_tarnkit_symbol(TextEditorCharAttributes& a, char16_t c) const
{
    if (!font_supports_character(a, c))
        a.fontIndex =
            static_cast<std::uint16_t>(font_index_from_truetype_name(m_kszTarnkitSymbolFont, false, false, 0, 0));
    correctLanguage(*this, a);
    return font_supports_character(a, c);
}

} // namespace kodb::text
