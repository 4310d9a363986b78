#include <kodb/database/core/database.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/parametric/dynblocks/action_entities.h>

#include "database/filers/binary/memory_filer.h"

#include <gtest/gtest.h>

namespace {

TEST(ActionEntity, EntitiesTakeTheirActionsSettingsAndFileThem)
{
    KoDbDatabase database(false, true);
    KoDbBlockStretchAction action(u"Stretch", KoGePoint3d(5, 5, 0));
    ASSERT_EQ(action.setDistanceMultiplier(2.5), Tarn::eOk);
    ASSERT_EQ(action.setDistanceType(kActionX), Tarn::eOk);
    KoGePoint2dArray frame;
    frame.append(KoGePoint2d(0, 0));
    frame.append(KoGePoint2d(3, 4));
    ASSERT_EQ(action.setStretchFrame(frame), Tarn::eOk);

    KoDbBlockStretchActionEntity entity;
    EXPECT_EQ(entity.getRxElement(), KoDbBlockStretchAction::desc());
    ASSERT_EQ(entity.sync(&action), Tarn::eOk);
    EXPECT_EQ(entity.displayLocation(), KoGePoint3d(5, 5, 0));
    EXPECT_EQ(entity.distanceMultiplier(), 2.5);
    EXPECT_EQ(entity.stretchFrame().length(), 2);
    EXPECT_FALSE(entity.showStretchFrame());
    // An action of another kind gives the settings that all actions share.
    KoDbBlockFlipAction flip;
    KoDbBlockStretchActionEntity other;
    EXPECT_EQ(other.sync(&flip), Tarn::eOk);

    KoDbMemoryZsfFiler filer(&database);
    ASSERT_EQ(entity.zsfOutFields(&filer), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDbBlockStretchActionEntity read;
    ASSERT_EQ(read.zsfInFields(&filer), Tarn::eOk);
    EXPECT_EQ(read.displayLocation(), KoGePoint3d(5, 5, 0));
    EXPECT_EQ(read.distanceMultiplier(), 2.5);
    EXPECT_EQ(read.distanceType(), kActionX);
    ASSERT_EQ(read.stretchFrame().length(), 2);
    EXPECT_EQ(read.stretchFrame()[1], KoGePoint2d(3, 4));

    ASSERT_EQ(read.transformBy(KoGeMatrix3d::translation(KoGeVector3d(1, 0, 0))), Tarn::eOk);
    EXPECT_EQ(read.displayLocation(), KoGePoint3d(6, 5, 0));
}

TEST(ActionEntity, BasePointEntitiesFileTheirBaseAndTheScaleType)
{
    KoDbDatabase database(false, true);
    KoDbBlockScaleAction action(u"Scale", KoGePoint3d(1, 1, 0), KoGePoint3d(2, 3, 0));
    ASSERT_EQ(action.setDependent(false), Tarn::eOk);
    ASSERT_EQ(action.setScaleType(kActionY), Tarn::eOk);
    KoDbBlockScaleActionEntity entity;
    ASSERT_EQ(entity.sync(&action), Tarn::eOk);
    EXPECT_FALSE(entity.dependent());
    EXPECT_EQ(entity.basePoint(), KoGePoint3d(2, 3, 0));

    KoDbMemoryZsfFiler filer(&database);
    ASSERT_EQ(entity.zsfOutFields(&filer), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDbBlockScaleActionEntity read;
    ASSERT_EQ(read.zsfInFields(&filer), Tarn::eOk);
    EXPECT_EQ(read.basePoint(), KoGePoint3d(2, 3, 0));
    EXPECT_FALSE(read.dependent());
    EXPECT_EQ(read.scaleType(), kActionY);
}

} // namespace
