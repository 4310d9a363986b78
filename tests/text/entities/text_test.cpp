// The single-line text's values, its per-scale placement and its filing.

#include <kodb/database/audit/audit_info.h>
#include <kodb/database/legacy/legacy_record.h>
#include <kodb/database/objects/app_registration.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/planar/point.h>
#include <kodb/entities/planar/solid.h>
#include <kodb/entities/planar/trace.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/platform/interop/utf8.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/text/attributes/attribute.h>
#include <kodb/text/entities/mtext_context_data.h>
#include <kodb/text/entities/text_context_data.h>
#include <kodb/text/markup/text_find.h>

#include "database/filers/binary/compact_values.h"
#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "database/undo/undo_controller_imp.h"
#include "support/drawing_helpers.h"
#include "support/null_traits.h"
#include "support/temp_folder.h"
#include "text/entities/text_fields.h"
#include "text/entities/text_imp.h"
#include "text_fixture.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace kodb::test {
namespace {

constexpr double kPi = std::numbers::pi;

/// Everything a text keeps, for comparing a text with its copy.
struct TextState
{
    // The order of these members matters: stateOf() fills them by position. The defaulted
    // comparison is exact, also for the doubles, so a test that allows rounding has to check such
    // a field on its own and then overwrite it.
    KoGePoint3d position, alignment;
    KoGeVector3d normal;
    double thickness, oblique, rotation, height, widthFactor;
    std::u16string string;
    KoDbObjectId style;
    bool backward, upsideDown;
    KoDb::TextHorzMode horizontal;
    KoDb::TextVertMode vertical;
    bool operator==(const TextState&) const = default;
};

// GoogleTest prints both states with this when a comparison fails, which shows the one field that
// differs.
std::ostream& operator<<(std::ostream& out, const TextState& s)
{
    const auto p = [&](const char* name, double x, double y, double z) {
        out << name << "(" << x << "," << y << "," << z << ") ";
    };
    p("position", s.position.x, s.position.y, s.position.z);
    p("alignment", s.alignment.x, s.alignment.y, s.alignment.z);
    p("normal", s.normal.x, s.normal.y, s.normal.z);
    // The string is narrowed unit by unit, which is enough for a failure message but does not give
    // readable text beyond ASCII.
    out << "thickness " << s.thickness << " oblique " << s.oblique << " rotation " << s.rotation << " height "
        << s.height << " width " << s.widthFactor << " string " << std::string(s.string.begin(), s.string.end())
        << " style " << s.style.handle().low() << " mirror " << s.backward << s.upsideDown << " modes " << s.horizontal
        << "," << s.vertical;
    return out;
}

TextState stateOf(const KoDbText& t)
{
    // Listed in the order of the members of TextState. Two neighbouring doubles swapped here would
    // still compile, and as both sides of a comparison come from this function no test would
    // notice.
    return {t.position(),      t.alignmentPoint(), t.normal(),         t.thickness(),       t.oblique(),
            t.rotation(),      t.height(),         t.widthFactor(),    t.textStringConst(), t.textStyle(),
            t.isMirroredInX(), t.isMirroredInY(),  t.horizontalMode(), t.verticalMode()};
}

// A text with every value away from its default.
std::unique_ptr<KoDbText> fullText(KoDbObjectId style)
{
    // The last two numbers are the height and the rotation in radians. The string has five
    // characters, a count the placement test below relies on, and its last one lies outside ASCII
    // so that files storing code-page text are tried too.
    auto text = std::make_unique<KoDbText>(KoGePoint3d(1.5, -2.25, 0.75), u"ABC \u00E9", style, 2.5, 0.5);
    // The modes come before the alignment point, because a text that is left-aligned on its
    // baseline refuses one with eNotApplicable.
    EXPECT_EQ(text->setVerticalMode(KoDb::kTextTop), Tarn::eOk);
    EXPECT_EQ(text->setHorizontalMode(KoDb::kTextRight), Tarn::eOk);
    EXPECT_EQ(text->setAlignmentPoint(KoGePoint3d(7.0, 3.0, 0.75)), Tarn::eOk);
    EXPECT_EQ(text->setOblique(0.25), Tarn::eOk);
    EXPECT_EQ(text->setWidthFactor(0.8), Tarn::eOk);
    // A negative thickness is a valid value and has to survive every filing as it is.
    EXPECT_EQ(text->setThickness(-1.5), Tarn::eOk);
    EXPECT_EQ(text->mirrorInY(true), Tarn::eOk);
    return text;
}

TEST(Text, ValuesAreCheckedBeforeTheyAreStored)
{
    TestHost host;
    KoDbText text;
    const double degree = kPi / 180.0;
    struct Case
    {
        double oblique;
        Tarn::ErrorStatus expected;
    };
    // The slant may reach 85 degrees to either side, both ends included. 275 degrees is -85 and
    // passes, 85.0001 is just outside, and 180 lies in the refused range between 85 and 275.
    for (const Case c : {Case{85 * degree, Tarn::eOk}, Case{275 * degree, Tarn::eOk},
                         Case{85.0001 * degree, Tarn::eInvalidInput}, Case{180 * degree, Tarn::eInvalidInput}})
        EXPECT_EQ(text.setOblique(c.oblique), c.expected) << c.oblique;
    // A negative angle is folded into the full turn before it is stored: -5 degrees reads back as
    // 355.
    ASSERT_EQ(text.setOblique(-5 * degree), Tarn::eOk);
    EXPECT_NEAR(text.oblique(), 355 * degree, 1e-12);

    EXPECT_EQ(text.setWidthFactor(10000.0), Tarn::eOk);
    EXPECT_EQ(text.setWidthFactor(0.0), Tarn::eInvalidInput);
    EXPECT_EQ(text.setWidthFactor(10000.0001), Tarn::eInvalidInput);
    // The two refused factors leave the stored value alone, so the last accepted one, the upper
    // limit itself, is still there.
    EXPECT_EQ(text.widthFactor(), 10000.0);

    EXPECT_EQ(text.setHeight(0.0), Tarn::eInvalidInput);
    EXPECT_EQ(text.setHeight(-1.0), Tarn::eInvalidInput);
    // The casts make values outside the enumerations, which the setters must refuse instead of
    // storing.
    EXPECT_EQ(text.setVerticalMode(static_cast<KoDb::TextVertMode>(4)), Tarn::eInvalidInput);
    EXPECT_EQ(text.setHorizontalMode(static_cast<KoDb::TextHorzMode>(6)), Tarn::eInvalidInput);
    // A text that is not annotative may be fitted. Going back to left matters for the next check:
    // the refused vertical mode left the baseline in place, so the text is left-baseline again.
    EXPECT_EQ(text.setHorizontalMode(KoDb::kTextFit), Tarn::eOk);
    EXPECT_EQ(text.setHorizontalMode(KoDb::kTextLeft), Tarn::eOk);

    // A left-baseline text has no alignment point until a mode asks for one.
    EXPECT_EQ(text.setAlignmentPoint(KoGePoint3d(1, 1, 0)), Tarn::eNotApplicable);
    ASSERT_EQ(text.setVerticalMode(KoDb::kTextBottom), Tarn::eOk);
    EXPECT_EQ(text.setAlignmentPoint(KoGePoint3d(1, 1, 0)), Tarn::eOk);

    // Rotation is folded like the oblique angle: a quarter turn backwards is stored as three
    // quarters forwards.
    ASSERT_EQ(text.setRotation(-kPi / 2), Tarn::eOk);
    EXPECT_NEAR(text.rotation(), 3 * kPi / 2, 1e-12);

    // A vector of length 1e-6 is too short to give a direction and is refused, while one of length
    // 5 is accepted and reduced to unit length.
    EXPECT_EQ(text.setNormal(KoGeVector3d(0, 0, 1e-6)), Tarn::eDegenerateGeometry);
    ASSERT_EQ(text.setNormal(KoGeVector3d(0, 0, 5)), Tarn::eOk);
    EXPECT_EQ(text.normal(), KoGeVector3d(0, 0, 1));
    // A given normal keeps its slots even when it normalises to +Z; +Z itself and the zero normal take none.
    KoDbImpText& imp = *text.textImp();
    EXPECT_EQ(imp.normalState(), KoDbImpEntity::kNormalStored);
    imp.setStoredNormal(KoGeVector3d(0, 0, 1));
    EXPECT_EQ(imp.normalState(), KoDbImpEntity::kNormalPlusZ);
    EXPECT_FALSE(imp.slots().has(KoDbImpEntity::kSlotNormalZ));
    // The inner setter takes the zero vector as a state of its own, although the public setter
    // refuses even a vector that is merely close to zero.
    imp.setStoredNormal(KoGeVector3d(0, 0, 0));
    EXPECT_EQ(imp.normalState(), KoDbImpEntity::kNormalZero);
    EXPECT_EQ(imp.storedNormal(), KoGeVector3d(0, 0, 0));
    // The vector has length 5, so its parts become 3/5 and 4/5.
    ASSERT_EQ(text.setNormal(KoGeVector3d(0, 3, 4)), Tarn::eOk);
    EXPECT_EQ(text.normal(), KoGeVector3d(0, 0.6, 0.8));
    // A null pointer is an error; an empty string is a value, as the next test shows.
    EXPECT_EQ(text.setTextString(nullptr), Tarn::eInvalidInput);
}

TEST(Text, TheStringResolvesItsEscapes)
{
    TestHost host;
    KoDbText text;
    // The doubled backslash is C++ spelling. The setter receives the eight characters of the
    // escape and the two letters around it, and stores three characters in all.
    ASSERT_EQ(text.setTextString(u"a\\U+00B0b"), Tarn::eOk);
    EXPECT_EQ(std::u16string(text.textStringConst()), u"a\u00B0b");
    // textString() returns an array the caller owns and must free with delete[], while
    // textStringConst() lends the text's own string.
    char16_t* copy = text.textString();
    EXPECT_EQ(std::u16string(copy), u"a\u00B0b");
    delete[] copy;
    ASSERT_EQ(text.setTextString(u""), Tarn::eOk);
    EXPECT_EQ(std::u16string(text.textStringConst()), u"");
}

TEST_F(TextTest, AnAnnotativeTextRefusesTheModesThatStretchIt)
{
    auto text = makeText(u"AB");
    ASSERT_EQ(kodbSetAnnotative(text.get(), true), Tarn::eOk);
    // Both modes derive the size of the text from two points, which cannot be combined with a
    // height of its own for each scale.
    EXPECT_EQ(text->setHorizontalMode(KoDb::kTextAlign), Tarn::eInvalidInput);
    EXPECT_EQ(text->setHorizontalMode(KoDb::kTextFit), Tarn::eInvalidInput);
    EXPECT_EQ(text->setHorizontalMode(KoDb::kTextMid), Tarn::eOk);
    // Still true although the mode set last is kTextMid, so for an annotative text this call does
    // not tell whether the mode is left.
    EXPECT_TRUE(text->isDefaultAlignment());
}

// Made annotative while the drawing's scale is 1:2, a text and an MText have the data of that scale only, which is
// their default: a drawing file and an exchange file give both back at the height they showed.
TEST_F(TextTest, AnAnnotativeTextOfAnotherScaleKeepsItsHeightThroughAFile)
{
    KoDbObjectContextCollection* scales = mDrawing.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES");
    ASSERT_NE(scales, nullptr);
    // The collection returns a context the caller owns, hence the unique_ptr.
    std::unique_ptr<KoDbObjectContext> half(scales->getContext(u"1:2"));
    ASSERT_TRUE(half);
    // This has to come before the entities are made annotative; otherwise they would get data for
    // the scale that was current until then.
    ASSERT_EQ(mDrawing.setCannoscale(KoDbAnnotationScale::cast(half.get())), Tarn::eOk);
    auto* mtext = new KoDbMText;
    mtext->setDatabaseDefaults(&mDrawing);
    (void)mtext->setContents(u"AB");
    ASSERT_EQ(mtext->setTextHeight(1.5), Tarn::eOk);
    // The text comes first and the MText second. The heights in shown follow the same order, and
    // the checks after reading rely on these indexes.
    const std::vector<KoDbObjectId> ids = {add(makeText(u"AB").release()), add(mtext)};
    std::vector<double> shown;
    for (const KoDbObjectId id : ids) {
        // The pointer closes its entity at the end of each turn, so nothing is still open for
        // writing when the drawing is saved below.
        KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForWrite);
        ASSERT_EQ(kodbSetAnnotative(entity.object(), true, kodbAnnotativeApplication, &mDrawing), Tarn::eOk);
        const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(entity.object());
        ASSERT_EQ(pe->addContext(entity.object(), *half), Tarn::eOk);
        // Recorded only after the scale has been added, because this is the height the file has to
        // give back.
        shown.push_back(KoDbText::cast(entity.object()) ? KoDbText::cast(entity.object())->height()
                                                        : KoDbMText::cast(entity.object())->textHeight());
    }
    // Two versions times two formats make four round trips, each with a folder and a database of
    // its own, so nothing read in one turn can help the next.
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfCurrent, KoDb::kZsf2007}) {
        for (const bool exchange : {false, true}) {
            SCOPED_TRACE(std::to_string(version) + (exchange ? " exchange" : " drawing"));
            TempFolder folder;
            KoDbDatabase back(false, true);
            if (exchange) {
                const std::u16string name = folder.file("scaled.ztx");
                ASSERT_EQ(kodbZtxOutAsVersion(&mDrawing, name.c_str(), 16, version, KoDb::kMReleaseCurrent), Tarn::eOk);
                ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk);
            } else {
                ASSERT_TRUE(saveAndReadBack(mDrawing, version, folder, back));
            }
            KoDbObjectId textId, mtextId;
            // An object id belongs to one database, but the handle is saved with the object, so
            // the handle finds the same entity in the drawing read back.
            ASSERT_EQ(back.getKoDbObjectId(textId, false, ids[0].handle()), Tarn::eOk);
            ASSERT_EQ(back.getKoDbObjectId(mtextId, false, ids[1].handle()), Tarn::eOk);
            KoDbObjectPointer<KoDbText> text(textId, KoDb::kForRead);
            KoDbObjectPointer<KoDbMText> multi(mtextId, KoDb::kForRead);
            ASSERT_EQ(text.status(), Tarn::eOk);
            ASSERT_EQ(multi.status(), Tarn::eOk);
            EXPECT_DOUBLE_EQ(text->height(), shown[0]);
            EXPECT_DOUBLE_EQ(multi->textHeight(), shown[1]);
        }
    }
}

