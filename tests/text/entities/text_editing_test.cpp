#include "text/editor/in_place_editor.h"
#include "text/editor/text_layout_imp.h"
#include "text/entities/text_editing.h"
#include "text_fixture.h"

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
    EXPECT_EQ(request.singleLine.horizontalMode, 1);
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

} // namespace
} // namespace kodb::test
