/*
 * Turns formula text into expressions and complete field codes and compares them with the expected
 * strings. The first test calls kodbMakeExpression alone. The fixture tests go through
 * kodbMakeExpressionFieldCode, which has the formula evaluated as a trial: the engine reaches the
 * evaluator registered here under the id KoExpr, the evaluator leaves a description of the result
 * on the field, and the format of the returned code depends on that description. The evaluator
 * also records each code it is given, so a test can compare the trial with the code returned.
 */
#include "support/test_host.h"

#include <kodb/fields/objects/expression_text.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_engine.h>
#include <kodb/fields/values/value.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

TEST(ExpressionText, FormulasBecomeParenthesisedExpressions)
{
    struct Case
    {
        const char16_t* text;
        Tarn::ErrorStatus status;
        const char16_t* expression;
    };
    // Outer blanks and one leading equals sign go, but a blank after the sign stays: "= 2" becomes
    // "( 2)". Blank text succeeds with an empty expression, while a lone "=" or null is invalid
    // input.
    for (const Case& c : {Case{u"  =A1+B1 ", Tarn::eOk, u"(A1+B1)"}, Case{u"=", Tarn::eInvalidInput, u""},
                          Case{u"   ", Tarn::eOk, u""}, Case{u"= 2", Tarn::eOk, u"( 2)"},
                          Case{u"3*4", Tarn::eOk, u"(3*4)"}, Case{nullptr, Tarn::eInvalidInput, u""}}) {
        // The old content makes a stale output visible: even the failing cases expect an empty
        // string afterwards.
        KoString expression = u"old";
        EXPECT_EQ(kodbMakeExpression(c.text, expression), c.status);
        EXPECT_EQ(std::u16string(expression.kwszPtr()), c.expression);
    }
}

namespace {

/// An expression evaluator of the tests' own: the formula's words tell it what kind of result to describe.
class KindEvaluator : public KoFdFieldEvaluator
{
public:
    Tarn::ErrorStatus evaluate(KoDbField* field, std::int32_t, KoDbDatabase*, KoFdFieldResult* result) override
    {
        const std::u16string code = field->getFieldCode(KoDbField::kRawCode);
        codes.push_back(code);
        children = field->childCount();
        std::uint32_t unitType = 0;
        std::uint32_t unitFlags = 0;
        if (code.find(u"area") != std::u16string::npos)
            unitType = 4;
        // A later match replaces the type, so volume wins over area, while the flags below are
        // combined with either.
        if (code.find(u"volume") != std::u16string::npos)
            unitType = 8;
        if (code.find(u"inch") != std::u16string::npos)
            unitFlags |= 64;
        if (code.find(u"length") != std::u16string::npos)
            unitFlags |= 4;
        std::vector<unsigned char> block(2056, 0);
        std::memcpy(block.data(), &unitType, 4);
        std::memcpy(block.data() + 4, &unitFlags, 4);
        const KoValue described(block.data(), static_cast<std::uint32_t>(block.size()));
        (void)field->setData(u"KoFdExpressionEvaluatorResult", &described);
        KoFdFieldValue value(2.5);
        (void)result->setFieldValue(&value);
        (void)result->setEvaluationStatus(KoDbField::kSuccess);
        return Tarn::eOk;
    }
    std::vector<std::u16string> codes;
    std::int32_t children = 0;
};

class KindLoader : public KoFdFieldEvaluatorLoader
{
public:
    KoFdFieldEvaluator* getEvaluator(const char16_t* id) override
    {
        return std::u16string(id) == u"KoExpr" ? &evaluator : nullptr;
    }
    KindEvaluator evaluator;
};

class ExpressionFieldCodes : public testing::Test
{
protected:
    // The engine is global and is given the address of a fixture member, so TearDown has to
    // unregister it before the fixture is destroyed.
    void SetUp() override { ASSERT_EQ(kodbGetFieldEngine()->registerEvaluatorLoader(&loader), Tarn::eOk); }
    void TearDown() override { (void)kodbGetFieldEngine()->unregisterEvaluatorLoader(&loader); }

    std::u16string make(const char16_t* formula, const KoArray<KoDbField*>* fields = nullptr)
    {
        KoString code;
        EXPECT_EQ(kodbMakeExpressionFieldCode(formula, KoDbObjectId(), fields, code), Tarn::eOk);
        return code.kwszPtr();
    }

    kodb::test::TestHost host;
    KindLoader loader;
};

} // namespace

TEST_F(ExpressionFieldCodes, TheKindOfTheResultChoosesTheFormat)
{
    struct Case
    {
        const char16_t* formula;
        const char16_t* code;
    };
    // For "=area" the type is 4 without flags, and the format carries the factor 1/144 for square
    // feet; "inch" adds flag 64, which removes the factor and changes the suffix. "1+2" sets
    // neither type nor flag, so no format part follows the expression.
    for (const Case& c : {
             Case{u"=area", u"%<\\KoExpr (area) \\f \"%lu2%ps[, SQ. FT.]%ct8[0.006944444444444444]\">%"},
             Case{u"=area*inch", u"%<\\KoExpr (area*inch) \\f \"%lu2%ps[, SQ. IN.]\">%"},
             Case{u"volume", u"%<\\KoExpr (volume) \\f \"%lu2%ps[, CU. FT.]%ct8[0.0005787037037037037]\">%"},
             Case{u"length+1", u"%<\\KoExpr (length+1) \\f \"%lu3\">%"},
             Case{u"1+2", u"%<\\KoExpr (1+2)>%"},
         })
        EXPECT_EQ(make(c.formula), c.code) << std::u16string(c.formula).size();

    KoString code = u"kept";
    EXPECT_EQ(kodbMakeExpressionFieldCode(u"=", KoDbObjectId(), nullptr, code), Tarn::eInvalidInput);
}

TEST_F(ExpressionFieldCodes, ReferencedFieldsAreCopiedForTheTrialOnly)
{
    KoDbField operand(u"%<\\KoExpr (2)>%", false);
    const std::u16string reference = operand.getFieldCode(KoDbField::kObjectReference | KoDbField::kAddMarkers);
    KoArray<KoDbField*> fields;
    fields.append(&operand);
    const std::u16string formula = u"=" + reference + u"*3";
    const std::u16string code = make(formula.c_str(), &fields);
    EXPECT_EQ(code, u"%<\\KoExpr (" + reference + u"*3)>%");
    ASSERT_FALSE(loader.evaluator.codes.empty());
    // The last recorded code is the one of the whole formula. It must still hold a _FldPtr
    // reference, but with another number than the operand's own, which appears only in the
    // returned code.
    const std::u16string trial = loader.evaluator.codes.back();
    EXPECT_EQ(trial.find(reference), std::u16string::npos) << "the trial reads a copy of the field";
    EXPECT_NE(trial.find(u"_FldPtr"), std::u16string::npos);
}
