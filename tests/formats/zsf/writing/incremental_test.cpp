#include <kodb/database/core/globals.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/formats/zsf/save.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/runtime/host/internal_services.h>

#include "database/core/database_imp.h"
#include "database/undo/undo_controller_imp.h"
#include "formats/zsf/drawing_fixture.h"
#include "formats/zsf/sections/file_state.h"
#include "formats/zsf/sections/object_map.h"

#include <chrono>
#include <filesystem>
#include <map>

using namespace zsftest;

namespace {

void setNumber(KoDbObjectId id, std::int16_t value)
{
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
    resbuf text{};
    text.restype = 1;
    text.resval.rstring = const_cast<char16_t*>(u"changed");
    resbuf number{};
    number.restype = 70;
    number.resval.rint = value;
    text.rbnext = &number;
    EXPECT_EQ(KoDbXrecord::cast(object)->setFromRbChain(text), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
}

} // namespace

TEST(ZsfIncrementalSave, OneChangeWritesASmallPartAndReadsBackRight)
{
    Folder folder;
    Drawing drawing(3000);
    const std::u16string name = folder.file("big.zsf");
    EXPECT_EQ(kodbIncrementalSaveAs(&drawing.database, name.c_str(), true, true), Tarn::eNotImplementedYet);
    TarnInternalServices services;
    drawing.host.setInternalServices(&services);
    EXPECT_EQ(kodbIncrementalSaveAs(&drawing.database, name.c_str(), true, true), Tarn::eZsfNeedsAFullSave);
    ASSERT_EQ(drawing.database.saveAs(name.c_str()), Tarn::eOk);
    const std::uintmax_t before = std::filesystem::file_size(folder.path("big.zsf"));

    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
    const KoDbObjectId changed = entryOf(back, u"NOTE1234");
    setNumber(changed, 77);
    ASSERT_EQ(kodbIncrementalSaveAs(&back, name.c_str(), false, true), Tarn::eOk);
    const std::uintmax_t after = std::filesystem::file_size(folder.path("big.zsf"));
    // The changed record and the rewritten small sections, not the drawing again.
    EXPECT_LT(after - before, before / 4);
    EXPECT_TRUE(std::filesystem::exists(folder.path("big.bak")));
    // The drawing stays attached to its file and keeps reading from it.
    EXPECT_EQ(chainOf(entryOf(back, u"NOTE2000")), chainOf(entryOf(drawing.database, u"NOTE2000")));

    KoDbDatabase again(false, true);
    ASSERT_EQ(again.readZsfFile(name.c_str()), Tarn::eOk);
    EXPECT_EQ(chainOf(entryOf(again, u"NOTE1234")),
              (std::vector<std::pair<int, std::u16string>>{{1, u"changed"}, {70, u"77"}}));
    EXPECT_EQ(chainOf(entryOf(again, u"NOTE17")), chainOf(entryOf(drawing.database, u"NOTE17")));
    drawing.host.setInternalServices(nullptr);
}

// A changed viewport-entity or font table costs an incremental save nothing: its copy in the file stands, while
// a changed xrecord moves to a new record.
TEST(ZsfIncrementalSave, LeavesTheViewportEntityAndFontTablesAsFiled)
{
    Folder folder;
    Drawing drawing(50);
    TarnInternalServices services;
    drawing.host.setInternalServices(&services);
    ASSERT_EQ(kodb::createDefaultVXTable(drawing.database), Tarn::eOk);
    const std::u16string name = folder.file("tables.zsf");
    ASSERT_EQ(drawing.database.saveAs(name.c_str()), Tarn::eOk);
    const auto positions = [&] {
        std::map<std::uint64_t, std::uint64_t> found;
        for (const kodb::zsf::ObjectMapBlock& block : kodb::zsf::fileStateOf(drawing.database).objectMapBlocks) {
            std::vector<kodb::zsf::ObjectLocation> decoded;
            EXPECT_TRUE(kodb::zsf::decodeObjectMapBlock(block, decoded));
            for (const kodb::zsf::ObjectLocation& location : decoded)
                found[location.handle] = location.position;
        }
        return found;
    };
    const std::map<std::uint64_t, std::uint64_t> before = positions();
    setNumber(drawing.xrecordId, 8);
    std::vector<KoDbObjectId> tables;
    for (const auto which : {KoDbHeader::FiledObject::kFontTable, KoDbHeader::FiledObject::kViewportEntityTable}) {
        const KoDbObjectId id = drawing.database.imp()->header().filedObject(which);
        ASSERT_FALSE(id.isNull());
        ASSERT_TRUE(before.count(id.handle().value()));
        id.stub()->setFlag(KoDbStub::kModified, true);
        tables.push_back(id);
    }
    ASSERT_EQ(kodbIncrementalSaveAs(&drawing.database, name.c_str(), false, true), Tarn::eOk);
    const std::map<std::uint64_t, std::uint64_t> after = positions();
    EXPECT_NE(after.at(drawing.xrecordId.handle().value()), before.at(drawing.xrecordId.handle().value()));
    for (const KoDbObjectId id : tables) {
        EXPECT_EQ(after.at(id.handle().value()), before.at(id.handle().value()));
        EXPECT_FALSE(id.stub()->hasFlag(KoDbStub::kModified));
    }
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
    EXPECT_EQ(chainOf(entryOf(back, u"NOTES")), chainOf(drawing.xrecordId));
    drawing.host.setInternalServices(nullptr);
}

TEST(ZsfIncrementalSave, AFullSaveIsAskedForWhenTheFileIsNotAsItWasWritten)
{
    Folder folder;
    Drawing drawing(50);
    TarnInternalServices services;
    drawing.host.setInternalServices(&services);
    const std::u16string name = folder.file("small.zsf");
    ASSERT_EQ(drawing.database.saveAs(name.c_str(), true, version(25)), Tarn::eOk);
    setNumber(drawing.xrecordId, 5);
    EXPECT_EQ(kodbIncrementalSaveAs(&drawing.database, name.c_str(), true, true), Tarn::eZsfNeedsAFullSave);

    ASSERT_EQ(drawing.database.saveAs(name.c_str()), Tarn::eOk);
    // Another program rewrote the file meanwhile.
    {
        Drawing other(51);
        ASSERT_EQ(other.database.saveAs(name.c_str()), Tarn::eOk);
    }
    setNumber(drawing.xrecordId, 6);
    EXPECT_EQ(kodbIncrementalSaveAs(&drawing.database, name.c_str(), true, true), Tarn::eZsfNeedsAFullSave);

    // Too many changes: a full save is cheaper. (The save adds the standard objects of a drawing, so nearly every
    // note changes.)
    ASSERT_EQ(drawing.database.saveAs(name.c_str()), Tarn::eOk);
    for (int i = 1; i < 50; ++i)
        setNumber(entryOf(drawing.database, kodb::test::widen("NOTE" + std::to_string(i)).c_str()), 9);
    EXPECT_EQ(kodbIncrementalSaveAs(&drawing.database, name.c_str(), true, true), Tarn::eZsfNeedsAFullSave);
    KoDbHostPreferences* prefs = getPrefsVariable();
    const std::int16_t percent = prefs->incrementalSavePercent;
    prefs->incrementalSavePercent = 0;
    ASSERT_EQ(drawing.database.saveAs(name.c_str()), Tarn::eOk);
    setNumber(drawing.xrecordId, 7);
    EXPECT_EQ(kodbIncrementalSaveAs(&drawing.database, name.c_str(), true, true), Tarn::eZsfNeedsAFullSave);
    prefs->incrementalSavePercent = percent;
    drawing.host.setInternalServices(nullptr);
}

// The host recorded the file's time after its own save; a file changed since then is written whole, and the
// whole write records nothing further.
TEST(ZsfIncrementalSave, AFileChangedSinceTheHostRecordedItIsWrittenWhole)
{
    Folder folder;
    Drawing drawing(400);
    TarnInternalServices services;
    drawing.host.setInternalServices(&services);
    const std::u16string name = folder.file("recorded.zsf");
    ASSERT_EQ(drawing.database.saveAs(name.c_str()), Tarn::eOk);
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&drawing.database);
    imp->updateSaveData(name.c_str(), false, false);
    ASSERT_NE(imp->recordedFileModTime(), 0u);
    const auto path = folder.path("recorded.zsf");
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(30));
    setNumber(drawing.xrecordId, 5);
    EXPECT_EQ(kodbIncrementalSaveAs(&drawing.database, name.c_str(), true, true), Tarn::eZsfNeedsAFullSave);

    ASSERT_EQ(drawing.database.saveAs(name.c_str()), Tarn::eOk);
    EXPECT_EQ(imp->recordedFileModTime(), 0u) << "every write clears the record";
    setNumber(drawing.xrecordId, 6);
    EXPECT_EQ(kodbIncrementalSaveAs(&drawing.database, name.c_str(), true, true), Tarn::eOk);
    drawing.host.setInternalServices(nullptr);
}

