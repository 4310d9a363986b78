#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/parametric/dynblocks/block_action.h>
#include <kodb/parametric/dynblocks/distance_parameters.h>
#include <kodb/parametric/dynblocks/dyn_block_reference.h>
#include <kodb/parametric/evaluation/eval_graph.h>

#include "support/drawing_helpers.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr const char16_t* kKey = u"TARN_ENHANCEDBLOCK";

// A door leaf ten wide and twenty high whose width is a linear parameter that stretches its right edge.
struct DoorDrawing
{
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    KoDbObjectId block;
    KoDbObjectId reference;

    DoorDrawing()
    {
        host.setWorkingDatabase(&database);
        block = kodb::test::addBlock(database, u"Door");
        const KoDbObjectId bottom = kodb::test::appendToBlock(block, new KoDbLine({0, 0, 0}, {10, 0, 0}));
        const KoDbObjectId right = kodb::test::appendToBlock(block, new KoDbLine({10, 0, 0}, {10, 20, 0}));
        const KoDbObjectId top = kodb::test::appendToBlock(block, new KoDbLine({10, 20, 0}, {0, 20, 0}));
        (void)kodb::test::appendToBlock(block, new KoDbLine({0, 20, 0}, {0, 0, 0}));

        KoDbBlockTableRecord* record = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(record, block, KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(KoDbEvalGraph::createGraph(record, kKey), Tarn::eOk);
        KoDbEvalGraph* graph = nullptr;
        EXPECT_EQ(KoDbEvalGraph::getGraph(record, kKey, graph, KoDb::kForWrite), Tarn::eOk);
        auto* width = new KoDbBlockLinearParameter;
        std::uint32_t widthNode = 0;
        EXPECT_EQ(graph->addNode(width, widthNode), Tarn::eOk);
        EXPECT_EQ(width->setName(u"Width"), Tarn::eOk);
        EXPECT_EQ(width->setDefinitionBasePoint(KoGePoint3d(0, 0, 0)), Tarn::eOk);
        EXPECT_EQ(width->setDefinitionEndPoint(KoGePoint3d(10, 0, 0)), Tarn::eOk);
        const KoDbObjectId widthId = width->objectId();
        EXPECT_EQ(width->close(), Tarn::eOk);

        auto* stretch = new KoDbBlockStretchAction(u"Stretch", KoGePoint3d(12, 10, 0));
        std::uint32_t stretchNode = 0;
        EXPECT_EQ(graph->addNode(stretch, stretchNode), Tarn::eOk);
        const KoDbObjectId stretchId = stretch->objectId();
        EXPECT_EQ(stretch->close(), Tarn::eOk);
        EXPECT_EQ(graph->close(), Tarn::eOk);
        EXPECT_EQ(record->close(), Tarn::eOk);

        // The nodes reach their graph through the database while they are connected.
        EXPECT_EQ(kodbOpenKoDbObject(width, widthId, KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(width->setNumberOfGrips(2), Tarn::eOk);
        EXPECT_EQ(width->close(), Tarn::eOk);
        EXPECT_EQ(kodbOpenKoDbObject(stretch, stretchId, KoDb::kForWrite), Tarn::eOk);
        KoGePoint2dArray frame;
        frame.append(KoGePoint2d(8, -1));
        frame.append(KoGePoint2d(12, 21));
        EXPECT_EQ(stretch->setStretchFrame(frame), Tarn::eOk);
        KoDbObjectIdArray selection;
        for (const KoDbObjectId id : {bottom, right, top})
            selection.append(id);
        EXPECT_EQ(stretch->setSelectionSet(selection), Tarn::eOk);
        EXPECT_EQ(stretch->connectTo(u"DeltaX", widthNode, u"EndXDelta"), Tarn::eOk);
        EXPECT_EQ(stretch->connectTo(u"DeltaY", widthNode, u"EndYDelta"), Tarn::eOk);
        EXPECT_EQ(stretch->close(), Tarn::eOk);
        reference = kodb::test::appendToBlock(database.currentSpaceId(), new KoDbBlockReference(KoGePoint3d(), block));
    }
    ~DoorDrawing() { host.setWorkingDatabase(nullptr); }
    double shownWidth() const;
};

// The largest x of the lines of the block that a reference shows.
double shownWidth(KoDbObjectId reference)
{
    {
        KoDbBlockReference* shown = nullptr;
        if (kodbOpenKoDbObject(shown, reference, KoDb::kForRead) != Tarn::eOk)
            return -1;
        const KoDbObjectId shownBlock = shown->blockTableRecord();
        (void)shown->close();
        KoDbBlockTableRecord* record = nullptr;
        if (kodbOpenKoDbObject(record, shownBlock, KoDb::kForRead) != Tarn::eOk)
            return -1;
        double widest = 0;
        KoDbBlockTableRecordIterator* it = nullptr;
        (void)record->newIterator(it);
        for (; it && !it->done(); it->step()) {
            KoDbLine* line = nullptr;
            KoDbObjectId id;
            (void)it->getEntityId(id);
            if (kodbOpenKoDbObject(line, id, KoDb::kForRead) != Tarn::eOk)
                continue;
            widest = std::max({widest, line->startPoint().x, line->endPoint().x});
            (void)line->close();
        }
        delete it;
        (void)record->close();
        return widest;
    }
}

double DoorDrawing::shownWidth() const
{
    return ::shownWidth(reference);
}

// The reference's dynamic property of the name; type kNone without one.
KoDbEvalVariant propertyValue(KoDbObjectId reference, const char16_t* name)
{
    KoDbDynBlockReference dynamic(reference);
    KoArray<KoDbDynBlockReferenceProperty> properties;
    dynamic.getBlockProperties(properties);
    for (int i = 0; i < properties.length(); ++i) {
        if (properties[i].propertyName() == name)
            return properties[i].value();
    }
    return KoDbEvalVariant();
}

Tarn::ErrorStatus setProperty(KoDbObjectId reference, const char16_t* name, const KoDbEvalVariant& value)
{
    KoDbDynBlockReference dynamic(reference);
    KoArray<KoDbDynBlockReferenceProperty> properties;
    dynamic.getBlockProperties(properties);
    for (int i = 0; i < properties.length(); ++i) {
        if (properties[i].propertyName() == name)
            return properties[i].setValue(value);
    }
    return Tarn::eKeyNotFound;
}

KoDbObjectId firstReference(KoDbDatabase& database)
{
    KoDbBlockTableRecord* space = nullptr;
    if (kodbOpenKoDbObject(space, database.currentSpaceId(), KoDb::kForRead) != Tarn::eOk)
        return KoDbObjectId::kNull;
    KoDbBlockTableRecordIterator* it = nullptr;
    (void)space->newIterator(it);
    KoDbObjectId found;
    for (; it && !it->done() && found.isNull(); it->step()) {
        KoDbObjectId id;
        (void)it->getEntityId(id);
        KoDbBlockReference* reference = nullptr;
        if (kodbOpenKoDbObject(reference, id, KoDb::kForRead) == Tarn::eOk) {
            found = id;
            (void)reference->close();
        }
    }
    delete it;
    (void)space->close();
    return found;
}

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

TEST(DoorExample, AChangedDoorIsSavedAndReadBackInBothFormats)
{
    kodb::test::TempFolder folder;
    // The drawing file of 2007 and the current one, and the exchange file.
    for (const int version : {25, 27, 0}) {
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
