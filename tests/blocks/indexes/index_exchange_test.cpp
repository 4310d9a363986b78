// Exchange records of indexes and layer filters.

#include <kodb/blocks/indexes/layer_index.h>
#include <kodb/blocks/indexes/spatial_index.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/line.h>
#include <kodb/symbols/layers/layer_table.h>

#include "database/core/database_imp.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace {

// Reads an object back from what it wrote, starting after the record's name.
template <class T>
Tarn::ErrorStatus readBack(const T& source, T& target, KoDbDatabase* database, void (*change)(resbuf*) = nullptr)
{
    // The chain is written by the source, optionally altered by the change function, and then read
    // into the target. The status is kept in a local so that the chain can be released after the
    // reader has finished with it and before returning.
    BagOutFiler out;
    EXPECT_EQ(source.ztxOutFields(&out), Tarn::eOk);
    resbuf* chain = out.getResBufChain();
    if (change)
        change(chain);
    BagInFiler in(chain->rbnext, database);
    // Makes the reader stop at the class markers, so that each class in the hierarchy reads its
    // own groups and does not run on into those of the next.
    in.haltAtClassBoundries(true);
    const Tarn::ErrorStatus status = target.ztxInFields(&in);
    (void)koutRelRb(chain);
    return status;
}

class IndexExchangeTest : public ::testing::Test
{
protected:
    // The host is declared before the database, so it is there when the database is constructed
    // and is destroyed after it.
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
};

// The stamp travels as a Julian date to the millisecond; a read index needs a full rebuild.
TEST_F(IndexExchangeTest, TheStampComesBackToTheMillisecond)
{
    KoDbSpatialIndex source;
    KoDbDate stamp;
    stamp.setDate(5, 17, 2024);
    // The 321 milliseconds make the comparison below strict: a stamp rounded to whole seconds
    // would not be equal.
    stamp.setTime(13, 45, 7, 321);
    source.setLastUpdatedAtU(stamp);
    KoDbSpatialIndex read;
    ASSERT_EQ(readBack(source, read, &database), Tarn::eOk);
    EXPECT_TRUE(read.lastUpdatedAtU() == stamp);
    EXPECT_TRUE(read.needsFullRebuild());
    EXPECT_EQ(read.entityCount(), 0);
}

// A group that stands where the record wants another is named by what was wanted.
TEST_F(IndexExchangeTest, AMisplacedGroupOfASpatialIndexIsNamed)
{
    const struct
    {
        // For each case the group with this code is renumbered to 91, and the complaint must name
        // the code that was wanted, not the 91 that was found.
        std::int16_t replaced;
        const char16_t* complaint;
    } cases[] = {{40, u"Real (group code 40) expected"}, {90, u"Count (Group code 90) expected"}};
    for (const auto& each : cases) {
        KoDbSpatialIndex source;
        BagOutFiler out;
        ASSERT_EQ(source.ztxOutFields(&out), Tarn::eOk);
        resbuf* chain = out.getResBufChain();
        bool subclass = false;
        for (resbuf* node = chain; node; node = node->rbnext) {
            // The flag turns on at the marker of KoDbSpatialIndex and stays on. Groups with the
            // same code before the marker are left alone, so the change lands in this class's own
            // part, and the break limits it to the first match.
            subclass = subclass || (node->restype == 100 && node->resval.rstring &&
                                    std::u16string_view(node->resval.rstring) == u"KoDbSpatialIndex");
            if (subclass && node->restype == each.replaced) {
                node->restype = 91;
                break;
            }
        }
        BagInFiler in(chain->rbnext, &database);
        in.haltAtClassBoundries(true);
        KoDbSpatialIndex read;
        EXPECT_EQ(read.ztxInFields(&in), Tarn::eInvalidZtxCode);
        EXPECT_EQ(std::u16string_view(in.errorMessage()), each.complaint);
        (void)koutRelRb(chain);
    }
}

// The tree goes out in chunks of at most 127 bytes and ends with its closing text.
TEST_F(IndexExchangeTest, TheTreeGoesOutInChunks)
{
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, database.imp()->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
    auto* space = KoDbBlockTableRecord::cast(object);
    for (int i = 0; i < 200; ++i) {
        // Spreads short lines over a 100 by 100 area so that the tree has many entries to write.
        // For i = 15 the line starts at x = 105 % 100 = 5 and y = 195 % 100 = 95. Positions repeat
        // after 100 lines, so each place is used twice.
        auto* line =
            new KoDbLine(KoGePoint3d(i * 7 % 100, i * 13 % 100, 0), KoGePoint3d(i * 7 % 100 + 1, i * 13 % 100, 0));
        ASSERT_EQ(space->appendKoDbEntity(line), Tarn::eOk);
        ASSERT_EQ(line->close(), Tarn::eOk);
    }
    KoDbSpatialIndex index;
    ASSERT_EQ(index.rebuildFrom(*space), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    BagOutFiler out;
    ASSERT_EQ(index.ztxOutFields(&out), Tarn::eOk);
    resbuf* chain = out.getResBufChain();
    std::int32_t length = -1;
    std::vector<int> chunks;
    const resbuf* last = nullptr;
    for (const resbuf* node = chain; node; node = node->rbnext) {
        // Each group 90 overwrites the one before it, so length ends up as the last one in the
        // chain, which is the byte count of the tree.
        if (node->restype == 90)
            length = node->resval.rlong;
        if (node->restype == 310)
            chunks.push_back(node->resval.rbinary.clen);
        last = node;
    }
    // More than two full chunks' worth of bytes guarantees at least three chunks, so the loop
    // below checks at least two full ones.
    ASSERT_GT(length, 254);
    // The division rounds up. A length of 300 gives 426 / 127 = 3 chunks, the last holding 300 -
    // 254 = 46 bytes.
    ASSERT_EQ(chunks.size(), static_cast<std::size_t>((length + 126) / 127));
    for (std::size_t i = 0; i + 1 < chunks.size(); ++i)
        EXPECT_EQ(chunks[i], 127);
    EXPECT_EQ(chunks.back(), length - 127 * static_cast<int>(chunks.size() - 1));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->restype, 1);
    (void)koutRelRb(chain);
}

