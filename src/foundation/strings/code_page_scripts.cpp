/*
 * Folds ICU line-break properties into a smaller set of classes, turns a run of such classes into
 * break actions, and picks a language whose character set covers a character. The analysis walks
 * the classes once and looks up pairs in a fixed table, carrying along the class that counts as
 * standing before the next one. The language choice finds the character in a table of code ranges,
 * each with a bit mask of character sets, and tests the caller's languages against that mask. The
 * tables are constants and nothing is kept between calls.
 */
#include <kodb/foundation/strings/code_page.h>

#include <unicode/uchar.h>

#include <initializer_list>

// The script services of KoCodePage: line-break classes with the pair-table analysis, and the language in which
// to show a character.

namespace {

// The values up to WJ (20) are the row and column numbers of kPairs, so their order and the table
// must change together. The values from CR on lie outside the table.
enum BreakClass : std::int32_t {
    OP = 0,
    CL,
    QU,
    GL,
    NS,
    EX,
    SY,
    IS,
    PR,
    PO,
    NU,
    AL,
    ID,
    IN,
    HY,
    BA,
    BB,
    B2,
    ZW,
    CM,
    WJ,
    CR = 21,
    LF = 22,
    SP = 26,
    BK = 27,
    SA = 28,
    AI = 29,
};

// Row: the class before; column: the class after. 0 break, 1 break only after spaces, 2 combining mark, 3 none.
constexpr std::uint8_t kPairs[21][21] = {
    {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3},
    {0, 3, 1, 1, 3, 3, 3, 3, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 3, 2, 3},
    {3, 3, 1, 1, 1, 3, 3, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 3, 3},
    {1, 3, 1, 1, 1, 3, 3, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 3, 3},
    {0, 3, 1, 1, 1, 3, 3, 3, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 3, 2, 3},
    {0, 3, 1, 1, 1, 3, 3, 3, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 3, 2, 3},
    {0, 3, 1, 1, 1, 3, 3, 3, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 3, 2, 3},
    {0, 3, 1, 1, 1, 3, 3, 3, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 3, 2, 3},
    {1, 3, 1, 1, 1, 3, 3, 3, 0, 0, 1, 1, 1, 0, 1, 1, 0, 0, 3, 3, 3},
    {0, 3, 1, 1, 1, 3, 3, 3, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 3, 2, 3},
    {0, 3, 1, 1, 1, 3, 3, 3, 0, 1, 1, 1, 0, 1, 1, 1, 0, 0, 3, 2, 3},
    {0, 3, 1, 1, 1, 3, 3, 3, 0, 0, 1, 1, 0, 1, 1, 1, 0, 0, 3, 2, 3},
    {0, 3, 1, 1, 1, 3, 3, 3, 0, 1, 0, 0, 0, 1, 1, 1, 0, 0, 3, 2, 3},
    {0, 3, 1, 1, 1, 3, 3, 3, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 3, 2, 3},
    {0, 3, 1, 1, 1, 3, 3, 3, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 3, 2, 3},
    {0, 3, 1, 1, 1, 3, 3, 3, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 3, 2, 3},
    {1, 3, 1, 1, 1, 3, 3, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 3, 3},
    {0, 3, 1, 1, 1, 3, 3, 3, 0, 0, 0, 0, 0, 0, 1, 1, 0, 3, 3, 2, 3},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 2, 0},
    {0, 3, 1, 1, 1, 3, 3, 3, 0, 0, 1, 1, 0, 1, 1, 1, 0, 0, 3, 2, 3},
    {1, 3, 1, 1, 1, 3, 3, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 3, 3},
};

