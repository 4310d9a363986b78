/*
 * Checks that the task manager runs queued tasks in the background, holds task classes to their
 * limits, cancels what still waits, and shares named objects and mutexes. Gated tasks stop at a
 * Gate until the test opens it, so the number running can be read while they are held. Because the
 * work happens on other threads, the tests poll with eventually. Tasks are made with new and
 * handed to AddTask; one kept on the stack serves as a probe for the id and counts of its class.
 */
#include <kodb/runtime/host/task_manager.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A gate that tasks wait at until the test opens it, so that the test sees what runs at once.
struct Gate
{
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
    std::atomic<std::int32_t> running{0};
    std::atomic<std::int32_t> mostAtOnce{0};
    std::mutex orderLock;
    std::vector<std::string> order;

    void pass(const std::string& name)
    {
        {
            // order has a lock of its own, and the name is entered before the wait, so a test can
            // see which tasks started while the gate is still closed.
            std::lock_guard<std::mutex> guard(orderLock);
            order.push_back(name);
        }
        const std::int32_t now = ++running;
        std::int32_t most = mostAtOnce.load();
        // Raises mostAtOnce to now. When another thread changes it first, the failed exchange
        // loads the new value into most and the loop compares again: with now 3 and a maximum
        // already at 4, it stops.
        while (now > most && !mostAtOnce.compare_exchange_weak(most, now)) {
        }
        std::unique_lock<std::mutex> guard(lock);
        opened.wait(guard, [this] { return open; });
        --running;
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            // Set under the lock, or a task between testing open and going to sleep could miss the
            // notification and stay asleep. Later arrivals find open true and do not wait.
            open = true;
        }
        opened.notify_all();
    }
};

template <class Derived, std::int32_t Limit>
class GatedTask : public KoMTETaskOf<Derived>
{
public:
    GatedTask(Gate& gate, std::string name, std::atomic<std::int32_t>& done)
        : mGate(gate), mName(std::move(name)), mDone(done)
    {}
    std::int32_t maxConcurrent() const override { return Limit; }
    bool begin() override { return true; }
    std::int32_t execute() override
    {
        mGate.pass(mName);
        return 0;
    }
    void complete(std::int32_t status) override { mDone += status == 0 ? 1 : 0; }

private:
    Gate& mGate;
    std::string mName;
    std::atomic<std::int32_t>& mDone;
};

class CopyTask : public GatedTask<CopyTask, 4>
{
    using GatedTask::GatedTask;
};
class CleanTask : public GatedTask<CleanTask, -1>
{
    using GatedTask::GatedTask;
};

class ThrowingTask : public KoMTETaskOf<ThrowingTask>
{
public:
    std::int32_t maxConcurrent() const override { return 1; }
    bool begin() override { return true; }
    // With a limit of 1, the second task can start only if the manager gives back the first one's
    // place after the exception; otherwise the class stays busy.
    std::int32_t execute() override { throw std::runtime_error("the copy failed"); }
    void complete(std::int32_t) override {}
};

template <class Predicate>
bool eventually(Predicate done)
{
    // Up to 2000 sleeps of at least 1 ms, so two seconds or more pass before it gives up.
    for (int i = 0; i < 2000 && !done(); ++i)
        std::this_thread::sleep_for(1ms);
    return done();
}

TEST(TaskManager, TaskClassesKeepTheirLimits)
{
    KoMTEManager manager;
    Gate gate;
    std::atomic<std::int32_t> done{0};
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(manager.AddTask(new CopyTask(gate, "copy" + std::to_string(i), done)), KoMTE::eOk);
    ASSERT_EQ(manager.AddTask(new CleanTask(gate, "clean", done)), KoMTE::eOk);

    // Four copies run; the fifth waits, and the task queued after it runs first.
    ASSERT_TRUE(eventually([&] { return gate.running.load() == 5; }));
    // Five are running now: four copies and the clean task. The pause gives a wrongly started
    // fifth copy time to show up.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(gate.running.load(), 5);
    EXPECT_TRUE(manager.isBusy(0));
    {
        std::lock_guard<std::mutex> guard(gate.orderLock);
        EXPECT_EQ(std::count(gate.order.begin(), gate.order.end(), "clean"), 1);
        EXPECT_EQ(std::count(gate.order.begin(), gate.order.end(), "copy4"), 0);
    }
    gate.release();
    ASSERT_TRUE(eventually([&] { return done.load() == 6; }));
    EXPECT_EQ(gate.mostAtOnce.load(), 5);
    ASSERT_TRUE(eventually([&] { return !manager.isBusy(0); }));
}

