// Short prefixes for the records of external references, before a save to a file version of short names.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/symbols/tables/symbol_table_record.h>
#include <kodb/symbols/tables/symbol_utilities.h>

#include "database/filers/binary/memory_filer.h"
#include "support/test_host.h"
#include "symbols/tables/short_xref_names.h"
#include "symbols/tables/symbol_table_record_imp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The tests cover the shortening of symbol names to 31 characters: the generator of candidate
// prefixes, the map of names already taken, the plan of new prefixes and the renaming itself. The
// fixture builds a database in which view records stand for reference blocks and flagged layers
// depend on them. A plan is read first, then the names are changed and read back through the
// records. The last two tests send a shortened layer through a filer of an older version and
// convert a whole table to the older naming rules.
TEST(ShortXrefNames, CandidatesShortenTheBaseAsTheCounterGrows)
{
    // With a limit of 4 the counter eats into the base: index 0 is the base, 1 to 10 end in a
    // digit, 11 to 36 in a letter, and index 37 needs two places, so XREZ is followed by XR00.
    kodb::ShortNameGenerator names(u"XREF", 4);
    std::vector<std::u16string> seen{names.current()};
    for (int i = 0; i < 37 && names.next(); ++i)
        seen.push_back(names.current());
    EXPECT_EQ(seen[0], u"XREF");
    EXPECT_EQ(seen[1], u"XRE0");
    EXPECT_EQ(seen[10], u"XRE9");
    EXPECT_EQ(seen[11], u"XREA");
    EXPECT_EQ(seen[36], u"XREZ");
    EXPECT_EQ(seen[37], u"XR00");

    kodb::ShortNameGenerator empty(u"", 1);
    EXPECT_FALSE(empty.next());

    kodb::ReservedNameMap map;
    // The key differs in case from the name looked up, so the map must ignore case.
    map[u"Xref"] = u"";
    EXPECT_FALSE(map.isFree(u"XREF", nullptr));
    // A name does not clash with its own holder, even when the case differs.
    const std::u16string own = u"Xref";
    EXPECT_TRUE(map.isFree(u"XREF", &own));
    // Reserving a pair takes the short name too.
    map.reserve(u"Long", u"XRE0");
    EXPECT_FALSE(map.isFree(u"xre0", nullptr));
}

namespace {

struct Plans : ::testing::Test
{
    // Declared before the database, so the host is built first and destroyed last.
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};

    // A record that stands for the block of an external reference.
    KoDbObjectId addReference(const char16_t* name)
    {
        KoDbObjectId id;
        EXPECT_EQ(KoDbSymbolUtilities::servicesPtr106()->createViewTableRecord(id, name, &database), Tarn::eOk);
        return id;
    }

    KoDbObjectId addDependentLayer(const std::u16string& name, KoDbObjectId reference)
    {
        KoDbObjectId id;
        EXPECT_EQ(KoDbSymbolUtilities::servicesPtr106()->createLayerTableRecord(id, name.c_str(), &database),
                  Tarn::eOk);
        // The pointer closes the record at the end of the function, so that nameOf() can open it
        // again.
        KoDbObjectPointer<KoDbSymbolTableRecord> record(id, KoDb::kForWrite);
        record->recordImp()->setXrefDependentFlag(true);
        (void)record->recordImp()->setXrefBlockId(reference);
        return id;
    }

    std::u16string nameOf(KoDbObjectId id)
    {
        KoDbObjectPointer<KoDbSymbolTableRecord> record(id, KoDb::kForRead);
        const char16_t* name = nullptr;
        (void)record->getName(name);
        // The text is copied into the returned string before the record is closed.
        return name;
    }
};

} // namespace

