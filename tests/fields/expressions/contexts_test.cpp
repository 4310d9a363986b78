/*
 * Checks the building blocks of expression evaluation one by one: the exponent arithmetic of
 * compound units, the symbol data that carries a request and its answer, the contexts that resolve
 * names, the evaluator's listing and renaming of symbols, and the variant that holds a value. The
 * context tests hand symbol data straight to a context, while the evaluator tests reach a context
 * through the evaluator's stack. A context left on that stack belongs to the evaluator, and one
 * that was popped belongs to the caller again. The tests create their contexts and evaluators
 * locally, so definitions made in one do not reach another through these objects.
 */
#include <kodb/database/resbuf/eval_variant.h>
#include <kodb/fields/expressions/compound_unit.h>
#include <kodb/fields/expressions/evaluator_context.h>
#include <kodb/fields/expressions/expression_evaluator.h>
#include <kodb/fields/expressions/expression_value.h>
#include <kodb/fields/expressions/symbol_data.h>
#include <kodb/geometry/linear/point2d.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Unit = KoDbExpressionCompoundUnit;

// Gives the characters as a std::u16string, which EXPECT_EQ compares by content and on which find
// can be called.
std::u16string text(const KoString& s)
{
    return s.kwszPtr();
}

std::vector<std::u16string> texts(const KoArray<KoString>& names)
{
    std::vector<std::u16string> out;
    for (const KoString& n : names)
        out.push_back(n.kwszPtr());
    return out;
}

// Answers no system variable, so whatever a lookup finds here comes from the functions and values
// that a test registered in the base class.
class Definitions : public KoDbExpressionBasicEvaluatorContext
{
public:
    bool getSystemVariable(KoDbExpressionEvaluatorSymbolData&) override { return false; }
};

// Ignores its arguments and gives 42.0, so a test can tell from the number that this function was
// called, and any argument count is accepted.
void answer(KoDbExpressionEvaluatorSymbolData& data)
{
    data.setResult(KoDbExpressionValue(KoDbEvalVariant(42.0)));
}

} // namespace

TEST(CompoundUnit, Algebra)
{
    EXPECT_TRUE(Unit().isEqualTo(Unit(0.0)));
    EXPECT_TRUE(Unit().isUnitless());
    EXPECT_EQ(Unit().getDistanceBaseUnitType(), Unit::kFeet);
    // Exponents are compared with a tolerance: a difference of 5e-11 still counts as equal, one of
    // 2e-10 no longer does.
    EXPECT_TRUE(Unit(2.0).isEqualTo(Unit(2.0 + 5e-11)));
    EXPECT_FALSE(Unit(2.0).isEqualTo(Unit(2.0 + 2e-10)));
    Unit inches = Unit::kLength;
    // Setting the distance base unit to inches leaves the unit equal to kLength, because equality
    // does not look at this setting.
    inches.setDistanceBaseUnitType(Unit::kInches);
    EXPECT_TRUE(inches.isEqualTo(Unit::kLength));
    EXPECT_TRUE(Unit::sqrt(Unit::kArea).isEqualTo(Unit::kLength));
    // The root halves the exponent, so a length of exponent 1 becomes 0.5: exponents need not be
    // whole numbers.
    EXPECT_DOUBLE_EQ(Unit::sqrt(Unit::kLength).getExponent(Unit::kDistance), 0.5);
    EXPECT_TRUE(Unit::sqr(Unit::kLength).isEqualTo(Unit::kArea));
    EXPECT_TRUE(Unit::divide(Unit::kVolume, Unit::kLength).isEqualTo(Unit::kArea));
    // A unitless operand yields to the other one, on either side, while two different units such
    // as length and area have nothing in common and give a unitless result.
    EXPECT_TRUE(Unit::commonUnit(Unit::kLength, Unit::kUnitless).isEqualTo(Unit::kLength));
    EXPECT_TRUE(Unit::commonUnit(Unit::kUnitless, Unit::kLength).isEqualTo(Unit::kLength));
    EXPECT_TRUE(Unit::commonUnit(Unit::kLength, Unit::kArea).isUnitless());
    // The common unit keeps the inches of the operand that has a unit, whereas the product below
    // starts again with feet, the default.
    EXPECT_EQ(Unit::commonUnit(inches, Unit::kUnitless).getDistanceBaseUnitType(), Unit::kInches);
    const Unit area = Unit::multiply(inches, inches);
    EXPECT_TRUE(area.isEqualTo(Unit::kArea));
    EXPECT_EQ(area.getDistanceBaseUnitType(), Unit::kFeet);
    Unit other;
    // Distance stays at 0 here, so this shows that isUnitless looks at the other base units as
    // well.
    other.setExponent(Unit::kBaseUnit3, 1.0);
    EXPECT_FALSE(other.isUnitless());
    other.setExponent(static_cast<Unit::BaseUnit>(9), 4.0); // outside the seven: ignored
    EXPECT_EQ(other.getExponent(static_cast<Unit::BaseUnit>(9)), 0.0);
}

