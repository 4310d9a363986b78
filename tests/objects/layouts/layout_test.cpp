/*
 * Tests layouts and their manager on whole drawings: creating, renaming, switching, copying,
 * deleting, undo, saving, audit and the host's documents. A typical test builds a drawing, acts
 * through the manager or the global functions and then takes a snapshot with layoutsOf, which also
 * checks that dictionary, layout and block agree. Where notifications matter, a Recorder listens
 * to the shared manager for the length of the test and its lines are compared in order. Objects
 * are opened in inner braces so that they are closed again before the next call needs them.
 */
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/layouts/layout.h>
#include <kodb/objects/layouts/layout_manager.h>
#include <kodb/platform/interop/bitmap_header.h>
#include <kodb/symbols/layers/layer_table.h>

#include "database/undo/undo_controller_imp.h"
#include "objects/layouts/layout_imp.h"
#include "objects/layouts/layout_manager_imp.h"
#include "support/drawing_helpers.h"
#include "support/report_host.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace {

// Cuts each UTF-16 unit down to one char, which keeps ASCII names intact and is enough for the
// names used here; a null pointer gives an empty string. The result can be compared with plain
// literals and printed in failure messages.
std::string narrow(const char16_t* text)
{
    std::string out;
    for (; text && *text; ++text)
        out += static_cast<char>(*text);
    return out;
}

// The layouts of a drawing by name: tab order and block.
struct LayoutEntry
{
    std::int32_t tab;
    KoDbObjectId block;
};

// Besides collecting, this checks the links of the layouts it visits, so a call is a consistency
// test in itself. It opens the dictionary, the layouts and their blocks for read: a caller must
// not hold one of them open for write. The map is a snapshot and does not follow later changes.
std::map<std::string, LayoutEntry> layoutsOf(KoDbDatabase& database)
{
    std::map<std::string, LayoutEntry> found;
    KoDbObjectPointer<KoDbDictionary> layouts(database.layoutDictionaryId(), KoDb::kForRead);
    std::unique_ptr<KoDbDictionaryIterator> entries(layouts->newIterator());
    for (; !entries->done(); entries->next()) {
        KoDbObjectPointer<KoDbLayout> layout(entries->objectId(), KoDb::kForRead);
        // An entry that does not open as a layout is left out of the map, so the map's size can be
        // smaller than the dictionary's.
        if (layout.status() != Tarn::eOk)
            continue;
        EXPECT_EQ(narrow(entries->name()), narrow(layout->getLayoutName()));
        // Each layout's block points back to it.
        KoDbObjectPointer<KoDbBlockTableRecord> block(layout->getBlockTableRecordId(), KoDb::kForRead);
        // The ASSERT macros return without a value and cannot stand in a function that returns a
        // map; the test of the status below does the guarding instead.
        EXPECT_EQ(block.status(), Tarn::eOk) << narrow(layout->getLayoutName());
        if (block.status() == Tarn::eOk) {
            EXPECT_EQ(block->getLayoutId(), entries->objectId());
        }
        found[narrow(layout->getLayoutName())] = {layout->getTabOrder(), layout->getBlockTableRecordId()};
    }
    return found;
}

// The model space of a drawing stays the same block here, while the paper space id moves: it names
// the block of the paper-space layout that was made current last.
KoDbObjectId spaceOf(KoDbDatabase& database, bool model)
{
    KoDbObjectPointer<KoDbBlockTable> table(database.blockTableId(), KoDb::kForRead);
    return model ? table->modelSpaceId() : table->paperSpaceId();
}

} // namespace

TEST(Layouts, ANewDrawingHoldsTheModelAndTwoPaperSpaceLayouts)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const auto layouts = layoutsOf(database);
    ASSERT_EQ(layouts.size(), 3u);
    EXPECT_EQ(layouts.at("Model").tab, 0);
    EXPECT_EQ(layouts.at("Model").block, spaceOf(database, true));
    EXPECT_EQ(layouts.at("Layout1").tab, 1);
    // The drawing's paper space is the block of Layout1; Layout2 has a block of its own, which
    // becomes the paper space once that layout is made current.
    EXPECT_EQ(layouts.at("Layout1").block, spaceOf(database, false));
    EXPECT_EQ(layouts.at("Layout2").tab, 2);
    EXPECT_NE(layouts.at("Layout2").block, spaceOf(database, false));
    // A new drawing starts on its model layout, so the current layout id can be used to reach it.
    KoDbObjectPointer<KoDbLayout> model(kodbCurrentLayoutId(&database), KoDb::kForRead);
    ASSERT_EQ(model.status(), Tarn::eOk);
    EXPECT_TRUE(model->modelType());
    EXPECT_EQ(model->plotType(), KoDbPlotSettings::kDisplay);
}

TEST(Layouts, ANewLayoutTakesTheNextTabAndRefusesToRenameTheModel)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbLayout loose;
    // A layout that belongs to no drawing has no place among the tabs, hence -1; the tabs of a
    // drawing count from 0, the model. Its limits have their default of 12 by 9 without a drawing
    // as well.
    EXPECT_EQ(loose.getTabOrder(), -1);
    KoGePoint2d lower;
    KoGePoint2d upper;
    loose.getLimits(lower, upper);
    EXPECT_EQ(upper.x, 12.0);
    EXPECT_EQ(upper.y, 9.0);
    {
        // The tab flag needs no write access.
        KoDbObjectPointer<KoDbBlockTableRecord> block(spaceOf(database, false), KoDb::kForRead);
        KoDbObjectPointer<KoDbLayout> layout(block->getLayoutId(), KoDb::kForRead);
        layout->setTabSelected(true);
        EXPECT_TRUE(layout->getTabSelected());
    }

    // The model layout is the current one in a new drawing. The refusal must come even with the
    // layout open for write, and must leave the name as it was.
    KoDbObjectPointer<KoDbLayout> model(kodbCurrentLayoutId(&database), KoDb::kForWrite);
    EXPECT_EQ(model->setLayoutName(u"Other"), Tarn::eRenameIsModelSpace);
    EXPECT_EQ(narrow(model->getLayoutName()), "Model");
}

