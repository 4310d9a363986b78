/*
 * Checks that stripMText splits contents into the text a reader sees and the run of codes that
 * stands before it.
 */
#include "markup_test_support.h"

#include <kodb/text/markup/strip_mtext.h>

#include <gtest/gtest.h>

namespace kodb::test {
namespace {

TEST(StripMText, GivesThePlainTextAndTheCodesBeforeIt)
{
    const struct
    {
        const char16_t* contents;
        const char* plain;
        const char* leading;
    } cases[] = {
        {u"plain", "plain", ""},
        {u"{\\fArial|b1;\\H2x;Item 1}", "Item 1", "{\\fArial|b1;\\H2x;"},
        {u"\\C1;\\Lred\\l text", "red text", "\\C1;\\L"},
        {u"\\pxqc;\\PNext", "\r\nNext", "\\pxqc;"},
        {u"\\C1;\\U+00E9", "\xC3\xA9", "\\C1;"},
        {u"{\\S1/2;}", "1/2", "{"},
        {u"", "", ""},
    };
    // The leading codes end at the first thing that yields text, which may itself be a code: \P
    // gives a line break, \U+00E9 a character and \S1/2; the text 1/2, so none of them is counted
    // as leading.
    for (const auto& c : cases) {
        std::u16string plain;
        std::u16string leading;
        ASSERT_TRUE(stripMText(c.contents, nullptr, plain, &leading));
        EXPECT_EQ(narrow(leading), c.leading) << narrow(c.contents);
        EXPECT_EQ(narrow(plain), c.plain) << narrow(c.contents);
    }
    std::u16string plain = u"x";
    EXPECT_FALSE(stripMText(nullptr, nullptr, plain, nullptr));
    EXPECT_TRUE(plain.empty());
}

} // namespace
} // namespace kodb::test
