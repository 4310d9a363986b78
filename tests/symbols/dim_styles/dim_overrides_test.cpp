// Dimension variables in extended data: the "DSTYLE" overrides, the settings kept under applications of their
// own, and the database's operations between its current variables and its styles.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/line.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/dim_styles/dim_util.h>
#include <kodb/symbols/tables/reg_app_table.h>

#include "database/header/header_test_support.h"
#include "support/drawing_helpers.h"
#include "support/test_host.h"
#include "symbols/dim_styles/chain_builder.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <vector>

using kodb::HeaderValue;

namespace {

// The fixture gives each test a new drawing with one extra style, already open for writing in
// `object`. The pointer is either an open object or null: a test that needs the style closed
// closes it and sets the pointer to null itself.
class DimOverridesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        database = std::make_unique<KoDbDatabase>(true, true);
        style = addStyle(u"Carrier");
        // A fatal failure here keeps the test body from running, so the bodies use `object`
        // without checking it.
        ASSERT_EQ(kodbOpenKoDbObject(object, style, KoDb::kForWrite), Tarn::eOk);
    }
    void TearDown() override
    {
        // Tests that closed the style set the pointer to null, so it is not closed a second time.
        // TearDown runs before the members are destroyed, so the object is closed while its
        // database still exists.
        if (object) {
            EXPECT_EQ(object->close(), Tarn::eOk);
        }
    }

    // Opens and closes the style table within the call, so tests can call it repeatedly, even in a
    // loop, without the table staying open for writing. The checks are EXPECT ones because gtest's
    // ASSERT macros return without a value and cannot stand in a function that returns an id.
    KoDbObjectId addStyle(const char16_t* name)
    {
        KoDbDimStyleTable* table = nullptr;
        EXPECT_EQ(kodb::openDimStyleTable(database.get(), table, KoDb::kForWrite), Tarn::eOk);
        const KoDbObjectId id = kodb::test::addNamedRecord<KoDbDimStyleTableRecord>(*table, name);
        EXPECT_EQ(table->close(), Tarn::eOk);
        return id;
    }

    // Reduces the extended data of one application to its group codes in chain order, the leading
    // 1001 included, so a test can compare the layout without the values. No data under the
    // application gives an empty vector.
    std::vector<std::int16_t> xdataCodes(const char16_t* app)
    {
        std::vector<std::int16_t> codes;
        kodb::ChainGuard chain{object->xData(app)};
        for (const resbuf* item = chain.chain; item; item = item->rbnext)
            codes.push_back(item->restype);
        return codes;
    }

    // Declared before the database, so it is destroyed after it: members go in reverse order, and
    // the database still has its host while it is torn down.
    kodb::test::TestHost host;
    std::unique_ptr<KoDbDatabase> database;
    KoDbObjectId style;
    // Open for writing from SetUp to TearDown unless a test closes it.
    KoDbObject* object = nullptr;
};

// A section is the application name (1001), the section name (1000), an opening brace (1002),
// pairs of a 1070 variable code and its value, and a closing brace. One override thus makes 6
// items, and each further variable adds 2.
TEST_F(DimOverridesTest, OneOverrideMakesTheSectionAndTheNextGoesFirst)
{
    ASSERT_EQ(kodb::setOverride(object, 140, HeaderValue::ofReal(0.25)), Tarn::eOk);
    EXPECT_EQ(xdataCodes(kodbReservedAppName), (std::vector<std::int16_t>{1001, 1000, 1002, 1070, 1040, 1002}));
    // Writing a code that is already there replaces its pair: the section stays at 6 items instead
    // of growing to 8.
    ASSERT_EQ(kodb::setOverride(object, 140, HeaderValue::ofReal(0.5)), Tarn::eOk);
    EXPECT_EQ(xdataCodes(kodbReservedAppName).size(), 6u);
    ASSERT_EQ(kodb::setOverride(object, 78, HeaderValue::ofInt(8)), Tarn::eOk);
    {
        kodb::ChainGuard chain{object->xData(kodbReservedAppName)};
        // Three steps from the head pass the application name, the section name and the opening
        // brace, and land on the first variable code. It is 78, the variable added last, ahead of
        // the older 140.
        const resbuf* firstCode = chain.chain->rbnext->rbnext->rbnext;
        EXPECT_EQ(firstCode->resval.rint, 78);
    }
    // The value is checked before anything is stored: the reads below still find 0.5 for 140.
    EXPECT_EQ(kodb::setOverride(object, 140, HeaderValue::ofReal(0.0)), Tarn::eMustBePositive);

    const KoDmPropertyBaseSet read = kodb::readOverrides(object);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read.find(140)->real[0], 0.5);
    EXPECT_EQ(read.find(78)->integer, 8);
    EXPECT_TRUE(kodb::hasOverride(object, 78));
    EXPECT_FALSE(kodb::hasOverride(object, 40));
    HeaderValue value;
    EXPECT_EQ(kodb::getOverride(object, 140, value), Tarn::eOk);
    EXPECT_EQ(value.real[0], 0.5);
    // Without the further argument that asks for the style's value, a variable that is not
    // overridden answers eKeyNotFound.
    EXPECT_EQ(kodb::getOverride(object, 40, value), Tarn::eKeyNotFound);
}

