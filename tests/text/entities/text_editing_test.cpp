#include "text/editor/layout/columns.h"
#include "text/editor/layout/text_layout_imp.h"
#include "text_fixture.h"

#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/text/editor/in_place_editor.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text_editing.h>

#include <gtest/gtest.h>

#include <numbers>

namespace kodb::test {
namespace {

// A text of the drawing edited in place stands where it is drawn: its lines are placed by its justification
// around its alignment point, along its rotation; "ABCD" at height 2 is 6 long.
TEST_F(TextTest, ATextEditedInPlaceStandsByItsJustification)
{
    struct Case
    {
        KoDb::TextHorzMode horizontal;
        KoDb::TextVertMode vertical;
        KoGePoint3d alignment;
        double rotation;
        KoGePoint3d baseline; // of the first line
        double width;
    };
    const double quarter = std::numbers::pi / 2.0;
    for (const Case& c : {
             Case{KoDb::kTextLeft, KoDb::kTextBase, {1.0, 2.0, 0.0}, 0.0, {1.0, 2.0, 0.0}, 6.0},
             Case{KoDb::kTextCenter, KoDb::kTextBase, {5.0, 2.0, 0.0}, 0.0, {2.0, 2.0, 0.0}, 6.0},
             Case{KoDb::kTextRight, KoDb::kTextBase, {7.0, 2.0, 0.0}, 0.0, {1.0, 2.0, 0.0}, 6.0},
             Case{KoDb::kTextLeft, KoDb::kTextTop, {1.0, 4.0, 0.0}, 0.0, {1.0, 2.0, 0.0}, 6.0},
             Case{KoDb::kTextCenter, KoDb::kTextBase, {5.0, 2.0, 0.0}, quarter, {5.0, -1.0, 0.0}, 6.0},
             Case{KoDb::kTextFit, KoDb::kTextBase, {13.0, 2.0, 0.0}, 0.0, {1.0, 2.0, 0.0}, 12.0},
             Case{KoDb::kTextAlign, KoDb::kTextBase, {13.0, 2.0, 0.0}, 0.0, {1.0, 2.0, 0.0}, 12.0},
         }) {
        SCOPED_TRACE(testing::Message() << c.horizontal << "/" << c.vertical << " at " << c.rotation);
        std::unique_ptr<KoDbText> made = makeText(u"AB%%uCD");
        ASSERT_EQ(made->setHorizontalMode(c.horizontal), Tarn::eOk);
        ASSERT_EQ(made->setVerticalMode(c.vertical), Tarn::eOk);
        ASSERT_EQ(made->setRotation(c.rotation), Tarn::eOk);
        if (c.horizontal != KoDb::kTextLeft || c.vertical != KoDb::kTextBase) {
            ASSERT_EQ(made->setAlignmentPoint(c.alignment), Tarn::eOk);
        }
        const KoDbObjectId id = add(made.release());
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
        const KoDbText& text = *KoDbText::cast(object);

        const text::MTextLayoutRequest request = text::singleLineEditRequest(text);
        text::InPlaceEditor editor(request);
        EXPECT_TRUE(editor.editor().support().singleLine);
        // A text of a drawing takes no line breaks.
        EXPECT_FALSE(editor.editor().support().multiline);
        EXPECT_EQ(editor.contents(), u"AB%%UCD");
        if (c.horizontal == KoDb::kTextLeft) {
            // A typed break stands as a space: the text keeps one line.
            text::InPlaceEditor typed(request);
            EXPECT_TRUE(typed.new_char(u'\r'));
            EXPECT_EQ(typed.contents(), u" AB%%UCD");
            EXPECT_EQ(typed.layout().lines.size(), 1u);
        }
        const text::TextLayoutImp& laid = editor.layout();
        ASSERT_EQ(laid.lines.size(), 1u);
        const text::LaidOutLine& line = laid.lines.front();
        EXPECT_NEAR(line.baseline.x, c.baseline.x, 1e-9);
        EXPECT_NEAR(line.baseline.y, c.baseline.y, 1e-9);
        EXPECT_NEAR(line.width, c.width, 1e-9);
        if (c.horizontal == KoDb::kTextAlign) {
            // Aligned text grows in height with its length: twice as long, twice as high.
            EXPECT_NEAR(line.ascent, 4.0, 1e-9);
        }
        (void)object->close();
    }
}

// Set-up from the entity: the text's own width factor and slant stand for its style's, and a text in no drawing
// yet may take line breaks and starts where it is placed.
TEST_F(TextTest, ARequestForEditingTakesTheTextsOwnLook)
{
    std::unique_ptr<KoDbText> text = makeText(u"ABCD", 2.0);
    ASSERT_EQ(text->setWidthFactor(0.5), Tarn::eOk);
    ASSERT_EQ(text->setOblique(0.25), Tarn::eOk);
    ASSERT_EQ(text->setHorizontalMode(KoDb::kTextCenter), Tarn::eOk);
    ASSERT_EQ(text->setAlignmentPoint(KoGePoint3d(9.0, 2.0, 0.0)), Tarn::eOk);
    const text::MTextLayoutRequest request = text::singleLineEditRequest(*text);
    EXPECT_TRUE(request.singleLine.enabled);
    EXPECT_TRUE(request.singleLine.multiline);
    EXPECT_EQ(request.singleLine.horizontalMode, KoDb::kTextCenter);
    // Being placed, it stands at its position, centred on it.
    EXPECT_EQ(request.location, text->position());
    text::InPlaceEditor editor(request);
    EXPECT_TRUE(editor.editor().support().multiline);
    EXPECT_DOUBLE_EQ(editor.editor().initial_char_attributes().widthFactor, 0.5);
    EXPECT_DOUBLE_EQ(editor.editor().initial_char_attributes().obliqueAngle, 0.25);
    ASSERT_EQ(editor.layout().lines.size(), 1u);
    const text::LaidOutLine& line = editor.layout().lines.front();
    EXPECT_NEAR(line.baseline.x, text->position().x - line.width / 2.0, 1e-9);
    EXPECT_NEAR(line.baseline.y, text->position().y, 1e-9);

    // Fitted text being placed runs from its position to its alignment point, vertical text a quarter turn on.
    std::unique_ptr<KoDbText> fitted = makeText(u"AB");
    ASSERT_EQ(fitted->setHorizontalMode(KoDb::kTextFit), Tarn::eOk);
    ASSERT_EQ(fitted->setAlignmentPoint(fitted->position() + KoGeVector3d(0.0, 4.0, 0.0)), Tarn::eOk);
    for (const bool vertical : {false, true}) {
        KoDbObject* record = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(record, mStyle, KoDb::kForWrite), Tarn::eOk);
        KoDbTextStyleTableRecord::cast(record)->setIsVertical(vertical);
        ASSERT_EQ(record->close(), Tarn::eOk);
        const text::MTextLayoutRequest r = text::singleLineEditRequest(*fitted);
        EXPECT_NEAR(r.singleLine.alignOrFitLength, 4.0, 1e-9);
        EXPECT_TRUE(r.xDirection.isEqualTo(vertical ? -KoGeVector3d::kXAxis : KoGeVector3d::kYAxis)) << vertical;
    }
}

// An MText edited in place hands the editor its background mask: on or off, its colour, its scale and whether it
// takes the drawing's background.
TEST_F(TextTest, AnMTextEditedInPlaceKeepsItsBackgroundMask)
{
    auto* made = new KoDbMText;
    ASSERT_EQ(made->setContents(u"masked"), 0);
    ASSERT_EQ(made->setBackgroundFill(true), Tarn::eOk);
    ASSERT_EQ(made->setBackgroundScaleFactor(2.0), Tarn::eOk);
    KoCmColor red;
    ASSERT_EQ(red.setRGB(255, 0, 0), Tarn::eOk);
    ASSERT_EQ(made->setBackgroundFillColor(red), Tarn::eOk);
    ASSERT_EQ(made->setUseBackgroundColor(true), Tarn::eOk);
    const KoDbObjectId id = add(made);

    KoDbObjectPointer<KoDbMText> mtext(id, KoDb::kForRead);
    ASSERT_EQ(mtext.status(), Tarn::eOk);
    const text::MTextLayoutRequest request = text::mtextEditRequest(*mtext);
    EXPECT_TRUE(request.mask.enabled);
    EXPECT_TRUE(request.mask.useBackgroundColor);
    EXPECT_DOUBLE_EQ(request.mask.scale, 2.0);
    EXPECT_EQ(request.mask.color, red);
    text::InPlaceEditor editor(request);
    const text::TextEditorWipeout* shown = editor.layout().editor().wipeout();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->enabled);
    EXPECT_DOUBLE_EQ(shown->scale, 2.0);
}

