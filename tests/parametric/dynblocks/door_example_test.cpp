/*
 * Checks a dynamic block from the outside: a property of the door's reference is set, then the
 * drawn lines are measured and the property is read again, so geometry and stored value are
 * compared separately. Each test builds its own DoorDrawing, whose Distance starts at 10, the
 * value expected again after a reset or a full undo. The same edit is then carried through locked
 * layers, hiding and flipping, undo and redo, and files that are written and read into a fresh
 * database. ASSERT stops a test where later lines depend on the step, while EXPECT lets it go on.
 */
#include <kodb/database/undo/undo_controller.h>
#include <kodb/symbols/layers/layer_table.h>

#include "database/undo/undo_controller_imp.h"
#include "parametric/dynblocks/door_drawing.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace kodb::test;

TEST(DoorExample, SettingTheWidthStretchesTheReferencesOwnCopy)
{
    DoorDrawing door;
    KoDbDynBlockReference dynamic(door.reference);
    ASSERT_TRUE(dynamic.isDynamicBlock());
    KoArray<KoDbDynBlockReferenceProperty> properties;
    dynamic.getBlockProperties(properties);
    // -1 stands for "not found". The assertion after the loop ends the test before it could be
    // used as an index.
    int width = -1;
    for (int i = 0; i < properties.length(); ++i) {
        if (properties[i].propertyName() == u"Distance")
            width = i;
    }
    ASSERT_GE(width, 0);
    EXPECT_DOUBLE_EQ(properties[width].value().real(), 10.0);
    ASSERT_EQ(properties[width].setValue(KoDbEvalVariant(15.0)), Tarn::eOk);
    // The array was filled before the change, yet its element answers 15: a property reads its
    // current value without another call of getBlockProperties.
    EXPECT_DOUBLE_EQ(properties[width].value().real(), 15.0);
    EXPECT_DOUBLE_EQ(door.shownWidth(), 15.0);

    // Reset, the reference shows its definition again.
    ASSERT_EQ(dynamic.resetBlock(), Tarn::eOk);
    EXPECT_DOUBLE_EQ(door.shownWidth(), 10.0);
    EXPECT_DOUBLE_EQ(propertyValue(door.reference, u"Distance").real(), 10.0);
}

