#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/formats/zsf/file_handle.h>
#include <kodb/formats/zsf/save.h>
#include <kodb/platform/clock/clock.h>
#include <kodb/runtime/host/host_callbacks.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/text/entities/text.h>

#include "database/core/database_imp.h"
#include "formats/zsf/containers/drawing_file.h"
#include "formats/zsf/drawing_fixture.h"
#include "formats/zsf/sections/file_state.h"
#include "formats/zsf/writing/messages.h"
#include "runtime/host/fatal.h"
#include "support/drawing_helpers.h"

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

// A reference into another drawing cannot be kept by the file: it is written as null, never as the other drawing's
// handle, and the user is told once for the whole save.
TEST(ZsfSaveProgress, ReferencesIntoAnotherDrawingAreDroppedAndToldOnce)
{
    Folder folder;
    kodb::test::TestHost host;
    KoDbDatabase other;
    KoDbObjectId foreignStyle;
    {
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, other.textStyleTableId(), KoDb::kForWrite), Tarn::eOk);
        auto* style = new KoDbTextStyleTableRecord;
        ASSERT_EQ(style->setName(u"Elsewhere"), Tarn::eOk);
        ASSERT_EQ(KoDbTextStyleTable::cast(object)->add(foreignStyle, style), Tarn::eOk);
        EXPECT_EQ(style->close(), Tarn::eOk);
        EXPECT_EQ(object->close(), Tarn::eOk);
    }
    KoDbDatabase drawing;
    const std::u16string name = folder.file("foreign.zsf");
    auto* first = new KoDbText;
    auto* second = new KoDbText;
    ASSERT_EQ(first->setTextStyle(foreignStyle), Tarn::eOk);
    ASSERT_EQ(second->setTextStyle(foreignStyle), Tarn::eOk);
    const KoDbObjectId firstId = kodb::test::appendToBlock(drawing.currentSpaceId(), first);
    (void)kodb::test::appendToBlock(drawing.currentSpaceId(), second);
    const std::uint64_t firstHandle = firstId.handle().value();

    const std::size_t before = host.alerts().size();
    ASSERT_EQ(drawing.saveAs(name.c_str()), Tarn::eOk);
    ASSERT_EQ(host.alerts().size(), before + 1);
    EXPECT_EQ(host.alerts().back(), kodb::formatMessage(kodb::msg::droppedExternalReferences));

    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
    KoDbObjectId readId;
    ASSERT_EQ(back.getKoDbObjectId(readId, false, KoDbHandle(firstHandle)), Tarn::eOk);
    KoDbObject* read = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(read, readId, KoDb::kForRead), Tarn::eOk);
    const KoDbObjectId readStyle = KoDbText::cast(read)->textStyle();
    EXPECT_TRUE(readStyle.isNull() || readStyle.handle() != foreignStyle.handle());
    EXPECT_EQ(read->close(), Tarn::eOk);

    // A save with nothing to drop says nothing.
    const std::size_t quiet = host.alerts().size();
    KoDbDatabase plain;
    ASSERT_EQ(plain.saveAs(folder.file("plain.zsf").c_str()), Tarn::eOk);
    EXPECT_EQ(host.alerts().size(), quiet);
}

namespace {

std::int32_t gSaveDrawingMode = 0;

void noteSaveDrawing(std::int32_t mode)
{
    gSaveDrawingMode = mode;
}

} // namespace

