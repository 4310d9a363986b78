/*
 * Checks how text is turned into numbers, lengths, angles, points and dates, and how values change
 * from one type to another. The first tests take the helpers that handle separators and unit
 * affixes, then the reading of distances and angles through the host services, and the later ones
 * whole values with and without a requested type. The host services are state shared by the
 * process, so the test that replaces them puts the previous ones back. Many cases reuse one output
 * variable, and what an earlier call left in it is part of the check.
 */
#include <kodb/fields/values/converter.h>
#include <kodb/fields/values/value.h>
#include <kodb/runtime/host/host_services.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string text(const KoString& s)
{
    return s.kwszPtr();
}

} // namespace

TEST(Converter, Helpers)
{
    // One case: out is the value expected after the call, also where ok is false.
    struct Long
    {
        const char16_t* in;
        bool ok;
        std::int32_t out;
    };
    // Spaces around the number are accepted, but a lone sign, a space between digits or a decimal
    // point makes the whole text fail.
    for (const Long& c : {Long{u" 42 ", true, 42}, Long{u"+", false, 0}, Long{u"-7", true, -7}, Long{u"4 2", false, 0},
                          Long{u"4.2", false, 0}}) {
        // Starting at 99 shows that a failed call writes 0 instead of leaving the variable alone.
        std::int32_t out = 99;
        EXPECT_EQ(KoConverter::toLong(c.in, out), c.ok);
        EXPECT_EQ(out, c.out);
    }

    KoString t(u"x 3,5 m");
    EXPECT_TRUE(KoConverter::convertDecimalSeparatorToDot(t, u","));
    EXPECT_EQ(text(t), u"x 3.5 m");
    // The result tells whether anything was replaced: this text has no comma, so it is false
    // although the number is fine.
    KoString u(u"3.5");
    EXPECT_FALSE(KoConverter::convertDecimalSeparatorToDot(u, u","));

    KoString g(u"1,234,567.5");
    EXPECT_TRUE(kodbRemoveThousandsSeparator(g, u','));
    EXPECT_EQ(text(g), u"1234567.5");
    // The first has two digits after the separator instead of three, the second a separator behind
    // the decimal point. A refused string must come back unchanged, not half stripped.
    for (const char16_t* bad : {u"12,34", u"1,234.5,6"}) {
        KoString b(bad);
        EXPECT_FALSE(kodbRemoveThousandsSeparator(b, u','));
        EXPECT_EQ(text(b), bad);
    }

    double d = 9.0;
    EXPECT_TRUE(KoConverter::toDouble(u"2.5", 4, d));
    EXPECT_EQ(d, 2.5);
    // d still holds 2.5 from the call above, so the 0.0 below proves that failure overwrites the
    // output.
    EXPECT_FALSE(KoConverter::toDouble(u"abc", 4, d));
    EXPECT_EQ(d, 0.0);
    EXPECT_FALSE(KoConverter::toAngle(u"abc", -1, d));
    // Lengths in feet and inches are read too, and their forms told apart.
    EXPECT_TRUE(KoConverter::toDouble(u"3'-6 1/2\"", 4, d));
    // 3 feet are 36 inches, and 6 1/2 more give 42.5.
    EXPECT_EQ(d, 42.5);
    EXPECT_EQ(kodbDetectUnitFormat(u"3'-6\""), 8u);
    EXPECT_EQ(kodbDetectUnitFormat(u"1'-3.5\""), 4u);
    EXPECT_EQ(kodbDetectUnitFormat(u"15 1/2"), 16u);
    EXPECT_EQ(kodbDetectUnitFormat(u"x"), 0u);

    KoArray<KoUnit> units;
    KoUnit mm;
    mm.name = u"mm";
    mm.translatedName = u"mm";
    mm.position = KoUnit::kAfter;
    mm.unitType = KoValue::kUnitDistance;
    mm.factor = 0.1;
    KoUnit dollar;
    dollar.name = u"$";
    dollar.translatedName = u"$";
    dollar.position = KoUnit::kBefore;
    dollar.unitType = KoValue::kUnitCurrency;
    units.append(mm);
    units.append(dollar);
    KoString prefix;
    KoString suffix;
    KoString number;
    std::uint32_t type = 0;
    std::uint32_t format = 0;
    double factor = 0.0;
    // A unit from each side is taken in one call. The spaces go with the affixes, which leaves the
    // number bare, and the factor is that of mm, the one unit given a factor here.
    ASSERT_TRUE(kodbStripUnitAffixes(KoString(u"$ 12 mm"), units, prefix, suffix, number, type, format, factor));
    EXPECT_EQ(text(prefix), u"$ ");
    EXPECT_EQ(text(number), u"12");
    EXPECT_EQ(text(suffix), u" mm");
    EXPECT_EQ(factor, 0.1);

    // A later unit of the same kind wins: "SQ. M" after "M" takes the whole suffix.
    KoArray<KoUnit> metres;
    KoUnit metre;
    metre.name = metre.translatedName = u"M";
    metre.position = KoUnit::kAfter;
    metre.unitType = KoValue::kUnitDistance;
    // The copy keeps the position after the number; the names and the kind are what differ.
    KoUnit square = metre;
    square.name = square.translatedName = u"SQ. M";
    square.unitType = KoValue::kUnitArea;
    metres.append(metre);
    metres.append(square);
    ASSERT_TRUE(kodbStripUnitAffixes(KoString(u"12 SQ. M"), metres, prefix, suffix, number, type, format, factor));
    EXPECT_EQ(text(number), u"12");
    EXPECT_EQ(text(suffix), u" SQ. M");
    // The text also ends in "M", so a match on the first unit would report a distance and leave
    // "SQ." behind with the number.
    EXPECT_EQ(type, static_cast<std::uint32_t>(KoValue::kUnitArea));
}

