/*
 * Builds font files in memory, writes them to the fixture's temporary folder, loads them and
 * checks what is then current. Nearly all checks go through the shared state behind shld(): a text
 * font or shape library takes the textFont record, a big font takes bigFont beside it, and the
 * lookups by code or name answer for whatever was loaded or activated last. The order of loads
 * inside a test therefore matters, and a record needed later is copied before the next load.
 * Damaged input must end in a return of 0 and a printed message, not in a fatal error.
 */
#include "shape_font_fixture.h"

#include "fonts/outline_fonts.h"
#include "fonts/unicode_font.h"

#include "database/core/database_imp.h"

#include <kodb/database/core/database.h>
#include <kodb/database/core/lock.h>

namespace kodb::test {
namespace {

using B = ShapeFontBuilder;

TEST_F(ShapeFontTest, KnownTextFontLoadsAsTheCurrentTextFont)
{
    // belowRatio is the below divided by the above, so 0.25 with an above of 8 stands for a below
    // of 2.
    ASSERT_EQ(load("known.shx", B::shapeFile(B::knownTextFont())), 1);
    const fs_ent& font = shld().textFont;
    EXPECT_EQ(font.fileName, u"known.shx");
    EXPECT_DOUBLE_EQ(font.above, 8.0);
    EXPECT_DOUBLE_EQ(font.belowRatio, 0.25);
    EXPECT_FALSE(font.isShapeLibrary());
    EXPECT_TRUE(findShape(u'A'));
    std::u16string name;
    EXPECT_EQ(getShapeName(u'Q', name), 0);
    EXPECT_EQ(name, u"Q");
    // The search by name returns the shape's number, and a lower-case q finds the shape named Q. A
    // search by code makes no such match: the same font has no shape for the code of a small a.
    EXPECT_EQ(findShape(std::u16string(u"q")), u'Q');
}

// A load into a drawing with a document lock takes the lock for its length, and does not run while another
// context holds the drawing.
TEST_F(ShapeFontTest, ALoadTakesTheDrawingsDocumentLock)
{
    ShapeFontBuilder::write(mFolder / "locked.shx", B::shapeFile(B::knownTextFont()));
    KoDbDatabase database(true, true);
    // The lock is declared after the database and so is destroyed before it, which is why the test
    // detaches it at the end: the database must not keep a pointer to it.
    KoDbImpLock lock;
    int editor = 0;
    int loader = 0;
    KoDbImpDatabase::of(&database)->setDocumentLock(&lock);
    // m_pCurProc tells the lock which context is calling. The two ints serve only as distinct
    // addresses, and the pointer must be reset before they go out of scope.
    KoDbImpLock::m_pCurProc = &editor;
    ASSERT_EQ(lock.setLocked(KoAp::kXWrite, u"EDIT", false), Tarn::eOk);
    KoDbImpLock::m_pCurProc = &loader;
    EXPECT_EQ(loadFontFile(u"locked.shx", kUseTextFont, &database), 0);
    EXPECT_TRUE(shld().textFont.fileName.empty());
    KoDbImpLock::m_pCurProc = &editor;
    ASSERT_EQ(lock.setUnlocked(), Tarn::eOk);
    KoDbImpLock::m_pCurProc = &loader;
    EXPECT_EQ(loadFontFile(u"locked.shx", kUseTextFont, &database), 1);
    // The load has given its own lock back by the time it returns; a lock left behind would show
    // here as a mode other than kNotLocked.
    EXPECT_EQ(lock.lockMode(true), KoAp::kNotLocked);
    KoDbImpLock::m_pCurProc = nullptr;
    KoDbImpDatabase::of(&database)->setDocumentLock(nullptr);
}

TEST_F(ShapeFontTest, MissingCodeFallsBackToQuestionMarkOnlyInTextFonts)
{
    ASSERT_EQ(load("known.shx", B::shapeFile(B::knownTextFont())), 1);
    ShapeStream* question = seekShape(u'?');
    ASSERT_NE(question, nullptr);
    // The position is kept as a number because the next seek may move the same stream, after which
    // comparing through the pointer would prove nothing.
    const std::uint64_t at = question->position();
    ShapeStream* missing = seekShape(u'a');
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->position(), at);