TEST(Layouts, TheThumbnailTakesTheBitmapsPaddedRows)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId second = layoutsOf(database).at("Layout2").block;
    KoDbObjectId layoutId;
    {
        KoDbObjectPointer<KoDbBlockTableRecord> block(second, KoDb::kForRead);
        layoutId = block->getLayoutId();
    }
    kodb::platform::BitmapInfoHeader header;
    header.width = 4;
    // A negative height means rows stored from the top down; the size of the pixel data follows
    // from its magnitude, 3 rows.
    header.height = -3;
    header.bitCount = 8;
    const auto bytes = header.toBytes();
    // 8 bits a pixel: a colour table of 256 entries and rows of 4 bytes.
    std::vector<std::uint8_t> bitmap(bytes.begin(), bytes.end());
    // Header 40 bytes, colour table 256 * 4 = 1024, pixels 3 rows * 4 bytes = 12: 1076 bytes in
    // all. The filler after the header is not zero, so bytes lost on the way would show in the
    // comparison.
    bitmap.resize(40 + 1024 + 12, 0x5a);
    KoDbObjectPointer<KoDbLayout> layout(layoutId, KoDb::kForWrite);
    // With 1075 bytes the last row is one byte short of what the header promises, and the whole
    // thumbnail is refused.
    EXPECT_EQ(layout->setThumbnail(std::span(bitmap).first(bitmap.size() - 1)), Tarn::eInvalidInput);
    ASSERT_EQ(layout->setThumbnail(bitmap), Tarn::eOk);
    std::vector<std::uint8_t> stored;
    ASSERT_EQ(layout->getThumbnail(stored), Tarn::eOk);
    EXPECT_EQ(stored, bitmap);
}

TEST(Layouts, TheNextNewNameFillsTheFirstGap)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    // The name comes back as an array that the caller owns, so it is copied into a string and
    // freed with delete[] before the lambda returns.
    auto next = [&database] {
        char16_t* name = KoDbLayoutManagerImp::getNextNewLayoutName(&database);
        const std::string text = narrow(name);
        delete[] name;
        return text;
    };
    EXPECT_EQ(next(), "Layout3");
    KoDbLayoutManager& manager = *kodbLayoutManager();
    KoDbObjectId layout;
    KoDbObjectId block;
    ASSERT_EQ(manager.createLayout(u"Layout4", layout, block, &database), Tarn::eOk);
    // Layout4 exists now but 3 is still free: the search takes the lowest free number, not the
    // highest used one plus one.
    EXPECT_EQ(next(), "Layout3");
    ASSERT_EQ(manager.createLayout(u"LAYOUT3", layout, block, &database), Tarn::eOk);
    // "LAYOUT3" takes number 3 although its case differs. With 1 to 4 in use the next name is
    // Layout5.
    EXPECT_EQ(next(), "Layout5");
    ASSERT_EQ(manager.createLayout(u"Layoutx", layout, block, &database), Tarn::eOk);
    // "Layoutx" has no number after the prefix and so does not shift the count.
    EXPECT_EQ(next(), "Layout5");
}

namespace {

// Records the notifications that the manager sends, one line each.
class Recorder : public KoDbLayoutManagerReactor
{
public:
    void layoutCreated(const char16_t* name, const KoDbObjectId&) override { add("created", name); }
    void layoutToBeRemoved(const char16_t* name, const KoDbObjectId&) override { add("to be removed", name); }
    void layoutRemoved(const char16_t* name, const KoDbObjectId&) override { add("removed", name); }
    void abortLayoutRemoved(const char16_t* name, const KoDbObjectId&) override { add("removal aborted", name); }
    void layoutRenamed(const char16_t* oldName, const char16_t* newName, const KoDbObjectId&) override
    {
        add("renamed", oldName, newName);
    }
    void layoutSwitched(const char16_t* name, const KoDbObjectId&) override { add("switched", name); }
    void plotStyleTableChanged(const char16_t* name, const KoDbObjectId&) override { add("style sheet", name); }
    void layoutToBeCopied(const char16_t* name, const KoDbObjectId&) override { add("to be copied", name); }
    void layoutCopied(const char16_t* oldName, const KoDbObjectId&, const char16_t* newName,
                      const KoDbObjectId&) override
    {
        add("copied", oldName, newName);
    }
    void abortLayoutCopied(const char16_t* name, const KoDbObjectId&) override { add("copy aborted", name); }

    // In the order in which the manager sent them; tests clear it to look at one step alone.
    std::vector<std::string> lines;

private:
    // Joins the kind of event and one or two names with spaces: "renamed" with Sheet and SHEET
    // gives "renamed Sheet SHEET". Object ids are not recorded, which lets the expected lines be
    // written as literals.
    void add(const char* what, const char16_t* name, const char16_t* other = nullptr)
    {
        lines.push_back(std::string(what) + " " + narrow(name) + (other ? " " + narrow(other) : ""));
    }
};

// Ties the recorder to the manager for as long as this object lives. The manager is shared between
// tests, so the removal must happen even when an ASSERT leaves a test early. Declare it after its
// recorder: it is then destroyed first, and the manager does not keep a pointer to a recorder that
// is gone.
struct ReactorScope
{
    explicit ReactorScope(Recorder& recorder) : mRecorder(recorder) { kodbLayoutManager()->addReactor(&recorder); }
    ~ReactorScope() { kodbLayoutManager()->removeReactor(&mRecorder); }
    Recorder& mRecorder;
};

} // namespace

