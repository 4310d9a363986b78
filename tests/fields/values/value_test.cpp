/*
 * Pins down how KoValue takes in, hands out and compares content: which type an input lands on,
 * which inputs are refused, and what a refused getter leaves in its output. The tests share no
 * fixture, so none depends on another having run. Text fetched through a non-const pointer and
 * result-buffer chains belong to the caller, who releases them with koutDelBuffer and koutRelRb.
 * Outputs often start at a value the call should not produce, so that an untouched output can be
 * told from a written one.
 */
#include <kodb/database/resbuf/eval_variant.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/fields/values/value.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/platform/interop/variant.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using kodb::platform::Variant;
using kodb::platform::VariantType;

TEST(Value, SettersKeepOrLoseFormatByType)
{
    KoValue v;
    EXPECT_FALSE(v.isValid());
    // Zero is content like any other number: setting it makes the value valid.
    v.set(std::int32_t{0});
    EXPECT_TRUE(v.isValid());
    EXPECT_EQ(v.dataType(), KoValue::kTypeLong);

    // A general value stays general when it is given text, where an ordinary one would become a
    // string.
    KoValue general(KoValue::kTypeGeneral);
    general.set(u"abc");
    EXPECT_EQ(general.dataType(), KoValue::kTypeGeneral);

    // Setting a double over a double keeps the format. Below, a double over a whole number changes
    // the type and drops it.
    KoValue real(1.0);
    real.setFormat(u"%lu2%pr3");
    real.set(1.5);
    EXPECT_STREQ(reinterpret_cast<const char*>(real.getFormat()), reinterpret_cast<const char*>(u"%lu2%pr3"));
    KoValue whole(std::int32_t{3});
    whole.setFormat(u"%th1");
    whole.set(1.5);
    EXPECT_EQ(std::u16string(whole.getFormat()), u"");

    // Text drops its format even though the type stays string, so a change of type is not the only
    // thing that clears it.
    KoValue text(u"x");
    text.setFormat(u"%tc1");
    text.set(u"abc");
    EXPECT_EQ(text.dataType(), KoValue::kTypeString);
    EXPECT_EQ(std::u16string(text.getFormat()), u"");

    // Refused inputs: a null text pointer, the text "12" offered as a whole number, and a buffer
    // of no bytes.
    EXPECT_FALSE(v.set(static_cast<const char16_t*>(nullptr)));
    EXPECT_FALSE(v.set(KoValue::kTypeLong, u"12"));
    EXPECT_FALSE(KoValue().set("", 0));
}

TEST(Value, GettersNeverConvert)
{
    KoValue v(std::int32_t{7});
    double d = 9.0;
    EXPECT_FALSE(v.get(d));
    // A refused number getter still writes its output, here turning 9.0 into 0.0, and a refused
    // text getter gives an empty string, not null. Callers must go by the return value.
    EXPECT_EQ(d, 0.0);
    const char16_t* text = nullptr;
    EXPECT_FALSE(v.get(text));
    EXPECT_EQ(std::u16string(text), u"");
    // The conversion operators follow the same rule: a whole 7 read as a double gives 0.0, not
    // 7.0.
    EXPECT_EQ(static_cast<double>(v), 0.0);
    EXPECT_EQ(static_cast<std::int32_t>(v), 7);

    KoValue s(u"hello");
    // The non-const pointer selects the getter that allocates a copy, which the caller must
    // release.
    char16_t* copy = nullptr;
    ASSERT_TRUE(s.get(copy));
    EXPECT_EQ(std::u16string(copy), u"hello");
    void* buffer = copy;
    koutDelBuffer(buffer);

    KoValue nullText(KoValue::kTypeString);
    char16_t* empty = nullptr;
    // Even a refused copy allocates an empty string, so the buffer has to be released on this path
    // too.
    EXPECT_FALSE(nullText.get(empty));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(std::u16string(empty), u"");
    buffer = empty;
    koutDelBuffer(buffer);

    KoValue p(1.0, 2.0, 3.0);
    KoGePoint3d q;
    ASSERT_TRUE(p.get(q));
    EXPECT_EQ(q.z, 3.0);
    // Points behave differently from numbers: a getter of the wrong dimension leaves its output as
    // it was.
    KoGePoint2d unchanged(5.0, 6.0);
    EXPECT_FALSE(p.get(unchanged));
    EXPECT_EQ(unchanged.x, 5.0);
}

TEST(Value, UnitTypesFollowTheDataType)
{
    KoValue s(u"abc");
    // Ignored without an error, since text carries no unit; only reading the unit type back shows
    // it.
    s.setUnitType(KoValue::kUnitArea);
    EXPECT_EQ(s.unitType(), KoValue::kUnitNone);
    KoValue d(2.0);
    d.setUnitType(KoValue::kUnitArea);
    EXPECT_EQ(d.unitType(), KoValue::kUnitArea);
}

