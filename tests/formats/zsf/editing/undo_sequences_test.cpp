#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/text/attributes/attribute.h>
#include <kodb/text/entities/mtext.h>

#include "editing_fixture.h"
#include "support/drawing_helpers.h"

#include <memory>

using editing::EditingTest;

namespace {

bool isErased(KoDbObjectId id)
{
    return id.stub()->forwarded()->isErased();
}

} // namespace

// An outer transaction makes a layer and a line on it; an inner one moves the line to "0" and erases the layer.
// Aborting the inner one puts the line back on a layer that is erased until the abort also restores it.
TEST_F(EditingTest, AnInnerAbortPutsALineBackOnTheLayerItErased)
{
    ASSERT_NE(manager().startTransaction(), nullptr);
    const KoDbObjectId layer = addLayer(u"L");
    const KoDbObjectId line = addLine(layer);
    ASSERT_NE(manager().startTransaction(), nullptr);
    setLayer(line, database.layerZero());
    erase(layer);
    ASSERT_EQ(manager().abortTransaction(), Tarn::eOk);
    EXPECT_EQ(lineState(line).layer, layer);
    EXPECT_FALSE(isErased(layer));
    ASSERT_EQ(manager().endTransaction(), Tarn::eOk);
    EXPECT_EQ(lineState(line).layer, layer);
}

// A command makes a layer and moves a line onto it; undo takes the layer out of the drawing before the line's
// layer goes back, and redo brings the line back onto the layer whatever order their records replay in.
TEST_F(EditingTest, RedoPutsALineBackOnALayerMadeInItsCommand)
{
    const KoDbObjectId line = addLine(database.layerZero());
    beginCommand();
    ASSERT_NE(manager().startTransaction(), nullptr);
    const KoDbObjectId layer = addLayer(u"L");
    setLayer(line, layer);
    ASSERT_EQ(manager().endTransaction(), Tarn::eOk);
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    EXPECT_EQ(lineState(line).layer, database.layerZero());
    ASSERT_EQ(controller().redo(), Tarn::eOk);
    EXPECT_EQ(lineState(line).layer, layer);
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    EXPECT_EQ(lineState(line).layer, database.layerZero());
}

// Undo across nested transactions: an inner one that ended made the layer, the outer one moved the line to it and
// erased the layer's line elsewhere.
TEST_F(EditingTest, UndoAcrossNestedTransactionsRestoresLayersAndLines)
{
    const KoDbObjectId line = addLine(database.layerZero());
    const EditingTest::LineState before = lineState(line);
    beginCommand();
    ASSERT_NE(manager().startTransaction(), nullptr);
    ASSERT_NE(manager().startTransaction(), nullptr);
    const KoDbObjectId layer = addLayer(u"L");
    ASSERT_EQ(manager().endTransaction(), Tarn::eOk);
    setLayer(line, layer);
    setColor(line, 3);
    ASSERT_NE(manager().startTransaction(), nullptr);
    setLayer(line, database.layerZero());
    erase(layer);
    ASSERT_EQ(manager().endTransaction(), Tarn::eOk);
    ASSERT_EQ(manager().endTransaction(), Tarn::eOk);
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    EXPECT_EQ(lineState(line), before);
    ASSERT_EQ(controller().redo(), Tarn::eOk);
    EXPECT_EQ(lineState(line).layer, database.layerZero());
    EXPECT_EQ(lineState(line).color, 3);
    EXPECT_TRUE(isErased(layer));
}

// The outer transaction sets the end; the inner one sets the colour, then the end. The inner abort takes both of
// its changes back, although the outer level had recorded the line's whole state already.
TEST_F(EditingTest, AnInnerAbortTakesBackAWholeStateChangeAfterAPartialOne)
{
    const KoDbObjectId line = addLine(database.layerZero());
    ASSERT_NE(manager().startTransaction(), nullptr);
    setEnd(line, 2.0);
    ASSERT_NE(manager().startTransaction(), nullptr);
    setColor(line, 5);
    setEnd(line, 3.0);
    ASSERT_EQ(manager().abortTransaction(), Tarn::eOk);
    EXPECT_EQ(lineState(line).end, 2.0);
    EXPECT_EQ(lineState(line).color, 256);
    ASSERT_EQ(manager().endTransaction(), Tarn::eOk);
    EXPECT_EQ(lineState(line).end, 2.0);
}

// An undone empty command is redone as an empty command: the next undo takes back nothing more.
TEST_F(EditingTest, RedoOfAnEmptyCommandKeepsTheCommandBeforeIt)
{
    const KoDbObjectId line = addLine(database.layerZero());
    beginCommand();
    setEnd(line, 2.0);
    beginCommand();
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    ASSERT_EQ(controller().redo(), Tarn::eOk);
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    EXPECT_EQ(lineState(line).end, 2.0);
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    EXPECT_EQ(lineState(line).end, 1.0);
}

// An aborted transaction between an undo and its redo leaves the redo as it was.
TEST_F(EditingTest, AnAbortedTransactionKeepsTheRedo)
{
    const KoDbObjectId line = addLine(database.layerZero());
    beginCommand();
    setEnd(line, 2.0);
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    ASSERT_NE(manager().startTransaction(), nullptr);
    setColor(line, 4);
    ASSERT_EQ(manager().abortTransaction(), Tarn::eOk);
    ASSERT_EQ(controller().redo(), Tarn::eOk);
    EXPECT_EQ(lineState(line).end, 2.0);
    EXPECT_EQ(lineState(line).color, 256);
}

