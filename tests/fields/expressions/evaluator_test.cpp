/*
 * Evaluates expression texts and compares the value, type, length exponent or error code with
 * tables of cases. The fixture pushes one host context on two evaluators: the shared one, which
 * supplies the angle units, and its own, which reads the texts. A test steers both by setting the
 * host's fields before it evaluates. Values and messages come through the evaluate call, while
 * error codes are read from the evaluator's internal state. Contexts and host services that
 * outlast a test are put back at its end, because later tests use the same shared objects.
 */
#include "fields/expressions/evaluator_imp.h"

#include <kodb/database/resbuf/eval_variant.h>
#include <kodb/fields/expressions/evaluator_context.h>
#include <kodb/fields/expressions/expression_evaluator.h>
#include <kodb/fields/expressions/expression_value.h>
#include <kodb/fields/expressions/symbol_data.h>
#include <kodb/foundation/formatting/unit_conversion.h>
#include <kodb/runtime/host/host_services.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

using Unit = KoDbExpressionCompoundUnit;

// Gives the first argument back unchanged, so a test sees what the evaluator passed. Without
// arguments the result is their number, the integer 0, which tells f() apart from f(1).
void firstArgument(KoDbExpressionEvaluatorSymbolData& data)
{
    if (data.inputParameters().isEmpty())
        data.setResult(KoDbExpressionValue(KoDbEvalVariant(std::int32_t{data.inputParameters().length()})));
    else
        data.setResult(data.inputParameters()[0]);
}

// Gives a text where expressions expect a number or a point, to reach the errors for unusable
// results.
void text(KoDbExpressionEvaluatorSymbolData& data)
{
    data.setResult(KoDbExpressionValue(KoDbEvalVariant(u"a")));
}

/// A context such as a host would push: definitions, system variables that a test sets, the operators that only
/// a context enables, and the functions of the dependency context.
class HostContext : public KoDbExpressionBasicEvaluatorContext
{
public:
    HostContext()
    {
        int count = 0;
        const KoDbExpressionFunctionEntry* functions = kodbDependencyExpressionFunctions(count);
        KoString message;
        // A constructor cannot use ASSERT_EQ, which returns from the function on failure, so the
        // failures are recorded with EXPECT_EQ and the loop goes on.
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(addFunction(functions[i].name, functions[i].function, message), Tarn::eOk);
        EXPECT_EQ(addFunction(u"f", firstArgument, message), Tarn::eOk);
        EXPECT_EQ(addFunction(u"TEXT", text, message), Tarn::eOk);
    }

    // Answers just the variables that the test has switched on. False means that this context does
    // not know the name, which leaves room for the default context's answer.
    bool getSystemVariable(KoDbExpressionEvaluatorSymbolData& data) override
    {
        // The comparison is exact, so the name has to arrive in upper case.
        const std::u16string name = data.symbolName().kwszPtr();
        if (name == u"AUNITS" && aunits >= 0) {
            data.setResult(KoDbExpressionValue(KoDbEvalVariant(std::int32_t{aunits})));
            return true;
        }
        if (name == u"ANGDIR" && angdir >= 0) {
            data.setResult(KoDbExpressionValue(KoDbEvalVariant(std::int32_t{angdir})));
            return true;
        }
        if (name == u"LUNITS" && lunits >= 0) {
            data.setResult(KoDbExpressionValue(KoDbEvalVariant(std::int32_t{lunits})));
            return true;
        }
        if (name == u"LASTPOINT" && hasLastPoint) {
            resbuf node{};
            node.restype = KoDbEvalVariant::kPoint3d;
            node.resval.rpoint[0] = 10.0;
            node.resval.rpoint[1] = 20.0;
            node.resval.rpoint[2] = 30.0;
            data.setResult(KoDbExpressionValue(KoDbEvalVariant(node)));
            return true;
        }
        return false;
    }

    // The percent sign and the semicolon count as operators only if a context says so; other names
    // are answered with false.
    bool isSymbolSupported(KoString name) override
    {
        const std::u16string n = name.kwszPtr();
        return (n == u"%" || n == u";") && operators;
    }

    // A negative number means that the host does not answer this variable. Tests set the fields
    // directly, even between two evaluations, and the next query sees the new value.
    int aunits = -1;
    int angdir = -1;
    int lunits = -1;
    bool hasLastPoint = false;
    bool operators = true;
};

/// Pushes a context on the shared evaluator, whose angle units and lexer questions every evaluation uses, and on a
/// fresh evaluator, and takes both back at the end.
class Fixture : public testing::Test
{
protected:
    void SetUp() override
    {
        KoDbExpressionEvaluator::shared()->pushContext(&host);
        evaluator.pushContext(&host);
    }

