// Objects of an exchange file of an older version take back, once the whole file is in, what they kept in
// records that the file holds after them.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/formats/ztx/ztx_file.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

KoDbObjectId addViewport(KoDbDatabase& database)
{
    KoDbObjectId paper;
    {
        KoDbObjectPointer<KoDbBlockTable> table(database.blockTableId(), KoDb::kForRead);
        paper = table->paperSpaceId();
    }
    KoDbObjectPointer<KoDbBlockTableRecord> block(paper, KoDb::kForWrite);
    auto* viewport = new KoDbViewport;
    KoDbObjectId id;
    EXPECT_EQ(block->appendKoDbEntity(id, viewport), Tarn::eOk);
    EXPECT_EQ(viewport->setGridMajor(10), Tarn::eOk);
    EXPECT_EQ(viewport->setBrightness(3.0), Tarn::eOk);
    EXPECT_EQ(viewport->setContrast(-4.0), Tarn::eOk);
    EXPECT_EQ(viewport->setDefaultLightingOn(false), Tarn::eOk);
    EXPECT_EQ(viewport->setLocked(), Tarn::eOk);
    EXPECT_EQ(viewport->close(), Tarn::eOk);
    return id;
}

} // namespace

// A viewport of an exchange file of the 2007 series keeps its newer values in round-trip sections: they come
// back, and what the record itself carries stays as the record gave it.
TEST(ZtxOlderObjects, AViewportTakesBackWhatItsRoundTripSectionsKept)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId id = addViewport(database);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kodb-ztx-older-objects";
    std::filesystem::create_directories(folder);
    const std::u16string name = (folder / "viewport.ztx").u16string();
    ASSERT_EQ(kodbZtxOutAsVersion(&database, name.c_str(), 16, KoDb::kZsf2007, KoDb::MaintenanceReleaseVersion(0)),
              Tarn::eOk);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk) << kodb::test::narrow(kodbLastZtxReadMessage());
    KoDbObjectId backId;
    ASSERT_EQ(back.getKoDbObjectId(backId, false, id.handle()), Tarn::eOk);
    KoDbObjectPointer<KoDbViewport> read(backId, KoDb::kForRead);
    ASSERT_EQ(read.status(), Tarn::eOk);
    EXPECT_EQ(read->gridMajor(), 10);
    EXPECT_EQ(read->brightness(), 3.0);
    EXPECT_EQ(read->contrast(), -4.0);
    EXPECT_FALSE(read->isDefaultLightingOn());
    EXPECT_TRUE(read->isLocked());
    std::filesystem::remove_all(folder);
}
