#include <kodb/database/core/event.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_system.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> gHeard;

/// Writes down what it hears under its name, and does what a test asks of it.
class Listener : public KoRxEventReactor
{
public:
    explicit Listener(std::string name) : mName(std::move(name)) {}

    void databaseConstructed(KoDbDatabase*) override
    {
        if (muted)
            return;
        gHeard.push_back(mName);
        if (removeSelf)
            KoDbEventImp::koDbEventObj()->removeReactor(this);
        if (removeOther)
            KoDbEventImp::koDbEventObj()->removeReactor(removeOther);
        if (addOther)
            KoDbEventImp::koDbEventObj()->addReactor(addOther);
    }
    void beginSave(KoDbDatabase*, const char16_t*) override
    {
        if (muted)
            return;
        gHeard.push_back("begin " + mName);
        if (vetoSave) {
            EXPECT_EQ(KoDbEventImp::koDbEventObj()->vetoSave(), Tarn::eOk);
        }
    }
    void abortSave(KoDbDatabase*) override
    {
        if (!muted)
            gHeard.push_back("abort " + mName);
    }
    void xrefSubCommandStart(KoDbDatabase*, std::int32_t, const KoDbObjectIdArray&, const char16_t* const*,
                             const char16_t* const*, bool& veto) override
    {
        if (muted)
            return;
        gHeard.push_back(mName + (veto ? " sees veto" : " sees none"));
        if (vetoXref)
            veto = true;
    }

    bool muted = false;
    bool removeSelf = false;
    Listener* removeOther = nullptr;
    Listener* addOther = nullptr;
    bool vetoSave = false;
    bool vetoXref = false;

private:
    std::string mName;
};

/// The listener list lives as long as the process and keeps the holes that removals leave, which decide where the
/// next listeners go. So the listeners of a test stay registered, muted, once it is over, and those it removed
/// come back into their holes; the holes that others left (the undo controllers of the databases of earlier tests)
/// are taken by muted fillers first: every test starts with a list without holes.
struct Events : ::testing::Test
{
    Events()
    {
        fillHoles();
        gHeard.clear();
    }
    ~Events() override
    {
        for (Listener* listener : mMade) {
            listener->muted = true;
            listener->removeSelf = false;
            listener->removeOther = nullptr;
            listener->addOther = nullptr;
            events().addReactor(listener);
        }
    }
    KoDbEventImp& events() { return *KoDbEventImp::koDbEventObj(); }
    Listener& make(const char* name)
    {
        mMade.push_back(new Listener(name));
        return *mMade.back();
    }
    // Holes are taken from the top: once the first filler holds the highest, every hole lies below it, so a later
    // filler that is heard after it was appended, and no hole is left.
    void fillHoles()
    {
        std::vector<Listener*> fillers;
        for (;;) {
            fillers.push_back(&make(("filler " + std::to_string(fillers.size())).c_str()));
            events().addReactor(fillers.back());
            gHeard.clear();
            events().sendDatabaseConstructed(nullptr);
            if (fillers.size() > 1 && gHeard.back() == "filler " + std::to_string(fillers.size() - 1))
                break;
        }
        for (Listener* filler : fillers)
            filler->muted = true;
    }

    std::vector<Listener*> mMade;
    kodb::test::TestHost host;
};

} // namespace

TEST_F(Events, TheBroadcasterIsRegisteredAtStartUp)
{
    ASSERT_NE(KoDbEventImp::koDbEventObj(), nullptr);
    EXPECT_EQ(korxSysRegistry()->getAt(u"KoRxEvent"), KoDbEventImp::koDbEventObj());
}

TEST_F(Events, ListenersAreKeptOnceAndFillHolesFromTheTop)
{
    Listener& a = make("a");
    Listener& b = make("b");
    Listener& c = make("c");
    Listener& d = make("d");
    events().addReactor(&a);
    events().addReactor(&b);
    events().addReactor(&a);
    events().addReactor(&c);
    events().removeReactor(&b);
    events().addReactor(&d);
    events().sendDatabaseConstructed(nullptr);
    EXPECT_EQ(gHeard, (std::vector<std::string>{"a", "d", "c"}));
}

TEST_F(Events, ChangesDuringANotificationApplyToTheSamePass)
{
    Listener& a = make("a");
    Listener& b = make("b");
    Listener& c = make("c");
    Listener& late = make("late");
    Listener& last = make("last");
    events().addReactor(&a);
    events().addReactor(&b);
    events().addReactor(&c);
    // a leaves and takes b along before b's turn; the listener c adds goes into b's hole, behind the pass.
    a.removeSelf = true;
    a.removeOther = &b;
    c.addOther = &late;
    events().sendDatabaseConstructed(nullptr);
    EXPECT_EQ(gHeard, (std::vector<std::string>{"a", "c"}));
    gHeard.clear();
    // late's addition fills a's hole, behind the pass; with no hole left, c's is appended and heard at once.
    c.addOther = &a;
    late.addOther = &last;
    a.removeSelf = false;
    a.removeOther = nullptr;
    events().sendDatabaseConstructed(nullptr);
    EXPECT_EQ(gHeard, (std::vector<std::string>{"late", "c", "a"}));
}

