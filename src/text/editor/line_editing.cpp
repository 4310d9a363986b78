/*
 * Edits the characters of a laid line in place and keeps its list of commands, the runs of one
 * look, in step with them. A command holds only a count and attributes, so a run's position is
 * found by adding up the counts before it, and every edit that changes the characters must change
 * the counts to match. Small helpers find or split the run at a position, and the line's methods
 * build deletion, splitting and joining on them. The editor's methods work on a line by its index:
 * they choose the attributes for inserted text, or gather attributes per character and rebuild the
 * runs when a font or case change may differ between characters.
 */
#include <kodb/text/editor/text_editor.h>

#include "text/editor/char_classes.h"
#include "text/editor/script_service.h"

#include <kodb/foundation/strings/code_page.h>

#include <algorithm>
#include <vector>

namespace kodb::text {

namespace {

using Attr = TextEditorCharAttributes;

// Guards the per-level arrays: levels run from 0 to kMaxLevels - 1, and the numbering methods
// below ignore a level outside that range or answer it with zero or false.
bool validLevel(std::int32_t level)
{
    return level >= 0 && level < TextEditorParaNumbering::kMaxLevels;
}

/// The command that holds the character before a position (the first at the line's start). The line has commands.
std::size_t commandBefore(const TextEditorLine& line, std::int32_t position)
{
    std::int32_t start = 0;
    // A position on the border of two runs belongs to the earlier one. With counts 3 and 2,
    // position 3 gives run 0 and position 4 gives run 1; position 0 has nothing before it and
    // gives run 0.
    for (std::size_t i = 0; i < line.commands.size(); ++i) {
        const std::int32_t end = start + line.commands[i].count;
        if (position <= end && (position > start || i == 0))
            return i;
        start = end;
    }
    // Reached when the position lies past the last count. With no commands the subtraction would
    // wrap round, so callers check for an empty list first.
    return line.commands.size() - 1;
}

/// Splits the command that holds position so that a command starts there; gives the index of that command.
std::size_t splitAt(TextEditorLine& line, std::int32_t position)
{
    std::int32_t start = 0;
    for (std::size_t i = 0; i < line.commands.size(); ++i) {
        const std::int32_t count = line.commands[i].count;
        // A run that already starts here is given back unsplit, so no empty run is made. A single
        // run of 5 split at 2 becomes runs of 2 and 3, and the answer is 1.
        if (position == start)
            return i;
        if (position < start + count) {
            TextEditorCharCommand tail = line.commands[i];
            tail.count = start + count - position;
            line.commands[i].count = position - start;
            line.commands.insert(line.commands.begin() + static_cast<std::ptrdiff_t>(i) + 1, tail);
            return i + 1;
        }
        start += count;
    }
    // At or past the end of the line there is no run to give: the answer is one past the last
    // index, which callers must not use as an index without checking.
    return line.commands.size();
}

std::int32_t placeholderKindOf(const Attr& a)
{
    return a.flags & Attr::kPlaceholderKind;
}

/// A line's characters again in runs of one look, from each character's attributes.
void setRuns(TextEditorLine& line, std::u16string chars, const std::vector<Attr>& attributes)
{
    // The characters come in by value because a caller passes the line's own string, which is
    // emptied here before it is read.
    line.chars.clear();
    line.commands.clear();
    for (std::size_t i = 0; i < chars.size(); ++i)
        line.append(std::u16string_view(chars).substr(i, 1), attributes[i]);
}

// French of France writes capitals without accents on a, e and u (the character classes know the rule);
// Canadian French keeps them.
std::u16string frenchCapitals(std::u16string text, std::uint16_t language)
{
    for (char16_t& c : text)
        if (chars::IsLowerCaseAccentedFrenchCharacter(c))
            c = chars::UpperCaseChar(language, c);
    return text;
}

} // namespace

// Flips the flag in each run from the position to the end of the line, rather than setting it. On
// plain text, a toggle at 2 and another at 5 leave only characters 2 to 4 marked. At the line's
// end there is no run to flip and nothing changes.
void TextEditorLine::toggle_control(std::int32_t from, bool underline)
{
    const std::uint8_t flag = underline ? Attr::kUnderlineFlag : Attr::kOverlineFlag;
    for (std::size_t i = splitAt(*this, std::clamp(from, 0, length())); i < commands.size(); ++i) {
        Attr& a = commands[i].attributes;
        a.setFlag(flag, (a.flags & flag) == 0);
    }
}

// Deletes the character before the cursor and moves the cursor back over it. Nothing happens at
// the line's start or when the line has no commands.
void TextEditorLine::remove_character()
{
    if (index <= 0 || index > length() || commands.empty())
        return;
    --index;
    chars.erase(static_cast<std::size_t>(index), 1);
    // The index has already moved back, so adding 1 gives the old cursor position, and the counts
    // still include the erased character. With counts 3 and 2 and the cursor at 3, run 0 is found
    // and shrinks to 2.
    const std::size_t i = commandBefore(*this, index + 1);
    if (--commands[i].count == 0)
        commands.erase(commands.begin() + static_cast<std::ptrdiff_t>(i));
}

// Both ends of the range are inclusive and are clipped to the line. A range that holds no
// character deletes nothing but still moves the cursor: to the end, to 0, or to from. Deleting all
// characters also removes the runs that held them, and their looks with them.
void TextEditorLine::delete_characters(std::int32_t from, std::int32_t to)
{
    if (from >= length()) {
        index = length();
        return;
    }
    if (to < 0) {
        index = 0;
        return;
    }
    from = std::max(from, 0);
    to = std::min(to, length() - 1);
    if (to < from) {
        index = from;
        return;
    }
    chars.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from + 1));
    // The walk counts in positions from before the deletion, so start moves on by the old count
    // even when a run is shortened or erased. Deleting 2 to 7 from runs of 3, 4 and 2 leaves 2,
    // drops the second run, and leaves 1 of the third.
    std::int32_t start = 0;
    for (std::size_t i = 0; i < commands.size();) {
        const std::int32_t count = commands[i].count;
        const std::int32_t end = start + count - 1;
        if (start > to)
            break;
        if (end < from) {
            start += count;
            ++i;
            continue;
        }
        // A run that begins before the range keeps its head. If it also reaches past the range it
        // keeps its tail too, so only the length of the hole is taken off.
        if (start < from)
            commands[i].count = end <= to ? from - start : count - (to - from + 1);
        else if (end <= to) {
            // Erasing brings the next run to the same index, so i must not move on here.
            commands.erase(commands.begin() + static_cast<std::ptrdiff_t>(i));
            start += count;
            continue;
        } else {
            commands[i].count = end - to;
        }
        start += count;
        ++i;
    }
    index = from;
}

