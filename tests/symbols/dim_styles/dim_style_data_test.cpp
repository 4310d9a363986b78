// The dimension-variable data set: defaults, checks, comparison, and binary and exchange filing by version.

#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/symbols/dim_styles/dim_style_data.h>
#include <kodb/symbols/dim_styles/dim_util.h>
#include <kodb/symbols/dim_styles/legacy_dim_style.h>

#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <vector>

using kodb::HeaderKey;

namespace {

// Exercises the dimension-variable set through its public calls, from plain setters to the binary,
// exchange and old-release forms. The filing tests share one pattern: fill a source set, write it
// for a chosen version, then read it into a second set and compare. Values are picked so that a
// lost or misplaced variable shows up as a default or a seeded value. The fixture gives each test
// its own host and database, and the binary filers borrow that database. Chains taken from an
// output filer belong to the test, which releases them once the last reader is done.
class DimStyleDataTest : public ::testing::Test
{
protected:
    // Declared ahead of the database, so the host exists before the database is built and is
    // destroyed after it.
    kodb::test::TestHost host;
    // The binary filers resolve handles in a database.
    std::unique_ptr<KoDbDatabase> database = std::make_unique<KoDbDatabase>(true, true);
};

TEST_F(DimStyleDataTest, NewSetHoldsTheDefaults)
{
    KoDmDimstyleData data;
    EXPECT_EQ(data.dimscale(), 1.0);
    EXPECT_EQ(data.dimasz(), 0.18);
    EXPECT_EQ(data.dimexo(), 0.0625);
    EXPECT_EQ(data.dimaltf(), 25.4);
    // Pi/4, or 45 degrees in radians. The comparison is exact, so the stored default must be this
    // very double.
    EXPECT_EQ(data.dimjogang(), 0.7853981633974483);
    EXPECT_EQ(data.dimfxlen(), 1.0);
    EXPECT_EQ(data.dimdsep(), u'.');
    EXPECT_EQ(data.dimlwd(), -2);
    EXPECT_EQ(data.dimdec(), 4);
    EXPECT_EQ(data.dimlunit(), 2);
    EXPECT_EQ(data.dimatfit(), 3);
    EXPECT_TRUE(data.dimtih());
    EXPECT_TRUE(data.dimtoh());
    EXPECT_FALSE(data.dimfxlenOn());
    EXPECT_EQ(data.dimtolj(), 1);
    EXPECT_EQ(data.dimclrd().colorMethod(), KoCmEntityColor::kByBlock);
    EXPECT_EQ(data.dimtfillclr().colorMethod(), KoCmEntityColor::kByBlock);
    EXPECT_TRUE(data.dimtxsty().isNull());
    EXPECT_EQ(std::u16string(data.dimpost()), u"");
    EXPECT_FALSE(data.changed());
    // These codes belong to no variable of the set. Release 14 output still writes them, and
    // exchange input converts 270 and 287 into newer variables.
    for (const int code : {5, 6, 270, 287})
        EXPECT_EQ(data.tryFind(code), nullptr) << code;
    EXPECT_EQ(kodb::kDimVarCount, 73u);
    // A repeated code would collapse in the set, so a size of 73 shows that the list yields 73
    // distinct codes.
    std::set<int> codes;
    for (const HeaderKey key : kodb::dimVarsByCode())
        codes.insert(kodb::dimVarCode(key));
    EXPECT_EQ(codes.size(), 73u);
}

TEST_F(DimStyleDataTest, SettersCheckBeforeTheyStore)
{
    KoDmDimstyleData data;
    struct Case
    {
        // A member pointer lets one table drive many setters. It fits those that take a double;
        // the integer, colour and text setters are called directly further down.
        Tarn::ErrorStatus (KoDmDimstyleData::*setter)(double);
        double value;
        Tarn::ErrorStatus expected;
    };
    // Ordered comparisons with NaN are false, as is NaN == 0, so a check that merely looks for bad
    // values, such as value <= 0, would let it through. The rows expect NaN to get the same status
    // as an out-of-range number.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case reals[] = {
        {&KoDmDimstyleData::setDimtxt, 0.0, Tarn::eMustBePositive},
        {&KoDmDimstyleData::setDimtxt, nan, Tarn::eMustBePositive},
        {&KoDmDimstyleData::setDimscale, nan, Tarn::eMustBeNonNegative},
        {&KoDmDimstyleData::setDimasz, -1.0, Tarn::eMustBeNonNegative},
        {&KoDmDimstyleData::setDimlfac, 0.0, Tarn::eMustBeNonZero},
        {&KoDmDimstyleData::setDimlfac, nan, Tarn::eMustBeNonZero},
        {&KoDmDimstyleData::setDimcen, -0.09, Tarn::eOk},
        {&KoDmDimstyleData::setDimgap, -1.0, Tarn::eOk},
    };
    for (const Case& c : reals) {
        EXPECT_EQ((data.*c.setter)(c.value), c.expected) << c.value;
        // The rows share one set, so their order matters: the refused ones come first, while the
        // flag must still be clear, and the accepted ones follow. Add new refused cases above
        // setDimcen.
        EXPECT_EQ(data.changed(), c.expected == Tarn::eOk);
    }
    // The refused calls left the old values in place: 0.18 after 0.0 and NaN, and 1.0 after NaN.
    // The negative centre mark size was stored with its sign.
    EXPECT_EQ(data.dimtxt(), 0.18);
    EXPECT_EQ(data.dimscale(), 1.0);
    EXPECT_EQ(data.dimcen(), -0.09);

