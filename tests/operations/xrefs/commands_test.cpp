// Reload, unload, detach and bind of attached references, and a host saved and read with its references.

#include <kodb/blocks/records/sortents_table.h>
#include <kodb/database/core/event.h>
#include <kodb/database/ids/object_id_array.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/entities/multilines/mline_style.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/groups/group.h>
#include <kodb/parametric/dynblocks/block_clone_reactor.h>
#include <kodb/runtime/classes/rx_event.h>
#include <kodb/runtime/host/host_callbacks.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/layer_states/layer_filter.h>
#include <kodb/symbols/layer_states/layer_state_manager.h>
#include <kodb/symbols/tables/symbol_table_record.h>
#include <kodb/symbols/text_styles/font_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "database/core/database_imp.h"
#include "database/undo/object_undo.h"
#include "database/undo/undo_controller_imp.h"
#include "fonts/font_table_access.h"
#include "fonts/shape_store.h"
#include "operations/xrefs/xref_fixture.h"
#include "support/shape_font_builder.h"
#include "symbols/tables/symbol_table_imp.h"

#include <algorithm>
#include <filesystem>

namespace {

using namespace kodb::test::xrefs;
using kodb::test::narrow;
using kodb::test::ShapeFontBuilder;
using kodb::test::TempFolder;
using kodb::test::TestHost;

// Fixture shared by most of these tests: one host drawing with one reference to a drawing file in
// a temporary folder. Members are initialised in the order they are declared, so the host and the
// folder exist before the path and the drawing that need them. Destruction runs the other way
// round, so the drawing goes before the folder that holds its file and before the host that may
// point at it.
struct Attached
{
    TestHost host;
    TempFolder folder;
    // Built from the folder, so it must stay declared after it. The file's base name, "part",
    // becomes the name of the reference's block and the prefix of its records, as in "part|Walls".
    std::u16string path = folder.file("part.zsf");
    KoDbDatabase drawing;
    KoDbObjectId block;
    // The insertion of the block that place() returns. Tests read it to see whether a command
    // erased the insertion along with the block.
    KoDbObjectId placed;

    // The default length of 4.0 is the number that many tests expect back from lineLengths().
    // Fatal gtest assertions cannot be used in a constructor, so the checks here are EXPECT: a
    // failure is recorded and the test body still runs.
    explicit Attached(double length = 4.0)
    {
        // The source drawing is a temporary that is gone at the end of this statement, so the
        // attach below has nothing but the saved file to read from.
        EXPECT_EQ(drawingWithLine(u"Walls", length, u"Dashes")->saveAs(path.c_str()), Tarn::eOk);
        EXPECT_EQ(kodbAttachXref(&drawing, path.c_str(), nullptr, block), Tarn::eOk);
        placed = place(drawing, block);
    }
    // The reload, unload and bind commands take a list of blocks, while detach takes a single id.
    // This wraps the one block in a new list at each call, so a test may change what it gets.
    KoArray<KoDbObjectId> blocks() const
    {
        KoArray<KoDbObjectId> ids;
        ids.append(block);
        return ids;
    }
};

// False has two meanings: the record is the drawing's own, or the id could not be opened at all.
// Where that difference matters, tests also check that the record exists under the expected name.
bool isDependentRecord(KoDbObjectId id)
{
    const KoDbObjectPointer<KoDbSymbolTableRecord> record(id, KoDb::kForRead);
    return record.status() == Tarn::eOk && record->isDependent();
}

// The statuses are dropped, and the id starts out null. A caller looking for a layer that may be
// absent therefore tests the id with isNull() instead of a status.
KoDbObjectId layerNamed(KoDbDatabase& drawing, const char16_t* name)
{
    KoDbLayerTable* table = nullptr;
    KoDbObjectId id;
    if (drawing.getSymbolTable(table, KoDb::kForRead) == Tarn::eOk) {
        (void)table->getAt(name, id);
        (void)table->close();
    }
    return id;
}

TEST(XrefCommands, ReloadShowsWhatTheFileHoldsNow)
{
    Attached attached;
    // Overwrites the file behind the reference with a line of 9.0 in place of 4.0, and without the
    // "Dashes" linetype. The host drawing is not touched by this.
    ASSERT_EQ(drawingWithLine(u"Walls", 9.0)->saveAs(attached.path.c_str()), Tarn::eOk);
    // Still the old length: a changed file does not show in the host until the reload is asked
    // for.
    EXPECT_EQ(lineLengths(attached.block), std::vector<double>{4.0});
    ASSERT_EQ(kodbReloadXrefs(&attached.drawing, attached.blocks()), Tarn::eOk);
    EXPECT_EQ(statusOf(attached.block), KoDb::kXrefStatusResolved);
    EXPECT_EQ(lineLengths(attached.block), std::vector<double>{9.0});
    // The dependent layer keeps its name through the reload, since the name is made of the
    // reference's name and the layer's name in the file, and neither changed.
    EXPECT_EQ(firstLayerName(attached.block), u"part|Walls");
    // The new drawing has no linetype of its own: the old one's dependent record is gone.
    EXPECT_EQ(linetypeOfLayer(attached.drawing, u"part|Walls"), u"Continuous");
}

// A reload whose file is gone answers eFileNotFound, one whose file is there but does not open as a drawing
// eFileAccessErr; either way the reference is left without its drawing.
TEST(XrefCommands, ReloadOfAMissingFileLeavesTheReferenceUnresolved)
{
    Attached attached;
    // Takes the file away while its drawing is still loaded, so the reload has a resolved
    // reference to lose.
    std::filesystem::remove(attached.folder.path("part.zsf"));
    EXPECT_EQ(kodbReloadXrefs(&attached.drawing, attached.blocks()), Tarn::eFileNotFound);
    EXPECT_EQ(statusOf(attached.block), KoDb::kXrefStatusNotFound);
    EXPECT_TRUE(lineLengths(attached.block).empty());
    // The reference's layer goes together with its entities, so an unresolved reference leaves no
    // "part|Walls" behind in this drawing.
    EXPECT_FALSE(hasLayer(attached.drawing, u"part|Walls"));

    // Puts a file back under the same path, but with plain text in it. The path is now found and
    // the open fails, which changes the error of the reload but not the status it leaves on the
    // block.
    attached.folder.write("part.zsf", "no drawing at all");
    EXPECT_EQ(kodbReloadXrefs(&attached.drawing, attached.blocks()), Tarn::eFileAccessErr);
    EXPECT_EQ(statusOf(attached.block), KoDb::kXrefStatusNotFound) << "a file that does not open is not found";
    EXPECT_TRUE(lineLengths(attached.block).empty());
}

TEST(XrefCommands, RefusedListsChangeNothing)
{
    Attached attached;
    KoArray<KoDbObjectId> none;
    KoArray<KoDbObjectId> notAnXref;
    // The current space is a real block of this drawing, so the list is refused for the kind of
    // block it names and not for a bad id.
    notAnXref.append(attached.drawing.currentSpaceId());
    // Three kinds of refusal follow. An empty list or a null database is eInvalidInput, an
    // ordinary block in a list is eWrongObjectType, and detach, which takes one id instead of a
    // list, answers eNotApplicable for the same block.
    EXPECT_EQ(kodbReloadXrefs(&attached.drawing, none), Tarn::eInvalidInput);
    EXPECT_EQ(kodbXrefReloadJustWithRedirection(nullptr, attached.blocks()), Tarn::eInvalidInput);
    EXPECT_EQ(kodbUnloadXrefs(&attached.drawing, notAnXref), Tarn::eWrongObjectType);
    EXPECT_EQ(kodbBindXrefs(&attached.drawing, notAnXref, false), Tarn::eWrongObjectType);
    EXPECT_EQ(kodbDetachXref(&attached.drawing, attached.drawing.currentSpaceId()), Tarn::eNotApplicable);
    // The attached reference must come through all five refusals still resolved.
    EXPECT_EQ(statusOf(attached.block), KoDb::kXrefStatusResolved);
}

// The drawing of a reference that is unloaded takes its own nested reference along when it is reloaded.
TEST(XrefCommands, AReloadAfterAnUnloadBringsTheNestedReferenceBack)
{
    TestHost host;
    kodb::test::TempFolder folder;
    const std::u16string inner = folder.file("inner.zsf");
    ASSERT_EQ(drawingWithLine(u"Inner", 1.0)->saveAs(inner.c_str()), Tarn::eOk);
    const std::u16string outer = folder.file("outer.zsf");
    {
        // The scope ends the life of this drawing once it is saved, so the host below meets the
        // nested reference through outer.zsf alone.
        auto drawing = drawingWithLine(u"Outer", 2.0);
        KoDbObjectId nested;
        ASSERT_EQ(kodbAttachXref(drawing.get(), inner.c_str(), nullptr, nested), Tarn::eOk);
        place(*drawing, nested);
        ASSERT_EQ(drawing->saveAs(outer.c_str()), Tarn::eOk);
    }
    KoDbDatabase drawing;
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, outer.c_str(), nullptr, block), Tarn::eOk);
    place(drawing, block);
    KoArray<KoDbObjectId> blocks;
    blocks.append(block);
    // The list names the outer reference only. The nested one is emptied with it, which the
    // missing "inner|Inner" layer on the next line shows.
    ASSERT_EQ(kodbUnloadXrefs(&drawing, blocks), Tarn::eOk);
    EXPECT_FALSE(hasLayer(drawing, u"inner|Inner"));
    // The host reloads it as it is, and as a file of the oldest and the newest version gives it back.
    KoDbDatabase oldest(false, true);
    // Both databases are made with (false, true), the form this file uses wherever a drawing file
    // is about to be read into the database. Hosts that start as drawings of their own use the
    // default constructor.
    KoDbDatabase newest(false, true);
    ASSERT_TRUE(kodb::test::saveAndReadBack(drawing, KoDb::kZsfR14, folder, oldest));
    ASSERT_TRUE(kodb::test::saveAndReadBack(drawing, KoDb::kZsf2010, folder, newest));
    for (KoDbDatabase* host : {&drawing, &oldest, &newest}) {
        SCOPED_TRACE(host == &drawing ? "as it is" : host == &oldest ? "oldest" : "newest");
        // Object ids belong to one database, so the id from the attach is of use in the first host
        // only. Looking the block up by name works in all three.
        const KoDbObjectId reloaded = blockNamed(*host, u"outer");
        KoArray<KoDbObjectId> chosen;
        chosen.append(reloaded);
        ASSERT_EQ(kodbReloadXrefs(host, chosen), Tarn::eOk);
        EXPECT_EQ(lineLengths(reloaded), std::vector<double>{2.0});
        // Also looked up after the reload, because the nested block has to be the one that the
        // reload brought back. Its line of 1.0 tells it from the outer drawing's line of 2.0.
        const KoDbObjectId nested = blockNamed(*host, u"inner");
        EXPECT_EQ(statusOf(nested), KoDb::kXrefStatusResolved);
        EXPECT_EQ(lineLengths(nested), std::vector<double>{1.0});
        EXPECT_TRUE(hasLayer(*host, u"inner|Inner"));
    }
}

TEST(XrefCommands, UnloadEmptiesTheBlockUntilItIsReloaded)
{
    Attached attached;
    ASSERT_EQ(kodbUnloadXrefs(&attached.drawing, attached.blocks()), Tarn::eOk);
    EXPECT_EQ(statusOf(attached.block), KoDb::kXrefStatusUnloaded);
    EXPECT_TRUE(lineLengths(attached.block).empty());
    EXPECT_FALSE(hasLayer(attached.drawing, u"part|Walls"));
    // Set before the second unload because the text of that command is looked for in the host's
    // output. The first unload ran without a working database, and its output is not examined.
    attached.host.setWorkingDatabase(&attached.drawing);
    // Unloading twice is not an error: the command answers eOk and tells the user that there was
    // nothing to do.
    EXPECT_EQ(kodbUnloadXrefs(&attached.drawing, attached.blocks()), Tarn::eOk) << "unloaded already";
    EXPECT_NE(attached.host.output().find(u"Nothing to unload: the references chosen are unloaded already."),
              std::u16string::npos);
    // The host outlives the drawing in this fixture, so the pointer is taken back before the
    // drawing is destroyed.
    attached.host.setWorkingDatabase(nullptr);
    ASSERT_EQ(kodbReloadXrefs(&attached.drawing, attached.blocks()), Tarn::eOk);
    EXPECT_EQ(statusOf(attached.block), KoDb::kXrefStatusResolved);
    EXPECT_EQ(lineLengths(attached.block), std::vector<double>{4.0});
}

// A bind that would bind an unloaded or missing reference, or a nested one without the reference that places it,
// binds nothing, says why and answers so; with leave to bind what is not loaded, a missing one becomes a block
// holding a text that names its file.
TEST(XrefCommands, ABindThatBindsNothingSaysWhyAndFails)
{
    Attached attached;
    attached.host.setWorkingDatabase(&attached.drawing);
    ASSERT_EQ(kodbUnloadXrefs(&attached.drawing, attached.blocks()), Tarn::eOk);
    // Drops what the unload may have printed, so the text found below can come only from the bind.
    attached.host.clearOutput();
    // With the leave to bind unloaded references not given, the refusal covers the whole call: the
    // status after it is still unloaded, and nothing has been turned into a block.
    EXPECT_EQ(kodbBindXrefs(&attached.drawing, attached.blocks(), false), Tarn::eXRefDependent);
    EXPECT_NE(attached.host.output().find(u"unloaded and cannot be bound:\n  \"part\""), std::u16string::npos)
        << kodb::test::narrow(attached.host.output());
    EXPECT_EQ(statusOf(attached.block), KoDb::kXrefStatusUnloaded);

    ASSERT_EQ(kodbReloadXrefs(&attached.drawing, attached.blocks()), Tarn::eOk);
    // Second case: the file goes missing. The reload above is needed first, since it takes the
    // reference out of the unloaded state that the first case was about.
    std::filesystem::remove(attached.folder.path("part.zsf"));
    ASSERT_EQ(kodbReloadXrefs(&attached.drawing, attached.blocks(), true), Tarn::eFileNotFound);
    ASSERT_EQ(statusOf(attached.block), KoDb::kXrefStatusNotFound);
    attached.host.clearOutput();
    EXPECT_EQ(kodbBindXrefs(&attached.drawing, attached.blocks(), false), Tarn::eXRefDependent);
    // The wording differs from that for an unloaded reference: here the name follows on the same
    // line, there it starts an indented line of its own. The two searches would not match each
    // other's text.
    EXPECT_NE(attached.host.output().find(u"cannot be bound: \"part\""), std::u16string::npos)
        << kodb::test::narrow(attached.host.output());
    EXPECT_EQ(statusOf(attached.block), KoDb::kXrefStatusNotFound);

    // Same list and same missing file as the refused call above, but with the last argument true.
    // The bind now succeeds, and the block's status becomes kXrefStatusNone, that of an ordinary
    // block.
    ASSERT_EQ(kodbBindXrefs(&attached.drawing, attached.blocks(), false, true), Tarn::eOk);
    EXPECT_EQ(statusOf(attached.block), KoDb::kXrefStatusNone);
    attached.host.setWorkingDatabase(nullptr);
}