void TextEditorLine::chop()
{
    delete_characters(index, length() - 1);
}

// Appends to out rather than replacing it. The range is inclusive and clipped to the line; an
// empty one appends nothing.
void TextEditorLine::get_characters(std::u16string& out, std::int32_t from, std::int32_t to) const
{
    from = std::max(from, 0);
    to = std::min(to, length() - 1);
    if (to >= from)
        out.append(chars, static_cast<std::size_t>(from), static_cast<std::size_t>(to - from + 1));
}

// Appends the runs that cover the inclusive range, with the first and last cut to it. With runs of
// 3 and 4, the range 2 to 4 gives counts 1 and 2.
void TextEditorLine::get_commands(std::vector<TextEditorCharCommand>& out, std::int32_t from, std::int32_t to,
                                  const TextEditorCharAttributes& cursorAttributes) const
{
    // Without commands the look comes from the caller, in one run as long as the clipped range, or
    // of count 0 when the range is empty.
    if (commands.empty()) {
        const std::int32_t first = std::max(from, 0), last = std::min(to, length() - 1);
        out.push_back({std::max(last - first + 1, 0), cursorAttributes});
        return;
    }
    // An empty line can still hold a run that remembers its look; it is handed on so that the copy
    // remembers it too.
    if (chars.empty()) {
        out.push_back(commands.front());
        return;
    }
    from = std::max(from, 0);
    to = std::min(to, length() - 1);
    std::int32_t start = 0;
    for (const TextEditorCharCommand& command : commands) {
        const std::int32_t end = start + command.count; // one past the run's last character
        const std::int32_t first = std::max(start, from), last = std::min(end - 1, to);
        if (last >= first)
            out.push_back({last - first + 1, command.attributes});
        start = end;
        if (start > to)
            break;
    }
}

