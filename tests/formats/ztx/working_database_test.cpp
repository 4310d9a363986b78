#include <kodb/database/core/database.h>
#include <kodb/platform/files/file_faults.h>

#include "support/document_globals.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using kodb::test::DocumentHost;

// What the host held each time the writer stepped its meter: which drawing was working, and the model-space base
// of the document globals.
struct Seen
{
    KoDbDatabase* working = nullptr;
    KoGePoint3d insbase;
};

// A host whose meter notes, at every step of a write, what the host holds at that moment.
class WatchingHost : public DocumentHost
{
public:
    std::vector<Seen> seen;

    KoDbHostApplicationProgressMeter* newProgressMeter() override { return new Meter(*this); }

private:
    class Meter : public KoDbHostApplicationProgressMeter
    {
    public:
        explicit Meter(WatchingHost& host) : mHost(host) {}
        void start(const char16_t*) override {}
        void stop() override {}
        void setLimit(std::int32_t) override {}
        void meterProgress() override
        {
            mHost.seen.push_back(
                {mHost.workingDatabase(), mHost.document.globals.of(KoDb::DocumentSpace::kModel).insbase});
        }

    private:
        WatchingHost& mHost;
    };
};

const KoGePoint3d kWorkingBase(1, 2, 3);
const KoGePoint3d kOtherBase(7, 8, 9);

} // namespace

// A drawing that is not the working one is the working one while it is written, with its own values in the
// document globals; afterwards the drawing that was working is current again with the globals it had. Writing the
// working drawing itself moves nothing.
TEST(ZtxWorkingDatabase, TheWrittenDrawingIsWorkingDuringTheWriteAndThePreviousOneAfter)
{
    kodb::test::TempFolder folder;
    WatchingHost host;
    KoDbDatabase working;
    KoDbDatabase other;
    ASSERT_EQ(other.setInsbase(kOtherBase), Tarn::eOk);
    host.setWorkingDatabase(&working);
    host.document.globals.of(KoDb::DocumentSpace::kModel).insbase = kWorkingBase;

    ASSERT_EQ(other.ztxOut(folder.file("other.ztx").c_str(), 16), Tarn::eOk);
    ASSERT_FALSE(host.seen.empty());
    for (const Seen& seen : host.seen) {
        EXPECT_EQ(seen.working, &other);
        EXPECT_EQ(seen.insbase, kOtherBase);
    }
    EXPECT_EQ(host.workingDatabase(), &working);
    EXPECT_EQ(host.document.globals.of(KoDb::DocumentSpace::kModel).insbase, kWorkingBase);
    {
        KoDbDatabase read(false, true);
        ASSERT_EQ(read.ztxIn(folder.file("other.ztx").c_str()), Tarn::eOk);
        EXPECT_EQ(read.insbase(), kOtherBase);
    }

    host.seen.clear();
    ASSERT_EQ(working.ztxOut(folder.file("working.ztx").c_str(), 16), Tarn::eOk);
    ASSERT_FALSE(host.seen.empty());
    for (const Seen& seen : host.seen) {
        EXPECT_EQ(seen.working, &working);
        EXPECT_EQ(seen.insbase, kWorkingBase);
    }
    EXPECT_EQ(host.workingDatabase(), &working);
    EXPECT_EQ(host.document.globals.of(KoDb::DocumentSpace::kModel).insbase, kWorkingBase);

    // With no drawing working, the written one is working only during the write.
    host.setWorkingDatabase(nullptr);
    host.seen.clear();
    ASSERT_EQ(other.ztxOut(folder.file("alone.ztx").c_str(), 16), Tarn::eOk);
    ASSERT_FALSE(host.seen.empty());
    EXPECT_EQ(host.seen.front().working, &other);
    EXPECT_EQ(host.workingDatabase(), nullptr);
}

// A write that fails still gives the working role and the globals back to the drawing that had them.
TEST(ZtxWorkingDatabase, AFailedWriteMakesThePreviousDrawingCurrentAgain)
{
    kodb::test::TempFolder folder;
    WatchingHost host;
    KoDbDatabase working;
    KoDbDatabase other;
    ASSERT_EQ(other.setInsbase(kOtherBase), Tarn::eOk);
    host.setWorkingDatabase(&working);
    host.document.globals.of(KoDb::DocumentSpace::kModel).insbase = kWorkingBase;
    for (KoDbDatabase* written : {&other, &working}) {
        SCOPED_TRACE(written == &other ? "another drawing written" : "the working drawing written");
        host.seen.clear();
        {
            const kodb::platform::ScopedFileFault fault(kodb::platform::FileOperation::write, 1,
                                                        kodb::platform::SystemError::diskFull);
            EXPECT_NE(written->ztxOut(folder.file("failed.ztx").c_str(), 16), Tarn::eOk);
        }
        ASSERT_FALSE(host.seen.empty());
        EXPECT_EQ(host.seen.back().working, written);
        EXPECT_EQ(host.workingDatabase(), &working);
        EXPECT_EQ(host.document.globals.of(KoDb::DocumentSpace::kModel).insbase, kWorkingBase);
    }
    EXPECT_EQ(other.insbase(), kOtherBase);
}
