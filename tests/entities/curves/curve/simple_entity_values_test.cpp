#include <kodb/entities/curves/line.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/geometry/linear/vector3d.h>

#include "database/entities/entity_imp.h"
#include "entities/curves/curve/simple_entity_values.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A normal of exactly +Z is the common case and has a short path: it must agree with the comparisons under the
// tolerance, which can make +Z count as zero.
TEST(SimpleEntityValues, AStoredNormalFollowsTheTolerance)
{
    KoDbLine line;
    auto& entity = static_cast<KoDbImpEntity&>(*line.imp());
    const KoGeTol saved = KoGeContext::gTol;
    struct Case
    {
        double tolerance;
        KoGeVector3d normal;
        KoDbImpEntity::NormalState state;
    };
    for (const Case& row :
         {Case{1e-10, {0, 0, 1}, KoDbImpEntity::kNormalPlusZ},
          Case{1e-10, {0, 0, 1 + 1e-12}, KoDbImpEntity::kNormalPlusZ},
          Case{1e-10, {0, 0, 0}, KoDbImpEntity::kNormalZero}, Case{1e-10, {0, 3, 4}, KoDbImpEntity::kNormalStored},
          Case{1.5, {0, 0, 1}, KoDbImpEntity::kNormalZero}}) {
        SCOPED_TRACE(row.tolerance);
        kodb::storeSimpleNormal(entity, KoGeVector3d(1, 0, 1)); // something else first
        KoGeContext::gTol.setEqualVector(row.tolerance);
        kodb::storeSimpleNormal(entity, row.normal);
        KoGeContext::gTol = saved;
        EXPECT_EQ(entity.normalState(), row.state);
    }
    kodb::storeSimpleNormal(entity, KoGeVector3d(0, 3, 4));
    EXPECT_NEAR(kodb::storedNormal(entity).y, 0.6, 1e-15);
}

} // namespace