// Moves what follows the cursor into tail, whose characters and commands are replaced. The tail
// takes this line's end status, while this line's own end status and the tail's paragraph index
// are left for the caller to set.
void TextEditorLine::split(TextEditorLine& tail)
{
    const std::int32_t at = std::clamp(index, 0, length());
    tail.commands.clear();
    std::int32_t start = 0;
    std::size_t i = 0;
    // Passes the runs that end at or before the cut, so i stops at the first run with a character
    // after it. When the cut is at the line's end, no run is left over and the tail gets no
    // commands.
    while (i < commands.size() && start + commands[i].count <= at)
        start += commands[i++].count;
    const auto from = [&](std::size_t k) { return commands.begin() + static_cast<std::ptrdiff_t>(k); };
    if (i < commands.size()) {
        if (start == at) {
            tail.commands.assign(from(i), commands.end());
            commands.erase(from(i), commands.end());
            // The line left empty keeps the look it had.
            if (i == 0)
                commands.push_back({0, tail.commands.front().attributes});
        } else {
            // The cut falls inside this run, so it is shared out. With runs of 4 and 3 cut at 5,
            // start is 4: the tail receives 2 and 1 stays here.
            TextEditorCharCommand rest = commands[i];
            rest.count = start + commands[i].count - at;
            commands[i].count = at - start;
            tail.commands.push_back(rest);
            tail.commands.insert(tail.commands.end(), from(i + 1), commands.end());
            commands.erase(from(i + 1), commands.end());
        }
    }
    cleanup_commands();
    tail.chars.assign(chars, static_cast<std::size_t>(at));
    chars.resize(static_cast<std::size_t>(at));
    tail.index = 0;
    tail.endStatus = endStatus;
}

// Leaves the cursor at the joint. Runs of the same look on either side of it are not merged here;
// cleanup_commands does that.
void TextEditorLine::append(const TextEditorLine& other)
{
    index = length();
    commands.insert(commands.end(), other.commands.begin(), other.commands.end());
    chars += other.chars;
    endStatus = other.endStatus;
}

// Joins the other line on and leaves the cursor at the joint. When the other line has characters
// and commands, its commands are emptied as they are taken over, while its characters stay. An
// empty other line gives only its end status.
void TextEditorLine::merge(TextEditorLine& other, bool takeParagraph, const TextEditorCharAttributes& initial)
{
    index = length();
    if (!other.chars.empty()) {
        // Only an empty line that starts a paragraph takes over the other's paragraph and
        // numbering restarts; one with text keeps its own.
        if (takeParagraph && chars.empty() && start_of_paragraph()) {
            paraIndex = other.paraIndex;
            restart = other.restart;
        }
        if (!other.commands.empty()) {
            // Characters here without a run need one before the other's runs follow, or those runs
            // would count from the wrong position. The characters are joined only further down, so
            // length() is still this line's own.
            if (commands.empty())
                commands.push_back({length(), initial});
            commands.insert(commands.end(), other.commands.begin(), other.commands.end());
            other.commands.clear();
        } else if (!commands.empty()) {
            commands.push_back({other.length(), initial});
        }
        cleanup_commands();
        chars += other.chars;
    }
    endStatus = other.endStatus;
}

// Copies the inclusive range with its looks, paragraph index, restarts and statuses. The cursor is
// not copied.
TextEditorLine TextEditorLine::clone(std::int32_t from, std::int32_t to,
                                     const TextEditorCharAttributes& cursorAttributes) const
{
    TextEditorLine copy;
    get_characters(copy.chars, from, to);
    get_commands(copy.commands, from, to, cursorAttributes);
    copy.paraIndex = paraIndex;
    // The numbering label belongs to the line as a whole, so only a copy that covers every
    // character carries it and the level values.
    if (from < 1 && to >= length() - 1) {
        copy.label = label;
        copy.labelAttributes = labelAttributes;
        copy.labelRuns = labelRuns;
        copy.labelLevels = labelLevels;
        copy.labelValue = labelValue;
        copy.levelValues = levelValues;
    }
    copy.restart = restart;
    copy.startStatus = startStatus;
    copy.endStatus = endStatus;
    return copy;
}

