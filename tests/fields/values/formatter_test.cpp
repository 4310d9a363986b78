/*
 * Pins down how format strings are parsed, edited, built and applied to values, and how the text
 * and date helpers beside them behave. A format is split into records by kodbParseFormat, the
 * editing calls pick codes by bit masks, and KoFormatter::format turns a value and a format into
 * text that is compared exactly. Parsed records belong to the test, which deletes them with
 * kodbDeleteArray. Some output depends on the user's international profile, which the SystemItems
 * fixture rewrites and empties again afterwards, because the saved file outlasts the test.
 */
#include <kodb/fields/values/formatter.h>
#include <kodb/fields/values/value.h>
#include <kodb/foundation/basics/international.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/platform/settings/ini_file.h>
#include <kodb/platform/settings/settings.h>
#include <kodb/runtime/host/internal_services.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::u16string text(const KoString& s)
{
    return s.kwszPtr();
}

// Uses EXPECT_TRUE because the fatal ASSERT macros need a function that returns void. A failed
// format is reported and whatever out holds is still returned.
std::u16string formatted(const KoValue& v, const char16_t* format)
{
    KoString out;
    EXPECT_TRUE(KoFormatter::format(v, format, out));
    return text(out);
}

} // namespace

TEST(FormatCodes, Records)
{
    KoArray<KOFD_FORMAT*> records;
    ASSERT_TRUE(kodbParseFormat(u"%lu2 m", records));
    ASSERT_EQ(records.length(), 2);
    EXPECT_EQ(text(records[0]->text), u"%lu2");
    // The kind is a single bit, so kinds can be combined into masks: 1024 marks the %lu code and
    // is the number extractFormat takes further down, while 2097152 marks literal text.
    EXPECT_EQ(records[0]->kind, 1024u);
    EXPECT_EQ(records[0]->argument, 2);
    EXPECT_EQ(text(records[1]->text), u" m");
    EXPECT_EQ(records[1]->kind, 2097152u);
    // The old records go before the array is used again, since the next parse fills the same array
    // and the checks after it read from index 0.
    kodbDeleteArray(records);

    // The backslash keeps the first comma inside its piece and is itself dropped, so a\,b,c gives
    // two arguments, a,b and c.
    ASSERT_TRUE(kodbParseFormat(u"%ps[a\\,b,c]", records));
    ASSERT_EQ(records[0]->arguments.length(), 2);
    EXPECT_EQ(text(records[0]->arguments[0]), u"a,b");
    EXPECT_EQ(text(records[0]->arguments[1]), u"c");
    kodbDeleteArray(records);

    // Code letters match regardless of case, so %Pr3 counts as a precision code. A doubled percent
    // sign, or a blank behind the sign, keeps the letters from being read as a code.
    EXPECT_TRUE(KoFormatter::hasFormat(u"%LU2%Pr3", kodb::formatcode::kPrecision));
    EXPECT_FALSE(KoFormatter::hasFormat(u"%%lu2", kodb::formatcode::kLinearUnits));
    EXPECT_FALSE(KoFormatter::hasFormat(u"% lu2", kodb::formatcode::kLinearUnits));
}

// Only square brackets group a code's argument, and only a backslash keeps a comma or a bracket from counting:
// quotes and other brackets are ordinary characters.
TEST(FormatCodes, OnlySquareBracketsAndBackslashesCount)
{
    struct Case
    {
        const char16_t* format;
        std::vector<std::u16string> texts;
        std::vector<std::u16string> pieces; ///< of the first record
    };
    // In the first row the code ends at the first closing bracket although a quote is open, and
    // the rest becomes a second, literal record. In the second row the comma between the double
    // quotes still splits, which gives three pieces.
    const Case cases[] = {
        {u"%ps[a']'b,c]", {u"%ps[a']", u"'b,c]"}, {u"a'"}},
        {u"%ps[\"a,b\",c]", {u"%ps[\"a,b\",c]"}, {u"\"a", u"b\"", u"c"}},
        {u"%ps[(,)]", {u"%ps[(,)]"}, {u"(", u")"}},
        {u"%ab[%lu2]", {u"%ab[%lu2]"}, {}}, // a run that names no code is literal text, brackets and all
    };
    for (const Case& c : cases) {
        KoArray<KOFD_FORMAT*> records;
        ASSERT_TRUE(kodbParseFormat(c.format, records));
        std::vector<std::u16string> texts;
        for (int i = 0; i < records.length(); ++i)
            texts.push_back(text(records[i]->text));
        EXPECT_EQ(texts, c.texts);
        std::vector<std::u16string> pieces;
        // The length is tested before records[0] is touched, so a parse that yields no records
        // ends in a failed comparison and not in a read outside the array.
        for (int i = 0; records.length() > 0 && i < records[0]->arguments.length(); ++i)
            pieces.push_back(text(records[0]->arguments[i]));
        EXPECT_EQ(pieces, c.pieces);
        kodbDeleteArray(records);
    }
}

