#include <kodb/foundation/basics/queue.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/runtime/host/internal_services.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

namespace {

int gQueued = 0;

// A host with a palette of its own, a fade of a half and a regeneration queue.
class PaintingServices : public TarnInternalServices
{
public:
    std::int32_t fadePercentage() override { return 50; }
    std::uint32_t paletteColor(std::int32_t colorIndex) override
    {
        return 0x010101u * static_cast<std::uint32_t>(colorIndex);
    }
    std::int32_t queueForRegen(const KoDbObjectId*, std::int32_t count) override
    {
        gQueued += count;
        return 7;
    }
};

class PaintingHost : public kodb::test::TestHost
{
public:
    TarnInternalServices* tarnInternalServices() override { return mInternal ? &mServices : nullptr; }
    bool mInternal = true;

private:
    PaintingServices mServices;
};

} // namespace

TEST(HostColors, TheHostsInternalServicesDecide)
{
    PaintingHost host;
    ASSERT_EQ(kodbSetHostApplicationServices(&host), Tarn::eOk);
    EXPECT_EQ(kocmAttenuateRGB(KoCmEntityColor(200, 100, 51)).color(), 0xC2643219u);
    EXPECT_EQ(kodbiGetRGB(3), 0x030303u);
    EXPECT_EQ(kodbQueueForRegen(nullptr, 4), 7);
    EXPECT_EQ(gQueued, 4);

    host.mInternal = false; // a host without internal services
    EXPECT_EQ(kocmAttenuateRGB(KoCmEntityColor(200, 100, 51)).color(), 0xC2783C1Eu);
    EXPECT_EQ(kodbiGetRGB(3), 0x00FF00u);
    EXPECT_EQ(kodbQueueForRegen(nullptr, 4), 0);
    ASSERT_EQ(kodbSetHostApplicationServices(nullptr), Tarn::eOk);

    TarnInternalServices plain;
    EXPECT_EQ(plain.fadePercentage(), 60);
    EXPECT_EQ(plain.paletteColor(1), 0xFF0000u);
    EXPECT_EQ(plain.queueForRegen(nullptr, 2), 0);
}
