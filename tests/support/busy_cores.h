// Threads that keep every core busy for as long as they live, so that the library's own worker threads are
// scheduled at the machine's whim: what must not depend on their timing is tested under them.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace kodb::test {

class BusyCores
{
public:
    BusyCores()
    {
        const unsigned count = std::max(2u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < count; ++i)
            mThreads.emplace_back([this, i] {
                std::uint64_t x = i + 1;
                while (!mStop.load(std::memory_order_relaxed))
                    for (int k = 0; k < 1000; ++k)
                        x = x * 6364136223846793005ull + 1442695040888963407ull;
                mSink += x;
            });
    }
    ~BusyCores()
    {
        mStop = true;
        for (auto& thread : mThreads)
            thread.join();
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    std::atomic<bool> mStop{false};
    std::atomic<std::uint64_t> mSink{0};
    std::vector<std::thread> mThreads;
};

} // namespace kodb::test
