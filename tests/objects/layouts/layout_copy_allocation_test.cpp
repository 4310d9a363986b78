// Layout copies when memory runs out: a copy either holds every entity of its source's block or fails and leaves
// no copy behind.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/layouts/layout.h>
#include <kodb/objects/layouts/layout_manager.h>
#include <kodb/symbols/layers/layer_table.h>

#include "support/allocations/counting_allocator.h"
#include "support/allocations/nothrow_sweep.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <vector>

namespace {

constexpr int kLines = 40;

int entitiesOf(KoDbObjectId blockId)
{
    KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForRead);
    EXPECT_EQ(block.status(), Tarn::eOk);
    if (block.status() != Tarn::eOk)
        return -1;
    KoDbBlockTableRecordIterator* iterator = nullptr;
    EXPECT_EQ(block->newIterator(iterator), Tarn::eOk);
    std::unique_ptr<KoDbBlockTableRecordIterator> owned(iterator);
    int count = 0;
    for (; iterator && !iterator->done(); iterator->step())
        ++count;
    return count;
}

int liveBlocksOf(KoDbDatabase& database)
{
    KoDbObjectPointer<KoDbBlockTable> table(database.blockTableId(), KoDb::kForRead);
    KoDbBlockTableIterator* iterator = nullptr;
    EXPECT_EQ(table->newIterator(iterator), Tarn::eOk);
    std::unique_ptr<KoDbBlockTableIterator> owned(iterator);
    int count = 0;
    for (; iterator && !iterator->done(); iterator->step()) {
        KoDbObjectId id;
        if (iterator->getRecordId(id) == Tarn::eOk && !id.isErased())
            ++count;
    }
    return count;
}

// The viewports of a block, and whether each shows layer 0 in a colour of its own.
std::vector<bool> overriddenIn(KoDbDatabase& database, KoDbObjectId blockId)
{
    KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForRead);
    KoDbBlockTableRecordIterator* iterator = nullptr;
    EXPECT_EQ(block->newIterator(iterator), Tarn::eOk);
    std::unique_ptr<KoDbBlockTableRecordIterator> owned(iterator);
    KoDbObjectPointer<KoDbLayerTableRecord> layer(database.layerZero(), KoDb::kForRead);
    std::vector<bool> overridden;
    for (; iterator && !iterator->done(); iterator->step()) {
        KoDbObjectId id;
        if (iterator->getEntityId(id) != Tarn::eOk || id.objectClass() != KoDbViewport::desc())
            continue;
        bool own = false;
        (void)layer->color(id, own);
        overridden.push_back(own);
    }
    return overridden;
}

KoDbObjectId layoutBlock(KoDbDatabase& database, const char16_t* name)
{
    KoDbObjectPointer<KoDbDictionary> layouts(database.layoutDictionaryId(), KoDb::kForRead);
    EXPECT_EQ(layouts.status(), Tarn::eOk);
    KoDbObjectId id;
    if (layouts.status() != Tarn::eOk || layouts->getAt(name, id) != Tarn::eOk)
        return KoDbObjectId::kNull;
    KoDbObjectPointer<KoDbLayout> layout(id, KoDb::kForRead);
    return layout.status() == Tarn::eOk ? layout->getBlockTableRecordId() : KoDbObjectId::kNull;
}

} // namespace

// Hears whether each copy that was announced ended, as copied or as given up.
struct CopyWatch : KoDbLayoutManagerReactor
{
    int announced = 0;
    int ended = 0;
    void layoutToBeCopied(const char16_t*, const KoDbObjectId&) override { ++announced; }
    void layoutCopied(const char16_t*, const KoDbObjectId&, const char16_t*, const KoDbObjectId&) override { ++ended; }
    void abortLayoutCopied(const char16_t*, const KoDbObjectId&) override { ++ended; }
};

