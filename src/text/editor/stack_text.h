#pragma once

#include <kodb/text/editor/text_editor.h>

#include <string>
#include <vector>

namespace kodb::text {

/// The text of a stack with its escapes resolved: each character as it stands, and for each whether it was
/// escaped, which makes a separator part of the top or the bottom instead of the bar between them.
struct StackText
{
    std::u16string chars;
    std::vector<bool> escaped;

    void append(char16_t c, bool isEscaped)
    {
        chars += c;
        escaped.push_back(isEscaped);
    }
};

/// The stack that such a text makes: the first separator that was not escaped parts the top from the bottom, and
/// its kind is the stack's; a "~" takes the character after it for the decimal character.
TextEditorStack stack_from_text(const StackText& text, double scale, bool diagonal);

} // namespace kodb::text