// Merges ICU classes that the pair table does not tell apart: Hebrew letters count as AL, Hangul
// syllables and jamo as ID. The character itself matters only when its class has no case here.
std::int32_t fromUnicodeClass(std::int32_t icu, char16_t c)
{
    switch (icu) {
    case U_LB_OPEN_PUNCTUATION: return OP;
    case U_LB_CLOSE_PUNCTUATION:
    case U_LB_CLOSE_PARENTHESIS: return CL;
    case U_LB_QUOTATION: return QU;
    case U_LB_GLUE: return GL;
    case U_LB_NONSTARTER:
    case U_LB_CONDITIONAL_JAPANESE_STARTER: return NS;
    case U_LB_EXCLAMATION: return EX;
    case U_LB_BREAK_SYMBOLS: return SY;
    case U_LB_INFIX_NUMERIC: return IS;
    case U_LB_PREFIX_NUMERIC: return PR;
    case U_LB_POSTFIX_NUMERIC: return PO;
    case U_LB_NUMERIC: return NU;
    case U_LB_ALPHABETIC:
    case U_LB_HEBREW_LETTER: return AL;
    case U_LB_IDEOGRAPHIC:
    case U_LB_H2:
    case U_LB_H3:
    case U_LB_JL:
    case U_LB_JT:
    case U_LB_JV: return ID;
    case U_LB_INSEPARABLE: return IN;
    case U_LB_HYPHEN: return HY;
    case U_LB_BREAK_AFTER: return BA;
    case U_LB_BREAK_BEFORE: return BB;
    case U_LB_BREAK_BOTH: return B2;
    case U_LB_ZWSPACE: return ZW;
    case U_LB_COMBINING_MARK:
    case U_LB_ZWJ:
    case U_LB_SURROGATE: return CM;
    case U_LB_WORD_JOINER: return WJ;
    case U_LB_CARRIAGE_RETURN: return CR;
    case U_LB_LINE_FEED: return LF;
    case U_LB_SPACE: return SP;
    // BK is the class that ends the walk in AnalyzeLineBreaks, so a next-line character ends it
    // just as a mandatory break does.
    case U_LB_MANDATORY_BREAK:
    case U_LB_NEXT_LINE: return BK;
    case U_LB_COMPLEX_CONTEXT: return SA;
    case U_LB_AMBIGUOUS: return AI;
    // For a class without a case the code position decides: 0x3200 and above behaves as an
    // ideograph, 0x31FF and below as a letter.
    default: return c >= 0x3200 ? ID : AL;
    }
}

// The character sets behind the bits of a script mask, in bit order.
constexpr std::int32_t kScriptSets[29] = {0,   238, 204, 186, 161, 162, 177, 178, 163, 222, 134, 130, 129, 136, 128,
                                          256, 257, 258, 259, 260, 261, 262, 263, 263, 263, 263, 263, 257, 264};

// The first match wins, so a set listed more than once has a single bit: 263 gives bit 22, though
// it also stands at 23 to 26. A set that is not in the table gives 0 and drops out of a mask
// without any error.
constexpr std::uint32_t bitOf(std::int32_t set)
{
    for (int i = 0; i < 29; ++i)
        if (kScriptSets[i] == set)
            return 1u << i;
    return 0;
}

constexpr std::uint32_t setsOf(std::initializer_list<std::int32_t> sets)
{
    std::uint32_t mask = 0;
    for (std::int32_t s : sets)
        mask |= bitOf(s);
    return mask;
}

constexpr std::uint32_t kAll = (1u << 23) - 1; // every set but 264
// Bits 15 to 22, which makes 0x7F8000.
constexpr std::uint32_t kIndian = setsOf({256, 257, 258, 259, 260, 261, 262, 263});
// Bits 10, 12, 13 and 14, which makes 0x7400.
constexpr std::uint32_t kCjk = setsOf({134, 129, 136, 128});

// Both ends belong to the range. The entries of kScripts must stay in ascending order without
// overlap, because scriptMask gives up at the first range that starts beyond the character.
struct ScriptRange
{
    char16_t first;
    char16_t last;
    std::uint32_t mask;
};

