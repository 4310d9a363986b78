// Layer states: saving, restoring (also as the overrides of a viewport), the text files, the copy from another
// database, and the statuses of delete and rename.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/runtime/host/lock_service.h>
#include <kodb/symbols/layer_states/layer_state_manager.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_table.h>

#include "database/core/database_imp.h"
#include "support/test_host.h"
#include "symbols/layer_states/layer_state_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The string is returned by value, so a pointer taken with c_str() on the result lasts only to the
// end of the calling statement. The tests use that form only inside a single call and store the
// string when they need it again.
std::u16string wide(const std::filesystem::path& path)
{
    return path.u16string();
}

// A drawing with the tables a layer state needs: layers 0, A and B, and the linetypes Continuous and Dashed.
struct Drawing
{
    // The tables are not expected to exist yet: the constructor adds the named objects dictionary,
    // the linetype table and the layer table itself.
    std::unique_ptr<KoDbDatabase> database = std::make_unique<KoDbDatabase>(false, true);
    KoDbObjectId rootId;
    KoDbObjectId dashed;
    int standIns = 0;

    // The linetypes have to exist before the layers, because a layer picks up Continuous when it
    // is closed. The checks are EXPECT, since ASSERT contains a return that a constructor does not
    // allow; a failed step is therefore recorded and construction carries on.
    Drawing(std::initializer_list<const char16_t*> layers)
    {
        auto* root = new KoDbDictionary;
        EXPECT_EQ(database->addKoDbObject(rootId, root), Tarn::eOk);
        // Adding the dictionary only gave it an id; this tells the database which object is its
        // named objects dictionary. It happens while the dictionary is still open, before anything
        // else is added.
        KoDbImpDatabase::of(database.get())->setNamedObjectsDictionaryId(rootId);
        EXPECT_EQ(root->close(), Tarn::eOk);
        EXPECT_EQ(kodb::createDefaultLinetypeTable(*database), Tarn::eOk);
        EXPECT_EQ(kodb::createStandardLinetypes(*database), Tarn::eOk);
        KoDbObject* object = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(object, kodb::linetypeTableId(database.get()), KoDb::kForWrite), Tarn::eOk);
        auto* linetype = new KoDbLinetypeTableRecord;
        EXPECT_EQ(linetype->setName(u"Dashed"), Tarn::eOk);
        // The call fills `dashed`, which the tests later use to assign the linetype to layers and
        // to erase it. The record and its table are both still open afterwards and have to be
        // closed separately.
        EXPECT_EQ(KoDbLinetypeTable::cast(object)->add(dashed, linetype), Tarn::eOk);
        EXPECT_EQ(linetype->close(), Tarn::eOk);
        EXPECT_EQ(object->close(), Tarn::eOk);

        auto* table = new KoDbLayerTable;
        KoDbObjectId tableId;
        // The table stays open for write after this call, so that the loop can add the layers to
        // it; it is closed only after the last one.
        EXPECT_EQ(kodb::headerOf(database.get()).setLayerTable(tableId, table), Tarn::eOk);
        for (const char16_t* name : layers) {
            auto* layer = new KoDbLayerTableRecord;
            EXPECT_EQ(layer->setName(name), Tarn::eOk);
            EXPECT_EQ(table->add(layer), Tarn::eOk);
            // The layer takes Continuous when it is closed: a state holds only layers whose linetype has a name.
            EXPECT_EQ(layer->close(), Tarn::eOk);
        }
        EXPECT_EQ(table->close(), Tarn::eOk);
    }

    // Every Drawing starts with Dashed, so a test that needs a receiving drawing without it has to
    // erase it after construction. A failed ASSERT leaves only this function, and the calling test
    // goes on.
    void eraseDashed()
    {
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, dashed, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(object->erase(), Tarn::eOk);
        ASSERT_EQ(object->close(), Tarn::eOk);
    }
    KoDbObjectId continuous() const
    {
        return kodb::headerOf(database.get()).filedObject(KoDbHeader::FiledObject::kContinuousLinetype);
    }
    KoDbLayerStateManager& states() { return *database->getLayerStateManager(); }

    // The status of the lookup is dropped and a missing name comes back as a null id, which the
    // tests use to ask whether a layer exists. The table is closed again before the caller gets
    // the id, so the caller can open the layer itself.
    KoDbObjectId layerId(const char16_t* name)
    {
        KoDbObject* object = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(object,
                                     kodb::headerOf(database.get()).filedObject(KoDbHeader::FiledObject::kLayerTable),
                                     KoDb::kForRead),
                  Tarn::eOk);
        KoDbObjectId id;
        (void)KoDbLayerTable::cast(object)->getAt(name, id);
        EXPECT_EQ(object->close(), Tarn::eOk);
        return id;
    }

    // Opens a layer for write and hands it to `change`.
    template <class Change>
    void change(const char16_t* name, Change change)
    {
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, layerId(name), KoDb::kForWrite), Tarn::eOk);
        // Inside this body `change` means the callable parameter, which hides the method of the
        // same name. The layer is open for write while the callable runs, so the tests save,
        // compare and restore only after this method has returned and the layer is closed.
        change(*KoDbLayerTableRecord::cast(object));
        ASSERT_EQ(object->close(), Tarn::eOk);
    }
    // The reading counterpart of `change`. The callable gets a non-const reference, but the layer
    // is open for read only, so it should query the layer and not set anything on it. It returns
    // nothing, so results leave through captured variables.
    template <class Look>
    void look(const char16_t* name, Look look)
    {
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, layerId(name), KoDb::kForRead), Tarn::eOk);
        look(*KoDbLayerTableRecord::cast(object));
        ASSERT_EQ(object->close(), Tarn::eOk);
    }

    KoDbObjectId newViewport()
    {
        // Viewports live in paper space, which the drawing gets with its first one.
        if (database->blockTableId().isNull()) {
            EXPECT_EQ(kodb::createDefaultSpaceBlocks(*database), Tarn::eOk);
        }
        KoDbObject* paper = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(paper, KoDbImpDatabase::of(database.get())->paperSpaceId(), KoDb::kForWrite),
                  Tarn::eOk);
        auto* viewport = new KoDbViewport;
        KoDbObjectId id;
        // Appending gives the viewport its id while the object is still open. Both the viewport
        // and the block are closed before the id is handed out, so callers can use it in further
        // calls at once.
        EXPECT_EQ(KoDbBlockTableRecord::cast(paper)->appendKoDbEntity(id, viewport), Tarn::eOk);
        EXPECT_EQ(viewport->close(), Tarn::eOk);
        EXPECT_EQ(paper->close(), Tarn::eOk);
        ++standIns;
        return id;
    }

    // The group codes of a state's data, in order.
    std::vector<int> codes(const char16_t* name)
    {
        std::vector<int> out;
        KoDbObject* object = nullptr;
        KoDbObjectId dictionaryId = states().layerStatesDictionaryId(false);
        // When this open or the one of the state fails, the list comes back empty and no test
        // failure is recorded. A count of zero in the result therefore proves something only
        // beside another expectation that needs entries to be there.
        if (kodbOpenKoDbObject(object, dictionaryId, KoDb::kForRead) != Tarn::eOk)
            return out;
        KoDbObjectId stateId;
        (void)KoDbDictionary::cast(object)->getAt(name, stateId);
        (void)object->close();
        if (kodbOpenKoDbObject(object, stateId, KoDb::kForRead) != Tarn::eOk)
            return out;
        resbuf* chain = nullptr;
        (void)KoDbXrecord::cast(object)->rbChain(&chain);
        // Only the group codes are copied, not the values, so nothing in the result points into
        // the chain and it can be released right after the loop.
        for (const resbuf* item = chain; item; item = item->rbnext)
            out.push_back(item->restype);
        (void)koutRelRb(chain);
        (void)object->close();
        return out;
    }
};