// A property reads and writes its own override.
TEST_F(DimOverridesTest, APropertyReadsAndWritesItsOverride)
{
    // Writing through a property has the same value check as setOverride: 0.25 is stored, 0.0 is
    // refused, and the 0.25 read back below shows that the refusal left the stored value alone.
    ASSERT_EQ(KoDmProperty(140, HeaderValue::ofReal(0.25)).setTo(object), Tarn::eOk);
    EXPECT_EQ(KoDmProperty(140, HeaderValue::ofReal(0.0)).setTo(object), Tarn::eMustBePositive);
    KoDmProperty height(140);
    ASSERT_EQ(height.getFrom(object), Tarn::eOk);
    EXPECT_EQ(height.value().real[0], 0.25);
    // A variable that the object does not override comes from its style, here the defaults.
    KoDmProperty size(41, HeaderValue::ofReal(5.0));
    // The property starts at 5.0, a value that is neither the default nor stored anywhere, so 0.18
    // can come only from this call.
    ASSERT_EQ(size.getFrom(object), Tarn::eOk);
    EXPECT_EQ(size.value().real[0], 0.18);
}

// An application can hold several braced sections side by side. The section name decides which one
// the override functions read, replace or remove.
TEST_F(DimOverridesTest, OnlyTheSectionNamedDstyleHoldsOverrides)
{
    // Another braced section of the same application comes first; it is neither read nor written.
    kodb::ChainBuilder chain;
    // The foreign section holds a well-formed pair for 140 with the value 9.0. Code that looked
    // for pairs without checking the section name would take it for an override.
    chain.text(1001, kodbReservedAppName);
    chain.text(1000, u"OTHER");
    chain.text(1002, u"{");
    chain.integer(1070, 140);
    chain.real(1040, 9.0);
    chain.text(1002, u"}");
    kodb::ChainGuard built{chain.take()};
    ASSERT_EQ(object->setXData(built.chain), Tarn::eOk);
    EXPECT_TRUE(kodb::readOverrides(object).empty());
    EXPECT_FALSE(kodb::hasOverride(object, 140));

    ASSERT_EQ(kodb::setOverride(object, 140, HeaderValue::ofReal(0.3)), Tarn::eOk);
    EXPECT_EQ(kodb::readOverrides(object).find(140)->real[0], 0.3);
    kodb::ChainGuard after{object->xData(kodbReservedAppName)};
    ASSERT_NE(after.chain, nullptr);
    EXPECT_EQ(std::u16string(after.chain->rbnext->resval.rstring), u"OTHER");
    // Four steps from the head pass the name OTHER, the brace and the code 140 to reach the
    // foreign value. It is still 9.0 after 0.3 was written for the same code, and the new section
    // did not go in front of it.
    EXPECT_EQ(after.chain->rbnext->rbnext->rbnext->rbnext->resval.rreal, 9.0);

    // Removing the overrides keeps the other section.
    ASSERT_EQ(kodb::addOverridesToXdata(object, nullptr), Tarn::eOk);
    EXPECT_TRUE(kodb::readOverrides(object).empty());
    // The six items left are the application name and the five of the foreign section, so no empty
    // override section stays behind.
    EXPECT_EQ(xdataCodes(kodbReservedAppName).size(), 6u);
}

// The opening brace stands here under 1000 instead of 1002. Such a chain is refused with
// eInvalidInput, where a null chain is valid input and removes the overrides.
TEST_F(DimOverridesTest, SectionsOfAnotherFormAreRefused)
{
    kodb::ChainBuilder chain;
    chain.text(1000, u"DSTYLE");
    chain.text(1000, u"{");
    chain.text(1002, u"}");
    kodb::ChainGuard built{chain.take()};
    EXPECT_EQ(kodb::addOverridesToXdata(object, built.chain), Tarn::eInvalidInput);
}