TEST(LayoutManager, LayoutsAreCreatedRenamedSwitchedAndDeletedWithTheirBlocks)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    Recorder recorder;
    ReactorScope scope(recorder);
    KoDbLayoutManager& manager = *kodbLayoutManager();
    KoDbObjectId sheetId;
    KoDbObjectId sheetBlock;
    // Angle brackets are not allowed in a layout name, and a name in use is refused with a
    // different status. Neither attempt hands out a block or sends a notification, as the expected
    // lines at the end show.
    EXPECT_EQ(manager.createLayout(u"Bad<name>", sheetId, sheetBlock, &database), Tarn::eInvalidInput);
    EXPECT_EQ(manager.createLayout(u"Layout1", sheetId, sheetBlock, &database), Tarn::eDuplicateKey);
    EXPECT_TRUE(sheetBlock.isNull());
    ASSERT_EQ(manager.createLayout(u"Sheet", sheetId, sheetBlock, &database), Tarn::eOk);
    // Tabs 0 to 2 belong to Model, Layout1 and Layout2, so the new layout gets 3. The count of 4
    // includes the model.
    EXPECT_EQ(layoutsOf(database).at("Sheet").tab, 3);
    EXPECT_EQ(manager.countLayouts(&database), 4);

    EXPECT_EQ(manager.renameLayout(u"Missing", u"X", &database), Tarn::eRenameDoesNotExist);
    // The model is recognised whatever the case of its name.
    EXPECT_EQ(manager.renameLayout(u"MODEL", u"X", &database), Tarn::eRenameIsModelSpace);
    EXPECT_EQ(manager.renameLayout(u"Sheet", u"", &database), Tarn::eRenameInvalidLayoutName);
    EXPECT_EQ(manager.renameLayout(u"Sheet", u"Layout2", &database), Tarn::eRenameLayoutAlreadyExists);
    // A change of case alone is a real rename: the name that it meets in the dictionary is the
    // layout's own, which is no clash.
    EXPECT_EQ(manager.renameLayout(u"Sheet", u"SHEET", &database), Tarn::eOk);
    ASSERT_EQ(manager.renameLayout(u"SHEET", u"Plan", &database), Tarn::eOk);

    ASSERT_EQ(manager.setCurrentLayoutId(sheetId, &database), Tarn::eOk);
    // Making a paper-space layout current also turns the tile mode off and makes its block the
    // drawing's paper space.
    EXPECT_FALSE(database.tilemode());
    EXPECT_EQ(spaceOf(database, false), sheetBlock);
    EXPECT_EQ(kodbCurrentLayoutId(&database), sheetId);
    // Choosing the layout that is current already succeeds but is no switch: the expected lines
    // hold "switched Plan" once.
    EXPECT_EQ(manager.setCurrentLayoutId(sheetId, &database), Tarn::eOk);

    EXPECT_EQ(manager.deleteLayout(u"Missing", &database), Tarn::eDelDoesNotExist);
    EXPECT_EQ(manager.deleteLayout(u"Model", &database), Tarn::eDelIsModelSpace);
    // The current layout hands over to the nearest tab before it, here Layout2.
    ASSERT_EQ(manager.deleteLayout(u"Plan", &database), Tarn::eOk);
    // Deleting a layout erases its block with it.
    EXPECT_TRUE(sheetBlock.isErased());
    const auto left = layoutsOf(database);
    EXPECT_EQ(left.count("Plan"), 0u);
    EXPECT_EQ(spaceOf(database, false), left.at("Layout2").block);
    // The hand-over to Layout2 is told between the two lines of the removal, so a listener hears
    // of the new current layout before "removed Plan". The refused renames and deletions left no
    // line.
    const std::vector<std::string> expected = {
        "created Sheet",      "renamed Sheet SHEET", "renamed SHEET Plan", "switched Plan",
        "to be removed Plan", "switched Layout2",    "removed Plan",
    };
    EXPECT_EQ(recorder.lines, expected);
}

TEST(LayoutManager, TheLastPaperSpaceLayoutStays)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    Recorder recorder;
    ReactorScope scope(recorder);
    KoDbLayoutManager& manager = *kodbLayoutManager();
    ASSERT_EQ(manager.deleteLayout(u"Layout2", &database), Tarn::eOk);
    // Drops the lines of Layout2's deletion, so the list below is about the refused one alone.
    recorder.lines.clear();
    // Layout1 is now the one paper-space layout left. Unlike the deletion of the model, which is
    // refused without a word, this one is announced first and therefore has to be followed by an
    // abort.
    EXPECT_EQ(manager.deleteLayout(u"Layout1", &database), Tarn::eDelLastLayout);
    const std::vector<std::string> expected = {"to be removed Layout1", "removal aborted Layout1"};
    EXPECT_EQ(recorder.lines, expected);
    EXPECT_EQ(layoutsOf(database).size(), 2u);
}

TEST(LayoutManager, UndoBringsBackCreationsRenamesSwitchesAndDeletions)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    // The cast relies on the line before: undo must have been forced on for the drawing before its
    // controller is used.
    auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
    KoDbLayoutManager& manager = *kodbLayoutManager();
    const auto before = layoutsOf(database);
    // The block of Layout1, which is the paper space until the switch below.
    const KoDbObjectId paper = spaceOf(database, false);

    // Each mark opens a command of its own, so the four steps below can be undone one by one:
    // creation, rename, switch, deletion.
    controller.writeControl(KoDbImpUndoController::kCommand);
    KoDbObjectId sheetId;
    KoDbObjectId sheetBlock;
    ASSERT_EQ(manager.createLayout(u"Sheet", sheetId, sheetBlock, &database), Tarn::eOk);
    controller.writeControl(KoDbImpUndoController::kCommand);
    ASSERT_EQ(manager.renameLayout(u"Layout2", u"Elevation", &database), Tarn::eOk);
    controller.writeControl(KoDbImpUndoController::kCommand);
    ASSERT_EQ(manager.setCurrentLayoutId(sheetId, &database), Tarn::eOk);
    controller.writeControl(KoDbImpUndoController::kCommand);
    // Possible because Sheet is current by now; the deletion causes no second switch, which keeps
    // the steps of undo apart.
    ASSERT_EQ(manager.deleteLayout(u"Layout1", &database), Tarn::eOk);
    EXPECT_EQ(layoutsOf(database).count("Layout1"), 0u);

    // Takes back the deletion: both the layout and its block, which was erased with it, have to
    // return.
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    EXPECT_EQ(layoutsOf(database).count("Layout1"), 1u);
    EXPECT_FALSE(paper.isErased());
    // Takes back the switch, so the paper space is Layout1's block again.
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    EXPECT_EQ(spaceOf(database, false), paper);
    // The rename and the creation go in one call, which brings the drawing to where it began.
    ASSERT_EQ(controller.undoCommand(2), Tarn::eOk);
    const auto after = layoutsOf(database);
    // Equal sizes and each old name found again mean that the two sets of names are the same:
    // neither Sheet nor Elevation is left. The ASSERT on the name also keeps at() below from
    // throwing.
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [name, entry] : before) {
        ASSERT_EQ(after.count(name), 1u) << name;
        EXPECT_EQ(after.at(name).tab, entry.tab) << name;
        EXPECT_EQ(after.at(name).block, entry.block) << name;
    }
}

