#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kodb::platform {

/// A globally unique identifier, in the fields by which files and interfaces store it: data1 to data3 in
/// little-endian order, data4 as bytes.
struct Guid
{
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    friend bool operator==(const Guid&, const Guid&) = default;
    bool isNull() const { return *this == Guid{}; }
};

/// A new random identifier (version 4, from the system's cryptographic random source). Gives false, leaving out
/// unchanged, only when no such source can be read.
bool newGuid(Guid& out);

/// The text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in capitals, 38 characters.
std::u16string guidToText(const Guid& guid);

/// Reads the text form, braces and all, with digits of either case. Gives false, leaving out unchanged, for any
/// other text.
bool guidFromText(std::u16string_view text, Guid& out);

/// The 16 bytes as files store them, and back.
std::array<std::uint8_t, 16> guidBytes(const Guid& guid);
Guid guidFromBytes(const std::array<std::uint8_t, 16>& bytes);

} // namespace kodb::platform
