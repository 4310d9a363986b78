#include <kodb/fields/objects/expression_text.h>

#include <gtest/gtest.h>

#include <string>

TEST(ExpressionText, FormulasBecomeParenthesisedExpressions)
{
    struct Case
    {
        const char16_t* text;
        Tarn::ErrorStatus status;
        const char16_t* expression;
    };
    for (const Case& c : {Case{u"  =A1+B1 ", Tarn::eOk, u"(A1+B1)"}, Case{u"=", Tarn::eInvalidInput, u""},
                          Case{u"   ", Tarn::eOk, u""}, Case{u"= 2", Tarn::eOk, u"( 2)"},
                          Case{u"3*4", Tarn::eOk, u"(3*4)"}, Case{nullptr, Tarn::eInvalidInput, u""}}) {
        KoString expression = u"old";
        EXPECT_EQ(kodbMakeExpression(c.text, expression), c.status);
        EXPECT_EQ(std::u16string(expression.kwszPtr()), c.expression);
    }
}
