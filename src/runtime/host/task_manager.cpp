/*
 * Runs queued tasks on a bounded set of worker threads and supplies the re-entrant locks used
 * beside them. AddTask() queues a task; one dispatcher thread picks the oldest task whose class is
 * below its limit, hands it to an idle worker and waits until the worker has taken it. The worker
 * runs and deletes the task, then signals the dispatcher to look at the queue again. Dispatcher
 * and workers also watch one shut-down event, which must be set before their threads are joined.
 * The mutex and lock classes at the end work without the manager.
 */
#include <kodb/runtime/host/task_manager.h>

#include <kodb/platform/clock/clock.h>
#include <kodb/platform/files/file_system.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>

namespace kodb {
namespace {

using Clock = std::chrono::steady_clock;

/// A mutex that its owner may take again and that others may wait for with a limit.
class Mutex
{
public:
    // The owner passes the wait at once, because the predicate accepts its own id, and just raises
    // mDepth. Two calls by one thread leave a depth of 2 and need two unlock() calls before
    // another thread gets in. With forever set, limit is ignored.
    bool lockFor(std::chrono::milliseconds limit, bool forever)
    {
        std::unique_lock<std::mutex> guard(mLock);
        const auto me = std::this_thread::get_id();
        auto free = [&] { return mDepth == 0 || mOwner == me; };
        if (forever)
            mFreed.wait(guard, free);
        else if (!mFreed.wait_for(guard, limit, free))
            return false;
        mOwner = me;
        ++mDepth;
        return true;
    }
    void unlock()
    {
        {
            std::lock_guard<std::mutex> guard(mLock);
            // An unlock by a thread that does not hold the mutex changes nothing.
            if (mDepth == 0 || mOwner != std::this_thread::get_id())
                return;
            if (--mDepth > 0)
                return;
            mOwner = {};
        }
        // Reached only when the depth has come down to 0; mLock is already released, so a woken
        // waiter can take it.
        mFreed.notify_all();
    }

private:
    std::mutex mLock;
    std::condition_variable mFreed;
    std::thread::id mOwner;
    std::int32_t mDepth = 0;
};

/// A signal that one waiter takes (automatic reset) or that stays set until reset (manual reset).
class Event
{
public:
    explicit Event(bool manualReset) : mManual(manualReset) {}
    void set()
    {
        {
            std::lock_guard<std::mutex> guard(mLock);
            mSet = true;
        }
        // Waiters of an automatic event are woken together as well; take() then lets one of them
        // have the signal.
        mChanged.notify_all();
    }
    void reset()
    {
        std::lock_guard<std::mutex> guard(mLock);
        mSet = false;
    }
    bool isSet()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mSet;
    }
    // Waits for this event or the other; answers which was set, 0 or 1, or -1 on time-out.
    static std::int32_t waitEither(Event& first, Event& second, std::chrono::milliseconds limit)
    {
        // Only the condition variable of first is waited on, so second is polled: a wait lasts at
        // most 2 ms, then both are tried again. When both are set, first wins and second is left
        // as it is.
        const auto deadline = Clock::now() + limit;
        for (;;) {
            if (first.take())
                return 0;
            if (second.take())
                return 1;
            std::unique_lock<std::mutex> guard(first.mLock);
            // first may have been set between take() and this lock. Its notification has passed,
            // so go back and take it instead of waiting out a slice.
            if (first.mSet)
                continue;
            // A slice that ends before the deadline just starts the next round; -1 needs the
            // deadline itself to have passed.
            if (first.mChanged.wait_until(guard, std::min(deadline, Clock::now() + std::chrono::milliseconds(2))) ==
                    std::cv_status::timeout &&
                Clock::now() >= deadline)
                return -1;
        }
    }

private:
    // Test and clear happen under one lock, so an automatic event is consumed by a single caller;
    // a manual one stays set for all.
    bool take()
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (!mSet)
            return false;
        if (!mManual)
            mSet = false;
        return true;
    }

    std::mutex mLock;
    std::condition_variable mChanged;
    bool mManual;
    bool mSet = false;
};

// A finite year: waitEither() adds the limit to the current time, and the largest millisecond
// value would overflow that sum.
constexpr std::chrono::milliseconds kForever{std::chrono::hours(24 * 365)};

} // namespace
} // namespace kodb

using kodb::Event;

