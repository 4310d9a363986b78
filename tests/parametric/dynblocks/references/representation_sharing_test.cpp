/*
 * Exercises dynamic block references: how references of one definition come to show shared
 * anonymous blocks, how their edit data is stored, compared and replayed, and how ids map between
 * a definition and its representations. Tests build a small drawing with one block whose
 * evaluation graph holds a linear parameter, add references, stretch them through a block
 * reference context, and then look at which block each one shows. Stretching is what takes a
 * reference off its definition, so most checks come after it. Lower-level tests open a context on
 * a reference and go straight to its cached records, histories or keys. Objects are opened and
 * closed by hand, and result chains are released by the code that asked for them.
 */
#include <kodb/annotation/dimensions/point_ref.h>
#include <kodb/blocks/records/block_content.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/line.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/parametric/dynblocks/block_action.h>
#include <kodb/parametric/dynblocks/block_ref_context.h>
#include <kodb/parametric/dynblocks/block_representation.h>
#include <kodb/parametric/dynblocks/distance_parameters.h>
#include <kodb/parametric/dynblocks/dyn_block_reference.h>
#include <kodb/parametric/evaluation/eval_context.h>
#include <kodb/parametric/evaluation/eval_graph.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/text/attributes/attribute.h>
#include <kodb/text/entities/text_context_data.h>

#include "parametric/dynblocks/actions/action_imp.h"
#include "parametric/dynblocks/references/history_chain.h"
#include "parametric/dynblocks/references/reference_imp.h"
#include "parametric/dynblocks/references/representations/representation_cache.h"
#include "parametric/dynblocks/references/representations/representation_equivalence.h"
#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace {

// The evaluation graph is filed in the block under this key, and contexts on references must be
// opened with the same one to find it. It is also the head of the data cache keys, to which
// suffixes such as the data suffix are joined.
constexpr const char16_t* kKey = u"TARN_ENHANCEDBLOCK";

KoDbBlockRepresentation* representation()
{
    // The extension is looked up on the class descriptor of block references, not on one object,
    // so the same instance serves whichever reference a test passes to it. Callers use the result
    // without a null check, so the extension has to be registered before the first call.
    return KoDbBlockRepresentation::cast(KoDbBlockReference::desc()->queryX(KoDbBlockRepresentation::desc()));
}

// A door of one line whose graph holds a linear parameter from (0, 0) to (10, 0), and references of it.
struct DoorDrawing
{
    // Declared ahead of the database because members are built in order and destroyed in reverse:
    // the host is there before the database is made and is still there while the database is torn
    // down.
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    KoDbObjectId block;
    // Filled in by addNode in the constructor. Tests need it to activate the parameter and to
    // predict the name of its cache entry, so they take it from here and assume no fixed number.
    std::uint32_t parameterNode = 0;

    // Builds the definition completely before a reference exists. The checks are EXPECT because
    // googletest's ASSERT macros return from the function, which a constructor does not allow; a
    // failure here is therefore reported while the construction runs on.
    DoorDrawing()
    {
        block = kodb::test::addBlock(database, u"Door");
        kodb::test::appendToBlock(block, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)));
        KoDbBlockTableRecord* record = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(record, block, KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(KoDbEvalGraph::createGraph(record, kKey), Tarn::eOk);
        KoDbEvalGraph* graph = nullptr;
        // The graph is fetched for write because createGraph hands back a status alone, and the
        // parameter has to be added to the graph as filed in the block.
        EXPECT_EQ(KoDbEvalGraph::getGraph(record, kKey, graph, KoDb::kForWrite), Tarn::eOk);
        auto* parameter = new KoDbBlockLinearParameter;
        // From here on the parameter belongs to the graph and is still open, so it is set up
        // through the same pointer and then closed, not deleted.
        EXPECT_EQ(graph->addNode(parameter, parameterNode), Tarn::eOk);
        EXPECT_EQ(parameter->setName(u"Width"), Tarn::eOk);
        EXPECT_EQ(parameter->setDefinitionBasePoint(KoGePoint3d(0, 0, 0)), Tarn::eOk);
        EXPECT_EQ(parameter->setDefinitionEndPoint(KoGePoint3d(10, 0, 0)), Tarn::eOk);
        // Closing runs from the inside out: the parameter, then the graph that holds it, then the
        // block record that holds the graph.
        EXPECT_EQ(parameter->close(), Tarn::eOk);
        EXPECT_EQ(graph->close(), Tarn::eOk);
        EXPECT_EQ(record->close(), Tarn::eOk);
    }

    KoDbObjectId addReference()
    {
        // A new reference sits at the origin and points at the definition itself. It gets a block
        // of its own kind only when it is first stretched.
        return kodb::test::appendToBlock(database.currentSpaceId(), new KoDbBlockReference(KoGePoint3d(), block));
    }

    // Moves the parameter's end point of the reference by dx, as a drag of it does.
    void stretch(KoDbObjectId referenceId, double dx)
    {
        // The value set is an offset, not a position, so calls add up. After stretch(5) the end
        // point is at x = 15; a further 1 and then -1 take it to 16 and back to 15.
        KoDbBlockReference* reference = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(reference, referenceId, KoDb::kForWrite), Tarn::eOk);
        {
            // The inner block ends the context's life before the reference is closed, since the
            // context works on the open reference.
            KoDbBlockRefContext context(reference, kKey);
            // The order matters: the node is made active, the property of that node gets its new
            // value, and the evaluation of the active node then carries the value into the
            // geometry.
            ASSERT_EQ(context.makeNodeActive(parameterNode), Tarn::eOk);
            ASSERT_EQ(context.setPropertyValue(u"2PTEND", KoDbEvalVariant(KoGePoint3d(dx, 0, 0))), Tarn::eOk);
            ASSERT_EQ(context.evaluateActiveNode(), Tarn::eOk);
        }
        ASSERT_EQ(reference->close(), Tarn::eOk);
    }

    KoDbObjectId blockOf(KoDbObjectId referenceId)
    {
        // Opens the reference itself, so tests call this while the reference they ask about is
        // closed; where one is already open they read blockTableRecord from it directly. EXPECT is
        // used because ASSERT cannot leave a function that returns a value.
        KoDbBlockReference* reference = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(reference, referenceId, KoDb::kForRead), Tarn::eOk);
        const KoDbObjectId id = reference->blockTableRecord();
        EXPECT_EQ(reference->close(), Tarn::eOk);
        return id;
    }

    int entityCount(KoDbObjectId blockId)
    {
        KoDbBlockTableRecord* record = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(record, blockId, KoDb::kForRead), Tarn::eOk);
        // The iterator is the caller's to delete, which happens before the record it walks is
        // closed.
        KoDbBlockTableRecordIterator* walk = nullptr;
        EXPECT_EQ(record->newIterator(walk), Tarn::eOk);
        int count = 0;
        for (; !walk->done(); walk->step())
            ++count;
        delete walk;
        EXPECT_EQ(record->close(), Tarn::eOk);
        return count;
    }
};

