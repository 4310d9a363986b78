/*
 * Exercises the document lock: which execution context may write to a database, which lock
 * requests conflict, and what reactors hear while a lock changes. The current context is the
 * static pointer KoDbImpLock::m_pCurProc, and the tests switch it with as() to play two contexts
 * in turn. Requests go to the lock object directly or through kodbSetLocked and kodbSetUnlocked,
 * which need a lock attached to the database first. Reactors record the notifications and may call
 * back with veto() or a nested request, and the tests then check the stored answers.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/core/lock.h>
#include <kodb/database/undo/transaction_manager.h>

#include "database/core/database_imp.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Only the addresses matter, as identities of two contexts; the values are not read.
int contextA;
int contextB;

/// Writes down what it hears and vetoes when told to.
class LockRecorder : public KoDbLockReactor
{
public:
    void lockModeWillChange(std::int32_t current, std::int32_t next, std::int32_t document,
                            const char16_t* name) override
    {
        // The name is copied into a std::u16string, so the record does not depend on the caller's
        // buffer, but the name must not be null.
        heard.push_back({u"will", current, next, document, name});
        willVetoAnswer = veto();
    }
    void lockModeChangeVetoed(const char16_t* name) override { heard.push_back({u"vetoed", 0, 0, 0, name}); }
    void lockModeChanged(std::int32_t current, std::int32_t next, std::int32_t document, const char16_t* name) override
    {
        heard.push_back({u"changed", current, next, document, name});
        if (vetoChanges)
            changedVetoAnswer = veto();
    }

    struct Heard
    {
        std::u16string what;
        std::int32_t current, next, document;
        std::u16string name;
    };
    std::vector<Heard> heard;
    bool vetoChanges = false;
    // Both answers start at a value other than the one a test expects first, so a callback that
    // never ran cannot pass for a correct answer.
    Tarn::ErrorStatus willVetoAnswer = Tarn::eOk;
    Tarn::ErrorStatus changedVetoAnswer = Tarn::eNotApplicable;
};

struct Locks : ::testing::Test
{
    // Tests start out as contextA unless they call as().
    Locks() { KoDbImpLock::m_pCurProc = &contextA; }
    ~Locks() override
    {
        // The first two are statics and would carry over into the next test. The lock is detached
        // here because members are destroyed in reverse order: the lock goes before the database,
        // which would otherwise still refer to it.
        KoDbImpLock::m_pCurProc = nullptr;
        KoDbImpLock::m_bLockingDisabled = false;
        KoDbImpDatabase::of(&database)->setDocumentLock(nullptr);
    }
    void as(int& context) { KoDbImpLock::m_pCurProc = &context; }

    kodb::test::TestHost host;
    KoDbDatabase database{false, true};
    KoDbImpLock lock;
};

} // namespace

// Having no lock, or no database at all, counts as permission to write, while a request to lock
// reports which of the two is absent.
TEST_F(Locks, ADatabaseWithoutALockIsWritableAndHasNoDocument)
{
    EXPECT_TRUE(KoDbImpLock::isMyLock(&database));
    EXPECT_TRUE(KoDbImpLock::isMyLock(nullptr));
    EXPECT_EQ(kodbSetLocked(&database, KoAp::kWrite, u"X"), Tarn::eNoDocument);
    EXPECT_EQ(kodbSetUnlocked(&database), Tarn::eNoDocument);
    EXPECT_EQ(kodbSetLocked(nullptr, KoAp::kWrite, u"X"), Tarn::eInvalidInput);
}

TEST_F(Locks, WritingFollowsTheCurrentContextsLock)
{
    KoDbImpDatabase::of(&database)->setDocumentLock(&lock);
    as(contextB);
    ASSERT_EQ(kodbSetLocked(&database, KoAp::kXWrite, u"EDIT"), Tarn::eOk);
    EXPECT_TRUE(KoDbImpLock::isMyLock(&database));
    EXPECT_EQ(database.setLtscale(2.0), Tarn::eOk);
    as(contextA);
    EXPECT_FALSE(KoDbImpLock::isMyLock(&database));
    EXPECT_EQ(database.setLtscale(3.0), Tarn::eLockViolation);
    EXPECT_EQ(kodbSetLocked(&database, KoAp::kWrite, u"MINE"), Tarn::eLockConflict);
    // contextA holds no record of its own, so there is nothing it may release.
    EXPECT_EQ(kodbSetUnlocked(&database), Tarn::eLockViolation);
    // The switch overrides ownership: contextA passes although contextB still holds the exclusive
    // lock.
    KoDbImpLock::m_bLockingDisabled = true;
    EXPECT_TRUE(KoDbImpLock::isMyLock(&database));
    KoDbImpLock::m_bLockingDisabled = false;
    as(contextB);
    EXPECT_EQ(kodbSetUnlocked(&database), Tarn::eOk);
    // An attached lock that nobody holds denies writing, even to the context that just released
    // it. This differs from a database without a lock, where isMyLock is true.
    EXPECT_FALSE(KoDbImpLock::isMyLock(&database));
    EXPECT_EQ(lock.lockMode(true), KoAp::kNotLocked);
}

TEST_F(Locks, ConflictsDependOnTheRequestedModeAndForceOverrides)
{
    struct Case
    {
        std::int32_t held, requested;
        Tarn::ErrorStatus expected;
    };
    const Case cases[] = {
        {KoAp::kWrite, KoAp::kWrite, Tarn::eOk},
        {KoAp::kWrite, KoAp::kRead, Tarn::eLockConflict},
        {KoAp::kXWrite, KoAp::kWrite, Tarn::eLockConflict},
        {KoAp::kRead, KoAp::kWrite, Tarn::eLockConflict},
        {KoAp::kNotLocked, KoAp::kNotLocked, Tarn::eLockConflict},
        {KoAp::kRead, KoAp::kRead, Tarn::eOk},
        {KoAp::kWrite, KoAp::kXWrite, Tarn::eLockConflict},
    };
    for (const Case& c : cases) {
        // A fresh lock for each case keeps records left by a forced request from influencing the
        // next one.
        KoDbImpLock local;
        as(contextB);
        ASSERT_EQ(local.setLocked(c.held, u"B", false), Tarn::eOk);
        as(contextA);
        EXPECT_EQ(local.setLocked(c.requested, u"A", false), c.expected) << c.held << " " << c.requested;
        // Force is tried only after a refusal, on the same lock, so it has to succeed against the
        // very record that caused the conflict.
        if (c.expected == Tarn::eLockConflict) {
            EXPECT_EQ(local.setLocked(c.requested, u"A", true), Tarn::eOk);
        }
    }
}

TEST_F(Locks, ModesOfTheContextAndTheDocument)
{
    ASSERT_EQ(lock.setLocked(KoAp::kWrite, u"W", false), Tarn::eOk);
    ASSERT_EQ(lock.setLocked(KoAp::kRead, u"R", true), Tarn::eOk);
    // With true the modes of the context's records are combined into one set of bits; with false
    // only the newest record counts, here kRead.
    EXPECT_EQ(lock.myLockMode(true), 38);
    EXPECT_EQ(lock.myLockMode(false), KoAp::kRead);
    // The argument of lockMode says whether the current context's own records count. contextA is
    // the only holder, so without it nothing is locked.
    EXPECT_EQ(lock.lockMode(false), KoAp::kNotLocked);
    EXPECT_EQ(lock.lockMode(true), KoAp::kRead);
    // The newest record is not writable, so the context may not write although it holds shared write below.
    EXPECT_FALSE(lock.slowIsMyLock());
    // The records change owner while contextA stays current, so the same kRead now shows up as a
    // lock held by somebody else.
    lock.transferLock(&contextA, &contextB);
    EXPECT_EQ(lock.myLockMode(false), KoAp::kNotLocked);
    EXPECT_EQ(lock.lockMode(false), KoAp::kRead);
}

TEST_F(Locks, AProtectedAutomaticLockTurnsBackIntoAnAutomaticOneSilently)
{
    LockRecorder reactor;
    ASSERT_EQ(lock.setLocked(KoAp::kWrite, u"W", false), Tarn::eOk);
    // The reactor is added after the first lock, so anything it hears could come only from the
    // protected lock or its release.
    lock.addReactor(&reactor);
    ASSERT_EQ(lock.setLocked(KoAp::kProtectedAutoWrite, u"P", false), Tarn::eOk);
    EXPECT_EQ(lock.myLockMode(false), KoAp::kProtectedAutoWrite);
    ASSERT_EQ(lock.setUnlocked(), Tarn::eOk);
    // The release rewrites the newest record instead of removing it; otherwise the kWrite below it
    // would be reported.
    EXPECT_EQ(lock.myLockMode(false), KoAp::kAutoWrite);
    EXPECT_TRUE(reactor.heard.empty());
}

TEST_F(Locks, AnExplicitLockRemovesAnotherContextsAutomaticLockUnvetoably)
{
    LockRecorder reactor;
    KoDbImpLock& named = lock;
    as(contextB);
    ASSERT_EQ(named.setLocked(KoAp::kAutoWrite, u"AUTO", false), Tarn::eOk);
    named.addReactor(&reactor);
    as(contextA);
    ASSERT_EQ(named.setLocked(KoAp::kWrite, u"EDIT", false), Tarn::eOk);
    // The removal of the automatic lock is nested inside the new request: the announcement of EDIT
    // comes first, then the two notifications for the automatic lock, and the change to EDIT comes
    // last. The removed lock is reported with "#" before its name.
    ASSERT_EQ(reactor.heard.size(), 4u);
    EXPECT_EQ(reactor.heard[0].what, u"will");
    EXPECT_EQ(reactor.heard[0].next, KoAp::kWrite);
    EXPECT_EQ(reactor.heard[1].name, u"#AUTO");
    EXPECT_EQ(reactor.heard[1].current, KoAp::kAutoWrite);
    EXPECT_EQ(reactor.heard[2].name, u"#AUTO");
    EXPECT_EQ(reactor.heard[2].what, u"changed");
    EXPECT_EQ(reactor.heard[3].name, u"EDIT");
    EXPECT_EQ(named.lockMode(true), KoAp::kWrite);
    EXPECT_EQ(reactor.willVetoAnswer, Tarn::eNotApplicable);
}

TEST_F(Locks, AVetoUndoesTheNewLockUnlessForced)
{
    LockRecorder reactor;
    reactor.vetoChanges = true;
    lock.addReactor(&reactor);
    EXPECT_EQ(lock.setLocked(KoAp::kWrite, u"EDIT", false), Tarn::eVetoed);
    // The veto is accepted because it was made in lockModeChanged, when the new lock was already
    // in place; setLocked then takes the lock back and sends the vetoed notification last.
    EXPECT_EQ(reactor.changedVetoAnswer, Tarn::eOk);
    EXPECT_EQ(reactor.heard.back().what, u"vetoed");
    EXPECT_EQ(lock.myLockMode(false), KoAp::kNotLocked);
    EXPECT_FALSE(lock.slowIsMyLock());

    // With force the veto is still reported in the result, but the lock stays. A caller that
    // forces cannot read eVetoed as "not locked".
    EXPECT_EQ(lock.setLocked(KoAp::kWrite, u"EDIT", true), Tarn::eVetoed);
    EXPECT_EQ(lock.myLockMode(false), KoAp::kWrite);

    // A command name that begins with "#" cannot be vetoed.
    reactor.changedVetoAnswer = Tarn::eOk;
    EXPECT_EQ(lock.setLocked(KoAp::kXWrite, u"#QUIET", false), Tarn::eOk);
    EXPECT_EQ(reactor.changedVetoAnswer, Tarn::eNotApplicable);

    lock.removeReactor(&reactor);
    reactor.heard.clear();
    EXPECT_EQ(lock.setUnlocked(), Tarn::eOk);
    EXPECT_TRUE(reactor.heard.empty());
}

namespace {
/// Tries to change the lock from within a notification.
class ReentrantReactor : public KoDbLockReactor
{
public:
    explicit ReentrantReactor(KoDbImpLock& lock) : mLock(lock) {}
    void lockModeWillChange(std::int32_t, std::int32_t, std::int32_t, const char16_t*) override
    {
        // Runs while the outer setLocked is still at work, which is the moment when the lock has
        // to refuse further changes.
        nested = mLock.setLocked(KoAp::kXWrite, u"NESTED", false);
        nestedUnlock = mLock.setUnlocked();
    }
    Tarn::ErrorStatus nested = Tarn::eOk;
    Tarn::ErrorStatus nestedUnlock = Tarn::eOk;

private:
    KoDbImpLock& mLock;
};
} // namespace

TEST_F(Locks, AChangeFromWithinANotificationIsRefused)
{
    ReentrantReactor reactor(lock);
    lock.addReactor(&reactor);
    EXPECT_EQ(lock.setLocked(KoAp::kWrite, u"EDIT", false), Tarn::eOk);
    EXPECT_EQ(reactor.nested, Tarn::eLockChangeInProgress);
    EXPECT_EQ(reactor.nestedUnlock, Tarn::eLockChangeInProgress);
    // The combined modes hold no kXWrite bit, so the refused nested request left no record behind.
    EXPECT_EQ(lock.myLockMode(true), KoAp::kWrite | KoAp::kNotLocked);
}

// A lock that the host attaches holds for the database's transactions too: they hand out its objects for writing
// to the context that holds the document, refuse them to another, and forget the lock when it is taken off.
TEST_F(Locks, TheDatabasesTransactionsFollowTheLockTheHostAttaches)
{
    KoDbDatabase drawing(true, false);
    KoDbTransactionManager* manager = drawing.transactionManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(kodbSetDocumentLock(nullptr, &lock), Tarn::eInvalidInput);
    ASSERT_EQ(kodbSetDocumentLock(&drawing, &lock), Tarn::eOk);
    as(contextB);
    ASSERT_EQ(kodbSetLocked(&drawing, KoAp::kXWrite, u"EDIT"), Tarn::eOk);
    const KoDbObjectId table = drawing.layerTableId();
    // contextB holds the exclusive lock and contextA does not. Both may open the table for
    // reading; only the second call, for writing, depends on the holder.
    for (const bool holder : {true, false}) {
        as(holder ? contextB : contextA);
        ASSERT_NE(manager->startTransaction(), nullptr);
        KoDbObject* object = nullptr;
        EXPECT_EQ(manager->getObject(object, table, KoDb::kForRead), Tarn::eOk);
        EXPECT_EQ(manager->getObject(object, table, KoDb::kForWrite), holder ? Tarn::eOk : Tarn::eLockViolation);
        // Ending the transaction on each pass lets the next context start without the table still
        // being open from the previous one.
        EXPECT_EQ(manager->endTransaction(), Tarn::eOk);
    }
    as(contextB);
    EXPECT_EQ(kodbSetUnlocked(&drawing), Tarn::eOk);
    ASSERT_EQ(kodbSetDocumentLock(&drawing, nullptr), Tarn::eOk);
    // contextA never held the lock, so its success in opening for writing shows that the
    // transactions no longer consult it.
    as(contextA);
    ASSERT_NE(manager->startTransaction(), nullptr);
    KoDbObject* object = nullptr;
    EXPECT_EQ(manager->getObject(object, table, KoDb::kForWrite), Tarn::eOk);
    EXPECT_EQ(manager->endTransaction(), Tarn::eOk);
}
