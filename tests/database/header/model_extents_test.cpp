/*
 * Checks that updateExt() works out a database's extents from the lines in model space: an
 * inverted box while there are none, the box around all of them afterwards, and a smaller one once
 * a line is erased. The helper reaches model space through the block table and returns the new
 * line's id, by which the test later opens and erases that line. Each change is followed by
 * updateExt() before the extents are read.
 */
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/geometry/linear/point3d.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

namespace {

KoDbObjectId addLine(KoDbDatabase& database, const KoGePoint3d& start, const KoGePoint3d& end)
{
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, database.blockTableId(), KoDb::kForRead), Tarn::eOk);
    const KoDbObjectId modelSpace = KoDbBlockTable::cast(object)->modelSpaceId();
    (void)object->close();
    // object is reused for the record, so the model space id is taken out before the block table
    // is closed.
    EXPECT_EQ(kodbOpenKoDbObject(object, modelSpace, KoDb::kForWrite), Tarn::eOk);
    auto* line = new KoDbLine(start, end);
    KoDbObjectId id;
    EXPECT_EQ(KoDbBlockTableRecord::cast(object)->appendKoDbEntity(id, line), Tarn::eOk);
    (void)line->close();
    (void)object->close();
    return id;
}

} // namespace

TEST(ModelExtents, AreTheBoxOfWhatModelSpaceHolds)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    ASSERT_EQ(database.updateExt(), Tarn::eOk);
    EXPECT_EQ(database.extmin(), KoGePoint3d(1e20, 1e20, 1e20)) << "an empty model space gives the inverted box";
    EXPECT_EQ(database.extmax(), KoGePoint3d(-1e20, -1e20, -1e20));

    addLine(database, KoGePoint3d(1, 5, 0), KoGePoint3d(4, 2, 3));
    const KoDbObjectId far = addLine(database, KoGePoint3d(-7, 0, 0), KoGePoint3d(-6, 1, -2));
    ASSERT_EQ(database.updateExt(true), Tarn::eOk);
    // The lowest z, -2, is an end point's and the lowest x, -7, a start point's, so both ends of a
    // line must count.
    EXPECT_EQ(database.extmin(), KoGePoint3d(-7, 0, -2));
    EXPECT_EQ(database.extmax(), KoGePoint3d(4, 5, 3));

    KoDbObject* line = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(line, far, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(line->erase(), Tarn::eOk);
    (void)line->close();
    ASSERT_EQ(database.updateExt(), Tarn::eOk);
    EXPECT_EQ(database.extmin(), KoGePoint3d(1, 2, 0)) << "erased entities count for nothing";
    EXPECT_EQ(database.extmax(), KoGePoint3d(4, 5, 3));
}