// Ranges not listed belong to no set.
constexpr ScriptRange kScripts[] = {
    {0x0040, 0x005A, kAll & ~setsOf({177, 178, 130})},
    {0x0060, 0x007A, kAll & ~setsOf({177, 178, 130})},
    {0x00A0, 0x00FF, kAll & ~setsOf({130})},
    {0x0100, 0x017F, setsOf({0, 238, 186, 162, 178, 163, 134, 129}) | kIndian},
    {0x0180, 0x024F, setsOf({0, 161, 162, 177, 178, 163, 134}) | kIndian},
    {0x02B0, 0x02FF, setsOf({0, 238, 162, 177, 178, 163, 134, 129, 136}) | kIndian},
    {0x0370, 0x03FF, setsOf({0, 161, 177, 178, 134, 129, 136, 128})},
    {0x0400, 0x052F, setsOf({204, 134, 129, 128})},
    {0x0590, 0x05FF, setsOf({177})},
    {0x0600, 0x06FF, setsOf({178})},
    {0x0900, 0x097F, setsOf({263})},
    {0x0980, 0x09FF, setsOf({256})},
    {0x0A00, 0x0A7F, setsOf({257})},
    {0x0A80, 0x0AFF, setsOf({258})},
    {0x0B80, 0x0BFF, setsOf({259})},
    {0x0C00, 0x0C7F, setsOf({260})},
    {0x0C80, 0x0CFF, setsOf({261})},
    {0x0D00, 0x0D7F, setsOf({262})},
    {0x0E00, 0x0E7F, setsOf({222})},
    {0x2000, 0x206F, kAll & ~setsOf({130})},
    {0x2070, 0x209F, setsOf({0, 161, 177, 129})},
    {0x20A0, 0x20CF, setsOf({0, 177, 163})},
    {0x2100, 0x214F, kAll & ~setsOf({222, 130})},
    {0x2150, 0x21FF, kCjk},
    {0x2200, 0x22FF, setsOf({0, 204, 186, 161, 177, 178, 134, 129, 136, 128})},
    {0x2300, 0x23FF, setsOf({0, 177, 134, 129, 128})},
    {0x2460, 0x24FF, setsOf({134, 129, 128})},
    {0x2500, 0x257F, kAll & ~setsOf({163, 222, 130})},
    {0x2580, 0x259F, setsOf({0, 238, 204, 186, 161, 162, 177, 178, 129, 136}) | kIndian},
    {0x25A0, 0x25FF, kAll & ~setsOf({163, 222, 130})},
    {0x2600, 0x26FF, kCjk},
    {0x27C0, 0x27EF, setsOf({0, 204, 186, 161, 177, 178, 134, 129, 136, 128})},
    {0x27F0, 0x27FF, kCjk},
    {0x2900, 0x297F, kCjk},
    {0x2980, 0x2AFF, setsOf({0, 204, 186, 161, 177, 178, 134, 129, 136, 128})},
    {0x2E80, 0x2FDF, kCjk},
    {0x2FF0, 0x303F, kCjk},
    {0x3040, 0x30FF, setsOf({134, 129, 128})},
    {0x3100, 0x312F, setsOf({134, 136})},
    {0x3130, 0x318F, setsOf({129})},
    {0x3190, 0x319F, kCjk},
    {0x31A0, 0x31BF, setsOf({134, 136})},
    {0x31F0, 0x31FF, setsOf({134, 129, 128})},
    {0x3200, 0x32FF, kCjk},
    {0x3300, 0x33FF, setsOf({129, 136, 128})},
    {0x3400, 0x4DBF, kCjk},
    {0x4E00, 0x9FFF, kCjk},
    {0xAC00, 0xD7A3, setsOf({129})},
    {0xE000, 0xF8FF, setsOf({186, 161, 162, 177, 178, 222, 134, 129, 136, 128})},
    {0xF900, 0xFAFF, setsOf({129, 136, 128})},
    {0xFE30, 0xFE6F, setsOf({136})},
    {0xFE70, 0xFEFE, setsOf({178})},
    {0xFF00, 0xFFEF, kCjk},
};

std::uint32_t scriptMask(char16_t c)
{
    for (const ScriptRange& r : kScripts) {
        // The character lies in a gap: 0x0250 is past the range ending at 0x024F, and the next one
        // starts at 0x02B0, so the search ends with 0.
        if (c < r.first)
            return 0;
        if (c <= r.last)
            return r.mask;
    }
    return 0;
}

} // namespace

std::int32_t KoCodePage::LineBreakClass(char16_t character)
{
    // One half of a surrogate pair cannot name the whole character. As combining marks, the two
    // halves are not parted by the analysis.
    if (character >= 0xD800 && character <= 0xDFFF)
        return CM;
    return fromUnicodeClass(u_getIntPropertyValue(character, UCHAR_LINE_BREAK), character);
}

