#include <kodb/database/core/database.h>
#include <kodb/database/core/summary_info.h>

#include "formats/zsf/sections/file_state.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

// A format without a section for the drawing properties carries them in a record, whose place in the file the
// writer learns as it writes it; a format with the section has no such record.
TEST(SummaryRecord, TheWriterLearnsWhereTheRecordOfTheDrawingPropertiesLies)
{
    kodb::test::TestHost host;
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("kodb-properties-" + std::to_string(::getpid()) + ".zsf");
    const std::string name = file.string();
    const std::u16string path(name.begin(), name.end());
    KoDbDatabase database{true, false};
    KoDbDatabaseSummaryInfo* made = nullptr;
    ASSERT_EQ(kodbGetSummaryInfo(&database, made), Tarn::eOk);
    std::unique_ptr<KoDbDatabaseSummaryInfo> info(made);
    ASSERT_EQ(info->setTitle(u"Bridge"), Tarn::eOk);
    ASSERT_EQ(kodbPutSummaryInfo(info.get(), &database), Tarn::eOk);
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfR14, KoDb::kZsf2004, KoDb::kZsf2010}) {
        ASSERT_EQ(database.saveAs(path.c_str(), true, version), Tarn::eOk);
        const kodb::zsf::DrawingFileState* state = kodb::zsf::existingFileStateOf(database);
        ASSERT_NE(state, nullptr);
        const auto size = static_cast<std::int64_t>(std::filesystem::file_size(file));
        if (version < 24) {
            // Past the file's header, inside the file.
            EXPECT_GT(state->drawingPropertiesPosition, 0x20) << version;
            EXPECT_LT(state->drawingPropertiesPosition, size) << version;
        } else {
            EXPECT_EQ(state->drawingPropertiesPosition, -1) << version;
        }
        EXPECT_EQ(state->drawingPropertiesOffset, -1) << version;
    }
    std::filesystem::remove(file);
}