    void TearDown() override
    {
        // Both contexts must come off the stacks. The host is a member of the fixture, and an
        // evaluator deletes what is left on its stack, which would be wrong for an object not
        // created with new. The shared evaluator would also carry the host into the next test.
        evaluator.popContext();
        KoDbExpressionEvaluator::shared()->popContext();
    }

    /// The error code that an evaluation reports, 0 for none.
    int codeOf(const char16_t* text, bool parsingOnly = false)
    {
        // The public call gives a status and a message but no number, so the text goes straight to
        // the implementation and the code is read from the state. The returned status is dropped
        // because the code says more.
        KoDbExpressionEvaluatorData state(text);
        KoString target;
        (void)evaluator.imp()->evaluateData(&state, target, parsingOnly);
        return state.result.status;
    }

    // Leaves the value in result and the text of an error in message, where the test reads them.
    // The name of an assignment is dropped, so tests that need it call evaluate themselves.
    Tarn::ErrorStatus run(const char16_t* text)
    {
        KoString name;
        return evaluator.evaluate(text, result, name, message);
    }

    HostContext host;
    KoDbExpressionEvaluator evaluator;
    KoDbExpressionValue result;
    KoString message;
};

// One expression with its expected outcome. A plain number stands in x, and the defaults let a
// case without further coordinates or a unit end there.
struct Case
{
    const char16_t* text;
    std::int16_t type;
    double x;
    double y = 0.0;
    double z = 0.0;
    double distance = 0.0; ///< the exponent of the unit
};

constexpr std::int16_t kReal = KoDbEvalVariant::kReal;
constexpr std::int16_t kInteger = KoDbEvalVariant::kInt32;
constexpr std::int16_t kPoint = KoDbEvalVariant::kPoint3d;

} // namespace

class Expressions : public Fixture
{
protected:
    void expect(std::initializer_list<Case> cases)
    {
        for (const Case& c : cases) {
            // Puts the expression into the failure report. The characters are narrowed one by one,
            // which suits the ASCII texts of these tables.
            SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
            // A failed evaluation ends the table, since the result would hold nothing to compare.
            ASSERT_EQ(run(c.text), Tarn::eOk) << std::u16string(message.kwszPtr()).size();
            EXPECT_EQ(result.type(), c.type);
            double x = 0.0;
            double y = 0.0;
            double z = 0.0;
            // Numbers and points take the same path: a number comes out as x with y and z at 0,
            // which matches the defaults of a case.
            result.getCoordinates(x, y, z);
            EXPECT_NEAR(x, c.x, 1e-9);
            EXPECT_NEAR(y, c.y, 1e-9);
            EXPECT_NEAR(z, c.z, 1e-9);
            EXPECT_DOUBLE_EQ(result.unit().getExponent(Unit::kDistance), c.distance);
        }
    }

    void expectCodes(std::initializer_list<std::pair<const char16_t*, int>> cases)
    {
        for (const auto& [text, code] : cases) {
            SCOPED_TRACE(std::string(text, text + std::char_traits<char16_t>::length(text)));
            // The text is evaluated twice, first for the code and then through the public call.
            // The second run also shows that a failure empties the result and does not keep the
            // value of an earlier case.
            EXPECT_EQ(codeOf(text), code);
            EXPECT_NE(run(text), Tarn::eOk);
            EXPECT_EQ(result.type(), KoDbEvalVariant::kNone);
        }
    }
};