// Undoing past an incremental save takes the drawing back behind what the file holds, so the next save is written
// whole; a redo brings the drawing up to the file again.
TEST(ZsfIncrementalSave, UndoingPastAnIncrementalSaveAsksForAFullSave)
{
    for (const bool redo : {false, true}) {
        SCOPED_TRACE(redo ? "undone and redone" : "undone");
        Folder folder;
        Drawing drawing(400);
        TarnInternalServices services;
        drawing.host.setInternalServices(&services);
        const std::u16string name = folder.file("undone.zsf");
        ASSERT_EQ(drawing.database.saveAs(name.c_str()), Tarn::eOk);
        ASSERT_EQ(kodbiForceUndo(&drawing.database), Tarn::eOk);
        auto& controller = *static_cast<KoDbImpUndoController*>(drawing.database.undoController());
        controller.writeControl(KoDbImpUndoController::kCommand);
        setNumber(drawing.xrecordId, 5);
        controller.writeControl(KoDbImpUndoController::kCommand);
        ASSERT_EQ(kodbIncrementalSaveAs(&drawing.database, name.c_str(), true, true), Tarn::eOk);

        ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
        if (redo) {
            ASSERT_EQ(controller.redo(), Tarn::eOk);
        }
        setNumber(drawing.xrecordId, 6);
        EXPECT_EQ(kodbIncrementalSaveAs(&drawing.database, name.c_str(), true, true),
                  redo ? Tarn::eOk : Tarn::eZsfNeedsAFullSave);
        drawing.host.setInternalServices(nullptr);
    }
}

