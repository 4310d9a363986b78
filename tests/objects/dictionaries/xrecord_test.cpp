/*
 * Tests an xrecord's data at three levels: the packed bytes, the object that holds them, and the
 * files it is saved to. Items go in as resbuf nodes, appendItem packs them into a Buffer, and
 * stepItem and decodeItem walk that buffer back, with texts in a wide or a narrow form. Xrecords
 * take and return the same data as chains, which the tests compare as lists of code and value.
 * Damaged data are made by writing the fields by hand to a copy filer, behind the part a plain
 * object writes. A chain received from the library is released by its receiver.
 */
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/dependencies/file_dependency.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/group_codes.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/code_page.h>
#include <kodb/objects/dictionaries/vba_project.h>
#include <kodb/objects/dictionaries/xrecord.h>

#include "database/core/database_imp.h"
#include "database/filers/binary/memory_filer.h"
#include "database/filers/in_process/copy_filer.h"
#include "database/objects/xdata.h"
#include "objects/dictionaries/xrecord_data.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Adds nothing to KoDbObject, so its zsfOutFields writes just the part that comes first in an
// xrecord's record. Tests put that part in a filer and then write lengths and bytes of their own
// after it. It also serves as an object to refer to.
class Plain : public KoDbObject
{};

/// A chain built from nodes the test owns; texts point at literals, so nothing is freed.
struct Item
{
    resbuf node{};
    explicit Item(std::int16_t code) { node.restype = code; }
};

/// Reads back the chain of an xrecord as (code, text) pairs for comparison.
std::vector<std::pair<int, std::u16string>> describe(const KoDbXrecord& xrecord)
{
    std::vector<std::pair<int, std::u16string>> result;
    resbuf* chain = nullptr;
    EXPECT_EQ(xrecord.rbChain(&chain), Tarn::eOk);
    for (resbuf* item = chain; item; item = item->rbnext) {
        std::u16string value;
        // A value is read for codes 1, 100, 101 and 70; other codes give an empty text, so a 360
        // item shows as {360, u""}. The 70 case makes one character from u'0' plus the number,
        // which is right for 0 to 9: 4 becomes u"4".
        if (item->restype == 1 || item->restype == 100 || item->restype == 101)
            value = item->resval.rstring;
        else if (item->restype == 70)
            value = std::u16string(1, static_cast<char16_t>(u'0' + item->resval.rint));
        result.emplace_back(item->restype, value);
    }
    koutRelRb(chain);
    return result;
}

} // namespace

TEST(XrecordData, ItemsPackAsTheirTypesSay)
{
    kodb::test::TestHost host;
    kodb::xrecord::Buffer buffer;
    resbuf point{};
    point.restype = 10;
    ASSERT_EQ(kodb::xrecord::appendItem(buffer, point, nullptr, false), Tarn::eOk);
    // Two bytes of code and three doubles of eight: 2 + 24 = 26.
    EXPECT_EQ(buffer.size(), 26u);

    resbuf reference{};
    reference.restype = 340;
    ASSERT_EQ(kodb::xrecord::appendItem(buffer, reference, nullptr, false), Tarn::eOk);
    // The reference adds 2 + 8 = 10 bytes. Its name is zero, which is stored as eight zero bytes
    // rather than refused.
    EXPECT_EQ(buffer.size(), 36u);
    EXPECT_TRUE(std::all_of(buffer.end() - 8, buffer.end(), [](std::uint8_t b) { return b == 0; }));

    char bytes[255] = {};
    resbuf chunk{};
    chunk.restype = 310;
    chunk.resval.rbinary = {255, bytes};
    ASSERT_EQ(kodb::xrecord::appendItem(buffer, chunk, nullptr, false), Tarn::eOk);
    // 258 is the code's two bytes, one byte for the length and the 255 bytes themselves; 255 is
    // the most that one length byte can tell.
    EXPECT_EQ(buffer.size(), 36u + 258u);
    EXPECT_TRUE(kodb::xrecord::isWellFormed(buffer, false));
}

// The room told for an item is what storing it takes, for every type: a record filled from a chain takes its buffer
// once, in just that size.
TEST(XrecordData, TheRoomToldForAnItemIsWhatStoringItTakes)
{
    kodb::test::TestHost host;
    char bytes[40] = {};
    char16_t text[] = u"a text of some length";
    char16_t handle[] = u"1F";
    struct Case
    {
        std::int16_t code;
        int variant;
    };
    // Variants: 0 as zeroed, 1 a text, 2 an empty text, 3 a chunk of 40 bytes, 4 an empty chunk, 5 a handle.
    const Case cases[] = {{10, 0},  {40, 0},  {90, 0},  {70, 0},  {280, 0}, {1, 1},   {1, 2},   {300, 1},
                          {310, 3}, {310, 4}, {320, 5}, {330, 0}, {340, 0}, {350, 0}, {360, 0}, {1004, 3}};
    kodb::xrecord::Buffer buffer;
    std::size_t told = 0;
    for (const Case& entry : cases) {
        // Zeroed for each case, so variant 0 packs a zero value or a null reference. The empty
        // text of variant 2 points at the terminator of text and is therefore not a null pointer.
        resbuf item{};
        item.restype = entry.code;
        if (entry.variant == 1)
            item.resval.rstring = text;
        else if (entry.variant == 2)
            item.resval.rstring = text + std::char_traits<char16_t>::length(text);
        else if (entry.variant == 3)
            item.resval.rbinary = {40, bytes};
        else if (entry.variant == 4)
            item.resval.rbinary = {0, bytes};
        else if (entry.variant == 5)
            item.resval.rstring = handle;
        // The size before the item goes in is what makes the room it took measurable: the text of
        // 21 characters, for one, takes 4 + 42 = 46 bytes in the wide form.
        const std::size_t before = buffer.size();
        ASSERT_EQ(kodb::xrecord::appendItem(buffer, item, nullptr, false), Tarn::eOk) << entry.code;
        EXPECT_EQ(kodb::xrecord::wideItemBytes(item), buffer.size() - before) << entry.code;
        told += kodb::xrecord::wideItemBytes(item);
    }
    // The buffer began empty, so the sum of the room told for the items has to be its whole size.
    EXPECT_EQ(told, buffer.size());
}