TEST_F(Expressions, ComputeOperatorsAndNumbers)
{
    host.aunits = 0;
    // Powers group from the left: 2^3^2 is 8^2 = 64, and the sign binds first, so -2^2 is 4.
    // Division gives a real even for integers, while products and sums of integers stay integers.
    // Two vectors multiplied give 1*4 + 2*5 + 3*6 = 32, and coordinates left out are 0. A number
    // too small for a double, such as 1e-400, becomes 0 without an error.
    expect({
        {u"7/2", kReal, 3.5},
        {u"7*2", kInteger, 14},
        {u"7*2.0", kReal, 14},
        {u"2.0*7", kReal, 14},
        {u"2^3^2", kReal, 64},
        {u"-2^2", kReal, 4},
        {u"2-3-4", kInteger, -5},
        {u"2+3*4", kInteger, 14},
        {u"(2+3)*4", kInteger, 20},
        {u"0^0", kReal, 0},
        {u"2^0", kReal, 1},
        {u"(-8)^3", kReal, -512},
        {u"7%3", kReal, 1},
        {u"-7%3", kReal, -1},
        {u"[1,2,3]*[4,5,6]", kReal, 32},
        {u"2*[1,2,3]", kPoint, 2, 4, 6},
        {u"[1,2,3]*2", kPoint, 2, 4, 6},
        {u"[1,0,0]&[0,1,0]", kPoint, 0, 0, 1},
        {u"[1,2]+[3,4,5]", kPoint, 4, 6, 5},
        {u"[4,6]/2", kPoint, 2, 3, 0},
        {u"[,,5]", kPoint, 0, 0, 5},
        {u"[]", kPoint, 0, 0, 0},
        {u"-[1,2,3]", kPoint, -1, -2, -3},
        {u"+4", kInteger, 4},
        {u"1e5", kReal, 100000},
        {u".5", kReal, 0.5},
        {u"5.", kReal, 5},
        {u"1e-400", kReal, 0},
        {u"0.000000000000000000000000000000000000001e+39", kReal, 1},
        {u"2147483647", kInteger, 2147483647},
        {u"1e-16", kReal, 0},
        {u"PI", kReal, std::numbers::pi},
        {u"pi/2", kReal, std::numbers::pi / 2},
        {u"  3 ", kInteger, 3},
    });
}

TEST_F(Expressions, ReadLengthsAreasVolumesAndAngles)
{
    // Degrees are set first, because the angles of this table come out in the current angle unit.
    host.aunits = 0;
    // Lengths are given in inches: 3'6" is 3*12 + 6 = 42 and 2 sq. ft. is 2*144 = 288. A hyphen
    // before a fraction joins and does not subtract, so 6-1/2" is 6.5. After d the quote marks
    // mean minutes and seconds: 10d30'36" is 10 + 30/60 + 36/3600 = 10.51, without a length unit.
    // Bearings are turned into angles from east: N45d30'E is 90 - 45.5 = 44.5, and S45W is 270 -
    // 45 = 225.
    expect({
        {u"3'6\"", kReal, 42, 0, 0, 1},
        {u"3'", kReal, 36, 0, 0, 1},
        {u"3'-6 1/2\"", kReal, 42.5, 0, 0, 1},
        {u"6\"", kReal, 6, 0, 0, 1},
        {u"3'6 1/2", kReal, 42.5, 0, 0, 1},
        {u"3'6", kReal, 42, 0, 0, 1},
        {u"6-1/2\"", kReal, 6.5, 0, 0, 1},
        {u"1/2\"", kReal, 0.5, 0, 0, 1},
        {u"3'-1/2\"", kReal, 36.5, 0, 0, 1},
        {u"2.5'", kReal, 30, 0, 0, 1},
        {u"3'+6\"", kReal, 42, 0, 0, 1},
        {u"2 sq. ft.", kReal, 288, 0, 0, 2},
        {u"2 SQ FT", kReal, 288, 0, 0, 2},
        {u"2 cu. ft.", kReal, 3456, 0, 0, 3},
        {u"2 sq. in.", kReal, 2, 0, 0, 2},
        {u"3' * 2'", kReal, 36 * 24, 0, 0, 2},
        {u"90d", kReal, 90},
        {u"1.5r", kReal, 1.5 * 180 / std::numbers::pi},
        {u"100g", kReal, 90},
        {u"10d30'", kReal, 10.5},
        {u"10d30'36\"", kReal, 10.51},
        {u"N45dE", kReal, 45},
        {u"S45W", kReal, 225},
        {u"N 45 E", kReal, 45},
        {u"N45d30'E", kReal, 44.5},
    });
}

TEST_F(Expressions, UnitsFollowTheOperators)
{
    // A plain number takes the unit of the other operand, but a length plus an area gives a bare
    // number, 36 + 288 = 324. Products add exponents, quotients subtract them and roots halve
    // them. MAX drops the unit when its arguments differ in theirs, even though it returns one of
    // them, and floor keeps the length although its result is an integer.
    expect({
        {u"3'+2", kReal, 38, 0, 0, 1},
        {u"3'+2 sq. ft.", kReal, 36 + 288, 0, 0, 0},
        {u"(2 sq. ft.)/1'", kReal, 24, 0, 0, 1},
        {u"sqrt(4 sq. in.)", kReal, 2, 0, 0, 1},
        {u"abs([3',4',0])", kReal, 60, 0, 0, 1},
        {u"[3',4'] * 2", kPoint, 72, 96, 0, 1},
        {u"(1')^3", kReal, 1728, 0, 0, 3},
        {u"MAX(1', 2 sq. ft.)", kReal, 288, 0, 0, 0},
        {u"MIN(1', 2')", kReal, 12, 0, 0, 1},
        {u"floor(13.5\")", kInteger, 13, 0, 0, 1},
    });
}

