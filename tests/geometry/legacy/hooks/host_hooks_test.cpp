// The host's coordinate-system hooks are looked up once per process, so they are tested in a program of their
// own, with the hooks stored before the first change of coordinate system.

#include "support/test_host.h"

#include <kodb/geometry/legacy/coordinate_systems.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> gWarnings;
int gRecomputed = 0;

void warned(std::int32_t status)
{
    gWarnings.push_back(status);
}

void recomputed()
{
    ++gRecomputed;
}

class HookingHost : public kodb::test::TestHost
{
public:
    void store(const char16_t* name, void (*function)())
    {
        tarnInternalSetvar(name, reinterpret_cast<void*>(function));
    }
    void store(const char16_t* name, void (*function)(std::int32_t))
    {
        tarnInternalSetvar(name, reinterpret_cast<void*>(function));
    }
};

TEST(LegacyHostHooks, TheHostHearsOfRepairsAndNewMatrices)
{
    HookingHost host;
    host.store(u"estcs1_warning", warned);
    host.store(u"estttl", recomputed);
    kodb::LegacyGeometryState state;
    kodb::LegacyUcsPlane plane;
    plane.xAxis[0] = 2.0; // not a unit vector: repaired, and the host told so
    kodb::setLegacyCoordinateSystem(state, plane);
    ASSERT_EQ(gWarnings.size(), 1u);
    EXPECT_EQ(gWarnings[0], 0);
    EXPECT_EQ(gRecomputed, 1);
    EXPECT_EQ(state.ucs.xAxis[0], 1.0);

    // A sound system brings no warning; "estcs", never stored, is never called.
    kodb::setLegacyCoordinateSystem(state, kodb::LegacyUcsPlane());
    EXPECT_EQ(gWarnings.size(), 1u);
    EXPECT_EQ(gRecomputed, 2);
    EXPECT_EQ(state.worldPairValid, 1);
}

} // namespace
