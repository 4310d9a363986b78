// The linetype record: its elements and their texts, and the binary filing of both text-area layouts, with the
// damage a file can carry.

#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/symbols/linetypes/linetype_record.h>
#include <kodb/symbols/linetypes/linetype_table.h>

#include "database/core/database_imp.h"
#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "support/recording_draw.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// The address has no stub behind it, so the id may be stored, compared and tested for null, but
// must not be opened.
KoDbObjectId fakeId(std::uintptr_t value)
{
    return KoDbObjectId(reinterpret_cast<KoDbStub*>(value));
}

std::u16string textOf(const KoDbLinetypeTableRecord& record, int index)
{
    const char16_t* text = nullptr;
    return record.textAt(index, text) == Tarn::eOk ? std::u16string(text) : u"<none>";
}

// Fills one element of each kind the filing tests need: plain dashes at 0 and 2, texts at 1 and 3.
// An ASSERT that fails here leaves only this helper, and the calling test runs on with a
// half-filled record.
void fillSample(KoDbLinetypeTableRecord& record)
{
    ASSERT_EQ(record.setComments(u"Gas line ---- GAS ---- \u00e9"), Tarn::eOk);
    ASSERT_EQ(record.setNumDashes(4), Tarn::eOk);
    record.setPatternLength(1.15);
    record.setIsScaledToFit(true);
    const double lengths[] = {0.5, -0.2, -0.25, -0.2};
    for (int i = 0; i < 4; ++i)
        record.setDashLengthAt(i, lengths[i]);
    ASSERT_EQ(record.setTextAt(1, u"GAS"), Tarn::eOk);
    record.setShapeScaleAt(1, 0.1);
    record.setShapeRotationAt(1, 1.5);
    record.setShapeOffsetAt(1, KoGeVector2d(-0.1, -0.05));
    record.setShapeIsUcsOrientedAt(1, true);
    // The text mixes a letter that western code pages hold with a Chinese character that they
    // lack, so the old layout has to file both a plain byte and an escape.
    ASSERT_EQ(record.setTextAt(3, u"\u00e9t\u4e2d"), Tarn::eOk);
}

TEST(LinetypeRecord, TextsKeepTheAreaCountAndFallBackToShapes)
{
    kodb::test::TestHost host;
    KoDbLinetypeTableRecord record;
    ASSERT_EQ(record.setNumDashes(3), Tarn::eOk);
    // Counts of -1 and 128 are refused and leave the earlier count of 3 in place. Element indexes
    // then run from 0 to 2, which is why a text at 3 is refused as well.
    EXPECT_EQ(record.setNumDashes(-1), Tarn::eInvalidInput);
    EXPECT_EQ(record.setNumDashes(128), Tarn::eInvalidInput);
    EXPECT_EQ(record.numDashes(), 3);
    EXPECT_EQ(record.setTextAt(3, u"X"), Tarn::eInvalidInput);

    record.setShapeStyleAt(0, fakeId(0x1000));
    EXPECT_EQ(record.flagsAt(0), KoDbLinetypeDashSpec::kHasShape);
    // A text takes the shape's place in the flags rather than being added to it. The style set
    // before stays with the element.
    ASSERT_EQ(record.setTextAt(0, u"ABC"), Tarn::eOk);
    EXPECT_EQ(record.flagsAt(0), KoDbLinetypeDashSpec::kHasText);
    // Room is counted with the terminator: three letters and one zero make 4.
    EXPECT_EQ(record.textAreaUsed(), 4);
    // A null text removes the text. The element still has its style, so it turns back into a shape
    // instead of a plain dash.
    ASSERT_EQ(record.setTextAt(0, nullptr), Tarn::eOk);
    EXPECT_EQ(record.flagsAt(0), KoDbLinetypeDashSpec::kHasShape);
    EXPECT_EQ(record.textAreaUsed(), 0);

    // A null style makes a text element a plain dash and gives its text's room back.
    ASSERT_EQ(record.setTextAt(1, u"TEXT"), Tarn::eOk);
    record.setShapeStyleAt(1, KoDbObjectId());
    EXPECT_EQ(record.flagsAt(1), 0);
    EXPECT_EQ(textOf(record, 1), u"<none>");
    EXPECT_EQ(record.textAreaUsed(), 0);

    // All texts together stay below the area's size.
    ASSERT_EQ(record.setTextAt(0, std::u16string(200, u'a').c_str()), Tarn::eOk);
    // The first text uses 200 + 1 = 201. Another 54 + 1 would make 256 and is refused, while 53 +
    // 1 makes 255, the most that fits. The refused call leaves element 2 without a text.
    EXPECT_EQ(record.setTextAt(2, std::u16string(54, u'b').c_str()), Tarn::eStringTooLong);
    EXPECT_EQ(textOf(record, 2), u"<none>");
    ASSERT_EQ(record.setTextAt(2, std::u16string(53, u'b').c_str()), Tarn::eOk);
    EXPECT_EQ(record.textAreaUsed(), 255);
    // Replacing a text counts only the difference.
    EXPECT_EQ(record.setTextAt(2, std::u16string(53, u'c').c_str()), Tarn::eOk);
}

