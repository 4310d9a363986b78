/*
 * Drives KoDbImpModelerGeometry directly through a bare entity, with no modeler started, so the
 * body is a curve of the geometry library. The tests follow that body from empty to set, copied,
 * transformed and erased, and check what each call leaves behind. Every test declares its host
 * before its shape, so the shape is destroyed first.
 */
#include <kodb/database/entities/entity.h>
#include <kodb/database/entities/extents.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/linear/matrix3d.h>

#include "entities/modeler_base/modeler_geometry_imp.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

namespace {

/// An entity whose geometry is one body.
class Shape : public KoDbEntity
{
public:
    explicit Shape(bool forceModeler = false) : KoDbEntity(new KoDbImpModelerGeometry(this, forceModeler)) {}
    // The downcast holds because the constructor installs exactly this implementation type.
    KoDbImpModelerGeometry& geometry() { return *static_cast<KoDbImpModelerGeometry*>(imp()); }
};

TEST(ModelerGeometry, GeometryModeKeepsACurveOfItsOwn)
{
    kodb::test::TestHost host;
    Shape shape;
    KoDbImpModelerGeometry& g = shape.geometry();
    EXPECT_FALSE(g.modelerEnabled());
    EXPECT_EQ(g.displayCache(), nullptr);
    EXPECT_TRUE(g.isNull());
    KoDbExtents box;
    // Without a body both queries still succeed, and area() overwrites the 5.0 with 0.
    ASSERT_EQ(g.geomExtents(box), Tarn::eOk);
    EXPECT_EQ(box.maxPoint().x, 0.0);
    double area = 5.0;
    EXPECT_EQ(g.area(area), Tarn::eOk);
    EXPECT_EQ(area, 0.0);

    auto* segment = new KoGeLineSeg3d(KoGePoint3d(1, 2, 3), KoGePoint3d(4, 6, 3));
    g.setCurve(segment);
    EXPECT_EQ(g.changeCount(), 1u);
    // Passing the held pointer again must not delete it, since the checks below still read the
    // segment.
    g.setCurve(segment); // the body it holds: kept, and the change counted
    EXPECT_EQ(g.changeCount(), 2u);
    EXPECT_EQ(g.curve(), segment);
    ASSERT_EQ(g.geomExtents(box), Tarn::eOk);
    EXPECT_EQ(box.maxPoint().y, 6.0);
    EXPECT_EQ(g.area(area), Tarn::eGeneralModelingFailure);
    EXPECT_EQ(area, 0.0);
    // The segment measures 5 (3 along x, 4 along y), yet length() answers 0 here.
    EXPECT_EQ(g.length(), 0.0);

    // In this mode the copy is really a KoGeCurve3d, hence the cast back; the caller owns it.
    std::unique_ptr<KoGeCurve3d> copy(reinterpret_cast<KoGeCurve3d*>(g.copyModelerRep()));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.get(), static_cast<KoGeCurve3d*>(segment));
    EXPECT_TRUE(copy->isEqualTo(*segment));
}

TEST(ModelerGeometry, ATransformThatFailsLeavesTheBodyAsItWas)
{
    kodb::test::TestHost host;
    Shape shape;
    KoDbImpModelerGeometry& g = shape.geometry();
    g.setCurve(new KoGeCircArc3d(KoGePoint3d(0, 0, 0), KoGeVector3d(0, 0, 1), 1.0));
    ASSERT_EQ(g.transformBy(KoGeMatrix3d::translation(KoGeVector3d(2, 0, 0))), Tarn::eOk);
    EXPECT_EQ(static_cast<KoGeCircArc3d*>(g.curve())->center().x, 2.0);
    KoGeMatrix3d stretch;
    // Stretching x alone would turn the circle into an ellipse, which a circular arc cannot hold.
    stretch.entry[0][0] = 3.0;
    EXPECT_NE(g.transformBy(stretch), Tarn::eOk);
    EXPECT_EQ(static_cast<KoGeCircArc3d*>(g.curve())->center().x, 2.0);
    EXPECT_EQ(static_cast<KoGeCircArc3d*>(g.curve())->radius(), 1.0);
}

TEST(ModelerGeometry, AnEmptyEntityCannotBeBroughtBack)
{
    kodb::test::TestHost host;
    Shape shape;
    EXPECT_EQ(shape.geometry().subErase(true), Tarn::eOk);
    // Erasing an empty entity works, but bringing it back needs a body; once a curve is set, the
    // same call succeeds.
    EXPECT_EQ(shape.geometry().subErase(false), Tarn::eCannotBeErasedByCaller);
    shape.geometry().setCurve(new KoGeLineSeg3d(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
    EXPECT_EQ(shape.geometry().subErase(false), Tarn::eOk);
}

} // namespace