// Sharing is decided by values: two references stretched by 5 end on one block and the one
// stretched by 7 on another. The second half shows that a shared block is not changed under the
// reference that stays on it.
TEST(RepresentationSharing, ReferencesWithEqualValuesShareOneBlockAndGetTheirOwnBeforeTheyChange)
{
    DoorDrawing drawing;
    const KoDbObjectId first = drawing.addReference();
    const KoDbObjectId second = drawing.addReference();
    const KoDbObjectId third = drawing.addReference();
    drawing.stretch(first, 5);
    drawing.stretch(second, 5);
    drawing.stretch(third, 7);
    const KoDbObjectId shared = drawing.blockOf(first);
    // Neither value leaves a reference on the definition, so the definition's own geometry remains
    // what new references start from.
    EXPECT_NE(shared, drawing.block);
    EXPECT_EQ(drawing.blockOf(second), shared);
    EXPECT_NE(drawing.blockOf(third), shared);
    EXPECT_NE(drawing.blockOf(third), drawing.block);

    // An edit of one of the two moves it to a block of its own, which names the same definition.
    drawing.stretch(second, 1);
    // The first reference was not touched, so it must still show the shared block. Had the edit
    // been made in that block, the first would have changed along with the second.
    EXPECT_EQ(drawing.blockOf(first), shared);
    EXPECT_NE(drawing.blockOf(second), shared);
    KoDbObjectIdArray blocks;
    ASSERT_EQ(representation()->getRepresentations(drawing.block, blocks), Tarn::eOk);
    // The first, second and third reference now show three different blocks, so at least three
    // must be listed for the definition. The bound is a lower one because the list may hold more
    // than the blocks in use.
    EXPECT_GE(blocks.length(), 3);
    // Brought back to equal values, it shares again.
    drawing.stretch(second, -1);
    // 5 + 1 - 1 gives 5 again, the value of the first reference, so the search for an equal
    // representation must lead back to the block that the first one kept.
    EXPECT_EQ(drawing.blockOf(second), shared);
}

// Follows one block through losing its references and getting some back. The block called left is
// made by a refresh, abandoned, passed over during another evaluation, then shown again by direct
// assignment, and must at the end be a candidate for sharing.
TEST(RepresentationSharing, ABlockThatLostItsReferencesIsFoundAgainOnceAReferenceShowsIt)
{
    DoorDrawing drawing;
    const KoDbObjectId first = drawing.addReference();
    const KoDbObjectId second = drawing.addReference();
    drawing.stretch(first, 5);
    drawing.stretch(second, 5);
    const KoDbObjectId kept = drawing.blockOf(first);
    ASSERT_EQ(drawing.blockOf(second), kept);
    // A refresh gives the second a new block of equal geometry, which it leaves outside the representation code.
    const auto pointAt = [](KoDbObjectId id, KoDbObjectId block) {
        // The lambda returns nothing, so ASSERT may be used; a failure leaves the lambda alone and
        // the test goes on. Setting the block record directly changes what the reference shows
        // without evaluating anything.
        KoDbBlockReference* reference = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(reference, id, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(reference->setBlockTableRecord(block), Tarn::eOk);
        ASSERT_EQ(reference->close(), Tarn::eOk);
    };
    {
        KoDbBlockReference* reference = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(reference, second, KoDb::kForWrite), Tarn::eOk);
        // A refresh builds the representation anew even though the values are unchanged, which is
        // how the test gets a second block for the value 5.
        ASSERT_EQ(representation()->refreshRepresentation(reference), Tarn::eOk);
        ASSERT_EQ(reference->close(), Tarn::eOk);
    }
    const KoDbObjectId left = drawing.blockOf(second);
    // The rest of the test depends on two distinct blocks of equal values, so it stops here if the
    // refresh returned the old one.
    ASSERT_NE(left, kept);
    // With the second reference back on the kept block, no reference shows the new one any more.
    pointAt(second, kept);
    // A compaction that looks at the block finds no reference of it and sets it aside.
    const KoDbObjectId other = drawing.addReference();
    // The value 6 matches neither block of value 5, so this stretch has to look through the known
    // representations and then end on another block.
    drawing.stretch(other, 6);
    ASSERT_NE(drawing.blockOf(other), left);

    // Both move to the block that no reference showed, outside the representation code.
    for (const KoDbObjectId id : {first, second})
        pointAt(id, left);
    // A reference stretched by 5 has two blocks of that value to match, but the kept one has lost
    // both references to the other. The expected answer is the block that is in use again.
    const KoDbObjectId third = drawing.addReference();
    drawing.stretch(third, 5);
    EXPECT_EQ(drawing.blockOf(third), left);
}

// Severing under a name that exists reports the clash and still detaches the reference. The checks
// after the call look at the state it leaves, not just at the returned status.
TEST(RepresentationSharing, SeveringUnderATakenNameCutsTheReferenceLooseOnItsOwnAnonymousBlock)
{
    DoorDrawing drawing;
    const KoDbObjectId first = drawing.addReference();
    const KoDbObjectId second = drawing.addReference();
    drawing.stretch(first, 5);
    drawing.stretch(second, 5);
    ASSERT_EQ(drawing.blockOf(first), drawing.blockOf(second));

    KoDbBlockReference* reference = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(reference, first, KoDb::kForWrite), Tarn::eOk);
    // A missing reference is refused before anything else is looked at, so the name given here
    // plays no part.
    EXPECT_EQ(representation()->severRepresentation(nullptr, u"X"), Tarn::eNullObjectPointer);
    // The name is that of the definition, so it cannot be given to the severed block. The call
    // returns eDuplicateKey, yet the next check finds the reference without a representation.
    EXPECT_EQ(representation()->severRepresentation(reference, u"Door"), Tarn::eDuplicateKey);
    EXPECT_FALSE(representation()->hasRepresentation(reference));
    // Read from the open reference, which is still held for write at this point.
    const KoDbObjectId own = reference->blockTableRecord();
    EXPECT_EQ(reference->close(), Tarn::eOk);
    // The two references shared one block before, so severing the first must have given it a
    // separate one and left the second where it was.
    EXPECT_NE(own, drawing.blockOf(second));
    KoDbBlockTableRecord* block = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(block, own, KoDb::kForRead), Tarn::eOk);
    // Since the requested name was taken, the block keeps an anonymous one.
    EXPECT_TRUE(block->isAnonymous());
    EXPECT_EQ(block->close(), Tarn::eOk);
    // The block no longer names the definition.
    KoDbObjectIdArray blocks;
    ASSERT_EQ(representation()->getRepresentations(drawing.block, blocks), Tarn::eOk);
    for (int i = 0; i < blocks.length(); ++i)
        EXPECT_NE(blocks[i], own);
}

// Three references share one representation and the middle one is erased. A refresh of all of them
// must still succeed, move the two that are left to one new block, and take up what was added to
// the definition.
TEST(RepresentationSharing, RefreshingAllRepresentationsPassesOverErasedReferences)
{
    DoorDrawing drawing;
    const KoDbObjectId first = drawing.addReference();
    const KoDbObjectId erased = drawing.addReference();
    const KoDbObjectId second = drawing.addReference();
    drawing.stretch(first, 5);
    drawing.stretch(erased, 5);
    drawing.stretch(second, 5);
    ASSERT_EQ(drawing.blockOf(first), drawing.blockOf(erased));
    ASSERT_EQ(drawing.blockOf(first), drawing.blockOf(second));
    KoDbBlockReference* gone = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(gone, erased, KoDb::kForWrite), Tarn::eOk);
    // Erasing keeps the id known to the drawing, so the refresh can still come across this
    // reference while it walks the references of the block.
    ASSERT_EQ(gone->erase(), Tarn::eOk);
    ASSERT_EQ(gone->close(), Tarn::eOk);

    // The definition gains an entity: every representation is built again from it.
    kodb::test::appendToBlock(drawing.block, new KoDbLine(KoGePoint3d(0, 5, 0), KoGePoint3d(10, 5, 0)));
    // Noted before the refresh, so that a rebuilt block can be told from the one that was shown
    // until now.
    const KoDbObjectId old = drawing.blockOf(first);
    // A null id is refused with an error of its own and is not read as a request to refresh every
    // block.
    EXPECT_EQ(representation()->refreshAllRepresentations(KoDbObjectId::kNull), Tarn::eNullObjectId);
    ASSERT_EQ(representation()->refreshAllRepresentations(drawing.block), Tarn::eOk);
    const KoDbObjectId fresh = drawing.blockOf(first);
    EXPECT_NE(fresh, old);
    // Equal values must go on sharing after the rebuild; one new block for each reference would
    // fail here.
    EXPECT_EQ(drawing.blockOf(second), fresh);
    // The line that the definition started with and the one just added make two.
    EXPECT_EQ(drawing.entityCount(fresh), 2);
    KoDbBlockReference* reference = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(reference, second, KoDb::kForRead), Tarn::eOk);
    // The rebuilt reference must still hold its cached data and know its definition, otherwise a
    // later edit would have nothing to start from.
    EXPECT_TRUE(representation()->hasRepresentationDataCache(reference));
    EXPECT_EQ(representation()->originalBlockTableRecord(reference), drawing.block);
    EXPECT_EQ(reference->close(), Tarn::eOk);

    // The definition's own refresh does the same.
    kodb::test::appendToBlock(drawing.block, new KoDbLine(KoGePoint3d(0, 6, 0), KoGePoint3d(10, 6, 0)));
    // Same rule as for the extension: an object made on a null id can be constructed, but its
    // update reports the null id.
    EXPECT_EQ(KoDbDynBlockTableRecord(KoDbObjectId::kNull).updateAnonymousBlocks(), Tarn::eNullObjectId);
    ASSERT_EQ(KoDbDynBlockTableRecord(drawing.block).updateAnonymousBlocks(), Tarn::eOk);
    EXPECT_NE(drawing.blockOf(second), fresh);
    // One line from the constructor and two added in this test make three.
    EXPECT_EQ(drawing.entityCount(drawing.blockOf(second)), 3);
}

