/*
 * Checks how an object id is written as a field code, how evaluator ids compare with and without
 * regard to case, and how expression text is escaped, against literal expected results.
 */
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/fields/values/field_codes.h>

#include <gtest/gtest.h>

#include <string>

TEST(FieldCodes, ObjectCodesEvaluatorIdsAndExpressions)
{
    char16_t* code = nullptr;
    ASSERT_EQ(kodbMakeFieldCode(KoDbObjectId(), code), Tarn::eOk);
    EXPECT_EQ(std::u16string(code), u"%<\\_ObjId 0>%");
    void* buffer = code;
    koutDelBuffer(buffer);

    EXPECT_FALSE(kodbCompareEvaluatorIds(u"Field.1", u"FIELD.2", false));
    EXPECT_TRUE(kodbCompareEvaluatorIds(u"Field.1", u"FIELD.2", true));
    EXPECT_FALSE(kodbCompareEvaluatorIds(nullptr, u"x", true));

    struct Case
    {
        const char16_t* in;
        const char16_t* out;
    };
    // An equals sign with text behind it gains an apostrophe, as does text that already starts
    // with one; a lone or inner equals sign stays.
    for (const Case& c :
         {Case{u"=2+3", u"'=2+3"}, Case{u"a=b", u"a=b"}, Case{u"x", u"x"}, Case{u"'=2", u"''=2"}, Case{u"=", u"="}}) {
        KoString e(c.in);
        ASSERT_EQ(kodbEscapeExpression(e, KoDbObjectId()), Tarn::eOk);
        EXPECT_EQ(std::u16string(e.kwszPtr()), c.out);
    }
}
