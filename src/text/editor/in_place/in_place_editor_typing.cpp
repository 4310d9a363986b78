#include <kodb/text/editor/in_place_editor.h>

#include "text/editor/char_classes.h"
#include "text/editor/in_place/in_place_editor_imp.h"
#include "text/editor/mtext_reader.h"
#include "text/editor/script_service.h"

#include <kodb/foundation/strings/code_page.h>
#include <kodb/foundation/strings/text_conversion.h>
#include <kodb/platform/text/code_page_table.h>

#include <algorithm>
#include <map>
#include <utility>

namespace kodb::text {

namespace {

using Attr = TextEditorCharAttributes;

/// Plain text read in one look, as it goes into a text: a field that the reading found is a field of that text.
void readPlainRun(TextEditor& into, std::u16string_view text, const Attr& look, std::uint32_t flags,
                  std::u16string& chars, std::vector<Attr>& attributes)
{
    TextEditor scratch{TextEditor::Support{}};
    scratch.setInitialCharAttributes(look);
    read_plain_text(scratch, text, flags);
    std::map<std::uint16_t, std::uint16_t> fields;
    for (const TextEditorLine& line : scratch.lines())
        for (std::int32_t i = 0; i < line.length(); ++i) {
            chars += line.chars[static_cast<std::size_t>(i)];
            Attr a = look;
            if (const std::uint16_t field = line.char_attributes(i).fieldIndex; field != 0) {
                std::uint16_t& own = fields[field];
                if (own == 0)
                    own = static_cast<std::uint16_t>(into.field_index_from_field(scratch.field_from_index(field)));
                a.fieldIndex = own;
            }
            attributes.push_back(a);
        }
}

} // namespace

bool InPlaceEditor::delete_selection(bool keepFirst)
{
    // A field or a custom run is a unit: what comes at a caret inside one, which only a host can put there, goes
    // after it, as the keys that move the caret put it at the run's edge. A selection that cuts a field, a custom
    // run or a dimension value takes all of it. Every insertion deletes the selection first.
    if (mImp->selection.is_empty()) {
        const std::int32_t at = mImp->selection.end;
        const Attr* before = at > 0 ? &mImp->attributes[static_cast<std::size_t>(at - 1)] : nullptr;
        const TextEditorSelection run = before && (before->fieldIndex != 0 || before->customIndex != 0)
                                            ? specialRunAt(at - 1)
                                            : TextEditorSelection{at, at};
        if (run.high() > at)
            setCursor(run.high());
        return false;
    }
    mImp->selectMode = 0;
    std::int32_t from = mImp->selection.low(), to = mImp->selection.high();
    const TextEditorSelection head = specialRunAt(from), tail = specialRunAt(to - 1);
    if (!head.is_empty())
        from = head.low();
    if (!tail.is_empty())
        to = std::max(to, tail.high());
    if (!keepFirst)
        takeEndingParagraph(from, to);
    // What is typed in place of the selection looks as its first character did.
    Attr first = mImp->attributes[static_cast<std::size_t>(from)];
    first.clear_special(Attr::kSpecial);
    mImp->selection = {from, from};
    replace(from, to, {}, {});
    mImp->cursorAttributes = first;
    return true;
}

bool InPlaceEditor::new_char(char16_t c)
{
    if (c == u'\r')
        c = marks::kParagraphEnd;
    if (c < 32 && c != u'\t' && c != u'\n')
        return false;
    if (c == u'\n')
        c = marks::kLineFeed;
    // Text that takes no breaks holds a typed one as the space that reading it gives.
    if (marks::isBreak(c) && !mImp->editor.support().multiline)
        c = u' ';
    if (auto_caps() && !marks::isBreak(c))
        c = mImp->shiftDown ? chars::LowerCaseChar(mImp->cursorAttributes.language, c)
                            : chars::UpperCaseChar(mImp->cursorAttributes.language, c);
    if (!chars::valid_char(c,
                           std::u16string_view(mImp->chars).substr(0, static_cast<std::size_t>(mImp->selection.low())),
                           std::u16string_view(mImp->chars).substr(static_cast<std::size_t>(mImp->selection.high()))))
        return false;
    // Tab on whole selected paragraphs of multi-line text moves their list level instead of replacing them.
    const bool multiLine = !mImp->editor.support().singleLine;
    if (c == u'\t' && multiLine && change_selection_numbering_level(false)) {
        draw_highlights();
        return true;
    }
    // Tab at the start of a list item moves its level, a step of its own.
    if (c == u'\t' && multiLine && mImp->selection.is_empty() &&
        mImp->selection.end == find_beginning_of_paragraph(mImp->selection.end) && change_numbering_level(false))
        return true;
    // A full text of several lines takes nothing more, unless it replaces a selection.
    if (multiLine && mImp->selection.is_empty() && text_length() >= TextEditor::text_limit())
        return false;
    remove_highlights();
    begin_typing_display();
    prepare_undo(UndoKind::kTyping, true);
    // Overwriting takes the character after the caret, unless that is the break that ends the line; it is asked
    // where the caret stands once the selection is gone, which moves a caret inside a field to the field's end.
    const bool overwrite = !delete_selection() && mImp->typeover && mImp->selection.end < text_length() &&
                           !marks::isBreak(mImp->chars[static_cast<std::size_t>(mImp->selection.end)]);
    if (overwrite) {
        const std::int32_t next = stepCluster(mImp->selection.end, 1);
        replace(mImp->selection.end, next, {}, {});
    }
    const std::int32_t at = mImp->selection.end;
    if (c == u'\t' && multiLine && at == find_beginning_of_paragraph(at) && change_numbering_level(false)) {
        draw_highlights();
        endTypingDisplay();
        return true;
    }
    // A typed character belongs to no field, stack, symbol or run: the caret may still carry the marks of one that
    // Backspace just took.
    Attr a = mImp->cursorAttributes;
    a.clear_special(Attr::kSpecial);
    // A character takes the language its script is written in, and when the font lacks it a font that has it,
    // one of the text around the caret first.
    if (!marks::isBreak(c)) {
        a.language = KoCodePage::LanguageFromUnicode(c, a.language, a.language);
        static_cast<void>(mImp->editor.validate_font_and_language_for_character(a, c, fontSearchPlace(at)));
    }
    replace(at, at, std::u16string_view(&c, 1), {a});
    mImp->selection = {at + 1, at + 1};
    // The caret goes on in the character's font, and in its own language.
    const std::uint16_t caretLanguage = mImp->cursorAttributes.language;
    mImp->cursorAttributes = a;
    mImp->cursorAttributes.language = caretLanguage;
    mImp->autoError = false;
    // A symbol code of multi-line text, a measurement or break placeholder, a percent escape of single-line text, a
    // typed field code, a fraction that the character ends, or a character code at the caret: the first that
    // applies.
    const bool lineChanged = marks::isBreak(c);
    const bool converted = auto_mtext_symbol() || auto_mtext_dimension() || auto_mtext_dimbreak() ||
                           auto_dtext_escape(lineChanged) || auto_field() || auto_mtext_stack(lineChanged, true);
    if (c == marks::kParagraphEnd)
        auto_number();
    else if (!converted && !auto_mif_or_vud() && c == u' ')
        static_cast<void>(auto_spell());
    cleanup_components(3);
    draw_highlights();
    endTypingDisplay();
    return !mImp->autoError;
}

void InPlaceEditor::endTypingDisplay()
{
    end_typing_display(false);
    refresh_typing_display();
}

std::int32_t InPlaceEditor::wordPass()
{
    bool replaced = false;
    std::vector<std::uint8_t> traits = caretTraits();
    for (std::int32_t p = 0; p < text_length();) {
        const Attr& a = mImp->attributes[static_cast<std::size_t>(p)];
        if (a.fieldIndex != 0) {
            p = specialRunAt(p).high();
            continue;
        }
        // The word runs to its white space, the next word stop, a special run or a break; white space is a run of
        // its own, passed over.
        const bool blank = (traits[static_cast<std::size_t>(p)] & kWhiteSpace) != 0;
        std::int32_t end = p + 1;
        while (end < text_length() && !(traits[static_cast<std::size_t>(end)] & kWordStop) &&
               ((traits[static_cast<std::size_t>(end)] & kWhiteSpace) != 0) == blank &&
               !marks::isBreak(mImp->chars[static_cast<std::size_t>(end)]) &&
               mImp->attributes[static_cast<std::size_t>(end)].same_special(a, Attr::kSpecial))
            end = stepCluster(end, 1);
        const char16_t first = mImp->chars[static_cast<std::size_t>(p)];
        if (blank || marks::isBreak(first) || first >= 0xF8F0 || a.is_special(Attr::kSpecial)) {
            p = end;
            continue;
        }
        std::u16string word = mImp->chars.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(end - p));
        const std::int32_t answer = checkWord(word);
        if (answer == -1)
            return -1;
        if (answer == 1) {
            // The service rewrote the word, perhaps to what it was: either way it counts as replaced.
            replaced = true;
            if (word != mImp->chars.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(end - p))) {
                // The new word takes the looks of the old one in order; the caret and the selection keep their
                // places in the text around it.
                TextEditorHighlightInfo kept;
                save_highlight_info(kept);
                const std::int32_t length = text_length();
                mImp->selection = {p, end};
                replace_string(word, false);
                const std::int32_t delta = text_length() - length;
                adjust_highlight_info({p, end}, kept, delta);
                restore_highlight_info(kept);
                traits = caretTraits();
                // The pass goes on after the new word, which may be empty.
                p = end + delta;
                continue;
            }
        }
        p = std::max(end, p + 1);
    }
    return replaced ? 1 : 0;
}

