/*
 * Exercises the parking of header variables as keyed values with a group code, and their return
 * into a header. The first two tests stay in memory: roundTripValues() yields the list,
 * ParkedValues serves it by key and takeRoundTripValues() stores what it accepts. The later tests
 * put dictionaries of xrecords into the named objects and let processRoundTripData() read them,
 * where the number passed decides which dictionaries are taken and removed.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/header/round_trip.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

/// Parks values as a dictionary of xrecords would, one group and value per key.
class ParkedValues : public kodb::RoundTripSource
{
public:
    // The order of roundTripValues() is kept, because the tests index into the list as well as
    // search it.
    std::vector<kodb::RoundTripValue> values;

    bool find(const char16_t* key, std::int16_t& code, kodb::HeaderValue& value) override
    {
        // The first entry with the key wins. When there is none, code and value stay as the caller
        // set them.
        for (const kodb::RoundTripValue& parked : values)
            if (std::u16string_view(parked.key) == key) {
                code = parked.code;
                value = parked.value;
                return true;
            }
        return false;
    }
};

} // namespace

TEST(RoundTrip, TheOldestFormatsParkAndTakeBackTheFlagWordWhole)
{
    kodb::test::TestHost host;
    KoDbDatabase source{false, true};
    ASSERT_EQ(source.setCelweight(50), Tarn::eOk);
    ASSERT_EQ(source.setJoinStyle(2), Tarn::eOk);
    ASSERT_EQ(source.setTStackSize(55), Tarn::eOk);
    ASSERT_EQ(source.setCePlotStyleNameType(1), Tarn::eOk);
    // The 2 selects the origin that worldPucsOriginBottom() and worldUcsOriginBottom() read back
    // below. The heights 8 and 9 differ so that mixing up the two spaces would show.
    source.setWorldPucsBaseOrigin(KoGePoint3d(0, 0, 8), 2);
    source.setWorldUcsBaseOrigin(KoGePoint3d(0, 0, 9), 2);
    ParkedValues parked;
    parked.values = kodb::roundTripValues(kodb::headerOf(&source), kodb::RoundTripSet::kBefore22);
    // The 31 values are 13 general ones at indexes 0 to 12, nine for paper space at 13 to 21 and
    // their nine counterparts at 22 to 30.
    ASSERT_EQ(parked.values.size(), 13u + 18u) << "no plot style id without type 3";
    // Each space's values end the set, paper space first, each under its own name.
    for (std::size_t at = 13; at < 22; ++at) {
        const std::u16string_view paper = parked.values[at].key;
        EXPECT_EQ(paper.substr(0, 4), u"PUCS");
        // Without its leading P a paper space key equals the key nine places further on, so index
        // 13 pairs with 22 and 21 with 30.
        EXPECT_EQ(paper.substr(1), std::u16string_view(parked.values[at + 9].key));
        EXPECT_EQ(parked.values[at].code, parked.values[at + 9].code);
    }

    KoDbDatabase copy{false, true};
    KoDbHeader& header = kodb::headerOf(&copy);
    kodb::takeRoundTripValues(header, parked, kodb::RoundTripSet::kBefore22);
    EXPECT_TRUE(header.hasRoundTripData());
    EXPECT_EQ(copy.celweight(), 50);
    EXPECT_EQ(copy.joinStyle(), 2);
    EXPECT_EQ(copy.tstacksize(), 55);
    EXPECT_EQ(copy.getCePlotStyleNameType(), 1);
    EXPECT_EQ(copy.worldPucsOriginBottom().z, 8.0);
    EXPECT_EQ(copy.worldUcsOriginBottom().z, 9.0);

    // A value under another group code is left alone.
    for (kodb::RoundTripValue& value : parked.values)
        if (std::u16string_view(value.key) == u"TSTACKSIZE")
            value.code = 70;
    // The parked value is still 55, so reading 70 from this new database shows that the entry was
    // refused and the starting size kept. That 70 is also the altered group code is of no
    // importance.
    KoDbDatabase other{false, true};
    kodb::takeRoundTripValues(kodb::headerOf(&other), parked, kodb::RoundTripSet::kBefore22);
    EXPECT_EQ(other.tstacksize(), 70);
}

TEST(RoundTrip, TheSetBefore26HoldsOnlyChangedValues)
{
    kodb::test::TestHost host;
    KoDbDatabase source{false, true};
    // Nothing has been changed in a new database, so this set starts out empty, unlike the one for
    // the oldest formats, which holds its values whole.
    EXPECT_TRUE(kodb::roundTripValues(kodb::headerOf(&source), kodb::RoundTripSet::kBefore26).empty());
    KoDbObjectId style;
    ASSERT_EQ(source.getKoDbObjectId(style, true, KoDbHandle(0x77)), Tarn::eOk);
    ASSERT_EQ(source.setDragVisStyle(style), Tarn::eOk);
    ASSERT_EQ(source.setDimjogang(1.0), Tarn::eOk);
    ParkedValues parked;
    parked.values = kodb::roundTripValues(kodb::headerOf(&source), kodb::RoundTripSet::kBefore26);
    ASSERT_EQ(parked.values.size(), 2u);
    EXPECT_EQ(std::u16string_view(parked.values[0].key), u"DIMJOGANG");
    EXPECT_EQ(std::u16string_view(parked.values[1].key), u"DRAGVS");

    // The values return to the database they came from, so the parked style id still belongs to
    // it.
    kodb::takeRoundTripValues(kodb::headerOf(&source), parked, kodb::RoundTripSet::kBefore26);
    EXPECT_EQ(source.dimjogang(), 1.0);
    EXPECT_EQ(source.dragVisStyle(), style);
}

namespace {

/// Puts a dictionary of one-item xrecords into the named objects, as an older format's file holds it.
void park(KoDbDatabase& database, const char16_t* key, const std::vector<std::pair<const char16_t*, resbuf*>>& items)
{
    KoDbObject* object = nullptr;
    // A failed ASSERT leaves park() only, and the calling test goes on. The macro also needs a
    // function that returns void.
    ASSERT_EQ(kodbOpenKoDbObject(object, database.namedObjectsDictionaryId(), KoDb::kForWrite), Tarn::eOk);
    auto* parked = new KoDbDictionary;
    KoDbObjectId id;
    // The new dictionary is attached to the named objects before it is filled, and it stays open
    // until all its xrecords are in.
    ASSERT_EQ(KoDbDictionary::cast(object)->setAt(key, parked, id), Tarn::eOk);
    for (const auto& [name, chain] : items) {
        auto* xrecord = new KoDbXrecord;
        KoDbObjectId entry;
        ASSERT_EQ(parked->setAt(name, xrecord, entry), Tarn::eOk);
        ASSERT_EQ(xrecord->setFromRbChain(*chain), Tarn::eOk);
        // The chain is released here once the xrecord has been set from it, so callers hand over a
        // freshly built list and must not use or free it afterwards.
        koutRelRb(chain);
        ASSERT_EQ(xrecord->close(), Tarn::eOk);
    }
    ASSERT_EQ(parked->close(), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
}

bool hasEntry(KoDbDatabase& database, const char16_t* key)
{
    KoDbObject* object = nullptr;
    // EXPECT is used because ASSERT cannot stand in a function that returns a value.
    EXPECT_EQ(kodbOpenKoDbObject(object, database.namedObjectsDictionaryId(), KoDb::kForRead), Tarn::eOk);
    const bool has = KoDbDictionary::cast(object)->has(key);
    EXPECT_EQ(object->close(), Tarn::eOk);
    return has;
}

} // namespace

TEST(RoundTrip, AReadTakesTheParkedValuesBackAndRemovesTheirDictionaries)
{
    kodb::test::TestHost host;
    KoDbDatabase database;
    park(database, u"KODBHEADERROUNDTRIPXREC",
         {{u"TSTACKSIZE", koutBuildList(90, 55, RTNONE)},
          {u"HYPERLINKBASE", koutBuildList(1, u"http://example/", RTNONE)},
          {u"TSTACKALIGN", koutBuildList(70, 2, RTNONE)}}); // of the wrong kind: left alone
    park(database, u"TARN_2007HEADERVARS_RT", {{u"REALWORLDSCALE", koutBuildList(290, 0, RTNONE)}});
    // Read before the processing, so that the check for an untouched value does not depend on what
    // the default is.
    const std::int32_t align = kodb::headerOf(&database).value(kodb::HeaderKey::kTstackalign).integer;

    // With 21 both dictionaries are taken: their values reach the header and their entries leave
    // the named objects.
    kodb::headerOf(&database).processRoundTripData(21);
    const KoDbHeader& header = kodb::headerOf(&database);
    EXPECT_EQ(header.value(kodb::HeaderKey::kTstacksize).integer, 55);
    EXPECT_EQ(header.value(kodb::HeaderKey::kHyperlinkbase).text, u"http://example/");
    EXPECT_EQ(header.value(kodb::HeaderKey::kTstackalign).integer, align);
    EXPECT_EQ(header.value(kodb::HeaderKey::kRealworldscale).integer, 0);
    EXPECT_TRUE(header.hasRoundTripData());
    EXPECT_FALSE(hasEntry(database, u"KODBHEADERROUNDTRIPXREC"));
    EXPECT_FALSE(hasEntry(database, u"TARN_2007HEADERVARS_RT"));

    // A file of a newer format keeps a second dictionary that it holds.
    park(database, u"TARN_2007HEADERVARS_RT", {{u"REALWORLDSCALE", koutBuildList(290, 1, RTNONE)}});
    // With 27 the dictionary stays and is not read either: it holds 1, while the header keeps the
    // 0 taken in the first pass.
    kodb::headerOf(&database).processRoundTripData(27);
    EXPECT_TRUE(hasEntry(database, u"TARN_2007HEADERVARS_RT"));
    EXPECT_EQ(header.value(kodb::HeaderKey::kRealworldscale).integer, 0);
}

TEST(RoundTrip, AVariableOfTheNewerSetThatWasNotParkedComesBackAtItsWritersDefault)
{
    kodb::test::TestHost host;
    KoDbDatabase database;
    KoDbHeader& header = kodb::headerOf(&database);
    KoCmColor green;
    ASSERT_EQ(green.setColorIndex(3), Tarn::eOk);
    // These variables get values other than the ones expected after the read, so a reset can be
    // told from a value left alone: colour 3 must become 1, scale 0 must become 1 and the layer id
    // must become null. The stack size 61 belongs to the other set and must survive.
    header.storeValue(kodb::HeaderKey::kInterferecolor, kodb::HeaderValue::ofColor(green));
    header.storeValue(kodb::HeaderKey::kRealworldscale, kodb::HeaderValue::ofInt(0));
    header.storeValue(kodb::HeaderKey::kDragvs, kodb::HeaderValue::ofId(database.layerZero()));
    header.storeValue(kodb::HeaderKey::kTstacksize, kodb::HeaderValue::ofInt(61));
    // One parked entry is enough for the dictionary to exist, and every variable checked for a
    // reset is absent from it.
    park(database, u"TARN_2007HEADERVARS_RT", {{u"DIMTFILL", koutBuildList(70, 1, RTNONE)}});

    header.processRoundTripData(25);
    EXPECT_EQ(header.value(kodb::HeaderKey::kDimtfill).integer, 1);
    EXPECT_EQ(header.value(kodb::HeaderKey::kInterferecolor).color.colorIndex(), 1);
    EXPECT_EQ(header.value(kodb::HeaderKey::kRealworldscale).integer, 1);
    EXPECT_TRUE(header.value(kodb::HeaderKey::kDragvs).id.isNull());
    // The other variables keep their values when their entry is missing.
    EXPECT_EQ(header.value(kodb::HeaderKey::kTstacksize).integer, 61);
}
