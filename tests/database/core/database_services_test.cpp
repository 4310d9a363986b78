/*
 * Tests the services that the implementation object behind a database offers: chaining of xref
 * databases, the viewport cache, the hatch view reactor, the error count, and moving the working
 * role and the globals between databases. Conversions between line weights and indexes are covered
 * as well. Much of this state lies outside the single database, in the host or the globals, so
 * several tests check both sides after a step.
 */
#include "support/test_host.h"

#include "database/core/database_imp.h"

#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/core/globals.h>

#include <gtest/gtest.h>

namespace {

using kodb::test::TestHost;

TEST(DatabaseServices, XrefDatabasesChainOnceAndGoWithTheirOwner)
{
    TestHost host;
    // Other databases may be alive already, so the counts below are compared with this start and
    // not with fixed numbers.
    const std::int32_t before = kodb::liveDatabaseCount();
    auto* owner = new KoDbDatabase(false, true);
    auto* first = new KoDbDatabase(false, true);
    auto* second = new KoDbDatabase(false, true);
    KoDbImpDatabase* imp = owner->imp();
    imp->addXDb(owner); // not into its own chain
    EXPECT_EQ(imp->xDbs(), nullptr);
    imp->addXDb(first);
    imp->addXDb(second);
    imp->addXDb(first); // already chained
    // Each database holds only the link to the next one, which gives owner, first, second and then
    // null. Adding the owner itself or a database already chained changes nothing.
    EXPECT_EQ(imp->xDbs(), first);
    EXPECT_EQ(first->imp()->xDbs(), second);
    EXPECT_EQ(second->imp()->xDbs(), nullptr);
    EXPECT_EQ(kodb::liveDatabaseCount(), before + 3);
    // Deletes all three: once chained, first and second belong to the owner and must not be
    // deleted separately.
    delete owner;
    EXPECT_EQ(kodb::liveDatabaseCount(), before);
}

TEST(DatabaseServices, ViewportCacheAndHatchViewReactor)
{
    TestHost host;
    KoDbDatabase database(false, true);
    KoDbImpDatabase* imp = database.imp();
    // An empty cache already counts two places, both with null ids. The first id pushed therefore
    // lands at index 2, which gave null before, as -1 does.
    EXPECT_EQ(imp->viewportCacheLength(), 2);
    EXPECT_TRUE(imp->getViewportIdFromIndex(0).isNull());
    EXPECT_TRUE(imp->getViewportIdFromIndex(2).isNull());
    EXPECT_TRUE(imp->getViewportIdFromIndex(-1).isNull());
    KoDbObjectId id;
    // Passing true creates an id for a handle not yet in use. No object is needed, since the cache
    // deals in ids only.
    ASSERT_EQ(database.getKoDbObjectId(id, true, KoDbHandle(0x40)), Tarn::eOk);
    imp->viewportCache().push_back(id);
    EXPECT_EQ(imp->getViewportIdFromIndex(2), id);
    EXPECT_EQ(imp->getIndexFromViewportId(id), 2);
    KoDbObjectId other;
    ASSERT_EQ(database.getKoDbObjectId(other, true, KoDbHandle(0x41)), Tarn::eOk);
    EXPECT_EQ(imp->getIndexFromViewportId(other), -1);
    imp->resetViewportCache();
    EXPECT_EQ(imp->viewportCacheLength(), 2);

    // The reactor listens while it holds a hatch; the same id is held once.
    imp->addHatchViewDbReactor(id);
    imp->addHatchViewDbReactor(id);
    EXPECT_EQ(imp->hatchViewReactor().hatchIds().size(), 1u);
    int slot = 0;
    ASSERT_TRUE(imp->reactors().find(&imp->hatchViewReactor(), slot));
    // One removal is enough although the id was added twice, and with no hatch left the reactor
    // stops listening.
    imp->removeHatchViewDbReactor(id);
    EXPECT_FALSE(imp->reactors().find(&imp->hatchViewReactor(), slot));
    EXPECT_EQ(imp->reactors()[slot], nullptr); // its place stays, empty

    // Answers whether the status is eOk and counts only failures, so these two calls leave the
    // count at 1.
    EXPECT_TRUE(imp->tally(Tarn::eOk));
    EXPECT_FALSE(imp->tally(Tarn::eInvalidInput));
    EXPECT_EQ(imp->errorCount(), 1);
}

TEST(DatabaseServices, LineWeightsAndTheirIndexes)
{
    struct Case
    {
        std::int32_t weight;
        std::int32_t index;
    };
    // For the negative weights the index is 28 - weight: -1 gives 29, -2 gives 30 and -3 gives 31.
    for (const Case c : {Case{-1, 29}, Case{0, 0}, Case{7, 255}, Case{211, 23}, Case{-2, 30}, Case{-3, 31}})
        EXPECT_EQ(LineWeightToIndex(c.weight), c.index) << c.weight;
    EXPECT_EQ(IndexToLineWeight(40), 0);
    EXPECT_EQ(IndexToLineWeight(-1), 0);
    // The two directions do not mirror each other: -1 becomes index 29, while index 28 also leads
    // back to -1.
    EXPECT_EQ(IndexToLineWeight(28), -1);
    EXPECT_EQ(IndexToLineWeight(11), 50);
}

} // namespace

namespace {

TEST(DatabaseServices, TheWorkingRoleMovesBetweenDatabases)
{
    TestHost host;
    KoDbDatabase first(false, true);
    KoDbDatabase second(false, true);
    first.imp()->toCurrent(true);
    EXPECT_EQ(host.workingDatabase(), &first);
    first.imp()->toCurrent(true); // already the working one
    EXPECT_EQ(host.workingDatabase(), &first);
    KoDbGlobals* globals = second.imp()->handleTable().globals();
    ASSERT_NE(globals, nullptr);
    // Any non-zero value would do; it only has to differ from the 0 that the change of drawing
    // leaves.
    globals->SetCurrentEntityAddress(42);
    second.imp()->toCurrent(false);
    EXPECT_EQ(host.workingDatabase(), &second);
    EXPECT_EQ(globals->GetCurrentEntityAddress(), 0); // the remembered entity was the other drawing's
    second.imp()->fromCurrent();
    // Giving up the role does not hand it back to the first database. None is working now, so the
    // next call fails.
    EXPECT_EQ(host.workingDatabase(), nullptr);
    EXPECT_THROW(first.imp()->fromCurrent(), kodb::test::FatalError); // not the working one
}

TEST(DatabaseServices, ResetDocGlobalsListsTheDatabaseOnceWithTheCurrentGlobals)
{
    TestHost host;
    KoDbGlobals document;
    KoDbDatabase database(false, true);
    // Made while no working globals were set, the database is listed with the default globals, as
    // their newest entry.
    EXPECT_EQ(getDefaultGlobals()->standaloneDatabases().back(), &database);
    host.setWorkingGlobals(&document);
    database.imp()->resetDocGlobals(nullptr);
    // The second call must not list the database again, which the size of 1 below confirms.
    database.imp()->resetDocGlobals(nullptr);
    EXPECT_EQ(getGlobalsOf(&database), &document);
    ASSERT_EQ(document.standaloneDatabases().size(), 1u);
    EXPECT_EQ(document.standaloneDatabases()[0], &database);
    for (KoDbDatabase* listed : getDefaultGlobals()->standaloneDatabases())
        EXPECT_NE(listed, &database); // it left the globals it had
    host.setWorkingGlobals(nullptr);
}

} // namespace