// A text or an MText read back while its scales still wait in its extension dictionary takes the fixed height of
// its style as one that was never saved does.
TEST_F(TextTest, AReadAnnotativeTextTakesTheFixedHeightOfItsStyleAsAnyOther)
{
    KoDbObjectContextCollection* scales = mDrawing.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES");
    ASSERT_NE(scales, nullptr);
    std::unique_ptr<KoDbObjectContext> half(scales->getContext(u"1:2"));
    ASSERT_TRUE(half);
    ASSERT_EQ(mDrawing.setCannoscale(KoDbAnnotationScale::cast(half.get())), Tarn::eOk);
    auto* mtext = new KoDbMText;
    mtext->setDatabaseDefaults(&mDrawing);
    (void)mtext->setContents(u"AB");
    const std::vector<KoDbObjectId> ids = {add(makeText(u"AB").release()), add(mtext)};
    KoDbObjectId styleId;
    for (const KoDbObjectId id : ids) {
        KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForWrite);
        ASSERT_EQ(kodbSetAnnotative(entity.object(), true, kodbAnnotativeApplication, &mDrawing), Tarn::eOk);
        const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(entity.object());
        ASSERT_EQ(pe->addContext(entity.object(), *half), Tarn::eOk);
        // Each turn overwrites the id, so the style changed below is that of the MText, the last
        // of the two.
        styleId = KoDbText::cast(entity.object()) ? KoDbText::cast(entity.object())->textStyle()
                                                  : KoDbMText::cast(entity.object())->textStyle();
    }
    {
        // The block closes the style record before the save. The style gets its fixed height only
        // after both entities were made, so they do not have it until setFromStyle() is called.
        KoDbObjectPointer<KoDbTextStyleTableRecord> style(styleId, KoDb::kForWrite);
        ASSERT_EQ(style.status(), Tarn::eOk);
        ASSERT_EQ(KoDbAnnotativeObjectPE::of(style.object())->setAnnotative(style.object(), true), Tarn::eOk);
        ASSERT_EQ(style->setTextSize(3.0), Tarn::eOk);
    }
    TempFolder folder;
    KoDbDatabase back(false, true);
    ASSERT_TRUE(saveAndReadBack(mDrawing, KoDb::kZsfCurrent, folder, back));
    // Works for either database, as the id alone says where the entity lives. It opens the entity
    // for writing because setFromStyle() changes it, and returns the height afterwards.
    const auto fromStyle = [](KoDbObjectId id) {
        KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForWrite);
        EXPECT_EQ(entity.status(), Tarn::eOk);
        // setFromStyle() needs somewhere to report a change; the test looks only at the resulting
        // height.
        bool changed = false;
        EXPECT_EQ(KoDbAnnotativeObjectPE::of(entity.object())->setFromStyle(entity.object(), changed), Tarn::eOk);
        return KoDbText::cast(entity.object()) ? KoDbText::cast(entity.object())->height()
                                               : KoDbMText::cast(entity.object())->textHeight();
    };
    for (const KoDbObjectId id : ids) {
        KoDbObjectId backId;
        ASSERT_EQ(back.getKoDbObjectId(backId, false, id.handle()), Tarn::eOk);
        // The entity read back is compared with its original instead of with a fixed number, so
        // the two must end at the same height whatever the scale makes of the style's 3.0.
        EXPECT_DOUBLE_EQ(fromStyle(backId), fromStyle(id));
    }
}

