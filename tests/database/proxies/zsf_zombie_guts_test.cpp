/*
 * Fills KoDbZsfZombieGuts with an object's data bits, strings and references, files them through a
 * copy filer and through chains of exchange groups, and checks what comes back. The helper fill
 * writes a copy record by hand and lets the guts read it. The tests then write the guts out, read
 * the result into a second object and compare the bytes of both writings. Other tests feed damaged
 * or misordered input and expect a status. The tests that file guts build a TestHost first.
 */
#include <kodb/database/ids/object_id.h>
#include <kodb/database/proxies/zsf_zombie_guts.h>
#include <kodb/database/proxies/ztx_zombie_guts.h>
#include <kodb/database/resbuf/resbuf.h>

#include "database/filers/binary/memory_buffer.h"
#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "database/filers/in_process/copy_filer.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// No KoDbStub lives at the address: such an id may be filed and compared, but never opened.
KoDbObjectId fakeId(std::uintptr_t address)
{
    return KoDbObjectId(reinterpret_cast<KoDbStub*>(address));
}

// Copies the whole content, size() bytes from data(), so that two filers can be compared by value
// and a failed comparison can print the difference.
std::vector<std::uint8_t> bytesOf(const KoDbZsfCopyFiler& filer)
{
    return std::vector<std::uint8_t>(filer.data(), filer.data() + filer.size());
}

// Guts as a copy would leave them: data bits of the given length, a short string block, two references.
void fill(KoDbZsfZombieGuts& guts, std::uint32_t dataBits)
{
    // The write order is the layout the guts expect: zombie class number, real class number,
    // version word, size word, count of data bits, data, count of string bits, strings, then
    // references up to a zero byte. A count that does not match the bytes behind it would shift
    // everything read after it.
    KoDbZsfCopyFiler source;
    (void)source.writeUInt32(498);
    (void)source.writeUInt32(500);
    (void)source.writeUInt32(KoDb::kZsf2010 | (KoDb::kMReleaseCurrent << 16));
    (void)source.writeUInt32(0x80000000u);
    (void)source.writeUInt32(dataBits);
    // Whole bytes get their index as value, so a lost or swapped byte shows up in a comparison. On
    // a little-endian machine 29 bits give 29 / 8 = 3 bytes: 0, 1 and 2. From 256 bytes on the
    // values repeat.
    for (std::uint32_t i = 0; i < dataBits / 8; ++i)
        (void)source.writeBytes(&i, 1);
    // The 29 % 8 = 5 bits left over still take a full byte. 0xA0 is binary 10100000, so its three
    // low bits, the unused ones when bits are counted from the top, are zero.
    if (dataBits % 8)
        (void)source.writeInt8(static_cast<std::int8_t>(0xA0));
    (void)source.writeUInt32(16);
    (void)source.writeBytes("ab", 2);
    // A reference is one kind byte followed by the id in the form that belongs to the kind; a 0 in
    // the kind's place ends the list. The constants go into variables because writeBytes takes an
    // address.
    const std::uint8_t hardPointer = KoDbZsfZombieGuts::kHardPointer;
    const std::uint8_t softOwner = KoDbZsfZombieGuts::kSoftOwner;
    const std::uint8_t end = 0;
    (void)source.writeBytes(&hardPointer, 1);
    (void)source.writeHardPointerId(KoDbHardPointerId(fakeId(0x1000)));
    (void)source.writeBytes(&softOwner, 1);
    (void)source.writeSoftOwnershipId(KoDbSoftOwnershipId(fakeId(0x2000)));
    (void)source.writeBytes(&end, 1);
    (void)source.seek(0, 0);
    // ASSERT_EQ returns from the function it stands in, so fill has to be void and gives its
    // result back through guts. A failure ends fill alone; the calling test runs on.
    ASSERT_EQ(guts.zsfInFields(&source), Tarn::eOk);
}

} // namespace

