#pragma once

#include <kodb/platform/export.h>

#include <cstdint>
#include <string>

/// Moving text between wide characters and multibyte text of a code page without losing characters the code page
/// lacks. Such characters are written in plain ASCII as escapes, and read back from them:
///
///   a Unicode escape:   backslash, U, plus sign and four hexadecimal digits: the UTF-16 unit of that value;
///   a multibyte escape: backslash, M, plus sign, a code-page digit (1 = 932, 2 = 950, 3 = 949, 4 = 1361,
///                       5 = 936) and four hexadecimal digits: the character with that code in that code page, the
///                       first two digits giving the first byte (00 for a single-byte code).
///
/// Writers use upper-case letters and digits; readers take either case. A code page of 0 stands for the system code
/// page and 1 for the OEM code page (see kodb/platform/text/code_page_table.h).

namespace kodb {

/// Why the last conversion of this thread failed. The values are those that callers have always been given.
enum class TextError : std::int32_t {
    None = 0,
    InvalidParameter = 87,
    InsufficientBuffer = 122,
    CodePageNotAvailable = 1001,
    InvalidFlags = 1004,
    NoUnicodeTranslation = 1113,
};

/// The failure of the last conversion on this thread that failed; None if none has.
KODB_API TextError lastTextError();

/// Sets what `lastTextError` answers on this thread.
KODB_API void setLastTextError(TextError error);

/// The code page named by the digit of a multibyte escape ('1' to '5'); 0 for any other character.
KODB_API std::uint32_t codePageOfEscapeDigit(char16_t digit);

/// The value of four hexadecimal digits (either case), or -1 when one of them is not a hexadecimal digit.
KODB_API std::int32_t readHex4(const char16_t* digits);

/// The code-page digit that a multibyte escape gives a code page (1 to 5); 0 for a code page it cannot name.
KODB_API int escapeDigitOfCodePage(std::uint32_t codePage);

/// The code page of a multibyte escape's index (1 to 5); 0 for any other index.
KODB_API std::uint32_t codePageOfEscapeIndex(std::int32_t index);

/// Writes the multibyte escape of `c` in `codePage` (terminated, 8 characters): false when the code page has no
/// escape digit or lacks the character.
KODB_API bool multibyteEscape(char16_t c, char (&out)[9], std::uint32_t codePage);

/// The escape index that multibyte text needs beyond the system code page: the digit of its first escape of another
/// code page, or the index of `codePage` at its first byte of 128 or more when that code page is not the system's;
/// 0 when it needs none.
KODB_API std::int32_t escapeIndexNeeded(const char* text, std::uint32_t codePage);

/// True when one of the first `length` characters lies above 127, has a form in `codePage` and none in 1252.
KODB_API bool needsCodePage(const char16_t* text, std::int32_t length, std::uint32_t codePage);

/// Copies into buffers of 261 (paths) or 64 (names) characters; null when the source is null or does not fit.
KODB_API char16_t* copyPathText(char16_t (&target)[261], const char16_t* source);
KODB_API char16_t* copyNameText(char16_t (&target)[64], const char16_t* source);
/// Upper-cases a text of at most 260 characters in place; null when it is null or longer.
KODB_API char16_t* upperPathText(char16_t* text);

/// True when `text` holds the body of a multibyte escape after its backslash: M or m, plus sign, a decimal digit and
/// four hexadecimal digits.
KODB_API bool isMultibyteEscapeBody(const char16_t* text);

/// At a Unicode escape, appends its rich-text form "\u<decimal>?" to `out`, moves `at` past the escape and answers
/// true; elsewhere answers false and leaves both.
KODB_API bool rtfUnicodeEscape(const char16_t*& at, std::u16string& out);

/// Reads one hexadecimal digit (another decimal digit by its value, anything else 0) and moves past it.
KODB_API std::int32_t readHexDigit(const char16_t*& at);
/// Reads a byte written as two such digits.
KODB_API std::uint8_t readHexByte(const char16_t*& at);

/// A character that the system code page would show in place of one it lacks, and that marks a byte that stands
/// for no character.
inline constexpr char16_t kReplacementCharacter = u'?';

/// Flags of `MultiByteVUDToWideChar`.
namespace mbflags {
inline constexpr std::uint32_t kPrecomposed = 1;   ///< accepted; characters are always given precomposed
inline constexpr std::uint32_t kFailOnInvalid = 8; ///< a byte that stands for no character fails the conversion
inline constexpr std::uint32_t kUserDefined = 16;  ///< undecodable codes take a user-defined character; implies 8
} // namespace mbflags

/// The process-wide diameter character of the text font loaded last (0 before the first). Text converted with
/// `convert_to_unicode` shows U+2205, the library's diameter sign, as that character.
KODB_API char16_t textFontDiameterCharacter();
KODB_API void setTextFontDiameterCharacter(char16_t c);

} // namespace kodb