// A changed object whose owner was erased is not written: its copy in the file stands, while the owner leaves the
// map; an object of the named-objects dictionary is written as ever.
TEST(ZsfIncrementalSave, AnObjectOfAnErasedOwnerKeepsItsFiledCopy)
{
    Folder folder;
    Drawing drawing(50);
    TarnInternalServices services;
    drawing.host.setInternalServices(&services);
    KoDbObjectId deep;
    {
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, drawing.innerId, KoDb::kForWrite), Tarn::eOk);
        auto* xrecord = new KoDbXrecord;
        EXPECT_EQ(KoDbDictionary::cast(object)->setAt(u"DEEP", xrecord, deep), Tarn::eOk);
        EXPECT_EQ(xrecord->close(), Tarn::eOk);
        EXPECT_EQ(object->close(), Tarn::eOk);
    }
    const std::u16string name = folder.file("owners.zsf");
    ASSERT_EQ(drawing.database.saveAs(name.c_str()), Tarn::eOk);
    const auto positions = [&] {
        std::map<std::uint64_t, std::uint64_t> found;
        for (const kodb::zsf::ObjectMapBlock& block : kodb::zsf::fileStateOf(drawing.database).objectMapBlocks) {
            std::vector<kodb::zsf::ObjectLocation> decoded;
            EXPECT_TRUE(kodb::zsf::decodeObjectMapBlock(block, decoded));
            for (const kodb::zsf::ObjectLocation& location : decoded)
                found[location.handle] = location.position;
        }
        return found;
    };
    const std::map<std::uint64_t, std::uint64_t> before = positions();
    ASSERT_TRUE(before.count(deep.handle().value()));
    setNumber(deep, 5);
    setNumber(drawing.xrecordId, 6);
    {
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, drawing.innerId, KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(object->erase(), Tarn::eOk);
        EXPECT_EQ(object->close(), Tarn::eOk);
    }
    // The dictionary takes its entries with it; the entry is brought back alone.
    {
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, deep, KoDb::kForWrite, true), Tarn::eOk);
        EXPECT_EQ(object->erase(false), Tarn::eOk);
        EXPECT_EQ(object->close(), Tarn::eOk);
    }
    ASSERT_FALSE(deep.isErased());
    ASSERT_EQ(kodbIncrementalSaveAs(&drawing.database, name.c_str(), false, true), Tarn::eOk);
    const std::map<std::uint64_t, std::uint64_t> after = positions();
    EXPECT_FALSE(after.count(drawing.innerId.handle().value()));
    EXPECT_EQ(after.at(deep.handle().value()), before.at(deep.handle().value()));
    EXPECT_FALSE(deep.stub()->hasFlag(KoDbStub::kModified));
    EXPECT_NE(after.at(drawing.xrecordId.handle().value()), before.at(drawing.xrecordId.handle().value()));
    drawing.host.setInternalServices(nullptr);
}