TEST_F(DimOverridesTest, PlainChainAndOlderFormsAreRead)
{
    KoDmPropertyBaseSet set;
    ASSERT_EQ(set.put(340, HeaderValue::ofId(style)), Tarn::eOk);
    ASSERT_EQ(set.put(41, HeaderValue::ofReal(0.2)), Tarn::eOk);
    // With false, the chain starts at the section name, without the 1001 item, and its values use
    // the plain groups: 40 for a real and 340 for an id, where extended data has 1040 for a real.
    kodb::ChainGuard plain{kodb::overrideChain(set, false)};
    std::vector<std::int16_t> codes;
    for (const resbuf* item = plain.chain; item; item = item->rbnext)
        codes.push_back(item->restype);
    // 340 was put into the set first but comes out after 41, so the chain does not follow the
    // order of insertion.
    EXPECT_EQ(codes, (std::vector<std::int16_t>{1000, 1002, 1070, 40, 1070, 340, 1002}));
    KoDmPropertyBaseSet back;
    // The reader is given the database because an id value travels in the chain as an entity name
    // and has to become an object id again.
    kodb::readOverrideChain(plain.chain, back, database.get());
    EXPECT_EQ(back.find(340)->id, style);

    // Older files: an arrowhead by name, and the legacy unit and fit.
    kodb::ChainBuilder old;
    old.text(1000, u"DSTYLE");
    old.text(1002, u"{");
    // Code 5 with a text value is the older form of the arrowhead override, which the set keeps as
    // an id under 342. The pairs below it are legacy codes too: 270 becomes 277 and 276, and 287
    // becomes 289 and 279.
    old.integer(1070, 5);
    old.text(1000, u"_Dot");
    old.integer(1070, 270);
    old.integer(1070, 6);
    old.integer(1070, 287);
    old.integer(1070, 4);
    old.text(1002, u"}");
    kodb::ChainGuard oldChain{old.take()};
    KoDmPropertyBaseSet legacy;
    bool oldForm = false;
    kodb::readOverrideChain(oldChain.chain, legacy, database.get(), &oldForm);
    EXPECT_TRUE(oldForm);
    // The new drawing has no block for the name, so the override is kept with the null id. Being
    // present and having a block are separate questions, hence the two checks.
    ASSERT_TRUE(legacy.has(342));
    EXPECT_TRUE(legacy.find(342)->id.isNull());
    // DIMUNIT 6 splits into 4 for 277 and 2 for 276, and DIMFIT 4 splits into 3 for 289 and 1 for
    // 279.
    EXPECT_EQ(legacy.find(277)->integer, 4);
    EXPECT_EQ(legacy.find(276)->integer, 2);
    EXPECT_EQ(legacy.find(289)->integer, 3);
    EXPECT_EQ(legacy.find(279)->integer, 1);
}

// The audit returns the number of bad values, whether or not it repairs them, and counts the
// repairs separately in `fixed`. Run with false it only reports; run with true it replaces each
// bad value by its variable's default.
TEST_F(DimOverridesTest, AuditFindsAndRepairsStoredValues)
{
    KoDmPropertyBaseSet set;
    // put checks the code but not the value, which is how 20 and -1.0 get into the set for the
    // audit to find.
    ASSERT_EQ(set.put(78, HeaderValue::ofInt(20)), Tarn::eOk);
    ASSERT_EQ(set.put(41, HeaderValue::ofReal(-1.0)), Tarn::eOk);
    ASSERT_EQ(set.put(40, HeaderValue::ofReal(2.0)), Tarn::eOk);
    std::int32_t fixed = 0;
    std::vector<kodb::DimVarAuditLine> lines;
    EXPECT_EQ(kodb::auditDimVars(set, database.get(), false, fixed, &lines), 2);
    EXPECT_EQ(fixed, 0);
    ASSERT_EQ(lines.size(), 2u);
    // The lines are not in insertion order: 78 was put in before 41, yet its line is the second.
    EXPECT_EQ(lines[1].name, u"DIMZIN");
    EXPECT_EQ(set.find(78)->integer, 20);
    EXPECT_EQ(kodb::auditDimVars(set, database.get(), true, fixed), 2);
    EXPECT_EQ(fixed, 2);
    EXPECT_EQ(set.find(78)->integer, 0);
    // The negative 41 goes back to its default 0.18, while the valid 2.0 under 40 is left as it
    // was.
    EXPECT_EQ(set.find(41)->real[0], 0.18);
    EXPECT_EQ(set.find(40)->real[0], 2.0);
}