TEST_F(TextTest, TheStyleMustBeALiveTextStyle)
{
    KoDbText text;
    // No style at all is accepted, whereas the id of a layer is refused and leaves the null style
    // in place.
    EXPECT_EQ(text.setTextStyle(KoDbObjectId::kNull), Tarn::eOk);
    EXPECT_EQ(text.setTextStyle(mDrawing.layerZero()), Tarn::eNotThatKindOfClass);
    EXPECT_TRUE(text.textStyle().isNull());
    EXPECT_EQ(text.setTextStyle(mStyle), Tarn::eOk);
}

TEST(FieldTextChecksum, SumsUnitsByPosition)
{
    // Each unit is multiplied by its position counted from 1: 97 + 196 + 297 = 590. Swapping two
    // different letters therefore changes the sum.
    EXPECT_EQ(fieldTextChecksum(u"abc", true, 0), 97 + 2 * 98 + 3 * 99);
    // False selects the code-page bytes. ASCII letters have the same values in both forms, so the
    // sum stays 590. The forms part above 127, where a byte counts as negative: for the é below,
    // 97 - 46 = 51.
    EXPECT_EQ(fieldTextChecksum(u"abc", false, 0), 590.0);
    // UTF-16 units, also of a character outside the basic plane.
    EXPECT_EQ(fieldTextChecksum(u"\U0001F600", true, 0), 0xD83D + 2.0 * 0xDE00);
    // Older files sum the signed bytes of the code-page form: é is byte 0xE9 of the system's code page 1252.
    EXPECT_EQ(fieldTextChecksum(u"a\u00E9", false, 0), 97 + 2 * -23);
    // A character the code page lacks is counted as its escape "\U+4E00".
    double escape = 0.0;
    // Weights start at 1 as in the function under test. The seven characters of the escape add up
    // to 92 + 170 + 129 + 208 + 345 + 288 + 336 = 1568.
    int position = 1;
    for (const char c : std::string("\\U+4E00"))
        escape += c * position++;
    EXPECT_EQ(fieldTextChecksum(u"\u4E00", false, 0), escape);
    EXPECT_EQ(codePageOfIndex(1), 932);
    EXPECT_EQ(codePageOfIndex(5), 936);
    // An index without a page gives 0, the same answer recordedCodePage() gives for an object
    // without a usable mark.
    EXPECT_EQ(codePageOfIndex(9), 0);
}