// Binding single records: a record of the host's own is refused and nothing changes, a registered application is
// taken and left, and a layer bound alone keeps the entities that use it, under its bound name, with its linetype.
// Writes down the blocks of each xbind that listeners hear start.
class XbindStartListener : public KoRxEventReactor
{
public:
    // One entry for each xbind heard, holding a copy of its block ids. The number of entries
    // therefore tells how often the start was announced.
    std::vector<std::vector<KoDbObjectId>> starts;

    // The ids are copied because they are read after the command has returned. The other
    // arguments, the flag passed by reference among them, are left as they came.
    void xrefSubCommandStart(KoDbDatabase*, std::int32_t subCommand, const KoDbObjectIdArray& blockIds,
                             const char16_t* const*, const char16_t* const*, bool&) override
    {
        // The same notice carries other subcommands as well, so anything that is not an xbind is
        // passed over.
        if (subCommand == KoDb::kXrefXBind)
            starts.emplace_back(blockIds.begin(), blockIds.end());
    }
};

TEST(XrefCommands, XbindBindsChosenRecordsAloneAndRefusesOrdinaryOnes)
{
    Attached attached;
    attached.host.setWorkingDatabase(&attached.drawing);
    const KoDbObjectId walls = layerNamed(attached.drawing, u"part|Walls");
    ASSERT_TRUE(isDependentRecord(walls));
    KoArray<KoDbObjectId> ids;
    ids.append(walls);
    // The list now mixes a layer of the reference with the host's own layer "0". One unfit record
    // refuses the list as a whole, and the check after the call shows that the fit one was not
    // bound either.
    ids.append(layerNamed(attached.drawing, u"0"));
    EXPECT_EQ(kodbXBindXrefs(&attached.drawing, ids), Tarn::eWrongObjectType);
    EXPECT_TRUE(hasLayer(attached.drawing, u"part|Walls"));

    // Stays null when the host has no dependent registered application, and the block below is
    // then skipped. With several of them, the last one found is used.
    KoDbObjectId regApp;
    for (const KoDbObjectId id : kodb::liveRecordIds(attached.drawing.regAppTableId()))
        if (isDependentRecord(id))
            regApp = id;
    if (!regApp.isNull()) {
        KoArray<KoDbObjectId> apps;
        apps.append(regApp);
        EXPECT_EQ(kodbXBindXrefs(&attached.drawing, apps), Tarn::eOk);
        // The command answers eOk for a registered application and yet leaves the record
        // dependent, so success here does not mean that the record was bound.
        EXPECT_TRUE(isDependentRecord(regApp));
    }

    attached.host.clearOutput();
    // Removes layer "0", which was appended last, and leaves only the reference's layer for the
    // bind that should succeed.
    ids.removeLast();
    XbindStartListener listener;
    // The listener lives on the stack, so it has to be removed again before the function can
    // return. That is why the status is kept in a variable and asserted after removeReactor().
    KoDbEventImp::koDbEventObj()->addReactor(&listener);
    const Tarn::ErrorStatus bound = kodbXBindXrefs(&attached.drawing, ids);
    KoDbEventImp::koDbEventObj()->removeReactor(&listener);
    ASSERT_EQ(bound, Tarn::eOk);
    ASSERT_EQ(listener.starts.size(), 1U);
    EXPECT_EQ(listener.starts[0], std::vector<KoDbObjectId>{attached.block}) << "the reference the layer came from";
    // The command must close whatever transactions it opened, as one left active would take in the
    // work of the next command.
    EXPECT_EQ(attached.drawing.transactionManager()->numActiveTransactions(), 0);
    EXPECT_FALSE(hasLayer(attached.drawing, u"part|Walls"));
    // A bound name has "$0$" where the dependent name had the bar, so "part|Walls" becomes
    // "part$0$Walls".
    EXPECT_TRUE(hasLayer(attached.drawing, u"part$0$Walls"));
    EXPECT_FALSE(isDependentRecord(layerNamed(attached.drawing, u"part$0$Walls")));
    EXPECT_EQ(firstLayerName(attached.block), u"part$0$Walls");
    // Only the layer was in the list. Its linetype was bound along with it, because an own layer
    // could not go on using a record that still belongs to the reference. This is also why the
    // output below counts one linetype beside one layer.
    EXPECT_EQ(linetypeOfLayer(attached.drawing, u"part$0$Walls"), u"part$0$Dashes");
    const std::u16string told = attached.host.output();
    EXPECT_NE(told.find(u"1 linetypes bound."), std::u16string::npos) << kodb::test::narrow(told);
    EXPECT_NE(told.find(u"1 layers bound."), std::u16string::npos) << kodb::test::narrow(told);
    attached.host.setWorkingDatabase(nullptr);
}

// The names of the live records of the tables.
std::vector<std::u16string> recordNames(std::initializer_list<KoDbObjectId> tables)
{
    // Names are gathered table by table in the order given, so two calls with the same tables can
    // be compared directly. Records that cannot be opened or have no name are left out without an
    // error.
    std::vector<std::u16string> names;
    for (const KoDbObjectId table : tables)
        for (const KoDbObjectId id : kodb::liveRecordIds(table)) {
            const KoDbObjectPointer<KoDbSymbolTableRecord> record(id, KoDb::kForRead);
            const char16_t* name = nullptr;
            if (record.status() == Tarn::eOk && record->getName(name) == Tarn::eOk && name)
                names.emplace_back(name);
        }
    return names;
}

// A drawing of one line of the given length on layer "0".
std::unique_ptr<KoDbDatabase> drawingOnLayerZero(double length)
{
    // Unlike drawingWithLine(), this adds no layer of its own, so an attach has no new layer to
    // bring. Rewriting the file with it gives the same geometry with or without the text style
    // under test.
    auto drawing = std::make_unique<KoDbDatabase>();
    auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(length, 0, 0));
    line->setDatabaseDefaults(drawing.get());
    kodb::test::appendToBlock(drawing->currentSpaceId(), line);
    return drawing;
}

// Xbind binds a record where it stands: the id the drawing used names the bound record, which is what every
// holder of the old id would reach through a forwarding stub to a bound copy. The bound record is the drawing's
// own through a save and a read, and a new resolve of the reference brings a dependent record of its own again.
TEST(XrefCommands, AnXboundRecordIsTheDrawingsOwnForEveryHolderOfItsId)
{
    // No working database is set here, unlike in the test before: what is checked is records and
    // ids, not the text of the command.
    Attached attached;
    const KoDbObjectId walls = layerNamed(attached.drawing, u"part|Walls");
    KoArray<KoDbObjectId> ids;
    ids.append(walls);
    ASSERT_EQ(kodbXBindXrefs(&attached.drawing, ids), Tarn::eOk);
    // The id was taken under the old name and must be found under the new one, which shows that
    // the record was renamed in place. A bound copy would have an id of its own.
    EXPECT_EQ(layerNamed(attached.drawing, u"part$0$Walls"), walls);
    {
        // The scope closes the layer before the drawing is saved further down.
        const KoDbObjectPointer<KoDbLayerTableRecord> layer(walls, KoDb::kForRead);
        ASSERT_EQ(layer.status(), Tarn::eOk);
        const char16_t* name = nullptr;
        ASSERT_EQ(layer->getName(name), Tarn::eOk);
        EXPECT_EQ(std::u16string(name), u"part$0$Walls");
    }
    const std::vector<std::u16string> layers = recordNames({attached.drawing.layerTableId()});
    // Exactly one record has the bound name and none the old one, which rules out a copy left
    // beside the original.
    EXPECT_EQ(std::count(layers.begin(), layers.end(), u"part$0$Walls"), 1);
    EXPECT_EQ(std::count(layers.begin(), layers.end(), u"part|Walls"), 0);

    const std::u16string saved = attached.folder.file("host.zsf");
    ASSERT_EQ(attached.drawing.saveAs(saved.c_str()), Tarn::eOk);
    KoDbDatabase read(false, true);
    ASSERT_EQ(read.readZsfFile(saved.c_str()), Tarn::eOk);
    // The reference itself was not bound, so the resolve loads its drawing again. The host then
    // has two layers from one source: the bound "part$0$Walls" and a new dependent "part|Walls"
    // with a different id.
    ASSERT_EQ(kodbResolveCurrentXRefs(&read), Tarn::eOk);
    const KoDbObjectId bound = layerNamed(read, u"part$0$Walls");
    ASSERT_FALSE(bound.isNull());
    EXPECT_FALSE(isDependentRecord(bound));
    const KoDbObjectId again = layerNamed(read, u"part|Walls");
    ASSERT_FALSE(again.isNull()) << "the reference brings its layer again";
    EXPECT_NE(again, bound);
    EXPECT_TRUE(isDependentRecord(again));
    // The entities come from the referenced drawing, so after the resolve they are on its
    // dependent layer again and not on the bound one.
    EXPECT_EQ(firstLayerName(blockNamed(read, u"part")), u"part|Walls");
}

TEST(XrefCommands, ADrawingOfLayerZeroOnlyAddsNoLayerAndAStyleGoneFromTheFileGoesOnReload)
{
    TestHost host;
    TempFolder folder;
    const std::u16string path = folder.file("plan.zsf");
    {
        ASSERT_EQ(drawingOnLayerZero(3.0)->saveAs(path.c_str()), Tarn::eOk);
    }
    KoDbDatabase drawing;
    // Taken before the attach, to be compared as a whole afterwards. Equal lists mean that layer
    // "0" and the linetypes of the file were matched to the host's own and that no prefixed copy
    // was added.
    const std::vector<std::u16string> before = recordNames({drawing.layerTableId(), drawing.linetypeTableId()});
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, path.c_str(), nullptr, block), Tarn::eOk);
    place(drawing, block);
    EXPECT_EQ(statusOf(block), KoDb::kXrefStatusResolved);
    EXPECT_EQ(lineLengths(block), std::vector<double>{3.0});
    EXPECT_EQ(recordNames({drawing.layerTableId(), drawing.linetypeTableId()}), before);

    // A font the host loaded under the style's name is left without it when the style goes.
    KoDbObjectId font;
    {
        KoDbSymbolTable* table = nullptr;
        // The font table is reached through the implementation object and is handed out as a plain
        // symbol table, hence the cast to KoDbFontTable before add().
        ASSERT_EQ(drawing.imp()->getFontTable(table, KoDb::kForWrite), Tarn::eOk);
        auto* record = new KoDbFontTableRecord;
        // Written in other letter case than the style "plan|Notes" that the reload brings. The
        // font can lose its name with the style only if the two are matched without regard to
        // case.
        ASSERT_EQ(record->setName(u"PLAN|notes"), Tarn::eOk);
        ASSERT_EQ(static_cast<KoDbFontTable*>(table)->add(font, record), Tarn::eOk);
        EXPECT_EQ(record->close(), Tarn::eOk);
        EXPECT_EQ(table->close(), Tarn::eOk);
    }
    // Answers "?" when the record cannot be read, so a font that was erased or could not be opened
    // is not taken for one that merely lost its name.
    const auto fontName = [&font] {
        const KoDbObjectPointer<KoDbSymbolTableRecord> record(font, KoDb::kForRead);
        const char16_t* name = nullptr;
        return record.status() == Tarn::eOk && record->getName(name) == Tarn::eOk && name ? std::u16string(name)
                                                                                          : std::u16string(u"?");
    };

    // The drawing gains a text style, then loses it again: each reload follows the file.
    for (const bool withStyle : {true, false}) {
        SCOPED_TRACE(withStyle);
        auto plan = drawingOnLayerZero(3.0);
        if (withStyle) {
            KoDbTextStyleTable* styles = nullptr;
            ASSERT_EQ(plan->getSymbolTable(styles, KoDb::kForWrite), Tarn::eOk);
            kodb::test::addNamedRecord<KoDbTextStyleTableRecord>(*styles, u"Notes");
            ASSERT_EQ(styles->close(), Tarn::eOk);
        }
        ASSERT_EQ(plan->saveAs(path.c_str()), Tarn::eOk);
        KoArray<KoDbObjectId> blocks;
        blocks.append(block);
        ASSERT_EQ(kodbReloadXrefs(&drawing, blocks), Tarn::eOk);
        const std::vector<std::u16string> names = recordNames({drawing.textStyleTableId()});
        // Compares presence with withStyle itself, so one line checks both that the style appears
        // in the first round and that it is gone after the second.
        EXPECT_EQ(std::find(names.begin(), names.end(), u"plan|Notes") != names.end(), withStyle);
        EXPECT_EQ(fontName(), withStyle ? u"PLAN|notes" : u"");
    }
}

TEST(XrefCommands, TheReferenceMarkOfABlockIsSetAndClearedOnlyOnARecord)
{
    Attached attached;
    EXPECT_EQ(kodbiSetXrefFlags(nullptr, true), Tarn::eNullObjectPointer);
    KoDbObjectPointer<KoDbBlockTableRecord> block(attached.block, KoDb::kForWrite);
    ASSERT_EQ(block.status(), Tarn::eOk);
    // Refers into the open record, so it reads each change directly after the call and stays
    // usable while the block pointer is open.
    const KoDbImpBlockTableRecord& state = *block->blockImp();
    // Whatever this mark is at the start, it has to be the same after both calls. The test does
    // not assume a value for it.
    const bool skipped = state.hasXrefFlag(KoDbImpBlockTableRecord::kXrefSkipResolve);
    for (const bool on : {true, false}) {
        EXPECT_EQ(kodbiSetXrefFlags(block.object(), on), Tarn::eOk);
        EXPECT_EQ(state.hasXrefFlag(KoDbImpBlockTableRecord::kXrefMarked), on);
        EXPECT_EQ(state.hasXrefFlag(KoDbImpBlockTableRecord::kXrefSkipResolve), skipped) << "other marks stay";
    }
}

TEST(XrefCommands, DetachRemovesTheBlockItsReferencesAndItsRecords)
{
    Attached attached;
    // Taken before the detach, since the name finds nothing afterwards. The saved id still answers
    // isErased(), which tells an erased record from one that was merely renamed.
    const KoDbObjectId layer = layerNamed(attached.drawing, u"part|Walls");
    ASSERT_TRUE(isDependentRecord(layer));
    ASSERT_EQ(kodbDetachXref(&attached.drawing, attached.block), Tarn::eOk);
    EXPECT_TRUE(blockNamed(attached.drawing, u"part").isNull());
    // The detach removes the insertion as well as the block. An insertion left behind would refer
    // to a block that is gone.
    EXPECT_TRUE(attached.placed.isErased());
    EXPECT_TRUE(layer.isErased());
    EXPECT_FALSE(hasLayer(attached.drawing, u"part|Walls"));
}

