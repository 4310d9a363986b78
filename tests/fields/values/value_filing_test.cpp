/*
 * Sends values out through in-memory filers and result-buffer chains, reads them back into other
 * values and compares the two. The version a filer reports picks the layout: 27 gives the full one
 * and 25 the older one, which keeps less. The binary filer has to be rewound between writing and
 * reading, while the exchange filer reads its stored groups through a cursor of its own. Other
 * tests build broken records by hand and expect the read to fail and leave the value invalid.
 */
#include "database/filers/in_process/copy_filer.h"
#include "fields/values/value_imp.h"
#include "memory_ztx_filer.h"

#include <kodb/database/ids/object_id.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/fields/values/value.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/linear/point2d.h>

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

/// The binary copy filer, answering a chosen format version.
class VersionedFiler : public KoDbZsfCopyFiler
{
public:
    explicit VersionedFiler(std::int32_t version) : mVersion(version) {}
    // A value is given no version when it is filed, so this answer decides the layout it writes
    // and reads. One filer object serves both directions of a round trip, which keeps the two on
    // the same number.
    Tarn::ErrorStatus zsfVersion(KoDb::KoDbZsfVersion& version,
                                 KoDb::MaintenanceReleaseVersion& maintenance) const override
    {
        version = static_cast<KoDb::KoDbZsfVersion>(mVersion);
        maintenance = KoDb::MaintenanceReleaseVersion(0);
        return Tarn::eOk;
    }

private:
    std::int32_t mVersion;
};

kodb::platform::SystemTime date(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    // The members are filled by position, so the two zeros hold places the arguments do not cover:
    // the one between month and day, and the last.
    return kodb::platform::SystemTime{static_cast<std::uint16_t>(y),
                                      static_cast<std::uint16_t>(m),
                                      0,
                                      static_cast<std::uint16_t>(d),
                                      static_cast<std::uint16_t>(h),
                                      static_cast<std::uint16_t>(min),
                                      static_cast<std::uint16_t>(s),
                                      0};
}

std::vector<KoValue> samples()
{
    std::vector<KoValue> values;
    values.emplace_back(std::int32_t{100000});
    values.emplace_back(-2.5);
    // Long enough to be split in the exchange layout: 600 characters go out as two groups of code
    // 2 and a last one of code 1 with the remaining 100.
    values.emplace_back(std::u16string(600, u'x').c_str());
    values.emplace_back(KoValue::kTypeGeneral);
    values.back().set(u"general \u00e9");
    values.emplace_back(1.0, 2.0);
    values.emplace_back(1.0, 2.0, 3.0);
    values.emplace_back(date(2026, 3, 5, 14, 30, 7));
    // 300 bytes do not fit one exchange chunk of 127, so the buffer goes out in three pieces that
    // the reader has to join again.
    const std::string bytes(300, 'b');
    values.emplace_back(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    values.emplace_back(KoValue::kTypeDouble); // null
    values.back().setFormat(u"%lu2%pr3");
    KoValue withFormat(7.25);
    withFormat.setFormat(u"%lu2%pr2");
    withFormat.setUnitType(KoValue::kUnitArea);
    (void)withFormat.format();
    // Added after format() has run on it, so whatever showing a value leaves behind must not
    // disturb its round trip.
    values.push_back(withFormat);
    return values;
}

} // namespace

TEST(ValueFiling, BinaryRoundTripsInTheFullLayout)
{
    for (const KoValue& value : samples()) {
        VersionedFiler filer(27);
        ASSERT_EQ(value.zsfOutFields(&filer), Tarn::eOk);
        filer.rewind();
        // Starts without a type, so the type and content compared below can only have come from
        // the record.
        KoValue back;
        ASSERT_EQ(back.zsfInFields(&filer), Tarn::eOk);
        EXPECT_TRUE(back == value) << back.dataType();
        // Equality passes over the unit type, so losing it would not show in the comparison above.
        EXPECT_EQ(back.unitType(), value.unitType());
    }
}

TEST(ValueFiling, ExchangeRoundTripsInTheFullLayout)
{
    for (const KoValue& value : samples()) {
        kodb::test::MemoryZtxFiler filer(27);
        ASSERT_EQ(value.ztxOutFields(&filer), Tarn::eOk);
        // Stands for whatever follows the value in a larger stream. A plain null double files as 6
        // groups, which would put this one at index 6; the reader must stop with its cursor there,
        // at 7 - 1.
        filer.groups.push_back(kodb::test::Group{0});
        KoValue back;
        ASSERT_EQ(back.ztxInFields(&filer), Tarn::eOk);
        EXPECT_TRUE(back == value) << back.dataType();
        EXPECT_EQ(filer.cursor, filer.groups.size() - 1) << "the record's end is consumed, the next group is not";
    }
}