TEST(FormatCodes, Editing)
{
    // The codes named by the mask are returned and the remainder goes to rest, with the remaining
    // codes moved ahead of the literal text: x%lu2y%pr3 leaves %pr3xy.
    KoString rest;
    EXPECT_EQ(text(KoFormatter::extractFormat(1024, u"x%lu2y%pr3", &rest)), u"%lu2");
    EXPECT_EQ(text(rest), u"%pr3xy");

    // A code of a kind already present is replaced where it stands, so %pr4 takes the place of
    // %pr2; a kind not yet present, %zs8, is appended.
    KoString f(u"%lu2%pr2");
    ASSERT_EQ(KoFormatter::applyFormat(u"%pr4", f), Tarn::eOk);
    EXPECT_EQ(text(f), u"%lu2%pr4");
    ASSERT_EQ(KoFormatter::applyFormat(u"%zs8", f), Tarn::eOk);
    EXPECT_EQ(text(f), u"%lu2%pr4%zs8");
    EXPECT_EQ(KoFormatter::applyFormat(nullptr, f), Tarn::eInvalidInput);

    // Mask 8 selects the %tf code, which goes together with its bracketed argument. A mask of 0
    // selects nothing and is refused.
    KoString g(u"%tf[\\C1;]%lu2 m");
    ASSERT_EQ(KoFormatter::deleteFormat(8, g, false), Tarn::eOk);
    EXPECT_EQ(text(g), u"%lu2 m");
    EXPECT_EQ(KoFormatter::deleteFormat(0, g, false), Tarn::eInvalidInput);

    // With true as the last argument the mask names the codes to keep: %tc1 is valid for strings
    // and stays, %lu2 is not and goes.
    KoString h(u"%lu2%tc1");
    ASSERT_EQ(KoFormatter::deleteFormat(KoFormatter::validFormats({KoValue::kTypeString}), h, true), Tarn::eOk);
    EXPECT_EQ(text(h), u"%tc1");
    EXPECT_EQ(KoFormatter::validFormats({KoValue::kTypeGeneral}), 0u);
}

// Commas and brackets passed as text are escaped, because the parser would otherwise take them for
// a separator or the end of the argument. A null text leaves the bracketed part out, and a prefix
// and suffix that are both null give an empty format.
TEST(FormatCodes, BuildersEscape)
{
    EXPECT_EQ(text(kodbMakeThousandSeparatorFormat(0, u",")), u"%th[\\,]");
    EXPECT_EQ(text(kodbMakeListSeparatorFormat(1, nullptr)), u"%ls1");
    EXPECT_EQ(text(kodbMakePrefixSuffixFormat(nullptr, nullptr)), u"");
    EXPECT_EQ(text(kodbMakePrefixSuffixFormat(u"[", u"]")), u"%ps[\\[,\\]]");
}