    // Without a description under number 0 the file counts as a shape library. A code it lacks
    // gives null there, so callers of seekShape must expect null.
    ASSERT_EQ(load("lib.shx", B::shapeFile({shape(5, {0x10, 0}), shape(6, {0x20, 0})}), 2), 1);
    EXPECT_TRUE(shld().textFont.isShapeLibrary());
    EXPECT_EQ(seekShape(7), nullptr);
    EXPECT_NE(seekShape(6), nullptr);
}

TEST_F(ShapeFontTest, VersionOneFilesGainTheSpecialSymbols)
{
    // Shapes 127 and 248 both supply symbol 256 and 128 supplies 257. In a 1.0 file the highest
    // number thus grows from 248 to 257; in a 1.1 file nothing is added and it stays 248.
    auto defs = [](std::string version) {
        return B::shapeFile({B::description(1, 0, 0), shape(127, {0x10, 0}, "a"), shape(128, {0x20, 0}, "b"),
                             shape(248, {0x30, 0}, "c")},
                            version);
    };
    ASSERT_EQ(load("v10.shx", defs("1.0")), 1);
    EXPECT_EQ(shld().textFont.last, 257);
    std::u16string name;
    EXPECT_EQ(getShapeName(256, name), 0);
    EXPECT_EQ(name, u"c"); // the entry met last wins
    EXPECT_EQ(getShapeName(257, name), 0);
    EXPECT_EQ(name, u"b");
    EXPECT_FALSE(shape_find(258));

    ASSERT_EQ(load("v11.shx", defs("1.1")), 1);
    EXPECT_EQ(shld().textFont.last, 248);
    EXPECT_FALSE(shape_find(256));
}

TEST_F(ShapeFontTest, DuplicateNumbersKeepTheFirstDefinition)
{
    ASSERT_EQ(load("dup.shx", B::shapeFile({B::description(1, 0, 0), shape(65, {0x10, 0}, "first"),
                                            shape(65, {0x20, 0}, "second"), shape(66, {0x30, 0}, "after")})),
              1);
    std::u16string name;
    EXPECT_EQ(getShapeName(65, name), 0);
    EXPECT_EQ(name, u"first");
    // The shape behind the duplicate must still be found under its own name, which would go wrong
    // if dropping the second definition shifted where later ones are looked for.
    EXPECT_EQ(getShapeName(66, name), 0);
    EXPECT_EQ(name, u"after");
}

TEST_F(ShapeFontTest, DamagedShapeFilesAreRefusedAndLeaveNoTextFont)
{
    const std::vector<std::uint8_t> sound = B::shapeFile(B::knownTextFont());
    std::vector<std::uint8_t> noEof(sound.begin(), sound.end() - 3);
    std::vector<std::uint8_t> truncated(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(sound.size() / 2));
    const std::vector<std::vector<std::uint8_t>> damaged = {
        noEof,
        truncated,
        B::shapeFile({B::description(1, 0, 0), shape(70, {0})}, "1.0", 0, 60), // a number above last
        std::vector<std::uint8_t>(sound.begin(), sound.begin() + 10),          // a short header
        B::shapeFile({}, "1.0", 0, 0),                                         // no index entries
    };
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        // A sound font is made current before each damaged one, so that the checks below show what
        // a refused load does to a font that was already there.
        ASSERT_EQ(load("known.shx", sound), 1);
        clearPrinted();
        EXPECT_EQ(load("bad" + std::to_string(i) + ".shx", damaged[i]), 0) << i;
        // The record may be empty or still carry the earlier name; what counts is that no shape
        // can be found through it any more.
        EXPECT_TRUE(shld().textFont.fileName.empty() || shld().textFont.fileName == u"known.shx") << i;
        EXPECT_TRUE(printed(u"damaged")) << i;
        EXPECT_FALSE(shape_find(u'A')) << i;
    }
}

