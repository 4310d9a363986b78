#include <kodb/foundation/basics/international.h>
#include <kodb/foundation/formatting/international.h>
#include <kodb/platform/settings/ini_file.h>
#include <kodb/platform/settings/settings.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class International : public testing::Test
{
protected:
    void write(std::initializer_list<std::pair<const char16_t*, const char16_t*>> values)
    {
        kodb::platform::IniFile profile;
        for (const auto& [key, value] : values)
            profile.write(u"intl", key, value);
        std::filesystem::create_directories(std::filesystem::path(kodb::platform::configurationFolder()));
        ASSERT_TRUE(kodb::platform::succeeded(profile.save(mPath)));
        IS_WinIniChanged();
    }
    void TearDown() override
    {
        std::filesystem::remove(std::filesystem::path(mPath));
        IS_WinIniChanged();
    }

    std::u16string mPath = kodb::platform::configurationFolder() + u"/win.ini";
};

TEST_F(International, DatesAndTimesByTheUsersPatterns)
{
    write({{u"sShortDate", u"M/d/yy"},
           {u"sLongDate", u"dddd, d MMMM yyyy"},
           {u"iTime", u"0"},
           {u"sTimeFormat", u"h:mm:ss tt"},
           {u"iMsec", u"2"},
           {u"s1159", u"AM"},
           {u"s2359", u"PM"}});
    char16_t out[64];
    EXPECT_EQ(std::u16string(IS_FormatDateShort(5, 3, 2026, out, 64)), u"3/5/26");
    EXPECT_EQ(std::u16string(IS_FormatDateLong(5, 3, 2026, out, 64)), u"Thursday, 5 March 2026");
    EXPECT_EQ(std::u16string(IS_FormatTimeShort(14, 7, out, 64)), u"2:07:00 PM");
    EXPECT_EQ(std::u16string(IS_FormatTimeLong(9, 5, 3, 456, out, 64)), u"9:05:03:45 AM");
    char16_t* copy = IS_FormatDateShort(1, 1, 2000, nullptr, 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::u16string(copy), u"1/1/00");
    std::free(copy);
    EXPECT_EQ(IS_FormatDateShort(1, 1, 2000, nullptr, 3), nullptr);
}

TEST_F(International, DatePictures)
{
    char16_t out[64];
    EXPECT_EQ(std::u16string(kodb::formatDatePicture(u"M/d/yy", 5, 3, 2026, out, 64)), u"3/5/26");
    EXPECT_EQ(std::u16string(kodb::formatDatePicture(u"yyyy-MM-dd", 5, 3, 2026, out, 64)), u"2026-03-05");
    EXPECT_EQ(std::u16string(kodb::formatDatePicture(u"ddd MMM 'y'", 1, 1, 2000, out, 64)), u"Sat Jan y");
    EXPECT_EQ(std::u16string(kodb::formatDatePicture(u"yyyy", 1, 1, 99, out, 64)), u"99");
    char16_t small[4];
    EXPECT_EQ(std::u16string(kodb::formatDatePicture(u"yyyy", 1, 1, 2026, small, 4)), u"202");
    EXPECT_EQ(kodb::dayOfWeek(15, 10, 1582), 5); // the first Gregorian day was a Friday
    EXPECT_EQ(kodb::dayOfWeek(4, 10, 1582), 4);  // and the Julian day before it a Thursday
}

} // namespace