// A save through a file handle first has the host bring its current views into the working drawing (by its
// services in model space, by its save function in paper space), marks the document as saving while it writes, so
// that the write does not ask again, and stamps the file: the drawing's first such save is its creation time, each save
// its access and write time.
TEST(ZsfSaveProgress, ASaveThroughAHandleTakesTheViewsAndStampsTheFile)
{
    struct Services : TarnInternalServices
    {
        std::vector<KoDbDatabase*> asked;
        void storeCurrentViews(KoDbDatabase* database) override { asked.push_back(database); }
        TarnHostFunction hostFunction(std::int32_t number) override
        {
            return number == KoDbHostCallback::kSaveDrawing ? reinterpret_cast<TarnHostFunction>(&noteSaveDrawing)
                                                            : nullptr;
        }
    } services;
    // The meter is asked for while the file is written: it tells whether the document is marked then.
    struct Host : kodb::test::TestHost
    {
        std::vector<bool> savingWhileWritten;
        KoDbHostApplicationProgressMeter* newProgressMeter() override
        {
            savingWhileWritten.push_back(kodbCurrentGlobals(this)->savingDrawing());
            return TestHost::newProgressMeter();
        }
    } host;
    host.setInternalServices(&services);
    kodbFillHostCallbackTable(&services);
    Folder folder;
    KoDbDatabase drawing;
    const kodb::platform::FileTime first{kodb::platform::kFileTimeAtUnixEpoch + 10'000'000ULL * 1'000'000'000ULL};
    const kodb::platform::ScopedTestClock clock(first, 0);
    const auto save = [&](const char* file) {
        Tarn::ErrorStatus status = Tarn::eOk;
        KoZsfFileHandle* handle = kodbOpenFileForWrite(folder.file(file).c_str(), KoDb::kZsf2010, status);
        EXPECT_NE(handle, nullptr);
        if (!handle)
            return kodb::platform::FileTimes{};
        EXPECT_EQ(kodbSaveAsZsf(&drawing, handle), Tarn::eOk);
        const kodb::platform::FileTimes times = static_cast<kodb::zsf::ZsfFileInt*>(handle)->fileTimes();
        EXPECT_EQ(KoZsfFileHandle::close(handle), Tarn::eOk);
        return times;
    };

    // Not the working drawing: the host is not asked for views.
    kodb::platform::FileTimes times = save("elsewhere.zsf");
    EXPECT_TRUE(services.asked.empty());
    EXPECT_EQ(times.lastWrite, first);
    EXPECT_EQ(times.lastAccess, first);
    EXPECT_EQ(kodb::zsf::fileStateOf(drawing).creationFileTime, first);

    host.setWorkingDatabase(&drawing);
    kodb::platform::advanceTestClock(50'000'000);
    const kodb::platform::FileTime second = kodb::platform::universalNow();
    ASSERT_EQ(drawing.setTilemode(true), Tarn::eOk);
    times = save("model.zsf");
    ASSERT_EQ(services.asked.size(), 1u);
    EXPECT_EQ(services.asked.front(), &drawing);
    EXPECT_EQ(gSaveDrawingMode, 0);
    EXPECT_EQ(times.lastWrite, second);
    EXPECT_EQ(kodb::zsf::fileStateOf(drawing).creationFileTime, first);

    ASSERT_EQ(drawing.setTilemode(false), Tarn::eOk);
    (void)save("paper.zsf");
    EXPECT_EQ(services.asked.size(), 1u);
    EXPECT_EQ(gSaveDrawingMode, 1);
    EXPECT_FALSE(kodbCurrentGlobals(&host)->savingDrawing());
    EXPECT_EQ(host.savingWhileWritten, (std::vector<bool>{true, true, true}));

    // A save by name has the host bring its views in too, once.
    ASSERT_EQ(drawing.setTilemode(true), Tarn::eOk);
    ASSERT_EQ(drawing.saveAs(folder.file("named.zsf").c_str()), Tarn::eOk);
    EXPECT_EQ(services.asked.size(), 2u);

    host.setWorkingDatabase(nullptr);
    kodbFillHostCallbackTable(nullptr);
    host.setInternalServices(nullptr);
}

// Whatever the host does to the document's saving mark and recording flags while it brings its views into the
// drawing, the save gives them back as they were before the header took its values.
TEST(ZsfSaveProgress, TheHeaderCopyKeepsTheDocumentsFlags)
{
    struct Services : TarnInternalServices
    {
        KoDbHostApplicationServices* host = nullptr;
        int asked = 0;
        void storeCurrentViews(KoDbDatabase*) override
        {
            ++asked;
            KoDbGlobals* globals = kodbCurrentGlobals(host);
            globals->setSavingDrawing(!globals->savingDrawing());
            globals->setRecordingFlags(globals->recordingFlags() ^ KoDbGlobals::kDropOldPolylineNormals);
        }
    } services;
    kodb::test::TestHost host;
    services.host = &host;
    host.setInternalServices(&services);
    Folder folder;
    KoDbDatabase drawing;
    host.setWorkingDatabase(&drawing);
    ASSERT_EQ(drawing.setTilemode(true), Tarn::eOk);
    KoDbGlobals* globals = kodbCurrentGlobals(&host);
    for (const std::uint32_t flags : {0u, static_cast<std::uint32_t>(KoDbGlobals::kDropOldPolylineNormals)}) {
        globals->setRecordingFlags(flags);
        const int before = services.asked;
        ASSERT_EQ(drawing.saveAs(folder.file("flags.zsf").c_str()), Tarn::eOk);
        EXPECT_EQ(services.asked, before + 1);
        EXPECT_FALSE(globals->savingDrawing());
        EXPECT_EQ(globals->recordingFlags(), flags);
    }
    globals->setRecordingFlags(0);
    host.setWorkingDatabase(nullptr);
    host.setInternalServices(nullptr);
}