void InPlaceEditor::create_pending_mif_and_vud()
{
    convertFromEnd([this](TextEditorLocation& start) { return auto_mif_or_vud(&start); });
}

void InPlaceEditor::convertFromEnd(const std::function<bool(TextEditorLocation&)>& convert)
{
    remove_highlights();
    TextEditorSelection kept = mImp->selection;
    const Attr cursorLook = mImp->cursorAttributes;
    // From the end back: a code that ends at a place is converted, in the look of the text there, and the walk
    // goes on before it.
    for (std::int32_t p = text_length(); p > 0;) {
        const std::int32_t length = text_length();
        mImp->selection = {p, p};
        takeCursorAttributes();
        TextEditorLocation start;
        if (!convert(start)) {
            --p;
            continue;
        }
        const std::int32_t from = position(start);
        const std::int32_t now = p - (length - text_length()); // where the code's end stands now
        for (std::int32_t* end : {&kept.start, &kept.end})
            if (*end >= p)
                *end -= length - text_length();
            else if (*end > from)
                *end = std::min(*end, now);
        p = from;
    }
    mImp->selection = {std::clamp(kept.start, 0, text_length()), std::clamp(kept.end, 0, text_length())};
    mImp->cursorAttributes = cursorLook;
    draw_highlights();
}

