#include <kodb/entities/splines/modeler_curves.h>
#include <kodb/geometry/linear/point3d.h>

#include <gtest/gtest.h>

namespace {

// The geometry library's form has its own order limit and no edges of the modeler.
TEST(ModelerCurveForms, TheGeometryFormAnswersWithoutTheModeler)
{
    EXPECT_EQ(kodb::modelerGetMaxOrder(false), 26);
    EXPECT_EQ(kodb::modelerCreateLineSegment(false, KoGePoint3d(), KoGePoint3d(1, 0, 0), 1), nullptr);
    EXPECT_EQ(kodb::modelerCreateLineSegment(false, KoGePoint3d(2, 2, 2), KoGePoint3d(2, 2, 2), 0), nullptr);
}

} // namespace
