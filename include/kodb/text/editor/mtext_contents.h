#pragma once

#include <kodb/platform/export.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace kodb::text {

/// The versions of the MText format codes. Newer versions add codes; a writer for an older one leaves out what
/// the older one cannot hold (columns and most paragraph items need 4).
enum class MTextVersion : std::int32_t {
    k0 = 0,
    k1 = 1, ///< stacks with properties
    k2 = 2, ///< paragraph attributes
    k3 = 3, ///< fields
    k4 = 4, ///< column breaks, paragraph spacing, alignment and tab kinds, lists
    kCurrent = 4,
};

/// The MText version that a binary drawing format version can hold (the format's version numbers: below 20 is
/// 0, 20 to 23 is 1, 24 and 25 is 2, 26 and above 3).
KODB_API MTextVersion mtextVersionForFormat(std::int32_t formatVersion);

/// Reads contents and writes them back in the given version, as the engine understands them: codes that the
/// version cannot hold are dropped, the rest written in the engine's own form.
KODB_API std::u16string rewriteContents(std::u16string_view contents, MTextVersion version, double textHeight = 0.2);

/// The characters of the contents without format codes: paragraph ends, column breaks and the break of dimension
/// text as CR LF, a line feed inside a paragraph as CR, a stack as its top, "/" and its bottom, the symbol codes as
/// their characters. A field gives its code with its markers, as the contents hold it: nothing here evaluates
/// fields, so keepFieldCodes changes nothing.
KODB_API std::u16string plainText(std::u16string_view contents, bool keepFieldCodes = false);

/// The contents ready to be converted to the system code page: their codes as written, and every character that
/// the code page cannot carry as an escape ("\U+" and four hexadecimal digits, or "\M+" and a code-page digit for
/// a double-byte character of another language in a shape font).
KODB_API std::u16string contentsForSystemCodePage(std::u16string_view contents);

/// Single-line text (with its percent codes) in the system code page; characters that it lacks are escaped.
KODB_API std::string singleLineTextForSystemCodePage(std::u16string_view text);

/// How changeContentsCase changes the case of the characters. The values are those of the field formats.
enum class ContentsCase : std::int32_t {
    kUpper = 1,
    kLower = 2,
    kFirstUpper = 3, ///< the first character of the text
    kWordsUpper = 4, ///< the first character of every word
};

/// The contents with the case of their characters changed and their format codes kept; fields, stacks and other
/// special runs keep their text. Another mode gives the contents as the engine writes them.
KODB_API std::u16string changeContentsCase(std::u16string_view contents, ContentsCase mode);

} // namespace kodb::text