    // Zero is accepted even though the status for a bad value speaks of 1 to 15; 16 is the first
    // value refused.
    EXPECT_EQ(data.setDimzin(0), Tarn::eOk);
    EXPECT_EQ(data.setDimzin(16), Tarn::eMustBe1to15);
    EXPECT_EQ(data.setDimlunit(0), Tarn::eMustBe1to6);
    EXPECT_EQ(data.setDimtfill(3), Tarn::eMustBe0to2);
    EXPECT_EQ(data.setDimlwd(7), Tarn::eBadLineWeightValue);
    EXPECT_EQ(data.setDimlwd(50), Tarn::eOk);
    KoCmColor red;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    EXPECT_EQ(data.setDimclrt(red), Tarn::eOk);
    EXPECT_EQ(data.dimclrt(), red);
    EXPECT_EQ(data.setDimpost(u"<> mm"), Tarn::eOk);
    EXPECT_TRUE(data.changed());
    EXPECT_EQ(std::u16string(data.dimpost()), u"<> mm");
    // The default arrowhead needs no block.
    EXPECT_EQ(data.setDimblk(u""), Tarn::eOk);
    // A lone dot is accepted like the empty name, and the block id is still null afterwards.
    EXPECT_EQ(data.setDimblk(u"."), Tarn::eOk);
    EXPECT_TRUE(data.dimblk().isNull());
}

TEST_F(DimStyleDataTest, DiffCollectsTheOtherValuesInCodeOrder)
{
    KoDmDimstyleData base;
    KoDmDimstyleData other;
    // Set in the reverse of code order, 78 before 40, so finding 40 first below shows that the
    // result is ordered by code and not by the order of the calls.
    ASSERT_EQ(other.setDimzin(8), Tarn::eOk);
    ASSERT_EQ(other.setDimscale(2.0), Tarn::eOk);
    KoDmPropertyBaseSet out;
    ASSERT_EQ(base.diff(other, out), Tarn::eOk);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out.values().begin()->first, 40);
    // The value is the one held by the argument, 8, and not the one held by the set that diff is
    // called on.
    EXPECT_EQ(out.find(78)->integer, 8);
    ASSERT_EQ(base.copyFrom(other), Tarn::eOk);
    KoDmPropertyBaseSet none;
    ASSERT_EQ(base.diff(other, none), Tarn::eOk);
    EXPECT_TRUE(none.empty());
}

