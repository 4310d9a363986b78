/*
 * Checks the international settings read from the user's win.ini and the time texts formatted with
 * them. A test saves a profile, announces the change and then reads the settings, in that order.
 * The settings are shared by all the tests in the process, so each test ends by putting back an
 * empty profile.
 */
#include <kodb/foundation/basics/international.h>
#include <kodb/platform/settings/ini_file.h>
#include <kodb/platform/settings/settings.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Writes the profile's international section and reads it again.
class International : public testing::Test
{
protected:
    void TearDown() override { writeProfile({}); }

    void writeProfile(std::initializer_list<std::pair<const char16_t*, const char16_t*>> values)
    {
        // It starts empty, so a key left out of the list returns to its default instead of keeping
        // the value of an earlier profile.
        kodb::platform::IniFile profile;
        for (const auto& [key, value] : values)
            profile.write(u"intl", key, value);
        ASSERT_EQ(profile.save(kodb::platform::configurationFolder() + u"/win.ini"),
                  kodb::platform::SystemError::success);
        // This has to follow the save, so that the settings are taken from the new file.
        IS_WinIniChanged();
    }

    std::u16string picture(const char16_t* format, int h, int m, int s, int ms)
    {
        char16_t buffer[64];
        // The returned text is copied into a string before the local buffer goes away.
        return IS_FormatTimePicture(format, h, m, s, ms, buffer, 64);
    }
};

} // namespace

TEST_F(International, DefaultsOfANewProfile)
{
    writeProfile({});
    const kodb::InternationalSettings& s = kodb::internationalSettings();
    EXPECT_EQ(IS_GetMeasurementUnits(), 0);
    EXPECT_TRUE(s.hour24);
    EXPECT_EQ(s.timeSeparator, u':');
    EXPECT_EQ(s.millisecondPattern, u"uuu");
    EXPECT_EQ(s.decimalSeparator, u'.');
    EXPECT_EQ(s.thousandSeparator, 0);
    EXPECT_EQ(s.timeFormatWithMsecs, u":uuu");
}

TEST_F(International, ReadsAndShapesThePatterns)
{
    // Several values here are too long or out of range. Day and month names shrink to two letters,
    // 7 millisecond digits count as 0 with the pattern left at uuu, and the ten letters for the
    // morning are cut to seven. The milliseconds go in after the seconds, before the tt.
    writeProfile({{u"iMeasure", u"1"},
                  {u"sShortDate", u"dddd/MMMM/yy"},
                  {u"iTime", u"0"},
                  {u"sTimeFormat", u"h:mm:ss tt"},
                  {u"iMsec", u"7"},
                  {u"s1159", u"AMAMAMAMAM"},
                  {u"sThousand", u"'"},
                  {u"sDecimal", u","}});
    const kodb::InternationalSettings& s = kodb::internationalSettings();
    EXPECT_EQ(IS_GetMeasurementUnits(), 1);
    EXPECT_EQ(s.shortDate, u"dd/MM/yy");
    EXPECT_EQ(s.millisecondDigits, 0);
    EXPECT_EQ(s.millisecondPattern, u"uuu");
    EXPECT_EQ(s.timeFormatWithMsecs, u"h:mm:ss:uuu tt");
    EXPECT_EQ(s.morning, u"AMAMAMA");
    EXPECT_EQ(s.thousandSeparator, u'\'');
    EXPECT_EQ(s.decimalSeparator, u',');

    // Two digits give uu, and as this format has no seconds, the milliseconds go to the end.
    writeProfile({{u"sShortDate", u"d/M/yy"}, {u"iMsec", u"2"}, {u"sTimeFormat", u"tt h:mm"}, {u"iTime", u"0"}});
    EXPECT_EQ(kodb::internationalSettings().shortDate, u"d/M/yy");
    EXPECT_EQ(kodb::internationalSettings().timeFormatWithMsecs, u"tt h:mm:uu");
}

TEST_F(International, TimePictures)
{
    // With iTime at 0 the clock has 12 hours, so hour 0 prints as 12.
    writeProfile({{u"iTime", u"0"}, {u"s1159", u"AM"}, {u"s2359", u"PM"}});
    EXPECT_EQ(picture(u"hh:mm:ss tt", 0, 5, 9, 0), u"12:05:09 AM");
    // Letters count in either case, but a run takes only further lower-case letters.
    EXPECT_EQ(picture(u"h:m TT", 13, 5, 9, 0), u"1:5 PMPM");
    // Leaving out iTime brings back the 24-hour clock: hour 0 is now 00, though tt still prints
    // the morning text.
    writeProfile({{u"s1159", u"AM"}});
    EXPECT_EQ(picture(u"hh:mm:ss tt", 0, 5, 9, 0), u"00:05:09 AM");
    EXPECT_EQ(picture(u"h 'Uhr' mm", 14, 7, 0, 0), u"14 Uhr 07");
    EXPECT_EQ(picture(u"HH:mm", 14, 7, 0, 0), u"14:07");
    // Only the part below one second counts, 1234 giving 234. Fewer letters keep its leading
    // digits, and a fourth adds nothing.
    EXPECT_EQ(picture(u"u|uu|uuu|uuuu", 0, 0, 0, 1234), u"2|23|234|234");
    // 61 seconds wrap to 01, and a quote that is never closed runs to the end of the picture.
    EXPECT_EQ(picture(u"ss 'open", 0, 0, 61, 0), u"01 open");

    char16_t small[4];
    // Four units hold three characters and the terminator, so 09:30 is cut after the colon.
    EXPECT_EQ(std::u16string(IS_FormatTimePicture(u"hh:mm", 9, 30, 0, 0, small, 4)), u"09:");
    // No buffer and a size of 0 ask for an allocated text, which the caller frees. No buffer with
    // any other size, such as 5 below, gives null.
    char16_t* copy = IS_FormatTimePicture(u"hh", 9, 0, 0, 0, nullptr, 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::u16string(copy), u"09");
    std::free(copy);
    EXPECT_EQ(IS_FormatTimePicture(u"hh", 9, 0, 0, 0, nullptr, 5), nullptr);
    const std::u16string longPicture(60, u'x');
    // The result stops at 39 characters even though the buffer has room for 63.
    EXPECT_EQ(picture(longPicture.c_str(), 0, 0, 0, 0).size(), 39u);
}
