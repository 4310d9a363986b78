#include "text/editor/char_classes.h"

#include <kodb/text/editor/text_editor.h>

#include <kodb/foundation/strings/code_page.h>

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/uscript.h>
#include <unicode/ustring.h>

namespace kodb::text::chars {

bool IsUpper(char16_t c)
{
    return c >= u'A' && c <= u'Z';
}
bool IsLower(char16_t c)
{
    return c >= u'a' && c <= u'z';
}
bool IsDigit(char16_t c)
{
    // The runtime's digit class is the ASCII digits alone.
    return c >= u'0' && c <= u'9';
}
bool IsAlNum(char16_t c)
{
    return IsDigit(c) || IsLower(c) || IsUpper(c);
}
bool IsHexDigit(char16_t c)
{
    return IsDigit(c) || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}
bool IsUpperWide(char16_t c)
{
    return c >= TextEditor::kWideUpperA && c <= TextEditor::kWideUpperZ;
}
bool IsLowerWide(char16_t c)
{
    return c >= TextEditor::kWideLowerA && c <= TextEditor::kWideLowerZ;
}
bool IsDigitWide(char16_t c)
{
    return c >= TextEditor::kWideZero && c <= TextEditor::kWideNine;
}
bool IsWhiteSpaceChar(char16_t c)
{
    return c == u' ' || c == u'\t' || c == TextEditor::kNonBreakSpaceCode || c == TextEditor::kAsianNonBreakSpaceCode;
}

bool IsNeutralChar(char16_t c)
{
    return marks::isBreak(c) || c == u'\t' || c == u' ';
}

bool IsSymbolChar(char16_t c)
{
    return c == marks::kDiameter || c == marks::kDegree || c == marks::kPlusMinus;
}

bool IsSpecialChar(char16_t c)
{
    return IsSymbolChar(c) || IsNeutralChar(c);
}

bool IsSeparator(char16_t c)
{
    for (char16_t s : u".)]}>:\uFF0E\uFF09\uFF3D\uFF5D\uFF1E\uFF1A")
        if (s != 0 && s == c)
            return true;
    return false;
}

bool IsLowerCaseAccentedFrenchCharacter(char16_t c)
{
    return (c >= 0x00E0 && c <= 0x00E3) || (c >= 0x00E8 && c <= 0x00EA) || (c >= 0x00F9 && c <= 0x00FB);
}

bool IsTarnkitSymbol(char16_t c)
{
    switch (c) {
    case TextEditor::kSuperscript2Code:
    case TextEditor::kSuperscript3Code:
    case TextEditor::kPhaseCode:
    case TextEditor::kDeltaCode:
    case TextEditor::kOmegaCode:
    case TextEditor::kSubscript2Code:
    case TextEditor::kCenterLineCode:
    case TextEditor::kOhmCode:
    case TextEditor::kPropertyLineCode:
    case TextEditor::kAngleCode:
    case TextEditor::kAlmostEqualCode:
    case TextEditor::kNotEqualCode:
    case TextEditor::kIdentityCode:
    case TextEditor::kBoundaryLineCode:
    case TextEditor::kFlowLineCode:
    case TextEditor::kMonumentLineCode:
    case TextEditor::kInitialLengthCode:
    case marks::kDiameter:
    case marks::kPlusMinus:
    case marks::kDegree: return true;
    default: return false;
    }
}

std::int32_t CharType(char16_t c)
{
    // The runtime's classes: punctuation is every visible character that is no letter or digit.
    const bool alphanumeric = u_isalnum(c) != 0;
    if (u_isgraph(c) && !alphanumeric && !u_isspace(c))
        return kPunctuation;
    if (u_isspace(c) || c == u'\t')
        return kSpace;
    constexpr std::int32_t kIdeographicClass = 12;
    if (KoCodePage::LineBreakClass(c) == kIdeographicClass)
        return kIdeograph;
    if (alphanumeric)
        return kLetterOrDigit;
    return kOther;
}

char16_t SymbolFromChar(char16_t c)
{
    switch (c) {
    case u'C':
    case u'c': return marks::kDiameter;
    case u'D':
    case u'd': return marks::kDegree;
    case u'P':
    case u'p': return marks::kPlusMinus;
    default: return 0;
    }
}

char16_t RemapSymbolChar(char16_t c, char16_t diameter)
{
    if (c == marks::kDegree)
        return 0x00B0;
    if (c == marks::kPlusMinus)
        return 0x00B1;
    if (c == marks::kDiameter || c == 0x2205)
        return diameter != 0 ? diameter : char16_t(0x2205);
    return c;
}

namespace {

/// The locale of a language identifier, for the few whose case rules differ from the root's.
const char* localeOf(std::uint16_t language)
{
    switch (language & 0x3FF) {
    case 0x1F: return "tr";
    case 0x2C: return "az";
    case 0x26: return "lv";
    case 0x27: return "lt";
    default: return "";
    }
}

char16_t mapOne(char16_t c, std::uint16_t language, bool upper)
{
    UChar out[4];
    UErrorCode status = U_ZERO_ERROR;
    const UChar in[1] = {c};
    const std::int32_t n = upper ? u_strToUpper(out, 4, in, 1, localeOf(language), &status)
                                 : u_strToLower(out, 4, in, 1, localeOf(language), &status);
    // A character whose case form is more than one character keeps its own.
    return U_SUCCESS(status) && n == 1 ? static_cast<char16_t>(out[0]) : c;
}

} // namespace

char16_t UpperCaseChar(std::uint16_t language, char16_t c)
{
    const bool french = (language & 0x3FF) == 0x0C;
    const bool canadian = (language & 0xFC00) == 0x0C00;
    if (french && !canadian && IsLowerCaseAccentedFrenchCharacter(c)) {
        // The accent goes: the letter's canonical decomposition starts with the plain letter.
        UChar decomposed[4];
        UErrorCode status = U_ZERO_ERROR;
        const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
        const UChar in[1] = {c};
        const std::int32_t n = U_SUCCESS(status) ? unorm2_normalize(nfd, in, 1, decomposed, 4, &status) : 0;
        if (U_SUCCESS(status) && n == 2)
            c = static_cast<char16_t>(decomposed[0]);
    }
    return mapOne(c, language, true);
}

char16_t LowerCaseChar(std::uint16_t language, char16_t c)
{
    return mapOne(c, language, false);
}

namespace {

// The scripts whose typed sequences are checked: those of South and South-East Asia, whose vowel signs and marks
// belong to a consonant. Marks of other scripts (Arabic and Hebrew points among them) may stand anywhere.
bool rejectsInvalidSequences(UScriptCode script)
{
    switch (script) {
    case USCRIPT_THAI:
    case USCRIPT_LAO:
    case USCRIPT_TIBETAN:
    case USCRIPT_KHMER:
    case USCRIPT_MYANMAR:
    case USCRIPT_DEVANAGARI:
    case USCRIPT_BENGALI:
    case USCRIPT_GURMUKHI:
    case USCRIPT_GUJARATI:
    case USCRIPT_ORIYA:
    case USCRIPT_TAMIL:
    case USCRIPT_TELUGU:
    case USCRIPT_KANNADA:
    case USCRIPT_MALAYALAM:
    case USCRIPT_SINHALA: return true;
    default: return false;
    }
}

// A combining mark of a script that checks its sequences, which stands only on a letter of that script (or on a
// mark on one).
bool scriptMark(char16_t c, UScriptCode& script)
{
    const std::int8_t type = u_charType(c);
    if (type != U_NON_SPACING_MARK && type != U_COMBINING_SPACING_MARK)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    script = uscript_getScript(c, &status);
    return U_SUCCESS(status) && rejectsInvalidSequences(script);
}

bool carriesMarksOf(char16_t base, UScriptCode script)
{
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode own = uscript_getScript(base, &status);
    if (U_FAILURE(status) || own != script)
        return false;
    const std::int8_t type = u_charType(base);
    return u_isalpha(base) != 0 || type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK;
}

} // namespace

bool valid_char(char16_t c, std::u16string_view before, std::u16string_view after)
{
    if (IsNeutralChar(c) || c < 0x0100)
        return true;
    UScriptCode script = USCRIPT_COMMON;
    if (scriptMark(c, script) && (before.empty() || !carriesMarksOf(before.back(), script)))
        return false;
    // Nor may it take the letter away from a mark that follows.
    UScriptCode next = USCRIPT_COMMON;
    return after.empty() || !scriptMark(after.front(), next) || carriesMarksOf(c, next);
}

} // namespace kodb::text::chars
