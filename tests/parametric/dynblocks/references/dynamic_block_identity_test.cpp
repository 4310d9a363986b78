/*
 * Checks the identity that a block definition carries once it has an evaluation graph: a true name
 * and a GUID in xdata, and a purge preventer in the extension dictionary. Each test builds a
 * DynamicDefinition, whose block starts without a graph, and keeps that block open for write while
 * graphs, names and dictionary entries change around it. The last test follows the paper
 * orientation of a block as it becomes dynamic.
 */
#include <kodb/blocks/records/block_content.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/scales/paper_orientation.h>
#include <kodb/parametric/dynblocks/block_representation.h>
#include <kodb/parametric/dynblocks/distance_parameters.h>
#include <kodb/parametric/evaluation/eval_graph.h>

#include "database/filers/in_process/owner_filer.h"
#include "parametric/dynblocks/references/reference_imp.h"
#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Gives the last string with code 1000 in the data of the application, or an empty string when
// there is none, which is how the tests see that an identity is gone. The text is copied before
// the chain is released, because the items own their strings.
std::u16string xdataText(const KoDbObject* object, const char16_t* application)
{
    resbuf* chain = object->xData(application);
    std::u16string text;
    for (const resbuf* item = chain; item; item = item->rbnext)
        if (item->restype == 1000 && item->resval.rstring)
            text = item->resval.rstring;
    koutRelRb(chain);
    return text;
}

// The order of the members matters: the host is set up before the database, and the database
// before the block that is added to it. They are destroyed in reverse.
struct DynamicDefinition
{
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    KoDbObjectId block = kodb::test::addBlock(database, u"Door");
};

TEST(DynamicBlockIdentity, ARoundTripKeepsTheTrueNameAGuidAndAPurgePreventerNamingTheBlock)
{
    DynamicDefinition drawing;
    KoDbBlockTableRecord* block = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(block, drawing.block, KoDb::kForWrite), Tarn::eOk);
    // Without a graph the block is no dynamic one.
    EXPECT_EQ(kodbiCreateSmartBlockRoundTripData(block), Tarn::eWrongObjectType);
    EXPECT_FALSE(kodb::dynblocks::carriesDynamicBlockData(block));
    // A graph without nodes is enough for the round trip data, while kodbiIsDynamicBlockDefinition
    // asks for a node as well, as the last test shows.
    ASSERT_EQ(KoDbEvalGraph::createGraph(block, kodbEnhancedBlockKey), Tarn::eOk);
    ASSERT_EQ(kodbiCreateSmartBlockRoundTripData(block), Tarn::eOk);
    EXPECT_EQ(xdataText(block, u"KoDbDynamicBlockTrueName"), u"Door");
    const std::u16string guid = xdataText(block, u"KoDbDynamicBlockGUID");
    // 32 hexadecimal digits, 4 hyphens and 2 braces make 38 characters.
    ASSERT_EQ(guid.size(), 38u);
    EXPECT_EQ(guid.front(), u'{');
    EXPECT_TRUE(kodb::dynblocks::hasRoundTripPurgePreventer(block));
    KoDbDictionary* extension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(extension, block->extensionDictionary(), KoDb::kForRead), Tarn::eOk);
    KoDbObjectId preventerId;
    ASSERT_EQ(extension->getAt(u"KoDbDynamicBlockRoundTripPurgePreventer", preventerId), Tarn::eOk);
    ASSERT_EQ(extension->close(), Tarn::eOk);
    KoDbDynamicBlockPurgePreventer* preventer = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(preventer, preventerId, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(preventer->blockTableRecordId(), drawing.block);
    // Purge is not told of the block that the preventer names; a file is.
    const KoDbObjectId candidates[] = {drawing.block};
    // Goes with candidates entry by entry: counts[0] belongs to the block, so a 0 after filing
    // means that the preventer reported no reference to it.
    std::uint32_t counts[] = {0};
    KoDbRefCountFiler purge(candidates, counts, 1);
    EXPECT_EQ(preventer->zsfOutFields(&purge), Tarn::eOk);
    EXPECT_EQ(counts[0], 0u);
    ASSERT_EQ(preventer->close(), Tarn::eOk);
    // Done again, the preventer is kept.
    ASSERT_EQ(kodbiCreateSmartBlockRoundTripData(block), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(extension, block->extensionDictionary(), KoDb::kForRead), Tarn::eOk);
    KoDbObjectId again;
    EXPECT_EQ(extension->getAt(u"KoDbDynamicBlockRoundTripPurgePreventer", again), Tarn::eOk);
    EXPECT_EQ(again, preventerId);
    ASSERT_EQ(extension->close(), Tarn::eOk);

    // A graph put in anew gives the definition a new identity; its removal takes the identity off.
    ASSERT_EQ(KoDbEvalGraph::removeGraph(block, kodbEnhancedBlockKey), Tarn::eOk);
    EXPECT_TRUE(xdataText(block, u"KoDbDynamicBlockTrueName").empty());
    EXPECT_FALSE(kodb::dynblocks::hasRoundTripPurgePreventer(block));
    // No call of kodbiCreateSmartBlockRoundTripData follows this time: creating the graph has
    // itself written the GUID that is read next.
    ASSERT_EQ(KoDbEvalGraph::createGraph(block, kodbEnhancedBlockKey), Tarn::eOk);
    const std::u16string renewed = xdataText(block, u"KoDbDynamicBlockGUID");
    EXPECT_EQ(renewed.size(), 38u);
    EXPECT_NE(renewed, guid);

    // A new name of the definition is its true name too.
    ASSERT_EQ(block->setName(u"Gate"), Tarn::eOk);
    // The true name is read while the block is still open, so the rename takes effect at once and
    // not on close.
    EXPECT_EQ(xdataText(block, u"KoDbDynamicBlockTrueName"), u"Gate");
    ASSERT_EQ(block->close(), Tarn::eOk);

    // Model space is no definition: nothing is written.
    KoDbBlockTableRecord* space = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(space, drawing.database.currentSpaceId(), KoDb::kForWrite), Tarn::eOk);
    // The status is eOk here, while a plain block without a graph gets eWrongObjectType. Success
    // therefore does not prove that data was written; hasRoundTripPurgePreventer tells that.
    EXPECT_EQ(kodbiCreateSmartBlockRoundTripData(space), Tarn::eOk);
    EXPECT_FALSE(kodb::dynblocks::hasRoundTripPurgePreventer(space));
    ASSERT_EQ(space->close(), Tarn::eOk);
}

