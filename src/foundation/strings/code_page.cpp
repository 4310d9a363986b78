#include <kodb/foundation/strings/code_page.h>
#include <kodb/platform/files/file.h>
#include <kodb/platform/text/code_page_table.h>

#include "foundation/strings/ascii_case.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

struct CodePageIdEntry
{
    const char16_t* name;
    std::uint32_t windows;
};

const CodePageIdEntry kIds[CODE_PAGE_COUNT] = {
    {u"undefined", 0},    {u"ascii", 0},        {u"iso8859-1", 1252}, {u"iso8859-2", 1250}, {u"iso8859-3", 0},
    {u"iso8859-4", 0},    {u"iso8859-5", 0},    {u"iso8859-6", 0},    {u"iso8859-7", 1253}, {u"iso8859-8", 0},
    {u"iso8859-9", 1254}, {u"dos437", 437},     {u"dos850", 850},     {u"dos852", 852},     {u"dos855", 855},
    {u"dos857", 857},     {u"dos860", 860},     {u"dos861", 861},     {u"dos863", 863},     {u"dos864", 864},
    {u"dos865", 865},     {u"dos869", 869},     {u"dos932_m", 932},   {u"mac-roman", 0},    {u"big5_m", 950},
    {u"ksc5601_m", 949},  {u"johab_m", 1361},   {u"dos866", 866},     {u"ANSI_1250", 1250}, {u"ANSI_1251", 1251},
    {u"ANSI_1252", 1252}, {u"gb2312_m", 936},   {u"ANSI_1253", 1253}, {u"ANSI_1254", 1254}, {u"ANSI_1255", 1255},
    {u"ANSI_1256", 1256}, {u"ANSI_1257", 1257}, {u"ANSI_874", 874},   {u"ANSI_932", 932},   {u"ANSI_936", 936},
    {u"ANSI_949", 949},   {u"ANSI_950", 950},   {u"ANSI_1361", 1361}, {u"ANSI_1200", 1200}, {u"ANSI_1258", 1258},
};

/// The GDI character sets that the mappings know, with their code page, code-page id, index and locale.
struct CharSetEntry
{
    std::int32_t charSet;
    std::uint32_t codePage;
    code_page_id id;
    std::int32_t index;
    std::uint32_t lcid;
};

const CharSetEntry kCharSets[] = {
    {0, 1252, CODE_PAGE_ANSI_1252, 0, 1033},   {2, 1252, CODE_PAGE_ANSI_1252, 0, 1033},
    {128, 932, CODE_PAGE_ANSI_932, 1, 1041},   {129, 949, CODE_PAGE_ANSI_949, 3, 1042},
    {130, 1361, CODE_PAGE_ANSI_1361, 4, 1042}, {134, 936, CODE_PAGE_ANSI_936, 5, 2052},
    {136, 950, CODE_PAGE_ANSI_950, 2, 1028},   {161, 1253, CODE_PAGE_ANSI_1253, 0, 1032},
    {162, 1254, CODE_PAGE_ANSI_1254, 0, 1055}, {163, 1258, CODE_PAGE_ANSI_1258, 0, 1066},
    {177, 1255, CODE_PAGE_ANSI_1255, 0, 1037}, {178, 1256, CODE_PAGE_ANSI_1256, 0, 1025},
    {186, 1257, CODE_PAGE_ANSI_1257, 0, 1061}, {204, 1251, CODE_PAGE_ANSI_1251, 0, 1049},
    {222, 874, CODE_PAGE_ANSI_874, 0, 1054},   {238, 1250, CODE_PAGE_ANSI_1250, 0, 1029},
};

// The library's own numbers for Indian scripts that have no GDI character set, with their locales.
const std::pair<std::int32_t, std::uint32_t> kIndianSets[] = {
    {256, 1093}, {257, 1094}, {258, 1095}, {259, 1097}, {260, 1098}, {261, 1099}, {262, 1100}, {263, 1102}, {264, 1096},
};

const CharSetEntry* charSetEntry(std::int32_t charSet)
{
    for (const CharSetEntry& e : kCharSets)
        if (e.charSet == charSet)
            return &e;
    return nullptr;
}

std::int32_t hostCharSet()
{
    return KoCodePage::CodePageToCharSet(kodb::systemCodePage());
}