TEST(XrefCommands, DetachKeepsAReferenceThatABlockStillPlaces)
{
    Attached attached;
    const KoDbObjectId holder = kodb::test::addBlock(attached.drawing, u"holder");
    // A second insertion, this time inside another block definition. The one that the fixture
    // places does not stop a detach, as the test before shows, but this one does, with
    // eDuplicateKey.
    kodb::test::appendToBlock(holder, new KoDbBlockReference(KoGePoint3d(0, 0, 0), attached.block));
    EXPECT_EQ(kodbDetachXref(&attached.drawing, attached.block), Tarn::eDuplicateKey);
    EXPECT_EQ(statusOf(attached.block), KoDb::kXrefStatusResolved);
    // The refusal comes before anything is erased: the insertion that a successful detach would
    // have removed is still there.
    EXPECT_FALSE(attached.placed.isErased());
}

// The host's function told of each reference bound.
std::vector<std::pair<KoDbDatabase*, std::u16string>> gBoundTold;

// Host functions are plain function pointers with no object behind them, which is why the calls
// are noted in a global. A null name is stored as an empty text, since a string cannot be built
// from a null pointer.
void noteBound(KoDbDatabase* database, const char16_t* name)
{
    gBoundTold.emplace_back(database, name ? name : u"");
}

// Stands in for the host application: it answers the number 124 with noteBound and every other
// number with null.
class BoundNoticeHost : public TarnInternalServices
{
public:
    TarnHostFunction hostFunction(std::int32_t number) override
    {
        // The cast drops the signature, so the parameters of noteBound have to match those the
        // caller uses for this number. The compiler cannot check that.
        return number == 124 ? reinterpret_cast<TarnHostFunction>(&noteBound) : nullptr;
    }
};

TEST(XrefCommands, TheHostHearsOfEachReferenceBound)
{
    Attached attached;
    BoundNoticeHost services;
    attached.host.setInternalServices(&services);
    // The table is filled from the services object and is emptied again right after the bind. Both
    // steps come before the assertions, so a failed check cannot leave a pointer to a local object
    // behind.
    kodbFillHostCallbackTable(&services);
    // The global may still hold entries of an earlier test, and the count below must be of this
    // bind alone.
    gBoundTold.clear();
    const Tarn::ErrorStatus bound = kodbBindXrefs(&attached.drawing, attached.blocks(), false, true);
    kodbFillHostCallbackTable(nullptr);
    attached.host.setInternalServices(nullptr);
    ASSERT_EQ(bound, Tarn::eOk);
    ASSERT_EQ(gBoundTold.size(), 1U);
    EXPECT_EQ(gBoundTold[0].first, &attached.drawing);
    // The name told is that of the reference, "part", without any bound-name suffix.
    EXPECT_EQ(gBoundTold[0].second, u"part");
}

// What the host's views of references hear, in order.
std::vector<std::u16string> gViewsTold;

namespace views {

// Leaves a "74" in the list when called. None of the lists expected below has one, so a call to it
// during unload, reload or detach would make the comparison fail.
bool wanted(std::int32_t)
{
    gViewsTold.emplace_back(u"74");
    return false;
}
void ends()
{
    gViewsTold.emplace_back(u"75");
}
void rolledBack(std::int32_t)
{
    gViewsTold.emplace_back(u"117");
}
void starts(std::int32_t command, std::int32_t)
{
    // Turns the command number into one digit by adding it to the character '0', so 6 gives
    // "121:6". This holds for numbers from 0 to 9.
    gViewsTold.emplace_back(u"121:" + std::u16string(1, static_cast<char16_t>(u'0' + command)));
}
void nodes(KoDbXrefGraphNode* const* list, std::int32_t count)
{
    // Joins the names of all nodes into a single entry, so the list for one reference reads
    // "122:part" and a second node would add another ":" and its name.
    std::u16string line = u"122";
    for (std::int32_t i = 0; i < count; ++i)
        line += u":" + std::u16string(list[i]->name());
    gViewsTold.push_back(line);
}
void detaching(KoDbBlockTableRecord*)
{
    gViewsTold.emplace_back(u"123");
}
void done(KoDbDatabase*, const char16_t* name)
{
    gViewsTold.push_back(u"124:" + std::u16string(name));
}
void allDetached()
{
    gViewsTold.emplace_back(u"125");
}
void reloaded()
{
    gViewsTold.emplace_back(u"120");
}
void reading()
{
    gViewsTold.emplace_back(u"78");
}
void readDone()
{
    gViewsTold.emplace_back(u"79");
}

} // namespace views

// Maps the host function numbers to the recorders above, each of which writes its own number into
// gViewsTold. Numbers not listed answer null. As the signatures are lost in the casts, a recorder
// must keep the parameters that belong to its number.
class XrefViewsHost : public TarnInternalServices
{
public:
    TarnHostFunction hostFunction(std::int32_t number) override
    {
        switch (number) {
        case 74: return reinterpret_cast<TarnHostFunction>(&views::wanted);
        case 75: return reinterpret_cast<TarnHostFunction>(&views::ends);
        case 117: return reinterpret_cast<TarnHostFunction>(&views::rolledBack);
        case 121: return reinterpret_cast<TarnHostFunction>(&views::starts);
        case 122: return reinterpret_cast<TarnHostFunction>(&views::nodes);
        case 123: return reinterpret_cast<TarnHostFunction>(&views::detaching);
        case 124: return reinterpret_cast<TarnHostFunction>(&views::done);
        case 125: return reinterpret_cast<TarnHostFunction>(&views::allDetached);
        case 120: return reinterpret_cast<TarnHostFunction>(&views::reloaded);
        case 78: return reinterpret_cast<TarnHostFunction>(&views::reading);
        case 79: return reinterpret_cast<TarnHostFunction>(&views::readDone);
        default: return nullptr;
        }
    }
};

// Unload, reload and detach of the working drawing's reference, each told to the host's views of references.
TEST(XrefCommands, TheHostsViewsHearOfUnloadReloadAndDetach)
{
    Attached attached;
    XrefViewsHost services;
    attached.host.setInternalServices(&services);
    // The commands are told to the host's views for the working drawing, so it is set before the
    // first command and taken back after the last.
    attached.host.setWorkingDatabase(&attached.drawing);
    kodbFillHostCallbackTable(&services);
    gViewsTold.clear();
    const Tarn::ErrorStatus unloaded = kodbUnloadXrefs(&attached.drawing, attached.blocks());
    // The list is copied and then cleared, so each command is compared with its own notices and
    // the order across commands does not mix.
    const std::vector<std::u16string> afterUnload = gViewsTold;
    gViewsTold.clear();
    const Tarn::ErrorStatus reloaded = kodbReloadXrefs(&attached.drawing, attached.blocks());
    const std::vector<std::u16string> afterReload = gViewsTold;
    gViewsTold.clear();
    const Tarn::ErrorStatus detached = kodbDetachXref(&attached.drawing, attached.block);
    // Read directly after the three commands and before the clean-up, and checked at the end with
    // the rest.
    const std::int32_t openTransactions = attached.drawing.transactionManager()->numActiveTransactions();
    kodbFillHostCallbackTable(nullptr);
    attached.host.setWorkingDatabase(nullptr);
    attached.host.setInternalServices(nullptr);
    ASSERT_EQ(unloaded, Tarn::eOk);
    // The order is part of the check. Unload reports "124:part" before its own start, "121:6",
    // then the node list, and closes with 120 and 75.
    EXPECT_EQ(afterUnload, (std::vector<std::u16string>{u"124:part", u"121:6", u"122:part", u"120", u"75"}));
    ASSERT_EQ(reloaded, Tarn::eOk);
    // The reload brackets its reading of the drawing with 78 and 79, which neither of the other
    // two commands does. It has no 124, as nothing is taken away.
    EXPECT_EQ(afterReload, (std::vector<std::u16string>{u"121:2", u"122:part", u"78", u"79", u"120", u"75"}));
    ASSERT_EQ(detached, Tarn::eOk);
    // The detach announces the block with 123 before it reports "124:part", and 125 takes the
    // place of the 120 that the other two send before the closing 75.
    EXPECT_EQ(gViewsTold, (std::vector<std::u16string>{u"121:4", u"122:part", u"123", u"124:part", u"125", u"75"}));
    EXPECT_EQ(openTransactions, 0);
    EXPECT_TRUE(blockNamed(attached.drawing, u"part").isNull());
}

TEST(XrefCommands, BindMakesTheEntitiesAndRecordsTheHostsOwn)
{
    for (const bool insertMode : {false, true}) {
        SCOPED_TRACE(insertMode ? "insert mode" : "bind mode");
        Attached attached;
        // Gives the host a "Walls" of its own, so the insert-mode bind has a namesake to merge
        // into. In bind mode the name would never clash, since the bound layer is called
        // "part$0$Walls".
        if (insertMode) {
            KoDbLayerTable* layers = nullptr;
            ASSERT_EQ(attached.drawing.getSymbolTable(layers, KoDb::kForWrite), Tarn::eOk);
            kodb::test::addNamedRecord<KoDbLayerTableRecord>(*layers, u"Walls");
            ASSERT_EQ(layers->close(), Tarn::eOk);
        }
        // Kept from before the bind, because in insert mode the record is erased and its name can
        // no longer be looked up.
        const KoDbObjectId dependentLayer = layerNamed(attached.drawing, u"part|Walls");
        ASSERT_EQ(kodbBindXrefs(&attached.drawing, attached.blocks(), insertMode), Tarn::eOk);
        const KoDbObjectPointer<KoDbBlockTableRecord> block(attached.block, KoDb::kForRead);
        ASSERT_EQ(block.status(), Tarn::eOk);
        EXPECT_FALSE(block->isFromExternalReference());
        EXPECT_EQ(block->xrefStatus(), KoDb::kXrefStatusNone);
        EXPECT_EQ(lineLengths(attached.block), std::vector<double>{4.0});
        EXPECT_FALSE(hasLayer(attached.drawing, u"part|Walls"));
        // The two modes differ in this name. Insert mode drops the prefix and ends on "Walls",
        // while bind mode turns the bar into "$0$".
        const std::u16string layer = insertMode ? u"Walls" : u"part$0$Walls";
        EXPECT_EQ(firstLayerName(attached.block), layer);
        EXPECT_FALSE(isDependentRecord(layerNamed(attached.drawing, layer.c_str())));
        EXPECT_EQ(linetypeOfLayer(attached.drawing, u"part$0$Walls"), insertMode ? u"" : u"part$0$Dashes");
        if (insertMode) {
            EXPECT_TRUE(dependentLayer.isErased()) << "merged into the host's own layer of that name";
        }
        // newIterator() hands over an object made with new, so the test deletes it after use.
        KoDbBlockTableRecordIterator* walk = nullptr;
        ASSERT_EQ(block->newIterator(walk), Tarn::eOk);
        KoDbObjectId entity;
        ASSERT_EQ(walk->getEntityId(entity), Tarn::eOk);
        // Before the bind the entities belong to the referenced drawing's database. An id that
        // names the host's database shows that they were moved or copied over and are not just
        // lent.
        EXPECT_EQ(entity.database(), &attached.drawing) << "the entity is the host's own";
        delete walk;
    }
}

// A bound drawing is the host's own: saved and read back without the referenced file, its block keeps the
// entities on the bound layer; and undoing the bind makes the block a reference of the drawing again.
TEST(XrefCommands, ABoundReferenceIsKeptBySaveAndGivenBackByUndo)
{
    Attached attached;
    // Recording has to be on before the bind, as an undo can only give back what was recorded. The
    // controller below is asserted because every later undo step goes through it.
    ASSERT_EQ(kodbiForceUndo(&attached.drawing), Tarn::eOk);
    KoDbImpUndoController* undo = kodb::undo::activeController(KoDbImpDatabase::of(&attached.drawing));
    ASSERT_NE(undo, nullptr);
    // Marks the start of a command. undoCommand(1) goes back to this mark, so it takes back the
    // bind as a whole and not the attach done by the fixture before it.
    undo->writeControl(KoDbImpUndoController::kCommand);
    ASSERT_EQ(kodbBindXrefs(&attached.drawing, attached.blocks(), false, true), Tarn::eOk);

    const std::u16string saved = attached.folder.file("host.zsf");
    ASSERT_EQ(attached.drawing.saveAs(saved.c_str()), Tarn::eOk);
    // With the file gone, whatever the read-back drawing shows must have come from the saved host.
    // The assertion also proves that the file was there to be removed.
    ASSERT_TRUE(std::filesystem::remove(std::filesystem::path(attached.path)));
    {
        KoDbDatabase read(false, true);
        ASSERT_EQ(read.readZsfFile(saved.c_str()), Tarn::eOk);
        // Resolving is still called, to show that the bound block is not taken for a reference and
        // looked up on disk.
        ASSERT_EQ(kodbResolveCurrentXRefs(&read), Tarn::eOk);
        const KoDbObjectId part = blockNamed(read, u"part");
        const KoDbObjectPointer<KoDbBlockTableRecord> block(part, KoDb::kForRead);
        ASSERT_EQ(block.status(), Tarn::eOk);
        EXPECT_FALSE(block->isFromExternalReference());
        EXPECT_EQ(lineLengths(part), std::vector<double>{4.0});
        EXPECT_EQ(firstLayerName(part), u"part$0$Walls");
        EXPECT_FALSE(isDependentRecord(layerNamed(read, u"part$0$Walls")));
    }

    // The save, the read and the removed file lie between the bind and this undo, and none of them
    // may disturb the recorded step.
    ASSERT_EQ(undo->undoCommand(1), Tarn::eOk);
    const KoDbObjectPointer<KoDbBlockTableRecord> block(attached.block, KoDb::kForRead);
    ASSERT_EQ(block.status(), Tarn::eOk);
    EXPECT_TRUE(block->isFromExternalReference());
    EXPECT_TRUE(hasLayer(attached.drawing, u"part|Walls"));
    EXPECT_FALSE(hasLayer(attached.drawing, u"part$0$Walls"));
}

