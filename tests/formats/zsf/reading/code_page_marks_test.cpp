// Objects read from a drawing of another code page keep the code page their texts came from.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/app_registration.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/line.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/code_page.h>
#include <kodb/platform/text/code_page_table.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/text/entities/mtext.h>

#include "support/drawing_helpers.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// The code page that an object's mark names; none without a mark.
std::optional<std::uint32_t> markedCodePage(KoDbObjectId id)
{
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    resbuf* mark = object->xData(u"TarnStringInfo");
    EXPECT_EQ(object->close(), Tarn::eOk);
    std::optional<std::uint32_t> page;
    for (const resbuf* item = mark; item && item->rbnext; item = item->rbnext)
        if (item->restype == 1000 && std::u16string_view(item->resval.rstring) == u"MIFCodePage" &&
            item->rbnext->restype == 1070)
            page = static_cast<std::uint32_t>(item->rbnext->resval.rint);
    if (mark) {
        EXPECT_TRUE(page.has_value()) << "a mark without its code page";
    }
    koutRelRb(mark);
    return page;
}

KoDbObjectId applicationOf(KoDbDatabase& database, const char16_t* name)
{
    KoDbSymbolTable* table = nullptr;
    EXPECT_EQ(database.getRegAppTable(table, KoDb::kForRead), Tarn::eOk);
    KoDbObjectId id;
    (void)table->getAt(name, id);
    EXPECT_EQ(table->close(), Tarn::eOk);
    return id;
}

// Keeps the system code page of a test and gives the earlier one back.
class SystemCodePage
{
public:
    explicit SystemCodePage(std::uint32_t codePage) : mBefore(kodb::systemCodePage())
    {
        EXPECT_TRUE(kodb::setSystemCodePage(codePage));
    }
    ~SystemCodePage() { (void)kodb::setSystemCodePage(mBefore); }

private:
    std::uint32_t mBefore;
};

struct Handles
{
    KoDbHandle line;
    KoDbHandle marked;
    KoDbHandle mtext;
    KoDbHandle application;
};

// A drawing with a plain line, a line that a drawing of code page 1250 marked before, an MText and an application
// of its own, saved in the version on a system of the code page.
Handles writeDrawing(const std::u16string& path, KoDb::KoDbZsfVersion version, std::uint32_t codePage)
{
    SystemCodePage system(codePage);
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    Handles handles;
    handles.line =
        kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)))
            .handle();
    EXPECT_TRUE(registerAppID(&drawing, u"TarnStringInfo"));
    const KoDbObjectId marked =
        kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbLine(KoGePoint3d(0, 1, 0), KoGePoint3d(1, 1, 0)));
    handles.marked = marked.handle();
    resbuf* earlier =
        koutBuildList(1001, u"TarnStringInfo", 1000, u"MIFCodePage", 1070, static_cast<std::int16_t>(1250), 0);
    KoDbObject* opened = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(opened, marked, KoDb::kForWrite), Tarn::eOk);
    EXPECT_EQ(opened->setXData(earlier), Tarn::eOk);
    EXPECT_EQ(opened->close(), Tarn::eOk);
    koutRelRb(earlier);
    auto* mtext = new KoDbMText;
    (void)mtext->setContents(u"text");
    handles.mtext = kodb::test::appendToBlock(drawing.currentSpaceId(), mtext).handle();
    EXPECT_TRUE(registerAppID(&drawing, u"KEPT"));
    handles.application = applicationOf(drawing, u"KEPT").handle();
    EXPECT_EQ(drawing.saveAs(path.c_str(), true, version), Tarn::eOk);
    return handles;
}

std::optional<std::uint32_t> markedCodePage(KoDbDatabase& database, const KoDbHandle& handle)
{
    KoDbObjectId id;
    EXPECT_EQ(database.getKoDbObjectId(id, false, handle), Tarn::eOk);
    return markedCodePage(id);
}

TEST(ZsfCodePageMarks, ObjectsOfAnotherCodePageNameItAndTheirApplicationIsRegistered)
{
    const kodb::test::TempFolder folder;
    struct Case
    {
        KoDb::KoDbZsfVersion version;
        std::uint32_t markedKeeps; // what the line marked before names after the read
    };
    // Before 2007 the mark names the file's code page; from 2007 on, a mark the object holds stays.
    for (const Case c : {Case{KoDb::kZsf2004, 1251}, Case{KoDb::kZsf2010, 1250}}) {
        SCOPED_TRACE(static_cast<int>(c.version));
        const std::u16string path = folder.file("drawing" + std::to_string(static_cast<int>(c.version)) + ".zsf");
        const Handles handles = writeDrawing(path, c.version, 1251);
        kodb::test::TestHost host;
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.readZsfFile(path.c_str()), Tarn::eOk);
        EXPECT_EQ(markedCodePage(back, handles.line), 1251u);
        EXPECT_EQ(markedCodePage(back, handles.marked), c.markedKeeps);
        EXPECT_EQ(markedCodePage(back, handles.mtext), std::nullopt);
        EXPECT_EQ(markedCodePage(back, handles.application), std::nullopt);
    }
}

TEST(ZsfCodePageMarks, ADrawingOfThisSystemsCodePageGetsNoMark)
{
    const kodb::test::TempFolder folder;
    const std::u16string path = folder.file("drawing.zsf");
    const Handles handles = writeDrawing(path, KoDb::kZsf2004, kodb::systemCodePage());
    kodb::test::TestHost host;
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(path.c_str()), Tarn::eOk);
    EXPECT_EQ(markedCodePage(back, handles.line), std::nullopt);
    EXPECT_EQ(markedCodePage(back, handles.marked), 1250u);
}

} // namespace