namespace {

/// A host that reads every distance as 7 and every angle as 1 radian.
class ReaderHost : public KoDbHostApplicationServices
{
public:
    // Both overrides ignore the text and succeed, so a 7 or a 1 in the test below can have come
    // from nowhere but the host.
    bool readDistance(const char16_t*, std::int32_t, double& value) override
    {
        value = 7.0;
        return true;
    }
    bool readAngle(const char16_t*, std::int32_t, double& radians) override
    {
        radians = 1.0;
        return true;
    }
};

} // namespace

TEST(Converter, DistancesAndAnglesAreTheHostsToRead)
{
    ReaderHost host;
    // Kept for the end of the test: both hosts installed below are locals and must not stay
    // installed once they are gone.
    KoDbHostApplicationServices* previous = kodbHostApplicationServices();
    ASSERT_EQ(kodbSetHostApplicationServices(&host), Tarn::eOk);
    double d = 0.0;
    EXPECT_TRUE(KoConverter::toDouble(u"anything", 4, d));
    EXPECT_EQ(d, 7.0);
    EXPECT_TRUE(KoConverter::toAngle(u"anything", -1, d));
    EXPECT_EQ(d, 1.0);
    KoDbHostApplicationServices base;
    ASSERT_EQ(kodbSetHostApplicationServices(&base), Tarn::eOk);
    // The base class does its own reading: 2 feet become 24 inches, and words are refused.
    EXPECT_TRUE(KoConverter::toDouble(u"2'", 4, d));
    EXPECT_EQ(d, 24.0);
    EXPECT_FALSE(KoConverter::toDouble(u"two feet", 4, d));
    (void)kodbSetHostApplicationServices(previous);
}

TEST(Converter, UntypedValues)
{
    KoValue v;
    std::uint32_t format = 0;
    EXPECT_TRUE(KoConverter::toValue(u"1,234", v, &format));
    EXPECT_EQ(static_cast<std::int32_t>(v), 1234);
    // Other flags may accompany this one, so it is masked out; the checks for decimal and
    // scientific below compare the whole format.
    EXPECT_EQ(format & KoFdImp::kThousands, KoFdImp::kThousands);

    EXPECT_TRUE(KoConverter::toValue(u"2.5", v, &format));
    EXPECT_EQ(v.dataType(), KoValue::kTypeDouble);
    EXPECT_EQ(format, KoFdImp::kDecimal);

    EXPECT_TRUE(KoConverter::toValue(u"1.5E3", v, &format));
    EXPECT_EQ(format, KoFdImp::kScientific);

    // Here the comma separates coordinates, where in "1,234" it grouped thousands. z starts at 9
    // to show that a missing third coordinate is written as 0.
    EXPECT_TRUE(KoConverter::toValue(u"3, 4", v, &format));
    double x = 0;
    double y = 0;
    double z = 9;
    ASSERT_TRUE(v.get(x, y, z));
    EXPECT_EQ(x, 3.0);
    EXPECT_EQ(y, 4.0);
    EXPECT_EQ(z, 0.0);

    // A text that is not wholly a number is no real.
    EXPECT_FALSE(KoConverter::toValue(u"abc", v, &format));
    // The value is a string even though the call returned false, so a caller has to look at the
    // result and not just at the type.
    EXPECT_EQ(v.dataType(), KoValue::kTypeString);
    EXPECT_FALSE(KoConverter::toValue(u"3, 4, 5, 6", v, &format));
    EXPECT_EQ(v.dataType(), KoValue::kTypeString);

    EXPECT_TRUE(KoConverter::toValue(u"2026-03-05", v, &format));
    EXPECT_EQ(v.dataType(), KoValue::kTypeDate);
}