TEST(ValueFiling, ExchangeLayoutOfTextsAndBuffers)
{
    kodb::test::MemoryZtxFiler filer(27);
    ASSERT_EQ(KoValue(std::u16string(600, u'a').c_str()).ztxOutFields(&filer), Tarn::eOk);
    // The 600 characters split into 250 + 250 + 100, which gives the codes 2, 2, 1 after the
    // leading 93 and 90. The last piece is therefore group 4.
    std::vector<std::int16_t> expected = {93, 90, 2, 2, 1, 94, 300, 302, 304};
    EXPECT_EQ(filer.codes(), expected);
    EXPECT_EQ(filer.groups[4].text.size(), 100u);

    kodb::test::MemoryZtxFiler buffer(27);
    const std::string bytes(300, 'z');
    ASSERT_EQ(KoValue(bytes.data(), 300).ztxOutFields(&buffer), Tarn::eOk);
    // Guards the fixed indexes below. Group 2 carries the whole length, and groups 3 to 5 carry
    // the bytes as 127 + 127 + 46 = 300.
    ASSERT_GE(buffer.groups.size(), 6u);
    EXPECT_EQ(buffer.groups[2].code, 92);
    EXPECT_EQ(buffer.groups[2].integer, 300);
    EXPECT_EQ(buffer.groups[3].bytes.size(), 127u);
    EXPECT_EQ(buffer.groups[5].bytes.size(), 46u);

    kodb::test::MemoryZtxFiler null(27);
    ASSERT_EQ(KoValue(KoValue::kTypeDouble).ztxOutFields(&null), Tarn::eOk);
    // A null has no content group between its type (90) and the closing codes, which is how the
    // full layout tells it from 0.0.
    expected = {93, 90, 94, 300, 302, 304};
    EXPECT_EQ(null.codes(), expected);
}

TEST(ValueFiling, OldLayoutsWriteNullsAsZeroAndDatesAsTimeValues)
{
    VersionedFiler binary(25);
    ASSERT_EQ(KoValue(KoValue::kTypeDouble).zsfOutFields(&binary), Tarn::eOk);
    binary.rewind();
    KoValue back;
    ASSERT_EQ(back.zsfInFields(&binary), Tarn::eOk);
    // The old layout loses the difference between a null and a zero, so what comes back is a valid
    // 0.0.
    EXPECT_TRUE(back.isValid());
    EXPECT_EQ(static_cast<double>(back), 0.0);

    for (const auto& when : {date(2026, 3, 5, 14, 30, 7), date(1960, 1, 1)}) {
        KoValue d(when);
        kodb::test::MemoryZtxFiler ztx(25);
        ASSERT_EQ(d.ztxOutFields(&ztx), Tarn::eOk);
        KoValue dateBack;
        ASSERT_EQ(dateBack.ztxInFields(&ztx), Tarn::eOk);
        kodb::platform::SystemTime t;
        ASSERT_TRUE(dateBack.get(t));
        // Compared as time values and not field by field, because the 1960 date does not survive
        // the old layout.
        std::int64_t seconds = -1;
        (void)d.get(seconds);
        std::int64_t secondsBack = -1;
        (void)dateBack.get(secondsBack);
        EXPECT_EQ(secondsBack, seconds); // 1960 is before the time values begin: both are 0
    }

    VersionedFiler text(25);
    ASSERT_EQ(KoValue(u"caf\u00e9").zsfOutFields(&text), Tarn::eOk);
    text.rewind();
    KoValue textBack;
    ASSERT_EQ(textBack.zsfInFields(&text), Tarn::eOk);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(textBack)), u"caf\u00e9");
}