// An MText's word-break setting decides whether a word wider than its width is cut: its own layout and the editor
// that edits it in place both follow it, and a change of the setting lays the text out again.
TEST_F(TextTest, AnMTextCutsAWordWiderThanItsWidthOnlyWithWordBreak)
{
    auto* made = new KoDbMText;
    ASSERT_EQ(made->setContents(u"ABCDEFGHIJ K"), 0);
    ASSERT_EQ(made->setTextStyle(mStyle), Tarn::eOk);
    ASSERT_EQ(made->setTextHeight(1.0), Tarn::eOk);
    ASSERT_EQ(made->setWidth(3.0), Tarn::eOk);
    EXPECT_FALSE(made->useWordBreak());
    const KoDbObjectId id = add(made);

    struct Case
    {
        bool wordBreak;
        double actualWidth;    // of the widest line
        std::size_t lineCount; // in the editor
    };
    // Cut, four characters fill the width of 3 exactly.
    for (const Case& c : {Case{false, 7.5, 2}, Case{true, 3.0, 3}, Case{false, 7.5, 2}}) {
        SCOPED_TRACE(c.wordBreak);
        {
            KoDbObjectPointer<KoDbMText> mtext(id, KoDb::kForWrite);
            ASSERT_EQ(mtext.status(), Tarn::eOk);
            ASSERT_EQ(mtext->setUseWordBreak(c.wordBreak), Tarn::eOk);
            EXPECT_NEAR(mtext->actualWidth(), c.actualWidth, 1e-9);
        }
        KoDbObjectPointer<KoDbMText> mtext(id, KoDb::kForRead);
        ASSERT_EQ(mtext.status(), Tarn::eOk);
        const text::MTextLayoutRequest request = text::mtextEditRequest(*mtext);
        EXPECT_EQ(request.wordBreak, c.wordBreak);
        text::InPlaceEditor editor(request);
        EXPECT_EQ(editor.editor().support_wordbreak(), c.wordBreak);
        EXPECT_EQ(editor.layout().lines.size(), c.lineCount);
    }
}