TEST_F(Expressions, ComputeTheBuiltInFunctions)
{
    host.aunits = 0;
    // Small overshoots are tolerated: ASIN(1.05) counts as ASIN(1) and gives 90, and SQRT(-1e-11)
    // gives 0. ROUND takes halves upwards, so -2.5 becomes -2 and not -3. On a tie MIN keeps the
    // first argument with its type, hence the integer 2.
    expect({
        {u"SIN(30)", kReal, 0.5},       {u"cos(60)", kReal, 0.5},
        {u"ASIN(1.05)", kReal, 90},     {u"ACOS(1)", kReal, 0},
        {u"ATAN(1)", kReal, 45},        {u"SQRT(-1e-11)", kReal, 0},
        {u"EXP(0)", kReal, 1},          {u"LN(1)", kReal, 0},
        {u"LOG(1000)", kReal, 3},       {u"ROUND(2.5)", kInteger, 3},
        {u"ROUND(-2.5)", kInteger, -2}, {u"FLOOR(-2.5)", kInteger, -3},
        {u"CEIL(-2.5)", kInteger, -2},  {u"SIGN(0)", kInteger, 0},
        {u"SIGN(-0.1)", kInteger, -1},  {u"ABS([3,4,0])", kReal, 5},
        {u"ABS(-2)", kReal, 2},         {u"MIN(2, 2.0)", kInteger, 2},
        {u"MAX(2, 3.5)", kReal, 3.5},   {u"POW(2, 10)", kReal, 1024},
        {u"ACOSH(1)", kReal, 0},        {u"ATANH(0)", kReal, 0},
        {u"ASINH(0)", kReal, 0},        {u"TANH(0)", kReal, 0},
        {u"TAN(45)", kReal, 1},         {u"TAN(90.0000001)", kReal, std::tan((90.0000001) * std::numbers::pi / 180.0)},
    });
    // The number itself cannot be foretold, so just the type and the lower bound are checked. The
    // three arguments show that RANDOM does not insist on an empty list.
    ASSERT_EQ(run(u"RANDOM(1, 2, 3)"), Tarn::eOk);
    EXPECT_EQ(result.type(), kInteger);
    EXPECT_GE(result.real(), 0.0);
}

TEST_F(Expressions, ReportErrorsWithTheirCodes)
{
    // In degrees the poles of TAN lie at 90 and every 180 further, so -270 and 450 in the table
    // are poles as well.
    host.aunits = 0;
    // Each text pins the code of one kind of failure. Integer sums do not turn into reals:
    // 2147483647+1 is code 3. A literal too large for a double is code 1, while a computed
    // overflow such as 10^400 is code 23. Values just beyond a tolerance are here too, such as
    // ASIN(1.2) with 13 and SQRT(-1e-9) with 15, as is a call with 21 arguments, code 50.
    expectCodes({
        {u"   ", 9},
        {u"1+", 9},
        {u"(1", 5},
        {u"--2", 10},
        {u"()", 10},
        {u"1 2", 10},
        {u"[1,2]+3", 21},
        {u"[1,2]/[3,4]", 19},
        {u"1/0", 18},
        {u"7%0", 77},
        {u"[1,2]%[3,4]", 78},
        {u"1&2", 20},
        {u"[1,2]^2", 16},
        {u"(-8)^(1/3)", 17},
        {u"0^-1", 18},
        {u"2147483647+1", 3},
        {u"99999999999", 3},
        {u"1e", 68},
        {u"1e400", 1},
        {u"12345678901234567890123456789012345678.0e308", 1},
        {u".", 1},
        {u"10^400", 23},
        {u"-(10^200)*10^200", 23},
        {u"EXP(1000)", 23},
        {u"[1,2<3]", 35},
        {u"[1 2]", 7},
        {u"[1,2", 7},
        {u"[1,2,3", 8},
        {u"[1,[2],3]", 6},
        {u"3'1/0\"", 18},
        {u"10d30", 34},
        {u"N 45 Ex", 71},
        {u"(2) sq. ft.", 73},
        {u">", 2},
        {u"SIN()", 4},
        {u"SIN(1, 2)", 4},
        {u"POW(2)", 83},
        {u"SIN([1,2])", 12},
        {u"ABS([1,2]+x)", 75},
        {u"SQRT(-1e-9)", 15},
        {u"ASIN(1.2)", 13},
        {u"LN(0)", 38},
        {u"ATANH(1)", 82},
        {u"ACOSH(0.5)", 81},
        {u"ROUND(3e9)", 14},
        {u"FLOOR(3e9)", 14},
        {u"CEIL(-3e9)", 14},
        {u"TAN(90)", 80},
        {u"TAN(-270)", 80},
        {u"TAN(450)", 80},
        {u"undefined", 75},
        {u"getvar(x)", 32},
        {u"getvar 1", 26},
        {u"cvunit(1 inch cm)", 63},
        {u"f(1 2)", 49},
        {u"f(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21)", 50},
        {u"1 = 3", 10},
        {u"POW(-8, 0.5)", 23},
        {u"TEXT", 74},
        {u"ABS(TEXT)", 7887},
    });
}