TEST(ValueFiling, DamagedBinaryRecordsNeedRecovery)
{
    struct Case
    {
        const char* what;
        std::int32_t type;
        // The length the record claims, while bytes is what really follows it; the two differ only
        // in the last case.
        std::uint32_t count;
        std::size_t bytes;
    };
    // A 2D point is two doubles and needs 16 bytes, so 8 is half of one. Text is made of 16-bit
    // units, so 5 bytes leave one cut in two. The last count claims about two gigabytes where 4
    // bytes follow.
    const Case cases[] = {
        {"unknown data type", 3, 0, 0},
        {"short 2D point", KoValue::kTypePoint2d, 8, 8},
        {"short date", KoValue::kTypeDate, 1, 1},
        {"odd text", KoValue::kTypeString, 5, 5},
        {"count past the end", KoValue::kTypeBuffer, 0x7FFFFFFF, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VersionedFiler filer(27);
        (void)filer.writeInt32(0);
        (void)filer.writeInt32(c.type);
        (void)filer.writeUInt32(c.count);
        const std::string bytes(c.bytes, 'q');
        (void)filer.writeBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        filer.rewind();
        // Begins valid, so the check below shows that a failed read clears the old content instead
        // of keeping it.
        KoValue v(std::int32_t{1});
        EXPECT_NE(v.zsfInFields(&filer), Tarn::eOk);
        EXPECT_FALSE(v.isValid());
    }
    // An old date must hold exactly a time value.
    VersionedFiler old(25);
    (void)old.writeInt32(KoValue::kTypeDate);
    (void)old.writeUInt32(4);
    (void)old.writeBytes("abcd", 4);
    old.rewind();
    KoValue v;
    EXPECT_EQ(v.zsfInFields(&old), Tarn::eZsfNeedsRecovery);
}

TEST(ValueFiling, DamagedExchangeRecordsNeedRecovery)
{
    kodb::test::MemoryZtxFiler filer(27);
    // The chunk agrees with its stated length of 8, but a 3D point is three doubles and needs 24
    // bytes.
    filer.groups = {{93}, {90, KoValue::kTypePoint3d}, {92, 8}};
    kodb::test::Group chunk{310};
    chunk.bytes.assign(8, 'x');
    filer.groups.push_back(chunk);
    filer.groups.push_back({94});
    filer.groups.push_back({304});
    KoValue v;
    EXPECT_EQ(v.ztxInFields(&filer), Tarn::eZsfNeedsRecovery);
    EXPECT_FALSE(v.isValid());
}

TEST(ValueFiling, ResultBufferListsCheckTheirItems)
{
    KoValue value(3.5);
    value.setFormat(u"%lu2");
    resbuf* head = nullptr;
    resbuf* tail = nullptr;
    ASSERT_EQ(value.imp()->appendToResbufList(head, tail), Tarn::eOk);
    const resbuf* cursor = head;
    KoValue back;
    ASSERT_EQ(back.imp()->readFromResbufList(cursor), Tarn::eOk);
    EXPECT_TRUE(back == value);
    // The value was the only thing in the list, so reading it uses up the chain to its end.
    EXPECT_EQ(cursor, nullptr);

    // A string type whose value item is a number stops the restore.
    head->rbnext->resval.rlong = KoValue::kTypeString;
    // The first read ran the cursor to null, so it must go back to the head before the altered
    // chain is read.
    cursor = head;
    EXPECT_EQ(back.imp()->readFromResbufList(cursor), Tarn::eInvalidInput);
    EXPECT_FALSE(back.isValid());
    koutRelRb(head);
}

TEST(ValueFiling, ResultBufferListsRebuildPointsAndRefuseUnknownIds)
{
    const KoValue flat(KoGePoint2d(1.5, -2.0));
    resbuf* head = nullptr;
    resbuf* tail = nullptr;
    ASSERT_EQ(flat.imp()->appendToResbufList(head, tail), Tarn::eOk);
    const resbuf* cursor = head;
    KoValue back;
    ASSERT_EQ(back.imp()->readFromResbufList(cursor), Tarn::eOk);
    KoGePoint2d point;
    ASSERT_TRUE(back.get(point));
    EXPECT_EQ(point.x, 1.5);
    EXPECT_EQ(point.y, -2.0);
    koutRelRb(head);

    // An id item whose number names no live object reads back as the null id.
    const KoValue id(KoDbObjectId::kNull);
    // The first chain is already released; both pointers start from null again so that the append
    // builds a new list instead of following freed items.
    head = tail = nullptr;
    ASSERT_EQ(id.imp()->appendToResbufList(head, tail), Tarn::eOk);
    // Confirms that the third item carries the id before the next line overwrites its number in
    // place.
    ASSERT_EQ(head->rbnext->rbnext->restype, 330);
    head->rbnext->rbnext->resval.rlname[0] = 0x12345678;
    cursor = head;
    ASSERT_EQ(back.imp()->readFromResbufList(cursor), Tarn::eOk);
    KoDbObjectId read = KoDbObjectId::kNull;
    // The null id counts as a value: the getter succeeds, and only the id itself tells that it
    // names nothing.
    EXPECT_TRUE(back.get(read));
    EXPECT_TRUE(read.isNull());
    koutRelRb(head);
}

TEST(ValueFiling, ChainReadersStopAtTheEnd)
{
    // The arguments are pairs of type and value, closed by a type of 0. The temporary array lives
    // until the end of this statement, which is long enough for the call to read the point.
    resbuf* chain = koutBuildList(10, std::array<double, 3>{1.0, 2.0, 3.0}.data(), 0);
    ASSERT_NE(chain, nullptr);
    const resbuf* cursor = chain;
    double point[3] = {0.0, 0.0, 0.0};
    ASSERT_EQ(kodb::nextPoint3d(cursor, point), Tarn::eOk);
    EXPECT_EQ(point[2], 3.0);
    EXPECT_EQ(cursor, nullptr);
    double untouched[2] = {7.0, 7.0};
    // The cursor is null by now. The reader must report that and leave the output alone, not step
    // off the chain.
    EXPECT_EQ(kodb::nextPoint2d(cursor, untouched), Tarn::eNullObjectPointer);
    EXPECT_EQ(untouched[0], 7.0);
    koutRelRb(chain);
}