// Each setting has an application of its own, and the getters differ when nothing is stored. Those
// for arc length, linetype and text background return false, while those for jog size and break
// size return true and give defaults.
TEST_F(DimOverridesTest, SettingsUnderTheirOwnApplications)
{
    std::int32_t value = 0;
    EXPECT_FALSE(kodbGetArcLengthSymbolPlacement(object, value));
    ASSERT_TRUE(kodbSetArcLengthSymbolPlacement(object, 2, false));
    ASSERT_TRUE(kodbGetArcLengthSymbolPlacement(object, value));
    EXPECT_EQ(value, 2);

    KoDbObjectId id;
    EXPECT_FALSE(kodbGetDimLineLinetype(object, id));
    ASSERT_TRUE(kodbSetDimLineLinetype(object, style, false));
    ASSERT_TRUE(kodbGetDimLineLinetype(object, id));
    EXPECT_EQ(id, style);
    // The null id removes the setting.
    ASSERT_TRUE(kodbSetDimLineLinetype(object, KoDbObjectId(), false));
    EXPECT_FALSE(kodbGetDimLineLinetype(object, id));

    std::int32_t flag = -1;
    double size = 0.0;
    // Nothing has been stored yet, so the flag 0 and the size 1.5 are defaults. Both variables
    // start at other values to show that the call fills them in.
    ASSERT_TRUE(kodbGetDimJogSymbolSize(object, flag, size));
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(size, 1.5);
    // A refused setter returns false. The pair 1 and 2.0 on the next line is taken, and leaves one
    // integer and one real after the application name.
    EXPECT_FALSE(kodbSetDimJogSymbolSize(object, 0, 0.5, false));
    ASSERT_TRUE(kodbSetDimJogSymbolSize(object, 1, 2.0, false));
    EXPECT_EQ(xdataCodes(u"TARN_DSTYLE_DIMJAG"), (std::vector<std::int16_t>{1001, 1070, 1040}));

    double breakSize = 0.0;
    EXPECT_TRUE(kodbGetDimBreakSize(object, breakSize));
    EXPECT_EQ(breakSize, 0.125);

    KoCmColor color;
    // Mode 2 needs a colour, so a null pointer is refused. Mode 0 further down needs none, and
    // removes the setting.
    EXPECT_FALSE(kodbSetDimTextBackground(object, 2, nullptr, false));
    KoCmColor green;
    ASSERT_EQ(green.setColorIndex(3), Tarn::eOk);
    ASSERT_TRUE(kodbSetDimTextBackground(object, 2, &green, false));
    ASSERT_TRUE(kodbGetDimTextBackground(object, value, color));
    EXPECT_EQ(value, 2);
    EXPECT_EQ(color.colorIndex(), 3);
    ASSERT_TRUE(kodbSetDimTextBackground(object, 0, nullptr, false));
    EXPECT_FALSE(kodbGetDimTextBackground(object, value, color));
}