TEST_F(Plans, LongReferencesGetShortPrefixesInTheOrderTheyAreMet)
{
    // Both long references have 31 characters, so any dependent name built on them is over the
    // limit.
    const KoDbObjectId first = addReference(u"FirstExternalReferenceOfTheSite");
    const KoDbObjectId second = addReference(u"SecondExternalReferenceOfTheSit");
    const KoDbObjectId shortOne = addReference(u"Site");
    const KoDbObjectId a = addDependentLayer(u"FirstExternalReferenceOfTheSite|Walls", first);
    addDependentLayer(u"SecondExternalReferenceOfTheSit|Doors", second);
    const KoDbObjectId kept = addDependentLayer(u"Site|Windows", shortOne);
    // The prefix and bar take 5 characters and the suffix 28, which makes 33, two more than fit.
    const KoDbObjectId longSuffix = addDependentLayer(u"Site|" + std::u16string(28, u'w'), shortOne);

    const kodb::DependentPrefixPlan plan = kodb::planDependentNamePrefixes(&database);
    ASSERT_EQ(plan.size(), 3u);
    EXPECT_EQ(plan[0].newPrefix, u"XREF");
    EXPECT_EQ(plan[1].newPrefix, u"XRE0");
    // A valid prefix of four characters stays, though its longest name must be cut.
    EXPECT_TRUE(plan[2].newPrefix.empty());
    EXPECT_TRUE(plan[2].cutSuffix);
    EXPECT_EQ(plan[2].longestSuffix, 28u);

    ASSERT_EQ(kodb::shortenSymbolNames(&database, false), Tarn::eOk);
    EXPECT_EQ(nameOf(a), u"XREF|Walls");
    EXPECT_EQ(nameOf(kept), u"Site|Windows");
    // 31 less the 5 of "Site|" leaves 26 of the 28 letters.
    EXPECT_EQ(nameOf(longSuffix), u"Site|" + std::u16string(26, u'w'));
}

TEST_F(Plans, AnOldFileGivesTheLongNameBack)
{
    const KoDbObjectId reference = addReference(u"FirstExternalReferenceOfTheSite");
    const std::u16string longName = u"FirstExternalReferenceOfTheSite|Walls";
    const KoDbObjectId layer = addDependentLayer(longName, reference);
    ASSERT_EQ(kodb::shortenSymbolNames(&database, true), Tarn::eOk);
    ASSERT_EQ(nameOf(layer), u"XREF|Walls");

    KoDbObjectPointer<KoDbSymbolTableRecord> record(layer, KoDb::kForWrite);
    KoDbMemoryZsfFiler filer(&database);
    filer.setVersion(KoDb::kZsfR14, KoDb::kMReleaseCurrent);
    ASSERT_EQ(record->zsfOutFields(&filer), Tarn::eOk);
    // Writing leaves the filer at its end, so it must go back before the same record reads the
    // fields.
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    ASSERT_EQ(record->zsfInFields(&filer), Tarn::eOk);
    const char16_t* name = nullptr;
    (void)record->getName(name);
    // The record held XREF|Walls before the read, so the long name can have come from the filer
    // alone.
    EXPECT_EQ(std::u16string(name), longName);
}

TEST_F(Plans, NamesOfTheNewerRulesBecomeShortLegalNames)
{
    const KoDbObjectId first = addReference(u"Plan with spaces");
    const KoDbObjectId second = addReference(u"Plan_with_spaces");
    const KoDbObjectId longOne = addReference(std::u16string(40, u'L').c_str());
    const KoDbObjectId legal = addReference(u"LEGAL");
    KoDbObjectId table;
    {
        KoDbObjectPointer<KoDbSymbolTableRecord> record(first, KoDb::kForRead);
        table = record->ownerId();
    }
    ASSERT_EQ(kodb::convertToShortNames(table, true), Tarn::eOk);
    // This record was made second but keeps its name, as it is already legal. The first record
    // gives way, and with 16 characters it has room to append the 0 instead of losing a letter.
    EXPECT_EQ(nameOf(second), u"Plan_with_spaces");
    // The repaired name is taken: the next candidate stands in.
    EXPECT_EQ(nameOf(first), u"Plan_with_spaces0");
    EXPECT_EQ(nameOf(longOne), std::u16string(31, u'L'));
    EXPECT_EQ(nameOf(legal), u"LEGAL");
}
