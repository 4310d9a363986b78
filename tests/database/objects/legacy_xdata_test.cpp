// The item-by-item access to extended data of older code.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/legacy_xdata.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/line.h>
#include <kodb/storage/files/afile.h>

#include "database/core/database_imp.h"
#include "database/entities/entity_imp.h"
#include "database/objects/xdata.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Turns a list of items into a chain that koutRelRb can release. The strings are duplicated for
// the codes that carry text here, because the items only borrow theirs from literals. The tail
// points at the link to fill next, so the first node needs no special case, and an empty list
// gives null.
resbuf* chainOf(std::initializer_list<resbuf> items)
{
    resbuf* head = nullptr;
    resbuf** tail = &head;
    for (const resbuf& item : items) {
        resbuf* node = koutNewRb(item.restype);
        node->resval = item.resval;
        if (item.restype == 1000 || item.restype == 1001 || item.restype == 1002)
            (void)koutNewString(item.resval.rstring, node->resval.rstring);
        *tail = node;
        tail = &node->rbnext;
    }
    return head;
}

// The item borrows the string and must not be released itself. It is meant as input for chainOf,
// which makes its own copy, so the const_cast never leads to a write into the literal.
resbuf text(std::int16_t code, const char16_t* value)
{
    resbuf item{};
    item.restype = code;
    item.resval.rstring = const_cast<char16_t*>(value);
    return item;
}

// For codes whose value is a 16-bit integer. A 32-bit code such as 1071 would need the other
// member of the union.
resbuf number(std::int16_t code, std::int16_t value)
{
    resbuf item{};
    item.restype = code;
    item.resval.rint = value;
    return item;
}

resbuf real(std::int16_t code, double value)
{
    resbuf item{};
    item.restype = code;
    item.resval.rreal = value;
    return item;
}

