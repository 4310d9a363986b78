#pragma once

#include <kodb/platform/export.h>

#include <cstdint>
#include <string>

/// A locale: its names, its code pages and its upper and lower case. Locales are named by their numeric ids
/// (0x0409 English, United States).
class KODB_API CLocale
{
public:
    /// The user's default locale.
    CLocale();
    explicit CLocale(std::uint32_t localeId);

    /// The language's name in its own language, and an abbreviation of three capitals.
    const std::u16string& languageName() const { return mLanguageName; }
    const std::u16string& abbreviatedName() const { return mAbbreviatedName; }
    /// The English language name, a point and the ANSI code page: the form a locale selection takes. After
    /// setLocale, the name of the locale selected.
    const std::u16string& selectionName() const { return mSelectionName; }
    /// "ANSI_" and the ANSI code page.
    const std::u16string& ansiName() const { return mAnsiName; }
    /// The OEM code page as text; "437" when the system does not know one.
    const std::u16string& oemName() const { return mOemName; }

    std::uint32_t localeId() const { return mLocaleId; }
    std::uint16_t languageId() const { return mLanguageId; }
    std::uint16_t primaryLanguage() const { return mPrimaryLanguage; }
    std::uint16_t subLanguage() const { return mSubLanguage; }
    std::int32_t ansiCodePage() const { return mAnsiCodePage; }
    std::int32_t oemCodePage() const { return mOemCodePage; }
    /// 0 for the code page 1200, 1 for 1201 to 1300, 2 for any other.
    std::int32_t codePageClass() const { return mCodePageClass; }

    /// Makes the user's default locale the runtime's for all categories but numbers, which stay "C", and keeps
    /// its name as the selection name. False when the runtime refuses.
    bool setLocale();

    /// Convert a zero-terminated text in place and give its length. A text of printable ASCII converts
    /// directly; any other goes through the locale's case mapping. For French outside Canada, upper case drops
    /// the accents: a letter that decomposes into a base letter and a mark becomes the base letter's capital.
    std::int32_t StringToLower(char16_t* text) const;
    std::int32_t StringToUpper(char16_t* text) const;

private:
    void describe(std::uint32_t localeId);
    std::int32_t convert(char16_t* text, bool upper) const;

    std::u16string mLanguageName;
    std::u16string mAbbreviatedName;
    std::u16string mSelectionName;
    std::u16string mAnsiName;
    std::u16string mOemName;
    std::uint32_t mLocaleId = 0;
    std::uint16_t mLanguageId = 0;
    std::uint16_t mPrimaryLanguage = 0;
    std::uint16_t mSubLanguage = 0;
    std::int32_t mAnsiCodePage = 0;
    std::int32_t mOemCodePage = 0;
    std::int32_t mCodePageClass = 2;
};

/// The user's default locale, made when the library loads.
KODB_API const CLocale& koLocale();

/// Lower or upper case by the user's locale, in place; the text's length.
KODB_API std::int32_t lcase(char16_t* text);
KODB_API std::int32_t ucase(char16_t* text);
