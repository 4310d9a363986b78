// Saves whose progress meter throws: the save finishes, the exception goes on once the file is in place.

#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/entities/curves/line.h>
#include <kodb/operations/audit/audit_info.h>

#include "database/core/database_imp.h"
#include "formats/zsf/drawing_fixture.h"
#include "support/drawing_helpers.h"
#include "support/throwing_host.h"

#include <filesystem>
#include <memory>

using namespace zsftest;

namespace {

int linesIn(KoDbDatabase& database)
{
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, KoDbImpDatabase::of(&database)->modelSpaceId(), KoDb::kForRead), Tarn::eOk);
    KoDbBlockTableRecordIterator* iterator = nullptr;
    int count = 0;
    EXPECT_EQ(KoDbBlockTableRecord::cast(object)->newIterator(iterator), Tarn::eOk);
    for (; !iterator->done(); iterator->step())
        ++count;
    delete iterator;
    EXPECT_EQ(object->close(), Tarn::eOk);
    return count;
}

void addLine(KoDbDatabase& database, double x)
{
    (void)kodb::test::appendToBlock(KoDbImpDatabase::of(&database)->modelSpaceId(),
                                    new KoDbLine(KoGePoint3d(x, 0, 0), KoGePoint3d(x, 1, 0)));
}

} // namespace

// The meter's start, steps, limit and stop each throw at their first, a middle and their last call, in a save as and
// in a save over the drawing's own file.
TEST(ZsfThrowingMeter, TheSaveFinishesAndTheFileHoldsTheNewDrawing)
{
    Folder folder;
    kodb::test::ThrowingMeterHost host;
    const std::u16string name = folder.file("meter.zsf");
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "save" : "saveAs");
        std::unique_ptr<KoDbDatabase> drawing;
        int lines = 0;
        kodb::test::throwAtEachCall(
            host.calls,
            [&] {
                std::filesystem::remove(folder.path("meter.zsf"));
                std::filesystem::remove(folder.path("copy.zsf"));
                drawing = std::make_unique<KoDbDatabase>();
                addLine(*drawing, 0);
                ASSERT_EQ(drawing->saveAs(name.c_str()), Tarn::eOk);
                if (own) {
                    drawing = std::make_unique<KoDbDatabase>(false, true);
                    ASSERT_EQ(drawing->readZsfFile(name.c_str()), Tarn::eOk);
                }
                addLine(*drawing, 1);
                lines = linesIn(*drawing);
            },
            [&] { return own ? drawing->save() : drawing->saveAs(name.c_str()); },
            [&](const std::string&) {
                EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path("")), {}), 1)
                    << "no scratch is left beside the file";
                // The drawing may hold its file: the copy is read.
                std::filesystem::copy_file(folder.path("meter.zsf"), folder.path("copy.zsf"));
                KoDbDatabase back(false, true);
                ASSERT_EQ(back.readZsfFile(folder.file("copy.zsf").c_str()), Tarn::eOk);
                EXPECT_EQ(linesIn(back), lines);
                KoDbAuditInfo info;
                EXPECT_EQ(kodbAuditDatabase(drawing.get(), &info, false), Tarn::eOk);
                EXPECT_EQ(info.numErrors(), 0);
                EXPECT_EQ(own ? drawing->save() : drawing->saveAs(name.c_str()), Tarn::eOk) << "the next save";
            });
    }
}
