#pragma once

#include <cstdint>

namespace kodb {

/// The types of dimension as drawings and entity lists number them, in the low bits of a dimension's type flags.
struct DimensionTypes
{
    enum Kind : std::int32_t {
        kRotated = 0,
        kAligned = 1,
        kTwoLineAngular = 2,
        kDiametric = 3,
        kRadial = 4,
        kThreePointAngular = 5,
        kOrdinate = 6,
        kArcLength = 8,
        kJoggedRadial = 9,
    };
};

/// The name of the class of a dimension type; null for a number that names none.
constexpr const char16_t* dimensionClassNameOfType(std::int32_t type)
{
    switch (type) {
    case DimensionTypes::kRotated: return u"KoDbRotatedDimension";
    case DimensionTypes::kAligned: return u"KoDbAlignedDimension";
    case DimensionTypes::kTwoLineAngular: return u"KoDb2LineAngularDimension";
    case DimensionTypes::kDiametric: return u"KoDbDiametricDimension";
    case DimensionTypes::kRadial: return u"KoDbRadialDimension";
    case DimensionTypes::kThreePointAngular: return u"KoDb3PointAngularDimension";
    case DimensionTypes::kOrdinate: return u"KoDbOrdinateDimension";
    case DimensionTypes::kArcLength: return u"KoDbArcDimension";
    case DimensionTypes::kJoggedRadial: return u"KoDbRadialDimensionLarge";
    default: return nullptr;
    }
}

} // namespace kodb
