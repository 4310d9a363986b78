/*
 * Turns distances and angles into text under chosen unit settings, and reads such text back into
 * numbers. The small helpers pass gDrawing and gGlobals to the library functions, and the fixture
 * resets both before each of its tests, so a test sets only the fields it depends on. Round trips
 * tie formatter and reader together, and the last test reads distances without any settings.
 */
#include <kodb/foundation/formatting/fmtin.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/foundation/formatting/units_format.h>

#include "foundation/formatting/units_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The drawing and global settings that the tests choose; these stand in for the working drawing.
kodb::DrawingUnits gDrawing;
// calcup reads its units from here for kind 1, and from gDrawing for kinds 0 and 2.
kodb::GlobalUnits gGlobals;

// Formats the value twice, into a buffer and as a string, and expects the same text, so each use
// of q checks both forms.
std::u16string q(std::int32_t mode, double value, std::int32_t maxLength = 16)
{
    char16_t buffer[133];
    kodb::qformatWith(gDrawing, gGlobals, mode, buffer, 133, value, maxLength);
    // The string form is the buffer's text, whole.
    EXPECT_EQ(kodb::formatUnitsWith(gDrawing, gGlobals, mode, value, maxLength), std::u16string(buffer));
    return buffer;
}

// Binds gDrawing, so a base angle or direction set by a test takes part in the reading.
bool getang(const char16_t* text, std::int32_t mode, double* normalized, double* angle, std::nullptr_t)
{
    return kodb::getangWith(gDrawing, text, mode, normalized, angle);
}

void calcup(std::int32_t kind, std::int32_t options, std::int32_t* units, std::int32_t* precision)
{
    kodb::calcupWith(gDrawing, gGlobals, kind, options, units, precision);
}

class UnitsFormat : public testing::Test
{
protected:
    // The settings are globals and outlive a test; without this reset, the units of one test would
    // leak into the next.
    void SetUp() override
    {
        gDrawing = kodb::DrawingUnits();
        gGlobals = kodb::GlobalUnits();
    }
    void distance(int units, int precision, int unitMode = 0)
    {
        gDrawing.lunits = static_cast<std::int16_t>(units);
        gDrawing.luprec = static_cast<std::int16_t>(precision);
        gDrawing.unitmode = static_cast<std::int16_t>(unitMode);
    }
    void angle(int units, int precision)
    {
        gDrawing.aunits = static_cast<std::int16_t>(units);
        gDrawing.auprec = static_cast<std::int16_t>(precision);
    }
};

TEST_F(UnitsFormat, Distances)
{
    using namespace kodb::units;
    // The outputs show what the unit numbers mean: 2 is decimal, 3 feet and decimal inches, 4 feet
    // and fractional inches, 5 plain fractions.
    distance(2, 4);
    EXPECT_EQ(q(0, 1.5), u"1.5000");
    EXPECT_EQ(q(kNoTrailingZeros, 1.5), u"1.5");
    EXPECT_EQ(q(kNoTrailingZeros, 2.0), u"2");
    EXPECT_EQ(q(kNoLeadingZero, 0.5), u".5000");
    EXPECT_EQ(q(kNoLeadingZero, -0.5), u"-.5000");
    // Written out, 1e20 has 21 digits and cannot fit the 16 characters allowed, so the text turns
    // scientific.
    EXPECT_EQ(q(0, 1e20), u"1.0000E+20");
    EXPECT_EQ(q(0, 1e200), u"1.0000E+200"); // three exponent digits where they are needed
    // A length limit of 0 drops the decimals as well, although the precision is 4.
    EXPECT_EQ(q(0, 10.0, 0), u"1E+01");

    distance(3, 2);
    EXPECT_EQ(q(0, 15.5), u"1'-3.50\"");
    EXPECT_EQ(q(0, 12.0), u"1'-0.00\"");
    EXPECT_EQ(q(kNoZeroInches, 12.0), u"1'");
    // Rounding carries into the feet: 11.999 becomes 12.00 inches, which must show as one foot and
    // not as 0'-12.00".
    EXPECT_EQ(q(0, 11.999), u"1'-0.00\"");

    distance(4, 4);
    // Precision 4 means sixteenths. 15.5 is one foot and 3 8/16 inches, and the fraction is
    // reduced to 1/2.
    EXPECT_EQ(q(0, 15.5), u"1'-3 1/2\"");
    EXPECT_EQ(q(kNoZeroFeet, 0.5), u"1/2\"");
    EXPECT_EQ(q(0, 11.999), u"1'-0\"");
    EXPECT_EQ(q(0, -15.5), u"-1'-3 1/2\"");
    EXPECT_EQ(q(kStackedOrDegreeMark, 15.5), u"1'-3{\\H0.700000x;\\S1/2;}\"");
    // Unit mode 1 moves the hyphen from behind the feet to between whole inches and fraction, so
    // the text holds no blank.
    distance(4, 4, 1);
    EXPECT_EQ(q(0, 15.5), u"1'3-1/2\"");

    distance(5, 3);
    EXPECT_EQ(q(0, 2.25), u"2 1/4");
    EXPECT_EQ(q(0, 0.125), u"1/8");

    // The q conversion of the engine (under a new drawing's settings) drops the sign of a value shown as zero.
    char16_t buffer[64];
    // The width 9 pads on the left: 0.0000 takes six characters, so three blanks come first.
    asprintf(buffer, u"[%9.16q0]", -0.00001);
    EXPECT_EQ(std::u16string(buffer), u"[   0.0000]");
    asprintf(buffer, u"[%.16q0]", -2.5);
    EXPECT_EQ(std::u16string(buffer), u"[-2.5000]");
}