TEST(TaskManager, TaskThatThrowsFreesItsPlace)
{
    KoMTEManager manager;
    ThrowingTask probe;
    ASSERT_EQ(manager.AddTask(new ThrowingTask), KoMTE::eOk);
    ASSERT_EQ(manager.AddTask(new ThrowingTask), KoMTE::eOk);
    const std::uint32_t id = probe.classId();
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(eventually([&] { return !manager.isBusy(id); }));
    EXPECT_EQ(probe.runningCount(), 0);
    EXPECT_EQ(probe.queuedCount(), 0);
}

TEST(TaskManager, CancelsQueuedTasksOnly)
{
    KoMTEManager manager;
    Gate gate;
    std::atomic<std::int32_t> done{0};
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(manager.AddTask(new CopyTask(gate, "copy", done)), KoMTE::eOk);
    // With a limit of 4, four of the six copies run and two stay queued. The cancel calls take
    // those two and leave the running four to finish, so done ends at 4.
    ASSERT_TRUE(eventually([&] { return gate.running.load() == 4; }));
    CopyTask probe(gate, "probe", done);
    EXPECT_EQ(manager.CancelPendingTasksByTaskID(probe.classId() + 1), 0);
    EXPECT_EQ(manager.CancelPendingTasksByTaskID(probe.classId()), 2);
    EXPECT_EQ(manager.CancelAllPendingTasks(), 0);
    gate.release();
    ASSERT_TRUE(eventually([&] { return done.load() == 4; }));
    EXPECT_EQ(manager.AddTask(nullptr), KoMTE::eNoTask);
}

TEST(TaskManager, SharedObjectsAndMutexes)
{
    KoMTEManager manager;
    EXPECT_FALSE(manager.isBusy(0));
    // found starts as its own address, so the null seen below must have been written by the failed
    // lookup.
    void* found = &found;
    EXPECT_FALSE(manager.getManagedObject(u"/a.zsf", &found));
    EXPECT_EQ(found, nullptr);
    EXPECT_TRUE(manager.setManagedObject(u"/a.zsf", new std::string("first"), false));
    // A refused object stays with the caller, which has to delete it. With true as the last
    // argument, "third" replaces the entry instead.
    auto* refused = new std::string("second");
    EXPECT_FALSE(manager.setManagedObject(u"/a.zsf", refused, false));
    delete refused;
    ASSERT_TRUE(manager.getManagedObject(u"/a.zsf", &found));
    EXPECT_EQ(*static_cast<std::string*>(found), "first");
    EXPECT_TRUE(manager.setManagedObject(u"/a.zsf", new std::string("third"), true));
    ASSERT_TRUE(manager.getManagedObject(u"/a.zsf", &found));
    EXPECT_EQ(*static_cast<std::string*>(found), "third");

    KoMTEMutex first(u"xref-lock"), second(u"xref-lock"), other(u"other");
    EXPECT_EQ(static_cast<void*>(first), static_cast<void*>(second));
    EXPECT_NE(static_cast<void*>(first), static_cast<void*>(other));
    KoMTELock held(&first);
    EXPECT_TRUE(held.hasOwnership());
    std::thread([&] {
        // second shares first's name and thus its mutex, so this wait runs out while held owns it;
        // after the release the longer wait succeeds.
        KoMTELock waiting(&second, 10);
        EXPECT_FALSE(waiting.hasOwnership());
    }).join();
    held.releaseOwnership();
    std::thread([&] {
        KoMTELock waiting(&second, 1000);
        EXPECT_TRUE(waiting.hasOwnership());
    }).join();
}

} // namespace

#include <filesystem>
#include <fstream>

namespace {

TEST(TaskManager, DeletesTemporaryFilesInTheBackground)
{
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "kodb-temporary-task.tmp";
    std::ofstream(file) << "scratch";
    KoMTEManager manager;
    auto* skipped = new KoMTETempFileDeleteTask(file.u16string());
    ASSERT_EQ(manager.AddTask(skipped), KoMTE::eOk); // not enabled: skipped
    auto* task = new KoMTETempFileDeleteTask(file.u16string());
    // Enabled before AddTask, since the manager may run the task as soon as it is queued.
    task->enable();
    ASSERT_EQ(manager.AddTask(task), KoMTE::eOk);
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(file); }));
    EXPECT_TRUE(eventually([&] { return !manager.isBusy(0); }));
    EXPECT_FALSE(manager.isShuttingDown());
}

} // namespace