// Undoing an insert-mode bind, or the xbind of a layer, gives the reference's layer back as it was.
TEST(XrefCommands, UndoingAnInsertBindOrAnXbindGivesTheDependentLayerBack)
{
    for (const bool xbind : {false, true}) {
        SCOPED_TRACE(xbind ? "xbind" : "insert mode");
        Attached attached;
        attached.host.setWorkingDatabase(&attached.drawing);
        ASSERT_EQ(kodbiForceUndo(&attached.drawing), Tarn::eOk);
        KoDbImpUndoController* undo = kodb::undo::activeController(KoDbImpDatabase::of(&attached.drawing));
        ASSERT_NE(undo, nullptr);
        // The same id is checked after the undo, so the layer must come back as the same record
        // and not just under the same name.
        const KoDbObjectId walls = layerNamed(attached.drawing, u"part|Walls");
        undo->writeControl(KoDbImpUndoController::kCommand);
        if (xbind) {
            KoArray<KoDbObjectId> ids;
            ids.append(walls);
            ASSERT_EQ(kodbXBindXrefs(&attached.drawing, ids), Tarn::eOk);
            EXPECT_TRUE(hasLayer(attached.drawing, u"part$0$Walls"));
        } else {
            ASSERT_EQ(kodbBindXrefs(&attached.drawing, attached.blocks(), true, true), Tarn::eOk);
            EXPECT_TRUE(hasLayer(attached.drawing, u"Walls"));
        }
        ASSERT_EQ(undo->undoCommand(1), Tarn::eOk);
        EXPECT_TRUE(hasLayer(attached.drawing, u"part|Walls"));
        EXPECT_TRUE(isDependentRecord(walls));
        // Both possible names are checked in both rounds: the xbind would leave "part$0$Walls"
        // behind, the insert-mode bind "Walls".
        EXPECT_FALSE(hasLayer(attached.drawing, u"part$0$Walls"));
        EXPECT_FALSE(hasLayer(attached.drawing, u"Walls"));
        attached.host.setWorkingDatabase(nullptr);
    }
}

// Writes down what listeners hear of records that the merge of a reference replaces or takes over.
class RecordFateListener : public KoRxEventReactor
{
public:
    std::vector<std::pair<KoDbObjectId, KoDbObjectId>> redirects; // new, old
    std::vector<KoDbObjectId> takenOver;
    // These two hold the databases of the last record taken over. That is enough here, as a
    // listener is registered for one command only.
    KoDbDatabase* takenFrom = nullptr;
    KoDbDatabase* takenTo = nullptr;

    // The new id comes first, in the notice as well as in the stored pair. Comparisons with
    // make_pair must keep that order.
    void redirected(const KoDbObjectId& newId, const KoDbObjectId& oldId) override
    {
        redirects.emplace_back(newId, oldId);
    }
    // The receiving database is the first argument and the one the record came from is the last,
    // the reverse of how the members above are declared.
    void comandeered(KoDbDatabase* to, const KoDbObjectId& id, KoDbDatabase* from) override
    {
        takenOver.push_back(id);
        takenTo = to;
        takenFrom = from;
    }
    // Asks whether the id is the one that others were redirected to. It does not find an id that
    // was itself replaced.
    bool redirectedTo(KoDbObjectId id) const
    {
        return std::any_of(redirects.begin(), redirects.end(), [&](const auto& pair) { return pair.first == id; });
    }
    bool tookOver(KoDbObjectId id) const
    {
        return std::find(takenOver.begin(), takenOver.end(), id) != takenOver.end();
    }
};

// A record copied into the host is taken over from the drawing; one that a host record stands for is redirected to
// it, the drawing's record forwarding to the host's: on attach, on reload, and when an insert-mode bind merges a
// record into the host's namesake.
TEST(XrefCommands, ListenersHearOfRecordsTakenOverOrRedirected)
{
    TestHost host;
    TempFolder folder;
    const std::u16string path = folder.file("part.zsf");
    ASSERT_EQ(drawingWithLine(u"Walls", 4.0, u"Dashes")->saveAs(path.c_str()), Tarn::eOk);
    KoDbDatabase drawing;
    KoDbObjectId block;
    // Attach, reload and bind each get a listener of their own, so a notice from one command
    // cannot satisfy a check on another.
    RecordFateListener attaching;
    KoDbEventImp::koDbEventObj()->addReactor(&attaching);
    const Tarn::ErrorStatus attached = kodbAttachXref(&drawing, path.c_str(), nullptr, block);
    KoDbEventImp::koDbEventObj()->removeReactor(&attaching);
    ASSERT_EQ(attached, Tarn::eOk);
    (void)place(drawing, block);
    const KoDbObjectId walls = layerNamed(drawing, u"part|Walls");
    const KoDbObjectId zero = layerNamed(drawing, u"0");
    EXPECT_TRUE(attaching.tookOver(walls));
    EXPECT_EQ(attaching.takenTo, &drawing);
    ASSERT_NE(attaching.takenFrom, nullptr);
    // The layer was taken over from the referenced drawing's own database, which must be a
    // different one from the host.
    EXPECT_NE(attaching.takenFrom, &drawing);
    // A record is either taken over or replaced, not both: "Walls" had no counterpart in the host,
    // so nothing was redirected to it.
    EXPECT_FALSE(attaching.redirectedTo(walls));
    ASSERT_TRUE(attaching.redirectedTo(zero)) << "the drawing's layer 0 is the host's";
    // Looks at those redirects that end at the host's layer "0". The old id still belongs to the
    // other database, and its stub leads on to the host's, so a holder of the old id ends up at
    // the host's layer.
    for (const auto& [to, from] : attaching.redirects)
        if (to == zero) {
            EXPECT_NE(from.stub()->ownDatabase(), &drawing);
            EXPECT_EQ(from.stub()->forwarded(), zero.stub()) << "the drawing's record forwards to the host's";
        }

    // The file changed, so the reload reads it again.
    ASSERT_EQ(drawingWithLine(u"Walls", 5.0, u"Dashes")->saveAs(path.c_str()), Tarn::eOk);
    RecordFateListener reloading;
    KoDbEventImp::koDbEventObj()->addReactor(&reloading);
    KoArray<KoDbObjectId> blocks;
    blocks.append(block);
    const Tarn::ErrorStatus reloaded = kodbReloadXrefs(&drawing, blocks);
    KoDbEventImp::koDbEventObj()->removeReactor(&reloading);
    ASSERT_EQ(reloaded, Tarn::eOk);
    // The name is looked up after the reload, so this asks about the record that is in the table
    // now. The reload takes the layer over again instead of keeping the earlier one silently.
    EXPECT_TRUE(reloading.tookOver(layerNamed(drawing, u"part|Walls"))) << "the reloaded drawing's layer, copied anew";
    EXPECT_TRUE(reloading.redirectedTo(zero));

    KoDbLayerTable* layers = nullptr;
    ASSERT_EQ(drawing.getSymbolTable(layers, KoDb::kForWrite), Tarn::eOk);
    // Added only now, since the attach and the reload were to run without a namesake. The
    // insert-mode bind needs it in order to merge "part|Walls" instead of renaming it.
    kodb::test::addNamedRecord<KoDbLayerTableRecord>(*layers, u"Walls");
    ASSERT_EQ(layers->close(), Tarn::eOk);
    const KoDbObjectId dependent = layerNamed(drawing, u"part|Walls");
    const KoDbObjectId own = layerNamed(drawing, u"Walls");
    RecordFateListener binding;
    KoDbEventImp::koDbEventObj()->addReactor(&binding);
    const Tarn::ErrorStatus bound = kodbBindXrefs(&drawing, blocks, true);
    KoDbEventImp::koDbEventObj()->removeReactor(&binding);
    ASSERT_EQ(bound, Tarn::eOk);
    // The pair reads new id, then old id: the host's own layer replaces the dependent one.
    EXPECT_NE(std::find(binding.redirects.begin(), binding.redirects.end(), std::make_pair(own, dependent)),
              binding.redirects.end())
        << "the dependent layer merged into the host's own";
}

// The lengths of the lines of a block in its drawing order.
std::vector<double> drawnLineLengths(KoDbObjectId blockId)
{
    // An empty result can mean a block without lines, a block that cannot be opened for writing,
    // or one without an order table. The last argument false asks for an existing table only,
    // whereas the test below passes true to have one made.
    std::vector<double> lengths;
    KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForWrite);
    KoDbSortentsTable* table = nullptr;
    if (block.status() != Tarn::eOk || block->getSortentsTable(table, KoDb::kForRead, false) != Tarn::eOk || !table)
        return lengths;
    KoArray<KoDbObjectId> order;
    (void)table->getFullDrawOrder(order);
    (void)table->close();
    for (const KoDbObjectId id : order) {
        const KoDbObjectPointer<KoDbLine> line(id, KoDb::kForRead);
        // Entities that are not lines fail to open as KoDbLine and are skipped, so the lengths
        // show the order of the lines among themselves.
        if (line.status() == Tarn::eOk)
            lengths.push_back(line->startPoint().distanceTo(line->endPoint()));
    }
    return lengths;
}

TEST(XrefCommands, BindKeepsTheDrawingOrderOfTheDrawing)
{
    TestHost host;
    TempFolder folder;
    const std::u16string path = folder.file("order.zsf");
    {
        auto drawing = drawingWithLine(u"Walls", 1.0);
        // The second line is 2.0 long and is appended after the one of 1.0. Creation order is
        // therefore 1.0, 2.0, and moving the second to the bottom makes the drawing order 2.0,
        // 1.0, which no plain walk through the block would give.
        const KoDbObjectId second = kodb::test::appendToBlock(drawing->currentSpaceId(),
                                                              new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 2, 0)));
        KoDbObjectPointer<KoDbBlockTableRecord> space(drawing->currentSpaceId(), KoDb::kForWrite);
        KoDbSortentsTable* table = nullptr;
        ASSERT_EQ(space->getSortentsTable(table, KoDb::kForWrite, true), Tarn::eOk);
        KoArray<KoDbObjectId> bottom;
        bottom.append(second);
        ASSERT_EQ(table->moveToBottom(bottom), Tarn::eOk);
        (void)table->close();
        (void)space.close();
        // The helper opens the space for writing itself, so the table and the space had to be
        // closed just above. Checking the order here makes sure that the file really has the
        // unusual order before the host sees it.
        ASSERT_EQ(drawnLineLengths(drawing->currentSpaceId()), (std::vector<double>{2.0, 1.0}));
        ASSERT_EQ(drawing->saveAs(path.c_str()), Tarn::eOk);
    }
    KoDbDatabase drawing;
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, path.c_str(), nullptr, block), Tarn::eOk);
    place(drawing, block);
    KoArray<KoDbObjectId> blocks;
    blocks.append(block);
    ASSERT_EQ(kodbBindXrefs(&drawing, blocks, false), Tarn::eOk);
    // The entities are the host's own by now and have new ids, so the order is compared by length.
    EXPECT_EQ(drawnLineLengths(block), (std::vector<double>{2.0, 1.0}));
}

TEST(XrefCommands, BindBringsTheStylesOfTheDrawingThatNothingUses)
{
    TestHost host;
    TempFolder folder;
    const std::u16string path = folder.file("styles.zsf");
    {
        auto drawing = drawingWithLine(u"Walls", 1.0);
        KoDbObjectPointer<KoDbDictionary> styles(drawing->mLStyleDictionaryId(), KoDb::kForWrite);
        ASSERT_EQ(styles.status(), Tarn::eOk);
        auto* style = new KoDbMlineStyle;
        ASSERT_EQ(style->setName(u"DOUBLE"), Tarn::eOk);
        KoDbObjectId id;
        // Puts the style into the drawing's dictionary without any multiline that uses it. A bind
        // that followed only the entities would miss it.
        ASSERT_EQ(styles->setAt(u"DOUBLE", style, id), Tarn::eOk);
        (void)style->close();
        (void)styles.close();
        ASSERT_EQ(drawing->saveAs(path.c_str()), Tarn::eOk);
    }
    KoDbDatabase drawing;
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, path.c_str(), nullptr, block), Tarn::eOk);
    place(drawing, block);
    // Opens the dictionary anew at each call, so it can be asked before and after the bind and
    // holds nothing open while the bind runs.
    auto hasStyle = [&] {
        const KoDbObjectPointer<KoDbDictionary> styles(drawing.mLStyleDictionaryId(), KoDb::kForRead);
        return styles.status() == Tarn::eOk && styles->has(u"DOUBLE");
    };
    // An attach alone does not bring the style. This makes the check after the bind mean
    // something.
    EXPECT_FALSE(hasStyle());
    KoArray<KoDbObjectId> blocks;
    blocks.append(block);
    ASSERT_EQ(kodbBindXrefs(&drawing, blocks, false), Tarn::eOk);
    EXPECT_TRUE(hasStyle());
}

TEST(XrefCommands, BindBringsTheGroupsOfTheDrawing)
{
    TestHost host;
    TempFolder folder;
    const std::u16string path = folder.file("grouped.zsf");
    {
        auto drawing = drawingWithLine(u"Walls", 1.0);
        KoDbBlockTableRecordIterator* walk = nullptr;
        {
            // The scope closes the space before the line is put into a group. The iterator lives
            // on until it is deleted below.
            const KoDbObjectPointer<KoDbBlockTableRecord> model(drawing->currentSpaceId(), KoDb::kForRead);
            ASSERT_EQ(model->newIterator(walk), Tarn::eOk);
        }
        KoDbObjectId line;
        ASSERT_EQ(walk->getEntityId(line), Tarn::eOk);
        delete walk;
        auto* group = new KoDbGroup(u"the walls");
        KoDbObjectPointer<KoDbDictionary> groups(drawing->groupDictionaryId(), KoDb::kForWrite);
        KoDbObjectId groupId;
        ASSERT_EQ(groups->setAt(u"WALLS", group, groupId), Tarn::eOk);
        ASSERT_EQ(group->append(line), Tarn::eOk);
        ASSERT_EQ(group->close(), Tarn::eOk);
        (void)groups.close();
        ASSERT_EQ(drawing->saveAs(path.c_str()), Tarn::eOk);
    }
    KoDbDatabase drawing;
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, path.c_str(), nullptr, block), Tarn::eOk);
    place(drawing, block);
    KoArray<KoDbObjectId> blocks;
    blocks.append(block);
    // Answers -1 when the dictionary cannot be opened, which keeps that case apart from a
    // dictionary with no entries.
    auto groupCount = [&]() -> std::int64_t {
        const KoDbObjectPointer<KoDbDictionary> groups(drawing.groupDictionaryId(), KoDb::kForRead);
        return groups.status() == Tarn::eOk ? static_cast<std::int64_t>(groups->numEntries()) : -1;
    };
    // Counted after the attach and before the bind, so the one group gained below is the work of
    // the bind.
    const std::int64_t before = groupCount();
    ASSERT_EQ(kodbBindXrefs(&drawing, blocks, false), Tarn::eOk);
    EXPECT_EQ(groupCount(), before + 1);
}

