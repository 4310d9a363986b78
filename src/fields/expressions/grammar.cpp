/*
 * Parses an expression by recursive descent and works out its value in the same pass. Control runs
 * from sums through products and powers down to signs and atoms; parentheses, call arguments and
 * vector components lead back up to the sum. All levels share one state that holds the current
 * token, the latest result and any error. A parser expects its first token to be current already
 * and leaves the token after its own text current. Errors stay in the state, so it must be tested
 * after each nested call. In parse-only mode the same path runs on placeholders that carry kinds
 * instead of numbers.
 */
#include "fields/expressions/evaluator_imp.h"

#include <kodb/database/resbuf/resbuf.h>
#include <kodb/fields/expressions/expression_value.h>
#include <kodb/foundation/formatting/unit_conversion.h>

#include <cmath>
#include <numbers>

using namespace kodb::expr;

namespace {

// Divisors smaller than this in magnitude count as zero, so 5/1e-11 is an error and not 5e11.
constexpr double kZeroDivisor = 1e-10;
// parseName stops collecting here: a call with 20 arguments passes, and a 21st gives
// kTooManyArguments.
constexpr int kArgumentLimit = 20;
constexpr double kE = 2.718281828459045;

using Unit = KoDbExpressionCompoundUnit;

// Stands for any scalar result in parse-only mode. Only its kind is meaningful; the 0.0 must not
// be tested as a number, which is why applyTerm skips its zero check there.
KoDbImpExpressionValue realPlaceholder()
{
    return realValue(0.0, Unit::kUnitless);
}

KoDbImpExpressionValue pointPlaceholder()
{
    return pointValue(0.0, 0.0, 0.0, Unit::kUnitless);
}

/// The kind of a scalar result: real when the right operand is, else the left operand's.
std::int16_t scalarKind(const KoDbImpExpressionValue& left, const KoDbImpExpressionValue& right)
{
    // Testing the right operand is enough: a real left operand already passes on its own type. So
    // 2+0.5 and 0.5+2 are both real, while 2+3 keeps the integer type of the 2.
    return right.isReal() ? std::int16_t{KoDbEvalVariant::kReal} : left.type;
}

bool isSeparator(std::int32_t kind)
{
    return kind == kComma || kind == kSemicolon;
}

// Adds "<" to the plain separators, since it stands between a distance and an angle in a polar
// literal.
bool isVectorSeparator(std::int32_t kind)
{
    return kind == kComma || kind == kSemicolon || kind == kLess;
}

/// Reads the next token; false (with the error in the state) when that fails.
bool next(KoDbExpressionEvaluatorData* s)
{
    // Both tests are needed: nextToken returns true after reading a number even when that number
    // set an error.
    return nextToken(*s) && !s->hasError();
}

// Wraps a value in the type that argument lists hold. The value is copied, so the caller may
// overwrite its own afterwards, and the status is cleared so that no earlier one travels with the
// argument.
KoDbExpressionValue publicValue(const KoDbImpExpressionValue& value)
{
    KoDbExpressionValue out;
    out.imp().copyValue(value);
    out.imp().status = 0;
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// The binary levels.

void KoDbImpExpressionEvaluator::parseLevel(KoDbExpressionEvaluatorData* s, Level lower,
                                            bool (*isOperator)(std::int32_t), Apply apply)
{
    // The loop shared by the binary levels. It folds operators from the left as they come, so
    // 10-4-3 is (10-4)-3 = 3 and, since powers use it too, 2^3^2 is (2^3)^2 = 64.
    if (!s || s->hasError())
        return;
    (this->*lower)(s);
    if (s->hasError())
        return;
    KoDbImpExpressionValue left;
    // The left operand needs its own copy because parsing the right one overwrites s->result.
    left.copyValue(s->result);
    while (isOperator(s->tokenKind)) {
        // Kept now, as reading the next token replaces tokenKind.
        const std::int32_t op = s->tokenKind;
        if (!next(s))
            return;
        (this->*lower)(s);
        if (s->hasError())
            return;
        KoDbImpExpressionValue right;
        right.copyValue(s->result);
        (this->*apply)(s, op, left, right);
        if (s->hasError())
            return;
        // Leaving the loop on a bad value leads to the same check below, which turns the value's
        // status into the error.
        if (!mParsingOnly && !checkValue(left))
            break;
    }
    // Placeholders are not checked. Outside parse-only mode this also covers a lone operand that
    // met no operator.
    if (!mParsingOnly && !checkValue(left)) {
        s->setError(left.status);
        return;
    }
    s->result.copyValue(left);
}

void KoDbImpExpressionEvaluator::parseSum(KoDbExpressionEvaluatorData* s)
{
    if (!s || s->hasError())
        return;
    // Parentheses, arguments and vector components all recurse through this method, so counting
    // here bounds the depth of the whole parser.
    if (s->nesting >= KoDbExpressionEvaluatorData::kMaxNesting) {
        s->setError(kSyntax);
        return;
    }
    ++s->nesting;
    parseLevel(
        s, &KoDbImpExpressionEvaluator::parseTerm, [](std::int32_t kind) { return kind == kPlus || kind == kMinus; },
        &KoDbImpExpressionEvaluator::applySum);
    // Reached after an error as well, because parseLevel returns normally then; the count stays
    // balanced.
    --s->nesting;
}

// The four operators have equal rank and run from left to right: 12/2*3 is 18 and 8%5*2 is 6.
void KoDbImpExpressionEvaluator::parseTerm(KoDbExpressionEvaluatorData* s)
{
    parseLevel(
        s, &KoDbImpExpressionEvaluator::parsePower,
        [](std::int32_t kind) { return kind == kTimes || kind == kDivide || kind == kModulo || kind == kCross; },
        &KoDbImpExpressionEvaluator::applyTerm);
}

// Signs belong to the operand below this level, so they bind tighter than the power: -2^2 is
// (-2)^2 = 4, and 2^-1 needs no parentheses.
void KoDbImpExpressionEvaluator::parsePower(KoDbExpressionEvaluatorData* s)
{
    parseLevel(
        s, &KoDbImpExpressionEvaluator::parsePrimary, [](std::int32_t kind) { return kind == kPower; },
        &KoDbImpExpressionEvaluator::applyPower);
}

// Adds or subtracts two points or two scalars and leaves the outcome in left, which parseLevel
// uses as the left operand of the next operator.
void KoDbImpExpressionEvaluator::applySum(KoDbExpressionEvaluatorData* s, std::int32_t op, KoDbImpExpressionValue& left,
                                          const KoDbImpExpressionValue& right)
{
    // Taken from both operands before left changes, and stored only at the end. The parse-only
    // exits leave the placeholder unitless.
    const Unit unit = Unit::commonUnit(left.unit, right.unit);
    if (!left.isNumeric() || !right.isNumeric()) {
        s->setError(kInputKinds);
        return;
    }
    const double sign = op == kPlus ? 1.0 : -1.0;
    if (left.isPoint() && right.isPoint()) {
        if (mParsingOnly) {
            left = pointPlaceholder();
            return;
        }
        // Points combine coordinate by coordinate: [1,2,3]-[1,1,1] is [0,1,2].
        for (int i = 0; i < 3; ++i)
            left.d[i] += sign * right.d[i];
    } else if (left.isScalar() && right.isScalar()) {
        if (mParsingOnly) {
            // Integers give a real placeholder too; this mode tells scalars from points, not
            // integers from reals.
            left = realPlaceholder();
            return;
        }
        left.type = scalarKind(left, right);
        left.d[0] = op == kPlus ? left.d[0] + right.d[0] : left.d[0] - right.d[0];
    } else {
        // One operand is a point and the other a scalar, as in [1,2,3]+1, which has no meaning
        // here.
        s->setError(kSumOperands);
        return;
    }
    left.unit = unit;
}

// Builds the result apart in out and assigns it to left last, so left keeps its old value on every
// error exit.
void KoDbImpExpressionEvaluator::applyTerm(KoDbExpressionEvaluatorData* s, std::int32_t op,
                                           KoDbImpExpressionValue& left, const KoDbImpExpressionValue& right)
{
    if (!left.isNumeric() || !right.isNumeric()) {
        s->setError(kInputKinds);
        return;
    }
    // Records the kind of the result, which is all that parse-only mode keeps at the end.
    bool pointResult = false;
    KoDbImpExpressionValue out;
    switch (op) {
    case kTimes:
        // Two points give their dot product: [1,2,3]*[4,5,6] is 4+10+18 = 32.
        if (left.isPoint() && right.isPoint()) {
            out =
                realValue((left.d[1] * right.d[1] + left.d[0] * right.d[0]) + left.d[2] * right.d[2], Unit::kUnitless);
        } else if (left.isPoint() || right.isPoint()) {
            // Either order scales the point: 2*[1,2,3] and [1,2,3]*2 both give [2,4,6].
            const KoDbImpExpressionValue& point = left.isPoint() ? left : right;
            const double k = left.isPoint() ? right.d[0] : left.d[0];
            out = pointValue(point.d[0] * k, point.d[1] * k, point.d[2] * k, Unit::kUnitless);
            pointResult = true;
        } else {
            out.type = scalarKind(left, right);
            out.d[0] = left.d[0] * right.d[0];
        }
        // Replaces the unitless unit set above; all three forms of product combine their units
        // alike.
        out.unit = Unit::multiply(left.unit, right.unit);
        break;
    case kDivide:
    case kModulo: {
        const bool modulo = op == kModulo;
        // Skipped while only parsing, where a divisor such as (1+1) is a placeholder of 0 and
        // 4/(1+1) would be refused. The test comes before the one for a point, so it decides which
        // error is reported when both apply.
        if (!mParsingOnly && std::fabs(right.d[0]) < kZeroDivisor) {
            s->setError(modulo ? kModByZero : kDivisionByZero);
            return;
        }
        if (right.isPoint()) {
            s->setError(modulo ? kModOperands : kDivideOperands);
            return;
        }
        // std::fmod keeps the sign of the left operand, so -7%3 is -1. Both operators share the
        // rest of the branch.
        auto apply = [&](double a) { return modulo ? std::fmod(a, right.d[0]) : a / right.d[0]; };
        if (left.isPoint()) {
            out = pointValue(apply(left.d[0]), apply(left.d[1]), apply(left.d[2]), Unit::kUnitless);
            pointResult = true;
        } else {
            // Quotients and remainders are real even for integers: 7/2 is 3.5 and not 3.
            out = realValue(apply(left.d[0]), Unit::kUnitless);
        }
        out.unit = Unit::divide(left.unit, right.unit);
        break;
    }
    default: // the cross product
        // Unlike the other operators this one accepts points only: [1,0,0]&[0,1,0] is [0,0,1].
        if (!left.isPoint() || !right.isPoint()) {
            s->setError(kCrossOperands);
            return;
        }
        out =
            pointValue(left.d[1] * right.d[2] - left.d[2] * right.d[1], left.d[2] * right.d[0] - left.d[0] * right.d[2],
                       left.d[0] * right.d[1] - left.d[1] * right.d[0], Unit::multiply(left.unit, right.unit));
        pointResult = true;
        break;
    }
    // Numbers worked out from placeholders mean nothing, so just the kind survives.
    if (mParsingOnly)
        out = pointResult ? pointPlaceholder() : realPlaceholder();
    left = out;
}

void KoDbImpExpressionEvaluator::applyPower(KoDbExpressionEvaluatorData* s, std::int32_t /*op*/,
                                            KoDbImpExpressionValue& left, const KoDbImpExpressionValue& right)
{
    // Asked before the scalar test, which a point would fail too, so that points get their own
    // message.
    if (left.isPoint() || right.isPoint()) {
        s->setError(kPowerOperands);
        return;
    }
    if (!left.isScalar() || !right.isScalar()) {
        s->setError(kInputKinds);
        return;
    }
    if (mParsingOnly) {
        left = realPlaceholder();
        return;
    }
    const double base = left.d[0];
    const double exponent = right.d[0];
    // A power is real even for integer operands. Kind and unit are set before the early exits
    // below, so those cases carry them too.
    left.type = KoDbEvalVariant::kReal;
    left.unit = Unit::power(left.unit, exponent);
    // Comes before the test for a zero exponent, so 0^0 gives 0 here and not 1.
    if (base == 0.0) {
        // Zero to a negative power is a division by zero; to any other power it stays zero.
        if (exponent < 0.0)
            s->setError(kDivisionByZero);
        return;
    }
    if (exponent == 0.0) {
        left.d[0] = 1.0;
        return;
    }
    // A negative base needs a whole exponent within the 32-bit range: (-2)^3 is -8, while (-2)^0.5
    // and (-1)^3000000000 are refused. For other bases the flag has no effect.
    const bool whole = exponent == std::trunc(exponent) && exponent >= -2147483648.0 && exponent <= 2147483647.0;
    if (base < 0.0 && !whole) {
        s->setError(kNegativeBase);
        return;
    }
    // The result is not examined here; parseLevel runs checkValue on it after this call.
    left.d[0] = std::pow(base, exponent);
}

// ---------------------------------------------------------------------------------------------------------------
// Sign and atom.

void KoDbImpExpressionEvaluator::parsePrimary(KoDbExpressionEvaluatorData* s)
{
    if (!s || s->hasError())
        return;
    bool negate = false;
    // At most one sign is taken, so 2--3 is 2-(-3) = 5, while --3 fails because the second sign is
    // no atom.
    if (s->tokenKind == kMinus || s->tokenKind == kPlus) {
        negate = s->tokenKind == kMinus;
        if (!next(s))
            return;
    }
    // Kept apart from s->result, which nested parses inside the atom overwrite.
    KoDbImpExpressionValue value;
    if (!parseAtom(s, value) || !applySign(s, value, negate))
        return;
    s->result.copyValue(value);
}

// Turns the current token, or the construct that it opens, into a value and moves past it. On
// false the state holds the error.
bool KoDbImpExpressionEvaluator::parseAtom(KoDbExpressionEvaluatorData* s, KoDbImpExpressionValue& value)
{
    KoDbImpExpressionEvaluator* shared = s->evaluator;
    switch (s->tokenKind) {
    case kRealNumber:
        // Value and unit must be taken before the next token is read, since that resets the unit
        // and may replace the value.
        value = realValue(s->tokenValue, s->tokenUnit);
        if (!next(s))
            return false;
        break;
    case kIntegerNumber:
        value = integerValue(s->tokenValue, Unit::kUnitless);
        if (!next(s))
            return false;
        break;
    case kPi:
    case kConstantE:
        value = realValue(s->tokenKind == kPi ? std::numbers::pi : kE, Unit::kUnitless);
        if (!next(s))
            return false;
        break;
    case kNorth:
    case kEast:
    case kSouth:
    case kWest: {
        // Directions count counterclockwise from east, so north is a quarter turn. The result goes
        // through fromRadians with the same -1 that the vector code passes to toRadians; the two
        // have to match for [1<N] to point north.
        const double radians = s->tokenKind == kNorth   ? std::numbers::pi / 2.0
                               : s->tokenKind == kEast  ? 0.0
                               : s->tokenKind == kSouth ? 3.0 * std::numbers::pi / 2.0
                                                        : std::numbers::pi;
        value = realValue(shared->fromRadians(radians, -1), Unit::kUnitless);
        if (!next(s))
            return false;
        break;
    }
    case kName:
        // This parser and those for GETVAR, CVUNIT and vectors step past their own last token.
        // Another next here would swallow the operator that follows.
        parseName(s, value);
        if (s->hasError())
            return false;
        break;
    case kGetvar:
        parseGetvar(s, value);
        if (s->hasError())
            return false;
        break;
    case kCvunit:
        parseCvunit(s, value);
        if (s->hasError())
            return false;
        break;
    case kAt: {
        KoString message;
        // Outside a vector literal "@" is the last point itself. It is looked up in parse-only
        // mode too, and its unit is replaced by the drawing's length unit.
        if (getSymbolValue(u"LASTPOINT", value, message) != Tarn::eOk) {
            s->setError(kSymbolEvaluation, {message.kwszPtr()});
            return false;
        }
        value.unit = drawingLengthUnit();
        if (!next(s))
            return false;
        break;
    }
    case kOpenParen:
        if (!next(s))
            return false;
        // Starts again at the lowest rank; the nested result comes back in s->result and must be
        // followed by the closing parenthesis.
        parseSum(s);
        if (s->hasError())
            return false;
        if (s->tokenKind != kCloseParen) {
            s->setError(kRightParenthesis);
            return false;
        }
        value.copyValue(s->result);
        if (!next(s))
            return false;
        break;
    case kOpenBracket:
        parseVector(s);
        if (s->hasError())
            return false;
        value.copyValue(s->result);
        break;
    // Told apart from other misplaced tokens: "2+" ends too early, while "2+)" is a syntax error.
    case kEnd: s->setError(kUnexpectedEnd); return false;
    default: s->setError(kSyntax); return false;
    }
    return true;
}

// Checks an atom's value, with or without a sign, before an operator can use it, then negates it
// in place if asked.
bool KoDbImpExpressionEvaluator::applySign(KoDbExpressionEvaluatorData* s, KoDbImpExpressionValue& value, bool negate)
{
    if (mParsingOnly)
        return true;
    if (!checkValue(value)) {
        s->setError(value.status);
        return false;
    }
    // Values that are neither points nor scalars pass when there is no minus; the operators reject
    // them later if they are combined.
    if (!negate)
        return true;
    if (value.isPoint()) {
        for (double& d : value.d)
            d = -d;
    } else if (value.isScalar()) {
        value.d[0] = -value.d[0];
    } else {
        s->setError(kInputKinds);
        return false;
    }
    return true;
}

void KoDbImpExpressionEvaluator::parseName(KoDbExpressionEvaluatorData* s, KoDbImpExpressionValue& value)
{
    // An index and not a reference, because names inside the arguments append to the same two
    // vectors, which must stay equally long. A count of -1 means a name without parentheses; f()
    // stores 0.
    const int index = static_cast<int>(s->symbolSpans.size());
    s->symbolSpans.push_back(s->nameSpan);
    s->argumentCounts.push_back(-1);
    // The token after the name has to be read to look for a parenthesis, which overwrites these
    // fields.
    const std::u16string name = s->tokenText;
    const std::int32_t kind = s->tokenKind;
    const Unit unit = s->tokenUnit;
    const double number = s->tokenValue;
    const Span span = s->nameSpan;
    const std::int32_t position = s->position;

    if (!next(s))
        return;
    KoArray<KoDbExpressionValue> arguments;
    if (s->tokenKind != kOpenParen) {
        // No call follows, so the state goes back to just after the name. callSymbol then sees the
        // name as the current token, and the last step of this method reads the following token
        // again.
        s->tokenText = name;
        s->tokenKind = kind;
        s->tokenUnit = unit;
        s->tokenValue = number;
        s->nameSpan = span;
        s->setPosition(position);
    } else {
        if (!next(s))
            return;
        while (!s->hasError()) {
            // A closing parenthesis may come at once or after a separator: f() has no arguments
            // and f(1,) has one.
            if (s->tokenKind == kCloseParen || arguments.length() == kArgumentLimit)
                break;
            parseSum(s);
            if (s->hasError())
                return;
            arguments.append(publicValue(s->result));
            if (isSeparator(s->tokenKind)) {
                if (!next(s))
                    return;
            } else if (s->tokenKind != kCloseParen) {
                // Two values without a separator, as in f(1 2).
                s->setError(kArgumentList, {name});
                return;
            }
        }
        // Another token can stand here only when the limit ended the loop.
        if (s->tokenKind != kCloseParen) {
            s->setError(kTooManyArguments, {name});
            return;
        }
        s->argumentCounts[static_cast<std::size_t>(index)] = arguments.length();
    }

    std::int32_t code = 0;
    KoString message;
    // Names the entry that belongs to this call while callSymbol runs. It is set after the
    // arguments are parsed, since calls nested in them set it and put it back to -1.
    s->currentSpan = index;
    const Tarn::ErrorStatus status = callSymbol(s, name.c_str(), arguments, mParsingOnly, value, code, message);
    s->currentSpan = -1;
    if (status != Tarn::eOk) {
        // The symbol's own code wins; the general one is for a failure that brought none.
        s->setError(code != 0 ? code : kSymbolEvaluation, {message.kwszPtr()});
        return;
    }
    // The step after this moves past the closing parenthesis, or rereads what follows a bare name.
    // Its failure stays in the state, where parseAtom looks.
    value.status = 0;
    (void)next(s);
}

// Reads GETVAR, one plain name in parentheses, and asks the host for that variable.
void KoDbImpExpressionEvaluator::parseGetvar(KoDbExpressionEvaluatorData* s, KoDbImpExpressionValue& value)
{
    static const std::u16string kUsage = u"GETVAR(Tarnkit_system_variable)";
    if (!next(s))
        return;
    if (s->tokenKind != kOpenParen) {
        s->setError(kUse, {kUsage});
        return;
    }
    if (!next(s))
        return;
    // Words that the lexer gives a token of their own, such as PI, are not accepted as a variable
    // name.
    if (s->tokenKind != kName) {
        s->setError(kUse, {kUsage});
        return;
    }
    // Reading on replaces tokenText, and the name is needed both as the argument and in the error.
    const std::u16string name = s->tokenText;
    KoArray<KoDbExpressionValue> arguments;
    arguments.append(KoDbExpressionValue(KoDbEvalVariant(name.c_str())));
    KoDbImpExpressionValue answer;
    std::int32_t code = 0;
    KoString message;
    // The host's function is asked also while only parsing: the variable's kind decides whether the
    // expression is sound.
    if (callSymbol(s, u"KODB_EXPR_GETVAR_FUNC", arguments, false, answer, code, message) != Tarn::eOk) {
        s->setError(kUnknownSystemVariable, {name});
        return;
    }
    // Reduces the answer to a real, a point or an integer without a unit. Any other kind, such as
    // a string, is an error.
    switch (answer.type) {
    case RTREAL:
    case RTANG:
    case RTORINT: value = realValue(answer.d[0], Unit::kUnitless); break;
    case RTPOINT:
    case RT3DPOINT: value = pointValue(answer.d[0], answer.d[1], answer.d[2], Unit::kUnitless); break;
    case RTSHORT:
    case RTLONG: value = integerValue(answer.d[0], Unit::kUnitless); break;
    default: s->setError(kSystemVariableKind); return;
    }
    if (!next(s))
        return;
    if (s->tokenKind != kCloseParen) {
        s->setError(kRightParenthesis);
        return;
    }
    (void)next(s);
}

// Reads a separator and then a unit name of one or two words, and stops at the token after it. Two
// words are joined by a single blank, however many were typed.
bool KoDbImpExpressionEvaluator::readUnitName(KoDbExpressionEvaluatorData* s, std::u16string& name)
{
    if (!isSeparator(s->tokenKind)) {
        s->setError(kUseCvunit);
        return false;
    }
    if (!next(s))
        return false;
    if (s->tokenKind != kName) {
        s->setError(kUseCvunit);
        return false;
    }
    name = s->tokenText;
    if (!next(s))
        return false;
    if (s->tokenKind == kName) {
        name += u" " + s->tokenText;
        if (!next(s))
            return false;
    }
    return true;
}

// Reads CVUNIT(value,from,to), where the value is any sum and so may be a point.
void KoDbImpExpressionEvaluator::parseCvunit(KoDbExpressionEvaluatorData* s, KoDbImpExpressionValue& value)
{
    if (!next(s))
        return;
    if (s->tokenKind != kOpenParen) {
        s->setError(kUseCvunit);
        return;
    }
    if (!next(s))
        return;
    parseSum(s);
    if (s->hasError())
        return;
    value.copyValue(s->result);
    std::u16string from;
    std::u16string to;
    if (!readUnitName(s, from) || !readUnitName(s, to))
        return;
    if (s->tokenKind != kCloseParen) {
        s->setError(kUseCvunit);
        return;
    }
    // While only parsing, the names are checked for their form but not for whether a conversion
    // between them exists.
    if (!mParsingOnly) {
        // A length was read as inches, whatever unit the expression names.
        if (value.unit.isEqualTo(Unit::kLength)) {
            from = u"\"";
            // The converted number is no longer in inches, so it must not keep the length unit.
            value.unit = Unit::kUnitless;
        }
        auto convert = [&](double& d) { return koutCvUnit(d, from.c_str(), to.c_str(), &d) == RTNORM; };
        if (value.isPoint()) {
            for (double& d : value.d) {
                if (!convert(d)) {
                    s->setError(kCvunitFailed);
                    return;
                }
            }
        } else if (value.isScalar()) {
            // A converted integer may have a fraction, so its kind changes first.
            value.type = KoDbEvalVariant::kReal;
            if (!convert(value.d[0])) {
                s->setError(kCvunitFailed);
                return;
            }
        } else {
            s->setError(kInputKinds);
            return;
        }
    }
    (void)next(s);
}

// ---------------------------------------------------------------------------------------------------------------
// Vector literals.

namespace {

/// A vector literal as written: "[x,y,z]", "[r<a,z]" or "[r<a<b]", where "@" makes it relative to the last point
/// and "*" gives it in world coordinates.
struct VectorLiteral
{
    // Set by a leading "@".
    bool relative = false;
    bool world = false;
    // True when the first separator was "<", so the second component is an angle; polar2 says the
    // same of the second separator and the third component.
    bool polar1 = false;
    bool polar2 = false;
    // Omitted components keep their 0: [,5] is x 0 and y 5, and [1,2] lies at z 0.
    double c[3] = {0.0, 0.0, 0.0};
    Unit units[3];
};

/// Reads a literal from after its opening bracket to past its closing one. False on an error, which the state holds.
bool readVectorLiteral(KoDbImpExpressionEvaluator& evaluator, KoDbExpressionEvaluatorData* s, VectorLiteral& v)
{
    if (!next(s))
        return false;
    // "@" has to come before "*". After it, "@" would be read as the start of a component.
    if (s->tokenKind == kAt) {
        v.relative = true;
        if (!next(s))
            return false;
    }
    if (s->tokenKind == kTimes) {
        v.world = true;
        if (!next(s))
            return false;
    }
    // Reads component i, or accepts an empty one without moving when a separator or the closing
    // bracket stands there. "<" is no operator, so parseSum stops in front of it.
    auto component = [&](int i) {
        if (isVectorSeparator(s->tokenKind) || s->tokenKind == kCloseBracket)
            return true;
        evaluator.parseSum(s);
        if (s->hasError())
            return false;
        if (!s->result.isScalar()) {
            s->setError(kVectorComponents);
            return false;
        }
        v.c[i] = s->result.d[0];
        v.units[i] = s->result.unit;
        return true;
    };
    if (!component(0))
        return false;
    if (isVectorSeparator(s->tokenKind)) {
        // Noted before the next token replaces the separator.
        v.polar1 = s->tokenKind == kLess;
        if (!next(s) || !component(1))
            return false;
        if (isVectorSeparator(s->tokenKind)) {
            v.polar2 = s->tokenKind == kLess;
            if (!next(s))
                return false;
            if (s->tokenKind != kCloseBracket && !component(2))
                return false;
        } else if (s->tokenKind != kCloseBracket) {
            s->setError(kVectorComma);
            return false;
        }
    } else if (s->tokenKind != kCloseBracket) {
        s->setError(kVectorComma);
        return false;
    }
    // A fourth component ends up here, as the token after the third must be the closing bracket.
    if (s->tokenKind != kCloseBracket) {
        s->setError(kVectorBracket);
        return false;
    }
    return next(s);
}

/// The unit of a literal: that of its first component; for a Cartesian one, components of other units make it
/// the unit of the first that has one, or unitless where two differ.
Unit vectorUnit(const VectorLiteral& v)
{
    Unit unit = v.units[0];
    // Polar literals keep the unit of the distance, as the angles have none to add. In [1,2',3]
    // the first component has no unit, so the length of the second becomes that of the point.
    if (!v.polar1 && !v.polar2) {
        for (int i = 1; i < 3; ++i) {
            if (!v.units[i].isUnitless() && !v.units[i].isEqualTo(unit))
                unit = unit.isUnitless() ? v.units[i] : Unit::kUnitless;
        }
    }
    return unit;
}

/// What a relative literal is relative to: the last point, in world coordinates where the literal asks. False on
/// an error, which the state holds.
bool vectorBase(KoDbImpExpressionEvaluator& evaluator, KoDbExpressionEvaluatorData* s, const VectorLiteral& v,
                double b[3])
{
    // Leaves b untouched, so the caller has to start it at zero.
    if (!v.relative)
        return true;
    KoString message;
    KoDbImpExpressionValue last;
    if (evaluator.getSymbolValue(u"LASTPOINT", last, message) != Tarn::eOk) {
        s->setError(kSymbolEvaluation, {message.kwszPtr()});
        return false;
    }
    if (v.world) {
        KoArray<KoDbExpressionValue> arguments;
        // The point is copied into the argument, so last can receive the converted one.
        arguments.append(publicValue(last));
        std::int32_t code = 0;
        if (evaluator.callSymbol(s, u"KODB_EXPR_U2W_FUNC", arguments, false, last, code, message) != Tarn::eOk) {
            s->setError(kSymbolEvaluation, {message.kwszPtr()});
            return false;
        }
    }
    b[0] = last.d[0];
    b[1] = last.d[1];
    b[2] = last.d[2];
    return true;
}

/// The point that a literal names: Cartesian, or polar in the plane (from the drawing's angle base and
/// direction) or in space. False on an error, which the state holds.
bool vectorPoint(KoDbImpExpressionEvaluator& evaluator, KoDbExpressionEvaluatorData* s, const VectorLiteral& v,
                 KoDbImpExpressionValue& point)
{
    const Unit unit = vectorUnit(v);
    KoString message;
    double angleBase = 0.0;
    bool clockwise = false;
    // The angle settings are fetched for polar literals alone; a Cartesian one does not depend on
    // them.
    if (v.polar1 || v.polar2) {
        KoDbImpExpressionValue base;
        KoDbImpExpressionValue direction;
        if (evaluator.getSymbolValue(u"ANGBASE", base, message) != Tarn::eOk ||
            evaluator.getSymbolValue(u"ANGDIR", direction, message) != Tarn::eOk) {
            s->setError(kSymbolEvaluation, {message.kwszPtr()});
            return false;
        }
        angleBase = base.d[0];
        clockwise = direction.d[0] != 0.0;
    }
    double b[3] = {0.0, 0.0, 0.0};
    if (!vectorBase(evaluator, s, v, b))
        return false;
    // An angle needs a distance before it, so [x,y<b] is refused.
    if (!v.polar1 && v.polar2) {
        s->setError(kPointSyntax);
        return false;
    }
    const double* c = v.c;
    if (!v.polar1) {
        point = pointValue(b[0] + c[0], b[1] + c[1], b[2] + c[2], unit);
    } else if (v.polar2) {
        // The first angle turns in the plane and the second lifts out of it: [2<0<90] in degrees
        // is (0,0,2) apart from rounding.
        const double a1 = s->evaluator->toRadians(c[1], -1);
        const double a2 = s->evaluator->toRadians(c[2], -1);
        point = pointValue(b[0] + c[0] * std::cos(a1) * std::cos(a2), b[1] + c[0] * std::sin(a1) * std::cos(a2),
                           b[2] + c[0] * std::sin(a2), unit);
    } else {
        const double a = s->evaluator->toRadians(c[1], -1);
        // With a base of 0 in degrees, [2<90] is (0,2) counterclockwise and (0,-2) clockwise.
        const double t = clockwise ? angleBase - a : angleBase + a;
        point = pointValue(b[0] + c[0] * std::cos(t), b[1] + c[0] * std::sin(t), b[2] + c[2], unit);
    }
    // The base was brought to world coordinates as well, so the whole sum is converted back in one
    // step. The literal's unit is then put on the answer.
    if (v.world) {
        KoArray<KoDbExpressionValue> arguments;
        arguments.append(publicValue(point));
        std::int32_t code = 0;
        KoDbImpExpressionValue converted;
        if (evaluator.callSymbol(s, u"KODB_EXPR_W2U_FUNC", arguments, false, converted, code, message) != Tarn::eOk) {
            s->setError(kSymbolEvaluation, {message.kwszPtr()});
            return false;
        }
        converted.unit = unit;
        point = converted;
    }
    return true;
}

} // namespace

void KoDbImpExpressionEvaluator::parseVector(KoDbExpressionEvaluatorData* s)
{
    if (!s || s->hasError())
        return;
    VectorLiteral literal;
    if (!readVectorLiteral(*this, s, literal))
        return;
    // The literal has been read to its end by now, so its syntax was checked; only the point is
    // not worked out.
    if (mParsingOnly) {
        s->result = pointPlaceholder();
        return;
    }
    KoDbImpExpressionValue point;
    if (!vectorPoint(*this, s, literal, point))
        return;
    s->result.copyValue(point);
    if (!checkValue(s->result)) {
        // Moves the failure from the value to the state, so the result keeps no status of its own.
        const std::int32_t code = s->result.status;
        s->result.status = 0;
        s->setError(code);
    }
}