// A setting is stored as pairs: an integer marker under 1070, then a value in the group its type
// calls for. A reader has to check both groups, since the marker's number alone could turn up as a
// value.
TEST_F(DimOverridesTest, ReadersCheckTheGroupsOfThePairs)
{
    // A marker in a group other than 1070, and a value in another group than its layout's, are not taken.
    kodb::ChainBuilder chain;
    chain.text(1001, u"TARN_DSTYLE_DIMTEXT_FILL");
    // The first pair has the marker 376 as a real with a proper integer value, and the second has
    // a proper marker with a real value. Each pair is wrong in one half only, so both checks are
    // needed to refuse them.
    chain.real(1040, 376.0);
    chain.integer(1070, 2);
    chain.integer(1070, 376);
    chain.real(1040, 2.0);
    kodb::ChainGuard built{chain.take()};
    // The application name is registered with the database before the object receives data under
    // it.
    ASSERT_TRUE(regAppName(u"TARN_DSTYLE_DIMTEXT_FILL", database.get()));
    ASSERT_EQ(object->setXData(built.chain), Tarn::eOk);
    std::int32_t mode = -1;
    KoCmColor color;
    EXPECT_FALSE(kodbGetDimTextBackground(object, mode, color));

    // A pair whose value has another type than the one asked is passed over.
    KoDmXdataSysVar reader(object);
    // Each update of a new marker appends a pair, in the order of the calls: 393 with an integer,
    // 395 with a text, 394 with an integer. The text pair stands in the middle so that its removal
    // below also shows that the pair behind it survives.
    ASSERT_TRUE(reader.updateInteger(u"TARN_DSTYLE_DIMINSPECT", 393, 1, false));
    ASSERT_TRUE(reader.updateString(u"TARN_DSTYLE_DIMINSPECT", 395, u"label", false));
    ASSERT_TRUE(reader.updateInteger(u"TARN_DSTYLE_DIMINSPECT", 394, 5, false));
    EXPECT_EQ(xdataCodes(u"TARN_DSTYLE_DIMINSPECT"),
              (std::vector<std::int16_t>{1001, 1070, 1070, 1070, 1000, 1070, 1070}));
    double real = 0.0;
    EXPECT_FALSE(reader.getDouble(u"TARN_DSTYLE_DIMINSPECT", 395, real));
    const char16_t* text = nullptr;
    ASSERT_TRUE(reader.getString(u"TARN_DSTYLE_DIMINSPECT", 395, text));
    EXPECT_EQ(std::u16string(text), u"label");
    // A null text with true as the last argument removes the pair, marker and value together. If
    // the marker stayed behind, the pairs after it would be read out of step and 394 would not be
    // found.
    ASSERT_TRUE(reader.updateString(u"TARN_DSTYLE_DIMINSPECT", 395, nullptr, true));
    EXPECT_FALSE(reader.getString(u"TARN_DSTYLE_DIMINSPECT", 395, text));
    std::int32_t frame = 0;
    ASSERT_TRUE(reader.getInteger(u"TARN_DSTYLE_DIMINSPECT", 394, frame));
    EXPECT_EQ(frame, 5);

    // Every text a reader handed out stays valid while the reader lives, however many follow it.
    ASSERT_TRUE(reader.updateString(u"TARN_DSTYLE_DIMINSPECT", 396, u"rate", false));
    std::vector<const char16_t*> texts;
    for (int i = 0; i < 40; ++i) {
        const char16_t* rate = nullptr;
        ASSERT_TRUE(reader.getString(u"TARN_DSTYLE_DIMINSPECT", 396, rate));
        texts.push_back(rate);
    }
    // Different pointers show that each call hands out a text of its own and does not reuse one
    // buffer. The loop below then checks that the early texts still hold their contents after the
    // later calls.
    EXPECT_NE(texts.front(), texts.back());
    for (const char16_t* rate : texts)
        EXPECT_EQ(std::u16string(rate), u"rate");
}

