// Opening and closing an object that is in memory takes the same time whatever the size of its database: the id
// leads straight to the object. The figure is the fastest of many short rounds of each size, taken in turns and timed
// by the processor time of the test's thread, which other work on a busy machine does not stretch. The two sizes
// are compared within a generous factor, so that the load of the machine does not decide it.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>

#include "support/bare_database.h"
#include "support/thread_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

class Plain : public KoDbObject
{
public:
    void touch() { assertWriteEnabled(); }
};

// A database of `size` objects and the last `opened` of them, which a round opens and closes.
struct Objects
{
    Objects(int size, int opened) : database(false, true)
    {
        std::vector<KoDbObjectId> ids;
        ids.reserve(static_cast<std::size_t>(size));
        for (int i = 0; i < size; ++i) {
            ids.push_back(kodb::test::addObject(database, new Plain));
        }
        used.assign(ids.end() - opened, ids.end());
    }

    // Seconds per open and close in one round, which opens every used object for read and for write.
    double round() const
    {
        const double start = kodb::test::threadSeconds();
        for (const KoDbObjectId id : used) {
            KoDbObject* object = nullptr;
            EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
            EXPECT_EQ(object->close(), Tarn::eOk);
            EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
            static_cast<Plain*>(object)->touch();
            EXPECT_EQ(object->close(), Tarn::eOk);
        }
        return (kodb::test::threadSeconds() - start) / (2.0 * static_cast<double>(used.size()));
    }

    KoDbDatabase database;
    std::vector<KoDbObjectId> used;
};

} // namespace

TEST(OpenCloseTime, DoesNotGrowWithTheDatabase)
{
    kodb::test::TestHost host;
    const Objects small(1000, 1000);
    const Objects large(200000, 1000);
    // The rounds of the two sizes take turns, so that a change in the machine's load falls on both alike.
    double fastestSmall = 1e300;
    double fastestLarge = 1e300;
    for (int round = 0; round < 60; ++round) {
        fastestSmall = std::min(fastestSmall, small.round());
        fastestLarge = std::min(fastestLarge, large.round());
    }
    ASSERT_GT(fastestSmall, 0.0);
    // Work that grew with the number of objects would take many times longer at 200 times the size; the factor
    // leaves room for a loaded machine.
    EXPECT_LT(fastestLarge / fastestSmall, 3.0) << "small " << fastestSmall << " s, large " << fastestLarge << " s";
    EXPECT_LT(fastestSmall / fastestLarge, 3.0) << "small " << fastestSmall << " s, large " << fastestLarge << " s";
}