// Changing more than a fifth of the drawing's objects asks for a full save; a tenth is still saved in increments.
TEST(ZsfIncrementalSave, MoreThanAFifthChangedAsksForAFullSave)
{
    for (const double share : {0.1, 0.3}) {
        SCOPED_TRACE(share);
        Folder folder;
        Drawing drawing(200);
        TarnInternalServices services;
        drawing.host.setInternalServices(&services);
        const std::u16string name = folder.file("share.zsf");
        ASSERT_EQ(drawing.database.saveAs(name.c_str()), Tarn::eOk);
        const auto entries = static_cast<double>(drawing.database.imp()->handleTable().stubCount());
        const int changes = static_cast<int>(share * entries);
        ASSERT_LT(changes, 200);
        for (int i = 1; i <= changes; ++i)
            setNumber(entryOf(drawing.database, kodb::test::widen("NOTE" + std::to_string(i)).c_str()), 9);
        EXPECT_EQ(kodbIncrementalSaveAs(&drawing.database, name.c_str(), true, true),
                  share < 0.2 ? Tarn::eOk : Tarn::eZsfNeedsAFullSave);
        drawing.host.setInternalServices(nullptr);
    }
}

// Every changed object counts towards the share, also one whose copy in the file stands because its owner was
// erased: a tenth of the drawing changed and written is saved in increments alone, but not with as many again left
// as filed.
TEST(ZsfIncrementalSave, ChangesLeftAsFiledCountTowardsTheShare)
{
    for (const bool withOrphans : {false, true}) {
        SCOPED_TRACE(withOrphans ? "with changes left as filed" : "written changes only");
        Folder folder;
        Drawing drawing(200);
        TarnInternalServices services;
        drawing.host.setInternalServices(&services);
        std::vector<KoDbObjectId> inner;
        {
            KoDbObjectPointer<KoDbDictionary> dictionary(drawing.innerId, KoDb::kForWrite);
            ASSERT_EQ(dictionary.status(), Tarn::eOk);
            for (int i = 0; i < 40; ++i) {
                auto* xrecord = new KoDbXrecord;
                KoDbObjectId id;
                EXPECT_EQ(dictionary->setAt(kodb::test::widen("IN" + std::to_string(i)).c_str(), xrecord, id),
                          Tarn::eOk);
                EXPECT_EQ(xrecord->close(), Tarn::eOk);
                inner.push_back(id);
            }
        }
        const std::u16string name = folder.file("orphans.zsf");
        ASSERT_EQ(drawing.database.saveAs(name.c_str()), Tarn::eOk);
        const auto entries = static_cast<double>(drawing.database.imp()->handleTable().stubCount());
        const int changes = static_cast<int>(0.12 * entries);
        ASSERT_LT(changes, 200);
        ASSERT_GT(0.12 * entries + inner.size(), 0.2 * entries);
        for (int i = 1; i <= changes; ++i)
            setNumber(entryOf(drawing.database, kodb::test::widen("NOTE" + std::to_string(i)).c_str()), 9);
        if (withOrphans) {
            for (const KoDbObjectId id : inner)
                setNumber(id, 4);
            {
                KoDbObjectPointer<KoDbDictionary> dictionary(drawing.innerId, KoDb::kForWrite);
                ASSERT_EQ(dictionary.status(), Tarn::eOk);
                EXPECT_EQ(dictionary->erase(), Tarn::eOk);
            }
            // The entries are brought back alone: their owner stays erased.
            for (const KoDbObjectId id : inner) {
                KoDbObject* object = nullptr;
                ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite, true), Tarn::eOk);
                EXPECT_EQ(object->erase(false), Tarn::eOk);
                EXPECT_EQ(object->close(), Tarn::eOk);
            }
        }
        EXPECT_EQ(kodbIncrementalSaveAs(&drawing.database, name.c_str(), true, true),
                  withOrphans ? Tarn::eZsfNeedsAFullSave : Tarn::eOk);
        drawing.host.setInternalServices(nullptr);
    }
}