TEST(LinetypeRecord, FilesThroughBothTextAreaLayouts)
{
    kodb::test::TestHost host;
    // Each pass builds its own source, filer and copy, so nothing from one layout can hide a loss
    // in the other.
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsf2007, KoDb::kZsf2010}) {
        KoDbLinetypeTableRecord source;
        fillSample(source);
        KoDbMemoryZsfFiler filer;
        filer.setAllowNoDatabase(true);
        filer.setVersion(version, KoDb::kMReleaseCurrent);
        ASSERT_EQ(source.zsfOutFields(&filer), Tarn::eOk);
        // The same filer is written and then read, so it has to go back to its start in between.
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        KoDbLinetypeTableRecord copy;
        ASSERT_EQ(copy.zsfInFields(&filer), Tarn::eOk) << version;
        const char16_t* comments = nullptr;
        ASSERT_EQ(copy.comments(comments), Tarn::eOk);
        EXPECT_EQ(std::u16string(comments), u"Gas line ---- GAS ---- \u00e9");
        EXPECT_EQ(copy.numDashes(), 4);
        EXPECT_TRUE(copy.isScaledToFit());
        EXPECT_DOUBLE_EQ(copy.patternLength(), 1.15);
        EXPECT_DOUBLE_EQ(copy.dashLengthAt(2), -0.25);
        EXPECT_EQ(textOf(copy, 1), u"GAS");
        // The old layout turns what the code page lacks into an escape and back.
        EXPECT_EQ(textOf(copy, 3), u"\u00e9t\u4e2d") << version;
        // Both texts count three characters and a terminator, 4 + 4 = 8. The count is in
        // characters as read back, so the longer escape of the old layout does not show in it.
        EXPECT_EQ(copy.textAreaUsed(), 8);
        // For a text element the shape number is the place where its text starts in the area.
        // "GAS" and its terminator take places 0 to 3, so the second text starts at 4.
        EXPECT_EQ(copy.shapeNumberAt(3), 4);
        EXPECT_TRUE(copy.shapeIsUcsOrientedAt(1));
        EXPECT_DOUBLE_EQ(copy.shapeScaleAt(1), 0.1);
        EXPECT_DOUBLE_EQ(copy.shapeOffsetAt(1).y, -0.05);
    }
}