// A data set with a value changed in every kind, the newer variables included.
KoDmDimstyleData changedSet()
{
    // The checks here are EXPECT and not ASSERT because a fatal assertion returns without a value,
    // which does not compile in a function that returns a set.
    KoDmDimstyleData data;
    EXPECT_EQ(data.setDimscale(2.5), Tarn::eOk);
    EXPECT_EQ(data.setDimtad(1), Tarn::eOk);
    EXPECT_EQ(data.setDimsah(true), Tarn::eOk);
    EXPECT_EQ(data.setDimpost(u"mm"), Tarn::eOk);
    EXPECT_EQ(data.setDimaltrnd(0.5), Tarn::eOk);
    EXPECT_EQ(data.setDimdec(2), Tarn::eOk);
    // This variable and the fill mode on the next line are the two that the binary test expects to
    // be dropped below version 26.
    EXPECT_EQ(data.setDimfxlen(3.0), Tarn::eOk);
    EXPECT_EQ(data.setDimtfill(2), Tarn::eOk);
    EXPECT_EQ(data.setDimlwd(50), Tarn::eOk);
    EXPECT_EQ(data.setDimdsep(u','), Tarn::eOk);
    KoCmColor blue;
    EXPECT_EQ(blue.setColorIndex(5), Tarn::eOk);
    EXPECT_EQ(data.setDimclre(blue), Tarn::eOk);
    return data;
}

TEST_F(DimStyleDataTest, BinaryFilingKeepsEveryValueAndDropsTheNewerOnesBeforeVersion26)
{
    const KoDmDimstyleData source = changedSet();
    for (const auto version : {KoDb::kZsf2010, KoDb::kZsf2007, KoDb::kZsf2000}) {
        KoDbMemoryZsfFiler filer(database.get());
        // The version must be set before writing. The same filer is then read back, so both
        // directions follow one layout.
        filer.setVersion(version, KoDb::kMReleaseCurrent);
        ASSERT_EQ(source.zsfOut(&filer), Tarn::eOk);
        // Writing leaves the position at the end of the data, so reading has to start from the
        // beginning again.
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        KoDmDimstyleData copy;
        // The seed differs from the source's 2. After a read it therefore tells whether the
        // variable was filed (2) or left alone (1).
        ASSERT_EQ(copy.setDimtfill(1), Tarn::eOk);
        ASSERT_EQ(copy.zsfIn(&filer), Tarn::eOk) << version;
        EXPECT_EQ(copy.dimscale(), 2.5);
        EXPECT_EQ(copy.dimtad(), 1);
        EXPECT_TRUE(copy.dimsah());
        EXPECT_EQ(std::u16string(copy.dimpost()), u"mm");
        EXPECT_EQ(copy.dimaltrnd(), 0.5);
        EXPECT_EQ(copy.dimlwd(), 50);
        EXPECT_EQ(copy.dimdsep(), u',');
        EXPECT_EQ(copy.dimclre().colorIndex(), 5);
        if (version >= 26) {
            EXPECT_EQ(copy.dimfxlen(), 3.0);
            EXPECT_EQ(copy.dimtfill(), 2);
        } else {
            // The newer variables keep what the set held before.
            EXPECT_EQ(copy.dimfxlen(), 1.0);
            EXPECT_EQ(copy.dimtfill(), 1);
        }
    }
}

TEST_F(DimStyleDataTest, OneMaintenanceReleaseReadsRoundingBeforeTheDecimals)
{
    // Write the layout of that release by hand: every variable by code, DIMALTRND moved before DIMDEC.
    KoDmDimstyleData source = changedSet();
    KoDbMemoryZsfFiler filer(database.get());
    filer.setVersion(KoDb::kZsf2000, static_cast<KoDb::MaintenanceReleaseVersion>(42));
    for (const HeaderKey key : kodb::dimVarsByCode()) {
        if (key == HeaderKey::kDimaltrnd)
            continue;
        // The rounding was skipped at its own place in code order and goes in here instead, so the
        // stream holds 0.5 and then the decimals, 2. A reader that kept to plain code order would
        // fall out of step, and values after that point would come out wrong.
        if (key == HeaderKey::kDimdec) {
            ASSERT_EQ(filer.writeDouble(source.dimaltrnd()), Tarn::eOk);
        }
        const kodb::HeaderValue& value = source.value(key);
        switch (kodb::headerVariable(key).type) {
        case kodb::HeaderType::kBool: ASSERT_EQ(filer.writeBool(value.integer != 0), Tarn::eOk); break;
        case kodb::HeaderType::kReal: ASSERT_EQ(filer.writeDouble(value.real[0]), Tarn::eOk); break;
        // Null ids are written without looking at the source, which is enough because changedSet
        // sets no object id.
        case kodb::HeaderType::kObjectId: ASSERT_EQ(filer.writeHardPointerId(KoDbHardPointerId()), Tarn::eOk); break;
        case kodb::HeaderType::kColor: ASSERT_EQ(value.color.zsfOut(&filer), Tarn::eOk); break;
        case kodb::HeaderType::kString: ASSERT_EQ(filer.writeString(value.text.c_str()), Tarn::eOk); break;
        // The remaining kinds are filed as 16-bit integers, so the wider stored integer is
        // narrowed to keep the stream layout right.
        default: ASSERT_EQ(filer.writeInt16(static_cast<std::int16_t>(value.integer)), Tarn::eOk); break;
        }
    }
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDmDimstyleData copy;
    ASSERT_EQ(copy.zsfIn(&filer), Tarn::eOk);
    EXPECT_EQ(copy.dimaltrnd(), 0.5);
    EXPECT_EQ(copy.dimdec(), 2);
    // Unlike the ordinary layout for the same main version, this one does carry the newer
    // variables, so 3.0 comes back and not the default 1.0.
    EXPECT_EQ(copy.dimfxlen(), 3.0);
    EXPECT_EQ(copy.dimlwd(), 50);
}

