/*
 * Checks that the run-time class descriptors of the graphics interface, and that of the database
 * object, report the expected ancestors.
 */
#include <kodb/database/objects/object.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/scene_traits.h>
#include <kodb/runtime/classes/rx_class.h>

#include <gtest/gtest.h>

#include <string>

TEST(GraphicsClasses, AreRegisteredUnderTheirParents)
{
    struct Case
    {
        KoRxClass* child;
        KoRxClass* parent;
    };
    const Case cases[] = {
        {KoGiWebLightTraits::desc(), KoGiLightTraits::desc()},
        {KoGiLightTraits::desc(), KoGiNonEntityTraits::desc()},
        {KoGiViewportTraits2::desc(), KoGiDrawableTraits::desc()},
        {KoGiWorldDraw::desc(), KoGiCommonDraw::desc()},
        {KoDbObject::desc(), KoGiDrawable::desc()},
        {KoGiMentalRayRenderSettingsTraits3::desc(), KoGiRenderSettingsTraits::desc()},
    };
    for (const Case& c : cases) {
        // A missing descriptor ends the test here, because the next line calls through it.
        ASSERT_NE(c.child, nullptr);
        EXPECT_TRUE(c.child->isDerivedFrom(c.parent)) << std::u16string(c.child->name()).size();
    }
    // Without a negative case, an isDerivedFrom that said yes to everything would pass.
    EXPECT_FALSE(KoGiRenderSettingsTraits::desc()->isDerivedFrom(KoGiNonEntityTraits::desc()));
}
