// The old procedural interface reads table records by kind and index, and names carry their legacy flags.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/objects/open.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/tables/legacy_record.h>
#include <kodb/symbols/tables/record_index.h>
#include <kodb/symbols/tables/reg_app_table.h>
#include <kodb/symbols/tables/symbol_names.h>
#include <kodb/symbols/tables/symbol_table.h>

#include "support/drawing_helpers.h"
#include "support/test_host.h"
#include "symbols/tables/symbol_table_record_imp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// Exercises the functions that address a table's records by kind and zero-based place in an s_hdr:
// getsm reads one, putsm sets or appends one, smct counts them and smsrc searches by name.
// Conversions between places and object ids, name validation, the index cache and pending layer
// changes are checked beside them. A new drawing already fills places 0 to 2 of the application
// table, so the first application a test adds lands at 3. Names handed back in an s_hdr are the
// caller's to release with std::free. The host is declared before any drawing, so it is destroyed
// after them.
TEST(LegacyRecord, GetsmReadsRecordsByKindAndIndex)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    ASSERT_TRUE(registerAppID(&database, u"Survey"));
    s_hdr record;
    // After the reserved application and those of annotative objects and of multileader styles.
    ASSERT_EQ(getsm(&database, kSmioRegApp, 3, &record), Tarn::eOk);
    EXPECT_EQ(std::u16string(record.name), u"Survey");
    EXPECT_EQ(record.flags, 0u);
    // Minus one is the value for a record that belongs to no external reference.
    EXPECT_EQ(record.xrefIndex, -1);
    // The name is released with free, not delete[], and the pointer is cleared because the same
    // s_hdr goes into the calls below and must not carry a dangling address.
    std::free(record.name);
    record.name = nullptr;

    // Four records fill places 0 to 3, so 4 is the first place past the end. A negative place gets
    // a different status, as it could never be valid in a table of any size.
    EXPECT_EQ(getsm(&database, kSmioRegApp, 4, &record), Tarn::eInvalidIndex);
    EXPECT_EQ(getsm(&database, kSmioRegApp, -1, &record), Tarn::eInvalidInput);
    EXPECT_EQ(getsm(nullptr, kSmioRegApp, 0, &record), Tarn::eNoDatabase);
    // A kind whose table the drawing lacks gives a status, not a read without table.
    KoDbDatabase bare(false, true);
    EXPECT_EQ(getsm(&bare, kSmioRegApp, 0, &record), Tarn::eNotInDatabase);
    EXPECT_EQ(getsm(&database, static_cast<SMIO_ENUM_TYPE>(12), 0, &record), Tarn::eNotInDatabase);
}

// A successful call leaves the record open for write in the first argument, whether it was found
// or added, so each success here is paired with a close. Failed calls leave the pointer null.
TEST(LegacyRecord, RegAppNameAddSymbolOpensOrAddsTheRecord)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbRegAppTableRecord* record = nullptr;
    EXPECT_EQ(regAppNameAddSymbol(record, nullptr, &database), Tarn::eInvalidInput);
    EXPECT_EQ(regAppNameAddSymbol(record, u"X", nullptr), Tarn::eNullObjectPointer);
    EXPECT_EQ(regAppNameAddSymbol(record, u"Bad*Name", &database), Tarn::eInvalidInput);
    EXPECT_EQ(record, nullptr);
    // A refused name must not leave a half-made record behind in the table.
    EXPECT_FALSE(isAppIDRegistered(&database, u"Bad*Name"));

    ASSERT_EQ(regAppNameAddSymbol(record, u"Grid", &database), Tarn::eOk);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->isWriteEnabled());
    const KoDbObjectId made = record->objectId();
    ASSERT_EQ(record->close(), Tarn::eOk);
    ASSERT_EQ(regAppNameAddSymbol(record, u"GRID", &database), Tarn::eOk);
    // The same id for Grid and GRID shows that the second call found the first record by a lookup
    // that ignores case.
    EXPECT_EQ(record->objectId(), made);
    ASSERT_EQ(record->close(), Tarn::eOk);
    EXPECT_TRUE(isAppIDRegistered(&database, u"grid"));
    s_hdr legacy;
    // Grid took place 3, so a second record would have answered at place 4.
    EXPECT_EQ(getsm(&database, kSmioRegApp, 4, &legacy), Tarn::eInvalidIndex); // nothing added twice
}