/// The built-in pairs of the locale table, by character set.
struct LocaleGroup
{
    std::int32_t charSet;
    std::vector<std::uint32_t> lcids;
};

const LocaleGroup kLocaleGroups[] = {
    {0, {0x403,  0x406,  0x407,  0x807,  0xC07,  0x1007, 0x1407, 0x409,  0x809,  0xC09,  0x1009, 0x1409, 0x1809, 0x1C09,
         0x2009, 0x2409, 0x2809, 0x2C09, 0x3009, 0x3409, 0x40A,  0x80A,  0xC0A,  0x100A, 0x140A, 0x180A, 0x1C0A, 0x200A,
         0x240A, 0x280A, 0x2C0A, 0x300A, 0x340A, 0x380A, 0x3C0A, 0x400A, 0x440A, 0x480A, 0x4C0A, 0x500A, 0x40B,  0x40C,
         0x80C,  0xC0C,  0x100C, 0x140C, 0x180C, 0x40F,  0x410,  0x810,  0x413,  0x813,  0x414,  0x814,  0x416,  0x816,
         0x41D,  0x81D,  0x421,  0x42D,  0x432,  0x434,  0x435,  0x436,  0x438,  0x43B,  0x83B,  0xC3B,  0x103B, 0x143B,
         0x183B, 0x1C3B, 0x203B, 0x243B, 0x43E,  0x83E,  0x441,  0x452,  0x456,  0x46B,  0x86B,  0xC6B,  0x46C}},
    {1, {0x42B, 0x437, 0x43A, 0x45A, 0x465, 0x481}},
    {128, {0x411}},
    {129, {0x412}},
    {134, {0x804, 0xC04, 0x1004}},
    {136, {0x404, 0x1404}},
    {161, {0x408}},
    {162, {0x41F}},
    {163, {0x42A}},
    {177, {0x40D}},
    {178,
     {0x401, 0x801, 0xC01, 0x1001, 0x1401, 0x1801, 0x1C01, 0x2001, 0x2401, 0x2801, 0x2C01, 0x3001, 0x3401, 0x3801,
      0x3C01, 0x4001, 0x420, 0x429}},
    {186, {0x425, 0x426, 0x427}},
    {204, {0x402, 0x419, 0xC1A, 0x1C1A, 0x422, 0x423, 0x82C, 0x42F, 0x43F, 0x440, 0x843, 0x444, 0x450}},
    {222, {0x41E}},
    {238, {0x405, 0x40E, 0x415, 0x418, 0x41A, 0x81A, 0x101A, 0x141A, 0x181A, 0x41B, 0x41C, 0x424, 0x42C, 0x443}},
    {256, {0x445}},
    {257, {0x446}},
    {258, {0x447}},
    {259, {0x449}},
    {260, {0x44A}},
    {261, {0x44B}},
    {262, {0x44C}},
    {263, {0x439, 0x44E, 0x44F, 0x457}},
};

/// The locale table: the built-in pairs. Locales the table lacks answer the host fallback, since no system here
/// describes Windows locale ids.
struct LocaleTable
{
    std::vector<std::pair<std::uint32_t, std::int32_t>> pairs;
    /// The set of each locale by its id, the first pair's where two name one locale; -1 for the locales the table
    /// lacks. Every character read asks for a set, so the answer is found without a search.
    std::vector<std::int16_t> setOf;

    LocaleTable()
    {
        pairs.reserve(256);
        for (const LocaleGroup& group : kLocaleGroups)
            for (std::uint32_t lcid : group.lcids)
                pairs.emplace_back(lcid, group.charSet);
        std::uint32_t highest = 0;
        for (const auto& [lcid, set] : pairs)
            highest = std::max(highest, lcid);
        setOf.assign(highest + 1, -1);
        for (const auto& [lcid, set] : pairs)
            if (setOf[lcid] < 0)
                setOf[lcid] = static_cast<std::int16_t>(set);
    }
};

const LocaleTable& localeTable()
{
    static const LocaleTable table;
    return table;
}

} // namespace

// ---- Primary mappings ----

std::uint32_t KoCodePage::CharSetToCodePage(std::int32_t charSet)
{
    const CharSetEntry* e = charSetEntry(charSet);
    return e ? e->codePage : kodb::systemCodePage();
}

