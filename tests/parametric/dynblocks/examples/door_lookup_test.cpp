/*
 * Tests a door block whose width is tied to a lookup table of named sizes. The fixture adds a
 * lookup parameter and a lookup action to the evaluation graph of the door's definition, then
 * gives the action a three-row table. The tests then change either the width or the size through
 * the reference's properties and check that the other one and the drawn lines follow. The same
 * link is checked after saving and reading, undo and redo, insert, wblock and reset. Helpers work
 * on the current working database, so a test that turns to another database makes it the working
 * one first and switches back before that database is destroyed.
 */
#include <kodb/parametric/dynblocks/block_action.h>
#include <kodb/parametric/dynblocks/state_parameters.h>

#include <kodb/database/undo/undo_controller.h>
#include <kodb/geometry/linear/matrix3d.h>

#include "database/undo/undo_controller_imp.h"
#include "parametric/dynblocks/door_drawing.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace kodb::test;

// The door with a lookup of its sizes: the width is the input column, a lookup parameter "Size" the output column,
// which is invertible, so that choosing a size sets the width.
struct SizedDoor : DoorDrawing
{
    // The base has already built the drawing and its block, so this only extends the definition.
    // The order matters: both nodes must be in the graph before the table is set, because the
    // columns refer to them by node id. Failures are reported with EXPECT, since the ASSERT macros
    // return from the function and cannot be used in a constructor.
    SizedDoor()
    {
        KoDbBlockTableRecord* record = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(record, block, KoDb::kForWrite), Tarn::eOk);
        KoDbEvalGraph* graph = nullptr;
        EXPECT_EQ(KoDbEvalGraph::getGraph(record, kDoorGraphKey, graph, KoDb::kForWrite), Tarn::eOk);
        std::uint32_t widthNode = 0;
        KoArray<std::uint32_t> nodes;
        EXPECT_EQ(graph->getAllNodes(nodes), Tarn::eOk);
        // Finds the width's node by its class, not by name. Each node is closed before the next is
        // opened, and if there were several linear parameters the last would win.
        for (int i = 0; i < nodes.length(); ++i) {
            KoDbObject* node = nullptr;
            if (graph->getNode(nodes[i], KoDb::kForRead, node) != Tarn::eOk)
                continue;
            if (KoDbBlockLinearParameter::cast(node))
                widthNode = nodes[i];
            (void)node->close();
        }
        auto* size = new KoDbBlockLookupParameter;
        std::uint32_t sizeNode = 0;
        EXPECT_EQ(graph->addNode(size, sizeNode), Tarn::eOk);
        EXPECT_EQ(size->setName(u"Sizes"), Tarn::eOk);
        EXPECT_EQ(size->setLookupName(u"Size"), Tarn::eOk);
        EXPECT_EQ(size->setDefinitionPoint(KoGePoint3d(5, 25, 0)), Tarn::eOk);
        // The id is taken while the parameter is still open, since the pointer must not be used
        // after close; the id reopens it below.
        const KoDbObjectId sizeId = size->objectId();
        EXPECT_EQ(size->close(), Tarn::eOk);
        auto* table = new KoDbBlockLookupAction(u"Lookup", KoGePoint3d(5, 30, 0));
        std::uint32_t tableNode = 0;
        EXPECT_EQ(graph->addNode(table, tableNode), Tarn::eOk);
        lookup = table->objectId();
        EXPECT_EQ(table->close(), Tarn::eOk);
        EXPECT_EQ(graph->close(), Tarn::eOk);
        EXPECT_EQ(record->close(), Tarn::eOk);