bool InPlaceEditor::auto_mif_or_vud(TextEditorLocation* location)
{
    if (!mImp->selection.is_empty())
        return false;
    const std::int32_t end = mImp->selection.end;
    auto at = [&](std::int32_t i) { return i >= 0 ? mImp->chars[static_cast<std::size_t>(i)] : char16_t(0); };
    for (std::int32_t i = end - 4; i < end; ++i)
        if (!chars::IsHexDigit(at(i)))
            return false;
    // From the caret backwards: four digits, a code-page digit for the multibyte form, "+", the letter, a backslash.
    std::int32_t p = end - 5;
    const char16_t page = at(p) >= u'1' && at(p) <= u'5' ? at(p) : char16_t(0);
    bool multibyte = false;
    if (page != 0 && at(p - 1) == u'+' && (at(p - 2) == u'M' || at(p - 2) == u'm') && at(p - 3) == u'\\') {
        multibyte = true;
        p -= 3;
    } else if (at(p) == u'+' && (at(p - 1) == u'U' || at(p - 1) == u'u') && at(p - 2) == u'\\') {
        p -= 2;
    } else {
        return false;
    }
    // A field shows its text whole: a code inside one stays as it is.
    for (std::int32_t i = p; i < end; ++i)
        if (mImp->attributes[static_cast<std::size_t>(i)].fieldIndex != 0)
            return false;
    const std::int32_t value = readHex4(mImp->chars.data() + (end - 4));
    Attr a = mImp->cursorAttributes;
    char16_t c = static_cast<char16_t>(value);
    if (multibyte) {
        const std::int32_t index = page - u'0';
        const CodePageTable* table = codePageTable(KoCodePage::CodePageIndexToCodePage(index));
        c = !table ? char16_t(0)
            : value > 0xFF
                ? table->decode(static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF))
                : table->decode(static_cast<std::uint8_t>(value));
        if (c == 0)
            return false;
        a.language = KoCodePage::CodePageIndexToLanguage(index);
    }
    // A conversion of the whole text records no step of its own; it tells where the code started.
    if (location) {
        *location = this->location(p);
    } else {
        prepare_undo(UndoKind::kCharacterCode, false);
        clear_undo_type();
    }
    const std::u16string_view before = std::u16string_view(mImp->chars).substr(0, static_cast<std::size_t>(p));
    const bool valid =
        c > 31 && chars::valid_char(c, before, std::u16string_view(mImp->chars).substr(static_cast<std::size_t>(end)));
    replace(p, end, {}, {});
    mImp->selection = {p, p};
    if (!valid) {
        mImp->autoError = true;
        return true;
    }
    // The character goes in as a symbol would, in the code's look: in a font that shows it (a drawing symbol in
    // the symbol face, marked as one), or not at all, which is reported.
    const Attr caret = mImp->cursorAttributes;
    mImp->cursorAttributes = a;
    insert_symbol(c, false, multibyte ? a.language : std::uint16_t{0});
    mImp->cursorAttributes = caret;
    return true;
}