// Makes the line end its paragraph, once: a line whose status is already kParagraph or beyond is
// left alone, cursor included.
void TextEditorLine::terminate_paragraph(const TextEditorCharAttributes& fallback)
{
    if (endStatus >= LineStatus::kParagraph)
        return;
    Attr a = length() > 0 ? char_attributes(length() - 1) : fallback;
    a.clear_special(Attr::kSpecial);
    // The last character of a line that ended in a line feed is overwritten, so the run counts
    // stay right. Otherwise the mark is appended in the look of the last character, or in the
    // fallback on an empty line, without its special kinds.
    if (endStatus == LineStatus::kLineFeed && length() > 0) {
        chars.back() = marks::kParagraphEnd;
    } else {
        a.overrideMask = Attr::kAll;
        append(std::u16string_view(&marks::kParagraphEnd, 1), a);
    }
    index = length();
    endStatus = LineStatus::kParagraph;
}

// Finds the run that holds the character before the position, as commandBefore does, but gives
// null when the position is past the last run or there are none. The pointer is into commands, so
// a change to that list can make it dangle.
const TextEditorCharCommand* TextEditorLine::active_command(std::int32_t position) const
{
    std::int32_t reached = 0;
    for (const TextEditorCharCommand& command : commands) {
        reached += command.count;
        if (reached >= position)
            return &command;
    }
    return nullptr;
}