// Each overridden notification adds one string, a few fixed words and the state's name, in the
// order of the calls. Tests compare whole strings, so the wording here and in the expectations
// must change together. Notifications that are not overridden leave no trace in `heard`.
struct Recorder : KoDbLayerStateManagerReactor
{
    std::vector<std::u16string> heard;
    void layerStateCreated(const char16_t* name, const KoDbObjectId&) override
    {
        heard.push_back(u"created " + std::u16string(name));
    }
    void layerStateRestored(const char16_t* name, const KoDbObjectId&) override
    {
        heard.push_back(u"restored " + std::u16string(name));
    }
    void abortLayerStateDelete(const char16_t* name, const KoDbObjectId&) override
    {
        heard.push_back(u"abort delete " + std::u16string(name));
    }
    void layerStateDeleted(const char16_t* name) override { heard.push_back(u"deleted " + std::u16string(name)); }
    void abortLayerStateRename(const char16_t* from, const char16_t* to) override
    {
        // Both names are kept, joined by a greater-than sign: a refused rename of One to TWO is
        // heard as "abort rename One>TWO".
        heard.push_back(u"abort rename " + std::u16string(from) + u">" + std::u16string(to));
    }
    void layerStateCompareFailed(const char16_t* name, const KoDbObjectId&) override
    {
        heard.push_back(u"differs " + std::u16string(name));
    }
};

// The host is a member, so it exists before a test body creates its drawings and is destroyed only
// after they are gone.
struct LayerStates : ::testing::Test
{
    kodb::test::TestHost host;
    std::filesystem::path folder;