// Feet, and the whole inches of fractional units, are printed as 32-bit numbers: a value whose count would not fit
// there is shown in scientific notation, as one beyond the largest shown in feet is.
TEST_F(UnitsFormat, CountsBeyondThirtyTwoBitsGoToScientificNotation)
{
    distance(4, 4);
    // 2.4e10 inches are 2000000000 feet, which is below 2147483647; 3e10 inches would be
    // 2500000000 feet and no longer fit.
    EXPECT_EQ(q(0, 2.4e10), u"2000000000'-0\"");
    EXPECT_EQ(q(0, 3e10), u"3.0000E+10");
    EXPECT_EQ(q(0, -3e10), u"-3.0000E+10");
    distance(3, 2);
    EXPECT_EQ(q(0, 1e11), u"1.00E+11");
    distance(5, 3);
    // Units 5 have no feet, so here the inches themselves must fit: 2e9 does and 3e9 does not.
    EXPECT_EQ(q(0, 2e9), u"2000000000");
    EXPECT_EQ(q(0, 3e9), u"3.000E+09");
}

TEST_F(UnitsFormat, Angles)
{
    angle(0, 2);
    // A relative angle keeps its sign: -0.5 radians are -28.65 degrees.
    EXPECT_EQ(q(kodb::kRelativeAngle, -0.5, 20), u"-28.65");
    // Just below a full turn, the value rounds to 360.00 and is shown as 0.00 unless the flag
    // below asks for the full turn.
    EXPECT_EQ(q(kodb::kAbsoluteAngle, 2 * kPi - 1e-9, 20), u"0.00");
    kodb::angleFormatterFullTurn = true;
    EXPECT_EQ(q(kodb::kAbsoluteAngle, 2 * kPi - 1e-9, 20), u"360.00");
    // The flag belongs to neither settings object, so SetUp does not reset it and the test has to.
    kodb::angleFormatterFullTurn = false;
    angle(1, 4);
    // 0.5 radians are 28.6479 degrees; 0.6479 * 60 gives 38 minutes, and the remaining 0.87
    // minutes give 52 seconds.
    EXPECT_EQ(q(kodb::kAbsoluteAngle, 0.5, 20), u"28d38'52\"");
    angle(2, 1);
    EXPECT_EQ(q(kodb::kAbsoluteAngle, kPi / 2, 20), u"100.0g");
    angle(3, 3);
    EXPECT_EQ(q(kodb::kAbsoluteAngle, 1.0, 20), u"1.000r");
    angle(4, 0);
    // Units 4 write bearings from north or south, while the value itself counts from east. A
    // direction on an axis shrinks to its single letter.
    EXPECT_EQ(q(kodb::kAbsoluteAngle, kPi / 4, 20), u"N 45d E");
    EXPECT_EQ(q(kodb::kAbsoluteAngle, kPi / 2, 20), u"N");
    EXPECT_EQ(q(kodb::kAbsoluteAngle, 0.0, 20), u"E");
    // 90.3 degrees round to 90 at precision 0, so the axis is judged after rounding.
    EXPECT_EQ(q(kodb::kAbsoluteAngle, kPi / 2 + 0.3 * kPi / 180, 20), u"N");
    angle(0, 4);
    EXPECT_EQ(q(kodb::kAbsoluteAngle, 1.0, 0), u"57");
}

