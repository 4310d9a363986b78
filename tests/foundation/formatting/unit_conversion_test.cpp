/*
 * Converts values between units named in a small unit file, and checks the helpers that parse unit
 * headers, read numbers and give factors between numbered drawing units. The fixture writes the
 * file and installs a host whose findFile leads the library to it. It calls dmterm after changing
 * the host, so that units read under one setup do not answer in the next. Host, unit data and hook
 * counters are shared by the process, which makes the order of installing, converting and
 * restoring matter.
 */
#include <kodb/foundation/formatting/unit_conversion.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

/// A host that finds the unit file of the test and nothing else.
class UnitHost : public KoDbHostApplicationServices
{
public:
    // Full path that findFile hands out; while it is empty the host behaves as if there were no
    // unit file.
    std::u16string file;

    // Borrowed, not owned: a test that sets it must clear it before its object goes out of scope.
    TarnInternalServices* internal = nullptr;

    const char16_t* program() override { return u"kodbtest-program"; }
    TarnInternalServices* tarnInternalServices() override { return internal; }
    Tarn::ErrorStatus findFile(char16_t* fullPath, std::int32_t bufferLength, const char16_t* fileName, KoDbDatabase*,
                               KoDb::FindFileHint) override
    {
        // The size must stay below bufferLength because the terminator takes one more place: a
        // path of 260 characters needs a buffer of 261.
        if (std::u16string(fileName) != u"kodbtest-.unt" || file.empty() ||
            static_cast<std::int32_t>(file.size()) >= bufferLength)
            return Tarn::eFileNotFound;
        std::copy(file.begin(), file.end(), fullPath);
        fullPath[file.size()] = 0;
        return Tarn::eOk;
    }
};

// A header line starts with an asterisk and lists the names of a unit. The line after it holds
// either five integers, a factor and an offset, or an expression in other units. The place of the
// 1 among the integers keeps lengths, masses, times and temperatures apart. The unit loop is
// defined by itself on purpose, and u1 to u6 are there to raise the number of units.
constexpr const char* kUnits = "; lengths, masses, times and temperatures\n"
                               "*meter(s),metre(s),m\n"
                               "1,0,0,0,0,1.0,0.0\n"
                               "*inch(es),in\n"
                               "=0.0254 meter\n"
                               "*millimeter(s),mm\n"
                               "=meter/1000 ; a comment\n"
                               "*f(oo.ee)t,ft\n"
                               "=12 inches\n"
                               "*gram(s)\n"
                               "0,1,0,0,0,0.001,0.0\n"
                               "*second(s),sec\n"
                               "0,0,1,0,0,1.0,0.0\n"
                               "*hour(s)\n"
                               "=3600 seconds\n"
                               "*kilometer(s)\n"
                               "=1000 meters\n"
                               "*kelvin\n"
                               "0,0,0,1,0,1.0,0.0\n"
                               "*celsius\n"
                               "0,0,0,1,0,1.0,273.15\n"
                               "*fahrenheit\n"
                               "0,0,0,1,0,0.5555555555555556,255.3722222222222\n"
                               "*sq,square\n"
                               "^2\n"
                               "*loop\n"
                               "=loop\n"
                               "*u1\n=meter\n*u2\n=meter\n*u3\n=meter\n*u4\n=meter\n*u5\n=meter\n*u6\n=meter\n";