// Reads the history entries of a reference.
std::vector<kodb::dynblocks::HistoryEntry> historyOf(KoDbBlockReference* reference)
{
    // A separate context is opened for the read, so the result shows what is stored with the
    // reference and not what another context may hold in memory.
    KoDbBlockRefContext context(reference, kKey);
    resbuf* chain = nullptr;
    std::vector<kodb::dynblocks::HistoryEntry> entries;
    // A reference without a stored history gives an empty vector, so callers cannot tell a missing
    // entry from an empty one here.
    if (context.imp()->readCacheEntry(kodb::dynblocks::kHistorySuffix, chain) == Tarn::eOk)
        entries = kodb::dynblocks::historyEntries(chain);
    // The chain is the caller's, so it goes back once the entries have been taken from it; the
    // entries returned do not depend on it.
    koutRelRb(chain);
    return entries;
}

// Replays a hand-built history of three entries, the middle one for a node that the graph lacks.
// The replay must succeed, skip that entry and keep the other two in their order.
TEST(RepresentationSharing, AReplayedHistoryDropsTheEntriesThatNoLongerApply)
{
    DoorDrawing drawing;
    const KoDbObjectId referenceId = drawing.addReference();
    KoDbBlockReference* reference = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(reference, referenceId, KoDb::kForWrite), Tarn::eOk);
    KoDbBlockRefContext context(reference, kKey);
    ASSERT_TRUE(context.isEnhancedBlock());
    // Chains and history entries carry node ids as signed 32-bit values, while the graph hands
    // them out unsigned.
    const auto node = static_cast<std::int32_t>(drawing.parameterNode);
    const double one[3] = {1.0, 0.0, 0.0};
    const double two[3] = {2.0, 0.0, 0.0};
    // The chain opens with its version, here 1, followed by groups of node id, property name and
    // offset. The graph has a single node, so the group with 999 applies to nothing.
    resbuf* chain = koutBuildList(1070, 1, 1071, node, 300, u"2PTEND", 11, one, 1071, 999, 300, u"2PTEND", 11, one,
                                  1071, node, 300, u"2PTEND", 11, two, RTNONE);
    ASSERT_NE(chain, nullptr);
    // The chain passed in is changed by the call, which is why the next check reads the version
    // from this same pointer. It remains the test's to release.
    ASSERT_EQ(context.imp()->replayHistory(chain), Tarn::eOk);
    // The chain is rewritten at the current version, without the entry of the node that does not exist.
    EXPECT_EQ(chain->resval.rint, 2);
    koutRelRb(chain);
    const std::vector<kodb::dynblocks::HistoryEntry> kept = historyOf(reference);
    // Asserted, not just expected, because the lines below index both entries.
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].nodeId, node);
    EXPECT_EQ(kept[1].nodeId, node);
    // The offset 2 belonged to the third group, so finding it in second place shows that the order
    // survived the removal. It also shows that entries for one node and property are not merged by
    // a replay.
    EXPECT_DOUBLE_EQ(kept[1].value.x(), 2.0);

    // A node id with neither a version before it nor a name and value after it is no history. The
    // replay refuses it, and the chain is released here as after a success.
    resbuf* broken = koutBuildList(1071, node, RTNONE);
    EXPECT_EQ(context.imp()->replayHistory(broken), Tarn::eInvalidInput);
    koutRelRb(broken);
    EXPECT_EQ(reference->close(), Tarn::eOk);
}

// The keys of a reference's data cache: the graph key with a suffix, and an element's node id in decimal as a
// signed 32-bit value, read back from that spelling only.
TEST(RepresentationSharing, CacheKeysJoinTheGraphKeyAndWriteNodeIdsInDecimal)
{
    using kodb::dynblocks::EntryKey;
    // The key made here is a temporary that dies at the end of the statement, so its text is
    // copied into a string before it is returned.
    const auto joined = [](const KoString& head, const char16_t* suffix) {
        return std::u16string(EntryKey::joined(head, suffix).text());
    };
    EXPECT_EQ(joined(KoString(kKey), kodb::dynblocks::kDataSuffix), u"TARN_ENHANCEDBLOCKDATA");
    // An empty suffix and a null one both leave the head as it is.
    EXPECT_EQ(joined(KoString(kKey), u""), kKey);
    EXPECT_EQ(joined(KoString(kKey), nullptr), kKey);
    EXPECT_EQ(joined(KoString(), u"HDATA"), u"HDATA");
    // A head given in narrow characters is widened, and the suffix shows that characters beyond
    // ASCII pass unchanged.
    EXPECT_EQ(joined(KoString("narrow"), u"\u00e9"), u"narrow\u00e9");
    // Past the short form the key is joined all the same.
    const std::u16string longHead(70, u'k');
    // 70 characters of head and 7 of suffix make a key of 77; nothing may be cut off.
    EXPECT_EQ(joined(KoString(longHead.c_str()), u"HISTORY"), longHead + u"HISTORY");
    const std::u16string edge(63, u'e');
    // 63 and 1 make 64, a length close to the limit of the short form, where an error by one would
    // show.
    EXPECT_EQ(joined(KoString(edge.c_str()), u"D"), edge + u"D");
    // Ids up to 2147483647 are written as they are. Above that the same 32 bits are read as
    // signed, which takes 4294967296 off: 4294967295 becomes -1 and 4294967286 becomes -10.
    const std::pair<std::uint32_t, const char16_t*> ids[] = {{0, u"0"},
                                                             {7, u"7"},
                                                             {10, u"10"},
                                                             {4096, u"4096"},
                                                             {2147483647u, u"2147483647"},
                                                             {2147483648u, u"-2147483648"},
                                                             {4294967295u, u"-1"},
                                                             {4294967286u, u"-10"}};
    for (const auto& [id, text] : ids) {
        EXPECT_EQ(std::u16string(EntryKey::ofNode(id).text()), text) << id;
        // The starting value is none of the ids in the table, so a read that returned true without
        // storing anything would be caught.
        std::uint32_t read = 12345;
        EXPECT_TRUE(kodb::dynblocks::nodeIdOfKey(text, read)) << id;
        EXPECT_EQ(read, id);
    }
    // Names that a node's key is not: another spelling of a number, a number out of range, anything else.
    const char16_t* const others[] = {
        u"",   u"-",      u"-0",         u"07",          u"+7",         u" 7",          u"7 ",
        u"7a", u"\u0667", u"2147483648", u"-2147483649", u"4294967295", u"12345678901", u"DATA"};
    // Some of these do denote a number, but not as ofNode would write it: -0, 07 and +7.
    // 2147483648 and -2147483649 lie one beyond either end of the signed range, and 4294967295 is
    // refused because that id is spelled -1. Accepting a second spelling would let two entries
    // claim one node.
    for (std::size_t i = 0; i < std::size(others); ++i) {
        std::uint32_t read = 12345;
        EXPECT_FALSE(kodb::dynblocks::nodeIdOfKey(others[i], read)) << i;
        // A refused key leaves the output untouched, so a caller's earlier value stays valid.
        EXPECT_EQ(read, 12345u) << i;
    }
}

