// The direct path of a save, for a drawing that still loads its objects from the file it was read from.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/entities/curves/line.h>
#include <kodb/formats/zsf/save.h>

#include "support/drawing_helpers.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The x of the end of each line of model space.
std::vector<double> lineEnds(KoDbDatabase& database)
{
    std::vector<double> ends;
    KoDbObject* space = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(space, database.currentSpaceId(), KoDb::kForRead), Tarn::eOk);
    KoDbBlockTableRecordIterator* raw = nullptr;
    EXPECT_EQ(KoDbBlockTableRecord::cast(space)->newIterator(raw), Tarn::eOk);
    std::unique_ptr<KoDbBlockTableRecordIterator> walk(raw);
    for (; !walk->done(); walk->step()) {
        KoDbEntity* entity = nullptr;
        EXPECT_EQ(walk->getEntity(entity, KoDb::kForRead), Tarn::eOk);
        if (auto* line = KoDbLine::cast(entity))
            ends.push_back(line->endPoint().x);
        EXPECT_EQ(entity->close(), Tarn::eOk);
    }
    EXPECT_EQ(space->close(), Tarn::eOk);
    return ends;
}

// The objects that the save writes and lets go back to the input file are written whole, in every version.
TEST(ZsfDirectSave, ADrawingThatStillLoadsFromItsFileSavesIntoAnother)
{
    kodb::test::TestHost host;
    const kodb::test::TempFolder folder;
    const std::u16string source = folder.file("source.zsf");
    {
        KoDbDatabase drawing;
        for (const double end : {1.0, 2.0, 3.0})
            (void)kodb::test::appendToBlock(drawing.currentSpaceId(),
                                            new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(end, end, 0)));
        ASSERT_EQ(drawing.saveAs(source.c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
    }
    using Save = Tarn::ErrorStatus (*)(KoDbDatabase*, const char16_t*);
    const Save saves[] = {kodbSaveAsCurrent, kodbSaveAsR14, kodbSaveAs2000, kodbSaveAs2004};
    for (std::size_t index = 0; index < std::size(saves); ++index) {
        SCOPED_TRACE(index);
        KoDbDatabase drawing(false, true);
        ASSERT_EQ(drawing.readZsfFile(source.c_str()), Tarn::eOk);
        const std::u16string target = folder.file("copy" + std::to_string(index) + ".zsf");
        ASSERT_EQ(saves[index](&drawing, target.c_str()), Tarn::eOk);
        EXPECT_EQ(lineEnds(drawing), (std::vector<double>{1, 2, 3}));
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.readZsfFile(target.c_str()), Tarn::eOk);
        EXPECT_EQ(lineEnds(back), (std::vector<double>{1, 2, 3}));
    }
}

} // namespace