/// Warnings of the text conversions of old drawings.
struct KODB_API XString
{
    /// Prints to the host's text output that a conversion failed, naming the error.
    static void xstringWarning(std::int32_t error);
};

/// Converts a string of an old drawing in the code page of drawing code-page `id`: when the first byte is not 0 and
/// `byteCount` is above 0, `text` receives a new (new[]) terminated wide copy and `length` its length. In every
/// other case `length` is `byteCount` and `text` null; when the conversion gives nothing a warning is printed too.
KODB_API void rvxstring1(std::int32_t& length, char16_t*& text, std::int32_t id, std::int32_t byteCount,
                         const char* bytes);

/// The code page that multibyte text of a GDI character set was last converted in, and the character set last
/// reported to the user as unavailable.
struct KODB_API KoCharSetInfo
{
    std::uint32_t codePage;       ///< the code page in use
    std::int32_t charSet = 1;     ///< the character set it was chosen for; 1 = the default set
    std::int32_t reportedSet = 0; ///< the set last reported as unavailable

    KoCharSetInfo();

    /// Returns to the system code page and the default character set, and forgets what was reported.
    void SetDefaultCharSet();

    /// Tells the user, once in a row for the same set, that a character set is not available.
    void inform_user(std::int32_t set);
};

/// The record that `convert_to_unicode` keeps on this thread.
KODB_API KoCharSetInfo& kodbCurrentCharSetInfo();

/// Converts `wideCount` units of `wide` (-1: through the terminator) to multibyte text of `codePage`, writing
/// characters the code page lacks, and the user-defined characters U+E800 to U+E8FF, as escapes. Never gives a
/// character a look-alike in place of its own code. With `outSize` 0 (and a null `out`) only counts.
/// Returns the number of bytes produced, the terminator included when one was converted; 0 on failure, with
/// `kodb::lastTextError()` telling why: InvalidParameter for a negative size, a count below -1 or a null buffer
/// with a size; CodePageNotAvailable for a code page the library cannot convert; InsufficientBuffer when `out`
/// is too small (its contents are then undefined). `flags` and `reserved` have no effect.
KODB_API std::int32_t WideCharToMultiByteVUD(std::uint32_t codePage, std::uint32_t flags, const char16_t* wide,
                                             std::int32_t wideCount, char* out, std::int32_t outSize,
                                             const void* reserved = nullptr);

/// Converts `byteCount` bytes (-1: through the terminating zero byte, which is converted and counted) of
/// multibyte text of `codePage` to wide characters, decoding both escapes. A byte that stands for no character
/// gives '?', unless the flags say otherwise (see kodb::mbflags); a lead byte that ends a counted text gives '?'
/// and ends the conversion. With a null `wide` and `wideCount` 0 only counts.
/// Returns the number of units produced; 0 on failure, with `kodb::lastTextError()` telling why:
/// InvalidParameter for bad arguments (a null text, a count below -1 or of 16 MiB or more, a buffer without a
/// size or a size without a buffer, unknown flags), CodePageNotAvailable, InsufficientBuffer, or
/// NoUnicodeTranslation for an undecodable byte under kFailOnInvalid.
KODB_API std::int32_t MultiByteVUDToWideChar(std::uint32_t codePage, std::uint32_t flags, const char* bytes,
                                             std::int32_t byteCount, char16_t* wide, std::int32_t wideCount);

/// Decodes in place every escape of a zero-terminated wide text. A Unicode escape of value 0 stays as it is, as
/// does a multibyte escape whose digit names no code page. A multibyte escape whose code the code page cannot
/// decode takes a user-defined character (see KoCodePage), and stays as it is once all 256 are taken.
/// Returns the new length, the terminator counted.
KODB_API std::int32_t convertFromMIFCIF(char16_t* text);

/// True when `text` starts with a Unicode escape; its unit is stored through `out` unless that is null.
KODB_API bool getVUD(const char16_t* text, char16_t* out);

/// Converts `byteCount` bytes (-1: through the terminator) of multibyte text of a GDI character set to wide text in
/// `out`, which holds `*size` characters; escapes are decoded and the diameter sign takes the text font's own.
/// Returns 1 on a complete conversion and stores the length in `*size`. When `out` is too small, the text is
/// cut and terminated, `*size` receives the full length and the result is 0. A failed conversion empties `out` and
/// gives 0. A character set with no code page of its own converts in the system code page; with `inform` the user
/// is told once that the set is not available.
KODB_API std::int32_t convert_to_unicode(std::int32_t charSet, const char* text, std::int32_t byteCount, char16_t* out,
                                         std::int32_t* size, bool inform);

/// `convert_to_unicode` of the default character set (1).
KODB_API std::int32_t convert_to_unicode(const char* text, std::int32_t byteCount, char16_t* out, std::int32_t* size,
                                         bool inform);