// An object converted from an older file's code page names that page in its extended data; a mark that names no
// page the system knows, or holds its number in another type, names none.
TEST(RecordedCodePage, ReadsTheMarkOfTheObjectsExtendedData)
{
    TestHost host;
    KoDbDatabase drawing;
    // Both application names are registered before extended data is attached under them; the
    // second shows that the same mark under another name does not count.
    ASSERT_TRUE(registerAppID(&drawing, u"TarnStringInfo"));
    ASSERT_TRUE(registerAppID(&drawing, u"OTHER"));
    // The rows in order: no data, a good mark, a number that is no code page, the right number in
    // group 1071 instead of 1070, a mark after an unrelated string, and a mark under another
    // application. Only the second and the fifth name a page, so the search passes over other
    // strings but insists on the name and the type.
    const struct
    {
        resbuf* xdata;
        std::int32_t page;
    } cases[] = {
        {nullptr, 0},
        {koutBuildList(1001, u"TarnStringInfo", 1000, u"MIFCodePage", 1070, static_cast<std::int16_t>(1250), 0), 1250},
        {koutBuildList(1001, u"TarnStringInfo", 1000, u"MIFCodePage", 1070, static_cast<std::int16_t>(1), 0), 0},
        {koutBuildList(1001, u"TarnStringInfo", 1000, u"MIFCodePage", 1071, static_cast<std::int32_t>(1250), 0), 0},
        {koutBuildList(1001, u"TarnStringInfo", 1000, u"Other", 1000, u"MIFCodePage", 1070,
                       static_cast<std::int16_t>(932), 0),
         932},
        {koutBuildList(1001, u"OTHER", 1000, u"MIFCodePage", 1070, static_cast<std::int16_t>(1250), 0), 0},
    };
    int row = 0;
    for (const auto& c : cases) {
        // The chains cannot be printed in a useful way, so a failure is told apart by its row
        // number, counted from 0.
        SCOPED_TRACE(row++);
        KoDbObjectPointer<KoDbText> text(appendToBlock(drawing.currentSpaceId(), new KoDbText), KoDb::kForWrite);
        ASSERT_EQ(text.status(), Tarn::eOk);
        // The test owns the chain and frees it once the text has it, so what is read afterwards
        // comes from the text and not from the list. The row without data skips both steps.
        if (c.xdata) {
            EXPECT_EQ(text->setXData(c.xdata), Tarn::eOk);
            koutRelRb(c.xdata);
        }
        EXPECT_EQ(recordedCodePage(*text), c.page);
    }
}

TEST(TextContextData, FilesItsPlacementAndRequiresEveryGroup)
{
    TestHost host;
    KoDbTextObjectContextData data;
    EXPECT_EQ(data.horizontalMode(), KoDb::kTextLeft);
    EXPECT_EQ(data.positionInEcs(), KoGePoint2d(0, 0));
    ASSERT_EQ(data.setPositionInEcs(KoGePoint2d(1, 2)), Tarn::eOk);
    ASSERT_EQ(data.setAlignmentPointInEcs(KoGePoint2d(3, 4)), Tarn::eOk);
    ASSERT_EQ(data.setRotation(kPi / 2), Tarn::eOk);
    ASSERT_EQ(data.setHorizontalMode(KoDb::kTextCenter), Tarn::eOk);

    KoDbMemoryZsfFiler memory;
    // There is no drawing behind this filer, and it has to be told to accept that before the data
    // is written.
    memory.setAllowNoDatabase(true);
    ASSERT_EQ(data.zsfOutFields(&memory), Tarn::eOk);
    // Writing and reading share one position, so the filer is wound back before the read.
    ASSERT_EQ(memory.seek(0, 0), Tarn::eOk);
    KoDbTextObjectContextData read;
    ASSERT_EQ(read.zsfInFields(&memory), Tarn::eOk);
    EXPECT_EQ(read.positionInEcs(), KoGePoint2d(1, 2));
    EXPECT_EQ(read.alignmentPointInEcs(), KoGePoint2d(3, 4));
    EXPECT_EQ(read.rotation(), kPi / 2);
    EXPECT_EQ(read.horizontalMode(), KoDb::kTextCenter);

    BagOutFiler out;
    ASSERT_EQ(data.ztxOutFields(&out), Tarn::eOk);
    resbuf* chain = out.getResBufChain();
    {
        // The read begins after the head item of the chain, as in each exchange test here, and
        // stops at a class boundary instead of running on.
        BagInFiler in(chain->rbnext, nullptr);
        in.haltAtClassBoundries(true);
        KoDbTextObjectContextData back;
        ASSERT_EQ(back.ztxInFields(&in), Tarn::eOk);
        // The exchange form is compared within 1e-12, while the binary form above must give back
        // the very same double.
        EXPECT_NEAR(back.rotation(), kPi / 2, 1e-12);
        EXPECT_EQ(back.alignmentPointInEcs(), KoGePoint2d(3, 4));
    }
    // Without group 11 the record is refused, naming the bit of the alignment point.
    for (resbuf* item = chain; item && item->rbnext; item = item->rbnext)
        if (item->rbnext->restype == 11) {
            // The item is cut out before it is freed. koutRelRb() frees a whole list from the item
            // it is given, so without the null link it would take the rest of the chain along,
            // which is still to be read.
            resbuf* gone = item->rbnext;
            item->rbnext = gone->rbnext;
            gone->rbnext = nullptr;
            (void)koutRelRb(gone);
            break;
        }
    {
        BagInFiler in(chain->rbnext, nullptr);
        in.haltAtClassBoundries(true);
        KoDbTextObjectContextData back;
        EXPECT_EQ(back.ztxInFields(&in), Tarn::eMissingZtxField);
    }
    (void)koutRelRb(chain);

    KoDbText notData;
    // The class of the source is checked at run time: a text entity has a placement too, but it is
    // not context data.
    EXPECT_EQ(read.copyFrom(&notData), Tarn::eIllegalEntityType);
    KoDbTextObjectContextData copy;
    ASSERT_EQ(copy.copyFrom(&data), Tarn::eOk);
    EXPECT_EQ(copy.alignmentPointInEcs(), KoGePoint2d(3, 4));
}

