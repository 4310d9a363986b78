/*
 * One templated check takes a default-constructed entity through a fixed sequence of thickness and
 * flag changes, and a single test runs it for one entity class after another.
 */
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/planar/point.h>
#include <kodb/entities/planar/solid.h>
#include <kodb/entities/planar/trace.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/text/attributes/attribute.h>
#include <kodb/text/entities/text.h>

#include <gtest/gtest.h>

#include <memory>

// The entities that are flat without their thickness cast shadows only when raised, and only when they cast
// shadows at all.

namespace {

template <class T>
void expectShadowsOnlyWhenRaised(const char* name)
{
    SCOPED_TRACE(name);
    auto entity = std::make_unique<T>();
    // Turning the flag on first means the false below can only come from the starting thickness.
    entity->setCastShadows(true);
    EXPECT_FALSE(entity->castShadows());
    // A thickness of -1.0 is accepted with eOk yet gives no shadow, so the sign matters, not just
    // being nonzero.
    ASSERT_EQ(entity->setThickness(-1.0), Tarn::eOk);
    EXPECT_FALSE(entity->castShadows());
    ASSERT_EQ(entity->setThickness(1.0), Tarn::eOk);
    EXPECT_TRUE(entity->castShadows());
    // Thickness is still 1.0 here, so the flag alone must suppress the shadow.
    entity->setCastShadows(false);
    EXPECT_FALSE(entity->castShadows());
}

TEST(CastShadows, FlatEntitiesCastShadowsOnlyWithAThickness)
{
    // A failed ASSERT returns from the helper only, so the remaining types still run.
    expectShadowsOnlyWhenRaised<KoDbLine>("line");
    expectShadowsOnlyWhenRaised<KoDbArc>("arc");
    expectShadowsOnlyWhenRaised<KoDbCircle>("circle");
    expectShadowsOnlyWhenRaised<KoDbPoint>("point");
    expectShadowsOnlyWhenRaised<KoDbPolyline>("lightweight polyline");
    expectShadowsOnlyWhenRaised<KoDbSolid>("2D solid");
    expectShadowsOnlyWhenRaised<KoDbTrace>("trace");
    expectShadowsOnlyWhenRaised<KoDbText>("text");
    expectShadowsOnlyWhenRaised<KoDbAttribute>("attribute");
    expectShadowsOnlyWhenRaised<KoDbAttributeDefinition>("attribute definition");
}

} // namespace
