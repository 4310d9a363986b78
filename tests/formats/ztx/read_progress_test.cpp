#include <kodb/database/core/database.h>
#include <kodb/entities/curves/line.h>
#include <kodb/objects/dictionaries/dictionary.h>

#include "database/core/database_imp.h"
#include "formats/ztx/ztx_reader.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

struct SavedFile
{
    SavedFile()
    {
        KoDbDatabase drawing;
        EXPECT_EQ(drawing.ztxOut(name.c_str(), 16), Tarn::eOk);
    }
    kodb::test::TempFolder folder;
    std::u16string name = folder.file("drawing.ztx");
};

} // namespace

// Only a read that asks for it gets a meter: its limit follows the file's size, it steps once a record without
// passing the limit, names the file, and is stopped when the read ends, also when the read fails.
TEST(ZtxReadProgress, AMeterOnlyWhenAskedStepsByRecordAndStops)
{
    kodb::test::TestHost host;
    SavedFile saved;
    // The write had a meter of its own.
    const std::size_t written = host.progress().size();
    {
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.ztxIn(saved.name.c_str()), Tarn::eOk);
        EXPECT_EQ(host.progress().size(), written);
    }
    KoDbDatabase back(false, true);
    std::u16string message;
    ASSERT_EQ(kodb::ztx::readZtxFile(back, saved.name, message, nullptr, false, nullptr, true), Tarn::eOk);
    ASSERT_EQ(host.progress().size(), written + 1);
    const kodb::test::ProgressRecord& meter = host.progress().back();
    EXPECT_TRUE(meter.started);
    EXPECT_TRUE(meter.stopped);
    EXPECT_EQ(static_cast<std::uintmax_t>(meter.limit),
              std::filesystem::file_size(saved.folder.path("drawing.ztx")) / 180);
    EXPECT_GT(meter.steps, 2);
    EXPECT_LE(meter.steps, meter.limit);
    EXPECT_NE(meter.title.find(saved.name), std::u16string::npos);

    // A file cut short fails, and its meter stops all the same.
    std::filesystem::resize_file(saved.folder.path("drawing.ztx"),
                                 std::filesystem::file_size(saved.folder.path("drawing.ztx")) / 2);
    KoDbDatabase cut(false, true);
    EXPECT_NE(kodb::ztx::readZtxFile(cut, saved.name, message, nullptr, false, nullptr, true), Tarn::eOk);
    ASSERT_EQ(host.progress().size(), written + 2);
    EXPECT_TRUE(host.progress().back().started);
    EXPECT_TRUE(host.progress().back().stopped);
}
