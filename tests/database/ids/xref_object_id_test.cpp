/*
 * Tests an id that holds either a local object id or a pair of block record and handle in another
 * drawing. Asking for the part of the wrong kind gives an error, and resolving the pair opens the
 * block record first. The last test sends a pair through a list of result buffers and back.
 */
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/ids/xref_object_id.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>

#include "support/bare_database.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(XrefObjectId, LocalAndXrefPartsAreAskedOfTheRightKind)
{
    KoDbXrefObjectId id;
    // Starts as a non-null value, so finding null afterwards shows that getLocalId() wrote it.
    KoDbObjectId local(reinterpret_cast<KoDbStub*>(0x1000));
    KoDbObjectId record;
    KoDbHandle handle;
    EXPECT_EQ(id.getLocalId(local), Tarn::eOk);
    EXPECT_TRUE(local.isNull());
    EXPECT_EQ(id.getXrefId(record, handle), Tarn::eInvalidXrefObjectId);
    EXPECT_TRUE(id.isValid());

    ASSERT_EQ(id.setXrefId(KoDbObjectId(), KoDbHandle(0x0102030405060708)), Tarn::eOk);
    EXPECT_EQ(id.getLocalId(local), Tarn::eInvalidXrefObjectId);
    EXPECT_EQ(id.resolveObjectId(local), Tarn::eNullObjectId); // no block record to open
    EXPECT_FALSE(id.isValid());
}

namespace {

class Plain : public KoDbObject
{};

class XrefIds : public kodb::test::BareDatabaseTest
{};

} // namespace

TEST_F(XrefIds, ResolvingOpensTheBlockRecordAndNeedsItsLoadedReference)
{
    const KoDbObjectId block = add(new KoDbBlockTableRecord);
    const KoDbObjectId plain = add(new Plain);
    KoDbXrefObjectId id;
    KoDbObjectId resolved;
    // setXrefId() takes the id of an object of another class without complaint; the mismatch comes
    // out when the id is resolved.
    ASSERT_EQ(id.setXrefId(plain, KoDbHandle(0x2A)), Tarn::eOk);
    EXPECT_EQ(id.resolveObjectId(resolved), Tarn::eNotThatKindOfClass);
    EXPECT_FALSE(id.isValid());

    ASSERT_EQ(id.setXrefId(block, KoDbHandle(0x2A)), Tarn::eOk);
    EXPECT_EQ(id.resolveObjectId(resolved), Tarn::eNoDatabase); // a block that shows no other drawing
    EXPECT_FALSE(id.isValid());
    KoDbObject* open = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(open, block, KoDb::kForWrite), Tarn::eOk); // closed again after the look-up
    ASSERT_EQ(open->close(), Tarn::eOk);
}

TEST(XrefObjectId, RoundTripsThroughResultBuffers)
{
    KoDbXrefObjectId id;
    ASSERT_EQ(id.setXrefId(KoDbObjectId(), KoDbHandle(0x0102030405060708)), Tarn::eOk);
    resbuf* first = nullptr;
    resbuf* last = nullptr;
    ASSERT_EQ(id.serializeToResbuf(first, last), Tarn::eOk);
    ASSERT_EQ(ResbufLen(first), 3);
    EXPECT_EQ(first->restype, 290);
    const std::uint8_t expectedUpper[4] = {1, 2, 3, 4};
    // The bytes in memory are compared, not the number: the handle's upper half lies most
    // significant byte first, whatever the machine's own order.
    EXPECT_EQ(std::memcmp(&first->rbnext->resval.rlong, expectedUpper, 4), 0);
    EXPECT_EQ(last->restype, 91);

    KoDbXrefObjectId back;
    // Reading moves rest past the groups it used, here to null at the end of the list. The list
    // itself stays with the caller, who changes and releases it below.
    const resbuf* rest = first;
    ASSERT_EQ(back.serializeFromResbuf(first, rest), Tarn::eOk);
    EXPECT_EQ(back, id);
    EXPECT_EQ(rest, nullptr);

    first->rbnext->restype = 92;
    EXPECT_EQ(back.serializeFromResbuf(first, rest), Tarn::eInvalidInput);
    koutRelRb(first);
    EXPECT_EQ(back.serializeFromResbuf(nullptr, rest), Tarn::eInvalidInput);
}
