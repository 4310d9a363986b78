#pragma once

#include <kodb/platform/export.h>

#include <compare>
#include <concepts>
#include <cstdint>

/// The handle of a persistent object: a 64-bit number, unique within its database and never reused there. Drawing
/// files store it; exchange files write it as upper-case hexadecimal text without leading zeros. Zero is the null
/// handle. A handle is a plain value: it owns nothing and is copied freely.
class KODB_API KoDbHandle
{
public:
    constexpr KoDbHandle() noexcept = default;
    /// Any integer; negative values wrap as 64-bit numbers do.
    template <std::integral T>
    constexpr KoDbHandle(T value) noexcept : mValue(static_cast<std::uint64_t>(value))
    {}

    /// Parses hexadecimal text: leading spaces are skipped, then 1 to 16 digits (either case) must follow and end
    /// the text. Anything else, a trailing space included, and a null text give the null handle.
    explicit KoDbHandle(const char16_t* text) noexcept { *this = text; }
    KoDbHandle& operator=(const char16_t* text) noexcept;

    constexpr std::uint64_t value() const noexcept { return mValue; }
    constexpr std::uint32_t low() const noexcept { return static_cast<std::uint32_t>(mValue); }
    constexpr std::uint32_t high() const noexcept { return static_cast<std::uint32_t>(mValue >> 32); }
    constexpr bool isNull() const noexcept { return mValue == 0; }
    constexpr void setNull() noexcept { mValue = 0; }

    /// The longest text a handle prints as, with its terminator.
    static constexpr int kTextCapacity = 17;

    /// Writes the upper-case hexadecimal text, terminated, into a buffer of at least kTextCapacity characters. The
    /// null handle gives "0".
    void getIntoAsciiBuffer(char16_t* buffer) const noexcept;

    /// Writes the text of getIntoAsciiBuffer to the host's text output.
    void print() const;

    /// Wrapping 64-bit arithmetic.
    KoDbHandle& operator+=(const KoDbHandle& other) noexcept;
    KoDbHandle slowOperatorPlus(const KoDbHandle& other) const noexcept;
    KoDbHandle operator-(const KoDbHandle& other) const noexcept;
    KoDbHandle& operator-=(const KoDbHandle& other) noexcept;
    KoDbHandle& operator++() noexcept
    {
        ++mValue;
        return *this;
    }

    friend constexpr bool operator==(KoDbHandle a, KoDbHandle b) noexcept { return a.mValue == b.mValue; }
    friend constexpr auto operator<=>(KoDbHandle a, KoDbHandle b) noexcept { return a.mValue <=> b.mValue; }

    /// The significant bytes, most significant first, leading zero bytes dropped: at most 8. The null handle gives
    /// length 0. `bytes` must have room for 8.
    void getValueBytes(std::uint8_t& length, std::uint8_t* bytes) const noexcept;

    /// The inverse of getValueBytes: takes `length` bytes (at most 8; more leave the handle null), the first being
    /// the most significant.
    void setValueBytes(std::uint8_t length, const std::uint8_t* bytes) noexcept;

    /// The older 8-byte layout: the same value, most significant byte first.
    void copyFromOldType(const std::uint8_t* bytes8) noexcept;
    void copyToOldType(std::uint8_t* bytes8) const noexcept;

private:
    std::uint64_t mValue = 0;
};