// Undoing a switch of the current layout gives the document's alias the view state of the layout that is current
// again: the model state at first, the host's own value once it sets one.
TEST(LayoutManager, UndoingASwitchHandsTheViewStateToTheDocumentsAlias)
{
    kodb::test::TestHost host;
    // Drawings made without a document share the current globals.
    KoDbGlobals* globals = getGlobalsOf(nullptr);
    ASSERT_EQ(globals->GetModelPaperStateAlias(), &kodb::msps);
    kodb::spstuff mine;
    // The first pass uses the default alias, the second a state that the test owns. Setting null
    // stands for the default, so both passes go through the same call.
    for (kodb::spstuff* alias : {&kodb::msps, &mine}) {
        globals->SetModelPaperStateAlias(alias == &mine ? &mine : nullptr);
        ASSERT_EQ(globals->GetModelPaperStateAlias(), alias);
        KoDbDatabase drawing(true, true);
        ASSERT_EQ(kodbiForceUndo(&drawing), Tarn::eOk);
        auto& controller = *static_cast<KoDbImpUndoController*>(drawing.undoController());
        KoDbObjectId sheetId;
        KoDbObjectId sheetBlock;
        ASSERT_EQ(kodbLayoutManager()->createLayout(u"Sheet", sheetId, sheetBlock, &drawing), Tarn::eOk);
        // This value must be there before the switch, as it is what the undo has to bring back.
        // The switch itself then resets the paper state to 1.0.
        kodb::psps.real = 7.0;
        controller.writeControl(KoDbImpUndoController::kCommand);
        ASSERT_EQ(kodbLayoutManager()->setCurrentLayoutId(sheetId, &drawing), Tarn::eOk);
        EXPECT_EQ(kodb::psps.real, 1.0);
        // Overwrites the alias after the switch, so that the 7.0 expected below can come from the
        // undo alone and not from an old value.
        alias->real = 3.0;
        ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
        EXPECT_EQ(alias->real, 7.0);
        EXPECT_EQ(kodb::psps.real, 7.0);
        // Both states are globals: without the resets the second pass and later tests would start
        // from 7.0.
        kodb::psps.reset();
        kodb::msps.reset();
    }
    // The alias must not go on pointing at mine, which ends with this test, and other drawings
    // share these globals.
    globals->SetModelPaperStateAlias(nullptr);
}

TEST(Layouts, LayoutsAndTheirLinksComeBackFromBothFormats)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbObjectId sheetId;
    KoDbObjectId sheetBlock;
    ASSERT_EQ(kodbLayoutManager()->createLayout(u"Sheet", sheetId, sheetBlock, &database), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbLayout> sheet(sheetId, KoDb::kForWrite);
        // Writes the fields directly, with values that differ from each other, so that a swapped
        // or dropped field shows up after reading. The two flags are set to opposite values for
        // the same reason.
        KoDbImpLayout& imp = *sheet->layoutImp();
        imp.limitsMin = KoGePoint2d(1.0, 2.0);
        imp.limitsMax = KoGePoint2d(30.0, 20.0);
        imp.insertionBase = KoGePoint3d(1.0, 1.0, 0.0);
        imp.extentsMin = KoGePoint3d(-1.0, -2.0, 0.0);
        imp.extentsMax = KoGePoint3d(5.0, 6.0, 0.0);
        imp.psltscale = false;
        imp.plimcheck = true;
        ASSERT_EQ(sheet->setAnnoAllVisible(true), Tarn::eOk);
        ASSERT_EQ(sheet->setPlotSettingsName(u"Sheet set-up"), Tarn::eOk);
    }
    // Taken after the braces above have closed the sheet, which was open for write.
    const auto expected = layoutsOf(database);
    kodb::test::TempFolder folder;
    // Compares a drawing that was read back with the snapshot. Object ids belong to one database,
    // so blocks are matched by handle, which is stored with the drawing. An ASSERT in here ends
    // the lambda and not the test, so the other formats are still tried.
    const auto check = [&](KoDbDatabase& back) {
        const auto read = layoutsOf(back);
        ASSERT_EQ(read.size(), expected.size());
        for (const auto& [name, entry] : expected) {
            ASSERT_EQ(read.count(name), 1u) << name;
            EXPECT_EQ(read.at(name).tab, entry.tab) << name;
            EXPECT_EQ(read.at(name).block.handle(), entry.block.handle()) << name;
        }
        KoDbObjectId id;
        ASSERT_EQ(back.getKoDbObjectId(id, false, sheetId.handle()), Tarn::eOk);
        KoDbObjectPointer<KoDbLayout> sheet(id, KoDb::kForRead);
        ASSERT_EQ(sheet.status(), Tarn::eOk);
        KoGePoint2d lower;
        KoGePoint2d upper;
        sheet->getLimits(lower, upper);
        // One coordinate of a point stands for the rest: 2.0 from the lower limit (1, 2), 30.0
        // from the upper one (30, 20), 6.0 from the upper extents (5, 6).
        EXPECT_EQ(lower.y, 2.0);
        EXPECT_EQ(upper.x, 30.0);
        KoGePoint3d low;
        KoGePoint3d high;
        sheet->getExtents(low, high);
        EXPECT_EQ(high.y, 6.0);
        EXPECT_FALSE(sheet->layoutImp()->psltscale);
        EXPECT_TRUE(sheet->layoutImp()->plimcheck);
        EXPECT_TRUE(sheet->annoAllVisible());
        EXPECT_EQ(narrow(sheet->getPlotSettingsName()), "Sheet set-up");
    };
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfCurrent, KoDb::kZsf2007, KoDb::kZsf2004}) {
        SCOPED_TRACE(version);
        // Made without default content, as the file brings its own layouts; ready-made ones would
        // get in the way of the comparison.
        KoDbDatabase back(false, true);
        ASSERT_TRUE(kodb::test::saveAndReadBack(database, version, folder, back));
        check(back);
    }
    const std::u16string exchange = folder.file("layouts.ztx");
    ASSERT_EQ(database.ztxOut(exchange.c_str()), Tarn::eOk);
    KoDbDatabase back(false, true);
    // The reader's last message goes into the failure text, since the status alone does not say
    // where reading stopped.
    ASSERT_EQ(back.ztxIn(exchange.c_str()), Tarn::eOk) << narrow(kodbLastZtxReadMessage());
    check(back);

    // A copy keeps the values, and a change made in a command is undone.
    {
        KoDbObjectPointer<KoDbLayout> sheet(sheetId, KoDb::kForRead);
        // The clone is not part of the drawing, so the test owns it and the pointer deletes it.
        // The original is open for read only while this is checked.
        std::unique_ptr<KoRxObject> copy(sheet->clone());
        const KoDbLayout* copied = KoDbLayout::cast(copy.get());
        ASSERT_NE(copied, nullptr);
        KoGePoint2d lower;
        KoGePoint2d upper;
        copied->getLimits(lower, upper);
        EXPECT_EQ(upper.x, 30.0);
        EXPECT_FALSE(copied->layoutImp()->psltscale);
        EXPECT_EQ(narrow(copied->getPlotSettingsName()), "Sheet set-up");
    }
    // Undo starts here, after the values were set, so the command below holds the two changes and
    // nothing of the set-up.
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
    controller.writeControl(KoDbImpUndoController::kCommand);
    {
        KoDbObjectPointer<KoDbLayout> sheet(sheetId, KoDb::kForWrite);
        ASSERT_EQ(sheet->setAnnoAllVisible(false), Tarn::eOk);
        ASSERT_EQ(sheet->setPlotSettingsName(u"Other set-up"), Tarn::eOk);
    }
    // One command covers both setters, so a single undo must restore the flag and the name
    // together.
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    KoDbObjectPointer<KoDbLayout> undone(sheetId, KoDb::kForRead);
    EXPECT_TRUE(undone->annoAllVisible());
    EXPECT_EQ(narrow(undone->getPlotSettingsName()), "Sheet set-up");
}

