// The id buffer an object keeps under a name in its extension dictionary.
#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_buffer.h>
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
