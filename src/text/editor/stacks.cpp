/*
 * Parses the text of a stack into top, separator and bottom, writes it back, and keeps the values
 * of a dimension in their place among the editor's characters. A value stands either in a stack or
 * in a run of characters marked with its kind, and the cleanup moves it from the run into an
 * earlier stack or takes it from a later one. Stacks reached by index are not edited in place: a
 * copy is changed and the character gets the index of that copy. Lines are changed by unpacking
 * them into characters with attributes and appending them again.
 */
#include <kodb/text/editor/text_editor.h>

#include <kodb/text/editor/mtext_contents.h>

#include "text/editor/stack_text.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace kodb::text {

// The position in kSeparators is the stack type itself, so the order of that table must match the
// type constants. Callers test for a result of 0 or more to ask whether a character is a separator
// at all.
std::int32_t TextEditorStack::type_from_separator(char16_t c)
{
    for (std::int32_t i = 0; i < 4; ++i)
        if (kSeparators[i] == c)
            return i;
    return -1;
}

// A type outside 0 to 3 gives the first separator, so a written stack has a bar whatever override
// was passed.
char16_t TextEditorStack::separator_from_type(std::int32_t type)
{
    return type >= 0 && type < 4 ? kSeparators[type] : kSeparators[0];
}

// Walks the characters once through three parts. With nothing escaped, "1~,2" puts "1" in the top,
// makes the type decimal at "~", takes "," as the decimal character and puts "2" in the bottom.
// Once in the bottom, further separators are plain characters, and text without a separator ends
// up wholly in the top.
TextEditorStack stack_from_text(const StackText& text, double scale, bool diagonal)
{
    enum class Part { kTop, kBottom, kDecimalChar };
    TextEditorStack s;
    s.type = TextEditorStack::kTolerance;
    s.scale = scale;
    Part part = Part::kTop;
    for (std::size_t i = 0; i < text.chars.size(); ++i) {
        const char16_t c = text.chars[i];
        // An escaped separator must be caught before the switch, which would take it for the bar.
        // Other escaped characters need no special case, as the switch adds them like any
        // character.
        if (text.escaped[i] && TextEditorStack::type_from_separator(c) >= 0) {
            if (part == Part::kDecimalChar) {
                s.decimalChar = c;
                part = Part::kBottom;
            } else {
                (part == Part::kTop ? s.top : s.bottom) += c;
            }
            continue;
        }
        switch (part) {
        case Part::kTop:
            if (const std::int32_t t = TextEditorStack::type_from_separator(c); t >= 0) {
                s.type = t;
                part = t == TextEditorStack::kDecimal ? Part::kDecimalChar : Part::kBottom;
            } else {
                s.type = TextEditorStack::kTolerance;
                s.top += c;
            }
            break;
        case Part::kBottom: s.bottom += c; break;
        case Part::kDecimalChar:
            s.decimalChar = c;
            part = Part::kBottom;
            break;
        }
    }
    // A "~" at the very end leaves no decimal character. The type falls back to tolerance, with
    // the top kept and the bottom empty.
    if (s.type == TextEditorStack::kDecimal && s.decimalChar == 0)
        s.type = TextEditorStack::kTolerance;
    // The diagonal request affects only the horizontal type; tolerance and decimal stacks keep
    // theirs.
    if (diagonal && s.type == TextEditorStack::kHorizontal)
        s.type = TextEditorStack::kDiagonal;
    return s;
}

// Typed or selected text escapes a separator with a backslash before it; any other backslash is a character.
TextEditorStack TextEditorStack::init_from_string(std::u16string_view text, double scale, bool diagonal)
{
    StackText resolved;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The bounds test keeps a backslash at the end as a character. For "a\~b" the resolved
        // characters are "a~b" with only the "~" marked escaped, so all three land in the top.
        const bool escape = text[i] == u'\\' && i + 1 < text.size() && type_from_separator(text[i + 1]) >= 0;
        if (escape)
            ++i;
        resolved.append(text[i], escape);
    }
    return stack_from_text(resolved, scale, diagonal);
}