// Compares histories that are absent, equal, one-sided and made of ids. The histories are stored
// directly, without a stretch, so that nothing but the history differs between the references.
TEST(RepresentationSharing, HistoriesCompareByTheirValuesAndAnIdNeverMatches)
{
    DoorDrawing drawing;
    const KoDbObjectId firstId = drawing.addReference();
    const KoDbObjectId secondId = drawing.addReference();
    KoDbBlockReference* first = nullptr;
    KoDbBlockReference* second = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(first, firstId, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(second, secondId, KoDb::kForWrite), Tarn::eOk);
    // Neither reference has a history, which counts as equal.
    EXPECT_TRUE(kodb::dynblocks::sameHistories(first, second));
    // A null reference is treated as one without a history, so it equals the first as long as
    // nothing is stored there.
    EXPECT_TRUE(kodb::dynblocks::sameHistories(first, nullptr));
    const auto store = [](KoDbBlockReference* reference, const KoDbEvalVariant& value) {
        // Each store opens its own context and lets it go, so the comparison that follows reads
        // what the reference keeps.
        KoDbBlockRefContext context(reference, kKey);
        ASSERT_TRUE(context.isEnhancedBlock());
        ASSERT_EQ(context.imp()->storeHistory({{1, KoString(u"Name"), value}}), Tarn::eOk);
    };
    store(first, KoDbEvalVariant(u"Oak"));
    // A history on one side only differs.
    EXPECT_FALSE(kodb::dynblocks::sameHistories(first, second));
    // Text differing in case alone still matches: Oak and OAK count as one value.
    store(second, KoDbEvalVariant(u"OAK"));
    EXPECT_TRUE(kodb::dynblocks::sameHistories(first, second));
    // Both sides get the very same id, and the histories still differ. The consequence is that
    // references with an id in their history are not joined on one block on the strength of it.
    store(first, KoDbEvalVariant(firstId));
    store(second, KoDbEvalVariant(firstId));
    EXPECT_FALSE(kodb::dynblocks::sameHistories(first, second));
    EXPECT_EQ(first->close(), Tarn::eOk);
    EXPECT_EQ(second->close(), Tarn::eOk);
}

// Tells three comparisons apart. sameInstanceData compares the stored records exactly,
// sameHistories the histories, and areEquivalent accepts values within tolerance but also demands
// equal histories.
TEST(RepresentationSharing, EqualInstanceDataMakesReferencesEquivalentOnlyWithEqualHistories)
{
    DoorDrawing drawing;
    const KoDbObjectId firstId = drawing.addReference();
    const KoDbObjectId secondId = drawing.addReference();
    const KoDbObjectId thirdId = drawing.addReference();
    drawing.stretch(firstId, 5);
    drawing.stretch(secondId, 5);
    // Data that differs within the tolerance of the values: the values are compared, and agree.
    drawing.stretch(thirdId, 5 + 1e-12);
    KoDbBlockReference* first = nullptr;
    KoDbBlockReference* second = nullptr;
    KoDbBlockReference* third = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(first, firstId, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(second, secondId, KoDb::kForWrite), Tarn::eOk);
    // Read access is enough for the third reference, whose history and data are left alone in this
    // test.
    ASSERT_EQ(kodbOpenKoDbObject(third, thirdId, KoDb::kForRead), Tarn::eOk);
    {
        KoDbBlockRefContext one(first, kKey);
        KoDbBlockRefContext other(second, kKey);
        // Both were stretched by exactly 5, so their records agree without a look at tolerances.
        EXPECT_TRUE(kodb::dynblocks::sameInstanceData(one, other));
    }
    // The contexts of the block above are gone by now, so this call starts from the references
    // alone.
    EXPECT_TRUE(kodb::dynblocks::areEquivalent(first, second));
    {
        KoDbBlockRefContext one(first, kKey);
        KoDbBlockRefContext other(third, kKey);
        // 5 + 1e-12 is a different double from 5, so the exact comparison says no. areEquivalent
        // then has to go on to the values, where the difference vanishes in the tolerance.
        EXPECT_FALSE(kodb::dynblocks::sameInstanceData(one, other));
    }
    EXPECT_TRUE(kodb::dynblocks::areEquivalent(first, third));
    // The same judgement was at work when the third reference was stretched: it was put on the
    // block of the first and got none of its own.
    EXPECT_EQ(third->blockTableRecord(), first->blockTableRecord());
    {
        KoDbBlockRefContext context(second, kKey);
        // A history is added to the second reference while its instance data stays as it was,
        // which isolates the effect of the history.
        ASSERT_EQ(context.imp()->storeHistory({{1, KoString(u"Name"), KoDbEvalVariant(u"Oak")}}), Tarn::eOk);
        KoDbBlockRefContext one(first, kKey);
        // The history is no part of the instance data, so this comparison still holds.
        EXPECT_TRUE(kodb::dynblocks::sameInstanceData(one, context));
    }
    // The data alone does not make them equivalent.
    EXPECT_FALSE(kodb::dynblocks::areEquivalent(first, second));
    EXPECT_EQ(first->close(), Tarn::eOk);
    EXPECT_EQ(second->close(), Tarn::eOk);
    EXPECT_EQ(third->close(), Tarn::eOk);
}

} // namespace

namespace {

// A comparison reads each reference's data cache as it found it once, and only while it runs: afterwards the
// context reads the reference's cache as it then stands, here none at all.
TEST(RepresentationSharing, AComparisonHoldsADataCacheOnlyWhileItRuns)
{
    DoorDrawing drawing;
    const KoDbObjectId referenceId = drawing.addReference();
    drawing.stretch(referenceId, 5);
    KoDbBlockReference* reference = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(reference, referenceId, KoDb::kForWrite), Tarn::eOk);
    KoDbBlockRefContext context(reference, kKey);
    // The joined key is a temporary, so its text is kept in a string that lives as long as the
    // lookups below need it.
    const KoString dataKey(
        kodb::dynblocks::EntryKey::joined(context.imp()->graphKey, kodb::dynblocks::kDataSuffix).text());
    KoDbObjectId kept;
    // Finds the entry in the cache of the reference without going through the context. The id
    // serves as the reference value for the lookups made while the cache is held.
    ASSERT_EQ(kodb::dynblocks::findInKeptDataCache(reference, dataKey.kwszPtr(), kept), Tarn::eOk);
    // The second round shows that releasing a hold leaves the context fit to be held again.
    for (int round = 0; round < 2; ++round) {
        const kodb::dynblocks::HeldDataCache held(*context.imp());
        // A second hold on the same context may be taken while the first is active. Being declared
        // later it is released first, so the outer one is still in place when the inner one ends.
        const kodb::dynblocks::HeldDataCache nested(*context.imp());
        KoDbObjectId found;
        EXPECT_EQ(context.imp()->findInCache(dataKey.kwszPtr(), found), Tarn::eOk);
        EXPECT_EQ(found, kept);
        resbuf* chain = nullptr;
        // No history was stored for this reference, and a lookup through the held cache must say
        // so just as a direct one would.
        EXPECT_EQ(context.imp()->readCacheEntry(kodb::dynblocks::kHistorySuffix, chain), Tarn::eKeyNotFound);
        koutRelRb(chain);
    }
    // Removes the representation and what was cached for it, with no hold active. A context that
    // went on using what it had held would still find the old entry.
    ASSERT_EQ(representation()->destroyRepresentation(reference), Tarn::eOk);
    KoDbObjectId found;
    // The expected status is taken from the direct lookup and not written out: what counts is that
    // the context answers as the reference itself does.
    EXPECT_EQ(context.imp()->findInCache(dataKey.kwszPtr(), found),
              kodb::dynblocks::findInKeptDataCache(reference, dataKey.kwszPtr(), kept));
    EXPECT_TRUE(found.isNull());
    EXPECT_EQ(reference->close(), Tarn::eOk);
}

