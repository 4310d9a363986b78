/*
 * Searches the editor's text, and replaces the selection with plain text that takes over the looks
 * of what it replaces. A search folds the pattern once with NormalizeStringForFind, then folds
 * each stretch between breaks by the same options and hands both to FindString. Folding the text
 * swaps one character for one, so an offset in the folded copy is also an offset in the editor's
 * characters and attributes; a folding that changed the length would make find_text report a wrong
 * range. Replacing works on the current selection, so a found range has to be made the selection
 * first.
 */
#include "text/editor/editor_find.h"

#include "text/editor/char_classes.h"
#include "text/editor/in_place/in_place_editor_imp.h"
#include "text/editor/layout/text_layout_imp.h"
#include "text/editor/mtext_reader.h"

#include <kodb/foundation/strings/code_page.h>
#include <kodb/foundation/strings/wildcard.h>
#include <kodb/platform/text/code_page_table.h>
#include <kodb/text/editor/in_place_editor.h>

#include <unicode/uchar.h>
#include <unicode/unorm2.h>

#include <algorithm>
#include <unordered_map>

namespace kodb::text {

namespace {

// The base letter of a character that decomposes into a letter and one mark.
char16_t baseLetter(char16_t c)
{
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
    if (U_FAILURE(status))
        return c;
    UChar parts[8];
    // The raw form undoes a single step of decomposition: U+00E9 gives e and U+0301, so n is 2 and
    // e is returned. A character without a decomposition gives a negative n and stays as it is.
    const std::int32_t n = unorm2_getRawDecomposition(nfd, c, parts, 8, &status);
    return U_SUCCESS(status) && n == 2 ? static_cast<char16_t>(parts[0]) : c;
}

/// The one character that a compatibility form of the given decomposition type stands for, or 0.
char16_t compatibilityBase(char16_t c, std::int32_t type)
{
    // The type is tested first because NFKD also takes apart ligatures, superscripts and other
    // forms that have nothing to do with width.
    if (u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE) != type)
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfkd = unorm2_getNFKDInstance(&status);
    if (U_FAILURE(status))
        return 0;
    UChar parts[4];
    const std::int32_t n = unorm2_getRawDecomposition(nfkd, c, parts, 4, &status);
    return U_SUCCESS(status) && n == 1 ? static_cast<char16_t>(parts[0]) : 0;
}

/// Full-width forms become half-width: the wide forms (Latin, digits, signs) take the character they widen, and
/// a character that has a narrow form (katakana, Hangul letters, ideographic punctuation) takes that form.
/// Characters whose half-width form is two characters (voiced katakana) stay, so that positions keep.
char16_t halfWidth(char16_t c)
{
    if (c == 0x3000)
        return u' ';
    if (const char16_t base = compatibilityBase(c, U_DT_WIDE); base != 0)
        return base;
    // ICU leads from the narrow form to the full one, so the table for the other direction is
    // built here, once, on the first call that gets this far. U+FF71 decomposes to U+30A2, so the
    // entry turns U+30A2 into U+FF71.
    static const std::unordered_map<char16_t, char16_t> narrow = [] {
        std::unordered_map<char16_t, char16_t> m;
        for (char16_t h = 0xFF61; h <= 0xFFEE; ++h)
            if (const char16_t full = compatibilityBase(h, U_DT_NARROW); full != 0)
                m.emplace(full, h);
        return m;
    }();
    const auto found = narrow.find(c);
    return found != narrow.end() ? found->second : c;
}

} // namespace