// A header value that the drawing keeps in its variable dictionary travels with an incremental save too.
TEST(ZsfIncrementalSave, WritesTheDictionaryVariablesOfTheHeader)
{
    Folder folder;
    Drawing drawing(10);
    TarnInternalServices services;
    drawing.host.setInternalServices(&services);
    const std::u16string name = folder.file("variables.zsf");
    ASSERT_EQ(drawing.database.saveAs(name.c_str()), Tarn::eOk);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
    ASSERT_EQ(back.setFieldEval(5), Tarn::eOk);
    ASSERT_EQ(back.setLayerEval(1), Tarn::eOk);
    ASSERT_EQ(kodbIncrementalSaveAs(&back, name.c_str(), true, true), Tarn::eOk);

    KoDbDatabase again(false, true);
    ASSERT_EQ(again.readZsfFile(name.c_str()), Tarn::eOk);
    EXPECT_EQ(again.fieldEval(), 5);
    EXPECT_EQ(again.layerEval(), 1);
    drawing.host.setInternalServices(nullptr);
}

// The host brings its current views into the working drawing before an incremental save writes its header, once,
// and not while the document is marked as saving already; another drawing is left to itself.
TEST(ZsfIncrementalSave, TheWorkingDrawingTakesTheHostsViewsFirst)
{
    struct Services : TarnInternalServices
    {
        std::vector<KoDbDatabase*> asked;
        void storeCurrentViews(KoDbDatabase* database) override { asked.push_back(database); }
    } services;
    Folder folder;
    Drawing drawing(10);
    drawing.host.setInternalServices(&services);
    const std::u16string name = folder.file("views.zsf");
    ASSERT_EQ(drawing.database.saveAs(name.c_str()), Tarn::eOk);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
    ASSERT_EQ(back.setTilemode(true), Tarn::eOk);
    services.asked.clear();
    ASSERT_EQ(kodbIncrementalSaveAs(&back, name.c_str(), true, true), Tarn::eOk);
    EXPECT_TRUE(services.asked.empty());

    drawing.host.setWorkingDatabase(&back);
    ASSERT_EQ(kodbIncrementalSaveAs(&back, name.c_str(), true, true), Tarn::eOk);
    EXPECT_EQ(services.asked, std::vector<KoDbDatabase*>{&back});
    KoDbGlobals* globals = kodbCurrentGlobals(&drawing.host);
    globals->setSavingDrawing(true);
    ASSERT_EQ(kodbIncrementalSaveAs(&back, name.c_str(), true, true), Tarn::eOk);
    globals->setSavingDrawing(false);
    EXPECT_EQ(services.asked.size(), 1u);
    drawing.host.setWorkingDatabase(nullptr);
    drawing.host.setInternalServices(nullptr);
}
