// Saves whose progress meter, messages or file search throw: the save finishes, the exception goes on once the file
// is in place.

#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/entities/curves/line.h>
#include <kodb/formats/zsf/save.h>
#include <kodb/operations/audit/audit_info.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/text/entities/text.h>

#include "database/core/database_imp.h"
#include "formats/zsf/drawing_fixture.h"
#include "support/drawing_helpers.h"
#include "support/throwing_host.h"

#include <filesystem>
#include <memory>
#include <utility>

using namespace zsftest;

namespace {

int linesIn(KoDbDatabase& database)
{
    return kodb::test::entityCount(KoDbImpDatabase::of(&database)->modelSpaceId());
}

void addLine(KoDbDatabase& database, double x)
{
    (void)kodb::test::appendToBlock(KoDbImpDatabase::of(&database)->modelSpaceId(),
                                    new KoDbLine(KoGePoint3d(x, 0, 0), KoGePoint3d(x, 1, 0)));
}

/// Saves a drawing as a new file and over its own file while the host's calls throw, each at its first, a middle
/// and its last call in turn: the save finishes, leaves no scratch, the file holds the new drawing, the drawing
/// audits clean and its next save works.
void expectEverySaveFinishes(kodb::test::ArmedCalls& calls, const Folder& folder, const std::string& file)
{
    const std::u16string name = folder.file(file);
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "save" : "saveAs");
        std::unique_ptr<KoDbDatabase> drawing;
        int lines = 0;
        kodb::test::throwAtEachCall(
            calls,
            [&] {
                std::filesystem::remove(folder.path(file));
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
                std::filesystem::copy_file(folder.path(file), folder.path("copy.zsf"));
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

} // namespace

// The meter's start, steps, limit and stop each throw at their first, a middle and their last call, in a save as and
// in a save over the drawing's own file.
TEST(ZsfThrowingMeter, TheSaveFinishesAndTheFileHoldsTheNewDrawing)
{
    Folder folder;
    kodb::test::ThrowingMeterHost host;
    expectEverySaveFinishes(host.calls, folder, "meter.zsf");
}

// The saves into a named version behave as a save as does.
TEST(ZsfThrowingMeter, ASaveInANamedVersionFinishesToo)
{
    Folder folder;
    kodb::test::ThrowingMeterHost host;
    const std::u16string name = folder.file("meter.zsf");
    using Save = Tarn::ErrorStatus (*)(KoDbDatabase*, const char16_t*);
    const std::pair<const char*, Save> saves[] = {
        {"current", kodbSaveAsCurrent}, {"R14", kodbSaveAsR14}, {"2000", kodbSaveAs2000}, {"2004", kodbSaveAs2004}};
    for (const auto& [version, save] : saves) {
        SCOPED_TRACE(version);
        std::unique_ptr<KoDbDatabase> drawing;
        kodb::test::throwAtEachCall(
            host.calls,
            [&] {
                std::filesystem::remove(folder.path("meter.zsf"));
                drawing = std::make_unique<KoDbDatabase>();
                addLine(*drawing, 0);
                addLine(*drawing, 1);
            },
            [&] { return save(drawing.get(), name.c_str()); },
            [&](const std::string&) {
                {
                    KoDbDatabase back(false, true);
                    ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
                    EXPECT_EQ(linesIn(back), 2);
                }
                EXPECT_EQ(save(drawing.get(), name.c_str()), Tarn::eOk) << "the next save";
            });
    }
}

namespace {

/// A test host whose messages to the user are counted and may throw.
class ThrowingMessagesHost : public kodb::test::TestHost
{
public:
    kodb::test::ArmedCalls calls;
    void alert(const char16_t* message) override
    {
        calls.heard("alert");
        TestHost::alert(message);
    }
    void displayString(const char16_t* text, std::int32_t count) override
    {
        calls.heard("displayString");
        TestHost::displayString(text, count);
    }
};

} // namespace

// A save that tells the user of references it drops: a message callback that throws does not stop the save, and
// the file holds the new drawing.
TEST(ZsfThrowingMessages, TheSaveFinishesAndTheFileHoldsTheNewDrawing)
{
    Folder folder;
    ThrowingMessagesHost host;
    const std::u16string name = folder.file("messages.zsf");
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
    std::unique_ptr<KoDbDatabase> drawing;
    int lines = 0;
    kodb::test::throwAtEachCall(
        host.calls,
        [&] {
            std::filesystem::remove(folder.path("messages.zsf"));
            std::filesystem::remove(folder.path("copy.zsf"));
            drawing = std::make_unique<KoDbDatabase>();
            for (int at = 0; at < 2; ++at) {
                // A reference into another drawing, which the file cannot keep and the user is told of.
                auto* text = new KoDbText;
                EXPECT_EQ(text->setTextStyle(foreignStyle), Tarn::eOk);
                (void)kodb::test::appendToBlock(KoDbImpDatabase::of(drawing.get())->modelSpaceId(), text);
            }
            lines = linesIn(*drawing);
        },
        [&] { return drawing->saveAs(name.c_str()); },
        [&](const std::string&) {
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path("")), {}), 1)
                << "no scratch is left beside the file";
            std::filesystem::copy_file(folder.path("messages.zsf"), folder.path("copy.zsf"));
            KoDbDatabase back(false, true);
            ASSERT_EQ(back.readZsfFile(folder.file("copy.zsf").c_str()), Tarn::eOk);
            EXPECT_EQ(linesIn(back), lines);
            EXPECT_EQ(drawing->saveAs(name.c_str()), Tarn::eOk) << "the next save";
        });
}

// A save looks for the files that the drawing depends on (the fonts of its styles, a layout's plot device and style
// sheet): a file search that throws does not stop the save, in a save as and over the drawing's own file.
TEST(ZsfThrowingFindFile, TheSaveFinishesAndTheFileHoldsTheNewDrawing)
{
    Folder folder;
    kodb::test::ThrowingFindHost host;
    expectEverySaveFinishes(host.calls, folder, "find.zsf");
}
