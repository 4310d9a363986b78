#include <kodb/text/editor/in_place_editor.h>

#include "text/editor/char_classes.h"
#include "text/editor/in_place/in_place_editor_imp.h"
#include "text/editor/layout/text_layout_imp.h"

#include <algorithm>
#include <array>

namespace kodb::text {

namespace {

using Attr = TextEditorCharAttributes;

} // namespace

std::int32_t InPlaceEditor::find_beginning_of_paragraph(std::int32_t p) const
{
    while (p > 0 && mImp->chars[static_cast<std::size_t>(p - 1)] != marks::kParagraphEnd &&
           mImp->chars[static_cast<std::size_t>(p - 1)] != marks::kColumnBreak)
        --p;
    return p;
}

std::int32_t InPlaceEditor::find_end_of_paragraph(std::int32_t p) const
{
    p = std::max(p, 0);
    while (p < text_length() && mImp->chars[static_cast<std::size_t>(p)] != marks::kParagraphEnd &&
           mImp->chars[static_cast<std::size_t>(p)] != marks::kColumnBreak)
        ++p;
    return p;
}

std::int32_t InPlaceEditor::find_similar_numbering(const TextEditorParaNumbering& numbering, std::int32_t position,
                                                   std::int32_t* found) const
{
    // The nearest paragraph before of that numbering, else the first one after.
    const auto same = [&](std::int32_t p) {
        return mImp->editor.para_attributes_from_index(mImp->paras[static_cast<std::size_t>(p)]).numbering == numbering;
    };
    if (found)
        *found = -1;
    for (std::int32_t p = find_beginning_of_paragraph(std::min(position, text_length())); p > 0;) {
        p = find_beginning_of_paragraph(p - 1);
        if (same(p)) {
            if (found)
                *found = p;
            return mImp->paras[static_cast<std::size_t>(p)];
        }
    }
    for (std::int32_t p = position; p < text_length(); ++p) {
        const char16_t c = mImp->chars[static_cast<std::size_t>(p)];
        if ((c == marks::kParagraphEnd || c == marks::kColumnBreak) && p + 1 < text_length() && same(p + 1))
            return mImp->paras[static_cast<std::size_t>(p + 1)];
    }
    return -1;
}

std::uint16_t InPlaceEditor::deeperNumbering(const TextEditorParaNumbering& numbering) const
{
    // A deeper level numbers as a list of the text that goes deeper from the same levels, else as its parent.
    const std::int32_t level = numbering.level;
    for (std::int32_t p = 0; p < text_length(); ++p) {
        if (p > 0 && mImp->chars[static_cast<std::size_t>(p - 1)] != marks::kParagraphEnd &&
            mImp->chars[static_cast<std::size_t>(p - 1)] != marks::kColumnBreak)
            continue;
        const TextEditorParaNumbering& other =
            mImp->editor.para_attributes_from_index(mImp->paras[static_cast<std::size_t>(p)]).numbering;
        if (other.level > level && std::equal(numbering.index, numbering.index + level, other.index))
            return other.index[level];
    }
    return numbering.index[level - 1];
}

void InPlaceEditor::joinEarlierList(std::int32_t at)
{
    for (std::int32_t p = find_beginning_of_paragraph(at); p > 0;) {
        p = find_beginning_of_paragraph(p - 1);
        const std::int32_t index = mImp->paras[static_cast<std::size_t>(p)];
        if (mImp->editor.para_attributes_from_index(index).numbering.level == 0)
            continue;
        // The whole paragraph joins: a line feed inside it does not end it.
        for (std::int32_t i = at; i < text_length(); ++i) {
            mImp->paras[static_cast<std::size_t>(i)] = index;
            const char16_t c = mImp->chars[static_cast<std::size_t>(i)];
            if (c == marks::kParagraphEnd || c == marks::kColumnBreak)
                break;
        }
        return;
    }
}

void InPlaceEditor::set_numbering_restart(bool restart, bool interactive)
{
    if (interactive) {
        remove_highlights();
        prepare_undo(UndoKind::kNumbering, false);
    }
    const TextEditorSelection p = get_paragraph_selection();
    const auto numberingOf = [&](std::int32_t index) -> const TextEditorParaNumbering& {
        return mImp->editor.para_attributes_from_index(index).numbering;
    };
    const auto give = [&](std::int32_t from, std::int32_t to, std::int32_t index) {
        for (std::int32_t i = from; i <= to && i < text_length(); ++i)
            mImp->paras[static_cast<std::size_t>(i)] = index;
    };
    // Restarting joins every item to the list of the first item of its level and style in the selection: it
    // takes that item's paragraph values. A bullet list is not made a numbered one by joining: lists of another
    // style keep their own. Continuing makes a paragraph of text an item of the list before it.
    std::vector<std::pair<std::int32_t, std::int32_t>> joined;
    // Only the deepest level of each item changes: the first item of each style and level starts again at 1.
    using Style = std::pair<std::int32_t, std::uint32_t>;
    std::vector<std::pair<Style, std::int32_t>> started;
    const std::int32_t end = std::max(p.end, p.start + 1);
    std::int32_t from = p.start;
    for (; from < end && from < text_length(); from = find_end_of_paragraph(from) + 1) {
        const std::int32_t to = find_end_of_paragraph(from);
        std::int32_t index = mImp->paras[static_cast<std::size_t>(from)];
        // A paragraph taken into the list by continuing is an item like the others: its level goes on.
        if (numberingOf(index).level == 0 && !restart && to > from) {
            joinEarlierList(from);
            index = mImp->paras[static_cast<std::size_t>(from)];
        }
        if (numberingOf(index).level == 0)
            continue;
        const std::int32_t deepest =
            std::min<std::int32_t>(numberingOf(index).level, TextEditorParaNumbering::kMaxLevels) - 1;
        const TextEditorNumbering& n = mImp->editor.numbering_from_index(numberingOf(index).index[deepest]);
        const Style key{deepest, (static_cast<std::uint32_t>(n.type) << 16) | n.separator};
        const auto first = std::find_if(started.begin(), started.end(), [&](const auto& s) { return s.first == key; });
        const bool firstOfStyle = first == started.end();
        if (firstOfStyle) {
            started.emplace_back(key, index);
        } else if (restart && first->second != index) {
            if (std::none_of(joined.begin(), joined.end(), [&](const auto& j) { return j.first == index; }))
                joined.emplace_back(index, first->second);
            give(from, to, first->second);
        }
        mImp->restarts[static_cast<std::size_t>(from)][static_cast<std::size_t>(deepest)] =
            restart && firstOfStyle ? 1 : 0;
    }
    // Paragraphs after the selection that had the values of a joined item follow it.
    static_cast<void>(check_numbering_rewrap(p, joined, from));
    const TextEditorSelection kept = mImp->selection;
    rebuild();
    flatten();
    mImp->selection = kept;
    relayout();
    if (interactive)
        draw_highlights();
}

TextEditorSelection InPlaceEditor::check_numbering_rewrap(const TextEditorSelection& selection,
                                                          const std::vector<std::pair<std::int32_t, std::int32_t>>& map,
                                                          std::int32_t start)
{
    if (map.empty())
        return {selection.low(), selection.high()};
    TextEditorSelection changed{-1, -1};
    std::int32_t from = std::max(start, 0);
    if (from < text_length())
        from = find_beginning_of_paragraph(from);
    while (from < text_length()) {
        std::int32_t to = find_end_of_paragraph(from);
        // A paragraph's start decides; the rest of it follows.
        const std::int32_t index = mImp->paras[static_cast<std::size_t>(from)];
        const auto m = std::find_if(map.begin(), map.end(), [&](const auto& e) { return e.first == index; });
        if (m != map.end()) {
            for (std::int32_t i = from; i <= to && i < text_length(); ++i)
                mImp->paras[static_cast<std::size_t>(i)] = m->second;
            if (changed.start < 0)
                changed.start = from;
            changed.end = std::min(to, text_length() - 1);
        }
        from = to + 1;
    }
    if (changed.start < 0)
        return {selection.low(), selection.high()};
    return changed;
}

bool InPlaceEditor::change_numbering_level(bool outdent)
{
    const std::int32_t at = find_beginning_of_paragraph(mImp->selection.low());
    const std::int32_t para =
        at < text_length() ? mImp->paras[static_cast<std::size_t>(at)] : mImp->editor.lines().back().paraIndex;
    const TextEditorParaNumbering& pn = mImp->editor.para_attributes_from_index(para).numbering;
    if (pn.level == 0)
        return false;
    if ((outdent && pn.level < 2) || (!outdent && pn.level >= TextEditorParaNumbering::kMaxLevels))
        return true;
    remove_highlights();
    prepare_undo(UndoKind::kTyping, false);
    const TextEditorSelection kept = mImp->selection;
    mImp->selection = {at, at};
    mImp->numberingChange = true;
    const bool recording = mImp->recording;
    mImp->recording = false;
    const double h = mImp->editor.text_height();
    changeParagraphs([&](TextEditorParaAttributes& p, std::int32_t from) {
        // A level deeper or shallower; a paragraph elsewhere of that numbering lends its values, else the label
        // moves by one height and the text by three.
        if (outdent) {
            --p.numbering.level;
        } else {
            p.numbering.index[p.numbering.level] = deeperNumbering(p.numbering);
            ++p.numbering.level;
        }
        if (const std::int32_t lender = find_similar_numbering(p.numbering, from); lender >= 0) {
            p = mImp->editor.para_attributes_from_index(lender);
            return;
        }
        // Otherwise the paragraph gets fresh default values with the new numbering: only the indents follow the
        // old ones, and the one tab stop stands at the new left indent.
        TextEditorParaAttributes fresh;
        fresh.numbering = p.numbering;
        if (outdent) {
            fresh.firstIndent = std::max(0.0, p.firstIndent - h);
            fresh.leftIndent = std::max(0.0, p.leftIndent - 3.0 * h);
        } else {
            fresh.firstIndent = p.firstIndent + h;
            fresh.leftIndent = p.leftIndent + 3.0 * h;
        }
        static_cast<void>(fresh.tabs.add(TextEditorParaTab{fresh.leftIndent}, false));
        p = fresh;
    });
    mImp->numberingChange = false;
    mImp->recording = recording;
    mImp->selection = kept;
    draw_highlights();
    return true;
}

bool InPlaceEditor::change_selection_numbering_level(bool outdent)
{
    if (mImp->selection.is_empty())
        return false;
    // The first paragraph counts only when the selection starts at its beginning.
    std::int32_t from = mImp->selection.low();
    if (from != find_beginning_of_paragraph(from))
        from = std::min(find_end_of_paragraph(from) + 1, text_length());
    const std::int32_t to = mImp->selection.high();
    if (from >= to || find_end_of_paragraph(from) > to)
        return false;
    const TextEditorSelection kept = mImp->selection;
    mImp->selection = {from, to};
    const double h = mImp->editor.text_height();
    std::int32_t decimal = -1;
    if (!outdent) {
        TextEditorNumbering n;
        n.type = TextEditorNumbering::kDecimal;
        n.separator = u'.';
        decimal = mImp->editor.numbering_index_from_numbering(n);
    }
    mImp->numberingChange = true;
    changeParagraphs([&](TextEditorParaAttributes& p, std::int32_t at) {
        TextEditorParaNumbering& pn = p.numbering;
        if (outdent) {
            if (pn.level < 2)
                return;
            --pn.level;
        } else if (pn.level == 0) {
            pn.level = 1;
            pn.index[0] = static_cast<std::uint16_t>(decimal);
        } else if (pn.level < TextEditorParaNumbering::kMaxLevels) {
            pn.index[pn.level] = deeperNumbering(pn);
            ++pn.level;
        } else {
            return;
        }
        // A similar list lends its values.
        if (const std::int32_t similar = find_similar_numbering(pn, at); similar >= 0) {
            p = mImp->editor.para_attributes_from_index(similar);
            return;
        }
        if (outdent) {
            p.firstIndent = std::max(0.0, p.firstIndent - h);
            p.leftIndent = std::max(0.0, p.leftIndent - 3.0 * h);
        } else if (pn.level == 1) {
            p.firstIndent += h;
            p.leftIndent = std::max(p.leftIndent, 3.0 * h + p.firstIndent);
        } else {
            p.firstIndent += h;
            p.leftIndent += 3.0 * h;
        }
        static_cast<void>(p.tabs.add(TextEditorParaTab{p.leftIndent}, false));
    });
    mImp->numberingChange = false;
    mImp->selection = kept;
    return true;
}

void InPlaceEditor::auto_number()
{
    // Only a break typed after a line of the text numbers anything.
    const std::int32_t caret = mImp->selection.end;
    const std::int32_t end = caret - 1;
    if (!mImp->editor.support().paragraphs || !mImp->numberingOn || end < 0 || end >= text_length())
        return;
    // The paragraph just ended is the one before the caret's.
    const std::int32_t start = find_beginning_of_paragraph(end);
    const auto numbered = [&](std::int32_t index) {
        return mImp->editor.para_attributes_from_index(index).numbering.level > 0;
    };
    std::int32_t last = caret;
    while (last < text_length() && !marks::isBreak(mImp->chars[static_cast<std::size_t>(last)]))
        ++last;
    const std::int32_t cursorPara =
        caret < text_length() ? mImp->paras[static_cast<std::size_t>(caret)] : mImp->editor.lines().back().paraIndex;
    // Enter on an empty item ends the list: when the paragraph ended held nothing but its break and the caret's
    // numbered line holds at most its own break, both take the values of the nearest earlier paragraph that is no
    // list item.
    if (end == start && last == caret && numbered(cursorPara)) {
        std::int32_t plain = 0;
        for (std::int32_t k = start - 1; k >= 0; --k) {
            const std::int32_t index = mImp->paras[static_cast<std::size_t>(k)];
            if (!numbered(index)) {
                plain = index;
                break;
            }
        }
        for (std::int32_t k = start; k <= last && k < text_length(); ++k)
            mImp->paras[static_cast<std::size_t>(k)] = plain;
        rebuild();
        if (last >= text_length())
            mImp->editor.lines().back().paraIndex = plain;
        flatten();
        relayout();
        return;
    }
    if (!mImp->autoList || numbered(mImp->paras[static_cast<std::size_t>(end)]))
        return;
    const std::int32_t line = location(start).line;
    std::int32_t position = 0;
    TextEditorListRestart values{};
    TextEditorLevelNumberings numberings{};
    const std::int32_t levels = extract_para_numbering(line, 0, end + 1 - start, true, position, values, numberings);
    if (levels == 0)
        return;
    // The label goes with the white space after it, measured first where it was typed.
    while (start + position < end && chars::IsWhiteSpaceChar(mImp->chars[static_cast<std::size_t>(start + position)]))
        ++position;
    double leading = 0.0, textAt = 0.0;
    calc_numbering_indents(line, leading, textAt);
    const TextEditorCharAttributes remaining = mImp->attributes[static_cast<std::size_t>(start + position)];
    const std::int32_t old = mImp->paras[static_cast<std::size_t>(start)];
    mImp->selection = {start, start};
    replace(start, start + position, {}, {});
    mImp->selection = {start, std::max(start, caret - position)};
    const TextEditorParaNumbering typed = labelNumbering(levels, numberings, remaining);
    // The values compare with those of a similar list before (0 without one): when a level above the last
    // differs, all of them start again; the last does unless it follows on.
    std::int32_t found = -1;
    const std::int32_t similar = find_similar_numbering(typed, start, &found);
    TextEditorListRestart compare{};
    if (found >= 0)
        compare = mImp->editor.lines()[static_cast<std::size_t>(location(found).line)].levelValues;
    TextEditorListRestart restart{};
    const std::size_t deepest = static_cast<std::size_t>(levels - 1);
    const bool upperDiffers = !std::equal(values.begin(), values.begin() + deepest, compare.begin());
    for (std::size_t l = 0; l < deepest; ++l)
        if (upperDiffers)
            restart[l] = values[l];
    if (values[deepest] != compare[deepest] + 1)
        restart[deepest] = values[deepest];
    // A similar list lends its paragraph values. Otherwise the indents come from where the label was typed: the
    // label where it stood (else one height further in), the text where it stood (else three heights past the
    // label, or at the first tab stop beyond that).
    TextEditorParaAttributes taken = mImp->editor.para_attributes_from_index(similar >= 0 ? similar : old);
    if (similar < 0) {
        taken.numbering = typed;
        const double h = mImp->editor.text_height();
        taken.firstIndent = leading != 0.0 ? leading : h + taken.firstIndent;
        if (textAt != 0.0) {
            taken.leftIndent = textAt;
            static_cast<void>(taken.tabs.add(TextEditorParaTab{textAt}, false));
        } else {
            taken.leftIndent = std::max(3.0 * h + taken.firstIndent, taken.leftIndent);
            if (taken.tabs.count() > 0 && taken.tabs.offset(0) > taken.leftIndent)
                taken.leftIndent = taken.tabs.offset(0);
            else
                static_cast<void>(taken.tabs.add(TextEditorParaTab{taken.leftIndent}, false));
        }
        while (taken.tabs.count() > 0 && taken.tabs.offset(0) < taken.leftIndent)
            taken.tabs.remove(0);
    }
    mImp->numberingChange = true;
    changeParagraphs([&](TextEditorParaAttributes& p) { p = taken; });
    mImp->numberingChange = false;
    setRestarts(start, restart);
    mImp->selection = {caret - position, caret - position};
}

std::int32_t InPlaceEditor::extract_para_numbering(std::int32_t line, std::int32_t from, std::int32_t to,
                                                   bool includeExisting, std::int32_t& position,
                                                   TextEditorListRestart& values,
                                                   TextEditorLevelNumberings& numberings) const
{
    const std::vector<TextEditorLine>& lines = mImp->editor.lines();
    if (line < 0 || line >= static_cast<std::int32_t>(lines.size()))
        return 0;
    const std::int32_t base = this->position(TextEditorLocation{line, 0});
    const auto at = [&](std::int32_t i) { return mImp->chars[static_cast<std::size_t>(base + i)]; };
    to = std::min(to, text_length() - base);
    // The break that ends the paragraph is no part of a label.
    if (to > from && marks::isBreak(at(to - 1)))
        --to;
    std::int32_t i = std::max(from, 0);
    while (i < to && chars::IsWhiteSpaceChar(at(i)))
        ++i;
    if (i >= to)
        return 0;
    const std::int32_t delimiter = labelDelimiter(base, i, to);
    if (delimiter >= to || labelHoldsSpecialRun(base, std::max(from, 0), delimiter))
        return 0;
    std::int32_t count =
        includeExisting ? paragraphLevels(lines[static_cast<std::size_t>(line)], values, numberings) : 0;
    const std::int32_t existing = count;
    while (i < delimiter && count < TextEditorParaNumbering::kMaxLevels) {
        TextEditorNumbering n;
        std::int32_t value = 0;
        i = readLabelLevel(base, i, delimiter, n, value);
        if (i < 0)
            return 0;
        numberings[static_cast<std::size_t>(count)] = n;
        values[static_cast<std::size_t>(count)] = value;
        ++count;
    }
    if (count == existing || i != delimiter)
        return 0;
    position = i;
    return count;
}

std::int32_t InPlaceEditor::labelDelimiter(std::int32_t base, std::int32_t from, std::int32_t to) const
{
    // The first tab, or where there is none and a space may end a label, the first space.
    const auto find = [&](auto test) {
        std::int32_t k = from;
        while (k < to && !test(mImp->chars[static_cast<std::size_t>(base + k)]))
            ++k;
        return k;
    };
    const std::int32_t tab = find([](char16_t c) { return c == u'\t'; });
    if (tab < to || mImp->tabOnly)
        return tab;
    return find([](char16_t c) {
        return c == u' ' || c == TextEditor::kNonBreakSpaceCode || c == TextEditor::kAsianNonBreakSpaceCode;
    });
}

bool InPlaceEditor::labelHoldsSpecialRun(std::int32_t base, std::int32_t from, std::int32_t delimiter) const
{
    // A field, stack, custom string or placeholder before the delimiter makes the line no list item; a drawing
    // symbol may still be a bullet.
    constexpr std::uint32_t kBlocksLabel = Attr::kFieldRun | Attr::kStackRun | Attr::kCustomRun | Attr::kPlaceholderRun;
    for (std::int32_t k = from; k < delimiter; ++k)
        if (mImp->attributes[static_cast<std::size_t>(base + k)].is_special(kBlocksLabel))
            return true;
    return false;
}

std::int32_t InPlaceEditor::paragraphLevels(const TextEditorLine& first, TextEditorListRestart& values,
                                            TextEditorLevelNumberings& numberings) const
{
    // The deepest level goes on from one less than its stored value.
    const TextEditorParaNumbering& pn = mImp->editor.para_attributes_from_index(first.paraIndex).numbering;
    const std::int32_t count = std::clamp<std::int32_t>(pn.level, 0, TextEditorParaNumbering::kMaxLevels);
    for (std::int32_t l = 0; l < count; ++l) {
        numberings[static_cast<std::size_t>(l)] = mImp->editor.numbering_from_index(pn.index[l]);
        values[static_cast<std::size_t>(l)] = first.levelValues[static_cast<std::size_t>(l)];
    }
    if (count > 0)
        --values[static_cast<std::size_t>(count - 1)];
    return count;
}

std::int32_t InPlaceEditor::readLabelLevel(std::int32_t base, std::int32_t i, std::int32_t delimiter,
                                           TextEditorNumbering& n, std::int32_t& value) const
{
    struct Kind
    {
        char16_t first;
        char16_t last;
        std::int32_t type;
        std::int32_t base;
        std::int32_t most;
    };
    constexpr Kind kKinds[] = {
        {u'0', u'9', TextEditorNumbering::kDecimal, 10, 9},
        {u'a', u'z', TextEditorNumbering::kLowerLetters, 26, 6},
        {u'A', u'Z', TextEditorNumbering::kUpperLetters, 26, 6},
        {TextEditor::kWideZero, TextEditor::kWideNine, TextEditorNumbering::kWideDecimal, 10, 9},
        {TextEditor::kWideLowerA, TextEditor::kWideLowerZ, TextEditorNumbering::kWideLowerLetters, 26, 6},
        {TextEditor::kWideUpperA, TextEditor::kWideUpperZ, TextEditorNumbering::kWideUpperLetters, 26, 6},
    };
    const auto at = [&](std::int32_t k) { return mImp->chars[static_cast<std::size_t>(base + k)]; };
    const char16_t c = at(i);
    if (c < 33)
        return -1;
    const Kind* kind = nullptr;
    for (const Kind& k : kKinds)
        if (c >= k.first && c <= k.last)
            kind = &k;
    // A character of a symbol face is a bullet, whatever letter its code is, unless the face has letters too.
    const TextEditorFont font =
        TextEditor::font_from_index(mImp->attributes[static_cast<std::size_t>(base + i)].fontIndex);
    const bool symbolFace = c < 256 && font.isSymbol() && !font.alphanum_symbol_TTF();
    if (symbolFace)
        kind = nullptr;
    if (!kind) {
        const bool symbolic = (c >= 0x00A1 && c <= 0x00BF) || (c >= 0x2000 && c <= 0x2FFF) || symbolFace;
        if (!symbolic && (chars::IsSeparator(c) || c == u'.' || chars::IsAlNum(c)))
            return -1;
        n.type = TextEditorNumbering::kBullet;
        n.bullet = c;
        n.attributes = mImp->attributes[static_cast<std::size_t>(base + i)];
        n.attributes.clear_special(Attr::kSpecial);
        value = 0;
        return i + 1;
    }
    // Digits count in base 10, letters in base 26 without a zero (a is 1, z 26, aa 27).
    n.type = kind->type;
    value = 0;
    std::int32_t j = i;
    while (j < delimiter && j - i < kind->most && at(j) >= kind->first && at(j) <= kind->last) {
        const std::int32_t digit = at(j) - kind->first;
        value = value * kind->base + (kind->base == 26 ? digit + 1 : digit);
        ++j;
    }
    if (j >= delimiter || !chars::IsSeparator(at(j)))
        return -1; // a number without a separator is no label
    // The separator gives the level its separator and its look.
    n.separator = at(j);
    n.attributes = mImp->attributes[static_cast<std::size_t>(base + j)];
    n.attributes.clear_special(Attr::kSpecial);
    return j + 1;
}

void InPlaceEditor::calc_numbering_indents(std::int32_t line, double& first, double& second)
{
    first = second = 0.0;
    const std::vector<TextEditorLine>& lines = mImp->editor.lines();
    if (line < 0 || line >= static_cast<std::int32_t>(lines.size()) ||
        lines[static_cast<std::size_t>(line)].textLength() == 0)
        return;
    const std::int32_t start = position(TextEditorLocation{line, 0});
    const std::int32_t end = start + lines[static_cast<std::size_t>(line)].textLength();
    const auto white = [&](std::int32_t p) {
        return chars::IsWhiteSpaceChar(mImp->chars[static_cast<std::size_t>(p)]);
    };
    std::int32_t label = start;
    while (label < end && white(label))
        ++label;
    std::int32_t after = label;
    while (after < end && !white(after))
        ++after;
    std::int32_t text = after;
    while (text < end && white(text))
        ++text;
    // Widths along the line as it is laid out; none where the line wraps before the place.
    const auto along = [&](std::int32_t p) {
        if (laidLineOf(p) != laidLineOf(start))
            return 0.0;
        const KoGeVector3d axis = mImp->layout->editor().vertical() ? -mImp->layout->yAxis() : mImp->layout->xAxis();
        return (cursor_position(p) - cursor_position(start)).dotProduct(axis) / mImp->layout->editor().global_scale();
    };
    first = along(label);
    if (text - after > 1)
        second = along(text);
}

TextEditorParaNumbering InPlaceEditor::labelNumbering(std::int32_t levels, TextEditorLevelNumberings& numberings,
                                                      const TextEditorCharAttributes& remaining)
{
    // Each level keeps how its token looked beside the text that stays: underline and overline aside, and a
    // middle dot in the font of that text.
    TextEditorParaNumbering typed;
    typed.level = static_cast<std::int16_t>(levels);
    for (std::int32_t l = 0; l < levels; ++l) {
        TextEditorNumbering& n = numberings[static_cast<std::size_t>(l)];
        n.attributes.set_override(remaining);
        n.attributes.overrideMask &= ~(Attr::kUnderline | Attr::kOverline);
        if (n.type == TextEditorNumbering::kBullet && n.bullet == u'\u00B7')
            n.attributes.overrideMask &= ~Attr::kFont;
        typed.index[l] = static_cast<std::uint16_t>(mImp->editor.numbering_index_from_numbering(n));
    }
    return typed;
}

void InPlaceEditor::setRestarts(std::int32_t start, const TextEditorListRestart& restart)
{
    if (start >= text_length() || restart == mImp->restarts[static_cast<std::size_t>(start)])
        return;
    mImp->restarts[static_cast<std::size_t>(start)] = restart;
    const TextEditorSelection kept = mImp->selection;
    rebuild();
    flatten();
    mImp->selection = kept;
    relayout();
}

template <typename Change>
void InPlaceEditor::changeNumberingControl(std::int32_t line, Change change)
{
    const std::vector<TextEditorLine>& lines = mImp->editor.lines();
    if (line < 0 || line >= static_cast<std::int32_t>(lines.size()))
        return;
    TextEditorLine control = lines[static_cast<std::size_t>(line)];
    const std::int32_t start = position(TextEditorLocation{line, 0});
    if (!control.start_of_paragraph() || start >= text_length())
        return;
    change(control);
    setRestarts(start, control.restart);
}

void InPlaceEditor::set_numbering_restart(std::int32_t line, std::int32_t level, bool restart)
{
    changeNumberingControl(line, [&](TextEditorLine& l) { l.set_numbering_restart(level, restart); });
}

void InPlaceEditor::set_numbering_value(std::int32_t line, std::int32_t level, std::int32_t value)
{
    changeNumberingControl(line, [&](TextEditorLine& l) { l.set_numbering_value(level, value); });
}

bool InPlaceEditor::assign_numbering(const TextEditorSelection& selection, bool keepLastLine, bool isMText)
{
    const std::int32_t low = std::clamp(selection.low(), 0, text_length());
    std::int32_t high = std::clamp(selection.high(), low, text_length());
    if (!mImp->editor.support().paragraphs || low == high)
        return false;
    // The selection keeps its characters: a place after a removed label moves back with them.
    TextEditorSelection kept = mImp->selection;
    const auto shift = [](std::int32_t& p, std::int32_t from, std::int32_t removed) {
        if (p > from)
            p = std::max(from, p - removed);
    };
    const auto numberingAt = [&](std::int32_t p) -> const TextEditorParaNumbering& {
        return mImp->editor.para_attributes_from_index(mImp->paras[static_cast<std::size_t>(p)]).numbering;
    };
    // The range's last line: the paragraph its end lies in.
    std::int32_t lastStart = find_beginning_of_paragraph(high);
    bool changed = false;
    bool firstItem = true;
    TextEditorListRestart previous{};
    for (std::int32_t p = low; p <= high && p < text_length();) {
        const std::int32_t start = find_beginning_of_paragraph(p);
        const std::int32_t stop = find_end_of_paragraph(p);
        // The range's first line is read from where the range starts, the others from their starts.
        const bool skipped = isMText ? keepLastLine && start == lastStart : numberingAt(start).level > 0 || start != p;
        std::int32_t position = 0;
        TextEditorListRestart values{};
        TextEditorLevelNumberings numberings{};
        const std::int32_t levels = skipped ? 0
                                            : extract_para_numbering(location(start).line, p - start, stop + 1 - start,
                                                                     false, position, values, numberings);
        if (levels == 0) {
            p = stop + 1;
            continue;
        }
        // The label goes with the white space after it.
        std::int32_t labelEnd = start + position;
        while (labelEnd < stop && chars::IsWhiteSpaceChar(mImp->chars[static_cast<std::size_t>(labelEnd)]))
            ++labelEnd;
        const std::int32_t removed = labelEnd - p;
        const TextEditorCharAttributes remaining =
            mImp->attributes[static_cast<std::size_t>(std::min(labelEnd, text_length() - 1))];
        const std::int32_t old = mImp->paras[static_cast<std::size_t>(start)];
        mImp->selection = {p, p};
        replace(p, labelEnd, {}, {});
        shift(kept.start, p, removed);
        shift(kept.end, p, removed);
        high = std::max(p, high - removed);
        if (lastStart > p)
            lastStart = std::max(p, lastStart - removed);
        const TextEditorParaNumbering typed = labelNumbering(levels, numberings, remaining);
        const std::size_t deepest = static_cast<std::size_t>(levels - 1);
        // The range's first item compares with the paragraph before it, later items with the item before them.
        const TextEditorListRestart compare = firstItem ? listValuesBefore(start, typed, deepest) : previous;
        const TextEditorListRestart restart = typedItemRestarts(numberings, compare, deepest, values);
        firstItem = false;
        previous = values;
        changed = takeTypedNumbering(start, old, typed) || changed;
        setRestarts(start, restart);
        p = find_end_of_paragraph(start) + 1;
    }
    mImp->selection = kept;
    return changed;
}

TextEditorListRestart InPlaceEditor::listValuesBefore(std::int32_t start, const TextEditorParaNumbering& typed,
                                                      std::size_t deepest) const
{
    // The paragraph before, empty ones skipped: with the same numbering its levels above the last, and 0 for the
    // last; of another, nothing matches (-1).
    TextEditorListRestart compare{};
    compare.fill(-1);
    const std::vector<TextEditorLine>& lines = mImp->editor.lines();
    for (std::int32_t k = location(start).line - 1; k >= 0; --k) {
        const TextEditorLine& l = lines[static_cast<std::size_t>(k)];
        if (l.startStatus < LineStatus::kParagraph || l.textLength() == 0)
            continue;
        if (mImp->editor.para_attributes_from_index(l.paraIndex).numbering == typed) {
            compare = l.levelValues;
            compare[deepest] = 0;
        }
        break;
    }
    return compare;
}

TextEditorListRestart InPlaceEditor::typedItemRestarts(const TextEditorLevelNumberings& numberings,
                                                       const TextEditorListRestart& compare, std::size_t deepest,
                                                       TextEditorListRestart& values)
{
    // A bullet counts on from the item before: at the deepest level one more, above it the same.
    for (std::size_t l = 0; l <= deepest; ++l)
        if (numberings[l].type == TextEditorNumbering::kBullet)
            values[l] = std::max(compare[l], 0) + (l == deepest ? 1 : 0);
    // Each level above the last starts again where it differs; the last does unless it follows on.
    TextEditorListRestart restart{};
    for (std::size_t l = 0; l < deepest; ++l)
        if (values[l] != compare[l])
            restart[l] = values[l];
    if (values[deepest] != compare[deepest] + 1)
        restart[deepest] = values[deepest];
    return restart;
}

bool InPlaceEditor::takeTypedNumbering(std::int32_t start, std::int32_t old, const TextEditorParaNumbering& typed)
{
    // A similar list lends its paragraph values; otherwise the paragraph keeps its own with the numbering.
    const std::int32_t similar = find_similar_numbering(typed, start);
    TextEditorParaAttributes taken = mImp->editor.para_attributes_from_index(similar >= 0 ? similar : old);
    if (similar < 0)
        taken.numbering = typed;
    mImp->selection = {start, start};
    mImp->numberingChange = true;
    changeParagraphs([&](TextEditorParaAttributes& a) { a = taken; });
    mImp->numberingChange = false;
    // A label alone leaves an empty paragraph: the last line holds its values.
    const std::int32_t now =
        start < text_length() ? mImp->paras[static_cast<std::size_t>(start)] : mImp->editor.lines().back().paraIndex;
    return now != old;
}

bool InPlaceEditor::convert_numbering(const TextEditorSelection& selection)
{
    mImp->editor.number_lines();
    const std::int32_t from = location(find_beginning_of_paragraph(std::clamp(selection.low(), 0, text_length()))).line;
    std::u16string chars;
    std::vector<Attr> attributes;
    std::vector<std::int32_t> paras;
    std::vector<TextEditorListRestart> restarts;
    TextEditorSelection kept = mImp->selection;
    const TextEditorSelection before = mImp->selection;
    bool any = false;
    std::int32_t at = 0;
    const std::vector<TextEditorLine>& lines = mImp->editor.lines();
    for (std::int32_t k = 0; k < static_cast<std::int32_t>(lines.size()); ++k) {
        const TextEditorLine& line = lines[static_cast<std::size_t>(k)];
        const std::int32_t para = line.paraIndex;
        TextEditorParaAttributes plain = mImp->editor.para_attributes_from_index(para);
        const bool listed = k >= from && plain.numbering.level > 0;
        plain.numbering = TextEditorParaNumbering{};
        const std::int32_t index = listed ? mImp->editor.para_attributes_index_from_para_attributes(plain) : para;
        if (listed && !line.label.empty()) {
            // Each level's label in its own look, then a tab in the deepest level's.
            const std::int32_t length = static_cast<std::int32_t>(chars.size());
            const auto put = [&](char16_t c, Attr look) {
                look.clear_special(Attr::kSpecial);
                look.overrideMask = Attr::kDisplay;
                chars += c;
                attributes.push_back(look);
                paras.push_back(index);
                restarts.push_back(TextEditorListRestart{});
            };
            for (const auto& [text, look] : line.labelRuns)
                for (const char16_t c : text)
                    put(c, look);
            put(u'\t', line.labelAttributes);
            // Places on or after the paragraph's start move with its text.
            const std::int32_t inserted = static_cast<std::int32_t>(chars.size()) - length;
            if (before.start >= at)
                kept.start += inserted;
            if (before.end >= at)
                kept.end += inserted;
            any = true;
        }
        for (std::int32_t i = 0; i < line.length(); ++i, ++at) {
            chars += mImp->chars[static_cast<std::size_t>(at)];
            attributes.push_back(mImp->attributes[static_cast<std::size_t>(at)]);
            paras.push_back(index);
            restarts.push_back(listed ? TextEditorListRestart{} : mImp->restarts[static_cast<std::size_t>(at)]);
        }
    }
    if (!any && std::equal(paras.begin(), paras.end(), mImp->paras.begin(), mImp->paras.end()))
        return false;
    mImp->chars = chars;
    mImp->attributes = attributes;
    mImp->paras = paras;
    mImp->restarts = restarts;
    rebuild();
    flatten();
    mImp->selection = kept;
    relayout();
    return any;
}

bool InPlaceEditor::numbering_overflow(std::int32_t line) const
{
    const std::vector<LaidLine>& lines = mImp->layout->layout().lines();
    return line >= 0 && line < static_cast<std::int32_t>(lines.size()) &&
           lines[static_cast<std::size_t>(line)].numberingOverflow;
}

double InPlaceEditor::numbering_size(std::int32_t line, std::int32_t level) const
{
    const std::vector<LaidLine>& lines = mImp->layout->layout().lines();
    if (line < 0 || line >= static_cast<std::int32_t>(lines.size()))
        return 0.0;
    const std::vector<double>& widths = lines[static_cast<std::size_t>(line)].labelLevelWidths;
    return level >= 0 && level < static_cast<std::int32_t>(widths.size()) ? widths[static_cast<std::size_t>(level)]
                                                                          : 0.0;
}

double InPlaceEditor::numbering_size(std::int32_t line) const
{
    const std::vector<LaidLine>& lines = mImp->layout->layout().lines();
    if (line < 0 || line >= static_cast<std::int32_t>(lines.size()))
        return 0.0;
    double size = 0.0;
    for (const LaidSegment& s : lines[static_cast<std::size_t>(line)].segments)
        if (s.kind == LaidSegment::kLabel)
            size += s.width;
    return size;
}

TextEditorSelection InPlaceEditor::get_paragraph_selection() const
{
    return get_paragraph_selection(mImp->selection);
}

TextEditorSelection InPlaceEditor::get_paragraph_selection(const TextEditorSelection& selection) const
{
    const std::int32_t from = find_beginning_of_paragraph(std::clamp(selection.low(), 0, text_length()));
    const std::int32_t to = find_end_of_paragraph(std::clamp(selection.high(), 0, text_length()));
    return {from, std::min(to + 1, text_length())};
}

TextEditorSelection InPlaceEditor::get_paragraph_selection(std::int32_t line) const
{
    const auto lines = static_cast<std::int32_t>(mImp->editor.lines().size());
    const std::int32_t start = position(TextEditorLocation{std::clamp(line, 0, lines - 1), 0});
    return get_paragraph_selection(TextEditorSelection{start, start});
}

void InPlaceEditor::set_numbering_type(std::int32_t type, bool interactive)
{
    // Not interactive, the change is part of a larger one that keeps the history for itself.
    struct KeepRecording
    {
        bool& flag;
        bool value;
        ~KeepRecording() { flag = value; }
    } keep{mImp->recording, mImp->recording};
    if (!interactive)
        mImp->recording = false;
    const bool several = !mImp->selection.is_empty();
    const ListLeadings leadings = type != TextEditorNumbering::kNone ? removeListLeadings() : ListLeadings{};
    const TextEditorSelection paragraphs = get_paragraph_selection();
    NumberingRemaps changed;
    const bool recording = mImp->recording;
    if (!leadings.empty())
        mImp->recording = false;
    mImp->numberingChange = true;
    changeParagraphs([&](TextEditorParaAttributes& p, std::int32_t from) {
        if (type == TextEditorNumbering::kNone)
            p.numbering.level = 0;
        else
            numberParagraph(p, from, type, several, leadings, changed);
    });
    mImp->numberingChange = false;
    mImp->recording = recording;
    if (std::all_of(changed.begin(), changed.end(), [](const auto& level) { return level.empty(); }))
        return;
    carryListChanges(paragraphs, changed);
}

InPlaceEditor::ListLeadings InPlaceEditor::removeListLeadings()
{
    // A paragraph that becomes a list item loses its leading white space; how far its text stood in is where its
    // label goes. The paragraphs are done from the last, so that the earlier positions stay where they are.
    const TextEditorSelection before = get_paragraph_selection();
    std::vector<std::pair<std::int32_t, std::int32_t>> spans;
    for (std::int32_t from = before.start; from < std::max(before.end, before.start + 1) && from < text_length();) {
        std::int32_t to = find_end_of_paragraph(from);
        std::int32_t text = from;
        while (text < to && chars::IsWhiteSpaceChar(mImp->chars[static_cast<std::size_t>(text)]))
            ++text;
        if (text > from &&
            mImp->editor.para_attributes_from_index(mImp->paras[static_cast<std::size_t>(from)]).numbering.level == 0)
            spans.emplace_back(from, text);
        from = to + 1;
    }
    std::vector<double> widths;
    for (const auto& span : spans) {
        double width = 0.0, unused = 0.0;
        calc_numbering_indents(location(span.first).line, width, unused);
        widths.push_back(width);
    }
    // The history's step is taken before the white space goes, so that undoing brings it back.
    if (!spans.empty()) {
        remove_highlights();
        prepare_undo(UndoKind::kNumbering, false);
    }
    TextEditorSelection kept = mImp->selection;
    for (std::size_t k = spans.size(); k-- > 0;) {
        const auto [from, text] = spans[k];
        mImp->selection = {from, from};
        replace(from, text, {}, {});
    }
    // The selection keeps its paragraphs: its ends move back by what went before them.
    const auto moved = [&](std::int32_t at) {
        std::int32_t gone = 0;
        for (const auto& [from, text] : spans)
            gone += std::clamp(at, from, text) - from;
        return at - gone;
    };
    kept = {moved(kept.start), moved(kept.end)};
    mImp->selection = kept;
    ListLeadings leadings;
    std::int32_t shift = 0;
    for (std::size_t k = 0; k < spans.size(); ++k) {
        leadings.emplace_back(spans[k].first - shift, widths[k]);
        shift += spans[k].second - spans[k].first;
    }
    return leadings;
}

void InPlaceEditor::numberParagraph(TextEditorParaAttributes& p, std::int32_t from, std::int32_t type, bool several,
                                    const ListLeadings& leadings, NumberingRemaps& changed)
{
    // An empty paragraph among others selected stays as it is; one that held only white space was not empty and
    // becomes an item like the others.
    const bool emptied = std::any_of(leadings.begin(), leadings.end(), [&](const auto& l) { return l.first == from; });
    if (several && !emptied &&
        (from >= text_length() || mImp->chars[static_cast<std::size_t>(from)] == marks::kParagraphEnd ||
         mImp->chars[static_cast<std::size_t>(from)] == marks::kColumnBreak))
        return;
    TextEditorNumbering n;
    n.type = type;
    n.separator = type == TextEditorNumbering::kBullet ? char16_t(0) : u'.';
    // Vertical shape-font text has no middle dot to show: its bullet is a plus sign.
    n.bullet = mImp->layout->editor().vertical() ? u'+' : u'\u00B7';
    const bool fresh = p.numbering.level == 0;
    if (fresh)
        p.numbering.level = 1;
    const std::size_t deepest =
        static_cast<std::size_t>(std::min<std::int32_t>(p.numbering.level, TextEditorParaNumbering::kMaxLevels) - 1);
    const std::uint16_t old = p.numbering.index[deepest];
    // The item no longer starts its level again: it counts on in the list of its new type.
    if (from < static_cast<std::int32_t>(mImp->restarts.size()))
        mImp->restarts[static_cast<std::size_t>(from)][deepest] = 0;
    // A list of another type keeps the look of its labels.
    if (!fresh)
        n.attributes = mImp->editor.numbering_from_index(old).attributes;
    p.numbering.index[deepest] = static_cast<std::uint16_t>(mImp->editor.numbering_index_from_numbering(n));
    if (!fresh) {
        std::vector<std::pair<std::uint16_t, std::uint16_t>>& level = changed[deepest];
        if (old != p.numbering.index[deepest] &&
            std::none_of(level.begin(), level.end(), [&](const auto& c) { return c.first == old; }))
            level.emplace_back(old, p.numbering.index[deepest]);
        return;
    }
    // A new list takes the values of a list of its numbering elsewhere.
    if (const std::int32_t similar = find_similar_numbering(p.numbering, from); similar >= 0) {
        p = mImp->editor.para_attributes_from_index(similar);
        return;
    }
    indentNewListItem(p, from, leadings);
}

void InPlaceEditor::indentNewListItem(TextEditorParaAttributes& p, std::int32_t from, const ListLeadings& leadings)
{
    // The measured leading width, when there was one, places the label; otherwise it goes one height in. The text
    // hangs at a tab stop three heights after the label.
    const double h = mImp->editor.text_height();
    const auto measured =
        std::find_if(leadings.begin(), leadings.end(), [&](const auto& l) { return l.first == from; });
    if (measured != leadings.end() && measured->second > 0.0) {
        p.firstIndent = measured->second;
        p.leftIndent = 3.0 * h + measured->second;
    } else {
        p.firstIndent += h;
        p.leftIndent = std::max(p.leftIndent, 3.0 * h + p.firstIndent);
    }
    for (std::int32_t i = p.tabs.count() - 1; i >= 0; --i)
        if (p.tabs.offset(i) < p.leftIndent)
            p.tabs.remove(i);
    static_cast<void>(p.tabs.add(TextEditorParaTab{p.leftIndent}, false));
}

void InPlaceEditor::carryListChanges(const TextEditorSelection& paragraphs, const NumberingRemaps& changed)
{
    // The lists changed go on changing where their items use the old numbering at a level: within the selection
    // always, after it until an item starts that level again.
    std::array<bool, TextEditorParaNumbering::kMaxLevels> ended{};
    bool any = false;
    for (std::int32_t from = paragraphs.start; from < text_length();) {
        std::int32_t to = find_end_of_paragraph(from);
        TextEditorParaAttributes p =
            mImp->editor.para_attributes_from_index(mImp->paras[static_cast<std::size_t>(from)]);
        bool remapped = false;
        const std::int32_t levels = std::min<std::int32_t>(p.numbering.level, TextEditorParaNumbering::kMaxLevels);
        for (std::int32_t l = 0; l < levels; ++l) {
            const std::size_t k = static_cast<std::size_t>(l);
            if (from >= paragraphs.end && from < static_cast<std::int32_t>(mImp->restarts.size()) &&
                mImp->restarts[static_cast<std::size_t>(from)][k] > 0)
                ended[k] = true;
            if (ended[k])
                continue;
            for (const auto& [old, now] : changed[k])
                if (p.numbering.index[k] == old) {
                    p.numbering.index[k] = now;
                    remapped = true;
                    break;
                }
        }
        if (remapped) {
            const std::int32_t index = mImp->editor.para_attributes_index_from_para_attributes(p);
            for (std::int32_t i = from; i <= to && i < text_length(); ++i)
                mImp->paras[static_cast<std::size_t>(i)] = index;
            any = true;
        }
        from = to + 1;
    }
    if (!any)
        return;
    const TextEditorSelection kept = mImp->selection;
    rebuild();
    flatten();
    mImp->selection = kept;
    relayout();
    draw_highlights();
}

bool InPlaceEditor::backspace_paragraph_attributes()
{
    const std::int32_t at = mImp->selection.end;
    const std::int32_t old =
        at < text_length() ? mImp->paras[static_cast<std::size_t>(at)] : mImp->editor.lines().back().paraIndex;
    if (old == 0)
        return false;
    // A copy: the table may grow below.
    const TextEditorParaAttributes values = mImp->editor.para_attributes_from_index(old);
    std::int32_t index = 0;
    if (values.numbering.level > 0) {
        // A list item becomes a paragraph like the first one of the text that is no list item.
        index = -1;
        for (std::size_t i = 0; i < mImp->paras.size() && index < 0; ++i)
            if (mImp->editor.para_attributes_from_index(mImp->paras[i]).numbering.level == 0)
                index = mImp->paras[i];
        if (index < 0) {
            TextEditorParaAttributes plain = values;
            plain.numbering = TextEditorParaNumbering{};
            index = mImp->editor.para_attributes_index_from_para_attributes(plain);
        }
    }
    prepare_undo(UndoKind::kBackspace, false);
    std::int32_t to = find_end_of_paragraph(at);
    // A list that started again here starts again at the next item of the same values.
    const TextEditorListRestart restart =
        at < text_length() ? mImp->restarts[static_cast<std::size_t>(at)] : TextEditorListRestart{};
    if (restart != TextEditorListRestart{} && values.numbering.level > 0)
        for (std::int32_t i = to + 1; i < text_length(); ++i)
            if (marks::isBreak(mImp->chars[static_cast<std::size_t>(i - 1)]) &&
                mImp->paras[static_cast<std::size_t>(i)] == old) {
                mImp->restarts[static_cast<std::size_t>(i)] = restart;
                break;
            }
    for (std::int32_t i = at; i <= to && i < text_length(); ++i) {
        mImp->paras[static_cast<std::size_t>(i)] = index;
        mImp->restarts[static_cast<std::size_t>(i)] = {};
    }
    const TextEditorSelection kept = mImp->selection;
    rebuild();
    if (at >= text_length())
        mImp->editor.lines().back().paraIndex = index;
    flatten();
    mImp->selection = kept;
    relayout();
    clear_undo_type();
    return true;
}

void InPlaceEditor::toggle_numbering(std::int32_t type)
{
    const TextEditorParaAttributes common = para_attributes();
    const TextEditorParaNumbering& n = common.numbering;
    if ((common.flags & kNumbering) && n.level > 0 && mImp->editor.numbering_type(n, n.level - 1) == type)
        type = TextEditorNumbering::kNone;
    set_numbering_type(type, true);
}

void InPlaceEditor::toggle_numbering_on()
{
    remove_highlights();
    prepare_undo(UndoKind::kNumbering, false);
    // The whole switch is one step: the numbering of each paragraph records none of its own. Switched on, every
    // paragraph that starts with a typed label becomes a list item; switched off, each label becomes text
    // followed by a tab in the look of the label, and the paragraphs keep their values.
    mImp->recording = false;
    mImp->numberingOn = !mImp->numberingOn;
    const TextEditorSelection whole{0, text_length()};
    if (mImp->numberingOn)
        static_cast<void>(assign_numbering(whole, false, true));
    else
        static_cast<void>(convert_numbering(whole));
    mImp->recording = true;
    mImp->selection = {0, 0};
    takeCursorAttributes();
    clear_undo_type();
    draw_highlights();
}

} // namespace kodb::text
