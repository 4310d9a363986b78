#include <kodb/database/core/database.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/runtime/host/internal_services.h>

#include "database/proxies/proxy_records.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

namespace {

class PaperViewport : public TarnInternalServices
{
public:
    bool currentViewportNumber(std::int32_t& number) override
    {
        number = 1;
        return true;
    }
};

TEST(EntityLists, AnEntityListWithoutASpaceIsGivenTheSpaceTheDrawingShows)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const double start[3] = {0, 0, 0};
    auto spaceAdded = [&](const char16_t* record) -> int {
        resbuf* chain = koutBuildList(RTDXF0, record, 10, start, 0);
        std::int16_t error = -1;
        kodb::checkAndFixVisibility(chain, error, &database);
        EXPECT_EQ(error, 0);
        int space = -1;
        for (const resbuf* item = chain; item; item = item->rbnext)
            if (item->restype == 67)
                space = item->resval.rint;
        (void)koutRelRb(chain);
        return space;
    };
    EXPECT_EQ(spaceAdded(u"LINE"), 0);
    PaperViewport services;
    host.setInternalServices(&services);
    EXPECT_EQ(spaceAdded(u"LINE"), 0); // the drawing shows model space
    ASSERT_EQ(database.setTilemode(false), Tarn::eOk);
    EXPECT_EQ(spaceAdded(u"LINE"), 1);
    // Lists of other objects, and entity lists that say their space, are left alone.
    EXPECT_EQ(spaceAdded(u"DICTIONARY"), -1);
    resbuf* said = koutBuildList(RTDXF0, u"LINE", 67, 0, 0);
    std::int16_t error = -1;
    kodb::checkAndFixVisibility(said, error, &database);
    EXPECT_EQ(ResbufLen(said), 2);
    (void)koutRelRb(said);
    host.setInternalServices(nullptr);
}

} // namespace