// The old text area is in the drawing's code page: a character that page holds is one byte of it, read back
// through the same page; only a character it lacks becomes an escape.
TEST(LinetypeRecord, TheOldTextAreaIsInTheDrawingsCodePage)
{
    kodb::test::TestHost host;
    KoDbLinetypeTableRecord source;
    ASSERT_EQ(source.setNumDashes(2), Tarn::eOk);
    // Code page 1253 holds the Greek alpha as byte 0xE1 but has no Chinese character, so this one
    // text takes both ways through the old area.
    ASSERT_EQ(source.setTextAt(1, u"\u03b1\u4e2d"), Tarn::eOk);
    for (const std::uint32_t readPage : {1253u, 1252u}) {
        KoDbMemoryZsfFiler filer;
        filer.setAllowNoDatabase(true);
        filer.setVersion(KoDb::kZsf2007, KoDb::kMReleaseCurrent);
        filer.controller().codePage = 1253;
        ASSERT_EQ(source.zsfOutFields(&filer), Tarn::eOk);
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        // The page is changed between writing and reading. Byte 0xE1 is alpha in page 1253 and
        // a-acute in page 1252, so the result shows which page the reader used.
        filer.controller().codePage = readPage;
        KoDbLinetypeTableRecord copy;
        ASSERT_EQ(copy.zsfInFields(&filer), Tarn::eOk);
        // Read through another page, the Greek byte is that page's letter; the escape reads the same anywhere.
        EXPECT_EQ(textOf(copy, 1), readPage == 1253 ? u"\u03b1\u4e2d" : u"\u00e1\u4e2d") << readPage;
    }
}

// A file filer, as the reader of a drawing uses.
class DrawingFileFiler : public KoDbMemoryZsfFiler
{
public:
    using KoDbMemoryZsfFiler::KoDbMemoryZsfFiler;
    // The reported type is all that differs from the memory filer; the bytes still stay in memory.
    KoDb::FilerType filerType() const override { return KoDb::kFileFiler; }
};

// A dash length that is no real counts as a damaged value of the drawing read, and is kept as read.
TEST(LinetypeRecord, ADashLengthThatIsNoRealCountsForTheRepairs)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbObjectId id;
    {
        // The scope closes the table before the record is opened again and read.
        KoDbObjectPointer<KoDbLinetypeTable> table(database.linetypeTableId(), KoDb::kForWrite);
        auto* record = new KoDbLinetypeTableRecord;
        ASSERT_EQ(record->setName(u"BROKEN"), Tarn::eOk);
        ASSERT_EQ(record->setNumDashes(2), Tarn::eOk);
        record->setDashLengthAt(0, std::numeric_limits<double>::quiet_NaN());
        // This value is finite, yet the read counts it as damage just like the NaN. That is why
        // the error count below rises by 2 and not by 1.
        record->setDashLengthAt(1, 1e200);
        ASSERT_EQ(table->add(id, record), Tarn::eOk);
        ASSERT_EQ(record->close(), Tarn::eOk);
    }
    KoDbObjectPointer<KoDbLinetypeTableRecord> record(id, KoDb::kForWrite);
    DrawingFileFiler filer(&database);
    ASSERT_EQ(record->zsfOutFields(&filer), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    // Taken after the write, so the difference holds just the errors that the read adds.
    const std::int32_t before = KoDbImpDatabase::of(&database)->errorCount();
    ASSERT_EQ(record->zsfInFields(&filer), Tarn::eOk);
    EXPECT_EQ(KoDbImpDatabase::of(&database)->errorCount(), before + 2);
    EXPECT_TRUE(std::isnan(record->dashLengthAt(0)));
    EXPECT_EQ(record->dashLengthAt(1), 1e200);
}

// The record stands for itself when the graphics system draws with it.
TEST(LinetypeRecord, HandsItselfToTheTraitsAndKeepsTheGraphicsNode)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbObjectPointer<KoDbLinetypeTableRecord> continuous(database.continuousLinetype(), KoDb::kForRead);
    kodb::test::RecordingDraw draw;
    auto* traits = KoGiDrawableTraits::cast(&draw.subEntityTraits());
    ASSERT_NE(traits, nullptr);
    // The return value carries the drawable's own attributes, while the linetype reaches the
    // traits as a side effect. The recorded list must hold exactly one entry, so a second call
    // into the traits would fail the test.
    EXPECT_EQ(continuous->setAttributes(traits), static_cast<std::uint32_t>(kKoGiDrawableIsInvisible));
    ASSERT_EQ(draw.lines(), std::vector<std::string>{"linetype"});
    EXPECT_EQ(continuous->gsNode(), nullptr);
    // The address of the draw object serves as a stand-alone pointer value. The test compares it
    // and does not use it as a node.
    auto* node = reinterpret_cast<KoGsNode*>(&draw);
    continuous->setGsNode(node);
    EXPECT_EQ(continuous->gsNode(), node);
    // The draw object is destroyed before the record's pointer, so the record must let go of the
    // address first.
    continuous->setGsNode(nullptr);
}

