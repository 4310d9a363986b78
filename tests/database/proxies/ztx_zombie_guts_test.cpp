/*
 * Reads the groups of one exchange record into KoDbZtxZombieGuts and writes them out again, as a
 * group chain and as a binary copy. The fixture builds a sample record with unknownRecord and
 * releases it at the end; the tests on it compare group codes, references and bytes. The remaining
 * tests build short chains or streams by hand to show what empty guts write, which groups are
 * refused, and that a failed read leaves the old data in place.
 */
#include <kodb/database/ids/object_id.h>
#include <kodb/database/proxies/ztx_zombie_guts.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/geometry/linear/point3d.h>

#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "database/filers/in_process/copy_filer.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The address is just a number to tell ids apart; no KoDbStub stands behind it.
KoDbObjectId fakeId(std::uintptr_t address)
{
    return KoDbObjectId(reinterpret_cast<KoDbStub*>(address));
}

// A record of a class nothing defines: what precedes its subclass marker belongs to the object's base.
resbuf* unknownRecord()
{
    // Two 0 groups frame the record: the tests skip MYSTERY to start reading, and NEXT marks where
    // the guts must stop. Between them lie 13 groups of different value types, three of them
    // references.
    BagOutFiler out;
    (void)out.validateForEntities(false);
    (void)out.writeString(0, u"MYSTERY");
    (void)out.writeString(100, u"MysteryThing");
    (void)out.writeString(1, u"kept text");
    (void)out.writePoint3d(10, KoGePoint3d(1.0, 2.0, 3.0));
    (void)out.writeDouble(40, 2.5);
    (void)out.writeInt16(70, -7);
    (void)out.writeInt32(90, 123456);
    (void)out.writeInt16(280, 5);
    (void)out.writeInt16(290, 1);
    const char bytes[] = {1, 2, 3, 4};
    (void)out.writeBChunk(310, kds_binary{4, const_cast<char*>(bytes)});
    (void)out.writeObjectId(331, fakeId(0x1000));
    (void)out.writeObjectId(361, fakeId(0x2000));
    (void)out.writeObjectId(390, fakeId(0x3000));
    (void)out.writeInt32(1071, 9);
    (void)out.writeString(0, u"NEXT");
    // The caller has to release the chain; the fixture does so in its destructor.
    return out.getResBufChain();
}

// A null chain gives an empty list.
std::vector<std::int16_t> codesOf(const resbuf* chain)
{
    std::vector<std::int16_t> codes;
    for (; chain; chain = chain->rbnext)
        codes.push_back(chain->restype);
    return codes;
}

class ZombieGuts : public testing::Test
{
protected:
    ZombieGuts() : record(unknownRecord()) {}
    ~ZombieGuts() override { (void)koutRelRb(record); }

    // Reads the guts from the record past its leading 0 group, as the object reader hands it over.
    Tarn::ErrorStatus readRecord(KoDbZtxZombieGuts& guts)
    {
        BagInFiler filer(record->rbnext, nullptr);
        return guts.ztxInFields(&filer);
    }

    // Declared before record, so the host exists when unknownRecord runs and is still there when
    // the destructor releases the chain. Keep that order.
    kodb::test::TestHost host;
    resbuf* record;
};

std::vector<std::uint8_t> bytesOf(const KoDbZsfCopyFiler& filer)
{
    return std::vector<std::uint8_t>(filer.data(), filer.data() + filer.size());
}

} // namespace

TEST_F(ZombieGuts, KeepsTheGroupsFromTheSubclassMarkerToTheNextObject)
{
    KoDbZtxZombieGuts guts;
    // readRecord would not do here, because the filer is needed afterwards to see where the
    // reading stopped.
    BagInFiler filer(record->rbnext, nullptr);
    ASSERT_EQ(guts.ztxInFields(&filer), Tarn::eOk);
    const std::vector<std::int16_t> expected = {100, 1, 10, 40, 70, 90, 280, 290, 310, 331, 361, 390, 1071};
    EXPECT_EQ(codesOf(guts.data()), expected);
    resbuf item{};
    // Halting is switched off so that the filer gives out the 0 group at which the guts stopped.
    filer.haltAtClassBoundries(false);
    ASSERT_EQ(filer.readResBuf(&item), Tarn::eOk);
    EXPECT_EQ(item.restype, 0); // the next object's group was given back
    EXPECT_EQ(std::u16string(item.resval.rstring), u"NEXT");

    BagOutFiler out;
    (void)out.validateForEntities(false);
    ASSERT_EQ(guts.ztxOutFields(&out), Tarn::eOk);
    resbufPointer written(out.getResBufChain());
    EXPECT_EQ(codesOf(written.get()), expected);
    // Equal codes would not show a lost value, so the text of the second group, code 1, is
    // compared as well.
    const resbuf* text = written.get()->rbnext;
    EXPECT_EQ(std::u16string(text->resval.rstring), u"kept text");
}

TEST_F(ZombieGuts, ARecordWithoutSubclassMarkerIsRefusedAndTheDataKept)
{
    KoDbZtxZombieGuts guts;
    // The guts are filled first so that the failed read has something to lose: the 13 groups must
    // still be there after it.
    ASSERT_EQ(readRecord(guts), Tarn::eOk);
    BagInFiler filer(record, nullptr); // starts at the 0 group
    EXPECT_EQ(guts.ztxInFields(&filer), Tarn::eBadZtxSequence);
    EXPECT_EQ(codesOf(guts.data()).size(), 13u);
}