class UnitConversion : public testing::Test
{
protected:
    void SetUp() override
    {
        mPath = std::filesystem::temp_directory_path() / "kodb-units-test.unt";
        // Binary mode keeps the line ends as plain \n on Windows too.
        std::FILE* f = std::fopen(mPath.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(kUnits, f);
        std::fclose(f);
        mHost.file = mPath.u16string();
        mPrevious = kodbHostApplicationServices();
        ASSERT_EQ(kodbSetHostApplicationServices(&mHost), Tarn::eOk);
        // Comes after the new host is in place, so the next conversion looks for the unit file
        // through mHost.
        dmterm();
    }
    // The previous host goes back first, because mHost dies with the fixture and the library must
    // not keep a pointer to it.
    void TearDown() override
    {
        (void)kodbSetHostApplicationServices(mPrevious);
        dmterm();
        std::filesystem::remove(mPath);
    }

    // Expects the success code 5100. The check is not fatal, so after a failure the caller gets
    // -1.0, which its own comparison then rejects as well.
    double convert(double value, const char16_t* from, const char16_t* to)
    {
        double result = -1.0;
        EXPECT_EQ(koutCvUnit(value, from, to, &result), 5100) << std::string(from, from + std::u16string(from).size());
        return result;
    }

    std::filesystem::path mPath;
    UnitHost mHost;
    KoDbHostApplicationServices* mPrevious = nullptr;
};

TEST_F(UnitConversion, ConvertsBetweenUnitsAndExpressions)
{
    // An inch is 0.0254 meter and a millimeter is meter/1000, so the result is 0.0254 / 0.001 =
    // 25.4.
    EXPECT_NEAR(convert(1, u"inch", u"millimeter"), 25.4, 1e-12);
    // Names match in either case, and FEET is the plural that the header f(oo.ee)t spells.
    EXPECT_NEAR(convert(2, u"FEET", u"in"), 24, 1e-12);
    EXPECT_NEAR(convert(1, u"foot", u"mm"), 304.8, 1e-9);
    // Factor and offset lead through kelvin: 100 + 273.15 = 373.15, and (373.15 - 255.3722) /
    // 0.5556 = 212.
    EXPECT_NEAR(convert(100, u"celsius", u"fahrenheit"), 212, 1e-9);
    EXPECT_NEAR(convert(1, u"sq meter", u"meter^2"), 1, 1e-12);
    // The prefix squares the unit after it, so a square foot is 12 * 12 = 144 square inches.
    EXPECT_NEAR(convert(1, u"square foot", u"inch^2"), 144, 1e-9);
    // 36 * 1000 / 3600 = 10.
    EXPECT_NEAR(convert(36, u"kilometers/hour", u"meter/second"), 10, 1e-12);

    // Starts at 7.0 to show that no refusal below writes a result. They cover differing dimensions
    // (twice), an unknown name, a prefix without a unit, a unit defined by itself, a stray
    // character and a null name.
    double result = 7.0;
    EXPECT_EQ(koutCvUnit(1, u"inch", u"gram", &result), -5001);
    EXPECT_EQ(koutCvUnit(1, u"meter/second/second", u"meter", &result), -5001);
    EXPECT_EQ(koutCvUnit(1, u"furlong", u"meter", &result), -5001);
    EXPECT_EQ(koutCvUnit(1, u"sq", u"meter", &result), -5001);
    EXPECT_EQ(koutCvUnit(1, u"loop", u"meter", &result), -5001);
    EXPECT_EQ(koutCvUnit(1, u"meter#", u"meter", &result), -5001);
    EXPECT_EQ(koutCvUnit(1, nullptr, u"meter", &result), -5001);
    EXPECT_EQ(result, 7.0);

    double values[3] = {1, 2, 3};
    // Converts the array in place and returns 1, or 0 on failure. The refused second call leaves
    // the values from the first, such as 3 * 1000 = 3000.
    EXPECT_EQ(rxCvunit(values, u"meter", u"mm", 3), 1);
    EXPECT_DOUBLE_EQ(values[2], 3000);
    EXPECT_EQ(rxCvunit(values, u"meter", u"gram", 3), 0);
    EXPECT_DOUBLE_EQ(values[2], 3000);
}

// The host's hooks around a conversion, which the library asks for once.
struct HookedServices : TarnInternalServices
{
    // The hooks are plain function pointers without an object, so the counters they change have to
    // be static.
    static inline int begun = 0;
    static inline int ended = 0;
    static inline int asked = 0;
    static void begin(std::int32_t phase, void* work, UnitConversionState* state, std::int32_t* scratch)
    {
        EXPECT_EQ(phase, 1);
        EXPECT_NE(work, nullptr);
        // The begin hook expects cleared state: zero numbers, empty text and zero scratch.
        EXPECT_EQ(state->integers[0], 0);
        EXPECT_EQ(state->reals[1], 0.0);
        EXPECT_TRUE(state->text.empty());
        EXPECT_EQ(*scratch, 0);
        ++begun;
    }
    static void end(void* work)
    {
        EXPECT_NE(work, nullptr);
        ++ended;
    }
    // The comma operator counts the request and then yields the hook's address.
    UnitConversionBegin unitConversionBeginHook() override { return ++asked, &begin; }
    UnitConversionEnd unitConversionEndHook() override { return &end; }
};

TEST_F(UnitConversion, TellsTheHostsHooks)
{
    HookedServices internal;
    // Has to be set before the first conversion of the test, because the library asks for the
    // hooks once and keeps the answer.
    mHost.internal = &internal;
    EXPECT_NEAR(convert(1, u"inch", u"millimeter"), 25.4, 1e-12);
    double result = 0.0;
    EXPECT_EQ(koutCvUnit(1, u"inch", u"gram", &result), -5001); // a failed conversion is told as well
    EXPECT_EQ(koutCvUnit(1, nullptr, u"gram", &result), -5001); // refused before anything begins
    // Two of the three calls reach the hooks, and begin and end stay paired even when the
    // conversion fails.
    EXPECT_EQ(HookedServices::begun, 2);
    EXPECT_EQ(HookedServices::ended, 2);
    EXPECT_EQ(HookedServices::asked, 1);
    mHost.internal = nullptr;
}

// The list of units ends with u1 again, so the first unit is asked for once more after ten others.
TEST_F(UnitConversion, ManyUnitsAndNoFile)
{
    // More units than the cache holds convert all the same.
    for (const char16_t* unit :
         {u"u1", u"u2", u"u3", u"u4", u"u5", u"u6", u"meter", u"inch", u"mm", u"gram", u"second", u"u1"})
        EXPECT_NEAR(convert(1, unit, unit), 1, 1e-12);
    // Without a unit file nothing converts.
    mHost.file.clear();
    // Makes the library look for the file again; otherwise units loaded by the loop above could
    // still answer.
    dmterm();
    double result = 0.0;
    EXPECT_EQ(koutCvUnit(1, u"meter", u"meter", &result), -5001);
}

TEST(UnitInput, HeaderLines)
{
    char16_t shortForm[256];
    char16_t longForm[256];
    // The dot in the parentheses splits two endings: the first output takes the part before it,
    // the second the part after it. An empty first part is allowed, so 12(.5)d gives 12d and 125d.
    dms_p(u"12(.5)d", shortForm, longForm);
    EXPECT_EQ(std::u16string(shortForm), u"12d");
    EXPECT_EQ(std::u16string(longForm), u"125d");
    dms_p(u"a(b.c)d", shortForm, longForm);
    EXPECT_EQ(std::u16string(shortForm), u"abd");
    EXPECT_EQ(std::u16string(longForm), u"acd");
    // The first output may be null. Without a dot, the text in parentheses belongs to the second
    // form.
    dms_p(u"meter(s)", nullptr, longForm);
    EXPECT_EQ(std::u16string(longForm), u"meters");

    // Leading asterisks and the line end do not take part in the match, but the whole name must
    // fit: FOOTS fails although FOOT is a form of the unit.
    EXPECT_TRUE(matchUnitName(u"FEET", u"**f(oo.ee)t,ft\n"));
    EXPECT_TRUE(matchUnitName(u"FT", u"*f(oo.ee)t,ft"));
    EXPECT_FALSE(matchUnitName(u"FOOTS", u"*f(oo.ee)t,ft"));
    char16_t name[32];
    char16_t rest[32];
    ASSERT_TRUE(parseUnitHeader(u"*inch(es),in\n", name, rest));
    EXPECT_EQ(std::u16string(name), u"inch(es)");
    EXPECT_EQ(std::u16string(rest), u"in");
    const std::u16string long32(32, u'n');
    // A name of 32 characters needs 33 places with its terminator and is refused, while 31 just
    // fit. A rest that is too long is no failure; it comes back empty.
    EXPECT_FALSE(parseUnitHeader((u"*" + long32 + u",x").c_str(), name, rest));
    ASSERT_TRUE(parseUnitHeader((u"*" + long32.substr(1) + u",x").c_str(), name, rest));
    ASSERT_TRUE(parseUnitHeader((u"*m," + long32).c_str(), name, rest));
    EXPECT_EQ(std::u16string(rest), u"");
}

TEST(UnitInput, GetDouble)
{
    const char16_t* cursor = u"2.5,3";
    double value = 0.0;
    // On success the cursor stops at the first character that is not part of the number. On
    // failure it stays where it was and the value becomes 0.
    EXPECT_EQ(get_double(&cursor, &value), 1);
    EXPECT_EQ(value, 2.5);
    EXPECT_EQ(*cursor, u',');
    const char16_t* bad = u"x";
    EXPECT_LE(get_double(&bad, &value), 0);
    EXPECT_EQ(value, 0.0);
    EXPECT_EQ(*bad, u'x');
}

TEST(UnitInput, ConversionBetweenDrawingUnits)
{
    struct Case
    {
        std::int32_t from, to;
        double factor;
    } cases[] = {{1, 4, 25.4}, {2, 1, 12.0}, {6, 7, 0.001}, {0, 6, 1.0}, {19, 20, 1.0 / 3.26}, {3, 10, 1760.0}};
    for (const Case& test : cases) {
        double factor = 0.0;
        ASSERT_EQ(kodbGetUnitsConversion(test.from, test.to, factor), Tarn::eOk);
        // The tolerance grows with the factor, so 0.001 is checked as strictly as 1760.
        EXPECT_NEAR(factor, test.factor, 1e-12 * test.factor) << test.from << " to " << test.to;
    }
    double untouched = 7.0;
    // The unit numbers 0 and 20 are accepted above; 21 and -1 lie outside the range and leave the
    // factor untouched.
    EXPECT_EQ(kodbGetUnitsConversion(21, 1, untouched), Tarn::eInvalidInput);
    EXPECT_EQ(kodbGetUnitsConversion(1, -1, untouched), Tarn::eInvalidInput);
    EXPECT_EQ(untouched, 7.0);
}

} // namespace
