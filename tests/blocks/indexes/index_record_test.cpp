// The index record of an entity stub: kind, erased flag and layer index from the entity, values from the
// stub's record.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/ids/stub_records.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/symbols/layers/layer_table.h>

#include "database/core/database_imp.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

namespace {

class IndexRecordTest : public ::testing::Test
{
protected:
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};

    KoDbObjectId addLayer(const char16_t* name)
    {
        KoDbLayerTable* table = nullptr;
        EXPECT_EQ(database.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
        auto* layer = new KoDbLayerTableRecord;
        EXPECT_EQ(layer->setName(name), Tarn::eOk);
        KoDbObjectId id;
        EXPECT_EQ(table->add(id, layer), Tarn::eOk);
        EXPECT_EQ(layer->close(), Tarn::eOk);
        EXPECT_EQ(table->close(), Tarn::eOk);
        return id;
    }

    KoDbObjectId addLine(KoDbObjectId layer)
    {
        KoDbBlockTableRecord* space = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(space, database.imp()->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
        auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
        KoDbObjectId id;
        EXPECT_EQ(space->appendKoDbEntity(id, line), Tarn::eOk);
        (void)line->setLayer(layer);
        EXPECT_EQ(line->close(), Tarn::eOk);
        EXPECT_EQ(space->close(), Tarn::eOk);
        return id;
    }
};

// A closed line is opened for the record and closed again; an erased one is still read, with the erased flag.
TEST_F(IndexRecordTest, AClosedEntityGivesItsLayerAndErasure)
{
    (void)addLayer(u"A");
    const KoDbObjectId walls = addLayer(u"Walls");
    const KoDbObjectId line = addLine(walls);
    irec record;
    record.words[1] = 7;
    ASSERT_EQ(kodbGetStubIrec(*line.stub(), &record), Tarn::eOk);
    EXPECT_EQ(record.flags, 0);
    EXPECT_EQ(record.layerIndex, 2);
    EXPECT_EQ(record.words[1], 0u);
    EXPECT_EQ(line.stub()->objectOpenState(), 0);

    KoDbEntity* entity = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(entity, line, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(entity->erase(true), Tarn::eOk);
    ASSERT_EQ(entity->close(), Tarn::eOk);
    ASSERT_EQ(kodbGetStubIrec(*line.stub(), &record), Tarn::eOk);
    EXPECT_EQ(record.flags, irec::kErased);
    EXPECT_EQ(record.layerIndex, 2);
    EXPECT_EQ(kodbGetStubIrec(*line.stub(), nullptr), Tarn::eInvalidInput);
}

// A stub's record gives its values back as they were stored, with the flags in the low bits; the values other
// than the first only while the record says they are valid. A stub without object is erased on layer "0".
TEST_F(IndexRecordTest, TheStubsRecordRoundTripsWithTheGivenEntity)
{
    const KoDbObjectId line = addLine(database.layerZero());
    KoDbEntity* entity = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(entity, line, KoDb::kForRead), Tarn::eOk);

    KoDbHandleTable table(nullptr, true);
    KoDbStub* stub = nullptr;
    ASSERT_EQ(table.addEntry(stub, KoDbHandle(0x30)), Tarn::eOk);
    KoDbStubVecInfo info;
    info.indexValues[0] = 0x55;
    stub->setRawTarget(reinterpret_cast<std::uint64_t>(&info));
    stub->setFlag(KoDbStub::kHasVecInfo, true);
    irec stored;
    stored.flags = irec::kIndexFlag128 | irec::kIndexFlag64 | irec::kIndexFlag16;
    stored.words[2] = 0x200;
    stored.words[3] = 0x300;
    kodbSetStubIrec(*stub, stored);

    irec record;
    ASSERT_EQ(kodbGetStubIrec(*stub, &record, entity), Tarn::eOk);
    EXPECT_EQ(record.words[1], 0x55u);
    EXPECT_EQ(record.words[2], 0u);
    EXPECT_EQ(record.flags, 0);
    info.flags |= KoDbStubVecInfo::kIndexValuesValid;
    ASSERT_EQ(kodbGetStubIrec(*stub, &record, entity), Tarn::eOk);
    EXPECT_EQ(record.words[2], 0x200u);
    EXPECT_EQ(record.words[3], 0x300u);
    EXPECT_EQ(record.flags, stored.flags);
    EXPECT_EQ(record.layerIndex, 0);
    stub->setFlag(KoDbStub::kHasVecInfo, false);
    ASSERT_EQ(entity->close(), Tarn::eOk);

    KoDbStub* empty = nullptr;
    ASSERT_EQ(table.addEntry(empty, KoDbHandle(0x31)), Tarn::eOk);
    ASSERT_EQ(kodbGetStubIrec(*empty, &record), Tarn::eOk);
    EXPECT_EQ(record.flags, irec::kErased);
    EXPECT_EQ(record.layerIndex, 0);
}

} // namespace