TEST_F(Events, AVetoedSaveIsAbortedForThoseWhoHeardIt)
{
    Listener& a = make("a");
    Listener& b = make("b");
    Listener& c = make("c");
    events().addReactor(&a);
    events().addReactor(&b);
    events().addReactor(&c);
    EXPECT_EQ(events().sendBeginSave(nullptr, u"x.zsf"), Tarn::eOk);
    gHeard.clear();
    b.vetoSave = true;
    EXPECT_EQ(events().sendBeginSave(nullptr, u"x.zsf"), Tarn::eVetoed);
    EXPECT_EQ(gHeard, (std::vector<std::string>{"begin a", "begin b", "abort a", "abort b"}));
    EXPECT_EQ(events().flags(), 0u);
    EXPECT_EQ(events().vetoSave(), Tarn::eNotApplicable);
}

TEST_F(Events, AnXrefVetoStillLetsEveryoneHear)
{
    Listener& a = make("a");
    Listener& b = make("b");
    events().addReactor(&a);
    events().addReactor(&b);
    a.vetoXref = true;
    // The broadcaster only passes the block ids on; the listeners here do not look at them.
    static const int storage = 0;
    const auto& none = *reinterpret_cast<const KoDbObjectIdArray*>(&storage);
    EXPECT_EQ(sendSubCommandStartNotification(nullptr, 0, none, nullptr, nullptr), Tarn::eVetoed);
    EXPECT_EQ(gHeard, (std::vector<std::string>{"a sees none", "b sees veto"}));
    a.vetoXref = false;
    EXPECT_EQ(events().sendXrefSubCommandStart(nullptr, 0, none, nullptr, nullptr), Tarn::eOk);
}

// A listener that throws: the listeners after it still hear the event, the exception goes on to the caller, and no
// call is left in progress, so that another thread's removal of the listener does not wait for ever.
TEST_F(Events, AListenerThatThrowsLeavesNoCallInProgress)
{
    struct Throwing : KoRxEventReactor
    {
        void beginSave(KoDbDatabase*, const char16_t*) override { throw std::runtime_error("beginSave"); }
    };
    struct Counting : KoRxEventReactor
    {
        void beginSave(KoDbDatabase*, const char16_t*) override { ++heard; }
        int heard = 0;
    };
    Throwing thrower;
    Counting counter;
    events().addReactor(&thrower);
    events().addReactor(&counter);
    EXPECT_THROW((void)events().sendBeginSave(nullptr, u"drawing"), std::runtime_error);
    EXPECT_EQ(counter.heard, 1);
    auto removed = std::make_shared<std::atomic<bool>>(false);
    std::thread([removed, listener = &thrower] {
        KoDbEventImp::koDbEventObj()->removeReactor(listener);
        *removed = true;
    }).detach();
    for (int waited = 0; waited < 200 && !*removed; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!*removed) {
        ADD_FAILURE() << "the removal waits for a call that ended with an exception";
        std::_Exit(1);
    }
    events().removeReactor(&counter);
}

// A listener that another thread is calling stays alive until that call returns: its removal waits for it.
TEST_F(Events, ARemovalWaitsForAnotherThreadsCallOfTheListener)
{
    struct Blocking : KoRxEventReactor
    {
        void beginSave(KoDbDatabase*, const char16_t*) override
        {
            entered.set_value();
            release.wait();
            calling = false;
        }
        std::promise<void> entered;
        std::shared_future<void> release;
        std::atomic<bool> calling{true};
    };
    std::promise<void> release;
    Blocking listener;
    listener.release = release.get_future().share();
    events().addReactor(&listener);
    std::future<void> entered = listener.entered.get_future();
    std::thread saver([&] { EXPECT_EQ(events().sendBeginSave(nullptr, u"drawing"), Tarn::eOk); });
    entered.wait();
    std::atomic<bool> removed{false};
    bool callingWhenRemoved = true;
    std::thread remover([&] {
        events().removeReactor(&listener);
        callingWhenRemoved = listener.calling;
        removed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(removed) << "the removal did not wait for the call";
    release.set_value();
    saver.join();
    remover.join();
    EXPECT_FALSE(callingWhenRemoved);
}
