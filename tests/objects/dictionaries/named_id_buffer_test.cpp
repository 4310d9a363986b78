// The id buffer an object keeps under a name in its extension dictionary.
#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_buffer.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/runtime/host/host_services.h>

#include "database/core/database_imp.h"
#include "database/objects/proxy_services.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

namespace {

class NamedIdBuffer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KoDbObjectPointer<KoDbDictionary> named(database.namedObjectsDictionaryId(), KoDb::kForWrite);
        ASSERT_EQ(named.status(), Tarn::eOk);
        auto* record = new KoDbXrecord;
        ASSERT_EQ(named->setAt(u"OWNER", record, ownerId), Tarn::eOk);
        ASSERT_EQ(record->close(), Tarn::eOk);
    }

    // Makes the buffer under `name`, then deletes it for good while the dictionary still lists it: the
    // dictionary does not hear of the erase, so its entry is left pointing at an empty stub.
    KoDbObjectId leaveDeletedEntry(const char16_t* name)
    {
        KoDbObjectPointer<KoDbXrecord> owner(ownerId, KoDb::kForWrite);
        KoDbIdBuffer* buffer = nullptr;
        EXPECT_EQ(kodb::openNamedIdBuffer(*owner, name, buffer, 1), Tarn::eOk);
        if (!buffer)
            return {};
        const KoDbObjectId id = buffer->objectId();
        EXPECT_EQ(buffer->removePersistentReactor(owner->extensionDictionary()), Tarn::eOk);
        EXPECT_EQ(buffer->erase(), Tarn::eOk);
        EXPECT_EQ(buffer->close(), Tarn::eOk);
        EXPECT_EQ(kodbDeleteObject(id), Tarn::eOk);
        KoDbObject* gone = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(gone, id, KoDb::kForRead, true), Tarn::ePermanentlyErased);
        return id;
    }

    bool dictionaryHas(const char16_t* name)
    {
        KoDbObjectPointer<KoDbXrecord> owner(ownerId, KoDb::kForRead);
        KoDbObjectPointer<KoDbDictionary> dictionary(owner->extensionDictionary(), KoDb::kForRead);
        return dictionary.status() == Tarn::eOk && dictionary->has(name);
    }

    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    KoDbObjectId ownerId;
};

} // namespace

TEST_F(NamedIdBuffer, ModesGetAndCreate)
{
    KoDbObjectPointer<KoDbXrecord> owner(ownerId, KoDb::kForWrite);
    ASSERT_EQ(owner.status(), Tarn::eOk);
    KoDbIdBuffer* buffer = reinterpret_cast<KoDbIdBuffer*>(1);
    struct Case
    {
        int mode;
        Tarn::ErrorStatus expected;
    };
    // Nothing there: other modes are refused, a get finds nothing and makes no dictionary.
    for (const Case& c :
         {Case{2, Tarn::eInvalidOpenState}, Case{-1, Tarn::eInvalidOpenState}, Case{0, Tarn::eKeyNotFound}}) {
        EXPECT_EQ(kodb::openNamedIdBuffer(*owner, u"IDS", buffer, c.mode), c.expected) << c.mode;
        EXPECT_EQ(buffer, nullptr);
        EXPECT_TRUE(owner->extensionDictionary().isNull());
    }

    ASSERT_EQ(kodb::openNamedIdBuffer(*owner, u"IDS", buffer, 1), Tarn::eOk);
    ASSERT_NE(buffer, nullptr);
    EXPECT_TRUE(buffer->isWriteEnabled());
    const KoDbObjectId made = buffer->objectId();
    ASSERT_EQ(buffer->close(), Tarn::eOk);
    EXPECT_FALSE(owner->extensionDictionary().isNull());

    // Both modes now find the same buffer; a get opens it for read.
    ASSERT_EQ(kodb::openNamedIdBuffer(*owner, u"IDS", buffer, 0), Tarn::eOk);
    EXPECT_EQ(buffer->objectId(), made);
    EXPECT_FALSE(buffer->isWriteEnabled());
    ASSERT_EQ(buffer->close(), Tarn::eOk);
    ASSERT_EQ(kodb::openNamedIdBuffer(*owner, u"IDS", buffer, 1), Tarn::eOk);
    EXPECT_EQ(buffer->objectId(), made);
    ASSERT_EQ(buffer->close(), Tarn::eOk);
    EXPECT_EQ(kodb::openNamedIdBuffer(*owner, u"OTHER", buffer, 0), Tarn::eKeyNotFound);
}

