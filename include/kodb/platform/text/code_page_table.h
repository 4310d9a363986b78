#pragma once

#include <kodb/platform/export.h>

#include <cstdint>

namespace kodb {

/// The Windows-numbered code pages the library can convert: the ANSI pages 874, 932, 936, 949, 950, 1250 to 1258
/// and 1361, and the DOS pages 437, 850, 852, 855, 857, 860, 861, 863, 864, 865, 866 and 869.
///
/// The tables of a code page are built once, on first use, from the system's converters, and are then read
/// without a lock. Every mapping goes both ways: a character is given the bytes that read back as that same
/// character, or none at all, so that no character is ever replaced by a look-alike. Bytes below 0x80 are ASCII
/// in every code page.
class KODB_API CodePageTable
{
public:
    /// The Windows number of the code page.
    std::uint32_t codePage() const { return mCodePage; }

    /// True when some bytes of the code page lead a two-byte character.
    bool isDoubleByte() const { return mDouble != nullptr; }

    /// True when the byte leads a two-byte character. Never true for 0 to 0x7F.
    bool isLeadByte(std::uint8_t byte) const { return (mLeadBits[byte >> 6] >> (byte & 63)) & 1; }

    /// The character of a single byte; 0 when the byte stands for no character (a lead byte included). The zero
    /// byte is the zero character.
    char16_t decode(std::uint8_t byte) const { return mSingle[byte]; }

    /// The character of a lead byte followed by a trail byte; 0 when the pair stands for no character.
    char16_t decode(std::uint8_t lead, std::uint8_t trail) const
    {
        return mDouble ? mDouble[(lead << 8) | trail] : u'\0';
    }

    /// The code of a character in this code page: a single byte below 0x100, or a lead byte times 256 plus the
    /// trail byte; 0 when the code page lacks the character (and for the zero character).
    std::uint16_t encode(char16_t c) const { return mEncode[c]; }

    CodePageTable(const CodePageTable&) = delete;
    CodePageTable& operator=(const CodePageTable&) = delete;

private:
    friend struct CodePageTableBuilder;
    CodePageTable() = default;

    std::uint32_t mCodePage = 0;
    std::uint64_t mLeadBits[4] = {};
    char16_t mSingle[256] = {};
    const char16_t* mDouble = nullptr;      // 65,536 entries indexed by lead * 256 + trail, or null
    const std::uint16_t* mEncode = nullptr; // 65,536 entries indexed by the character
};

/// The tables of a code page, or null when the library cannot convert that code page. Thread-safe; the tables
/// live until the process ends.
KODB_API const CodePageTable* codePageTable(std::uint32_t codePage);

/// True when `codePageTable` knows the code page.
KODB_API bool isSupportedCodePage(std::uint32_t codePage);

/// The code page that stands for the system's ANSI code page wherever a caller passes 0. It is a setting of the
/// library, 1252 until it is set, whatever the environment's locale.
KODB_API std::uint32_t systemCodePage();

/// Changes the system code page. A code page that `codePageTable` does not know is refused with false and
/// changes nothing.
KODB_API bool setSystemCodePage(std::uint32_t codePage);

/// The code page that stands for the system's OEM code page wherever a caller passes 1: the DOS counterpart of
/// the system code page (437 for 1252).
KODB_API std::uint32_t oemCodePage();

} // namespace kodb
