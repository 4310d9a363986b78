#include <kodb/platform/interop/guid.h>

#include <openssl/rand.h>
#include <sys/random.h>

#include <cerrno>
#include <cstddef>

namespace kodb::platform {

namespace {

// Fills bytes from the system's random source, read straight: the cryptographic library's own generator sets itself
// up on its first use, which costs a process a few milliseconds and megabytes before its first drawing is made.
// False when the source cannot be read.
bool readSystemRandom(std::uint8_t* bytes, std::size_t count)
{
    while (count > 0) {
        const ssize_t read = ::getrandom(bytes, count, 0);
        if (read < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += read;
        count -= static_cast<std::size_t>(read);
    }
    return true;
}

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// The places of the hexadecimal digits of the text form, in the order of the 16 stored bytes' nibbles as they are
// read: data1 to data3 appear as numbers, data4 as bytes, so reading the digits in text order gives the big-endian
// value of each field.
constexpr int kDashes[] = {9, 14, 19, 24};

} // namespace

bool newGuid(Guid& out)
{
    std::array<std::uint8_t, 16> bytes{};
    // Where the system's source is missing, the cryptographic library's generator stands in.
    if (!readSystemRandom(bytes.data(), bytes.size()) && RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        return false;
    Guid guid = guidFromBytes(bytes);
    guid.data3 = static_cast<std::uint16_t>((guid.data3 & 0x0FFF) | 0x4000);
    guid.data4[0] = static_cast<std::uint8_t>((guid.data4[0] & 0x3F) | 0x80);
    out = guid;
    return true;
}

std::u16string guidToText(const Guid& guid)
{
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    std::u16string text = u"{";
    const auto put = [&text](std::uint64_t value, int digits) {
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
            text += kDigits[(value >> shift) & 0xF];
    };
    put(guid.data1, 8);
    text += u'-';
    put(guid.data2, 4);
    text += u'-';
    put(guid.data3, 4);
    text += u'-';
    put(guid.data4[0], 2);
    put(guid.data4[1], 2);
    text += u'-';
    for (int i = 2; i < 8; ++i)
        put(guid.data4[i], 2);
    text += u'}';
    return text;
}

bool guidFromText(std::u16string_view text, Guid& out)
{
    if (text.size() != 38 || text.front() != u'{' || text.back() != u'}')
        return false;
    std::array<std::uint8_t, 16> digits{}; // the 16 bytes in text order
    int byte = 0;
    for (int i = 1; i < 37; ++i) {
        const bool dash = i == kDashes[0] || i == kDashes[1] || i == kDashes[2] || i == kDashes[3];
        if (dash) {
            if (text[i] != u'-')
                return false;
            continue;
        }
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0 || i + 1 == kDashes[0] || i + 1 == kDashes[1] || i + 1 == kDashes[2] ||
            i + 1 == kDashes[3])
            return false;
        digits[byte++] = static_cast<std::uint8_t>(high * 16 + low);
        ++i;
    }
    Guid guid;
    guid.data1 =
        std::uint32_t(digits[0]) << 24 | std::uint32_t(digits[1]) << 16 | std::uint32_t(digits[2]) << 8 | digits[3];
    guid.data2 = static_cast<std::uint16_t>(digits[4] << 8 | digits[5]);
    guid.data3 = static_cast<std::uint16_t>(digits[6] << 8 | digits[7]);
    for (int i = 0; i < 8; ++i)
        guid.data4[i] = digits[8 + i];
    out = guid;
    return true;
}

std::array<std::uint8_t, 16> guidBytes(const Guid& guid)
{
    std::array<std::uint8_t, 16> bytes{};
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(guid.data1 >> (8 * i));
    for (int i = 0; i < 2; ++i) {
        bytes[4 + i] = static_cast<std::uint8_t>(guid.data2 >> (8 * i));
        bytes[6 + i] = static_cast<std::uint8_t>(guid.data3 >> (8 * i));
    }
    for (int i = 0; i < 8; ++i)
        bytes[8 + i] = guid.data4[i];
    return bytes;
}

Guid guidFromBytes(const std::array<std::uint8_t, 16>& bytes)
{
    Guid guid;
    for (int i = 0; i < 4; ++i)
        guid.data1 |= std::uint32_t(bytes[i]) << (8 * i);
    guid.data2 = static_cast<std::uint16_t>(bytes[4] | bytes[5] << 8);
    guid.data3 = static_cast<std::uint16_t>(bytes[6] | bytes[7] << 8);
    for (int i = 0; i < 8; ++i)
        guid.data4[i] = bytes[8 + i];
    return guid;
}

} // namespace kodb::platform
