/*
 * Draws one annotative text through a recording viewport sink and compares the colours its draw
 * calls carried. The sink reads the colour from its traits at each text call, so the colours stand
 * in draw order and can be counted. The fixture fetches a named scale from the drawing; the test
 * gives the text two of them, draws it once as it is and once with its highlight flag set. The
 * current scale must be set before the text becomes annotative, and the traits must hold the
 * text's colour before the second draw.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/text/entities/text.h>

#include "objects/scales/scale_imp.h"
#include "support/viewport_sink.h"
#include "text/entities/text_imp.h"
#include "text_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kodb::test {
namespace {

/// A viewport draw that keeps, for each text drawn, the colour its traits held.
class ColouredTexts : public ViewportSink
{
public:
    // The nested geometry cannot see the sink around it, so it is handed the traits here; without
    // this the first text call would go through a null pointer.
    ColouredTexts() { kept.traits = &traitsSink; }
    struct Kept : Lines
    {
        RecordingDraw* traits = nullptr;
        mutable std::vector<KoCmEntityColor> colours;
        bool text(const KoGePoint3d& position, const KoGeVector3d& normal, const KoGeVector3d& direction,
                  const char16_t* string, std::int32_t length, bool raw, const KoGiTextStyle& style) const override
        {
            // Read before the call is passed on: one traits object serves the whole draw, and its
            // colour changes between scales.
            colours.push_back(traits->subEntityTraits().trueColor());
            return Lines::text(position, normal, direction, string, length, raw, style);
        }
    };
    // Mutable because geometry() is const and still hands out a reference that can be changed.
    mutable Kept kept;
    KoGiViewportGeometry& geometry() const override { return kept; }
};

class TextScales : public TextTest
{
protected:
    std::unique_ptr<KoDbAnnotationScale> scale(const char16_t* name)
    {
        std::unique_ptr<KoDbObjectContext> context(
            mDrawing.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES")->getContext(name));
        return std::unique_ptr<KoDbAnnotationScale>(KoDbAnnotationScale::cast(context.release()));
    }
};

// While an annotative text is highlighted and every scale shows, each scale is drawn: the viewport's own in the
// text's colour, the others faded, and the traits keep the text's colour afterwards.
TEST_F(TextScales, AHighlightedAnnotativeTextDrawsTheOtherScalesFaded)
{
    const auto full = scale(u"1:1");
    const auto half = scale(u"1:2");
    ASSERT_TRUE(full && half);
    ASSERT_EQ(mDrawing.setCannoscaleId(full->imp()->scaleId()), Tarn::eOk);
    ASSERT_EQ(mDrawing.setAnnoAllVisible(true), Tarn::eOk);
    const KoDbObjectId id = add(makeText(u"AB").release());
    KoDbObjectPointer<KoDbText> text(id, KoDb::kForWrite);
    ASSERT_EQ(kodbSetAnnotative(text.object(), true), Tarn::eOk);
    // The status for 1:1 is dropped below: the text became annotative while that scale was current
    // and may hold it already.
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(text.object());
    (void)pe->addContext(text.object(), *full);
    ASSERT_EQ(pe->addContext(text.object(), *half), Tarn::eOk);
    KoCmColor red;
    ASSERT_EQ(red.setRGB(200, 0, 0), Tarn::eOk);
    ASSERT_EQ(text->setColor(red), Tarn::eOk);

    ColouredTexts alone;
    text->viewportDraw(&alone);
    ASSERT_EQ(alone.kept.colours.size(), 1u) << "not highlighted: the current scale alone";

    // Set straight on the implementation, this flag is the one change to the text between the two
    // draws.
    text->textImp()->regenQueued = true;
    ColouredTexts all;
    all.traitsSink.subEntityTraits().setTrueColor(text->entityColor());
    text->viewportDraw(&all);
    ASSERT_EQ(all.kept.colours.size(), 2u);
    const KoCmEntityColor faded =
        kocmAttenuateRGB(kocmResolveEffectiveColorToRGB(text->entityColor(), text->layerId()));
    // Counting instead of indexing leaves open which scale is drawn first: of two colours, exactly
    // one must be the faded one.
    int shownFaded = 0;
    for (const KoCmEntityColor& colour : all.kept.colours) {
        if (colour.color() == faded.color())
            ++shownFaded;
        else
            EXPECT_EQ(colour.color(), text->entityColor().color());
    }
    EXPECT_EQ(shownFaded, 1);
    EXPECT_EQ(all.traitsSink.subEntityTraits().trueColor().color(), text->entityColor().color());
    // The ghost colour switch is shared by the drawing, so a draw that left it on would fade
    // whatever is drawn next.
    EXPECT_FALSE(getGlobalsOf(&mDrawing)->drawsInGhostColor());
}

} // namespace
} // namespace kodb::test
