// Opening and closing an object that is in memory must not allocate: this program counts every allocation.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>

#include "support/counting_allocator.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

class Plain : public KoDbObject
{
public:
    void touch() { assertWriteEnabled(); }
};

} // namespace

TEST(Allocation, OpeningAndClosingAResidentObjectAllocatesNothing)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "this build keeps its own allocator";
    kodb::test::TestHost host;
    KoDbDatabase database(false, true);
    auto* object = new Plain;
    KoDbObjectId id;
    ASSERT_EQ(database.addKoDbObject(id, object), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);

    const std::int64_t before = kodb::test::allocationCount();
    for (int round = 0; round < 1000; ++round) {
        KoDbObject* opened = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(opened, id, KoDb::kForRead), Tarn::eOk);
        ASSERT_EQ(opened->close(), Tarn::eOk);
        ASSERT_EQ(kodbOpenKoDbObject(opened, id, KoDb::kForWrite), Tarn::eOk);
        static_cast<Plain*>(opened)->touch();
        ASSERT_EQ(opened->close(), Tarn::eOk);
    }
    EXPECT_EQ(kodb::test::allocationCount(), before);

    // The count does see the library's allocations: a new object allocates its state.
    delete new Plain;
    EXPECT_GT(kodb::test::allocationCount(), before);
}
