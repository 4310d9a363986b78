// Opening and closing an object that is in memory takes the same time whatever the size of its database: the id
// leads straight to the object. The figure is the fastest of several timed rounds (a busy machine only ever adds
// time), compared within a generous factor, so that the load of the machine does not decide it.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

class Plain : public KoDbObject
{
public:
    void touch() { assertWriteEnabled(); }
};

// Seconds per open and close, the fastest of several rounds over the last `opened` objects of a database of
// `size` objects.
double secondsPerOpenAndClose(int size, int opened)
{
    KoDbDatabase database(false, true);
    std::vector<KoDbObjectId> ids;
    ids.reserve(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i) {
        auto* object = new Plain;
        KoDbObjectId id;
        EXPECT_EQ(database.addKoDbObject(id, object), Tarn::eOk);
        EXPECT_EQ(object->close(), Tarn::eOk);
        ids.push_back(id);
    }
    const std::vector<KoDbObjectId> used(ids.end() - opened, ids.end());
    std::vector<double> rounds;
    for (int round = 0; round < 9; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int pass = 0; pass < 10; ++pass) {
            for (const KoDbObjectId id : used) {
                KoDbObject* object = nullptr;
                EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
                EXPECT_EQ(object->close(), Tarn::eOk);
                EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
                static_cast<Plain*>(object)->touch();
                EXPECT_EQ(object->close(), Tarn::eOk);
            }
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        rounds.push_back(took.count() / (20.0 * opened));
    }
    return *std::min_element(rounds.begin(), rounds.end());
}

} // namespace

TEST(OpenCloseTime, DoesNotGrowWithTheDatabase)
{
    kodb::test::TestHost host;
    const double small = secondsPerOpenAndClose(1000, 1000);
    const double large = secondsPerOpenAndClose(200000, 1000);
    ASSERT_GT(small, 0.0);
    // Work that grew with the number of objects would take many times longer at 200 times the size; the factor
    // leaves room for a loaded machine.
    EXPECT_LT(large / small, 3.0) << "small " << small << " s, large " << large << " s";
    EXPECT_LT(small / large, 3.0) << "small " << small << " s, large " << large << " s";
}