#include <kodb/entities/curves/line.h>
#include <kodb/objects/groups/group.h>
#include <kodb/objects/groups/group_records.h>

TEST(LayoutManager, ACopyTakesTheBlocksEntitiesAndGroupsButNotTheSourcesHeaderValues)
{
    // The source's entities lie on layer 0, unlocked and then locked: a locked layer keeps nothing of the copy's own
    // bookkeeping from its clones.
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "on a locked layer" : "on an unlocked layer");
        kodb::test::TestHost host;
        KoDbDatabase database(true, true);
        KoDbLayoutManager& manager = *kodbLayoutManager();
        const KoDbObjectId second = layoutsOf(database).at("Layout2").block;
        // Two lines of Layout2 in a group; Layout2 keeps limits of its own while Layout1 is current.
        KoDbObjectId lines[2];
        {
            // Block and layout are both open for write in these braces; they must be closed before
            // copyLayout, which needs the source's block.
            KoDbObjectPointer<KoDbBlockTableRecord> block(second, KoDb::kForWrite);
            for (KoDbObjectId& id : lines) {
                auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 2, 0));
                ASSERT_EQ(block->appendKoDbEntity(id, line), Tarn::eOk);
                ASSERT_EQ(line->close(), Tarn::eOk);
            }
            KoDbObjectPointer<KoDbLayout> layout(block->getLayoutId(), KoDb::kForWrite);
            // Set on the layout object, not in the drawing's header. Layout1 is the paper space,
            // so the header holds other limits; a copy that took them from there would not show 40
            // further down.
            layout->layoutImp()->limitsMax = KoGePoint2d(40.0, 30.0);
        }
        {
            KoDbObjectPointer<KoDbDictionary> groups(database.groupDictionaryId(), KoDb::kForWrite);
            auto* group = new KoDbGroup(u"pair");
            KoDbObjectId groupId;
            ASSERT_EQ(groups->setAt(u"PAIR", group, groupId), Tarn::eOk);
            for (const KoDbObjectId id : lines)
                ASSERT_EQ(group->append(id), Tarn::eOk);
            ASSERT_EQ(group->close(), Tarn::eOk);
        }
        // Locked last, after the lines have been drawn and grouped, so the lock affects the
        // copying and not the preparation.
        if (locked) {
            KoDbObjectPointer<KoDbLayerTableRecord> layer(database.layerZero(), KoDb::kForWrite);
            ASSERT_EQ(layer.status(), Tarn::eOk);
            layer->setIsLocked(true);
        }
        // The refusals come in turn: source is the model, source unknown, target name taken, no
        // target name, name of 256 characters. None may leave a "Copy" behind, or the real copy
        // after them would fail as a duplicate.
        EXPECT_EQ(manager.copyLayout(u"Model", u"Copy", &database), Tarn::eCopyIsModelSpace);
        EXPECT_EQ(manager.copyLayout(u"Missing", u"Copy", &database), Tarn::eCopyDoesNotExist);
        EXPECT_EQ(manager.copyLayout(u"Layout2", u"Layout1", &database), Tarn::eCopyNameExists);
        EXPECT_EQ(manager.copyLayout(u"Layout2", nullptr, &database), Tarn::eRenameInvalidLayoutName);
        EXPECT_EQ(manager.copyLayout(u"Layout2", std::u16string(256, u'x').c_str(), &database),
                  Tarn::eRenameInvalidLayoutName);
        ASSERT_EQ(manager.copyLayout(u"Layout2", u"Copy", &database), Tarn::eOk);

        const auto layouts = layoutsOf(database);
        ASSERT_EQ(layouts.count("Copy"), 1u);
        // Here a copy differs from a creation: it shows the tab number of its source, not the next
        // free one.
        EXPECT_EQ(layouts.at("Copy").tab, layouts.at("Layout2").tab);
        EXPECT_NE(layouts.at("Copy").block, second);
        KoDbObjectPointer<KoDbBlockTableRecord> copied(layouts.at("Copy").block, KoDb::kForRead);
        KoDbObjectPointer<KoDbLayout> copy(copied->getLayoutId(), KoDb::kForRead);
        KoGePoint2d lower;
        KoGePoint2d upper;
        copy->getLimits(lower, upper);
        EXPECT_EQ(upper.x, 40.0);
        // newIterator hands over an object that the caller has to delete, which happens after the
        // loop.
        KoDbBlockTableRecordIterator* iterator = nullptr;
        ASSERT_EQ(copied->newIterator(iterator), Tarn::eOk);
        std::vector<KoDbObjectId> entities;
        for (; !iterator->done(); iterator->step()) {
            KoDbObjectId id;
            ASSERT_EQ(iterator->getEntityId(id), Tarn::eOk);
            entities.push_back(id);
        }
        delete iterator;
        // The two lines and nothing more: the copy's block gets no extra entities.
        ASSERT_EQ(entities.size(), 2u);
        // The copies belong to one new anonymous group, not to the source's.
        KoArray<KoDbObjectId> groups;
        {
            KoDbObjectPointer<KoDbLine> line(entities[0], KoDb::kForRead);
            ASSERT_EQ(entityToGroups(line.object(), groups, true), Tarn::eOk);
        }
        // Exactly one group: had the copies also been added to "PAIR", there would be two. The new
        // group holds both copies, so the pair stays together.
        ASSERT_EQ(groups.length(), 1);
        KoDbObjectPointer<KoDbGroup> group(groups[0], KoDb::kForRead);
        EXPECT_TRUE(group->isAnonymous());
        EXPECT_EQ(group->numEntities(), 2u);
    }
}

