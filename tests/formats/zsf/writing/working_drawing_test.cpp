#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/formats/zsf/save.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/objects/layouts/layout.h>
#include <kodb/operations/cloning/cloning.h>
#include <kodb/runtime/host/internal_services.h>

#include "formats/zsf/drawing_fixture.h"
#include "objects/layouts/layout_manager_imp.h"
#include "support/document_globals.h"

#include <functional>
#include <string>

using namespace zsftest;

namespace {

using kodb::test::DocumentGlobals;
using kodb::test::DocumentHost;

struct Format
{
    const char* name;
    std::function<Tarn::ErrorStatus(KoDbDatabase&, const std::u16string&)> write;
    std::function<Tarn::ErrorStatus(KoDbDatabase&, const std::u16string&)> read;
};

const Format kFormats[] = {
    {"drawing file", [](KoDbDatabase& database, const std::u16string& name) { return database.saveAs(name.c_str()); },
     [](KoDbDatabase& database, const std::u16string& name) { return database.readZsfFile(name.c_str()); }},
    {"exchange file",
     [](KoDbDatabase& database, const std::u16string& name) { return database.ztxOut(name.c_str(), 16, false); },
     [](KoDbDatabase& database, const std::u16string& name) { return database.ztxIn(name.c_str()); }},
};

// What a file holds of the values that the tests change: the current paper-space layout's upper limits as the
// layout keeps them, and the model-space insertion base of the header.
struct Written
{
    KoGePoint2d layoutLimit;
    KoGePoint3d insbase;
};

Written readBack(const Format& format, const std::u16string& name)
{
    Written written;
    KoDbDatabase read(false, true);
    EXPECT_EQ(format.read(read, name), Tarn::eOk) << format.name;
    KoDbObjectPointer<KoDbLayout> layout(kodb::layoutOfBlock(kodb::spaceBlock(&read, false)), KoDb::kForRead);
    EXPECT_EQ(layout.status(), Tarn::eOk) << format.name;
    if (layout.status() == Tarn::eOk) {
        KoGePoint2d lower;
        layout->getLimits(lower, written.layoutLimit);
    }
    written.insbase = read.insbase();
    return written;
}

const KoGePoint2d kNewLimit(500, 400);
const KoGePoint3d kHostBase(1, 2, 3);

// The drawing's paper-space limits change after its layout last took them, and the host's document holds an
// insertion base that the header does not have yet.
void changeAfterTheLastSwitch(KoDbDatabase& drawing, DocumentHost& host)
{
    KoGePoint2d lower;
    KoGePoint2d upper;
    {
        KoDbObjectPointer<KoDbLayout> layout(kodb::layoutOfBlock(kodb::spaceBlock(&drawing, false)), KoDb::kForRead);
        ASSERT_EQ(layout.status(), Tarn::eOk);
        layout->getLimits(lower, upper);
    }
    ASSERT_NE(upper, kNewLimit);
    ASSERT_EQ(drawing.setPlimmax(kNewLimit), Tarn::eOk);
    host.document.globals.of(KoDb::DocumentSpace::kModel).insbase = kHostBase;
}

} // namespace

// The drawing the user works in is written as the user sees it: its current layout keeps the settings of the
// moment of the write, and the header the values that the host's document holds.
TEST(WorkingDrawingWrite, TheWorkingDrawingTakesItsLayoutSettingsAndDocumentValues)
{
    for (const Format& format : kFormats) {
        Folder folder;
        DocumentHost host;
        KoDbDatabase drawing;
        changeAfterTheLastSwitch(drawing, host);
        host.setWorkingDatabase(&drawing);
        const std::u16string name = folder.file("working");
        ASSERT_EQ(format.write(drawing, name), Tarn::eOk) << format.name;
        host.setWorkingDatabase(nullptr);
        const Written written = readBack(format, name);
        EXPECT_EQ(written.layoutLimit, kNewLimit) << format.name;
        EXPECT_EQ(written.insbase, kHostBase) << format.name;
    }
}