TEST(MTextAttributeContextData, OwnsTheMTextDataOfItsScaleAndFilesAndCopiesIt)
{
    TestHost host;
    KoDbMTextAttributeObjectContextData data;
    EXPECT_EQ(data.getMTextObjectContextData(), nullptr);
    ASSERT_EQ(data.setPositionInEcs(KoGePoint2d(1, 2)), Tarn::eOk);
    // Created with new and handed over below: data owns it from then on, so the test never deletes
    // it.
    auto* mtext = new KoDbMTextObjectContextData;
    ASSERT_EQ(mtext->setLocation(KoGePoint3d(5, 6, 0)), Tarn::eOk);
    ASSERT_EQ(data.setMTextObjectContextData(mtext), Tarn::eOk);
    // Setting the pointer already held must change nothing. A setter that freed the old object
    // first would be left with a dangling pointer here.
    ASSERT_EQ(data.setMTextObjectContextData(mtext), Tarn::eOk); // the one held stays
    EXPECT_EQ(data.getMTextObjectContextData(), mtext);

    KoDbMemoryZsfFiler memory;
    memory.setAllowNoDatabase(true);
    ASSERT_EQ(data.zsfOutFields(&memory), Tarn::eOk);
    ASSERT_EQ(memory.seek(0, 0), Tarn::eOk);
    KoDbMTextAttributeObjectContextData read;
    ASSERT_EQ(read.zsfInFields(&memory), Tarn::eOk);
    EXPECT_EQ(read.positionInEcs(), KoGePoint2d(1, 2));
    // The object read into held no MText data, so the read has to create it before filling it.
    ASSERT_NE(read.getMTextObjectContextData(), nullptr);
    EXPECT_EQ(read.getMTextObjectContextData()->location(), KoGePoint3d(5, 6, 0));

    // A copy takes its own MText data; a copy of data without any drops the one it held.
    KoDbMTextAttributeObjectContextData copy;
    ASSERT_EQ(copy.copyFrom(&data), Tarn::eOk);
    ASSERT_NE(copy.getMTextObjectContextData(), nullptr);
    // A different address with the same location shows a deep copy. Sharing the pointer would have
    // two owners free one object.
    EXPECT_NE(copy.getMTextObjectContextData(), mtext);
    EXPECT_EQ(copy.getMTextObjectContextData()->location(), KoGePoint3d(5, 6, 0));
    KoDbMTextAttributeObjectContextData empty;
    ASSERT_EQ(copy.copyFrom(&empty), Tarn::eOk);
    EXPECT_EQ(copy.getMTextObjectContextData(), nullptr);
    KoDbTextObjectContextData single;
    // Data of a plain text is no valid source, even though it has the same kind of placement.
    EXPECT_EQ(copy.copyFrom(&single), Tarn::eIllegalEntityType);
}

// Mode bits above the low three are invalid: the setter takes them, the audit counts them and clears them only when
// it fixes. Data holding no MText files a false flag and nothing after it, so a read leaves the MText it holds.
TEST(TextContextData, TheAuditClearsInvalidModeBitsAndAnEmptyAttributeDataFilesOnlyItsFlag)
{
    TestHost host;
    // Each turn starts from new data, so the run that fixes does not see what the other run left.
    for (const bool fix : {false, true}) {
        KoDbTextObjectContextData data;
        // 8 is binary 1000, the first value above the low three bits. Clearing the invalid bits
        // leaves 0, while a run that only reports leaves 8.
        ASSERT_EQ(data.setHorizontalMode(static_cast<KoDb::TextHorzMode>(8)), Tarn::eOk);
        KoDbAuditInfo info;
        info.setFixErrors(fix);
        int errors = 0;
        bool rotationReported = false;
        ASSERT_EQ(data.audit(&info, nullptr, errors, rotationReported), Tarn::eOk);
        // The count is one in both runs: it tells how many errors were found, not how many were
        // repaired.
        EXPECT_EQ(errors, 1);
        EXPECT_FALSE(rotationReported);
        EXPECT_EQ(static_cast<int>(data.horizontalMode()), fix ? 0 : 8);
    }

    KoDbMTextAttributeObjectContextData empty;
    KoDbMemoryZsfFiler memory;
    memory.setAllowNoDatabase(true);
    ASSERT_EQ(empty.zsfOutFields(&memory), Tarn::eOk);
    // The length written is kept so that the position after the read can be compared with it.
    // Equal numbers mean the read took the flag and looked for nothing more.
    const auto length = memory.tell();
    ASSERT_EQ(memory.seek(0, 0), Tarn::eOk);
    KoDbMTextAttributeObjectContextData read;
    // The reader already holds MText data, and the false flag must leave that very object in
    // place. This differs from copyFrom(), which drops it when the source has none.
    auto* held = new KoDbMTextObjectContextData;
    ASSERT_EQ(read.setMTextObjectContextData(held), Tarn::eOk);
    ASSERT_EQ(read.zsfInFields(&memory), Tarn::eOk);
    EXPECT_EQ(memory.tell(), length);
    EXPECT_EQ(read.getMTextObjectContextData(), held);

    BagOutFiler out;
    ASSERT_EQ(empty.ztxOutFields(&out), Tarn::eOk);
    resbuf* chain = out.getResBufChain();
    // Walks to the end of the chain, because the flag has to be the last group: anything after it
    // would mean that MText data was written.
    const resbuf* last = chain;
    while (last && last->rbnext)
        last = last->rbnext;
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->restype, 290);
    EXPECT_EQ(last->resval.rint, 0);
    (void)koutRelRb(chain);
}

TEST_F(TextTest, TheCompactFormLeavesOutEveryDefault)
{
    auto text = makeText(u"AB");
    KoDbMemoryZsfFiler filer;
    filer.setAllowNoDatabase(true);
    // The version is set before writing, since it decides which layout the fields take.
    filer.setVersion(KoDb::kZsfCurrent, KoDb::kMReleaseCurrent);
    // Called on the implementation, so the stream begins directly with the text's own flag byte.
    ASSERT_EQ(text->textImp()->zsfOutFields(&filer), Tarn::eOk);
    const std::int64_t end = filer.tell();
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    std::uint8_t flags = 0;
    ASSERT_EQ(filer.readUInt8(&flags), Tarn::eOk);
    // All eight bits are set, one for each value left out because it is at its default. None of
    // those values may appear in the reads that follow.
    EXPECT_EQ(flags, 255);
    double x = 0, y = 0, height = 0;
    // From here the reads repeat the order of the file. A value has no tag, so one read too many
    // or of the wrong type shifts all that follow.
    ASSERT_EQ(readRawDouble(&filer, x), Tarn::eOk);
    ASSERT_EQ(readRawDouble(&filer, y), Tarn::eOk);
    EXPECT_EQ(KoGePoint2d(x, y), KoGePoint2d(1, 2));
    bool plusZ = false, noThickness = false;
    // One flag each stands in for the normal +Z and for zero thickness, so neither the vector nor
    // the number is stored.
    ASSERT_EQ(filer.readBool(&plusZ), Tarn::eOk);
    ASSERT_EQ(filer.readBool(&noThickness), Tarn::eOk);
    EXPECT_TRUE(plusZ && noThickness);
    ASSERT_EQ(readRawDouble(&filer, height), Tarn::eOk);
    EXPECT_EQ(height, 2.0);
    KoString string;
    ASSERT_EQ(filer.readString(string), Tarn::eOk);
    EXPECT_EQ(std::u16string(string.kwszPtr()), u"AB");
    KoDbHardPointerId style;
    ASSERT_EQ(filer.readHardPointerId(&style), Tarn::eOk);
    // Ending exactly where the writer stopped proves that no further value was written.
    EXPECT_EQ(filer.tell(), end);
}