TEST(LayoutManager, APaperSpaceInsertedUnderAPaperSpaceNameBecomesALayout)
{
    kodb::test::TestHost host;
    KoDbDatabase source(true, true);
    KoDbDatabase destination(true, true);
    // The listener joins after both drawings are made, so their default layouts leave no lines
    // here.
    Recorder recorder;
    ReactorScope scope(recorder);
    KoDbObjectId block;
    // No layout is created by name here: inserting a block under the paper space name is enough
    // for the manager to make one.
    ASSERT_EQ(destination.insert(block, kodbPaperSpaceName, kodbPaperSpaceName, &source, true), Tarn::eOk);
    const auto layouts = layoutsOf(destination);
    ASSERT_EQ(layouts.size(), 4u);
    // The destination has a "Layout1" already: the copy's name says where it came from.
    ASSERT_EQ(layouts.count("Layout3-Layout1"), 1u);
    // The name is made of the next free one in the destination, Layout3, a hyphen and the source's
    // name, Layout1. The tab is likewise the next free one, 3.
    EXPECT_EQ(layouts.at("Layout3-Layout1").block, block);
    EXPECT_EQ(layouts.at("Layout3-Layout1").tab, 3);
    EXPECT_EQ(recorder.lines.back(), "created Layout3-Layout1");
}

TEST(LayoutManager, ASwitchHandsThePaperSpaceValuesOver)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbLayoutManager& manager = *kodbLayoutManager();
    const auto layouts = layoutsOf(database);
    KoDbObjectId first;
    KoDbObjectId second;
    {
        KoDbObjectPointer<KoDbBlockTableRecord> block(layouts.at("Layout1").block, KoDb::kForRead);
        first = block->getLayoutId();
        KoDbObjectPointer<KoDbBlockTableRecord> other(layouts.at("Layout2").block, KoDb::kForRead);
        second = other->getLayoutId();
        KoDbObjectPointer<KoDbLayout> layout(second, KoDb::kForWrite);
        // Layout2 keeps 420 by 297 in its own object as long as it is not the paper space.
        layout->layoutImp()->limitsMax = KoGePoint2d(420.0, 297.0);
    }
    // The header's paper limits stand for the layout that is the paper space, Layout1 for now. On
    // the switch the header's 36 by 24 is stored in Layout1 and Layout2's 420 by 297 moves into
    // the header; switching back brings 36 again.
    ASSERT_EQ(database.setPlimmax(KoGePoint2d(36.0, 24.0)), Tarn::eOk);
    ASSERT_EQ(manager.setCurrentLayoutId(second, &database), Tarn::eOk);
    EXPECT_EQ(database.plimmax().x, 420.0);
    {
        KoDbObjectPointer<KoDbLayout> former(first, KoDb::kForRead);
        KoGePoint2d lower;
        KoGePoint2d upper;
        former->getLimits(lower, upper);
        EXPECT_EQ(upper.x, 36.0);
    }
    ASSERT_EQ(manager.setCurrentLayoutId(first, &database), Tarn::eOk);
    EXPECT_EQ(database.plimmax().x, 36.0);
}

#include <kodb/operations/audit/audit_info.h>

TEST(Layouts, TheAuditRemovesDictionaryEntriesThatAreNoSoundLayouts)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbObjectId strangerId;
    {
        KoDbObjectPointer<KoDbDictionary> layouts(database.layoutDictionaryId(), KoDb::kForWrite);
        // A plain dictionary as an entry of the layout dictionary: the entry exists, but what it
        // names is no layout.
        auto* stranger = new KoDbDictionary;
        ASSERT_EQ(layouts->setAt(u"Stranger", stranger, strangerId), Tarn::eOk);
        ASSERT_EQ(stranger->close(), Tarn::eOk);
    }
    // A layout whose block points elsewhere.
    const KoDbObjectId second = layoutsOf(database).at("Layout2").block;
    {
        // The block's id was looked up before this damage, because layoutsOf would report the
        // broken link as a failure of its own.
        KoDbObjectPointer<KoDbBlockTableRecord> block(second, KoDb::kForWrite);
        ASSERT_EQ(block->setLayoutId(KoDbObjectId::kNull), Tarn::eOk);
    }
    KoDbAuditInfo info;
    // Without this flag the audit would be asked to count the errors and not to remove the
    // entries.
    info.setFixErrors(true);
    kodb::auditLayoutDictionary(database, info);
    // One error for Stranger and one for Layout2; both entries are taken out, while the sound
    // Layout1 stays.
    EXPECT_EQ(info.numErrors(), 2);
    EXPECT_EQ(info.numFixes(), 2);
    KoDbObjectPointer<KoDbDictionary> layouts(database.layoutDictionaryId(), KoDb::kForRead);
    EXPECT_FALSE(layouts->has(u"Stranger"));
    EXPECT_FALSE(layouts->has(u"Layout2"));
    EXPECT_TRUE(layouts->has(u"Layout1"));
}