/// One worker thread and the task it runs.
class KoMTEWorker
{
public:
    explicit KoMTEWorker(KoMTEManager* manager) : mManager(manager) {}
    ~KoMTEWorker();
    bool Init();
    KoMTE::ErrorStatus ExecuteTask(KoMTETask* task);
    // Both are tested because mTask is set at the hand-over, before the worker thread gets to set
    // mClassId.
    bool idle() const { return mClassId.load() == 0 && !mTask.load(); }

private:
    void run();

    KoMTEManager* mManager;
    // Class of the task being run, 0 between tasks; RegisterTaskClass() does not give out 0.
    std::atomic<std::uint32_t> mClassId{0};
    std::atomic<KoMTETask*> mTask{nullptr};
    std::atomic<bool> mStarted{false};
    std::thread mThread;
    // mStart tells the worker to look at mTask, where null means "end"; mTaken is the worker's
    // answer to the dispatcher.
    Event mStart{false};
    Event mTaken{false};
};

// queueMutex guards queue and classMutex guards classes; neither is taken while the other is held.
// workers has no lock: the dispatcher thread uses it until it is joined, the destructor after
// that.
struct KoMTEManager::State
{
    std::int32_t maxWorkers;
    std::vector<std::unique_ptr<KoMTEWorker>> workers;
    std::list<KoMTETask*> queue;
    std::mutex queueMutex;
    std::mutex classMutex;
    std::thread dispatcher;
    Event shutDown{true};
    Event further{false};
    Event queued{false};
    struct Counts
    {
        // Addresses of the counters that the tasks of a class share. They must outlive the
        // manager, as cleanup() writes through them after the queued tasks are deleted.
        std::atomic<std::uint32_t>* classId;
        std::atomic<std::int32_t>* queued;
        std::atomic<std::int32_t>* running;
    };
    std::map<std::uint32_t, Counts> classes;
    std::map<std::u16string, std::pair<void*, void (*)(void*)>> shared;
};