// Provides a database with one line in model space that carries six items of extended data for
// "PXAPP", and keeps their computed size for comparison.
class LegacyXData : public testing::Test
{
protected:
    LegacyXData()
    {
        host.setWorkingDatabase(&database);
        // The application has to be registered before its data are set, since the data refer to it
        // by its entry in the database.
        EXPECT_TRUE(kodb::registerApplication(&database, u"PXAPP"));
        auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
        KoDbObject* space = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(space, database.imp()->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(KoDbBlockTableRecord::cast(space)->appendKoDbEntity(lineId, line), Tarn::eOk);
        EXPECT_EQ(space->close(), Tarn::eOk);
        resbuf* chain = chainOf({text(1001, u"PXAPP"), text(1000, u"hi"), number(1070, 7), text(1002, u"{"),
                                 real(1040, 2.5), text(1002, u"}")});
        EXPECT_EQ(line->setXData(chain), Tarn::eOk);
        // Measured from the same chain that was put on the line, so the tests can compare sizes
        // without assuming a number of bytes.
        EXPECT_EQ(kodbXdSize(chain, &size, &database), RTNORM);
        (void)koutRelRb(chain);
        EXPECT_EQ(line->close(), Tarn::eOk);
    }
    // Runs before the members are destroyed, so the host no longer points to the database when
    // that goes away. The host, declared first, is destroyed last.
    ~LegacyXData() override { host.setWorkingDatabase(nullptr); }

    kodb::test::TestHost host;
    KoDbDatabase database;
    KoDbObjectId lineId;
    std::int32_t size = 0;
};

TEST_F(LegacyXData, AnEntitysItemsAreReadOneByOneAndRebuilt)
{
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, lineId, KoDb::kForWrite), Tarn::eOk);
    auto& entity = *static_cast<KoDbImpEntity*>(object->imp());
    xd_handle handle;
    entity.fillXDataHandle(handle);
    xd_rec record;
    // Sets the handle to the start of the data and answers 1 if there is something to read. It
    // delivers no item yet: the first comes with the next xd_nxt.
    ASSERT_EQ(xd_nxti(&handle, &record), 1);
    EXPECT_GT(size, 0);
    EXPECT_EQ(xd_logical_size(&handle), size);
    std::vector<int> codes;
    std::u16string seen;
    // Starts at -1, because 0 can be a valid index. The check after the loop thus shows that an
    // application record was seen.
    std::int16_t application = -1;
    double value = 0;
    while (xd_nxt(&handle, &record) == 1) {
        codes.push_back(record.code);
        if (record.code == 0)
            seen = record.value.string.text;
        if (record.code == 1)
            application = record.value.integer;
        if (record.code == 40)
            value = record.value.real;
    }
    // The old codes are the group codes less 1000: 1001 becomes 1, 1070 becomes 70, 1040 becomes
    // 40. The application comes as an index and not as a name.
    EXPECT_EQ(codes, (std::vector<int>{1, 0, 70, 2, 40, 2}));
    EXPECT_EQ(seen, u"hi");
    EXPECT_EQ(value, 2.5);
    EXPECT_GE(application, 0);

    // Rebuilt: the application and one number; the entity takes it back.
    xd_apndi(&handle, &record);
    record.code = 1;
    // The index read above is used again, as an application is appended by its index.
    record.value.integer = application;
    EXPECT_EQ(xd_apnd(&handle, &record), 1);
    record.code = 70;
    record.value.integer = 9;
    EXPECT_EQ(xd_append(&handle, &record), Tarn::eOk);
    record.code = 3;
    record.value.layer = 0;
    // A layer item without a layer id is refused and must add nothing, which the length of the
    // chain below confirms.
    EXPECT_EQ(xd_append(&handle, &record), Tarn::eNullObjectId);
    // The rebuilt data replace what the entity had. Until this call the changes exist in the
    // handle alone.
    entity.copyXDataFromHandle(&handle);
    xd_close(&handle);
    resbuf* chain = object->xData(u"PXAPP");
    ASSERT_NE(chain, nullptr);
    ASSERT_NE(chain->rbnext, nullptr);
    EXPECT_EQ(chain->rbnext->restype, 1070);
    EXPECT_EQ(chain->rbnext->resval.rint, 9);
    // The chain ends after the number 9, so the earlier text, braces and real are gone.
    EXPECT_EQ(chain->rbnext->rbnext, nullptr);
    (void)koutRelRb(chain);
    EXPECT_EQ(object->close(), Tarn::eOk);

    // An entity without extended data reads nothing.
    auto* bare = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0));
    // This line never enters a database, so the test deletes it. The handle was closed above and
    // can be filled again.
    static_cast<KoDbImpEntity*>(bare->imp())->fillXDataHandle(handle);
    EXPECT_EQ(xd_nxti(&handle, &record), 0);
    EXPECT_EQ(xd_logical_size(&handle), 0);
    xd_close(&handle);
    delete bare;
}

TEST_F(LegacyXData, ControlCodesNameTheirBraces)
{
    xd_rec record;
    record.code = 2;
    record.value.control = 2;
    ASSERT_EQ(ccode_to_str(&record), 1);
    // The text is written over the record's value, so it is read from the same memory that held
    // the control number.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(&record.value)), u"{POLY");
    // The value now holds text. It is cleared before the next number goes in, so no remains of
    // "{POLY" are left behind it.
    record.value = {};
    record.value.control = 3;
    // Control number 3 has no text, and the call answers 0.
    EXPECT_EQ(ccode_to_str(&record), 0);
    EXPECT_EQ(kodbXdSize(nullptr, &size, &database), RTERROR);
}

