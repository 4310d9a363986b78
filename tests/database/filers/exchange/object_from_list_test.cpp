/*
 * Turns hand-built entity lists into objects that are in no database and checks the object, its
 * space and the error number. Both tests run a table of chains through makeFrom, which wraps
 * createNonDBObjectFromKdsResbufChain and gathers its outputs. The first table holds lists that
 * make a line, the second lists that make nothing. Each chain is released at the end of its row.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity_from_list.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/line.h>
#include <kodb/geometry/linear/point3d.h>

#include "database/proxies/proxy_records.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

// Both numbers start at -1, which no row expects, so an output that the call never set fails the
// comparison.
struct Made
{
    std::unique_ptr<KoDbObject> object;
    std::int16_t paperSpace = -1;
    std::int32_t error = -1;
};

Made makeFrom(resbuf* chain, KoDbDatabase& database)
{
    Made made;
    char16_t* layout = nullptr;
    // The object is not added to the database, so the unique_ptr owns it and deletes it.
    made.object.reset(createNonDBObjectFromKdsResbufChain(chain, made.paperSpace, layout, made.error, &database,
                                                          KoDb::kZsfCurrent, KoDb::kMReleaseCurrent));
    // The layout name is handed over to the caller, and free accepts the null it starts as.
    std::free(layout);
    return made;
}

} // namespace

// The common groups of an entity list may come after its subclass data, as a list that was given its space does.
TEST(ObjectFromList, TheCommonGroupsMayStandAnywhereAfterTheRecordName)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const double start[3] = {1, 2, 0};
    const double end[3] = {4, 6, 0};
    struct Row
    {
        const char* what;
        resbuf* chain;
        std::int16_t space;
    };
    // RTDXF0 stands for the 0 group because a plain 0 ends the argument list of koutBuildList. A
    // 67 group of 1 gives space 1, and a list without one gives 0.
    const Row rows[] = {
        {"space last",
         koutBuildList(RTDXF0, u"LINE", 100, u"KoDbEntity", 100, u"KoDbLine", 10, start, 11, end, 67, 1, 0), 1},
        {"space and colour last",
         koutBuildList(RTDXF0, u"LINE", 100, u"KoDbEntity", 100, u"KoDbLine", 10, start, 11, end, 62, 3, 67, 1, 0), 1},
        {"no space", koutBuildList(RTDXF0, u"LINE", 100, u"KoDbEntity", 100, u"KoDbLine", 10, start, 11, end, 0), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Taken before the call, so that groups removed from the chain or left in it would show in
        // the length.
        const std::int32_t before = ResbufLen(row.chain);
        Made made = makeFrom(row.chain, database);
        EXPECT_EQ(made.error, 0);
        auto* line = KoDbLine::cast(made.object.get());
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->startPoint(), KoGePoint3d(1, 2, 0));
        EXPECT_EQ(line->endPoint(), KoGePoint3d(4, 6, 0));
        EXPECT_EQ(made.paperSpace, row.space);
        EXPECT_EQ(ResbufLen(row.chain), before); // the chain is given back as it came
        (void)koutRelRb(row.chain);
    }
}

TEST(ObjectFromList, ListsThatMakeNoObject)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const double start[3] = {0, 0, 0};
    struct Row
    {
        const char* what;
        resbuf* chain;
        std::int32_t error;
    };
    // The low numbers stand for lists that fail before any record is read. The line has its
    // markers but no points, so its error is 1000 plus the status eMissingZtxField.
    const Row rows[] = {
        {"no chain", nullptr, 8},
        {"no record name", koutBuildList(10, start, 0), 30},
        {"an unknown record", koutBuildList(RTDXF0, u"NOSUCHTHING", 0), 36},
        {"a group", koutBuildList(RTDXF0, u"GROUP", 100, u"KoDbGroup", 300, u"", 0), 1003},
        {"a line cut short", koutBuildList(RTDXF0, u"LINE", 100, u"KoDbEntity", 100, u"KoDbLine", 0),
         1000 + static_cast<std::int32_t>(Tarn::eMissingZtxField)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Made made = makeFrom(row.chain, database);
        // A failure must give no half-read object along with its error number.
        EXPECT_EQ(made.object, nullptr);
        EXPECT_EQ(made.error, row.error);
        (void)koutRelRb(row.chain);
    }
}