// A drawing attached as an external reference, and not the working one, gets no new dictionary.
TEST_F(NamedIdBuffer, CreateRefusedInAnAttachedDrawingThatIsNotWorking)
{
    database.imp()->setXrefBlockId(database.namedObjectsDictionaryId());
    if (kodbHostApplicationServices()->workingDatabase() == &database)
        kodbHostApplicationServices()->setWorkingDatabase(nullptr);
    KoDbObjectPointer<KoDbXrecord> owner(ownerId, KoDb::kForWrite);
    ASSERT_EQ(owner.status(), Tarn::eOk);
    KoDbIdBuffer* buffer = nullptr;
    EXPECT_EQ(kodb::openNamedIdBuffer(*owner, u"IDS", buffer, 1), Tarn::eKeyNotFound);
    EXPECT_TRUE(owner->extensionDictionary().isNull());
    database.imp()->setXrefBlockId(KoDbObjectId());
}

// An entry whose buffer was deleted for good counts as missing: a get finds nothing and the dead entry goes, a
// create puts a new buffer under the name.
TEST_F(NamedIdBuffer, AnEntryDeletedForGoodIsNotFoundAndReplaced)
{
    ASSERT_FALSE(leaveDeletedEntry(u"GONE").isNull());
    ASSERT_TRUE(dictionaryHas(u"GONE"));
    KoDbIdBuffer* buffer = nullptr;
    {
        KoDbObjectPointer<KoDbXrecord> owner(ownerId, KoDb::kForRead);
        EXPECT_EQ(kodb::openNamedIdBuffer(*owner, u"GONE", buffer, 0), Tarn::eKeyNotFound);
        EXPECT_EQ(buffer, nullptr);
    }
    EXPECT_FALSE(dictionaryHas(u"GONE"));

    const KoDbObjectId dead = leaveDeletedEntry(u"AGAIN");
    ASSERT_TRUE(dictionaryHas(u"AGAIN"));
    KoDbObjectPointer<KoDbXrecord> owner(ownerId, KoDb::kForWrite);
    ASSERT_EQ(kodb::openNamedIdBuffer(*owner, u"AGAIN", buffer, 1), Tarn::eOk);
    ASSERT_NE(buffer, nullptr);
    const KoDbObjectId made = buffer->objectId();
    EXPECT_NE(made, dead);
    ASSERT_EQ(buffer->close(), Tarn::eOk);
    ASSERT_EQ(kodb::openNamedIdBuffer(*owner, u"AGAIN", buffer, 0), Tarn::eOk);
    EXPECT_EQ(buffer->objectId(), made);
    ASSERT_EQ(buffer->close(), Tarn::eOk);
}

// The working drawing takes a new dictionary even when it is attached as an external reference.
TEST_F(NamedIdBuffer, CreateAllowedInTheWorkingDrawing)
{
    KoDbDatabase* before = kodbHostApplicationServices()->workingDatabase();
    kodbHostApplicationServices()->setWorkingDatabase(&database);
    database.imp()->setXrefBlockId(database.namedObjectsDictionaryId());
    KoDbObjectPointer<KoDbXrecord> owner(ownerId, KoDb::kForWrite);
    ASSERT_EQ(owner.status(), Tarn::eOk);
    KoDbIdBuffer* buffer = nullptr;
    EXPECT_EQ(kodb::openNamedIdBuffer(*owner, u"IDS", buffer, 1), Tarn::eOk);
    if (buffer) {
        EXPECT_EQ(buffer->close(), Tarn::eOk);
    }
    EXPECT_FALSE(owner->extensionDictionary().isNull());
    database.imp()->setXrefBlockId(KoDbObjectId());
    kodbHostApplicationServices()->setWorkingDatabase(before);
}

// With the dictionary held open by another reader the dead entry cannot be dropped: the get says so and leaves the
// dictionary as it found it.
TEST_F(NamedIdBuffer, ADeadEntryStaysWhileTheDictionaryCannotBeWritten)
{
    ASSERT_FALSE(leaveDeletedEntry(u"HELD").isNull());
    KoDbObjectId dictionaryId;
    {
        KoDbObjectPointer<KoDbXrecord> owner(ownerId, KoDb::kForRead);
        dictionaryId = owner->extensionDictionary();
        KoDbObjectPointer<KoDbDictionary> reader(dictionaryId, KoDb::kForRead);
        ASSERT_EQ(reader.status(), Tarn::eOk);
        KoDbIdBuffer* buffer = nullptr;
        EXPECT_EQ(kodb::openNamedIdBuffer(*owner, u"HELD", buffer, 0), Tarn::ePermanentlyErased);
        EXPECT_EQ(buffer, nullptr);
    }
    EXPECT_TRUE(dictionaryHas(u"HELD"));
    KoDbObjectPointer<KoDbDictionary> writer(dictionaryId, KoDb::kForWrite);
    EXPECT_EQ(writer.status(), Tarn::eOk);
}
