/*
 * Checks how objects are marked to be left out of saves and how the collection holding those marks
 * is filed. A mark goes through the static KoDbDatabase functions, which find the database from
 * the object's id and keep the marked ids in a collection object created on demand. The database
 * remembers that collection's id until the collection is erased. The filing test writes a
 * collection to a copy filer, reads it back and then feeds it damaged counts.
 */
#include "support/test_host.h"

#include "database/core/database_imp.h"
#include "database/core/non_persistent/non_persistent_objects.h"
#include "database/filers/in_process/copy_filer.h"

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>

#include <gtest/gtest.h>

namespace {

using kodb::test::TestHost;

// Hands back the collection still open, so the caller must close it. EXPECT is used because
// gtest's ASSERT macros need a function that returns void.
KoDbObjectId addCollection(KoDbDatabase& database, KoDbImpNonPersistentObjectsCollection*& collection)
{
    collection = new KoDbImpNonPersistentObjectsCollection;
    KoDbObjectId id;
    EXPECT_EQ(database.addKoDbObject(id, collection), Tarn::eOk);
    return id;
}

TEST(NonPersistentObjects, AreMarkedInACollectionThatTheFirstMarkMakes)
{
    TestHost host;
    KoDbDatabase database(false, true);
    // A null id counts as non-persistent when asked about, yet cannot be marked.
    EXPECT_TRUE(KoDbDatabase::isObjectNonPersistent(KoDbObjectId::kNull));
    EXPECT_EQ(KoDbDatabase::markObjectNonPersistent(KoDbObjectId::kNull, true), Tarn::eNullObjectId);

    // This collection merely serves as an ordinary object to mark; adding it does not make it the
    // one that the database uses.
    KoDbImpNonPersistentObjectsCollection* object = nullptr;
    const KoDbObjectId id = addCollection(database, object);
    EXPECT_EQ(object->close(), Tarn::eOk);
    EXPECT_FALSE(KoDbDatabase::isObjectNonPersistent(id));
    // Unmarking without a collection makes none.
    const std::int32_t before = database.approxNumObjects();
    EXPECT_EQ(KoDbDatabase::markObjectNonPersistent(id, false), Tarn::eOk);
    EXPECT_EQ(database.approxNumObjects(), before);

    ASSERT_EQ(KoDbDatabase::markObjectNonPersistent(id, true), Tarn::eOk);
    EXPECT_TRUE(KoDbDatabase::isObjectNonPersistent(id));
    const KoDbObjectId collection = database.imp()->nonPersistentObjects();
    ASSERT_FALSE(collection.isNull());
    EXPECT_TRUE(KoDbDatabase::isObjectNonPersistent(collection)); // the collection is left out of saves too
    EXPECT_EQ(KoDbDatabase::markObjectNonPersistent(id, false), Tarn::eOk);
    EXPECT_FALSE(KoDbDatabase::isObjectNonPersistent(id));

    // An erased collection is forgotten, and the next mark makes a new one.
    KoDbObject* opened = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(opened, collection, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(opened->erase(), Tarn::eOk);
    EXPECT_EQ(opened->close(), Tarn::eOk);
    EXPECT_FALSE(KoDbDatabase::isObjectNonPersistent(collection));
    EXPECT_TRUE(database.imp()->nonPersistentObjects().isNull());
    ASSERT_EQ(KoDbDatabase::markObjectNonPersistent(id, true), Tarn::eOk);
    // A different id shows that the erased collection was not revived.
    EXPECT_NE(database.imp()->nonPersistentObjects(), collection);
    EXPECT_TRUE(KoDbDatabase::isObjectNonPersistent(id));
}

TEST(NonPersistentObjects, TheCollectionFilesItsCountAndIdsAndRefusesBadCounts)
{
    TestHost host;
    KoDbDatabase database(false, true);
    KoDbImpNonPersistentObjectsCollection* source = nullptr;
    addCollection(database, source);
    KoDbImpNonPersistentObjectsCollection* others[3];
    for (auto*& other : others) {
        source->add(addCollection(database, other));
        EXPECT_EQ(other->close(), Tarn::eOk);
    }
    source->add(source->ids()[0]); // held once

    KoDbZsfCopyFiler filer;
    ASSERT_EQ(source->zsfOutFields(&filer), Tarn::eOk);
    // Reading continues from the filer's current position, so it must go back to the start after
    // writing.
    filer.rewind();
    KoDbImpNonPersistentObjectsCollection copy;
    ASSERT_EQ(copy.zsfInFields(&filer), Tarn::eOk);
    EXPECT_EQ(copy.ids(), source->ids());
    EXPECT_EQ(copy.ids().size(), 3u);

    // A negative count and a count that the data cannot hold are refused.
    for (const std::int32_t count : {-1, 5}) {
        KoDbZsfCopyFiler bad;
        // Writing the base class part first lets the target read that part normally and reach the
        // bad count. One id follows, so a count of 5 runs out of data after the first.
        ASSERT_EQ(source->KoDbObject::zsfOutFields(&bad), Tarn::eOk);
        (void)bad.writeInt32(count);
        (void)bad.writeSoftPointerId(KoDbSoftPointerId(source->ids()[0]));
        bad.rewind();
        KoDbImpNonPersistentObjectsCollection target;
        EXPECT_NE(target.zsfInFields(&bad), Tarn::eOk) << count;
        // A failed read may leave the one id that was really there, but nothing beyond it.
        EXPECT_LE(target.ids().size(), 1u);
    }
    EXPECT_EQ(source->close(), Tarn::eOk);
}

} // namespace
