#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/entities/curves/line.h>

#include "database/core/database_imp.h"
#include "formats/zsf/drawing_fixture.h"

#include <vector>

using namespace zsftest;

// A save reads every object, in place or through an open, and leaves each as it found it: those the caller holds
// open stay open, the others closed, and every one can be opened for write after it.
TEST(ZsfSaveOpens, EveryObjectIsLeftAsTheSaveFoundIt)
{
    Folder folder;
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    KoDbObject* space = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(space, KoDbImpDatabase::of(&drawing)->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
    std::vector<KoDbObjectId> lines;
    for (int i = 0; i < 3; ++i) {
        auto* line = new KoDbLine(KoGePoint3d(i, 0, 0), KoGePoint3d(i, 1, 0));
        KoDbObjectId id;
        ASSERT_EQ(KoDbBlockTableRecord::cast(space)->appendKoDbEntity(id, line), Tarn::eOk);
        ASSERT_EQ(line->close(), Tarn::eOk);
        lines.push_back(id);
    }
    ASSERT_EQ(space->close(), Tarn::eOk);

    KoDbObject* held = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(held, lines[1], KoDb::kForRead), Tarn::eOk);
    for (const int number : {21, 27}) {
        SCOPED_TRACE(number);
        const std::u16string name = folder.file("opens" + std::to_string(number) + ".zsf");
        ASSERT_EQ(drawing.saveAs(name.c_str(), true, version(number)), Tarn::eOk);
        EXPECT_TRUE(held->isReadEnabled());
        for (const KoDbObjectId id : {lines[0], lines[2]}) {
            KoDbObject* line = nullptr;
            ASSERT_EQ(kodbOpenKoDbObject(line, id, KoDb::kForWrite), Tarn::eOk);
            EXPECT_EQ(line->close(), Tarn::eOk);
        }
        KoDbObject* second = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(second, lines[1], KoDb::kForWrite), Tarn::eWasOpenForRead);

        KoDbDatabase back(false, true);
        ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, KoDbImpDatabase::of(&back)->modelSpaceId(), KoDb::kForRead), Tarn::eOk);
        KoDbBlockTableRecordIterator* iterator = nullptr;
        ASSERT_EQ(KoDbBlockTableRecord::cast(object)->newIterator(iterator), Tarn::eOk);
        int count = 0;
        for (; !iterator->done(); iterator->step(), ++count) {
            KoDbEntity* entity = nullptr;
            ASSERT_EQ(iterator->getEntity(entity, KoDb::kForRead), Tarn::eOk);
            EXPECT_EQ(KoDbLine::cast(entity)->startPoint(), KoGePoint3d(count, 0, 0));
            EXPECT_EQ(entity->close(), Tarn::eOk);
        }
        delete iterator;
        EXPECT_EQ(object->close(), Tarn::eOk);
        EXPECT_EQ(count, 3);
    }
    EXPECT_EQ(held->close(), Tarn::eOk);
    KoDbObject* line = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(line, lines[1], KoDb::kForWrite), Tarn::eOk);
    EXPECT_EQ(line->close(), Tarn::eOk);
}