TEST(ZsfZombieGuts, ACopyIsReadAndWrittenAgainByteForByte)
{
    kodb::test::TestHost host;
    KoDbZsfZombieGuts guts;
    // 29 bits do not end on a byte boundary, so the exact count has to survive, not just the four
    // bytes that hold the bits.
    fill(guts, 29);
    EXPECT_EQ(guts.zombieClassNumber(), 498u);
    EXPECT_EQ(guts.realClassNumber(), 500u);
    KoDbMemoryBuffer* data = nullptr;
    KoDbMemoryBuffer* references = nullptr;
    guts.getDataRef(data, references);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->bitEnd(), 29u);
    EXPECT_EQ(guts.stringData()->bitEnd(), 16u);

    // The filer used by fill is gone, so the comparison runs between generations: guts write
    // first, copy is read from it and writes second.
    KoDbZsfCopyFiler first;
    ASSERT_EQ(guts.zsfOutFields(&first), Tarn::eOk);
    (void)first.seek(0, 0);
    KoDbZsfZombieGuts copy;
    ASSERT_EQ(copy.zsfInFields(&first), Tarn::eOk);
    KoDbZsfCopyFiler second;
    ASSERT_EQ(copy.zsfOutFields(&second), Tarn::eOk);
    EXPECT_EQ(bytesOf(second), bytesOf(first));

    // Asked of copy, not of guts, so the references have been read twice by now. The two vectors
    // run in parallel: kHardPointer comes back as group code 340 and kSoftOwner as 350, in the
    // order they were written.
    std::vector<KoDbObjectId> ids;
    std::vector<std::int16_t> codes;
    ASSERT_EQ(copy.getReferences(ids, codes), Tarn::eOk);
    EXPECT_EQ(codes, (std::vector<std::int16_t>{340, 350}));
    EXPECT_EQ(ids, (std::vector<KoDbObjectId>{fakeId(0x1000), fakeId(0x2000)}));
}

TEST(ZsfZombieGuts, WithoutReferencesACopyEndsWithTheByteZero)
{
    kodb::test::TestHost host;
    KoDbZsfZombieGuts guts;
    KoDbZsfCopyFiler source;
    // Zombie class 1, real class 2, the version word with 27 in its low half and the maintenance
    // number 53 in its high half, the size word, and 8 data bits, which are the single byte x.
    for (std::uint32_t word : {1u, 2u, 27u | (53u << 16), 0x80000000u, 8u})
        (void)source.writeUInt32(word);
    (void)source.writeBytes("x", 1);
    (void)source.writeUInt32(0);
    const std::uint8_t end = 0;
    (void)source.writeBytes(&end, 1);
    (void)source.seek(0, 0);
    ASSERT_EQ(guts.zsfInFields(&source), Tarn::eOk);
    KoDbZsfCopyFiler out;
    ASSERT_EQ(guts.zsfOutFields(&out), Tarn::eOk);
    // The source ends with a string count of 0 and the zero byte that stands where a reference
    // kind would be. Equal bytes show that the guts write both although there are no strings and
    // no references.
    EXPECT_EQ(bytesOf(out), bytesOf(source));
    EXPECT_EQ(bytesOf(out).back(), 0);
}

