#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/line.h>
#include <kodb/formats/ztx/ztx_file.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <vector>

namespace {

KoDbObjectId modelSpaceOf(KoDbDatabase& database)
{
    KoDbObjectPointer<KoDbBlockTable> blocks(database.blockTableId(), KoDb::kForRead);
    return blocks.status() == Tarn::eOk ? blocks->modelSpaceId() : KoDbObjectId::kNull;
}

// Colour index and whether the linetype is by layer, of every entity of model space.
std::vector<std::pair<int, bool>> propertiesOf(KoDbDatabase& database)
{
    std::vector<std::pair<int, bool>> found;
    KoDbObjectPointer<KoDbBlockTableRecord> space(modelSpaceOf(database), KoDb::kForRead);
    if (space.status() != Tarn::eOk)
        return found;
    KoDbBlockTableRecordIterator* raw = nullptr;
    EXPECT_EQ(space->newIterator(raw), Tarn::eOk);
    std::unique_ptr<KoDbBlockTableRecordIterator> walk(raw);
    for (; !walk->done(); walk->step()) {
        KoDbEntity* entity = nullptr;
        if (walk->getEntity(entity, KoDb::kForRead) != Tarn::eOk)
            continue;
        found.emplace_back(entity->colorIndex(), entity->linetypeId() == database.byLayerLinetype());
        EXPECT_EQ(entity->close(), Tarn::eOk);
    }
    return found;
}

} // namespace

// The file leaves out what is by layer; reading it back must not leave those values unset.
TEST(ZtxReadingDefaults, ValuesTheFileLeavesOutComeBackByLayer)
{
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    {
        KoDbObjectPointer<KoDbBlockTableRecord> space(modelSpaceOf(drawing), KoDb::kForWrite);
        ASSERT_EQ(space.status(), Tarn::eOk);
        auto* plain = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
        auto* own = new KoDbLine(KoGePoint3d(0, 1, 0), KoGePoint3d(1, 1, 0));
        ASSERT_EQ(own->setColorIndex(5), Tarn::eOk);
        ASSERT_EQ(own->setLinetype(drawing.continuousLinetype()), Tarn::eOk);
        for (KoDbLine* line : {plain, own}) {
            ASSERT_EQ(space->appendKoDbEntity(line), Tarn::eOk);
            ASSERT_EQ(line->close(), Tarn::eOk);
        }
    }
    const std::vector<std::pair<int, bool>> expected = {{256, true}, {5, false}};
    ASSERT_EQ(propertiesOf(drawing), expected);

    const std::filesystem::path file = std::filesystem::temp_directory_path() / "kodb-ztx-defaults.ztx";
    for (const int precision : {16, -1}) {
        SCOPED_TRACE(precision);
        ASSERT_EQ(drawing.ztxOut(kodb::test::widen(file.string()).c_str(), precision), Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.ztxIn(kodb::test::widen(file.string()).c_str()), Tarn::eOk);
        EXPECT_EQ(propertiesOf(back), expected);
    }
    std::filesystem::remove(file);
}
