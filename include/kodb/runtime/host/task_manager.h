#pragma once

#include <kodb/platform/export.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace KoMTE {

/// The outcome of an operation of the background task manager.
enum ErrorStatus : std::int32_t {
    eOk = 0,
    eNoTask = 2,
    eShutDown = 3,
    eNotRunning = 7,
    eNoThread = 8,
    eWorkerBusy = 9,
    eNotSignalled = 10,
    eNotTaken = 11,
};

} // namespace KoMTE

/// A slow job that runs on a worker thread of the background task manager. Each task class has its own counts of
/// queued and running tasks and its own limit of tasks that may run at once. Derive from KoMTETaskOf, which gives
/// the class its counts.
class KODB_API KoMTETask
{
public:
    virtual ~KoMTETask();
    /// The most tasks of the class that may run at once; below 1, no limit.
    virtual std::int32_t maxConcurrent() const = 0;
    /// False when the task is to be skipped.
    virtual bool begin() = 0;
    /// The work, on the worker's thread; 0 for success.
    virtual std::int32_t execute() = 0;
    /// Told the status of execute, on the worker's thread.
    virtual void complete(std::int32_t status) = 0;
    /// Told when the worker stops while the task is current.
    virtual void interrupted();

    virtual std::uint32_t classId() const = 0;
    virtual std::int32_t runningCount() const = 0;
    virtual std::int32_t queuedCount() const = 0;
    virtual void setClassId(std::uint32_t id) = 0;
    virtual std::atomic<std::uint32_t>* classIdAddress() = 0;
    virtual std::atomic<std::int32_t>* runningCountAddress() = 0;
    virtual std::atomic<std::int32_t>* queuedCountAddress() = 0;
};

/// Gives a task class its own counts; Base is the task class it derives from.
template <class Derived, class Base = KoMTETask>
class KoMTETaskOf : public Base
{
public:
    std::uint32_t classId() const override { return sClassId.load(); }
    std::int32_t runningCount() const override { return sRunning.load(); }
    std::int32_t queuedCount() const override { return sQueued.load(); }
    void setClassId(std::uint32_t id) override { sClassId.store(id); }
    std::atomic<std::uint32_t>* classIdAddress() override { return &sClassId; }
    std::atomic<std::int32_t>* runningCountAddress() override { return &sRunning; }
    std::atomic<std::int32_t>* queuedCountAddress() override { return &sQueued; }

private:
    // Thread rule: one set of counts for each task class, atomic: the manager's dispatcher and workers and any
    // caller change and read them at once.
    static inline std::atomic<std::uint32_t> sClassId{0};
    static inline std::atomic<std::int32_t> sRunning{0};
    static inline std::atomic<std::int32_t> sQueued{0};
};

class KoMTEWorker;

/// The engine of the library's background jobs: a dispatcher thread hands queued tasks, oldest first, to at most
/// ten worker threads, holding back the tasks of a class that runs as many as its limit allows. The manager owns
/// every task it was given and deletes it when it ran or was cancelled.
class KODB_API KoMTEManager
{
public:
    /// The process-wide manager, made on first use.
    static KoMTEManager* getManager();
    /// Ends the process-wide manager, if it was made: it stops its threads and frees what it holds.
    static void deleteManager();

    explicit KoMTEManager(std::int32_t maxWorkers = 10);
    KoMTEManager(const KoMTEManager&) = delete;
    KoMTEManager& operator=(const KoMTEManager&) = delete;
    virtual ~KoMTEManager();

    KoMTE::ErrorStatus AddTask(KoMTETask* task);
    void RegisterTaskClass(KoMTETask* task);
    /// The number of queued tasks removed (and deleted); running tasks go on.
    std::int32_t CancelAllPendingTasks();
    std::int32_t CancelPendingTasksByTaskID(std::uint32_t classId);
    /// Whether tasks of the class are queued or running; class 0 asks about every class.
    bool isBusy(std::uint32_t classId);
    /// Objects that tasks and their owners share by name; the manager owns them and deletes them with operator
    /// delete of the type given at setManagedObject.
    bool getManagedObject(const std::u16string& name, void** object) const;
    template <class T>
    bool setManagedObject(const std::u16string& name, T* object, bool replace)
    {
        return setManagedObject(
            name, object, [](void* p) { delete static_cast<T*>(p); }, replace);
    }
    bool setManagedObject(const std::u16string& name, void* object, void (*release)(void*), bool replace);
    /// Stops the dispatcher, cancels what is queued and frees the shared objects. Workers end with the manager.
    void cleanup();
    /// Whether the manager is stopping: tasks that wait for something give up.
    bool isShuttingDown() const;

private:
    friend class KoMTEWorker;
    struct State;
    void dispatch();
    KoMTETask* takeRunnable();
    KoMTEWorker* idleWorker();

    std::unique_ptr<State> mState;
};

/// Deletes a temporary file that may still be in use: it tries again every 50 milliseconds while the file is shared
/// out, until it is deleted or the manager stops (status 3). Any other failure gives 1.
class KODB_API KoMTETempFileDeleteTask : public KoMTETaskOf<KoMTETempFileDeleteTask>
{
public:
    explicit KoMTETempFileDeleteTask(std::u16string path = {});
    void setPath(std::u16string path) { mPath = std::move(path); }
    /// A task runs only once enabled.
    void enable(bool on = true) { mEnabled = on; }
    bool started() const { return mStarted; }

    std::int32_t maxConcurrent() const override { return -1; }
    bool begin() override;
    std::int32_t execute() override;
    void complete(std::int32_t status) override;

private:
    std::u16string mPath;
    bool mEnabled = false;
    bool mStarted = false;
};

/// A mutex that tasks and their owners share, by handle or by name. Two mutexes of one name in this process
/// share one lock.
class KODB_API KoMTEMutex
{
public:
    /// Adopts a handle; a null handle makes a new mutex.
    explicit KoMTEMutex(void* handle = nullptr);
    explicit KoMTEMutex(const std::u16string& name);
    virtual ~KoMTEMutex();
    KoMTEMutex& operator=(void* handle);
    virtual operator void*() const;
    virtual void attach(void* handle);
    virtual void detach();

private:
    std::shared_ptr<void> mHandle;
};

/// Holds a mutex from construction to destruction, or until released.
class KODB_API KoMTELock
{
public:
    static constexpr std::uint32_t kInfinite = 0xFFFFFFFF;
    KoMTELock(void* mutex, std::uint32_t timeout = kInfinite);
    KoMTELock(KoMTEMutex* mutex, std::uint32_t timeout = kInfinite);
    KoMTELock(const KoMTELock&) = delete;
    KoMTELock& operator=(const KoMTELock&) = delete;
    virtual ~KoMTELock();
    virtual bool getOwnership(std::uint32_t timeout);
    virtual bool hasOwnership() const;
    virtual void releaseOwnership();

private:
    void* mMutex;
    bool mOwned = false;
};
