#include <kodb/foundation/formatting/format_codes.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string text(const KoString& s)
{
    return s.kwszPtr();
}

TEST(FormatCodes, Builders)
{
    EXPECT_EQ(text(kodbMakePrecisionFormat(0)), u"%pr0");
    EXPECT_EQ(text(kodbMakePrecisionFormat(4)), u"%pr4");
    EXPECT_TRUE(kodbMakeZeroSuppressionFormat(0).isEmpty());
    EXPECT_EQ(text(kodbMakeZeroSuppressionFormat(12)), u"%zs12");
    EXPECT_TRUE(kodbMakeNegativeNumberFormat(0).isEmpty());
    EXPECT_EQ(text(kodbMakeNegativeNumberFormat(2)), u"%nn2");
    EXPECT_EQ(text(kodbMakeConversionFactorFormat(25.4)), u"%ct8[25.4]");
    EXPECT_EQ(text(kodbMakeConversionFactorFormat(1.0 / 3.0)), u"%ct8[0.3333333333333333]");
    EXPECT_TRUE(kodbMakeConversionFactorFormat(1.0).isEmpty());
    EXPECT_EQ(text(kodbMakeMTextFormat(u"abc")), u"%tf[abc]");
    EXPECT_TRUE(kodbMakeMTextFormat(nullptr).isEmpty());
}

TEST(FormatCodes, UniqueNameSuffixes)
{
    struct Case
    {
        const char16_t* before;
        const char16_t* after;
    };
    const Case cases[] = {{u"", u"0"}, {u"0", u"1"}, {u"9", u"A"}, {u"Z", u"00"}, {u"AZ", u"B0"}, {u"ZZ", u"000"}};
    for (const Case& c : cases) {
        std::u16string suffix = c.before;
        kodb::advanceNameSuffix(suffix);
        EXPECT_EQ(suffix, c.after);
    }
    EXPECT_EQ(kodb::uniqueName(u"Viewport", 4, u"A0"), u"ViewA0");

    char16_t digits[] = u"1.500";
    kodb::NumberCursor cursor{digits + 4, 0};
    const kodb::NumberCursor before = kodb::qformatCursorStep(cursor);
    EXPECT_EQ(before.position, digits + 4);
    EXPECT_EQ(cursor.position, digits + 3);
    EXPECT_EQ(cursor.count, 1);
}

} // namespace
