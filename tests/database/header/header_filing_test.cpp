/*
 * Round trips of the header variables: a source database writes its header into an in-memory
 * filer, and a second database reads it back for comparison. GroupFiler holds the exchange form as
 * a plain list of groups, which a test can search, edit or fill by hand before the read.
 * VersionedFiler gives the binary form a chosen format version and filer type. A binary filer is
 * rewound between the write and the read. The comparison walks the variable table, so a new row
 * takes part without a new test.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/header/header.h>
#include <kodb/database/resbuf/group_codes.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/platform/clock/clock.h>

#include <kodb/database/objects/open.h>
#include <kodb/symbols/layers/layer_table.h>

#include "database/filers/in_process/copy_filer.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using kodb::HeaderKey;
using kodb::HeaderValue;

namespace {

/// Keeps the groups written to it and hands them back as result buffers whose strings the reader owns.
class GroupFiler : public KoDbZtxFiler
{
public:
    // One group of the exchange form. A writer fills the field that fits its value and leaves the
    // others zero or empty; the reader picks the field by the code alone.
    struct Group
    {
        std::int16_t code;
        std::int32_t integer = 0;
        // Numbers and points share these three: a plain real lies in the first, and a coordinate
        // that the written value lacks is 0.
        double real[3] = {0.0, 0.0, 0.0};
        std::u16string text;
        std::uint64_t id = 0;
    };
    std::vector<Group> groups;

    // Moves the read position only. The groups stay, so the same list can be read again.
    std::int32_t rewindFiler() override
    {
        mNext = 0;
        return 1;
    }
    Tarn::ErrorStatus filerStatus() const override { return Tarn::eOk; }
    void resetFilerStatus() override {}
    KoDb::FilerType filerType() const override { return KoDb::kFileFiler; }
    KoDbDatabase* database() const override { return nullptr; }
    // Hands out the next group and steps past it. After the last group it answers eEndOfFile and
    // leaves the buffer as it was, which also covers an empty list.
    Tarn::ErrorStatus readResBuf(resbuf* item) override
    {
        if (mNext >= groups.size())
            return Tarn::eEndOfFile;
        const Group& group = groups[mNext++];
        *item = resbuf{};
        item->restype = group.code;
        // The code decides which field is read, whatever call wrote the group. A test that changes
        // a code must therefore also fill the field that the new code selects.
        switch (kodbGroupCodeToType(group.code)) {
        case kKoDbTypeText: {
            // Each read makes its own copy, so the release of the buffer does not touch the
            // group's text and a rewound filer can hand it out again.
            char16_t* copy = nullptr;
            (void)koutNewString(group.text.c_str(), copy);
            item->resval.rstring = copy;
            break;
        }
        case kKoDbTypeReal: item->resval.rreal = group.real[0]; break;
        case kKoDbTypePoint:
            for (int i = 0; i < 3; ++i)
                item->resval.rpoint[i] = group.real[i];
            break;
        case kKoDbTypeInt32: item->resval.rlong = group.integer; break;
        case kKoDbTypeInt16:
        // Both small widths share the 16-bit member; the cast keeps the low 16 bits of the 32 held
        // in the group.
        case kKoDbTypeInt8: item->resval.rint = static_cast<std::int16_t>(group.integer); break;
        default: item->resval.rlname[0] = static_cast<std::int64_t>(group.id); break;
        }
        return Tarn::eOk;
    }

    Tarn::ErrorStatus writeObjectId(std::int16_t code, const KoDbObjectId& id) override
    {
        // Just the number of the id is kept; nothing in the group tells which database it came
        // from.
        groups.push_back({code, 0, {}, {}, id.asValue()});
        return Tarn::eOk;
    }
    Tarn::ErrorStatus writeString(std::int16_t code, const char16_t* value) override
    {
        // A null pointer is kept as empty text, because a std::u16string cannot be built from
        // null.
        groups.push_back({code, 0, {}, value ? value : u"", 0});
        return Tarn::eOk;
    }
    Tarn::ErrorStatus writeString(std::int16_t code, const KoString& value) override
    {
        return writeString(code, value.kwszPtr());
    }
    // The integer and boolean writers all end in one 32-bit field. The width is not remembered;
    // the reader finds it again from the code.
    Tarn::ErrorStatus writeInt8(std::int16_t code, std::int8_t value) override { return integer(code, value); }
    Tarn::ErrorStatus writeInt32(std::int16_t code, std::int32_t value) override { return integer(code, value); }
    Tarn::ErrorStatus writeInt16(std::int16_t code, std::int16_t value) override { return integer(code, value); }
    Tarn::ErrorStatus writeUInt32(std::int16_t code, std::uint32_t value) override
    {
        // A value above 2147483647 turns negative in the group: 4294967295 is kept as -1.
        return integer(code, static_cast<std::int32_t>(value));
    }
    Tarn::ErrorStatus writeUInt16(std::int16_t code, std::uint16_t value) override { return integer(code, value); }
    Tarn::ErrorStatus writeUInt8(std::int16_t code, std::uint8_t value) override { return integer(code, value); }
    Tarn::ErrorStatus writeBoolean(std::int16_t code, std::int32_t value) override { return integer(code, value); }
    Tarn::ErrorStatus writeBool(std::int16_t code, bool value) override { return integer(code, value); }
    // The last argument, here and in the point and vector writers, is ignored. The doubles are
    // kept in full, so a round trip can be compared exactly.
    Tarn::ErrorStatus writeDouble(std::int16_t code, double value, std::int32_t) override
    {
        return reals(code, value, 0, 0);
    }
    Tarn::ErrorStatus writePoint2d(std::int16_t code, const KoGePoint2d& value, std::int32_t) override
    {
        return reals(code, value.x, value.y, 0);
    }
    Tarn::ErrorStatus writePoint3d(std::int16_t code, const KoGePoint3d& value, std::int32_t) override
    {
        return reals(code, value.x, value.y, value.z);
    }
    Tarn::ErrorStatus writeVector2d(std::int16_t code, const KoGeVector2d& value, std::int32_t) override
    {
        return reals(code, value.x, value.y, 0);
    }
    Tarn::ErrorStatus writeVector3d(std::int16_t code, const KoGeVector3d& value, std::int32_t) override
    {
        return reals(code, value.x, value.y, value.z);
    }
    Tarn::ErrorStatus writeScale3d(std::int16_t code, const KoGeScale3d&, std::int32_t) override
    {
        return reals(code, 0, 0, 0);
    }
    // A group has no field for binary data, so the writer gets an error instead of losing the data
    // unnoticed.
    Tarn::ErrorStatus writeBChunk(std::int16_t, const kds_binary&) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus writeKoDbHandle(std::int16_t code, const KoDbHandle& value) override
    {
        char16_t text[24];
        value.getIntoAsciiBuffer(text);
        groups.push_back({code, 0, {}, text});
        return Tarn::eOk;
    }

    // Finds the group that follows a variable's name, a name being a group of code 9, or null when
    // there is none. The pointer leads into the vector, so it is good only until a group is added
    // or inserted.
    Group* find(const char16_t* name)
    {
        // Stopping one short of the end keeps i + 1 in range: a name in the last group has no
        // value and is not found, and an empty list ends the loop at once.
        for (std::size_t i = 0; i + 1 < groups.size(); ++i)
            if (groups[i].code == 9 && groups[i].text == name)
                return &groups[i + 1];
        return nullptr;
    }

private:
    Tarn::ErrorStatus integer(std::int16_t code, std::int32_t value)
    {
        groups.push_back({code, value, {}, {}, 0});
        return Tarn::eOk;
    }
    Tarn::ErrorStatus reals(std::int16_t code, double x, double y, double z)
    {
        groups.push_back({code, 0, {x, y, z}, {}, 0});
        return Tarn::eOk;
    }

    // Index of the next group to read. Writing appends and does not move it.
    std::size_t mNext = 0;
};

// Changes a spread of variables of every type away from their initial values.
void changeEverything(KoDbDatabase& database)
{
    // The ASSERT macros return from the function they stand in, which is why this helper returns
    // void.
    KoCmColor green;
    ASSERT_EQ(green.setColorIndex(3), Tarn::eOk);
    KoDbObjectId scale;
    // The flag lets the database make an id for a handle that nothing uses yet. No object stands
    // behind it, which is enough for a variable that only stores the id.
    ASSERT_EQ(database.getKoDbObjectId(scale, true, KoDbHandle(0x33)), Tarn::eOk);
    // The stamps of the database's creation are the empty date, which every format keeps exactly.
    ASSERT_EQ(database.setTducreate(KoDbDate()), Tarn::eOk);
    ASSERT_EQ(database.setTduupdate(KoDbDate()), Tarn::eOk);
    // Each number here has to differ from the initial value, or the comparison would pass without
    // the variable being filed at all: LTSCALE goes from 1.0 to 2.5, LUNITS from 2 to 4.
    ASSERT_EQ(database.setLtscale(2.5), Tarn::eOk);
    ASSERT_EQ(database.setLunits(4), Tarn::eOk);
    ASSERT_EQ(database.setFillmode(false), Tarn::eOk);
    ASSERT_EQ(database.setLightsInBlocks(false), Tarn::eOk);
    ASSERT_EQ(database.setLightingUnits(1), Tarn::eOk);
    ASSERT_EQ(database.setHaloGap(40), Tarn::eOk);
    ASSERT_EQ(database.setTimeZone(5300), Tarn::eOk);
    ASSERT_EQ(database.setCelweight(35), Tarn::eOk);
    ASSERT_EQ(database.setExtmin(KoGePoint3d(-1, -2, -3)), Tarn::eOk);
    ASSERT_EQ(database.setLimmax(KoGePoint2d(420, 297)), Tarn::eOk);
    ASSERT_EQ(database.setUcsxdir(KoGeVector3d(0, 1, 0)), Tarn::eOk);
    ASSERT_EQ(database.setProjectName(u"harbour"), Tarn::eOk);
    ASSERT_EQ(database.setCecolor(green), Tarn::eOk);
    ASSERT_EQ(database.setCannoscaleId(scale), Tarn::eOk);
    ASSERT_EQ(database.setDimasz(0.25), Tarn::eOk);
    ASSERT_EQ(database.setDimzin(12), Tarn::eOk);
    ASSERT_EQ(database.setDimdsep(u','), Tarn::eOk);
    ASSERT_EQ(database.setDimfxlenOn(true), Tarn::eOk);
    ASSERT_EQ(database.setDimpost(u"<> mm"), Tarn::eOk);
    ASSERT_EQ(database.setDimclrt(green), Tarn::eOk);
}

// Compares two headers variable by variable, leaving out the rows marked as not filed, the ids
// when idsToo is false, and the keys in elsewhere. It uses EXPECT, so one run reports every
// difference, each with its index in the table.
void expectSameFiledValues(const KoDbDatabase& a, const KoDbDatabase& b, bool idsToo,
                           std::vector<HeaderKey> elsewhere = {})
{
    const KoDbHeader& left = kodb::headerOf(&a);
    const KoDbHeader& right = kodb::headerOf(&b);
    for (std::size_t i = 0; i < kodb::kHeaderVariableCount; ++i) {
        const auto key = static_cast<HeaderKey>(i);
        const kodb::HeaderVariable& row = kodb::headerVariable(key);
        if ((row.flags & kodb::kNotFiled) != 0 || (!idsToo && row.type == kodb::HeaderType::kObjectId) ||
            std::find(elsewhere.begin(), elsewhere.end(), key) != elsewhere.end())
            continue;
        EXPECT_TRUE(left.value(key).equals(right.value(key), row.type)) << i;
    }
}

} // namespace

TEST(HeaderFiling, EveryFiledVariableSurvivesTheBinaryFiler)
{
    kodb::test::TestHost host;
    KoDbDatabase source{false, true};
    changeEverything(source);
    KoDbZsfCopyFiler filer;
    ASSERT_EQ(kodb::headerOf(&source).zsfOut(&filer), Tarn::eOk);

    KoDbDatabase copy{false, true};
    // The write leaves the filer at its end; without the rewind the read would find nothing.
    filer.rewind();
    ASSERT_EQ(kodb::headerOf(&copy).zsfIn(&filer), Tarn::eOk);
    // These travel as dictionary variables, not in the header section.
    expectSameFiledValues(source, copy, true,
                          {HeaderKey::kCannoscale, HeaderKey::kLightsinblocks, HeaderKey::kLightingunits});
    // The comparison alone would also pass if both sides held initial values. These two show that
    // changed values arrived: CELWEIGHT starts at -1 and DIMDSEP at a full stop.
    EXPECT_EQ(copy.celweight(), 35);
    EXPECT_EQ(copy.dimdsep(), u',');
}

TEST(HeaderFiling, AShortBinaryHeaderReportsTheFailedRead)
{
    kodb::test::TestHost host;
    KoDbDatabase source{false, true};
    KoDbZsfCopyFiler filer;
    ASSERT_EQ(kodb::headerOf(&source).zsfOut(&filer), Tarn::eOk);
    // Cut the record inside the dimension variables, far past the first items.
    KoDbZsfCopyFiler truncated;
    // All but the last 16 bytes are copied, so the early reads succeed and a failure near the end
    // still has to reach the caller. The record must be longer than 16 bytes, or the unsigned
    // subtraction would wrap.
    ASSERT_EQ(truncated.writeBytes(filer.data(), filer.size() - 16), Tarn::eOk);
    truncated.rewind();
    KoDbDatabase copy{false, true};
    // Any error will do; the test does not fix which one a short record gives.
    EXPECT_NE(kodb::headerOf(&copy).zsfIn(&truncated), Tarn::eOk);
}

TEST(HeaderFiling, EveryFiledVariableSurvivesTheExchangeFiler)
{
    kodb::test::TestHost host;
    KoDbDatabase source{false, true};
    changeEverything(source);
    GroupFiler filer;
    ASSERT_EQ(kodb::headerOf(&source).ztxOut(&filer), Tarn::eOk);
    // In the exchange form this variable stands in the header section, unlike in the binary one,
    // so the comparison below needs no list of exceptions.
    ASSERT_NE(filer.find(u"$LIGHTSINBLOCKS"), nullptr);
    EXPECT_EQ(filer.find(u"$DRAGMODE"), nullptr) << "host values stay out of drawings";
    EXPECT_EQ(filer.find(u"$LTSCALE")->real[0], 2.5);
    // The code follows the type of the variable: DIMASZ is a real and takes 40, DIMZIN a small
    // integer and takes 70.
    EXPECT_EQ(filer.find(u"$DIMASZ")->code, 40);
    EXPECT_EQ(filer.find(u"$DIMZIN")->code, 70);

    KoDbDatabase copy{false, true};
    filer.rewindFiler();
    // The source's ids are refused on the way in, yet the result is eOk: a refused id does not
    // count as a failed read, while a number out of range does.
    ASSERT_EQ(kodb::headerOf(&copy).ztxIn(&filer), Tarn::eOk);
    // Ids of another database do not carry over by number: the copy refuses those of the source.
    expectSameFiledValues(source, copy, false);
    EXPECT_TRUE(copy.cannoscaleId().isNull());
}

TEST(HeaderFiling, TheExchangeReaderKeepsRefusedValuesOutAndReportsTheFirst)
{
    kodb::test::TestHost host;
    KoDbDatabase source{false, true};
    GroupFiler filer;
    ASSERT_EQ(kodb::headerOf(&source).ztxOut(&filer), Tarn::eOk);
    // The two refusals have different codes, eOutOfRange for LUNITS 9 and eMustBe0to8 for DIMADEC
    // 12, so the result below tells which of them was reported.
    filer.find(u"$LUNITS")->integer = 9;
    filer.find(u"$DIMADEC")->integer = 12;
    filer.find(u"$LTSCALE")->code = 1; // a value of the wrong kind is skipped
    filer.find(u"$LTSCALE")->text = u"big";
    filer.find(u"$ANGBASE")->real[0] = 1.25;
    // An unknown variable and its value go in front of all the others, so the reader has to step
    // over both before it reaches a name it knows. The insertion comes last, since it makes the
    // pointers from find useless.
    filer.groups.insert(filer.groups.begin(), {9, 0, {}, u"$NOSUCHVARIABLE", 0});
    filer.groups.insert(filer.groups.begin() + 1, {70, 4, {}, {}, 0});

    KoDbDatabase copy{false, true};
    filer.rewindFiler();
    EXPECT_EQ(kodb::headerOf(&copy).ztxIn(&filer), Tarn::eOutOfRange);
    // The refused and skipped variables keep their initial values 2, 0 and 1.0. ANGBASE shows that
    // good values are still taken when others are refused.
    EXPECT_EQ(copy.lunits(), 2);
    EXPECT_EQ(copy.dimadec(), 0);
    EXPECT_EQ(copy.ltscale(), 1.0);
    EXPECT_EQ(copy.angbase(), 1.25);
}

namespace {

/// A copy filer that stands for a drawing file of a chosen format version.
class VersionedFiler : public KoDbZsfCopyFiler
{
public:
    // The numbers come as plain integers, so that a test can loop over versions. The last argument
    // tells whether the filer poses as a drawing file; the bytes stay in memory either way.
    VersionedFiler(std::int32_t version, std::int32_t maintenance, bool file)
        : mVersion(version), mMaintenance(maintenance), mFile(file)
    {}
    // The same filer serves the write and the read, so both sides get the same answer and agree on
    // the layout of the record.
    Tarn::ErrorStatus zsfVersion(KoDb::KoDbZsfVersion& version,
                                 KoDb::MaintenanceReleaseVersion& maintenance) const override
    {
        version = static_cast<KoDb::KoDbZsfVersion>(mVersion);
        maintenance = static_cast<KoDb::MaintenanceReleaseVersion>(mMaintenance);
        return Tarn::eOk;
    }
    KoDb::FilerType filerType() const override { return mFile ? KoDb::kFileFiler : KoDb::kCopyFiler; }

private:
    std::int32_t mVersion;
    std::int32_t mMaintenance;
    bool mFile;
};

} // namespace

TEST(HeaderFiling, OlderFormatsKeepWhatTheyCanAndMarkThePenSettings)
{
    kodb::test::TestHost host;
    // Each version adds something to the one before: 21 brings back LTSCALE alone of the four
    // values, 22 adds CELWEIGHT, 24 the project name and 26 the latitude. What a version does not
    // carry must read as the initial value in the copy.
    for (const std::int32_t version : {21, 22, 24, 26}) {
        KoDbDatabase source{false, true};
        ASSERT_EQ(source.setLtscale(4.0), Tarn::eOk);
        ASSERT_EQ(source.setProjectName(u"quay"), Tarn::eOk);
        ASSERT_EQ(source.setLatitude(10.0), Tarn::eOk);
        ASSERT_EQ(source.setCelweight(35), Tarn::eOk);
        VersionedFiler filer(version, 0, false);
        ASSERT_EQ(kodb::headerOf(&source).zsfOut(&filer), Tarn::eOk) << version;
        filer.rewind();
        KoDbDatabase copy{false, true};
        ASSERT_EQ(kodb::headerOf(&copy).zsfIn(&filer), Tarn::eOk) << version;
        EXPECT_EQ(copy.ltscale(), 4.0) << version;
        // Each newer variable comes back only from the format that carries it.
        EXPECT_EQ(copy.celweight(), version >= 22 ? 35 : -1) << version;
        char16_t* project = nullptr;
        ASSERT_EQ(copy.getProjectName(project), Tarn::eOk);
        EXPECT_EQ(std::u16string(project), version >= 24 ? u"quay" : u"") << version;
        // The getter hands out a buffer that belongs to the caller, so it is released here in each
        // round.
        void* buffer = project;
        koutDelBuffer(buffer);
        EXPECT_EQ(copy.latitude(), version >= 26 ? 10.0 : 37.795) << version;
        EXPECT_EQ(kodb::headerOf(&copy).requirePenTableConversion(), version <= 21) << version;
    }
}

TEST(HeaderFiling, AFileSeedBelowAHandleInUseIsRaised)
{
    kodb::test::TestHost host;
    KoDbDatabase source{false, true};
    // The seed is the next handle to be given out. 0x10 lies below the handle that the target
    // already uses.
    ASSERT_EQ(source.setHandseed(KoDbHandle(0x10)), Tarn::eOk);
    VersionedFiler filer(27, 53, true);
    ASSERT_EQ(kodb::headerOf(&source).zsfOut(&filer), Tarn::eOk);

    KoDbDatabase target{false, true};
    KoDbObjectId used;
    // Puts handle 0x50 in use in the target before the header is read.
    ASSERT_EQ(target.getKoDbObjectId(used, true, KoDbHandle(0x50)), Tarn::eOk);
    filer.rewind();
    ASSERT_EQ(kodb::headerOf(&target).zsfIn(&filer), Tarn::eOk);
    // Taking 0x10 as filed would lead the target to give out 0x50 a second time. The seed becomes
    // one more than the handle in use: 0x50 + 1 = 0x51.
    EXPECT_EQ(target.handseed(), KoDbHandle(0x51));
}

TEST(HeaderFiling, RecordsGivenByNameAreFoundInTheirTables)
{
    kodb::test::TestHost host;
    KoDbDatabase database;
    KoDbObject* table = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(table, database.layerTableId(), KoDb::kForWrite), Tarn::eOk);
    auto* layer = new KoDbLayerTableRecord;
    ASSERT_EQ(layer->setName(u"Walls"), Tarn::eOk);
    KoDbObjectId walls;
    ASSERT_EQ(KoDbLayerTable::cast(table)->add(walls, layer), Tarn::eOk);
    // The record and the table are closed before the header is read, because the reader has to
    // open the table itself to look up the layer's name.
    ASSERT_EQ(layer->close(), Tarn::eOk);
    ASSERT_EQ(table->close(), Tarn::eOk);
    // Remembered before the read, to show afterwards that the unknown linetype left it alone.
    const KoDbObjectId linetype = database.celtype();

    GroupFiler filer;
    // The layer was added as "Walls" and is asked for as "walls", so the lookup must not depend on
    // case. The ENDSEC group ends the section.
    filer.groups = {{9, 0, {}, u"$CLAYER", 0},
                    {8, 0, {}, u"walls", 0},
                    {9, 0, {}, u"$CELTYPE", 0},
                    {6, 0, {}, u"NoSuchLinetype", 0},
                    {0, 0, {}, u"ENDSEC", 0}};
    ASSERT_EQ(kodb::headerOf(&database).ztxIn(&filer), Tarn::eOk);
    EXPECT_EQ(database.clayer(), walls);
    EXPECT_EQ(database.celtype(), linetype) << "a name that names nothing leaves the value";
}

TEST(HeaderFiling, AnOlderExchangeFileGivesItsTimesInLocalTime)
{
    using namespace kodb::platform;
    kodb::test::TestHost host;
    // Local time two hours ahead of universal time.
    ScopedTestClock clock(fileTimeFromUnix(1700000000, 0), 120);
    KoDbDatabase database(false, true);
    GroupFiler filer;
    // Noon of a day, then the same day's evening, both local.
    filer.groups = {{9, 0, {}, u"$TDCREATE", 0},
                    {40, 0, {2459000.5}, {}, 0},
                    {9, 0, {}, u"$TDUPDATE", 0},
                    {40, 0, {2459000.75}, {}, 0},
                    {0, 0, {}, u"ENDSEC", 0}};
    ASSERT_EQ(kodb::headerOf(&database).ztxIn(&filer), Tarn::eOk);
    // A fraction of .5 is 12:00 and .75 is 18:00, both local. Less the two hours of the zone, they
    // are kept as 10:00 and 16:00 universal.
    EXPECT_EQ(database.tducreate().hour(), 10);
    EXPECT_EQ(database.tduupdate().hour(), 16);
    EXPECT_EQ(database.tdcreate().hour(), 12) << "read back in local time";
    // The local name has no variable of its own: it leads to the key of the universal time, so
    // both names read and write one stored value.
    ASSERT_NE(kodbName2HdrMethod().lookupHdrMethod(u"TDCREATE"), nullptr);
    EXPECT_EQ(kodbName2HdrMethod().lookupHdrMethod(u"TDCREATE")->key, HeaderKey::kTducreate);
}
