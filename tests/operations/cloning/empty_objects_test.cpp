/*
 * Checks how a database counts and erases lines of zero length. One helper builds the drawing,
 * opening a block by id, adding a line and closing both again. The test puts four lines into one
 * database, three of them with equal end points, then counts with different flags, erases, and
 * counts again. The later checks depend on the erase before them, so their order matters.
 */
#include "support/test_host.h"

#include "database/core/database_imp.h"

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/symbols/layers/layer_table.h>

#include <gtest/gtest.h>

namespace {

using kodb::test::TestHost;

// The line stays open after the append so that its layer can still be set; a null layer skips that
// step. The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
KoDbObjectId appendLine(KoDbObjectId block, const KoGePoint3d& start, const KoGePoint3d& end,
                        KoDbObjectId layer = KoDbObjectId::kNull)
{
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, block, KoDb::kForWrite), Tarn::eOk);
    auto* line = new KoDbLine(start, end);
    KoDbObjectId id;
    EXPECT_EQ(static_cast<KoDbBlockTableRecord*>(object)->appendKoDbEntity(id, line), Tarn::eOk);
    if (!layer.isNull()) {
        EXPECT_EQ(line->setLayer(layer), Tarn::eOk);
    }
    EXPECT_EQ(line->close(), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
    return id;
}

TEST(EmptyObjects, ZeroLengthCurvesOfTheLayoutsOnUnlockedLayers)
{
    // Declared before the database, so it is destroyed after it.
    TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId modelSpace = database.imp()->modelSpaceId();
    const KoGePoint3d here(1, 1, 0);
    // Equal end points give length 0. The id is kept to see whether this very line gets erased;
    // the next line, of length 1, must not be counted.
    const KoDbObjectId empty = appendLine(modelSpace, here, here);
    (void)appendLine(modelSpace, here, KoGePoint3d(2, 1, 0));

    // One on a locked layer and one inside a block definition are left alone.
    KoDbLayerTable* layers = nullptr;
    ASSERT_EQ(database.getSymbolTable(layers, KoDb::kForWrite), Tarn::eOk);
    auto* locked = new KoDbLayerTableRecord;
    ASSERT_EQ(locked->setName(u"Locked"), Tarn::eOk);
    KoDbObjectId lockedId;
    ASSERT_EQ(layers->add(lockedId, locked), Tarn::eOk);
    locked->setIsLocked(true);
    EXPECT_EQ(locked->close(), Tarn::eOk);
    EXPECT_EQ(layers->close(), Tarn::eOk);
    (void)appendLine(modelSpace, here, here, lockedId);
    KoDbBlockTable* blocks = nullptr;
    ASSERT_EQ(database.getSymbolTable(blocks, KoDb::kForWrite), Tarn::eOk);
    auto* definition = new KoDbBlockTableRecord;
    ASSERT_EQ(definition->setName(u"Part"), Tarn::eOk);
    KoDbObjectId definitionId;
    ASSERT_EQ(blocks->add(definitionId, definition), Tarn::eOk);
    // Closed here because appendLine opens the same record for write again through its id.
    EXPECT_EQ(definition->close(), Tarn::eOk);
    EXPECT_EQ(blocks->close(), Tarn::eOk);
    (void)appendLine(definitionId, here, here);

    EXPECT_EQ(database.countEmptyObjects(0), 0);
    EXPECT_EQ(database.countEmptyObjects(2), 0); // texts only
    // Of the three zero-length lines only the one in model space on an unlocked layer counts,
    // hence 1 and not 3.
    EXPECT_EQ(database.countEmptyObjects(1), 1);
    // Counting must leave the line in place.
    EXPECT_FALSE(empty.isErased());
    EXPECT_EQ(database.eraseEmptyObjects(1), 1);
    EXPECT_TRUE(empty.isErased());
    // 3 combines flags 1 and 2. The two remaining zero-length lines still do not count, so the
    // result is 0.
    EXPECT_EQ(database.countEmptyObjects(3), 0);
}

} // namespace