TEST_F(Expressions, MessagesNameTheFirstError)
{
    EXPECT_EQ(run(u"SIN()"), Tarn::eInvalidInput);
    EXPECT_EQ(std::u16string(message.kwszPtr()), u"Function SIN requires one argument");
    // Both operands are wrong. The division is computed first, so its message is the one that
    // stays, although SIN() would fail too.
    EXPECT_EQ(run(u"1/0 + SIN()"), Tarn::eInvalidInput);
    EXPECT_EQ(std::u16string(message.kwszPtr()), u"Division by 0");
    EXPECT_EQ(run(u"(2) sq. ft."), Tarn::eInvalidInput);
    EXPECT_EQ(std::u16string(message.kwszPtr()), u"sq. ft., cu. ft., sq. in., cu. in. are reserved");
    // A typed marker is refused before reading, with the message of an illegal character.
    EXPECT_EQ(run(u"2#"), Tarn::eInvalidInput);
    EXPECT_EQ(std::u16string(message.kwszPtr()), u"Error: Illegal character '#'.\n");
    // The number stays 0 although evaluate refuses the same text, so a code of 0 alone does not
    // mean that a text is accepted.
    EXPECT_EQ(codeOf(u"2#"), 0);
    // A message with a percent sign of its own comes out as it stands.
    EXPECT_EQ(run(u"[1,2]%[3,4]"), Tarn::eInvalidInput);
    EXPECT_EQ(std::u16string(message.kwszPtr()), u"Operator '%' requires real-real or vector-real operands");
    // A code outside the table is printed as its number and leaves no message.
    EXPECT_EQ(run(u"ABS(TEXT)"), Tarn::eInvalidInput);
    EXPECT_TRUE(message.isEmpty());
    // The empty expression is no error and gives the empty value.
    EXPECT_EQ(run(u""), Tarn::eOk);
    // The preceding evaluations failed and this one succeeds, yet the type is the same: callers
    // need the status to tell an empty expression from an error.
    EXPECT_EQ(result.type(), KoDbEvalVariant::kNone);
}

TEST_F(Expressions, AngularUnitsComeFromTheSharedEvaluator)
{
    KoDbExpressionEvaluator& shared = *KoDbExpressionEvaluator::shared();
    // The host stops answering AUNITS, and the shared evaluator arrives at 0, degrees.
    host.aunits = -1;
    EXPECT_EQ(shared.angularUnits(), 0);
    EXPECT_DOUBLE_EQ(shared.toRadians(180, 0), std::numbers::pi);
    // The second argument selects the unit: 200 in unit 2 is half a turn, unit 3 is radians and
    // changes nothing, and an unknown unit such as 9 below also returns the number as given.
    EXPECT_DOUBLE_EQ(shared.toRadians(200, 2), std::numbers::pi);
    EXPECT_DOUBLE_EQ(shared.toRadians(1, 3), 1.0);
    EXPECT_DOUBLE_EQ(shared.fromRadians(std::numbers::pi, 2), 200.0);
    EXPECT_DOUBLE_EQ(shared.toRadians(7, 9), 7.0);
    host.aunits = 3;
    EXPECT_EQ(shared.angularUnits(), 3);
    // In radians the pole of TAN lies at π/2, not at 90.
    expect({{u"TAN(90)", kReal, std::tan(90.0)}, {u"SIN(PI/2)", kReal, 1}, {u"90d", kReal, std::numbers::pi / 2}});
    EXPECT_EQ(codeOf(u"TAN(PI/2)"), 80);
    EXPECT_EQ(codeOf(u"TAN(-3*PI/2)"), 80);
    host.aunits = 2;
    // With 400 to the full turn the pole moves to 100, and 90 becomes an ordinary angle with a
    // finite tangent.
    EXPECT_EQ(codeOf(u"TAN(100)"), 80);
    expect({{u"TAN(90)", kReal, std::tan(90.0 * std::numbers::pi / 200.0)}});
    // A value outside the known units counts as degrees and is not passed on.
    host.aunits = 7;
    EXPECT_EQ(shared.angularUnits(), 0);
}