TEST(LegacyRecord, NamesFollowTheSymbolRules)
{
    kodb::test::TestHost host;
    // Without kNameShortLimit 32 letters pass, and with it they are too long, so the rows below
    // pin the limit to something under 32.
    const std::u16string letters32(32, u'a');
    const std::u16string letters40(40, u'a');
    struct Case
    {
        // May be null, which is why the failure message tests it before building a string.
        const char16_t* name;
        std::int32_t rules;
        Tarn::ErrorStatus expected;
    };
    // Several rows repeat a name under other rules, so that the rule alone decides: Wall|Door
    // passes with kNameAllowBar and fails with 0. Even when allowed, the bar needs text on both
    // sides. A space may stand inside a name but not at its ends, and strict rules refuse it
    // inside too. The last row has a good name and fails for its rules value.
    const Case cases[] = {
        {u"Wall|Door", kNameAllowBar, Tarn::eOk},
        {u"|Door", kNameAllowBar, Tarn::eInvalidInput},
        {u"Door|", kNameAllowBar, Tarn::eInvalidInput},
        {u"Wall|Door", 0, Tarn::eInvalidInput},
        {u" Door", 0, Tarn::eInvalidInput},
        {u"Door ", 0, Tarn::eInvalidInput},
        {u"Front Door", 0, Tarn::eOk},
        {u"Front Door", kNameStrictRules, Tarn::eInvalidInput},
        {u"A*B", 0, Tarn::eInvalidInput},
        {u"A?B", kNameAllowWideLetters, Tarn::eInvalidInput},
        {u"Az09-_$", kNameStrictRules, Tarn::eOk},
        {u"A.B", kNameStrictRules, Tarn::eInvalidInput},
        {u"", 0, Tarn::eInvalidInput},
        {nullptr, 0, Tarn::eInvalidInput},
        {letters32.c_str(), kNameShortLimit, Tarn::eStringTooLong},
        {letters32.c_str(), 0, Tarn::eOk},
        {letters40.c_str(), kNameShortLimit, Tarn::eStringTooLong},
        {u"Door", 16, Tarn::eInvalidInput},
    };
    // The message narrows each UTF-16 unit to a char, which is enough for the ASCII names in the
    // table.
    for (const Case& test : cases)
        EXPECT_EQ(kodbValidateName(test.name, test.rules), test.expected)
            << (test.name ? std::string(test.name, test.name + std::char_traits<char16_t>::length(test.name))
                          : std::string("(null)"))
            << " rules " << test.rules;

    // The caller owns the returned array and frees it with delete[], so both names are copied into
    // strings first.
    char16_t* first = kodb::uniqueRecordName(u"$RECOVER");
    char16_t* second = kodb::uniqueRecordName(u"$RECOVER");
    const std::u16string a(first);
    const std::u16string b(second);
    delete[] first;
    delete[] second;
    ASSERT_EQ(a.size(), b.size());
    // Equal length and equal text up to the last hyphen, with the whole names unequal, leave the
    // part after that hyphen as what makes a name unique.
    EXPECT_EQ(a.substr(0, a.rfind(u'-')), b.substr(0, b.rfind(u'-')));
    EXPECT_NE(a, b);
}

