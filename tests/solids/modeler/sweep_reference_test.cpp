#include <kodb/solids/entities/sweep_options.h>

#include "entities/modeler_base/modeler_sweep_info.h"
#include "solids/modeler/modeler_support.h"

#include <cmath>
#include <numbers>

namespace {

using kodb::test::OwnedBody;
using kodb::test::SolidModelerTest;

// The box of the face where a sweep ended.
struct Box
{
    KoGePoint3d low;
    KoGePoint3d high;
};

Box endCapBox(BODY* body)
{
    FACE* start = nullptr;
    FACE* end = nullptr;
    kodb::modelerGetSweepCapFaces(body, start, end);
    Box box;
    EXPECT_NE(end, nullptr);
    if (end) {
        EXPECT_EQ(kodb::modelerGetExtents(reinterpret_cast<ENTITY*>(end), box.low, box.high), Tarn::eOk);
    }
    return box;
}

// A square swept once round a helix of radius 1 that rises 2 a turn. Held at one angle to the helix's axis, the
// reference direction handed to the sweep, it ends as it began, raised by a turn; without a reference the kernel
// carries it round without turning it about the path, which leaves it turned against the start after a turn.
TEST_F(SolidModelerTest, AnUnbankedSweepKeepsTheProfileAtOneAngleToTheReferenceDirection)
{
    ENTITY* helix = nullptr;
    ASSERT_EQ(kodb::modelerCreateHelix(KoGePoint3d(0, 0, 0), KoGeVector3d(0, 0, 1), KoGePoint3d(1, 0, 0), 0.0,
                                       2.0 * std::numbers::pi, 2.0, 1, helix),
              Tarn::eOk);
    // Across the helix at its start: the radial direction and the one across both it and the tangent.
    const KoGeVector3d tangent = KoGeVector3d(0, 2.0 * std::numbers::pi, 2.0).normal();
    const KoGeVector3d radial(1, 0, 0);
    const KoGeVector3d across = tangent.crossProduct(radial).normal();
    const KoGePoint3d start(1, 0, 0);
    const double half = 0.2;
    const KoGePoint3d corners[] = {start + radial * half + across * half, start - radial * half + across * half,
                                   start - radial * half - across * half, start + radial * half - across * half,
                                   start + radial * half + across * half};
    const double bulges[5] = {};
    OwnedBody square;
    ASSERT_EQ(kodb::modelerMakeWire(5, corners, bulges, square.out()), Tarn::eOk);
    KoDbSweepOptions options;
    options.setBank(false);
    Box boxes[2];
    for (const bool referenced : {true, false}) {
        SCOPED_TRACE(referenced);
        ModelerSweepInfo info;
        if (referenced)
            info.referenceDirection = KoGeVector3d(0, 0, 1);
        OwnedBody swept;
        ASSERT_EQ(kodb::modelerMakeSweptBody(square.entity(), helix, KoGeVector3d(), info, 1, options, swept.out()),
                  Tarn::eOk);
        EXPECT_NEAR(kodb::test::massProps(swept.get()).volume,
                    0.16 * 2.0 * std::numbers::pi * std::hypot(1.0, 1.0 / std::numbers::pi), 1e-2);
        boxes[referenced ? 0 : 1] = endCapBox(swept.get());
    }
    KoGePoint3d low(1e300, 1e300, 1e300);
    KoGePoint3d high(-1e300, -1e300, -1e300);
    for (const KoGePoint3d& corner : corners) {
        low.set(std::min(low.x, corner.x), std::min(low.y, corner.y), std::min(low.z, corner.z));
        high.set(std::max(high.x, corner.x), std::max(high.y, corner.y), std::max(high.z, corner.z));
    }
    const KoGeVector3d rise(0, 0, 2);
    EXPECT_LT(boxes[0].low.distanceTo(low + rise), 1e-3);
    EXPECT_LT(boxes[0].high.distanceTo(high + rise), 1e-3);
    EXPECT_GT(boxes[1].low.distanceTo(low + rise) + boxes[1].high.distanceTo(high + rise), 0.02);
    (void)kodb::modelerDeleteEntity(helix);
}

} // namespace