// Each item is read back from where the one before it ends with the code and the value it was stored with, in both
// forms of text.
TEST(XrecordData, EveryTypeComesBackFromItsPlaceAsItWasStored)
{
    kodb::test::TestHost host;
    char bytes[5] = {1, 2, 3, 4, 5};
    char16_t text[] = u"Tür 12";
    char16_t empty[] = u"";
    char16_t handle[] = u"1F";
    // The same items go through both forms. The flag given to appendItem must be given again to
    // isWellFormed, decodeItem and stepItem, as the bytes of a text differ between the forms.
    for (const bool narrow : {false, true}) {
        std::vector<resbuf> items(11);
        items[0].restype = 10;
        items[0].resval.rpoint[0] = 1.5;
        items[0].resval.rpoint[1] = -2.25;
        items[0].resval.rpoint[2] = 1e300;
        items[1].restype = 40;
        items[1].resval.rreal = 0.1;
        items[2].restype = 90;
        items[2].resval.rlong = -123456789;
        items[3].restype = 70;
        items[3].resval.rint = -2;
        items[4].restype = 280;
        items[4].resval.rint = 200;
        items[5].restype = 1;
        items[5].resval.rstring = text;
        items[6].restype = 300;
        items[6].resval.rstring = empty;
        items[7].restype = 310;
        items[7].resval.rbinary = {5, bytes};
        items[8].restype = 320;
        items[8].resval.rstring = handle;
        items[9].restype = 340;
        items[10].restype = 1004;
        items[10].resval.rbinary = {0, bytes};
        kodb::xrecord::Buffer buffer;
        for (const resbuf& item : items)
            ASSERT_EQ(kodb::xrecord::appendItem(buffer, item, nullptr, narrow), Tarn::eOk) << item.restype;
        ASSERT_TRUE(kodb::xrecord::isWellFormed(buffer, narrow));
        std::uint32_t offset = 0;
        for (const resbuf& stored : items) {
            resbuf back{};
            // decodeItem takes the offset but does not move it; stepItem at the end of the loop
            // does. The two must be used on the same offset in this order, or an item would be
            // skipped.
            ASSERT_EQ(kodb::xrecord::decodeItem(buffer, offset, narrow, back, nullptr), Tarn::eOk) << stored.restype;
            EXPECT_EQ(back.restype, stored.restype);
            switch (kodbGroupCodeToType(static_cast<std::int16_t>(stored.restype))) {
            case kKoDbTypePoint:
                for (int axis = 0; axis < 3; ++axis)
                    EXPECT_EQ(back.resval.rpoint[axis], stored.resval.rpoint[axis]);
                break;
            case kKoDbTypeReal: EXPECT_EQ(back.resval.rreal, stored.resval.rreal); break;
            case kKoDbTypeInt32: EXPECT_EQ(back.resval.rlong, stored.resval.rlong); break;
            case kKoDbTypeInt16: EXPECT_EQ(back.resval.rint, stored.resval.rint); break;
            // One byte is stored, so 200 may come back as -56. Masking both sides with 0xFF gives
            // 200 either way.
            case kKoDbTypeInt8: EXPECT_EQ(back.resval.rint & 0xFF, stored.resval.rint & 0xFF); break;
            case kKoDbTypeText:
            case kKoDbTypeHandle:
                ASSERT_NE(back.resval.rstring, nullptr);
                EXPECT_EQ(std::u16string(back.resval.rstring), std::u16string(stored.resval.rstring));
                break;
            case kKoDbTypeBinaryChunk:
                ASSERT_EQ(back.resval.rbinary.clen, stored.resval.rbinary.clen);
                EXPECT_EQ(std::memcmp(back.resval.rbinary.buf, stored.resval.rbinary.buf,
                                      static_cast<std::size_t>(stored.resval.rbinary.clen)),
                          0);
                break;
            default: break;
            }
            // back is on the stack, so just what it points at is freed, the decoded text or chunk.
            // koutRelRb would try to free the node too.
            kodbFreeResBufContents(&back);
            const bool last = &stored == &items.back();
            // Past the last item stepItem answers eIteratorDone, not eOk, and still moves the
            // offset, which the check after the loop finds at the end of the buffer.
            ASSERT_EQ(kodb::xrecord::stepItem(buffer, offset, narrow), last ? Tarn::eIteratorDone : Tarn::eOk)
                << stored.restype;
        }
        EXPECT_EQ(offset, buffer.size());
    }
}

// Each refusal must leave no bytes behind: one good item goes in first, and the buffer is compared
// with a copy of itself after the last of the refused ones.
TEST(XrecordData, ItemsThatCannotBeKeptWholeAreRefusedAndLeaveTheBuffer)
{
    kodb::test::TestHost host;
    kodb::xrecord::Buffer buffer;
    resbuf first{};
    first.restype = 70;
    first.resval.rint = 3;
    ASSERT_EQ(kodb::xrecord::appendItem(buffer, first, nullptr, false), Tarn::eOk);
    const kodb::xrecord::Buffer before = buffer;

    // 70000 characters are more than a two-byte count can tell, whose limit is 65535. Both forms
    // refuse the text instead of cutting it.
    std::u16string longText(70000, u'x');
    resbuf text{};
    text.restype = 1;
    text.resval.rstring = longText.data();
    EXPECT_EQ(kodb::xrecord::appendItem(buffer, text, nullptr, false), Tarn::eStringTooLong);
    EXPECT_EQ(kodb::xrecord::appendItem(buffer, text, nullptr, true), Tarn::eStringTooLong);

    char bytes[300] = {};
    resbuf chunk{};
    chunk.restype = 310;
    chunk.resval.rbinary = {300, bytes};
    EXPECT_EQ(kodb::xrecord::appendItem(buffer, chunk, nullptr, false), Tarn::eInvalidInput);

    resbuf unknown{};
    unknown.restype = 25;
    EXPECT_EQ(kodb::xrecord::appendItem(buffer, unknown, nullptr, false), Tarn::eInvalidZtxCode);

    resbuf badName{};
    badName.restype = 330;
    // A name that is not zero has to lead to an object; this one does not. The zero name of a null
    // reference is accepted in the tests above.
    badName.resval.rlname[0] = 0x12340;
    EXPECT_EQ(kodb::xrecord::appendItem(buffer, badName, nullptr, false), Tarn::eInvalidKdsName);
    EXPECT_EQ(buffer, before);
}

