#pragma once

#include <kodb/platform/files/system_error.h>

#include <cstdint>

namespace kodb::platform {

/// The file operations that a test can make fail.
enum class FileOperation : std::uint32_t {
    open,
    read,
    write,
    flush,
    rename,
    remove,
    syncFolder, // making the names of a folder last, after a rename into it
};

/// Makes the nth operation of that kind from now on (1 the very next) fail with the given error, in any file of
/// the process, before it reaches the system. Reads and writes also count those at an offset. Arming an operation
/// again replaces its earlier fault; each fault strikes once.
void failFileOperation(FileOperation operation, std::uint32_t nth, SystemError error);

/// Takes back every fault that has not struck, and sets the counts to zero.
void clearFileFaults();

/// How many operations of that kind were started since the last clearFileFaults, those that failed included.
std::uint64_t fileOperationCount(FileOperation operation);

/// Arms one fault for as long as it lives, and takes back every fault and count when it ends.
class ScopedFileFault
{
public:
    ScopedFileFault(FileOperation operation, std::uint32_t nth, SystemError error)
    {
        failFileOperation(operation, nth, error);
    }
    ~ScopedFileFault() { clearFileFaults(); }
    ScopedFileFault(const ScopedFileFault&) = delete;
    ScopedFileFault& operator=(const ScopedFileFault&) = delete;
};

} // namespace kodb::platform