TEST_F(LegacyXData, TheRoomLeftCountsTheDataAsTheOldReleaseDoes)
{
    std::int64_t name[2] = {};
    ASSERT_EQ(kodbGetKdsName(name, lineId), Tarn::eOk);
    std::int32_t room = 0;
    ASSERT_EQ(kodbXdRoom(name, &room), RTNORM);
    // The room is what remains of 16383 bytes after the line's data, counted the same way as by
    // kodbXdSize.
    EXPECT_EQ(room, 16383 - size);

    // An erased object still answers; one without data has the whole room.
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, lineId, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(object->erase(), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    ASSERT_EQ(kodbXdRoom(name, &room), RTNORM);
    EXPECT_EQ(room, 16383 - size);
    // The model space record carries no extended data, so it has the full room.
    ASSERT_EQ(kodbGetKdsName(name, database.imp()->modelSpaceId()), Tarn::eOk);
    ASSERT_EQ(kodbXdRoom(name, &room), RTNORM);
    EXPECT_EQ(room, 16383);

    // One changed bit in the second half is enough for the name to be recognised as not genuine.
    name[1] ^= 1;
    EXPECT_EQ(kodbXdRoom(name, &room), RTERROR) << "a forged name";
    EXPECT_EQ(kodbXdRoom(nullptr, &room), RTERROR);
    EXPECT_EQ(kodbXdRoom(name, nullptr), RTERROR);

    // The size of a chain without a database given takes the working database's applications.
    std::int32_t counted = 0;
    resbuf* chain = chainOf({text(1001, u"PXAPP"), text(1000, u"hi"), number(1070, 7), text(1002, u"{"),
                             real(1040, 2.5), text(1002, u"}")});
    // Works because the fixture has made its database the working one, so the result equals the
    // size counted with the database given.
    EXPECT_EQ(kodbXdSize(chain, &counted), RTNORM);
    EXPECT_EQ(counted, size);
    (void)koutRelRb(chain);
}

TEST_F(LegacyXData, TheBlockOfTarnIsFoundOrLeftOut)
{
    ASSERT_TRUE(kodb::registerApplication(&database, u"TARN"));
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, lineId, KoDb::kForWrite), Tarn::eOk);
    resbufPointer tarn(chainOf({text(1001, u"TARN"), number(1070, 42)}));
    // Setting data for one application leaves the blocks of others alone. The line now has a block
    // for PXAPP and one for TARN.
    ASSERT_EQ(object->setXData(tarn.get()), Tarn::eOk);
    auto& entity = *static_cast<KoDbImpEntity*>(object->imp());

    xd_handle handle;
    entity.fillXDataHandle(handle);
    // The seek stops behind the application's own record, so the next read gives the block's first
    // item, 70 with the value 42, and not the code 1.
    ASSERT_EQ(xd_seek_to_regapp(&handle, 99), 1);
    xd_rec record;
    ASSERT_EQ(xd_nxt(&handle, &record), 1);
    EXPECT_EQ(record.code, 70);
    EXPECT_EQ(record.value.integer, 42);

    xd_handle copy;
    xd_open(&copy);
    ASSERT_EQ(xd_copy_except(&handle, &copy, 0), 1);
    // The copy is marked as changed, although no item was appended to it by hand.
    EXPECT_NE(copy.flags & xd_handle::kChanged, 0);
    ASSERT_EQ(xd_nxti(&copy, &record), 1);
    std::vector<int> codes;
    while (xd_nxt(&copy, &record) == 1)
        codes.push_back(record.code);
    EXPECT_EQ(codes, (std::vector<int>{1, 0, 70, 2, 40, 2})) << "only the other application's block";
    // The block that was left out of the copy cannot be found there, and the answer is 0, not an
    // error status.
    EXPECT_EQ(xd_seek_to_regapp(&copy, 0), 0);
    xd_clear(&copy);
    EXPECT_EQ(xd_size(&copy), 0) << "cleared";
    // Clearing counts as a change too, so an emptied handle can be told from one that was never
    // touched.
    EXPECT_NE(copy.flags & xd_handle::kChanged, 0);
    xd_close(&copy);
    xd_close(&handle);
    ASSERT_EQ(object->close(), Tarn::eOk);

    xd_handle empty;
    auto* bare = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0));
    static_cast<KoDbImpEntity*>(bare->imp())->fillXDataHandle(empty);
    EXPECT_EQ(xd_seek_to_regapp(&empty, 0), 0);
    xd_close(&empty);
    delete bare;
}

