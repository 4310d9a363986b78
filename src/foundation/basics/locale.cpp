/*
 * Describes a locale by its numeric id and changes the case of UTF-16 text by that locale's rules.
 * Both constructors go through describe(), which fills the fields from the id with KoCodePage and
 * ICU; convert() later reads them. lcase() and ucase() reach it through koLocale(), one shared
 * object for the user's locale. setLocale() works on the C runtime's process-wide locale and
 * replaces just the selection name, so case conversion keeps the id it was built with.
 */
#include <kodb/foundation/basics/locale.h>
#include <kodb/foundation/strings/code_page.h>
#include <kodb/platform/interop/utf8.h>
#include <kodb/platform/text/characters.h>

#include "foundation/strings/ascii_case.h"

#include <unicode/uloc.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <clocale>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kEnglishUnitedStates = 0x0409;
constexpr std::uint16_t kFrench = 12;
constexpr std::uint16_t kCanada = 3;
constexpr std::int32_t kUnicodeCodePage = 1200;
constexpr const char16_t* kUnknownOemCodePage = u"437";

std::u16string decimal(std::int64_t value)
{
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

std::string icuLocaleOf(std::uint32_t localeId)
{
    char name[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode error = U_ZERO_ERROR;
    uloc_getLocaleForLCID(localeId, name, sizeof name, &error);
    return U_SUCCESS(error) ? std::string(name) : std::string("en_US");
}

// A failure, a name too long for the 128-unit buffer included, gives an empty string.
std::u16string displayLanguage(const std::string& locale, const char* inLocale)
{
    UChar name[128] = {};
    UErrorCode error = U_ZERO_ERROR;
    const int32_t length = uloc_getDisplayLanguage(locale.c_str(), inLocale, name, 128, &error);
    if (U_FAILURE(error) || length <= 0)
        return {};
    return std::u16string(reinterpret_cast<const char16_t*>(name), static_cast<std::size_t>(length));
}

// ICU answers 0 for a locale without a Windows id; US English stands in.
std::uint32_t userLocaleId()
{
    const std::uint32_t id = uloc_getLCID(uloc_getDefault());
    return id != 0 ? id : kEnglishUnitedStates;
}

// Control characters count as not plain, so a text with a tab takes the ICU path in convert(). An
// empty text is plain.
bool isPlainAscii(const char16_t* text)
{
    for (const char16_t* c = text; *c; ++c) {
        if (*c < 0x20 || *c > 0x7F)
            return false;
    }
    return true;
}

// A letter that decomposes into exactly two characters, a base and a mark, becomes its base.
void dropAccents(std::u16string& text)
{
    UErrorCode error = U_ZERO_ERROR;
    const UNormalizer2* decompose = unorm2_getNFDInstance(&error);
    if (U_FAILURE(error))
        return;
    for (char16_t& c : text) {
        UChar parts[8];
        UErrorCode partError = U_ZERO_ERROR;
        // A character without a decomposition gives a negative length and one with two marks, such
        // as U+1EBF, gives three; both stay as they are.
        const int32_t length = unorm2_getDecomposition(decompose, c, parts, 8, &partError);
        if (U_SUCCESS(partError) && length == 2)
            c = static_cast<char16_t>(parts[0]);
    }
}

} // namespace

CLocale::CLocale()
{
    describe(userLocaleId());
}

CLocale::CLocale(std::uint32_t localeId)
{
    describe(localeId);
}

void CLocale::describe(std::uint32_t localeId)
{
    mLocaleId = localeId;
    // The low ten bits are the primary language and the six above them the sublanguage: 0x0C0C
    // splits into 12 and 3, Canadian French.
    mLanguageId = static_cast<std::uint16_t>(localeId & 0xFFFF);
    mPrimaryLanguage = static_cast<std::uint16_t>(mLanguageId & 0x3FF);
    mSubLanguage = static_cast<std::uint16_t>(mLanguageId >> 10);
    mAnsiCodePage = static_cast<std::int32_t>(KoCodePage::LCIDToCodePage(localeId));
    mOemName = kUnknownOemCodePage;
    mOemCodePage = 437;
    // 1200 gives class 0, 1201 to 1300 class 1 (1252 among them), and the rest class 2.
    if (mAnsiCodePage == kUnicodeCodePage)
        mCodePageClass = 0;
    else if (mAnsiCodePage > kUnicodeCodePage && mAnsiCodePage <= 1300)
        mCodePageClass = 1;
    else
        mCodePageClass = 2;

    const std::string locale = icuLocaleOf(localeId);
    mLanguageName = displayLanguage(locale, locale.c_str());
    const std::u16string english = displayLanguage(locale, "en");
    mSelectionName = english + u"." + decimal(mAnsiCodePage);
    mAnsiName = u"ANSI_" + decimal(mAnsiCodePage);
    const std::string language = uloc_getISO3Language(locale.c_str());
    mAbbreviatedName.clear();
    for (char c : language)
        mAbbreviatedName += static_cast<char16_t>(kodb::asciiUpper(c));
}

bool CLocale::setLocale()
{
    const char* selected = std::setlocale(LC_ALL, "");
    if (!selected)
        return false;
    // The runtime's string is copied before the next setlocale call, which may overwrite it.
    // LC_NUMERIC then goes back to "C", so that C number formatting and parsing keep the point as
    // decimal separator.
    mSelectionName = kodb::platform::utf16FromUtf8(selected);
    (void)std::setlocale(LC_NUMERIC, "C");
    return true;
}

std::int32_t CLocale::convert(char16_t* text, bool upper) const
{
    if (!text)
        return 0;
    const std::size_t length = std::char_traits<char16_t>::length(text);
    if (isPlainAscii(text)) {
        for (char16_t* c = text; *c; ++c)
            *c = upper ? kodb::text::toUpper(*c) : kodb::text::toLower(*c);
        return static_cast<std::int32_t>(length);
    }
    std::u16string source(text, length);
    // Outside Canada, French capitals lose their accents: U+00E9 becomes e here and E below.
    // Lowercasing leaves accents alone.
    if (upper && mPrimaryLanguage == kFrench && mSubLanguage != kCanada)
        dropAccents(source);
    const std::string locale = icuLocaleOf(mLocaleId);
    // Full case mapping can turn one unit into three; with this room a longer result comes back as
    // a count to compare, not as an overflow error.
    std::vector<UChar> mapped(length * 3 + 1);
    UErrorCode error = U_ZERO_ERROR;
    const auto* input = reinterpret_cast<const UChar*>(source.c_str());
    const int32_t count = upper ? u_strToUpper(mapped.data(), static_cast<int32_t>(mapped.size()), input,
                                               static_cast<int32_t>(length), locale.c_str(), &error)
                                : u_strToLower(mapped.data(), static_cast<int32_t>(mapped.size()), input,
                                               static_cast<int32_t>(length), locale.c_str(), &error);
    if (U_SUCCESS(error) && static_cast<std::size_t>(count) == length) {
        for (std::size_t i = 0; i < length; ++i)
            text[i] = static_cast<char16_t>(mapped[i]);
        return static_cast<std::int32_t>(length);
    }
    // A mapping that changes the length (a sharp s to SS) cannot be written in place: letter by letter instead.
    for (std::size_t i = 0; i < length; ++i)
        text[i] = upper ? kodb::text::toUpper(source[i]) : kodb::text::toLower(source[i]);
    return static_cast<std::int32_t>(length);
}

std::int32_t CLocale::StringToLower(char16_t* text) const
{
    return convert(text, false);
}

std::int32_t CLocale::StringToUpper(char16_t* text) const
{
    return convert(text, true);
}

// Built on the first call and kept, so a later change of ICU's default locale does not reach it.
const CLocale& koLocale()
{
    static const CLocale user;
    return user;
}

std::int32_t lcase(char16_t* text)
{
    return koLocale().StringToLower(text);
}

std::int32_t ucase(char16_t* text)
{
    return koLocale().StringToUpper(text);
}
