/*
 * Runs property setters, each holding a value and a KoDbEntity member function, over a list of
 * sub-entities, and checks both the returned status and the values the entities end up with. The
 * shapes and the list carry over from step to step, so later expectations rest on what earlier
 * steps left behind.
 */
#include "database/entities/colors/complex_property_setter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class Shape : public KoDbEntity
{};

TEST(ComplexPropertySetter, PassesAChangeOnUntilTheFirstFailure)
{
    Shape a, b;
    std::vector<KoDbEntity*> subs = {&a, &b};
    const ComplexEntityPropertySetter<std::uint16_t> color(5, &KoDbEntity::setColorIndex);
    EXPECT_EQ(kodb::applyToSubEntities(Tarn::eOk, true, color, subs), Tarn::eOk);
    EXPECT_EQ(a.colorIndex(), 5);
    EXPECT_EQ(b.colorIndex(), 5);

    // Nothing is passed on when the header failed or the flag is off.
    const ComplexEntityPropertySetter<double> scale(3.0, &KoDbEntity::setLinetypeScale);
    EXPECT_EQ(kodb::applyToSubEntities(Tarn::eInvalidIndex, true, scale, subs), Tarn::eInvalidIndex);
    EXPECT_EQ(kodb::applyToSubEntities(Tarn::eOk, false, scale, subs), Tarn::eOk);
    EXPECT_EQ(a.linetypeScale(), 1.0);

    // The entity's own setter refuses 300, and its status comes back in place of the eOk that was
    // passed in.
    const ComplexEntityPropertySetter<std::uint16_t> bad(300, &KoDbEntity::setColorIndex);
    EXPECT_EQ(kodb::applyToSubEntities(Tarn::eOk, true, bad, subs), Tarn::eInvalidIndex);
    // The list becomes a, null, b: a takes the scale 3.0, the null ends the run, and b keeps 1.0.
    subs.insert(subs.begin() + 1, nullptr);
    EXPECT_EQ(kodb::applyToSubEntities(Tarn::eOk, true, scale, subs), Tarn::eNullObjectPointer);
    EXPECT_EQ(a.linetypeScale(), 3.0); // the ones before the failure keep the change
    EXPECT_EQ(b.linetypeScale(), 1.0);

    KoCmColor byBlock;
    ASSERT_EQ(byBlock.setColorMethod(KoCmEntityColor::kByBlock), Tarn::eOk);
    const ComplexEntityPropertySetter<const KoCmColor&> full(byBlock, &KoDbEntity::setColor);
    EXPECT_EQ(full.apply(&b, true), Tarn::eOk);
    EXPECT_EQ(b.colorIndex(), 0);
    const ComplexEntityLayerSetter<KoDbObjectId> layer(KoDbObjectId::kNull, &KoDbEntity::setLayer, true);
    EXPECT_EQ(layer.apply(&b, true), Tarn::eNullObjectId);
}

} // namespace
