#pragma once

#include <exception>
#include <utility>

namespace kodb {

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

private:
    std::exception_ptr mFirst;
};

} // namespace kodb
