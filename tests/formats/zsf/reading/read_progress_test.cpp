#include <kodb/database/core/database.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/runtime/host/host_services.h>

#include "database/core/database_imp.h"
#include "formats/zsf/drawing_fixture.h"

#include <memory>

using namespace zsftest;

// A read makes no meter of its own: it gives the host's working meter, when there is one, the number of objects
// of the drawing as its limit and the file's name in its text, and leaves stepping and stopping to the host.
TEST(ZsfReadProgress, TheWorkingMeterLearnsTheObjectsAndTheFile)
{
    Folder folder;
    kodb::test::TestHost host;
    const std::u16string name = folder.file("read-progress.zsf");
    {
        KoDbDatabase drawing;
        ASSERT_EQ(drawing.saveAs(name.c_str()), Tarn::eOk);
    }
    const std::size_t before = host.progress().size();
    {
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
        EXPECT_EQ(host.progress().size(), before);
    }

    std::unique_ptr<KoDbHostApplicationProgressMeter> meter(host.newProgressMeter());
    host.setWorkingProgressMeter(meter.get());
    KoDbDatabase back(false, true);
    const Tarn::ErrorStatus status = back.readZsfFile(name.c_str());
    host.setWorkingProgressMeter(nullptr);
    ASSERT_EQ(status, Tarn::eOk);
    ASSERT_EQ(host.progress().size(), before + 1);
    const kodb::test::ProgressRecord& record = host.progress().back();
    EXPECT_TRUE(record.started);
    EXPECT_FALSE(record.stopped);
    EXPECT_EQ(static_cast<std::uint32_t>(record.limit), KoDbImpDatabase::of(&back)->handleTable().stubCount());
    EXPECT_GT(record.limit, 0);
    EXPECT_NE(record.title.find(name), std::u16string::npos);
}

// A drawing read from a file answers with that file's name, also as the name it was first read from.
TEST(ZsfRead, TheDrawingKnowsTheFileItWasReadFrom)
{
    Folder folder;
    kodb::test::TestHost host;
    const std::u16string name = folder.file("named.zsf");
    {
        KoDbDatabase drawing;
        ASSERT_EQ(drawing.saveAs(name.c_str()), Tarn::eOk);
    }
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
    const char16_t* read = nullptr;
    ASSERT_EQ(back.getFilename(read), Tarn::eOk);
    EXPECT_EQ(std::u16string(read), name);
    ASSERT_NE(back.originalFileName(), nullptr);
    EXPECT_EQ(std::u16string(back.originalFileName()), name);
}
