/*
 * Does dimensional arithmetic on exponents: a unit holds one exponent per base unit, multiplying
 * adds them, dividing subtracts them and raising to a power scales them. Comparison looks at the
 * exponents only. The results of these three operations start from a default-constructed unit and
 * take over neither operand's distance base unit type, so a caller that needs it must set it
 * again.
 */
#include <kodb/fields/expressions/compound_unit.h>

#include <cmath>

const KoDbExpressionCompoundUnit KoDbExpressionCompoundUnit::kUnitless;
const KoDbExpressionCompoundUnit KoDbExpressionCompoundUnit::kLength(1.0);
const KoDbExpressionCompoundUnit KoDbExpressionCompoundUnit::kArea(2.0);
const KoDbExpressionCompoundUnit KoDbExpressionCompoundUnit::kVolume(3.0);

namespace {

constexpr double kExponentTolerance = 1e-10;

bool validIndex(KoDbExpressionCompoundUnit::BaseUnit unit)
{
    return unit >= KoDbExpressionCompoundUnit::kDistance && unit < KoDbExpressionCompoundUnit::kBaseUnitCount;
}

} // namespace

KoDbExpressionCompoundUnit::KoDbExpressionCompoundUnit(double distanceExponent)
{
    mExponents[kDistance] = distanceExponent;
}

double KoDbExpressionCompoundUnit::getExponent(BaseUnit unit) const
{
    return validIndex(unit) ? mExponents[unit] : 0.0;
}

void KoDbExpressionCompoundUnit::setExponent(BaseUnit unit, double exponent)
{
    if (validIndex(unit))
        mExponents[unit] = exponent;
}

// Exponents within 1e-10 count as equal, which absorbs rounding from fractional powers. The
// negated test makes a not-a-number exponent unequal to everything, itself included.
bool KoDbExpressionCompoundUnit::isEqualTo(const KoDbExpressionCompoundUnit& other) const
{
    for (int i = 0; i < kBaseUnitCount; ++i)
        if (!(std::fabs(mExponents[i] - other.mExponents[i]) <= kExponentTolerance))
            return false;
    return true;
}

bool KoDbExpressionCompoundUnit::isUnitless() const
{
    return isEqualTo(kUnitless);
}

KoDbExpressionCompoundUnit KoDbExpressionCompoundUnit::multiply(const KoDbExpressionCompoundUnit& a,
                                                                const KoDbExpressionCompoundUnit& b)
{
    KoDbExpressionCompoundUnit out;
    for (int i = 0; i < kBaseUnitCount; ++i)
        out.mExponents[i] = a.mExponents[i] + b.mExponents[i];
    return out;
}

KoDbExpressionCompoundUnit KoDbExpressionCompoundUnit::divide(const KoDbExpressionCompoundUnit& a,
                                                              const KoDbExpressionCompoundUnit& b)
{
    KoDbExpressionCompoundUnit out;
    for (int i = 0; i < kBaseUnitCount; ++i)
        out.mExponents[i] = a.mExponents[i] - b.mExponents[i];
    return out;
}

// A k of 0.5 turns an area's 2.0 into a length's 1.0, as a square root needs.
KoDbExpressionCompoundUnit KoDbExpressionCompoundUnit::power(const KoDbExpressionCompoundUnit& a, double k)
{
    KoDbExpressionCompoundUnit out;
    for (int i = 0; i < kBaseUnitCount; ++i)
        out.mExponents[i] = a.mExponents[i] * k;
    return out;
}

// A unitless operand adopts the other's unit, so a length with a plain number stays a length. Two
// different units, such as length and area, give unitless rather than an error.
KoDbExpressionCompoundUnit KoDbExpressionCompoundUnit::commonUnit(const KoDbExpressionCompoundUnit& a,
                                                                  const KoDbExpressionCompoundUnit& b)
{
    if (a.isEqualTo(b) || b.isUnitless())
        return a;
    if (a.isUnitless())
        return b;
    return kUnitless;
}