// The reference and the layer states that come with it outlive a save in every version and a write of the
// exchange file in both its forms: the states, which are not saved, come again when the reference is resolved.
TEST(XrefCommands, TheHostKeepsItsReferencesInEveryFormat)
{
    Attached attached;
    {
        // Replaces the fixture's file by the same drawing with a layer state in it. The reload is
        // what brings the state into the host, under the reference's name and two underscores:
        // "part__Plan".
        auto part = drawingWithLine(u"Walls", 4.0, u"Dashes");
        ASSERT_EQ(kodbLayerStateManager(part.get())->saveLayerState(u"Plan", KoDbLayerStateManager::kNone), Tarn::eOk);
        ASSERT_EQ(part->saveAs(attached.path.c_str()), Tarn::eOk);
        ASSERT_EQ(kodbReloadXrefs(&attached.drawing, attached.blocks()), Tarn::eOk);
        ASSERT_TRUE(kodbLayerStateManager(&attached.drawing)->isDependentLayerState(u"part__Plan"));
    }
    // One way of writing the host. The version is used for drawing files and the precision for
    // exchange files, so each row fills in one value that its round does not read.
    struct Format
    {
        const char* name;
        KoDb::KoDbZsfVersion version;
        bool exchange;
        std::int32_t precision;
    };
    // Four drawing-file versions and two exchange files. The precision tells the two exchange
    // forms apart: 16 is passed for the one and -1 for the binary one.
    for (const Format format :
         {Format{"h27.zsf", KoDb::kZsf2010, false, 0}, Format{"h25.zsf", KoDb::kZsf2007, false, 0},
          Format{"h23.zsf", KoDb::kZsf2004, false, 0}, Format{"h21.zsf", KoDb::kZsfR14, false, 0},
          Format{"h.ztx", KoDb::kZsf2010, true, 16}, Format{"binary.ztx", KoDb::kZsf2010, true, -1}}) {
        SCOPED_TRACE(format.name);
        const std::u16string path = attached.folder.file(format.name);
        KoDbDatabase read(false, true);
        if (format.exchange) {
            ASSERT_EQ(attached.drawing.ztxOut(path.c_str(), format.precision), Tarn::eOk);
            ASSERT_EQ(read.ztxIn(path.c_str()), Tarn::eOk);
        } else {
            ASSERT_EQ(attached.drawing.saveAs(path.c_str(), false, format.version), Tarn::eOk);
            ASSERT_EQ(read.readZsfFile(path.c_str()), Tarn::eOk);
        }
        const KoDbObjectId block = blockNamed(read, u"part");
        // Checked before the resolve: the block has to be in the file itself, as a reference with
        // its path but without entities.
        ASSERT_FALSE(block.isNull());
        {
            const KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForRead);
            ASSERT_EQ(record.status(), Tarn::eOk);
            EXPECT_TRUE(record->isFromExternalReference());
            EXPECT_EQ(std::u16string(record->pathName()), attached.path);
            EXPECT_TRUE(lineLengths(block).empty()) << "the drawing's entities are not saved with the host";
        }
        KoDbLayerStateManager* states = kodbLayerStateManager(&read);
        {
            // The dictionary is looked at in a scope of its own, so it is closed again before the
            // resolve puts the dependent state back.
            const KoDbObjectPointer<KoDbDictionary> saved(states->layerStatesDictionaryId(true), KoDb::kForRead);
            ASSERT_EQ(saved.status(), Tarn::eOk);
            EXPECT_FALSE(saved->has(u"part__Plan")) << "the dependent state is not saved, nor its entry";
        }
        // From here on the contents come from the referenced file and no longer from the format
        // under test, so the expectations are the same for all six.
        ASSERT_EQ(kodbResolveCurrentXRefs(&read), Tarn::eOk);
        EXPECT_EQ(statusOf(block), KoDb::kXrefStatusResolved);
        EXPECT_EQ(lineLengths(block), std::vector<double>{4.0});
        EXPECT_EQ(firstLayerName(block), u"part|Walls");
        EXPECT_TRUE(states->isDependentLayerState(u"part__Plan"));
    }
}

// A nested reference, an overlay and an unloaded reference each keep what they are through a file of every version
// and both exchange forms: the oldest format keeps the unloaded state in a store of the block's own.
TEST(XrefCommands, NestedOverlaidAndUnloadedReferencesKeepTheirStateInEveryFormat)
{
    TestHost host;
    kodb::test::TempFolder folder;
    // Writes a drawing with one line on the given layer and returns its path. When a path is
    // passed as the last argument, that file is attached and placed first, so the result carries a
    // nested reference. It must be a file already saved.
    const auto saved = [&folder](const std::string& name, const char16_t* layer, double length,
                                 const std::u16string& attached = {}) {
        auto drawing = drawingWithLine(layer, length);
        if (!attached.empty()) {
            KoDbObjectId block;
            EXPECT_EQ(kodbAttachXref(drawing.get(), attached.c_str(), nullptr, block), Tarn::eOk);
            place(*drawing, block);
        }
        const std::u16string path = folder.file(name);
        EXPECT_EQ(drawing->saveAs(path.c_str()), Tarn::eOk);
        return path;
    };
    // The inner call is an argument, so inner.zsf is on disk before the outer drawing attaches it.
    const std::u16string outer = saved("outer.zsf", u"Outer", 2.0, saved("inner.zsf", u"Inner", 1.0));
    const std::u16string overlay = saved("lay.zsf", u"Lay", 3.0);
    const std::u16string unloaded = saved("off.zsf", u"Off", 4.0);
    KoDbDatabase drawing;
    KoArray<KoDbObjectId> off;
    // The three references differ in line length (2.0, 3.0 and 4.0, with 1.0 for the nested one),
    // so the lengths below also tell which drawing was loaded into which block.
    for (const auto& [path, isOverlay] :
         {std::pair{outer, false}, std::pair{overlay, true}, std::pair{unloaded, false}}) {
        KoDbObjectId block;
        ASSERT_EQ(isOverlay ? kodbOverlayXref(&drawing, path.c_str(), nullptr, block)
                            : kodbAttachXref(&drawing, path.c_str(), nullptr, block),
                  Tarn::eOk);
        place(drawing, block);
        // Only the third block goes into the list to unload. The other two must stay resolved
        // through the same save.
        if (path == unloaded)
            off.append(block);
    }
    ASSERT_EQ(kodbUnloadXrefs(&drawing, off), Tarn::eOk);
    struct Format
    {
        const char* name;
        KoDb::KoDbZsfVersion version;
        // Serves as the switch between the two kinds of file as well, so 0 cannot be used as a
        // precision here.
        std::int32_t exchange; // the precision of an exchange file, 0 for a drawing file
    };
    for (const Format format : {Format{"h27.zsf", KoDb::kZsf2010, 0}, Format{"h25.zsf", KoDb::kZsf2007, 0},
                                Format{"h23.zsf", KoDb::kZsf2004, 0}, Format{"h21.zsf", KoDb::kZsfR14, 0},
                                Format{"h.ztx", KoDb::kZsf2010, 16}, Format{"binary.ztx", KoDb::kZsf2010, -1}}) {
        SCOPED_TRACE(format.name);
        const std::u16string path = folder.file(format.name);
        KoDbDatabase read(false, true);
        if (format.exchange != 0) {
            ASSERT_EQ(drawing.ztxOut(path.c_str(), format.exchange), Tarn::eOk);
            ASSERT_EQ(read.ztxIn(path.c_str()), Tarn::eOk);
        } else {
            ASSERT_EQ(drawing.saveAs(path.c_str(), false, format.version), Tarn::eOk);
            ASSERT_EQ(read.readZsfFile(path.c_str()), Tarn::eOk);
        }
        // The resolve loads what is to be loaded and has to pass over the unloaded reference. The
        // nested one is never listed in the host's own attaches and comes in with "outer".
        ASSERT_EQ(kodbResolveCurrentXRefs(&read), Tarn::eOk);
        EXPECT_EQ(lineLengths(blockNamed(read, u"outer")), std::vector<double>{2.0});
        EXPECT_EQ(lineLengths(blockNamed(read, u"inner")), std::vector<double>{1.0});
        EXPECT_EQ(lineLengths(blockNamed(read, u"lay")), std::vector<double>{3.0});
        EXPECT_TRUE(KoDbObjectPointer<KoDbBlockTableRecord>(blockNamed(read, u"lay"), KoDb::kForRead)
                        ->isFromOverlayReference());
        // The file off.zsf is still there and could be read, so the empty block is due to the kept
        // state and not to a missing file.
        EXPECT_EQ(statusOf(blockNamed(read, u"off")), KoDb::kXrefStatusUnloaded);
        EXPECT_TRUE(lineLengths(blockNamed(read, u"off")).empty());
    }
}

} // namespace

namespace {

TEST(XrefCommands, ARestoreGivesTheRecordsTheirNamesAndTheReverseTakesThemBack)
{
    Attached attached;
    KoDbDatabase* xref = nullptr;
    {
        const KoDbObjectPointer<KoDbBlockTableRecord> block(attached.block, KoDb::kForRead);
        // The referenced drawing's own database, which is the object that the restore calls below
        // are made on. Calling the same on the host answers eNotApplicable.
        xref = block->xrefDatabase();
    }
    ASSERT_NE(xref, nullptr);
    const KoDbObjectId layer = layerNamed(attached.drawing, u"part|Walls");
    // Forwarding can be restored only after the originals were, so the first call is refused. The
    // two calls switch between two states, and a second step in the same direction is refused as
    // well, with eAlreadyInDb.
    EXPECT_EQ(xref->restoreForwardingXrefSymbols(), Tarn::eNotApplicable);
    ASSERT_EQ(xref->restoreOriginalXrefSymbols(), Tarn::eOk);
    EXPECT_EQ(xref->restoreOriginalXrefSymbols(), Tarn::eAlreadyInDb);
    // The same id answers to "Walls" while restored and to "part|Walls" afterwards. The record is
    // renamed and its dependence is switched off and on, but it is not replaced.
    EXPECT_EQ(layerNamed(attached.drawing, u"Walls"), layer);
    EXPECT_FALSE(isDependentRecord(layer));
    ASSERT_EQ(xref->restoreForwardingXrefSymbols(), Tarn::eOk);
    EXPECT_EQ(layerNamed(attached.drawing, u"part|Walls"), layer);
    EXPECT_TRUE(isDependentRecord(layer));
    EXPECT_EQ(firstLayerName(attached.block), u"part|Walls");
    EXPECT_EQ(attached.drawing.restoreOriginalXrefSymbols(), Tarn::eNotApplicable) << "the host is no reference";

    // Taking the records back leaves the block showing the drawing's model space, with what was added meanwhile.
    ASSERT_EQ(xref->restoreOriginalXrefSymbols(), Tarn::eOk);
    // Adds a line of 7.0 to the referenced drawing while it has its records back. The block is
    // expected to show it next to the first line, giving 4.0 and 7.0.
    kodb::test::appendToBlock(xref->currentSpaceId(), new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 7, 0)));
    ASSERT_EQ(xref->restoreForwardingXrefSymbols(), Tarn::eOk);
    EXPECT_EQ(lineLengths(attached.block), (std::vector<double>{4.0, 7.0}));
}

} // namespace

namespace {

TEST(XrefCommands, TheLayerFilterOfReferencesHasANodeForEachReference)
{
    Attached attached;
    // The filter is given no drawing by the test, so the working database has to be in place
    // before the nested filters are generated.
    attached.host.setWorkingDatabase(&attached.drawing);
    KoLyXrefFilter filter;
    ASSERT_EQ(filter.generateNested(), Tarn::eOk);
    ASSERT_EQ(filter.getNestedFilters().length(), 1);
    KoLyLayerFilter* node = filter.getNestedFilters()[0];
    EXPECT_EQ(std::u16string(node->name()), u"part");
    const KoDbObjectPointer<KoDbLayerTableRecord> layer(layerNamed(attached.drawing, u"part|Walls"), KoDb::kForRead);
    // The node for "part" must accept a layer of that reference, so it is not only the name of the
    // node that counts.
    EXPECT_TRUE(node->filter(layer.object()));
    attached.host.setWorkingDatabase(nullptr);
}

} // namespace

namespace {

TEST(XrefCommands, ABindTellsTheBlockCloneReactorsWhichBlockTookTheDrawing)
{
    Attached attached;
    KoDbBlockCloneReactor reactor;
    kodbSetDynamicBlockCloneReactor(&reactor);
    // Reports a block while the reactor is registered but no clone is under way. The empty list
    // after it shows that such a report is not passed on, so the entries found after the bind are
    // the bind's own.
    kodbiAddBlockInfo(attached.block, attached.block);
    EXPECT_EQ(reactor.sourceBlocks().length(), 0) << "heard only while registered for a clone";
    ASSERT_EQ(kodbBindXrefs(&attached.drawing, attached.blocks(), false), Tarn::eOk);
    kodbSetDynamicBlockCloneReactor(nullptr);
    // A lower bound only: the bind may report further blocks, and what matters is that the
    // reference's block is among the destinations.
    ASSERT_GE(reactor.destinationBlocks().length(), 1);
    EXPECT_TRUE(reactor.destinationBlocks().contains(attached.block));
}

} // namespace

namespace {

TEST(XrefCommands, BindCopiesTheBlocksTheDrawingPlacesUnderBoundNames)
{
    TestHost host;
    TempFolder folder;
    const std::u16string path = folder.file("blocks.zsf");
    {
        auto drawing = drawingWithLine(u"Walls", 1.0);
        const KoDbObjectId door = kodb::test::addBlock(*drawing, u"Door");
        // The lengths work as labels: 2.0 for the line in "Door", 5.0 for the one in the anonymous
        // block and 1.0 for the drawing's own line.
        kodb::test::appendToBlock(door, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 2, 0)));
        place(*drawing, door);
        // A second block whose name starts with an asterisk. The test does not look it up by name
        // in the host but finds it through the insertion that places it.
        const KoDbObjectId anonymous = kodb::test::addBlock(*drawing, u"*U");
        kodb::test::appendToBlock(anonymous, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 5, 0)));
        place(*drawing, anonymous);
        ASSERT_EQ(drawing->saveAs(path.c_str()), Tarn::eOk);
    }
    KoDbDatabase drawing;
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, path.c_str(), nullptr, block), Tarn::eOk);
    place(drawing, block);
    KoArray<KoDbObjectId> blocks;
    blocks.append(block);
    ASSERT_EQ(kodbBindXrefs(&drawing, blocks, false), Tarn::eOk);
    // The prefix is the reference's name, "blocks", taken from blocks.zsf.
    const KoDbObjectId door = blockNamed(drawing, u"blocks$0$Door");
    ASSERT_FALSE(door.isNull());
    EXPECT_EQ(lineLengths(door), std::vector<double>{2.0});
    // The bound drawing's references place the host's copies, the anonymous one among them.
    std::vector<double> placed;
    const KoDbObjectPointer<KoDbBlockTableRecord> bound(block, KoDb::kForRead);
    KoDbBlockTableRecordIterator* walk = nullptr;
    ASSERT_EQ(bound->newIterator(walk), Tarn::eOk);
    // Walks the bound block and follows its insertions to the blocks they place. The drawing's own
    // line of 1.0 is not a block reference, so it adds nothing to the list.
    for (; !walk->done(); walk->step()) {
        KoDbEntity* entity = nullptr;
        if (walk->getEntity(entity, KoDb::kForRead) != Tarn::eOk)
            continue;
        if (const auto* reference = KoDbBlockReference::cast(entity)) {
            // An insertion that still pointed into the referenced drawing's database would show
            // here, even if its geometry looked right.
            EXPECT_EQ(reference->blockTableRecord().database(), &drawing);
            for (const double length : lineLengths(reference->blockTableRecord()))
                placed.push_back(length);
        }
        (void)entity->close();
    }
    delete walk;
    // The order of the insertions is not what is tested, so the lengths are sorted before the
    // comparison.
    std::sort(placed.begin(), placed.end());
    EXPECT_EQ(placed, (std::vector<double>{2.0, 5.0}));
}

