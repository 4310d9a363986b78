/*
 * Checks the drawing traits in three ways: which colour numbers the setter takes, how a pushed
 * state replaces the traits' own one, and how by-block and by-layer values resolve to concrete
 * ones. The last part needs a database, which reaches the state through a small drawing context.
 * Layer "0" is given its colour and weight first, then the state is initialised from the context,
 * and its active values are asked for last.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/entities/traits_state.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/symbols/layers/layer_table.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

TEST(TraitsState, ColourIndicesConvertOnlyWithinTheirRanges)
{
    kodb::test::TestHost host;
    KoDbSubEntityTraits traits;
    EXPECT_EQ(traits.color(), 7);

    traits.setColor(3);
    EXPECT_EQ(traits.color(), 3);
    traits.setColor(258); // out of range: unchanged
    EXPECT_EQ(traits.color(), 3);
    // As an unsigned value -256 arrives as 65280; it is refused like 258, so the 3 set earlier
    // stays.
    traits.setColor(static_cast<std::uint16_t>(-256));
    EXPECT_EQ(traits.color(), 3);
    // This negative number is kept: it travels as 32836, and the cast back to a signed type makes
    // it -32700 again.
    traits.setColor(static_cast<std::uint16_t>(-32700));
    EXPECT_EQ(static_cast<std::int16_t>(traits.color()), -32700);
    traits.setColor(256);
    EXPECT_TRUE(traits.trueColor().isByLayer());
    traits.setColor(0);
    EXPECT_TRUE(traits.trueColor().isByBlock());
    traits.setColor(257);
    EXPECT_TRUE(traits.trueColor().isNone());
}

TEST(TraitsState, TheTopStateIsCurrentAndTheOwnOneStays)
{
    kodb::test::TestHost host;
    KoDbSubEntityTraits traits;
    traits.setThickness(2.0);
    KoDbTraitsState pushed;
    traits.push(&pushed);
    EXPECT_EQ(traits.thickness(), 0.0);
    // Setters write straight into the pushed object, which is why the test can read its field, and
    // why that object must live until it is popped.
    traits.setLineTypeScale(3.0);
    traits.setLineWeight(50); // not kept by these traits
    EXPECT_EQ(pushed.linetypeScale, 3.0);
    EXPECT_EQ(traits.lineWeight(), 0);
    traits.pop();
    traits.pop(); // the own state is never popped
    EXPECT_EQ(traits.thickness(), 2.0);
}

namespace {

// Answers with the database it was given and false for the rest. The pointer is borrowed and may
// be null, which the test uses to provoke eNoDatabase.
class DrawingContext : public KoGiContext
{
public:
    explicit DrawingContext(KoDbDatabase* database) : mDatabase(database) {}
    KoDbDatabase* database() const override { return mDatabase; }
    bool isPlotGeneration() const override { return false; }
    bool isPsOut() const override { return false; }
    bool isBoundaryClipping() const override { return false; }

private:
    KoDbDatabase* mDatabase;
};

TEST(TraitsState, ActiveValuesResolveThroughTheBlockAndTheLayer)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    {
        // The inner block ends this write access to the layer before the state looks the layer up.
        KoDbObjectPointer<KoDbLayerTableRecord> zero(database.layerZero(), KoDb::kForWrite);
        ASSERT_EQ(zero.status(), Tarn::eOk);
        KoCmColor red;
        ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
        zero->setColor(red);
        ASSERT_EQ(zero->setLineWeight(KoDb::kLnWt050), Tarn::eOk);
    }
    DrawingContext context(&database);
    KoDbTraitsState state;
    DrawingContext none(nullptr);
    EXPECT_EQ(state.preRegenInit(&none), Tarn::eNoDatabase);
    ASSERT_EQ(state.preRegenInit(&context), Tarn::eOk);

    // By block: through the block's colour (by layer) to the colour of layer "0".
    ASSERT_EQ(state.color.setColorMethod(KoCmEntityColor::kByBlock), Tarn::eOk);
    KoCmEntityColor color;
    ASSERT_EQ(state.activeColor(&context, color), Tarn::eOk);
    EXPECT_EQ(color.colorIndex(), 1);
    KoDbObjectId layer;
    ASSERT_EQ(state.activeLayer(&context, layer), Tarn::eOk);
    EXPECT_EQ(layer, database.layerZero());

    // A weight by block whose block is by layer stays by layer; one by layer asks the layer.
    std::int32_t weight = 0;
    // Here -2 means by block and -1 by layer. The weight takes one step, from -2 to -1, and does
    // not go on to the layer's 50, whereas the colour above went all the way to 1.
    state.lineWeight = -2;
    ASSERT_EQ(state.activeLineWeight(&context, weight), Tarn::eOk);
    EXPECT_EQ(weight, -1);
    state.lineWeight = -1;
    ASSERT_EQ(state.activeLineWeight(&context, weight), Tarn::eOk);
    EXPECT_EQ(weight, 50);

    // By block the linetype is the block's; by layer, the layer's.
    state.linetype = database.byBlockLinetype();
    KoDbObjectId linetype;
    ASSERT_EQ(state.activeLinetype(&context, linetype), Tarn::eOk);
    EXPECT_EQ(linetype, database.continuousLinetype());
    state.linetype = database.byLayerLinetype();
    ASSERT_EQ(state.activeLinetype(&context, linetype), Tarn::eOk);
    EXPECT_EQ(linetype, database.continuousLinetype());
}

} // namespace