// Needs at least two characters, one of them a separator, and no break, tab, stack or placeholder
// mark. The text is looked at unresolved, so a separator after a backslash counts too.
bool TextEditorStack::stackable_string(std::u16string_view text)
{
    constexpr char16_t kInvalid[] = {
        u'\r', marks::kParagraphEnd, marks::kLineFeed,   marks::kColumnBreak, marks::kDimensionBreak,
        u'\t', marks::kStack,        marks::kPlaceholder};
    if (text.size() < 2)
        return false;
    bool separator = false;
    for (const char16_t c : text) {
        if (std::find(std::begin(kInvalid), std::end(kInvalid), c) != std::end(kInvalid))
            return false;
        separator = separator || type_from_separator(c) >= 0;
    }
    return separator;
}

std::u16string TextEditorStack::raw_stack(std::int32_t typeOverride, bool escape) const
{
    // An override of -1 keeps the stack's own type. Overriding a decimal stack with another type
    // also leaves its decimal character out of the result.
    const std::int32_t t = typeOverride == -1 ? type : typeOverride;
    auto escaped = [&](const std::u16string& part) {
        if (!escape)
            return part;
        std::u16string out;
        for (char16_t c : part) {
            // A semicolon would end the code in the contents: it goes escaped like the separators. The symbols
            // go as their codes, as in any text of the contents.
            if (c == u'\\')
                out += u"\\\\";
            else if (c == marks::kDiameter)
                out += TextEditor::diameter_string();
            else if (c == marks::kDegree)
                out += TextEditor::degree_string();
            else if (c == marks::kPlusMinus)
                out += TextEditor::plusminus_string();
            else if (type_from_separator(c) >= 0 || c == u';') {
                out += u'\\';
                out += c;
            } else {
                out += c;
            }
        }
        return out;
    };
    std::u16string out = escaped(top);
    out += separator_from_type(t);
    // The decimal character is escaped like the parts, so a separator used as one is read back
    // through the escaped branch of stack_from_text.
    if (t == kDecimal && decimalChar != 0)
        out += escaped(std::u16string(1, decimalChar));
    out += escaped(bottom);
    return out;
}

std::u16string TextEditorField::textFor(std::int32_t mask) const
{
    if (mask != kEvaluated)
        return text;
    std::u16string out = text;
    // The minimum of four units keeps the two delimiters from overlapping and the length passed to
    // substr from wrapping. Text of ten units with both delimiters gives the six between them;
    // text lacking either is returned whole.
    if (out.size() >= 4 && out.compare(0, 2, kBeginDelimiter) == 0 &&
        out.compare(out.size() - 2, 2, kEndDelimiter) == 0)
        out = out.substr(2, out.size() - 4);
    return out;
}

// The texts with the values filled in count as well, so two stacks with equal top and bottom
// differ when they show different values. The scale is compared exactly.
bool TextEditorStack::operator==(const TextEditorStack& o) const
{
    return top == o.top && bottom == o.bottom && type == o.type && scale == o.scale && decimalChar == o.decimalChar &&
           dimensionFlags == o.dimensionFlags && dimensionTop == o.dimensionTop && dimensionBottom == o.dimensionBottom;
}

