#include <kodb/text/editor/char_attributes.h>

#include <kodb/text/editor/text_editor.h>

#include <algorithm>
#include <string>

namespace kodb::text {

namespace {

constexpr std::uint8_t kDecorations = TextEditorCharAttributes::kBoldFlag | TextEditorCharAttributes::kItalicFlag |
                                      TextEditorCharAttributes::kUnderlineFlag |
                                      TextEditorCharAttributes::kOverlineFlag;

bool sameFlag(const TextEditorCharAttributes& a, const TextEditorCharAttributes& b, std::uint8_t flag)
{
    return (a.flags & flag) == (b.flags & flag);
}

/// Bold and italic take effect only in outline fonts; shape fonts have no such variants.
void takeBoldItalic(const TextEditor& editor, TextEditorCharAttributes& target, const TextEditorCharAttributes& from,
                    std::uint32_t mask)
{
    if (editor.isTruetype(target.fontIndex)) {
        if (mask & TextEditorCharAttributes::kBold)
            target.setFlag(TextEditorCharAttributes::kBoldFlag, from.bold());
        if (mask & TextEditorCharAttributes::kItalic)
            target.setFlag(TextEditorCharAttributes::kItalicFlag, from.italic());
    } else {
        target.setFlag(TextEditorCharAttributes::kBoldFlag | TextEditorCharAttributes::kItalicFlag, false);
    }
}

} // namespace

TextEditorCharAttributes::TextEditorCharAttributes() = default;

bool TextEditorCharAttributes::same_display(const TextEditorCharAttributes& o, std::uint32_t mask) const
{
    return (!(mask & kBold) || sameFlag(*this, o, kBoldFlag)) &&
           (!(mask & kItalic) || sameFlag(*this, o, kItalicFlag)) &&
           (!(mask & kUnderline) || sameFlag(*this, o, kUnderlineFlag)) &&
           (!(mask & kOverline) || sameFlag(*this, o, kOverlineFlag)) &&
           (!(mask & kFont) || fontIndex == o.fontIndex) && (!(mask & kHeight) || height == o.height) &&
           (!(mask & kColor) || colorIndex == o.colorIndex) && (!(mask & kLanguage) || language == o.language) &&
           (!(mask & kOblique) || obliqueAngle == o.obliqueAngle) &&
           (!(mask & kWidth) || widthFactor == o.widthFactor) &&
           (!(mask & kTracking) || trackingFactor == o.trackingFactor);
}

bool TextEditorCharAttributes::same_display(const TextEditorCharAttributes& o) const
{
    return (flags & kDecorations) == (o.flags & kDecorations) && fontIndex == o.fontIndex && height == o.height &&
           colorIndex == o.colorIndex && obliqueAngle == o.obliqueAngle && widthFactor == o.widthFactor &&
           trackingFactor == o.trackingFactor && flowAlignment == o.flowAlignment && language == o.language;
}

bool TextEditorCharAttributes::same_display_partial(const TextEditorCharAttributes& o) const
{
    return overrideMask == o.overrideMask && same_display(o, overrideMask);
}

bool TextEditorCharAttributes::same_special(const TextEditorCharAttributes& o, std::uint32_t mask) const
{
    return (!(mask & kFieldRun) || fieldIndex == o.fieldIndex) && (!(mask & kStackRun) || stackIndex == o.stackIndex) &&
           (!(mask & kCustomRun) || customIndex == o.customIndex) &&
           (!(mask & kPlaceholderRun) || (flags & kPlaceholderKind) == (o.flags & kPlaceholderKind)) &&
           (!(mask & kSymbolRun) || symbolCode == o.symbolCode);
}

bool TextEditorCharAttributes::is_special(std::uint32_t mask) const
{
    return ((mask & kFieldRun) && fieldIndex != 0) || ((mask & kStackRun) && stackIndex != 0) ||
           ((mask & kCustomRun) && customIndex != 0) || ((mask & kPlaceholderRun) && (flags & kPlaceholderKind)) ||
           ((mask & kSymbolRun) && symbolCode != 0);
}

void TextEditorCharAttributes::clear_special(std::uint32_t mask)
{
    if (mask & kFieldRun)
        fieldIndex = 0;
    if (mask & kStackRun)
        stackIndex = 0;
    if (mask & kCustomRun)
        customIndex = 0;
    if (mask & kPlaceholderRun)
        flags &= static_cast<std::uint8_t>(~kPlaceholderKind);
    if (mask & kSymbolRun)
        symbolCode = 0;
}

bool TextEditorCharAttributes::same_attributes(const TextEditorCharAttributes& o) const
{
    return same_display(o) && same_special(o, kFieldRun | kStackRun);
}

bool TextEditorCharAttributes::same_same(const TextEditorCharAttributes& o) const
{
    return same_attributes(o) && same_special(o, kSymbolRun | kCustomRun | kPlaceholderRun);
}

void TextEditorCharAttributes::copy_display(const TextEditorCharAttributes& o)
{
    flags = static_cast<std::uint8_t>((flags & ~kDecorations) | (o.flags & kDecorations));
    flowAlignment = o.flowAlignment;
    fontIndex = o.fontIndex;
    colorIndex = o.colorIndex;
    language = o.language;
    height = o.height;
    obliqueAngle = o.obliqueAngle;
    widthFactor = o.widthFactor;
    trackingFactor = o.trackingFactor;
}

void TextEditorCharAttributes::set_override(const TextEditorCharAttributes& o)
{
    overrideMask = 0;
    for (std::uint32_t bit = kBold; bit <= kTracking; bit <<= 1)
        if (!same_display(o, bit))
            overrideMask |= bit;
}

void TextEditorCharAttributes::override(const TextEditor& editor, const TextEditorCharAttributes& o, std::uint32_t mask)
{
    if (mask & kUnderline)
        setFlag(kUnderlineFlag, o.underlined());
    if (mask & kOverline)
        setFlag(kOverlineFlag, o.overlined());
    if (mask & kHeight)
        height = o.height;
    if (mask & kColor)
        colorIndex = o.colorIndex;
    if (mask & kOblique)
        obliqueAngle = o.obliqueAngle;
    if (mask & kWidth)
        widthFactor = o.widthFactor;
    if (mask & kTracking)
        trackingFactor = o.trackingFactor;
    if (mask & kFont)
        fontIndex = o.fontIndex;
    if (mask & kLanguage)
        language = o.language;
    takeBoldItalic(editor, *this, o, mask);
}

void TextEditorCharCommand::set_char_attributes(const TextEditor& editor, const TextEditorCharAttributes& a)
{
    using A = TextEditorCharAttributes;
    if (a.overrideMask == A::kAll) {
        const std::uint32_t keep = attributes.overrideMask;
        attributes = a;
        attributes.overrideMask = keep;
        return;
    }
    const std::uint32_t m = a.overrideMask;
    if (m & A::kUnderline)
        attributes.setFlag(A::kUnderlineFlag, a.underlined());
    if (m & A::kOverline)
        attributes.setFlag(A::kOverlineFlag, a.overlined());
    if (m & A::kFieldRun)
        attributes.fieldIndex = a.fieldIndex;
    if (m & A::kStackRun)
        attributes.stackIndex = a.stackIndex;
    if (m & A::kHeight)
        attributes.height = a.height;
    if (m & A::kColor)
        attributes.colorIndex = a.colorIndex;
    if (m & A::kOblique)
        attributes.obliqueAngle = a.obliqueAngle;
    if (m & A::kWidth)
        attributes.widthFactor = a.widthFactor;
    if (m & A::kTracking)
        attributes.trackingFactor = a.trackingFactor;
    if (m & A::kSymbolRun)
        attributes.symbolCode = a.symbolCode;
    if (m & A::kCustomRun)
        attributes.customIndex = a.customIndex;
    if (m & A::kFlowAlignment)
        attributes.flowAlignment = a.flowAlignment;
    if (m & A::kFont)
        attributes.fontIndex = a.fontIndex;
    if (m & A::kLanguage)
        attributes.language = a.language;
    if (m & A::kPlaceholderRun)
        attributes.flags =
            static_cast<std::uint8_t>((attributes.flags & ~A::kPlaceholderKind) | (a.flags & A::kPlaceholderKind));
    takeBoldItalic(editor, attributes, a, m);
}

bool TextEditorParaTab::operator==(const TextEditorParaTab& o) const
{
    return offset == o.offset && type == o.type && leader == o.leader &&
           (type != kDecimal || decimalChar == o.decimalChar);
}

std::int32_t TextEditorParaTabs::add(const TextEditorParaTab& tab, bool allowDuplicate)
{
    std::size_t at = 0;
    for (; at < mTabs.size(); ++at) {
        TextEditorParaTab& entry = mTabs[at];
        if (entry.offset == tab.offset && !allowDuplicate) {
            if (entry == tab)
                return -1;
            entry.type = tab.type;
            entry.leader = tab.leader;
            entry.decimalChar = tab.decimalChar;
            return static_cast<std::int32_t>(at);
        }
        if (entry.offset > tab.offset)
            break;
    }
    if (count() >= kMaxTabStops)
        return -1;
    mTabs.insert(mTabs.begin() + static_cast<std::ptrdiff_t>(at), tab);
    return static_cast<std::int32_t>(at);
}

void TextEditorParaTabs::remove(std::int32_t index)
{
    if (index >= 0 && index < count())
        mTabs.erase(mTabs.begin() + index);
}

void TextEditorParaTabs::remove(const TextEditorParaTab& tab)
{
    auto it = std::find(mTabs.begin(), mTabs.end(), tab);
    if (it != mTabs.end())
        mTabs.erase(it);
}

void TextEditorParaTabs::remove(double offset)
{
    auto it = std::find_if(mTabs.begin(), mTabs.end(), [&](const TextEditorParaTab& t) { return t.offset == offset; });
    if (it != mTabs.end())
        mTabs.erase(it);
}

void TextEditorParaTabs::clean()
{
    if (mTabs.size() < 2)
        return;
    const std::vector<TextEditorParaTab> copies = mTabs;
    mTabs.clear();
    for (const TextEditorParaTab& tab : copies)
        static_cast<void>(add(tab, false));
}

bool TextEditorParaTabs::scale(double factor)
{
    if (factor == 0.0 || factor == 1.0 || mTabs.empty())
        return false;
    for (TextEditorParaTab& tab : mTabs)
        tab.offset *= factor;
    return true;
}

std::int32_t TextEditorParaAttributes::alignment_from_char(char16_t c)
{
    switch (c) {
    case u'l': return kLeftAlign;
    case u'c': return kCenterAlign;
    case u'r': return kRightAlign;
    case u'j': return kJustify;
    case u'd': return kDistribute;
    default: return kDefaultAlign;
    }
}

char16_t TextEditorParaAttributes::char_from_alignment(std::int32_t a)
{
    constexpr char16_t letters[] = u"*lcrjd";
    return a >= 0 && a <= 5 ? letters[a] : u'*';
}

std::int32_t TextEditorParaAttributes::line_spacing_style_from_char(char16_t c)
{
    switch (c) {
    case u'e': return kExactly;
    case u'a': return kAtLeast;
    case u'm': return kMultiple;
    default: return kDefaultSpacing;
    }
}

char16_t TextEditorParaAttributes::char_from_line_spacing_style(std::int32_t s)
{
    constexpr char16_t letters[] = u"*eam";
    return s >= 0 && s <= 3 ? letters[s] : u'*';
}

bool TextEditorParaAttributes::operator==(const TextEditorParaAttributes& o) const
{
    return firstIndent == o.firstIndent && leftIndent == o.leftIndent && rightIndent == o.rightIndent &&
           spaceBefore == o.spaceBefore && spaceAfter == o.spaceAfter && lineSpacingStyle == o.lineSpacingStyle &&
           alignment == o.alignment && tabs == o.tabs && numbering == o.numbering &&
           (lineSpacingStyle == kDefaultSpacing || lineSpacingFactor == o.lineSpacingFactor);
}

std::int32_t TextEditorParaAttributes::compare(const TextEditorParaAttributes& o, bool relative) const
{
    std::int32_t d = 0;
    const double first = relative ? firstIndent - leftIndent : firstIndent;
    const double otherFirst = relative ? o.firstIndent - o.leftIndent : o.firstIndent;
    if (first != otherFirst)
        d |= kFirstIndentDiffers;
    if (leftIndent != o.leftIndent)
        d |= kLeftIndentDiffers;
    if (rightIndent != o.rightIndent)
        d |= kRightIndentDiffers;
    if (spaceBefore != o.spaceBefore)
        d |= kSpaceBeforeDiffers;
    if (spaceAfter != o.spaceAfter)
        d |= kSpaceAfterDiffers;
    if (lineSpacingStyle != o.lineSpacingStyle ||
        (lineSpacingStyle != kDefaultSpacing && lineSpacingFactor != o.lineSpacingFactor))
        d |= kLineSpacingDiffers;
    if (alignment != o.alignment)
        d |= kAlignmentDiffers;
    if (tabs != o.tabs)
        d |= kTabsDiffer;
    return d;
}

bool TextEditorParaAttributes::scale_values(double f)
{
    if (f == 0.0 || f == 1.0)
        return false;
    bool any = false;
    for (double* v : {&firstIndent, &leftIndent, &rightIndent, &spaceBefore, &spaceAfter})
        if (*v != 0.0) {
            *v *= f;
            any = true;
        }
    if ((lineSpacingStyle == kExactly || lineSpacingStyle == kAtLeast) && lineSpacingFactor != 0.0) {
        lineSpacingFactor *= f;
        any = true;
    }
    return tabs.scale(f) || any;
}

void TextEditorParaAttributes::rationalize_indents(std::int32_t which, double w)
{
    if (which & (kFirstIndentDiffers | kLeftIndentDiffers)) {
        const double limit = std::clamp(w - rightIndent, 0.0, std::max(w, 0.0));
        for (double* v : {&firstIndent, &leftIndent})
            *v = *v < 0.0 ? 0.0 : std::min(*v, limit);
        return;
    }
    const double m = std::max({firstIndent, leftIndent, 0.0});
    double room = w - rightIndent;
    if (room < m)
        room = m;
    if (room > w)
        room = w;
    room = std::max(room, 0.0);
    rightIndent = w - room;
}

bool TextEditorParaNumbering::operator==(const TextEditorParaNumbering& o) const
{
    if (level != o.level)
        return false;
    for (std::int32_t i = 0; i < level && i < kMaxLevels; ++i)
        if (index[i] != o.index[i])
            return false;
    return true;
}

bool TextEditorNumbering::operator==(const TextEditorNumbering& o) const
{
    return type == o.type && separator == o.separator && (type != kBullet || bullet == o.bullet) &&
           attributes.same_display_partial(o.attributes);
}

namespace {

/// A value in bijective base 26: 1 is the first letter, 27 the first letter twice.
std::u16string letters(std::int32_t value, char16_t first)
{
    std::u16string out;
    while (value > 0) {
        --value;
        out.insert(out.begin(), static_cast<char16_t>(first + value % 26));
        value /= 26;
    }
    return out;
}

std::u16string digits(std::int32_t value, char16_t zero)
{
    std::u16string out;
    const std::string text = std::to_string(value);
    for (char c : text)
        out += c == '-' ? u'-' : static_cast<char16_t>(zero + (c - '0'));
    return out;
}

} // namespace

std::u16string TextEditorNumbering::label(std::int32_t value, std::int32_t level, std::int32_t levels) const
{
    std::u16string out;
    switch (type) {
    case kBullet: return std::u16string(1, bullet);
    case kDecimal: out = digits(value, u'0'); break;
    case kLowerLetters: out = letters(value, u'a'); break;
    case kUpperLetters: out = letters(value, u'A'); break;
    case kWideDecimal:
        // Full-width numbers, like letters, start at 1: a lower value has no label.
        if (value > 0)
            out = digits(value, TextEditor::kWideZero);
        break;
    case kWideLowerLetters: out = letters(value, TextEditor::kWideLowerA); break;
    case kWideUpperLetters: out = letters(value, TextEditor::kWideUpperA); break;
    default: break;
    }
    if (separator != 0)
        out += separator;
    else if (level + 1 < levels)
        out += u'.';
    return out;
}

} // namespace kodb::text
