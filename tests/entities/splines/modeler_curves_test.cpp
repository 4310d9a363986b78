#include <kodb/entities/splines/modeler_curves.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/linear/point3d.h>

#include <gtest/gtest.h>

namespace {

// The geometry library's form has its own order limit and no edges of the modeler.
TEST(ModelerCurveForms, TheGeometryFormAnswersWithoutTheModeler)
{
    EXPECT_EQ(kodb::modelerGetMaxOrder(false), 26);
    EXPECT_EQ(kodb::modelerCreateLineSegment(false, KoGePoint3d(), KoGePoint3d(1, 0, 0), 1), nullptr);
    EXPECT_EQ(kodb::modelerCreateLineSegment(false, KoGePoint3d(2, 2, 2), KoGePoint3d(2, 2, 2), 0), nullptr);

    // A curve of the geometry library is deleted in its own form; the leak checker sees it go.
    KoGeCurve3d* segment = new KoGeLineSeg3d(KoGePoint3d(), KoGePoint3d(1, 1, 0));
    EXPECT_EQ(kodb::modelerDeleteEntity(reinterpret_cast<ENTITY*>(segment), false), Tarn::eOk);
    EXPECT_EQ(kodb::modelerDeleteEntity(nullptr, false), Tarn::eOk);
    EXPECT_EQ(kodb::modelerDeleteEntity(nullptr, true), Tarn::eOk);
}

} // namespace