TEST_F(TextTest, EveryVersionAndBothFormatsGiveTheTextBack)
{
    // The plain text exercises the values left out as defaults, the full one exercises every value
    // being written.
    for (const bool full : {false, true}) {
        const std::unique_ptr<KoDbText> text = full ? fullText(mStyle) : makeText(u"AB");
        const TextState state = stateOf(*text);
        const std::unique_ptr<KoDbText> copy(KoDbText::cast(text->clone()));
        ASSERT_TRUE(copy);
        EXPECT_EQ(stateOf(*copy), state);
        for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfR14, KoDb::kZsf2000, KoDb::kZsf2004, KoDb::kZsfCurrent}) {
            KoDbMemoryZsfFiler filer;
            filer.setAllowNoDatabase(true);
            filer.setVersion(version, KoDb::kMReleaseCurrent);
            ASSERT_EQ(text->zsfOutFields(&filer), Tarn::eOk);
            ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
            KoDbText read;
            ASSERT_EQ(read.zsfInFields(&filer), Tarn::eOk) << version;
            // A memory filer without a database carries no ids.
            TextState got = stateOf(read);
            // The style is therefore taken over from the original, and the comparison covers all
            // other fields.
            got.style = state.style;
            EXPECT_EQ(got, state) << version;
        }
        BagOutFiler out;
        ASSERT_EQ(text->ztxOutFields(&out), Tarn::eOk);
        resbuf* chain = out.getResBufChain();
        // This reader is given the drawing, so it can look up the style by name, and the style
        // needs no patching as it did above.
        BagInFiler in(chain->rbnext, &mDrawing);
        in.haltAtClassBoundries(true);
        KoDbText read;
        const Tarn::ErrorStatus status = read.ztxInFields(&in);
        // The chain holds this one text and nothing behind it, so reaching its end is as good a
        // finish as eOk.
        EXPECT_TRUE(status == Tarn::eOk || status == Tarn::eEndOfFile) << status;
        TextState back = stateOf(read);
        // The angles may be off by rounding in the exchange form. They are checked within 1e-12
        // and then replaced, so that the exact comparison below can cover the remaining fields.
        EXPECT_NEAR(back.rotation, state.rotation, 1e-12);
        EXPECT_NEAR(back.oblique, state.oblique, 1e-12);
        back.rotation = state.rotation;
        back.oblique = state.oblique;
        EXPECT_EQ(back, state);
        (void)koutRelRb(chain);
    }
}

// The exchange reader of an entity list: a style name the table lacks keeps the first style, and the groups after
// it still count.
TEST_F(TextTest, AnUnknownStyleNameLeavesTheOtherGroupsRead)
{
    auto text = fullText(mStyle);
    BagOutFiler out;
    ASSERT_EQ(text->ztxOutFields(&out), Tarn::eOk);
    resbuf* chain = out.getResBufChain();
    // Guards the test itself: without a style group to rename, the checks below would pass while
    // proving nothing.
    bool renamed = false;
    for (resbuf* item = chain; item; item = item->rbnext)
        if (item->restype == 7)
            renamed = koutUpdString(u"NoSuchStyle", item->resval.rstring) == Tarn::eOk;
    ASSERT_TRUE(renamed);
    BagInFiler in(chain->rbnext, &mDrawing);
    in.haltAtClassBoundries(true);
    KoDbText read;
    (void)read.ztxInFields(&in);
    // The groups checked next are the ones that would be lost if the reader gave up at the unknown
    // name. The status of the read is not part of the test.
    EXPECT_EQ(read.textStyle(), mStyle);
    EXPECT_TRUE(read.isMirroredInY());
    EXPECT_EQ(read.horizontalMode(), KoDb::kTextRight);
    EXPECT_EQ(read.alignmentPoint(), text->alignmentPoint());
    EXPECT_EQ(read.verticalMode(), KoDb::kTextTop);
    (void)koutRelRb(chain);
}

TEST_F(TextTest, ExchangeRecordsWithoutARequiredGroupAreRefused)
{
    auto text = makeText(u"AB");
    // The groups of the position, the height and the string. Each turn writes a new chain and
    // takes out just one of them, so every refusal has a single cause.
    for (const std::int16_t missing : {10, 40, 1}) {
        BagOutFiler out;
        ASSERT_EQ(text->ztxOutFields(&out), Tarn::eOk);
        resbuf* chain = out.getResBufChain();
        // The loop looks one item ahead, because unlinking needs the item before. The head itself
        // is therefore never removed, which does no harm as the reader skips it.
        for (resbuf* item = chain; item && item->rbnext; item = item->rbnext)
            if (item->rbnext->restype == missing) {
                resbuf* gone = item->rbnext;
                item->rbnext = gone->rbnext;
                gone->rbnext = nullptr;
                (void)koutRelRb(gone);
                break;
            }
        BagInFiler in(chain->rbnext, &mDrawing);
        in.haltAtClassBoundries(true);
        KoDbText read;
        EXPECT_EQ(read.ztxInFields(&in), Tarn::eMissingZtxField) << missing;
        (void)koutRelRb(chain);
    }
}

TEST_F(TextTest, TheLegacyRecordCarriesTheTextBothWays)
{
    auto text = fullText(mStyle);
    erstruc record;
    ASSERT_EQ(text->fillLegacyRecord(record), Tarn::eOk);
    EXPECT_EQ(record.kind(), 7);
    KoDbText back;
    ASSERT_EQ(back.setFromLegacyRecord(record), Tarn::eOk);
    // The record carries the style id as well, so the states are equal without patching any field.
    EXPECT_EQ(stateOf(back), stateOf(*text));
}