// A layout that its dictionary lost while its block still names it is entered there again under its name by an audit
// that fixes, and stays out of it, reported and not erased, by one that only looks.
TEST(Layouts, TheAuditEntersALostLayoutInItsDictionaryUnderItsName)
{
    kodb::test::ReportHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId block = layoutsOf(database).at("Layout2").block;
    KoDbObjectId lost;
    {
        KoDbObjectPointer<KoDbDictionary> layouts(database.layoutDictionaryId(), KoDb::kForWrite);
        // The id has to be fetched before the entry is removed, as the name leads nowhere
        // afterwards.
        ASSERT_EQ(layouts->getAt(u"Layout2", lost), Tarn::eOk);
        ASSERT_EQ(layouts->remove(u"Layout2"), Tarn::eOk);
    }
    {
        KoDbObjectPointer<KoDbLayout> layout(lost, KoDb::kForWrite);
        // Clears the owner too, so the block's link is the one trace that leads back to the
        // layout.
        ASSERT_EQ(layout->setOwnerId(KoDbObjectId::kNull), Tarn::eOk);
    }
    // The pass that does not fix must run first, since after a repair it would find nothing. It
    // has to report the error and still leave the drawing as it is.
    KoDbAuditInfo looking;
    EXPECT_EQ(kodbAuditDatabase(&database, &looking, false), Tarn::eLeftErrorsUnfixed);
    EXPECT_EQ(looking.numFixes(), 0);
    EXPECT_EQ(layoutsOf(database).count("Layout2"), 0u);
    EXPECT_FALSE(lost.isErased());

    KoDbAuditInfo fixing;
    EXPECT_EQ(kodbAuditDatabase(&database, &fixing, true), Tarn::eFixedAllErrors);
    // The lost layout counts once, although both its entry and its owner were gone.
    EXPECT_EQ(fixing.numErrors(), 1);
    EXPECT_TRUE(host.reported(u"Not in Layout Dictionary Fix it"));
    const auto layouts = layoutsOf(database);
    ASSERT_EQ(layouts.count("Layout2"), 1u);
    EXPECT_EQ(layouts.at("Layout2").block, block);
    KoDbObjectPointer<KoDbLayout> layout(lost, KoDb::kForRead);
    // The entry alone is not enough: the layout must be owned by the dictionary again as well.
    EXPECT_EQ(layout->ownerId(), database.layoutDictionaryId());
    (void)layout.close();

    // A further pass that finds nothing shows that the repair was complete. The layout was closed
    // just above so that the audit does not meet it held open.
    KoDbAuditInfo again;
    EXPECT_EQ(kodbAuditDatabase(&database, &again, true), Tarn::eOk);
}

TEST(LayoutManager, TheGlobalFunctionsWorkOnADocumentsDrawingWithoutAHostManager)
{
    kodb::test::TestHost host;
    // The second flag is false here, unlike for the other drawings of these tests.
    KoDbDatabase database(true, false);
    EXPECT_EQ(kodbRenameLayout(u"Layout2", u"Plan", &database), Tarn::eOk);
    EXPECT_EQ(layoutsOf(database).count("Plan"), 1u);
    // The copy has to stand on its own: its source is deleted next and Elevation must remain.
    EXPECT_EQ(kodbCopyLayout(u"Plan", u"Elevation", &database), Tarn::eOk);
    EXPECT_EQ(kodbDeleteLayout(u"Plan", &database), Tarn::eOk);
    const auto layouts = layoutsOf(database);
    EXPECT_EQ(layouts.count("Plan"), 0u);
    EXPECT_EQ(layouts.count("Elevation"), 1u);
    // With no drawing given the function answers with a status of its own instead of picking one.
    EXPECT_EQ(kodbRenameLayout(u"Layout1", u"X", nullptr), Tarn::eNoDatabase);
}

#include <kodb/runtime/host/internal_services.h>

namespace {

// A host that shows two drawings in two documents, the first of them current.
class TwoDocuments : public TarnDocumentManager
{
public:
    // The address of a slot serves as the document pointer, so the slots must stay where they are
    // while a document pointer is in use.
    KoDbDatabase* shown[2] = {nullptr, nullptr};
    int current = 0;
    int switches = 0;
    void* curDocument() override { return &shown[current]; }
    void* document(const KoDbDatabase* database) override
    {
        // The loop variable has to be a reference: &slot is then the address inside the array, the
        // same value that curDocument gives, and not that of a local copy.
        for (KoDbDatabase*& slot : shown)
            if (slot == database)
                return &slot;
        return nullptr;
    }
    Tarn::ErrorStatus lockDocument(void*, std::int32_t, const char16_t*, const char16_t*, bool) override
    {
        return Tarn::eOk;
    }
    Tarn::ErrorStatus unlockDocument(void*) override { return Tarn::eOk; }
    // Compares with the first slot's address; another pointer counts as the second document. Calls
    // are counted even when they choose the current document again, so the test can tell how often
    // the host was asked.
    Tarn::ErrorStatus setCurDocument(void* document, std::int32_t, bool) override
    {
        current = document == &shown[0] ? 0 : 1;
        ++switches;
        return Tarn::eOk;
    }
};

class DocumentServices : public TarnInternalServices
{
public:
    TwoDocuments documents;
    TarnDocumentManager* documentManager() override { return &documents; }
};

} // namespace

TEST(LayoutManager, TheHostsDocumentsDecideWhereLayoutWorkHappens)
{
    kodb::test::TestHost host;
    KoDbDatabase shownFirst(true, true);
    KoDbDatabase shownSecond(true, true);
    DocumentServices services;
    services.documents.shown[0] = &shownFirst;
    services.documents.shown[1] = &shownSecond;
    // From here on the library sees two documents. The setting is withdrawn at the end because
    // services is destroyed before host, which would otherwise keep a pointer to it.
    host.setInternalServices(&services);
    // The host switches the layouts of its current document itself.
    KoDbObjectId layout;
    {
        KoDbObjectPointer<KoDbDictionary> layouts(shownFirst.layoutDictionaryId(), KoDb::kForRead);
        ASSERT_EQ(layouts->getAt(u"Layout1", layout), Tarn::eOk);
    }
    // shownFirst is in the current document, whose layouts the host switches, so the function
    // declines although drawing and layout are valid.
    EXPECT_EQ(kodbSetCurrentLayout(&shownFirst, layout), Tarn::eWrongDatabase);
    std::uintptr_t token = 0;
    // The second drawing is not in the current document, so the set-up makes its document current
    // and notes in the token what the clean-up needs. Clearing goes back to the first document:
    // two switches in all, there and back.
    ASSERT_EQ(kodbDoSetupForLayouts(&shownSecond, token), Tarn::eOk);
    EXPECT_EQ(services.documents.current, 1);
    ASSERT_EQ(kodbClearSetupForLayouts(token), Tarn::eOk);
    EXPECT_EQ(services.documents.current, 0);
    EXPECT_EQ(services.documents.switches, 2);
    host.setInternalServices(nullptr);
}