TEST(Converter, TypedValues)
{
    KoValue v;
    EXPECT_TRUE(KoConverter::toValue(u"N", v, KoDataType{}, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(v.dataType(), KoValue::kTypeString);
    // The requested type decides: "12" has no decimal point and still becomes a double.
    EXPECT_TRUE(KoConverter::toValue(u"12", v, KoDataType{KoValue::kTypeDouble}, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(v.dataType(), KoValue::kTypeDouble);
    EXPECT_EQ(static_cast<double>(v), 12.0);
    EXPECT_FALSE(KoConverter::toValue(u"abc", v, KoDataType{KoValue::kTypeLong}, nullptr, 0, nullptr, nullptr));
    EXPECT_FALSE(KoConverter::toValue(nullptr, v, KoDataType{}, nullptr, 0, nullptr, nullptr));

    KoValue parsed;
    EXPECT_TRUE(
        parsed.parse(u"12.5", KoValue::kTypeDouble, KoValue::kUnitNone, nullptr, KoValue::kSetDefaultFormat, nullptr));
    EXPECT_EQ(static_cast<double>(parsed), 12.5);
}

TEST(Conversion, BetweenTypes)
{
    struct Case
    {
        KoValue from;
        KoValue::DataType to;
        bool ok;
    };
    // Reals are cut towards zero, not rounded or floored: 2.9 gives 2, and -2.9 gives -2 where a
    // floor would give -3.
    KoValue twoNine(2.9);
    ASSERT_TRUE(twoNine.convertTo(KoValue::kTypeLong, KoValue::kUnitNone));
    EXPECT_EQ(static_cast<std::int32_t>(twoNine), 2);
    KoValue minus(-2.9);
    ASSERT_TRUE(minus.convertTo(KoValue::kTypeLong, KoValue::kUnitNone));
    EXPECT_EQ(static_cast<std::int32_t>(minus), -2);

    KoValue five(std::int32_t{5});
    five.setUnitType(KoValue::kUnitDistance);
    // Each conversion works on a copy, because convertTo changes the value in place.
    KoValue asDouble(five);
    ASSERT_TRUE(asDouble.convertTo(KoValue::kTypeDouble, KoValue::kUnitDistance));
    EXPECT_EQ(asDouble.unitType(), KoValue::kUnitDistance);
    KoValue asText(five);
    ASSERT_TRUE(asText.convertTo(KoValue::kTypeString, KoValue::kUnitDistance));
    // A string carries no unit, even when the call asks for one.
    EXPECT_EQ(asText.unitType(), KoValue::kUnitNone);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(asText)), u"5");
    KoValue asPoint(std::int32_t{5});
    ASSERT_TRUE(asPoint.convertTo(KoValue::kTypePoint3d, KoValue::kUnitNone));
    // A single number becomes the x coordinate, with y and z at 0.
    EXPECT_TRUE(asPoint == KoValue(5.0, 0.0, 0.0));

    KoValue buffer("ab", 2);
    // A refused conversion leaves the value and its type as they were.
    EXPECT_FALSE(buffer.convertTo(KoValue::kTypeString, KoValue::kUnitNone));
    EXPECT_EQ(buffer.dataType(), KoValue::kTypeBuffer);
    // With the last argument true the call succeeds by changing the type alone, and the value is
    // then invalid, so success does not mean there is content to read.
    EXPECT_TRUE(buffer.convertTo(KoValue::kTypeString, KoValue::kUnitNone, true));
    EXPECT_EQ(buffer.dataType(), KoValue::kTypeString);
    EXPECT_FALSE(buffer.isValid());

    // An id becomes its own number, never what lies behind it.
    KoValue id{KoDbObjectId()};
    ASSERT_TRUE(id.convertTo(KoValue::kTypeBuffer, KoValue::kUnitNone));
    void* data = nullptr;
    std::uint32_t count = 0;
    ASSERT_TRUE(id.get(data, count));
    EXPECT_EQ(count, 8u);
    // The buffer from get belongs to the caller. The count is checked with EXPECT so that a
    // mismatch still reaches this line.
    std::free(data);

    KoValue text(u"12");
    ASSERT_TRUE(text.convertTo(KoValue::kTypeLong, KoValue::kUnitNone));
    EXPECT_EQ(static_cast<std::int32_t>(text), 12);

    // This question is stricter than convertTo, which accepted 2.9 above: a real is refused as a
    // long even when it is whole. For strings the answer depends on the content.
    EXPECT_FALSE(kodbCanConvertTo(KoValue(2.0), KoValue::kTypeLong, KoValue::kUnitNone));
    EXPECT_TRUE(kodbCanConvertTo(KoValue(u"12"), KoValue::kTypeLong, KoValue::kUnitNone));
    EXPECT_FALSE(kodbCanConvertTo(KoValue(u"abc"), KoValue::kTypeLong, KoValue::kUnitNone));
    EXPECT_TRUE(kodbCanConvertTo(KoValue(1.0, 2.0), KoValue::kTypePoint3d, KoValue::kUnitNone));
    EXPECT_FALSE(kodbCanConvertTo(KoValue(1.0, 2.0), KoValue::kTypeDouble, KoValue::kUnitNone));
}
