#include <kodb/database/undo/undo_controller.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/parametric/dynblocks/block_ref_context.h>
#include <kodb/symbols/layers/layer_table.h>

#include "database/undo/undo_controller_imp.h"
#include "parametric/dynblocks/door_drawing.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kodb::test;

TEST(DoorExample, SettingTheWidthStretchesTheReferencesOwnCopy)
{
    DoorDrawing door;
    KoDbDynBlockReference dynamic(door.reference);
    ASSERT_TRUE(dynamic.isDynamicBlock());
    KoArray<KoDbDynBlockReferenceProperty> properties;
    dynamic.getBlockProperties(properties);
    int width = -1;
    for (int i = 0; i < properties.length(); ++i) {
        if (properties[i].propertyName() == u"Distance")
            width = i;
    }
    ASSERT_GE(width, 0);
    EXPECT_DOUBLE_EQ(properties[width].value().real(), 10.0);
    ASSERT_EQ(properties[width].setValue(KoDbEvalVariant(15.0)), Tarn::eOk);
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
    for (const KoDbObjectId id : kodb::test::entityIds(door.block)) {
        KoDbEntity* entity = nullptr;
        ASSERT_EQ(kodbOpenKoDbEntity(entity, id, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(entity->setLayer(locked), Tarn::eOk);
        ASSERT_EQ(entity->close(), Tarn::eOk);
    }
    ASSERT_EQ(kodbOpenKoDbObject(layer, locked, KoDb::kForWrite), Tarn::eOk);
    layer->setIsLocked(true);
    ASSERT_EQ(layer->close(), Tarn::eOk);

    ASSERT_EQ(setProperty(door.reference, u"Distance", KoDbEvalVariant(15.0)), Tarn::eOk);
    EXPECT_DOUBLE_EQ(door.shownWidth(), 15.0);
}

TEST(DoorExample, TheSwingHidesAndTheDoorFlipsAboutItsHinge)
{
    DoorDrawing door;
    EXPECT_EQ(shownLines(door.reference).size(), 5u);
    EXPECT_EQ(propertyValue(door.reference, u"Visibility state").text(), KoString(u"Open"));
    ASSERT_EQ(setProperty(door.reference, u"Visibility state", KoDbEvalVariant(u"Closed")), Tarn::eOk);
    EXPECT_EQ(propertyValue(door.reference, u"Visibility state").text(), KoString(u"Closed"));
    EXPECT_EQ(shownLines(door.reference).size(), 4u);

    // A flipped door opens the other way: mirrored about its hinge, it lies left of it.
    ASSERT_EQ(setProperty(door.reference, u"Flip state", KoDbEvalVariant(std::int16_t{1})), Tarn::eOk);
    EXPECT_DOUBLE_EQ(shownWidth(door.reference, true), -10.0);
    EXPECT_DOUBLE_EQ(shownWidth(door.reference), 0.0);
    // Flipped back, it is where it was; the width still stretches its far edge.
    ASSERT_EQ(setProperty(door.reference, u"Flip state", KoDbEvalVariant(std::int16_t{0})), Tarn::eOk);
    ASSERT_EQ(setProperty(door.reference, u"Distance", KoDbEvalVariant(14.0)), Tarn::eOk);
    EXPECT_DOUBLE_EQ(shownWidth(door.reference, true), 0.0);
    EXPECT_DOUBLE_EQ(shownWidth(door.reference), 14.0);
}

// The flip carries the width and its stretch, so a flipped door widens on the side it was flipped to and keeps that
// width when flipped back, in a drawing and in none.
TEST(DoorExample, AFlippedDoorWidensOnItsFlippedSide)
{
    DoorDrawing door;
    KoDbBlockReference unplaced(KoGePoint3d(), door.block);
    const auto lines = [&](bool placed) { return placed ? shownLines(door.reference) : shownLines(unplaced); };
    for (const bool placed : {true, false}) {
        const auto set = [&](const char16_t* name, const KoDbEvalVariant& value) {
            return placed ? setProperty(door.reference, name, value) : setProperty(unplaced, name, value);
        };
        ASSERT_EQ(set(u"Flip state", KoDbEvalVariant(std::int16_t{1})), Tarn::eOk);
        ASSERT_EQ(set(u"Distance", KoDbEvalVariant(16.0)), Tarn::eOk);
        double left = 0;
        double right = 0;
        for (const auto& [start, end] : lines(placed)) {
            left = std::min({left, start.x, end.x});
            right = std::max({right, start.x, end.x});
        }
        EXPECT_DOUBLE_EQ(left, -16.0) << placed;
        EXPECT_DOUBLE_EQ(right, 0.0) << placed;
        ASSERT_EQ(set(u"Flip state", KoDbEvalVariant(std::int16_t{0})), Tarn::eOk);
        right = 0;
        for (const auto& [start, end] : lines(placed))
            right = std::max({right, start.x, end.x});
        EXPECT_DOUBLE_EQ(right, 16.0) << placed;
    }
    EXPECT_DOUBLE_EQ(propertyValue(door.reference, u"Distance").real(), 16.0);
    EXPECT_DOUBLE_EQ(propertyValue(unplaced, u"Distance").real(), 16.0);
}

// A closed and flipped door inserted into another drawing stays closed and flipped, whichever was set first.
TEST(DoorExample, AClosedFlippedDoorKeepsBothStatesThroughInsert)
{
    for (const bool visibilityFirst : {true, false}) {
        SCOPED_TRACE(visibilityFirst);
        DoorDrawing door;
        const std::pair<const char16_t*, KoDbEvalVariant> closed{u"Visibility state", KoDbEvalVariant(u"Closed")};
        const std::pair<const char16_t*, KoDbEvalVariant> flipped{u"Flip state", KoDbEvalVariant(std::int16_t{1})};
        for (const auto& [name, value] : visibilityFirst ? std::vector{closed, flipped} : std::vector{flipped, closed})
            ASSERT_EQ(setProperty(door.reference, name, value), Tarn::eOk);
        KoDbDatabase inserted{true, true};
        ASSERT_EQ(inserted.insert(KoGeMatrix3d(), &door.database), Tarn::eOk);
        door.host.setWorkingDatabase(&inserted);
        const KoDbObjectId reference = firstReference(inserted);
        ASSERT_FALSE(reference.isNull());
        EXPECT_EQ(propertyValue(reference, u"Visibility state").text(), KoString(u"Closed"));
        EXPECT_EQ(propertyValue(reference, u"Flip state").int16(), 1);
        EXPECT_EQ(shownLines(reference).size(), 4u);
        EXPECT_DOUBLE_EQ(shownWidth(reference, true), -10.0);
        door.host.setWorkingDatabase(&door.database);
    }
}

TEST(DoorExample, AChangedDoorIsSavedAndReadBackInBothFormats)
{
    kodb::test::TempFolder folder;
    // Every drawing-file version that the writer produces, and the exchange file.
    for (const int version : {21, 23, 25, 27, 0}) {
        SCOPED_TRACE(version);
        const bool exchange = version == 0;
        const std::u16string name = folder.path(exchange ? "door.ztx" : "door.zsf").u16string();
        {
            DoorDrawing door;
            ASSERT_EQ(setProperty(door.reference, u"Distance", KoDbEvalVariant(17.0)), Tarn::eOk);
            ASSERT_DOUBLE_EQ(door.shownWidth(), 17.0);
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
        EXPECT_DOUBLE_EQ(shownWidth(reference), 17.0);
        EXPECT_DOUBLE_EQ(propertyValue(reference, u"Distance").real(), 17.0);
        // The read drawing goes on being edited through the same properties.
        ASSERT_EQ(setProperty(reference, u"Distance", KoDbEvalVariant(12.0)), Tarn::eOk);
        EXPECT_DOUBLE_EQ(shownWidth(reference), 12.0);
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
    ASSERT_EQ(kodbiForceUndo(&door.database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(door.database.undoController());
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
    ASSERT_EQ(controller.redo(), Tarn::eOk);
    EXPECT_DOUBLE_EQ(door.shownWidth(), 15.0);
    EXPECT_DOUBLE_EQ(propertyValue(door.reference, u"Distance").real(), 15.0);
}

// A changed door written out whole stays a dynamic reference with its values, and stretches on from them.
TEST(DoorExample, AChangedDoorWrittenOutKeepsItsValues)
{
    DoorDrawing door;
    ASSERT_EQ(setProperty(door.reference, u"Distance", KoDbEvalVariant(15.0)), Tarn::eOk);
    KoDbDatabase* written = nullptr;
    ASSERT_EQ(door.database.wblock(written), Tarn::eOk);
    std::unique_ptr<KoDbDatabase> owned(written);
    door.host.setWorkingDatabase(written);
    const KoDbObjectId reference = firstReference(*written);
    EXPECT_DOUBLE_EQ(shownWidth(reference), 15.0);
    EXPECT_DOUBLE_EQ(propertyValue(reference, u"Distance").real(), 15.0);
    ASSERT_EQ(setProperty(reference, u"Distance", KoDbEvalVariant(12.0)), Tarn::eOk);
    EXPECT_DOUBLE_EQ(shownWidth(reference), 12.0);
    door.host.setWorkingDatabase(&door.database);
}

} // namespace

#include <kodb/blocks/records/block_table.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/objects/dictionaries/dictionary.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <kodb/parametric/dynblocks/block_representation.h>

namespace {

// What a drawing read from the file holds of the door: whether a block "Door" is there, whether its first
// reference names it, and whether the block keeps the purge preventer of a definition that came back from a
// format without dynamic blocks.
struct ReadDoor
{
    bool named = false;
    bool referenced = false;
    bool cameBack = false;
};

ReadDoor readDoor(const std::u16string& file, bool exchange)
{
    kodb::test::TestHost host;
    KoDbDatabase read(false, true);
    ReadDoor found;
    EXPECT_EQ(exchange ? read.ztxIn(file.c_str()) : read.readZsfFile(file.c_str(), KoDbDatabase::kOpenReadShareAll),
              Tarn::eOk);
    KoDbObjectId door;
    KoDbBlockTable* table = nullptr;
    if (read.getSymbolTable(table, KoDb::kForRead) == Tarn::eOk) {
        found.named = table->getAt(u"Door", door) == Tarn::eOk;
        (void)table->close();
    }
    KoDbBlockReference* reference = nullptr;
    if (kodbOpenKoDbObject(reference, kodb::test::firstReference(read), KoDb::kForRead) == Tarn::eOk) {
        found.referenced = found.named && reference->blockTableRecord() == door;
        (void)reference->close();
    }
    KoDbBlockTableRecord* block = nullptr;
    if (found.named && kodbOpenKoDbObject(block, door, KoDb::kForRead) == Tarn::eOk) {
        KoDbDictionary* dictionary = nullptr;
        if (kodbOpenKoDbObject(dictionary, block->extensionDictionary(), KoDb::kForRead) == Tarn::eOk) {
            found.cameBack = dictionary->has(u"KoDbDynamicBlockRoundTripPurgePreventer");
            (void)dictionary->close();
        }
        (void)block->close();
    }
    return found;
}

// A file of a format older than dynamic blocks holds a named dynamic definition as an anonymous block that keeps
// its name as its true name, and a read gives the name back (the definition then keeps a purge preventer, so that
// it keeps its name in the next such file); the current formats write the name itself.
TEST(DoorExample, AnOlderFormatWritesTheDefinitionAsAnAnonymousBlock)
{
    kodb::test::TempFolder folder;
    DoorDrawing door;
    const std::u16string olderText = folder.path("older.ztx").u16string();
    const std::u16string olderDrawing = folder.path("older.zsf").u16string();
    const std::u16string current = folder.path("current.ztx").u16string();
    ASSERT_EQ(kodbZtxOutAsVersion(&door.database, olderText.c_str(), 16, KoDb::kZsf2004, KoDb::kMReleaseCurrent),
              Tarn::eOk);
    ASSERT_EQ(door.database.saveAs(olderDrawing.c_str(), true, KoDb::kZsf2004), Tarn::eOk);
    ASSERT_EQ(door.database.ztxOut(current.c_str()), Tarn::eOk);
    // The drawing itself keeps its named definition.
    KoDbBlockTableRecord* block = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(block, door.block, KoDb::kForRead), Tarn::eOk);
    EXPECT_FALSE(block->isAnonymous());
    ASSERT_EQ(block->close(), Tarn::eOk);

    std::ifstream in(std::filesystem::path(olderText), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("  2\r\nDoor\r\n"), std::string::npos);
    EXPECT_NE(text.find("  2\r\n*U"), std::string::npos);
    EXPECT_NE(text.find("KoDbDynamicBlockTrueName"), std::string::npos);

    for (const auto& [file, exchange] : {std::pair{olderText, true}, std::pair{olderDrawing, false}}) {
        const ReadDoor read = readDoor(file, exchange);
        EXPECT_TRUE(read.named && read.referenced) << exchange;
        EXPECT_TRUE(read.cameBack) << exchange;
    }
    const ReadDoor kept = readDoor(current, true);
    EXPECT_TRUE(kept.named && kept.referenced);
    EXPECT_FALSE(kept.cameBack);

    // Prepared for a round trip, the definition is written under its name.
    ASSERT_EQ(kodbOpenKoDbObject(block, door.block, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(kodbiCreateSmartBlockRoundTripData(block), Tarn::eOk);
    ASSERT_EQ(block->close(), Tarn::eOk);
    ASSERT_EQ(kodbZtxOutAsVersion(&door.database, olderText.c_str(), 16, KoDb::kZsf2004, KoDb::kMReleaseCurrent),
              Tarn::eOk);
    std::ifstream again(std::filesystem::path(olderText), std::ios::binary);
    const std::string named((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_NE(named.find("  2\r\nDoor\r\n"), std::string::npos);
}

} // namespace

namespace {

using namespace kodb::test;

// A changed door pointed at a plain block shows that block and is no longer a dynamic door; pointed at another of
// the door's representations it stays one.
TEST(DoorExample, AReferencePointedAtAnotherBlockLeavesTheDynamicBlock)
{
    DoorDrawing door;
    const KoDbObjectId plain = addBlock(door.database, u"Plain");
    ASSERT_EQ(setProperty(door.reference, u"Distance", KoDbEvalVariant(15.0)), Tarn::eOk);
    KoDbBlockReference* reference = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(reference, door.reference, KoDb::kForWrite), Tarn::eOk);
    const KoDbObjectId representation = reference->blockTableRecord();
    // Its own representation again: nothing changes.
    ASSERT_EQ(reference->setBlockTableRecord(door.block), Tarn::eOk);
    ASSERT_EQ(reference->setBlockTableRecord(representation), Tarn::eOk);
    ASSERT_EQ(reference->close(), Tarn::eOk);
    EXPECT_TRUE(KoDbDynBlockReference(door.reference).isDynamicBlock());
    EXPECT_DOUBLE_EQ(door.shownWidth(), 15.0);

    ASSERT_EQ(kodbOpenKoDbObject(reference, door.reference, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(reference->setBlockTableRecord(plain), Tarn::eOk);
    ASSERT_EQ(reference->close(), Tarn::eOk);
    KoDbDynBlockReference dynamic(door.reference);
    EXPECT_FALSE(dynamic.isDynamicBlock());
    KoArray<KoDbDynBlockReferenceProperty> properties;
    dynamic.getBlockProperties(properties);
    EXPECT_TRUE(properties.isEmpty());
}

// A list emptied and filled again by another door holds only that door's properties, and lets the first door go.
TEST(DoorExample, AListFilledAgainHoldsOnlyTheNewDoorsProperties)
{
    DoorDrawing door;
    const KoDbObjectId other =
        appendToBlock(door.database.currentSpaceId(), new KoDbBlockReference(KoGePoint3d(50, 0, 0), door.block));
    ASSERT_EQ(setProperty(other, u"Distance", KoDbEvalVariant(15.0)), Tarn::eOk);
    KoArray<KoDbDynBlockReferenceProperty> properties;
    int count = 0;
    {
        KoDbDynBlockReference first(door.reference);
        first.getBlockProperties(properties);
        count = properties.length();
        ASSERT_GT(count, 0);
        properties.setLogicalLength(0);
    }
    KoDbDynBlockReference second(other);
    second.getBlockProperties(properties);
    ASSERT_EQ(properties.length(), count);
    bool width = false;
    for (int i = 0; i < properties.length(); ++i) {
        EXPECT_EQ(properties[i].blockId(), other) << i;
        if (properties[i].propertyName() == u"Distance") {
            width = true;
            EXPECT_DOUBLE_EQ(properties[i].value().real(), 15.0);
        }
    }
    EXPECT_TRUE(width);
    // Nothing holds the first door's context any more.
    KoDbCachedBlockRefContext* context = nullptr;
    EXPECT_EQ(KoDbCachedBlockRefContext::getCachedContext(door.reference, context), Tarn::eKeyNotFound);
}

} // namespace

#include <kodb/foundation/basics/assertions.h>

namespace {

// Thread rule: the test's own thread writes it while a capture lives.
std::u16string gDoorListing;

// A changed door lists the dynamic block it shows and its own block, its scaling and explosion, and the visible
// properties of its parameters: distances as lengths, the visibility state and the flip state by their names.
TEST(DoorExample, AChangedDoorListsItsDefinitionAndItsProperties)
{
    DoorDrawing door;
    ASSERT_EQ(setProperty(door.reference, u"Distance", KoDbEvalVariant(15.0)), Tarn::eOk);
    gDoorListing.clear();
    kodb::setConsoleLogHooks([] { return true; }, [](const char16_t* text) { gDoorListing += text; });
    KoDbBlockReference* reference = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(reference, door.reference, KoDb::kForRead), Tarn::eOk);
    reference->list();
    ASSERT_EQ(reference->close(), Tarn::eOk);
    kodb::setConsoleLogHooks(nullptr, nullptr);
    const std::string listed(gDoorListing.begin(), gDoorListing.end());
    const auto has = [&listed](const std::string& part) { return listed.find(part) != std::string::npos; };
    EXPECT_TRUE(has("Block Name: \"Door\"")) << listed;
    EXPECT_TRUE(has("Anonymous Name: \"*U\""));
    EXPECT_TRUE(has("Uniform scale: No"));
    EXPECT_TRUE(has("Explodable: Yes"));
    EXPECT_TRUE(has("Distance:   15.0000"));
    EXPECT_TRUE(has("Visibility state: Open"));
    EXPECT_TRUE(has("Flip state: Not flipped"));
    EXPECT_FALSE(has("Units:"));

    // A block in other units than the drawing's shows its factors in the drawing's units.
    KoDbBlockTableRecord* block = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(block, door.block, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(block->setBlockInsertUnits(KoDb::kUnitsInches), Tarn::eOk);
    ASSERT_EQ(block->close(), Tarn::eOk);
    ASSERT_EQ(door.database.setInsunits(KoDb::kUnitsFeet), Tarn::eOk);
    gDoorListing.clear();
    kodb::setConsoleLogHooks([] { return true; }, [](const char16_t* text) { gDoorListing += text; });
    ASSERT_EQ(kodbOpenKoDbObject(reference, door.reference, KoDb::kForRead), Tarn::eOk);
    reference->list();
    ASSERT_EQ(reference->close(), Tarn::eOk);
    kodb::setConsoleLogHooks(nullptr, nullptr);
    const std::string inUnits(gDoorListing.begin(), gDoorListing.end());
    EXPECT_NE(inUnits.find("X scale factor:   12.0000"), std::string::npos) << inUnits;
    EXPECT_NE(inUnits.find("Units: Inches"), std::string::npos);
}

} // namespace

namespace {

// The dictionary under the key of the owner; null when there is none.
KoDbObjectId entryOf(KoDbObjectId owner, const std::u16string& key)
{
    KoDbObjectPointer<KoDbDictionary> dictionary(owner, KoDb::kForRead);
    KoDbObjectId id;
    if (dictionary.status() != Tarn::eOk || dictionary->getAt(key.c_str(), id) != Tarn::eOk)
        return KoDbObjectId::kNull;
    return id;
}

// The representation dictionary of the reference, its data cache and its instance data, in this order.
std::vector<KoDbObjectId> representationDictionaries(KoDbObjectId reference)
{
    KoDbObjectPointer<KoDbBlockReference> shown(reference, KoDb::kForRead);
    const KoDbObjectId representation = entryOf(shown->extensionDictionary(), u"KoDbBlockRepresentation");
    const KoDbObjectId cache = entryOf(representation, u"AppDataCache");
    return {representation, cache, entryOf(cache, std::u16string(kodbEnhancedBlockKey) + u"DATA")};
}

// A drawing written before these dictionaries owned their entries hard still carries a changed door's values
// through a wblock once it has been read.
TEST(DoorExample, ADrawingWithSoftOwnedRepresentationDataKeepsItThroughAWblockAfterARead)
{
    kodb::test::TempFolder folder;
    const std::u16string name = folder.path("soft.zsf").u16string();
    {
        DoorDrawing door;
        ASSERT_EQ(setProperty(door.reference, u"Distance", KoDbEvalVariant(15.0)), Tarn::eOk);
        for (const KoDbObjectId id : representationDictionaries(door.reference)) {
            KoDbObjectPointer<KoDbDictionary> dictionary(id, KoDb::kForWrite);
            ASSERT_EQ(dictionary.status(), Tarn::eOk);
            dictionary->setTreatElementsAsHard(false);
        }
        ASSERT_EQ(door.database.saveAs(name.c_str(), true, KoDb::kZsf2010), Tarn::eOk);
    }
    kodb::test::TestHost host;
    KoDbDatabase read(false, true);
    ASSERT_EQ(read.readZsfFile(name.c_str(), KoDbDatabase::kOpenReadShareAll), Tarn::eOk);
    host.setWorkingDatabase(&read);
    for (const KoDbObjectId id : representationDictionaries(firstReference(read))) {
        KoDbObjectPointer<KoDbDictionary> dictionary(id, KoDb::kForRead);
        ASSERT_EQ(dictionary.status(), Tarn::eOk);
        EXPECT_TRUE(dictionary->isTreatElementsAsHard());
    }
    KoDbDatabase* written = nullptr;
    ASSERT_EQ(read.wblock(written), Tarn::eOk);
    std::unique_ptr<KoDbDatabase> owned(written);
    host.setWorkingDatabase(written);
    const KoDbObjectId reference = firstReference(*written);
    EXPECT_DOUBLE_EQ(shownWidth(reference), 15.0);
    EXPECT_DOUBLE_EQ(propertyValue(reference, u"Distance").real(), 15.0);
    ASSERT_EQ(setProperty(reference, u"Distance", KoDbEvalVariant(12.0)), Tarn::eOk);
    EXPECT_DOUBLE_EQ(shownWidth(reference), 12.0);
    host.setWorkingDatabase(nullptr);
}

} // namespace
