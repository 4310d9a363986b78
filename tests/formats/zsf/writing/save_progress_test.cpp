#include <kodb/database/core/database.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/formats/zsf/file_handle.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/text/entities/text.h>

#include "database/core/database_imp.h"
#include "formats/zsf/drawing_fixture.h"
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
