#include <kodb/blocks/records/block_content.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/geometry/linear/matrix3d.h>

#include "parametric/dynblocks/door_drawing.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace kodb::test;

// The door block as a writer leaves a named dynamic block that it keeps anonymous: "*U" with its true name.
void makeAnonymous(KoDbObjectId blockId, const char16_t* trueName)
{
    KoDbBlockTableRecord* block = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(block, blockId, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(block->setName(u"*U"), Tarn::eOk);
    ASSERT_EQ(addRegisteredApplication(u"KoDbDynamicBlockTrueName", block->database()), Tarn::eOk);
    resbuf* chain = koutBuildList(1001, u"KoDbDynamicBlockTrueName", 1000, trueName, RTNONE);
    EXPECT_EQ(block->setXData(chain), Tarn::eOk);
    koutRelRb(chain);
    EXPECT_TRUE(block->isAnonymous());
    ASSERT_EQ(block->close(), Tarn::eOk);
}

std::u16string nameOf(KoDbObjectId blockId)
{
    KoDbBlockTableRecord* block = nullptr;
    if (kodbOpenKoDbObject(block, blockId, KoDb::kForRead) != Tarn::eOk)
        return u"(not open)";
    KoString name;
    (void)block->getName(name);
    const std::u16string text = block->isAnonymous() ? u"(anonymous)" : name.kwszPtr();
    (void)block->close();
    return text;
}

// A definition read back anonymous takes its true name again and goes on working; a name that a block has taken
// meanwhile is not taken twice.
TEST(DynamicBlockNames, AnAnonymousDefinitionTakesItsTrueNameAgainWhenRead)
{
    kodb::test::TempFolder folder;
    for (const int version : {27, 0}) {
        SCOPED_TRACE(version);
        const bool exchange = version == 0;
        const std::u16string name = folder.path(exchange ? "names.ztx" : "names.zsf").u16string();
        {
            DoorDrawing door;
            makeAnonymous(door.block, u"Door");
            ASSERT_EQ(exchange ? door.database.ztxOut(name.c_str(), 16)
                               : door.database.saveAs(name.c_str(), true, static_cast<KoDb::KoDbZsfVersion>(version)),
                      Tarn::eOk);
        }
        kodb::test::TestHost host;
        KoDbDatabase read(false, true);
        ASSERT_EQ(exchange ? read.ztxIn(name.c_str()) : read.readZsfFile(name.c_str(), KoDbDatabase::kOpenReadShareAll),
                  Tarn::eOk);
        host.setWorkingDatabase(&read);
        KoDbBlockTable* table = nullptr;
        ASSERT_EQ(read.getSymbolTable(table, KoDb::kForRead), Tarn::eOk);
        KoDbObjectId door;
        EXPECT_EQ(table->getAt(u"Door", door), Tarn::eOk);
        ASSERT_EQ(table->close(), Tarn::eOk);
        ASSERT_FALSE(door.isNull());
        EXPECT_EQ(nameOf(door), u"Door");
        const KoDbObjectId reference = firstReference(read);
        ASSERT_EQ(setProperty(reference, u"Distance", KoDbEvalVariant(15.0)), Tarn::eOk);
        EXPECT_DOUBLE_EQ(shownWidth(reference), 15.0);

        // Another anonymous copy of the name: refused, or numbered when forced.
        KoDbBlockTableRecord* copy = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(copy, door, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(copy->setName(u"*U"), Tarn::eOk);
        ASSERT_EQ(copy->close(), Tarn::eOk);
        auto* taken = new KoDbBlockTableRecord;
        ASSERT_EQ(taken->setName(u"Door"), Tarn::eOk);
        ASSERT_EQ(read.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(table->add(taken), Tarn::eOk);
        ASSERT_EQ(taken->close(), Tarn::eOk);
        ASSERT_EQ(table->close(), Tarn::eOk);
        ASSERT_EQ(kodbOpenKoDbObject(copy, door, KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(kodbiRestoreDynamicBlockName(copy, false), Tarn::eDuplicateBlockDefinition);
        EXPECT_TRUE(copy->isAnonymous());
        EXPECT_EQ(kodbiRestoreDynamicBlockName(copy, true), Tarn::eOk);
        ASSERT_EQ(copy->close(), Tarn::eOk);
        EXPECT_EQ(nameOf(door), u"Door$0$");
        host.setWorkingDatabase(nullptr);
    }
}

std::int32_t referenceCount(KoDbObjectId blockId)
{
    KoDbBlockTableRecord* block = nullptr;
    if (kodbOpenKoDbObject(block, blockId, KoDb::kForRead) != Tarn::eOk)
        return -1;
    KoArray<KoDbObjectId> references;
    (void)block->getBlockReferenceIds(references);
    (void)block->close();
    return references.length();
}

// A drawing of an early release keeps an anonymous copy of a definition beside it: the copy's references are
// pointed at the definition it equals, and the copy gives up its graph.
TEST(DynamicBlockNames, AnEarlyReleasesAnonymousCopyIsMergedIntoItsDefinition)
{
    DoorDrawing drawing;
    makeAnonymous(drawing.block, u"Door");
    const KoDbObjectId copy = drawing.block;
    DoorDrawing other;
    ASSERT_EQ(drawing.database.insert(KoGeMatrix3d(), &other.database), Tarn::eOk);
    drawing.host.setWorkingDatabase(&drawing.database);
    KoDbBlockTable* table = nullptr;
    ASSERT_EQ(drawing.database.getSymbolTable(table, KoDb::kForRead), Tarn::eOk);
    KoDbObjectId door;
    ASSERT_EQ(table->getAt(u"Door", door), Tarn::eOk);
    ASSERT_EQ(table->close(), Tarn::eOk);
    ASSERT_EQ(referenceCount(copy), 1);

    // A drawing of a later release is left as it is; one of the early release is merged.
    ASSERT_EQ(kodbiRepairDynamicBlocks(&drawing.database, 25, 40), Tarn::eOk);
    EXPECT_EQ(referenceCount(copy), 1);
    ASSERT_EQ(kodbiRepairDynamicBlocks(&drawing.database, 25, 30), Tarn::eOk);
    EXPECT_EQ(referenceCount(copy), 0);
    EXPECT_EQ(referenceCount(door), 2);
    KoDbBlockTableRecord* record = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(record, copy, KoDb::kForRead), Tarn::eOk);
    EXPECT_FALSE(KoDbEvalGraph::hasGraph(record, kodbEnhancedBlockKey));
    ASSERT_EQ(record->close(), Tarn::eOk);
    // The reference that showed the copy is a door like the others.
    ASSERT_EQ(setProperty(drawing.reference, u"Distance", KoDbEvalVariant(15.0)), Tarn::eOk);
    EXPECT_DOUBLE_EQ(shownWidth(drawing.reference), 15.0);
}

} // namespace
