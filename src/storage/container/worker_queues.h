#pragma once

#include <kodb/platform/files/system_error.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The process-wide workers of the 2007 layout: one performs file reads and writes in posting order, a few others
// encode and decode pages. Each is fed by a ring of 256 entries of which 255 are used; a post into a full ring
// waits. They run while at least one 2007-layout container is open; the last close, which has waited for its own
// work, stops both.

class KoFsStreamCallBack;

namespace kodb::container {

using kodb::platform::SystemError;

/// A one-shot signal that one thread waits for.
class Event
{
public:
    void set();
    void wait();

private:
    std::mutex mMutex;
    std::condition_variable mDone;
    bool mSet = false;
};

class ZsfContainer2007;
struct ZsfStreamPage;

/// One file transfer.
struct ZsfIoRequest
{
    enum Kind : std::uint8_t {
        barrier,
        read,
        write,
    };
    Kind kind = barrier;
    ZsfContainer2007* container = nullptr;
    std::uint64_t offset = 0;
    std::uint8_t* readInto = nullptr; ///< reads: the destination, of readSize bytes
    std::size_t readSize = 0;
    std::shared_ptr<std::vector<std::uint8_t>> writeData; ///< writes: the bytes, freed by the worker
    bool cutAfter = false;                                ///< writes: the file ends right after them
    std::shared_ptr<Event> doneEvent;
    SystemError* status = nullptr; ///< where a read's outcome goes (may be null)
    /// Reads: called after the read, with its outcome; it takes over the rest of the request.
    void (*onDone)(void* argument, SystemError status) = nullptr;
    void* doneArgument = nullptr;
};

/// What an encode or discard job changes in its container's page table: the release of the page's place, or a
/// place for its coded bytes and their write. The page workers code pages in any order, but these changes are
/// made in the order in which the jobs were submitted (their tickets), so that where each page lands and the order
/// of the writes that fill the file do not depend on which worker ended first.
struct ZsfPagePlacement
{
    enum Action : std::uint8_t {
        none,    ///< the job failed: nothing changes, but its turn still passes
        release, ///< the page keeps no place in the file
        place,   ///< the page keeps its place while coded fits, or gets a new one; coded is written there
    };
    std::uint64_t ticket = 0;
    Action action = none;
    ZsfStreamPage* page = nullptr;
    std::shared_ptr<std::vector<std::uint8_t>> coded;
    std::uint64_t room = 0;           ///< the bytes the place needs, before rounding to the alignment
    bool keepPlace = false;           ///< keep a roomier place too
    std::shared_ptr<Event> doneEvent; ///< set once the change is made
    ZsfPagePlacement* next = nullptr; ///< among those waiting for their turn, by ticket
};

/// One page job.
struct ZsfPageJob
{
    enum Kind : std::uint8_t {
        barrier,
        decode,
        encode,
        discard,
    };
    Kind kind = barrier;
    ZsfStreamPage* page = nullptr;
    ZsfContainer2007* container = nullptr;
    /// Decode: the stored bytes, read from the file over whatever the buffer held before, so it starts unfilled.
    std::unique_ptr<std::uint8_t[]> readBuffer;
    std::size_t readSize = 0;
    SystemError readStatus = SystemError::success;
    std::uint64_t capacity = 0;
    bool freeData = false;                   ///< encode: free the page's data afterwards
    bool uncompressed = false;               ///< store as it is
    bool protect = true;                     ///< Reed-Solomon coding
    bool keepPlace = false;                  ///< keep the page's place while its encoded form fits
    KoFsStreamCallBack* transform = nullptr; ///< the stream's page transform, when transforms are on
    /// Encode and discard jobs: their change of the page table, with the job's ticket; it takes over doneEvent.
    std::unique_ptr<ZsfPagePlacement> placement;
    std::shared_ptr<Event> doneEvent;
};

template <typename Entry>
class Ring
{
public:
    static constexpr std::size_t kCapacity = 256;
    bool empty() const { return mHead == mTail; }
    bool full() const { return (mTail + 1) % kCapacity == mHead; }
    void push(Entry&& e)
    {
        mEntries[mTail] = std::move(e);
        mTail = (mTail + 1) % kCapacity;
    }
    Entry pop()
    {
        Entry e = std::move(mEntries[mHead]);
        mEntries[mHead] = Entry{};
        mHead = (mHead + 1) % kCapacity;
        return e;
    }
    std::size_t head() const { return mHead; }
    std::size_t tail() const { return mTail; }
    Entry& at(std::size_t index) { return mEntries[index]; }
    /// Moves the entry at index to the front.
    void moveToFront(std::size_t index)
    {
        if (index == mHead)
            return;
        if (!full()) {
            mHead = (mHead + kCapacity - 1) % kCapacity;
            mEntries[mHead] = std::move(mEntries[index]);
            mEntries[index] = Entry{};
        } else {
            std::swap(mEntries[index], mEntries[mHead]);
        }
    }

private:
    std::vector<Entry> mEntries = std::vector<Entry>(kCapacity);
    std::size_t mHead = 0;
    std::size_t mTail = 0;
};

/// Starts both workers for the first open container; stops them, after draining, when the last one closes.
SystemError attachWorkers();
void detachWorkers();

/// Posts a request; waits while the ring is full.
void postIo(ZsfIoRequest&& request);
/// Waits until every request posted before has been performed.
void flushIo();
/// Reads exactly size bytes at an offset, waiting: the read's error, or handleEof when the file ends first.
SystemError readSync(ZsfContainer2007& container, std::uint64_t offset, void* buffer, std::size_t size);
/// Copies the bytes and posts their write; returns at once.
SystemError writeAsync(ZsfContainer2007& container, std::uint64_t offset, const void* data, std::size_t size,
                       bool cutAfter = false);

/// Hands a job to the page worker; a decode job first goes through a file read. An encode or discard job comes
/// with its placement, whose ticket the container gave it last, right before this call.
void submitJob(ZsfPageJob&& job);
/// Waits for the page's pending job, moving it to the front of the queue first.
void waitForJob(ZsfStreamPage& page);
/// Waits until every job submitted before has ended.
void drainJobs();

/// How many page workers run.
std::size_t pageWorkerCount();

} // namespace kodb::container