TEST(ExpressionSymbolData, FirstErrorStays)
{
    KoDbExpressionEvaluatorSymbolData data;
    // The second error is dropped together with its text, so the code and message are those of the
    // cause and not of a follow-up.
    data.setError(4, u"SIN");
    data.setError(12, u"COS");
    EXPECT_EQ(data.errorCode(), 4);
    EXPECT_EQ(data.errorStatus(), Tarn::eInvalidInput);
    EXPECT_EQ(text(data.errorMessage()), u"SIN");
    // This overload sets the status and not the code: after eOk the code is still 4. Code and
    // status must therefore be read separately, and reset is what clears the code.
    data.setError(Tarn::eOk, u"");
    EXPECT_EQ(data.errorStatus(), Tarn::eOk);
    EXPECT_EQ(data.errorCode(), 4);
    data.reset();
    EXPECT_EQ(data.errorCode(), 0);
    EXPECT_EQ(data.result().type(), KoDbEvalVariant::kNone);
}

TEST(ExpressionContexts, FunctionsAndValues)
{
    Definitions context;
    KoString message;
    // The refused names are the empty one and those with a blank, a bracket, a point, a colon, a
    // quote or an operator. The lookup that follows shows that a refused name was not stored
    // either.
    for (const char16_t* bad : {u"", u"a b", u"f(", u"a.b", u"x:y", u"q\"", u"1+2"}) {
        EXPECT_EQ(context.addFunction(bad, answer, message), Tarn::eInvalidInput);
        EXPECT_FALSE(message.isEmpty());
        KoDbExpressionEvaluatorSymbolData data;
        data.setSymbolName(bad);
        EXPECT_FALSE(context.evaluateSymbol(data));
    }
    EXPECT_EQ(context.addFunction(u"my_Fn2", answer, message), Tarn::eOk);
    // The name was registered as my_Fn2 and is found as MY_FN2, since lookups do not depend on
    // case.
    KoDbExpressionEvaluatorSymbolData call;
    call.setSymbolName(u"MY_FN2");
    ASSERT_TRUE(context.evaluateSymbol(call));
    EXPECT_EQ(call.result().real(), 42.0);

    // Values are kept by upper-case name and without unit; an unset value stores nothing but is taken.
    KoDbExpressionEvaluatorSymbolData define;
    // The value to define travels in the result field, the same field in which evaluateSymbol
    // hands a value back.
    define.set(u"Len", KoArray<KoDbExpressionValue>(), KoDbExpressionValue(KoDbEvalVariant(3.0), Unit::kLength), false);
    EXPECT_TRUE(context.defineSymbol(define));
    KoDbExpressionEvaluatorSymbolData read;
    read.setSymbolName(u"len");
    ASSERT_TRUE(context.evaluateSymbol(read));
    EXPECT_EQ(read.result().real(), 3.0);
    EXPECT_TRUE(read.result().unit().isUnitless());
    KoDbExpressionEvaluatorSymbolData unset;
    unset.setSymbolName(u"nothing");
    EXPECT_TRUE(context.defineSymbol(unset));
    unset.reset();
    unset.setSymbolName(u"nothing");
    EXPECT_FALSE(context.evaluateSymbol(unset));
    KoDbExpressionEvaluatorSymbolData word;
    // A text is not taken as a value: unlike the unset value above, defineSymbol answers false.
    word.set(u"w", KoArray<KoDbExpressionValue>(), KoDbExpressionValue(KoDbEvalVariant(u"t")), false);
    EXPECT_FALSE(context.defineSymbol(word));
    KoDbExpressionEvaluatorSymbolData withArguments;
    KoArray<KoDbExpressionValue> arguments;
    // One argument turns the request into the definition of a function g(1), which is refused with
    // an error whose message names g.
    arguments.append(KoDbExpressionValue(KoDbEvalVariant(1.0)));
    withArguments.set(u"g", arguments, KoDbExpressionValue(KoDbEvalVariant(1.0)), false);
    EXPECT_FALSE(context.defineSymbol(withArguments));
    EXPECT_EQ(withArguments.errorStatus(), Tarn::eInvalidInput);
    EXPECT_NE(text(withArguments.errorMessage()).find(u"g"), std::u16string::npos);

    // Copies keep both tables.
    Definitions copy(context);
    KoDbExpressionEvaluatorSymbolData again;
    again.setSymbolName(u"LEN");
    EXPECT_TRUE(copy.evaluateSymbol(again));
}