// A paper-space layout of many lines is copied with each allocation failing in turn, of the forms that answer null
// and of those that throw: a copy that answers eOk holds every line, one that fails answers eCopyFailed or lets the
// throw out, and leaves neither a layout of the new name nor a block of its own, and every announced copy ends.
// Before, a list of the source's entities that could not grow gave a copy short of lines and eOk, and a throw left
// the half-made block behind without the copy's end.
TEST(LayoutCopyFailedAllocation, ACopyHoldsEveryEntityOrLeavesNothing)
{
    using namespace kodb::test;
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    for (const bool nothrow : {true, false}) {
        SCOPED_TRACE(nothrow ? "allocations that answer null" : "allocations that throw");
        std::unique_ptr<TestHost> host;
        std::unique_ptr<KoDbDatabase> database;
        CopyWatch watch;
        kodbLayoutManager()->addReactor(&watch);
        int blocksBefore = 0;
        Tarn::ErrorStatus status = Tarn::eOk;
        int failures = 0;
        const int runs = sweepAllocations(
            nothrow,
            [&] {
                database.reset();
                host.reset();
                host = std::make_unique<TestHost>();
                database = std::make_unique<KoDbDatabase>(true, true);
                KoDbObjectPointer<KoDbBlockTableRecord> block(layoutBlock(*database, u"Layout2"), KoDb::kForWrite);
                ASSERT_EQ(block.status(), Tarn::eOk);
                for (int i = 0; i < kLines; ++i) {
                    auto* line = new KoDbLine(KoGePoint3d(i, 0, 0), KoGePoint3d(i, 1, 0));
                    KoDbObjectId id;
                    ASSERT_EQ(block->appendKoDbEntity(id, line), Tarn::eOk);
                    ASSERT_EQ(line->close(), Tarn::eOk);
                }
                // A viewport that shows layer 0 in a colour of its own.
                auto* viewport = new KoDbViewport;
                KoDbObjectId viewportId;
                ASSERT_EQ(block->appendKoDbEntity(viewportId, viewport), Tarn::eOk);
                ASSERT_EQ(viewport->close(), Tarn::eOk);
                ASSERT_EQ(block.close(), Tarn::eOk);
                {
                    KoDbObjectPointer<KoDbLayerTableRecord> layer(database->layerZero(), KoDb::kForWrite);
                    KoCmColor red;
                    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
                    ASSERT_EQ(layer->setColor(red, viewportId), Tarn::eOk);
                }
                ASSERT_EQ(overriddenIn(*database, layoutBlock(*database, u"Layout2")), std::vector<bool>{true});
                blocksBefore = liveBlocksOf(*database);
                watch.announced = watch.ended = 0;
                status = Tarn::eNotApplicable;
            },
            [&] {
                try {
                    status = kodbLayoutManager()->copyLayout(u"Layout2", u"Copy", database.get());
                } catch (const std::bad_alloc&) {
                }
            },
            [&](bool fired) {
                const KoDbObjectId copied = layoutBlock(*database, u"Copy");
                EXPECT_EQ(watch.ended, watch.announced);
                if (status == Tarn::eOk) {
                    ASSERT_FALSE(copied.isNull());
                    EXPECT_EQ(entitiesOf(copied), kLines + 1);
                    EXPECT_EQ(overriddenIn(*database, copied), std::vector<bool>{true});
                    EXPECT_EQ(liveBlocksOf(*database), blocksBefore + 1);
                } else {
                    ++failures;
                    EXPECT_TRUE(fired);
                    EXPECT_TRUE(status == Tarn::eCopyFailed || (!nothrow && status == Tarn::eNotApplicable)) << status;
                    EXPECT_TRUE(copied.isNull());
                    EXPECT_EQ(liveBlocksOf(*database), blocksBefore);
                }
                EXPECT_EQ(entitiesOf(layoutBlock(*database, u"Layout2")), kLines + 1);
            });
        kodbLayoutManager()->removeReactor(&watch);
        database.reset();
        host.reset();
        EXPECT_GT(runs, 0);
        EXPECT_GE(failures, 1);
    }
}