// A reference's instance data is read from the entries that its nodes' keys name, in their own spelling only; an
// entry of no node is passed over, and a record that the element refuses stops the read with its failure.
TEST(RepresentationSharing, InstanceDataIsReadFromTheEntriesOfTheGraphsNodesOnly)
{
    DoorDrawing drawing;
    const KoDbObjectId referenceId = drawing.addReference();
    drawing.stretch(referenceId, 5);
    KoDbBlockReference* reference = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(reference, referenceId, KoDb::kForWrite), Tarn::eOk);
    const kodb::dynblocks::EntryKey dataKey =
        kodb::dynblocks::EntryKey::joined(KoString(kKey), kodb::dynblocks::kDataSuffix);
    KoDbObjectId dataId;
    ASSERT_EQ(kodb::dynblocks::findInKeptDataCache(reference, dataKey.text(), dataId), Tarn::eOk);
    // The name under which the record of the parameter is filed: its node id in decimal.
    const std::u16string own = kodb::dynblocks::EntryKey::ofNode(drawing.parameterNode).text();
    resbuf* kept = nullptr;
    {
        KoDbDictionary* data = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(data, dataId, KoDb::kForRead), Tarn::eOk);
        KoDbObjectId keptId;
        KoDbXrecord* record = nullptr;
        EXPECT_EQ(data->getAt(own.c_str(), keptId), Tarn::eOk);
        EXPECT_EQ(data->close(), Tarn::eOk);
        ASSERT_EQ(kodbOpenKoDbObject(record, keptId, KoDb::kForRead), Tarn::eOk);
        // The chain is used long after the record is closed, as the template for the records filed
        // below, and is released at the end of the test.
        EXPECT_EQ(record->rbChain(&kept), Tarn::eOk);
        EXPECT_EQ(record->close(), Tarn::eOk);
    }
    // Files a record made from the chain under each of the names, and nothing else.
    const auto fileUnder = [&](std::vector<std::u16string> names, const resbuf* chain) {
        // Empties the dictionary first, so each call leaves exactly the names it was given.
        KoDbDictionary* data = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(data, dataId, KoDb::kForWrite), Tarn::eOk);
        while (data->numEntries() > 0) {
            // A new iterator is made for each removal, because removing an entry changes the
            // dictionary that the old one was walking.
            std::unique_ptr<KoDbDictionaryIterator> walk(data->newIterator());
            EXPECT_EQ(data->remove(walk->name()), Tarn::eOk);
        }
        for (const std::u16string& name : names) {
            auto* record = new KoDbXrecord;
            // The record is filled before it is filed, so the drawing is passed in explicitly.
            // Once setAt has taken it into the dictionary it is closed, not deleted.
            EXPECT_EQ(record->setFromRbChain(*chain, &drawing.database), Tarn::eOk);
            KoDbObjectId id;
            EXPECT_EQ(data->setAt(name.c_str(), record, id), Tarn::eOk);
            EXPECT_EQ(record->close(), Tarn::eOk);
        }
        EXPECT_EQ(data->close(), Tarn::eOk);
    };
    const auto read = [&](std::vector<std::uint32_t>& loaded) {
        // Each read opens a fresh context, so elements loaded by an earlier read cannot hide that
        // an entry is missing now.
        KoDbBlockRefContext context(reference, kKey);
        EXPECT_TRUE(context.isEnhancedBlock());
        loaded.clear();
        return context.imp()->readInstanceData(kodb::dynblocks::kDataSuffix, loaded);
    };
    std::vector<std::uint32_t> loaded;
    ASSERT_EQ(read(loaded), Tarn::eOk);
    // The graph has one node, so the untouched data yields exactly that one id; this is the
    // baseline for the cases below.
    EXPECT_EQ(loaded, std::vector<std::uint32_t>{drawing.parameterNode});

    // If the node id were 7, the names would be 07, 7a, +7 and 999. The first three are not the
    // spelling of the key and the last names no node of the graph, so the read succeeds and loads
    // nothing.
    fileUnder({u"0" + own, own + u"a", u"+" + own, u"999"}, kept);
    EXPECT_EQ(read(loaded), Tarn::eOk);
    EXPECT_TRUE(loaded.empty());

    // An entry that names no node must not end the read, since the valid one beside it still has
    // to be loaded.
    fileUnder({u"999", own}, kept);
    EXPECT_EQ(read(loaded), Tarn::eOk);
    EXPECT_EQ(loaded, std::vector<std::uint32_t>{drawing.parameterNode});

    // Signatures of no class.
    resbuf* foreign = koutBuildList(1071, 1, 1071, 2, 70, 25, 70, 104, RTNONE);
    // The name is right this time and the content wrong, so the failure can come from nothing but
    // the record.
    fileUnder({own}, foreign);
    EXPECT_EQ(read(loaded), Tarn::eInvalidInput);
    // The node whose record was refused is not reported as loaded.
    EXPECT_TRUE(loaded.empty());
    koutRelRb(foreign);
    koutRelRb(kept);
    EXPECT_EQ(reference->close(), Tarn::eOk);
}

// Stores a history by hand on a reference whose parameter has no use for one, then forces a
// representation and checks that the entry is gone from the reference.
TEST(RepresentationSharing, AHistoryThatNoElementNeedsIsNotKept)
{
    DoorDrawing drawing;
    const KoDbObjectId referenceId = drawing.addReference();
    KoDbBlockReference* reference = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(reference, referenceId, KoDb::kForWrite), Tarn::eOk);
    {
        KoDbBlockRefContext context(reference, kKey);
        ASSERT_TRUE(context.isEnhancedBlock());
        ASSERT_EQ(context.imp()->storeHistory({{1, KoString(u"Name"), KoDbEvalVariant(2.0)}}), Tarn::eOk);
        // Confirms that the entry was really stored; without this the final check would pass even
        // if nothing had ever been there.
        ASSERT_EQ(historyOf(reference).size(), 1u);
        // The linear parameter keeps no history: forcing the representation drops the stale one.
        EXPECT_EQ(context.forceRepresentation(), Tarn::eOk);
        // The reference was never stretched, so it is the forced call that gave it a
        // representation.
        EXPECT_TRUE(representation()->hasRepresentation(reference));
    }
    resbuf* chain = nullptr;
    // Another context is used for the last look, so the answer comes from what the reference keeps
    // and not from the context that did the work.
    KoDbBlockRefContext fresh(reference, kKey);
    EXPECT_EQ(fresh.imp()->readCacheEntry(kodb::dynblocks::kHistorySuffix, chain), Tarn::eKeyNotFound);
    koutRelRb(chain);
    EXPECT_EQ(reference->close(), Tarn::eOk);
}

} // namespace