// A cached answer normally equals a fresh one, so the test changes the place stored in the records
// behind the cache's back. An old place then means a cache hit, and 90 or 91 means that the record
// itself was asked.
TEST(LegacyRecord, TheIndexCacheKeepsTheTwoLatestAnswersNewestFirst)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbObjectId layers[3];
    {
        KoDbLayerTable* table = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(table, database.layerTableId(), KoDb::kForWrite), Tarn::eOk);
        const char16_t* names[] = {u"A", u"B", u"C"};
        for (int at = 0; at < 3; ++at)
            layers[at] = kodb::test::addNamedRecord<KoDbLayerTableRecord>(*table, names[at]);
        ASSERT_EQ(table->close(), Tarn::eOk);
    }
    const KoDbObjectId a = layers[0], b = layers[1], c = layers[2];
    const std::int32_t placeA = getIndexFromId(a, kMemberLayer);
    const std::int32_t placeB = getIndexFromId(b, kMemberLayer);
    const std::int32_t placeC = getIndexFromId(c, kMemberLayer);
    // Only the spacing is asserted, so the test does not depend on how many layers a new drawing
    // holds before A.
    ASSERT_EQ(placeB, placeA + 1);
    ASSERT_EQ(placeC, placeB + 1);
    (void)getIndexFromId(a, kMemberLayer);
    (void)getIndexFromId(b, kMemberLayer); // the cache holds B, then A

    // Records that answer other places from now on tell which answers came from the cache.
    auto moveTo = [](KoDbObjectId id, std::int32_t place) {
        // setCachedIndex changes the record's own place and leaves the entries that getIndexFromId
        // remembers untouched, which the expectations below rely on.
        KoDbSymbolTableRecord* record = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(record, id, KoDb::kForRead), Tarn::eOk);
        record->recordImp()->setCachedIndex(place);
        ASSERT_EQ(record->close(), Tarn::eOk);
    };
    moveTo(a, 90);
    moveTo(b, 91);
    // From B, A the hit on A gives A, B, and the hit on B gives B, A again. C is then a miss that
    // pushes out A, the older entry, leaving C, B.
    EXPECT_EQ(getIndexFromId(a, kMemberLayer), placeA); // the second entry, now first
    EXPECT_EQ(getIndexFromId(b, kMemberLayer), placeB);
    EXPECT_EQ(getIndexFromId(c, kMemberLayer), placeC); // C and B remain
    // A was pushed out, so its record answers 90, and A in turn pushes out B. The hit on C keeps C
    // and A, so B must be read from its record as 91.
    EXPECT_EQ(getIndexFromId(a, kMemberLayer), 90);
    EXPECT_EQ(getIndexFromId(c, kMemberLayer), placeC);
    EXPECT_EQ(getIndexFromId(b, kMemberLayer), 91);
    // The records get their real places back before the drawing is torn down.
    moveTo(a, placeA);
    moveTo(b, placeB);
}

TEST(LegacyRecord, IndexesAndIdsOfRecordsConvert)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    ASSERT_TRUE(registerAppID(&database, u"Survey"));
    KoDbObjectId survey;
    ASSERT_EQ(indexToObjectId(survey, 3, kMemberRegApp, &database), Tarn::eOk);
    std::int32_t index = 0;
    ASSERT_EQ(objectIdToIndex(index, survey, kMemberRegApp), Tarn::eOk);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(getIndexFromId(survey, kMemberRegApp), 3);
    EXPECT_EQ(getIdFromIndex(3, kMemberRegApp, &database), survey);

    // What a null id converts to depends on the kind: 0 for a viewport entity, -1 for a layer.
    // Both are successes.
    ASSERT_EQ(objectIdToIndex(index, KoDbObjectId::kNull, kMemberViewportEntity), Tarn::eOk);
    EXPECT_EQ(index, 0);
    ASSERT_EQ(objectIdToIndex(index, KoDbObjectId::kNull, kMemberLayer), Tarn::eOk);
    EXPECT_EQ(index, -1);
    // An id of the wrong kind is no error either: the status is eOk and only the index of -1
    // tells.
    ASSERT_EQ(objectIdToIndex(index, survey, kMemberLayer), Tarn::eOk); // not a layer
    EXPECT_EQ(index, -1);
    // The kind kMemberNone is fatal in this direction, while indexToObjectId below answers it with
    // a status.
    EXPECT_THROW((void)objectIdToIndex(index, survey, kMemberNone), kodb::test::FatalError);

    KoDbObjectId id;
    // The inverse of a null id giving -1: the call succeeds and yields a null id.
    EXPECT_EQ(indexToObjectId(id, -1, kMemberRegApp, &database), Tarn::eOk);
    EXPECT_TRUE(id.isNull());
    EXPECT_EQ(indexToObjectId(id, 4, kMemberRegApp, &database), Tarn::eInvalidIndex);
    EXPECT_EQ(indexToObjectId(id, 0, kMemberRegApp, nullptr), Tarn::eNullObjectPointer);
    EXPECT_EQ(indexToObjectId(id, 0, kMemberNone, &database), Tarn::eNotInDatabase);
}

