#pragma once

#include <cstdint>
#include <string>

namespace kodb::text {

class TextEditor;
struct TextEditorOutputState;

/// True when 8-bit text starts with a multibyte escape (a backslash, M or m, "+", a code-page digit 1 to 5 and
/// four hexadecimal digits); the index and the double-byte code are stored where asked.
bool getMIF(const char* text, std::int32_t* codePageIndex, char16_t* character);
/// True when 8-bit text starts with a Unicode escape (a backslash, U or u, "+" and four hexadecimal digits).
bool getVUD(const char* text, char16_t* character);
/// Reads a format code's integer: an optional "-", digits, an optional ";". The position moves past them.
std::int32_t read_signed_integer(const char16_t*& position);
/// The same within text that ends at `end` rather than at a zero.
std::int32_t read_signed_integer(const char16_t*& position, const char16_t* end);
std::int32_t read_signed_integer(const char*& position);
/// Appends the contents form of an editor character that has one (breaks, tab, no-break space, the escaped format
/// characters) and answers true; false leaves the character to the caller.
bool mtext_character_text(std::u16string& out, char16_t c, const TextEditorOutputState& state);
bool mtext_character_text(std::string& out, char16_t c, const TextEditorOutputState& state);
/// Makes every line end a carriage return and a line feed.
void normalizeLineEnds(std::u16string& text);

} // namespace kodb::text