namespace {

// Covers dragging a reference that is not yet in a drawing. Edits are collected by the manager,
// merged, and later applied to a reference that is in the drawing, whose distance must then show
// their sum.
TEST(RepresentationSharing, EditsOfAReferenceInNoDrawingAreKeptAndReplayedOnOneInTheDrawing)
{
    DoorDrawing drawing;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    ASSERT_NE(host, nullptr);
    // The dragged reference belongs to no database, so the drawing is made the working one for the
    // length of the test. It is reset at the end, before the drawing is destroyed.
    host->setWorkingDatabase(&drawing.database);
    KoDbNonDbBlockRefContextCacheManager manager;
    // Starts from an empty history, whatever was collected before; the null pointer asks for this
    // without naming a reference.
    ASSERT_EQ(manager.deleteNonDbHistory(nullptr), Tarn::eOk);
    resbuf* history = nullptr;
    // Having no history is no error: the call succeeds and leaves the chain null.
    EXPECT_EQ(manager.getNonDbHistory(nullptr, history), Tarn::eOk);
    EXPECT_EQ(history, nullptr);

    // Lives on the stack and is never appended to a block, so it has no object id and nothing to
    // store its edits in.
    KoDbBlockReference dragged(KoGePoint3d(), drawing.block);
    KoDbBlockRefContext* context = nullptr;
    // The context stays with the manager, so the test does not delete it but has the manager drop
    // it at the end.
    ASSERT_EQ(manager.getCachedNonDbContext(&dragged, context), Tarn::eOk);
    ASSERT_TRUE(context->isEnhancedBlock());
    // Two drags of the end point add up to one entry.
    const KoDbEvalVariant step(KoGePoint3d(1, 0, 0));
    ASSERT_EQ(manager.saveNonDbHistory(&dragged, drawing.parameterNode, u"2PTEND", step), Tarn::eOk);
    ASSERT_EQ(manager.saveNonDbHistory(&dragged, drawing.parameterNode, u"2PTEND", step), Tarn::eOk);
    // A value without a type cannot be added to an earlier one. The refusal leaves the history as
    // it was, as the single entry found below shows.
    EXPECT_EQ(manager.saveNonDbHistory(&dragged, drawing.parameterNode, u"2PTEND", KoDbEvalVariant()),
              Tarn::eInvalidInput);
    // With a null reference the manager hands out the history it has collected. The chain is a
    // copy for the caller: it is released here and the replay further down still works.
    ASSERT_EQ(manager.getNonDbHistory(nullptr, history), Tarn::eOk);
    const std::vector<kodb::dynblocks::HistoryEntry> kept = kodb::dynblocks::historyEntries(history);
    koutRelRb(history);
    ASSERT_EQ(kept.size(), 1u);
    // The same node and property were saved twice with an offset of 1, so one entry of 1 + 1 = 2
    // is left.
    EXPECT_DOUBLE_EQ(kept[0].value.x(), 2.0);

    // Placed in the drawing, the reference takes the edits.
    const KoDbObjectId placed = drawing.addReference();
    KoDbBlockReference* reference = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(reference, placed, KoDb::kForWrite), Tarn::eOk);
    // The target of a replay has to be in a drawing. This attempt fails and does not use up the
    // history, which the next line still needs.
    EXPECT_EQ(manager.replayNonDbHistory(&dragged), Tarn::eInvalidInput);
    ASSERT_EQ(manager.replayNonDbHistory(reference), Tarn::eOk);
    KoDbBlockRefContext after(reference, kKey);
    KoArray<KoDbBlockParamNodeRef> parameters;
    ASSERT_EQ(after.getParameterList(parameters), Tarn::eOk);
    ASSERT_EQ(parameters.length(), 1);
    KoArray<KoDbBlkParamPropertyDescriptor> descriptors;
    ASSERT_EQ(after.getPropertyList(parameters[0], descriptors), Tarn::eOk);
    ASSERT_GE(descriptors.length(), 1);
    KoDbEvalVariant distance;
    ASSERT_EQ(after.getPropertyInBlockSpace(parameters[0], descriptors[0], distance), Tarn::eOk);
    // The definition's distance is 10 and the merged edit adds 2. An edit applied once would give
    // 11, one applied twice over 14.
    EXPECT_DOUBLE_EQ(distance.real(), 12.0);
    EXPECT_EQ(reference->close(), Tarn::eOk);
    ASSERT_EQ(manager.deleteNonDbHistory(nullptr), Tarn::eOk);
    // The cached context refers to the dragged reference on the stack, so it is dropped before
    // that reference goes out of scope.
    ASSERT_EQ(manager.deleteCachedNonDbContext(nullptr), Tarn::eOk);
    host->setWorkingDatabase(nullptr);
}

} // namespace

namespace {

// Maps an entity of the definition to its copy in the representation and back, and watches the
// shared cache maps fill, empty after a change of the block, and stay empty when the mapping
// cannot be built.
TEST(RepresentationContext, CopiesAndOriginalsAreFoundBothWaysThroughTheCacheThatTheBlockKeepsFresh)
{
    DoorDrawing drawing;
    const KoDbObjectId referenceId = drawing.addReference();
    drawing.stretch(referenceId, 3);
    KoDbObjectId line;
    {
        KoDbBlockTableRecord* block = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(block, drawing.block, KoDb::kForRead), Tarn::eOk);
        KoDbBlockTableRecordIterator* walk = nullptr;
        ASSERT_EQ(block->newIterator(walk), Tarn::eOk);
        // At this point the definition holds one line, so the first entity of the walk is the one
        // to look for.
        ASSERT_EQ(walk->getEntityId(line), Tarn::eOk);
        delete walk;
        ASSERT_EQ(block->close(), Tarn::eOk);
    }
    KoDbBlockReference* reference = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(reference, referenceId, KoDb::kForWrite), Tarn::eOk);
    KoDbObjectId copy;
    {
        KoDbBlockRepresentationContext context(reference);
        // Making the context does no mapping work; the cache is built by the first call that has
        // something to look up.
        EXPECT_FALSE(context.cacheBuilt());
        KoDbObjectIdArray path;
        // An empty path is accepted and stays empty.
        EXPECT_EQ(context.originalPathToRepresentationPath(path), Tarn::eOk);
        path.append(line);
        // The path is converted in place: the id of the definition's line is replaced by that of
        // its copy.
        ASSERT_EQ(context.originalPathToRepresentationPath(path), Tarn::eOk);
        ASSERT_EQ(path.length(), 1);
        copy = path[0];
        EXPECT_NE(copy, line);
        EXPECT_TRUE(context.cacheBuilt());
        // Going back uses a separate reverse map, and the round trip has to end on the very line
        // it began with.
        ASSERT_EQ(context.representationPathToOriginalPath(path), Tarn::eOk);
        EXPECT_EQ(path[0], line);
        EXPECT_TRUE(context.reverseMapBuilt());
        KoDbObjectId original;
        EXPECT_EQ(context.getOriginalEntity(KoDbObjectId::kNull, original), Tarn::eInvalidInput);
        // The reference's own id is valid but is not an entity of the representation, which is
        // told apart from the null id above by its status.
        EXPECT_EQ(context.getOriginalEntity(referenceId, original), Tarn::eKeyNotFound);
        path.setLogicalLength(0);
        path.append(KoDbObjectId::kNull);
        // In a path a null id counts as a key that cannot be mapped, so the status differs from
        // the one getOriginalEntity gives for null.
        EXPECT_EQ(context.originalPathToRepresentationPath(path), Tarn::eInvalidKey);
        EXPECT_FALSE(context.containsProxies());
        EXPECT_FALSE(context.containsZombies());
    }
    // The context is gone, yet what it found is still in the shared maps, ready for the next
    // context on the same block.
    EXPECT_FALSE(isRepresentationCacheMap1Empty());
    EXPECT_TRUE(isRepresentationCacheMap2Empty());
    EXPECT_FALSE(isRepresentationCacheMap3Empty());
    // A change of the block the cache lists drops it.
    kodb::test::appendToBlock(reference->blockTableRecord(), new KoDbLine(KoGePoint3d(0, 9, 0), KoGePoint3d(1, 9, 0)));
    // The line was added to the representation, not the definition. Without this drop the maps
    // would describe a block that has since gained an entity.
    EXPECT_TRUE(isRepresentationCacheMap1Empty());
    EXPECT_TRUE(isRepresentationCacheMap3Empty());

    // An entity of the definition without a tag leaves no cache.
    kodb::test::appendToBlock(drawing.block, new KoDbLine(KoGePoint3d(0, 7, 0), KoGePoint3d(1, 7, 0)));
    {
        KoDbBlockRepresentationContext context(reference);
        KoArray<KoDbEntity*> found;
        // The line asked for has a copy, but the newly added one has no tag to match by. Building
        // the cache fails as a whole, so even the known line is not found, and nothing half-built
        // is left in the maps.
        EXPECT_EQ(context.getEntitiesForObject(line, KoDb::kForRead, false, found), Tarn::eInvalidKey);
        EXPECT_EQ(found.length(), 0);
        EXPECT_TRUE(isRepresentationCacheMap1Empty());
    }
    EXPECT_EQ(reference->close(), Tarn::eOk);
    // The maps outlive the context and the test, so they are emptied for whatever runs next.
    clearRepresentationCacheMaps();
    EXPECT_TRUE(isRepresentationCacheMap1Empty());
}

} // namespace