namespace {

// Held by pointer: the library's teardown runs after the destructors of function statics may have run.
KoMTEManager* gProcessManager = nullptr;

std::mutex& processManagerLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

KoMTETask::~KoMTETask() = default;

// Does nothing by default. A worker calls it when a task throws or is dropped at shut-down, and
// deletes the task right after, so an override must not delete it.
void KoMTETask::interrupted() {}

// The first call creates the manager, with at most 10 workers; a call after deleteManager()
// creates a new one.
KoMTEManager* KoMTEManager::getManager()
{
    std::lock_guard<std::mutex> guard(processManagerLock());
    if (!gProcessManager)
        gProcessManager = new KoMTEManager(10);
    return gProcessManager;
}

void KoMTEManager::deleteManager()
{
    KoMTEManager* manager = nullptr;
    {
        std::lock_guard<std::mutex> guard(processManagerLock());
        std::swap(manager, gProcessManager);
    }
    // Deleted with the lock released: the destructor waits for threads, and a task running on one
    // may call getManager(), which takes the same lock.
    delete manager;
}

KoMTEManager::KoMTEManager(std::int32_t maxWorkers) : mState(std::make_unique<State>())
{
    mState->maxWorkers = maxWorkers;
    mState->shutDown.reset();
    try {
        mState->dispatcher = std::thread([this] { dispatch(); });
    } catch (const std::system_error&) {
        // Without a dispatcher the manager refuses every task (eNotRunning).
    }
}

KoMTEManager::~KoMTEManager()
{
    // This joins the dispatcher, so no worker is added and no task handed out while the list is
    // cleared below.
    cleanup();
    // Workers wait for their thread to end; the shut-down event ends it.
    mState->workers.clear();
}

void KoMTEManager::RegisterTaskClass(KoMTETask* task)
{
    if (!task || task->classId() != 0)
        return;
    std::lock_guard<std::mutex> guard(mState->classMutex);
    // Asked again under the lock, since two threads may add the first tasks of a class at the same
    // time.
    if (task->classId() != 0)
        return;
    // The id starts from the tick count and steps past 0 and ids in use: if 5000 is taken, the
    // class gets 5001.
    std::uint32_t id = static_cast<std::uint32_t>(kodb::platform::tickCount());
    while (id == 0 || mState->classes.count(id))
        ++id;
    task->setClassId(id);
    mState->classes[id] =
        State::Counts{task->classIdAddress(), task->queuedCountAddress(), task->runningCountAddress()};
}

// With eOk the manager owns the task and deletes it after running or cancelling it; with another
// result it stays with the caller.
KoMTE::ErrorStatus KoMTEManager::AddTask(KoMTETask* task)
{
    if (!task)
        return KoMTE::eNoTask;
    if (!mState->dispatcher.joinable())
        return KoMTE::eNotRunning;
    RegisterTaskClass(task);
    {
        // Queue and count change under one lock, so a cancel, which empties the queue and zeroes
        // the counts, sees both or neither.
        std::lock_guard<std::mutex> guard(mState->queueMutex);
        mState->queue.push_back(task);
        task->queuedCountAddress()->fetch_add(1);
    }
    mState->queued.set();
    return KoMTE::eOk;
}

// The oldest task whose class runs fewer tasks than its limit allows.
KoMTETask* KoMTEManager::takeRunnable()
{
    for (KoMTETask* task : mState->queue) {
        // A limit below 1 means no limit. With a limit of 2 and two running, the task is passed
        // over and a younger one of another class may overtake it.
        const std::int32_t limit = task->maxConcurrent();
        if (limit < 1 || task->runningCount() < limit)
            return task;
    }
    return nullptr;
}

// Called with queueMutex held. Null leaves the task queued; a worker that finishes sets the queued
// event, and the dispatcher tries again.
KoMTEWorker* KoMTEManager::idleWorker()
{
    for (const auto& worker : mState->workers)
        if (worker && worker->idle())
            return worker.get();
    if (static_cast<std::int32_t>(mState->workers.size()) >= mState->maxWorkers)
        return nullptr;
    auto worker = std::make_unique<KoMTEWorker>(this);
    if (!worker->Init())
        return nullptr;
    mState->workers.push_back(std::move(worker));
    return mState->workers.back().get();
}

void KoMTEManager::dispatch()
{
    for (;;) {
        if (Event::waitEither(mState->queued, mState->shutDown, kodb::kForever) != 0)
            break;
        // The event does not count, so one signal may stand for several tasks: go on until nothing
        // may run or no worker is free.
        for (;;) {
            std::unique_lock<std::mutex> guard(mState->queueMutex);
            KoMTETask* task = takeRunnable();
            KoMTEWorker* worker = task ? idleWorker() : nullptr;
            if (!task || !worker)
                break;
            mState->queue.remove(task);
            // ExecuteTask() takes queueMutex itself, and a std::mutex cannot be taken twice by one
            // thread.
            guard.unlock();
            if (worker->ExecuteTask(task) == KoMTE::eShutDown)
                break;
        }
        // The wait above prefers queued to shutDown, so a steady flow of tasks would otherwise put
        // off the end.
        if (mState->shutDown.isSet())
            break;
    }
    mState->shutDown.set();
}

// Tasks already handed to a worker are no longer in the queue and are not touched or counted here.
std::int32_t KoMTEManager::CancelAllPendingTasks()
{
    std::list<KoMTETask*> cancelled;
    {
        std::lock_guard<std::mutex> guard(mState->queueMutex);
        cancelled.swap(mState->queue);
        for (KoMTETask* task : cancelled)
            task->queuedCountAddress()->store(0);
    }
    // Deleted after the lock is released, so that a task's destructor may itself add or cancel
    // tasks.
    for (KoMTETask* task : cancelled)
        delete task;
    return static_cast<std::int32_t>(cancelled.size());
}

std::int32_t KoMTEManager::CancelPendingTasksByTaskID(std::uint32_t classId)
{
    std::list<KoMTETask*> cancelled;
    {
        std::lock_guard<std::mutex> guard(mState->queueMutex);
        for (auto it = mState->queue.begin(); it != mState->queue.end();) {
            if ((*it)->classId() == classId) {
                (*it)->queuedCountAddress()->store(0);
                cancelled.push_back(*it);
                it = mState->queue.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (KoMTETask* task : cancelled)
        delete task;
    return static_cast<std::int32_t>(cancelled.size());
}

// Class 0 asks whether any class has queued or running tasks; an unknown id is not busy.
bool KoMTEManager::isBusy(std::uint32_t classId)
{
    std::lock_guard<std::mutex> guard(mState->classMutex);
    auto busy = [](const State::Counts& counts) { return counts.queued->load() > 0 || counts.running->load() > 0; };
    if (classId == 0)
        return std::any_of(mState->classes.begin(), mState->classes.end(),
                           [&](const auto& entry) { return busy(entry.second); });
    auto found = mState->classes.find(classId);
    return found != mState->classes.end() && busy(found->second);
}

bool KoMTEManager::getManagedObject(const std::u16string& name, void** object) const
{
    if (!object)
        return false;
    *object = nullptr;
    auto found = mState->shared.find(name);
    if (found == mState->shared.end())
        return false;
    *object = found->second.first;
    return true;
}

// A non-null release is called when the object is replaced and in cleanup(); with null the manager
// does not free it. On false the object stays with the caller.
bool KoMTEManager::setManagedObject(const std::u16string& name, void* object, void (*release)(void*), bool replace)
{
    auto found = mState->shared.find(name);
    if (found != mState->shared.end()) {
        if (!replace)
            return false;
        if (found->second.second)
            found->second.second(found->second.first);
    }
    mState->shared[name] = {object, release};
    return true;
}

void KoMTEManager::cleanup()
{
    // Not joinable if the thread never started or an earlier cleanup() joined it.
    if (mState->dispatcher.joinable()) {
        mState->shutDown.set();
        mState->dispatcher.join();
    }
    (void)CancelAllPendingTasks();
    {
        std::lock_guard<std::mutex> guard(mState->classMutex);
        for (auto& [id, counts] : mState->classes) {
            counts.classId->store(0);
            counts.queued->store(0);
            counts.running->store(0);
        }
        mState->classes.clear();
    }
    for (auto& [name, entry] : mState->shared)
        if (entry.second)
            entry.second(entry.first);
    mState->shared.clear();
}

bool KoMTEManager::isShuttingDown() const
{
    return mState->shutDown.isSet();
}

KoMTETempFileDeleteTask::KoMTETempFileDeleteTask(std::u16string path) : mPath(std::move(path)) {}

// On false the worker skips execute() and complete() and deletes the task.
bool KoMTETempFileDeleteTask::begin()
{
    if (!mEnabled)
        return false;
    mStarted = true;
    return true;
}

std::int32_t KoMTETempFileDeleteTask::execute()
{
    using kodb::platform::SystemError;
    // Only a sharing violation is tried again, every 50 ms; another error ends with 1 at once. The
    // first 20 failures, about one second, pass without asking the manager.
    for (std::int32_t attempt = 1;; ++attempt) {
        const SystemError error = kodb::platform::removeFile(mPath);
        if (error == SystemError::success)
            return 0;
        if (error != SystemError::sharingViolation)
            return 1;
        if (attempt > 20) {
            KoMTEManager* manager = KoMTEManager::getManager();
            if (!manager || manager->isShuttingDown())
                return 3;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void KoMTETempFileDeleteTask::complete(std::int32_t)
{
    mEnabled = false;
    mStarted = false;
}

bool KoMTEWorker::Init()
{
    if (!mManager)
        return false;
    if (mThread.joinable())
        return true;
    mStarted.store(false);
    try {
        mThread = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        return false; // the system gave no thread: the worker is discarded and the task stays queued
    }
    // At most 1000 looks of 2 ms, so about two seconds.
    for (int look = 0; look < 1000 && !mStarted.load(); ++look)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!mStarted.load()) {
        // A thread that is slow to start is still told to end and waited for: the worker it belongs to is about
        // to be deleted, and a thread left behind would run on it.
        mTask.store(nullptr);
        mStart.set();
        mThread.join();
        return false;
    }
    return true;
}

KoMTE::ErrorStatus KoMTEWorker::ExecuteTask(KoMTETask* task)
{
    if (!task)
        return KoMTE::eNoTask;
    if (!mThread.joinable())
        return KoMTE::eNoThread;
    if (mClassId.load() != 0 || mTask.load())
        return KoMTE::eWorkerBusy;
    // The count belongs to the task's class; the task itself may be gone once the worker took it.
    std::atomic<std::int32_t>* queued = task->queuedCountAddress();
    mTask.store(task);
    mStart.set();
    // This waits for the task to be taken, not finished. run() raises the running count before it
    // sets mTaken, so the next takeRunnable() already counts this task against its class limit.
    const std::int32_t woke = Event::waitEither(mTaken, mManager->mState->shutDown, std::chrono::milliseconds(30000));
    {
        std::lock_guard<std::mutex> guard(mManager->mState->queueMutex);
        // A cancel may have stored 0 meanwhile, so the count is lowered only while above 0; a
        // plain decrement would leave -1.
        std::int32_t count = queued->load();
        while (count > 0 && !queued->compare_exchange_weak(count, count - 1)) {
        }
    }
    return woke == 0 ? KoMTE::eOk : woke == 1 ? KoMTE::eShutDown : KoMTE::eNotTaken;
}

// A task that throws is finished as any other: its counts come down, it is deleted, and the worker goes on.
void KoMTEWorker::run()
{
    mStarted.store(true);
    for (;;) {
        if (Event::waitEither(mStart, mManager->mState->shutDown, kodb::kForever) != 0)
            break;
        KoMTETask* task = mTask.load();
        if (!task)
            break;
        mClassId.store(task->classId());
        task->runningCountAddress()->fetch_add(1);
        mTaken.set();
        try {
            if (task->begin())
                task->complete(task->execute());
        } catch (...) {
            task->interrupted();
        }
        task->runningCountAddress()->fetch_sub(1);
        delete task;
        // Cleared only after the task is deleted, so idle() stays false until then. The signal
        // that follows lets the dispatcher retry tasks held back for want of a worker or by a
        // class limit.
        mTask.store(nullptr);
        mClassId.store(0);
        mManager->mState->queued.set();
    }
    // A task handed over that the worker never took when the manager shut down: the manager owns it, so it is told
    // and deleted here rather than left behind.
    if (KoMTETask* task = mTask.exchange(nullptr)) {
        task->interrupted();
        delete task;
    }
}

// Blocks until run() returns, so the shut-down event must be set first. Destroying a std::thread
// that is still joinable would end the program.
KoMTEWorker::~KoMTEWorker()
{
    if (mThread.joinable())
        mThread.join();
}

namespace {

std::mutex& namedMutexLock()
{
    static std::mutex lock;
    return lock;
}

// Weak pointers: a name in the map does not keep its mutex alive.
std::map<std::u16string, std::weak_ptr<void>>& namedMutexes()
{
    static std::map<std::u16string, std::weak_ptr<void>> mutexes;
    return mutexes;
}

// A shared_ptr<void> cannot know what to delete, so the deleter casts back; the handle must be a
// kodb::Mutex made with new.
std::shared_ptr<void> adopt(void* handle)
{
    return std::shared_ptr<void>(handle, [](void* p) { delete static_cast<kodb::Mutex*>(p); });
}

} // namespace

// Takes ownership of the handle, so the same raw handle must not be given to two objects.
KoMTEMutex::KoMTEMutex(void* handle)
{
    attach(handle ? handle : new kodb::Mutex);
}

// Objects of one name in the process share one mutex. Once the last is gone the slot has expired,
// and the next object makes a new mutex. Look-up and creation share a lock, so two threads cannot
// each make one.
KoMTEMutex::KoMTEMutex(const std::u16string& name)
{
    std::lock_guard<std::mutex> guard(namedMutexLock());
    std::weak_ptr<void>& slot = namedMutexes()[name];
    mHandle = slot.lock();
    if (!mHandle) {
        mHandle = adopt(new kodb::Mutex);
        slot = mHandle;
    }
}

KoMTEMutex::~KoMTEMutex()
{
    detach();
}

KoMTEMutex& KoMTEMutex::operator=(void* handle)
{
    detach();
    attach(handle);
    return *this;
}

// The pointer is only lent. KoMTELock keeps it as it is, so the KoMTEMutex must outlive the lock.
KoMTEMutex::operator void*() const
{
    return mHandle.get();
}

void KoMTEMutex::attach(void* handle)
{
    detach();
    if (handle)
        mHandle = adopt(handle);
}

void KoMTEMutex::detach()
{
    mHandle.reset();
}

KoMTELock::KoMTELock(void* mutex, std::uint32_t timeout) : mMutex(mutex)
{
    (void)getOwnership(timeout);
}

// The constructor may end without the mutex, after a time-out or with a null one; hasOwnership()
// tells.
KoMTELock::KoMTELock(KoMTEMutex* mutex, std::uint32_t timeout) : mMutex(mutex ? static_cast<void*>(*mutex) : nullptr)
{
    (void)getOwnership(timeout);
}

KoMTELock::~KoMTELock()
{
    releaseOwnership();
}

// One lock object holds at most one level of the mutex: a repeated call answers true without
// locking again, which matches the single unlock in releaseOwnership(). After a time-out it may be
// called again.
bool KoMTELock::getOwnership(std::uint32_t timeout)
{
    if (!mMutex)
        return false;
    if (mOwned)
        return true;
    mOwned = static_cast<kodb::Mutex*>(mMutex)->lockFor(std::chrono::milliseconds(timeout), timeout == kInfinite);
    return mOwned;
}

bool KoMTELock::hasOwnership() const
{
    return mOwned;
}

void KoMTELock::releaseOwnership()
{
    if (!mOwned)
        return;
    static_cast<kodb::Mutex*>(mMutex)->unlock();
    mOwned = false;
}
