// Curves of the modeler under a shortage: whatever the answer, the modeler's curves that no entity took are given
// back to it. This program counts every allocation.

#include <kodb/database/core/globals.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/modeler_base/modeler.h>

#include "entities/modeler_base/fixture/fixture_door.h"
#include "entities/modeler_base/modeler_geometry_imp.h"

#include "support/allocations/nothrow_sweep.h"

#include <kodb/foundation/basics/darray.h>
#include <kodb/geometry/curves/line3d.h>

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

// A curve held without the modeler comes apart as one copy of itself, appended to a list whose room is full: while
// the list cannot grow the copy is freed and the answer is eOutOfMemory with the list as it came; before, the copy
// was dropped and leaked with eOk.
TEST(ModelerCurveFailedAllocation, ACurveWithoutTheModelerGivesItsCopyOrAShortage)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    class Shape : public KoDbEntity
    {
    public:
        Shape() : KoDbEntity(new KoDbImpModelerGeometry(this, false)) {}
        KoDbImpModelerGeometry& geometry() { return *static_cast<KoDbImpModelerGeometry*>(imp()); }
    };
    TestHost host;
    Shape shape;
    ASSERT_FALSE(shape.geometry().modelerEnabled());
    shape.geometry().setCurve(new KoGeLineSeg3d(KoGePoint3d(1, 2, 3), KoGePoint3d(4, 6, 3)));
    int held = 0;
    Darray pieces;
    const auto full = [&] {
        pieces = Darray();
        for (held = 0; held < pieces.capacity(); ++held)
            (void)pieces.add(&host);
    };
    Tarn::ErrorStatus status = Tarn::eOk;
    std::int64_t live = 0;
    int failures = 0;
    sweepNothrowAllocations(
        [&] {
            full();
            live = threadLiveBlocks();
        },
        [&] { status = shape.geometry().explodePieces(pieces); },
        [&](bool fired) {
            if (status == Tarn::eOk) {
                ASSERT_EQ(pieces.length(), held + 1);
                auto* piece = static_cast<KoGeCurve3d*>(pieces.at(held));
                ASSERT_NE(piece, nullptr);
                KoGePoint3d start;
                EXPECT_TRUE(piece->hasStartPoint(start));
                EXPECT_EQ(start, KoGePoint3d(1, 2, 3));
                delete piece;
                pieces.del(held);
            } else {
                ++failures;
                EXPECT_TRUE(fired);
                EXPECT_EQ(status, Tarn::eOutOfMemory);
                EXPECT_EQ(pieces.length(), held);
            }
            EXPECT_EQ(threadLiveBlocks(), live) << "left behind";
        });
    EXPECT_GT(failures, 0);
}

} // namespace