bool InPlaceEditor::auto_dtext_escape(bool lineChanged, TextEditorLocation* location)
{
    if (!mImp->editor.support().singleLine || !mImp->selection.is_empty())
        return false;
    const std::int32_t end = mImp->selection.end;
    const std::int32_t from = percentEscapeStart(end, location != nullptr);
    PercentEscape escape;
    if (from < 0 || !readPercentEscape(from, end, location != nullptr, escape))
        return false;
    if (location) {
        *location = this->location(from);
    } else {
        remove_highlights();
        prepare_undo(UndoKind::kPercentEscape, false);
        clear_undo_type();
    }
    const std::int32_t last = escape.last;
    const std::int32_t kept = end - last; // the terminator, when one was typed
    if (escape.toggle != 0) {
        replace(from, last, {}, {});
        switchLineFlag(from, escape.toggle == u'u' ? Attr::kUnderlineFlag : Attr::kOverlineFlag);
        mImp->selection = {from + kept, from + kept};
        return true;
    }
    const char16_t result = escape.result;
    mImp->selection = {from, last};
    if (result >= 32 &&
        !chars::valid_char(result, std::u16string_view(mImp->chars).substr(0, static_cast<std::size_t>(from)),
                           std::u16string_view(mImp->chars).substr(static_cast<std::size_t>(last)))) {
        mImp->autoError = true;
        replace(from, last, {}, {});
        mImp->selection = {from + kept, from + kept};
        return true;
    }
    insert_symbol(result, false);
    // The caret goes past the terminator that ended the code. Positions count breaks too, so past a typed break
    // is already the start of the line it began.
    mImp->selection.start = mImp->selection.end = std::min(mImp->selection.end + kept, text_length());
    static_cast<void>(lineChanged);
    return true;
}

char16_t InPlaceEditor::charOrZero(std::int32_t position) const
{
    return position >= 0 && position < text_length() ? mImp->chars[static_cast<std::size_t>(position)] : char16_t(0);
}

std::int32_t InPlaceEditor::paraIndexAt(std::int32_t position) const
{
    return position >= 0 && position < text_length() ? mImp->paras[static_cast<std::size_t>(position)]
                                                     : mImp->editor.lines().back().paraIndex;
}

void InPlaceEditor::takeEndingParagraph(std::int32_t from, std::int32_t to)
{
    const auto first = mImp->chars.begin() + from, last = mImp->chars.begin() + to;
    if (std::none_of(first, last, [](char16_t c) { return marks::isBreak(c); }))
        return;
    const std::int32_t index = paraIndexAt(to);
    for (std::int32_t i = find_beginning_of_paragraph(from); i < from; ++i)
        mImp->paras[static_cast<std::size_t>(i)] = index;
}