// A reference's own block chosen for binding is bound whole; the reference its drawing nests stays a reference.
TEST(XrefCommands, XbindOfAReferencesBlockBindsItWhole)
{
    TestHost host;
    TempFolder folder;
    const std::u16string inner = folder.file("inner.zsf");
    ASSERT_EQ(drawingWithLine(u"Glass", 3.0)->saveAs(inner.c_str()), Tarn::eOk);
    const std::u16string outer = folder.file("outer.zsf");
    {
        auto drawing = drawingWithLine(u"Walls", 1.0);
        KoDbObjectId nested;
        ASSERT_EQ(kodbAttachXref(drawing.get(), inner.c_str(), nullptr, nested), Tarn::eOk);
        place(*drawing, nested);
        ASSERT_EQ(drawing->saveAs(outer.c_str()), Tarn::eOk);
    }
    KoDbDatabase drawing;
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, outer.c_str(), nullptr, block), Tarn::eOk);
    place(drawing, block);
    // Attaching the outer drawing also brings a block for the reference inside it. Its id is taken
    // before the bind, so the later checks are about this same block.
    const KoDbObjectId nested = blockNamed(drawing, u"inner");
    ASSERT_FALSE(nested.isNull());
    KoArray<KoDbObjectId> ids;
    // The list holds the block of a reference itself and not one of its dependent records, which
    // makes the command bind the whole drawing.
    ids.append(block);
    ASSERT_EQ(kodbXBindXrefs(&drawing, ids), Tarn::eOk);
    {
        const KoDbObjectPointer<KoDbBlockTableRecord> bound(block, KoDb::kForRead);
        EXPECT_FALSE(bound->isFromExternalReference());
        EXPECT_EQ(bound->database(), &drawing);
        // The nested block is not in the list and must remain a reference with its line of 3.0,
        // although the drawing that places it is now the host's own.
        const KoDbObjectPointer<KoDbBlockTableRecord> kept(nested, KoDb::kForRead);
        EXPECT_TRUE(kept->isFromExternalReference());
    }
    EXPECT_EQ(lineLengths(block), std::vector<double>{1.0});
    EXPECT_TRUE(hasLayer(drawing, u"outer$0$Walls"));
    EXPECT_EQ(lineLengths(nested), std::vector<double>{3.0});
}

// In insert mode a block of the drawing whose name the host has merges into the host's, unless the host's places
// the reference: then it is bound under a numbered name.
// Shape-file styles of the drawing that the host lacks each come in, under the name that such styles share, and
// keep their files; a bind gives each a bound name of its own.
TEST(XrefCommands, EachShapeFileStyleOfTheDrawingComesInAndIsBound)
{
    TestHost host;
    kodb::test::TempFolder folder;
    const std::u16string path = folder.file("part.zsf");
    {
        auto part = drawingWithLine(u"Walls", 4.0);
        KoDbTextStyleTable* styles = nullptr;
        ASSERT_EQ(part->getSymbolTable(styles, KoDb::kForWrite), Tarn::eOk);
        // Two shape-file styles that differ in their file only. Neither is given a name, so the
        // file is what tells them apart throughout the test.
        for (const char16_t* file : {u"first.shx", u"second.shx"}) {
            auto* shape = new KoDbTextStyleTableRecord;
            shape->setIsShapeFile(1);
            EXPECT_EQ(shape->setFileName(file), Tarn::eOk);
            kodb::test::addRecord(*styles, shape);
        }
        ASSERT_EQ(styles->close(), Tarn::eOk);
        ASSERT_EQ(part->saveAs(path.c_str()), Tarn::eOk);
    }
    // The names and files of the host's shape-file styles.
    const auto shapeStyles = [](KoDbDatabase& drawing) {
        std::vector<std::pair<std::u16string, std::u16string>> found;
        for (const KoDbObjectId id : kodb::liveRecordIds(drawing.textStyleTableId())) {
            const KoDbObjectPointer<KoDbTextStyleTableRecord> style(id, KoDb::kForRead);
            const char16_t* name = nullptr;
            const char16_t* file = nullptr;
            if (style.status() == Tarn::eOk && style->isShapeFile() && style->getName(name) == Tarn::eOk &&
                style->fileName(file) == Tarn::eOk)
                found.emplace_back(name ? name : u"", file ? file : u"");
        }
        // Sorted by name and then by file, so the comparisons below do not depend on the order of
        // the table.
        std::sort(found.begin(), found.end());
        return found;
    };
    KoDbDatabase drawing;
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, path.c_str(), nullptr, block), Tarn::eOk);
    place(drawing, block);
    using Styles = std::vector<std::pair<std::u16string, std::u16string>>;
    // Two records under one name, "SHAPE|REF". A lookup by that name could find only one of them,
    // so they have to be matched by file.
    EXPECT_EQ(shapeStyles(drawing), (Styles{{u"SHAPE|REF", u"first.shx"}, {u"SHAPE|REF", u"second.shx"}}));
    KoArray<KoDbObjectId> ids;
    ids.append(block);
    ASSERT_EQ(kodbReloadXrefs(&drawing, ids), Tarn::eOk);
    // A reload that matched by name would merge the two or add more. The number stays at two.
    EXPECT_EQ(shapeStyles(drawing).size(), 2U) << "a reload finds each by its file";
    ASSERT_EQ(kodbBindXrefs(&drawing, ids, false), Tarn::eOk);
    EXPECT_EQ(firstLayerName(block), u"part$0$Walls");
    // Names have to differ once bound. The first takes "$0$", the second would clash with it and
    // gets the next number, "$1$".
    EXPECT_EQ(shapeStyles(drawing), (Styles{{u"SHAPE$0$REF", u"first.shx"}, {u"SHAPE$1$REF", u"second.shx"}}));
}

// A record that an insert-mode bind merges into the host's namesake is told by its own table's kind.
TEST(XrefCommands, InsertModeTellsEachRecordMergedByItsKind)
{
    Attached attached;
    attached.host.setWorkingDatabase(&attached.drawing);
    // Clears the output so the texts found below were printed by the bind.
    attached.host.clearOutput();
    ASSERT_EQ(kodbBindXrefs(&attached.drawing, attached.blocks(), true), Tarn::eOk);
    const std::u16string told = attached.host.output();
    // "Standard" exists in more than one table under the same name. The message has to name the
    // right table, so one line is expected for the text style and another for the dimension style.
    for (const char16_t* line : {u"The drawing has a text style \"Standard\" of its own",
                                 u"The drawing has a dimension style \"Standard\" of its own"})
        EXPECT_NE(told.find(line), std::u16string::npos) << kodb::test::narrow(line) << "\n"
                                                         << kodb::test::narrow(told);
    attached.host.setWorkingDatabase(nullptr);
}

TEST(XrefCommands, InsertModeMergesABlockIntoTheHostsNamesakeUnlessThatPlacesTheReference)
{
    for (const bool hostPlacesReference : {false, true}) {
        SCOPED_TRACE(hostPlacesReference ? "the host's Door places the reference" : "a plain Door of the host");
        TestHost host;
        TempFolder folder;
        const std::u16string path = folder.file("blocks.zsf");
        {
            auto drawing = drawingWithLine(u"Walls", 1.0);
            const KoDbObjectId door = kodb::test::addBlock(*drawing, u"Door");
            // The reference's Door has a line of 2.0 and the host's Door one of 7.0, so the length
            // shows which of the two is placed in the end.
            kodb::test::appendToBlock(door, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 2, 0)));
            place(*drawing, door);
            ASSERT_EQ(drawing->saveAs(path.c_str()), Tarn::eOk);
        }
        KoDbDatabase drawing;
        KoDbObjectId block;
        ASSERT_EQ(kodbAttachXref(&drawing, path.c_str(), nullptr, block), Tarn::eOk);
        place(drawing, block);
        const KoDbObjectId ownDoor = kodb::test::addBlock(drawing, u"Door");
        kodb::test::appendToBlock(ownDoor, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 7, 0)));
        // Makes the host's Door place the reference, whose drawing places a Door in turn. Merging
        // the two Doors here would make the blocks contain each other, which is why this round
        // expects a numbered copy instead.
        if (hostPlacesReference)
            kodb::test::appendToBlock(ownDoor, new KoDbBlockReference(KoGePoint3d(0, 0, 0), block));
        KoArray<KoDbObjectId> blocks;
        blocks.append(block);
        KoDbBlockCloneReactor reactor;
        kodbSetDynamicBlockCloneReactor(&reactor);
        // The status is kept until the reactor is unregistered, as the reactor is local to this
        // round of the loop.
        const Tarn::ErrorStatus merged = kodbBindXrefs(&drawing, blocks, true);
        kodbSetDynamicBlockCloneReactor(nullptr);
        ASSERT_EQ(merged, Tarn::eOk);
        EXPECT_TRUE(blockNamed(drawing, u"blocks|Door").isNull());
        // Insert mode drops the "blocks" prefix, so the copy that cannot merge is told apart by a
        // number behind the name: "Door$0$".
        const KoDbObjectId numbered = blockNamed(drawing, u"Door$0$");
        EXPECT_EQ(numbered.isNull(), !hostPlacesReference);
        // The block reactors hear of a merge: the reference's Door became a duplicate of the host's.
        if (hostPlacesReference) {
            EXPECT_EQ(reactor.duplicateBlocks().length(), 0);
        } else {
            // A merge is reported as three entries. The first is a block other than the host's
            // Door, and the last is the host's Door itself.
            ASSERT_EQ(reactor.duplicateBlocks().length(), 3);
            EXPECT_FALSE(reactor.duplicateBlocks()[0].isNull());
            EXPECT_NE(reactor.duplicateBlocks()[0], ownDoor);
            EXPECT_EQ(reactor.duplicateBlocks()[2], ownDoor);
        }
        // The bound drawing's reference places the host's Door or the numbered copy.
        std::vector<double> placed;
        const KoDbObjectPointer<KoDbBlockTableRecord> bound(block, KoDb::kForRead);
        KoDbBlockTableRecordIterator* walk = nullptr;
        ASSERT_EQ(bound->newIterator(walk), Tarn::eOk);
        for (; !walk->done(); walk->step()) {
            KoDbEntity* entity = nullptr;
            if (walk->getEntity(entity, KoDb::kForRead) != Tarn::eOk)
                continue;
            // The host's Door is recognised by its id and noted as 7.0. Other blocks are measured,
            // and at(0) throws for a block without lines instead of reading past the end.
            if (const auto* reference = KoDbBlockReference::cast(entity))
                placed.push_back(
                    reference->blockTableRecord() == ownDoor ? 7.0 : lineLengths(reference->blockTableRecord()).at(0));
            (void)entity->close();
        }
        delete walk;
        // The drawing has one insertion of Door, so a single value is expected: 2.0 when the copy
        // was bound apart, 7.0 when it merged.
        EXPECT_EQ(placed, std::vector<double>{hostPlacesReference ? 2.0 : 7.0});
    }
}

} // namespace

namespace {

TEST(XrefCommands, LayerStatesComeAlongAndAreBoundWithTheReference)
{
    TestHost host;
    TempFolder folder;
    const std::u16string path = folder.file("site.zsf");
    {
        auto drawing = drawingWithLine(u"Walls", 1.0);
        // Saves a state in the drawing to be referenced. The host makes none itself, so the state
        // found after the attach came with the reference.
        ASSERT_EQ(kodbLayerStateManager(drawing.get())->saveLayerState(u"Plan", KoDbLayerStateManager::kNone),
                  Tarn::eOk);
        ASSERT_EQ(drawing->saveAs(path.c_str()), Tarn::eOk);
    }
    KoDbDatabase drawing;
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, path.c_str(), nullptr, block), Tarn::eOk);
    place(drawing, block);
    KoDbLayerStateManager* states = kodbLayerStateManager(&drawing);
    // While dependent, the state's name joins the reference's name with two underscores. The bind
    // below changes these to "$0$", like the bar in the names of records.
    EXPECT_TRUE(states->hasLayerState(u"site__Plan"));
    EXPECT_TRUE(states->isDependentLayerState(u"site__Plan"));
    KoArray<KoDbObjectId> blocks;
    blocks.append(block);
    ASSERT_EQ(kodbBindXrefs(&drawing, blocks, false), Tarn::eOk);
    // The old name must go when the bound one appears, otherwise the host would keep a dependent
    // state of a reference that it no longer has.
    EXPECT_FALSE(states->hasLayerState(u"site__Plan"));
    EXPECT_TRUE(states->hasLayerState(u"site$0$Plan"));
    EXPECT_FALSE(states->isDependentLayerState(u"site$0$Plan"));
}

} // namespace