TEST(DynamicBlockIdentity, APurgePreventerUnderTheShortKeyOfOlderFilesCounts)
{
    DynamicDefinition drawing;
    KoDbBlockTableRecord* block = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(block, drawing.block, KoDb::kForWrite), Tarn::eOk);
    // This block has no graph, so the dictionary is made by hand. The answer below turns on the
    // entry in it, not on the block being dynamic.
    ASSERT_EQ(block->createExtensionDictionary(), Tarn::eOk);
    KoDbDictionary* extension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(extension, block->extensionDictionary(), KoDb::kForWrite), Tarn::eOk);
    KoDbObjectId id;
    auto* other = new KoDbDictionary;
    ASSERT_EQ(extension->setAt(u"KODBDYNAMICBLOCKROUNDTRIPP", other, id), Tarn::eOk);
    // An object put in by setAt is still open and has to be closed by the caller.
    ASSERT_EQ(other->close(), Tarn::eOk);
    // An object of another class under the key is no purge preventer.
    EXPECT_FALSE(kodb::dynblocks::hasRoundTripPurgePreventer(block));
    auto* preventer = new KoDbDynamicBlockPurgePreventer;
    // The same key again: the preventer takes the place of the plain dictionary, and id now names
    // the new object.
    ASSERT_EQ(extension->setAt(u"KODBDYNAMICBLOCKROUNDTRIPP", preventer, id), Tarn::eOk);
    ASSERT_EQ(preventer->close(), Tarn::eOk);
    ASSERT_EQ(extension->close(), Tarn::eOk);
    EXPECT_TRUE(kodb::dynblocks::hasRoundTripPurgePreventer(block));
    ASSERT_EQ(block->close(), Tarn::eOk);
}

} // namespace

namespace {

TEST(DynamicBlockIdentity, ADynamicDefinitionIsNeverPaperOriented)
{
    DynamicDefinition drawing;
    KoDbBlockTableRecord* block = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(block, drawing.block, KoDb::kForWrite), Tarn::eOk);
    const KoDbPaperOrientationPE* pe = KoDbPaperOrientationPE::of(block);
    ASSERT_NE(pe, nullptr);
    // Set while the block is still plain, since the same call is refused once the graph has a
    // node.
    ASSERT_EQ(pe->setPaperOrientation(block, true), Tarn::eOk);
    EXPECT_TRUE(pe->paperOrientation(block));
    // A graph without nodes does not make a dynamic block yet.
    ASSERT_EQ(KoDbEvalGraph::createGraph(block, kodbEnhancedBlockKey), Tarn::eOk);
    EXPECT_FALSE(kodbiIsDynamicBlockDefinition(block));
    KoDbEvalGraph* graph = nullptr;
    ASSERT_EQ(KoDbEvalGraph::getGraph(block, kodbEnhancedBlockKey, graph, KoDb::kForWrite), Tarn::eOk);
    auto* parameter = new KoDbBlockLinearParameter;
    std::uint32_t node = 0;
    ASSERT_EQ(graph->addNode(parameter, node), Tarn::eOk);
    // The new node and the graph are both open at this point; each is closed before the block is
    // asked again.
    ASSERT_EQ(parameter->close(), Tarn::eOk);
    ASSERT_EQ(graph->close(), Tarn::eOk);
    EXPECT_TRUE(kodbiIsDynamicBlockDefinition(block));
    // Nothing has cleared the orientation set above: the block reads as not paper oriented because
    // it is dynamic now.
    EXPECT_FALSE(pe->paperOrientation(block));
    EXPECT_EQ(pe->setPaperOrientation(block, true), Tarn::eNotImplementedYet);
    ASSERT_EQ(block->close(), Tarn::eOk);
}

} // namespace
