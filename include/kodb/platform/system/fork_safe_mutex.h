#pragma once

#include <mutex>

namespace kodb::platform {

/// A mutex that no thread holds in a process forked from this one: the thread that forks takes every one before
/// the fork and gives them back after it, in parent and child, so that the child finds each free and what it guards
/// whole. Locking costs what a std::mutex costs; making and ending one take a lock of all of them. A thread that
/// holds one takes no other lock that a fork takes, makes or ends no such mutex, and does not fork.
class ForkSafeMutex
{
public:
    ForkSafeMutex();
    ~ForkSafeMutex();
    ForkSafeMutex(const ForkSafeMutex&) = delete;
    ForkSafeMutex& operator=(const ForkSafeMutex&) = delete;

    void lock() { mMutex.lock(); }
    bool try_lock() { return mMutex.try_lock(); }
    void unlock() { mMutex.unlock(); }

private:
    friend struct ForkSafeMutexes;

    std::mutex mMutex;
    ForkSafeMutex* mPrevious = nullptr;
    ForkSafeMutex* mNext = nullptr;
};

} // namespace kodb::platform
