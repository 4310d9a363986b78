#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <vector>

/// Loads modules written for a managed-code runtime. The library's own host can bind no such runtime on this
/// system and refuses every module; a host that has one installs its own.
class KODB_API KoDbManagedHost
{
public:
    virtual ~KoDbManagedHost();
    virtual std::int32_t version();
    /// Loads a managed module by path; eLoadFailed when there is no managed runtime.
    virtual Tarn::ErrorStatus loadModule(const char16_t* path) = 0;
};

/// The managed host: the library's own until the host installs one.
KODB_API KoDbManagedHost* kodbGetManagedHost();
/// eInvalidInput for null; eNotApplicable when a host other than the library's own is installed already.
KODB_API Tarn::ErrorStatus kodbSetManagedHost(KoDbManagedHost* host);

/// Hears of the managed runtime's tasks as the host switches between its documents.
class KODB_API KoDbManagedTaskReactor
{
public:
    virtual ~KoDbManagedTaskReactor();
    virtual void taskCreated(void* cookie);
    virtual void taskSwitchingOut(void* cookie);
    virtual void taskSwitchedIn(void* cookie);
};

/// Keeps the managed runtime's logical thread state in step with the host's document tasks. Without a bound
/// runtime no task can be made and every switch does nothing.
class KODB_API KoDbManagedTaskManager
{
public:
    static KoDbManagedTaskManager* getCurrent();

    bool canUseTasks();
    /// The runtime's cookie of a new task, or null when tasks cannot be used.
    void* createTask();
    void switchInTask(void* cookie);
    void switchOutTask(void** cookie);
    void deleteTask(void* cookie);
    /// Reactors are not owned; one added twice is told twice.
    void addReactor(KoDbManagedTaskReactor* reactor);
    void removeReactor(KoDbManagedTaskReactor* reactor);
    const std::vector<KoDbManagedTaskReactor*>& reactors() const { return mReactors; }

private:
    std::vector<KoDbManagedTaskReactor*> mReactors;
};

/// Binds the managed runtime: on this thread for a mode of 0 or less (answering the binding's result), on a
/// thread of its own otherwise (answering 0). A failed binding is final and every later call answers it.
KODB_API std::int32_t kodbImpBindToRuntime(std::int32_t mode);
/// Binds on this thread and loads the managed wrapper module.
KODB_API std::int32_t kodbInitializeManagedLayer();
/// Ends the managed wrapper and releases what the binding holds; E_FAIL without a wrapper.
KODB_API std::int32_t kodbTerminateManagedLayer();