TEST_F(ShapeFontTest, UseCheckRefusesWrongKinds)
{
    // The third argument of load is a set of bits for the accepted kinds: 1 for a text font, 2 for
    // a shape library, 4 for a big font. A file of another kind is refused with a message that
    // names what it is.
    EXPECT_EQ(load("lib.shx", B::shapeFile({shape(5, {0x10, 0})}), 1), 0);
    EXPECT_TRUE(printed(u"shape library"));
    clearPrinted();
    EXPECT_EQ(load("known.shx", B::shapeFile(B::knownTextFont()), 4), 0);
    EXPECT_TRUE(printed(u"text font"));
    clearPrinted();
    EXPECT_EQ(load("big.shx", B::bigFont({B::description(8, 0, 0)}, 4, {}), 1), 0);
    EXPECT_TRUE(printed(u"big font"));
    // 7 has all three bits set and so accepts a big font; 0 sets no restriction, and even a shape
    // library passes.
    EXPECT_EQ(checkFontUse(7, kFontBig, u"x"), 1);
    EXPECT_EQ(checkFontUse(0, kFontShapeLibrary, u"x"), 1);
}

TEST_F(ShapeFontTest, ActivateFontRestoresAnEarlierShapeFileFromTheCache)
{
    ASSERT_EQ(load("known.shx", B::shapeFile(B::knownTextFont())), 1);
    // This has to be a copy: the next load replaces the record in shld(), and a reference would
    // then describe the library.
    const fs_ent known = shld().textFont;
    ASSERT_EQ(load("lib.shx", B::shapeFile({shape(5, {0x10, 0}, "five")}), 2), 1);
    EXPECT_FALSE(shape_find(u'A'));
    ASSERT_TRUE(activateFont(known));
    std::u16string name;
    EXPECT_EQ(getShapeName(u'A', name), 0);
    EXPECT_EQ(name, u"A");
}

// A font made current again is the one that measures: after an outline face, the shape font; after the shape
// font, the outline face.
TEST_F(ShapeFontTest, ActivatedFontIsTheCurrentOneAfterAnOutlineFace)
{
    ASSERT_EQ(load("known.shx", B::shapeFile(B::knownTextFont())), 1);
    const fs_ent known = shld().textFont;
    ASSERT_EQ(findOutlineFont(nullptr, u"DejaVu Sans", false, false, 0, 34, 64), 0);
    const fs_ent outline = shld().textFont;
    // A handle other than 0 means that an outline face is current, so activating a shape font has
    // to clear it.
    ASSERT_NE(tt_font_handle(), 0u);

    ASSERT_TRUE(activateFont(known));
    EXPECT_EQ(tt_font_handle(), 0u);
    // The working record fs_rec() must follow the activation too, along with shld(), or measuring
    // would go on with the outline face's proportions.
    EXPECT_EQ(fs_rec().fileName, u"known.shx");
    EXPECT_DOUBLE_EQ(fs_rec().belowRatio, 0.25);
    EXPECT_TRUE(findShape(u'A'));

    ASSERT_TRUE(activateFont(outline));
    EXPECT_EQ(tt_font_handle(), outline.outlineHandle);
    EXPECT_TRUE(shld().textFont.isOutline());
}

// --- big fonts ---

std::vector<ShapeDefinition> bigFontDefinitions()
{
    // The extra byte 12 is the font's width. It differs from the above of 10, which is the width a
    // big font gets when it gives none, so a test can tell the two apart.
    return {B::description(10, 2, 0, {12}), shape(0x8140, {0x10, 0}, "first"), shape(0x8141, {0x20, 0}, "second")};
}

