#include <kodb/database/core/database.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/formats/zsf/file_handle.h>

#include "database/core/database_imp.h"
#include "formats/zsf/drawing_fixture.h"

using namespace zsftest;

// A save shows one meter: as many steps as the handle table has entries at most, one for each object written, and
// the file's name in its text; it is stopped also when the save fails.
TEST(ZsfSaveProgress, OneMeterCountsTheObjectsWrittenAndStops)
{
    Folder folder;
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    const std::u16string name = folder.file("progress.zsf");
    ASSERT_EQ(drawing.saveAs(name.c_str()), Tarn::eOk);
    ASSERT_EQ(host.progress().size(), 1u);
    const kodb::test::ProgressRecord& meter = host.progress().front();
    EXPECT_TRUE(meter.started);
    EXPECT_TRUE(meter.stopped);
    // The limit counts the save's own objects too (the drawing variables), whose handles it gives back.
    const std::uint32_t after = KoDbImpDatabase::of(&drawing)->handleTable().stubCount();
    EXPECT_GE(static_cast<std::uint32_t>(meter.limit), after);
    EXPECT_LT(static_cast<std::uint32_t>(meter.limit), after + 16);
    EXPECT_GT(meter.steps, 0);
    EXPECT_LE(meter.steps, meter.limit);
    EXPECT_NE(meter.title.find(name), std::u16string::npos);

    // A save that cannot finish still stops its meter.
    const std::u16string nowhere = folder.file("missing/progress.zsf");
    EXPECT_NE(drawing.saveAs(nowhere.c_str()), Tarn::eOk);
    for (const kodb::test::ProgressRecord& record : host.progress())
        EXPECT_EQ(record.started, record.stopped);
}