TEST_F(LegacyXData, AReplacementApplicationStandsInForAMissingOne)
{
    std::int32_t counter = 0;
    // The number is the starting point of the search for a name, and it is moved past the one that
    // was used.
    const KoDbObjectId first = kodbGetReplacementRegApp(&database, counter);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(counter, 1);
    // A later read starting from the same number takes the one made before.
    counter = 0;
    // Starting from 0 again finds the application made by the first call. Without this reuse,
    // repeated reads would keep adding entries to the table.
    EXPECT_EQ(kodbGetReplacementRegApp(&database, counter), first);
    EXPECT_EQ(counter, 1);
    std::int32_t unused = 0;
    EXPECT_TRUE(kodbGetReplacementRegApp(nullptr, unused).isNull());
}

TEST_F(LegacyXData, TheOldFileFormIsReadAndDamageRefused)
{
    xd_handle probe;
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, lineId, KoDb::kForRead), Tarn::eOk);
    static_cast<KoDbImpEntity*>(object->imp())->fillXDataHandle(probe);
    xd_rec record;
    ASSERT_EQ(xd_nxti(&probe, &record), 1);
    ASSERT_EQ(xd_nxt(&probe, &record), 1);
    // The file form names the application by its index in this database, so the index is taken
    // from the line's own data rather than assumed.
    const std::int16_t index = record.value.integer;
    xd_close(&probe);
    EXPECT_EQ(object->close(), Tarn::eOk);

    // Three items: code 1 with the index in two bytes, code 70 with the 16-bit value 5 (low byte
    // first), and code 0 with a length byte of 2 and the text "ok". The index is put in one byte
    // with a zero above it, so it must stay below 256.
    const std::vector<std::uint8_t> good = {1, static_cast<std::uint8_t>(index), 0, 70, 5, 0, 0, 2, 'o', 'k'};
    struct Case
    {
        std::vector<std::uint8_t> bytes;
        std::int32_t size;
        Tarn::ErrorStatus status;
    };
    // The second case has the whole record in the file but announces one byte less, so the given
    // size is the limit, not the end of the file. Then follow an item before any application, a
    // code that does not exist, and the index 0x7FFF, which no application has.
    const Case cases[] = {
        {good, static_cast<std::int32_t>(good.size()), Tarn::eOk},
        {good, static_cast<std::int32_t>(good.size()) - 1, Tarn::eFilerError},
        {{70, 5, 0}, 3, Tarn::eInvalidInput},
        {{1, static_cast<std::uint8_t>(index), 0, 99}, 4, Tarn::eInvalidInput},
        {{1, 0xFF, 0x7F}, 3, Tarn::eRegappIdNotFound},
    };
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "kodb-legacy-xdata.bin";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        AFILE* stream = AFILE::open(kodb::test::widen(path.string()).c_str(), "w+b");
        ASSERT_NE(stream, nullptr);
        ASSERT_EQ(stream->writeBinaryBytes(c.bytes.data(), c.bytes.size()), c.bytes.size());
        // The stream was opened for both writing and reading and stands behind the last byte, so
        // it has to go back to the start.
        stream->rewind();
        xd_handle handle;
        xd_open(&handle);
        EXPECT_EQ(xd_fromfile(&handle, stream, c.size, 0, false, nullptr), c.status);
        // A refused record gives no data to look at, but its handle and stream are still closed
        // below.
        if (c.status == Tarn::eOk) {
            resbuf* chain = nullptr;
            ASSERT_EQ(handle.data->getRbChain(&chain), Tarn::eOk);
            ASSERT_NE(chain, nullptr);
            EXPECT_EQ(std::u16string(chain->resval.rstring), u"PXAPP");
            ASSERT_NE(chain->rbnext, nullptr);
            EXPECT_EQ(chain->rbnext->resval.rint, 5);
            ASSERT_NE(chain->rbnext->rbnext, nullptr);
            EXPECT_EQ(std::u16string(chain->rbnext->rbnext->resval.rstring), u"ok");
            (void)koutRelRb(chain);
        }
        xd_close(&handle);
        (void)cfclose(&stream);
    }
    std::filesystem::remove(path);
}

