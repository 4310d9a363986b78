/*
 * Asks whatIsInThisResbufChain which class a group chain describes, by running a table of chains
 * through it. The answer is 1 for an entity, 0 for another object and -1 for a chain it cannot
 * judge, where an error number tells the reason.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/resbuf/entity_list.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/runtime/classes/rx_class.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

#include <string>

TEST(EntityLists, TellWhetherTheyDescribeAnEntity)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const double point[3] = {0, 0, 0};
    const std::int64_t name[2] = {0, 0};
    struct Row
    {
        const char* what;
        resbuf* chain;
        std::int32_t answer;
        std::int16_t error;
        const char16_t* className;
    };
    // RTDXF0 stands for group 0, as a plain 0 ends the argument list. LINE may come third, behind
    // groups 8 and 10, but DICTIONARY is accepted as first or second group and malformed as third.
    // The kind 7 | 32 is 39, which leads to no dimension class.
    const Row rows[] = {
        {"a line", koutBuildList(RTDXF0, u"LINE", 10, point, 0), 1, 0, u"KoDbLine"},
        {"a line named late", koutBuildList(8, u"0", 10, point, RTDXF0, u"LINE", 0), 1, 0, u"KoDbLine"},
        {"the last record name counts", koutBuildList(RTDXF0, u"DICTIONARY", RTDXF0, u"CIRCLE", 0), 1, 0,
         u"KoDbCircle"},
        {"a dictionary", koutBuildList(RTDXF0, u"DICTIONARY", 0), 0, 0, u"KoDbDictionary"},
        {"a dictionary after its name", koutBuildList(-1, name, RTDXF0, u"DICTIONARY", 0), 0, 0, u"KoDbDictionary"},
        {"a dictionary named third", koutBuildList(5, u"1F", 330, name, RTDXF0, u"DICTIONARY", 0), -1,
         kEntityListMalformed, nullptr},
        {"no record name", koutBuildList(10, point, 0), -1, kEntityListMalformed, nullptr},
        {"an unknown record", koutBuildList(RTDXF0, u"NOTACLASS", 0), -1, kEntityListUnknownClass, nullptr},
        {"a record name that differs in case", koutBuildList(RTDXF0, u"Line", 0), -1, kEntityListUnknownClass, nullptr},
        {"a dimension without its kind", koutBuildList(RTDXF0, u"DIMENSION", 0), -1, kEntityListMalformed, nullptr},
        {"a dimension of kind -1", koutBuildList(RTDXF0, u"DIMENSION", 70, -1, 0), -1, kEntityListMalformed, nullptr},
        {"a dimension of no kind", koutBuildList(RTDXF0, u"DIMENSION", 70, 7 | 32, 0), -1, kEntityListUnknownClass,
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        KoRxClass* found = nullptr;
        std::int16_t error = 0;
        EXPECT_EQ(whatIsInThisResbufChain(row.chain, found, error, &database), row.answer);
        // The error number is compared for negative answers; the other rows ask nothing of it.
        if (row.answer < 0) {
            EXPECT_EQ(error, row.error);
        }
        if (row.className) {
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(std::u16string(found->name()), row.className);
        }
        (void)koutRelRb(row.chain);
    }
    KoRxClass* found = nullptr;
    std::int16_t error = 0;
    // A null chain is malformed even when the database is null as well.
    EXPECT_EQ(whatIsInThisResbufChain(nullptr, found, error, nullptr), -1);
    EXPECT_EQ(error, kEntityListMalformed);
}