namespace {

// The linetype of a reference comes into the host as a dependent record with the text style its text element
// uses; the standard linetypes of the drawing are the host's own.
TEST(XrefCommands, ALinetypeComesWithTheTextStyleOfItsTextAndTheStandardOnesAreTheHosts)
{
    TestHost host;
    TempFolder folder;
    const std::u16string path = folder.file("part.zsf");
    {
        auto drawing = drawingWithLine(u"Walls", 4.0, u"Lettered");
        KoDbTextStyleTable* styles = nullptr;
        ASSERT_EQ(drawing->getSymbolTable(styles, KoDb::kForWrite), Tarn::eOk);
        // The id is kept for the dash below. The style's link to the linetype goes by id and not
        // by name.
        const KoDbObjectId letters = kodb::test::addNamedRecord<KoDbTextStyleTableRecord>(*styles, u"Letters");
        ASSERT_EQ(styles->close(), Tarn::eOk);
        KoDbLinetypeTable* linetypes = nullptr;
        ASSERT_EQ(drawing->getSymbolTable(linetypes, KoDb::kForRead), Tarn::eOk);
        KoDbObjectId lettered;
        ASSERT_EQ(linetypes->getAt(u"Lettered", lettered), Tarn::eOk);
        ASSERT_EQ(linetypes->close(), Tarn::eOk);
        KoDbObjectPointer<KoDbLinetypeTableRecord> record(lettered, KoDb::kForWrite);
        ASSERT_EQ(record.status(), Tarn::eOk);
        // Two dashes are needed because the text is put on the one with index 1, counting from 0.
        ASSERT_EQ(record->setNumDashes(2), Tarn::eOk);
        record->setShapeStyleAt(1, letters);
        ASSERT_EQ(record->setTextAt(1, u"GAS"), Tarn::eOk);
        ASSERT_EQ(record.close(), Tarn::eOk);
        ASSERT_EQ(drawing->saveAs(path.c_str()), Tarn::eOk);
    }
    KoDbDatabase drawing;
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, path.c_str(), nullptr, block), Tarn::eOk);
    KoDbLinetypeTable* linetypes = nullptr;
    ASSERT_EQ(drawing.getSymbolTable(linetypes, KoDb::kForRead), Tarn::eOk);
    KoDbObjectId lettered;
    // The reference is not placed in this test, so the linetype has come with the attach alone.
    EXPECT_EQ(linetypes->getAt(u"part|Lettered", lettered), Tarn::eOk);
    // These three exist in the host already, so no dependent copies under the reference's prefix
    // may be made of them.
    for (const char16_t* standard : {u"part|Continuous", u"part|ByBlock", u"part|ByLayer"})
        EXPECT_FALSE(linetypes->has(standard)) << narrow(standard);
    ASSERT_EQ(linetypes->close(), Tarn::eOk);
    const KoDbObjectPointer<KoDbLinetypeTableRecord> record(lettered, KoDb::kForRead);
    ASSERT_EQ(record.status(), Tarn::eOk);
    EXPECT_TRUE(record->isDependent());
    EXPECT_TRUE(record->isResolved());
    // Follows the dash to its text style. The id must open in the host and lead to the host's
    // dependent "part|Letters", not back into the referenced drawing.
    const KoDbObjectPointer<KoDbTextStyleTableRecord> style(record->shapeStyleAt(1), KoDb::kForRead);
    ASSERT_EQ(style.status(), Tarn::eOk);
    EXPECT_EQ(style->database(), &drawing);
    const char16_t* name = nullptr;
    ASSERT_EQ(style->getName(name), Tarn::eOk);
    EXPECT_EQ(std::u16string(name), u"part|Letters");
    EXPECT_TRUE(style->isDependent());
}

} // namespace

namespace {

// The host's text styles of shape files, by the file each names.
std::vector<std::u16string> shapeFileStyles(KoDbDatabase& drawing)
{
    // Neither sorted nor stripped of duplicates. Two styles for one file would be listed twice,
    // which is how the test of the shared style would notice a second copy.
    std::vector<std::u16string> files;
    for (const KoDbObjectId id : kodb::liveRecordIds(drawing.textStyleTableId())) {
        const KoDbObjectPointer<KoDbTextStyleTableRecord> style(id, KoDb::kForRead);
        const char16_t* file = nullptr;
        if (style.status() == Tarn::eOk && style->isShapeFile() && style->fileName(file) == Tarn::eOk && file)
            files.emplace_back(file);
    }
    return files;
}

// The fonts of the text styles an attach carries are loaded into the host, found through the host's search, and
// the host's font table records them.
TEST(XrefCommands, AnAttachLoadsTheFontsOfTheStylesItCarries)
{
    TestHost host;
    TempFolder folder;
    std::filesystem::create_directory(folder.path("fonts"));
    ShapeFontBuilder::write(folder.path("fonts/notes.shx"),
                            ShapeFontBuilder::shapeFile(ShapeFontBuilder::knownTextFont()));
    // The font lies in a subfolder next to the drawing, so it is the search folder that lets the
    // host find it by its bare name.
    host.addSearchFolder(folder.path("fonts"));
    auto part = drawingWithLine(u"Walls", 1.0);
    {
        KoDbTextStyleTable* styles = nullptr;
        ASSERT_EQ(part->getSymbolTable(styles, KoDb::kForWrite), Tarn::eOk);
        const KoDbObjectId style = kodb::test::addNamedRecord<KoDbTextStyleTableRecord>(*styles, u"Notes");
        ASSERT_EQ(styles->close(), Tarn::eOk);
        const KoDbObjectPointer<KoDbTextStyleTableRecord> record(style, KoDb::kForWrite);
        // Gives the file name without a folder, so the attach has to look the font up.
        ASSERT_EQ(record->setFileName(u"notes.shx"), Tarn::eOk);
    }
    const std::u16string path = folder.file("part.zsf");
    ASSERT_EQ(part->saveAs(path.c_str()), Tarn::eOk);
    KoDbDatabase drawing;
    kodb::fs_ent font;
    // findFontRecord() answers a negative number when the font is not recorded. Asserted before
    // the attach, so the result afterwards cannot be due to an earlier load.
    ASSERT_LT(kodb::findFontRecord(u"notes.shx", font, &drawing), 0);
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, path.c_str(), nullptr, block), Tarn::eOk);
    EXPECT_GE(kodb::findFontRecord(u"notes.shx", font, &drawing), 0);
}

// Two references whose drawings use one shape file share the host's style of it: detaching one leaves it to
// the other, and detaching both removes it.
TEST(XrefCommands, AShapeFileStyleThatTwoReferencesShareSurvivesTheDetachOfOne)
{
    TestHost host;
    TempFolder folder;
    std::vector<KoDbObjectId> blocks;
    KoDbDatabase drawing;
    // Both drawings have a style of the same shape file. The second attach must find the one that
    // the first brought and use it instead of adding another.
    for (const std::string name : {"left.zsf", "right.zsf"}) {
        auto part = drawingWithLine(u"Walls", 1.0);
        KoDbTextStyleTable* styles = nullptr;
        ASSERT_EQ(part->getSymbolTable(styles, KoDb::kForWrite), Tarn::eOk);
        auto* style = new KoDbTextStyleTableRecord;
        style->setIsShapeFile(1);
        ASSERT_EQ(style->setFileName(u"symbols.shx"), Tarn::eOk);
        ASSERT_EQ(styles->add(style), Tarn::eOk);
        ASSERT_EQ(style->close(), Tarn::eOk);
        ASSERT_EQ(styles->close(), Tarn::eOk);
        const std::u16string path = folder.file(name);
        ASSERT_EQ(part->saveAs(path.c_str()), Tarn::eOk);
        KoDbObjectId block;
        ASSERT_EQ(kodbAttachXref(&drawing, path.c_str(), nullptr, block), Tarn::eOk);
        place(drawing, block);
        blocks.push_back(block);
    }
    // One entry after two attaches: the style is shared. An equal list is expected again after the
    // reload and after the first detach.
    ASSERT_EQ(shapeFileStyles(drawing), std::vector<std::u16string>{u"symbols.shx"});
    KoArray<KoDbObjectId> left;
    left.append(blocks[0]);
    // Reloading one of the two must neither remove the style the other uses nor bring a second
    // one.
    ASSERT_EQ(kodbReloadXrefs(&drawing, left), Tarn::eOk);
    ASSERT_EQ(shapeFileStyles(drawing), std::vector<std::u16string>{u"symbols.shx"}) << "a reload shares it again";
    ASSERT_EQ(kodbDetachXref(&drawing, blocks[0]), Tarn::eOk);
    EXPECT_EQ(shapeFileStyles(drawing), std::vector<std::u16string>{u"symbols.shx"}) << "the other still uses it";
    ASSERT_EQ(kodbDetachXref(&drawing, blocks[1]), Tarn::eOk);
    // With the last reference gone, nothing uses the style any more and it is removed.
    EXPECT_TRUE(shapeFileStyles(drawing).empty());
}

} // namespace

namespace {

// Detach and unload are kept by a save and a read, and an undo gives the reference back as it was.
TEST(XrefCommands, DetachAndUnloadAreKeptBySaveAndTakenBackByUndo)
{
    for (const bool detach : {true, false}) {
        SCOPED_TRACE(detach ? "detach" : "unload");
        Attached attached;
        ASSERT_EQ(kodbiForceUndo(&attached.drawing), Tarn::eOk);
        KoDbImpUndoController* undo = kodb::undo::activeController(KoDbImpDatabase::of(&attached.drawing));
        ASSERT_NE(undo, nullptr);
        // Opens the step that the undo further down takes back. It has to come after the undo is
        // switched on and directly before the command.
        undo->writeControl(KoDbImpUndoController::kCommand);
        ASSERT_EQ(detach ? kodbDetachXref(&attached.drawing, attached.block)
                         : kodbUnloadXrefs(&attached.drawing, attached.blocks()),
                  Tarn::eOk);

        const std::u16string saved = attached.folder.file("host.zsf");
        // The save happens between the command and its undo, so the file holds the detached or
        // unloaded state while the drawing still goes back to the earlier one.
        ASSERT_EQ(attached.drawing.saveAs(saved.c_str()), Tarn::eOk);
        {
            KoDbDatabase read(false, true);
            ASSERT_EQ(read.readZsfFile(saved.c_str()), Tarn::eOk);
            ASSERT_EQ(kodbResolveCurrentXRefs(&read), Tarn::eOk);
            const KoDbObjectId part = blockNamed(read, u"part");
            // A detached reference is not in the file at all, while an unloaded one is there,
            // empty and marked unloaded even after the resolve.
            EXPECT_EQ(part.isNull(), detach);
            if (!detach) {
                EXPECT_EQ(statusOf(part), KoDb::kXrefStatusUnloaded);
                EXPECT_TRUE(lineLengths(part).empty());
            }
            EXPECT_FALSE(hasLayer(read, u"part|Walls"));
        }

        ASSERT_EQ(undo->undoCommand(1), Tarn::eOk);
        // The undo must bring back the same block, with the id the test has held since the attach,
        // and not a new block of that name.
        EXPECT_EQ(blockNamed(attached.drawing, u"part"), attached.block);
        EXPECT_EQ(statusOf(attached.block), KoDb::kXrefStatusResolved);
        EXPECT_EQ(lineLengths(attached.block), std::vector<double>{4.0});
        EXPECT_TRUE(hasLayer(attached.drawing, u"part|Walls"));
        EXPECT_EQ(firstLayerName(attached.block), u"part|Walls");
        // For the detach this shows that the insertion erased with the block has come back too. An
        // unload is not expected to erase it in the first place.
        EXPECT_FALSE(attached.placed.isErased());
    }
}

} // namespace

namespace {

// An undo takes back an attach, and a reload of a file that changed: the host is as it was before each.
TEST(XrefCommands, AnAttachAndAReloadAreTakenBackByUndo)
{
    TestHost host;
    TempFolder folder;
    const std::u16string path = folder.file("part.zsf");
    ASSERT_EQ(drawingWithLine(u"Walls", 4.0)->saveAs(path.c_str()), Tarn::eOk);
    KoDbDatabase drawing;
    ASSERT_EQ(kodbiForceUndo(&drawing), Tarn::eOk);
    KoDbImpUndoController* undo = kodb::undo::activeController(KoDbImpDatabase::of(&drawing));
    ASSERT_NE(undo, nullptr);
    // The mark comes before both the attach and the placing, so one undo step takes back the block
    // together with its insertion.
    undo->writeControl(KoDbImpUndoController::kCommand);
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, path.c_str(), nullptr, block), Tarn::eOk);
    place(drawing, block);
    ASSERT_EQ(undo->undoCommand(1), Tarn::eOk);
    EXPECT_TRUE(blockNamed(drawing, u"part").isNull()) << "the attach is taken back";
    EXPECT_FALSE(hasLayer(drawing, u"part|Walls"));

    // A second attach of the same file, to show that the undone one left nothing that stands in
    // its way. It also sets up the reload below.
    undo->writeControl(KoDbImpUndoController::kCommand);
    ASSERT_EQ(kodbAttachXref(&drawing, path.c_str(), nullptr, block), Tarn::eOk);
    place(drawing, block);
    ASSERT_EQ(drawingWithLine(u"Doors", 9.0)->saveAs(path.c_str()), Tarn::eOk);
    // A new mark between the attach and the reload. Without it, undoCommand(1) would take back
    // both, and the block would be gone instead of showing its earlier contents.
    undo->writeControl(KoDbImpUndoController::kCommand);
    KoArray<KoDbObjectId> blocks;
    blocks.append(block);
    ASSERT_EQ(kodbReloadXrefs(&drawing, blocks), Tarn::eOk);
    ASSERT_EQ(lineLengths(block), std::vector<double>{9.0});
    ASSERT_TRUE(hasLayer(drawing, u"part|Doors"));
    ASSERT_EQ(undo->undoCommand(1), Tarn::eOk);
    EXPECT_EQ(statusOf(block), KoDb::kXrefStatusResolved);
    // The file holds the line of 9.0 on "Doors" by now, so the 4.0 cannot come from reading it
    // again: the drawing loaded earlier was kept for the undo.
    EXPECT_EQ(lineLengths(block), std::vector<double>{4.0}) << "the drawing loaded before";
    EXPECT_TRUE(hasLayer(drawing, u"part|Walls"));
    EXPECT_FALSE(hasLayer(drawing, u"part|Doors"));
    EXPECT_EQ(firstLayerName(block), u"part|Walls");
}

} // namespace

namespace {

// The two marks compared as one value. The defaulted operator compares both members, so an
// expectation such as {true, 0} also checks that no change bit is set.
struct ChangeMarks
{
    bool changed;
    std::int32_t flags;
    bool operator==(const ChangeMarks&) const = default;
};

// Reads the marks and clears them in the same call. Each check below therefore sees what was set
// since the one before, which lets one drawing be used for several commands in a row.
ChangeMarks takeChangeMarks(KoDbDatabase& drawing)
{
    const ChangeMarks marks{drawing.xrefsChanged(), drawing.xrefChangeFlags()};
    drawing.setXrefsChanged(false);
    drawing.setXrefChangeFlags(0);
    return marks;
}

} // namespace