void TextEditorStack::set_has_dimension(std::int32_t kind, bool on, const TextEditor& editor)
{
    const std::uint8_t flag = kind == 1 ? kPrimaryDimension : kAlternateDimension;
    dimensionFlags = static_cast<std::uint8_t>(on ? dimensionFlags | flag : dimensionFlags & ~flag);
    if (dimensionFlags == 0)
        return;
    // The shown texts are rebuilt from top and bottom, which keep their placeholders, so repeated
    // calls replace the old value instead of adding to it.
    dimensionTop = top;
    dimensionBottom = bottom;
    // The value replaces the first placeholder of its kind, in the top when it has one, else in the bottom.
    std::u16string* primaryPart = nullptr;
    std::size_t primaryEnd = 0;
    const auto putIn = [&](std::int32_t k) {
        const std::u16string placeholder = TextEditor::dimension_placeholder(k);
        const std::u16string value = plainText(editor.dimension_string(k));
        for (std::u16string* part : {&dimensionTop, &dimensionBottom})
            if (const std::size_t at = part->find(placeholder); at != std::u16string::npos) {
                part->replace(at, placeholder.size(), value);
                if (k == 1) {
                    primaryPart = part;
                    // A placeholder at 3 replaced by a value of five units gives 8, the place
                    // where an alternate value can follow.
                    primaryEnd = at + value.size();
                }
                return true;
            }
        return false;
    };
    // The primary value goes first because the alternate may need its end. A failed putIn(2)
    // changes nothing, so primaryEnd still holds when the insertion uses it.
    if (dimensionFlags & kPrimaryDimension)
        static_cast<void>(putIn(1));
    // Without a place of its own, the alternate value of a dimension that shows alternate units follows the
    // measurement.
    if ((dimensionFlags & kAlternateDimension) && !putIn(2) && editor.dimalt_enabled() && primaryPart)
        primaryPart->insert(primaryEnd, plainText(editor.dimension_string(2)));
}

namespace {

/// The characters of a line with their attributes, to change and put back.
struct LineCharacters
{
    std::u16string chars;
    // One entry for each unit of chars; whoever changes one must change the other over the same
    // range, since putBack indexes both together.
    std::vector<TextEditorCharAttributes> attributes;
};

LineCharacters charactersOf(const TextEditorLine& line)
{
    LineCharacters out{line.chars, {}};
    for (std::int32_t i = 0; i < line.length(); ++i)
        out.attributes.push_back(line.char_attributes(i));
    return out;
}

// Appends one character at a time with its attributes, so that the line's commands are built anew
// to match the characters.
void putBack(TextEditorLine& line, const LineCharacters& characters)
{
    line.chars.clear();
    line.commands.clear();
    for (std::size_t i = 0; i < characters.chars.size(); ++i)
        line.append(std::u16string_view(characters.chars).substr(i, 1), characters.attributes[i]);
}

} // namespace

// Returns whether the value of this kind has a place: a run, a stack that holds it, or a stack
// that names its placeholder and takes it over. A stack takes it over only when adopt is set or a
// run exists to move it from.
bool TextEditor::cleanup_dimensions_in_stacks(std::int32_t kind, bool adopt)
{
    const std::u16string placeholder = dimension_placeholder(kind);
    std::int32_t runLine = -1, runFrom = 0, runTo = 0;
    findPlaceholderRun(kind, runLine, runFrom, runTo);
    bool lives = runLine >= 0;
    bool beforeRun = true, placed = false, unmake = false, done = false;
    for (std::size_t l = 0; l < mLines.size() && !done; ++l) {
        LineCharacters line = charactersOf(mLines[l]);
        bool changed = false;
        for (std::size_t i = 0; i < line.chars.size() && !done; ++i) {
            // Stacks before the run take precedence over it, and from its first character on the
            // run takes precedence over stacks.
            if (static_cast<std::int32_t>(l) == runLine && static_cast<std::int32_t>(i) == runFrom)
                beforeRun = false;
            TextEditorCharAttributes& a = line.attributes[i];
            if (line.chars[i] != marks::kStack || a.stackIndex == 0 || a.customIndex != 0)
                continue;
            const TextEditorStack& stack = stack_from_index(a.stackIndex);
            const bool holds = stack.has_dimension(kind);
            TextEditorStack copy = stack;
            if (placed || (runLine >= 0 && !beforeRun)) {
                // The value lives elsewhere already: a later stack that holds it too loses it.
                if (holds) {
                    copy.set_has_dimension(kind, false, *this);
                    a.stackIndex = static_cast<std::uint16_t>(stack_index_from_stack(copy));
                    changed = done = true;
                }
                continue;
            }
            // A stack ahead of the run already holds the value, so the run is given up and the
            // search ends.
            if (holds) {
                lives = true;
                unmake = runLine >= 0;
                done = true;
                continue;
            }
            const bool names = stack.top.find(placeholder) != std::u16string::npos ||
                               stack.bottom.find(placeholder) != std::u16string::npos;
            if (names && (adopt || runLine >= 0)) {
                copy.set_has_dimension(kind, true, *this);
                a.stackIndex = static_cast<std::uint16_t>(stack_index_from_stack(copy));
                // The search goes on after placing the value, so that a later stack still holding
                // it is found and loses it.
                changed = placed = lives = true;
                unmake = runLine >= 0;
            }
        }
        if (changed)
            putBack(mLines[l], line);
    }
    // Done after the loop because it can change the number of characters in the line. The stack
    // changes above swap one index for another, so runFrom and runTo are still right here.
    if (unmake)
        unmakePlaceholderRun(static_cast<std::size_t>(runLine), runFrom, runTo, kind);
    return lives;
}