// What a transaction made leaves the drawing with its abort, at any depth.
TEST_F(EditingTest, AnAbortTakesBackWhatItsTransactionMade)
{
    for (const int depth : {1, 2}) {
        SCOPED_TRACE(depth);
        for (int level = 0; level < depth; ++level)
            ASSERT_NE(manager().startTransaction(), nullptr);
        const KoDbObjectId layer = addLayer(depth == 1 ? u"A" : u"B");
        const KoDbObjectId line = addLine(layer);
        ASSERT_EQ(manager().abortTransaction(), Tarn::eOk);
        EXPECT_TRUE(line.stub()->forwarded()->hasFlag(KoDbStub::kUnappended));
        EXPECT_TRUE(layer.stub()->forwarded()->hasFlag(KoDbStub::kUnappended));
        while (inTransaction())
            ASSERT_EQ(manager().endTransaction(), Tarn::eOk);
    }
}

// A line made in a transaction that aborts is out of the drawing: a save in either format does not write it, and
// its handle names nothing in the file read back.
TEST_F(EditingTest, ASaveLeavesOutWhatAnAbortTookOut)
{
    kodb::test::TempFolder folder;
    for (const bool exchange : {false, true}) {
        ASSERT_NE(manager().startTransaction(), nullptr);
        const KoDbObjectId line = addLine(database.layerZero());
        ASSERT_EQ(manager().abortTransaction(), Tarn::eOk);
        const std::u16string file = folder.file(exchange ? "aborted.ztx" : "aborted.zsf");
        ASSERT_EQ(exchange ? kodbZtxOutAsVersion(&database, file.c_str(), 16, KoDb::kZsfCurrent, KoDb::kMReleaseCurrent)
                           : database.saveAs(file.c_str(), true, KoDb::kZsfCurrent),
                  Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(exchange ? back.ztxIn(file.c_str()) : back.readZsfFile(file.c_str()), Tarn::eOk);
        KoDbObjectId there;
        KoDbLine* read = nullptr;
        EXPECT_FALSE(back.getKoDbObjectId(there, false, line.handle()) == Tarn::eOk &&
                     kodbOpenKoDbObject(read, there, KoDb::kForRead) == Tarn::eOk)
            << (exchange ? "exchange" : "binary");
        if (read) {
            EXPECT_EQ(read->close(), Tarn::eOk);
        }
    }
}

// The list of a reference's attributes records its edits under the reference's class: undo takes an appended
// attribute back out of the list and redo puts it in again.
TEST_F(EditingTest, UndoAndRedoOfAnAttributeAppendedToAReference)
{
    const KoDbObjectId block = kodb::test::addBlock(database, u"B");
    auto* space = openFor<KoDbBlockTableRecord>(database.currentSpaceId());
    auto* reference = new KoDbBlockReference(KoGePoint3d(0, 0, 0), block);
    KoDbObjectId referenceId;
    ASSERT_EQ(space->appendKoDbEntity(referenceId, reference), Tarn::eOk);
    done(reference);
    done(space);
    const auto attributes = [&] {
        int count = 0;
        const std::unique_ptr<KoDbObjectIterator> iterator(
            KoDbBlockReference::cast(referenceId.stub()->residentObject())->attributeIterator());
        for (iterator->start(); !iterator->done(); iterator->step())
            ++count;
        return count;
    };

    beginCommand();
    reference = openFor<KoDbBlockReference>(referenceId);
    auto* attribute = new KoDbAttribute(KoGePoint3d(0, 0, 0), u"value", u"TAG");
    KoDbObjectId attributeId;
    ASSERT_EQ(reference->appendAttribute(attributeId, attribute), Tarn::eOk);
    done(attribute);
    done(reference);
    ASSERT_EQ(attributes(), 1);
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    EXPECT_EQ(attributes(), 0);
    ASSERT_EQ(controller().redo(), Tarn::eOk);
    EXPECT_EQ(attributes(), 1);
}

// Per-scale data given to an MText in a command go again with its undo, and taking them away by hand deletes
// them once.
TEST_F(EditingTest, TheScalesGivenToAnMTextGoWithUndoAndWithTheirRemoval)
{
    KoDbObjectContextCollection* scales = database.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES");
    ASSERT_NE(scales, nullptr);
    const std::unique_ptr<KoDbObjectContext> whole(scales->getContext(u"1:1"));
    ASSERT_NE(whole, nullptr);
    auto* space = openFor<KoDbBlockTableRecord>(database.currentSpaceId());
    auto* made = new KoDbMText;
    (void)made->setContents(u"note");
    KoDbObjectId id;
    ASSERT_EQ(space->appendKoDbEntity(id, made), Tarn::eOk);
    done(made);
    done(space);
    const auto giveScale = [&] {
        auto* mtext = openFor<KoDbMText>(id);
        ASSERT_EQ(KoDbAnnotativeObjectPE::of(mtext)->setAnnotative(mtext, true), Tarn::eOk);
        ASSERT_EQ(KoDbObjectContextPE::getObjectContextPE(mtext)->addContext(mtext, *whole), Tarn::eOk);
        done(mtext);
    };
    const auto hasScale = [&] {
        auto* mtext = openFor<KoDbMText>(id, KoDb::kForRead);
        const bool has = KoDbObjectContextPE::getObjectContextPE(mtext)->hasContext(mtext, *whole);
        done(mtext);
        return has;
    };

    beginCommand();
    giveScale();
    ASSERT_TRUE(hasScale());
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    EXPECT_FALSE(hasScale());

    giveScale();
    auto* mtext = openFor<KoDbMText>(id);
    EXPECT_EQ(KoDbObjectContextPE::getObjectContextPE(mtext)->deleteContextData(mtext), Tarn::eOk);
    done(mtext);
}