TEST(XrecordData, StepsFindTheEndOrTheDamage)
{
    kodb::xrecord::Buffer buffer;
    resbuf text{};
    text.restype = 1;
    text.resval.rstring = const_cast<char16_t*>(u"abc");
    ASSERT_EQ(kodb::xrecord::appendItem(buffer, text, nullptr, false), Tarn::eOk);
    std::uint32_t offset = 0;
    EXPECT_EQ(kodb::xrecord::stepItem(buffer, offset, false), Tarn::eIteratorDone);
    // Three characters take 6 bytes, and 4 bytes go before them, so the one item ends at 10.
    EXPECT_EQ(offset, 10u);
    buffer.pop_back();
    offset = 0;
    // With nine bytes left the text claims one byte more than there is, which is damage and not
    // the end.
    EXPECT_EQ(kodb::xrecord::stepItem(buffer, offset, false), Tarn::eInvalidInput);
    // Set to 99 so that the 0 found later must have been written by isWellFormed. It is the offset
    // up to which the items are whole, here none of them.
    std::uint32_t good = 99;
    EXPECT_FALSE(kodb::xrecord::isWellFormed(buffer, false, &good));
    EXPECT_EQ(good, 0u);
    offset = 20;
    EXPECT_EQ(kodb::xrecord::stepItem(buffer, offset, false), Tarn::eInvalidInput);
}

TEST(Xrecord, ChainsGoInAndComeBackAndOwnedObjectsAreAdopted)
{
    kodb::test::TestHost host;
    KoDbDatabase database{false, true};
    auto* xrecord = new KoDbXrecord;
    KoDbObjectId xrecordId;
    ASSERT_EQ(database.addKoDbObject(xrecordId, xrecord), Tarn::eOk);
    auto* owned = new Plain;
    KoDbObjectId ownedId;
    ASSERT_EQ(database.addKoDbObject(ownedId, owned), Tarn::eOk);
    // Closed before the chain goes in, because adopting the object changes its owner and so has to
    // open it for writing.
    ASSERT_EQ(owned->close(), Tarn::eOk);

    resbuf* chain = koutBuildList(1, u"hello", 70, 4, 0);
    ASSERT_NE(chain, nullptr);
    // This node is on the stack, while the chain from koutBuildList is on the heap. It is hung on
    // the end for the call and taken off again below, as koutRelRb would otherwise free a node it
    // did not allocate.
    resbuf owner{};
    owner.restype = 360;
    owner.resval.rlname[0] = static_cast<std::int64_t>(ownedId.asValue());
    resbuf* last = chain;
    while (last->rbnext)
        last = last->rbnext;
    last->rbnext = &owner;
    ASSERT_EQ(xrecord->setFromRbChain(*chain), Tarn::eOk);
    last->rbnext = nullptr;
    koutRelRb(chain);

    EXPECT_EQ(describe(*xrecord), (std::vector<std::pair<int, std::u16string>>{{1, u"hello"}, {70, u"4"}, {360, u""}}));
    resbuf* back = nullptr;
    ASSERT_EQ(xrecord->rbChain(&back), Tarn::eOk);
    EXPECT_EQ(static_cast<std::uint64_t>(back->rbnext->rbnext->resval.rlname[0]), ownedId.asValue());
    // The id comes back as a sealed name, which readers that check names take.
    KoDbObjectId named;
    EXPECT_EQ(kodbGetObjectId(named, back->rbnext->rbnext->resval.rlname), Tarn::eOk);
    EXPECT_EQ(named, ownedId);
    koutRelRb(back);

    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, ownedId, KoDb::kForRead), Tarn::eOk);
    // Putting a 360 item into the data through setFromRbChain also makes the xrecord the owner of
    // the object named.
    EXPECT_EQ(object->ownerId(), xrecordId);
    ASSERT_EQ(object->close(), Tarn::eOk);

    KoDbXrecordIterator iterator(xrecord);
    std::vector<int> codes;
    for (; !iterator.done(); (void)iterator.next())
        codes.push_back(iterator.curRestype());
    EXPECT_EQ(codes, (std::vector<int>{1, 70, 360}));
    EXPECT_EQ(iterator.curRestype(), -1);
    ASSERT_EQ(xrecord->close(), Tarn::eOk);
}

TEST(Xrecord, ACopyFilerCarriesTheDataAndAFileLengthBeyondTheRecordIsRefused)
{
    kodb::test::TestHost host;
    KoDbXrecord xrecord;
    resbuf* chain = koutBuildList(1, u"text", 70, 2, 0);
    ASSERT_EQ(xrecord.setFromRbChain(*chain), Tarn::eOk);
    koutRelRb(chain);
    // Filed after the data, so a copy that read the wrong number of bytes would not get this value
    // back.
    xrecord.setMergeStyle(KoDb::kDupMangleName);

    KoDbZsfCopyFiler filer;
    ASSERT_EQ(xrecord.zsfOutFields(&filer), Tarn::eOk);
    filer.rewind();
    KoDbXrecord copy;
    ASSERT_EQ(copy.zsfInFields(&filer), Tarn::eOk);
    EXPECT_EQ(describe(copy), describe(xrecord));
    EXPECT_EQ(copy.mergeStyle(), KoDb::kDupMangleName);

    // A record whose length claims far more bytes than follow.
    KoDbZsfCopyFiler lying;
    Plain plain;
    ASSERT_EQ(plain.zsfOutFields(&lying), Tarn::eOk);
    // The length claims 0x7FFFFFF0 bytes, and just the four of the next number follow. The check
    // on dataLength shows that the refused read leaves the xrecord empty.
    ASSERT_EQ(lying.writeInt32(0x7FFFFFF0), Tarn::eOk);
    ASSERT_EQ(lying.writeInt32(0), Tarn::eOk);
    lying.rewind();
    KoDbXrecord damaged;
    EXPECT_NE(damaged.zsfInFields(&lying), Tarn::eOk);
    EXPECT_EQ(damaged.dataLength(), 0u);

    KoDbZsfCopyFiler negative;
    ASSERT_EQ(plain.zsfOutFields(&negative), Tarn::eOk);
    ASSERT_EQ(negative.writeInt32(-5), Tarn::eOk);
    negative.rewind();
    EXPECT_NE(damaged.zsfInFields(&negative), Tarn::eOk);
}