TEST_F(ZombieGuts, ReportsEveryReferenceWhateverItsCode)
{
    KoDbZtxZombieGuts guts;
    ASSERT_EQ(readRecord(guts), Tarn::eOk);
    std::vector<KoDbObjectId> ids;
    std::vector<std::int16_t> codes;
    ASSERT_EQ(guts.getReferences(ids, codes), Tarn::eOk);
    // Each code pairs with the id at the same index. 390 is reported as a reference just as 331
    // and 361 are.
    EXPECT_EQ(codes, (std::vector<std::int16_t>{331, 361, 390}));
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0], fakeId(0x1000));
    EXPECT_EQ(ids[2], fakeId(0x3000));
}

TEST_F(ZombieGuts, ACopyKeepsEveryGroupAndIsFiledAgainByteForByte)
{
    KoDbZtxZombieGuts guts;
    ASSERT_EQ(readRecord(guts), Tarn::eOk);
    KoDbZsfCopyFiler first;
    ASSERT_EQ(guts.zsfOutFields(&first), Tarn::eOk);
    // Without a class description the record starts with the size word that holds bit 31 alone.
    const std::vector<std::uint8_t> bytes = bytesOf(first);
    // The expected prefix is produced by a filer too, so the test does not depend on how a 32-bit
    // word is laid out in bytes.
    KoDbZsfCopyFiler word;
    ASSERT_EQ(word.writeUInt32(0x80000000u), Tarn::eOk);
    const std::vector<std::uint8_t> wordBytes = bytesOf(word);
    // std::equal reads as many bytes from the record as the word has, so a shorter record must
    // stop the test here.
    ASSERT_GE(bytes.size(), wordBytes.size());
    EXPECT_TRUE(std::equal(wordBytes.begin(), wordBytes.end(), bytes.begin()));

    ASSERT_EQ(first.seek(0, 0), Tarn::eOk);
    KoDbZtxZombieGuts copy;
    ASSERT_EQ(copy.zsfInFields(&first), Tarn::eOk);
    EXPECT_EQ(codesOf(copy.data()), codesOf(guts.data()));
    // The boolean group 290 is looked up to see that its 1 comes back in resval.rint after filing.
    const resbuf* boolean = copy.data();
    while (boolean && boolean->restype != 290)
        boolean = boolean->rbnext;
    ASSERT_NE(boolean, nullptr);
    EXPECT_EQ(boolean->resval.rint, 1);

    KoDbZsfCopyFiler second;
    ASSERT_EQ(copy.zsfOutFields(&second), Tarn::eOk);
    EXPECT_EQ(bytesOf(second), bytes);
}

TEST(ZombieGutsFiling, EmptyGutsWriteOnlyTheEndMarker)
{
    kodb::test::TestHost host;
    KoDbZtxZombieGuts guts;
    KoDbZsfCopyFiler filer;
    ASSERT_EQ(guts.zsfOutFields(&filer), Tarn::eOk);
    // Without groups there is no size word either: the output is a 16-bit 0, in the form of a
    // group code.
    KoDbZsfCopyFiler expected;
    ASSERT_EQ(expected.writeInt16(0), Tarn::eOk);
    EXPECT_EQ(bytesOf(filer), bytesOf(expected));
}

TEST(ZombieGutsFiling, GroupsWithoutAFiledFormAreRefusedWithAStatus)
{
    kodb::test::TestHost host;
    for (std::int16_t code : {std::int16_t(103), std::int16_t(1006)}) {
        SCOPED_TRACE(code);
        KoDbZtxZombieGuts guts;
        // A 100 group with an empty text goes first, so that the chain starts as a read record
        // does and the refusal falls on the second group.
        resbuf* marker = koutNewRb(100);
        marker->resval.rstring = static_cast<char16_t*>(std::calloc(1, sizeof(char16_t)));
        marker->rbnext = koutNewRb(code);
        // The guts take the chain over, so the test does not release it.
        guts.setData(marker);
        KoDbZsfCopyFiler filer;
        EXPECT_EQ(guts.zsfOutFields(&filer), Tarn::eFilerError);
        BagOutFiler out;
        (void)out.validateForEntities(false);
        EXPECT_NE(guts.ztxOutFields(&out), Tarn::eOk);
    }
}

TEST(ZombieGutsFiling, ATruncatedCopyFailsAndKeepsTheOldData)
{
    kodb::test::TestHost host;
    KoDbZtxZombieGuts guts;
    resbuf* marker = koutNewRb(90);
    marker->resval.rlong = 4;
    guts.setData(marker);
    KoDbZsfCopyFiler filer;
    // The stream is in order up to group code 40: size word, code, and then the end, where the
    // eight bytes of a double should follow.
    ASSERT_EQ(filer.writeUInt32(0x80000000u), Tarn::eOk);
    ASSERT_EQ(filer.writeInt16(40), Tarn::eOk); // a real announced, never written
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    EXPECT_NE(guts.zsfInFields(&filer), Tarn::eOk);
    ASSERT_NE(guts.data(), nullptr);
    // The 90 group set before the read is still the first one, so the new chain did not replace it
    // halfway.
    EXPECT_EQ(guts.data()->restype, 90);
}