// The actions change the reference's copies even where they lie on a locked layer.
TEST(DoorExample, ADoorOnALockedLayerStillStretches)
{
    DoorDrawing door;
    KoDbLayerTable* layers = nullptr;
    ASSERT_EQ(door.database.getSymbolTable(layers, KoDb::kForWrite), Tarn::eOk);
    auto* layer = new KoDbLayerTableRecord;
    ASSERT_EQ(layer->setName(u"Locked"), Tarn::eOk);
    const KoDbObjectId locked = kodb::test::addRecord(*layers, layer);
    ASSERT_EQ(layers->close(), Tarn::eOk);
    // These are the entities of the definition, moved before any property is set, so that the
    // copies which the edit changes come from entities on this layer.
    for (const KoDbObjectId id : kodb::test::entityIds(door.block)) {
        KoDbEntity* entity = nullptr;
        ASSERT_EQ(kodbOpenKoDbEntity(entity, id, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(entity->setLayer(locked), Tarn::eOk);
        ASSERT_EQ(entity->close(), Tarn::eOk);
    }
    // Locking comes last, so that the setup above never has to write to entities on a locked
    // layer. The pointer is reused to open the record again by its id.
    ASSERT_EQ(kodbOpenKoDbObject(layer, locked, KoDb::kForWrite), Tarn::eOk);
    layer->setIsLocked(true);
    ASSERT_EQ(layer->close(), Tarn::eOk);

    ASSERT_EQ(setProperty(door.reference, u"Distance", KoDbEvalVariant(15.0)), Tarn::eOk);
    EXPECT_DOUBLE_EQ(door.shownWidth(), 15.0);
}

TEST(DoorExample, TheSwingHidesAndTheDoorFlipsAboutItsHinge)
{
    DoorDrawing door;
    // Five lines while the door is open; the state "Closed" hides one of them, which leaves four
    // below.
    EXPECT_EQ(shownLines(door.reference).size(), 5u);
    EXPECT_EQ(propertyValue(door.reference, u"Visibility state").text(), KoString(u"Open"));
    ASSERT_EQ(setProperty(door.reference, u"Visibility state", KoDbEvalVariant(u"Closed")), Tarn::eOk);
    EXPECT_EQ(propertyValue(door.reference, u"Visibility state").text(), KoString(u"Closed"));
    EXPECT_EQ(shownLines(door.reference).size(), 4u);

    // A flipped door opens the other way: mirrored about its hinge, it lies left of it.
    ASSERT_EQ(setProperty(door.reference, u"Flip state", KoDbEvalVariant(std::int16_t{1})), Tarn::eOk);
    // With true, shownWidth gives the left edge, otherwise the right one. The door spans x 0 to 10
    // with its hinge at 0, so mirroring x to -x makes it span -10 to 0.
    EXPECT_DOUBLE_EQ(shownWidth(door.reference, true), -10.0);
    EXPECT_DOUBLE_EQ(shownWidth(door.reference), 0.0);
    // Flipped back, it is where it was; the width still stretches its far edge.
    ASSERT_EQ(setProperty(door.reference, u"Flip state", KoDbEvalVariant(std::int16_t{0})), Tarn::eOk);
    ASSERT_EQ(setProperty(door.reference, u"Distance", KoDbEvalVariant(14.0)), Tarn::eOk);
    EXPECT_DOUBLE_EQ(shownWidth(door.reference, true), 0.0);
    // Only the far edge follows the width: the span is now 0 to 14, with the left edge still at
    // the hinge.
    EXPECT_DOUBLE_EQ(shownWidth(door.reference), 14.0);
}

TEST(DoorExample, AChangedDoorIsSavedAndReadBackInBothFormats)
{
    kodb::test::TempFolder folder;
    // The drawing file of 2007 and the current one, and the exchange file.
    for (const int version : {25, 27, 0}) {
        SCOPED_TRACE(version);
        // Version 0 is no drawing version but the mark for the exchange file; the other numbers
        // are cast to the version that saveAs takes.
        const bool exchange = version == 0;
        const std::u16string name = folder.path(exchange ? "door.ztx" : "door.zsf").u16string();
        {
            // The inner scope destroys this drawing, its database and its host before the file is
            // read, so the values checked below can come only from the file.
            DoorDrawing door;
            ASSERT_EQ(setProperty(door.reference, u"Distance", KoDbEvalVariant(17.0)), Tarn::eOk);
            ASSERT_DOUBLE_EQ(door.shownWidth(), 17.0);
            ASSERT_EQ(exchange ? door.database.ztxOut(name.c_str(), 16)
                               : door.database.saveAs(name.c_str(), true, static_cast<KoDb::KoDbZsfVersion>(version)),
                      Tarn::eOk);
        }
        // Declared before the database, the host outlives it, since locals are destroyed in
        // reverse order.
        kodb::test::TestHost host;
        KoDbDatabase read(false, true);
        ASSERT_EQ(exchange ? read.ztxIn(name.c_str()) : read.readZsfFile(name.c_str(), KoDbDatabase::kOpenReadShareAll),
                  Tarn::eOk);
        host.setWorkingDatabase(&read);
        const KoDbObjectId reference = firstReference(read);
        ASSERT_FALSE(reference.isNull());
        EXPECT_DOUBLE_EQ(shownWidth(reference), 17.0);
        EXPECT_DOUBLE_EQ(propertyValue(reference, u"Distance").real(), 17.0);
        // The read drawing goes on being edited through the same properties.
        ASSERT_EQ(setProperty(reference, u"Distance", KoDbEvalVariant(12.0)), Tarn::eOk);
        // 12 is neither the saved 17 nor the initial 10, so a match shows that the edit was
        // evaluated again on the read drawing.
        EXPECT_DOUBLE_EQ(shownWidth(reference), 12.0);
        // The database is destroyed at the end of this pass, so the host must let go of its
        // pointer first.
        host.setWorkingDatabase(nullptr);
    }
}

} // namespace

namespace {

using namespace kodb::test;

// Each change of a property is one command that undo takes back and redo does again.
TEST(DoorExample, EachChangeIsUndoneAndRedone)
{
    DoorDrawing door;
    // Undo is switched on before the first edit, so that both edits are recorded.
    ASSERT_EQ(kodbiForceUndo(&door.database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(door.database.undoController());
    // A mark goes before each edit, and undoCommand(1) goes back to the latest one. The widths run
    // 10, 15, 18; without the second mark a single undo would take back both edits and land on 10.
    controller.writeControl(KoDbImpUndoController::kCommand);
    ASSERT_EQ(setProperty(door.reference, u"Distance", KoDbEvalVariant(15.0)), Tarn::eOk);
    controller.writeControl(KoDbImpUndoController::kCommand);
    ASSERT_EQ(setProperty(door.reference, u"Distance", KoDbEvalVariant(18.0)), Tarn::eOk);
    ASSERT_DOUBLE_EQ(door.shownWidth(), 18.0);

    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    EXPECT_DOUBLE_EQ(door.shownWidth(), 15.0);
    EXPECT_DOUBLE_EQ(propertyValue(door.reference, u"Distance").real(), 15.0);
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    EXPECT_DOUBLE_EQ(door.shownWidth(), 10.0);
    EXPECT_DOUBLE_EQ(propertyValue(door.reference, u"Distance").real(), 10.0);
    // Redo takes one command forward from the state reached, so the width goes from 10 to 15 and
    // not straight to 18.
    ASSERT_EQ(controller.redo(), Tarn::eOk);
    EXPECT_DOUBLE_EQ(door.shownWidth(), 15.0);
    EXPECT_DOUBLE_EQ(propertyValue(door.reference, u"Distance").real(), 15.0);
}

} // namespace

#include <kodb/blocks/records/block_table.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/parametric/dynblocks/block_representation.h>

namespace {

// Whether a block "Door" is in the drawing read from the file, and the name of the block that its first reference
// names.
std::pair<bool, std::u16string> namesAfterReading(const std::u16string& file, bool exchange = true)
{
    KoDbDatabase read(false, true);
    // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
    // returns one. A failed read therefore runs on, and the steps below check what they get.
    EXPECT_EQ(exchange ? read.ztxIn(file.c_str()) : read.readZsfFile(file.c_str(), KoDbDatabase::kOpenReadShareAll),
              Tarn::eOk);
    // The id starts null and the result of getAt is dropped; whether the id is still null at the
    // end tells if the block was found.
    KoDbObjectId door;
    {
        KoDbBlockTable* table = nullptr;
        EXPECT_EQ(read.getSymbolTable(table, KoDb::kForRead), Tarn::eOk);
        if (table) {
            (void)table->getAt(u"Door", door);
            (void)table->close();
        }
    }
    // Stays empty when there is no reference or its block cannot be opened, which then fails the
    // callers' comparisons of the name.
    std::u16string named;
    KoDbBlockReference* reference = nullptr;
    if (kodbOpenKoDbObject(reference, kodb::test::firstReference(read), KoDb::kForRead) == Tarn::eOk) {
        KoDbBlockTableRecord* block = nullptr;
        if (kodbOpenKoDbObject(block, reference->blockTableRecord(), KoDb::kForRead) == Tarn::eOk) {
            KoString name;
            // The text is copied into the returned string, since the KoString lives only within
            // this branch.
            if (block->getName(name) == Tarn::eOk)
                named = name.kwszPtr();
            (void)block->close();
        }
        (void)reference->close();
    }
    return {!door.isNull(), named};
}

// A file of a format older than dynamic blocks holds a named dynamic definition as an anonymous block, which its
// plain references name; the current format and a definition prepared for a round trip keep the name.
TEST(DoorExample, AnOlderFormatWritesTheDefinitionAsAnAnonymousBlock)
{
    kodb::test::TempFolder folder;
    DoorDrawing door;
    const std::u16string older = folder.path("older.ztx").u16string();
    const std::u16string current = folder.path("current.ztx").u16string();
    ASSERT_EQ(kodbZtxOutAsVersion(&door.database, older.c_str(), 16, KoDb::kZsf2004, KoDb::kMReleaseCurrent),
              Tarn::eOk);
    ASSERT_EQ(door.database.ztxOut(current.c_str()), Tarn::eOk);
    // The drawing itself keeps its named definition.
    EXPECT_TRUE(KoDbDynBlockReference::isDynamicBlock(door.block));
    // Writing the older format must change only the file, so the definition in memory is checked
    // for its own name after both exports.
    KoDbBlockTableRecord* block = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(block, door.block, KoDb::kForRead), Tarn::eOk);
    EXPECT_FALSE(block->isAnonymous());
    ASSERT_EQ(block->close(), Tarn::eOk);

    const auto [olderHasDoor, olderNamed] = namesAfterReading(older);
    EXPECT_FALSE(olderHasDoor);
    // Only the prefix is compared, as the rest of an anonymous name is not fixed. On an empty name
    // substr(0, 2) gives an empty string, so the check fails without throwing.
    EXPECT_EQ(olderNamed.substr(0, 2), u"*U");
    const auto [currentHasDoor, currentNamed] = namesAfterReading(current);
    EXPECT_TRUE(currentHasDoor);
    EXPECT_EQ(currentNamed, u"Door");
    const std::u16string drawing = folder.path("older.zsf").u16string();
    ASSERT_EQ(door.database.saveAs(drawing.c_str(), true, KoDb::kZsf2004), Tarn::eOk);
    // The binary drawing file must follow the same rule as the exchange file; false picks
    // readZsfFile.
    const auto [drawingHasDoor, drawingNamed] = namesAfterReading(drawing, false);
    EXPECT_FALSE(drawingHasDoor);
    EXPECT_EQ(drawingNamed.substr(0, 2), u"*U");

    ASSERT_EQ(kodbOpenKoDbObject(block, door.block, KoDb::kForWrite), Tarn::eOk);
    // The preparation needs the definition open for write, and it is closed again before the
    // export that is to pick it up.
    ASSERT_EQ(kodbiCreateSmartBlockRoundTripData(block), Tarn::eOk);
    ASSERT_EQ(block->close(), Tarn::eOk);
    // This overwrites the first older.ztx, which has already been read. With the same version and
    // arguments as before, only the prepared data can account for the name being kept.
    ASSERT_EQ(kodbZtxOutAsVersion(&door.database, older.c_str(), 16, KoDb::kZsf2004, KoDb::kMReleaseCurrent),
              Tarn::eOk);
    EXPECT_TRUE(namesAfterReading(older).first);
}

} // namespace
