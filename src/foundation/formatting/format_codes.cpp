#include <kodb/foundation/formatting/format_codes.h>

#include <cstdio>
#include <cstring>

namespace {

KoString codeWithNumber(const char16_t* code, std::int32_t n)
{
    KoString out;
    out.format(u"%s%d", code, n);
    return out;
}

} // namespace

KoString kodbMakePrecisionFormat(std::int32_t precision)
{
    return codeWithNumber(u"%pr", precision);
}

KoString kodbMakeNegativeNumberFormat(std::int32_t style)
{
    return style == 0 ? KoString() : codeWithNumber(u"%nn", style);
}

KoString kodbMakeZeroSuppressionFormat(std::int32_t bits)
{
    return bits == 0 ? KoString() : codeWithNumber(u"%zs", bits);
}

KoString kodbMakeMTextFormat(const char16_t* text)
{
    if (!text)
        return KoString();
    KoString out(u"%tf[");
    out.append(text).append(u"]");
    return out;
}

KoString kodbMakeConversionFactorFormat(double factor)
{
    if (factor == 1.0)
        return KoString();
    // The shortest form of up to 16 significant digits, as value formats have always stored it.
    char digits[40];
    std::snprintf(digits, sizeof digits, "%.16g", factor);
    KoString out(u"%ct8[");
    out.append(digits).append(u"]");
    return out;
}

kodb::NumberCursor kodb::qformatCursorStep(NumberCursor& cursor)
{
    const NumberCursor before = cursor;
    --cursor.position;
    ++cursor.count;
    return before;
}

void kodb::advanceNameSuffix(std::u16string& suffix)
{
    if (suffix.empty()) {
        suffix = u"0";
        return;
    }
    for (std::size_t i = suffix.size(); i-- > 0;) {
        char16_t& c = suffix[i];
        if (c == u'9') {
            c = u'A';
            return;
        }
        if (c != u'Z') {
            ++c;
            return;
        }
        c = u'0';
    }
    suffix.insert(suffix.begin(), u'0');
}

std::u16string kodb::uniqueName(std::u16string_view base, std::size_t maxLength, std::u16string_view suffix)
{
    std::u16string name(base.substr(0, maxLength));
    name += suffix;
    return name;
}