TEST_F(DimStyleDataTest, OlderLayoutCarriesLegacyFitAndUnit)
{
    KoDmDimstyleData source;
    // The older layout holds one fit value for this pair and one unit value for the next. Fit 3
    // with move 1 becomes 4, and unit 4 with fraction 2 becomes 6; reading has to split them
    // again.
    ASSERT_EQ(source.setDimatfit(3), Tarn::eOk);
    ASSERT_EQ(source.setDimtmove(1), Tarn::eOk);
    ASSERT_EQ(source.setDimlunit(4), Tarn::eOk);
    ASSERT_EQ(source.setDimfrac(2), Tarn::eOk);
    ASSERT_EQ(source.setDimdec(3), Tarn::eOk);
    ASSERT_EQ(source.setDimtxt(0.25), Tarn::eOk);
    ASSERT_EQ(source.setDimapost(u"in"), Tarn::eOk);
    ASSERT_EQ(source.setDimlwd(50), Tarn::eOk);
    KoDbMemoryZsfFiler filer(database.get());
    filer.setVersion(KoDb::kZsfR14, KoDb::kMReleaseCurrent);
    ASSERT_EQ(source.zsfOut(&filer), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDmDimstyleData copy;
    // The second argument asks for the angular child's reading. The source never sets DIMADEC, so
    // the 3 checked below can come only from the decimals.
    ASSERT_EQ(copy.zsfIn(&filer, true), Tarn::eOk);
    EXPECT_EQ(copy.dimatfit(), 3);
    EXPECT_EQ(copy.dimtmove(), 1);
    EXPECT_EQ(copy.dimlunit(), 4);
    EXPECT_EQ(copy.dimfrac(), 2);
    EXPECT_EQ(copy.dimtxt(), 0.25);
    EXPECT_EQ(std::u16string(copy.dimapost()), u"in");
    // An angular child takes its angle precision from DIMDEC; the layout has no line weights.
    EXPECT_EQ(copy.dimadec(), 3);
    EXPECT_EQ(copy.dimlwd(), -2);

    // A stream that ends early is reported, not taken as read.
    KoDbMemoryZsfFiler shortFiler(database.get());
    shortFiler.setVersion(KoDb::kZsfR14, KoDb::kMReleaseCurrent);
    // A single switch is far less than the layout needs, so the read runs out of data. The test
    // asks for a failure but does not fix which status it is.
    ASSERT_EQ(shortFiler.writeBool(true), Tarn::eOk);
    ASSERT_EQ(shortFiler.seek(0, 0), Tarn::eOk);
    KoDmDimstyleData cut;
    EXPECT_NE(cut.zsfIn(&shortFiler), Tarn::eOk);
}

TEST_F(DimStyleDataTest, LegacyConversions)
{
    // From the newer unit and fraction pair to the single old unit: 6 becomes 8, and 4 splits by
    // fraction into 4 or 6. The unknown unit 9 falls back to 2.
    EXPECT_EQ(KoDmUtil::dimunit(6, 2), 8);
    EXPECT_EQ(KoDmUtil::dimunit(4, 1), 4);
    EXPECT_EQ(KoDmUtil::dimunit(4, 2), 6);
    EXPECT_EQ(KoDmUtil::dimunit(9, 0), 2);
    // Move 0 keeps the fit as it is, move 1 gives 4 and move 2 gives 5.
    EXPECT_EQ(KoDmUtil::dimfit(2, 0), 2);
    EXPECT_EQ(KoDmUtil::dimfit(0, 2), 5);
    EXPECT_EQ(KoDmUtil::dimfit(3, 1), 4);
    // The way back from the old numbers: fit 5 yields move 2, and unit 6 yields unit 4 with
    // fraction 2, undoing the pair above. Values out of range take a fallback, 3 for the fit and 2
    // for the unit.
    EXPECT_EQ(KoDmUtil::dimtmove(5), 2);
    EXPECT_EQ(KoDmUtil::dimatfit(9), 3);
    EXPECT_EQ(KoDmUtil::dimlunit(6), 4);
    EXPECT_EQ(KoDmUtil::dimfrac(6), 2);
    EXPECT_EQ(KoDmUtil::dimlunit(0), 2);
}

TEST_F(DimStyleDataTest, ArrowNames)
{
    // Null is told apart from the empty name: -1 means no name at all, while 0 is the default
    // arrowhead. A name that is not built in gives 20.
    EXPECT_EQ(KoDmUtil::arrowIndex(nullptr), -1);
    EXPECT_EQ(KoDmUtil::arrowIndex(u""), 0);
    EXPECT_EQ(KoDmUtil::arrowIndex(u"_closed"), 2);
    EXPECT_EQ(KoDmUtil::arrowIndex(u"MyArrow"), 20);
    // The escape spells an underscore, so it must be decoded before the leading underscore is
    // dropped; the result then matches the plain "_closed".
    EXPECT_EQ(KoDmUtil::arrowIndex(u"\\U+005Fclosed"), 2);
    // Built-in names come back without the underscore and in their standard case, while custom
    // names are returned unchanged.
    EXPECT_EQ(std::u16string(KoDmUtil::globalArrowName(u"_CLOSED")), u"Closed");
    EXPECT_EQ(std::u16string(KoDmUtil::globalArrowName(u"MyArrow")), u"MyArrow");
    EXPECT_TRUE(KoDmUtil::isBuiltInArrow(u"oblique"));
    // The prefix before the bar, or before the $0$ mark on the next line, is ignored, so
    // arrowheads named in the style of external references are still recognised.
    EXPECT_TRUE(KoDmUtil::isZeroLengthArrow(u"X|_Oblique"));
    EXPECT_TRUE(KoDmUtil::isZeroLengthArrow(u"X$0$_None"));
    EXPECT_FALSE(KoDmUtil::isZeroLengthArrow(u"_Open"));
    // A null id gives an empty string and not a null pointer, which could not be turned into a
    // std::u16string.
    EXPECT_TRUE(std::u16string(KoDmUtil::globalArrowName(KoDbObjectId())).empty());
}

// Exchange filing

std::vector<std::int16_t> codesOf(const resbuf* chain)
{
    // Walks the chain without taking it over, so the caller still has to release it. A null chain
    // gives an empty list.
    std::vector<std::int16_t> codes;
    for (; chain; chain = chain->rbnext)
        codes.push_back(chain->restype);
    return codes;
}

TEST_F(DimStyleDataTest, ExchangeOutputWritesOnlyWhatDiffersFromTheDefaults)
{
    KoDmDimstyleData data;
    BagOutFiler empty;
    ASSERT_EQ(data.ztxOut(&empty), Tarn::eOk);
    resbuf* none = empty.getResBufChain();
    // With nothing written the filer has no chain to give, so the result is null and not an empty
    // head node.
    EXPECT_EQ(none, nullptr);
    (void)koutRelRb(none);

    ASSERT_EQ(data.setDimscale(2.0), Tarn::eOk);
    BagOutFiler one;
    ASSERT_EQ(data.ztxOut(&one), Tarn::eOk);
    resbuf* chain = one.getResBufChain();
    EXPECT_EQ(codesOf(chain), std::vector<std::int16_t>{40});
    (void)koutRelRb(chain);
}

TEST_F(DimStyleDataTest, ExchangeOutputOfRelease14HasTheFixedLayout)
{
    KoDmDimstyleData data;
    BagOutFiler out;
    out.setZsfVersion(KoDb::kZsfR14, KoDb::kMReleaseCurrent);
    ASSERT_EQ(data.ztxOut(&out), Tarn::eOk);
    resbuf* chain = out.getResBufChain();
    // The codes are copied out before the chain is released, so the checks below do not touch
    // freed nodes.
    const std::vector<std::int16_t> codes = codesOf(chain);
    (void)koutRelRb(chain);
    const std::set<std::int16_t> seen(codes.begin(), codes.end());
    // The set holds nothing but defaults, yet these groups are written: this layout does not leave
    // out unchanged values as the current one does. Codes 5, 6, 270 and 287 are old groups that
    // the set itself does not know.
    for (const std::int16_t code : {5, 6, 7, 40, 147, 270, 287, 288, 340})
        EXPECT_TRUE(seen.count(code)) << code;
    for (const std::int16_t code : {179, 276, 277, 278, 279, 289, 341, 342, 345, 371, 372})
        EXPECT_FALSE(seen.count(code)) << code;
    // Order is checked on the list, since the set built above has lost it.
    EXPECT_EQ(codes.front(), 3);
    EXPECT_EQ(codes.back(), 288);
}

TEST_F(DimStyleDataTest, ExchangeInputTellsFlagsFromTheFillColourAndConvertsLegacyGroups)
{
    KoDmDimstyleData source;
    ASSERT_EQ(source.setDimtfill(2), Tarn::eOk);
    KoCmColor fill;
    // Index 19 differs from the flags value 0 written below. A reader that mixed the two up would
    // report 19 as the flags or 0 as the colour.
    ASSERT_EQ(fill.setColorIndex(16 + 3), Tarn::eOk);
    ASSERT_EQ(source.setDimtfillclr(fill), Tarn::eOk);
    BagOutFiler out;
    ASSERT_EQ(out.writeString(2, u"S"), Tarn::eOk);
    ASSERT_EQ(out.writeInt16(70, 0), Tarn::eOk);
    ASSERT_EQ(source.ztxOut(&out), Tarn::eOk);
    // Old groups placed after the set's own output: unit 6 must come back as unit 4 with fraction
    // 2, and fit 4 in the next group as fit 3 with move 1.
    ASSERT_EQ(out.writeInt16(270, 6), Tarn::eOk);
    ASSERT_EQ(out.writeInt8(287, 4), Tarn::eOk);
    ASSERT_EQ(out.writeInt16(71, 2), Tarn::eOk);
    resbuf* chain = out.getResBufChain();
    // The input filer reads from the chain, so the chain is released only after ztxIn has
    // returned.
    BagInFiler in(chain, nullptr);
    KoDmDimstyleData copy;
    bool named = false;
    bool flagged = false;
    std::u16string name;
    // Seeded with a value other than the expected 0, so the check proves that the flags were
    // really stored.
    std::uint8_t flags = 0xFF;
    ASSERT_EQ(copy.ztxIn(&in, named, name, flagged, flags), Tarn::eOk);
    (void)koutRelRb(chain);
    EXPECT_TRUE(named);
    EXPECT_EQ(name, u"S");
    EXPECT_TRUE(flagged);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(copy.dimtfill(), 2);
    EXPECT_EQ(copy.dimtfillclr().colorIndex(), 19);
    EXPECT_EQ(copy.dimlunit(), 4);
    EXPECT_EQ(copy.dimfrac(), 2);
    EXPECT_EQ(copy.dimatfit(), 3);
    EXPECT_EQ(copy.dimtmove(), 1);
    // A switch written as any number but 0 is on, and equal to one written as 1.
    EXPECT_FALSE(copy.isDefault(kodb::HeaderKey::kDimtol));
    EXPECT_EQ(copy.value(kodb::HeaderKey::kDimtol).integer, 1);
}

TEST_F(DimStyleDataTest, RoundTripChainCarriesWhatRelease14Lacks)
{
    KoDmDimstyleData data;
    // A set with no changes has nothing to carry, and the result is null and not an empty wrapper.
    EXPECT_EQ(data.r14RoundTripResbuf(), nullptr);
    ASSERT_EQ(data.setDimlwd(50), Tarn::eOk);
    ASSERT_EQ(data.setDimadec(3), Tarn::eOk);
    resbuf* chain = data.r14RoundTripResbuf();
    ASSERT_NE(chain, nullptr);
    // One 1070 and 70 pair stands for each variable changed, two here, enclosed by a pair of 1002
    // groups after the leading 1000 string.
    EXPECT_EQ(codesOf(chain), (std::vector<std::int16_t>{1000, 1002, 1070, 70, 1070, 70, 1002}));

    // The fit changed while the drawing lived in the older format: the older value wins.
    KoDmDimstyleData back;
    ASSERT_EQ(back.setDimatfit(1), Tarn::eOk);
    ASSERT_EQ(back.setDimtmove(2), Tarn::eOk);
    ASSERT_EQ(back.restoreFromR14RoundTripResbuf(chain), Tarn::eOk);
    (void)koutRelRb(chain);
    EXPECT_EQ(back.dimlwd(), 50);
    EXPECT_EQ(back.dimadec(), 3);
    // The chain has groups for just the two variables changed above and none for the fit. The fit
    // of 1 set on this side comes out as 3, while the move of 2 stays.
    EXPECT_EQ(back.dimatfit(), 3);
    EXPECT_EQ(back.dimtmove(), 2);
}

TEST_F(DimStyleDataTest, OldReleaseRecordCarriesRelease12VariablesBothWaysAndLaterOnesOut)
{
    KoDmDimstyleData data;
    ASSERT_EQ(data.setDimasz(0.5), Tarn::eOk);
    ASSERT_EQ(data.setDimgap(0.25), Tarn::eOk);
    ASSERT_EQ(data.setDimtol(true), Tarn::eOk);
    ASSERT_EQ(data.setDimtih(false), Tarn::eOk);
    ASSERT_EQ(data.setDimtad(2), Tarn::eOk);
    ASSERT_EQ(data.setDimaltd(5), Tarn::eOk);
    ASSERT_EQ(data.setDimsd1(true), Tarn::eOk);
    ASSERT_EQ(data.setDimjust(3), Tarn::eOk);
    ASSERT_EQ(data.setDimpost(u"<> mm"), Tarn::eOk);
    dv_ent record;
    ASSERT_EQ(data.copyToR12Record(record), Tarn::eOk);
    EXPECT_EQ(record.dimasz, 0.5);
    EXPECT_EQ(record.dimgap, 0.25);
    // Never set in this test: scale, DIMTOH and DIMTOLJ show that defaults are copied to the
    // record as well, with switches stored as 0 or 1.
    EXPECT_EQ(record.dimscale, 1.0);
    EXPECT_EQ(record.dimtol, 1);
    EXPECT_EQ(record.dimtih, 0);
    EXPECT_EQ(record.dimtoh, 1);
    EXPECT_EQ(record.dimtad, 2);
    EXPECT_EQ(record.dimaltd, 5);
    EXPECT_EQ(record.dimsd1, 1);
    EXPECT_EQ(record.dimjust, 3);
    EXPECT_EQ(record.dimtolj, 1);
    EXPECT_EQ(std::u16string(record.dimpost), u"<> mm");

    // A refused value (a negative extension offset) leaves the variable as it was; the later variables stay put.
    record.dimexo = -1.0;
    KoDmDimstyleData back;
    // The call still returns eOk although the extension offset is refused, so a caller learns of
    // the refusal only by comparing values.
    ASSERT_EQ(back.copyFromR12Record(nullptr, record), Tarn::eOk);
    EXPECT_EQ(back.dimasz(), 0.5);
    EXPECT_EQ(back.dimgap(), 0.25);
    EXPECT_EQ(back.dimexo(), KoDmDimstyleData().dimexo());
    EXPECT_TRUE(back.dimtol());
    EXPECT_FALSE(back.dimtih());
    EXPECT_EQ(back.dimtad(), 2);
    EXPECT_EQ(back.dimaltd(), 5);
    // The record holds 1 here and 3 for the justification, both written on the way out, yet the
    // new set keeps its own false and 0.
    EXPECT_FALSE(back.dimsd1());
    EXPECT_EQ(back.dimjust(), 0);
    EXPECT_EQ(std::u16string(back.dimpost()), u"<> mm");
}

} // namespace