TEST_F(Expressions, VectorsUseTheContextsPointsAndAngles)
{
    host.aunits = 0;
    host.angdir = 0;
    // A distance and an angle give a point: 3 at 90 degrees is (0, 3). A second angle lifts it out
    // of the plane, so 2 with 90 and 90 lies at z = 2.
    expect({{u"[3<90]", kPoint, 0, 3, 0}, {u"[2<90<90]", kPoint, 0, 0, 2}});
    // With ANGDIR at 1 angles run clockwise, so the same 90 degrees now point to negative y.
    host.angdir = 1;
    expect({{u"[3<90]", kPoint, 0, -3, 0}});
    host.hasLastPoint = true;
    // The at sign adds the last point: 10 + 1, 20 + 1, and 30 + 0 for the z left out. Alone it
    // stands for the last point itself.
    expect({{u"[@1,1]", kPoint, 11, 21, 30}, {u"@", kPoint, 10, 20, 30}});
    // With LUNITS at 4 the last point is given as a length, exponent 1, with the same coordinates.
    host.lunits = 4;
    expect({{u"@", kPoint, 10, 20, 30, 1}});
    host.hasLastPoint = false;
    // The star form fails with 75, the code that an undefined name also gives. The at form still
    // works without the host's point and then adds nothing.
    EXPECT_EQ(codeOf(u"[*1,2]"), 75);
    expect({{u"[@1,2]", kPoint, 1, 2, 0}});
}

TEST_F(Expressions, AssignmentsDefineThroughTheFirstContextThatTakesThem)
{
    KoString name;
    ASSERT_EQ(evaluator.evaluate(u"x = 2*3", result, name, message), Tarn::eOk);
    EXPECT_EQ(std::u16string(name.kwszPtr()), u"x");
    EXPECT_EQ(result.real(), 6.0);
    // The capital X finds the value stored as x. As this text assigns nothing, the name of the
    // previous assignment must be cleared.
    ASSERT_EQ(evaluator.evaluate(u"X+1", result, name, message), Tarn::eOk);
    EXPECT_TRUE(name.isEmpty());
    EXPECT_EQ(result.real(), 7.0);
    // A definition drops the unit.
    ASSERT_EQ(evaluator.evaluate(u"len = 2'", result, name, message), Tarn::eOk);
    // The assignment still returns the length with its unit; the unit is missing when the name is
    // read back.
    EXPECT_EQ(result.unit().getExponent(Unit::kDistance), 1.0);
    ASSERT_EQ(evaluator.evaluate(u"len", result, name, message), Tarn::eOk);
    EXPECT_TRUE(result.unit().isUnitless());

    // Without a context that takes definitions, the assignment fails with the context's status.
    KoDbExpressionEvaluator bare;
    EXPECT_EQ(bare.evaluate(u"y = 1", result, name, message), Tarn::eInvalidInput);
    EXPECT_TRUE(name.isEmpty());
    EXPECT_EQ(result.type(), KoDbEvalVariant::kNone);
}

TEST_F(Expressions, ParsingComputesNothing)
{
    KoString error;
    EXPECT_EQ(evaluator.parse(u"1/0 + q(2)", error), Tarn::eInvalidInput); // q is no name of any context
    // Division by zero passes, because parsing checks the form and computes no values. Kinds of
    // operands are still checked, so the vector plus a number below is refused.
    EXPECT_EQ(evaluator.parse(u"1/0 + SIN(2) * 3", error), Tarn::eOk);
    EXPECT_EQ(evaluator.parse(u"[1,2]+3", error), Tarn::eInvalidInput);
    EXPECT_EQ(evaluator.parse(u"getvar(x)", error), Tarn::eInvalidInput);
    EXPECT_EQ(codeOf(u"0^-1", true), 0);
    // The number of arguments is known without computing, so it is checked while parsing too,
    // whereas the power above needs its values.
    EXPECT_EQ(codeOf(u"SIN(1,2)", true), 4);
    KoString name;
    EXPECT_EQ(evaluator.evaluate(u"z = 5", result, name, message), Tarn::eOk);
    // Parsing an assignment defines nothing: z keeps the 5 from before, as the next evaluation
    // shows.
    EXPECT_EQ(evaluator.parse(u"z = 1/0", error), Tarn::eOk);
    ASSERT_EQ(evaluator.evaluate(u"z", result, name, message), Tarn::eOk);
    EXPECT_EQ(result.real(), 5.0);
}

