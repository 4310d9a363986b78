/*
 * Checks how an entity list that lacks group 67 is given the space that the drawing shows, 0 for
 * model space and 1 for paper space. One test fixes lists directly and reads the group back; the
 * other makes a line from a list and looks at the space reported and at the list afterwards. Paper
 * space needs both tilemode off and the host service that reports a viewport number. The lists
 * belong to the tests, which release them.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity_from_list.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/line.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/runtime/host/internal_services.h>

#include "database/proxies/proxy_records.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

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
    // Returns the value of group 67 after the fix, or -1 if the list has none, so that "not added"
    // and "added as 0" stay apart.
    auto spaceAdded = [&](const char16_t* record) -> int {
        resbuf* chain = koutBuildList(RTDXF0, record, 10, start, 0);
        // Starts at -1 so that the 0 expected below shows that the call wrote it.
        std::int16_t error = -1;
        checkAndFixVisibility(chain, error, &database);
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
    checkAndFixVisibility(said, error, &database);
    // The type and its own 67 make two items; a third would be a space added on top.
    EXPECT_EQ(ResbufLen(said), 2);
    (void)koutRelRb(said);
    // The host was declared first and outlives services, so it must let go of the pointer here.
    host.setInternalServices(nullptr);
}

// A list that does not say its space makes an entity of the space the drawing shows, the list given back whole.
TEST(EntityLists, AnEntityMadeFromAListWithoutASpaceLiesInTheSpaceShown)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    PaperViewport services;
    host.setInternalServices(&services);
    ASSERT_EQ(database.setTilemode(false), Tarn::eOk);
    const double start[3] = {1, 2, 0};
    const double end[3] = {4, 6, 0};
    resbuf* chain = koutBuildList(RTDXF0, u"LINE", 100, u"KoDbEntity", 100, u"KoDbLine", 10, start, 11, end, 0);
    // Taken before the call, to show afterwards that no group 67 was left in the caller's list.
    const std::int32_t length = ResbufLen(chain);
    std::int16_t paperSpace = -1;
    char16_t* layout = nullptr;
    std::int32_t error = -1;
    std::unique_ptr<KoDbObject> made(createNonDBObjectFromKdsResbufChain(chain, paperSpace, layout, error, &database,
                                                                         KoDb::kZsfCurrent, KoDb::kMReleaseCurrent));
    // The layout name is released with free, which also accepts the null it starts as.
    std::free(layout);
    EXPECT_EQ(error, 0);
    auto* line = KoDbLine::cast(made.get());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->endPoint(), KoGePoint3d(4, 6, 0));
    EXPECT_EQ(paperSpace, 1);
    EXPECT_EQ(ResbufLen(chain), length);
    (void)koutRelRb(chain);
    host.setInternalServices(nullptr);
}

} // namespace
