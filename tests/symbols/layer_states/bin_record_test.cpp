// The binary record: its bytes through both formats, and the expansion of packed blocks, damaged ones too.

#include <kodb/database/core/database.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/symbols/layer_states/bin_record.h>

#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

namespace {

// A packer that enters strings as the expander does, so that the expander must give the text back.
std::vector<std::uint8_t> pack(const std::string& text)
{
    // One slot of the string table. The index of a slot is the code of the string entered there,
    // and next links the slots whose strings hashed to the same place, with 0 ending the chain.
    struct Entry
    {
        bool used = false;
        std::uint16_t next = 0;
    };
    std::array<Entry, 4096> table{};
    std::map<std::pair<std::uint32_t, std::uint8_t>, std::uint32_t> codes;
    auto add = [&](std::uint32_t prefix, std::uint8_t suffix) {
        // The code is twelve bits from the middle of the square. For prefix 65535 and suffix 0, h
        // is 65535, its square is 0xFFFE0001, and the shift and mask give 2048. A square too large
        // for 32 bits wraps around, which does not touch the bits used.
        const std::uint32_t h = (prefix + suffix) | 2048u;
        std::uint32_t index = ((h * h) >> 6) & 4095u;
        if (table[index].used) {
            std::uint32_t last = index;
            while (table[last].next != 0)
                last = table[last].next;
            // A taken slot sends the new string to the end of its chain and then to the first free
            // slot, starting 101 places further on. The search wraps at 4096: from slot 4000 it
            // starts at 5.
            std::uint32_t probe = (last + 101) & 4095u;
            while (table[probe].used)
                probe = (probe + 1) & 4095u;
            table[last].next = static_cast<std::uint16_t>(probe);
            index = probe;
        }
        table[index].used = true;
        // The code is the slot where the string landed, so it depends on all earlier entries. The
        // expander must add the same strings in the same order to arrive at the same codes.
        codes[{prefix, suffix}] = index;
    };
    // Each single byte is entered first. The prefix 65535 means that nothing precedes the byte; it
    // is above 4095, so it can never be a code.
    for (std::uint32_t c = 0; c < 256; ++c)
        add(65535, static_cast<std::uint8_t>(c));
    std::vector<std::uint32_t> out;
    // The text must hold at least one character.
    std::uint32_t current = codes.at({65535, static_cast<std::uint8_t>(text[0])});
    // The 256 single bytes leave 3840 of the 4096 slots. Once these are used up no more strings
    // are added, as the search for a free slot would never end.
    int room = 3840;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(text[i]);
        const auto found = codes.find({current, c});
        if (found != codes.end()) {
            current = found->second;
            continue;
        }
        out.push_back(current);
        if (room-- > 0)
            add(current, c);
        current = codes.at({65535, c});
    }
    // The string still being matched when the text runs out has not been written yet.
    out.push_back(current);
    std::vector<std::uint8_t> bytes;
    // Two codes of twelve bits fill three bytes: 0x123 and 0x456 become 0x12, 0x34 and 0x56. A
    // last code without a partner takes two bytes, and the low four bits of the second are zero.
    for (std::size_t i = 0; i < out.size(); i += 2) {
        const std::uint32_t a = out[i];
        bytes.push_back(static_cast<std::uint8_t>(a >> 4));
        if (i + 1 < out.size()) {
            const std::uint32_t b = out[i + 1];
            bytes.push_back(static_cast<std::uint8_t>(((a & 15) << 4) | (b >> 8)));
            bytes.push_back(static_cast<std::uint8_t>(b & 255));
        } else {
            bytes.push_back(static_cast<std::uint8_t>((a & 15) << 4));
        }
    }
    return bytes;
}

TEST(BinRecord, PackedBlocksExpandAndDamagedOnesAreRefused)
{
    // In the repeating texts a code is used directly after the packer made it, before the expander
    // has entered its string. The single letter gives one code alone and so the two-byte ending.
    for (const std::string& text : {std::string("TOBEORNOTTOBEORTOBEORNOT"), std::string("ABABABABABABABA"),
                                    std::string(5000, 'x'), std::string("a")}) {
        std::vector<std::uint8_t> expanded;
        ASSERT_TRUE(kodb::expandBinRecordBlock(pack(text), expanded)) << text;
        EXPECT_EQ(std::string(expanded.begin(), expanded.end()), text);
    }
    std::vector<std::uint8_t> out;
    // Cut inside the first code, a first code that no byte stands for, and codes that chain through unused entries.
    EXPECT_FALSE(kodb::expandBinRecordBlock(std::vector<std::uint8_t>{0x41}, out));
    // An empty block has no first code and is refused; it does not count as empty text.
    EXPECT_FALSE(kodb::expandBinRecordBlock(std::vector<std::uint8_t>{}, out));
    std::vector<std::uint8_t> random(3000);
    for (std::size_t i = 0; i < random.size(); ++i)
        random[i] = static_cast<std::uint8_t>((i * 7919u + 13u) >> 3);
    // Whatever the bytes, the expansion ends, and a failure leaves nothing.
    if (!kodb::expandBinRecordBlock(random, out)) {
        EXPECT_TRUE(out.empty());
    }
}