TEST_F(Expressions, OperatorsThatOnlyAContextEnables)
{
    // The semicolon separates arguments like a comma, and one separator may follow the last
    // argument. So f gets 1 and 2 and returns the first.
    expect({{u"f(1;2;)", kInteger, 1}, {u"7 % 4", kReal, 3}});
    host.operators = false;
    // Switched off, both characters give code 2, the same as a character that no expression knows.
    EXPECT_EQ(codeOf(u"7%2"), 2);
    EXPECT_EQ(codeOf(u"MIN(1;2)"), 2);
}

TEST_F(Expressions, CallsPassTheirArgumentsToTheContext)
{
    // The results come from firstArgument: 0 shows that no argument arrived, with empty brackets
    // or with none at all. F is found as f, and a point is passed as one argument and not as
    // three.
    expect({{u"f(1,2,)", kInteger, 1}, {u"f()", kInteger, 0}, {u"F", kInteger, 0}, {u"f([1,2,3])", kPoint, 1, 2, 3}});
}

namespace {

// The host's system variables, as result buffers of the kinds a host gives.
void getvar(KoDbExpressionEvaluatorSymbolData& data)
{
    // The variable asked for arrives as a text in the first argument. The comparisons below are
    // exact and expect upper case.
    const std::u16string name = data.inputParameters()[0].value().text();
    resbuf node{};
    if (name == u"REAL") {
        node.restype = RTREAL;
        node.resval.rreal = 2.5;
    } else if (name == u"ANGLE") {
        node.restype = RTANG;
        node.resval.rreal = 0.5;
    } else if (name == u"POINT") {
        node.restype = RT3DPOINT;
        node.resval.rpoint[0] = 1;
        node.resval.rpoint[1] = 2;
        node.resval.rpoint[2] = 3;
    } else if (name == u"SHORT") {
        node.restype = RTSHORT;
        node.resval.rint = 7;
    } else if (name == u"LONG") {
        node.restype = RTLONG;
        node.resval.rlong = 70000;
    } else if (name == u"TEXT") {
        node.restype = RTSTR;
        // The buffer wants a pointer to writable characters, hence the cast. A literal lives as
        // long as the program, so the pointer stays valid after this function returns.
        node.resval.rstring = const_cast<char16_t*>(u"t");
    } else {
        // The evaluator hands this code on unchanged, so the test sees 32 for a variable that this
        // function does not know.
        data.setError(32, name.c_str());
        return;
    }
    data.setResult(KoDbExpressionValue(KoDbEvalVariant(node)));
}

} // namespace

TEST_F(Expressions, GetvarAsksTheHostsFunction)
{
    KoString error;
    // The getvar syntax is served by a function of this name, which the host adds to its context
    // like any other.
    ASSERT_EQ(host.addFunction(u"KODB_EXPR_GETVAR_FUNC", getvar, error), Tarn::eOk);
    // Reals, points and both integer widths come through with their kind. An angle is passed on as
    // the number it is, 0.5, without conversion to the current angle unit.
    expect({{u"getvar(REAL)*2", kReal, 5},
            {u"GETVAR(ANGLE)", kReal, 0.5},
            {u"getvar(POINT)", kPoint, 1, 2, 3},
            {u"getvar(SHORT)", kInteger, 7},
            {u"getvar(LONG)", kInteger, 70000}});
    EXPECT_EQ(codeOf(u"getvar(TEXT)"), 33);
    EXPECT_EQ(codeOf(u"getvar(NONE)"), 32);
    EXPECT_EQ(codeOf(u"getvar(REAL"), 5);
    // The host's function is asked while parsing, and listed among the symbols.
    EXPECT_EQ(codeOf(u"getvar(TEXT)", true), 33);
    KoString target;
    KoArray<KoString> symbols;
    KoArray<int> counts;
    ASSERT_EQ(evaluator.getSymbols(u"f(getvar(REAL))", target, symbols, counts, message), Tarn::eOk);
    // Two symbols but one count: the host's function is listed although its name does not stand in
    // the text, and it has no count of its own. The two arrays must not be read in parallel.
    ASSERT_EQ(symbols.length(), 2);
    EXPECT_EQ(std::u16string(symbols[0].kwszPtr()), u"KODB_EXPR_GETVAR_FUNC");
    EXPECT_EQ(counts.length(), 1);
    // A rename has one name more than the text holds: the host's function keeps its place outside the text.
    KoString expression = u"f(getvar(REAL))";
    KoArray<KoString> names;
    // This first name fills the place of the host's function and changes nothing in the text.
    // Without it, g would be the only name for two symbols.
    names.append(u"KODB_EXPR_GETVAR_FUNC");
    names.append(u"g");
    ASSERT_EQ(evaluator.renameSymbols(expression, u"", names), Tarn::eOk);
    EXPECT_EQ(std::u16string(expression.kwszPtr()), u"g(getvar(REAL))");
}