TEST(FormatCodes, DefaultsAndUnits)
{
    // The suffix and the factor belong together: 0.00694... is 1/144, which turns square inches
    // into square feet. With 64 the value stays in square inches, so no factor is written.
    EXPECT_EQ(text(KoFormatter::getDefaultFormat({KoValue::kTypeDouble, KoValue::kUnitArea}, 0)),
              u"%lu2%ps[, SQ. FT.]%ct8[0.006944444444444444]");
    EXPECT_EQ(text(KoFormatter::getDefaultFormat({KoValue::kTypeDouble, KoValue::kUnitArea}, 64)),
              u"%lu2%ps[, SQ. IN.]");
    EXPECT_EQ(text(KoFormatter::getDefaultFormat({KoValue::kTypeDate}, 0)), u"%x");
    EXPECT_EQ(KoFormatter::lUnitToFormatType(6), 0u);

    struct Case
    {
        const char16_t* format;
        std::uint32_t type;
        std::uint32_t unitFormat;
    };
    // An area is recognised by its suffix, in lower case too, or by a conversion code alone: both
    // rows give 4 and 130. A plain linear code gives 1 and an angular one 2.
    const Case cases[] = {{u"%lu4%pr3", 1, 8}, {u"%au2", 2, 0}, {u"%lu2%ps[,sq ft]", 4, 130}, {u"%ct4", 4, 130}};
    for (const Case& c : cases) {
        // No row expects 99, so a call that returns eOk without setting its outputs fails the
        // comparisons.
        std::uint32_t type = 99;
        std::uint32_t unitFormat = 99;
        ASSERT_EQ(kodbGetUnitTypeFromDoubleFormat(c.format, type, unitFormat), Tarn::eOk);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(unitFormat, c.unitFormat);
    }

    KoString result;
    // Without a working drawing no unit system is the current one: a decimal reading keeps its own units.
    ASSERT_TRUE(KoFormatter::updateFormat({KoValue::kTypeDouble}, {}, KoFdImp::kDecimal, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, nullptr, KoValue::kSetDefaultFormat,
                                          result));
    EXPECT_EQ(text(result), u"%lu2");
    // The percentage unit brings its own precision and suffix, while the text code of the format
    // passed in survives and moves to the end.
    ASSERT_TRUE(KoFormatter::updateFormat({KoValue::kTypeDouble, KoValue::kUnitPercentage},
                                          {KoValue::kTypeDouble, KoValue::kUnitNone}, 0, nullptr, u"%tf[\\C1;]%lu2",
                                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 2, result));
    EXPECT_EQ(text(result), u"%lu2%pr2%ps[,%]%tf[\\C1;]");
}