// A drawing file of an xrecord names the standards files its texts name among the files the drawing depends on;
// copies do not.
TEST(Xrecord, ADrawingFileRecordsTheStandardsFilesItsTextsName)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    auto* xrecord = new KoDbXrecord;
    KoDbObjectId id;
    ASSERT_EQ(database.addKoDbObject(id, xrecord), Tarn::eOk);
    const kodb::test::TempFolder folder;
    const std::u16string office = folder.write("Office.ZSQ", "rules");
    const std::u16string second = folder.write("b.zsq", "rules");
    (void)folder.write("office.txt", "notes");
    const std::u16string notes = folder.file("office.txt");
    // Of the four texts two count: the upper-case Office.ZSQ, so case does not matter in the
    // extension, and b.zsq. The .txt path and the bare .zsq under code 300 add nothing.
    resbuf* chain = koutBuildList(1, notes.c_str(), 1, office.c_str(), 300, u".zsq", 1, second.c_str(), 0);
    ASSERT_EQ(xrecord->setFromRbChain(*chain), Tarn::eOk);
    koutRelRb(chain);
    KoFileDependencyManager& dependencies = database.imp()->fileDependencies();
    const std::int32_t before = dependencies.countEntries();
    KoDbZsfCopyFiler copy;
    ASSERT_EQ(xrecord->zsfOutFields(&copy), Tarn::eOk);
    EXPECT_EQ(dependencies.countEntries(), before);
    KoDbMemoryZsfFiler file(&database);
    ASSERT_EQ(xrecord->zsfOutFields(&file), Tarn::eOk);
    EXPECT_EQ(dependencies.countEntries(), before + 2);
    ASSERT_EQ(dependencies.iteratorInitialize(u"Tarn:Standards", false, false, false), Tarn::eOk);
    int standards = 0;
    // iteratorNext answers 0 at the end. Two entries under this feature match the two the count
    // grew by, so both were filed as standards.
    while (dependencies.iteratorNext() != 0)
        ++standards;
    EXPECT_EQ(standards, 2);
    ASSERT_EQ(xrecord->close(), Tarn::eOk);
}

TEST(Xrecord, DataEndingInsideAnItemAreCutBackByAFixingAudit)
{
    kodb::test::TestHost host;
    kodb::xrecord::Buffer bytes;
    resbuf* first = koutBuildList(1, u"kept", 0);
    resbuf* second = koutBuildList(1, u"cut short", 0);
    ASSERT_EQ(kodb::xrecord::appendItem(bytes, *first, nullptr, false), Tarn::eOk);
    // The length of the first item, 4 + 8 = 12 bytes. The second takes 4 + 18 = 22, and cutting 3
    // off leaves 31 bytes that end inside it.
    const std::size_t whole = bytes.size();
    ASSERT_EQ(kodb::xrecord::appendItem(bytes, *second, nullptr, false), Tarn::eOk);
    koutRelRb(first);
    koutRelRb(second);
    bytes.resize(bytes.size() - 3);

    KoDbZsfCopyFiler filer;
    Plain plain;
    ASSERT_EQ(plain.zsfOutFields(&filer), Tarn::eOk);
    // The fields follow in the order zsfInFields reads them: length, bytes, merge style and a
    // flag. In another order the bytes would be taken for something else.
    ASSERT_EQ(filer.writeInt32(static_cast<std::int32_t>(bytes.size())), Tarn::eOk);
    ASSERT_EQ(filer.writeBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size())), Tarn::eOk);
    ASSERT_EQ(filer.writeInt32(KoDb::kDupIgnore), Tarn::eOk);
    ASSERT_EQ(filer.writeBool(true), Tarn::eOk);
    filer.rewind();
    KoDbDatabase database(true, true);
    auto* read = new KoDbXrecord;
    KoDbObjectId id;
    ASSERT_EQ(database.addKoDbObject(id, read), Tarn::eOk);
    // Reading does not refuse the broken item, so the damaged data come in at their full length
    // and the status is eOk. Finding the damage is left to audit.
    ASSERT_EQ(read->zsfInFields(&filer), Tarn::eOk);
    KoDbXrecord& xrecord = *read;
    EXPECT_EQ(xrecord.dataLength(), bytes.size());

    // Reporting has to run first. It leaves the 31 bytes alone, so the fixing round meets the same
    // damage and cuts back to 12, the end of the last whole item.
    for (const bool fix : {false, true}) {
        SCOPED_TRACE(fix ? "fixing" : "reporting");
        KoDbAuditInfo info;
        info.setFixErrors(fix);
        info.setAuditPass(KoDbAuditInfo::PASS1);
        EXPECT_EQ(xrecord.audit(&info), fix ? Tarn::eFixedAllErrors : Tarn::eLeftErrorsUnfixed);
        EXPECT_EQ(info.numErrors(), 1);
        EXPECT_EQ(info.numFixes(), fix ? 1 : 0);
        EXPECT_EQ(xrecord.dataLength(), fix ? whole : bytes.size());
    }
    KoDbAuditInfo after;
    after.setFixErrors(true);
    EXPECT_EQ(xrecord.audit(&after), Tarn::eOk);
    resbuf* chain = nullptr;
    ASSERT_EQ(xrecord.rbChain(&chain), Tarn::eOk);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(std::u16string(chain->resval.rstring), u"kept");
    EXPECT_EQ(chain->rbnext, nullptr);
    koutRelRb(chain);
    ASSERT_EQ(read->close(), Tarn::eOk);
}

