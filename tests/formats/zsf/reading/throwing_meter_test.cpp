// Reads whose working progress meter throws: the read finishes, then the exception goes on.

#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/entities/curves/line.h>
#include <kodb/operations/audit/audit_info.h>

#include "database/core/database_imp.h"
#include "formats/zsf/drawing_fixture.h"
#include "support/drawing_helpers.h"
#include "support/throwing_host.h"

#include <memory>

using namespace zsftest;

// The working meter's limit and start each throw; the drawing read is whole, saves, and the next read works.
TEST(ZsfThrowingMeter, TheReadFinishesAndTheDrawingIsWhole)
{
    Folder folder;
    kodb::test::ThrowingMeterHost host;
    const std::u16string name = folder.file("meter.zsf");
    {
        KoDbDatabase drawing;
        // The drawing gets real content to lose: five separate lines, from (0,0,0)-(0,1,0) for at
        // = 0 to (4,0,0)-(4,1,0) for at = 4.
        for (int at = 0; at < 5; ++at)
            (void)kodb::test::appendToBlock(KoDbImpDatabase::of(&drawing)->modelSpaceId(),
                                            new KoDbLine(KoGePoint3d(at, 0, 0), KoGePoint3d(at, 1, 0)));
        ASSERT_EQ(drawing.saveAs(name.c_str()), Tarn::eOk);
    }
    // The meter shares host.calls with throwAtEachCall below, so both work on the same record of
    // calls.
    kodb::test::ThrowingMeter meter(host.calls);
    // Declared out here because the first lambda puts a fresh database in it, the second reads
    // into it, and the third still needs it after the read has thrown.
    std::unique_ptr<KoDbDatabase> back;
    kodb::test::throwAtEachCall(
        host.calls, [&] { back = std::make_unique<KoDbDatabase>(false, true); },
        [&] {
            host.setWorkingProgressMeter(&meter);
            const Tarn::ErrorStatus status = back->readZsfFile(name.c_str());
            // Reached only when the read returns; an exception leaves the lambda before this line.
            host.setWorkingProgressMeter(nullptr);
            return status;
        },
        [&](const std::string&) {
            // Repeats the reset that an exception skipped. It comes first, as the save and the
            // reads below would otherwise run with the throwing meter still set.
            host.setWorkingProgressMeter(nullptr);
            KoDbAuditInfo info;
            EXPECT_EQ(kodbAuditDatabase(back.get(), &info, false), Tarn::eOk);
            EXPECT_EQ(info.numErrors(), 0);
            KoDbObject* model = nullptr;
            ASSERT_EQ(kodbOpenKoDbObject(model, KoDbImpDatabase::of(back.get())->modelSpaceId(), KoDb::kForRead),
                      Tarn::eOk);
            EXPECT_EQ(model->close(), Tarn::eOk);
            KoDbDatabase again(false, true);
            EXPECT_TRUE(kodb::test::saveAndReadBack(*back, KoDb::kZsfCurrent, folder, again));
            // A new database reads the original file, so anything the interrupted read left behind
            // outside its own database can show here.
            KoDbDatabase next(false, true);
            EXPECT_EQ(next.readZsfFile(name.c_str()), Tarn::eOk) << "the next read";
        });
}