// Only dimensions and their styles keep settings: the same pairs on an object of another kind read as none.
TEST_F(DimOverridesTest, ObjectsOfOtherKindsKeepNoSettings)
{
    ASSERT_TRUE(regAppName(u"TARN_DSTYLE_DIMINSPECT", database.get()));
    kodb::ChainBuilder pairs;
    pairs.text(1001, u"TARN_DSTYLE_DIMINSPECT");
    pairs.integer(1070, 393);
    pairs.integer(1070, 1);
    kodb::ChainGuard built{pairs.take()};
    const KoDbObjectId block = kodb::test::addBlock(*database, u"Holder");
    const KoDbObjectId other =
        kodb::test::appendToBlock(block, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
    for (const KoDbObjectId id : {style, other}) {
        // The style is already open in the fixture, so the loop borrows that pointer for it and
        // opens only the line. The close at the end of the loop follows the same rule and leaves
        // the style to TearDown.
        KoDbObject* holder = id == style ? object : nullptr;
        if (!holder) {
            ASSERT_EQ(kodbOpenKoDbObject(holder, id, KoDb::kForWrite), Tarn::eOk);
        }
        // The same chain is given to both objects and stays with its guard, so setXData does not
        // take it over.
        ASSERT_EQ(holder->setXData(built.chain), Tarn::eOk);
        KoDmXdataSysVar reader(holder);
        std::int32_t on = -1;
        EXPECT_EQ(reader.getInteger(u"TARN_DSTYLE_DIMINSPECT", 393, on), id == style);
        // The line carries identical pairs, yet the reader returns false for it and leaves `on` at
        // -1.
        EXPECT_EQ(on, id == style ? 1 : -1);
        if (holder != object) {
            EXPECT_EQ(holder->close(), Tarn::eOk);
        }
    }
}

// Two newer variables are changed and the rest keep their defaults. Saving to the older format
// moves the changed ones into extended data under their own applications, and reading it back puts
// them into the record and removes that data.
TEST_F(DimOverridesTest, OlderFormatsCarryTheNewerVariablesInExtendedData)
{
    auto* record = static_cast<KoDbDimStyleTableRecord*>(object);
    ASSERT_EQ(record->setDimtfill(2), Tarn::eOk);
    ASSERT_EQ(record->setDimfxlen(4.0), Tarn::eOk);
    KoDbObjectId replace;
    bool exchange = false;
    // No replacement object is returned: the record itself is changed, with the extra data
    // attached to it.
    EXPECT_EQ(record->decomposeForSave(KoDb::kZsf2007, replace, exchange), nullptr);
    EXPECT_TRUE(exchange);
    EXPECT_FALSE(xdataCodes(u"TARN_DSTYLE_DIMTEXT_FILL").empty());
    EXPECT_FALSE(xdataCodes(u"TARN_DSTYLE_DIMEXT_LENGTH").empty());
    // The arc length symbol still has its default, so no data is written for it.
    EXPECT_TRUE(xdataCodes(u"TARN_DSTYLE_DIMARC_LENGTH_SYMBOL").empty());

    // Read back by an older format: the variables are taken from there, also by the header, and the
    // extended data goes.
    ASSERT_EQ(record->setDimtfill(0), Tarn::eOk);
    ASSERT_EQ(record->ztxInRoundTrip(KoDb::kZsf2007), Tarn::eOk);
    EXPECT_EQ(record->dimtfill(), 2);
    EXPECT_EQ(record->dimfxlen(), 4.0);
    EXPECT_EQ(database->dimtfill(), 2);
    EXPECT_TRUE(xdataCodes(u"TARN_DSTYLE_DIMTEXT_FILL").empty());
}

// Taking a style sets the database's variables one by one. A refused value does not stop the rest,
// and the first refusal becomes the answer of the whole call.
TEST_F(DimOverridesTest, DatabaseTakesAStyleAndAnswersTheFirstRefusal)
{
    ASSERT_EQ(object->close(), Tarn::eOk);
    object = nullptr;
    KoDbDimStyleTableRecord values;
    ASSERT_EQ(values.setDimscale(3.0), Tarn::eOk);
    ASSERT_EQ(database->setDimstyleData(&values), Tarn::eOk);
    EXPECT_EQ(database->dimscale(), 3.0);

    // getDimstyleData takes the pointer by reference. As it already points to a record, that
    // record is filled, so the result is read from `values`.
    KoDbDimStyleTableRecord* back = &values;
    ASSERT_EQ(database->setDimasz(0.4), Tarn::eOk);
    ASSERT_EQ(database->getDimstyleData(back), Tarn::eOk);
    EXPECT_EQ(values.dimasz(), 0.4);

    // A record holding a value its variable refuses: the others are still taken, the refusal is answered.
    KoDmDimstyleData broken;
    // storeValue puts the value in without the check a setter makes, which is the way to get a
    // text height of 0.0 into the data. The record below accepts the data as it is, and the
    // database is the first to refuse.
    broken.storeValue(kodb::HeaderKey::kDimtxt, HeaderValue::ofReal(0.0));
    ASSERT_EQ(broken.setDimzin(8), Tarn::eOk);
    // DIMLUNIT comes after DIMTXT: its success does not hide the refusal before it.
    ASSERT_EQ(broken.setDimlunit(4), Tarn::eOk);
    ASSERT_EQ(values.setDimstyleData(broken), Tarn::eOk);
    EXPECT_EQ(database->setDimstyleData(&values), Tarn::eMustBePositive);
    EXPECT_EQ(database->dimzin(), 8);
    EXPECT_EQ(database->dimlunit(), 4);
    // The refused variable keeps the value it had, while 8 and 4 from the same record were taken.
    EXPECT_EQ(database->dimtxt(), 0.18);
    EXPECT_EQ(database->setDimstyleData(static_cast<KoDbDimStyleTableRecord*>(nullptr)), Tarn::eNullObjectPointer);

    // A single dot as the name clears the arrowhead: the call succeeds and the id is null.
    EXPECT_EQ(database->setDimblk(u"."), Tarn::eOk);
    EXPECT_TRUE(database->dimblk().isNull());
}

// The database's legacy DIMUNIT and DIMFIT are no variables of their own: they set their successors through the
// successors' setters, which announce themselves.
TEST_F(DimOverridesTest, LegacyUnitAndFitSetTheirSuccessorsThroughTheirSetters)
{
    kodb::test::HeaderReactor reactor;
    database->addReactor(&reactor);
    struct Case
    {
        // Chooses between the setter of DIMUNIT and that of DIMFIT. `heard` lists the variables
        // announced, in order, and the last two fields are the values their successors hold
        // afterwards.
        bool unit;
        std::int32_t value;
        std::vector<std::u16string> heard;
        std::int32_t first;
        std::int32_t second;
    };
    // The cases run in order on one database and build on each other. Unit 3 sets only DIMLUNIT,
    // so the 2 expected for DIMFRAC is what unit 6 stored before it. Unit 7 announces DIMFRAC
    // although its value stays 2, so an announcement does not depend on a change.
    const Case cases[] = {
        {true, 6, {u"DIMLUNIT", u"DIMFRAC"}, 4, 2},   {true, 3, {u"DIMLUNIT"}, 3, 2},
        {true, 7, {u"DIMLUNIT", u"DIMFRAC"}, 5, 2},   {false, 5, {u"DIMATFIT", u"DIMTMOVE"}, 3, 2},
        {false, 1, {u"DIMATFIT", u"DIMTMOVE"}, 1, 0},
    };
    for (const Case& c : cases) {
        reactor.changed.clear();
        if (c.unit) {
            ASSERT_EQ(database->setDimunit(c.value), Tarn::eOk);
            EXPECT_EQ(database->dimlunit(), c.first) << c.value;
            EXPECT_EQ(database->dimfrac(), c.second) << c.value;
            // The legacy value is put together from its successors when it is read: 4 and 2 give 6
            // again, and 3 and 2 give 3.
            EXPECT_EQ(database->dimunit(), c.value);
        } else {
            ASSERT_EQ(database->setDimfit(c.value), Tarn::eOk);
            EXPECT_EQ(database->dimatfit(), c.first) << c.value;
            EXPECT_EQ(database->dimtmove(), c.second) << c.value;
            EXPECT_EQ(database->dimfit(), c.value);
        }
        EXPECT_EQ(reactor.changed, c.heard) << c.value;
    }
    // The reactor is a local and the database a member of the fixture that outlives it, so it has
    // to be taken off before it goes out of scope.
    database->removeReactor(&reactor);
}

TEST_F(DimOverridesTest, CurrentStylesFillTheRecentListAndChildrenNameTheirParent)
{
    ASSERT_EQ(object->close(), Tarn::eOk);
    object = nullptr;
    std::vector<KoDbObjectId> ids;
    for (const char16_t* name : {u"A", u"B", u"C", u"D", u"E", u"F", u"G"}) {
        ids.push_back(addStyle(name));
        ASSERT_EQ(database->setDimstyle(ids.back()), Tarn::eOk);
    }
    KoArray<KoDbObjectId> recent;
    ASSERT_EQ(database->getDimRecentStyleList(recent), Tarn::eOk);
    // Seven styles became current in turn and the list holds six, newest first: G is at 0, B is at
    // 5, and A has dropped out.
    ASSERT_EQ(recent.logicalLength(), 6);
    EXPECT_EQ(recent[0], ids[6]);
    EXPECT_EQ(recent[5], ids[1]);

    const KoDbObjectId child = addStyle(u"PARENT$SF");
    // The name has the form of a child, but there is no style PARENT yet, so the style is given
    // back as its own parent. Once PARENT is added, the same call finds it.
    EXPECT_EQ(database->getDimstyleParentId(child), child);
    const KoDbObjectId parent = addStyle(u"PARENT");
    EXPECT_EQ(database->getDimstyleParentId(child), parent);
    // None of these is a child. Styles A and B do exist from the loop above, so "A$B" and "B$5"
    // are turned down for what follows the dollar sign, and "$0" has no parent name before it.
    for (const char16_t* name : {u"A$B", u"$0", u"B$5"}) {
        const KoDbObjectId other = addStyle(name);
        EXPECT_EQ(database->getDimstyleParentId(other), other);
    }
    // A class of no dimension family has no child style.
    EXPECT_EQ(database->getDimstyleChildId(KoDbDimStyleTableRecord::desc(), parent), parent);
    KoDbDimStyleTableRecord scratch;
    KoDbDimStyleTableRecord* record = &scratch;
    KoDbObjectId found;
    EXPECT_EQ(database->getDimstyleChildData(KoDbDimStyleTableRecord::desc(), record, found), Tarn::eWrongObjectType);
}

} // namespace

