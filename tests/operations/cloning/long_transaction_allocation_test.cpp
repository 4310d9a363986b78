// Clones when memory runs out: a long transaction's work set closes the sources it hides again on every way out,
// and a record that a copy replaces is left whole when the copy cannot take the reactors it brought, or when the
// replacement cannot be completed.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/materials/material.h>
#include <kodb/objects/visual_styles/visual_style.h>
#include <kodb/operations/cloning/long_transaction.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/tables/purge_targets.h>
#include <kodb/symbols/tables/symbol_table.h>

#include "database/core/database_imp.h"
#include "support/allocations/counting_allocator.h"
#include "support/allocations/nothrow_sweep.h"
#include "support/drawing_helpers.h"
#include "support/reactor_copies.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace {

using namespace kodb::test;

class Listener : public KoDbObjectReactor
{};

// A source line that already has two reactors, so that one more makes its list grow, is hidden by a work set
// whose allocations fail in turn, throwing ones too: whatever the creation answers or lets out, the source is closed
// and can be opened for write; before, a reactor list that could not grow left it open for write.
TEST(LongTransactionFailedAllocation, AWorkSetThatRunsOutOfMemoryLeavesItsSourcesClosed)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    Listener first;
    Listener second;
    int faults = 0;
    for (const bool throwing : {false, true}) {
        SCOPED_TRACE(throwing ? "throwing" : "nothrow");
        for (std::int64_t nth = 1;; ++nth) {
            SCOPED_TRACE(nth);
            TestHost host;
            KoDbDatabase database(true, true);
            KoDbObjectId origin;
            KoDbObjectId sourceLine;
            {
                KoDbObject* table = nullptr;
                ASSERT_EQ(kodbOpenKoDbObject(table, database.blockTableId(), KoDb::kForWrite), Tarn::eOk);
                auto* block = new KoDbBlockTableRecord;
                ASSERT_EQ(block->setName(u"Door"), Tarn::eOk);
                ASSERT_EQ(KoDbSymbolTable::cast(table)->add(origin, block), Tarn::eOk);
                auto* line = new KoDbLine({0, 0, 0}, {1, 0, 0});
                ASSERT_EQ(block->appendKoDbEntity(sourceLine, line), Tarn::eOk);
                line->addReactor(&first);
                line->addReactor(&second);
                ASSERT_EQ(line->close(), Tarn::eOk);
                ASSERT_EQ(block->close(), Tarn::eOk);
                ASSERT_EQ(table->close(), Tarn::eOk);
            }
            const KoDbObjectId space = KoDbImpDatabase::of(&database)->modelSpaceId();
            auto* transaction = new KoDbLongTransaction;
            KoDbObjectId transactionId;
            ASSERT_EQ(database.addKoDbObject(transactionId, transaction), Tarn::eOk);
            ASSERT_EQ(transaction->setBlocks(0, origin, space), Tarn::eOk);
            KoArray<KoDbObjectId> ids;
            ids.append(sourceLine);
            auto* map = new KoDbIdMapping;
            ASSERT_EQ(database.deepCloneObjects(ids, space, *map), Tarn::eOk);
            ASSERT_EQ(transaction->setActiveIdMap(map), Tarn::eOk);
            bool fired = false;
            {
                ScopedEitherAllocationFault fault(!throwing, nth);
                try {
                    (void)transaction->createWorkSet(ids, KoArray<KoDbObjectId>());
                } catch (const std::bad_alloc&) {
                }
                fired = fault.failed();
            }
            KoDbObject* source = nullptr;
            EXPECT_EQ(kodbOpenKoDbObject(source, sourceLine, KoDb::kForWrite), Tarn::eOk);
            if (source) {
                source->removeReactor(&first);
                source->removeReactor(&second);
                EXPECT_EQ(source->close(), Tarn::eOk);
            }
            EXPECT_EQ(transaction->close(), Tarn::eOk);
            if (!fired)
                break;
            ++faults;
        }
    }
    EXPECT_GE(faults, 2);
}

// A wblock clone of the objects into the owner under the rule "replace" whose nth allocation fails: of any form when
// throwing, else of those that answer null. A throw answers eOutOfMemory; fired tells whether the failure came.
Tarn::ErrorStatus cloneReplacing(KoDbDatabase& source, const KoArray<KoDbObjectId>& ids, KoDbObjectId owner,
                                 bool throwing, std::int64_t nth, bool& fired)
{
    KoDbIdMapping map;
    ScopedEitherAllocationFault fault(!throwing, nth);
    Tarn::ErrorStatus status = Tarn::eOk;
    try {
        status = source.wblockCloneObjects(ids, owner, map, KoDb::kDupReplace);
    } catch (const std::bad_alloc&) {
        status = Tarn::eOutOfMemory;
    }
    fired = fault.failed();
    return status;
}