// An annotative text stands at each annotation scale where that scale puts it: editing it in place starts where it
// stands at the drawing's current scale, along its base line there.
TEST_F(TextTest, AnAnnotativeTextIsEditedWhereItStandsAtTheCurrentScale)
{
    KoDbObjectContextCollection* scales =
        mDrawing.objectContextManager()->contextCollection(KoString(u"KODB_ANNOTATIONSCALES"));
    ASSERT_NE(scales, nullptr);
    std::unique_ptr<KoDbObjectContext> whole(scales->getContext(KoString(u"1:1")));
    std::unique_ptr<KoDbObjectContext> half(scales->getContext(KoString(u"1:2")));
    ASSERT_TRUE(whole && half);
    ASSERT_EQ(mDrawing.setCannoscale(KoDbAnnotationScale::cast(whole.get())), Tarn::eOk);
    std::unique_ptr<KoDbText> made = makeText(u"AB");
    ASSERT_EQ(made->setHorizontalMode(KoDb::kTextCenter), Tarn::eOk);
    ASSERT_EQ(made->setAlignmentPoint(KoGePoint3d(5.0, 2.0, 0.0)), Tarn::eOk);
    const KoDbObjectId id = add(made.release());
    {
        KoDbObjectPointer<KoDbText> text(id, KoDb::kForWrite);
        ASSERT_EQ(KoDbAnnotativeObjectPE::of(text.object())->setAnnotative(text.object(), true), Tarn::eOk);
        const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(text.object());
        ASSERT_EQ(pe->addContext(text.object(), *whole), Tarn::eOk);
        ASSERT_EQ(pe->addContext(text.object(), *half), Tarn::eOk);
    }
    ASSERT_EQ(mDrawing.setCannoscale(KoDbAnnotationScale::cast(half.get())), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbText> text(id, KoDb::kForWrite);
        ASSERT_EQ(text->setRotation(std::numbers::pi / 2.0), Tarn::eOk);
        ASSERT_EQ(text->setAlignmentPoint(KoGePoint3d(8.0, 9.0, 0.0)), Tarn::eOk);
    }
    for (const bool atHalf : {true, false}) {
        SCOPED_TRACE(atHalf);
        ASSERT_EQ(mDrawing.setCannoscale(KoDbAnnotationScale::cast((atHalf ? half : whole).get())), Tarn::eOk);
        KoDbObjectPointer<KoDbText> text(id, KoDb::kForRead);
        const text::MTextLayoutRequest request = text::singleLineEditRequest(*text.object());
        EXPECT_TRUE(request.location.isEqualTo(atHalf ? KoGePoint3d(8.0, 9.0, 0.0) : KoGePoint3d(5.0, 2.0, 0.0)));
        EXPECT_TRUE(request.xDirection.isEqualTo(atHalf ? KoGeVector3d::kYAxis : KoGeVector3d::kXAxis));
    }
}