// Data of a version with a string block tell an exchange file of such a version the block's size, empty or not.
TEST(ZsfZombieGuts, ExchangeGroupsAnnounceAnEmptyStringBlock)
{
    kodb::test::TestHost host;
    KoDbZsfZombieGuts guts;
    KoDbZsfCopyFiler source;
    for (std::uint32_t word : {1u, 2u, 27u | (53u << 16), 0x80000000u, 8u})
        (void)source.writeUInt32(word);
    (void)source.writeBytes("x", 1);
    (void)source.writeUInt32(0);
    const std::uint8_t end = 0;
    (void)source.writeBytes(&end, 1);
    (void)source.seek(0, 0);
    ASSERT_EQ(guts.zsfInFields(&source), Tarn::eOk);

    BagOutFiler out;
    (void)out.validateForEntities(false);
    ASSERT_EQ(guts.ztxOutFields(&out), Tarn::eOk);
    resbufPointer chain(out.getResBufChain());
    std::vector<std::int16_t> codes;
    for (const resbuf* node = chain.get(); node; node = node->rbnext) {
        codes.push_back(node->restype);
        if (node->restype == 96) {
            EXPECT_EQ(node->resval.rlong, 0);
        }
    }
    // Group 96 comes first with the value 0, while the string chunk group 311 is left out, as
    // there are no bytes to carry.
    EXPECT_EQ(codes, (std::vector<std::int16_t>{96, 93, 310, 94}));

    // The filer reads the chain that resbufPointer holds, so chain is declared first and outlives
    // it.
    BagInFiler in(chain.get(), nullptr);
    KoDbZsfZombieGuts back;
    ASSERT_EQ(back.ztxInFields(&in), Tarn::eOk);
    EXPECT_EQ(back.stringData()->bitEnd(), 0u);
}

TEST(ZsfZombieGuts, DamagedOrMissingDataGivesAStatus)
{
    kodb::test::TestHost host;
    // Guts that were never filled have nothing to write and answer eFilerError, unlike
    // KoDbZtxZombieGuts, which write an end marker when empty.
    KoDbZsfZombieGuts empty;
    KoDbZsfCopyFiler out;
    EXPECT_EQ(empty.zsfOutFields(&out), Tarn::eFilerError);

    KoDbZsfZombieGuts guts;
    fill(guts, 16);
    KoDbZsfCopyFiler huge;
    // 0xFFFFFFF0 data bits, or 536870910 bytes, are announced and the record ends right there. The
    // read has to fail before the guts give up the 16 bits they hold.
    for (std::uint32_t word : {1u, 2u, 27u, 0x80000000u, 0xFFFFFFF0u})
        (void)huge.writeUInt32(word);
    (void)huge.seek(0, 0);
    EXPECT_NE(guts.zsfInFields(&huge), Tarn::eOk);
    KoDbMemoryBuffer* data = nullptr;
    KoDbMemoryBuffer* references = nullptr;
    guts.getDataRef(data, references);
    EXPECT_EQ(data->bitEnd(), 16u); // the old data stay

    KoDbZsfCopyFiler badCode;
    // Both counts are 0, so the next byte is taken for a reference kind. 0x60 is neither a known
    // kind nor the closing 0, and addReference turns the same code down when called directly.
    for (std::uint32_t word : {1u, 2u, 27u, 0x80000000u, 0u, 0u})
        (void)badCode.writeUInt32(word);
    const std::uint8_t unknown = 0x60;
    (void)badCode.writeBytes(&unknown, 1);
    (void)badCode.seek(0, 0);
    EXPECT_EQ(guts.zsfInFields(&badCode), Tarn::eFilerError);
    EXPECT_EQ(guts.addReference(0x60, fakeId(0x10)), Tarn::eFilerError);
}