namespace {

// Follows an override through the older form and back. The arrowhead id becomes a name, the newer
// unit and fit become single legacy values, and reading turns both into the current variables
// again.
TEST_F(DimOverridesTest, OlderFormatsNameArrowheadsAndCarryLegacyValues)
{
    if (database->blockTableId().isNull())
        GTEST_SKIP() << "the drawing has no block table";
    KoDbObjectId dot;
    {
        // The enabler lives for this block only. The lookup is made twice within it, and the
        // repeated one has to give the same answer as the first.
        const KoDbArrowIdCacheEnabler cache;
        ASSERT_EQ(KoDmUtil::getArrowId(u"_Dot", dot, database.get()), Tarn::eOk);
        KoDbObjectId again;
        ASSERT_EQ(KoDmUtil::findArrowId(u"_Dot", again, database.get()), Tarn::eOk);
        EXPECT_EQ(again, dot);
        EXPECT_EQ(KoDmUtil::findArrowId(u"_Dot", again, database.get()), Tarn::eOk);
        EXPECT_EQ(again, dot);
    }
    ASSERT_EQ(kodb::setOverride(object, 342, HeaderValue::ofId(dot)), Tarn::eOk);
    ASSERT_EQ(kodb::setOverride(object, 140, HeaderValue::ofReal(0.25)), Tarn::eOk);
    kodb::LegacyOverrides legacy;
    legacy.dimunit = 6;
    legacy.dimfit = 4;
    ASSERT_EQ(kodb::downgradeOverrides(object, legacy), Tarn::eOk);
    std::vector<std::int16_t> codes;
    std::u16string arrowName;
    {
        kodb::ChainGuard chain{object->xData(kodbReservedAppName)};
        const resbuf* open = chain.chain->rbnext->rbnext;
        // Steps two items at a time, over a code and its value, and stops at the closing brace,
        // whose group is 1002.
        for (const resbuf* item = open->rbnext; item && item->restype == 1070; item = item->rbnext->rbnext) {
            codes.push_back(item->resval.rint);
            if (item->resval.rint == 5)
                arrowName = item->rbnext->resval.rstring;
        }
    }
    // The legacy pairs go to the front, and 342 has turned into code 5. Its value is the block's
    // name without the leading underscore.
    EXPECT_EQ(codes, (std::vector<std::int16_t>{287, 270, 140, 5}));
    EXPECT_EQ(arrowName, u"Dot");

    // Read back, the name is the block again and the legacy values stand for their successors.
    const KoDmOverrideProps read(object);
    EXPECT_TRUE(read.oldForm());
    EXPECT_EQ(read.find(342)->id, dot);
    EXPECT_EQ(read.find(277)->integer, 4);
    HeaderValue value;
    EXPECT_EQ(kodb::getOverride(object, 342, value, true), Tarn::eOk);
    EXPECT_EQ(value.id, dot);
    // With true, a variable that is not overridden is answered from the style, here 0.18. With
    // false, the same question gives eKeyNotFound.
    EXPECT_EQ(kodb::getOverride(object, 41, value, true), Tarn::eOk);
    EXPECT_EQ(value.real[0], 0.18);
    EXPECT_EQ(kodb::getOverride(object, 41, value, false), Tarn::eKeyNotFound);

    // Writing an override rewrites such a section in the current form first.
    ASSERT_EQ(kodb::setOverride(object, 41, HeaderValue::ofReal(0.3)), Tarn::eOk);
    EXPECT_FALSE(KoDmOverrideProps(object).oldForm());
    // The arrowhead was stored as a name under code 5 before this write, so finding it under 342
    // shows that the rewriting converted the old pairs and did not drop them.
    EXPECT_TRUE(kodb::hasOverride(object, 342));
}

} // namespace