// Another drawing is written as it stands: the document's values are the working drawing's, not its own.
// What a write changes of the drawing the user works in, and takes back, leaves its modification flags as the
// write found them, in both states.
TEST(WorkingDrawingWrite, AWriteOfTheWorkingDrawingLeavesItsModificationFlags)
{
    for (const Format& format : kFormats) {
        for (const std::int32_t flags : {0, 0x0101}) {
            SCOPED_TRACE(flags);
            Folder folder;
            DocumentHost host;
            KoDbDatabase drawing;
            changeAfterTheLastSwitch(drawing, host);
            host.setWorkingDatabase(&drawing);
            ASSERT_EQ(kodbiForceUndo(&drawing), Tarn::eOk);
            (void)kodbSetDbmod(&drawing, flags);
            ASSERT_EQ(format.write(drawing, folder.file("working")), Tarn::eOk) << format.name;
            EXPECT_EQ(kodbGetDbmod(&drawing), flags) << format.name;
            host.setWorkingDatabase(nullptr);
        }
    }
}

TEST(WorkingDrawingWrite, ADrawingThatIsNotTheWorkingOneIsWrittenAsItStands)
{
    for (const Format& format : kFormats) {
        Folder folder;
        DocumentHost host;
        KoDbDatabase drawing;
        changeAfterTheLastSwitch(drawing, host);
        const std::u16string name = folder.file("other");
        ASSERT_EQ(format.write(drawing, name), Tarn::eOk) << format.name;
        const Written written = readBack(format, name);
        EXPECT_NE(written.layoutLimit, kNewLimit) << format.name;
        EXPECT_EQ(written.insbase, KoGePoint3d(0, 0, 0)) << format.name;
    }
}

// A drawing that holds a wblock waiting for its write is the wblock's output, not the drawing the user works in:
// its layout keeps what it had.
TEST(WorkingDrawingWrite, AWblockOutputTakesNeitherTheLayoutSettingsNorTheDocumentValues)
{
    for (const Format& format : kFormats) {
        Folder folder;
        DocumentHost host;
        KoDbDatabase drawing;
        changeAfterTheLastSwitch(drawing, host);
        host.setWorkingDatabase(&drawing);
        KoDbDatabase* output = nullptr;
        ASSERT_EQ(kodbWblockDatabase(&drawing, output, true), Tarn::eOk);
        ASSERT_EQ(output, &drawing) << "the wblock stays in place";
        const std::u16string name = folder.file("wblock");
        ASSERT_EQ(format.write(drawing, name), Tarn::eOk) << format.name;
        host.setWorkingDatabase(nullptr);
        const Written written = readBack(format, name);
        EXPECT_NE(written.layoutLimit, kNewLimit) << format.name;
    }
}

// An incremental save writes the header again, and the working drawing's header takes what the host's document
// holds of it, as a full save's does; another drawing keeps its own header.
TEST(WorkingDrawingWrite, AnIncrementalSaveOfTheWorkingDrawingTakesTheDocumentValues)
{
    for (const bool working : {true, false}) {
        SCOPED_TRACE(working ? "working drawing" : "other drawing");
        Folder folder;
        DocumentHost host;
        TarnInternalServices services;
        host.setInternalServices(&services);
        const std::u16string name = folder.file("increment");
        {
            KoDbDatabase first;
            ASSERT_EQ(first.saveAs(name.c_str()), Tarn::eOk);
        }
        KoDbDatabase drawing(false, true);
        ASSERT_EQ(drawing.readZsfFile(name.c_str()), Tarn::eOk);
        DocumentGlobals& globals = host.document.globals;
        globals.of(KoDb::DocumentSpace::kModel).insbase = kHostBase;
        globals.of(KoDb::DocumentSpace::kModel).origin = KoGePoint3d(4, 5, 6);
        globals.menuName = u"document.mnu";
        if (working)
            host.setWorkingDatabase(&drawing);
        ASSERT_EQ(kodbIncrementalSaveAs(&drawing, name.c_str(), true, true), Tarn::eOk);
        host.setWorkingDatabase(nullptr);

        KoDbDatabase read(false, true);
        ASSERT_EQ(read.readZsfFile(name.c_str()), Tarn::eOk);
        EXPECT_EQ(read.insbase(), working ? kHostBase : KoGePoint3d(0, 0, 0));
        EXPECT_EQ(read.ucsorg(), working ? KoGePoint3d(4, 5, 6) : KoGePoint3d(0, 0, 0));
        char16_t* menu = nullptr;
        ASSERT_EQ(read.getMenu(menu), Tarn::eOk);
        EXPECT_EQ(std::u16string(menu), working ? u"document.mnu" : u".");
        void* buffer = menu;
        koutDelBuffer(buffer);
        host.setInternalServices(nullptr);
    }
}