// actions[i] describes the place between characters i and i + 1, in the codes of kPairs, and needs
// room for count entries. The return value is the number of classes used: the walk stops after a
// BK, so AL BK AL returns 2 and leaves actions[2] unwritten. The two arrays must not overlap,
// because classes[i - 1] is read after actions[i - 1] is set.
std::int32_t KoCodePage::AnalyzeLineBreaks(const std::int32_t* classes, std::int32_t* actions, std::int32_t count)
{
    if (count <= 0)
        return 0;
    auto pair = [](std::int32_t before, std::int32_t after) -> std::int32_t {
        if (before < 0 || before > WJ || after < 0 || after > WJ)
            return 0; // classes outside the table are resolved by the caller; a break is the safe answer
        return kPairs[before][after];
    };
    std::int32_t current = classes[0];
    std::int32_t i = 1;
    for (; i < count && current != BK; ++i) {
        const std::int32_t next = classes[i];
        // A space does not become current, so the next lookup pairs the classes on either side of
        // the spaces.
        if (next == SP) {
            actions[i - 1] = 3;
            continue;
        }
        if (next == CM) {
            actions[i - 1] = 3;
            // A mark elsewhere leaves current alone and so takes the class of its base. After a
            // space there is no base, and the space and mark together count as ID. The place
            // before the space was already set to 3 and is decided again: AL SP CM gives 0, a
            // break before the space, while QU SP CM finds 1 in the table and stays at 3.
            if (classes[i - 1] == SP) {
                current = ID;
                if (i >= 2)
                    actions[i - 2] = pair(classes[i - 2], ID) > 0 ? 3 : 0;
            }
            continue;
        }
        if (next == SA && classes[i - 1] == SA) {
            // Skip the run of complex-context characters that started at the previous position; without a
            // dictionary nothing breaks inside it.
            while (i < count && classes[i] == SA) {
                actions[i - 1] = 3;
                ++i;
            }
            if (i >= count)
                break;
            // The class that ended the run becomes current here, because the loop's own increment
            // steps past it. SA SA AL gives the actions 3, 0, 0.
            actions[i - 1] = 0;
            current = classes[i];
            continue;
        }
        if (next == SA) {
            actions[i - 1] = 0;
            current = SA;
            continue;
        }
        const std::int32_t entry = current == SA ? 0 : pair(current, next);
        // An entry of 1 allows a break only across spaces, so the previous class decides: AL AL
        // gives 3, while AL SP AL gives 3 before the space and 1 after it.
        if (entry == 1) {
            actions[i - 1] = classes[i - 1] == SP ? 1 : 3;
        } else if (entry == 2) {
            actions[i - 1] = 3;
            if (classes[i - 1] == SP && i >= 2)
                actions[i - 2] = (i >= 3 && classes[i - 3] == SP) ? 1 : 0;
        } else {
            actions[i - 1] = entry;
        }
        current = next;
    }
    // The end of the text, or the place after a BK, counts as a break. For a single class the loop
    // does not run and this is the only action.
    actions[i - 1] = 0;
    return i;
}

std::uint16_t KoCodePage::LanguageFromUnicode(char16_t character, std::uint16_t preferred, std::uint16_t alternative)
{
    const std::uint32_t mask = scriptMask(character);
    // A character in no listed range, such as the space 0x0020, says nothing about the language.
    if (mask == 0)
        return preferred;
    const std::int32_t preferredSet = LanguageToCharSet(preferred);
    // Most callers offer the same language twice: its set is looked up once.
    const std::int32_t alternativeSet = alternative == preferred ? preferredSet : LanguageToCharSet(alternative);
    bool alternativeFits = false;
    // -1 means none found yet, since 0 is itself one of the sets.
    std::int32_t otherSet = -1;
    // The walk goes on after the alternative fits, because the preferred set may have a higher
    // bit. If neither fits, the lowest bit wins: 0x4E00 carries 134, 129, 136 and 128, so the
    // language of 134 is returned.
    for (int bit = 0; bit < 29; ++bit) {
        if (!(mask & (1u << bit)))
            continue;
        const std::int32_t set = kScriptSets[bit];
        if (set == preferredSet)
            return preferred;
        if (set == alternativeSet)
            alternativeFits = true;
        else if (otherSet < 0)
            otherSet = set;
    }
    if (alternativeFits)
        return alternative;
    if (otherSet >= 0)
        return CharSetToLanguage(otherSet);
    return preferred;
}