TEST(LegacyRecord, PutsmSetsAndAppendsRecords)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    // A writable array, since the name member of s_hdr is not a pointer to const. It stays the
    // test's own and is not freed.
    char16_t name[] = u"Legacy";
    s_hdr record;
    record.name = name;
    record.flags = kLegacyDependent | 0x80;
    record.xrefIndex = -2;
    KoDbObjectId id;
    // A new drawing holds the reserved application and those of annotative objects and of multileader styles.
    ASSERT_EQ(smct(&database, kSmioRegApp), 3);
    // Place 3 equals the count, so putsm appends and the count goes from 3 to 4. With these flags
    // the record is written erased, yet it still counts and getsm still reads it.
    ASSERT_EQ(putsm(&database, kSmioRegApp, 3, &record, id), Tarn::eOk);
    EXPECT_EQ(smct(&database, kSmioRegApp), 4);
    EXPECT_TRUE(id.isErased());

    s_hdr back;
    ASSERT_EQ(getsm(&database, kSmioRegApp, 3, &back), Tarn::eOk);
    EXPECT_EQ(std::u16string(back.name), u"Legacy");
    EXPECT_EQ(back.flags, kLegacyDependent | kLegacyErased);
    EXPECT_EQ(back.xrefIndex, -2); // an unresolved reference of an old file stays so
    std::free(back.name);

    record.flags = 0;
    // Place 3 exists now, so the same call sets the record in place, and flags of 0 bring it back
    // from erased.
    ASSERT_EQ(putsm(&database, kSmioRegApp, 3, &record, id), Tarn::eOk);
    EXPECT_FALSE(id.isErased());
    KoDbDatabase bare(false, true); // a drawing without a layer table
    EXPECT_EQ(putsm(&bare, kSmioLayer, 0, &record, id), Tarn::eNotInDatabase);
    EXPECT_EQ(putsm(&database, kSmioRegApp, -1, &record, id), Tarn::eInvalidInput);
}

TEST(LegacyRecord, SmsrcFindsARecordByNameAndGivesItsIndex)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    ASSERT_TRUE(registerAppID(&database, u"Survey"));
    ASSERT_TRUE(registerAppID(&database, u"Gone"));
    KoDbObjectId gone;
    {
        KoDbObject* table = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(table, database.regAppTableId(), KoDb::kForRead), Tarn::eOk);
        // The id is fetched while the record is still live, since a plain getAt passes over erased
        // records.
        ASSERT_EQ(static_cast<KoDbSymbolTable*>(table)->getAt(u"Gone", gone), Tarn::eOk);
        ASSERT_EQ(table->close(), Tarn::eOk);
        KoDbObject* record = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(record, gone, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(record->erase(), Tarn::eOk);
        ASSERT_EQ(record->close(), Tarn::eOk);
    }
    s_hdr record;
    ASSERT_EQ(smsrc(&database, kSmioRegApp, u"Survey", &record), 3);
    EXPECT_EQ(std::u16string(record.name), u"Survey");
    EXPECT_EQ(record.flags, 0u);
    std::free(record.name);

    s_hdr erased;
    // An erased record gives no index, but the s_hdr is filled all the same, so its flags tell it
    // from an unknown name and its name still has to be freed.
    EXPECT_EQ(smsrc(&database, kSmioRegApp, u"Gone", &erased), -1);
    EXPECT_EQ(erased.flags & kLegacyErased, kLegacyErased);
    std::free(erased.name);

    s_hdr absent;
    EXPECT_EQ(smsrc(&database, kSmioRegApp, u"Nowhere", &absent), -1);
    EXPECT_EQ(absent.flags, 0u);
    EXPECT_EQ(absent.name, nullptr);
    KoDbDatabase bare(false, true);
    EXPECT_EQ(smsrc(&bare, kSmioLayer, u"0", &absent), -1);
    // Layer 0 is the first record of a new drawing's layer table, so success here is the index 0
    // and callers must compare with -1, not test for zero.
    EXPECT_EQ(smsrc(&database, kSmioLayer, u"0", &absent), 0);
    std::free(absent.name);

    // A table that a caller holds open for write cannot be searched.
    KoDbObject* busy = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(busy, database.regAppTableId(), KoDb::kForWrite), Tarn::eOk);
    s_hdr blocked;
    EXPECT_THROW((void)smsrc(&database, kSmioRegApp, u"Survey", &blocked), kodb::test::FatalError);
    // The test opened the table, so it closes it, even though the search in between threw.
    ASSERT_EQ(busy->close(), Tarn::eOk);
}