std::u16string NormalizeStringForFind(std::u16string_view s, std::uint32_t options, bool is_pattern)
{
    // A pattern taken as it is also gets no stars below, even with kFindWildcards.
    if ((is_pattern && (options & kFindPatternAsIs)) || (!is_pattern && (options & kFindTextAsIs)))
        return std::u16string(s);
    std::u16string out;
    out.reserve(s.size() + 3);
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The codes are replaced in the pattern alone, and before the folding, so that the symbol
        // is folded like the same symbol in the text. Where SymbolFromChar gives 0 the percent
        // signs stay as typed.
        if (is_pattern && s[i] == u'%' && i + 2 < s.size() && s[i + 1] == u'%') {
            if (const char16_t symbol = chars::SymbolFromChar(s[i + 2]); symbol != 0) {
                out += symbol;
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    const std::uint16_t language = KoCodePage::CodePageToLanguage(kodb::systemCodePage());
    for (char16_t& c : out) {
        if (options & kFindIgnoreDiacritics)
            c = baseLetter(c);
        if (!(options & kFindMatchCase))
            c = chars::LowerCaseChar(language, c);
        if (options & kFindWidthInsensitive)
            c = halfWidth(c);
    }
    // The stars let the pattern match anywhere in the text: ab becomes *ab*. A leading ~ has to
    // stay the first character, so ~ab becomes ~*ab*.
    if (is_pattern && (options & kFindWildcards)) {
        if (!out.empty() && out.front() == u'~')
            out = u"~*" + out.substr(1) + u"*";
        else
            out = u"*" + out + u"*";
    }
    return out;
}

// Both first and last lie inside the match: a literal pattern of 3 characters found at 2 gives 2
// and 4. An empty pattern is refused, since it would have no last character.
bool FindString(std::u16string_view text, std::u16string_view pattern, std::uint32_t options, std::int32_t& first,
                std::int32_t& last)
{
    if (pattern.empty())
        return false;
    if (options & kFindWildcards) {
        // The copies give wcmatch null-terminated strings, which a view does not promise.
        const std::u16string t(text), p(pattern);
        return wcmatch(t.c_str(), p.c_str(), &first, &last, !(options & kFindMatchCase), true);
    }
    const std::size_t at = text.find(pattern);
    if (at == std::u16string_view::npos)
        return false;
    first = static_cast<std::int32_t>(at);
    last = static_cast<std::int32_t>(at + pattern.size()) - 1;
    return true;
}

// This is a test for a prefix: the text may go on after s, and an empty s matches whatever the
// text is. A text shorter than s gives false.
bool strings_equal(std::u16string_view text, std::u16string_view s)
{
    return text.substr(0, s.size()) == s;
}

bool strings_equal(std::string_view text, std::u16string_view s)
{
    if (text.size() < s.size())
        return false;
    // The byte is compared as unsigned, since a signed char holding 0xE9 would widen to a negative
    // number and never equal U+00E9.
    for (std::size_t i = 0; i < s.size(); ++i)
        if (static_cast<unsigned char>(text[i]) != s[i])
            return false;
    return true;
}

// A non-empty range limits the search; an empty one is the place from which the search goes to the
// end of the text. On success the range becomes the match, with its end exclusive, so a caller
// that goes on within the same limits has to keep them itself. On failure it is left as it was.
bool InPlaceEditor::find_text(std::u16string_view pattern, std::uint32_t options, TextEditorSelection& range)
{
    if (pattern.empty())
        return false;
    const std::u16string wanted = NormalizeStringForFind(pattern, options, true);
    using Attr = TextEditorCharAttributes;
    const std::int32_t length = text_length();
    const std::int32_t limit = range.is_empty() ? length : std::min(range.high(), length);
    // Each turn takes one stretch without a break, so a match cannot reach across a break.
    for (std::int32_t from = std::max(0, range.low()); from < limit;) {
        std::int32_t end = from;
        while (end < limit && !marks::isBreak(mImp->chars[static_cast<std::size_t>(end)]))
            ++end;
        const std::u16string text =
            NormalizeStringForFind(std::u16string_view(mImp->chars)
                                       .substr(static_cast<std::size_t>(from), static_cast<std::size_t>(end - from)),
                                   options, false);
        for (std::int32_t at = 0; at < static_cast<std::int32_t>(text.size());) {
            std::int32_t first = 0, last = 0;
            if (!FindString(std::u16string_view(text).substr(static_cast<std::size_t>(at)), wanted, options, first,
                            last))
                break;
            // FindString counts from the substring it was given. With from 10, at 3 and a match at
            // 2, first becomes 15 and the next try starts at 6, one character after the start of
            // this match, so that a rejected match does not hide one that overlaps it.
            first += at + from;
            last += at + from;
            at = first - from + 1;
            bool special = false;
            // One character of a field, stack, custom run or placeholder is enough to reject the
            // match.
            for (std::int32_t i = first; i <= last && !special; ++i) {
                const Attr& a = mImp->attributes[static_cast<std::size_t>(i)];
                special = a.fieldIndex != 0 || a.stackIndex != 0 || a.customIndex != 0 ||
                          (a.flags & Attr::kPlaceholderKind) != 0;
            }
            if (special)
                continue;
            // This select_word leaves its result in the editor's own selection, which is therefore
            // kept and put back before the answer is used. Spaces at the end of the word are taken
            // off first: a word selected as 4 to 9 with one space ends at 8, and fits a match from
            // 4 to 7.
            if (options & kFindWholeWord) {
                const TextEditorSelection kept = mImp->selection;
                const bool word = select_word(first);
                std::int32_t wordEnd = mImp->selection.high();
                while (wordEnd > first && chars::IsWhiteSpaceChar(mImp->chars[static_cast<std::size_t>(wordEnd - 1)]))
                    --wordEnd;
                const bool whole = word && mImp->selection.low() == first && wordEnd == last + 1;
                mImp->selection = kept;
                if (!whole)
                    continue;
            }
            range = {first, last + 1};
            return true;
        }
        from = end + 1;
    }
    return false;
}

// Without as_command, the highlights and the undo step are left to the caller.
void InPlaceEditor::replace_string(std::u16string_view text, bool as_command)
{
    using Attr = TextEditorCharAttributes;
    if (as_command) {
        remove_highlights();
        prepare_undo(UndoKind::kTyping, true);
    }
    // An empty selection is a caret: inside a field or a custom run it goes after the run, as for typed text.
    if (mImp->selection.is_empty())
        (void)delete_selection(false);
    // The looks of the selection, each with the number of characters it covers.
    std::vector<std::pair<std::int32_t, Attr>> runs;
    // The looks are collected before the call of replace, after which the old characters are gone.
    for (std::int32_t i = mImp->selection.low(); i < mImp->selection.high(); ++i) {
        const Attr& a = mImp->attributes[static_cast<std::size_t>(i)];
        if (runs.empty() || !runs.back().second.same_same(a))
            runs.emplace_back(0, a);
        ++runs.back().first;
    }
    const std::int32_t at = mImp->selection.low();
    const std::int32_t to = mImp->selection.high();
    // A scratch editor reads the text so that each character gets its language. Its lines are then
    // joined into one string, and its commands spread out to one set of attributes per character.
    TextEditor scratch{TextEditor::Support{}};
    scratch.setInitialCharAttributes(mImp->cursorAttributes);
    read_plain_text(scratch, text);
    std::u16string chars;
    std::vector<Attr> attributes;
    for (const TextEditorLine& line : scratch.lines()) {
        chars.append(line.chars, 0, static_cast<std::size_t>(line.length()));
        for (const TextEditorCharCommand& command : line.commands)
            attributes.insert(attributes.end(), static_cast<std::size_t>(command.count), command.attributes);
    }
    // The loop below and replace pair attributes with characters by index, so both must have the
    // same length.
    attributes.resize(chars.size(), mImp->cursorAttributes);
    // Each run's looks go over as many new characters as it covered; a new character keeps the language that
    // reading gave it, so that text of another script is not marked with the language of what it replaces.
    std::size_t run = 0;
    // Runs of 2 and 1 characters replaced by 5 new ones give the first look to 2 characters and
    // the second to 3. After the last run the count goes below 0 and that run simply goes on. A
    // shorter text leaves the later runs unused.
    std::int32_t left = runs.empty() ? 0 : runs.front().first;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (left == 0 && run + 1 < runs.size())
            left = runs[++run].first;
        Attr a = mImp->cursorAttributes;
        if (!runs.empty()) {
            a = runs[run].second;
            a.clear_special(Attr::kSpecial);
            a.overrideMask = Attr::kDisplay & ~Attr::kLanguage;
        }
        a.language = attributes[i].language;
        attributes[i] = a;
        --left;
    }
    replace(at, to, chars, attributes);
    // The text may have been cut to its limit: the caret goes after what is left of the new text.
    const auto end = std::min(at + static_cast<std::int32_t>(chars.size()), text_length());
    mImp->selection = {end, end};
    cleanup_components(3);
    if (as_command)
        draw_highlights();
}

} // namespace kodb::text