    void SetUp() override
    {
        // The test's name is part of the folder's name, so tests of this fixture that run at the
        // same time do not overwrite each other's files.
        folder = std::filesystem::temp_directory_path() /
                 ("kodb-lstate-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    // This runs after the test body, also when an ASSERT ended the body early, so the files do not
    // pile up in the temporary folder.
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string read(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // The stream writes text with the system's line ends.
        std::string lines = text.str();
        // With the carriage returns gone, expectations can be written with plain line feeds and
        // hold whichever line ends the export used.
        lines.erase(std::remove(lines.begin(), lines.end(), '\r'), lines.end());
        return lines;
    }
};

// One state goes through its whole life: save layer A as red, locked and Dashed, change the
// layers, see the comparison fail, restore, and see it succeed again. The same run checks the
// record's layout, the mark of the last restored state and what a reactor hears.
TEST_F(LayerStates, SavedStateIsRestoredAndComparedWithTheLayers)
{
    Drawing drawing{u"0", u"A", u"B"};
    Recorder recorder;
    KoDbLayerStateManager& states = drawing.states();
    ASSERT_TRUE(states.addReactor(&recorder));
    KoCmColor red;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    drawing.change(u"A", [&](KoDbLayerTableRecord& layer) {
        layer.setColor(red);
        layer.setIsLocked(true);
        EXPECT_EQ(layer.setLinetypeObjectId(drawing.dashed), Tarn::eOk);
    });
    ASSERT_EQ(states.saveLayerState(u"Plan", KoDbLayerStateManager::kAll), Tarn::eOk);
    // State names are compared without regard to case, so PLAN collides with Plan and the second
    // save is refused instead of replacing the first.
    EXPECT_EQ(states.saveLayerState(u"PLAN", KoDbLayerStateManager::kAll), Tarn::eDuplicateKey);
    // The entries stand in the reverse of the table's order, each keyed by id.
    const std::vector<int> codes = drawing.codes(u"Plan");
    ASSERT_GE(codes.size(), 4u);
    EXPECT_EQ(std::vector<int>(codes.begin(), codes.begin() + 4), (std::vector<int>{91, 301, 290, 302}));
    // One 330 stands for each layer entry: the drawing has 0, A and B, hence three.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 330), 3);
    EXPECT_TRUE(states.compareLayerStateToDb(u"Plan", KoDbObjectId::kNull));

    drawing.change(u"A", [&](KoDbLayerTableRecord& layer) {
        KoCmColor green;
        ASSERT_EQ(green.setColorIndex(3), Tarn::eOk);
        layer.setColor(green);
        layer.setIsLocked(false);
        EXPECT_EQ(layer.setLinetypeObjectId(drawing.continuous()), Tarn::eOk);
    });
    // A second layer is changed as well, and in another property, so a restore that reached only
    // layer A would be noticed by the check of B.
    drawing.change(u"B", [](KoDbLayerTableRecord& layer) { layer.setIsOff(true); });
    EXPECT_FALSE(states.compareLayerStateToDb(u"Plan", KoDbObjectId::kNull));

    ASSERT_EQ(states.restoreLayerState(u"Plan"), Tarn::eOk);
    drawing.look(u"A", [&](KoDbLayerTableRecord& layer) {
        EXPECT_EQ(layer.color().colorIndex(), 1);
        EXPECT_TRUE(layer.isLocked());
        EXPECT_EQ(layer.linetypeObjectId(), drawing.dashed);
    });
    drawing.look(u"B", [](KoDbLayerTableRecord& layer) { EXPECT_FALSE(layer.isOff()); });
    EXPECT_TRUE(states.compareLayerStateToDb(u"Plan", KoDbObjectId::kNull));

    // Only the state restored last carries the mark.
    ASSERT_EQ(states.saveLayerState(u"Other", KoDbLayerStateManager::kOn), Tarn::eOk);
    KoString last;
    KoDbObjectId lastId;
    // Saving Other did not move the mark, so the answer is still Plan; restoring Other a moment
    // later does move it.
    ASSERT_EQ(states.getLastRestoredLayerState(last, lastId), Tarn::eOk);
    EXPECT_EQ(std::u16string(last.kwszPtr()), u"Plan");
    ASSERT_EQ(states.restoreLayerState(u"Other"), Tarn::eOk);
    ASSERT_EQ(states.getLastRestoredLayerState(last, lastId), Tarn::eOk);
    EXPECT_EQ(std::u16string(last.kwszPtr()), u"Other");
    KoDbLayerStateManager::LayerStateMask mask{};
    ASSERT_EQ(states.getLayerStateMask(u"Plan", mask), Tarn::eOk);
    EXPECT_EQ(mask, KoDbLayerStateManager::kAll);

    // The reactor was added before the first save, so this has to be the first string heard. The
    // other two are searched for instead, which leaves the order and the number of later
    // notifications open.
    EXPECT_EQ(recorder.heard.front(), u"created Plan");
    EXPECT_NE(std::find(recorder.heard.begin(), recorder.heard.end(), u"differs Plan"), recorder.heard.end());
    EXPECT_NE(std::find(recorder.heard.begin(), recorder.heard.end(), u"restored Plan"), recorder.heard.end());
    // The recorder is declared after the drawing and so is destroyed first; it has to be taken off
    // the manager while both still exist.
    EXPECT_TRUE(states.removeReactor(&recorder));
}

// Refreshing one layer's entry makes the state hold that layer as it is now, a true colour's value coming and going
// with it; the other entries stay as they were.
TEST_F(LayerStates, RefreshingALayersEntryTakesTheLayerAsItIsNow)
{
    Drawing drawing{u"0", u"A", u"B"};
    KoDbLayerStateManager& states = drawing.states();
    ASSERT_EQ(states.saveLayerState(u"Plan", KoDbLayerStateManager::kAll), Tarn::eOk);
    // Counts the entries that carry a 92 group. The test follows this number from 0, through 1
    // while layer A has a true colour, back to 0.
    const auto trueColors = [&] {
        const std::vector<int> codes = drawing.codes(u"Plan");
        return std::count(codes.begin(), codes.end(), 92);
    };
    // The entry is taken from a layer that is open for read, inside the callback of `look`. The
    // result leaves through a captured variable that starts as false, so a layer that could not be
    // opened counts as not refreshed.
    const auto refresh = [&](const char16_t* name) {
        bool refreshed = false;
        drawing.look(name, [&](KoDbLayerTableRecord& layer) {
            refreshed = states.imp()->updateLayerStateLayer(u"Plan", &layer, false);
        });
        return refreshed;
    };
    ASSERT_EQ(trueColors(), 0);

    KoCmColor rgb;
    ASSERT_EQ(rgb.setRGB(10, 20, 30), Tarn::eOk);
    drawing.change(u"A", [&](KoDbLayerTableRecord& layer) {
        layer.setColor(rgb);
        layer.setIsLocked(true);
        EXPECT_EQ(layer.setLinetypeObjectId(drawing.dashed), Tarn::eOk);
    });
    // B is changed too but not refreshed at first. That shows that a refresh touches one entry
    // only: after the one for A the comparison still fails, and it succeeds only once B is
    // refreshed as well.
    drawing.change(u"B", [](KoDbLayerTableRecord& layer) { layer.setIsOff(true); });
    EXPECT_TRUE(refresh(u"A"));
    EXPECT_EQ(trueColors(), 1) << "the entry gains the colour's value";
    EXPECT_FALSE(states.compareLayerStateToDb(u"Plan", KoDbObjectId::kNull)) << "B is still as it was saved";
    EXPECT_TRUE(refresh(u"B"));
    EXPECT_TRUE(states.compareLayerStateToDb(u"Plan", KoDbObjectId::kNull));

    KoCmColor green;
    ASSERT_EQ(green.setColorIndex(3), Tarn::eOk);
    drawing.change(u"A", [&](KoDbLayerTableRecord& layer) { layer.setColor(green); });
    EXPECT_TRUE(refresh(u"A"));
    EXPECT_EQ(trueColors(), 0) << "and loses it with the true colour";
    EXPECT_TRUE(states.compareLayerStateToDb(u"Plan", KoDbObjectId::kNull));
    // The restore brings back what the refreshes stored, not what the first save held: colour 3
    // instead of the original one, together with the lock and the linetype Dashed.
    ASSERT_EQ(states.restoreLayerState(u"Plan"), Tarn::eOk);
    drawing.look(u"A", [&](KoDbLayerTableRecord& layer) {
        EXPECT_EQ(layer.color().colorIndex(), 3);
        EXPECT_TRUE(layer.isLocked());
        EXPECT_EQ(layer.linetypeObjectId(), drawing.dashed);
    });

    // Starts as true, so the check below fails if the callback never runs, instead of passing by
    // accident.
    bool unknown = true;
    drawing.look(u"A", [&](KoDbLayerTableRecord& layer) {
        unknown = states.imp()->updateLayerStateLayer(u"Elevation", &layer, false);
    });
    EXPECT_FALSE(unknown) << "a state that does not exist";
}

TEST_F(LayerStates, RestoreFlagsAndMasksDecideWhatChanges)
{
    Drawing drawing{u"0", u"A", u"B"};
    KoDbLayerStateManager& states = drawing.states();
    ASSERT_EQ(states.saveLayerState(u"All", KoDbLayerStateManager::kAll), Tarn::eOk);
    KoArray<KoString> names;
    // The lower-case name still removes layer B, so layer names are matched without regard to
    // case. Of the three layers saved, 0 and A remain.
    names.append(KoString(u"b"));
    ASSERT_EQ(states.removeLayerStateLayers(u"All", names), Tarn::eOk);
    KoArray<KoString> held;
    ASSERT_EQ(states.getLayerStateLayers(held, u"All"), Tarn::eOk);
    EXPECT_EQ(held.length(), 2);
    // The last argument turns the question round: the answer is the layers of the drawing that the
    // state does not hold. The array is refilled and not extended, since its length goes from 2 to
    // 1.
    ASSERT_EQ(states.getLayerStateLayers(held, u"All", true), Tarn::eOk);
    ASSERT_EQ(held.length(), 1);
    EXPECT_EQ(std::u16string(held[0].kwszPtr()), u"B");

    // A given mask wins over the state's: only on and off is restored.
    drawing.change(u"A", [](KoDbLayerTableRecord& layer) {
        layer.setIsOff(true);
        layer.setIsLocked(true);
    });
    const KoDbLayerStateManager::LayerStateMask onOnly = KoDbLayerStateManager::kOn;
    // Layer A is off and locked at this point. With the mask kOn it is turned on again but stays
    // locked, although the state itself was saved with kAll.
    ASSERT_EQ(states.restoreLayerState(u"All", KoDbObjectId::kNull, 0, &onOnly), Tarn::eOk);
    drawing.look(u"A", [](KoDbLayerTableRecord& layer) {
        EXPECT_FALSE(layer.isOff());
        EXPECT_TRUE(layer.isLocked());
    });

    // Layers the state does not name are turned off or frozen when asked.
    ASSERT_EQ(states.restoreLayerState(u"All", KoDbObjectId::kNull,
                                       KoDbLayerStateManager::kUndefTurnOff | KoDbLayerStateManager::kUndefFreeze),
              Tarn::eOk);
    // B was taken out of the state above, so it counts as undefined there and both flags apply to
    // it.
    drawing.look(u"B", [](KoDbLayerTableRecord& layer) {
        EXPECT_TRUE(layer.isOff());
        EXPECT_TRUE(layer.isFrozen());
    });

    // A state whose linetype is gone still applies the rest and says so.
    drawing.change(
        u"A", [&](KoDbLayerTableRecord& layer) { EXPECT_EQ(layer.setLinetypeObjectId(drawing.dashed), Tarn::eOk); });
    ASSERT_EQ(states.saveLayerState(u"Dashed", KoDbLayerStateManager::kAll), Tarn::eOk);
    KoDbObject* linetype = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(linetype, drawing.dashed, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(linetype->erase(), Tarn::eOk);
    ASSERT_EQ(linetype->close(), Tarn::eOk);
    // The layer is turned off after the save, so that the restore has something visible to undo.
    // It returns an error for the lost linetype, and the layer being on again shows that the other
    // properties were applied all the same.
    drawing.change(u"A", [](KoDbLayerTableRecord& layer) { layer.setIsOff(true); });
    EXPECT_EQ(states.restoreLayerState(u"Dashed"), Tarn::eUndefinedLineType);
    drawing.look(u"A", [](KoDbLayerTableRecord& layer) { EXPECT_FALSE(layer.isOff()); });
    EXPECT_EQ(states.restoreLayerState(u"None"), Tarn::eKeyNotFound);
}

// The colour override lives in one viewport, while the layer's own colour never changes. The
// override is saved with the state, removed, and brought back by the restore.
TEST_F(LayerStates, AViewportStateKeepsAndRestoresTheViewportsOverrides)
{
    Drawing drawing{u"0", u"A"};
    KoDbLayerStateManager& states = drawing.states();
    const KoDbObjectId viewport = drawing.newViewport();
    KoCmColor blue;
    ASSERT_EQ(blue.setColorIndex(5), Tarn::eOk);
    // The overload with a viewport id sets the colour for that viewport only; the layer's own
    // colour stays as it was, which the last check relies on.
    drawing.change(u"A", [&](KoDbLayerTableRecord& layer) { ASSERT_EQ(layer.setColor(blue, viewport), Tarn::eOk); });
    ASSERT_EQ(states.saveLayerState(u"Sheet", KoDbLayerStateManager::kAll, viewport), Tarn::eOk);
    EXPECT_TRUE(states.layerStateHasViewportData(u"Sheet"));
    EXPECT_TRUE(states.compareLayerStateToDb(u"Sheet", viewport));

    drawing.change(u"A",
                   [&](KoDbLayerTableRecord& layer) { ASSERT_EQ(layer.removeColorOverride(viewport), Tarn::eOk); });
    EXPECT_FALSE(states.compareLayerStateToDb(u"Sheet", viewport));
    // kRestoreAsOverrides makes the restore write to the viewport given here. Colour 5 has to
    // appear there as an override while the layer itself still answers 7.
    ASSERT_EQ(states.restoreLayerState(u"Sheet", viewport, KoDbLayerStateManager::kRestoreAsOverrides), Tarn::eOk);
    drawing.look(u"A", [&](KoDbLayerTableRecord& layer) {
        bool overridden = false;
        EXPECT_EQ(layer.color(viewport, overridden).colorIndex(), 5);
        EXPECT_TRUE(overridden);
        EXPECT_EQ(layer.color().colorIndex(), 7);
    });
}

TEST_F(LayerStates, AStateFileThatCannotBeTakenLeavesTheDrawingAsItWas)
{
    Drawing drawing{u"0", u"A"};
    const std::filesystem::path path = folder / "damaged.las";
    // The stream is a temporary that is closed at the end of this statement, so the whole text is
    // on disk before the import opens the file. Binary mode keeps the bytes exactly as they are
    // written here.
    std::ofstream(path, std::ios::binary) << "  0\r\nLAYERSTATEDICTIONARY\r\n  0\r\nLAYERSTATE\r\n  1\r\nPlan\r\n "
                                             "91\r\n\n1\rE\r\n  1\r\nPlan\r\n 91\r\n\n1\r\r\x94";
    KoString name;
    // The exact status is left open; what counts is that the import reports a failure and that no
    // state is left under the name the file had already given.
    EXPECT_NE(drawing.states().importLayerState(wide(path).c_str(), name), Tarn::eOk);
    EXPECT_FALSE(drawing.states().hasLayerState(u"Plan"));
}

TEST_F(LayerStates, ExportedStateImportsIntoAnotherDrawingByName)
{
    Drawing source{u"0", u"A", u"Walls"};
    KoDbLayerStateManager& states = source.states();
    source.change(u"Walls", [&](KoDbLayerTableRecord& layer) {
        EXPECT_EQ(layer.setIsFrozen(true), Tarn::eOk);
        EXPECT_EQ(layer.setLinetypeObjectId(source.dashed), Tarn::eOk);
    });
    ASSERT_EQ(states.saveLayerState(u"Plan", KoDbLayerStateManager::kAll), Tarn::eOk);
    ASSERT_EQ(states.restoreLayerState(u"Plan"), Tarn::eOk);
    const std::u16string file = wide(folder / "plan.las");
    ASSERT_EQ(states.exportLayerState(u"Plan", file.c_str()), Tarn::eOk);
    const std::string text = read(folder / "plan.las");
    // A search backwards from position 0 can only match at the very start, so this checks how the
    // file begins. The state was saved with kAll, and the value expected after 91 is 1023.
    EXPECT_EQ(text.rfind("  0\nLAYERSTATEDICTIONARY\n  0\nLAYERSTATE\n  1\nPlan\n 91\n1023\n", 0), 0u) << text;
    EXPECT_NE(text.find("  8\nWalls\n"), std::string::npos);
    EXPECT_NE(text.find("  6\nDashed\n"), std::string::npos);
    // Ids belong to one database, so the file has to name layers and linetypes and may not contain
    // a 330 group.
    EXPECT_EQ(text.find("330"), std::string::npos);

    // Into the same drawing: the name is taken.
    EXPECT_EQ(states.importLayerState(file.c_str()), Tarn::eDuplicateKey);

    // Into a drawing without the layer Walls and without the linetype Dashed.
    Drawing target{u"0", u"A"};
    target.eraseDashed();
    KoString name;
    // This status does not mean that nothing was imported: the name is filled in, the layer Walls
    // has been made, and the state can be restored.
    EXPECT_EQ(target.states().importLayerState(file.c_str(), name), Tarn::eUndefinedLineType);
    EXPECT_EQ(std::u16string(name.kwszPtr()), u"Plan");
    ASSERT_FALSE(target.layerId(u"Walls").isNull());
    // The restore reports no missing linetype, because the import already put Continuous in the
    // place of Dashed. A state whose linetype is erased after it was saved in its own drawing does
    // report it on restore.
    ASSERT_EQ(target.states().restoreLayerState(u"Plan"), Tarn::eOk);
    target.look(u"Walls", [&](KoDbLayerTableRecord& layer) {
        EXPECT_TRUE(layer.isFrozen());
        EXPECT_EQ(layer.linetypeObjectId(), target.continuous());
    });

    // The copy from the other database takes names across too.
    Drawing third{u"0"};
    third.eraseDashed();
    // The source drawing has to be alive here, as the state is read from its open database and not
    // from a file.
    EXPECT_EQ(third.states().importLayerStateFromDb(u"Plan", source.database.get()), Tarn::eUndefinedLineType);
    EXPECT_TRUE(third.states().hasLayerState(u"Plan"));
    EXPECT_FALSE(third.layerId(u"Walls").isNull());
    // After the repair every entry is keyed by id again.
    const std::vector<int> codes = third.codes(u"Plan");
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 8), 0);
    // The third drawing began with layer 0 alone. Three id entries mean that both A and Walls were
    // added to it along with the state.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 330), 3);
    // The first copy counted as done despite its linetype status, so the name is now taken and a
    // second copy is refused.
    EXPECT_EQ(third.states().importLayerStateFromDb(u"Plan", source.database.get()), Tarn::eDuplicateKey);
}

TEST_F(LayerStates, TheReaderKeepsEveryCharacterAndRefusesWhatIsBroken)
{
    Drawing drawing{u"0"};
    KoDbLayerStateManager& states = drawing.states();
    // Each case pairs a file's text with the status its import must give. The refused ones cover a
    // first group with the wrong code, wrong section names, and a layer that follows the state's
    // name without the 91 group in between.
    const struct
    {
        const char* text;
        Tarn::ErrorStatus status;
    } cases[] = {
        // The last line has no line feed: the layer keeps its last character.
        {"  0\nLAYERSTATEDICTIONARY\n  0\nLAYERSTATE\n  1\nEnd\n 91\n1\n  8\nDoor", Tarn::eOk},
        {"  1\nLAYERSTATEDICTIONARY\n", Tarn::eInvalidZtxCode},
        {"  0\nLAYERSTATES\n", Tarn::eInvalidZtxSectionName},
        {"  0\nLAYERSTATEDICTIONARY\n  0\nLAYERSTATE\n  1\nX\n  8\nA\n", Tarn::eBadZtxSequence},
        {"  0\nLAYERSTATEDICTIONARY\n  0\nOTHER\n", Tarn::eInvalidZtxSectionName},
        {"", Tarn::eEndOfFile},
    };
    for (const auto& entry : cases) {
        const std::filesystem::path path = folder / "case.las";
        // Opening the file for output empties it first, so nothing of a longer earlier case
        // remains behind a shorter one. The stream closes with the statement, before the import
        // reads.
        std::ofstream(path, std::ios::binary) << entry.text;
        EXPECT_EQ(states.importLayerState(wide(path).c_str()), entry.status) << entry.text;
    }
    // The import creates layers that are missing, so the layer's name shows what was read from the
    // unterminated last line: Door in full, not Doo.
    EXPECT_FALSE(drawing.layerId(u"Door").isNull());

    // A value line longer than the reader's line is refused, not cut.
    const std::filesystem::path longer = folder / "long.las";
    std::ofstream(longer, std::ios::binary) << "  0\nLAYERSTATEDICTIONARY\n  0\nLAYERSTATE\n  1\nLong\n 91\n1\n  8\n"
                                            << std::string(300, 'x') << "\n";
    EXPECT_EQ(states.importLayerState(wide(longer).c_str()), Tarn::eStringTooLong);
    EXPECT_FALSE(states.hasLayerState(u"Long"));
    EXPECT_EQ(states.importLayerState(u""), Tarn::eNoFileName);
    EXPECT_EQ(states.importLayerState(wide(folder / "absent.las").c_str()), Tarn::eCantOpenFile);
    EXPECT_EQ(states.exportLayerState(u"Nothing", wide(folder / "x.las").c_str()), Tarn::eKeyNotFound);
}

TEST_F(LayerStates, AStateFileCarriesOnlyLiveLayersAndMakesTheMissingOnes)
{
    Drawing source{u"0", u"A", u"B"};
    // The state is saved while B still exists and so holds three entries. The layer is erased
    // afterwards, which leaves an entry whose id no longer leads to a live layer.
    ASSERT_EQ(source.states().saveLayerState(u"Plan", KoDbLayerStateManager::kAll), Tarn::eOk);
    KoDbObject* gone = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(gone, source.layerId(u"B"), KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(gone->erase(), Tarn::eOk);
    ASSERT_EQ(gone->close(), Tarn::eOk);
    const std::filesystem::path exported = folder / "plan.las";
    ASSERT_EQ(source.states().exportLayerState(u"Plan", wide(exported).c_str()), Tarn::eOk);
    const std::string text = read(exported);
    // The erased layer leaves with all of its groups: two layer entries of three remain.
    EXPECT_EQ(text.find("  8\nB\n"), std::string::npos) << text;
    std::size_t entries = 0;
    // Each layer entry in the file has one 90 group, so counting that line counts the entries. The
    // search moves on by one character after each match and ends at npos.
    for (std::size_t at = text.find(" 90\n"); at != std::string::npos; at = text.find(" 90\n", at + 1))
        ++entries;
    EXPECT_EQ(entries, 2u) << text;

    // A reference's layer is left to the reference; plot styles follow the receiving drawing's mode.
    const std::filesystem::path path = folder / "mix.las";
    std::ofstream(path, std::ios::binary) << "  0\nLAYERSTATEDICTIONARY\n  0\nLAYERSTATE\n  1\nMix\n 91\n1\n"
                                             "  8\nX|Door\n 90\n0\n  8\nHall\n 90\n0\n  2\nStyle7\n";
    // The same file is imported once per plot style mode, each time into a new drawing, so that
    // neither the state nor the layer Hall from the first round is in the way of the second.
    for (const bool byColor : {true, false}) {
        SCOPED_TRACE(byColor);
        Drawing target{u"0"};
        ASSERT_EQ(target.database->setPlotStyleMode(byColor), Tarn::eOk);
        // When the drawing does not work by colour, Style7 is looked for and missing, which gives
        // the error status. Even then the layer Hall is made and the state is stored, as the
        // checks below show.
        EXPECT_EQ(target.states().importLayerState(wide(path).c_str()), byColor ? Tarn::eOk : Tarn::eBadPlotStyleName);
        EXPECT_TRUE(target.layerId(u"X|Door").isNull());
        ASSERT_FALSE(target.layerId(u"Hall").isNull());
        target.look(u"Hall", [&](KoDbLayerTableRecord& layer) {
            // The file gives Hall hardly any properties, so the new layer has to show the
            // defaults: colour 7, Continuous, plottable, and neither frozen, off nor locked.
            EXPECT_EQ(layer.color().colorIndex(), 7);
            EXPECT_EQ(layer.linetypeObjectId(), target.continuous());
            EXPECT_TRUE(layer.isPlottable());
            EXPECT_FALSE(layer.isFrozen() || layer.isOff() || layer.isLocked());
        });
        const std::vector<int> codes = target.codes(u"Mix");
        // The plot style that stood under code 2 in the file is stored under 1 when the drawing
        // works by colour and under 390 otherwise. Only Hall had one, so one of the two counts is
        // 1 and the other 0.
        EXPECT_EQ(std::count(codes.begin(), codes.end(), 1), byColor ? 1 : 0);
        EXPECT_EQ(std::count(codes.begin(), codes.end(), 390), byColor ? 0 : 1);
    }
}

TEST_F(LayerStates, RenameAndDeleteSayWhenNothingHappened)
{
    Drawing drawing{u"0", u"A"};
    KoDbLayerStateManager& states = drawing.states();
    Recorder recorder;
    ASSERT_TRUE(states.addReactor(&recorder));
    ASSERT_EQ(states.saveLayerState(u"One", KoDbLayerStateManager::kAll), Tarn::eOk);
    ASSERT_EQ(states.saveLayerState(u"Two", KoDbLayerStateManager::kAll), Tarn::eOk);
    EXPECT_EQ(states.renameLayerState(u"One", u"TWO"), Tarn::eDuplicateKey);
    // A change of case alone is allowed, since the only state the new name collides with is the
    // one being renamed. TWO was refused because it matches a different state.
    EXPECT_EQ(states.renameLayerState(u"One", u"ONE"), Tarn::eOk);
    EXPECT_EQ(states.renameLayerState(u"Missing", u"Three"), Tarn::eKeyNotFound);
    EXPECT_NE(std::find(recorder.heard.begin(), recorder.heard.end(), u"abort rename One>TWO"), recorder.heard.end());

    ASSERT_EQ(states.setLayerStateDescription(u"Two", u"second"), Tarn::eOk);
    char16_t* description = nullptr;
    ASSERT_EQ(states.getLayerStateDescription(u"Two", description), Tarn::eOk);
    EXPECT_EQ(std::u16string(description), u"second");
    // The description is handed over as an array that the caller has to free; it was compared
    // through a copy, so nothing uses the pointer afterwards.
    delete[] description;

    // A state whose record another reader holds cannot be opened for write: the failure is the answer.
    KoDbObject* dictionary = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dictionary, states.layerStatesDictionaryId(false), KoDb::kForRead), Tarn::eOk);
    KoDbObjectId twoId;
    ASSERT_EQ(KoDbDictionary::cast(dictionary)->getAt(u"Two", twoId), Tarn::eOk);
    // The dictionary is closed before the delete is tried, so that the open record is the only
    // thing in its way and the failure can be put down to that.
    ASSERT_EQ(dictionary->close(), Tarn::eOk);
    KoDbObject* held = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(held, twoId, KoDb::kForRead), Tarn::eOk);
    EXPECT_NE(states.deleteLayerState(u"Two"), Tarn::eOk);
    ASSERT_EQ(held->close(), Tarn::eOk);
    EXPECT_NE(std::find(recorder.heard.begin(), recorder.heard.end(), u"abort delete Two"), recorder.heard.end());
    // The failed attempt left the state in place, so the same call succeeds once the other reader
    // has closed the record.
    EXPECT_EQ(states.deleteLayerState(u"Two"), Tarn::eOk);
    EXPECT_FALSE(states.hasLayerState(u"Two"));
    EXPECT_EQ(states.deleteLayerState(u"Two"), Tarn::eKeyNotFound);
    EXPECT_TRUE(states.removeReactor(&recorder));
}

} // namespace

