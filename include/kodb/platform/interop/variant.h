#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kodb::platform {

/// The type codes of automation values. Their numbers reach the host's automation interfaces and stored
/// property sets.
enum class VariantType : std::uint16_t {
    empty = 0,
    null = 1,
    int16 = 2,
    int32 = 3,
    real32 = 4,
    real64 = 5,
    currency = 6,
    date = 7,
    text = 8,
    dispatch = 9,
    error = 10,
    boolean = 11,
    variant = 12,
    unknown = 13,
    decimal = 14,
    int8 = 16,
    uint8 = 17,
    uint16 = 18,
    uint32 = 19,
    int64 = 20,
    uint64 = 21,
    integer = 22,
    unsignedInteger = 23,
};

/// Bits beside the element type: a one-dimensional array of such elements, a reference to a value.
inline constexpr std::uint16_t kVariantArray = 0x2000;
inline constexpr std::uint16_t kVariantByReference = 0x4000;
/// The element type sits in the low 12 bits.
inline constexpr std::uint16_t kVariantTypeMask = 0x0FFF;

/// One automation value as a plain record: the type code and the field that it uses. Integers of every width and
/// booleans (-1 true, 0 false), errors and currency (in ten-thousandths) use integer; reals and dates (days since
/// the end of 1899) use real; text uses text; an array keeps its elements, each a Variant of the element type, and
/// its lower bound. Interface pointers are not carried.
struct Variant
{
    std::uint16_t type = static_cast<std::uint16_t>(VariantType::empty);
    std::int64_t integer = 0;
    double real = 0.0;
    std::u16string text;
    std::int32_t lowerBound = 0;
    std::vector<Variant> elements;

    bool isArray() const { return (type & kVariantArray) != 0; }
    VariantType elementType() const { return static_cast<VariantType>(type & kVariantTypeMask); }

    static Variant ofInt16(std::int16_t value) { return scalar(VariantType::int16, value); }
    static Variant ofInt32(std::int32_t value) { return scalar(VariantType::int32, value); }
    static Variant ofBoolean(bool value) { return scalar(VariantType::boolean, value ? -1 : 0); }
    static Variant ofError(std::uint32_t code) { return scalar(VariantType::error, code); }
    static Variant ofReal(double value)
    {
        Variant v;
        v.type = static_cast<std::uint16_t>(VariantType::real64);
        v.real = value;
        return v;
    }
    static Variant ofText(std::u16string value)
    {
        Variant v;
        v.type = static_cast<std::uint16_t>(VariantType::text);
        v.text = std::move(value);
        return v;
    }
    /// An array of count elements of the type, each empty of value, with lower bound 0.
    static Variant arrayOf(VariantType elementType, std::size_t count)
    {
        Variant v;
        v.type = static_cast<std::uint16_t>(static_cast<std::uint16_t>(elementType) | kVariantArray);
        v.elements.resize(count, scalar(elementType, 0));
        return v;
    }

private:
    static Variant scalar(VariantType type, std::int64_t value)
    {
        Variant v;
        v.type = static_cast<std::uint16_t>(type);
        v.integer = value;
        return v;
    }
};

} // namespace kodb::platform
