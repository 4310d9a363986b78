#pragma once

#include <kodb/platform/export.h>

#include <cstdint>

/// The drawing format's code-page numbers, each with a name and a Windows code page.
enum code_page_id : std::int32_t {
    CODE_PAGE_UNDEFINED = 0,
    CODE_PAGE_ASCII,
    CODE_PAGE_8859_1,
    CODE_PAGE_8859_2,
    CODE_PAGE_8859_3,
    CODE_PAGE_8859_4,
    CODE_PAGE_8859_5,
    CODE_PAGE_8859_6,
    CODE_PAGE_8859_7,
    CODE_PAGE_8859_8,
    CODE_PAGE_8859_9,
    CODE_PAGE_DOS437,
    CODE_PAGE_DOS850,
    CODE_PAGE_DOS852,
    CODE_PAGE_DOS855,
    CODE_PAGE_DOS857,
    CODE_PAGE_DOS860,
    CODE_PAGE_DOS861,
    CODE_PAGE_DOS863,
    CODE_PAGE_DOS864,
    CODE_PAGE_DOS865,
    CODE_PAGE_DOS869,
    CODE_PAGE_DOS932,
    CODE_PAGE_MACINTOSH,
    CODE_PAGE_BIG5,
    CODE_PAGE_KSC5601,
    CODE_PAGE_JOHAB,
    CODE_PAGE_DOS866,
    CODE_PAGE_ANSI_1250,
    CODE_PAGE_ANSI_1251,
    CODE_PAGE_ANSI_1252,
    CODE_PAGE_GB2312,
    CODE_PAGE_ANSI_1253,
    CODE_PAGE_ANSI_1254,
    CODE_PAGE_ANSI_1255,
    CODE_PAGE_ANSI_1256,
    CODE_PAGE_ANSI_1257,
    CODE_PAGE_ANSI_874,
    CODE_PAGE_ANSI_932,
    CODE_PAGE_ANSI_936,
    CODE_PAGE_ANSI_949,
    CODE_PAGE_ANSI_950,
    CODE_PAGE_ANSI_1361,
    CODE_PAGE_ANSI_1200,
    CODE_PAGE_ANSI_1258,
    CODE_PAGE_COUNT
};

/// Translation between the five vocabularies that name code pages: the library's code-page ids, Windows code pages,
/// GDI character sets, the code-page index of the multibyte escape (0 = single-byte, 1 = 932, 2 = 950, 3 = 949,
/// 4 = 1361, 5 = 936) and locale ids or languages. The character set is the hub: each composite mapping goes
/// through it. Values the tables do not know map to the system code page's (the "host" fallback).
class KODB_API KoCodePage
{
public:
    // Primary mappings.
    static std::uint32_t CharSetToCodePage(std::int32_t charSet);
    static code_page_id CharSetToCodePageId(std::int32_t charSet);
    static std::int32_t CharSetToCodePageIndex(std::int32_t charSet);
    static std::uint32_t CharSetToLCID(std::int32_t charSet);
    static bool CharSetIsDoubleByte(std::int32_t charSet);
    static std::int32_t CodePageToCharSet(std::uint32_t codePage);
    static std::int32_t CodePageIndexToCharSet(std::int32_t index);
    static std::int32_t LCIDToCharSet(std::uint32_t lcid);

    // Composite mappings.
    static std::int32_t CodePageIdToCharSet(code_page_id id);
    /// The Windows column of the id table; an id outside the table counts as CODE_PAGE_ANSI_1252.
    static std::uint32_t CodePageIdToCodePage(code_page_id id);
    static std::int32_t CodePageIdToCodePageIndex(code_page_id id);
    static std::uint32_t CodePageIdToLCID(code_page_id id);
    static bool CodePageIdIsDoubleByte(code_page_id id);
    static code_page_id CodePageToCodePageId(std::uint32_t codePage);
    static std::int32_t CodePageToCodePageIndex(std::uint32_t codePage);
    static std::uint32_t CodePageToLCID(std::uint32_t codePage);
    static bool CodePageIsDoubleByte(std::uint32_t codePage);
    static std::uint32_t CodePageIndexToCodePage(std::int32_t index);
    static code_page_id CodePageIndexToCodePageId(std::int32_t index);
    static std::uint32_t CodePageIndexToLCID(std::int32_t index);
    static bool CodePageIndexIsDoubleByte(std::int32_t index);
    static std::uint32_t LCIDToCodePage(std::uint32_t lcid);
    static code_page_id LCIDToCodePageId(std::uint32_t lcid);
    static std::int32_t LCIDToCodePageIndex(std::uint32_t lcid);
    static bool LCIDIsDoubleByte(std::uint32_t lcid);