namespace {

TEST_F(LayerStates, StatesOfAReferenceTravelByNameAndBecomeTheDrawingsOwnWhenBound)
{
    Drawing drawing{u"0", u"A"};
    KoDbLayerStateManager& states = drawing.states();
    drawing.change(
        u"A", [&](KoDbLayerTableRecord& layer) { EXPECT_EQ(layer.setLinetypeObjectId(drawing.dashed), Tarn::eOk); });
    ASSERT_EQ(states.saveLayerState(u"X__Plan", KoDbLayerStateManager::kAll), Tarn::eOk);
    ASSERT_EQ(states.saveLayerState(u"X__Kept", KoDbLayerStateManager::kAll), Tarn::eOk);
    ASSERT_EQ(states.saveLayerState(u"Kept", KoDbLayerStateManager::kAll), Tarn::eOk);
    KoDbImpLayerStateManager& imp = *states.imp();
    KoArray<KoDbObjectId> linetypes;
    ASSERT_EQ(imp.getLayerStateLinetypes(u"X__Plan", linetypes), Tarn::eOk);
    // Layer 0 uses Continuous and layer A uses Dashed, which makes two linetypes.
    EXPECT_EQ(linetypes.length(), 2);
    // A drawing without annotation scales keeps none with its states.
    KoDbObjectId scale;
    EXPECT_EQ(imp.getLayerStateAnnotationScale(scale, u"X__Plan"), Tarn::eKeyNotFound);
    EXPECT_TRUE(scale.isNull());
    // From here on the state refers to layers and linetypes by name: the 330 groups are gone, and
    // each of the two layers has one 8 and one 6. The linetypes can still be found, as the
    // repeated query returns two again.
    ASSERT_EQ(imp.makeLayerStateNameBased(u"X__Plan"), Tarn::eOk);
    const std::vector<int> codes = drawing.codes(u"X__Plan");
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 330), 0);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 8), 2);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 6), 2);
    ASSERT_EQ(imp.getLayerStateLinetypes(u"X__Plan", linetypes), Tarn::eOk);
    EXPECT_EQ(linetypes.length(), 2);

    // States that came with the reference are dependent until it is bound.
    KoDbObject* dictionary = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dictionary, states.layerStatesDictionaryId(false), KoDb::kForRead), Tarn::eOk);
    KoDbObjectId planId;
    ASSERT_EQ(KoDbDictionary::cast(dictionary)->getAt(u"X__Plan", planId), Tarn::eOk);
    ASSERT_EQ(dictionary->close(), Tarn::eOk);
    // Marking the record as not persistent is what makes the state count as dependent, and a
    // dependent state cannot be deleted. Only X__Plan is marked, not X__Kept.
    ASSERT_EQ(KoDbDatabase::markObjectNonPersistent(planId, true), Tarn::eOk);
    EXPECT_TRUE(states.isDependentLayerState(u"X__Plan"));
    EXPECT_EQ(states.deleteLayerState(u"X__Plan"), Tarn::eXRefDependent);

    // The state that gives way is told only to a host that locks its documents.
    ASSERT_EQ(states.saveLayerState(u"Z__Kept", KoDbLayerStateManager::kAll), Tarn::eOk);
    // The output is cleared right before the bind, so that whatever is found afterwards was
    // written by the bind itself.
    host.clearOutput();
    // Binding takes the prefix off: X__Plan becomes Plan and is no longer dependent. X__Kept would
    // become Kept, which already exists, so it is dropped.
    ASSERT_EQ(bindLayerStates(u"X", drawing.database.get(), 0), Tarn::eOk);
    EXPECT_TRUE(states.hasLayerState(u"Plan"));
    EXPECT_FALSE(states.isDependentLayerState(u"Plan"));
    EXPECT_FALSE(states.hasLayerState(u"X__Kept")); // the drawing's own "Kept" prevails
    EXPECT_TRUE(states.hasLayerState(u"Kept"));
    EXPECT_EQ(host.output().find(u"\"Kept\""), std::u16string::npos);
    KoDbDocumentLockService lock;
    kodbSetHostLockService(&lock);
    // The status is stored and checked only after the lock service has been taken away again. An
    // ASSERT here could leave the test while the host still points to a local object.
    const Tarn::ErrorStatus bound = bindLayerStates(u"Z", drawing.database.get(), 0);
    kodbSetHostLockService(nullptr);
    ASSERT_EQ(bound, Tarn::eOk);
    EXPECT_FALSE(states.hasLayerState(u"Z__Kept"));
    EXPECT_NE(host.output().find(u"\"Kept\""), std::u16string::npos);

    ASSERT_EQ(states.saveLayerState(u"Y__Gone", KoDbLayerStateManager::kAll), Tarn::eOk);
    // With 1 as the last argument the call succeeds but the state stays; the same call with 2
    // removes it. The status alone does not tell the two apart, so each call is followed by a look
    // at the state.
    EXPECT_EQ(kodbRemoveXrefLayerStates(drawing.database.get(), u"Y", 1), Tarn::eOk);
    EXPECT_TRUE(states.hasLayerState(u"Y__Gone"));
    EXPECT_EQ(kodbRemoveXrefLayerStates(drawing.database.get(), u"Y", 2), Tarn::eOk);
    EXPECT_FALSE(states.hasLayerState(u"Y__Gone"));
}

