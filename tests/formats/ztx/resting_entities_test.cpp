#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/symbols/tables/legacy_record.h>
#include <kodb/symbols/tables/reg_app_table.h>

#include "database/objects/object_imp.h"
#include "support/drawing_helpers.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

KoDbObjectId modelSpaceOf(KoDbDatabase& database)
{
    KoDbObjectPointer<KoDbBlockTable> blocks(database.blockTableId(), KoDb::kForRead);
    return blocks.status() == Tarn::eOk ? blocks->modelSpaceId() : KoDbObjectId::kNull;
}

// The entities of model space in their order, found without opening any of them.
std::vector<KoDbObjectId> entitiesOf(KoDbDatabase& database)
{
    std::vector<KoDbObjectId> ids;
    KoDbObjectPointer<KoDbBlockTableRecord> space(modelSpaceOf(database), KoDb::kForRead);
    if (space.status() != Tarn::eOk)
        return ids;
    KoDbBlockTableRecordIterator* raw = nullptr;
    EXPECT_EQ(space->newIterator(raw), Tarn::eOk);
    std::unique_ptr<KoDbBlockTableRecordIterator> walk(raw);
    for (; !walk->done(); walk->step()) {
        KoDbObjectId id;
        EXPECT_EQ(walk->getEntityId(id), Tarn::eOk);
        ids.push_back(id);
    }
    return ids;
}

} // namespace

// Every entity read from an exchange file is left as its first close leaves it: nothing open, no working room kept
// from the read, and its stub marked when it carries extended data; those of the simple classes, which are not
// opened after their read, as those of others. (Texts would have every entity opened once more at the end.)
TEST(ZtxReadObjects, EntitiesAreLeftAsTheirFirstCloseLeavesThem)
{
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    KoDbDatabase drawing;
    const KoDbObjectId model = modelSpaceOf(drawing);
    kodb::test::appendToBlock(model, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
    const KoDbObjectId marked =
        kodb::test::appendToBlock(model, new KoDbLine(KoGePoint3d(0, 1, 0), KoGePoint3d(1, 1, 0)));
    kodb::test::appendToBlock(model, new KoDbCircle(KoGePoint3d(2, 2, 0), KoGeVector3d(0, 0, 1), 1.5));
    {
        auto* polyline = new KoDbPolyline;
        ASSERT_EQ(polyline->addVertexAt(0, KoGePoint2d(0, 0)), Tarn::eOk);
        ASSERT_EQ(polyline->addVertexAt(1, KoGePoint2d(4, 0), 1.0), Tarn::eOk);
        kodb::test::appendToBlock(model, polyline);
    }
    kodb::test::appendToBlock(model, new KoDbArc(KoGePoint3d(0, 0, 0), 2.0, 0.5, 1.5));
    {
        KoDbRegAppTableRecord* application = nullptr;
        ASSERT_EQ(regAppNameAddSymbol(application, u"WALLS_APP", &drawing), Tarn::eOk);
        (void)application->close();
        KoDbObjectPointer<KoDbLine> line(marked, KoDb::kForWrite);
        resbuf* data = koutBuildList(1001, u"WALLS_APP", 1000, u"load bearing", 0);
        EXPECT_EQ(line->setXData(data), Tarn::eOk);
        (void)koutRelRb(data);
    }
    // The second line, the one with extended data.
    const std::vector<bool> carriesData = {false, true, false, false, false};

    for (const int precision : {16, -1}) {
        SCOPED_TRACE(precision);
        ASSERT_EQ(drawing.ztxOut(folder.file("resting.ztx").c_str(), precision), Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.ztxIn(folder.file("resting.ztx").c_str()), Tarn::eOk);
        const std::vector<KoDbObjectId> ids = entitiesOf(back);
        ASSERT_EQ(ids.size(), carriesData.size());
        for (std::size_t at = 0; at < ids.size(); ++at) {
            SCOPED_TRACE(at);
            KoDbStub* stub = ids[at].stub()->forwarded();
            KoDbObject* object = stub->residentObject();
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(object->imp()->openState(), 0);
            EXPECT_EQ(stub->hasFlag(KoDbStub::kHasExtendedData), carriesData[at]);
            // Without extended data nothing keeps an entity from being read where it rests.
            EXPECT_EQ(object->imp()->readableInPlace(), !carriesData[at]);
        }
    }
}