    // Languages are 16-bit locale ids.
    static std::uint32_t LanguageToLCID(std::uint16_t language) { return language; }
    static std::uint16_t LCIDToLanguage(std::uint32_t lcid) { return static_cast<std::uint16_t>(lcid); }
    static std::int32_t LanguageToCharSet(std::uint16_t language);
    static std::uint32_t LanguageToCodePage(std::uint16_t language);
    static code_page_id LanguageToCodePageId(std::uint16_t language);
    static std::int32_t LanguageToCodePageIndex(std::uint16_t language);
    static bool LanguageIsDoubleByte(std::uint16_t language);
    static std::uint16_t CharSetToLanguage(std::int32_t charSet);
    static std::uint16_t CodePageToLanguage(std::uint32_t codePage);
    static std::uint16_t CodePageIdToLanguage(code_page_id id);
    static std::uint16_t CodePageIndexToLanguage(std::int32_t index);

    /// True for Arabic and Hebrew (primary languages 1 and 13).
    static bool LanguageIsRtoL(std::uint16_t language);

    /// The language in which to show a character: the preferred one when its script allows, else the alternative,
    /// else the language of the first character set that has the character.
    static std::uint16_t LanguageFromUnicode(char16_t character, std::uint16_t preferred, std::uint16_t alternative);

    /// The number of entries of the code-page table: 14.
    static std::int32_t CodePageCount() { return 14; }
    /// The Windows code pages in their table order (1252, 932, 949, ...); an index of 14 or more gives the first.
    static std::uint32_t CodePageEntry(std::int32_t index);
    /// The locale id of pair `index` of the locale table; an index beyond the table gives the first pair's.
    static std::uint32_t LCIDEntry(std::int32_t index);
    static std::int32_t LCIDCount();

    /// False for 32 to 127; else whether the byte leads a two-byte character of the system code page (or of
    /// `codePage`).
    static bool IsLeadByte(std::uint8_t byte);
    static bool IsLeadByte(std::uint32_t codePage, std::uint8_t byte);

    /// The line-break class of a character, numbered as the classes of the Unicode line-breaking algorithm
    /// (0 OP ... 20 WJ; 21 CR, 22 LF, 26 SP, 27 BK, 28 complex context, 29 ambiguous).
    static std::int32_t LineBreakClass(char16_t character);

    /// Writes the break action before each position (0 break, 1 break only after spaces, 2 combining mark,
    /// 3 no break) by the pair table. Returns the number of classes consumed (up to and including a hard break).
    static std::int32_t AnalyzeLineBreaks(const std::int32_t* classes, std::int32_t* actions, std::int32_t count);

    /// The code-page id whose name `name` begins (ignoring ASCII case), searched from the last id down. False, and
    /// CODE_PAGE_ASCII, when none does.
    static bool getCodePageIdFromName(code_page_id& id, const char16_t* name);

    /// Gives the double-byte `code` of `codePage`, which the code page itself does not decode, a private-use
    /// character of U+E800 to U+E8FF: the one it already has, or the next free one. False when all 256 are taken.
    static bool UnicodeForUserDefinedDBCS(char16_t& out, std::uint16_t code, std::uint32_t codePage);

    /// The double-byte code of a user-defined character (0 for a free slot). False outside U+E800 to U+E8FF.
    static bool DBCSForUserDefinedUnicode(std::uint16_t& out, char16_t character);

    /// The code page of a user-defined character (0 for a free slot). False outside U+E800 to U+E8FF.
    static bool CodepageForUserDefinedUnicode(std::uint32_t& out, char16_t character);
};

/// The name of a code-page id ("ANSI_932"); "ANSI_1252" for an id outside the table.
KODB_API const char16_t* codePageNameFromId(code_page_id id);

/// The character set of a TrueType font collection from the first language of its fonts' names that is neither
/// neutral nor US English; -1 when the file is no collection or names no such language.
KODB_API std::int32_t ttcCharacterSet(const char16_t* path);

/// The Windows code page used to convert text of a drawing's code page (0: the system code page); an id outside
/// the table counts as CODE_PAGE_ANSI_1252.
KODB_API std::uint32_t winCodePageFromId(std::int32_t id);

/// True for the code pages that newer releases added (ids 33 to 37, 43 and 44).
KODB_API bool IsNewR14Codepage(std::int32_t id);

/// True when a drawing saved with an English code page (0, 1, 2, 12 or 30) is read on a system whose code page is
/// one of the newer ones.
KODB_API bool IsNewSysCodePageAndUSEnglishZsf(std::int32_t drawingId, std::int32_t systemId);
