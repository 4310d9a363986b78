#pragma once

#include <kodb/database/ids/object_id.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace kodb {

/// Counts the removals of handle-table chunks, which happen only as a table dies (defined with the tables).
extern std::atomic<std::uint64_t> gChunkRemovals;

/// The stubs that passed the id validity test for one user, such as a filer, which asks of the same layers, owners
/// and styles record after record. A stub that a live table holds stays so until a table dies: stubs are never
/// removed one by one, and a table's chunks go only with it. So a stub remembered here is valid while no chunk has
/// been removed since; the first removal empties the memo. One thread at a time, as its user.
class ValidStubMemo
{
public:
    /// KoDbObjectId::isValid, answered from the memo where it holds the id's stub.
    bool isValid(KoDbObjectId id) noexcept
    {
        const KoDbStub* stub = id.stub();
        // The count is read before the test, so that a removal during the test makes the next call test again.
        const std::uint64_t removals = gChunkRemovals.load(std::memory_order_acquire);
        const KoDbStub*& slot = mStubs[(reinterpret_cast<std::uintptr_t>(stub) / kStubAlignment) % mStubs.size()];
        if (stub && slot == stub && removals == mRemovals)
            return true;
        if (!id.isValid())
            return false;
        if (removals != mRemovals) {
            mStubs.fill(nullptr);
            mRemovals = removals;
        }
        slot = stub;
        return true;
    }

private:
    static constexpr std::uintptr_t kStubAlignment = 16;
    std::array<const KoDbStub*, 32> mStubs{};
    std::uint64_t mRemovals = 0;
};

} // namespace kodb
