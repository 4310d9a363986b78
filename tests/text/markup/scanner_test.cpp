/*
 * Runs MText contents through CMScanner and compares the number of characters consumed and the
 * list of objects built, which describeMarkup writes out as text. Scan fills the list first, and
 * ReduceObjects then works on the finished list to fold scaled stacks together. Other tests fill
 * such a list by hand to check how it grows and replaces objects, or call the type tests and the
 * readers of \M+ and \U+ codes directly.
 */
#include "markup_test_support.h"

#include <gtest/gtest.h>

namespace kodb::test {
namespace {

// consumed counts UTF-16 units, not objects: abc\Pdef is 3 + 2 + 3 = 8. In objects a text run is
// written as T:, and the last number of a stack is its scale in percent, 100 as long as nothing
// has reduced it.
struct ScanCase
{
    const char16_t* contents;
    std::int32_t consumed;
    const char* objects;
};

TEST(MarkupScanner, ReadsEachCodeIntoItsObject)
{
    const ScanCase cases[] = {
        {u"abc\\Pdef", 8, "T:abc Paragraph T:def"},
        {u"{\\H0.7x;\\S1/2;}", 15, "{ HeightMultiplier:0.7 Stack:1/2,100 }"},
        {u"\\H2.5;", 6, "Height:2.5"},
        {u"\\H2.5", 5, "Height:2.5"},
        {u"\\fArial|b1|i0|c0|p34;text", 25, "FontName:Arial,b1,i0,c0,p34 T:text"},
        {u"\\FTXT.SHX;", 10, "FontFile:TXT.SHX"},
        {u"\\Fttx;|c0;", 10, "FontFile:ttx T:|c0;"},
        {u"\\fArial;|b1;", 12, "FontName:Arial,b0,i0,c0,p0 T:|b1;"},
        {u"\\Ftxt|c134;", 11, "FontFile:txt,c134"},
        {u"\\fAr\\;ial;x", 11, "FontName:Ar\\;ial,b0,i0,c0,p0 T:x"},
        {u"\\pi-1.5,l2,t3,6;", 16, "ParaChange:i-1.5l2t2/3/6"},
        {u"\\ptz;", 5, "ParaChange:t0"},
        {u"\\p;", 3, "ParaChange"},
        {u"\\pxqc,i2;a", 10, "ParaChange:i2 T:a"},
        {u"\\M+1A1B2", 8, "MIF:\\M+1A1B2"},
        {u"\\M+9A1B2", 8, "T:\\M T:+9A1B2"},
        {u"\\A1;\\C-1;", 9, "Alignment:1 ColorChange:0 T:-1;"},
        {u"\\c255;\\Q15\\T1.5x;\\W0.8;", 23, "TrueColorChange:255 ObliqueAngle:15 Tracking:1.5 Width:0.8"},
        {u"\\L\\l\\O\\o\\X", 10, "UnderlineStart UnderlineStop OverlineStart OverlineStop NonDisplayChar:\\X"},
        {u"\\\\\\{\\}\\~", 8, "T:\\\\ T:\\{ T:\\} T:\\~"},
        {u"a\nb\tc\rd", 7, "T:a NonDisplayChar:\n T:b NonDisplayChar:\t T:c\rd"},
        {u"\\U+00E9x", 8, "NonDisplayChar:\\U+00E9 T:x"},
        {u"\\S1\\;2;", 7, "Stack:1\\;2,100"},
        {u"\\H-", 3, "Height:-0"},
    };
    // A semicolon closes a font code, so \Fttx;|c0; leaves |c0; as text while \Ftxt|c134; takes
    // the c134 in. \C reads no sign: \C-1; gives colour 0 and the text -1;. In t2/3/6 the 2 is the
    // number of tab stops, 3 and 6 the stops.
    for (const ScanCase& c : cases) {
        CMScanner scanner;
        EXPECT_EQ(scanner.Scan(c.contents), c.consumed) << narrow(c.contents);
        EXPECT_EQ(describeMarkup(scanner), c.objects) << narrow(c.contents);
    }
}

// A paragraph code holds 32 tab stops; the ones after them are read over, and the text behind the code stays text.
TEST(MarkupScanner, KeepsTheFirst32TabStops)
{
    std::u16string contents = u"\\pt";
    std::string kept = "ParaChange:t32";
    for (int i = 1; i <= 40; ++i) {
        const std::string number = std::to_string(i);
        // Stop 40 gets the semicolon that ends the code, so that the x added later is text and not
        // part of the list.
        contents += std::u16string(number.begin(), number.end()) + (i < 40 ? u"," : u";");
        if (i <= 32)
            kept += "/" + number;
    }
    contents += u"x";
    CMScanner scanner;
    EXPECT_EQ(scanner.Scan(contents.c_str()), static_cast<std::int32_t>(contents.size()));
    EXPECT_EQ(describeMarkup(scanner), kept + " T:x");
}

TEST(MarkupScanner, StopsAtACodeItDoesNotKnow)
{
    // Scan returns the offset of the backslash it stops at, here 1, and keeps the a before it. A
    // backslash at the very end stops it in the same way.
    const char16_t* unknown[] = {u"a\\Kb", u"a\\Nb", u"a\\Bb", u"a\\Ib", u"a\\G2;b", u"a\\"};
    for (const char16_t* contents : unknown) {
        CMScanner scanner;
        EXPECT_EQ(scanner.Scan(contents), 1) << narrow(contents);
        EXPECT_EQ(describeMarkup(scanner), "T:a");
    }
    CMScanner scanner;
    EXPECT_EQ(scanner.Scan(nullptr), 0);
    EXPECT_EQ(scanner.Count(), 0);
}

// A "\U" code that the end of the text cuts short must not be read past the terminator; its characters are kept.
TEST(MarkupScanner, KeepsAShortUnicodeCodeAsText)
{
    for (const char16_t* contents : {u"x\\U", u"x\\U+", u"x\\U+00E"}) {
        const std::u16string text(contents);
        CMScanner scanner;
        EXPECT_EQ(scanner.Scan(text.c_str()), static_cast<std::int32_t>(text.size()));
        EXPECT_EQ(describeMarkup(scanner), "T:x T:" + narrow(text.substr(1)));
    }
}

TEST(MarkupScanner, ReducesScaledStacksByTheReadValue)
{
    // Reducing drops the braces and the height factor and puts the factor into the stack. It takes
    // a factor with x and a closed group; otherwise the list stays as scanned. The percentage is
    // not rounded from the written number: 0.58 gives 57 and 0.33 gives 32, but 0.29 gives 29.
    const std::pair<const char16_t*, const char*> cases[] = {
        {u"{\\H0.7x;\\S1/2;}", "Stack:1/2,70"},
        {u"{\\H0.58x;\\S1/2;}", "Stack:1/2,57"},
        {u"{\\H0.33x;\\S1/2;}", "Stack:1/2,32"},
        {u"{\\H0.29x;\\S1/2;}", "Stack:1/2,29"},
        {u"a{\\H0.5x;\\S1#2;}{\\H0.5x;\\S3^4;}b", "T:a Stack:1#2,50 Stack:3^4,50 T:b"},
        {u"{\\H0.5;\\S1/2;}", "{ Height:0.5 Stack:1/2,100 }"},
        {u"{\\H0.5x;\\S1/2;", "{ HeightMultiplier:0.5 Stack:1/2,100"},
    };
    for (const auto& [contents, objects] : cases) {
        CMScanner scanner;
        (void)scanner.Scan(contents);
        scanner.ReduceObjects();
        EXPECT_EQ(describeMarkup(scanner), objects) << narrow(contents);
    }
}

TEST(MarkupScanner, ListOwnsAndReplacesItsObjects)
{
    CMScanner list;
    // Setting slot 3 of an empty list grows it to four slots, and those before it stay null.
    list.Obj(3, new CMGroupStart);
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Obj(1), nullptr);
    EXPECT_EQ(list.Obj(-1), nullptr);
    EXPECT_EQ(list.Obj(4), nullptr);
    list.Obj(3, new CMGroupStop);
    EXPECT_NE(MObjectAsGroupStop(list.Obj(3)), nullptr);
    list.Obj(-2, new CMGroupStop);
    EXPECT_EQ(list.Count(), 4);
    list.removeObj(0, 3);
    EXPECT_EQ(describeMarkup(list), "}");
    list.Empty();
    EXPECT_EQ(list.Count(), 0);
}

TEST(MarkupScanner, TypeTestsAnswerOnlyTheirKind)
{
    CMTokenStack stack(u"1/2", 3);
    CMTokenHeight height(1.0);
    CMString string(u"abc");
    EXPECT_EQ(MObjectAsStack(&stack), &stack);
    EXPECT_EQ(MObjectAsStack(&height), nullptr);
    EXPECT_EQ(MObjectAsHeightMultiplier(&height), nullptr);
    EXPECT_EQ(MObjectAsText(&string), &string);
    EXPECT_EQ(MObjectAsToken(&string), nullptr);
    EXPECT_EQ(MObjectAsMIF(nullptr), nullptr);
    EXPECT_EQ(std::u16string(CMToken::TokenName(Token_NonDisplayChar)), u"Token_NonDisplayChar");
    EXPECT_EQ(std::u16string(CMToken::TokenName(20)), u"Token_None");
    // Length hides characters without losing them: 2 shows ab, and 9 brings the c back but goes no
    // further than the stored text.
    string.Length(2);
    EXPECT_EQ(string.Text(), u"ab");
    string.Length(9);
    EXPECT_EQ(string.Text(), u"abc");
}

TEST(MarkupScanner, ReadsMultibyteAndUnicodeCodes)
{
    std::int32_t index = 0;
    char16_t character = 0;
    EXPECT_TRUE(getMIF(u"\\M+18CAE", &index, &character));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(character, 0x8CAE);
    EXPECT_TRUE(getMIF(u"\\m+18cae", nullptr, nullptr));
    EXPECT_FALSE(getMIF(u"\\M+08CAE", &index, &character));
    EXPECT_FALSE(getMIF(u"\\M+68CAE", &index, &character));
    EXPECT_FALSE(getMIF(u"\\M+18CA", &index, &character));

    const struct
    {
        const char16_t* text;
        char16_t character;
        std::int32_t advance;
    } decoded[] = {
        {u"\\U+00e9z", 0x00E9, 7},  {u"\\u+20ACz", 0x20AC, 7},
        {u"\\M+1815Bz", 0x30FC, 8}, // 0x815B in code page 932 is the long-vowel mark
        {u"\\M+10041z", u'A', 8},   {u"\\Qz", u'\\', 1},
        {u"az", u'a', 1},
    };
    for (const auto& d : decoded) {
        // The pointer is moved past what was read, 7 units for \U+00e9 and 8 for \M+1815B. A code
        // that is not decoded, such as \Q, gives its backslash alone and moves by 1.
        const char16_t* p = d.text;
        EXPECT_EQ(DecodeMTextChar(p), d.character) << narrow(d.text);
        EXPECT_EQ(p - d.text, d.advance) << narrow(d.text);
    }
}

} // namespace
} // namespace kodb::test
