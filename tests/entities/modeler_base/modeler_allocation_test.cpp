// Curves of the modeler under a shortage: whatever the answer, the modeler's curves that no entity took are given
// back to it. This program counts every allocation.

#include <kodb/database/core/globals.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/modeler_base/modeler.h>

#include "entities/modeler_base/fixture/fixture_door.h"

#include "support/allocations/nothrow_sweep.h"

#include <gtest/gtest.h>

#include <new>
#include <numbers>

namespace {

using namespace kodb::test;

// An ellipse's offset in the modeler, each allocation failing to null or throwing in turn, hands out a spline that
// holds the modeler's curve or gives the curve back; before, a throw while the curve was put in the list of the
// offset's curves left it with the modeler.
TEST(ModelerCurveFailedAllocation, AnEllipseOffsetGivesBackTheCurveNoSplineTook)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    ObjectModelerHost host;
    ModelerFixture fixture;
    fixture.failRegistration(0);
    ASSERT_GT(kodbModelerStart(), 0u);
    KoDbGlobals* globals = kodbCurrentGlobals(&host);
    globals->setModelerSetting(1);
    {
        const KoDbEllipse ellipse(KoGePoint3d(1, 2, 0), KoGeVector3d::kZAxis, KoGeVector3d(3, 0, 0), 0.5, 0.0,
                                  std::numbers::pi);
        int failures = 0;
        for (const bool nothrow : {true, false}) {
            SCOPED_TRACE(nothrow ? "failing to null" : "throwing");
            KoDbVoidPtrArray curves;
            int left = 0;
            Tarn::ErrorStatus status = Tarn::eOk;
            bool threw = false;
            sweepAllocations(
                nothrow,
                [&] {
                    curves = KoDbVoidPtrArray();
                    left = fixture.madeLeft();
                },
                [&] {
                    threw = false;
                    try {
                        status = ellipse.getOffsetCurves(0.4, curves);
                    } catch (const std::bad_alloc&) {
                        threw = true;
                    }
                },
                [&](bool) {
                    if (threw || status != Tarn::eOk) {
                        ++failures;
                        EXPECT_EQ(curves.length(), 0);
                    } else {
                        EXPECT_EQ(curves.length(), 1);
                    }
                    for (void* curve : curves)
                        delete static_cast<KoDbEntity*>(curve);
                    EXPECT_EQ(fixture.madeLeft(), left) << "a curve of the modeler left behind";
                });
        }
        EXPECT_GT(failures, 0);
    }
    globals->setModelerSetting(0);
    (void)kodbModelerEnd();
}

} // namespace
