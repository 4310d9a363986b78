#include <kodb/database/core/database.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/database/objects/open.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

namespace {

class Plain : public KoDbObject
{};

class Counter : public KoDbObjectReactor
{
public:
    void goodbye(const KoDbObject*) override { ++goodbyes; }
    void modified(const KoDbObject*) override { ++modifications; }
    int goodbyes = 0;
    int modifications = 0;
};

class Identity : public testing::Test
{
protected:
    KoDbObjectId add(KoDbObject* object)
    {
        KoDbObjectId id;
        EXPECT_EQ(database.addKoDbObject(id, object), Tarn::eOk);
        EXPECT_EQ(object->close(), Tarn::eOk);
        return id;
    }

    kodb::test::TestHost host;
    KoDbDatabase database{false, true};
};

} // namespace

TEST_F(Identity, AHandOverGivesTheIdAndTheReactorsToTheNewObject)
{
    const KoDbObjectId id = add(new Plain);
    const KoDbObjectId other = add(new Plain);
    Counter counter;
    KoDbObject* old = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(old, id, KoDb::kForWrite), Tarn::eOk);
    old->addReactor(&counter);

    KoDbObject* resident = other.stub()->residentObject();
    EXPECT_EQ(old->handOverTo(resident), Tarn::eIllegalReplacement); // it has an id already

    auto* successor = new Plain;
    ASSERT_EQ(old->handOverTo(successor), Tarn::eObjectToBeDeleted);
    EXPECT_TRUE(old->objectId().isNull());
    EXPECT_EQ(successor->objectId(), id);
    EXPECT_EQ(id.stub()->residentObject(), successor);
    EXPECT_EQ(old->reactors(), nullptr);
    ASSERT_NE(successor->reactors(), nullptr);
    delete old;
    ASSERT_EQ(successor->close(), Tarn::eOk);
    EXPECT_EQ(counter.modifications, 1);

    KoDbObject* reopened = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(reopened, id, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(reopened, successor);
    reopened->removeReactor(&counter);
    ASSERT_EQ(reopened->close(), Tarn::eOk);
}

TEST_F(Identity, ForwardingAStubDisposesOfItsObject)
{
    const KoDbObjectId from = add(new Plain);
    const KoDbObjectId to = add(new Plain);
    Counter counter;
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, from, KoDb::kForRead), Tarn::eOk);
    object->addReactor(&counter);
    ASSERT_EQ(object->close(), Tarn::eOk);

    ASSERT_EQ(from.stub()->setForwardingStub(to.stub(), false, false), Tarn::eOk);
    EXPECT_EQ(counter.goodbyes, 1);
    EXPECT_TRUE(from.stub()->isForwarding());
    ASSERT_EQ(kodbOpenKoDbObject(object, from, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(object, to.stub()->residentObject());
    ASSERT_EQ(object->close(), Tarn::eOk);

    ASSERT_EQ(from.stub()->setForwardingStub(nullptr, false, false), Tarn::eOk);
    EXPECT_FALSE(from.stub()->isForwarding());
    EXPECT_EQ(kodbOpenKoDbObject(object, from, KoDb::kForRead), Tarn::ePermanentlyErased);
}