// A drawing that goes takes what the arrowhead lookups remembered of it along, even while they remember: a
// drawing made afterwards in the same place is a drawing of its own.
TEST(ArrowIdCache, ForgetsADrawingThatGoes)
{
    kodb::test::TestHost host;
    const KoDbArrowIdCacheEnabler cache;
    // Both drawings are built in this storage, so they have the same address. A memory that goes
    // by address alone would answer for the second with the block of the first.
    alignas(KoDbDatabase) unsigned char place[sizeof(KoDbDatabase)];
    auto* first = new (place) KoDbDatabase(true, true);
    KoDbObjectId dot;
    ASSERT_EQ(KoDmUtil::getArrowId(u"_Dot", dot, first), Tarn::eOk);
    ASSERT_EQ(KoDmUtil::findArrowId(u"_Dot", dot, first), Tarn::eOk);
    // Objects made by placement new are ended by an explicit destructor call, since the storage is
    // a local array and must not be given to delete.
    first->~KoDbDatabase();
    auto* second = new (place) KoDbDatabase(true, true);
    KoDbObjectId found;
    // The enabler is still alive, so nothing was forgotten because it ended. The second drawing
    // never had the block made in it and must answer that there is none.
    EXPECT_EQ(KoDmUtil::findArrowId(u"_Dot", found, second), Tarn::eKeyNotFound);
    EXPECT_TRUE(found.isNull());
    second->~KoDbDatabase();
}