// The big font stays open while another font is current, so making its record current again needs no file search:
// also while an outline face holds the text font, and after its file has gone from the search folders.
TEST_F(ShapeFontTest, TheCurrentBigFontIsTakenBackWithoutItsFile)
{
    ASSERT_EQ(load("big.shx", B::bigFont(bigFontDefinitions(), 100, {{0x81, 0x84}}), 4), 1);
    const fs_ent big = shld().bigFont;
    ASSERT_EQ(findOutlineFont(nullptr, u"DejaVu Sans", false, false, 0, 34, 64), 0);
    // The outline face has no offset table, so activating the big font must not depend on one
    // being present.
    ASSERT_FALSE(shld().hasOffsets);
    // On POSIX systems a removed file stays readable through a handle that is already open, so the
    // lookup below can still read the index, while opening the file again by name would fail.
    std::filesystem::remove(mFolder / "big.shx");
    ASSERT_TRUE(activateFont(big));
    EXPECT_TRUE(bfResident());
    EXPECT_TRUE(bigfont_find(0x8140));
}

TEST_F(ShapeFontTest, BigFontFindsCodesThroughItsHashIndex)
{
    ASSERT_EQ(load("big.shx", B::bigFont(bigFontDefinitions(), 100, {{0x81, 0x84}}), 4), 1);
    EXPECT_TRUE(bfResident());
    EXPECT_DOUBLE_EQ(shld().bigFont.above, 10.0);
    EXPECT_DOUBLE_EQ(extFontWidth(), 12.0);
    EXPECT_TRUE(bigfont_find(0x8140));
    EXPECT_FALSE(bigfont_find(0x8142));
    EXPECT_TRUE(shescp(0x82));
    EXPECT_FALSE(shescp(0x85));
    // The argument here is the whole two-byte code, not its lead byte 0x81, and the whole code
    // lies outside the range 0x81 to 0x84.
    EXPECT_FALSE(bigfont_escape(0x8140));

    hashent entry;
    // 0x8140 swapped is 0x4081 = 16513, which starts at slot 13 of 100.
    EXPECT_EQ(shseek(0x8140, entry, shld().bigFontFile, shld().indexStart, 100), 1);
    EXPECT_EQ(entry.code, 0x8140);
}

TEST_F(ShapeFontTest, FullBigFontIndexGivesNotFoundAfterEveryProbe)
{
    // Three definitions fill all three slots, so no empty slot ends the probing and the search has
    // to stop by counting.
    ASSERT_EQ(load("full.shx", B::bigFont(bigFontDefinitions(), 3, {}), 4), 1);
    hashent entry;
    EXPECT_EQ(shseek(0x9999, entry, shld().bigFontFile, shld().indexStart, 3), 0);
    // With 0 slots even a code that the font holds is not found; the answer must come before the
    // hash, whose remainder by 0 would be undefined.
    EXPECT_EQ(shseek(0x8141, entry, shld().bigFontFile, shld().indexStart, 0), 0);
}

TEST_F(ShapeFontTest, DamagedBigFontsAreReportedNotFatal)
{
    const std::vector<std::uint8_t> sound = B::bigFont(bigFontDefinitions(), 8, {});
    // Cut inside the index: the probes meet the end of the file.
    std::vector<std::uint8_t> cut(sound.begin(), sound.begin() + 40);
    EXPECT_EQ(load("cut.shx", cut, 4), 0);
    EXPECT_TRUE(printed(u"damaged") || printed(u"no font description"));
    EXPECT_FALSE(bfResident());
    EXPECT_TRUE(mHost.fatalErrors().empty());

    // No description.
    clearPrinted();
    EXPECT_EQ(load("nodesc.shx", B::bigFont({shape(0x8140, {0x10, 0})}, 8, {}), 4), 0);
    EXPECT_TRUE(printed(u"no font description"));

    // An offset past the end of the file: the code counts as missing.
    std::vector<std::uint8_t> bent = sound;
    // The sound bytes are loaded first only to learn where the index starts, which is where the
    // loop below patches them.
    ASSERT_EQ(load("bent.shx", bent, 4), 1);
    const std::size_t index = shld().indexStart;
    for (std::size_t slot = 0; slot < 8; ++slot) {
        std::uint8_t* e = bent.data() + index + 8 * slot;
        // An index entry takes 8 bytes and begins with its code, low byte first, so 0x8141 is
        // stored as 0x41, 0x81. Filling offset bytes 4 to 6 with 0x7F moves the definition to
        // 8,355,711 or beyond.
        if (e[0] == 0x41 && e[1] == 0x81)
            e[4] = e[5] = e[6] = 0x7F;
    }
    // The load still succeeds, since the bad offset belongs to one code and shows only when that
    // code is looked up.
    ASSERT_EQ(load("bent.shx", bent, 4), 1);
    EXPECT_FALSE(bigfont_find(0x8141));
    EXPECT_TRUE(bigfont_find(0x8140));
    EXPECT_TRUE(mHost.fatalErrors().empty());
}