code_page_id KoCodePage::CharSetToCodePageId(std::int32_t charSet)
{
    if (const CharSetEntry* e = charSetEntry(charSet))
        return e->id;
    const CharSetEntry* host = charSetEntry(hostCharSet());
    return host ? host->id : CODE_PAGE_ANSI_1252;
}

std::int32_t KoCodePage::CharSetToCodePageIndex(std::int32_t charSet)
{
    const CharSetEntry* e = charSetEntry(charSet);
    return e ? e->index : 0;
}

std::uint32_t KoCodePage::CharSetToLCID(std::int32_t charSet)
{
    if (const CharSetEntry* e = charSetEntry(charSet))
        return e->lcid;
    for (const auto& [set, lcid] : kIndianSets)
        if (set == charSet)
            return lcid;
    const CharSetEntry* host = charSetEntry(hostCharSet());
    return host ? host->lcid : 1033;
}

bool KoCodePage::CharSetIsDoubleByte(std::int32_t charSet)
{
    // The double-byte sets are those with an index of their own.
    const CharSetEntry* e = charSetEntry(charSet);
    return e && e->index != 0;
}

std::int32_t KoCodePage::CodePageToCharSet(std::uint32_t codePage)
{
    if (codePage == 1252)
        return 0;
    for (const CharSetEntry& e : kCharSets)
        if (e.codePage == codePage)
            return e.charSet;
    return 0;
}

std::int32_t KoCodePage::CodePageIndexToCharSet(std::int32_t index)
{
    if (index > 0)
        for (const CharSetEntry& e : kCharSets)
            if (e.index == index)
                return e.charSet;
    return 0;
}

std::int32_t KoCodePage::LCIDToCharSet(std::uint32_t lcid)
{
    const std::vector<std::int16_t>& sets = localeTable().setOf;
    if (lcid < sets.size() && sets[lcid] >= 0)
        return sets[lcid];
    return hostCharSet();
}

// ---- Composite mappings ----

// A mapping made of two others: the key is first turned into the value that links the two (mostly the char set),
// and that into the answer.
#define KODB_COMPOSED_MAPPING(RESULT, NAME, KEY, OUTER, INNER) \
    RESULT KoCodePage::NAME(KEY key)                           \
    {                                                          \
        return OUTER(INNER(key));                              \
    }

std::uint32_t KoCodePage::CodePageIdToCodePage(code_page_id id)
{
    const auto index = static_cast<std::int32_t>(id);
    return kIds[index >= 0 && index < CODE_PAGE_COUNT ? index : CODE_PAGE_ANSI_1252].windows;
}

KODB_COMPOSED_MAPPING(std::int32_t, CodePageIdToCharSet, code_page_id, CodePageToCharSet, CodePageIdToCodePage)
KODB_COMPOSED_MAPPING(std::int32_t, CodePageIdToCodePageIndex, code_page_id, CharSetToCodePageIndex,
                      CodePageIdToCharSet)
KODB_COMPOSED_MAPPING(std::uint32_t, CodePageIdToLCID, code_page_id, CharSetToLCID, CodePageIdToCharSet)
KODB_COMPOSED_MAPPING(bool, CodePageIdIsDoubleByte, code_page_id, CharSetIsDoubleByte, CodePageIdToCharSet)
KODB_COMPOSED_MAPPING(code_page_id, CodePageToCodePageId, std::uint32_t, CharSetToCodePageId, CodePageToCharSet)
KODB_COMPOSED_MAPPING(std::int32_t, CodePageToCodePageIndex, std::uint32_t, CharSetToCodePageIndex, CodePageToCharSet)
KODB_COMPOSED_MAPPING(std::uint32_t, CodePageToLCID, std::uint32_t, CharSetToLCID, CodePageToCharSet)
KODB_COMPOSED_MAPPING(bool, CodePageIsDoubleByte, std::uint32_t, CharSetIsDoubleByte, CodePageToCharSet)
KODB_COMPOSED_MAPPING(std::uint32_t, CodePageIndexToCodePage, std::int32_t, CharSetToCodePage, CodePageIndexToCharSet)
KODB_COMPOSED_MAPPING(code_page_id, CodePageIndexToCodePageId, std::int32_t, CharSetToCodePageId,
                      CodePageIndexToCharSet)