TEST(ExpressionContexts, DefaultContext)
{
    KoDbExpressionDefaultEvaluatorContext context;
    KoDbExpressionEvaluatorSymbolData data;
    // The lower-case name is found too. The default context answers from fixed values, here the
    // integer 0, which real() gives as 0.0.
    data.setSymbolName(u"aunits");
    ASSERT_TRUE(context.getSystemVariable(data));
    EXPECT_EQ(data.result().type(), KoDbEvalVariant::kInt32);
    EXPECT_EQ(data.result().real(), 0.0);
    data.reset();
    data.setSymbolName(u"LASTPOINT");
    ASSERT_TRUE(context.getSystemVariable(data));
    EXPECT_EQ(data.result().type(), KoDbEvalVariant::kPoint3d);
    data.reset();
    data.setSymbolName(u"LUNITS");
    ASSERT_TRUE(context.getSystemVariable(data));
    EXPECT_EQ(data.result().real(), 2.0);
    data.reset();
    data.setSymbolName(u"CLAYER");
    EXPECT_FALSE(context.getSystemVariable(data));
    // The default context takes no definitions, so an assignment needs a further context on the
    // evaluator's stack.
    data.set(u"x", KoArray<KoDbExpressionValue>(), KoDbExpressionValue(KoDbEvalVariant(1.0)), false);
    EXPECT_FALSE(context.defineSymbol(data));

    // A second registration replaces the built-in function.
    KoString message;
    EXPECT_EQ(context.addFunction(u"SIN", answer, message), Tarn::eOk);
    KoDbExpressionEvaluatorSymbolData call;
    call.setSymbolName(u"sin");
    ASSERT_TRUE(context.evaluateSymbol(call));
    EXPECT_EQ(call.result().real(), 42.0);
}

TEST(ExpressionEvaluator, SymbolsAndRenames)
{
    KoDbExpressionEvaluator evaluator;
    auto* definitions = new Definitions;
    KoString message;
    ASSERT_EQ(definitions->addFunction(u"f", answer, message), Tarn::eOk);
    evaluator.pushContext(definitions); // the evaluator deletes what is left on its stack
    KoDbExpressionValue value;
    KoString name;
    // The assignments store these names in the pushed context, where the listing and the renames
    // below find them. The last name has 41 characters, more than the 32 that are kept of a name.
    for (const char16_t* d :
         {u"a = 1", u"b = 2", u"c = 3", u"wide = 4", u"h1234567890123456789012345678901234567890 = 5"})
        ASSERT_EQ(evaluator.evaluate(d, value, name, message), Tarn::eOk);

    KoString target;
    KoArray<KoString> symbols;
    KoArray<int> counts;
    ASSERT_EQ(evaluator.getSymbols(u"t = a + f(b, SIN(a)) * c", target, symbols, counts, message), Tarn::eOk);
    EXPECT_EQ(text(target), u"t");
    // In the order they are asked for: arguments before their call.
    EXPECT_EQ(texts(symbols), (std::vector<std::u16string>{u"a", u"b", u"a", u"SIN", u"f", u"c"}));
    ASSERT_EQ(counts.length(), 6);
    // The counts follow the order of the text, not that of the symbols: a, f, b, SIN, a, c. So
    // counts[1] is 2 for f and counts[3] is 1 for SIN, while -1 marks a name without an argument
    // list.
    EXPECT_EQ(counts[0], -1);
    EXPECT_EQ(counts[1], 2);
    EXPECT_EQ(counts[3], 1);

    KoString expression = u"t = a + f(b, SIN(a)) * c";
    KoArray<KoString> names;
    // New names are matched by position with the order of getSymbols: a to x, b to y, a to x, SIN
    // to COS, f to g, c to z. A repeated name needs an entry for each place where it stands.
    for (const char16_t* n : {u"x", u"y", u"x", u"COS", u"g", u"z"})
        names.append(n);
    ASSERT_EQ(evaluator.renameSymbols(expression, u"total", names), Tarn::eOk);
    EXPECT_EQ(text(expression), u"total = x + g(y, COS(x)) * z");
    // Five names remain for the two symbols of a + b. A number that does not match refuses the
    // rename and leaves the text alone.
    names.removeLast();
    KoString unchanged = u"a + b";
    EXPECT_EQ(evaluator.renameSymbols(unchanged, u"", names), Tarn::eInvalidInput);
    EXPECT_EQ(text(unchanged), u"a + b");

    // Spans of the text as typed: the normalisation's rewriting of units and inches does not shift them, and a
    // name longer than a token holds is replaced whole.
    KoString units = u"v = 2 sq. ft. * wide + 6 1/2\" * h1234567890123456789012345678901234567890";
    names.removeAll();
    // Two names are enough, because sq. ft. is read as a unit and not listed as a symbol.
    for (const char16_t* n : {u"width", u"h"})
        names.append(n);
    // An empty target keeps the one that was typed, here v.
    ASSERT_EQ(evaluator.renameSymbols(units, u"", names), Tarn::eOk);
    EXPECT_EQ(text(units), u"v = 2 sq. ft. * width + 6 1/2\" * h");

    // A failed listing empties the outputs.
    EXPECT_EQ(evaluator.getSymbols(u"a +", target, symbols, counts, message), Tarn::eInvalidInput);
    EXPECT_TRUE(target.isEmpty());
    EXPECT_TRUE(symbols.isEmpty());
    EXPECT_TRUE(counts.isEmpty());
}