TEST(XrecordData, TheNarrowFormIsMadeFromACopyAndReadBack)
{
    kodb::test::TestHost host;
    kodb::xrecord::Buffer wide;
    resbuf text{};
    text.restype = 1;
    // An accented Latin letter and a Chinese character in the same text, so a round trip without
    // loss shows that the narrow form keeps characters its code page may lack.
    text.resval.rstring = const_cast<char16_t*>(u"caf\u00e9 \u4e2d");
    ASSERT_EQ(kodb::xrecord::appendItem(wide, text, nullptr, false), Tarn::eOk);
    const kodb::xrecord::Buffer original = wide;
    kodb::xrecord::Buffer narrow;
    ASSERT_EQ(kodb::xrecord::convertForm(wide, true, narrow), Tarn::eOk);
    EXPECT_EQ(wide, original);
    EXPECT_TRUE(kodb::xrecord::isWellFormed(narrow, true));
    kodb::xrecord::Buffer back;
    ASSERT_EQ(kodb::xrecord::convertForm(narrow, false, back), Tarn::eOk);
    EXPECT_EQ(back, original);

    // A narrow text of a code page the library does not know is refused, and the item stays without a value.
    narrow[4] = CODE_PAGE_COUNT;
    // Byte 4 of the narrow form, just after the four bytes that precede the text, holds the code
    // page. CODE_PAGE_COUNT is the first number past the known ones.
    EXPECT_EQ(kodb::xrecord::convertForm(narrow, false, back), Tarn::eInvalidZtxCode);
    resbuf item{};
    // Set to a real code first, so that the value found after the failure must come from
    // decodeItem.
    item.restype = 1;
    EXPECT_EQ(kodb::xrecord::decodeItem(narrow, 0, true, item, nullptr), Tarn::eInvalidZtxCode);
    EXPECT_EQ(item.restype, -9999);
}

TEST(VbaProject, CopiesItsBytesAndRefusesSizesTheRecordCannotHold)
{
    kodb::test::TestHost host;
    KoDbVbaProject project;
    const std::vector<std::uint8_t> bytes(300, 0x5A);
    ASSERT_EQ(project.setData(bytes.data(), static_cast<std::uint32_t>(bytes.size())), Tarn::eOk);
    KoDbZsfCopyFiler filer;
    ASSERT_EQ(project.zsfOutFields(&filer), Tarn::eOk);
    filer.rewind();
    KoDbVbaProject copy;
    ASSERT_EQ(copy.zsfInFields(&filer), Tarn::eOk);
    EXPECT_EQ(copy.data(), bytes);

    Plain plain;
    // Neither size can be true with ten bytes behind it: -1 is negative and 0x7FFFFFFF is far
    // more. The stored bytes may not be given up before the read has succeeded, since copy must
    // still hold its 300 bytes after each refusal.
    for (const std::int32_t size : {-1, 0x7FFFFFFF}) {
        KoDbZsfCopyFiler lying;
        ASSERT_EQ(plain.zsfOutFields(&lying), Tarn::eOk);
        ASSERT_EQ(lying.writeInt32(size), Tarn::eOk);
        ASSERT_EQ(lying.writeBytes(bytes.data(), 10), Tarn::eOk);
        lying.rewind();
        EXPECT_NE(copy.zsfInFields(&lying), Tarn::eOk) << size;
        EXPECT_EQ(copy.data(), bytes) << size;
    }
}

TEST(XrecordFiling, AnOldFormatGetsOneMergeStylePairInItsExtendedData)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    auto* xrecord = new KoDbXrecord;
    KoDbObjectId id;
    ASSERT_EQ(database.addKoDbObject(id, xrecord), Tarn::eOk);
    xrecord->setMergeStyle(KoDb::kDupMangleName);
    KoDbObjectId replaced;
    bool exchange = true;
    // Counts the MERGESTYLE texts under the TARN application and reads the node after each as its
    // value. The pair is name and number in that order, so the text is followed by a node.
    auto pairs = [&] {
        int count = 0;
        resbuf* chain = xrecord->xData(u"TARN");
        for (resbuf* node = chain; node; node = node->rbnext)
            if (node->restype == 1000 && std::u16string(node->resval.rstring) == u"MERGESTYLE") {
                ++count;
                EXPECT_EQ(node->rbnext->resval.rint, KoDb::kDupMangleName);
            }
        koutRelRb(chain);
        return count;
    };
    EXPECT_EQ(xrecord->decomposeForSave(KoDb::kZsf2000, replaced, exchange), nullptr);
    EXPECT_EQ(pairs(), 0); // the format has a field for it
    // Saved twice, because the pair stays in the extended data after the first save. The second
    // must find it and not add another, so the count stays at 1.
    for (int save = 0; save < 2; ++save)
        EXPECT_EQ(xrecord->decomposeForSave(static_cast<KoDb::KoDbZsfVersion>(21), replaced, exchange), nullptr);
    EXPECT_FALSE(exchange);
    EXPECT_EQ(pairs(), 1);
    ASSERT_EQ(xrecord->close(), Tarn::eOk);
}

TEST(XrecordFiling, AnOldDrawingFileGivesTheMergeStyleBackFromTheExtendedData)
{
    kodb::test::TestHost host;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kodb-xrecord-merge";
    std::filesystem::create_directories(folder);
    const std::u16string name = (folder / "old.zsf").u16string();
    KoDbObjectId id;
    std::uint64_t handle = 0;
    {
        KoDbDatabase database(true, true);
        KoDbObject* named = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(named, database.namedObjectsDictionaryId(), KoDb::kForWrite), Tarn::eOk);
        auto* xrecord = new KoDbXrecord;
        ASSERT_EQ(KoDbDictionary::cast(named)->setAt(u"MERGED", xrecord, id), Tarn::eOk);
        xrecord->setMergeStyle(KoDb::kDupMangleName);
        ASSERT_EQ(xrecord->close(), Tarn::eOk);
        ASSERT_EQ(named->close(), Tarn::eOk);
        ASSERT_EQ(database.saveAs(name.c_str(), true, static_cast<KoDb::KoDbZsfVersion>(21)), Tarn::eOk);
        // id belongs to the database that ends with this block. The handle's number outlives it
        // and finds the same xrecord in the drawing read back.
        handle = id.handle().value();
    }
    KoDbDatabase read(false, true);
    ASSERT_EQ(read.readZsfFile(name.c_str(), KoDbDatabase::kOpenReadShareAll), Tarn::eOk);
    KoDbObjectId back;
    ASSERT_EQ(read.getKoDbObjectId(back, false, KoDbHandle(handle)), Tarn::eOk);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, back, KoDb::kForRead), Tarn::eOk);
    auto* xrecord = KoDbXrecord::cast(object);
    ASSERT_NE(xrecord, nullptr);
    EXPECT_EQ(xrecord->mergeStyle(), KoDb::kDupMangleName);
    resbuf* chain = xrecord->xData(u"TARN");
    EXPECT_EQ(chain, nullptr); // the pair stood for the field and is gone
    koutRelRb(chain);
    EXPECT_EQ(object->close(), Tarn::eOk);
    std::filesystem::remove_all(folder);
}