TEST(ZsfZombieGuts, ExchangeGroupsCarryTheDataInChunksOf127Bytes)
{
    kodb::test::TestHost host;
    KoDbZsfZombieGuts guts;
    // 300 bytes make two full chunks and a rest: 127 + 127 + 46.
    fill(guts, 300 * 8);
    BagOutFiler out;
    (void)out.validateForEntities(false);
    ASSERT_EQ(guts.ztxOutFields(&out), Tarn::eOk);
    resbufPointer chain(out.getResBufChain());
    std::vector<std::int16_t> codes;
    std::vector<std::int16_t> chunkLengths;
    for (const resbuf* node = chain.get(); node; node = node->rbnext) {
        codes.push_back(node->restype);
        if (node->restype == 310)
            chunkLengths.push_back(node->resval.rbinary.clen);
    }
    // The strings come before the data: 96 and 311 carry the size and bytes of the string block,
    // 93 and the 310 groups those of the data, 340 and 350 the references, and 94 closes the
    // record.
    EXPECT_EQ(codes, (std::vector<std::int16_t>{96, 311, 93, 310, 310, 310, 340, 350, 94}));
    EXPECT_EQ(chunkLengths, (std::vector<std::int16_t>{127, 127, 46}));

    BagInFiler in(chain.get(), nullptr);
    KoDbZsfZombieGuts back;
    ASSERT_EQ(back.ztxInFields(&in), Tarn::eOk);
    KoDbZsfCopyFiler first;
    KoDbZsfCopyFiler second;
    // None of the groups above holds the class numbers, so they are set by hand; otherwise the
    // first two words of the records would differ.
    back.setZombieClassNumber(498);
    back.setRealClassNumber(500);
    ASSERT_EQ(guts.zsfOutFields(&first), Tarn::eOk);
    ASSERT_EQ(back.zsfOutFields(&second), Tarn::eOk);
    EXPECT_EQ(bytesOf(second), bytesOf(first));
}

