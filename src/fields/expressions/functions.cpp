/*
 * Supplies the named functions that an expression can call, such as SIN or MAX, in two tables that
 * the accessors at the end hand out. A call reads its arguments from the symbol data and answers
 * there with either a result or an error. Apart from RANDOM, which ignores its arguments, the
 * checks run in a fixed order: count, type, the parsing-only exit with a placeholder, then any
 * limit on the value. Angles pass through the shared evaluator's conversions, and each function
 * decides the unit of its result.
 */
#include "fields/expressions/evaluator_imp.h"

#include <kodb/fields/expressions/evaluator_context.h>
#include <kodb/fields/expressions/expression_evaluator.h>
#include <kodb/fields/expressions/symbol_data.h>

#include <cmath>
#include <cstdlib>
#include <numbers>

using namespace kodb::expr;

namespace {

using Unit = KoDbExpressionCompoundUnit;

// Points are not numbers here; ABS, which also takes them, tests for them itself.
bool isNumber(const KoDbExpressionValue& v)
{
    return v.type() == KoDbEvalVariant::kReal || v.type() == KoDbEvalVariant::kInt32;
}

KoDbExpressionValue real(double value, const Unit& unit = Unit::kUnitless)
{
    return KoDbExpressionValue(KoDbEvalVariant(value), unit);
}

KoDbExpressionValue integer(double value, const Unit& unit = Unit::kUnitless)
{
    // The number stays a double under the integer type code, so callers make sure beforehand that
    // it fits 32 bits.
    KoDbExpressionValue out;
    out.imp() = integerValue(value, unit);
    return out;
}

/// The one argument of a function of one number, once arity, type and parsing are dealt with; false when the
/// function has nothing more to do. `placeholder` is the result while only parsing.
bool oneNumber(KoDbExpressionEvaluatorSymbolData& data, const char16_t* name, double& x, Unit& unit,
               const KoDbExpressionValue& placeholder)
{
    // The count has to be tested before the first argument is read.
    if (data.inputParameters().length() != 1) {
        data.setError(kOneArgument, name);
        return false;
    }
    const KoDbExpressionValue& argument = data.inputParameters()[0];
    if (!isNumber(argument)) {
        data.setError(kRealArgument, name);
        return false;
    }
    // Leaving here keeps the callers' range checks from running on values that are not final:
    // LN(0) passes while only parsing and fails when evaluated.
    if (data.isParsingOnly()) {
        data.setResult(placeholder);
        return false;
    }
    // The two outputs are written only on success, so a caller must not use them after false.
    x = argument.real();
    unit = argument.unit();
    return true;
}

// Checks the arguments without handing them out; on true the caller reads both from the data.
// While only parsing, the result is a real 0 even for MAX and MIN, which can return an integer.
bool twoNumbers(KoDbExpressionEvaluatorSymbolData& data, const char16_t* name)
{
    if (data.inputParameters().length() != 2) {
        data.setError(kTwoArguments, name);
        return false;
    }
    for (int i = 0; i < 2; ++i) {
        if (!isNumber(data.inputParameters()[i])) {
            data.setError(kRealArgument, name);
            return false;
        }
    }
    if (data.isParsingOnly()) {
        data.setResult(real(0.0));
        return false;
    }
    return true;
}

KoDbExpressionEvaluator& angles()
{
    return *KoDbExpressionEvaluator::shared();
}

/// A function of one real that gives a unitless real.
template <double (*F)(double)>
void plain(KoDbExpressionEvaluatorSymbolData& data, const char16_t* name)
{
    // The argument's unit is fetched because oneNumber requires a place for it, then dropped.
    double x = 0.0;
    Unit unit;
    if (oneNumber(data, name, x, unit, real(0.0)))
        data.setResult(real(F(x)));
}

void fnSin(KoDbExpressionEvaluatorSymbolData& data)
{
    double x = 0.0;
    Unit unit;
    if (oneNumber(data, u"SIN", x, unit, real(0.0)))
        data.setResult(real(std::sin(angles().toRadians(x))));
}

void fnCos(KoDbExpressionEvaluatorSymbolData& data)
{
    double x = 0.0;
    Unit unit;
    if (oneNumber(data, u"COS", x, unit, real(0.0)))
        data.setResult(real(std::cos(angles().toRadians(x))));
}

void fnTan(KoDbExpressionEvaluatorSymbolData& data)
{
    double x = 0.0;
    Unit unit;
    if (!oneNumber(data, u"TAN", x, unit, real(0.0)))
        return;
    // The pole is where the angle, in radians, is an odd multiple of a right angle, whatever unit it was given in.
    const double radians = angles().toRadians(x);
    // The remainder brings the angle into [0, π), where the only pole is π/2: 270 degrees is 4.712
    // radians, which leaves 1.571 and is refused. The tolerance is needed because π/2 has no exact
    // double, so std::tan would return a huge finite number there instead of failing.
    if (std::fabs(std::fmod(std::fabs(radians), std::numbers::pi) - std::numbers::pi / 2.0) < 1e-10) {
        data.setError(kTanPole, KoString());
        return;
    }
    data.setResult(real(std::tan(radians)));
}

// Serves ASIN and ACOS alike, since both are defined from -1 to 1 and both return an angle.
void inverseSine(KoDbExpressionEvaluatorSymbolData& data, const char16_t* name, double (*f)(double))
{
    double x = 0.0;
    Unit unit;
    if (!oneNumber(data, name, x, unit, real(0.0)))
        return;
    if (std::fabs(x) > 1.1) {
        data.setError(kAsinRange, name);
        return;
    }
    // Arguments a little outside the domain are pulled to its edge, as the library functions would
    // give NaN for them: ASIN(1.05) is taken as ASIN(1), while 1.2 has already been refused above.
    x = x < -1.0 ? -1.0 : x > 1.0 ? 1.0 : x;
    data.setResult(real(angles().fromRadians(f(x))));
}

void fnAsin(KoDbExpressionEvaluatorSymbolData& data)
{
    inverseSine(data, u"ASIN", [](double x) { return std::asin(x); });
}

void fnAcos(KoDbExpressionEvaluatorSymbolData& data)
{
    inverseSine(data, u"ACOS", [](double x) { return std::acos(x); });
}

void fnAtan(KoDbExpressionEvaluatorSymbolData& data)
{
    double x = 0.0;
    Unit unit;
    if (oneNumber(data, u"ATAN", x, unit, real(0.0)))
        data.setResult(real(angles().fromRadians(std::atan(x))));
}

void fnSqrt(KoDbExpressionEvaluatorSymbolData& data)
{
    double x = 0.0;
    Unit unit;
    if (!oneNumber(data, u"SQRT", x, unit, real(0.0)))
        return;
    // A tiny negative such as -1e-12, as rounding can leave behind, passes this test and counts as
    // 0 below.
    if (x < -1e-10) {
        data.setError(kSqrtNegative, KoString());
        return;
    }
    // The unit is reduced together with the number, so the two stay consistent.
    data.setResult(real(x < 0.0 ? 0.0 : std::sqrt(x), Unit::sqrt(unit)));
}

double exponential(double x)
{
    return std::exp(x);
}

void fnExp(KoDbExpressionEvaluatorSymbolData& data)
{
    plain<exponential>(data, u"EXP");
}

void logarithm(KoDbExpressionEvaluatorSymbolData& data, const char16_t* name, double (*f)(double))
{
    double x = 0.0;
    Unit unit;
    if (!oneNumber(data, name, x, unit, real(0.0)))
        return;
    // Zero is refused along with the negatives, because its logarithm is minus infinity.
    if (x <= 0.0) {
        data.setError(kPositiveArgument, name);
        return;
    }
    data.setResult(real(f(x)));
}

void fnLn(KoDbExpressionEvaluatorSymbolData& data)
{
    logarithm(data, u"LN", [](double x) { return std::log(x); });
}

void fnLog(KoDbExpressionEvaluatorSymbolData& data)
{
    logarithm(data, u"LOG", [](double x) { return std::log10(x); });
}

// Both limits are included. A NaN fails both comparisons, so it is reported as out of range and
// never stored as an integer.
bool fitsInteger(double r)
{
    return r >= -2147483648.0 && r <= 2147483647.0;
}

void fnRound(KoDbExpressionEvaluatorSymbolData& data)
{
    double x = 0.0;
    Unit unit;
    if (!oneNumber(data, u"ROUND", x, unit, integer(0.0)))
        return;
    // Halves go up, towards positive infinity: 2.5 gives 3 and -2.5 gives -2, where std::round
    // would give -3.
    const double r = std::floor(x + 0.5);
    if (!fitsInteger(r)) {
        data.setError(kRoundRange, KoString());
        return;
    }
    // The result is unitless, unlike that of FLOOR and CEIL.
    data.setResult(integer(r));
}

// FLOOR and CEIL give 32-bit integers; a value outside that range is the range error that ROUND reports.
void wholeNumber(KoDbExpressionEvaluatorSymbolData& data, const char16_t* name, double (*f)(double))
{
    double x = 0.0;
    Unit unit;
    if (!oneNumber(data, name, x, unit, integer(0.0)))
        return;
    // The range is tested on the result, not on the argument, so FLOOR(2147483647.5) still fits
    // while CEIL of the same number does not.
    const double r = f(x);
    if (!fitsInteger(r)) {
        data.setError(kRoundRange, KoString());
        return;
    }
    data.setResult(integer(r, unit));
}

void fnFloor(KoDbExpressionEvaluatorSymbolData& data)
{
    wholeNumber(data, u"FLOOR", [](double x) { return std::floor(x); });
}

void fnCeil(KoDbExpressionEvaluatorSymbolData& data)
{
    wholeNumber(data, u"CEIL", [](double x) { return std::ceil(x); });
}

double signOf(double x)
{
    return x < 0.0 ? -1.0 : x > 0.0 ? 1.0 : 0.0;
}

void fnSign(KoDbExpressionEvaluatorSymbolData& data)
{
    double x = 0.0;
    Unit unit;
    if (oneNumber(data, u"SIGN", x, unit, integer(0.0)))
        data.setResult(integer(signOf(x)));
}

// Does its own checks instead of calling oneNumber, because a point is accepted too and gives its
// length.
void fnAbs(KoDbExpressionEvaluatorSymbolData& data)
{
    if (data.inputParameters().length() != 1) {
        data.setError(kOneArgument, u"ABS");
        return;
    }
    const KoDbExpressionValue& argument = data.inputParameters()[0];
    const bool point = argument.type() == KoDbEvalVariant::kPoint3d;
    if (!isNumber(argument) && !point) {
        data.setError(kAbsArgument, u"ABS");
        return;
    }
    if (data.isParsingOnly()) {
        data.setResult(argument.type() == KoDbEvalVariant::kInt32 ? integer(0.0) : real(0.0));
        return;
    }
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    argument.getCoordinates(x, y, z);
    // The point (3, 4, 0) gives 5 and the number -3 gives 3. The result is a real even for an
    // integer argument, and it keeps the argument's unit.
    data.setResult(real(point ? std::sqrt(x * x + y * y + z * z) : std::fabs(x), argument.unit()));
}

double hyperbolicSine(double x)
{
    return std::sinh(x);
}

double hyperbolicCosine(double x)
{
    return std::cosh(x);
}

double hyperbolicTangent(double x)
{
    return std::tanh(x);
}

double areaSine(double x)
{
    // The logarithm is taken for the absolute value and the sign put back afterwards. With x
    // itself, the sum would cancel for large negatives: at -1e8 the root rounds to 1e8, leaving
    // the logarithm of 0.
    return signOf(x) * std::log(std::sqrt(x * x + 1.0) + std::fabs(x));
}

void fnSinh(KoDbExpressionEvaluatorSymbolData& data)
{
    plain<hyperbolicSine>(data, u"SINH");
}

void fnCosh(KoDbExpressionEvaluatorSymbolData& data)
{
    plain<hyperbolicCosine>(data, u"COSH");
}

void fnTanh(KoDbExpressionEvaluatorSymbolData& data)
{
    plain<hyperbolicTangent>(data, u"TANH");
}

void fnAsinh(KoDbExpressionEvaluatorSymbolData& data)
{
    plain<areaSine>(data, u"ASINH");
}

void fnAcosh(KoDbExpressionEvaluatorSymbolData& data)
{
    double x = 0.0;
    Unit unit;
    if (!oneNumber(data, u"ACOSH", x, unit, real(0.0)))
        return;
    // Below 1 the function has no real value; at 1 the formula gives log(0 + 1), which is 0.
    if (x < 1.0) {
        data.setError(kAcoshRange, KoString());
        return;
    }
    data.setResult(real(std::log(std::sqrt(x * x - 1.0) + x)));
}

void fnAtanh(KoDbExpressionEvaluatorSymbolData& data)
{
    double x = 0.0;
    Unit unit;
    if (!oneNumber(data, u"ATANH", x, unit, real(0.0)))
        return;
    // The ends are excluded as well, since the quotient below would be 0 at -1 and divide by zero
    // at 1. An argument of 0.5 gives half the logarithm of 3, about 0.549.
    if (std::fabs(x) >= 1.0) {
        data.setError(kAtanhRange, KoString());
        return;
    }
    data.setResult(real(0.5 * std::log((x + 1.0) / (1.0 - x))));
}

void fnPow(KoDbExpressionEvaluatorSymbolData& data)
{
    if (!twoNumbers(data, u"POW"))
        return;
    const KoDbExpressionValue& x = data.inputParameters()[0];
    const KoDbExpressionValue& y = data.inputParameters()[1];
    // The exponent acts on both the number and the unit of the base; the exponent's own unit plays
    // no part.
    data.setResult(real(std::pow(x.real(), y.real()), Unit::power(x.unit(), y.real())));
}

void extreme(KoDbExpressionEvaluatorSymbolData& data, const char16_t* name, bool larger)
{
    if (!twoNumbers(data, name))
        return;
    const KoDbExpressionValue& x = data.inputParameters()[0];
    const KoDbExpressionValue& y = data.inputParameters()[1];
    // The comparison is strict, so on a tie the first argument wins, and with it its type: MAX(2,
    // 2.0) gives the integer 2.
    const bool second = larger ? y.real() > x.real() : y.real() < x.real();
    KoDbExpressionValue chosen = second ? y : x;
    // The numbers are compared as they stand, without converting units; when the units differ, the
    // result carries neither.
    if (!x.unit().isEqualTo(y.unit()))
        chosen.setUnit(Unit::kUnitless);
    data.setResult(chosen);
}

void fnMax(KoDbExpressionEvaluatorSymbolData& data)
{
    extreme(data, u"MAX", true);
}

void fnMin(KoDbExpressionEvaluatorSymbolData& data)
{
    extreme(data, u"MIN", false);
}

void fnRandom(KoDbExpressionEvaluatorSymbolData& data)
{
    // Parsing does not call std::rand, so checking an expression leaves the random sequence where
    // it was.
    data.setResult(integer(data.isParsingOnly() ? 0.0 : static_cast<double>(std::rand())));
}

// No entry marks the end of the table, so a reader needs the count that the accessor gives.
const KoDbExpressionFunctionEntry kDefaultFunctions[] = {
    {u"SIN", fnSin}, {u"COS", fnCos},     {u"ASIN", fnAsin}, {u"ACOS", fnAcos}, {u"ATAN", fnAtan}, {u"SQRT", fnSqrt},
    {u"EXP", fnExp}, {u"ROUND", fnRound}, {u"ABS", fnAbs},   {u"LN", fnLn},     {u"LOG", fnLog},
};

// None of these names occurs in the table above.
const KoDbExpressionFunctionEntry kDependencyFunctions[] = {
    {u"TAN", fnTan},     {u"COSH", fnCosh},   {u"SINH", fnSinh}, {u"TANH", fnTanh},     {u"ACOSH", fnAcosh},
    {u"ASINH", fnAsinh}, {u"ATANH", fnAtanh}, {u"SIGN", fnSign}, {u"FLOOR", fnFloor},   {u"CEIL", fnCeil},
    {u"MAX", fnMax},     {u"MIN", fnMin},     {u"POW", fnPow},   {u"RANDOM", fnRandom},
};

} // namespace

const KoDbExpressionFunctionEntry* kodbDefaultExpressionFunctions(int& count)
{
    // The count follows the array, so a new function needs only its entry in the table. The
    // returned pointer refers to static storage and must not be freed.
    count = static_cast<int>(std::size(kDefaultFunctions));
    return kDefaultFunctions;
}

const KoDbExpressionFunctionEntry* kodbDependencyExpressionFunctions(int& count)
{
    count = static_cast<int>(std::size(kDependencyFunctions));
    return kDependencyFunctions;
}