KODB_COMPOSED_MAPPING(std::uint32_t, CodePageIndexToLCID, std::int32_t, CharSetToLCID, CodePageIndexToCharSet)
KODB_COMPOSED_MAPPING(bool, CodePageIndexIsDoubleByte, std::int32_t, CharSetIsDoubleByte, CodePageIndexToCharSet)
KODB_COMPOSED_MAPPING(std::uint32_t, LCIDToCodePage, std::uint32_t, CharSetToCodePage, LCIDToCharSet)
KODB_COMPOSED_MAPPING(code_page_id, LCIDToCodePageId, std::uint32_t, CharSetToCodePageId, LCIDToCharSet)
KODB_COMPOSED_MAPPING(std::int32_t, LCIDToCodePageIndex, std::uint32_t, CharSetToCodePageIndex, LCIDToCharSet)
KODB_COMPOSED_MAPPING(bool, LCIDIsDoubleByte, std::uint32_t, CharSetIsDoubleByte, LCIDToCharSet)
KODB_COMPOSED_MAPPING(std::int32_t, LanguageToCharSet, std::uint16_t, LCIDToCharSet, LanguageToLCID)
KODB_COMPOSED_MAPPING(std::uint32_t, LanguageToCodePage, std::uint16_t, LCIDToCodePage, LanguageToLCID)
KODB_COMPOSED_MAPPING(code_page_id, LanguageToCodePageId, std::uint16_t, LCIDToCodePageId, LanguageToLCID)
KODB_COMPOSED_MAPPING(std::int32_t, LanguageToCodePageIndex, std::uint16_t, LCIDToCodePageIndex, LanguageToLCID)
KODB_COMPOSED_MAPPING(bool, LanguageIsDoubleByte, std::uint16_t, LCIDIsDoubleByte, LanguageToLCID)
KODB_COMPOSED_MAPPING(std::uint16_t, CharSetToLanguage, std::int32_t, LCIDToLanguage, CharSetToLCID)
KODB_COMPOSED_MAPPING(std::uint16_t, CodePageToLanguage, std::uint32_t, LCIDToLanguage, CodePageToLCID)
KODB_COMPOSED_MAPPING(std::uint16_t, CodePageIdToLanguage, code_page_id, LCIDToLanguage, CodePageIdToLCID)
KODB_COMPOSED_MAPPING(std::uint16_t, CodePageIndexToLanguage, std::int32_t, LCIDToLanguage, CodePageIndexToLCID)
#undef KODB_COMPOSED_MAPPING

bool KoCodePage::LanguageIsRtoL(std::uint16_t language)
{
    const unsigned primary = language & 0x3FF;
    return primary == 1 || primary == 13;
}

// ---- Tables ----

std::uint32_t KoCodePage::CodePageEntry(std::int32_t index)
{
    static constexpr std::uint32_t kEntries[14] = {1252, 932,  949,  936, 950,  1255, 1256,
                                                   1253, 1254, 1258, 874, 1250, 1251, 1257};
    return kEntries[index >= 0 && index < 14 ? index : 0];
}

std::uint32_t KoCodePage::LCIDEntry(std::int32_t index)
{
    const auto& pairs = localeTable().pairs;
    return pairs[index >= 0 && index < static_cast<std::int32_t>(pairs.size()) ? index : 0].first;
}

std::int32_t KoCodePage::LCIDCount()
{
    return static_cast<std::int32_t>(localeTable().pairs.size());
}

bool KoCodePage::IsLeadByte(std::uint8_t byte)
{
    return IsLeadByte(kodb::systemCodePage(), byte);
}

bool KoCodePage::IsLeadByte(std::uint32_t codePage, std::uint8_t byte)
{
    if (byte >= 32 && byte <= 127)
        return false;
    const kodb::CodePageTable* table = kodb::codePageTable(codePage);
    return table && table->isLeadByte(byte);
}

bool KoCodePage::getCodePageIdFromName(code_page_id& id, const char16_t* name)
{
    if (name) {
        for (int i = CODE_PAGE_COUNT - 1; i >= 0; --i) {
            const char16_t* candidate = kIds[i].name;
            std::size_t k = 0;
            for (; name[k]; ++k) {
                if (!candidate[k] || kodb::asciiLower(candidate[k]) != kodb::asciiLower(name[k]))
                    break;
            }
            if (!name[k]) {
                id = static_cast<code_page_id>(i);
                return true;
            }
        }
    }
    id = CODE_PAGE_ASCII;
    return false;
}