        // The grip count is set in a second step, once the parameter, the graph and the block
        // record have all been closed.
        EXPECT_EQ(kodbOpenKoDbObject(size, sizeId, KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(size->setNumberOfGrips(1), Tarn::eOk);
        EXPECT_EQ(size->close(), Tarn::eOk);

        // Cells lie row by row, in the order in which the columns are appended: width, then name.
        // Three rows of two columns give six cells, so the cell of row r and column c is at 2 * r
        // + c.
        KoArray<KoDbEvalVariant> cells;
        KoArray<KoDbLookupColumnDesc*> columns;
        auto* width = new KoDbLookupColumnDesc;
        width->setConnectableId(widthNode);
        width->setConnectionName(u"UpdatedDistance");
        width->setPropertyType(KoDbEvalVariant::kReal);
        columns.append(width);
        auto* named = new KoDbLookupColumnDesc;
        named->setConnectableId(sizeNode);
        named->setConnectionName(u"lookupString");
        named->setPropertyType(KoDbEvalVariant::kText);
        named->setIsOutputColumn(true);
        named->setIsInvertible(true);
        // Shown when the width matches no row, for example 12.0 against 10, 15 and 20.
        named->setUnmatchedValue(u"Custom");
        columns.append(named);
        // The widths are given as text although their column is declared real; a Distance of 15.0
        // still finds the row "15".
        for (const auto& [w, name] : {std::pair{u"10", u"Narrow"}, {u"15", u"Standard"}, {u"20", u"Wide"}}) {
            cells.append(KoDbEvalVariant(w));
            cells.append(KoDbEvalVariant(name));
        }
        KoDbBlockLookupAction* action = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(action, lookup, KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(action->setLookupTable(cells, columns), Tarn::eOk);
        EXPECT_EQ(action->close(), Tarn::eOk);
        // The array holds bare pointers and does not delete them, so the descriptors are freed
        // here, after the table has been set.
        for (int i = 0; i < columns.length(); ++i)
            delete columns[i];
    }
    KoDbObjectId lookup;
};

// Gives "(none)" when the property holds no text, which keeps that case apart from the table's own
// unmatched value "Custom".
std::u16string sizeOf(KoDbObjectId reference)
{
    const KoDbEvalVariant value = propertyValue(reference, u"Size");
    return value.type() == KoDbEvalVariant::kText && value.text() ? std::u16string(value.text()) : u"(none)";
}

TEST(DoorLookup, TheWidthPicksTheSizeAndASizeSetsTheWidth)
{
    SizedDoor door;
    ASSERT_EQ(setProperty(door.reference, u"Distance", KoDbEvalVariant(15.0)), Tarn::eOk);
    EXPECT_EQ(sizeOf(door.reference), u"Standard");
    // A width that no row holds offers the column's unmatched value.
    ASSERT_EQ(setProperty(door.reference, u"Distance", KoDbEvalVariant(12.0)), Tarn::eOk);
    EXPECT_EQ(sizeOf(door.reference), u"Custom");
    // The size column is invertible: choosing a size looks it up and sets the width of its row.
    ASSERT_EQ(setProperty(door.reference, u"Size", KoDbEvalVariant(u"Wide")), Tarn::eOk);
    EXPECT_EQ(sizeOf(door.reference), u"Wide");
    EXPECT_DOUBLE_EQ(propertyValue(door.reference, u"Distance").real(), 20.0);
    EXPECT_DOUBLE_EQ(door.shownWidth(), 20.0);
}

TEST(DoorLookup, TheLookupWorksOnInADrawingReadBack)
{
    kodb::test::TempFolder folder;
    // Drawing-file versions, with 0 standing for the exchange file.
    for (const int version : {25, 27, 0}) {
        SCOPED_TRACE(version);
        const bool exchange = version == 0;
        const std::u16string name = folder.path(exchange ? "sized.ztx" : "sized.zsf").u16string();
        {
            // The inner scope destroys the door, with its database and host, before the file is
            // read, so what is checked below comes from the file alone.
            SizedDoor door;
            ASSERT_EQ(setProperty(door.reference, u"Size", KoDbEvalVariant(u"Wide")), Tarn::eOk);
            ASSERT_DOUBLE_EQ(door.shownWidth(), 20.0);
            ASSERT_EQ(exchange ? door.database.ztxOut(name.c_str(), 16)
                               : door.database.saveAs(name.c_str(), true, static_cast<KoDb::KoDbZsfVersion>(version)),
                      Tarn::eOk);
        }
        kodb::test::TestHost host;
        KoDbDatabase read(false, true);
        ASSERT_EQ(exchange ? read.ztxIn(name.c_str()) : read.readZsfFile(name.c_str(), KoDbDatabase::kOpenReadShareAll),
                  Tarn::eOk);
        host.setWorkingDatabase(&read);
        const KoDbObjectId reference = firstReference(read);
        ASSERT_FALSE(reference.isNull());
        EXPECT_EQ(sizeOf(reference), u"Wide");
        EXPECT_DOUBLE_EQ(shownWidth(reference), 20.0);
        // Both directions are tried after the read: "Narrow" sets the width to 10, then a width of
        // 15 gives "Standard".
        ASSERT_EQ(setProperty(reference, u"Size", KoDbEvalVariant(u"Narrow")), Tarn::eOk);
        EXPECT_DOUBLE_EQ(shownWidth(reference), 10.0);
        ASSERT_EQ(setProperty(reference, u"Distance", KoDbEvalVariant(15.0)), Tarn::eOk);
        EXPECT_EQ(sizeOf(reference), u"Standard");
        // Cleared while both still live: the database is declared after the host and so is
        // destroyed first.
        host.setWorkingDatabase(nullptr);
    }
}

// A size chosen is one command: undo takes back the width that it set and the size with it.
TEST(DoorLookup, AChosenSizeIsUndoneAndRedone)
{
    SizedDoor door;
    ASSERT_EQ(kodbiForceUndo(&door.database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(door.database.undoController());
    // The mark starts a new command, so undoCommand(1) goes back just to here: the width returns
    // from 20 to 10, and redo brings back 20 and "Wide".
    controller.writeControl(KoDbImpUndoController::kCommand);
    ASSERT_EQ(setProperty(door.reference, u"Size", KoDbEvalVariant(u"Wide")), Tarn::eOk);
    ASSERT_DOUBLE_EQ(door.shownWidth(), 20.0);
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    EXPECT_DOUBLE_EQ(door.shownWidth(), 10.0);
    EXPECT_DOUBLE_EQ(propertyValue(door.reference, u"Distance").real(), 10.0);
    ASSERT_EQ(controller.redo(), Tarn::eOk);
    EXPECT_DOUBLE_EQ(door.shownWidth(), 20.0);
    EXPECT_EQ(sizeOf(door.reference), u"Wide");
}

// The table travels with copies of the drawing: inserted into another and written out whole, the door still picks
// its width by size.
TEST(DoorLookup, TheLookupWorksInAnInsertedAndAWrittenOutCopy)
{
    SizedDoor door;
    KoDbDatabase inserted{true, true};
    ASSERT_EQ(inserted.insert(KoGeMatrix3d(), &door.database), Tarn::eOk);
    KoDbDatabase* written = nullptr;
    ASSERT_EQ(door.database.wblock(written), Tarn::eOk);
    std::unique_ptr<KoDbDatabase> owned(written);
    // Both copies were made before any change, so each starts from the unchanged door and goes
    // through the same two steps.
    for (KoDbDatabase* copy : {&inserted, written}) {
        door.host.setWorkingDatabase(copy);
        const KoDbObjectId reference = firstReference(*copy);
        ASSERT_FALSE(reference.isNull());
        ASSERT_EQ(setProperty(reference, u"Size", KoDbEvalVariant(u"Wide")), Tarn::eOk);
        EXPECT_DOUBLE_EQ(shownWidth(reference), 20.0);
        ASSERT_EQ(setProperty(reference, u"Distance", KoDbEvalVariant(15.0)), Tarn::eOk);
        EXPECT_EQ(sizeOf(reference), u"Standard");
    }
    // The copies are destroyed before the door and its host, so the host is pointed back at the
    // door's own database first.
    door.host.setWorkingDatabase(&door.database);
}

// A reset sets the width back to the definition's, and the size to what a new reference shows.
TEST(DoorLookup, AResetGivesBackTheDefinitionsWidthAndItsSize)
{
    SizedDoor door;
    // Read before any change and compared after the reset, so the test does not fix which text a
    // new reference shows.
    const std::u16string fresh = sizeOf(door.reference);
    ASSERT_EQ(setProperty(door.reference, u"Size", KoDbEvalVariant(u"Wide")), Tarn::eOk);
    ASSERT_DOUBLE_EQ(door.shownWidth(), 20.0);
    ASSERT_EQ(KoDbDynBlockReference(door.reference).resetBlock(), Tarn::eOk);
    EXPECT_DOUBLE_EQ(door.shownWidth(), 10.0);
    EXPECT_DOUBLE_EQ(propertyValue(door.reference, u"Distance").real(), 10.0);
    EXPECT_EQ(sizeOf(door.reference), fresh);
    // The reset reference goes on picking sizes.
    ASSERT_EQ(setProperty(door.reference, u"Distance", KoDbEvalVariant(15.0)), Tarn::eOk);
    EXPECT_EQ(sizeOf(door.reference), u"Standard");
}

} // namespace