TEST_F(ShapeFontTest, TooManyEscapeRangesAreRefused)
{
    // At 4 bytes a pair, 16,384 ranges take 65,536 bytes, the first count whose table exceeds
    // 65,535. The ranges themselves are valid; their number alone is refused.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> ranges(16384, {0x81, 0x81});
    EXPECT_EQ(load("ranges.shx", B::bigFont(bigFontDefinitions(), 8, ranges), 4), 0);
    EXPECT_TRUE(printed(u"damaged"));
}

// --- unicode fonts ---

TEST_F(ShapeFontTest, UnicodeFontKeepsFirstOfDuplicateGlyphs)
{
    // The modes value 2 makes the font vertical, and the last extra byte, 7, comes back as its
    // font type.
    ASSERT_EQ(load("uni.shx", B::unicodeFont({B::description(6, 2, 2, {0, 7}), shape(0x4E00, {0x10, 0}, "one"),
                                              shape(0x4E00, {0x20, 0}, "again"), shape(0x41, {0x30, 0}, "A")})),
              1);
    EXPECT_TRUE(ufResident());
    const fs_ent& font = shld().textFont;
    ASSERT_TRUE(font.font);
    EXPECT_DOUBLE_EQ(font.above, 6.0);
    EXPECT_TRUE(font.typeFlags & kFontVertical);
    EXPECT_EQ(font.font->getFontType(), 7);
    std::string name;
    ASSERT_TRUE(font.font->getName(0x4E00, name));
    EXPECT_EQ(name, "one");
    EXPECT_TRUE(font.font->hasGlyphCode(0x41));
    EXPECT_TRUE(printed(u"twice"));
    EXPECT_TRUE(findUCGlyph(0x4E00));
    EXPECT_TRUE(shfindUC(u'\u4E00', 0));
    EXPECT_FALSE(shfindUC(u'\u4E01', 0));
}

TEST_F(ShapeFontTest, UnicodeHeaderMustMatchInEveryByte)
{
    std::vector<std::uint8_t> bytes = B::unicodeFont({B::description(6, 2, 0)});
    // One header byte is changed and the rest stays sound. The font object is loaded directly, so
    // the refusal is its own and not that of loadFontFile.
    bytes[24] = 0x1B;
    ShapeFontBuilder::write(mFolder / "uni.shx", bytes);
    platform::File file;
    ASSERT_EQ(file.open((mFolder / "uni.shx").u16string(), platform::FileAccess::read, platform::FileShare::read,
                        platform::FileDisposition::openExisting),
              platform::SystemError::success);
    CShFont font;
    EXPECT_FALSE(font.loadFont(file));
    EXPECT_FALSE(font.isLoaded());
}

