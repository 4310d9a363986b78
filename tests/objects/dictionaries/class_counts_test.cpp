/*
 * Checks that clearing the instance count sets a recorded class back to zero, and that a class
 * without a record, a null database and a null class are each answered with an error of their own.
 */
#include <kodb/database/core/database.h>
#include <kodb/objects/dictionaries/class_counts.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/dictionary_with_default.h>

#include "database/proxies/class_map.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

namespace {

TEST(ClassCounts, ClearsTheCountOfARecordedClassOnly)
{
    kodb::test::TestHost host;
    KoDbDatabase database(false, true);
    KoRxClassDictionary& classes = kodb::classMapOf(database);
    const std::int32_t number = classes.numberFor(KoDbDictionaryWithDefault::desc());
    ASSERT_GE(number, 500);
    // Two instances are counted and the count of 2 is asserted first, so that the later 0 can only
    // come from the clear.
    classes.countInstance(number);
    classes.countInstance(number);
    ASSERT_EQ(classes.classInfo(number)->instanceCount, 2u);

    EXPECT_EQ(clearDbInstanceCount(&database, KoDbDictionaryWithDefault::desc()), Tarn::eOk);
    EXPECT_EQ(classes.classInfo(number)->instanceCount, 0u);

    // A built-in class keeps no record.
    EXPECT_EQ(clearDbInstanceCount(&database, KoDbDictionary::desc()), Tarn::eKeyNotFound);
    EXPECT_EQ(clearDbInstanceCount(nullptr, KoDbDictionary::desc()), Tarn::eInvalidInput);
    EXPECT_EQ(clearDbInstanceCount(&database, nullptr), Tarn::eInvalidInput);
}

} // namespace