namespace {

// Converts a path of a reference and an entity in both directions: false as the second argument
// leads from the definition to the representation, true leads back. The return value tells whether
// anything was converted.
TEST(RepresentationContext, APointReferencePathIsKeptAgainstTheDefinitionAndMeasuredOnTheRepresentation)
{
    DoorDrawing drawing;
    const KoDbObjectId referenceId = drawing.addReference();
    drawing.stretch(referenceId, 3);
    KoDbBlockTableRecord* block = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(block, drawing.block, KoDb::kForRead), Tarn::eOk);
    KoDbBlockTableRecordIterator* walk = nullptr;
    ASSERT_EQ(block->newIterator(walk), Tarn::eOk);
    KoDbObjectId line;
    ASSERT_EQ(walk->getEntityId(line), Tarn::eOk);
    delete walk;
    ASSERT_EQ(block->close(), Tarn::eOk);

    KoArray<KoDbObjectId> path;
    path.append(referenceId);
    // A path that ends at the reference names no entity inside the block, so there is nothing to
    // convert.
    EXPECT_FALSE(kodbiConvertDynamicBlockPath(path, false));
    path.append(line);
    ASSERT_TRUE(kodbiConvertDynamicBlockPath(path, false));
    // The head of the path is the reference itself and must come through unchanged; only the
    // entity below it is exchanged.
    EXPECT_EQ(path[0], referenceId);
    EXPECT_NE(path[1], line);
    ASSERT_TRUE(kodbiConvertDynamicBlockPath(path, true));
    EXPECT_EQ(path[1], line);
    // A plain reference's path stays as it is.
    const KoDbObjectId plain = kodb::test::appendToBlock(
        drawing.database.currentSpaceId(),
        new KoDbBlockReference(KoGePoint3d(), kodb::test::addBlock(drawing.database, u"Plain")));
    path[0] = plain;
    EXPECT_FALSE(kodbiConvertDynamicBlockPath(path, false));
}

} // namespace

namespace {

// The selection names the attribute definition in the block, while what has to move is the
// attribute of the reference, at both scales it carries. A plain translation moves both by the
// same amount.
TEST(ActionSelection, AnAttributeOfAnAnnotativeReferenceMovesAtEveryScale)
{
    DoorDrawing drawing;
    {
        KoDbBlockTableRecord* block = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(block, drawing.block, KoDb::kForWrite), Tarn::eOk);
        // Done before the reference is made, so that the reference is annotative from the start.
        ASSERT_EQ(KoDbAnnotativeObjectPE::of(block)->setAnnotative(block, true), Tarn::eOk);
        ASSERT_EQ(block->close(), Tarn::eOk);
    }
    const KoDbObjectId style = drawing.database.textstyle();
    auto* definition = new KoDbAttributeDefinition(KoGePoint3d(2, 1, 0), u"x", u"NAME", u"Name", style);
    ASSERT_EQ(definition->setLockPositionInBlock(true), Tarn::eOk);
    const KoDbObjectId definitionId = kodb::test::appendToBlock(drawing.block, definition);
    const KoDbObjectId referenceId = drawing.addReference();
    KoDbObjectContextCollection* scales =
        drawing.database.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES");
    std::unique_ptr<KoDbObjectContext> whole(scales->getContext(u"1:1"));
    std::unique_ptr<KoDbObjectContext> half(scales->getContext(u"1:2"));
    ASSERT_TRUE(whole && half);
    KoDbBlockReference* reference = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(reference, referenceId, KoDb::kForWrite), Tarn::eOk);
    // Carries the same tag as the definition, which is what ties the two together.
    auto* attribute = new KoDbAttribute(KoGePoint3d(2, 1, 0), u"x", u"NAME", style);
    ASSERT_EQ(attribute->setLockPositionInBlock(true), Tarn::eOk);
    KoDbObjectId attributeId;
    ASSERT_EQ(reference->appendAttribute(attributeId, attribute), Tarn::eOk);
    ASSERT_EQ(attribute->close(), Tarn::eOk);
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(reference);
    // Both scales are added after the attribute is in place, and the checks below expect the
    // attribute to have data for each of them.
    ASSERT_EQ(pe->addContext(reference, *whole), Tarn::eOk);
    ASSERT_EQ(pe->addContext(reference, *half), Tarn::eOk);
    ASSERT_TRUE(KoDbAnnotativeObjectPE::of(reference)->annotative(reference));
    const auto positions = [&] {
        KoDbAttribute* read = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(read, attributeId, KoDb::kForRead), Tarn::eOk);
        const KoDbObjectContextPE* own = KoDbObjectContextPE::getObjectContextPE(read);
        const auto* atWhole = KoDbTextObjectContextData::cast(own->getContextData(read, *whole));
        const auto* atHalf = KoDbTextObjectContextData::cast(own->getContextData(read, *half));
        // Missing data reads as -1. If a scale had none before and after, the difference would be
        // 0 and the check for 5 would fail, not pass by accident.
        std::vector<double> xs{atWhole ? atWhole->positionInEcs().x : -1.0, atHalf ? atHalf->positionInEcs().x : -1.0};
        EXPECT_EQ(read->close(), Tarn::eOk);
        return xs;
    };
    const std::vector<double> before = positions();

    KoDbBlockMoveAction action;
    KoDbBlockRepresentationContext representation(reference);
    KoDbEvalContext context;
    // The action finds its surroundings through this context: the representation under the key of
    // the graph, and the open reference under a key of its own.
    context.insertAt(KoDbEvalContextPair(kKey, &representation));
    context.insertAt(KoDbEvalContextPair(u"TARN_ENHANCEDBLOCK_REFERENCE", reference));
    KoDbObjectIdArray ids;
    ids.append(definitionId);
    // The id passed in belongs to the definition; the action has to resolve it to the attribute of
    // this reference.
    ASSERT_EQ(action.transformSelectionSet(KoGeMatrix3d::translation(KoGeVector3d(5, 0, 0)), ids, &context), Tarn::eOk);
    const std::vector<double> after = positions();
    EXPECT_NEAR(after[0] - before[0], 5.0, 1e-9);
    EXPECT_NEAR(after[1] - before[1], 5.0, 1e-9);
    EXPECT_EQ(reference->close(), Tarn::eOk);
}

} // namespace