// In a drawing the text is placed by its alignment point when it closes; that placement is what comes back.
TEST_F(TextTest, CopyUndoAndEveryDrawingFileGiveTheTextBack)
{
    const KoDbObjectId id = add(fullText(mStyle).release());
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    // Taken after the text was added and closed, so the position in it is the computed one and no
    // longer the (1.5, -2.25) it was made with.
    const TextState state = stateOf(*KoDbText::cast(object));
    (void)object->close();
    // Right: the box's width (5 characters at 0.75 of the height, times the width factor) back from the alignment
    // point; top, mirrored in y: the height up across the baseline.
    const double width = 5 * 0.75 * 2.5 * 0.8;
    // The width is 7.5 and the rotation 0.5, so x is 7 - 6.582 - 1.199 = -0.780 and y is 3 - 3.596
    // + 2.194 = 1.598. Adding a quarter turn to the rotation gives the direction across the
    // baseline.
    EXPECT_NEAR(state.position.x, 7.0 - width * std::cos(0.5) + 2.5 * std::cos(0.5 + kPi / 2), 1e-9);
    EXPECT_NEAR(state.position.y, 3.0 - width * std::sin(0.5) + 2.5 * std::sin(0.5 + kPi / 2), 1e-9);

    // Undo is switched on only now, so adding the text is not part of what can be undone.
    ASSERT_EQ(kodbiForceUndo(&mDrawing), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(mDrawing.undoController());
    // The mark opens a command. undoCommand(1) goes back to it and so takes back the scaling and
    // the new string together.
    controller.writeControl(KoDbImpUndoController::kCommand);
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(KoDbText::cast(object)->transformBy(KoGeMatrix3d::scaling(3.0)), Tarn::eOk);
    ASSERT_EQ(KoDbText::cast(object)->setTextString(u"changed"), Tarn::eOk);
    // The text has to be closed before the undo, which works on the object in the drawing and not
    // on one still open for writing.
    ASSERT_EQ(object->close(), Tarn::eOk);
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(stateOf(*KoDbText::cast(object)), state);
    (void)object->close();

    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfCurrent, KoDb::kZsf2007, KoDb::kZsf2004, KoDb::kZsfR14}) {
        SCOPED_TRACE(version);
        TempFolder folder;
        KoDbDatabase back(false, true);
        ASSERT_TRUE(saveAndReadBack(mDrawing, version, folder, back));
        KoDbObjectId backId;
        ASSERT_EQ(back.getKoDbObjectId(backId, false, id.handle()), Tarn::eOk);
        ASSERT_EQ(kodbOpenKoDbObject(object, backId, KoDb::kForRead), Tarn::eOk);
        const auto* read = KoDbText::cast(object);
        ASSERT_TRUE(read);
        TextState got = stateOf(*read);
        // The style is a different id in the drawing read back. It is checked against that
        // drawing's own text style first and then replaced for the comparison of the rest.
        EXPECT_EQ(got.style, back.textstyle());
        got.style = state.style;
        EXPECT_EQ(got, state);
        (void)object->close();
    }
}

} // namespace
} // namespace kodb::test

namespace kodb::test {
namespace {

// Find and replace in a drawing reaches single-line text and changes only what matches.
TEST_F(TextTest, FindAndReplaceChangesOnlyWhatMatches)
{
    const KoDbObjectId first = add(makeText(u"AB CAB").release());
    const KoDbObjectId second = add(makeText(u"XY").release());
    KoArray<KoDbObjectId> found;
    // An empty selection stands for the whole drawing.
    const KoArray<KoDbObjectId> everywhere;
    ASSERT_TRUE(kodbTextFind(&mDrawing, found, u"AB", u"Q", KoDbTextFindOption::kText, everywhere));
    // The result lists texts, not matches: "AB CAB" contains the search string twice and is still
    // listed once.
    ASSERT_EQ(found.length(), 1);
    EXPECT_EQ(found[0], first);
    // Both matches in the first text are replaced, including the one inside a word, and the second
    // text keeps its string.
    for (const auto& [id, expected] : {std::pair{first, u"Q CQ"}, std::pair{second, u"XY"}}) {
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
        EXPECT_EQ(std::u16string(KoDbText::cast(object)->textStringConst()), expected);
        (void)object->close();
    }
}

} // namespace
} // namespace kodb::test

namespace kodb::test {
namespace {
// Each scale of an annotative text is placed by its own alignment point and its own height: at 1:2 (ratio 0.5)
// "AB" of height 2 stands 4 high and 6 wide, at 1:4 8 high and 12 wide; a left-aligned baseline text drops its
// alignment point. (Aligned and fitted text, which stretch with their points, do not become annotative.)
TEST_F(TextTest, EveryScaleOfATextIsPlacedByItsOwnAlignmentPoint)
{
    KoDbObjectContextCollection* scales = mDrawing.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES");
    ASSERT_NE(scales, nullptr);
    std::unique_ptr<KoDbObjectContext> half(scales->getContext(u"1:2"));
    std::unique_ptr<KoDbObjectContext> quarter(scales->getContext(u"1:4"));
    ASSERT_TRUE(half && quarter);
    // What one scale should hold after the adjustment: both points in the plane of the text, and
    // the height in drawing units.
    struct Placed
    {
        KoGePoint2d position;
        KoGePoint2d alignment;
        double height;
    };
    struct Case
    {
        const char* name;
        KoDb::TextHorzMode h;
        KoDb::TextVertMode v;
        Placed atHalf;
        Placed atQuarter;
    };
    // The alignment points: (9, 1) at 1:2 and (20, 2) at 1:4, each with the position (1, 1) before the adjustment.
    const std::vector<Case> cases = {
        {"right", KoDb::kTextRight, KoDb::kTextBase, {{3, 1}, {9, 1}, 4}, {{8, 2}, {20, 2}, 8}},
        {"right, top", KoDb::kTextRight, KoDb::kTextTop, {{3, -3}, {9, 1}, 4}, {{8, -6}, {20, 2}, 8}},
        {"centre", KoDb::kTextCenter, KoDb::kTextBase, {{6, 1}, {9, 1}, 4}, {{14, 2}, {20, 2}, 8}},
        {"left, top", KoDb::kTextLeft, KoDb::kTextTop, {{9, -3}, {9, 1}, 4}, {{20, -6}, {20, 2}, 8}},
        {"left on the baseline", KoDb::kTextLeft, KoDb::kTextBase, {{1, 1}, {0, 0}, 4}, {{1, 1}, {0, 0}, 8}},
    };
    // At 1:2 the right-aligned text starts at 9 - 6 = 3, the centred one at 9 - 3 = 6, and top
    // alignment puts the baseline at 1 - 4 = -3. At 1:4 the same sums give 20 - 12 = 8, 20 - 6 =
    // 14 and 2 - 8 = -6.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* made = makeText(u"AB", 2.0).release();
        // The modes are set before the text becomes annotative, so the data made for each scale
        // starts out with them.
        ASSERT_EQ(made->setHorizontalMode(c.h), Tarn::eOk);
        ASSERT_EQ(made->setVerticalMode(c.v), Tarn::eOk);
        // A left-aligned baseline text has no alignment point of its own to set.
        (void)made->setAlignmentPoint(KoGePoint3d(10, 0, 0));
        KoDbObjectPointer<KoDbText> text(add(made), KoDb::kForWrite);
        ASSERT_EQ(text.status(), Tarn::eOk);
        ASSERT_EQ(kodbSetAnnotative(text.object(), true, kodbAnnotativeApplication, &mDrawing), Tarn::eOk);
        const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(text.object());
        ASSERT_EQ(pe->addContext(text.object(), *half), Tarn::eOk);
        ASSERT_EQ(pe->addContext(text.object(), *quarter), Tarn::eOk);
        const KoDbContextDataSubManager* sub =
            pe->getContextDataSubManager(text.object(), u"KODB_ANNOTATIONSCALES", false, false);
        ASSERT_TRUE(sub);
        // Looks the data up anew at each call, so the checks at the end read what the text holds
        // then and not an earlier pointer.
        const auto dataOf = [&](const KoDbObjectContext& scale) {
            return KoDbTextObjectContextData::cast(sub->getContextData(scale, false));
        };
        ASSERT_TRUE(dataOf(*half) && dataOf(*quarter));
        // With one object shared by both scales, the second pair of points would overwrite the
        // first.
        ASSERT_NE(dataOf(*half), dataOf(*quarter));
        for (const auto& [scale, alignment] :
             {std::pair{half.get(), KoGePoint2d(9, 1)}, std::pair{quarter.get(), KoGePoint2d(20, 2)}}) {
            KoDbTextObjectContextData* data = dataOf(*scale);
            // Both scales start from the same position, which is wrong for most cases, so a right
            // result can only come from the adjustment.
            ASSERT_EQ(data->setPositionInEcs(KoGePoint2d(1, 1)), Tarn::eOk);
            ASSERT_EQ(data->setAlignmentPointInEcs(alignment), Tarn::eOk);
        }
        // A single call has to place both scales, not just the current one.
        ASSERT_EQ(text->textImp()->adjustAlignment(nullptr, nullptr, true), Tarn::eOk);
        for (const auto& [scale, expected] : {std::pair{half.get(), c.atHalf}, std::pair{quarter.get(), c.atQuarter}}) {
            const KoDbTextObjectContextData* data = dataOf(*scale);
            EXPECT_TRUE(data->positionInEcs().isEqualTo(expected.position))
                << data->positionInEcs().x << "," << data->positionInEcs().y;
            EXPECT_TRUE(data->alignmentPointInEcs().isEqualTo(expected.alignment));
            // The height is 2 divided by the ratio of the scale: 2 / 0.5 = 4 and 2 / 0.25 = 8.
            EXPECT_NEAR(text->textImp()->heightAt(data), expected.height, 1e-9);
        }
    }
}

} // namespace
} // namespace kodb::test