// Every kind of item of the old file form comes back as the kind and value it was filed as.
TEST_F(LegacyXData, TheOldFileFormReadsEveryKindOfItem)
{
    xd_handle probe;
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, lineId, KoDb::kForRead), Tarn::eOk);
    static_cast<KoDbImpEntity*>(object->imp())->fillXDataHandle(probe);
    xd_rec record;
    ASSERT_EQ(xd_nxti(&probe, &record), 1);
    ASSERT_EQ(xd_nxt(&probe, &record), 1);
    // The first record of the line's data is the application, so its value is the index that the
    // bytes below need.
    const std::int16_t index = record.value.integer;
    xd_close(&probe);
    EXPECT_EQ(object->close(), Tarn::eOk);

    // The application, a control item, and binary data with a length byte of 2 before 0xAB 0xCD.
    // The closing 71 is the code for the 32-bit number that is appended next.
    std::vector<std::uint8_t> bytes = {1, static_cast<std::uint8_t>(index), 0, 2, 0, 4, 2, 0xAB, 0xCD, 71};
    // Appends the memory of a value as it stands, so numbers are filed in the byte order of the
    // machine that runs the test.
    const auto put = [&](const void* value, std::size_t count) {
        const auto* at = static_cast<const std::uint8_t*>(value);
        bytes.insert(bytes.end(), at, at + count);
    };
    // Larger than 16 bits can hold, so a read of just two bytes would give a different number.
    const std::int32_t whole = 123456;
    put(&whole, 4);
    bytes.push_back(10);
    const double point[3] = {1.5, -2.0, 3.25};
    // Three doubles, 24 bytes, follow the single code byte 10.
    put(point, sizeof point);
    bytes.push_back(40);
    const double value = 0.125;
    put(&value, 8);
    bytes.push_back(2);
    bytes.push_back(1);

    const std::filesystem::path path = std::filesystem::temp_directory_path() / "kodb-legacy-xdata-kinds.bin";
    AFILE* stream = AFILE::open(kodb::test::widen(path.string()).c_str(), "w+b");
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(stream->writeBinaryBytes(bytes.data(), bytes.size()), bytes.size());
    stream->rewind();
    xd_handle handle;
    xd_open(&handle);
    ASSERT_EQ(xd_fromfile(&handle, stream, static_cast<std::int32_t>(bytes.size()), 0, false, nullptr), Tarn::eOk);
    resbuf* chain = nullptr;
    ASSERT_EQ(handle.data->getRbChain(&chain), Tarn::eOk);
    std::vector<std::int16_t> kinds;
    for (const resbuf* item = chain; item; item = item->rbnext)
        kinds.push_back(item->restype);
    // One entry for each item filed, in the same order, so no item was split, merged or skipped.
    EXPECT_EQ(kinds, (std::vector<std::int16_t>{1001, 1002, 1004, 1071, 1010, 1040, 1002}));
    const resbuf* item = chain;
    // Two steps from the application lead past the control item to the binary data. A chain that
    // is too short ends the loop with null, which the next check reports.
    for (int i = 0; item && i < 2; ++i)
        item = item->rbnext;
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->resval.rbinary.clen, 2);
    // The cast is needed because a plain char may be signed, and 0xAB would then compare as a
    // negative number.
    EXPECT_EQ(static_cast<std::uint8_t>(item->resval.rbinary.buf[0]), 0xAB);
    EXPECT_EQ(static_cast<std::uint8_t>(item->resval.rbinary.buf[1]), 0xCD);
    item = item->rbnext;
    EXPECT_EQ(item->resval.rlong, whole);
    item = item->rbnext;
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(item->resval.rpoint[k], point[k]);
    item = item->rbnext;
    // An exact comparison is right for the doubles here: their bytes are copied, not computed or
    // converted to text.
    EXPECT_EQ(item->resval.rreal, value);
    (void)koutRelRb(chain);
    xd_close(&handle);
    (void)cfclose(&stream);
    std::filesystem::remove(path);
}

} // namespace
