/*
 * Checks what a database answers about the custom classes its class map records: whether a class
 * is present, its name, and the class found by name or by number. The tests fill the map directly
 * and then ask the database, its implementation object or the map. A class has to enter the map
 * before the queries find it, so both tests first show it absent.
 */
#include <kodb/database/core/database.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/dictionary_with_default.h>
#include <kodb/runtime/classes/rx_class.h>

#include "database/core/database_imp.h"
#include "database/proxies/class_map.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <string>

TEST(ClassQueries, AnswerWhatTheDrawingRecordsOfAClass)
{
    kodb::test::TestHost host;
    KoDbDatabase database(false, true);
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
    KoRxClassDictionary& map = kodb::classMapOf(database);
    KoRxClass* custom = KoDbDictionaryWithDefault::desc();
    EXPECT_FALSE(imp->hasClass(custom)) << "nothing is recorded before the class is first filed";
    // Asking for the number also files the class: hasClass is false just before this call and true
    // after it, and the queries below depend on that.
    const std::int32_t number = map.numberFor(custom);
    ASSERT_GE(number, KoRxClassDictionary::kFirstCustomNumber);

    EXPECT_TRUE(imp->hasClass(custom));
    ASSERT_NE(database.classZtxName(custom), nullptr);
    EXPECT_EQ(std::u16string(database.classZtxName(custom)), std::u16string(custom->ztxName()));
    EXPECT_EQ(imp->classObj(custom->ztxName()), custom);
    EXPECT_EQ(imp->classObj(static_cast<std::uint32_t>(number)), custom);

    // Built-in classes keep their fixed numbers and no record.
    EXPECT_FALSE(imp->hasClass(KoDbDictionary::desc()));
    EXPECT_EQ(imp->classZtxName(KoDbDictionary::desc()), nullptr);
    EXPECT_EQ(imp->classObj(static_cast<std::uint32_t>(map.getIDfor(KoDbDictionary::desc()))), KoDbDictionary::desc());

    // A class whose module is missing stands as a number without a class.
    ASSERT_EQ(map.registerFileClass(900, u"KoDbNobodysClass", u"NOBODY", u"Nobody", false, false, 0), Tarn::eOk);
    // Record 900 exists by now, yet neither its name nor its number leads to a class. An
    // unrecorded name and a null name give the same null, so null alone does not tell a caller
    // which case it met.
    EXPECT_EQ(imp->classObj(u"NOBODY"), nullptr);
    EXPECT_EQ(imp->classObj(900u), nullptr);
    EXPECT_EQ(imp->classObj(u"NOSUCHRECORD"), nullptr);
    EXPECT_EQ(imp->classObj(static_cast<const char16_t*>(nullptr)), nullptr);
    EXPECT_FALSE(imp->hasClass(nullptr));
}

TEST(ClassQueries, AClassMetFirstTakesTheNumberAfterTheMostRecentOne)
{
    kodb::test::TestHost host;
    KoDbDatabase database(false, true);
    KoRxClassDictionary& map = kodb::classMapOf(database);
    ASSERT_EQ(map.registerFileClass(900, u"KoDbNobodysClass", u"NOBODY", u"Nobody", false, false, 0), Tarn::eOk);
    KoRxClass* custom = KoDbDictionaryWithDefault::desc();
    EXPECT_FALSE(database.hasClass(custom));
    map.addWithNextID(custom);
    // The map already holds 900, so the next number is 900 + 1 = 901.
    EXPECT_EQ(map.getIDfor(custom), 901);
    EXPECT_EQ(map.highestNumber(), 901);
    EXPECT_TRUE(database.hasClass(custom));
    EXPECT_EQ(map.numberFor(custom), 901) << "a class with a number keeps it";
}