// The data are the last of their record in an exchange file: a subclass marker or an embedded object's start
// among them comes back as an item, and the extended data after them are still the object's own.
TEST(XrecordFiling, AnExchangeFileGivesBackItemsThatLookLikeClassBoundaries)
{
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    const std::u16string name = folder.file("boundaries.ztx");
    const std::vector<std::pair<int, std::u16string>> items = {
        {1, u"head"}, {100, u"Sub"}, {70, u"5"}, {101, u"Embedded Object"}, {100, u"Inner"}, {1, u"tail"}};
    KoDbHandle handle;
    {
        KoDbDatabase database(true, true);
        host.setWorkingDatabase(&database);
        // The extended data set below start with 1001 XAPP, and that name has to be registered in
        // the drawing first.
        ASSERT_TRUE(kodb::registerApplication(&database, u"XAPP"));
        KoDbObject* named = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(named, database.namedObjectsDictionaryId(), KoDb::kForWrite), Tarn::eOk);
        auto* xrecord = new KoDbXrecord;
        KoDbObjectId id;
        ASSERT_EQ(KoDbDictionary::cast(named)->setAt(u"BOUNDARIES", xrecord, id), Tarn::eOk);
        ASSERT_EQ(named->close(), Tarn::eOk);
        resbuf* data =
            koutBuildList(1, u"head", 100, u"Sub", 70, 5, 101, u"Embedded Object", 100, u"Inner", 1, u"tail", 0);
        ASSERT_EQ(xrecord->setFromRbChain(*data), Tarn::eOk);
        (void)koutRelRb(data);
        resbuf* xdata = koutBuildList(1001, u"XAPP", 1000, u"kept", 0);
        ASSERT_EQ(xrecord->setXData(xdata), Tarn::eOk);
        (void)koutRelRb(xdata);
        // Checked before the file is written, so a difference after reading is due to the file and
        // not to the chain.
        ASSERT_EQ(describe(*xrecord), items);
        ASSERT_EQ(xrecord->close(), Tarn::eOk);
        handle = id.handle();
        ASSERT_EQ(database.ztxOut(name.c_str()), Tarn::eOk);
        host.setWorkingDatabase(nullptr);
    }
    KoDbDatabase read(false, true);
    ASSERT_EQ(read.ztxIn(name.c_str()), Tarn::eOk);
    KoDbObjectId back;
    ASSERT_EQ(read.getKoDbObjectId(back, false, handle), Tarn::eOk);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, back, KoDb::kForRead, KoDbXrecord::desc()), Tarn::eOk);
    EXPECT_EQ(describe(*KoDbXrecord::cast(object)), items);
    resbuf* xdata = object->xData(u"XAPP");
    ASSERT_NE(xdata, nullptr);
    ASSERT_NE(xdata->rbnext, nullptr);
    EXPECT_EQ(xdata->rbnext->restype, 1000);
    EXPECT_EQ(std::u16string(xdata->rbnext->resval.rstring), u"kept");
    (void)koutRelRb(xdata);
    EXPECT_EQ(object->close(), Tarn::eOk);
}

TEST(Xrecord, TheLeadingFlagComesAndGoesInFrontOfTheData)
{
    kodb::test::TestHost host;
    KoDbXrecord record;
    setXrecordLeadingFlag(&record, true);
    resbuf* chain = nullptr;
    ASSERT_EQ(record.rbChain(&chain), Tarn::eOk);
    ASSERT_NE(chain, nullptr) << "a record without data gets the mark alone";
    EXPECT_EQ(chain->restype, 290);
    EXPECT_NE(chain->resval.rint, 0);
    EXPECT_EQ(chain->rbnext, nullptr);
    koutRelRb(chain);
    setXrecordLeadingFlag(&record, false);
    EXPECT_EQ(record.dataLength(), 0u) << "taking the only item off leaves no data";
    // Taking the mark off twice does no harm: the second call finds no item 290 in front and
    // changes nothing.
    setXrecordLeadingFlag(&record, false);
    EXPECT_EQ(record.dataLength(), 0u);

    Item first(1);
    first.node.resval.rstring = const_cast<char16_t*>(u"kept");
    Item second(70);
    second.node.resval.rint = 3;
    first.node.rbnext = &second.node;
    ASSERT_EQ(record.setFromRbChain(first.node), Tarn::eOk);
    setXrecordLeadingFlag(&record, true);
    EXPECT_EQ(describe(record).size(), 3u);
    EXPECT_EQ(describe(record).front().first, 290);
    setXrecordLeadingFlag(&record, false);
    const std::vector<std::pair<int, std::u16string>> kept = {{1, u"kept"}, {70, u"3"}};
    EXPECT_EQ(describe(record), kept);
    setXrecordLeadingFlag(&record, false);
    EXPECT_EQ(describe(record), kept) << "an item of the application's own is not the mark";
    // A null record is accepted; the test is that the call returns.
    setXrecordLeadingFlag(nullptr, true);
}

