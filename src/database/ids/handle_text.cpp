/*
 * Turns handles into lower-case hexadecimal text without leading zeros, and reads them back
 * through the string's own hexadecimal parser.
 */
#include <kodb/database/ids/handle.h>
#include <kodb/foundation/strings/ko_string.h>

// The string forms of handles, declared with KoString, which lies below the ids.

namespace {

KoString handleText(const KoDbHandle& handle)
{
    char16_t digits[17];
    int at = 16;
    digits[16] = 0;
    std::uint64_t value = handle.value();
    // Digits are written backwards from the end; testing after the step gives zero its one digit.
    // 0x1A writes 'a', then '1', and leaves at = 14.
    do {
        const unsigned d = static_cast<unsigned>(value & 0xF);
        digits[--at] = static_cast<char16_t>(d < 10 ? u'0' + d : u'a' + d - 10);
        value >>= 4;
    } while (value != 0);
    return KoString(digits + at);
}

} // namespace

KoString::KoString(const KoDbHandle& handle) : KoString(handleText(handle)) {}

KoString& KoString::assign(const KoDbHandle& handle)
{
    return *this = handleText(handle);
}

KoDbHandle KoString::asKoDbHandle(std::uint32_t errorFlags) const
{
    return KoDbHandle(asUHex64(errorFlags));
}