TEST(Formatting, Numbers)
{
    struct Case
    {
        KoValue value;
        const char16_t* format;
        const char16_t* expected;
    };
    // In the first row %pr2 gives 1234.50, %th1 groups it and %nn1 puts parentheses in place of
    // the minus sign. %zs4 drops the leading zero of 0.50 and %ds[,] replaces the point. %ct4
    // divides by 144 and %by2 by 1024; %by4 gives no text for 7. %pt5 leaves out the middle
    // coordinate. The digit of %fn is a sum of 1 for the folder, 2 for the name and 4 for the
    // extension, so 5 gives C:\dir.ext.
    const Case cases[] = {
        {KoValue(-1234.5), u"%lu2%pr2%th1%nn1", u"(1,234.50)"},
        {KoValue(-123456.0), u"%lu2%pr0%th[\\,]", u"-123,456"},
        {KoValue(0.5), u"%lu2%pr2%zs4%ds[,]", u",50"},
        {KoValue(144.0), u"%lu2%pr2%ct4", u"1.00"},
        {KoValue(std::int32_t{2048}), u"%by2", u"2"},
        {KoValue(std::int32_t{7}), u"%by4", u""},
        {KoValue(std::int32_t{7}), u"%bl9", u"7"},
        {KoValue(std::int32_t{5}), u"%bl1", u"True"},
        {KoValue(std::int32_t{-2}), u"%lw1", u"ByBlock"},
        {KoValue(std::int32_t{1234567}), u"%th1", u"1,234,567"},
        {KoValue(1.0, 2.0, 3.0), u"%pt5%lu2%pr1", u"1.0, 3.0"},
        {KoValue(u"hello world"), u"%tc4", u"Hello World"},
        {KoValue(u"hello world"), u"%tc3", u"Hello world"},
        {KoValue(u"hello world"), u"%tc1%ps[<,>]", u"<HELLO WORLD>"},
        {KoValue(u"a\\,b"), u"%ps[(,)]", u"(a\\,b)"},
        {KoValue(u"C:\\dir\\name.ext"), u"%fn2", u"name"},
        {KoValue(u"C:\\dir\\name.ext"), u"%fn6", u"name.ext"},
        {KoValue(u"C:\\dir\\name.ext"), u"%fn7", u"C:\\dir\\name.ext"},
        {KoValue(u"C:\\dir\\name.ext"), u"%fn1", u"C:\\dir"},
        {KoValue(u"C:\\dir\\name.ext"), u"%fn5", u"C:\\dir.ext"},
        {KoValue(u"C:\\dir\\name.ext"), u"%fn4", u"ext"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatted(c.value, c.format), c.expected) << std::string(c.format, c.format + 0);

    // Without a drawing the precision that the format leaves open is 4, for angles as for distances.
    EXPECT_EQ(formatted(KoValue(1.0), u"%au0"), u"57.2958");
    EXPECT_EQ(formatted(KoValue(1.0), u"%lu2"), u"1.0000");

    // An empty format writes as "%f" does.
    EXPECT_EQ(formatted(KoValue(2.5), u""), u"2.500000");
}

TEST(Formatting, StoredPatternsNeverReachPrintf)
{
    // Conversions that do not fit the value stay as text; only the first fitting one is written.
    EXPECT_EQ(formatted(KoValue(2.5), u"%s %n %.1f %f"), u"%s %n 2.5 %f");
    EXPECT_EQ(formatted(KoValue(std::int32_t{42}), u"#%d %s %d"), u"#42 %s %d");
    // A width this large is not accepted as part of a conversion, so the pattern comes back as
    // text and no huge padded string is built.
    EXPECT_EQ(formatted(KoValue(std::int32_t{42}), u"%999999d"), u"%999999d");
    EXPECT_EQ(formatted(KoValue(KoDbObjectId()), u"%s"), u"%s");
    EXPECT_EQ(formatted(KoValue(KoDbObjectId()), u""), u"0");
}

TEST(Formatting, Options)
{
    KoValue d(1.0);
    // Both options override the two decimals that the format asks for, so 1.0 is written as 1 and
    // not as 1.00.
    EXPECT_EQ(text(d.format(u"%lu2%pr2", KoValue::kEditableText)), u"1");
    EXPECT_EQ(text(d.format(u"%lu2%pr2", KoValue::kFullPrecision)), u"1");
    KoValue p(1.0, 2.0, 3.0);
    EXPECT_EQ(text(p.format(u"", KoValue::kFullPrecision)), u"[1, 2, 3]");
    EXPECT_EQ(text(p.format(u"", KoValue::kEditableText)), u"1, 2, 3");
    KoValue l(std::int32_t{12345});
    // An operand has to be readable as a number again, so the grouping of %th1 is left out: 12345,
    // not 12,345.
    EXPECT_EQ(text(l.format(u"%th1", KoValue::kExpressionOperand)), u"12345");
    KoValue none;
    EXPECT_EQ(text(none.format(u"%lu2", KoValue::kEditableText)), u"");
}

TEST(Formatting, Dates)
{
    // The members run year, month, day of the week, day, so this is 3 February 1850. %j is the day
    // of the year, 31 + 3 = 34, padded to three digits.
    const kodb::platform::SystemTime early{1850, 2, 0, 3, 0, 0, 0, 0};
    KoString out;
    ASSERT_TRUE(KoFormatter::formatDate(early, u"%Y %j", out));
    EXPECT_EQ(text(out), u"1850 034");
    ASSERT_TRUE(KoFormatter::formatDate(early, u"yyyy-MM-dd", out));
    EXPECT_EQ(text(out), u"1850-02-03");
    ASSERT_TRUE(
        KoFormatter::formatDate(kodb::platform::SystemTime{2026, 3, 4, 5, 14, 30, 0, 0}, u"yyyy-MM-dd HH:mm", out));
    // The comparison covers the date and the blank behind it, and leaves the hours and minutes
    // open.
    EXPECT_EQ(text(out).substr(0, 11), u"2026-03-05 ");
    // Month 0 and day 0 make no date; the call still returns true, with an empty text.
    ASSERT_TRUE(KoFormatter::formatDate(kodb::platform::SystemTime{2026, 0, 0, 0, 0, 0, 0, 0}, u"%Y", out));
    EXPECT_EQ(text(out), u"");
    ASSERT_TRUE(KoFormatter::formatDate(early, u"%Q %Y", out));
    EXPECT_EQ(text(out), u"%Q 1850");
}

namespace {

// The user's international profile with some items set, and back to none at the end.
class SystemItems : public testing::Test
{
protected:
    // Runs after a failed assertion too, so later tests see the fallbacks and not the separators
    // or the currency set here.
    void TearDown() override { writeProfile({}); }

    // Starts from an empty IniFile, so items of an earlier call do not carry over.
    // IS_WinIniChanged comes after the save, because it announces a change that must already be in
    // the file. If the save fails, the assertion returns before that call.
    static void writeProfile(std::initializer_list<std::pair<const char16_t*, const char16_t*>> values)
    {
        kodb::platform::IniFile profile;
        for (const auto& [key, value] : values)
            profile.write(u"intl", key, value);
        ASSERT_EQ(profile.save(kodb::platform::configurationFolder() + u"/win.ini"),
                  kodb::platform::SystemError::success);
        IS_WinIniChanged();
    }
};

} // namespace

TEST_F(SystemItems, ComeFromTheProfileWithFallbacks)
{
    writeProfile({});
    EXPECT_EQ(text(kodbGetSystemListSeparator()), u",");
    EXPECT_EQ(text(kodbGetSystemCurrencySymbol()), u"$");
    EXPECT_EQ(kodbGetSystemGrouping(), 3);

    struct Grouping
    {
        const char16_t* item;
        std::int32_t grouping;
    };
    // The group sizes are joined as digits, starting with the group nearest the decimal point:
    // 3;2;0 becomes 32, a group of three and then pairs. Blanks are passed over, and 0 or a text
    // that is no number falls back to 3.
    for (const Grouping& g : {Grouping{u"3;0", 3}, Grouping{u"3;2;0", 32}, Grouping{u" 3 ; 2 ", 32}, Grouping{u"0", 3},
                              Grouping{u"x", 3}}) {
        writeProfile({{u"sGrouping", g.item}});
        EXPECT_EQ(kodbGetSystemGrouping(), g.grouping) << std::string(g.item, g.item + 3);
    }

    writeProfile({{u"sList", u";"}, {u"sCurrency", u"EUR"}, {u"sGrouping", u"3;2;0"}});
    EXPECT_EQ(text(KoFormatter::getDefaultFormat({KoValue::kTypeDouble, KoValue::kUnitCurrency}, 0)),
              u"%lu2%pr2%ps[EUR,]");
    EXPECT_EQ(formatted(KoValue(1.0, 2.0), u"%ls1%lu2%pr0"), u"1; 2");
    // The second argument, System, takes the group sizes from the profile: 12345678 is cut into
    // 678, then 45, 23 and 1. The escaped comma is the separator itself.
    EXPECT_EQ(formatted(KoValue(std::int32_t{12345678}), u"%th[\\,,System]"), u"1,23,45,678");
}

TEST(TextOperations, GroupsSplitsAndDays)
{
    struct Group
    {
        const char16_t* in;
        std::int32_t size;
        const char16_t* out;
    };
    // Groups are counted leftwards from the decimal point, and the text around the number and the
    // digits behind the point stay as they are. Size 32 cuts 1234567 into 567, 34 and 12.
    for (const Group& g : {Group{u"Total 1234567.891 m", 3, u"Total 1,234,567.891 m"},
                           Group{u"Total 1234567.891 m", 32, u"Total 12,34,567.891 m"},
                           Group{u"-123456", 3, u"-123,456"}, Group{u"12345678", 32, u"1,23,45,678"}}) {
        KoString t(g.in);
        EXPECT_TRUE(kodbInsertThousandsSeparators(t, u",", g.size));
        EXPECT_EQ(text(t), g.out);
    }
    KoString none(u"no digits");
    EXPECT_FALSE(kodbInsertThousandsSeparators(none, u",", 3));

    KoString prefix;
    KoString number;
    KoString suffix;
    EXPECT_TRUE(kodbSplitNumberAffixes(u"Item 12", prefix, number, suffix));
    EXPECT_EQ(text(prefix), u"Item ");
    EXPECT_EQ(text(number), u"12");
    // Here the digit stands between letters and the split fails; the whole text then goes to
    // prefix.
    EXPECT_FALSE(kodbSplitNumberAffixes(u"a1b", prefix, number, suffix));
    EXPECT_EQ(text(prefix), u"a1b");

    KoString title(u"one  two three");
    EXPECT_TRUE(kodbChangeCase(title, 4));
    EXPECT_EQ(text(title), u"One  Two Three");
    EXPECT_FALSE(kodbChangeCase(title, 9));
    KoString one(u"abc");
    // Positions count from 0, so 1 is the b. Positions 3 and -1 lie outside the text and change
    // nothing.
    kodbUpperCaseAt(one, 1);
    kodbUpperCaseAt(one, 3);
    kodbUpperCaseAt(one, -1);
    EXPECT_EQ(text(one), u"aBc");

    std::int32_t fields[8] = {};
    // The first seven slots follow the C tm order: seconds, minutes, hours, day, month from 0,
    // years since 1900, day of the week. March becomes 2 and 2026 becomes 126.
    EXPECT_TRUE(kodbSplitSystemTime(kodb::platform::SystemTime{2026, 3, 4, 5, 14, 30, 9, 0}, fields));
    EXPECT_EQ(std::vector<std::int32_t>(fields, fields + 8), (std::vector<std::int32_t>{9, 30, 14, 5, 2, 126, 4, 0}));
    EXPECT_TRUE(kodbSplitSystemTime(kodb::platform::SystemTime{1850, 2, 0, 3, 0, 0, 0, 0}, fields));
    // 1850 lies before 1900, and the year slot is then 0, not -50.
    EXPECT_EQ(fields[5], 0);

    // 0 is Sunday: the first day of the Gregorian calendar was a Friday, 1 January 2000 a Saturday, and the
    // day before the reform a Thursday of the Julian calendar.
    EXPECT_EQ(kodbDayOfWeek(15, 10, 1582), 5);
    EXPECT_EQ(kodbDayOfWeek(1, 1, 2000), 6);
    EXPECT_EQ(kodbDayOfWeek(4, 10, 1582), 4);
}

namespace {

// Lends out a fixed list of two scales and counts the loans: the count rises when the list is
// taken and falls when the same pointer comes back. A count of 0 after the lookups shows that the
// list was released after a miss as well as after a hit.
class ScaleList : public TarnInternalServices
{
public:
    const NamedScale* namedScales(std::int32_t& count) override
    {
        ++handedOut;
        count = 2;
        return kScales;
    }
    void releaseNamedScales(const NamedScale* scales) override
    {
        if (scales == kScales)
            --handedOut;
    }
    static constexpr NamedScale kScales[2] = {{u"1:2", 1.0, 2.0}, {u"1:4", 1.0, 4.0}};
    int handedOut = 0;
};

} // namespace

TEST(Formatting, NamedRatiosComeFromTheHost)
{
    KoString text;
    EXPECT_FALSE(kodbFindNamedRatio(0.5, text)); // no host
    kodb::test::TestHost host;
    EXPECT_FALSE(kodbFindNamedRatio(0.5, text)); // no list
    ScaleList scales;
    host.setInternalServices(&scales);
    // The ratio is the first number divided by the second, 1/4 = 0.25. A difference of 5e-7 still
    // matches and one of 2e-6 does not; the miss also empties the text.
    ASSERT_TRUE(kodbFindNamedRatio(0.25 + 5e-7, text));
    EXPECT_EQ(std::u16string(text.kwszPtr()), u"1:4");
    EXPECT_FALSE(kodbFindNamedRatio(0.25 + 2e-6, text));
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(scales.handedOut, 0);
    ASSERT_TRUE(KoFormatter::formatReal(0.5, u"%sn", text));
    EXPECT_EQ(std::u16string(text.kwszPtr()), u"1:2");
    // scales is declared after host and so is destroyed first; the pointer is withdrawn before
    // that happens.
    host.setInternalServices(nullptr);
}
