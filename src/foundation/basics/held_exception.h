#pragma once

#include <exception>
#include <utility>

namespace kodb {

class HeldForOperation;

/// Keeps the first exception that a host's callback (a reactor, a listener) throws while the library tells several
/// of them, so that the others are still told and the library's own work around the calls finishes: the open, the
/// notification or the transaction is left as it would be without the exception, and the exception then goes on
/// to the host through rethrow().
class HeldException
{
public:
    HeldException() = default;
    HeldException(const HeldException&) = delete;
    HeldException& operator=(const HeldException&) = delete;

    /// Runs the work; an exception that leaves it is kept when none is kept yet, and dropped otherwise.
    template <class Work>
    void run(Work&& work)
    {
        try {
            std::forward<Work>(work)();
        } catch (...) {
            if (!mFirst)
                mFirst = std::current_exception();
        }
    }
    bool holds() const { return static_cast<bool>(mFirst); }
    /// Throws the kept exception, if any, and forgets it.
    void rethrow()
    {
        if (mFirst)
            std::rethrow_exception(std::exchange(mFirst, nullptr));
    }
    /// As rethrow(), except while an operation that holds its callbacks' exceptions runs on this thread: the
    /// exception then goes to that operation, and the caller goes on as though the callback had returned.
    inline void passOn();

private:
    std::exception_ptr mFirst;
};

/// Holds, for an operation that must not stop half done (a deep clone, a wblock, an insert, the playback of undo),
/// the first exception that a host's callback throws anywhere inside it. While one lives on a thread,
/// HeldException::passOn gives it the exception instead of throwing, so that the library's own work goes on as
/// though the callback had returned. The operation asks holds() at the points where it can still take its work
/// back, and calls rethrow() once it has finished or taken it back. One begun inside another gives what it holds to
/// the outer one at its rethrow(), so that only the outermost throws.
class HeldForOperation
{
public:
    HeldForOperation() : mOuter(current()) { current() = this; }
    /// What was not rethrown goes to the outer operation, or is dropped when there is none.
    ~HeldForOperation()
    {
        current() = mOuter;
        if (mOuter && mFirst)
            mOuter->keep(std::exchange(mFirst, nullptr));
    }
    HeldForOperation(const HeldForOperation&) = delete;
    HeldForOperation& operator=(const HeldForOperation&) = delete;

    /// The innermost operation running on this thread, or null.
    static HeldForOperation*& current()
    {
        // Thread rule: each thread's own operations, innermost first; a scope sets and restores it on its thread.
        thread_local HeldForOperation* innermost = nullptr;
        return innermost;
    }
    /// Whether the innermost operation on this thread holds an exception.
    static bool anyHeld() { return current() && current()->holds(); }

    /// Runs a callback of the host's; an exception that leaves it is held.
    template <class Work>
    void run(Work&& work)
    {
        try {
            std::forward<Work>(work)();
        } catch (...) {
            keep(std::current_exception());
        }
    }
    void keep(std::exception_ptr exception)
    {
        if (!mFirst)
            mFirst = std::move(exception);
    }
    bool holds() const { return static_cast<bool>(mFirst); }
    /// Throws the held exception, or gives it to the outer operation when this one runs inside another.
    void rethrow()
    {
        if (!mFirst)
            return;
        if (mOuter)
            mOuter->keep(std::exchange(mFirst, nullptr));
        else
            std::rethrow_exception(std::exchange(mFirst, nullptr));
    }

private:
    HeldForOperation* mOuter;
    std::exception_ptr mFirst;
};

/// Runs an operation (a read, a save) inside a HeldForOperation, and throws what that held once the operation has
/// returned.
template <class Work>
auto holdingCallbacks(Work&& work)
{
    HeldForOperation held;
    auto result = std::forward<Work>(work)();
    held.rethrow();
    return result;
}

/// Calls the host (a progress meter's start, step or stop) where an exception must not cut the library's work
/// short: while an operation holds its callbacks' exceptions, one thrown here is held for it; otherwise it goes on
/// at once.
template <class Work>
void callHost(Work&& work)
{
    HeldException held;
    held.run(std::forward<Work>(work));
    held.passOn();
}

/// As callHost, for a destructor, from which nothing may go on: without an operation the exception is dropped.
template <class Work>
void callHostFromDestructor(Work&& work) noexcept
{
    HeldException held;
    held.run(std::forward<Work>(work));
    if (HeldForOperation* operation = HeldForOperation::current())
        operation->run([&] { held.rethrow(); });
}

inline void HeldException::passOn()
{
    if (!mFirst)
        return;
    if (HeldForOperation* operation = HeldForOperation::current())
        operation->keep(std::exchange(mFirst, nullptr));
    else
        rethrow();
}

} // namespace kodb