// What each command leaves for the host: the changed flag when it ran to its end, and the change bits when it read
// a drawing in, except for the attach that takes no undo.
TEST(XrefCommands, CommandsLeaveTheirChangeMarksForTheHost)
{
    // The bits expected after any command here that read a drawing in: inserted and to be redrawn,
    // together.
    constexpr std::int32_t kRead = KoDbDatabase::kXrefsInserted | KoDbDatabase::kXrefsToRedraw;
    Attached attached;
    EXPECT_EQ(takeChangeMarks(attached.drawing), (ChangeMarks{true, kRead})) << "attach";

    // A host drawing of its own, so its marks cannot be mixed with those the first attach left.
    KoDbDatabase quiet;
    KoDbObjectId quietBlock;
    ASSERT_EQ(kodbiAttachXrefNoUndo(&quiet, attached.path.c_str(), nullptr, quietBlock), Tarn::eOk);
    EXPECT_EQ(takeChangeMarks(quiet), (ChangeMarks{true, 0})) << "attach without undo";

    KoDbDatabase plain;
    EXPECT_EQ(takeChangeMarks(plain), (ChangeMarks{false, 0})) << "a new drawing";
    // There is nothing to resolve, yet the command runs to its end and so sets the changed flag
    // without any bits.
    ASSERT_EQ(kodbResolveCurrentXRefs(&plain), Tarn::eOk);
    EXPECT_EQ(takeChangeMarks(plain), (ChangeMarks{true, 0})) << "resolving a drawing without references";

    ASSERT_EQ(drawingWithLine(u"Walls", 9.0)->saveAs(attached.path.c_str()), Tarn::eOk);
    ASSERT_EQ(kodbReloadXrefs(&attached.drawing, attached.blocks()), Tarn::eOk);
    EXPECT_EQ(takeChangeMarks(attached.drawing), (ChangeMarks{true, kRead})) << "reload";

    std::filesystem::remove(attached.path);
    ASSERT_EQ(kodbReloadXrefs(&attached.drawing, attached.blocks()), Tarn::eFileNotFound);
    // The marks of the reload before were cleared when they were read, so {false, 0} shows that
    // the failed reload set nothing.
    EXPECT_EQ(takeChangeMarks(attached.drawing), (ChangeMarks{false, 0})) << "a reload that failed";

    const std::u16string saved = attached.folder.file("host.zsf");
    // Puts the referenced file back. The resolve of the saved host below has to find it, or no
    // drawing would be read in and the bits would not be set.
    ASSERT_EQ(drawingWithLine(u"Walls", 3.0)->saveAs(attached.path.c_str()), Tarn::eOk);
    ASSERT_EQ(attached.drawing.saveAs(saved.c_str()), Tarn::eOk);
    KoDbDatabase read(false, true);
    ASSERT_EQ(read.readZsfFile(saved.c_str()), Tarn::eOk);
    ASSERT_EQ(kodbResolveCurrentXRefs(&read), Tarn::eOk);
    EXPECT_EQ(takeChangeMarks(read), (ChangeMarks{true, kRead})) << "resolving a drawing read";
}

// A reload of a file that is as it was read keeps the drawing loaded for it; a file written again, even within the
// same second and at the same size, is read anew.
TEST(XrefCommands, AReloadOfAnUnchangedFileKeepsTheLoadedDrawing)
{
    Attached attached;
    // Answers the database that stands behind the block. Tests compare the address: the same one
    // means that the file was not read again.
    const auto loadedDrawing = [&] {
        const KoDbObjectPointer<KoDbBlockTableRecord> block(attached.block, KoDb::kForRead);
        return block.status() == Tarn::eOk ? block->xrefDatabase() : nullptr;
    };
    const KoDbDatabase* loaded = loadedDrawing();
    ASSERT_NE(loaded, nullptr);
    {
        KoDbObjectPointer<KoDbBlockTableRecord> block(attached.block, KoDb::kForWrite);
        // Sets a mark on the block that the drawing gives no reason for. It is used below to see
        // that a reload does renew the block even when it keeps the loaded drawing.
        block->blockImp()->setHasAttributeDefinitions(true);
    }
    ASSERT_EQ(kodbReloadXrefs(&attached.drawing, attached.blocks()), Tarn::eOk);
    // The address is unchanged, and so are the line, the layer and its linetype: all of the
    // drawing's contents remain available without reading the file.
    EXPECT_EQ(loadedDrawing(), loaded);
    EXPECT_EQ(statusOf(attached.block), KoDb::kXrefStatusResolved);
    EXPECT_EQ(lineLengths(attached.block), std::vector<double>{4.0});
    EXPECT_EQ(firstLayerName(attached.block), u"part|Walls");
    EXPECT_EQ(linetypeOfLayer(attached.drawing, u"part|Walls"), u"part|Dashes");
    {
        const KoDbObjectPointer<KoDbBlockTableRecord> block(attached.block, KoDb::kForRead);
        EXPECT_FALSE(block->hasAttributeDefinitions()) << "the block lends the drawing's space anew";
    }

    const auto size = std::filesystem::file_size(std::filesystem::path(narrow(attached.path)));
    // Differs from the first file in the length of the line alone, 7.0 for 4.0. The check that
    // follows makes sure the size is the same, so neither size nor a coarse time could give the
    // change away.
    ASSERT_EQ(drawingWithLine(u"Walls", 7.0, u"Dashes")->saveAs(attached.path.c_str()), Tarn::eOk);
    EXPECT_EQ(std::filesystem::file_size(std::filesystem::path(narrow(attached.path))), size);
    ASSERT_EQ(kodbReloadXrefs(&attached.drawing, attached.blocks()), Tarn::eOk);
    EXPECT_NE(loadedDrawing(), loaded);
    EXPECT_EQ(lineLengths(attached.block), std::vector<double>{7.0});

    const std::u16string saved = attached.folder.file("host.zsf");
    ASSERT_EQ(attached.drawing.saveAs(saved.c_str()), Tarn::eOk);
    KoDbDatabase read(false, true);
    ASSERT_EQ(read.readZsfFile(saved.c_str()), Tarn::eOk);
    // The host is read back and resolved from disk, so this shows that its reference leads to the
    // rewritten file.
    ASSERT_EQ(kodbResolveCurrentXRefs(&read), Tarn::eOk);
    EXPECT_EQ(lineLengths(blockNamed(read, u"part")), std::vector<double>{7.0});
}

// A reload that keeps the loaded drawing merges its layers again: a host that keeps no layer settings of its
// references (VISRETAIN off) gets the drawing's back but for the linetype, which stays the host record's; one
// that keeps them keeps its own. An undo gives back what the merge changed.
TEST(XrefCommands, ARebindGivesTheLayersTheirDrawingsSettingsUnlessTheHostKeepsItsOwn)
{
    for (const bool visretain : {false, true}) {
        SCOPED_TRACE(visretain ? "VISRETAIN on" : "VISRETAIN off");
        Attached attached;
        ASSERT_EQ(attached.drawing.setVisretain(visretain), Tarn::eOk);
        const KoDbDatabase* loaded = nullptr;
        {
            const KoDbObjectPointer<KoDbBlockTableRecord> block(attached.block, KoDb::kForRead);
            loaded = block->xrefDatabase();
        }
        const KoDbObjectId walls = layerNamed(attached.drawing, u"part|Walls");
        const KoDbObjectId zero = layerNamed(attached.drawing, u"0");
        std::uint16_t drawn = 0;
        // Makes a layer red (colour index 1) and turns it off, after noting the colour it had.
        // With the second argument true, it also replaces the linetype by Continuous. The
        // assertions in it end the lambda, not the test.
        const auto change = [&](KoDbObjectId id, bool linetype) {
            KoDbObjectPointer<KoDbLayerTableRecord> layer(id, KoDb::kForWrite);
            ASSERT_EQ(layer.status(), Tarn::eOk);
            drawn = layer->color().colorIndex();
            KoCmColor red;
            ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
            layer->setColor(red);
            layer->setIsOff(true);
            if (linetype) {
                ASSERT_EQ(layer->setLinetypeObjectId(attached.drawing.continuousLinetype()), Tarn::eOk);
            }
        };
        change(zero, false);
        // Must come after the change of layer "0": each call overwrites "drawn", and the
        // comparison below needs the first colour of "part|Walls".
        change(walls, true);
        // If the layer had been red from the start, a colour that was given back could not be told
        // from one that was kept.
        ASSERT_NE(drawn, 1);
        ASSERT_EQ(kodbiForceUndo(&attached.drawing), Tarn::eOk);
        KoDbImpUndoController* undo = kodb::undo::activeController(KoDbImpDatabase::of(&attached.drawing));
        ASSERT_NE(undo, nullptr);
        // The mark is set after the layers were changed, so the undo returns to the changed
        // settings and not to those of the file.
        undo->writeControl(KoDbImpUndoController::kCommand);
        ASSERT_EQ(kodbReloadXrefs(&attached.drawing, attached.blocks()), Tarn::eOk);
        {
            const KoDbObjectPointer<KoDbBlockTableRecord> block(attached.block, KoDb::kForRead);
            // The rest of the test is about merging layers without a new read. If the drawing had
            // been read again, the expectations below would be about something else.
            ASSERT_EQ(block->xrefDatabase(), loaded) << "the unchanged file was not read again";
        }
        const auto state = [](KoDbObjectId id) {
            const KoDbObjectPointer<KoDbLayerTableRecord> layer(id, KoDb::kForRead);
            return layer.status() == Tarn::eOk ? std::pair(layer->color().colorIndex(), layer->isOff())
                                               : std::pair(std::uint16_t(0), false);
        };
        EXPECT_EQ(layerNamed(attached.drawing, u"part|Walls"), walls);
        // With VISRETAIN off the layer has its first colour again and is on. With it on, the
        // host's red and off remain.
        EXPECT_EQ(state(walls), visretain ? std::pair(std::uint16_t(1), true) : std::pair(drawn, false));
        // Expected in both rounds: "part|Dashes" does not come back even where the colour does.
        EXPECT_EQ(linetypeOfLayer(attached.drawing, u"part|Walls"), u"Continuous");
        EXPECT_TRUE(isDependentRecord(walls));
        EXPECT_EQ(state(zero), std::pair(std::uint16_t(1), true)) << "the host's own layer takes nothing";
        ASSERT_EQ(undo->undoCommand(1), Tarn::eOk);
        // The same result is reached in two ways. With VISRETAIN off the undo reverses the merge,
        // and with it on there was no change of these settings to reverse.
        EXPECT_EQ(state(walls), std::pair(std::uint16_t(1), true));
    }
}

// While the drawing keeps them, the layers and linetypes of a reference stay, unresolved, through an unload, and the
// reload takes them up again with the host's changes; a detach removes them all the same.
TEST(XrefCommands, KeptDependentRecordsOutliveAnUnloadButNotADetach)
{
    Attached attached;
    attached.drawing.setKeepXrefDependents(true);
    // Needed beside the setting above, which keeps the records through the unload. This one lets
    // the host's colour outlast the merge at the reload.
    ASSERT_EQ(attached.drawing.setVisretain(true), Tarn::eOk);
    const KoDbObjectId walls = layerNamed(attached.drawing, u"part|Walls");
    ASSERT_FALSE(walls.isNull());
    {
        KoDbObjectPointer<KoDbLayerTableRecord> layer(walls, KoDb::kForWrite);
        KoCmColor red;
        ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
        layer->setColor(red);
    }
    const auto colorOf = [](KoDbObjectId id) {
        const KoDbObjectPointer<KoDbLayerTableRecord> layer(id, KoDb::kForRead);
        return layer.status() == Tarn::eOk ? layer->color().colorIndex() : std::uint16_t(0);
    };
    // Dependent and resolved are separate states. After the unload the layer is still dependent
    // but not resolved, and it is the reload that resolves it again.
    const auto resolved = [](KoDbObjectId id) {
        const KoDbObjectPointer<KoDbSymbolTableRecord> record(id, KoDb::kForRead);
        return record.status() == Tarn::eOk && record->isResolved();
    };

    ASSERT_EQ(kodbUnloadXrefs(&attached.drawing, attached.blocks()), Tarn::eOk);
    // The same id before and after the unload: the record was kept, not removed and made again.
    // The layer's linetype is kept with it, or the layer would refer to a record that is gone.
    EXPECT_EQ(layerNamed(attached.drawing, u"part|Walls"), walls);
    EXPECT_TRUE(isDependentRecord(walls));
    EXPECT_FALSE(resolved(walls));
    EXPECT_EQ(linetypeOfLayer(attached.drawing, u"part|Walls"), u"part|Dashes");

    ASSERT_EQ(kodbReloadXrefs(&attached.drawing, attached.blocks()), Tarn::eOk);
    EXPECT_EQ(lineLengths(attached.block), std::vector<double>{4.0});
    EXPECT_EQ(layerNamed(attached.drawing, u"part|Walls"), walls);
    EXPECT_TRUE(resolved(walls));
    // Colour index 1 was set by the host and is not in the file. The 0 that the helper gives for a
    // layer it cannot open would fail here as well.
    EXPECT_EQ(colorOf(walls), 1) << "the host's change is met again";

    // The setting to keep dependent records is still on and must not protect the layers of a
    // reference that leaves the drawing.
    ASSERT_EQ(kodbDetachXref(&attached.drawing, attached.block), Tarn::eOk);
    EXPECT_TRUE(layerNamed(attached.drawing, u"part|Walls").isNull());
    EXPECT_FALSE(hasLayer(attached.drawing, u"part|Walls"));
}

namespace {

// Undo takes back a reload that kept the loaded drawing, and an unload that kept the reference's records.
TEST(XrefCommands, ARebindAndAKeepingUnloadAreTakenBackByUndo)
{
    for (const bool unload : {false, true}) {
        SCOPED_TRACE(unload ? "unload" : "reload");
        Attached attached;
        // Switched on for the unload alone, where it makes the command keep the layers. In the
        // reload round the file is unchanged, so the loaded drawing is kept without it.
        attached.drawing.setKeepXrefDependents(unload);
        const KoDbObjectId walls = layerNamed(attached.drawing, u"part|Walls");
        ASSERT_EQ(kodbiForceUndo(&attached.drawing), Tarn::eOk);
        KoDbImpUndoController* undo = kodb::undo::activeController(KoDbImpDatabase::of(&attached.drawing));
        ASSERT_NE(undo, nullptr);
        undo->writeControl(KoDbImpUndoController::kCommand);
        ASSERT_EQ(unload ? kodbUnloadXrefs(&attached.drawing, attached.blocks())
                         : kodbReloadXrefs(&attached.drawing, attached.blocks()),
                  Tarn::eOk);
        ASSERT_EQ(undo->undoCommand(1), Tarn::eOk);
        EXPECT_EQ(statusOf(attached.block), KoDb::kXrefStatusResolved);
        EXPECT_EQ(lineLengths(attached.block), std::vector<double>{4.0});
        // The id is the one from before the command. Together with isResolved() below, it shows
        // that the record itself went back to its earlier state.
        EXPECT_EQ(layerNamed(attached.drawing, u"part|Walls"), walls);
        EXPECT_EQ(firstLayerName(attached.block), u"part|Walls");
        const KoDbObjectPointer<KoDbSymbolTableRecord> layer(walls, KoDb::kForRead);
        ASSERT_EQ(layer.status(), Tarn::eOk);
        EXPECT_TRUE(layer->isResolved());

        // Saves after the undo and resolves the copy, to show that the file is written from the
        // restored state too. An unloaded mark left over would keep the copy's block empty.
        const std::u16string saved = attached.folder.file("host.zsf");
        ASSERT_EQ(attached.drawing.saveAs(saved.c_str()), Tarn::eOk);
        KoDbDatabase read(false, true);
        ASSERT_EQ(read.readZsfFile(saved.c_str()), Tarn::eOk);
        ASSERT_EQ(kodbResolveCurrentXRefs(&read), Tarn::eOk);
        EXPECT_EQ(lineLengths(blockNamed(read, u"part")), std::vector<double>{4.0});
        EXPECT_EQ(firstLayerName(blockNamed(read, u"part")), u"part|Walls");
    }
}

} // namespace
