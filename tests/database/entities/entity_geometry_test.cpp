#include <kodb/database/entities/entity.h>
#include <kodb/database/entities/extents.h>
#include <kodb/geometry/linear/matrix3d.h>

#include <gtest/gtest.h>

namespace {

/// A point that offers only its grip and transformBy; stretching must be built from them.
class Spot : public KoDbEntity
{
public:
    Tarn::ErrorStatus getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>&,
                                    KoArray<std::int32_t>&) const override
    {
        points.append(at);
        return Tarn::eOk;
    }
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override
    {
        assertWriteEnabled();
        at.transformBy(transform);
        return Tarn::eOk;
    }
    KoGePoint3d at{1.0, 2.0, 3.0};
};

class Bare : public KoDbEntity
{};

TEST(EntityGeometry, StretchingIsBuiltOnGripsAndTransforms)
{
    Spot spot;
    KoGePoint3dArray points;
    ASSERT_EQ(spot.getStretchPoints(points), Tarn::eOk);
    ASSERT_EQ(points.length(), 1);
    EXPECT_EQ(points[0].y, 2.0);
    KoArray<std::int32_t> indices;
    indices.append(0);
    ASSERT_EQ(spot.moveStretchPointsAt(indices, KoGeVector3d(1.0, 0.0, -3.0)), Tarn::eOk);
    EXPECT_EQ(spot.at.x, 2.0);
    EXPECT_EQ(spot.at.z, 0.0);
}

TEST(EntityGeometry, ClassesWithoutGeometrySayWhatTheyLack)
{
    Bare bare;
    KoDbExtents extents;
    EXPECT_EQ(bare.getGeomExtents(extents), Tarn::eInvalidExtents);
    EXPECT_EQ(bare.transformBy(KoGeMatrix3d()), Tarn::eNotApplicable);
    KoArray<KoDbEntity*> pieces;
    EXPECT_EQ(bare.explode(pieces), Tarn::eNotApplicable);
    KoGePoint3dArray points;
    EXPECT_EQ(bare.getStretchPoints(points), Tarn::eNotImplementedYet);
    KoDbEntity* copy = &bare;
    KoGeMatrix3d stretch;
    stretch.entry[1][1] = 2.0;
    EXPECT_EQ(bare.getTransformedCopy(stretch, copy), Tarn::eCannotScaleNonUniformly);
    EXPECT_EQ(copy, nullptr);
}

TEST(EntityGeometry, ExtentsGrowAndTransform)
{
    KoDbExtents box;
    EXPECT_FALSE(box.isValid());
    box.expandBy(1.0);
    EXPECT_FALSE(box.isValid());
    box.addPoint(KoGePoint3d(1.0, 1.0, 0.0));
    box.addExt(KoDbExtents(KoGePoint3d(-1.0, 0.0, 0.0), KoGePoint3d(0.0, 3.0, 2.0)));
    box.addExt(KoDbExtents());
    EXPECT_EQ(box.minPoint().x, -1.0);
    EXPECT_EQ(box.maxPoint().y, 3.0);
    box.transformBy(KoGeMatrix3d::translation(KoGeVector3d(10.0, 0.0, 0.0)));
    EXPECT_EQ(box.minPoint().x, 9.0);
    box.expandBy(-5.0); // more than half its size: nothing is left
    EXPECT_FALSE(box.isValid());
}

} // namespace