namespace {

// A stretched attribute of an annotative reference moves at each of its scales by the world displacement, times
// the reference's current scale over the scale of that representation.
TEST(ActionSelection, AStretchedAttributeOfAnAnnotativeReferenceMovesByItsScale)
{
    DoorDrawing drawing;
    {
        KoDbBlockTableRecord* block = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(block, drawing.block, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(KoDbAnnotativeObjectPE::of(block)->setAnnotative(block, true), Tarn::eOk);
        ASSERT_EQ(block->close(), Tarn::eOk);
    }
    const KoDbObjectId style = drawing.database.textstyle();
    auto* definition = new KoDbAttributeDefinition(KoGePoint3d(2, 1, 0), u"x", u"NAME", u"Name", style);
    ASSERT_EQ(definition->setLockPositionInBlock(true), Tarn::eOk);
    const KoDbObjectId definitionId = kodb::test::appendToBlock(drawing.block, definition);
    const KoDbObjectId referenceId = drawing.addReference();
    KoDbObjectContextCollection* scales =
        drawing.database.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES");
    std::unique_ptr<KoDbObjectContext> whole(scales->getContext(u"1:1"));
    std::unique_ptr<KoDbObjectContext> half(scales->getContext(u"1:2"));
    ASSERT_TRUE(whole && half);
    KoDbBlockReference* reference = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(reference, referenceId, KoDb::kForWrite), Tarn::eOk);
    auto* attribute = new KoDbAttribute(KoGePoint3d(2, 1, 0), u"x", u"NAME", style);
    ASSERT_EQ(attribute->setLockPositionInBlock(true), Tarn::eOk);
    KoDbObjectId attributeId;
    ASSERT_EQ(reference->appendAttribute(attributeId, attribute), Tarn::eOk);
    ASSERT_EQ(attribute->close(), Tarn::eOk);
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(reference);
    ASSERT_EQ(pe->addContext(reference, *whole), Tarn::eOk);
    ASSERT_EQ(pe->addContext(reference, *half), Tarn::eOk);
    // The current scale decides the size at which the reference is drawn, and with it how a
    // displacement in the block turns into one in the world. At 1:1 this test could not tell the
    // two apart.
    ASSERT_EQ(drawing.database.setCannoscale(KoDbAnnotationScale::cast(half.get())), Tarn::eOk);
    const auto positions = [&] {
        KoDbAttribute* read = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(read, attributeId, KoDb::kForRead), Tarn::eOk);
        const KoDbObjectContextPE* own = KoDbObjectContextPE::getObjectContextPE(read);
        const auto* atWhole = KoDbTextObjectContextData::cast(own->getContextData(read, *whole));
        const auto* atHalf = KoDbTextObjectContextData::cast(own->getContextData(read, *half));
        std::vector<double> xs{atWhole ? atWhole->positionInEcs().x : -1.0, atHalf ? atHalf->positionInEcs().x : -1.0};
        EXPECT_EQ(read->close(), Tarn::eOk);
        return xs;
    };
    const std::vector<double> before = positions();

    KoDbBlockStretchAction action;
    kodb::dynblocks::StretchData data;
    // The list holds the indices of the points that move with the stretch; an attribute has its
    // position as point 0.
    data.addEntity(definitionId, {0});
    KoDbBlockRepresentationContext representation(reference);
    KoDbEvalContext context;
    context.insertAt(KoDbEvalContextPair(kKey, &representation));
    context.insertAt(KoDbEvalContextPair(u"TARN_ENHANCEDBLOCK_REFERENCE", reference));
    ASSERT_EQ(kodb::dynblocks::moveStretchPoints(&action, data, KoGeVector3d(4, 0, 0), &context, false), Tarn::eOk);
    // At the current 1:2 the reference is drawn twice as large, so the world displacement is 8: the 1:2
    // representation moves by all of it, the 1:1 one by half.
    const std::vector<double> after = positions();
    // The factor is the current scale over that of the representation. For 1:1 it is 0.5 / 1, so 8
    // becomes 4; for 1:2 it is 0.5 / 0.5, so 8 stays 8.
    EXPECT_NEAR(after[0] - before[0], 4.0, 1e-9);
    EXPECT_NEAR(after[1] - before[1], 8.0, 1e-9);
    EXPECT_EQ(reference->close(), Tarn::eOk);
}

// Of a turned reference, a stretched attribute moves by the displacement turned into the world, and the copies in
// its block by the displacement as the block has it.
TEST(ActionSelection, AStretchedAttributeOfATurnedReferenceMovesInTheWorld)
{
    DoorDrawing drawing;
    const KoDbObjectId style = drawing.database.textstyle();
    const KoDbObjectId lineId =
        kodb::test::appendToBlock(drawing.block, new KoDbLine(KoGePoint3d(0, 5, 0), KoGePoint3d(10, 5, 0)));
    auto* definition = new KoDbAttributeDefinition(KoGePoint3d(2, 1, 0), u"x", u"NAME", u"Name", style);
    ASSERT_EQ(definition->setLockPositionInBlock(true), Tarn::eOk);
    const KoDbObjectId definitionId = kodb::test::appendToBlock(drawing.block, definition);
    const KoDbObjectId referenceId = drawing.addReference();
    KoDbBlockReference* reference = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(reference, referenceId, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(reference->setRotation(std::numbers::pi / 2), Tarn::eOk);
    // The definition's point (2, 1) turned by 90 degrees gives (-1, 2), so the attribute starts
    // where the turned reference would show it.
    auto* attribute = new KoDbAttribute(KoGePoint3d(-1, 2, 0), u"x", u"NAME", style);
    ASSERT_EQ(attribute->setLockPositionInBlock(true), Tarn::eOk);
    KoDbObjectId attributeId;
    ASSERT_EQ(reference->appendAttribute(attributeId, attribute), Tarn::eOk);
    ASSERT_EQ(attribute->close(), Tarn::eOk);

    KoDbBlockStretchAction action;
    kodb::dynblocks::StretchData data;
    // Index 1 is the end point of the line, so its start has to stay in place.
    data.addEntity(lineId, {1});
    data.addEntity(definitionId, {0});
    {
        KoDbBlockRepresentationContext representation(reference);
        KoDbEvalContext context;
        context.insertAt(KoDbEvalContextPair(kKey, &representation));
        context.insertAt(KoDbEvalContextPair(u"TARN_ENHANCEDBLOCK_REFERENCE", reference));
        ASSERT_EQ(kodb::dynblocks::moveStretchPoints(&action, data, KoGeVector3d(4, 0, 0), &context, false), Tarn::eOk);
        KoArray<KoDbEntity*> copies;
        // The copies come back open, so the one found is closed below before the context ends.
        ASSERT_EQ(representation.getEntitiesForObject(lineId, KoDb::kForRead, false, copies), Tarn::eOk);
        ASSERT_EQ(copies.length(), 1);
        const auto* copy = KoDbLine::cast(copies[0]);
        ASSERT_NE(copy, nullptr);
        // The copy lies in block coordinates, where the displacement is applied unturned: (10, 5)
        // + (4, 0) = (14, 5).
        EXPECT_NEAR(copy->endPoint().distanceTo(KoGePoint3d(14, 5, 0)), 0.0, 1e-9);
        EXPECT_NEAR(copy->startPoint().distanceTo(KoGePoint3d(0, 5, 0)), 0.0, 1e-9);
        EXPECT_EQ(copies[0]->close(), Tarn::eOk);
    }
    KoDbAttribute* moved = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(moved, attributeId, KoDb::kForRead), Tarn::eOk);
    // An attribute lies in the world, so (4, 0) is turned to (0, 4) first: (-1, 2) + (0, 4) = (-1,
    // 6).
    EXPECT_NEAR(moved->position().distanceTo(KoGePoint3d(-1, 6, 0)), 0.0, 1e-9);
    EXPECT_EQ(moved->close(), Tarn::eOk);
    EXPECT_EQ(reference->close(), Tarn::eOk);
}

} // namespace

namespace {

// The lookup must give the definition before and after the stretch, although the block that the
// reference shows has changed in between.
TEST(RepresentationContext, AReferenceOnARepresentationAnswersForItsDynamicBlock)
{
    DoorDrawing drawing;
    const KoDbObjectId referenceId = drawing.addReference();
    KoDbBlockReference* reference = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(reference, referenceId, KoDb::kForRead), Tarn::eOk);
    // Without a representation the block shown is itself the dynamic one.
    EXPECT_EQ(kodbiDynamicBlockOf(reference), drawing.block);
    EXPECT_EQ(reference->close(), Tarn::eOk);
    EXPECT_TRUE(kodbiDynamicBlockOf(nullptr).isNull());
    drawing.stretch(referenceId, 2);
    // Makes sure the reference really has left the definition; otherwise the last check would
    // repeat the first.
    ASSERT_NE(drawing.blockOf(referenceId), drawing.block);
    ASSERT_EQ(kodbOpenKoDbObject(reference, referenceId, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(kodbiDynamicBlockOf(reference), drawing.block);
    EXPECT_EQ(reference->close(), Tarn::eOk);
}

} // namespace