namespace {

// A chain of values for a comparison case: code and value of each item.
struct Value
{
    // Which of the fields counts depends on the code: real for 40 and 10, text for 1, whole for
    // 90, 70, 280 and as the length of a 310 chunk. Their order matters, as the cases fill them by
    // position: {90, 0, nullptr, 7} is the number 7.
    std::int16_t code;
    double real = 0;
    const char16_t* text = nullptr;
    std::int32_t whole = 0;
    // Index into the objects handed to recordOf; -1 means a null reference.
    int object = -1;
};

// Builds a chain from the values and stores it in a new xrecord of the database. The xrecord comes
// back open, so the caller has to close it.
KoDbXrecord* recordOf(KoDbDatabase& database, const std::vector<Value>& values, const KoDbObjectId* objects)
{
    auto* xrecord = new KoDbXrecord;
    KoDbObjectId id;
    EXPECT_EQ(database.addKoDbObject(id, xrecord), Tarn::eOk);
    // Sized once at the start, so the addresses kept in rbnext stay good while the nodes are
    // filled.
    std::vector<resbuf> nodes(values.size());
    char bytes[] = {1, 2, 3};
    for (std::size_t i = 0; i < values.size(); ++i) {
        resbuf& node = nodes[i];
        node.restype = values[i].code;
        node.rbnext = i + 1 < values.size() ? &nodes[i + 1] : nullptr;
        switch (kodbGroupCodeToType(values[i].code)) {
        case kKoDbTypeReal: node.resval.rreal = values[i].real; break;
        case kKoDbTypePoint:
            node.resval.rpoint[0] = node.resval.rpoint[1] = node.resval.rpoint[2] = values[i].real;
            break;
        case kKoDbTypeInt32: node.resval.rlong = values[i].whole; break;
        case kKoDbTypeInt16:
        case kKoDbTypeInt8: node.resval.rint = static_cast<std::int16_t>(values[i].whole); break;
        case kKoDbTypeBinaryChunk: node.resval.rbinary = {static_cast<std::int16_t>(values[i].whole), bytes}; break;
        case kKoDbTypeText:
        case kKoDbTypeHandle: node.resval.rstring = const_cast<char16_t*>(values[i].text); break;
        default:
            node.resval.rlname[0] =
                values[i].object < 0 ? 0 : static_cast<std::int64_t>(objects[values[i].object].asValue());
            break;
        }
    }
    // An empty list has no front node, so the new xrecord is left without data. The call that
    // leaves owners alone is used, so building several records over the same objects does not move
    // those objects.
    if (!nodes.empty()) {
        EXPECT_EQ(xrecord->setFromRbChainWithoutSettingOwnedObjectOwnerIds(nodes.front()), Tarn::eOk);
    }
    return xrecord;
}

} // namespace

TEST(XrecordData, RecordsCompareItemByItemAsTheirChainsWould)
{
    kodb::test::TestHost host;
    KoDbDatabase database{false, true};
    KoDbObjectId objects[2];
    for (KoDbObjectId& id : objects) {
        auto* object = new Plain;
        ASSERT_EQ(database.addKoDbObject(id, object), Tarn::eOk);
        ASSERT_EQ(object->close(), Tarn::eOk);
    }
    // NaN and the two zeros show that numbers are compared as numbers. Comparing bytes would get
    // both wrong: two NaNs can have the same bytes and still differ, while 0.0 and -0.0 have
    // different bytes and are equal.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Value> everyKind = {{40, 2.5},
                                          {10, 1.0},
                                          {90, 0, nullptr, 7},
                                          {70, 0, nullptr, 3},
                                          {280, 0, nullptr, 4},
                                          {1, 0, u"Abc"},
                                          {310, 0, nullptr, 3},
                                          {340, 0, nullptr, 0, 0},
                                          {360}};
    const struct
    {
        const char* what;
        std::vector<Value> first;
        std::vector<Value> second;
        bool same;
    } cases[] = {
        {"both empty", {}, {}, true},
        {"one empty", {{70, 0, nullptr, 1}}, {}, false},
        {"one longer", {{70, 0, nullptr, 1}}, {{70, 0, nullptr, 1}, {70, 0, nullptr, 1}}, false},
        {"equal values of every kind", everyKind, everyKind, true},
        {"another code, the same value", {{70, 0, nullptr, 3}}, {{71, 0, nullptr, 3}}, false},
        {"zero and minus zero are equal numbers", {{40, 0.0}}, {{40, -0.0}}, true},
        {"not a number equals nothing", {{40, nan}}, {{40, nan}}, false},
        {"a point apart", {{10, 1.0}}, {{10, 1.5}}, false},
        {"texts differing in case", {{1, 0, u"Abc"}}, {{1, 0, u"abc"}}, false},
        {"a shorter text", {{1, 0, u"Abc"}}, {{1, 0, u"Ab"}}, false},
        {"a shorter chunk", {{310, 0, nullptr, 3}}, {{310, 0, nullptr, 2}}, false},
        {"references to two objects", {{340, 0, nullptr, 0, 0}}, {{340, 0, nullptr, 0, 1}}, false},
        {"a reference and none", {{340, 0, nullptr, 0, 0}}, {{340}}, false},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        KoDbXrecord* first = recordOf(database, item.first, objects);
        KoDbXrecord* second = recordOf(database, item.second, objects);
        EXPECT_EQ(kodb::xrecord::sameItems(*first, *second), item.same);
        // Asked both ways round, so that a shorter text, chunk or record is found whichever side
        // it is on.
        EXPECT_EQ(kodb::xrecord::sameItems(*second, *first), item.same);
        ASSERT_EQ(first->close(), Tarn::eOk);
        ASSERT_EQ(second->close(), Tarn::eOk);
    }
}

namespace {

// A node's value as text, by what its code holds: enough to tell two chains apart item by item.
std::u16string valueText(const resbuf& item)
{
    // std::to_string gives plain ASCII for these values, so each char can be widened as it is.
    // Doubles get six decimals: -2.5 becomes "-2.500000", and smaller differences would not show.
    const auto number = [](auto value) {
        const std::string text = std::to_string(value);
        return std::u16string(text.begin(), text.end());
    };
    switch (kodbGroupCodeToType(static_cast<std::int16_t>(item.restype))) {
    case kKoDbTypeText:
    case kKoDbTypeHandle: return item.resval.rstring ? item.resval.rstring : u"(null)";
    case kKoDbTypeBinaryChunk:
        // The length goes in front of the bytes, as in 5:chunk, so chunks of different length do
        // not read alike.
        return number(item.resval.rbinary.clen) + u":" +
               std::u16string(item.resval.rbinary.buf, item.resval.rbinary.buf + item.resval.rbinary.clen);
    case kKoDbTypeReal: return number(item.resval.rreal);
    case kKoDbTypeInt32: return number(item.resval.rlong);
    case kKoDbTypeInt16:
    case kKoDbTypeInt8: return number(item.resval.rint);
    case kKoDbTypePoint:
        return number(item.resval.rpoint[0]) + u"," + number(item.resval.rpoint[1]) + u"," +
               number(item.resval.rpoint[2]);
    default: return number(item.resval.rlname[0]);
    }
}

// Reads without releasing, so it can be used on a chain that an ItemChain holds. A null chain
// gives an empty list.
std::vector<std::pair<int, std::u16string>> walk(const resbuf* chain)
{
    std::vector<std::pair<int, std::u16string>> items;
    for (; chain; chain = chain->rbnext)
        items.emplace_back(chain->restype, valueText(*chain));
    return items;
}

} // namespace