// Renaming every name to itself leaves the text as typed, whatever the normalisation of feet and inches inserted
// into the text that was read.
TEST(ExpressionEvaluator, RenamesToTheSameNamesKeepTheText)
{
    KoDbExpressionEvaluator evaluator;
    for (const char16_t* typed : {u"x'6 = 5'6    1/", u"a = 5'6 1/2 + b", u"x'6 = 3"}) {
        KoString target;
        KoArray<KoString> symbols;
        KoArray<int> counts;
        KoString message;
        if (evaluator.getSymbols(typed, target, symbols, counts, message) != Tarn::eOk)
            continue;
        KoString expression = typed;
        // The listing is handed back as it came, since both calls use the same order of symbols.
        ASSERT_EQ(evaluator.renameSymbols(expression, target, symbols), Tarn::eOk);
        EXPECT_EQ(text(expression), text(KoString(typed)));
    }
}

TEST(ExpressionEvaluator, CopiesShareOneImplementationFreedOnce)
{
    auto* first = new KoDbExpressionEvaluator;
    auto* definitions = new Definitions;
    first->pushContext(definitions);
    KoDbExpressionEvaluator copy(*first);
    KoDbExpressionEvaluator assigned;
    assigned = *first;
    EXPECT_EQ(copy.imp(), first->imp());
    EXPECT_EQ(assigned.imp(), first->imp());
    // The implementation must outlive the first evaluator, as the two others still use it. The
    // value k, defined through one of them, is then found through the other.
    delete first;
    KoDbExpressionValue result;
    KoString name;
    KoString message;
    ASSERT_EQ(copy.evaluate(u"k = 4", result, name, message), Tarn::eOk);
    ASSERT_EQ(assigned.evaluate(u"k * 2", result, name, message), Tarn::eOk);
    EXPECT_EQ(result.real(), 8.0);
    KoDbExpressionEvaluator& same = assigned;
    // Self-assignment must not release the implementation that the object goes on using.
    assigned = same;
    // The default context stays; popping the last pushed one leaves it.
    copy.popContext();
    copy.popContext();
    ASSERT_EQ(copy.evaluate(u"SIN(0)", result, name, message), Tarn::eOk);
    // Popping gave the context back, so it is deleted here. Had it stayed on the stack, the
    // evaluator would delete it as well.
    delete definitions;
}

TEST(EvalVariant, ValuesAndCopies)
{
    KoDbEvalVariant a(u"text");
    KoDbEvalVariant b(a);
    // The copy holds its own text: giving the source a real number leaves it unchanged.
    a = 2.5;
    EXPECT_EQ(std::u16string(b.text()), u"text");
    EXPECT_EQ(a.type(), KoDbEvalVariant::kReal);
    b = KoGePoint2d(1.0, 2.0);
    EXPECT_EQ(b.type(), KoDbEvalVariant::kPoint2d);
    EXPECT_EQ(b.z(), 0.0);
    KoDbEvalVariant c(&b);
    EXPECT_EQ(c.y(), 2.0);
    // A null pointer is accepted and gives the empty variant. The cast picks the pointer
    // constructor, as a bare nullptr would not say which pointer type is meant.
    EXPECT_EQ(KoDbEvalVariant(static_cast<const KoDbEvalVariant*>(nullptr)).type(), KoDbEvalVariant::kNone);
    KoDbEvalVariant d(std::int16_t{7});
    EXPECT_EQ(d.copyFrom(&c), Tarn::eOk);
    EXPECT_EQ(d.x(), 1.0);
    d.clear();
    EXPECT_EQ(d.type(), KoDbEvalVariant::kNone);

    // An integer that does not fit 32 bits is given out as the smallest one.
    KoDbExpressionValue big(KoDbEvalVariant(std::int32_t{5}));
    // The smallest value is written as a subtraction because 2147483648 does not fit a 32-bit int
    // and could not simply be negated as one.
    big.setValue(KoDbEvalVariant(std::int32_t{-2147483647 - 1}));
    EXPECT_EQ(big.value().int32(), -2147483647 - 1);
}
