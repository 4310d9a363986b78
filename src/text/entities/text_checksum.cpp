// The checksum that ties a text's field to the string the text showed when it was written, so that a program
// that changed the string without knowing fields is found out on reading.

#include <kodb/foundation/strings/code_page.h>
#include <kodb/foundation/strings/text_conversion.h>
#include <kodb/platform/text/code_page_table.h>

#include "text/entities/text_imp.h"

#include <string>

namespace kodb {
namespace {

void appendHex4(std::string& out, std::uint32_t value)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4)
        out.push_back(kDigits[(value >> shift) & 0xF]);
}

// The bytes that a character outside ASCII takes in the multibyte form of older files: its escape in the given
// code page, else its own bytes in the system's code page, else its Unicode escape.
std::string multibyteForm(char16_t c, const CodePageTable* given, std::uint32_t givenPage, const CodePageTable* system)
{
    std::string bytes;
    if (given) {
        const std::uint16_t code = given->encode(c);
        const int digit = escapeDigitOfCodePage(givenPage);
        if (code != 0 && digit > 0) {
            bytes = "\\M+";
            bytes.push_back(static_cast<char>('0' + digit));
            appendHex4(bytes, code);
            return bytes;
        }
    }
    if (system) {
        const std::uint16_t code = system->encode(c);
        if (code != 0) {
            if (code > 0xFF)
                bytes.push_back(static_cast<char>(code >> 8));
            bytes.push_back(static_cast<char>(code & 0xFF));
            return bytes;
        }
    }
    bytes = "\\U+";
    appendHex4(bytes, c);
    return bytes;
}

} // namespace

double fieldTextChecksum(const std::u16string& text, bool unicode, std::int32_t codePage)
{
    double sum = 0.0;
    double position = 1.0;
    const auto add = [&](int unit) {
        sum += unit * position;
        position += 1.0;
    };
    if (unicode) {
        for (const char16_t unit : text)
            add(unit);
        return sum;
    }
    const std::uint32_t systemPage = systemCodePage();
    const auto givenPage = static_cast<std::uint32_t>(codePage);
    // A code page that is the system's own adds nothing to it.
    const CodePageTable* given = givenPage != 0 && givenPage != systemPage ? codePageTable(givenPage) : nullptr;
    const CodePageTable* system = codePageTable(systemPage);
    for (const char16_t c : text) {
        if (c >= 1 && c <= 127) {
            add(c);
            continue;
        }
        for (const char byte : multibyteForm(c, given, givenPage, system))
            add(static_cast<signed char>(byte));
    }
    return sum;
}

std::int32_t codePageOfIndex(std::int32_t index)
{
    const std::int32_t set = KoCodePage::CodePageIndexToCharSet(index);
    return set != 0 ? static_cast<std::int32_t>(KoCodePage::CharSetToCodePage(set)) : 0;
}

} // namespace kodb
