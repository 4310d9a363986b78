/*
 * Checks text helpers that write into buffers of a given size and return null when the result does
 * not fit, along with helpers that step through text and split unit names. The sizes passed in
 * count the terminator.
 */
#include <kodb/foundation/strings/wide_string.h>

#include <gtest/gtest.h>

#include <string>

TEST(BoundedText, CopiesThatFitAndRefusalsThatDoNot)
{
    // Holds four characters and the terminator: "four" just fits, "fives" does not, and the
    // refusal leaves an empty string instead of a cut one.
    char16_t small[5];
    EXPECT_EQ(kodb::boundedCopy(small, 5, u"four"), small);
    EXPECT_EQ(std::u16string(small), u"four");
    EXPECT_EQ(kodb::boundedCopy(small, 5, u"fives"), nullptr);
    EXPECT_EQ(small[0], 0);
    // An explicit count of 3 makes the shortening intended, so this copy succeeds.
    EXPECT_EQ(kodb::boundedCopy(small, 5, u"truncated", 3), small);
    EXPECT_EQ(std::u16string(small), u"tru");
    EXPECT_EQ(kodb::boundedCopy(nullptr, 5, u"x"), nullptr);

    char16_t number[250];
    EXPECT_EQ(std::u16string(kodb::boundedDecimal(number, 250, -1234567890123)), u"-1234567890123");
    // Five digits need six places with the terminator.
    EXPECT_EQ(kodb::boundedDecimal(small, 5, 12345), nullptr);
    char16_t formatted[16];
    EXPECT_EQ(std::u16string(kodb::boundedFormat(formatted, 16, u"%s=%d", u"layers", 12)), u"layers=12");
    EXPECT_EQ(kodb::boundedFormat(formatted, 16, u"%s is far too long", u"this"), nullptr);

    char16_t name[260];
    // Both slash and backslash separate folders, and the name starts after the last of them.
    EXPECT_EQ(std::u16string(kodb::fileNameAndExtension(name, 260, u"C:\\plans/sub\\floor.zsf")), u"floor.zsf");
    EXPECT_EQ(std::u16string(kodb::fileNameAndExtension(name, 260, u"bare")), u"bare");
}

TEST(BoundedText, AdvanceAndPresence)
{
    const char16_t* text = u"abc";
    EXPECT_EQ(kodb::advanceCharacters(text, 2), text + 2);
    // Stops at the terminator, so asking for 10 steps in three characters moves only 3.
    EXPECT_EQ(kodb::advanceCharacters(text, 10), text + 3);
    EXPECT_EQ(kodb::advanceCharacters(nullptr, 1), nullptr);
    EXPECT_TRUE(kodb::hasText(u"x"));
    EXPECT_FALSE(kodb::hasText(u""));
    EXPECT_FALSE(kodb::hasText(nullptr));
}

TEST(BoundedText, SingularAndPluralOfUnitNames)
{
    struct Case
    {
        const char16_t* name;
        const char16_t* singular;
        const char16_t* plural;
    } cases[] = {
        {u"meter(s)", u"meter", u"meters"},
        {u"inch(es)", u"inch", u"inches"},
        {u"f(oot.eet)", u"foot", u"feet"},
        {u"degree", u"degree", u"degree"},
    };
    for (const Case& test : cases) {
        std::u16string singular, plural;
        // With a dot, the parentheses hold both endings, singular first. Without one they hold
        // only the plural's ending, and a name without parentheses serves as both.
        kodb::unitSingularAndPlural(test.name, singular, plural);
        EXPECT_EQ(singular, test.singular);
        EXPECT_EQ(plural, test.plural);
    }
}