namespace {

/// A host that finds the unit file of the test.
class UnitHost : public KoDbHostApplicationServices
{
public:
    std::u16string file;

    // Answers only for names containing .unt, so other searches fail and do not receive the unit
    // file by mistake.
    Tarn::ErrorStatus findFile(char16_t* fullPath, std::int32_t bufferLength, const char16_t* fileName, KoDbDatabase*,
                               KoDb::FindFileHint) override
    {
        // A length equal to the buffer is refused too, because the terminating zero written below
        // needs one more place.
        if (std::u16string(fileName).find(u".unt") == std::u16string::npos ||
            static_cast<std::int32_t>(file.size()) >= bufferLength)
            return Tarn::eFileNotFound;
        std::copy(file.begin(), file.end(), fullPath);
        fullPath[file.size()] = 0;
        return Tarn::eOk;
    }
};

} // namespace

TEST_F(Expressions, CvunitConvertsThroughTheUnitFile)
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "expression-units.unt";
    {
        std::ofstream out(path);
        // Inches and centimetres are both defined through the metre, so one inch converts to
        // 0.0254 / 0.01 = 2.54 cm. The gram has a different base exponent, which makes it
        // incompatible with lengths.
        out << "*meter(s),m\n1,0,0,0,0,1.0,0.0\n*inch(es),in,\"\n=0.0254 meter\n*centimeter(s),cm\n=meter/100\n"
               "*gram(s)\n0,1,0,0,0,0.001,0.0\n";
    }
    UnitHost units;
    units.file = path.u16string();
    // The services are set for the whole process, and the new host is a local object. The previous
    // pointer is kept so that it can be put back before that object is gone.
    KoDbHostApplicationServices* previous = kodbHostApplicationServices();
    ASSERT_EQ(kodbSetHostApplicationServices(&units), Tarn::eOk);
    // Comes after the change of host, and again after the change back, so that neither side goes
    // on with unit data read through the other host.
    dmterm();
    // The foot mark makes 12 inches, and 12 * 2.54 = 30.48 cm, although the call names metres. For
    // a point each coordinate is converted by itself.
    expect({{u"cvunit(1, inch, cm)", kReal, 2.54},
            {u"cvunit(2, m; cm)", kReal, 200},
            // A length was read in inches, whatever unit is named.
            {u"cvunit(1', m, cm)", kReal, 30.48},
            {u"cvunit([1,2,3], m, cm)", kPoint, 100, 200, 300}});
    // Code 64 stands for units that do not fit together, while the three calls below, wrong in
    // form, share code 63.
    EXPECT_EQ(codeOf(u"cvunit(1, inch, gram)"), 64);
    EXPECT_EQ(codeOf(u"cvunit(1, inch)"), 63);
    EXPECT_EQ(codeOf(u"cvunit 1"), 63);
    EXPECT_EQ(codeOf(u"cvunit(1, 2, cm)"), 63);
    (void)kodbSetHostApplicationServices(previous);
    dmterm();
    std::filesystem::remove(path);
}

TEST_F(Expressions, NamesAreReadAsTheLexerSays)
{
    // A pair of spellings: the name is defined under the first and must be found under the second.
    struct Case
    {
        std::u16string defined;
        std::u16string used;
    };
    const Case cases[] = {
        {std::u16string(32, u'x'), std::u16string(40, u'x')}, // a name is cut to 32 characters
        {u"$a", u"$a"},
        {u"NORTH", u"north"},
        {u"N45Ex", u"N45Ex"}, // no bearing: the letter after E goes on with the name
    };
    // Each pair gets a number of its own, so reading back the value of another pair would show.
    double value = 1.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.used.begin(), c.used.end()));
        KoString name;
        // The digit is made by adding the number to u'0', which works up to 9; the four pairs use
        // 1 to 4.
        ASSERT_EQ(evaluator.evaluate((c.defined + u" = " + std::u16string(1, u'0' + static_cast<int>(value))).c_str(),
                                     result, name, message),
                  Tarn::eOk);
        ASSERT_EQ(run(c.used.c_str()), Tarn::eOk);
        EXPECT_EQ(result.real(), value);
        value += 1.0;
    }
    // In $a$ the second dollar sign starts a second name, which no operator joins to the first.
    EXPECT_EQ(codeOf(u"$a$"), 10);
}