// Gives the alternate value to the first stack that holds the primary one; false when no stack
// does.
bool TextEditor::addAlternateToDimensionStack()
{
    for (TextEditorLine& line : mLines)
        for (std::int32_t i = 0; i < line.length(); ++i) {
            const TextEditorCharAttributes& a = line.char_attributes(i);
            if (line.chars[static_cast<std::size_t>(i)] != marks::kStack || a.stackIndex == 0 || a.customIndex != 0)
                continue;
            TextEditorStack copy = stack_from_index(a.stackIndex);
            if (!copy.has_dimension(1))
                continue;
            copy.set_has_dimension(2, true, *this);
            LineCharacters characters = charactersOf(line);
            characters.attributes[static_cast<std::size_t>(i)].stackIndex =
                static_cast<std::uint16_t>(stack_index_from_stack(copy));
            putBack(line, characters);
            // Leaving at once matters: putBack has rebuilt the line that the loop and the
            // reference a were reading.
            return true;
        }
    return false;
}

// Finds the first run only, within one line, as the half-open range from and to. When there is
// none, line is -1 and the other two are left untouched.
void TextEditor::findPlaceholderRun(std::int32_t kind, std::int32_t& line, std::int32_t& from, std::int32_t& to) const
{
    // The kind sits in the flags shifted by four bits: kind 1 compares as 0x10, kind 2 as 0x20.
    const std::uint8_t kindBits = static_cast<std::uint8_t>(kind << 4);
    const auto isRun = [&](std::size_t l, std::int32_t i) {
        return (mLines[l].char_attributes(i).flags & TextEditorCharAttributes::kPlaceholderKind) == kindBits;
    };
    line = -1;
    for (std::size_t l = 0; l < mLines.size(); ++l)
        for (std::int32_t i = 0; i < mLines[l].length(); ++i)
            if (isRun(l, i)) {
                line = static_cast<std::int32_t>(l);
                from = i;
                to = i + 1;
                while (to < mLines[l].length() && isRun(l, to))
                    ++to;
                return;
            }
}

bool TextEditor::dropPlaceholderRun(std::int32_t kind)
{
    std::int32_t line = -1, from = 0, to = 0;
    findPlaceholderRun(kind, line, from, to);
    if (line < 0)
        return false;
    unmakePlaceholderRun(static_cast<std::size_t>(line), from, to, kind);
    return true;
}

void TextEditor::unmakePlaceholderRun(std::size_t lineIndex, std::int32_t from, std::int32_t to, std::int32_t kind)
{
    // The run's value goes; the placeholder text stands in its place, in the look the placeholder had.
    LineCharacters line = charactersOf(mLines[lineIndex]);
    const std::u16string placeholder = dimension_placeholder(kind);
    TextEditorCharAttributes look = placeholderAttributes(kind);
    // With the kind bits left on, findPlaceholderRun would take the restored placeholder text for
    // a run again.
    look.flags = static_cast<std::uint8_t>(look.flags & ~TextEditorCharAttributes::kPlaceholderKind);
    line.chars.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from), placeholder);
    // The attributes follow the replacement in chars: for a run from 4 to 9 and a placeholder of
    // two units, five entries go and two come in at 4.
    line.attributes.erase(line.attributes.begin() + from, line.attributes.begin() + to);
    line.attributes.insert(line.attributes.begin() + from, placeholder.size(), look);
    putBack(mLines[lineIndex], line);
}

} // namespace kodb::text
