#include "text/editor/character_conversions.h"

#include "text/editor/mtext_writer.h"

#include <kodb/text/editor/text_editor.h>

namespace kodb::text {

namespace {

std::int32_t hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

/// The four hexadecimal digits at text, or -1; never reads past a terminator.
std::int32_t hex4(const char* text)
{
    std::int32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const std::int32_t d = hexDigit(text[i]);
        if (d < 0)
            return -1;
        value = value * 16 + d;
    }
    return value;
}

/// Reads up to `end`, or up to the terminating zero when `end` is null.
template <typename Char>
std::int32_t readInteger(const Char*& at, const Char* end)
{
    auto peek = [&]() -> Char { return at == end ? Char(0) : *at; };
    bool negative = false;
    if (peek() == '-') {
        negative = true;
        ++at;
    }
    std::uint32_t value = 0;
    while (peek() >= '0' && peek() <= '9') {
        value = value * 10u + static_cast<std::uint32_t>(*at - '0');
        ++at;
    }
    if (peek() == ';')
        ++at;
    // The value wraps as a 32-bit number does; negating it in unsigned arithmetic keeps the smallest one defined.
    return static_cast<std::int32_t>(negative ? 0u - value : value);
}

template <typename String>
bool characterText(String& out, char16_t c, const TextEditorOutputState& state)
{
    using Unit = typename String::value_type;
    auto put = [&](const char* text) {
        for (; *text; ++text)
            out += static_cast<Unit>(*text);
    };
    const bool codes = (state.flags & TextEditorOutputState::kCodes) != 0;
    switch (c) {
    case marks::kParagraphEnd: put(codes ? "\\P" : "\r\n"); return true;
    case marks::kLineFeed:
        if (state.version >= 2)
            out += static_cast<Unit>('\n');
        else
            put(codes ? "\\P" : "\r\n");
        return true;
    case marks::kColumnBreak: put(!codes ? "\r\n" : state.version >= 4 ? "\\N" : "\\P"); return true;
    case marks::kDimensionBreak: put(codes ? "\\X" : "\r\n"); return true;
    case marks::kPlaceholder: return true;
    case u'\t':
        if (state.version >= 2)
            out += static_cast<Unit>('\t');
        return true;
    case TextEditor::kNonBreakSpaceCode:
        if (codes)
            put("\\~");
        else if constexpr (sizeof(Unit) == 2)
            out += static_cast<Unit>(c);
        else
            put("\xA0");
        return true;
    case u'\\': put((state.flags & TextEditorOutputState::kEscapeBackslash) ? "\\\\" : "\\"); return true;
    case u'{': put((state.flags & TextEditorOutputState::kEscapeBraces) ? "\\{" : "{"); return true;
    case u'}': put((state.flags & TextEditorOutputState::kEscapeBraces) ? "\\}" : "}"); return true;
    default: return false;
    }
}

} // namespace

bool getMIF(const char* text, std::int32_t* codePageIndex, char16_t* character)
{
    if (!text || text[0] != '\\' || (text[1] != 'M' && text[1] != 'm') || text[2] != '+')
        return false;
    if (text[3] < '1' || text[3] > '5')
        return false;
    const std::int32_t code = hex4(text + 4);
    if (code < 0)
        return false;
    if (codePageIndex)
        *codePageIndex = text[3] - '0';
    if (character)
        *character = static_cast<char16_t>(code);
    return true;
}

bool getVUD(const char* text, char16_t* character)
{
    if (!text || text[0] != '\\' || (text[1] != 'U' && text[1] != 'u') || text[2] != '+')
        return false;
    const std::int32_t code = hex4(text + 3);
    if (code < 0)
        return false;
    if (character)
        *character = static_cast<char16_t>(code);
    return true;
}

std::int32_t read_signed_integer(const char16_t*& position)
{
    return readInteger<char16_t>(position, nullptr);
}

std::int32_t read_signed_integer(const char16_t*& position, const char16_t* end)
{
    return readInteger(position, end);
}

std::int32_t read_signed_integer(const char*& position)
{
    return readInteger<char>(position, nullptr);
}

bool mtext_character_text(std::u16string& out, char16_t c, const TextEditorOutputState& state)
{
    return characterText(out, c, state);
}

bool mtext_character_text(std::string& out, char16_t c, const TextEditorOutputState& state)
{
    return characterText(out, c, state);
}

void normalizeLineEnds(std::u16string& text)
{
    if (text.empty())
        return;
    std::u16string out;
    out.reserve(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\r') {
            out += c;
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                out += text[++i];
        } else if (c == u'\n') {
            out += u"\r\n";
        } else {
            out += c;
        }
    }
    text = std::move(out);
}

} // namespace kodb::text
