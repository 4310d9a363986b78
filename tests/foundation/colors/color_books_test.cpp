// The colour-book lookup through the test's colour-book module, which lies beside the library.

#include <kodb/foundation/colors/color.h>
#include <kodb/foundation/colors/color_books.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The location is a plain public member read anew on every call, so a test can point one host at
// another place, or at none, between two lookups.
class BookHost : public kodb::test::TestHost
{
public:
    const char16_t* location = u"books";
    const char16_t* colorBookLocation() override { return location; }
};

// Gives the lookup a colour that already has a value, index 1, so that a test can tell a value the
// lookup wrote from one it left alone.
KoCmColor red()
{
    KoCmColor color;
    EXPECT_EQ(color.setColorIndex(1), Tarn::eOk);
    return color;
}

} // namespace

TEST(ColorBooks, FindsAColourByBookAndName)
{
    BookHost host;
    KoCmColor color = red();
    ASSERT_EQ(kocmGetColorFromColorBookName(color, u"Test Inks", u"Brick"), Tarn::eOk);
    EXPECT_EQ(color.red(), 178);
    EXPECT_EQ(color.green(), 34);
    EXPECT_EQ(std::u16string(color.colorName()), u"Brick");
    EXPECT_EQ(std::u16string(color.bookName()), u"Test Inks");
}

TEST(ColorBooks, FailuresLeaveNoColour)
{
    BookHost host;
    struct Case
    {
        const char16_t* book;
        const char16_t* name;
        const char16_t* location;
        Tarn::ErrorStatus status;
    } cases[] = {
        {nullptr, u"Brick", u"books", Tarn::eBadColor},
        {u"Test Inks", nullptr, u"books", Tarn::eBadColor},
        {u"Other Inks", u"Brick", u"books", Tarn::eBadColor},
        {u"Test Inks", u"Sand", u"books", Tarn::eBadColor},
        {u"Test Inks", u"Brick", u"elsewhere", Tarn::eInvalidInput},
        {u"Test Inks", u"Brick", nullptr, Tarn::eInvalidInput},
    };
    // A missing or unknown book or name gives eBadColor, while a location that is wrong or null
    // gives eInvalidInput, even though book and name are good there.
    for (const Case& test : cases) {
        host.location = test.location;
        KoCmColor color = red();
        EXPECT_EQ(kocmGetColorFromColorBookName(color, test.book, test.name), test.status);
        // The colour began as index 1, so finding no colour here means that the failed lookup
        // overwrote it.
        EXPECT_EQ(color.colorMethod(), KoCmEntityColor::kNone);
    }
}
