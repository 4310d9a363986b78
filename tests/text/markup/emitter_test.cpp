#include "markup_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kodb::test {
namespace {

std::u16string rewrite(const char16_t* contents, bool reduce = false)
{
    CMEmitter emitter;
    (void)emitter.Scan(contents);
    if (reduce)
        emitter.ReduceObjects();
    return emitter.Emit();
}

// Contents written the way the emitter writes them come back unchanged, through every code the scanner knows.
TEST(MarkupEmitter, WritesBackEveryCodeUnchanged)
{
    const char16_t* contents[] = {
        u"plain text",
        u"\\A0;\\A1;\\A2;left",
        u"\\C1;\\C256;\\c16711680;colours",
        u"\\fArial|b1|i0|c0|p34;\\fTimes New Roman|b0|i1|c238|p18;x",
        u"\\FTXT.SHX;\\Ftxt|c134;\\Fsimplex,bigfont|c128;y",
        u"\\H2.5;\\H0.7X;\\H12345;\\H0.33;\\H-0.125;",
        u"\\L\\l\\O\\o\\P\\X",
        u"\\M+1A1B2\\M+58CAE",
        u"\\pi-1.5,l2,t3,6;\\ptz;\\p;\\pi0.25;\\pl7;\\pt1,2,3;",
        u"\\Q15;\\Q-7.5;\\T1.2;\\T0.75;\\W0.8;\\W1;",
        u"\\S1/2;\\S1#2;\\S2^;\\S1\\;2;",
        u"{\\H0.7X;\\S1/2;}",
        u"\\U+00E9\\U+20ACz",
        u"a\nb\tc\rd",
        u"\\\\\\{\\}\\~",
        u"{outer{inner}}after",
    };
    for (const char16_t* text : contents) {
        EXPECT_EQ(narrow(rewrite(text)), narrow(text));
        EXPECT_EQ(narrow(rewrite(text, true)), narrow(text));
    }
}

TEST(MarkupEmitter, NormalisesWhatItWritesOtherwise)
{
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"{\\H0.7x;\\S1/2;}", u"{\\H0.7X;\\S1/2;}"},
        {u"\\H2.5", u"\\H2.5;"},
        {u"\\A7;x", u"x"},
        {u"\\C-1;", u"\\C0;-1;"},
        {u"\\fArial|b5;", u"\\fArial|b1|i0|c0|p0;"},
        {u"\\FTXT;", u"\\FTXT;"},
        {u"\\Q15x;\\T2", u"\\Q15;\\T2;"},
        {u"\\pxqc,i2;", u"\\pi2;"},
        {u"a\\Nb", u"a"},
        {u"\\F0 \\|x", u"\\F0 \\|;"},
        {u"\\S1\\", u"\\S1\\\\;"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(narrow(rewrite(in)), narrow(out)) << narrow(in);
}

// Reals are written in plain decimal form with as many digits as reading them back the scanner's way needs.
TEST(MarkupEmitter, RealsReadBackToTheSameValue)
{
    const double values[] = {2.5,
                             12345.0,
                             0.33,
                             0.58,
                             1.0 / 3.0,
                             -0.1,
                             1e-7,
                             123456789.125,
                             6.02e23,
                             -0.0,
                             0.0,
                             1e300,
                             -3e300,
                             1.7976931348623157e308,
                             1.4444441444444451e124};
    for (const double value : values) {
        CMEmitter emitter;
        emitter.AddObj(new CMTokenHeight(value));
        const std::u16string written = emitter.Emit();
        EXPECT_EQ(written.find(u'e'), std::u16string::npos) << narrow(written);
        CMScanner scanner;
        ASSERT_EQ(scanner.Scan(written.c_str()), static_cast<std::int32_t>(written.size())) << narrow(written);
        const auto* height = static_cast<CMTokenReal*>(MObjectAsToken(scanner.Obj(0)));
        ASSERT_NE(height, nullptr);
        EXPECT_EQ(height->Value(), value) << narrow(written);
        EXPECT_EQ(std::signbit(height->Value()), std::signbit(value));
    }
    CMEmitter emitter;
    emitter.AddObj(new CMTokenHeight(std::nan("")));
    EXPECT_EQ(std::u16string(emitter.Emit()), u"\\H0;");
}

// A value that the scanner reached from many digits, a digit at a time, lies several units of the nearest decimal's
// last digit away from it: rewriting the contents must still give that value back, and the same text every time.
TEST(MarkupEmitter, RealsReadFromManyDigitsKeepTheirValue)
{
    for (const char16_t* contents :
         {u"\\H.23666423646436464;", u"\\W0.98765432109876543210;", u"\\T7.0000000000000009;"}) {
        CMScanner first;
        ASSERT_GT(first.Scan(contents), 0);
        const auto* read = static_cast<CMTokenReal*>(MObjectAsToken(first.Obj(0)));
        ASSERT_NE(read, nullptr);
        const std::u16string once = rewrite(contents);
        CMScanner again;
        ASSERT_EQ(again.Scan(once.c_str()), static_cast<std::int32_t>(once.size())) << narrow(once);
        const auto* back = static_cast<CMTokenReal*>(MObjectAsToken(again.Obj(0)));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->Value(), read->Value()) << narrow(once);
        EXPECT_EQ(narrow(rewrite(once.c_str())), narrow(once));
    }
}

class RecordingEmitter : public CMEmitter
{
public:
    const CMEmitState& state() { return currentState(); }
    void push() { PushState(); }
    void pop() { PopState(); }
};

TEST(MarkupEmitter, KeepsTheStateOfEachGroup)
{
    RecordingEmitter emitter;
    emitter.EmitHeight(2.0);
    emitter.EmitGroupStart();
    emitter.EmitHeightMultiplier(0.5);
    emitter.EmitCharWidth(0.8);
    EXPECT_EQ(emitter.state().height, 1.0);
    emitter.EmitGroupStop();
    EXPECT_EQ(emitter.state().height, 2.0);
    EXPECT_EQ(emitter.state().widthFactor, 1.0);
    for (int i = 0; i < 40; ++i) {
        emitter.push();
        emitter.EmitTracking(i);
    }
    EXPECT_EQ(emitter.state().tracking, 39.0); // the deepest groups share the top record
    for (int i = 0; i < 45; ++i)
        emitter.pop();
    EXPECT_EQ(emitter.state().height, 2.0);
}

TEST(MarkupEmitter, CutsOutputAtItsCapacity)
{
    CMEmitter emitter;
    emitter.AddObj(new CMString(std::u16string(40000, u'a')));
    const std::u16string written = emitter.Emit();
    EXPECT_EQ(written.size(), static_cast<std::size_t>(CMEmitter::kCapacity));
    EXPECT_EQ(std::u16string(emitter.Emit()).size(), written.size());
}

} // namespace
} // namespace kodb::test

namespace kodb::test {
namespace {

// A real that no text reads back exactly the scanner's way is written as a neighbour's own text, so that what was
// written writes back unchanged; before, each rewriting moved its last digits.
TEST(MarkupEmitter, ARealThatNoTextReadsBackExactlyWritesTheSameTextAgain)
{
    for (const char16_t* contents : {u"\\H92872922366.23646", u"\\H92872922366.236646666642;", u"\\W123456789012.3456;",
                                     u"\\H46436461183.23646r"}) {
        const std::u16string once = rewrite(contents);
        EXPECT_EQ(narrow(rewrite(once.c_str())), narrow(once)) << narrow(contents);
    }
}

} // namespace
} // namespace kodb::test