TEST(LegacyRecord, XrefIndexOfADependentRecordGivesItsResolution)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    {
        // The block of the external reference, first of the table's records.
        KoDbBlockTable* blocks = nullptr;
        ASSERT_EQ(database.getSymbolTable(blocks, KoDb::kForWrite), Tarn::eOk);
        // Once added, the record belongs to the drawing and is closed, not deleted.
        auto* site = new KoDbBlockTableRecord;
        ASSERT_EQ(site->setName(u"Site"), Tarn::eOk);
        KoDbObjectId siteId;
        ASSERT_EQ(blocks->add(siteId, site), Tarn::eOk);
        ASSERT_EQ(site->close(), Tarn::eOk);
        ASSERT_EQ(blocks->close(), Tarn::eOk);
    }
    host.setWorkingDatabase(&database); // the legacy index names a block of the working drawing
    char16_t name[] = u"Site|Survey";
    struct Case
    {
        std::int16_t index;
        std::uint32_t flags; // the flags read back
        std::int16_t indexBack;
    };
    // The index decides, whatever the resolved bit said: a block index means the reference was resolved.
    const Case cases[] = {
        {-2, kLegacyDependent, -2},
        {-1, kLegacyDependent, -1},
        {0, kLegacyDependent | kLegacyResolved, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        s_hdr record;
        record.name = name;
        record.flags = kLegacyDependent;
        record.xrefIndex = c.index;
        KoDbObjectId id;
        // The first row appends at place 3 and the later rows overwrite the same record, so each
        // must also replace the reference left by the row before.
        ASSERT_EQ(putsm(&database, kSmioRegApp, 3, &record, id), Tarn::eOk);
        // This name is the local array and is only dropped, while the one read back is heap memory
        // and is freed.
        record.name = nullptr;
        s_hdr back;
        ASSERT_EQ(getsm(&database, kSmioRegApp, 3, &back), Tarn::eOk);
        EXPECT_EQ(back.flags, c.flags);
        EXPECT_EQ(back.xrefIndex, c.indexBack);
        std::free(back.name);
        back.name = nullptr;
    }
    // The host outlives the drawing, so it must let go of the pointer before the drawing is
    // destroyed.
    host.setWorkingDatabase(nullptr);
}

namespace {

// Counts the calls and leaves the changed flag alone, so the test can see whether
// applyCurZsfLayerTableChanges clears it by itself.
struct LayerChangeHost : TarnInternalServices
{
    int applied = 0;
    void applyLayerTableChanges() override { ++applied; }
};

} // namespace

// Layers added through a transaction are shown once the layer work has ended, and only when the flag says so.
TEST(LegacyRecord, LayerTableChangesAreAppliedOnceLayerWorkHasEnded)
{
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    EXPECT_EQ(applyCurZsfLayerTableChanges(), Tarn::eOk) << "a host without internal services";
    LayerChangeHost services;
    host.setInternalServices(&services);
    host.setWorkingDatabase(&database);
    KoDbGlobals* globals = kodbCurrentGlobals(&host);
    ASSERT_NE(globals, nullptr);

    globals->setChangedLayerTable(0);
    EXPECT_EQ(applyCurZsfLayerTableChanges(), Tarn::eOk);
    EXPECT_EQ(services.applied, 0) << "nothing changed";

    // The flag is given 2 and reads back as 1 below, so it tells whether the table changed and not
    // how often.
    globals->setChangedLayerTable(2);
    globals->setLayerOperationCount(1);
    EXPECT_EQ(applyCurZsfLayerTableChanges(), Tarn::eOk);
    EXPECT_EQ(services.applied, 0) << "layer work still runs";
    EXPECT_EQ(globals->changedLayerTable(), 1);

    // The flag is not set again: the change held back while the count was 1 is still pending and
    // goes through now.
    globals->setLayerOperationCount(0);
    EXPECT_EQ(applyCurZsfLayerTableChanges(), Tarn::eOk);
    EXPECT_EQ(services.applied, 1);
    EXPECT_EQ(globals->changedLayerTable(), 1) << "the flag is the host's to clear";

    // The index control of the working drawing, its two low bits.
    ASSERT_EQ(database.setIndexctl(3), Tarn::eOk);
    EXPECT_EQ(getIndexctl(), 3);
    globals->setChangedLayerTable(0);
    host.setWorkingDatabase(nullptr);
    EXPECT_EQ(getIndexctl(), 0);
    // The services object is declared after the host and is destroyed before it, so the host must
    // not keep its address.
    host.setInternalServices(nullptr);
}
