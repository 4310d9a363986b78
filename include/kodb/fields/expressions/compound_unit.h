#pragma once

#include <kodb/platform/export.h>

#include <cstdint>

/// The unit of an expression value: the product of seven base units, each raised to a real exponent. A length is
/// distance to the power 1, an area to the power 2, a volume to the power 3; a plain number has every exponent 0.
/// It owns nothing and is copied freely. No operation fails.
class KODB_API KoDbExpressionCompoundUnit
{
public:
    /// Index 0 is distance; the library sets no other, but callers may, and they are combined alike.
    enum BaseUnit : std::int32_t {
        kDistance = 0,
        kBaseUnit1,
        kBaseUnit2,
        kBaseUnit3,
        kBaseUnit4,
        kBaseUnit5,
        kBaseUnit6,
        kBaseUnitCount
    };

    /// How the expression wrote its lengths; it records the notation and converts nothing.
    enum DistanceBaseUnitType : std::int32_t {
        kInches = 0,
        kFeet = 1,
    };

    /// Unitless, in feet.
    KoDbExpressionCompoundUnit() = default;
    /// Distance to the power `distanceExponent`, in feet: 1, 2 and 3 give length, area and volume.
    explicit KoDbExpressionCompoundUnit(double distanceExponent);

    /// The exponent of a base unit; an index outside 0 to 6 reads 0.
    double getExponent(BaseUnit unit) const;
    /// Sets the exponent of a base unit; an index outside 0 to 6 changes nothing.
    void setExponent(BaseUnit unit, double exponent);
    DistanceBaseUnitType getDistanceBaseUnitType() const { return mType; }
    void setDistanceBaseUnitType(DistanceBaseUnitType type) { mType = type; }

    /// Every exponent within 1e-10 of the other's; the distance base unit type is not compared.
    bool isEqualTo(const KoDbExpressionCompoundUnit& other) const;
    /// Equal to the unitless constant.
    bool isUnitless() const;

    /// Exponents added, subtracted, or multiplied by `k`; the result is in feet whatever the operands were.
    static KoDbExpressionCompoundUnit multiply(const KoDbExpressionCompoundUnit& a,
                                               const KoDbExpressionCompoundUnit& b);
    static KoDbExpressionCompoundUnit divide(const KoDbExpressionCompoundUnit& a, const KoDbExpressionCompoundUnit& b);
    static KoDbExpressionCompoundUnit power(const KoDbExpressionCompoundUnit& a, double k);
    static KoDbExpressionCompoundUnit sqr(const KoDbExpressionCompoundUnit& a) { return power(a, 2.0); }
    static KoDbExpressionCompoundUnit sqrt(const KoDbExpressionCompoundUnit& a) { return power(a, 0.5); }
    /// The unit that a sum of values of units `a` and `b` has: `a` when they are equal or `b` is unitless, `b`
    /// when `a` is unitless, else unitless. An operand is returned whole, its type included.
    static KoDbExpressionCompoundUnit commonUnit(const KoDbExpressionCompoundUnit& a,
                                                 const KoDbExpressionCompoundUnit& b);

    static const KoDbExpressionCompoundUnit kUnitless;
    static const KoDbExpressionCompoundUnit kLength;
    static const KoDbExpressionCompoundUnit kArea;
    static const KoDbExpressionCompoundUnit kVolume;

private:
    double mExponents[kBaseUnitCount] = {};
    DistanceBaseUnitType mType = kFeet;
};