bool InPlaceEditor::can_backspace() const
{
    return !mImp->selection.is_empty() || mImp->selection.end > 0 || paraIndexAt(mImp->selection.end) != 0;
}

bool InPlaceEditor::can_delete() const
{
    // At the end of an empty text there is no character to delete, but there are paragraph values to take.
    return !mImp->selection.is_empty() || mImp->selection.end < text_length() ||
           (mImp->chars.empty() && paraIndexAt(0) != 0);
}

std::int32_t InPlaceEditor::percentEscapeStart(std::int32_t end, bool whole) const
{
    // Back from the caret, at most three characters after a "%%" pair; only the character just typed may be a
    // break, and a field shows its text whole.
    std::int32_t count = 1;
    for (; count <= 3; ++count) {
        const char16_t c = charOrZero(end - count);
        if (c == 0 || (marks::isBreak(c) && (count > 1 || whole)))
            return -1;
        if (charOrZero(end - count - 1) == u'%' && charOrZero(end - count - 2) == u'%')
            break;
    }
    if (count > 3)
        return -1;
    const std::int32_t from = end - count - 2;
    for (std::int32_t i = from; i < end; ++i)
        if (mImp->attributes[static_cast<std::size_t>(i)].fieldIndex != 0)
            return -1;
    return from;
}

bool InPlaceEditor::readPercentEscape(std::int32_t from, std::int32_t end, bool whole, PercentEscape& escape) const
{
    const auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    const std::int32_t count = end - from - 2;
    escape.last = end;
    const char16_t first = charOrZero(from + 2);
    if (count == 1 && !isDigit(first)) {
        switch (first) {
        case u'%': escape.result = u'%'; break;
        case u'o':
        case u'O': escape.toggle = u'o'; break;
        case u'u':
        case u'U': escape.toggle = u'u'; break;
        case u'c':
        case u'C': escape.result = marks::kDiameter; break;
        case u'd':
        case u'D': escape.result = marks::kDegree; break;
        case u'p':
        case u'P': escape.result = marks::kPlusMinus; break;
        default: return false;
        }
        return escape.result == 0 || mImp->editor.font_supports_character(mImp->cursorAttributes, escape.result);
    }
    std::int32_t digits = 0;
    while (digits < count && isDigit(charOrZero(from + 2 + digits)))
        ++digits;
    if (whole) {
        // The whole text: one to three digits that end here.
        if (digits != count)
            return false;
    } else if (count == 1 || (digits != 3 && digits != count - 1)) {
        // Typing: three digits, or one or two ended by the character just typed.
        return false;
    }
    escape.last = from + 2 + digits;
    std::int32_t code = 0;
    for (std::int32_t i = from + 2; i < escape.last; ++i)
        code = code * 10 + (charOrZero(i) - u'0');
    escape.result = static_cast<char16_t>(code);
    return code != 0 && mImp->editor.font_supports_character(mImp->cursorAttributes, escape.result);
}

void InPlaceEditor::switchLineFlag(std::int32_t from, std::uint8_t flag)
{
    // The switch turns the line over for what follows it on the line, and for what is typed next.
    mImp->cursorAttributes.setFlag(flag, (mImp->cursorAttributes.flags & flag) == 0);
    std::int32_t stop = from;
    while (stop < text_length() && !marks::isBreak(mImp->chars[static_cast<std::size_t>(stop)]))
        ++stop;
    if (stop == from)
        return;
    std::vector<Attr> looks(mImp->attributes.begin() + from, mImp->attributes.begin() + stop);
    for (Attr& a : looks) {
        a.overrideMask = 0;
        a.setFlag(flag, (a.flags & flag) == 0);
    }
    const std::u16string same =
        mImp->chars.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(stop - from));
    replace(from, stop, same, looks);
}

void InPlaceEditor::create_pending_dtext_escapes()
{
    if (mImp->editor.support().singleLine)
        convertFromEnd([this](TextEditorLocation& start) { return auto_dtext_escape(false, &start); });
}