namespace kodb::test {
namespace {

/// Drawable traits that keep the shadow flags they are given.
class ShadowTraits : public NullTraits<KoGiDrawableTraits>
{
public:
    Tarn::ErrorStatus setShadowFlags(std::uint32_t flags) override
    {
        shadows = flags;
        return Tarn::eOk;
    }
    // 99 is none of the expected flags, so a set-up that never calls the setter fails the check
    // instead of passing by chance.
    std::uint32_t shadows = 99;
};

// The entity base class has no thickness setter, so the type is found by trying one cast after
// another.
Tarn::ErrorStatus thicken(KoDbEntity& entity, double thickness)
{
    if (auto* line = KoDbLine::cast(&entity))
        return line->setThickness(thickness);
    if (auto* arc = KoDbArc::cast(&entity))
        return arc->setThickness(thickness);
    if (auto* circle = KoDbCircle::cast(&entity))
        return circle->setThickness(thickness);
    if (auto* point = KoDbPoint::cast(&entity))
        return point->setThickness(thickness);
    if (auto* polyline = KoDbPolyline::cast(&entity))
        return polyline->setThickness(thickness);
    if (auto* trace = KoDbTrace::cast(&entity))
        return trace->setThickness(thickness);
    if (auto* solid = KoDbSolid::cast(&entity))
        return solid->setThickness(thickness);
    // Attributes and attribute definitions are texts as well and are handled by this branch.
    if (auto* text = KoDbText::cast(&entity))
        return text->setThickness(thickness);
    // A type added to the list of the test but not here fails its assertion instead of being
    // skipped unnoticed.
    return Tarn::eNotThatKindOfClass;
}

} // namespace

// The entities that are flat without their thickness cast and receive shadows only when raised, and the traits that
// draw them learn what they do not.
TEST(FlatEntities, ShadowsNeedAThicknessAndReachTheTraits)
{
    TestHost host;
    std::vector<std::unique_ptr<KoDbEntity>> entities;
    entities.push_back(std::make_unique<KoDbLine>());
    entities.push_back(std::make_unique<KoDbArc>());
    entities.push_back(std::make_unique<KoDbCircle>());
    entities.push_back(std::make_unique<KoDbPoint>());
    entities.push_back(std::make_unique<KoDbPolyline>());
    entities.push_back(std::make_unique<KoDbTrace>());
    entities.push_back(std::make_unique<KoDbSolid>());
    entities.push_back(std::make_unique<KoDbText>());
    entities.push_back(std::make_unique<KoDbAttribute>());
    entities.push_back(std::make_unique<KoDbAttributeDefinition>());
    struct Case
    {
        double thickness;
        bool receiveBit;
        bool receives;
        std::uint32_t flags;
    };
    // The flags say what an entity does not do: 2 is no receiving, and 3 adds no casting. Zero and
    // negative thickness both count as flat and give 3 even with the receive bit set. Raised, the
    // entity gives 0, or 2 when the bit is off.
    for (const Case& c : {Case{0.0, true, false, 3}, Case{-1.0, true, false, 3}, Case{2.0, true, true, 0},
                          Case{2.0, false, false, 2}}) {
        for (const auto& entity : entities) {
            SCOPED_TRACE(testing::Message()
                         << kodb::platform::utf8FromUtf16(entity->isA()->name()) << " at " << c.thickness);
            ASSERT_EQ(thicken(*entity, c.thickness), Tarn::eOk);
            // This stores only the wish. The getter combines it with the thickness, which is why
            // true can be set and false read back.
            entity->setReceiveShadows(c.receiveBit);
            EXPECT_EQ(entity->receiveShadows(), c.receives);
            // New for every entity, so flags from the one before cannot hide a missing call.
            ShadowTraits traits;
            kodbSetupDrawableTraits(&traits, entity.get());
            EXPECT_EQ(traits.shadows, c.flags);
        }
    }
}

} // namespace kodb::test

// A text angle points backwards over the left half turn: past a quarter turn up to three quarters, those included
// that equal three quarters within the fuzz.
TEST(TextAngles, BackwardAnglesLieOverTheLeftHalfTurn)
{
    // Defined again because this test stands outside the namespace that holds the constant used
    // above.
    constexpr double kPi = std::numbers::pi;
    struct Case
    {
        double angle;
        bool backward;
    };
    // The lower end is open and the upper one closed: a relative 1e-12 past a quarter turn is
    // still forwards, the same past three quarters is still backwards, and 1e-6 is beyond the fuzz
    // at both ends. Angles are not folded first: -pi and 3 pi point the same way as pi yet give
    // false, so a caller has to pass an angle within one turn.
    for (const Case& c :
         {Case{kPi, true}, Case{kPi / 2, false}, Case{3 * kPi / 2, true}, Case{0.0, false},
          Case{4.71238898038469 * (1 + 1e-12), true}, Case{kPi / 2 * (1 + 1e-12), false}, Case{kPi / 2 + 1e-6, true},
          Case{3 * kPi / 2 + 1e-6, false}, Case{2 * kPi, false}, Case{-kPi, false}, Case{3 * kPi, false}})
        EXPECT_EQ(isBackwardTextAngle(c.angle), c.backward) << c.angle;
}
