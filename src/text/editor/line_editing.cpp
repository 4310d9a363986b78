#include <kodb/text/editor/text_editor.h>

#include <algorithm>

namespace kodb::text {

namespace {

using Attr = TextEditorCharAttributes;

bool validLevel(std::int32_t level)
{
    return level >= 0 && level < TextEditorParaNumbering::kMaxLevels;
}

/// The command that holds the character before a position (the first at the line's start). The line has commands.
std::size_t commandBefore(const TextEditorLine& line, std::int32_t position)
{
    std::int32_t start = 0;
    for (std::size_t i = 0; i < line.commands.size(); ++i) {
        const std::int32_t end = start + line.commands[i].count;
        if (position <= end && (position > start || i == 0))
            return i;
        start = end;
    }
    return line.commands.size() - 1;
}

/// Splits the command that holds position so that a command starts there; gives the index of that command.
std::size_t splitAt(TextEditorLine& line, std::int32_t position)
{
    std::int32_t start = 0;
    for (std::size_t i = 0; i < line.commands.size(); ++i) {
        const std::int32_t count = line.commands[i].count;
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
    return line.commands.size();
}

std::int32_t placeholderKindOf(const Attr& a)
{
    return a.flags & Attr::kPlaceholderKind;
}

} // namespace

void TextEditorLine::toggle_control(std::int32_t from, bool underline)
{
    const std::uint8_t flag = underline ? Attr::kUnderlineFlag : Attr::kOverlineFlag;
    for (std::size_t i = splitAt(*this, std::clamp(from, 0, length())); i < commands.size(); ++i) {
        Attr& a = commands[i].attributes;
        a.setFlag(flag, (a.flags & flag) == 0);
    }
}

void TextEditorLine::remove_character()
{
    if (index <= 0 || index > length() || commands.empty())
        return;
    --index;
    chars.erase(static_cast<std::size_t>(index), 1);
    const std::size_t i = commandBefore(*this, index + 1);
    if (--commands[i].count == 0)
        commands.erase(commands.begin() + static_cast<std::ptrdiff_t>(i));
}

bool TextEditorLine::numbering_restart(std::int32_t level) const
{
    return validLevel(level) && restart[static_cast<std::size_t>(level)] != 0;
}

std::int32_t TextEditorLine::numbering_value(std::int32_t level) const
{
    return validLevel(level) ? levelValues[static_cast<std::size_t>(level)] : 0;
}

void TextEditorLine::set_numbering_restart(std::int32_t level, bool on)
{
    if (!validLevel(level))
        return;
    const auto l = static_cast<std::size_t>(level);
    restart[l] = on ? std::max(levelValues[l], 1) : 0;
}

void TextEditorLine::set_numbering_value(std::int32_t level, std::int32_t value)
{
    if (!validLevel(level))
        return;
    const auto l = static_cast<std::size_t>(level);
    levelValues[l] = value;
    if (restart[l] != 0)
        restart[l] = std::max(value, 1);
}

void TextEditorLine::delete_numbering_string()
{
    label.clear();
    labelRuns.clear();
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
    if (!run.is_special(Attr::kSpecial) && run.same_display(attributes)) {
        ++l.commands[i].count;
        return;
    }
    // The character is a run of its own within the one that held its place; the clean-up of the commands merges it
    // with a neighbour of its look.
    ++l.commands[i].count;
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
    const Attr attributes = mLines[line].char_attributes(mLines[line].index);
    insert_character(line, c, attributes);
}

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
        l.commands[commandBefore(l, l.index)].count += count;
    }
    l.index += count;
}

} // namespace kodb::text