// ---- Font collections ----

namespace {

std::uint32_t bigEndian(const unsigned char* p, int bytes)
{
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

bool readAt(kodb::platform::File& file, std::uint64_t offset, void* buffer, std::size_t size)
{
    std::size_t got = 0;
    return kodb::platform::succeeded(file.readAt(offset, buffer, size, got)) && got == size;
}

/// The first language of a name record of one font that is neither neutral nor US English; 0 when none.
std::uint32_t fontLanguage(kodb::platform::File& file, std::uint32_t fontOffset)
{
    unsigned char header[12];
    if (!readAt(file, fontOffset, header, sizeof header))
        return 0;
    const std::uint32_t tables = bigEndian(header + 4, 2);
    if (tables > 512)
        return 0;
    for (std::uint32_t i = 0; i < tables; ++i) {
        unsigned char record[16];
        if (!readAt(file, fontOffset + 12 + i * 16ull, record, sizeof record))
            return 0;
        if (record[0] != 'n' || record[1] != 'a' || record[2] != 'm' || record[3] != 'e')
            continue;
        const std::uint32_t nameOffset = bigEndian(record + 8, 4);
        unsigned char nameHeader[6];
        if (!readAt(file, nameOffset, nameHeader, sizeof nameHeader))
            return 0;
        const std::uint32_t count = bigEndian(nameHeader + 2, 2);
        for (std::uint32_t k = 0; k < count; ++k) {
            unsigned char name[12];
            if (!readAt(file, nameOffset + 6 + k * 12ull, name, sizeof name))
                return 0;
            const std::uint32_t language = bigEndian(name + 4, 2);
            if (language != 0 && language != 1033)
                return language;
        }
        return 0;
    }
    return 0;
}

} // namespace

std::int32_t ttcCharacterSet(const char16_t* path)
{
    if (!path)
        return -1;
    kodb::platform::File file;
    if (!kodb::platform::succeeded(file.open(path, kodb::platform::FileAccess::read, kodb::platform::FileShare::read,
                                             kodb::platform::FileDisposition::openExisting)))
        return -1;
    unsigned char header[12];
    if (!readAt(file, 0, header, sizeof header) || header[0] != 't' || header[1] != 't' || header[2] != 'c' ||
        header[3] != 'f')
        return -1;
    const std::uint32_t fonts = bigEndian(header + 8, 4);
    if (fonts > 4096)
        return -1;
    for (std::uint32_t i = 0; i < fonts; ++i) {
        unsigned char offset[4];
        if (!readAt(file, 12 + i * 4ull, offset, sizeof offset))
            return -1;
        if (const std::uint32_t language = fontLanguage(file, bigEndian(offset, 4)))
            return KoCodePage::LCIDToCharSet(language);
    }
    return -1;
}

// ---- Code-page ids of drawings ----

const char16_t* codePageNameFromId(code_page_id id)
{
    const auto index = static_cast<std::int32_t>(id);
    return index >= 0 && index < CODE_PAGE_COUNT ? kIds[index].name : kIds[CODE_PAGE_ANSI_1252].name;
}

std::uint32_t winCodePageFromId(std::int32_t id)
{
    return KoCodePage::CodePageIdToCodePage(static_cast<code_page_id>(id));
}

bool IsNewR14Codepage(std::int32_t id)
{
    return (id >= CODE_PAGE_ANSI_1254 && id <= CODE_PAGE_ANSI_874) || id == CODE_PAGE_ANSI_1200 ||
           id == CODE_PAGE_ANSI_1258;
}

bool IsNewSysCodePageAndUSEnglishZsf(std::int32_t drawingId, std::int32_t systemId)
{
    const bool english = drawingId == CODE_PAGE_UNDEFINED || drawingId == CODE_PAGE_ASCII ||
                         drawingId == CODE_PAGE_8859_1 || drawingId == CODE_PAGE_DOS850 ||
                         drawingId == CODE_PAGE_ANSI_1252;
    return english && IsNewR14Codepage(systemId);
}
