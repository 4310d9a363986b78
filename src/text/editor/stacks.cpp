#include "text/editor/text_editor.h"

#include <algorithm>
#include <iterator>

namespace kodb::text {

std::int32_t TextEditorStack::type_from_separator(char16_t c)
{
    for (std::int32_t i = 0; i < 4; ++i)
        if (kSeparators[i] == c)
            return i;
    return -1;
}

char16_t TextEditorStack::separator_from_type(std::int32_t type)
{
    return type >= 0 && type < 4 ? kSeparators[type] : kSeparators[0];
}

TextEditorStack TextEditorStack::fromString(std::u16string_view text, double scale, bool diagonal)
{
    enum class Part { kTop, kBottom, kDecimalChar };
    TextEditorStack s;
    s.type = kTolerance;
    s.scale = scale;
    Part part = Part::kTop;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\\' && i + 1 < text.size() && type_from_separator(text[i + 1]) >= 0) {
            const char16_t sep = text[++i];
            if (part == Part::kDecimalChar) {
                s.decimalChar = sep;
                part = Part::kBottom;
            } else {
                (part == Part::kTop ? s.top : s.bottom) += sep;
            }
            continue;
        }
        switch (part) {
        case Part::kTop:
            if (const std::int32_t t = type_from_separator(c); t >= 0) {
                s.type = t;
                part = t == kDecimal ? Part::kDecimalChar : Part::kBottom;
            } else {
                s.type = kTolerance;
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
    if (s.type == kDecimal && s.decimalChar == 0)
        s.type = kTolerance;
    if (diagonal && s.type == kHorizontal)
        s.type = kDiagonal;
    return s;
}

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
    const std::int32_t t = typeOverride == -1 ? type : typeOverride;
    auto escaped = [&](const std::u16string& part) {
        if (!escape)
            return part;
        std::u16string out;
        for (char16_t c : part) {
            if (c == u'\\')
                out += u"\\\\";
            else if (type_from_separator(c) >= 0) {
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
    if (t == kDecimal && decimalChar != 0)
        out += decimalChar;
    out += escaped(bottom);
    return out;
}

std::u16string TextEditorField::text_for(std::int32_t mask) const
{
    if (mask != kEvaluated)
        return text;
    std::u16string out = text;
    if (out.size() >= 4 && out.compare(0, 2, kBeginDelimiter) == 0 &&
        out.compare(out.size() - 2, 2, kEndDelimiter) == 0)
        out = out.substr(2, out.size() - 4);
    return out;
}

bool TextEditorStack::operator==(const TextEditorStack& o) const
{
    return top == o.top && bottom == o.bottom && type == o.type && scale == o.scale && decimalChar == o.decimalChar;
}

} // namespace kodb::text