// A layout's page set-up name stays while it names a set-up with the layout's values: one of the drawing's page
// set-ups (names compared too), or, in asterisks, one of its layouts. Any other name is cleared.
TEST(LayoutManager, SyncingAPageSetupNameKeepsOnlyANameWhoseSetUpMatches)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbObjectId sheetId;
    KoDbObjectId sheetBlock;
    ASSERT_EQ(kodbLayoutManager()->createLayout(u"Sheet", sheetId, sheetBlock, &database), Tarn::eOk);
    KoDbObjectId twinId;
    ASSERT_EQ(kodbLayoutManager()->createLayout(u"Twin", twinId, sheetBlock, &database), Tarn::eOk);
    KoDbObjectId setupId;
    {
        KoDbObjectPointer<KoDbLayout> sheet(sheetId, KoDb::kForWrite);
        // The name must be set before the values are copied below, since it is one of them: the
        // drawing's set-up is thereby filed under "Same" and matches by name as well.
        ASSERT_EQ(sheet->setPlotSettingsName(u"Same"), Tarn::eOk);
        KoDbObjectPointer<KoDbLayout> twin(twinId, KoDb::kForWrite);
        twin->plotSettingsImp()->values = sheet->plotSettingsImp()->values;
        auto* setup = new KoDbPlotSettings(false);
        setup->plotSettingsImp()->values = sheet->plotSettingsImp()->values;
        ASSERT_EQ(setup->addToPlotSettingsDict(&database), Tarn::eOk);
        setupId = setup->objectId();
        (void)setup->close();
    }
    // Puts a name straight into the sheet's values, syncs and returns what is left, with a null
    // name given as an empty string. The text is copied into a string because the pointer belongs
    // to the sheet, which closes on return.
    const auto syncedName = [&](const char16_t* name) {
        KoDbObjectPointer<KoDbLayout> sheet(sheetId, KoDb::kForWrite);
        sheet->plotSettingsImp()->values.name = name;
        kodbLayoutManager()->syncPageSetupName(sheet.object());
        const char16_t* kept = sheet->getPlotSettingsName();
        return std::u16string(kept ? kept : u"");
    };
    EXPECT_EQ(syncedName(u"Same"), u"Same");
    // Twin's own values carry the name "Same" while the sheet's now say "*Twin*", and the name
    // still stays: against a layout the names are not compared, unlike against a page set-up.
    EXPECT_EQ(syncedName(u"*Twin*"), u"*Twin*");
    EXPECT_EQ(syncedName(u"Missing"), u"");
    EXPECT_EQ(syncedName(u"*Missing*"), u"");
    {
        KoDbObjectPointer<KoDbPlotSettings> setup(setupId, KoDb::kForWrite);
        // A single differing value is enough: the set-up "Same" still exists, but it no longer
        // matches the sheet, and the name that was kept before is now cleared.
        setup->plotSettingsImp()->values.rotation = 2;
    }
    EXPECT_EQ(syncedName(u"Same"), u"");
}

// The layout dictionary holds at most 256 entries, the model layout among them: a creation or a copy past them is
// refused and adds nothing.
TEST(LayoutManager, NoLayoutIsCreatedOrCopiedPastTheLimit)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbLayoutManager& manager = *kodbLayoutManager();
    KoDbObjectId layoutId;
    KoDbObjectId blockId;
    // Starts from the layouts already there: with 3 in a new drawing the loop adds Sheet3 to
    // Sheet255, 253 layouts, and ends at 256. Taking the number from the counter keeps the names
    // distinct.
    for (int i = manager.countLayouts(&database); i < 256; ++i) {
        const std::string digits = std::to_string(i);
        // Digits are ASCII, so widening them char by char gives correct UTF-16.
        const std::u16string name = u"Sheet" + std::u16string(digits.begin(), digits.end());
        ASSERT_EQ(manager.createLayout(name.c_str(), layoutId, blockId, &database), Tarn::eOk);
    }
    // An ASSERT, because the refusals below mean nothing unless the dictionary is full.
    ASSERT_EQ(manager.countLayouts(&database), 256);
    EXPECT_EQ(manager.createLayout(u"Extra", layoutId, blockId, &database), Tarn::eMaxLayouts);
    EXPECT_EQ(manager.copyLayout(u"Layout1", u"Extra", &database), Tarn::eMaxLayouts);
    EXPECT_EQ(manager.countLayouts(&database), 256);
    EXPECT_EQ(layoutsOf(database).count("Extra"), 0u);
}

// A copy needs the layout dictionary and its source's block: while either is held open for write elsewhere the copy
// is refused, with eCopyFailed or the block's open's status, before anything is told; once they open the copy is told
// as it is made.
TEST(LayoutManager, ACopyWhoseDictionaryOrSourceBlockIsHeldIsRefusedUntold)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    Recorder recorder;
    const ReactorScope scope(recorder);
    // Looked up before the source is opened for write, as layoutsOf has to open the layouts for
    // read.
    const KoDbObjectId sourceBlock = layoutsOf(database).at("Layout2").block;
    KoDbObjectId sourceId;
    {
        KoDbObjectPointer<KoDbBlockTableRecord> block(sourceBlock, KoDb::kForRead);
        sourceId = block->getLayoutId();
    }
    // cloneLayout takes an open layout object and not a name, so the source stays open through the
    // three attempts. What is held against the copy is the dictionary or the block.
    KoDbObjectPointer<KoDbLayout> source(sourceId, KoDb::kForWrite);
    ASSERT_EQ(source.status(), Tarn::eOk);
    const struct
    {
        const char* held;
        KoDbObjectId id;
        Tarn::ErrorStatus answer;
    } cases[] = {
        {"the layout dictionary", database.layoutDictionaryId(), Tarn::eCopyFailed},
        {"the source's block", sourceBlock, Tarn::eWasOpenForWrite},
    };
    for (const auto& held : cases) {
        SCOPED_TRACE(held.held);
        // Lives for one pass of the loop, so the first object is free again before the second is
        // held, and both are free for the last attempt.
        KoDbObjectPointer<KoDbObject> open(held.id, KoDb::kForWrite);
        ASSERT_EQ(open.status(), Tarn::eOk);
        EXPECT_EQ(kodbLayoutManager()->cloneLayout(source.object(), u"Copy", 0, &database), held.answer);
    }
    // The refusals come before the announcement, so there is neither "to be copied" nor "copy
    // aborted".
    EXPECT_TRUE(recorder.lines.empty());
    // The same call with the same name now succeeds, which also shows that the refused attempts
    // left no layout called Copy.
    ASSERT_EQ(kodbLayoutManager()->cloneLayout(source.object(), u"Copy", 0, &database), Tarn::eOk);
    EXPECT_EQ(recorder.lines, (std::vector<std::string>{"to be copied Layout2", "copied Layout2 Copy"}));
}
