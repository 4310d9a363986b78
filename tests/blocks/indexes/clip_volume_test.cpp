// Clip volumes: views along each axis keep their intervals apart, and any other view tests its side planes.

#include "blocks/indexes/clip_volume.h"

#include <gtest/gtest.h>

namespace {

KoDbExtents boxAt(double x, double y, double z, double half = 0.5)
{
    return KoDbExtents(KoGePoint3d(x - half, y - half, z - half), KoGePoint3d(x + half, y + half, z + half));
}

TEST(ClipVolume, ViewsAlongAnAxisTestEachRangeAgainstItsOwnInterval)
{
    // A view 4 wide and 2 high around (10, 0, 20) from each axis; the up direction is Z, or Y looking down Z.
    const struct
    {
        KoGeVector3d from;
        KoGeVector3d up;
        KoDbClipVolume::Kind kind;
        KoGePoint3d inside;
        KoGePoint3d outside;
    } cases[] = {
        {{1, 0, 0}, {0, 0, 1}, KoDbClipVolume::kAlongX, {-100, 1.5, 20.5}, {0, 0, 22}},
        // Along Y: x across the width, z across the height. A box at x 11.8 lies inside, one at z 21.8 outside.
        {{0, 1, 0}, {0, 0, 1}, KoDbClipVolume::kAlongY, {11.8, 50, 20}, {10, 0, 21.8}},
        {{0, 0, 1}, {0, 1, 0}, KoDbClipVolume::kAlongZ, {8.2, 0.5, -30}, {13, 0, 20}},
    };
    const KoGePoint3d to(10, 0, 20);
    for (const auto& c : cases) {
        const KoDbClipVolume volume(false, to + c.from * 50, to, c.up, 4.0, 2.0);
        EXPECT_EQ(volume.kind(), c.kind);
        EXPECT_EQ(volume.intersectsExtents(boxAt(c.inside.x, c.inside.y, c.inside.z, 0.1)), 1);
        EXPECT_EQ(volume.intersectsExtents(boxAt(c.outside.x, c.outside.y, c.outside.z, 0.1)), 0);
    }
}

TEST(ClipVolume, AnyOtherViewTestsItsSides)
{
    const KoGePoint3d to(0, 0, 0);
    const KoGeVector3d from = KoGeVector3d(1, 1, 1).normal() * 10;
    for (const bool perspective : {false, true}) {
        const KoDbClipVolume volume(perspective, to + from, to, KoGeVector3d::kZAxis, 2.0, 2.0);
        EXPECT_EQ(volume.kind(), KoDbClipVolume::kGeneral);
        EXPECT_EQ(volume.intersectsExtents(boxAt(0, 0, 0, 0.2)), 1);
        EXPECT_EQ(volume.intersectsExtents(boxAt(5, -5, 0, 0.2)), 0);
        // Along the view line, behind the target and in front of it, the box is seen in a parallel view.
        if (!perspective) {
            EXPECT_EQ(volume.intersectsExtents(boxAt(-3, -3, -3, 0.2)), 1);
        }
    }
}

} // namespace