TEST_F(IndexExchangeTest, LayerFiltersKeepTheirNames)
{
    KoDbLayerFilter source;
    ASSERT_EQ(source.add(u"Walls"), Tarn::eOk);
    ASSERT_EQ(source.add(u"Doors"), Tarn::eOk);
    KoDbLayerFilter read;
    // The name put in beforehand must be gone after the read: the count below is 2 and not 3, so
    // reading replaces the list and does not add to it.
    ASSERT_EQ(read.add(u"Old"), Tarn::eOk);
    ASSERT_EQ(readBack(source, read, &database), Tarn::eOk);
    ASSERT_EQ(read.layerCount(), 2);
    const char16_t* name = nullptr;
    ASSERT_EQ(read.getAt(1, name), Tarn::eOk);
    EXPECT_EQ(std::u16string(name), u"Doors");
}

// The slots come back in triples; a triple that lacks its buffer ends the read, keeping the slots before it.
TEST_F(IndexExchangeTest, LayerIndexSlotsComeInTriples)
{
    KoDbLayerTable* table = nullptr;
    ASSERT_EQ(database.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
    auto* walls = new KoDbLayerTableRecord;
    ASSERT_EQ(walls->setName(u"Walls"), Tarn::eOk);
    KoDbObjectId wallsId;
    ASSERT_EQ(table->add(wallsId, walls), Tarn::eOk);
    ASSERT_EQ(walls->close(), Tarn::eOk);
    ASSERT_EQ(table->close(), Tarn::eOk);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, database.imp()->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
    auto* space = KoDbBlockTableRecord::cast(object);
    // One line on each of two layers gives the index exactly two slots, which the cut further down
    // relies on.
    for (const KoDbObjectId layer : {database.layerZero(), wallsId}) {
        auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
        ASSERT_EQ(space->appendKoDbEntity(line), Tarn::eOk);
        (void)line->setLayer(layer);
        ASSERT_EQ(line->close(), Tarn::eOk);
    }
    auto* index = new KoDbLayerIndex;
    KoDbObjectId indexId;
    ASSERT_EQ(database.addKoDbObject(indexId, index), Tarn::eOk);
    ASSERT_EQ(index->rebuildFrom(*space), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    const std::int32_t slots = index->slotCount();
    ASSERT_EQ(slots, 2);

    KoDbLayerIndex whole;
    ASSERT_EQ(readBack(*index, whole, &database), Tarn::eOk);
    EXPECT_EQ(whole.slotCount(), slots);
    {
        KoDbLayerIndex cut;
        const Tarn::ErrorStatus status = readBack(*index, cut, &database, [](resbuf* chain) {
            int seen = 0;
            // Looks one node ahead, and counts only groups 360 because the increment comes after
            // the code test. The second such group is the buffer of the second slot; as 91 it no
            // longer completes the triple, so the read fails with one slot kept.
            for (resbuf* node = chain; node && node->rbnext; node = node->rbnext)
                if (node->rbnext->restype == 360 && ++seen == 2) {
                    node->rbnext->restype = 91;
                    break;
                }
        });
        EXPECT_NE(status, Tarn::eOk);
        EXPECT_EQ(cut.slotCount(), 1);
    }
    ASSERT_EQ(index->close(), Tarn::eOk);
}

} // namespace

namespace {

// The setters fill one column each; a layer list with something that is not a layer stops there.
TEST_F(IndexExchangeTest, TheSlotSettersFillTheirColumns)
{
    auto* index = new KoDbLayerIndex;
    KoDbObjectId indexId;
    ASSERT_EQ(database.addKoDbObject(indexId, index), Tarn::eOk);
    KoArray<std::uint32_t> counts;
    // 40000 is above 32767, the largest signed 16-bit value, so a count narrowed to that size on
    // the way out or back would show up as a different number.
    counts.append(40000);
    counts.append(2);
    ASSERT_EQ(index->setNumInIdBufs(counts), Tarn::eOk);
    KoArray<KoDbObjectId> layers;
    layers.append(database.layerZero());
    // The block table is not a layer, so the call fails at the second entry. The first entry has
    // been stored by then, which is why slot 0 gives the name of layer zero below.
    layers.append(database.blockTableId());
    EXPECT_NE(index->setLayerIds(layers), Tarn::eOk);
    const char16_t* name = nullptr;
    KoDbObjectId buffer;
    std::uint32_t count = 0;
    ASSERT_EQ(index->getSlot(0, name, buffer, count), Tarn::eOk);
    EXPECT_EQ(std::u16string(name), u"0");
    EXPECT_EQ(count, 40000u);
    KoDbLayerIndex read;
    ASSERT_EQ(readBack(*index, read, &database), Tarn::eOk);
    ASSERT_EQ(read.getSlot(0, name, buffer, count), Tarn::eOk);
    EXPECT_EQ(count, 40000u);
    ASSERT_EQ(index->close(), Tarn::eOk);
}

} // namespace