// The fields after the common ones, written by hand as a damaged file could hold them.
void writeDamaged(KoDbMemoryZsfFiler& filer, std::uint8_t count, std::int16_t textPosition)
{
    filer.setAllowNoDatabase(true);
    KoDbLinetypeTableRecord base;
    // The qualified call writes just the fields of the base class. The writes that follow must
    // keep the order in which the record reads its own fields.
    ASSERT_EQ(base.KoDbSymbolTableRecord::zsfOutFields(&filer), Tarn::eOk);
    (void)filer.writeString(u"");
    (void)filer.writeDouble(1.0);
    (void)filer.writeUInt8('A');
    (void)filer.writeUInt8(count);
    // With a count of 128 or more no elements are written, because the read has to stop at the
    // count itself. Otherwise two elements are written whatever the count, so a caller passes 2.
    for (int i = 0; i < 2 && count < 128; ++i) {
        (void)filer.writeDouble(i == 0 ? 1.0 : -1.0);
        (void)filer.writeHardPointerId(KoDbHardPointerId());
        (void)filer.writeInt16(i == 1 ? textPosition : 0);
        (void)filer.writeVector2d(KoGeVector2d(0, 0));
        (void)filer.writeDouble(1.0);
        (void)filer.writeDouble(0.0);
        (void)filer.writeUInt16(i == 1 ? KoDbLinetypeDashSpec::kHasText : 0);
    }
    // Setting each even byte to 'x' and leaving the odd ones zero gives 256 two-byte characters
    // 'x' in 512 bytes.
    std::uint8_t area[512] = {};
    for (int i = 0; i < 512; i += 2)
        area[i] = 'x'; // no terminator anywhere
    (void)filer.writeBytes(area, sizeof area);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
}

TEST(LinetypeRecord, DamagedFieldsFailTheReadInsteadOfReachingPastTheArea)
{
    kodb::test::TestHost host;
    {
        KoDbMemoryZsfFiler filer;
        // A count of 200 is beyond what a record can hold. The read fails before it takes the
        // count over, so the record still has no elements.
        writeDamaged(filer, 200, 0);
        KoDbLinetypeTableRecord record;
        EXPECT_EQ(record.zsfInFields(&filer), Tarn::eFilerError);
        EXPECT_EQ(record.numDashes(), 0);
    }
    {
        KoDbMemoryZsfFiler filer;
        // Position 300 lies past the 256 characters of the area.
        writeDamaged(filer, 2, 300);
        KoDbLinetypeTableRecord record;
        EXPECT_EQ(record.zsfInFields(&filer), Tarn::eFilerError);
    }
    {
        // An area without terminator is bounded by its size, and a text that fills it is refused.
        KoDbMemoryZsfFiler filer;
        writeDamaged(filer, 2, 0);
        KoDbLinetypeTableRecord record;
        EXPECT_EQ(record.zsfInFields(&filer), Tarn::eFilerError);
    }
    {
        KoDbMemoryZsfFiler filer;
        // From position 200 there are 256 - 200 = 56 characters left. One goes to the terminator,
        // so the text has 55 letters and uses 56 places. Started at 0, the text would need all 256
        // places, which is one too many.
        writeDamaged(filer, 2, 200);
        KoDbLinetypeTableRecord record;
        ASSERT_EQ(record.zsfInFields(&filer), Tarn::eOk);
        EXPECT_EQ(textOf(record, 1), std::u16string(55, u'x'));
        EXPECT_EQ(record.textAreaUsed(), 56);
    }
}

} // namespace