// A layer copied over one of its name under the rule "replace" brings a reactor of its source, which its copy takes
// once it has the replaced layer's id. Whatever allocation fails, the replaced layer is closed again; a clone that
// fails gives it back as it was, with its own reactors and none of the source's, and one that succeeds shows the
// copy.
TEST(ReplacedRecordFailedAllocation, ACopyWithoutRoomForTheReactorsItBroughtLeavesTheRecordWhole)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const auto addLayer = [](KoDbDatabase& database, std::uint16_t color, int watchers) {
        const std::vector<KoDbObjectId> reactors = addWatchers(database, watchers);
        KoDbObjectPointer<KoDbSymbolTable> layers(database.layerTableId(), KoDb::kForWrite);
        auto* layer = new KoDbLayerTableRecord;
        EXPECT_EQ(layer->setName(u"Walls"), Tarn::eOk);
        KoCmColor shade;
        EXPECT_EQ(shade.setColorIndex(color), Tarn::eOk);
        layer->setColor(shade);
        EXPECT_EQ(layer->setLinetypeObjectId(database.continuousLinetype()), Tarn::eOk);
        KoDbObjectId id;
        EXPECT_EQ(layers->add(id, layer), Tarn::eOk);
        for (const KoDbObjectId reactor : reactors)
            layer->addPersistentReactor(reactor);
        EXPECT_EQ(layer->close(), Tarn::eOk);
        return std::make_pair(id, reactors);
    };
    for (const bool throwing : {false, true}) {
        int failures = 0;
        for (std::int64_t nth = 1;; ++nth) {
            SCOPED_TRACE(testing::Message() << (throwing ? "allocation " : "array growth ") << nth);
            TestHost host;
            KoDbDatabase destination(true, true);
            KoDbDatabase source(true, true);
            // The destination's layer has a full list of two; the source's brings one more.
            const auto [own, ownReactors] = addLayer(destination, 5, 2);
            const auto [copied, brought] = addLayer(source, 3, 1);
            KoArray<KoDbObjectId> ids;
            ids.append(copied);
            bool fired = false;
            const Tarn::ErrorStatus status =
                cloneReplacing(source, ids, destination.layerTableId(), throwing, nth, fired);
            KoDbObjectPointer<KoDbLayerTableRecord> layer(own, KoDb::kForWrite);
            ASSERT_EQ(layer.status(), Tarn::eOk);
            if (status == Tarn::eOk) {
                EXPECT_EQ(layer->color().colorIndex(), 3);
            } else {
                ++failures;
                EXPECT_EQ(layer->color().colorIndex(), 5);
                EXPECT_FALSE(layer->isErased());
                EXPECT_EQ(persistentReactorIds(*layer.object()), ownReactors);
                EXPECT_FALSE(layer->hasPersistentReactor(brought[0]));
            }
            if (!fired)
                break;
        }
        EXPECT_GE(failures, 1);
    }
}

// A material copied over the drawing's material of its name under the rule "replace", whatever allocation fails:
// the drawing's material is closed again, and a clone that fails gives it back under its id, unerased.
TEST(ReplacedRecordFailedAllocation, ACopiedEntryThatRunsOutOfMemoryLeavesTheEntryWhole)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const auto addMaterial = [](KoDbDatabase& database, const char16_t* description) {
        KoDbObjectPointer<KoDbDictionary> materials(database.materialDictionaryId(), KoDb::kForWrite);
        auto* material = new KoDbMaterial;
        EXPECT_EQ(material->setName(KoString(u"Brick")), Tarn::eOk);
        EXPECT_EQ(material->setDescription(KoString(description)), Tarn::eOk);
        KoDbObjectId id;
        EXPECT_EQ(materials->setAt(u"Brick", material, id), Tarn::eOk);
        EXPECT_EQ(material->close(), Tarn::eOk);
        return id;
    };
    for (const bool throwing : {false, true}) {
        int failures = 0;
        for (std::int64_t nth = 1;; ++nth) {
            SCOPED_TRACE(testing::Message() << (throwing ? "allocation " : "array growth ") << nth);
            TestHost host;
            KoDbDatabase destination(true, true);
            KoDbDatabase source(true, true);
            const KoDbObjectId own = addMaterial(destination, u"own");
            KoArray<KoDbObjectId> ids;
            ids.append(addMaterial(source, u"copy"));
            bool fired = false;
            const Tarn::ErrorStatus status =
                cloneReplacing(source, ids, destination.materialDictionaryId(), throwing, nth, fired);
            KoDbObjectPointer<KoDbMaterial> material(own, KoDb::kForWrite);
            ASSERT_EQ(material.status(), Tarn::eOk);
            EXPECT_EQ(material->description(), KoString(status == Tarn::eOk ? u"copy" : u"own"));
            failures += status == Tarn::eOk ? 0 : 1;
            if (!fired)
                break;
        }
        EXPECT_GE(failures, 1);
    }
}

