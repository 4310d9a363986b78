// The memory of implementation objects: objects of many sizes, made and dropped in any order and from several
// threads, keep their own state.

#include <kodb/database/objects/object.h>

#include "database/objects/object_imp.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

// An object whose implementation carries a payload filled with one byte, so that any overlap shows.
class Marked : public KoDbObject
{
public:
    using KoDbObject::KoDbObject;
    // Lets a test check an object through this base without knowing its payload size, which exists
    // only as a template argument below.
    virtual bool intact() const = 0;
};

// Bytes sets the size of the whole implementation object, so each instantiation asks for a
// different amount of memory.
template <std::size_t Bytes>
class MarkedImp : public KoDbImpObject
{
public:
    MarkedImp(KoDbObject* object, std::uint8_t mark) : KoDbImpObject(object), mMark(mark)
    {
        std::memset(mPayload, mark, Bytes);
    }
    bool intact() const
    {
        // The mark is stored apart from the payload, and every byte must still equal it. Another
        // object's write shows only if it carries a different mark, which is why callers vary the
        // marks.
        return std::all_of(mPayload, mPayload + Bytes, [&](unsigned char byte) { return byte == mMark; });
    }

private:
    std::uint8_t mMark;
    unsigned char mPayload[Bytes];
};

template <std::size_t Bytes>
class MarkedObject : public Marked
{
public:
    explicit MarkedObject(std::uint8_t mark) : Marked(new MarkedImp<Bytes>(this, mark)) {}
    // The cast holds because the constructor made the implementation with the same Bytes.
    bool intact() const override { return static_cast<const MarkedImp<Bytes>*>(imp())->intact(); }
};

// Implementation objects from the smallest past the largest that the heaps serve, across their size steps.
std::unique_ptr<Marked> makeMarked(int kind, std::uint8_t mark)
{
    // Kinds wrap around, so callers may pass a running count: kind 11 gives 3, a payload of 104
    // bytes. Kind 7 falls to the default.
    switch (kind % 8) {
    case 0: return std::make_unique<MarkedObject<1>>(mark);
    case 1: return std::make_unique<MarkedObject<16>>(mark);
    case 2: return std::make_unique<MarkedObject<17>>(mark);
    case 3: return std::make_unique<MarkedObject<104>>(mark);
    case 4: return std::make_unique<MarkedObject<150>>(mark);
    case 5: return std::make_unique<MarkedObject<200>>(mark);
    case 6: return std::make_unique<MarkedObject<208>>(mark);
    default: return std::make_unique<MarkedObject<400>>(mark);
    }
}

} // namespace

TEST(ObjectMemory, ObjectsOfEverySizeKeepTheirStateWhileOthersComeAndGo)
{
    std::mt19937 random(12345);
    std::vector<std::unique_ptr<Marked>> objects;
    // 500 objects of each size. The mark keeps the low eight bits of the count, so object 300
    // carries 44.
    for (int at = 0; at < 4000; ++at)
        objects.push_back(makeMarked(at, static_cast<std::uint8_t>(at)));
    std::shuffle(objects.begin(), objects.end(), random);
    // Shrinking destroys the tail, which after the shuffle is a random mix of sizes: 1333 of 4000
    // objects stay and leave gaps of every kind between them.
    objects.resize(objects.size() / 3);
    // 7 shares no factor with 8, so the kinds still pass through all eight sizes, in another
    // order: 3, 2, 1, 0, 7 and so on.
    for (int at = 0; at < 4000; ++at)
        objects.push_back(makeMarked(at * 7 + 3, static_cast<std::uint8_t>(at + 100)));
    std::shuffle(objects.begin(), objects.end(), random);
    objects.resize(objects.size() / 2);
    for (int at = 0; at < 2000; ++at)
        objects.push_back(makeMarked(at * 5 + 1, static_cast<std::uint8_t>(at + 200)));
    for (const std::unique_ptr<Marked>& object : objects)
        ASSERT_TRUE(object->intact());
}

TEST(ObjectMemory, ThreadsMakeAndDropObjectsAtOnce)
{
    constexpr int kThreads = 4;
    // Each thread writes its own element only, so the counts need no lock; they are read after the
    // joins.
    std::vector<int> damaged(kThreads, 0);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([thread, &damaged] {
            std::vector<std::unique_ptr<Marked>> batch;
            for (int round = 0; round < 200; ++round) {
                // Marks run from 0 to 199 and differ between threads, so memory handed to two
                // threads at once would show.
                for (int at = 0; at < 50; ++at)
                    batch.push_back(makeMarked(at + round, static_cast<std::uint8_t>(thread * 50 + at)));
                for (const std::unique_ptr<Marked>& object : batch)
                    damaged[static_cast<std::size_t>(thread)] += object->intact() ? 0 : 1;
                // Drops the 40 oldest of the 50 just added, so the batch grows by 10 a round and
                // objects live across several rounds.
                batch.erase(batch.begin(), batch.begin() + 40);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(damaged, std::vector<int>(kThreads, 0));
}

// A child forked while other threads make and drop objects, one of them holding the heaps' lock at the fork, makes
// and drops objects of its own at once.
TEST(ObjectMemory, AProcessForkedWhileOtherThreadsMakeObjectsMakesItsOwn)
{
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 2; ++thread)
        threads.emplace_back([thread, &stop] {
            // Relaxed order is enough: the flag only ends the loop and publishes no other data.
            for (int at = 0; !stop.load(std::memory_order_relaxed); ++at)
                makeMarked(at + thread, 1).reset();
        });
    int hung = -1;
    for (int round = 0; round < 100 && hung < 0; ++round) {
        // The child has only the thread that called fork, so a lock copied while another thread
        // held it has no owner there to release it.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int kind = 0; kind < 8; ++kind)
                if (!makeMarked(kind, 2)->intact())
                    _exit(1);
            // _exit skips the exit handlers and static destructors that the child inherited from
            // the test process.
            _exit(0);
        }
        int status = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (::waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // If the loop already reaped the child, this call returns -1 and leaves status as it was.
        // It returns 0 only for a child still running after ten seconds, which is then killed and
        // reaped.
        if (::waitpid(child, &status, WNOHANG) == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            // Ends the rounds, so a hang costs one timeout and not a hundred.
            hung = round;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        }
    }
    // Must come before the joins, since the threads loop until they see it.
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(hung, -1) << "the child waits on the heaps' lock that a thread it does not have held";
}