void InPlaceEditor::insert_string(std::u16string_view text, std::uint16_t language, bool interactive)
{
    // Typed strings in a row are one step of the history.
    if (interactive) {
        remove_highlights();
        prepare_undo(UndoKind::kTyping, true);
    }
    delete_selection();
    const std::int32_t at = mImp->selection.end;
    // Plain text: its line ends become paragraph ends, its other characters are taken as they stand.
    Attr look = mImp->cursorAttributes;
    look.clear_special(Attr::kSpecial);
    if (language != 0)
        look.language = language;
    std::u16string chars;
    std::vector<Attr> attributes;
    readPlainRun(mImp->editor, text, look, TextEditorInputState::kFields | TextEditorInputState::kNoFontFallback, chars,
                 attributes);
    replace(at, at, chars, attributes);
    // The text may have been cut at its limit: the caret goes no further than its end.
    const std::int32_t after = std::min(at + static_cast<std::int32_t>(chars.size()), text_length());
    mImp->selection = {after, after};
    cleanup_components(3);
    if (interactive)
        draw_highlights();
}

void InPlaceEditor::insert_and_adjust(const TextEditorSelection& selection, std::u16string_view text,
                                      TextEditorHighlightInfo& info, std::uint32_t flags)
{
    // What the deletion really took (a field is deleted whole) is what the saved places move by.
    mImp->selection = {std::clamp(selection.low(), 0, text_length()), std::clamp(selection.high(), 0, text_length())};
    const std::int32_t before = text_length();
    delete_selection();
    const std::int32_t at = mImp->selection.end;
    const std::int32_t removed = before - text_length();
    const TextEditorSelection range{at, at + removed};
    std::int32_t inserted = 0;
    if (!text.empty()) {
        Attr look = mImp->cursorAttributes;
        look.clear_special(Attr::kSpecial);
        look.language = KoCodePage::CodePageToLanguage(kodb::systemCodePage());
        std::u16string chars;
        std::vector<Attr> attributes;
        readPlainRun(mImp->editor, text, look, flags, chars, attributes);
        replace(at, at, chars, attributes);
        // The text may have been cut at its limit.
        inserted = std::min(at + static_cast<std::int32_t>(chars.size()), text_length()) - at;
        mImp->selection = {at + inserted, at + inserted};
    }
    adjust_highlight_info(range, info, inserted - removed);
    // Dimension text: an alternate value whose measurement went shows its placeholder again, and the saved places
    // move with what that changed.
    if (!mImp->editor.support().dimension)
        return;
    const std::u16string held = mImp->chars;
    cleanup_components(3);
    const std::u16string& now = mImp->chars;
    if (now == held)
        return;
    std::size_t same = 0;
    while (same < held.size() && same < now.size() && held[same] == now[same])
        ++same;
    std::size_t tail = 0;
    while (tail < held.size() - same && tail < now.size() - same &&
           held[held.size() - 1 - tail] == now[now.size() - 1 - tail])
        ++tail;
    adjust_highlight_info({static_cast<std::int32_t>(same), static_cast<std::int32_t>(held.size() - tail)}, info,
                          static_cast<std::int32_t>(now.size()) - static_cast<std::int32_t>(held.size()));
}

void InPlaceEditor::insert_and_adjust(const TextEditorSelection& selection, std::u16string_view text)
{
    TextEditorHighlightInfo info;
    save_highlight_info(info);
    insert_and_adjust(selection, text, info, 0);
    restore_highlight_info(info);
}

