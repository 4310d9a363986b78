#pragma once

// The sweep: a call that works with files runs once cleanly, which counts its file operations of each kind; then
// once for each kind and each n up to that count with the nth operation failing, after which its promises are
// checked, and the call runs again without a fault.

#include <kodb/platform/files/file_faults.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace sweep {

using kodb::platform::FileOperation;
using kodb::platform::SystemError;

constexpr FileOperation kOperations[] = {FileOperation::open,      FileOperation::read,   FileOperation::write,
                                         FileOperation::flush,     FileOperation::rename, FileOperation::remove,
                                         FileOperation::syncFolder};

inline const char* nameOf(FileOperation operation)
{
    switch (operation) {
    case FileOperation::open: return "open";
    case FileOperation::read: return "read";
    case FileOperation::write: return "write";
    case FileOperation::flush: return "flush";
    case FileOperation::rename: return "rename";
    case FileOperation::remove: return "remove";
    case FileOperation::syncFolder: return "sync of the folder";
    }
    return "?";
}

/// The errors that the failing operations answer, in turn.
inline SystemError errorFor(std::uint32_t nth)
{
    constexpr SystemError kErrors[] = {SystemError::diskFull, SystemError::ioDevice, SystemError::accessDenied};
    return kErrors[nth % 3];
}

/// How many operations of one kind each call makes fail: every one up to this many, else this many spread evenly
/// from the first to the last. KODB_FILE_FAULT_SAMPLES asks for more (0 for every one).
inline std::uint32_t sampleLimit()
{
    if (const char* asked = std::getenv("KODB_FILE_FAULT_SAMPLES"))
        return static_cast<std::uint32_t>(std::strtoul(asked, nullptr, 10));
    return 12;
}

/// A limit for a call whose faults show at one or two operations of many: every other operation is made to fail, so
/// that no two in a row go untried. KODB_FILE_FAULT_SAMPLES still asks for its own number (0 for every one).
inline constexpr std::uint32_t kEveryOther = ~std::uint32_t{0};

/// The n of the operations to fail out of count: limit of them spread evenly, or every one for 0.
inline std::vector<std::uint32_t> sample(std::uint64_t count, std::uint32_t limit = sampleLimit())
{
    if (limit == kEveryOther)
        limit =
            std::getenv("KODB_FILE_FAULT_SAMPLES") ? sampleLimit() : static_cast<std::uint32_t>((count + 1) / 2 + 1);
    std::vector<std::uint32_t> picked;
    if (limit == 0 || count <= limit) {
        for (std::uint32_t nth = 1; nth <= count; ++nth)
            picked.push_back(nth);
        return picked;
    }
    for (std::uint32_t step = 0; step < limit; ++step)
        picked.push_back(static_cast<std::uint32_t>(1 + (count - 1) * step / (limit - 1)));
    return picked;
}

/// The number of file descriptors that the process holds.
inline std::size_t openDescriptors()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

/// Whether the fault of the trial being judged struck the sync of a folder after the rename that put a new file in
/// place: the call reports it, and the new file stays, as a rename cannot be taken back.
/// Thread rule: written and read by the sweep's own thread only.
inline bool& faultFollowedRename()
{
    static bool struck = false;
    return struck;
}

/// One run of a call: made afresh for each, with the files and databases that the call works on.
class Trial
{
public:
    virtual ~Trial() = default;
    /// The call under test.
    virtual Tarn::ErrorStatus act() = 0;
    /// Checks the promises after the call answered status, with no fault armed any more.
    virtual void judge(Tarn::ErrorStatus status) = 0;
};

using MakeTrial = std::function<std::unique_ptr<Trial>()>;

/// Runs the call cleanly to count its operations, then with each sampled operation failing.
inline void sweepCall(const std::string& name, const MakeTrial& make, std::uint32_t limit = sampleLimit())
{
    SCOPED_TRACE(name);
    std::uint64_t counts[std::size(kOperations)] = {};
    {
        std::unique_ptr<Trial> trial = make();
        kodb::platform::clearFileFaults();
        const Tarn::ErrorStatus status = trial->act();
        for (std::size_t kind = 0; kind < std::size(kOperations); ++kind)
            counts[kind] = kodb::platform::fileOperationCount(kOperations[kind]);
        kodb::platform::clearFileFaults();
        ASSERT_EQ(status, Tarn::eOk) << "the call without a fault";
        trial->judge(status);
    }
    std::cerr << name << ":";
    for (std::size_t kind = 0; kind < std::size(kOperations); ++kind)
        std::cerr << " " << nameOf(kOperations[kind]) << " " << counts[kind];
    std::cerr << "\n";
    for (std::size_t kind = 0; kind < std::size(kOperations); ++kind) {
        for (const std::uint32_t nth : sample(counts[kind], limit)) {
            SCOPED_TRACE(testing::Message() << nameOf(kOperations[kind]) << " " << nth << " of " << counts[kind]);
            const std::size_t descriptors = openDescriptors();
            {
                std::unique_ptr<Trial> trial = make();
                Tarn::ErrorStatus status = Tarn::eOk;
                {
                    kodb::platform::ScopedFileFault fault(kOperations[kind], nth, errorFor(nth));
                    status = trial->act();
                    faultFollowedRename() = kOperations[kind] == FileOperation::syncFolder &&
                                            kodb::platform::fileOperationCount(FileOperation::syncFolder) >= nth;
                }
                if (faultFollowedRename()) {
                    EXPECT_NE(status, Tarn::eOk) << "a failed sync of the folder is reported";
                }
                trial->judge(status);
            }
            EXPECT_EQ(openDescriptors(), descriptors) << "file handles left open";
            if (testing::Test::HasFatalFailure())
                return;
        }
    }
}

} // namespace sweep