TEST_F(UnitsFormat, AnglesFormatAndReadBack)
{
    for (int units = 0; units <= 4; ++units) {
        angle(units, 6);
        for (double a : {0.0, 0.3, 1.0, 2.5, 4.0, 5.9}) {
            SCOPED_TRACE(testing::Message() << "units " << units << " angle " << a);
            const std::u16string text = q(kodb::kAbsoluteAngle, a, 30);
            double normalized = -1.0;
            double raw = -1.0;
            ASSERT_TRUE(getang(text.c_str(), 0, &normalized, &raw, nullptr));
            // The wider tolerance leaves room for rounding to whole seconds, as half a second is
            // about 2.4e-6 radians.
            EXPECT_NEAR(normalized, a, units == 1 || units == 4 ? 5e-6 : 1e-6);
        }
    }
}

TEST_F(UnitsFormat, DistancesFormatAndReadBack)
{
    // Scientific, decimal and fractional texts are numbers as users type them; feet and inches are read by the
    // host's own length input.
    for (int units : {1, 2, 5}) {
        // Precision 6 gives sixty-fourths, so 0.015625 = 1/64 and the other values have exact
        // fractions.
        distance(units, units == 5 ? 6 : 8);
        for (double d : {0.0, 0.015625, 1.5, -2.25, 123.4375, 98765.5, -0.75}) {
            SCOPED_TRACE(testing::Message() << "units " << units << " value " << d);
            const std::u16string text = q(0, d, 30);
            double back = 1e99;
            // Comparing the result with the text's size proves that the scan used the whole text
            // and did not stop early.
            ASSERT_EQ(scanrval(text.c_str(), &back, false), static_cast<std::int32_t>(text.size()));
            EXPECT_NEAR(back, d, 1e-7 * (1 + std::fabs(d)));
        }
    }
}

TEST_F(UnitsFormat, AngleInput)
{
    double n = 0.0;
    double a = 0.0;
    ASSERT_TRUE(getang(u"N 45d E", 0, &n, &a, nullptr));
    EXPECT_NEAR(a, kPi / 4, 1e-12);
    angle(2, 0);
    ASSERT_TRUE(getang(u"45", 0, &n, &a, nullptr));
    // A bare number takes the drawing's angle units, here grads: 45 * 0.9 = 40.5 degrees.
    EXPECT_NEAR(a, 45 * 0.9 * kPi / 180, 1e-12);
    angle(0, 0);
    ASSERT_TRUE(getang(u"10d30'", 0, &n, &a, nullptr));
    EXPECT_NEAR(a, 10.5 * kPi / 180, 1e-12);
    ASSERT_TRUE(getang(u"1d2'3\"", 0, &n, &a, nullptr));
    EXPECT_NEAR(a, (1 + 2 / 60.0 + 3 / 3600.0) * kPi / 180, 1e-12);
    ASSERT_TRUE(getang(u"w", 0, &n, &a, nullptr));
    EXPECT_NEAR(a, kPi, 1e-12);
    // A compass letter may follow an underscore; south is 270 degrees.
    ASSERT_TRUE(getang(u"_S", 0, &n, &a, nullptr));
    EXPECT_NEAR(a, 3 * kPi / 2, 1e-12);
    ASSERT_TRUE(getang(u"S 30d W", 0, &n, &a, nullptr));
    // The bearing turns 30 degrees from south towards west: 270 - 30 = 240.
    EXPECT_NEAR(a, 3 * kPi / 2 - kPi / 6, 1e-12);
    // From here zero lies at 1 radian and angles run clockwise, so a plain 90 becomes 1 - pi/2.
    // The prefix << ignores both settings and gives pi/2.
    gDrawing.angbase = 1.0;
    gDrawing.angdir = true;
    ASSERT_TRUE(getang(u"<<90", 0, &n, &a, nullptr));
    EXPECT_NEAR(a, kPi / 2, 1e-12);
    ASSERT_TRUE(getang(u"90", 0, &n, &a, nullptr));
    EXPECT_NEAR(a, 1.0 - kPi / 2, 1e-12);
    // Mode 2 also leaves base and direction out. The raw angle keeps its sign, while the
    // normalized one is 360 - 30 = 330 degrees.
    ASSERT_TRUE(getang(u"-30", 2, &n, &a, nullptr));
    EXPECT_NEAR(a, -kPi / 6, 1e-12);
    EXPECT_NEAR(n, 2 * kPi - kPi / 6, 1e-12);

    n = a = 7.0;
    // Among the refusals are a fraction of a degree followed by minutes, a bearing of 100 degrees,
    // seconds before minutes and a bearing in grads. The outputs keep their 7.0.
    for (const char16_t* bad :
         {u"10.5d30'", u"S 100d W", u"", u"<<<<1", u"abc", u"5x", u"1e9r", u"1d2\"3'", u"N 45g E"}) {
        SCOPED_TRACE(std::string(bad, bad + std::u16string(bad).size()));
        EXPECT_FALSE(getang(bad, 0, &n, &a, nullptr));
    }
    EXPECT_EQ(n, 7.0);
    EXPECT_EQ(a, 7.0);
}

