#include "platform/files/file_faults_seam.h"

#include <atomic>

namespace kodb::platform {

namespace {

constexpr std::size_t kOperations = static_cast<std::size_t>(FileOperation::syncFolder) + 1;

struct Fault
{
    std::atomic<std::uint64_t> count{0};
    std::atomic<std::uint64_t> strikeAt{0}; // the count at which it fails; 0 when none is armed
    std::atomic<std::uint32_t> error{0};
};

// Thread rule: the process's, atomic field by field: a test arms a fault while the library may run file
// operations on its worker threads, and each operation counts itself and strikes at most once.
Fault gFaults[kOperations];

Fault& faultOf(FileOperation operation)
{
    return gFaults[static_cast<std::size_t>(operation)];
}

} // namespace

void failFileOperation(FileOperation operation, std::uint32_t nth, SystemError error)
{
    Fault& fault = faultOf(operation);
    fault.error = errorNumber(error);
    fault.strikeAt = nth == 0 ? 0 : fault.count.load() + nth;
}

void clearFileFaults()
{
    for (Fault& fault : gFaults) {
        fault.strikeAt = 0;
        fault.count = 0;
    }
}

std::uint64_t fileOperationCount(FileOperation operation)
{
    return faultOf(operation).count.load();
}

SystemError injectedFault(FileOperation operation)
{
    Fault& fault = faultOf(operation);
    const std::uint64_t number = fault.count.fetch_add(1) + 1;
    std::uint64_t armed = number;
    if (fault.strikeAt.load(std::memory_order_relaxed) == 0 || !fault.strikeAt.compare_exchange_strong(armed, 0))
        return SystemError::success;
    return static_cast<SystemError>(fault.error.load());
}

} // namespace kodb::platform
