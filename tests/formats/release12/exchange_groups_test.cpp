#include <kodb/blocks/records/block_table.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/formats/ztx/ztx_file.h>

#include "support/drawing_helpers.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <string>

// Release 12 exchange files written by hand: what each group does to the entity read, and what the reader refuses.

namespace {

// A file of release 12 with the given entities section, its groups a line each as "code value".
std::string fileWith(const std::string& entities)
{
    std::string out = "0\r\nSECTION\r\n2\r\nHEADER\r\n9\r\n$TARNVER\r\n1\r\nKO1009\r\n0\r\nENDSEC\r\n"
                      "0\r\nSECTION\r\n2\r\nENTITIES\r\n";
    std::size_t at = 0;
    while (at < entities.size()) {
        const std::size_t end = entities.find('\n', at);
        const std::string line = entities.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? entities.size() : end + 1;
        const std::size_t blank = line.find(' ');
        if (blank == std::string::npos)
            continue;
        out += line.substr(0, blank) + "\r\n" + line.substr(blank + 1) + "\r\n";
    }
    return out + "0\r\nENDSEC\r\n0\r\nEOF\r\n";
}

struct Read
{
    explicit Read(const std::string& entities)
    {
        status = database.ztxIn(folder.write("hand.ztx", fileWith(entities)).c_str());
        KoDbObjectPointer<KoDbBlockTable> table(database.blockTableId(), KoDb::kForRead);
        if (table.status() == Tarn::eOk)
            (void)table->getAt(u"*Model_Space", model);
    }
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    KoDbDatabase database{false, true};
    KoDbObjectId model;
    Tarn::ErrorStatus status = Tarn::eOk;
};

} // namespace

TEST(Release12ExchangeGroups, RefusedEntitiesGiveTheirStatus)
{
    const std::pair<const char*, Tarn::ErrorStatus> cases[] = {
        {"0 CIRCLE\n8 0\n10 1\n20 1\n40 1\n62 257", Tarn::eBadColorIndex},
        {"0 LINE\n8 0\n10 0\n20 0\n11 1\n21 1\n0 VERTEX\n8 0\n10 0\n20 0", Tarn::eBadZtxSequence},
        {"0 POLYLINE\n8 0\n66 0\n70 0", Tarn::eInvalidZtxCode},
        {"0 LINE\n8 0\n10 0\n20 0", Tarn::eMissingZtxField},
        {"0 LINE\n10 0\n20 0\n11 1\n21 1", Tarn::eLayerGroupCodeMissing},
        {"0 LINE\n8 0\n10 0\n20 0\n11 1\n21 1\n40 2", Tarn::eNotZtxHeaderGroupCode},
        {"0 BLOCK\n8 0\n2 DOOR\n70 0\n10 0\n20 0", Tarn::eBlockDefInEntitySection},
        {"0 POLYLINE\n8 0\n66 1\n70 0\n0 VERTEX\n8 0\n10 0\n20 0", Tarn::eIncompleteComplexObject},
    };
    for (const auto& [groups, status] : cases) {
        SCOPED_TRACE(groups);
        Read read(groups);
        EXPECT_EQ(read.status, status);
    }
}

TEST(Release12ExchangeGroups, ElevationsAndRepairedValues)
{
    // A line given flat takes its elevation as z; a circle of negative radius takes 1.
    Read read("0 LINE\n8 WALLS\n38 2\n10 0\n20 0\n11 1\n21 1\n"
              "0 CIRCLE\n8 0\n10 5\n20 5\n30 3\n40 -2\n62 256");
    ASSERT_EQ(read.status, Tarn::eOk) << kodb::test::narrow(kodbLastZtxReadMessage());
    const std::vector<KoDbObjectId> model = kodb::test::entityIds(read.model);
    ASSERT_EQ(model.size(), 2u);
    KoDbObjectPointer<KoDbLine> line(model[0], KoDb::kForRead);
    ASSERT_EQ(line.status(), Tarn::eOk);
    EXPECT_EQ(line->startPoint(), KoGePoint3d(0, 0, 2));
    EXPECT_EQ(line->endPoint(), KoGePoint3d(1, 1, 2));
    KoDbObjectPointer<KoDbCircle> circle(model[1], KoDb::kForRead);
    ASSERT_EQ(circle.status(), Tarn::eOk);
    EXPECT_DOUBLE_EQ(circle->radius(), 1.0);
    EXPECT_EQ(circle->center(), KoGePoint3d(5, 5, 3));
}