TEST_F(ShapeFontTest, DescriptionHeaders)
{
    fs_ent record;
    const std::uint8_t bytes[] = {'n', 0, 0, 3, 1};
    ASSERT_TRUE(parseFontDescription(record, bytes, sizeof bytes, false));
    // An above of 0 is taken as 8 before the ratio is formed, which gives 3 / 8 instead of a
    // division by 0.
    EXPECT_DOUBLE_EQ(record.above, 8.0);
    EXPECT_DOUBLE_EQ(record.belowRatio, 3.0 / 8.0);
    EXPECT_EQ(record.typeFlags, kFontModesBit0);
    // Modes bit 1 makes a big font vertical; a width byte counts only when exactly two bytes follow the modes.
    const std::uint8_t big[] = {'b', 0, 10, 2, 2, 0xF6, 0};
    ASSERT_TRUE(parseFontDescription(record, big, sizeof big, true));
    EXPECT_EQ(record.typeFlags, kFontBig | kFontVertical);
    // The width byte is signed: 0xF6 is -10. One byte less leaves a single byte after the modes,
    // and the width falls back to the above, 10.
    EXPECT_DOUBLE_EQ(extFontWidth(), -10.0);
    ASSERT_TRUE(parseFontDescription(record, big, sizeof big - 1, true));
    EXPECT_DOUBLE_EQ(extFontWidth(), 10.0);

    // The first name has no 0 to end it; the second description ends before its modes byte.
    const std::uint8_t unterminated[] = {'n', 'a', 'm', 'e'};
    const std::uint8_t shortFields[] = {'n', 0, 8, 2};
    EXPECT_FALSE(parseFontDescription(record, unterminated, sizeof unterminated, false));
    EXPECT_FALSE(parseFontDescription(record, shortFields, sizeof shortFields, true));
    EXPECT_EQ(load("short.shx", B::shapeFile({shape(0, {8}, "d"), shape(65, {0x10, 0})})), 0);
    EXPECT_TRUE(printed(u"damaged"));
}

TEST_F(ShapeFontTest, HashSlotsSwapTheBytes)
{
    // 0x8140 swapped is 0x4081 = 16513, and 16513 % 1000 = 513; unswapped it would give 88. With 7
    // slots, 0x1234 goes to slot 2 and 0x3412 to slot 5.
    EXPECT_EQ(shhash(0x8140, 1000), 513);
    EXPECT_NE(shhash(0x1234, 7), shhash(0x3412, 7));
}

} // namespace
} // namespace kodb::test

namespace kodb::test {
namespace {

TEST_F(ShapeFontTest, VersionTextsOfShapeFiles)
{
    for (const auto& [text, version] : std::vector<std::pair<std::string, int>>{{"1.0", 1}, {"1.1", 2}, {"1.2", -1}}) {
        ShapeFontBuilder::write(mFolder / "v.shx",
                                ShapeFontBuilder::shapeFile(ShapeFontBuilder::knownTextFont(), text));
        platform::File file;
        ASSERT_EQ(file.open((mFolder / "v.shx").u16string(), platform::FileAccess::read, platform::FileShare::read,
                            platform::FileDisposition::openExisting),
                  platform::SystemError::success);
        EXPECT_EQ(shapeFileVersion(file), version) << text;
        // Starting from 1 shows that the 0 really comes from the file: shapeFileVersion leaves it
        // at its beginning, ready for the next reader.
        std::uint64_t at = 1;
        ASSERT_EQ(file.position(at), platform::SystemError::success);
        EXPECT_EQ(at, 0u);
    }
}

} // namespace
} // namespace kodb::test

namespace kodb::test {
namespace {

TEST_F(ShapeFontTest, TruncatedUnicodeFontsAreRefused)
{
    const std::vector<std::uint8_t> sound =
        ShapeFontBuilder::unicodeFont({ShapeFontBuilder::description(8, 2, 0), shape(0x41, {0x10, 0x20, 0})});
    ASSERT_EQ(load("whole.shx", sound), 1);
    // The cuts fall inside the header, just behind it, and two bytes before the end. The whole
    // font has loaded above, so each refusal is due to the cut.
    for (std::size_t cut : {std::size_t{10}, std::size_t{26}, sound.size() - 2}) {
        clearPrinted();
        EXPECT_EQ(
            load("cut.shx", std::vector<std::uint8_t>(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(cut))),
            0)
            << cut;
        EXPECT_TRUE(printed(u"damaged")) << cut;
    }
    EXPECT_TRUE(mHost.fatalErrors().empty());
}

} // namespace
} // namespace kodb::test