TEST_F(UnitsFormat, UnitsAndPrecisionByKind)
{
    gDrawing.lunits = 4;
    gDrawing.luprec = 5;
    gDrawing.aunits = 1;
    gDrawing.auprec = -2;
    gGlobals.lunits = 4;
    gGlobals.luprec = 7;
    std::int32_t units = 0;
    std::int32_t precision = 0;
    calcup(0, 0, &units, &precision);
    EXPECT_EQ(units, 4);
    EXPECT_EQ(precision, 5);
    // Kind 2 gives the angle units, and the negative precision is raised to 0.
    calcup(2, 0, &units, &precision);
    EXPECT_EQ(units, 1);
    EXPECT_EQ(precision, 0);
    // Option 0x40 replaces the feet and inches of units 4 by decimal units 2 and lowers the
    // precision from 5 to 3.
    calcup(0, 0x40, &units, &precision);
    EXPECT_EQ(units, 2);
    EXPECT_EQ(precision, 3);
    calcup(1, 0, &units, &precision);
    EXPECT_EQ(units, 4);
    EXPECT_EQ(precision, 7);
}

} // namespace

TEST(DistanceInput, ReadsEveryLinearForm)
{
    struct Case
    {
        const char16_t* text;
        double value;
    };
    // The results are in inches, so 3'6 is 3 * 12 + 6 = 42. A sign in front covers the whole text
    // (-3'6" is -42, not -30), while a hyphen further in only separates the parts.
    for (const Case& c :
         {Case{u"15.5", 15.5}, Case{u"1.55E+01", 15.5}, Case{u" -2 ", -2.0}, Case{u"15 1/2", 15.5},
          Case{u"15-1/2", 15.5}, Case{u"3/4", 0.75}, Case{u"1'-3.5\"", 15.5}, Case{u"1'-3 1/2\"", 15.5},
          Case{u"1' 3-1/2\"", 15.5}, Case{u"2'", 24.0}, Case{u"6\"", 6.0}, Case{u"6 1/2\"", 6.5}, Case{u"3'6", 42.0},
          Case{u"-3'6\"", -42.0}, Case{u"+1'0\"", 12.0}, Case{u"0'-0 1/4\"", 0.25}}) {
        double value = -1.0;
        EXPECT_TRUE(kodb::readDistance(c.text, &value)) << std::u16string(c.text).size();
        EXPECT_DOUBLE_EQ(value, c.value);
    }
    // A refusal leaves the value at -1.0. The texts include feet given twice, a foot mark without
    // a number, a second sign, and two numbers that form no fraction.
    for (const char16_t* bad : {u"", u"abc", u"1'2'", u"'6", u"3'-x\"", u"1'--2\"", u"6\"\"", u"1 2", u"--1", u"\""}) {
        double value = -1.0;
        EXPECT_FALSE(kodb::readDistance(bad, &value));
        EXPECT_EQ(value, -1.0);
    }
    EXPECT_FALSE(kodb::readDistance(nullptr, nullptr));
}
