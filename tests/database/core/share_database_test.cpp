/*
 * The ShareDB functions answer for the host's working database, and DbUtil::validateId checks an
 * object id against a class and a set of flags. The first group is tried without a working
 * database, where it must fail softly, and then with one whose UCS is turned and moved. The second
 * group uses one erased dictionary, closed at first and then open for write.
 */
#include "support/test_host.h"

#include <kodb/database/core/database.h>
#include <kodb/database/core/share_database.h>
#include <kodb/database/objects/open.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/dictionary_with_default.h>
#include <kodb/platform/system/machine.h>
#include <kodb/symbols/tables/symbol_table.h>

#include <gtest/gtest.h>

namespace {

using kodb::test::TestHost;

// The computer's name is asked once and kept, at most 15 characters of it.
TEST(ShareDatabase, TheComputerNameIsKept)
{
    const std::u16string& name = ShareDB::getCachedComputerName();
    EXPECT_EQ(name, kodb::platform::computerName().substr(0, 15));
    // Equal addresses show that both calls return a reference to the same kept string, not a fresh
    // one.
    EXPECT_EQ(&ShareDB::getCachedComputerName(), &name);
}

TEST(ShareDatabase, WorksOnTheWorkingDatabaseAndItsUcs)
{
    TestHost host;
    KoDbDatabase* none = nullptr;
    EXPECT_EQ(ShareDB::getCurrentDatabase(none), Tarn::eNoDatabase);
    // Without a working database these calls report 0 rather than an error status.
    KoGeMatrix3d matrix;
    EXPECT_EQ(ShareDB::getUcs2Wcs(matrix), 0);
    EXPECT_EQ(ShareDB::inCurrentUcsXY(KoGeVector3d(0, 0, 1)), 0);
    KoGePoint3d point(1, 2, 3);
    ShareDB::xformWcs2Ucs(point);
    EXPECT_EQ(point, KoGePoint3d(1, 2, 3)); // no working database, no change
    KoDbSymbolTable* table = nullptr;
    EXPECT_EQ(ShareDB::getBlockTableFromCurrentDatabase(table, KoDb::kForRead), Tarn::eNoDatabase);

    KoDbDatabase database(true, true);
    host.setWorkingDatabase(&database);
    KoDbDatabase* current = nullptr;
    ASSERT_EQ(ShareDB::getCurrentDatabase(current), Tarn::eOk);
    EXPECT_EQ(current, &database);
    ASSERT_EQ(ShareDB::getBlockTableFromCurrentDatabase(table, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(table->close(), Tarn::eOk);

    // A UCS turned about Z by a right angle and moved.
    ASSERT_EQ(database.setUcsorg(KoGePoint3d(10, 0, 0)), Tarn::eOk);
    ASSERT_EQ(database.setUcsxdir(KoGeVector3d(0, 1, 0)), Tarn::eOk);
    ASSERT_EQ(database.setUcsydir(KoGeVector3d(-1, 0, 0)), Tarn::eOk);
    // The vector is tested as a normal of the UCS plane: its length does not matter, since (0,0,2)
    // passes, but its sense does, since (0,0,-1) fails.
    EXPECT_EQ(ShareDB::inCurrentUcsXY(KoGeVector3d(0, 0, 2)), 1);
    EXPECT_EQ(ShareDB::inCurrentUcsXY(KoGeVector3d(0, 0, -1)), 0);
    // Less the origin (10,0,0) the point is (0,5,0). Along the x axis (0,1,0) that measures 5 and
    // along the y axis (-1,0,0) it measures 0, so the result is (5,0,0).
    point = KoGePoint3d(10, 5, 0);
    ShareDB::xformWcs2Ucs(point);
    EXPECT_TRUE(point.isEqualTo(KoGePoint3d(5, 0, 0)));
    ASSERT_EQ(ShareDB::getUcs2Wcs(matrix), 1);
    EXPECT_TRUE((KoGePoint3d(5, 0, 0).transformBy(matrix)).isEqualTo(KoGePoint3d(10, 5, 0)));
    KoGeVector3d up(0, 0, 1);
    // For the normal (0,0,1) the entity system is the world system, and a turn about Z leaves Z
    // alone. The moved origin has no effect on a vector.
    ShareDB::xformEcs2Ucs(up, KoGeVector3d(0, 0, 1));
    EXPECT_TRUE(up.isEqualTo(KoGeVector3d(0, 0, 1)));
    // The database is destroyed before the host, as it was declared later, so the host must let go
    // of it here.
    host.setWorkingDatabase(nullptr);
}

TEST(ShareDatabase, ValidateIdChecksClassStateAndFlags)
{
    TestHost host;
    KoDbDatabase database(false, true);
    EXPECT_EQ(DbUtil::validateId(KoDbObjectId::kNull, KoDbDictionary::desc(), 0), Tarn::eOk);
    EXPECT_EQ(DbUtil::validateId(KoDbObjectId::kNull, KoDbDictionary::desc(), DbUtil::kRejectNull),
              Tarn::eNullObjectId);

    // A derived class is used on purpose: it passes as a KoDbDictionary until kExactClass is
    // given.
    auto* styles = new KoDbDictionaryWithDefault;
    KoDbObjectId id;
    ASSERT_EQ(database.addKoDbObject(id, styles), Tarn::eOk);
    // Erasing does not void the id. Class checks on it still work below, and only kRejectErased
    // turns it away.
    ASSERT_EQ(styles->erase(), Tarn::eOk);
    EXPECT_EQ(styles->close(), Tarn::eOk);
    EXPECT_EQ(DbUtil::validateId(id, KoDbDictionary::desc(), DbUtil::kRequireStub), Tarn::eOk);
    EXPECT_EQ(DbUtil::validateId(id, KoDbDictionary::desc(), DbUtil::kRejectErased), Tarn::eWasErased);
    EXPECT_EQ(DbUtil::validateId(id, KoDbDictionary::desc(), DbUtil::kExactClass), Tarn::eNotThatKindOfClass);
    EXPECT_EQ(DbUtil::validateId(id, KoDbDictionaryWithDefault::desc(), DbUtil::kExactClass), Tarn::eOk);
    EXPECT_EQ(DbUtil::validateId(id, KoDbSymbolTable::desc(), 0), Tarn::eNotThatKindOfClass);

    // The check looks at the object in memory: one that its caller holds open for write passes as well.
    KoDbObject* open = nullptr;
    // The last argument lets an erased object be opened.
    ASSERT_EQ(kodbOpenKoDbObject(open, id, KoDb::kForWrite, true), Tarn::eOk);
    EXPECT_EQ(DbUtil::validateId(id, KoDbDictionary::desc(), DbUtil::kRejectErased), Tarn::eWasErased);
    EXPECT_EQ(DbUtil::validateId(id, KoDbDictionaryWithDefault::desc(), DbUtil::kExactClass), Tarn::eOk);
    EXPECT_EQ(DbUtil::validateId(id, KoDbSymbolTable::desc(), 0), Tarn::eNotThatKindOfClass);
    EXPECT_EQ(open->close(), Tarn::eOk);
}

} // namespace