void TextEditorLine::cleanup_commands()
{
    // After a merge i stays where it is, so a chain of three or more equal runs folds into one.
    // The condition is written i + 1 < size because size - 1 would wrap round on an empty list.
    for (std::size_t i = 0; i + 1 < commands.size();)
        if (commands[i].attributes.same_same(commands[i + 1].attributes)) {
            commands[i].count += commands[i + 1].count;
            commands.erase(commands.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        } else {
            ++i;
        }
}

// Gives 0 for a position outside the line, a tab, and a character that stands for a field, stack
// or custom run, so that callers see only ordinary text.
char16_t TextEditorLine::auto_character(std::int32_t position) const
{
    if (position < 0 || position >= length())
        return 0;
    const char16_t c = chars[static_cast<std::size_t>(position)];
    if (c == u'\t' || char_attributes(position).is_special(Attr::kFieldRun | Attr::kStackRun | Attr::kCustomRun))
        return 0;
    return c;
}

void TextEditorLine::scale_text_height(double factor)
{
    for (TextEditorCharCommand& command : commands)
        command.attributes.height *= factor;
}

// Scales the heights of the runs and the paragraph values together. Factor 1 would change nothing
// and factor 0 would wipe out the heights, so both return early.
void TextEditor::scale_text_height(double factor)
{
    if (factor == 1.0 || factor == 0.0)
        return;
    for (TextEditorLine& line : mLines) {
        line.scale_text_height(factor);
        line.paraIndex = scaled_para_attributes_index(line.paraIndex, factor);
    }
}

// Lines refer to paragraph values by index, so the values are scaled in a copy and an index is
// asked for that copy; other lines with the old index are not affected. Index 0 is never scaled.
std::int32_t TextEditor::scaled_para_attributes_index(std::int32_t index, double factor)
{
    if (index == 0)
        return index;
    TextEditorParaAttributes copy = para_attributes_from_index(index);
    // The numbering is set aside and put back, so that the scaling cannot alter it.
    const TextEditorParaNumbering numbering = copy.numbering;
    if (!copy.scale_values(factor))
        return index;
    copy.numbering = numbering;
    return para_attributes_index_from_para_attributes(copy);
}

bool TextEditorLine::numbering_restart(std::int32_t level) const
{
    return validLevel(level) && restart[static_cast<std::size_t>(level)] != 0;
}

std::int32_t TextEditorLine::numbering_value(std::int32_t level) const
{
    return validLevel(level) ? levelValues[static_cast<std::size_t>(level)] : 0;
}

// The restart entry holds both the switch and the number to restart at, and 0 means off. A level
// value of 0 is therefore stored as 1, while 5 is stored as 5.
void TextEditorLine::set_numbering_restart(std::int32_t level, bool on)
{
    if (!validLevel(level))
        return;
    const auto l = static_cast<std::size_t>(level);
    restart[l] = on ? std::max(levelValues[l], 1) : 0;
}

// Keeps an active restart in step with the new value, but never below 1, since 0 would switch it
// off.
void TextEditorLine::set_numbering_value(std::int32_t level, std::int32_t value)
{
    if (!validLevel(level))
        return;
    const auto l = static_cast<std::size_t>(level);
    levelValues[l] = value;
    if (restart[l] != 0)
        restart[l] = std::max(value, 1);
}

// Clears the label's text, runs, levels and value. The restarts and level values remain, as does
// labelAttributes.
void TextEditorLine::delete_numbering_string()
{
    label.clear();
    labelRuns.clear();
    labelLevels.clear();
    labelValue = 0;
}

void TextEditor::prep_atts_for_insert(std::size_t line, std::int32_t position, Attr& attributes,
                                      bool insideDimension) const
{
    attributes.clear_special(Attr::kSpecial);
    if (!mSupport.dimension || !insideDimension || line >= mLines.size())
        return;
    // Typed between two characters of one placeholder, the character belongs to it, so that it stays whole.
    const TextEditorLine& here = mLines[line];
    // The neighbours are looked for across the line's ends too, in the adjoining line, since a
    // placeholder may be broken over two lines. Both must be of the same placeholder kind, or the
    // attributes stay as they are.
    const Attr* before = nullptr;
    if (position > 0)
        before = &here.char_attributes(position - 1);
    else if (line > 0 && mLines[line - 1].length() > 0)
        before = &mLines[line - 1].char_attributes(mLines[line - 1].length() - 1);
    if (before == nullptr || placeholderKindOf(*before) == 0)
        return;
    const Attr* after = nullptr;
    if (position < here.length())
        after = &here.char_attributes(position);
    else if (line + 1 < mLines.size() && mLines[line + 1].length() > 0)
        after = &mLines[line + 1].char_attributes(0);
    if (after == nullptr || placeholderKindOf(*after) != placeholderKindOf(*before))
        return;
    attributes.flags = static_cast<std::uint8_t>((attributes.flags & ~Attr::kPlaceholderKind) |
                                                 (before->flags & Attr::kPlaceholderKind));
    attributes.customIndex = before->customIndex;
}

// Inserts at a position clamped to the line and does not move the line's cursor; the overload
// without a position does that.
void TextEditor::insert_character(std::size_t line, std::int32_t position, char16_t c, const Attr& attributes,
                                  bool insideDimension)
{
    if (line >= mLines.size())
        return;
    TextEditorLine& l = mLines[line];
    position = std::clamp(position, 0, l.length());
    Attr own = attributes;
    prep_atts_for_insert(line, position, own, insideDimension);
    own.overrideMask = Attr::kAll;
    if (l.commands.empty()) {
        l.chars.insert(static_cast<std::size_t>(position), 1, c);
        TextEditorCharCommand command{1, {}};
        command.set_char_attributes(*this, own);
        l.commands.push_back(command);
        return;
    }
    const std::size_t i = commandBefore(l, position);
    const Attr& run = l.commands[i].attributes;
    l.chars.insert(static_cast<std::size_t>(position), 1, c);
    // The reference run is last read here: splitAt below may insert into commands, which would
    // leave it dangling.
    if (!run.is_special(Attr::kSpecial) && run.same_display(attributes)) {
        ++l.commands[i].count;
        return;
    }
    // The character is a run of its own within the one that held its place; the clean-up of the commands merges it
    // with a neighbour of its look.
    ++l.commands[i].count;
    // The count is raised first so that the splits cover the new character. Inserting at 2 in a
    // run of 5 makes 6, then 2 and 4, then 2, 1 and 3. The second split adds its run after own_at,
    // so that index stays right.
    const std::size_t own_at = splitAt(l, position);
    splitAt(l, position + 1);
    l.commands[own_at].set_char_attributes(*this, own);
}

void TextEditor::insert_character(std::size_t line, char16_t c, const Attr& attributes)
{
    if (line >= mLines.size())
        return;
    TextEditorLine& l = mLines[line];
    l.index = std::clamp(l.index, 0, l.length());
    insert_character(line, l.index, c, attributes);
    ++l.index;
}

void TextEditor::insert_character(std::size_t line, char16_t c)
{
    if (line >= mLines.size())
        return;
    // Taken as a copy, because the insertion changes the commands the attributes are read from.
    const Attr attributes = mLines[line].char_attributes(mLines[line].index);
    insert_character(line, c, attributes);
}

// The text joins the run of the character before the cursor, with no look of its own, or takes the
// initial attributes when the line has no commands.
void TextEditor::insert_string(std::size_t line, std::u16string_view text)
{
    if (line >= mLines.size() || text.empty())
        return;
    TextEditorLine& l = mLines[line];
    l.index = std::clamp(l.index, 0, l.length());
    const auto count = static_cast<std::int32_t>(text.size());
    l.chars.insert(static_cast<std::size_t>(l.index), text);
    if (l.commands.empty()) {
        l.commands.push_back({count, mInitial});
        l.commands.back().attributes.overrideMask = 0;
    } else {
        // The run is looked up with the cursor still before the text; moving the cursor first
        // could pick a later run.
        l.commands[commandBefore(l, l.index)].count += count;
    }
    l.index += count;
}

// Position -1 asks for the line's first character. Past the last one the answer is the first
// character of the next line, or 0 if that line is empty or there is none; lines further on are
// not searched.
char16_t TextEditor::next_char(std::size_t line, std::int32_t position) const
{
    if (line >= mLines.size())
        return 0;
    const TextEditorLine& here = mLines[line];
    if (position >= -1 && position + 1 < here.length())
        return here.chars[static_cast<std::size_t>(position + 1)];
    if (line + 1 >= mLines.size() || mLines[line + 1].chars.empty())
        return 0;
    return mLines[line + 1].chars.front();
}

// The mirror of next_char: position 0 looks at the last character of the line before, and the
// line's length gives its own last character.
char16_t TextEditor::prev_char(std::size_t line, std::int32_t position) const
{
    if (line >= mLines.size())
        return 0;
    const TextEditorLine& here = mLines[line];
    if (position > 0 && position <= here.length())
        return here.chars[static_cast<std::size_t>(position - 1)];
    if (line == 0 || mLines[line - 1].chars.empty())
        return 0;
    return mLines[line - 1].chars.back();
}

// Applies the masked attributes to one character, but holds back a font or language that does not
// suit it. When both are in the mask, they are applied together without these checks.
void TextEditor::applyCharAttributes(Attr& a, char16_t c, const Attr& attributes) const
{
    const std::uint32_t mask = attributes.overrideMask;
    const bool fontOnly = (mask & Attr::kFont) && !(mask & Attr::kLanguage);
    const bool languageOnly = (mask & Attr::kLanguage) && !(mask & Attr::kFont);
    Attr rest = attributes;
    // A font or language on its own is taken out of the general override, since the branches below
    // decide on it. If neither accepts it, the character keeps what it had.
    if (fontOnly || languageOnly)
        rest.overrideMask &= ~(Attr::kFont | Attr::kLanguage);
    if (fontOnly && a.fontIndex != attributes.fontIndex) {
        Attr trial = a;
        trial.fontIndex = attributes.fontIndex;
        Attr change;
        change.overrideMask = Attr::kFont;
        change.fontIndex = attributes.fontIndex;
        if (font_supports_language_and_character(trial, a.language, c)) {
            a.override(*this, change);
        } else if (font_supports_character(trial, c)) {
            // The font shows the character, but not in its language: it takes the font's own.
            a.override(*this, change);
            a.language = font_from_index(attributes.fontIndex).language(a.language);
        }
    } else if (languageOnly && font_supports_language(a, attributes.language) &&
               (marks::isBreak(c) ||
                KoCodePage::LanguageFromUnicode(c, attributes.language, attributes.language) == attributes.language)) {
        a.language = attributes.language;
    }
    a.override(*this, rest);
    if (mask & Attr::kFlowAlignment)
        a.flowAlignment = attributes.flowAlignment;
}

// Changes the inclusive range, clipped to the line. The outcome depends on each character, so one
// run may come apart into several; the attributes of the whole line are gathered because setRuns
// rebuilds all its runs.
void TextEditor::set_char_attributes(std::size_t line, const Attr& attributes, std::int32_t from, std::int32_t to)
{
    if (line >= mLines.size() || attributes.overrideMask == 0)
        return;
    TextEditorLine& l = mLines[line];
    from = std::max(from, 0);
    to = std::min(to, l.length() - 1);
    if (from > to)
        return;
    std::vector<Attr> each;
    for (std::int32_t i = 0; i < l.length(); ++i) {
        each.push_back(l.char_attributes(i));
        if (i >= from && i <= to)
            applyCharAttributes(each.back(), l.chars[static_cast<std::size_t>(i)], attributes);
    }
    setRuns(l, l.chars, each);
}

// Tells whether anything changed and leaves the text untouched if not. The French accents are
// handled before the general upper-casing, which is not given the language.
bool TextEditor::changeCaseText(bool upper, std::uint16_t language, std::u16string& text)
{
    const std::u16string changed = upper ? script::toUpper(frenchCapitals(text, language)) : script::toLower(text);
    if (changed == text)
        return false;
    text = changed;
    return true;
}

// For a stack the run's characters stay as they are and only its stack index changes, to that of
// the recased source with the same scale. Other special runs are refused.
bool TextEditor::changeRunCase(bool upper, std::u16string& text, Attr& a)
{
    if (a.stackIndex != 0 && a.fieldIndex == 0) {
        // A stack changes through its text, unless that names a dimension value.
        const TextEditorStack stack = stack_from_index(a.stackIndex);
        std::u16string source = stack.raw_stack(-1, false);
        if (source.find(dimprim_placeholder()) != std::u16string::npos ||
            source.find(dimalt_placeholder()) != std::u16string::npos || !changeCaseText(upper, a.language, source))
            return false;
        a.stackIndex = static_cast<std::uint16_t>(stack_index_from_string(source, stack.scale, false));
        return true;
    }
    if (a.is_special(Attr::kSpecial))
        return false;
    return changeCaseText(upper, a.language, text);
}

bool TextEditor::change_case(std::size_t line, bool upper, std::int32_t from, std::int32_t to)
{
    if (line >= mLines.size())
        return false;
    TextEditorLine& l = mLines[line];
    from = std::max(from, 0);
    to = std::min(to, l.length() - 1);
    if (from > to)
        return false;
    // The new text is built beside the line, which stays unchanged until the end, so from, to and
    // i remain positions in the old text even when a run grows.
    std::u16string chars = l.chars.substr(0, static_cast<std::size_t>(from));
    std::vector<Attr> each;
    for (std::int32_t i = 0; i < from; ++i)
        each.push_back(l.char_attributes(i));
    bool changed = false;
    // Run by run of one look: a run may grow (sharp s).
    for (std::int32_t i = from; i <= to;) {
        Attr a = l.char_attributes(i);
        std::int32_t j = i + 1;
        while (j <= to && l.char_attributes(j).same_same(a))
            ++j;
        std::u16string run = l.chars.substr(static_cast<std::size_t>(i), static_cast<std::size_t>(j - i));
        // The call stands before the || so that it still runs once an earlier run has changed.
        changed = changeRunCase(upper, run, a) || changed;
        chars += run;
        // The size is read after the change: a run that grew from 6 characters to 7 needs 7
        // attributes, as setRuns reads one for each character.
        each.insert(each.end(), run.size(), a);
        i = j;
    }
    for (std::int32_t i = to + 1; i < l.length(); ++i) {
        chars += l.chars[static_cast<std::size_t>(i)];
        each.push_back(l.char_attributes(i));
    }
    if (changed)
        setRuns(l, std::move(chars), each);
    return changed;
}

} // namespace kodb::text
