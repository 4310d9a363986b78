// Reading linetype definition files: finding a definition, parsing its pattern and its text and shape elements,
// and the message of each kind of malformed definition.

#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/platform/text/code_page_table.h>
#include <kodb/symbols/linetypes/linetype_filing.h>
#include <kodb/symbols/text_styles/text_style_table.h>

#include "foundation/basics/message.h"
#include "support/shape_font_builder.h"
#include "support/test_host.h"
#include "symbols/linetypes/messages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Writes small definition files into a folder of its own, has the reader parse them, and checks
// the fields or the message it leaves. Reading takes three calls in order: ln_llopen opens the
// file and answers 0 on success, fi_fnd moves to a definition and answers 1 when it finds one, and
// getRecord parses it and answers 1 on success. The fixture supplies what the patterns refer to, a
// Standard text style and two shape files. Most tests use a new reader for each file, so that
// errors and elements do not carry over.
struct LinetypeFiles : ::testing::Test
{
    kodb::test::TestHost host;
    std::filesystem::path folder;
    KoDbDatabase database{false, true};

    void SetUp() override
    {
        // The name of the running test is part of the path, so tests of this fixture do not write
        // into each other's folder.
        folder = std::filesystem::temp_directory_path() /
                 ("kodb-lin-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        // From here on the tests can open files by their bare names.
        host.addSearchFolder(folder);
        // The text style that text elements name, and shape files of the shapes that shape elements name.
        auto* styles = new KoDbTextStyleTable;
        KoDbObjectId stylesId;
        ASSERT_EQ(kodb::headerOf(&database).setTextStyleTable(stylesId, styles), Tarn::eOk);
        auto* standard = new KoDbTextStyleTableRecord;
        ASSERT_EQ(standard->setName(u"Standard"), Tarn::eOk);
        ASSERT_EQ(styles->add(standard), Tarn::eOk);
        ASSERT_EQ(standard->close(), Tarn::eOk);
        // The table is closed here so that the reader can look up styles in it while parsing.
        ASSERT_EQ(styles->close(), Tarn::eOk);
        // The names and numbers matter to the tests: ZIG is looked up by name and must come back
        // as 131.
        const std::vector<kodb::test::ShapeDefinition> shapes = {
            {130, "TRACK", {0x14, 0x1c, 0}},
            {131, "ZIG", {0x12, 0x1e, 0x12, 0}},
        };
        // The same shapes go under both file names, because the patterns below name one or the
        // other.
        for (const char* file : {"ltypeshp.shx", "shapes.shx"})
            kodb::test::ShapeFontBuilder::write(folder / file, kodb::test::ShapeFontBuilder::shapeFile(shapes));
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    void write(const char* name, const std::string& text)
    {
        // Binary mode keeps line ends as they are given on every platform. Opening for output
        // empties an existing file, so one.lin can be written anew for each pattern.
        std::ofstream file(folder / name, std::ios::binary);
        file << text;
    }

    /// Parses the definition NAME of a file that holds it alone; the error text, empty on success.
    std::u16string parse(const std::string& pattern, LinetypeFiling& reader)
    {
        write("one.lin", "*NAME,a description\n" + pattern + "\n");
        EXPECT_EQ(reader.ln_llopen(0, u"one"), 0);
        EXPECT_EQ(reader.fi_fnd(u"NAME", false, true), 1);
        // Keeps warnings out of the output; the error text is still filled in.
        reader.setQuiet(true);
        const int parsed = reader.getRecord(true);
        // Ties the two results together for all callers: the error text is empty exactly when the
        // definition was parsed.
        EXPECT_EQ(parsed == 1, reader.errorText().empty());
        return reader.errorText();
    }
};

TEST_F(LinetypeFiles, FindsADefinitionIgnoringCaseAndParsesSimpleDashes)
{
    // The dashed pattern ends its line with a comma, which makes the next line, indented as it is,
    // part of the same pattern. The text after the semicolon is a comment and must not reach the
    // description.
    write("patterns.lin", ";; [CODE_PAGE] ANSI_1252\n"
                          ";; patterns\n"
                          "*BORDER,Border __ __ .\n"
                          "A,.5,-.25,.5,-.25,0,-.25\n"
                          "*dashed,Dashed __ __ __ ; with a comment\n"
                          "A,.5,\n"
                          "  -.25\n");
    LinetypeFiling reader(&database);
    ASSERT_EQ(reader.ln_llopen(0, u"patterns"), 0);
    EXPECT_EQ(reader.codePage(), 1252u);
    // The search is in capitals while the file has small letters; the name read back below keeps
    // the spelling of the file.
    ASSERT_EQ(reader.fi_fnd(u"DASHED", false, true), 1);
    ASSERT_EQ(reader.getRecord(true), 1);
    EXPECT_EQ(reader.name(), u"dashed");
    EXPECT_EQ(reader.description(), u"Dashed __ __ __");
    EXPECT_EQ(reader.alignment(), u'A');
    EXPECT_EQ(reader.dashCount(), 2);
    // The length is the sum of the absolute values, 0.5 + 0.25, so gaps count as much as dashes.
    EXPECT_DOUBLE_EQ(reader.patternLength(), 0.75);
    EXPECT_DOUBLE_EQ(reader.element(0).dashLength, 0.5);
    EXPECT_DOUBLE_EQ(reader.element(1).dashLength, -0.25);
    EXPECT_EQ(reader.fi_fnd(u"NONE", false, true), 0);

    // The extension is only added where the name has none.
    EXPECT_EQ(reader.ln_llopen(LinetypeFiling::kKeepExtension, u"patterns"), 1);
    EXPECT_EQ(reader.ln_llopen(0, u"absent"), 1);
}

// The first code page marker decides, also when it names no code page the reader knows.
TEST_F(LinetypeFiles, TheFirstCodePageMarkerDecides)
{
    // Two markers in one file: the first names an unknown page, the second a known one that must
    // not be taken up in its place.
    write("marked.lin", ";; [CODE_PAGE] NO_SUCH_PAGE\n;; [CODE_PAGE] ANSI_1253\n*ONE\nA,1,-1\n");
    LinetypeFiling reader(&database);
    ASSERT_EQ(reader.ln_llopen(0, u"marked"), 0);
    // An unknown name falls back to the code page of the system.
    EXPECT_EQ(reader.codePage(), kodb::systemCodePage());
    EXPECT_NE(reader.codePage(), 1253u);
}

TEST_F(LinetypeFiles, WildcardsFindEveryMatchInFileOrder)
{
    write("all.lin", "*ONE\nA,1,-1\n*TWO,second\nS,1,-1\n*THREE\nA,2,-2\n");
    LinetypeFiling reader(&database);
    ASSERT_EQ(reader.ln_llopen(0, u"all.lin"), 0);
    std::u16string names;
    // The first call starts at the top of the file and the later ones go on behind the last match.
    // Passing true every time would find TWO again and never end.
    for (bool first = true; reader.fi_fnd(u"T*", true, first) == 1; first = false) {
        ASSERT_EQ(reader.getRecord(true), 1);
        names += reader.name() + u";";
    }
    EXPECT_EQ(names, u"TWO;THREE;");
}

TEST_F(LinetypeFiles, ParsesTextAndShapeElementsWithTheirTransforms)
{
    LinetypeFiling reader(&database);
    EXPECT_EQ(parse("S,.5,-.2,[\"GAS\",STANDARD,S=.1,R=90,X=-.1,Y=-.05],-.25,[ZIG,ltypeshp.shx,A=45,s=2],-.2", reader),
              u"");
    EXPECT_EQ(reader.alignment(), u'S');
    // An element in brackets belongs to the dash before it and does not count by itself: the text
    // sits on dash 1 (-.2) and the shape on dash 2 (-.25).
    EXPECT_EQ(reader.dashCount(), 4);
    const LinetypeFiling::Element& text = reader.element(1);
    EXPECT_EQ(text.elementFlags, LinetypeFiling::kTextElement);
    EXPECT_EQ(text.text, u"GAS");
    EXPECT_EQ(text.styleName, u"STANDARD");
    EXPECT_DOUBLE_EQ(text.scale, 0.1);
    // Degrees in the file become radians: R=90 gives half of pi.
    EXPECT_DOUBLE_EQ(text.rotation, 1.5707963267948966);
    EXPECT_DOUBLE_EQ(text.offsetX, -0.1);
    EXPECT_DOUBLE_EQ(text.offsetY, -0.05);
    const LinetypeFiling::Element& shape = reader.element(2);
    // A= gives the rotation as R= does but also sets the absolute flag; the text element above,
    // turned by R=, has no such flag.
    EXPECT_EQ(shape.elementFlags, LinetypeFiling::kShapeElement | LinetypeFiling::kAbsoluteRotation);
    EXPECT_EQ(shape.shapeName, u"ZIG");
    EXPECT_EQ(shape.styleName, u"ltypeshp.shx");
    // The pattern writes this scale as a small s, so the letters of the transforms are read in
    // either case.
    EXPECT_DOUBLE_EQ(shape.scale, 2.0);
    EXPECT_DOUBLE_EQ(shape.rotation, 45 * 0.017453292519943295);
    // The brackets add nothing to the length: 0.5 + 0.2 + 0.25 + 0.2 = 1.15.
    EXPECT_DOUBLE_EQ(reader.patternLength(), 1.15);
    // The elements know the styles that stand for their font and the shape's number in the file.
    EXPECT_FALSE(text.style.isNull());
    // The pattern gives only the name ZIG; the number comes from the shape file that the fixture
    // wrote.
    EXPECT_EQ(shape.shapeNumber, 131);
    EXPECT_FALSE(shape.style.isNull());
    EXPECT_NE(shape.style, text.style);
}

TEST_F(LinetypeFiles, AnUnknownTextStyleOrShapeFailsTheDefinition)
{
    // Three ways to miss: a text style the drawing lacks, a shape that is not in an existing file,
    // and a shape file that does not exist.
    for (const char* pattern : {"A,1,[\"T\",NOSUCH],-1", "A,1,[NOSUCH,shapes.shx],-1", "A,1,[ZIG,absent.shx],-1"}) {
        LinetypeFiling reader(&database);
        reader.setQuiet(true);
        write("one.lin", std::string("*NAME\n") + pattern + "\n");
        ASSERT_EQ(reader.ln_llopen(0, u"one"), 0);
        ASSERT_EQ(reader.fi_fnd(u"NAME", false, true), 1);
        EXPECT_EQ(reader.getRecord(true), 0) << pattern;
    }
}

TEST_F(LinetypeFiles, EachMalformedDefinitionGivesItsMessage)
{
    // Thirteen dashes and gaps in turn, well formed apart from their number, so that the count
    // alone is refused.
    const std::string thirteen = "A,1,-1,1,-1,1,-1,1,-1,1,-1,1,-1,1";
    const std::string longText(300, 'x');
    // Each pattern breaks one rule, and the rest of it is kept valid so that no other message
    // comes first. Some differ by very little: "A,1," ends in a comma that promises more and is
    // cut off, while "A,1" is complete but has too few dashes.
    const struct
    {
        std::string pattern;
        kodb::MessageId message;
    } cases[] = {
        {"B,1,-1", kodb::msg::linetypeBadAlignment},
        {"A 1,-1", kodb::msg::linetypeBadAlignment},
        {"A,1,", kodb::msg::linetypePatternCutOff},
        {"A,[\"T\",STANDARD],1", kodb::msg::linetypeElementWithoutDash},
        {"A,1,abc", kodb::msg::linetypeDashNotNumber},
        {"A,1:-1", kodb::msg::linetypeDashBadSeparator},
        {"A,1 x,-1", kodb::msg::linetypeDashBadSeparator},
        {"A,1,[\"T,STANDARD],-1", kodb::msg::linetypeTextNotClosed},
        {"A,1,[\"\",STANDARD],-1", kodb::msg::linetypeTextEmpty},
        {"A,1,[\"" + longText + "\",STANDARD],-1", kodb::msg::linetypeTextsTooLong},
        {"A,1,[\"T\"STANDARD],-1", kodb::msg::linetypeCommaAfterText},
        {"A,1,[\"T\",],-1", kodb::msg::linetypeTextStyleMissing},
        {"A,1,[\"T\",STANDARD,-1", kodb::msg::linetypeTextNotEnded},
        {"A,1,-1,[ZIG]", kodb::msg::linetypeShapeWithoutFile},
        {"A,1,[,shapes.shx],-1", kodb::msg::linetypeShapeNameEmpty},
        {"A,1,[ZIG,", kodb::msg::linetypeShapeFileMissing},
        {"A,1,[ZIG,shapes.shx,-1", kodb::msg::linetypeShapeNotEnded},
        {"A,1,[ZIG,shapes.shx,R90],-1", kodb::msg::linetypeRelativeWithoutEquals},
        {"A,1,[ZIG,shapes.shx,R=x],-1", kodb::msg::linetypeBadRelativeRotation},
        {"A,1,[ZIG,shapes.shx,a90],-1", kodb::msg::linetypeAbsoluteWithoutEquals},
        {"A,1,[ZIG,shapes.shx,A=],-1", kodb::msg::linetypeBadAbsoluteRotation},
        {"A,1,[ZIG,shapes.shx,S],-1", kodb::msg::linetypeScaleWithoutEquals},
        {"A,1,[ZIG,shapes.shx,S=?],-1", kodb::msg::linetypeBadScale},
        {"A,1,[ZIG,shapes.shx,x],-1", kodb::msg::linetypeOffsetXWithoutEquals},
        {"A,1,[ZIG,shapes.shx,X=y],-1", kodb::msg::linetypeBadOffsetX},
        {"A,1,[ZIG,shapes.shx,Y:1],-1", kodb::msg::linetypeOffsetYWithoutEquals},
        {"A,1,[ZIG,shapes.shx,y=],-1", kodb::msg::linetypeBadOffsetY},
        {"A,1,[ZIG,shapes.shx,Q=1],-1", kodb::msg::linetypeUnknownTransform},
        {"A,1,[ZIG,shapes.shx,S=1", kodb::msg::linetypeShapeNotEnded},
        {thirteen, kodb::msg::linetypeTooManyElements},
        {"A,0,0,-1", kodb::msg::linetypeTwoDots},
        {"A,1", kodb::msg::linetypeBadDashCount},
        {"A,-.5,.5", kodb::msg::linetypeStartsWithGap},
    };
    for (const auto& entry : cases) {
        LinetypeFiling reader(&database);
        const std::u16string error = parse(entry.pattern, reader);
        const std::u16string expected = kodb::messageText(entry.message);
        // Messages with a limit carry it formatted; compare up to the first field.
        EXPECT_EQ(error.substr(0, expected.find(u'%')), expected.substr(0, expected.find(u'%'))) << entry.pattern;
        // Elements read before the error are dropped too, so a failed definition leaves no
        // half-built pattern behind.
        EXPECT_EQ(reader.dashCount(), 0) << entry.pattern;
    }
}

// Quiet reading silences the warnings about long lines and bad names only: a failed definition is always told.
TEST_F(LinetypeFiles, AFailureIsPrintedWithTheDefinitionAndLineEvenWhenQuiet)
{
    write("bad.lin", "*BAD,broken\nA,1\n");
    for (const bool quiet : {false, true}) {
        LinetypeFiling reader(&database);
        reader.setQuiet(quiet);
        ASSERT_EQ(reader.ln_llopen(0, u"bad"), 0);
        ASSERT_EQ(reader.fi_fnd(u"bad", false, true), 1);
        // The output of both rounds gathers in the same host. Searching from this position keeps
        // the message of the first round from satisfying the second.
        const std::size_t before = host.output().size();
        EXPECT_EQ(reader.getRecord(true), 0);
        // The message gives the name as the file spells it, although the search used small
        // letters, and the line of the pattern, not that of the header.
        EXPECT_NE(host.output().find(u"\"BAD\" at line 2", before), std::u16string::npos)
            << quiet << std::string(host.output().begin(), host.output().end());
    }
}

TEST_F(LinetypeFiles, LongLinesAndBadNamesAreSkippedWithWarnings)
{
    write("long.lin", "*LONG\n" + std::string(2091, '1') + "\nA,1,-1\n*BAD NAME<>\nA,1,-1\n");
    LinetypeFiling reader(&database);
    ASSERT_EQ(reader.ln_llopen(0, u"long"), 0);
    ASSERT_EQ(reader.fi_fnd(u"LONG", false, true), 1);
    ASSERT_EQ(reader.getRecord(true), 1);
    EXPECT_EQ(reader.dashCount(), 2);
    // Goes on behind LONG with a wildcard that fits any name, so a result of 0 means that the bad
    // name was passed over and not offered as a match.
    EXPECT_EQ(reader.fi_fnd(u"*", true, false), 0);
    EXPECT_NE(host.output().find(u"Line 2 of"), std::u16string::npos);
    EXPECT_NE(host.output().find(u"Line 4 of"), std::u16string::npos);
}

TEST_F(LinetypeFiles, DescriptionsAreCutAt47Characters)
{
    LinetypeFiling reader(&database);
    // Sixty characters, well over the limit; the definition is still read and only its description
    // is shortened.
    write("d.lin", "*D," + std::string(60, 'd') + "\nA,1,-1\n");
    ASSERT_EQ(reader.ln_llopen(0, u"d"), 0);
    ASSERT_EQ(reader.fi_fnd(u"D", false, true), 1);
    ASSERT_EQ(reader.getRecord(true), 1);
    EXPECT_EQ(reader.description(), std::u16string(47, u'd'));
}

} // namespace