namespace {

// The record's groups of an exchange list, from its first subclass marker on.
struct ExchangeList
{
    // Owns the whole chain, while the pointer below marks where reading starts inside it.
    resbuf* chain = nullptr;
    const resbuf* first = nullptr;
    // Files the record into a chain and moves on to the first group with code 100. Without such a
    // group the start would be null.
    explicit ExchangeList(const KoDbLinetypeTableRecord& record)
    {
        BagOutFiler out;
        EXPECT_EQ(record.ztxOutFields(&out), Tarn::eOk);
        chain = out.getResBufChain();
        first = chain;
        while (first && first->restype != 100)
            first = first->rbnext;
    }
    // Releases from the head of the chain, because releasing from the start marker would leak the
    // groups before it.
    ~ExchangeList() { (void)koutRelRb(chain); }
    // Finds a group by its code, counting from 0. The counter goes down only on a group whose code
    // matches, so 1 means the second match. The answer is null when there are too few, and it
    // still belongs to the list.
    resbuf* group(std::int16_t code, int which = 0)
    {
        for (resbuf* item = chain; item; item = item->rbnext)
            if (item->restype == code && which-- == 0)
                return item;
        return nullptr;
    }
    // Reading starts at the first subclass marker, so the groups before it do not reach the
    // record. The boundary setting has to be made before the record reads.
    Tarn::ErrorStatus readInto(KoDbLinetypeTableRecord& record) const
    {
        BagInFiler in(first, nullptr);
        in.haltAtClassBoundries(true);
        return record.ztxInFields(&in);
    }
};

} // namespace

TEST(LinetypeRecord, ExchangeListsCarryThePatternAndRefuseBadCounts)
{
    kodb::test::TestHost host;
    KoDbLinetypeTableRecord source;
    ASSERT_EQ(source.setName(u"DASHDOT"), Tarn::eOk);
    ASSERT_EQ(source.setComments(u"Dash dot"), Tarn::eOk);
    ASSERT_EQ(source.setNumDashes(3), Tarn::eOk);
    source.setDashLengthAt(0, 0.5);
    source.setDashLengthAt(1, -0.25);
    source.setDashLengthAt(2, 0.0);
    // The pattern length is the sum of the element lengths without their signs: 0.5 + 0.25 + 0 =
    // 0.75.
    source.setPatternLength(0.75);
    {
        ExchangeList list(source);
        KoDbLinetypeTableRecord copy;
        ASSERT_EQ(list.readInto(copy), Tarn::eOk);
        EXPECT_EQ(copy.numDashes(), 3);
        EXPECT_DOUBLE_EQ(copy.dashLengthAt(1), -0.25);
        EXPECT_DOUBLE_EQ(copy.patternLength(), 0.75);
        EXPECT_FALSE(copy.isScaledToFit());
    }
    // The list always carries three elements. A changed group 73 therefore promises too many with
    // 4 and too few with 2, while 13 and -1 are refused as counts. Group 74 belongs to an element,
    // and the value 8 is refused there.
    const struct
    {
        std::int16_t code;
        std::int16_t value;
        Tarn::ErrorStatus expected;
    } cases[] = {
        {73, 13, Tarn::eExcessiveItemCount},    {73, -1, Tarn::eExcessiveItemCount},
        {73, 4, Tarn::eTooFewLineTypeElements}, {73, 2, Tarn::eTooManyLineTypeElements},
        {74, 8, Tarn::eBadZtxSequence},
    };
    for (const auto& entry : cases) {
        // A new list for each case keeps one changed group from reaching the next case.
        ExchangeList list(source);
        resbuf* group = list.group(entry.code);
        ASSERT_NE(group, nullptr);
        group->resval.rint = entry.value;
        KoDbLinetypeTableRecord copy;
        EXPECT_EQ(list.readInto(copy), entry.expected) << entry.code << "=" << entry.value;
    }
    {
        // An element before the count.
        ExchangeList list(source);
        // Changing the code leaves the chain whole but hides the count, so the record meets its
        // first element without knowing how many to expect.
        list.group(73)->restype = 1071;
        KoDbLinetypeTableRecord copy;
        EXPECT_EQ(list.readInto(copy), Tarn::eBadZtxSequence);
    }
}
