#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/line.h>
#include <kodb/formats/ztx/ztx_file.h>

#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

KoDbObjectId modelSpaceOf(KoDbDatabase& database)
{
    KoDbObjectPointer<KoDbBlockTable> blocks(database.blockTableId(), KoDb::kForRead);
    return blocks.status() == Tarn::eOk ? blocks->modelSpaceId() : KoDbObjectId::kNull;
}

// A block "Door" with a line, and one reference to it in model space; the reference's id.
KoDbObjectId addDoorAndReference(KoDbDatabase& database)
{
    KoDbObjectId block;
    {
        KoDbObjectPointer<KoDbBlockTable> table(database.blockTableId(), KoDb::kForWrite);
        EXPECT_EQ(table.status(), Tarn::eOk);
        auto* record = new KoDbBlockTableRecord;
        EXPECT_EQ(record->setName(u"Door"), Tarn::eOk);
        EXPECT_EQ(table->add(block, record), Tarn::eOk);
        auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 2, 0));
        EXPECT_EQ(record->appendKoDbEntity(line), Tarn::eOk);
        EXPECT_EQ(line->close(), Tarn::eOk);
        EXPECT_EQ(record->close(), Tarn::eOk);
    }
    KoDbObjectPointer<KoDbBlockTableRecord> space(modelSpaceOf(database), KoDb::kForWrite);
    EXPECT_EQ(space.status(), Tarn::eOk);
    auto* reference = new KoDbBlockReference(KoGePoint3d(5, 0, 0), block);
    KoDbObjectId id;
    EXPECT_EQ(space->appendKoDbEntity(id, reference), Tarn::eOk);
    EXPECT_EQ(reference->close(), Tarn::eOk);
    return id;
}

// The handles of the references that the block "Door" lists, in order.
std::vector<std::uint64_t> doorReferences(KoDbDatabase& database)
{
    std::vector<std::uint64_t> handles;
    KoDbObjectPointer<KoDbBlockTable> table(database.blockTableId(), KoDb::kForRead);
    KoDbObjectId id;
    if (table.status() != Tarn::eOk || table->getAt(u"Door", id) != Tarn::eOk)
        return handles;
    KoDbObjectPointer<KoDbBlockTableRecord> block(id, KoDb::kForRead);
    KoArray<KoDbObjectId> ids;
    EXPECT_EQ(block->getBlockReferenceIds(ids), Tarn::eOk);
    for (int at = 0; at < ids.length(); ++at)
        handles.push_back(ids[at].handle().value());
    std::sort(handles.begin(), handles.end());
    return handles;
}

enum class Copy { kDeepClone, kWblockIgnore, kWblockReplace, kWblockDrawing };

} // namespace

// A block lists the references that copies of its references made, also where a copy of the block took its place:
// the list that the drawing holds is the one that its exchange and drawing files give back.
TEST(BlockReferencesRoundTrip, ABlockListsTheReferencesThatClonesMade)
{
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    const struct
    {
        Copy copy;
        const char* name;
        std::size_t references;
    } cases[] = {{Copy::kDeepClone, "a deep clone", 2},
                 {Copy::kWblockIgnore, "a wblock clone that keeps the block", 2},
                 {Copy::kWblockReplace, "a wblock clone whose block replaces the one met", 2},
                 {Copy::kWblockDrawing, "a wblock of the drawing, which copies the block too", 1}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        KoDbDatabase source;
        const KoDbObjectId reference = addDoorAndReference(source);
        KoDbDatabase other;
        KoDbDatabase* written = nullptr;
        if (each.copy == Copy::kWblockIgnore || each.copy == Copy::kWblockReplace)
            (void)addDoorAndReference(other);
        KoArray<KoDbObjectId> ids;
        ids.append(reference);
        KoDbIdMapping map;
        if (each.copy == Copy::kDeepClone)
            ASSERT_EQ(source.deepCloneObjects(ids, modelSpaceOf(source), map), Tarn::eOk);
        else if (each.copy == Copy::kWblockDrawing)
            ASSERT_EQ(source.wblock(written), Tarn::eOk);
        else
            ASSERT_EQ(
                source.wblockCloneObjects(ids, modelSpaceOf(other), map,
                                          each.copy == Copy::kWblockIgnore ? KoDb::kDupIgnore : KoDb::kDupReplace),
                Tarn::eOk);
        const std::unique_ptr<KoDbDatabase> output(written);
        KoDbDatabase& drawing = each.copy == Copy::kDeepClone ? source : output ? *output : other;
        const std::vector<std::uint64_t> listed = doorReferences(drawing);
        EXPECT_EQ(listed.size(), each.references);

        const std::u16string exchange = folder.file(std::string(each.name) + ".ztx");
        ASSERT_EQ(drawing.ztxOut(exchange.c_str(), 16), Tarn::eOk);
        KoDbDatabase fromExchange(false, true);
        ASSERT_EQ(fromExchange.ztxIn(exchange.c_str()), Tarn::eOk);
        EXPECT_EQ(doorReferences(fromExchange), listed);

        const std::u16string file = folder.file(std::string(each.name) + ".zsf");
        ASSERT_EQ(drawing.saveAs(file.c_str()), Tarn::eOk);
        KoDbDatabase fromFile(false, true);
        ASSERT_EQ(fromFile.readZsfFile(file.c_str()), Tarn::eOk);
        EXPECT_EQ(doorReferences(fromFile), listed);
    }
}
