#include <kodb/platform/system/fork_handlers.h>
#include <kodb/platform/system/fork_safe_mutex.h>

namespace kodb::platform {

// Thread rule: the list of every mutex is changed under `lock` by whoever makes or ends one; the thread that forks
// holds `lock` and then every mutex of the list across the fork, and gives them back, in the list's order, in
// parent and child. Both are constant-initialised, so that no guard of a function static can be held at a fork.
struct ForkSafeMutexes
{
    static constinit std::mutex lock;
    static constinit ForkSafeMutex* first;

    static void lockAll()
    {
        lock.lock();
        for (ForkSafeMutex* mutex = first; mutex; mutex = mutex->mNext)
            mutex->mMutex.lock();
    }

    // In the child as in the parent: the thread that took them before the fork is the child's only one.
    static void unlockAll()
    {
        for (ForkSafeMutex* mutex = first; mutex; mutex = mutex->mNext)
            mutex->mMutex.unlock();
        lock.unlock();
    }

    static void link(ForkSafeMutex* mutex)
    {
        std::lock_guard guard(lock);
        mutex->mNext = first;
        if (first)
            first->mPrevious = mutex;
        first = mutex;
    }

    static void unlink(ForkSafeMutex* mutex)
    {
        std::lock_guard guard(lock);
        (mutex->mPrevious ? mutex->mPrevious->mNext : first) = mutex->mNext;
        if (mutex->mNext)
            mutex->mNext->mPrevious = mutex->mPrevious;
    }
};

constinit std::mutex ForkSafeMutexes::lock;
constinit ForkSafeMutex* ForkSafeMutexes::first = nullptr;

namespace {

// Added as the library loads, before another thread can make or take a mutex: handlers added while another thread
// forks would not run for that fork, and a mutex made then could be held in its child. Without room for them the
// mutexes are ordinary ones.
[[maybe_unused]] const bool gForkHandlersAdded =
    addForkHandlers(ForkSafeMutexes::lockAll, ForkSafeMutexes::unlockAll, ForkSafeMutexes::unlockAll);

} // namespace

ForkSafeMutex::ForkSafeMutex()
{
    ForkSafeMutexes::link(this);
}

ForkSafeMutex::~ForkSafeMutex()
{
    ForkSafeMutexes::unlink(this);
}

} // namespace kodb::platform