// A text that is in no drawing yet and has no height or style of its own takes the working drawing's.
TEST_F(TextTest, ATextBeingPlacedTakesTheWorkingDrawingsSettings)
{
    ASSERT_EQ(mDrawing.setTextsize(3.5), Tarn::eOk);
    KoDbText text;
    ASSERT_EQ(text.setTextString(u"AB"), Tarn::eOk);
    ASSERT_EQ(text.height(), 0.0);
    ASSERT_TRUE(text.textStyle().isNull());
    const text::MTextLayoutRequest request = text::singleLineEditRequest(text);
    EXPECT_EQ(request.textHeight, 3.5);
    EXPECT_EQ(request.textStyle, mDrawing.textstyle());
    text::InPlaceEditor editor(request);
    EXPECT_DOUBLE_EQ(editor.editor().text_height(), 3.5);
}

// A text mirrored in x runs backwards from its start point, one mirrored in y hangs upside down from it; the
// other axis stays. "ABCD" at height 2 is 6 long.
TEST_F(TextTest, AMirroredTextEditedInPlaceFlipsItsAxes)
{
    struct Case
    {
        bool inX;
        bool inY;
        KoDb::TextVertMode vertical;
        KoGePoint3d baseline; // of the first line
    };
    for (const Case& c : {
             Case{true, false, KoDb::kTextBase, {1.0, 2.0, 0.0}},
             Case{false, true, KoDb::kTextBase, {1.0, 2.0, 0.0}},
             Case{false, true, KoDb::kTextTop, {1.0, 4.0, 0.0}},
             Case{true, true, KoDb::kTextTop, {1.0, 4.0, 0.0}},
         }) {
        SCOPED_TRACE(testing::Message() << c.inX << c.inY << " " << c.vertical);
        std::unique_ptr<KoDbText> text = makeText(u"ABCD");
        ASSERT_EQ(text->mirrorInX(c.inX), Tarn::eOk);
        ASSERT_EQ(text->mirrorInY(c.inY), Tarn::eOk);
        if (c.vertical != KoDb::kTextBase) {
            ASSERT_EQ(text->setVerticalMode(c.vertical), Tarn::eOk);
            ASSERT_EQ(text->setAlignmentPoint(KoGePoint3d(1.0, 2.0, 0.0)), Tarn::eOk);
        }
        const text::MTextLayoutRequest request = text::singleLineEditRequest(*text);
        EXPECT_EQ(request.singleLine.mirroredInX, c.inX);
        EXPECT_EQ(request.singleLine.mirroredInY, c.inY);
        text::InPlaceEditor editor(request);
        const text::TextLayoutImp& laid = editor.layout();
        EXPECT_TRUE(laid.xAxis().isEqualTo(c.inX ? -KoGeVector3d::kXAxis : KoGeVector3d::kXAxis));
        EXPECT_TRUE(laid.yAxis().isEqualTo(c.inY ? -KoGeVector3d::kYAxis : KoGeVector3d::kYAxis));
        ASSERT_EQ(laid.lines.size(), 1u);
        const text::LaidOutLine& line = laid.lines.front();
        // A text hung from its top has its base line a height away from the start, on the side it hangs to.
        const double drop = c.vertical == KoDb::kTextTop ? (c.inY ? 2.0 : -2.0) : 0.0;
        EXPECT_NEAR(line.baseline.x, c.baseline.x, 1e-9);
        EXPECT_NEAR(line.baseline.y, 2.0 + drop, 1e-9);
        const KoGePoint3d end = line.baseline + laid.xAxis() * line.width;
        EXPECT_NEAR(end.x, c.inX ? -5.0 : 7.0, 1e-9);
    }
}

// A text being placed may take several lines; they stand the pitch that the host gives apart.
TEST_F(TextTest, TheLinesOfATextBeingPlacedStandAPitchApart)
{
    std::unique_ptr<KoDbText> text = makeText(u"AB");
    text::MTextLayoutRequest request = text::singleLineEditRequest(*text);
    EXPECT_EQ(request.singleLine.pitch, 1.0);
    request.singleLine.pitch = 10.0 / 3.0;
    text::InPlaceEditor editor(request);
    editor.setCursor(2);
    EXPECT_TRUE(editor.new_char(u'\r'));
    EXPECT_TRUE(editor.new_char(u'C'));
    const text::TextLayoutImp& laid = editor.layout();
    ASSERT_EQ(laid.lines.size(), 2u);
    EXPECT_NEAR(laid.lines[0].baseline.y - laid.lines[1].baseline.y, 10.0 / 3.0, 1e-9);
}

} // namespace
} // namespace kodb::test
