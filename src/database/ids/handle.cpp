#include <kodb/database/ids/handle.h>

#include "runtime/host/fatal.h"

KoDbHandle& KoDbHandle::operator=(const char16_t* text) noexcept
{
    mValue = 0;
    if (!text)
        return *this;
    while (*text == u' ')
        ++text;
    // One pass: up to sixteen hexadecimal digits, and nothing else, make a handle. The length is judged at the end:
    // the digits beyond the sixteenth only shift out of a value that is then dropped.
    const char16_t* const first = text;
    std::uint64_t value = 0;
    for (char16_t c; (c = *text) != 0; ++text) {
        std::uint32_t digit = static_cast<std::uint32_t>(c) - u'0';
        if (digit > 9) {
            // Setting bit 5 turns an upper-case letter into its lower case; no other character becomes a to f.
            digit = (static_cast<std::uint32_t>(c) | 0x20u) - u'a';
            if (digit > 5)
                return *this;
            digit += 10;
        }
        value = (value << 4) | digit;
    }
    if (text - first <= 16)
        mValue = value;
    return *this;
}

void KoDbHandle::getIntoAsciiBuffer(char16_t* buffer) const noexcept
{
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    int shift = 60;
    while (shift > 0 && ((mValue >> shift) & 0xF) == 0)
        shift -= 4;
    char16_t* out = buffer;
    for (; shift >= 0; shift -= 4)
        *out++ = kDigits[(mValue >> shift) & 0xF];
    *out = 0;
}

void KoDbHandle::print() const
{
    char16_t text[kTextCapacity];
    getIntoAsciiBuffer(text);
    kodb::hostPrint(text);
}

KoDbHandle& KoDbHandle::operator+=(const KoDbHandle& other) noexcept
{
    mValue += other.mValue;
    return *this;
}

KoDbHandle KoDbHandle::slowOperatorPlus(const KoDbHandle& other) const noexcept
{
    return KoDbHandle(mValue + other.mValue);
}

KoDbHandle KoDbHandle::operator-(const KoDbHandle& other) const noexcept
{
    return KoDbHandle(mValue - other.mValue);
}

KoDbHandle& KoDbHandle::operator-=(const KoDbHandle& other) noexcept
{
    mValue -= other.mValue;
    return *this;
}

void KoDbHandle::getValueBytes(std::uint8_t& length, std::uint8_t* bytes) const noexcept
{
    // The significant bytes are looked for among 8 when the upper half is set, else among the low 4.
    int candidates = high() != 0 ? 8 : 4;
    while (candidates > 0 && ((mValue >> ((candidates - 1) * 8)) & 0xFF) == 0)
        --candidates;
    length = static_cast<std::uint8_t>(candidates);
    for (int i = 0; i < candidates; ++i)
        bytes[i] = static_cast<std::uint8_t>(mValue >> ((candidates - 1 - i) * 8));
}

void KoDbHandle::setValueBytes(std::uint8_t length, const std::uint8_t* bytes) noexcept
{
    mValue = 0;
    if (length > 8)
        return;
    for (int i = 0; i < length; ++i)
        mValue = (mValue << 8) | bytes[i];
}

void KoDbHandle::copyFromOldType(const std::uint8_t* bytes8) noexcept
{
    setValueBytes(8, bytes8);
}

void KoDbHandle::copyToOldType(std::uint8_t* bytes8) const noexcept
{
    for (int i = 0; i < 8; ++i)
        bytes8[i] = static_cast<std::uint8_t>(mValue >> ((7 - i) * 8));
}