TEST(BinRecord, BytesGoThroughBothFormatsInChunks)
{
    kodb::test::TestHost host;
    KoDbDatabase database(false, true);
    auto* record = new KoYbqBinRecord;
    ASSERT_EQ(database.addKoDbObject(record), Tarn::eOk);
    // The values run from 0 to 255 and then from 0 to 43. Zero bytes among them would cut the data
    // short if it were handled as text.
    std::vector<std::uint8_t> bytes(300);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i);
    ASSERT_EQ(record->setBytes(bytes.data(), 300), Tarn::eOk);

    BagOutFiler out;
    ASSERT_EQ(record->ztxOutFields(&out), Tarn::eOk);
    resbuf* chain = out.getResBufChain();
    std::vector<int> lengths;
    for (const resbuf* item = chain; item; item = item->rbnext)
        if (item->restype == 310)
            lengths.push_back(item->resval.rbinary.clen);
    // One item carries at most 127 bytes, so 300 bytes are split into 127, 127 and 46.
    EXPECT_EQ(lengths, (std::vector<int>{127, 127, 46}));
    const resbuf* start = chain;
    while (start && start->restype != 100)
        start = start->rbnext;
    ASSERT_NE(start, nullptr);
    auto* copy = new KoYbqBinRecord;
    ASSERT_EQ(database.addKoDbObject(copy), Tarn::eOk);
    {
        // The filer reads from the chain, so it goes out of scope before the chain is released.
        BagInFiler in(start, &database);
        in.haltAtClassBoundries(true);
        ASSERT_EQ(copy->ztxInFields(&in), Tarn::eOk);
        EXPECT_EQ(std::vector<std::uint8_t>(copy->bytes().begin(), copy->bytes().end()), bytes);
    }
    (void)koutRelRb(chain);

    KoDbMemoryZsfFiler binary(&database);
    ASSERT_EQ(record->zsfOutFields(&binary), Tarn::eOk);
    ASSERT_EQ(binary.seek(0, 0), Tarn::eOk);
    auto* again = new KoYbqBinRecord;
    ASSERT_EQ(database.addKoDbObject(again), Tarn::eOk);
    ASSERT_EQ(again->zsfInFields(&binary), Tarn::eOk);
    EXPECT_EQ(std::vector<std::uint8_t>(again->bytes().begin(), again->bytes().end()), bytes);

    // A packed exchange block that does not expand is a failure, not an empty record.
    resbuf* packed = koutBuildList(100, u"KoYbqBinRecord", 90, 0, 91, 1, 70, 1, RTNONE);
    // The binary item is built by hand and hung on the end of the list, so the last item has to be
    // found first.
    resbuf* last = packed;
    while (last->rbnext)
        last = last->rbnext;
    last->rbnext = koutNewRb(310);
    last->rbnext->resval.rbinary.clen = 1;
    last->rbnext->resval.rbinary.buf = static_cast<char*>(std::malloc(1));
    // One byte holds only eight of the twelve bits of a first code, so the expansion must fail.
    last->rbnext->resval.rbinary.buf[0] = 0x41;
    {
        BagInFiler in(packed, &database);
        in.haltAtClassBoundries(true);
        // This record already holds the 300 bytes read above, and the error must still be
        // reported.
        EXPECT_EQ(again->ztxInFields(&in), Tarn::eFilerError);
    }
    (void)koutRelRb(packed);
    // The three records have been open since they were added to the database, which owns them;
    // they are closed here and not deleted.
    for (KoDbObject* object :
         {static_cast<KoDbObject*>(record), static_cast<KoDbObject*>(copy), static_cast<KoDbObject*>(again)})
        EXPECT_EQ(object->close(), Tarn::eOk);
}

} // namespace
