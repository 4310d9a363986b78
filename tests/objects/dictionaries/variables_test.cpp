/*
 * Stores named drawing variables as text, reads them back, and checks which dictionary or header
 * field really holds them. The Variables fixture works on a database that gets only a named
 * objects dictionary, so the tests can see when the variable dictionary comes into being; the
 * other tests mostly use a fully built database with its plot-style names and their default
 * "Normal". Further tests take the values through a copy filer, a save to older formats and a
 * clone into another drawing. Opened objects are closed by the test before a call that has to open
 * them again, and text handed out by getDictionaryVariable() is deleted by the caller.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/filers/filer_types.h>
#include <kodb/database/header/header.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/open.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/dictionary_var.h>
#include <kodb/objects/dictionaries/dictionary_with_default.h>

#include "database/core/database_imp.h"
#include "database/filers/in_process/copy_filer.h"
#include "database/filers/in_process/owner_filer.h"
#include "database/header/variable_dictionary_hooks.h"
#include "objects/dictionaries/dictionary_var_imp.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class Variables : public testing::Test
{
protected:
    void SetUp() override
    {
        // The database is built without default contents, so the dictionary that the variable
        // dictionary hangs from is made and registered by hand.
        auto* named = new KoDbDictionary;
        KoDbObjectId id;
        ASSERT_EQ(database.addKoDbObject(id, named), Tarn::eOk);
        ASSERT_EQ(named->close(), Tarn::eOk);
        database.imp()->setNamedObjectsDictionaryId(id);
    }

    std::u16string get(const char16_t* name)
    {
        char16_t* value = nullptr;
        if (getDictionaryVariable(&database, name, value) != 1)
            return u"<none>";
        std::u16string text(value);
        delete[] value;
        return text;
    }

    // The host is declared before the database, so it is built first and destroyed last and the
    // database lives wholly within it.
    kodb::test::TestHost host;
    KoDbDatabase database{false, true};
};

} // namespace

TEST_F(Variables, AreKeptUnderTheirUpperCaseNameAndFoundInAnyCase)
{
    EXPECT_EQ(get(u"myvar"), u"<none>");
    EXPECT_EQ(setDictionaryVariable(&database, u"myvar", u"first"), 1);
    EXPECT_EQ(get(u"MyVar"), u"first");
    EXPECT_EQ(setDictionaryVariable(&database, u"MYVAR", u"second"), 1);
    EXPECT_EQ(get(u"myVAR"), u"second");

    KoDbDictionary* dictionary = nullptr;
    ASSERT_TRUE(kodb::openVariableDictionary(&database, dictionary, false));
    EXPECT_TRUE(dictionary->has(u"MYVAR"));
    // has() finds a key in any case, so it cannot show how the key is spelled. The iterator gives
    // the stored spelling, and the first entry is enough because one variable was set.
    std::unique_ptr<KoDbDictionaryIterator> iterator(dictionary->newIterator());
    EXPECT_EQ(std::u16string(iterator->name()), u"MYVAR");
    ASSERT_EQ(dictionary->close(), Tarn::eOk);
}

TEST_F(Variables, SortentsGoesToTheHeaderAndNeedsANumber)
{
    EXPECT_EQ(setDictionaryVariable(&database, u"sortents", u"96"), 1);
    EXPECT_EQ(database.sortEnts(), 96);
    EXPECT_EQ(get(u"SORTENTS"), u"96");
    // Text that is no number is refused with 0, and the 96 set before stays.
    EXPECT_EQ(setDictionaryVariable(&database, u"SORTENTS", u"many"), 0);
    EXPECT_EQ(database.sortEnts(), 96);
    KoDbDictionary* dictionary = nullptr;
    // The false forbids making the dictionary, so the failure shows that SORTENTS went to the
    // header and left no dictionary behind.
    EXPECT_FALSE(kodb::openVariableDictionary(&database, dictionary, false));
}

TEST_F(Variables, AValueThatCannotBeStoredIsReportedAsNotStored)
{
    ASSERT_EQ(setDictionaryVariable(&database, u"held", u"old"), 1);
    KoDbDictionary* dictionary = nullptr;
    ASSERT_TRUE(kodb::openVariableDictionary(&database, dictionary, false));
    KoDbDictionaryVar* held = nullptr;
    // Opened without leave to create, the variable comes back open for read and stays so during
    // the attempt to set it.
    ASSERT_TRUE(kodb::findOrCreateVariable(dictionary, u"held", held, false));
    // A second reader keeps the variable from being made writable.
    EXPECT_EQ(setDictionaryVariable(&database, u"held", u"new"), 0);
    ASSERT_EQ(held->close(), Tarn::eOk);
    ASSERT_EQ(dictionary->close(), Tarn::eOk);
    EXPECT_EQ(get(u"held"), u"old");
}

TEST(DictionaryWithDefault, TakesOnlyItsOwnEntriesAndFilesTheDefault)
{
    kodb::test::TestHost host;
    KoDbDatabase database{false, true};
    auto* dictionary = new KoDbDictionaryWithDefault;
    ASSERT_EQ(database.addKoDbObject(dictionary), Tarn::eOk);
    EXPECT_TRUE(dictionary->defaultId().isNull());
    // A null id is refused as a default; the id used further down is that of an entry, known only
    // once setAt() has returned.
    EXPECT_EQ(dictionary->setDefaultId(KoDbObjectId()), Tarn::eInvalidInput);
    auto* normal = new KoDbPlaceHolder;
    KoDbObjectId normalId;
    ASSERT_EQ(dictionary->setAt(u"Normal", normal, normalId), Tarn::eOk);
    ASSERT_EQ(normal->close(), Tarn::eOk);
    ASSERT_EQ(dictionary->setDefaultId(normalId), Tarn::eOk);

    KoDbZsfCopyFiler filer;
    ASSERT_EQ(dictionary->zsfOutFields(&filer), Tarn::eOk);
    // The filer now stands behind the last field written; reading has to start again from the
    // first.
    filer.rewind();
    KoDbDictionaryWithDefault copy;
    ASSERT_EQ(copy.zsfInFields(&filer), Tarn::eOk);
    // The copy is in no database, yet it has the same default id: this filer hands ids over as
    // they are.
    EXPECT_EQ(copy.defaultId(), normalId);
    EXPECT_TRUE(copy.has(u"NORMAL"));
    ASSERT_EQ(dictionary->close(), Tarn::eOk);
}

TEST_F(Variables, AVariableReadsAsARealWhenItStartsWithANumber)
{
    ASSERT_EQ(setDictionaryVariable(&database, u"MSOLESCALE", u"2.5"), 1);
    ASSERT_EQ(setDictionaryVariable(&database, u"WORDS", u"letters"), 1);
    // The starting value differs from the 2.5 expected, so a read that left it alone would be
    // noticed.
    double value = 7.0;
    EXPECT_TRUE(readDictionaryVarReal(&database, u"msolescale", value));
    EXPECT_EQ(value, 2.5);
    EXPECT_FALSE(readDictionaryVarReal(&database, u"WORDS", value));
    EXPECT_FALSE(readDictionaryVarReal(&database, u"MISSING", value));
    // Neither the text without a number nor the missing variable touched the 2.5 of the first
    // read, so a caller can put its fallback in the value beforehand.
    EXPECT_EQ(value, 2.5);
}

// Looking a variable up in a drawing makes the variable dictionary only when the variable is to be made; a
// variable made so has no value, and reads as no number.
TEST_F(Variables, ADrawingGetsItsVariableDictionaryOnlyForAVariableToBeMade)
{
    KoDbDictionaryVar* variable = nullptr;
    KoDbDictionary* dictionary = nullptr;
    EXPECT_FALSE(KoDbImpDictionaryVar::findOrCreate(&database, u"stepspersec", variable, false));
    EXPECT_EQ(variable, nullptr);
    // The failed lookup above must not have made the dictionary as a side effect.
    EXPECT_FALSE(kodb::openVariableDictionary(&database, dictionary, false));
    ASSERT_TRUE(KoDbImpDictionaryVar::findOrCreate(&database, u"stepspersec", variable, true));
    EXPECT_TRUE(variable->isWriteEnabled());
    // A new variable has a null value, not an empty text, so value() has to be tested before it is
    // made into a string.
    EXPECT_EQ(variable->value(), nullptr);
    // The new variable is open for write and has to be closed before the read below looks it up.
    ASSERT_EQ(variable->close(), Tarn::eOk);
    double value = 3.0;
    EXPECT_FALSE(readDictionaryVarReal(&database, u"STEPSPERSEC", value));
    EXPECT_EQ(value, 3.0);
    ASSERT_TRUE(kodb::openVariableDictionary(&database, dictionary, false));
    EXPECT_TRUE(dictionary->has(u"STEPSPERSEC"));
    ASSERT_EQ(dictionary->close(), Tarn::eOk);
    // Found again, it is open for read.
    ASSERT_TRUE(KoDbImpDictionaryVar::findOrCreate(&database, u"StepsPerSec", variable, true));
    EXPECT_FALSE(variable->isWriteEnabled());
    ASSERT_EQ(variable->close(), Tarn::eOk);
}

TEST(DrawingVariables, ASaveKeepsTheCurrentAnnotationScaleByName)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    // No writes are passed in, so the scale name found below was put there by the call itself.
    kodb::applyDictionaryVariableWrites(&database, {});
    char16_t* value = nullptr;
    ASSERT_EQ(getDictionaryVariable(&database, u"CANNOSCALE", value), 1);
    EXPECT_EQ(std::u16string(value), u"1:1");
    delete[] value;
}

TEST(PlotStyleNames, TheDefaultOfAnotherDrawingIsFoundByName)
{
    kodb::test::TestHost host;
    KoDbDatabase from(true, true);
    KoDbDatabase to(true, true);
    KoDbObjectId id;
    EXPECT_FALSE(findMatchingDefault(&from, &to, id)); // both default to "Normal"
    // The plot-style dictionary is reached through the id in the header. Only the destination is
    // changed, so the source's default stays "Normal".
    KoDbObjectId namesId = to.imp()->header().filedObject(KoDbHeader::FiledObject::kPlotStyleNameDictionary);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, namesId, KoDb::kForWrite), Tarn::eOk);
    auto* names = KoDbDictionaryWithDefault::cast(object);
    auto* other = new KoDbPlaceHolder;
    KoDbObjectId otherId;
    ASSERT_EQ(names->setAt(u"Thin", other, otherId), Tarn::eOk);
    ASSERT_EQ(other->close(), Tarn::eOk);
    ASSERT_EQ(names->setDefaultId(otherId), Tarn::eOk);
    KoDbObjectId normal;
    ASSERT_EQ(names->getAt(u"Normal", normal), Tarn::eOk);
    // names and object are the same open dictionary, so one close ends it, and it has to come
    // before findMatchingDefault() looks into the drawing.
    ASSERT_EQ(names->close(), Tarn::eOk);
    ASSERT_TRUE(findMatchingDefault(&from, &to, id));
    // The defaults now differ, "Normal" against "Thin", and the id returned is the destination's
    // own "Normal", not the source's.
    EXPECT_EQ(id, normal);
}

#include <kodb/database/objects/object_pointer.h>

#include <filesystem>

namespace {

// False stands both for a missing key and for a dictionary that did not open.
bool namedHas(KoDbDatabase& database, const char16_t* key)
{
    KoDbObjectPointer<KoDbDictionary> named(database.namedObjectsDictionaryId(), KoDb::kForRead);
    return named.status() == Tarn::eOk && named->has(key);
}

// The same reading as the fixture's get(), for whichever database is passed.
std::u16string variable(KoDbDatabase& database, const char16_t* name)
{
    char16_t* value = nullptr;
    if (getDictionaryVariable(&database, name, value) != 1)
        return u"<none>";
    std::u16string text(value);
    delete[] value;
    return text;
}

// An older format keeps what it has no field for in dictionaries of the file: the parked header values and the
// drawing variables. The drawing saved keeps neither; the drawing read takes the values back.
TEST(DrawingVariables, AnOlderFormatKeepsWhatItLacksAndTheReadTakesItBack)
{
    kodb::test::TestHost host;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kodb-drawing-variables";
    std::filesystem::create_directories(folder);
    const std::u16string name = (folder / "older.zsf").u16string();
    KoDbDatabase database(true, true);
    ASSERT_EQ(database.setTStackSize(90), Tarn::eOk);
    ASSERT_EQ(database.setHaloGap(5), Tarn::eOk);
    ASSERT_EQ(database.setDimfxlenOn(true), Tarn::eOk);
    ASSERT_EQ(database.setWorldPucsOriginTop(KoGePoint3d(1, 2, 3)), Tarn::eOk);
    // One database is saved in both versions, so the second pass also shows that the first save
    // left it fit to be saved again.
    for (const auto version : {KoDb::kZsfR14, KoDb::kZsf2007}) {
        SCOPED_TRACE(static_cast<int>(version));
        ASSERT_EQ(database.saveAs(name.c_str(), true, version), Tarn::eOk);
        EXPECT_FALSE(namedHas(database, u"KODBHEADERROUNDTRIPXREC"));
        EXPECT_FALSE(namedHas(database, u"TARN_2007HEADERVARS_RT"));
        EXPECT_FALSE(namedHas(database, u"KoDbVariableDictionary"));

        // A new database for each version, empty until the file is read, so a value found in it
        // can only come from that file or from the reader.
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
        // The two header records must be gone after the read, but the variable dictionary is not
        // checked for: the table style is still read as a variable below.
        EXPECT_FALSE(namedHas(back, u"KODBHEADERROUNDTRIPXREC"));
        EXPECT_FALSE(namedHas(back, u"TARN_2007HEADERVARS_RT"));
        EXPECT_EQ(back.tstacksize(), 90);
        EXPECT_EQ(back.haloGap(), 5);
        EXPECT_TRUE(back.dimfxlenOn());
        if (version == KoDb::kZsfR14) {
            EXPECT_EQ(back.worldPucsOriginTop(), KoGePoint3d(1, 2, 3));
        }
        // The current table style is named in the variables.
        EXPECT_EQ(variable(back, u"CTABLESTYLE"), u"STANDARD");
    }
    std::filesystem::remove_all(folder);
}

} // namespace

namespace {

// Adds a placeholder under the name and gives its id in that database. The dictionary is closed
// when the function returns, so a caller may open it for write straight afterwards.
KoDbObjectId addPlotStyleName(KoDbDatabase& database, const char16_t* name)
{
    KoDbObjectPointer<KoDbDictionaryWithDefault> names(database.plotStyleNameDictionaryId(), KoDb::kForWrite);
    auto* holder = new KoDbPlaceHolder;
    KoDbObjectId id;
    EXPECT_EQ(names->setAt(name, holder, id), Tarn::eOk);
    EXPECT_EQ(holder->close(), Tarn::eOk);
    return id;
}

// A purge keeps "Normal" as it keeps the default: the default's own pointer keeps it when it is the default, an
// extra pointer when another entry is.
TEST(PlotStyleNames, APurgeKeepsNormalBesideTheDefault)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId thin = addPlotStyleName(database, u"Thin");
    KoDbObjectPointer<KoDbDictionaryWithDefault> names(database.plotStyleNameDictionaryId(), KoDb::kForWrite);
    KoDbObjectId normal;
    ASSERT_EQ(names->getAt(u"Normal", normal), Tarn::eOk);
    ASSERT_EQ(names->defaultId(), normal);
    // Files the dictionary into a counter that tallies how often each candidate is pointed at in a
    // way that keeps it. The tallies start at zero on each call, so two calls can be compared.
    auto counts = [&] {
        const KoDbObjectId candidates[] = {normal, thin};
        std::uint32_t counted[2] = {0, 0};
        KoDbRefCountFiler filer(candidates, counted, 2);
        EXPECT_EQ(names->zsfOutFields(&filer), Tarn::eOk);
        return std::pair(counted[0], counted[1]);
    };
    // "Thin" is listed but counts 0, so being an entry alone does not keep an object from a purge;
    // "Normal" counts 1 as the default.
    EXPECT_EQ(counts(), std::pair(1u, 0u));
    ASSERT_EQ(names->setDefaultId(thin), Tarn::eOk);
    // "Thin" has its 1 from the default pointer and "Normal" its 1 from the extra pointer. In the
    // first count the two did not add up to 2 for "Normal".
    EXPECT_EQ(counts(), std::pair(1u, 1u));
}

// Plot-style names travel by name: one the destination has already is taken, a new one is added under its name.
TEST(PlotStyleNames, AWblockOfObjectsMergesThemByName)
{
    kodb::test::TestHost host;
    KoDbDatabase source(true, true);
    KoDbDatabase target(true, true);
    const KoDbObjectId thin = addPlotStyleName(source, u"Thin");
    const KoDbObjectId wide = addPlotStyleName(source, u"Wide");
    // Only "Thin" exists on both sides, which gives one name to merge and one to add.
    const KoDbObjectId targetThin = addPlotStyleName(target, u"Thin");
    KoArray<KoDbObjectId> ids;
    ids.append(thin);
    ids.append(wide);
    KoDbIdMapping map;
    ASSERT_EQ(source.wblockCloneObjects(ids, target.plotStyleNameDictionaryId(), map, KoDb::kDupIgnore), Tarn::eOk);
    // The pair goes in with the source id as its key, and compute() fills in the clone's id. An id
    // that was not mapped gives null.
    auto cloneOf = [&](KoDbObjectId id) {
        KoDbIdPair pair(id, KoDbObjectId::kNull, false, false, false);
        return map.compute(pair) ? pair.value() : KoDbObjectId::kNull;
    };
    // The source's "Thin" is mapped to the entry the destination already had, so references to it
    // land there without a second "Thin".
    EXPECT_EQ(cloneOf(thin), targetThin);
    const KoDbObjectId copy = cloneOf(wide);
    ASSERT_FALSE(copy.isNull());
    EXPECT_EQ(copy.database(), &target);
    KoDbObjectPointer<KoDbDictionaryWithDefault> names(target.plotStyleNameDictionaryId(), KoDb::kForRead);
    KoDbObjectId listed;
    ASSERT_EQ(names->getAt(u"Wide", listed), Tarn::eOk);
    EXPECT_EQ(listed, copy);
    EXPECT_EQ(names->numEntries(), 3u); // Normal, Thin and the copy of Wide
}

} // namespace

TEST_F(Variables, RealsAndPointsAreWrittenInFullHoweverLarge)
{
    KoDbDictionary* dictionary = nullptr;
    // The true lets the call make the dictionary, which this database does not have yet.
    ASSERT_TRUE(kodb::openVariableDictionary(&database, dictionary, true));
    setRealDictionaryVariable(dictionary, u"MSOLESCALE", 2.5);
    setRealDictionaryVariable(dictionary, u"HUGE", 1e300);
    // A null dictionary must be let pass without a crash; the call returns nothing that could be
    // checked.
    setRealDictionaryVariable(nullptr, u"NONE", 1.0);
    ASSERT_EQ(dictionary->close(), Tarn::eOk);
    EXPECT_EQ(get(u"MSOLESCALE"), u"2.500000");
    const std::u16string huge = get(u"HUGE");
    // 1e300 is a 1 with 300 zeros, 301 digits; the point and six decimals add 7, which makes 308
    // characters.
    EXPECT_EQ(huge.size(), 301u + 7u) << "301 digits, the point and six decimals";
    // Only the leading digits are compared, because a double holds the nearest value to 1e300 and
    // its later digits are not all zeros.
    EXPECT_EQ(huge.substr(0, 4), u"1000");

    // This variable is in no database; setting and reading a point needs none.
    KoDbDictionaryVar variable;
    EXPECT_TRUE(variable.setPointValue(KoGePoint2d(-1e200, 0.25)));
    const std::u16string point = variable.value();
    // The y part with its separator is nine characters, ";0.250000". The x part before it has a
    // sign, 201 digits, the point and six decimals, 209 in all, so the whole text has 218.
    EXPECT_EQ(point.substr(point.size() - 9), u";0.250000");
    EXPECT_GT(point.size(), 200u) << "every digit of x";
    EXPECT_EQ(point.front(), u'-');
}