TEST(ZsfZombieGuts, ExchangeChunksOutOfOrderAreRefused)
{
    kodb::test::TestHost host;
    const char bytes[4] = {1, 2, 3, 4};
    struct Case
    {
        const char* what;
        // A lambda without captures converts to this plain function pointer, so each row can bring
        // its own groups.
        void (*write)(BagOutFiler&, const char*);
    };
    // Group 93 counts bits while 310 carries bytes. 64 bits ask for 8 bytes and 4 arrive; 8 bits
    // ask for 1 byte and 4 arrive. The const_cast is needed because the chunk holds a pointer to
    // non-const bytes.
    const Case cases[] = {
        {"chunk before its count",
         [](BagOutFiler& f, const char* b) {
             (void)f.writeBChunk(310, {4, const_cast<char*>(b)});
         }},
        {"chunks short of the count",
         [](BagOutFiler& f, const char* b) {
             (void)f.writeInt32(93, 64);
             (void)f.writeBChunk(310, {4, const_cast<char*>(b)});
         }},
        {"chunk past the count",
         [](BagOutFiler& f, const char* b) {
             (void)f.writeInt32(93, 8);
             (void)f.writeBChunk(310, {4, const_cast<char*>(b)});
         }},
        {"count without chunks", [](BagOutFiler& f, const char*) { (void)f.writeInt32(93, 8); }},
        {"unknown group", [](BagOutFiler& f, const char*) { (void)f.writeInt16(70, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BagOutFiler out;
        (void)out.validateForEntities(false);
        // The closing 94 is added behind each row's groups, so the refusal is due to the row and
        // not to a record that is cut off.
        c.write(out, bytes);
        (void)out.writeInt32(94, 0);
        resbufPointer chain(out.getResBufChain());
        BagInFiler in(chain.get(), nullptr);
        KoDbZsfZombieGuts guts;
        EXPECT_EQ(guts.ztxInFields(&in), Tarn::eBadZtxSequence);
    }
}

TEST(ZombieGutsKinds, EachKindAnswersThroughTheCommonBase)
{
    // The pointers have the base type, so the calls below go through KoDbZombieGuts, and so does
    // the destruction, which needs a virtual destructor.
    std::unique_ptr<KoDbZombieGuts> binary = std::make_unique<KoDbZsfZombieGuts>();
    std::unique_ptr<KoDbZombieGuts> exchange = std::make_unique<KoDbZtxZombieGuts>();
    EXPECT_EQ(binary->gutsKind(), KoDbZombieGuts::kBinaryGuts);
    EXPECT_EQ(exchange->gutsKind(), KoDbZombieGuts::kExchangeGuts);
    // Guts that have read nothing already report a version, a maintenance number and a real class
    // number of 0.
    EXPECT_EQ(binary->version(), KoDb::kZsf2010);
    EXPECT_EQ(exchange->maintenance(), KoDb::kMReleaseCurrent);
    EXPECT_EQ(binary->realClassNumber(), 0u);
}

TEST(ZsfZombieGuts, GutsWithTypeInfoKeepTheTagsOfTheFilerTheyReadFrom)
{
    kodb::test::TestHost host;
    KoDbMemoryZsfFilerWithTypeInfo filer;
    filer.setAllowNoDatabase(true);
    filer.setVersion(KoDb::kZsfR14, KoDb::kMReleaseCurrent);
    // Recording is on before the first write, so that each of the two values leaves a tag.
    filer.setRecordTypes(true);
    (void)filer.writeInt32(7);
    (void)filer.writeDouble(2.5);
    // Taken before seekBits(0) moves the position: this is the length of the two values in bits.
    const auto end = static_cast<std::uint32_t>(filer.data().bitPosition());
    (void)filer.data().seekBits(0);
    filer.setDataEndBits(end);
    // Nothing was written behind the values, so the same bit serves as the end of the data and for
    // the handle stream.
    filer.setHandleStreamMode(true, end);

    KoDbZsfZombieGutsWithTypeInfo guts;
    EXPECT_EQ(guts.gutsKind(), KoDbZombieGuts::kBinaryGutsWithTypeInfo);
    // The filer holds two values and no version word, so the guts are told the version that the
    // filer was set to.
    guts.setVersion(KoDb::kZsfR14, KoDb::kMReleaseCurrent);
    ASSERT_EQ(guts.zsfInFields(&filer), Tarn::eOk);
    EXPECT_EQ(guts.typeTags().size(), 2u);
    KoDbMemoryBuffer* data = nullptr;
    KoDbMemoryBuffer* references = nullptr;
    guts.getDataRef(data, references);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->bitEnd(), end);
}

TEST(ZsfZombieGuts, AnOlderExchangeFileCarriesTheStringsJoinedToTheData)
{
    kodb::test::TestHost host;
    KoDbZsfZombieGuts guts;
    fill(guts, 29);
    BagOutFiler out;
    (void)out.validateForEntities(false);
    // Has to come before ztxOutFields, as the version decides the layout: guts that otherwise give
    // groups 96 and 311 write neither here.
    out.setZsfVersion(KoDb::kZsfR14, KoDb::kMReleaseCurrent);
    ASSERT_EQ(guts.ztxOutFields(&out), Tarn::eOk);
    resbufPointer chain(out.getResBufChain());
    std::vector<std::int16_t> codes;
    for (const resbuf* node = chain.get(); node; node = node->rbnext)
        codes.push_back(node->restype);
    EXPECT_EQ(codes, (std::vector<std::int16_t>{93, 310, 340, 350, 94}));
    // The data, the 16 bits of strings, their 16-bit size and the flag bit.
    EXPECT_EQ(chain.get()->resval.rlong, 29 + 16 + 16 + 1);

    BagInFiler in(chain.get(), nullptr);
    // No group tells the version, so the reader is set to the one that wrote. It then has to split
    // the 62 bits into 29 of data and 16 of strings again.
    in.setZsfVersion(KoDb::kZsfR14, KoDb::kMReleaseCurrent);
    KoDbZsfZombieGuts back;
    ASSERT_EQ(back.ztxInFields(&in), Tarn::eOk);
    EXPECT_EQ(back.stringData()->bitEnd(), 16u);
    KoDbZsfCopyFiler first;
    KoDbZsfCopyFiler second;
    back.setZombieClassNumber(498);
    back.setRealClassNumber(500);
    ASSERT_EQ(guts.zsfOutFields(&first), Tarn::eOk);
    ASSERT_EQ(back.zsfOutFields(&second), Tarn::eOk);
    EXPECT_EQ(bytesOf(second), bytesOf(first));
}
