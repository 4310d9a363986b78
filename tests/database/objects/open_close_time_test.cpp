// Opening and closing an object that is in memory takes the same time whatever the size of its database: the id
// leads straight to the object; and a change of an object's reactor list alone whatever the number of its reactors
// that a read has not reached yet. The figure is the fastest of many short rounds of each size, taken in turns and
// timed by the processor time of the test's thread, which other work on a busy machine does not stretch. The two sizes
// are compared within a generous factor, so that the load of the machine does not decide it.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/database/objects/open.h>

#include "database/core/database_imp.h"
#include "database/objects/object_imp.h"
#include "database/objects/reactor_list.h"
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

namespace {

// An object whose reactors are `awaited` objects that a read has not placed yet, as a style read before the
// thousands of dimensions that react to it.
struct AwaitingReactors
{
    explicit AwaitingReactors(int awaited) : database(false, true)
    {
        id = kodb::test::addObject(database, new Plain);
        KoDbObject* object = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
        for (int at = 0; at < awaited; ++at) {
            KoDbObjectId reactor;
            EXPECT_EQ(database.getKoDbObjectId(reactor, true, database.handseed().value() + 10 + at), Tarn::eOk);
            (void)object->imp()->madeReactorList().add(KoDbReactorList::persistentEntry(reactor));
        }
        EXPECT_EQ(object->close(), Tarn::eOk);
        EXPECT_EQ(object->reactors()->length(), awaited);
        KoDbImpDatabase::of(&database)->setReadsObjectsIn(true);
    }
    ~AwaitingReactors()
    {
        KoDbImpDatabase::of(&database)->setReadsObjectsIn(false);
        kodb::endPlacingObjects(*KoDbImpDatabase::of(&database));
    }
    AwaitingReactors(const AwaitingReactors&) = delete;
    AwaitingReactors& operator=(const AwaitingReactors&) = delete;

    // Seconds per change of the reactor list alone, over a round of them.
    double round() const
    {
        constexpr int kChanges = 200;
        const double start = kodb::test::threadSeconds();
        for (int at = 0; at < kChanges; ++at) {
            KoDbObject* object = nullptr;
            EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
            const kodb::ChangeOfReactorsAlone alone(*object);
            static_cast<Plain*>(object)->touch();
            EXPECT_EQ(object->close(), Tarn::eOk);
        }
        return (kodb::test::threadSeconds() - start) / kChanges;
    }

    KoDbDatabase database;
    KoDbObjectId id;
};

} // namespace

// While a read places objects, a change of an object's reactor list alone costs the same among twenty times as many
// reactors that the read has not reached yet: each is passed over from the first change on, not asked again.
TEST(OpenCloseTime, AChangeOfTheReactorsAloneDoesNotGrowWithTheReactorsAReadHasNotReached)
{
    kodb::test::TestHost host;
    const AwaitingReactors few(500);
    const AwaitingReactors many(10000);
    double fastestFew = 1e300;
    double fastestMany = 1e300;
    for (int round = 0; round < 10; ++round) {
        fastestFew = std::min(fastestFew, few.round());
        fastestMany = std::min(fastestMany, many.round());
    }
    ASSERT_GT(fastestFew, 0.0);
    EXPECT_LT(fastestMany / fastestFew, 3.0) << "few " << fastestFew << " s, many " << fastestMany << " s";
}