// A chain kept in place walks as rbChain's does, for records of every item type that fit in it and for longer ones,
// read again into the same chain; a damaged record gives rbChain's failure and no items.
TEST(XrecordData, AChainKeptInPlaceWalksAsTheRecordsOwnChain)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    char16_t text[] = u"a text longer than a short string keeps";
    char16_t handle[] = u"1F";
    char bytes[] = "chunk";
    // Builds nodes on the heap with values of their own, since the whole chain is released by
    // koutRelRb after the record has taken it. That is why texts go through koutNewString and the
    // chunk through malloc instead of pointing at the arrays above.
    const auto item = [&](std::int16_t code) {
        resbuf* node = koutNewRb(code);
        switch (kodbGroupCodeToType(code)) {
        case kKoDbTypeText:
            (void)koutNewString(code == 1 ? text : code == 320 ? handle : u"", node->resval.rstring);
            break;
        case kKoDbTypeBinaryChunk:
            node->resval.rbinary.clen = 5;
            node->resval.rbinary.buf = static_cast<char*>(std::malloc(5));
            std::memcpy(node->resval.rbinary.buf, bytes, 5);
            break;
        case kKoDbTypeReal: node->resval.rreal = -2.5; break;
        case kKoDbTypeInt32: node->resval.rlong = -70000; break;
        case kKoDbTypeInt16: node->resval.rint = -3; break;
        case kKoDbTypeInt8: node->resval.rint = 200; break;
        case kKoDbTypePoint:
            node->resval.rpoint[0] = 1;
            node->resval.rpoint[1] = 2;
            node->resval.rpoint[2] = 3;
            break;
        default: break;
        }
        return node;
    };
    // One of each kind: texts long, empty and short, chunks, numbers, a point and a reference.
    const std::int16_t kinds[] = {1, 300, 320, 310, 1004, 40, 90, 70, 280, 10, 330};
    // One object serves every round and the damaged record at the end, so each read has to replace
    // what the one before it left.
    kodb::xrecord::ItemChain kept;
    // The counts sit on both sides of kKept, where a chain stops fitting in place; 11 takes each
    // kind once, and 30 goes through the kinds again.
    for (const std::size_t count : {std::size_t{1}, std::size_t{11}, kodb::xrecord::ItemChain::kKept,
                                    kodb::xrecord::ItemChain::kKept + 1, std::size_t{30}}) {
        resbuf* chain = nullptr;
        resbuf* tail = nullptr;
        for (std::size_t i = 0; i < count; ++i) {
            resbuf* node = item(kinds[i % std::size(kinds)]);
            (tail ? tail->rbnext : chain) = node;
            tail = node;
        }
        KoDbXrecord record;
        ASSERT_EQ(record.setFromRbChain(*chain, &database), Tarn::eOk) << count;
        koutRelRb(chain);
        resbuf* own = nullptr;
        ASSERT_EQ(record.rbChain(&own, &database), Tarn::eOk) << count;
        ASSERT_EQ(kept.read(record, &database), Tarn::eOk) << count;
        EXPECT_EQ(walk(kept.head()), walk(own)) << count;
        EXPECT_EQ(walk(kept.head()).size(), count);
        // Item 2 is the 320 handle, which exists from a count of 3 on. It is checked against its
        // known value, since comparing the two walks would miss a fault both share.
        if (count > 2) {
            EXPECT_EQ(walk(kept.head())[2], (std::pair<int, std::u16string>(320, u"1F")));
        }
        koutRelRb(own);
    }

    // The second of two texts cut short: the first, decoded already, goes with the failure.
    kodb::xrecord::Buffer data;
    for (const char16_t* value : {u"whole", u"cut short"}) {
        resbuf* node = koutBuildList(1, value, 0);
        ASSERT_EQ(kodb::xrecord::appendItem(data, *node, nullptr, false), Tarn::eOk);
        koutRelRb(node);
    }
    // The texts take 4 + 10 = 14 and 4 + 18 = 22 bytes. Dropping 3 of the 36 leaves 33, so the
    // first is whole and the second is not.
    data.resize(data.size() - 3);
    KoDbZsfCopyFiler filer;
    Plain plain;
    ASSERT_EQ(plain.zsfOutFields(&filer), Tarn::eOk);
    ASSERT_EQ(filer.writeInt32(static_cast<std::int32_t>(data.size())), Tarn::eOk);
    ASSERT_EQ(filer.writeBytes(data.data(), static_cast<std::uint32_t>(data.size())), Tarn::eOk);
    ASSERT_EQ(filer.writeInt32(KoDb::kDupIgnore), Tarn::eOk);
    ASSERT_EQ(filer.writeBool(true), Tarn::eOk);
    filer.rewind();
    auto* damaged = new KoDbXrecord;
    KoDbObjectId id;
    ASSERT_EQ(database.addKoDbObject(id, damaged), Tarn::eOk);
    ASSERT_EQ(damaged->zsfInFields(&filer), Tarn::eOk);
    resbuf* own = nullptr;
    const Tarn::ErrorStatus refused = damaged->rbChain(&own);
    EXPECT_NE(refused, Tarn::eOk);
    EXPECT_EQ(own, nullptr);
    // kept still held the 30 items of the last round. A refused read has to empty it, so no old
    // items pass for those of the damaged record.
    EXPECT_EQ(kept.read(*damaged), refused);
    EXPECT_EQ(kept.head(), nullptr);
    ASSERT_EQ(damaged->close(), Tarn::eOk);
}