// This test does without the fixture and makes its own host. Its database already has layer 0 and
// a layer state manager when it is constructed, so none of the steps of Drawing are needed.
TEST(LayerStatesOnASheet, VisibilityFollowsTheLayersWhenTheHostNamesNoViewport)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    host.setWorkingDatabase(&database);
    TarnInternalServices services;
    host.setInternalServices(&services);
    KoDbLayerStateManager* states = database.getLayerStateManager();
    ASSERT_NE(states, nullptr);
    ASSERT_EQ(states->saveLayerState(u"Sheet", KoDbLayerStateManager::kAll), Tarn::eOk);
    // The state is saved first and the drawing switched to paper space afterwards. The comparison
    // must then still go by the layers themselves.
    ASSERT_EQ(database.setTilemode(false), Tarn::eOk);
    KoDbImpLayerStateManager* imp = KoDbImpDatabase::of(&database)->getImpLayerStateManager();
    ASSERT_NE(imp, nullptr);
    EXPECT_TRUE(imp->IsEqual_VisibilitySettings(u"Sheet"));
    {
        // The inner block ends the use of the layer, which is closed again before the next
        // comparison reads the layers.
        KoDbObject* layer = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(layer, database.layerZero(), KoDb::kForWrite), Tarn::eOk);
        KoDbLayerTableRecord::cast(layer)->setIsOff(true);
        ASSERT_EQ(layer->close(), Tarn::eOk);
    }
    EXPECT_FALSE(imp->IsEqual_VisibilitySettings(u"Sheet"));
    // A name without a state gives false, the same answer as a state that differs, so the result
    // does not tell the two apart.
    EXPECT_FALSE(imp->IsEqual_VisibilitySettings(u"No such state"));
    // The services and the database are locals declared after the host and are destroyed before
    // it, so the host has to let go of both pointers first.
    host.setInternalServices(nullptr);
    host.setWorkingDatabase(nullptr);
}

} // namespace