TEST(Value, Equality)
{
    // Doubles are compared with a tolerance: a difference of 0.0000005 still counts as equal and
    // 0.0000011 does not.
    EXPECT_TRUE(KoValue(1.0) == KoValue(1.0000005));
    EXPECT_FALSE(KoValue(1.0) == KoValue(1.0000011));
    KoValue a(1.0);
    KoValue b(1.0);
    // The unit type takes no part in equality, but the format does. Clearing both formats first
    // leaves the unit as the one difference.
    b.setUnitType(KoValue::kUnitDistance);
    b.setFormat(nullptr);
    a.setFormat(nullptr);
    EXPECT_TRUE(a == b);
    b.setFormat(u"%lu2");
    EXPECT_FALSE(a == b);

    // Showing a value once does not make it differ from its copy.
    KoValue shown(std::int32_t{5});
    // Copied before format() is called, so that only the original has been shown when the two are
    // compared.
    KoValue copy(shown);
    (void)shown.format();
    EXPECT_TRUE(shown == copy);

    // Chains compare item by item.
    resbuf* chain = koutBuildList(70, 3, 1, u"text", 0);
    ASSERT_NE(chain, nullptr);
    KoValue first(*chain);
    KoValue second(first);
    EXPECT_EQ(first.dataType(), KoValue::kTypeResbuf);
    EXPECT_TRUE(first == second);
    chain->rbnext->resval.rstring[0] = u'T';
    // The value holds its own copy of the chain, so the edit above reaches only the source: "text"
    // is compared with "Text".
    EXPECT_FALSE(first == KoValue(*chain));
    koutRelRb(chain);
}

TEST(Value, Variants)
{
    struct Case
    {
        Variant in;
        bool accepted;
        KoValue::DataType type;
        std::int32_t whole;
    };
    // The same truth value gives two numbers: 1 when held directly, -1 when the by-reference flag
    // is set.
    Variant byRefTrue = Variant::ofBoolean(true);
    byRefTrue.type |= kodb::platform::kVariantByReference;
    Variant byte;
    byte.type = static_cast<std::uint16_t>(VariantType::uint8);
    byte.integer = 3;
    Variant big;
    big.type = static_cast<std::uint16_t>(VariantType::int64);
    Variant i1;
    i1.type = static_cast<std::uint16_t>(VariantType::int8);
    i1.integer = -1;
    // Unsigned 8-bit and 64-bit integers are refused and leave the value without a type. A signed
    // 8-bit -1 is accepted but read as an unsigned byte, 0xFF, which gives 255, while a 16-bit -2
    // keeps its sign.
    const Case cases[] = {
        {Variant::ofBoolean(true), true, KoValue::kTypeLong, 1},
        {byRefTrue, true, KoValue::kTypeLong, -1},
        {byte, false, KoValue::kTypeNone, 0},
        {big, false, KoValue::kTypeNone, 0},
        {i1, true, KoValue::kTypeLong, 255},
        {Variant::ofInt16(-2), true, KoValue::kTypeLong, -2},
    };
    for (const Case& c : cases) {
        KoValue v;
        EXPECT_EQ(v.set(c.in), c.accepted);
        EXPECT_EQ(v.dataType(), c.type);
        // Refused cases have no number to compare, so their whole column is not used.
        if (c.type == KoValue::kTypeLong) {
            EXPECT_EQ(static_cast<std::int32_t>(v), c.whole);
        }
    }

    // The number of reals in an array decides the type: two make a 2D point, and four fit no type.
    Variant four = Variant::arrayOf(VariantType::real64, 4);
    EXPECT_FALSE(KoValue::isValidDataType(four));
    Variant two = Variant::arrayOf(VariantType::real64, 2);
    two.elements[0] = Variant::ofReal(1.5);
    two.elements[1] = Variant::ofReal(-2.0);
    KoValue point;
    ASSERT_TRUE(point.set(two));
    EXPECT_EQ(point.dataType(), KoValue::kTypePoint2d);
    Variant back;
    ASSERT_TRUE(point.get(back));
    ASSERT_EQ(back.elements.size(), 2u);
    EXPECT_EQ(back.elements[1].real, -2.0);

    Variant date;
    // Variant dates count days from 30 December 1899, so 2 is 1 January 1900, and the fraction
    // 0.25 is a quarter of 24 hours, 6 o'clock.
    date.type = static_cast<std::uint16_t>(VariantType::date);
    date.real = 2.25; // 1 January 1900, 06:00
    KoValue d;
    ASSERT_TRUE(d.set(date));
    kodb::platform::SystemTime t;
    ASSERT_TRUE(d.get(t));
    EXPECT_EQ(t.year, 1900);
    EXPECT_EQ(t.month, 1);
    EXPECT_EQ(t.day, 1);
    EXPECT_EQ(t.hour, 6);
}

