#include <kodb/platform/text/characters.h>

#include <unicode/uchar.h>

namespace kodb::text {

namespace {

bool isSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

} // namespace

bool isAlphaSlow(char16_t c)
{
    return !isSurrogate(c) && u_isalpha(c);
}

bool isDigitSlow(char16_t c)
{
    return !isSurrogate(c) && u_isdigit(c);
}

int digitValueSlow(char16_t c)
{
    return isDigitSlow(c) ? u_charDigitValue(c) : -1;
}

bool isSpaceSlow(char16_t c)
{
    return !isSurrogate(c) && u_isUWhiteSpace(c);
}

bool isBlankSlow(char16_t c)
{
    return !isSurrogate(c) && u_isblank(c);
}

bool isUpperSlow(char16_t c)
{
    return !isSurrogate(c) && u_isupper(c);
}

bool isLowerSlow(char16_t c)
{
    return !isSurrogate(c) && u_islower(c);
}

bool isPunctSlow(char16_t c)
{
    if (isSurrogate(c) || !u_isprint(c))
        return false;
    return !u_isalnum(c) && !u_isUWhiteSpace(c);
}

char16_t toUpperSlow(char16_t c)
{
    if (isSurrogate(c))
        return c;
    const UChar32 upper = u_toupper(c);
    return upper <= 0xFFFF ? static_cast<char16_t>(upper) : c;
}

char16_t toLowerSlow(char16_t c)
{
    if (isSurrogate(c))
        return c;
    const UChar32 lower = u_tolower(c);
    return lower <= 0xFFFF ? static_cast<char16_t>(lower) : c;
}

} // namespace kodb::text