// A block copied over the drawing's block of its name under the rule "replace", whatever allocation fails: the end
// of the clone completes the replacement, moving the references that name the replaced block to the copy, which
// holds the block's id. A clone that answers eOk leaves the block with the copy's entities; one that fails leaves the
// block as it was, or stood with the copy's entities and could not make the references' representations again. The
// block is closed, and every reference shows it either way.
TEST(ReplacedRecordFailedAllocation, AReplacedBlockThatRunsOutOfMemoryKeepsItsReferences)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const auto addDoor = [](KoDbDatabase& database, int lines) {
        const KoDbObjectId block = addBlock(database, u"DOOR");
        for (int i = 0; i < lines; ++i)
            (void)appendToBlock(block, new KoDbLine({0, double(i), 0}, {1, double(i), 0}));
        return block;
    };
    for (const bool throwing : {false, true}) {
        int failures = 0;
        for (std::int64_t nth = 1;; ++nth) {
            SCOPED_TRACE(testing::Message() << (throwing ? "allocation " : "array growth ") << nth);
            TestHost host;
            KoDbDatabase destination(true, true);
            host.setWorkingDatabase(&destination);
            KoDbDatabase source(true, true);
            const KoDbObjectId own = addDoor(destination, 1);
            std::vector<KoDbObjectId> references;
            for (int i = 0; i < 3; ++i)
                references.push_back(appendToBlock(destination.currentSpaceId(),
                                                   new KoDbBlockReference(KoGePoint3d(10.0 * i, 0, 0), own)));
            KoArray<KoDbObjectId> ids;
            ids.append(addDoor(source, 3));
            bool fired = false;
            const Tarn::ErrorStatus status =
                cloneReplacing(source, ids, destination.blockTableId(), throwing, nth, fired);
            // A clone that stood answers what its end could not make again of the references' representations.
            if (status != Tarn::eOk) {
                ++failures;
                EXPECT_EQ(status, Tarn::eOutOfMemory);
            }
            const int entities = entityCount(own);
            EXPECT_TRUE(entities == 3 || (status != Tarn::eOk && entities == 1)) << entities << " entities";
            for (std::size_t i = 0; i < references.size(); ++i) {
                KoDbObjectPointer<KoDbBlockReference> reference(references[i], KoDb::kForRead);
                ASSERT_EQ(reference.status(), Tarn::eOk);
                EXPECT_EQ(reference->blockTableRecord(), own) << "reference " << i;
            }
            KoArray<KoDbObjectId> listed;
            {
                KoDbObjectPointer<KoDbBlockTableRecord> block(own, KoDb::kForRead);
                ASSERT_EQ(block.status(), Tarn::eOk);
                EXPECT_FALSE(block->isErased());
                EXPECT_EQ(block->getBlockReferenceIds(listed, true, false), Tarn::eOk);
            }
            EXPECT_EQ(listed.length(), 3);
            host.setWorkingDatabase(nullptr);
            if (!fired)
                break;
        }
        EXPECT_GE(failures, 1);
    }
}

// A style of the user's own that a layout's viewport shows with is never offered for purging, also when memory runs
// out while the purge looks for its users; before, a viewport list that came out short let it go with eOk.
TEST(PurgeFailedAllocation, AVisualStyleAViewportShowsWithIsNeverOffered)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    KoDbDatabase database(true, true);
    KoDbObjectId mine;
    {
        KoDbObjectPointer<KoDbDictionary> styles(database.visualStyleDictionaryId(), KoDb::kForWrite);
        auto* style = new KoDbVisualStyle;
        ASSERT_EQ(style->setType(KoGiVisualStyle::kCustom), Tarn::eOk);
        ASSERT_EQ(styles->setAt(u"Mine", style, mine), Tarn::eOk);
        ASSERT_EQ(style->close(), Tarn::eOk);
    }
    {
        KoDbObjectPointer<KoDbBlockTableRecord> paper(KoDbImpDatabase::of(&database)->paperSpaceId(), KoDb::kForWrite);
        for (int at = 0; at < 3; ++at) {
            auto* viewport = new KoDbViewport;
            KoDbObjectId viewportId;
            ASSERT_EQ(paper->appendKoDbEntity(viewportId, viewport), Tarn::eOk);
            if (at == 2) {
                ASSERT_EQ(viewport->setVisualStyle(mine), Tarn::eOk);
            }
            ASSERT_EQ(viewport->close(), Tarn::eOk);
        }
    }
    KoArray<KoDbObjectId> ids;
    std::uint32_t kept = 0;
    Tarn::ErrorStatus status = Tarn::eOk;
    const auto collect = [&] {
        status = DbPurgeHelper::collectIdsForPurging(&database, DbPurgeHelper::kVisualStyles, KoArray<KoDbObjectId>(),
                                                     nullptr, ids, kept);
    };
    collect();
    ASSERT_EQ(status, Tarn::eOk);
    EXPECT_EQ(ids.length(), 0);
    sweepNothrowAllocations([&] { ids = KoArray<KoDbObjectId>(); }, collect,
                            [&](bool) { EXPECT_FALSE(ids.contains(mine)) << "status " << status; });
}

} // namespace
