// Exchange writes whose progress meter throws: the write finishes, then the exception goes on.

#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/entities/curves/line.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/operations/audit/audit_info.h>

#include "database/core/database_imp.h"
#include "support/drawing_helpers.h"
#include "support/temp_folder.h"
#include "support/throwing_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <utility>

namespace {

int linesIn(KoDbDatabase& database)
{
    return kodb::test::entityCount(KoDbImpDatabase::of(&database)->modelSpaceId());
}

void expectWhole(KoDbDatabase& database)
{
    KoDbAuditInfo info;
    EXPECT_EQ(kodbAuditDatabase(&database, &info, false), Tarn::eOk);
    EXPECT_EQ(info.numErrors(), 0);
}

} // namespace

// Each call of the meter throws at its first, a middle and its last call: the write leaves the new file in place and
// no scratch, and works again next time.
TEST(ZtxThrowingMeter, TheWriteFinishes)
{
    kodb::test::TempFolder folder;
    kodb::test::ThrowingMeterHost host;
    const std::u16string name = folder.file("meter.ztx");
    KoDbDatabase drawing;
    for (int at = 0; at < 5; ++at)
        (void)kodb::test::appendToBlock(KoDbImpDatabase::of(&drawing)->modelSpaceId(),
                                        new KoDbLine(KoGePoint3d(at, 0, 0), KoGePoint3d(at, 1, 0)));
    const int lines = linesIn(drawing);
    // The writes into a named version behave as the write of the newest does.
    const std::pair<const char*, std::function<Tarn::ErrorStatus()>> writes[] = {
        {"newest", [&] { return drawing.ztxOut(name.c_str()); }},
        {"2004", [&] { return kodbZtxOutAs2004(&drawing, name.c_str(), 16); }},
        {"2000", [&] { return kodbZtxOutAs2000(&drawing, name.c_str(), 16); }},
        {"version",
         [&] {
             return kodbZtxOutAsVersion(&drawing, name.c_str(), 16, KoDb::kZsfCurrent, KoDb::kMReleaseCurrent, false);
         }},
    };
    for (const auto& [version, write] : writes) {
        SCOPED_TRACE(version);
        kodb::test::throwAtEachCall(
            host.calls, [&] { std::filesystem::remove(folder.path("meter.ztx")); }, write,
            [&](const std::string&) {
                EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path("")), {}), 1)
                    << "no scratch is left beside the file";
                KoDbDatabase back(false, true);
                ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk);
                EXPECT_EQ(linesIn(back), lines);
                expectWhole(drawing);
                EXPECT_EQ(write(), Tarn::eOk) << "the next write";
            });
    }
}
