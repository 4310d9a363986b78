/*
 * Checks that semicolons cut text into pieces that next() hands out one by one until it returns
 * false, and that rewind() starts again.
 */
#include <kodb/foundation/strings/text_tokenizer.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::u16string> tokens(const char16_t* text)
{
    TextTokenizer tokenizer(text);
    std::vector<std::u16string> out;
    std::u16string token = u"stale";
    while (tokenizer.next(token))
        out.push_back(token);
    return out;
}

TEST(TextTokenizer, Pieces)
{
    using List = std::vector<std::u16string>;
    EXPECT_EQ(tokens(u"a;;b"), (List{u"a", u"", u"b"}));
    // A semicolon at the end adds no empty piece, whereas one at the start does.
    EXPECT_EQ(tokens(u"a;"), (List{u"a"}));
    EXPECT_EQ(tokens(u";a"), (List{u"", u"a"}));
    EXPECT_EQ(tokens(u""), List{});
    EXPECT_EQ(tokens(nullptr), List{});
    TextTokenizer again(u"x;y");
    std::u16string token;
    ASSERT_TRUE(again.next(token));
    again.rewind();
    ASSERT_TRUE(again.next(token));
    EXPECT_EQ(token, u"x");
}

} // namespace