TEST(Value, ResultBuffers)
{
    KoValue p(1.0, 2.0, 3.0);
    resbuf* chain = nullptr;
    ASSERT_TRUE(p.get(&chain));
    EXPECT_EQ(chain->restype, RT3DPOINT);
    EXPECT_EQ(chain->rbnext, nullptr);
    KoValue back(*chain);
    EXPECT_TRUE(back == p);
    koutRelRb(chain);

    resbuf item{};
    item.restype = 3; // a 16-bit integer by the code less 5000
    item.resval.rint = -4;
    KoValue shortValue(item);
    EXPECT_EQ(static_cast<std::int32_t>(shortValue), -4);

    KoValue id{KoDbObjectId()};
    // An id has no result-buffer form. chain still holds the address released above, so the null
    // seen next must have been written by this call.
    EXPECT_FALSE(id.get(&chain));
    EXPECT_EQ(chain, nullptr);
}

TEST(Value, AResultBufferOfEachTypeInBothItsForms)
{
    // A type is taken as a result type, or as its offset from them; any other keeps the buffer as it is.
    struct Case
    {
        std::int16_t type;
        KoValue::DataType expected;
    };
    // RTSHORT, for example, is 5003 and its offset form is 3; both give a whole number. 5000 and
    // its offset 0 stand for no content type, so they keep the buffer, as do 40 and RTORINT.
    const Case cases[] = {
        {RTREAL, KoValue::kTypeDouble},     {RTREAL - 5000, KoValue::kTypeDouble},
        {RTANG, KoValue::kTypeDouble},      {RTANG - 5000, KoValue::kTypeDouble},
        {RTPOINT, KoValue::kTypePoint2d},   {RTPOINT - 5000, KoValue::kTypePoint2d},
        {RTSHORT, KoValue::kTypeLong},      {RTSHORT - 5000, KoValue::kTypeLong},
        {RTSTR, KoValue::kTypeString},      {RTSTR - 5000, KoValue::kTypeString},
        {RT3DPOINT, KoValue::kTypePoint3d}, {RT3DPOINT - 5000, KoValue::kTypePoint3d},
        {RTLONG, KoValue::kTypeLong},       {RTLONG - 5000, KoValue::kTypeLong},
        {5000, KoValue::kTypeResbuf},       {0, KoValue::kTypeResbuf},
        {40, KoValue::kTypeResbuf},         {RTORINT, KoValue::kTypeResbuf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        resbuf item{};
        item.restype = c.type;
        // Only the string rows need a pointer; the rest read the zeroed item. The item is on the
        // stack and its text is a literal, so neither may be released.
        if (c.expected == KoValue::kTypeString)
            item.resval.rstring = const_cast<char16_t*>(u"text");
        KoValue value(item);
        EXPECT_EQ(value.dataType(), c.expected);
    }
}

TEST(Value, Colors)
{
    KoCmColor red;
    ASSERT_EQ(red.setRGB(255, 0, 0), Tarn::eOk);
    KoValue v(red);
    ASSERT_EQ(v.dataType(), KoValue::kTypeColor);
    KoCmColor back;
    ASSERT_TRUE(v.get(back));
    EXPECT_EQ(back.red(), 255);
}

TEST(Value, EvaluationVariants)
{
    KoValue v(KoDbEvalVariant(std::int16_t{7}));
    EXPECT_EQ(v.dataType(), KoValue::kTypeLong);
    EXPECT_EQ(static_cast<std::int32_t>(v), 7);
    EXPECT_TRUE(v.set(KoDbEvalVariant(KoGePoint2d(1.0, 2.0))));
    EXPECT_EQ(v.dataType(), KoValue::kTypePoint2d);
    // A refused set leaves the earlier content in place: the value is still the 2D point.
    EXPECT_FALSE(v.set(KoDbEvalVariant(KoDbObjectId())));
    EXPECT_EQ(v.dataType(), KoValue::kTypePoint2d);
    KoDbEvalVariant out;
    ASSERT_TRUE(v.get(out));
    EXPECT_EQ(out.type(), KoDbEvalVariant::kPoint2d);
    EXPECT_EQ(out.y(), 2.0);
    // The temporary value is gone before the text is read, so the variant must hold text of its
    // own.
    ASSERT_TRUE(KoValue(u"text").get(out));
    EXPECT_EQ(std::u16string(out.text()), u"text");
    ASSERT_TRUE(KoValue(2.5).get(out));
    EXPECT_EQ(out.real(), 2.5);
    // An empty value converts successfully to a variant of type none, whereas an id is refused.
    ASSERT_TRUE(KoValue().get(out));
    EXPECT_EQ(out.type(), KoDbEvalVariant::kNone);
    EXPECT_FALSE(KoValue(KoDbObjectId()).get(out));
}
