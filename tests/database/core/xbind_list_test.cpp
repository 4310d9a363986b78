/*
 * Checks the per-thread state of a running bind: while one is set, records can be appended to its
 * list and looked up, and without one an append is refused and a lookup answers no. The state
 * given to kodbSetXbindState belongs to the library from then on, which deletes it when it is
 * replaced, cleared with null or destroyed; both tests watch that through a flag set in the
 * destructor.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/core/xbind_list.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

/// A bind's own state: it tells when it goes, and whether the list was gone by then.
struct BindState : KoDbXbindState
{
    explicit BindState(bool& gone) : gone(gone) {}
    ~BindState() override { gone = true; }
    bool& gone;
};

class XbindList : public ::testing::Test
{
protected:
    void TearDown() override { destroyXbindState(); }
    kodb::test::TestHost host;
};

TEST_F(XbindList, KeepsTheHandledRecordsOfTheRunningBindOnly)
{
    KoDbDatabase drawing;
    const KoDbObjectId first = drawing.layerZero();
    const KoDbObjectId second = drawing.continuousLinetype();

    EXPECT_EQ(xbindListAppend(first), Tarn::eNotApplicable);
    EXPECT_FALSE(isInXbindList(first));

    bool gone = false;
    kodbSetXbindState(new BindState(gone));
    EXPECT_FALSE(isInXbindList(first));
    EXPECT_EQ(xbindListAppend(first), Tarn::eOk);
    EXPECT_TRUE(isInXbindList(first));
    EXPECT_FALSE(isInXbindList(second));
    EXPECT_EQ(xbindListAppend(second), Tarn::eOk);
    EXPECT_EQ(kodbXbindState()->handledRecords(), (std::vector<KoDbObjectId>{first, second}));

    destroyXbindState();
    EXPECT_TRUE(gone);
    EXPECT_EQ(kodbXbindState(), nullptr);
    EXPECT_FALSE(isInXbindList(first));
    destroyXbindState(); // nothing left to destroy
}

TEST_F(XbindList, ANewStateReplacesTheOldAndEachThreadHasItsOwn)
{
    KoDbDatabase drawing;
    bool firstGone = false, secondGone = false;
    kodbSetXbindState(new BindState(firstGone));
    ASSERT_EQ(xbindListAppend(drawing.layerZero()), Tarn::eOk);
    kodbSetXbindState(new BindState(secondGone));
    EXPECT_TRUE(firstGone);
    // The list went with the old state, so a record appended before the swap is not found.
    EXPECT_FALSE(isInXbindList(drawing.layerZero()));

    bool otherSees = true;
    // Joined at once, so otherSees is written before it is read.
    std::thread([&] { otherSees = kodbXbindState() != nullptr; }).join();
    EXPECT_FALSE(otherSees);

    kodbSetXbindState(nullptr);
    EXPECT_TRUE(secondGone);
}

} // namespace