void InPlaceEditor::insert_symbol(char16_t symbol, bool asCommand, std::uint16_t language)
{
    if (asCommand) {
        remove_highlights();
        prepare_undo(UndoKind::kSymbol, false);
    }
    delete_selection();
    Attr a = mImp->cursorAttributes;
    a.clear_special(Attr::kSpecial);
    // The wide space is the one of the language the caret types in, whatever language the symbol is given.
    constexpr char16_t kWideSpace = 0xF8F7;
    if (symbol == kWideSpace)
        symbol = KoCodePage::LanguageIsDoubleByte(a.language) ? TextEditor::kAsianNonBreakSpaceCode
                                                              : TextEditor::kNonBreakSpaceCode;
    // Single-line text stores a no-break space as a space: it holds the one it stores.
    if (symbol == TextEditor::kNonBreakSpaceCode && mImp->editor.support().singleLine)
        symbol = u' ';
    // Without a language of its own the symbol takes the one its script is written in; the caret's language
    // stands for the keyboard's.
    a.language = language != 0 ? language : KoCodePage::LanguageFromUnicode(symbol, a.language, a.language);
    const std::int32_t at = mImp->selection.end;
    // A drawing symbol of multi-line text goes into the symbol face when the font lacks it, and is marked as one;
    // any other symbol needs a font that shows it.
    bool shown = true;
    if (!mImp->editor.support().singleLine && chars::IsTarnkitSymbol(symbol)) {
        static_cast<void>(mImp->editor.validate_font_and_language_for_tarnkit_symbol(a, symbol));
        a.overrideMask |= Attr::kSymbolRun;
        a.symbolCode = symbol;
    } else {
        shown = mImp->editor.validate_font_and_language_for_character(a, symbol, fontSearchPlace(at));
    }
    if (shown && text_length() < TextEditor::text_limit() &&
        chars::valid_char(symbol, std::u16string_view(mImp->chars).substr(0, static_cast<std::size_t>(at)),
                          std::u16string_view(mImp->chars).substr(static_cast<std::size_t>(at)))) {
        replace(at, at, std::u16string_view(&symbol, 1), {a});
        mImp->selection = {at + 1, at + 1};
    } else {
        mImp->autoError = true;
    }
    // A dimension value whose measurement the symbol replaced shows its placeholder again.
    cleanup_components(3);
    if (asCommand) {
        clear_undo_type();
        draw_highlights();
    }
}

bool InPlaceEditor::auto_mtext_symbol()
{
    const std::int32_t caret = mImp->selection.end;
    if (mImp->editor.support().singleLine || !mImp->selection.is_empty() || caret < 3)
        return false;
    const char16_t symbol = chars::SymbolFromChar(mImp->chars[static_cast<std::size_t>(caret - 1)]);
    if (symbol == 0 || mImp->chars[static_cast<std::size_t>(caret - 2)] != u'%' ||
        mImp->chars[static_cast<std::size_t>(caret - 3)] != u'%')
        return false;
    for (std::int32_t i = caret - 3; i < caret; ++i)
        if (mImp->attributes[static_cast<std::size_t>(i)].is_special(Attr::kSpecial))
            return false;
    // The code always becomes its symbol, as reading the contents makes it: the three are drawing symbols, which
    // insert_symbol marks as such and the symbol face draws where the text's font lacks them.
    prepare_undo(UndoKind::kAutoSymbol, false);
    mImp->selection = {caret - 3, caret};
    insert_symbol(symbol, false);
    return true;
}

void InPlaceEditor::delete_char(bool backspace)
{
    remove_highlights();
    if (!mImp->selection.is_empty()) {
        prepare_undo(backspace ? UndoKind::kBackspace : UndoKind::kDelete, false);
        // A selection made by words leaves the spaces after its last word, unless they are all of it.
        if (std::exchange(mImp->selectMode, 0) == 1) {
            const std::int32_t from = mImp->selection.low();
            std::int32_t to = mImp->selection.high();
            while (to > from && mImp->chars[static_cast<std::size_t>(to - 1)] == u' ')
                --to;
            if (to > from)
                mImp->selection = {from, to};
        }
        delete_selection(!backspace);
        cleanup_components(3);
        draw_highlights();
        return;
    }
    const std::int32_t at = mImp->selection.end;
    if (backspace && at == find_beginning_of_paragraph(at) && backspace_paragraph_attributes()) {
        draw_highlights();
        return;
    }
    if ((backspace && at == 0) || (!backspace && at >= text_length())) {
        draw_highlights();
        return;
    }
    prepare_undo(backspace ? UndoKind::kBackspace : UndoKind::kDelete, true);
    std::int32_t from = backspace ? stepCluster(at, -1) : at;
    std::int32_t to = backspace ? at : stepCluster(at, 1);
    // A field, a stack or a custom run goes whole.
    const TextEditorSelection run = specialRunAt(from);
    if (!run.is_empty()) {
        from = std::min(from, run.low());
        to = std::max(to, run.high());
    }
    if (backspace)
        mImp->cursorAttributes = mImp->attributes[static_cast<std::size_t>(from)];
    mImp->selection = {from, from};
    replace(from, to, {}, {});
    cleanup_components(3);
    draw_highlights();
}

} // namespace kodb::text
