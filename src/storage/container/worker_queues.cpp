#include "storage/container/worker_queues.h"

#include "storage/container/container_2007.h"
#include "storage/container/page_jobs_2007.h"

#include <kodb/platform/system/machine.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <utility>

namespace kodb::container {

void Event::set()
{
    std::lock_guard lock(mMutex);
    mSet = true;
    mDone.notify_all();
}

void Event::wait()
{
    std::unique_lock lock(mMutex);
    mDone.wait(lock, [&] { return mSet; });
}

namespace {

constexpr std::size_t kPieceLimit = 0x8000000; // one system call moves at most 128 MiB

constexpr auto kStopWait = std::chrono::milliseconds(100);

// The threads started together; those of a queue that has been stopped since find themselves replaced and end.
struct Crew
{
    std::size_t running = 0;          ///< threads that have not left their loop
    std::vector<std::uint32_t> ids;   ///< the system's numbers of the threads, for their priority
    std::vector<std::thread> threads; ///< guarded by the queue's lock like the rest
};

template <typename Entry>
struct Worker
{
    std::mutex mutex;
    std::condition_variable spaceEvent;
    std::condition_variable workEvent;
    std::condition_variable idle;
    std::condition_variable ended;
    Ring<Entry> ring;
    bool stopping = false;
    std::size_t active = 0; ///< entries taken and not yet finished
    std::shared_ptr<Crew> crew = std::make_shared<Crew>();
    /// The crew that the next stop puts in place, made by start() where a failed allocation can reach the caller,
    /// so that a stop allocates nothing and always ends the threads.
    std::shared_ptr<Crew> spare;

    // A post that waits for room while the queue is stopped is discarded with what the ring held.
    void post(Entry&& entry)
    {
        std::unique_lock lock(mutex);
        const Crew* at = crew.get();
        spaceEvent.wait(lock, [&] { return !ring.full() || crew.get() != at; });
        if (crew.get() != at)
            return;
        if constexpr (std::is_same_v<Entry, ZsfPageJob>)
            if (entry.page)
                entry.page->queued = true;
        ring.push(std::move(entry));
        workEvent.notify_one();
    }

    // Takes the next entry; false once the queue is stopping or has been stopped since the thread started.
    bool take(const Crew* mine, Entry& out)
    {
        std::unique_lock lock(mutex);
        workEvent.wait(lock, [&] { return stopping || mine != crew.get() || !ring.empty(); });
        if (stopping || mine != crew.get())
            return false;
        out = ring.pop();
        if constexpr (std::is_same_v<Entry, ZsfPageJob>)
            if (out.page)
                out.page->queued = false;
        ++active;
        spaceEvent.notify_one();
        return true;
    }

    void finished(const Crew* mine)
    {
        std::lock_guard lock(mutex);
        if (mine != crew.get())
            return; // taken before a stop that has emptied the queue since
        if (--active == 0 && ring.empty())
            idle.notify_all();
    }

    void waitIdle()
    {
        std::unique_lock lock(mutex);
        idle.wait(lock, [&] { return active == 0 && ring.empty(); });
    }

    // Starts count threads that run loop(crew) until the queue stops; throws std::system_error when a thread
    // cannot be made, leaving those already made running.
    template <typename Loop>
    void start(std::size_t count, Loop loop)
    {
        std::lock_guard lock(mutex);
        if (!spare)
            spare = std::make_shared<Crew>();
        // Each thread files its number first thing; the room is made here, where a failed allocation can reach
        // the caller, since one inside the thread would end the process.
        crew->ids.reserve(crew->ids.size() + count);
        crew->threads.reserve(crew->threads.size() + count);
        for (std::size_t i = 0; i < count; ++i) {
            std::shared_ptr<Crew> mine = crew;
            ++mine->running;
            try {
                mine->threads.emplace_back([this, mine, loop] {
                    {
                        std::lock_guard held(mutex);
                        mine->ids.push_back(platform::threadId());
                    }
                    loop(mine.get());
                    std::lock_guard held(mutex);
                    --mine->running;
                    ended.notify_all();
                });
            } catch (...) {
                --mine->running;
                throw;
            }
        }
    }

    // Ends the threads. A thread leaves as soon as it sees the stop; what is still in the ring is discarded (the
    // open count sees to it that nothing waits for it). A thread in the middle of a transfer is raised one step
    // above normal so that it finishes soon, and is waited for at most 100 ms: one that hangs on its file is let
    // go, and ends on its own when its transfer returns, finding its queue renewed.
    void stop()
    {
        std::unique_lock lock(mutex);
        const std::shared_ptr<Crew> old = crew;
        stopping = true;
        workEvent.notify_all();
        for (const std::uint32_t id : old->ids)
            (void)platform::changeThreadPriorityOf(id, 1);
        const bool allEnded = ended.wait_for(lock, kStopWait, [&] { return old->running == 0; });
        while (!ring.empty())
            (void)ring.pop();
        active = 0;
        // A crew that never started a thread may stay: then start() found no memory for the spare.
        if (spare)
            crew = std::exchange(spare, nullptr);
        stopping = false;
        std::vector<std::thread> threads = std::move(old->threads);
        spaceEvent.notify_all();
        workEvent.notify_all();
        lock.unlock();
        for (auto& thread : threads)
            if (allEnded)
                thread.join();
            else
                thread.detach();
    }
};

using ZsfIoQueue = Worker<ZsfIoRequest>;
using ZsfPageJobQueue = Worker<ZsfPageJob>;

// Thread rule: one I/O worker and one page worker for the process, started by the first container that opens and
// ended by the last that closes; the count and the starting and ending go under the lock, and each queue locks
// its own requests.
std::mutex gWorkersLock;
int gOpenContainers = 0;
ZsfIoQueue gIo;
ZsfPageJobQueue gJobs;

SystemError readFile(ZsfContainer2007& c, std::uint64_t offset, std::uint8_t* buffer, std::size_t size)
{
    while (size > 0) {
        const std::size_t piece = std::min(size, kPieceLimit);
        if (c.mClient) {
            if (auto error = c.mClient->seek(offset); !platform::succeeded(error))
                return error;
            if (auto error = c.mClient->read(buffer, piece); !platform::succeeded(error))
                return error;
        } else {
            std::size_t got = 0;
            if (auto error = c.mFile->readAt(offset, buffer, piece, got); !platform::succeeded(error))
                return error;
            if (got != piece)
                return SystemError::handleEof;
        }
        offset += piece, buffer += piece, size -= piece;
    }
    return SystemError::success;
}

SystemError writeFile(ZsfContainer2007& c, std::uint64_t offset, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const std::size_t piece = std::min(size, kPieceLimit);
        if (c.mClient) {
            if (auto error = c.mClient->seek(offset); !platform::succeeded(error))
                return error;
            if (auto error = c.mClient->write(data, piece); !platform::succeeded(error))
                return error;
        } else {
            std::size_t wrote = 0;
            if (auto error = c.mFile->writeAt(offset, data, piece, wrote); !platform::succeeded(error))
                return error;
        }
        offset += piece, data += piece, size -= piece;
        c.mFileEnd = std::max(c.mFileEnd, offset);
    }
    return SystemError::success;
}

SystemError performWrite(ZsfIoRequest& r)
{
    ZsfContainer2007& c = *r.container;
    // A hole before the write is filled from the padding pool.
    while (c.mFileEnd < r.offset) {
        const std::size_t piece = std::size_t(std::min<std::uint64_t>(512, r.offset - c.mFileEnd));
        if (auto error = writeFile(c, c.mFileEnd, c.mPadPool.data(), piece); !platform::succeeded(error))
            return error;
    }
    const auto& data = *r.writeData;
    if (auto error = writeFile(c, r.offset, data.data(), data.size()); !platform::succeeded(error))
        return error;
    if (r.cutAfter) {
        const std::uint64_t end = r.offset + data.size();
        SystemError error;
        if (c.mClient) {
            error = c.mClient->seek(end);
            if (platform::succeeded(error))
                error = c.mClient->truncateHere();
        } else {
            error = c.mFile->resize(end);
        }
        if (!platform::succeeded(error))
            return error;
        c.mFileEnd = end;
    }
    return SystemError::success;
}

void ioLoop(const Crew* crew)
{
    ZsfIoRequest r;
    while (gIo.take(crew, r)) {
        if (r.kind == ZsfIoRequest::read) {
            const SystemError status = readFile(*r.container, r.offset, r.readInto, r.readSize);
            if (r.status)
                *r.status = status;
            if (r.onDone)
                r.onDone(r.doneArgument, status);
        } else if (r.kind == ZsfIoRequest::write) {
            if (const SystemError status = performWrite(r); !platform::succeeded(status))
                r.container->noteFailure(status);
            r.writeData.reset();
        }
        if (r.doneEvent)
            r.doneEvent->set();
        r = ZsfIoRequest{};
        gIo.finished(crew);
    }
}

void jobLoop(const Crew* crew)
{
    PageWorkspace workspace;
    ZsfPageJob job;
    while (gJobs.take(crew, job)) {
        switch (job.kind) {
        case ZsfPageJob::decode: runDecode(job, workspace); break;
        case ZsfPageJob::encode: runEncode(job, workspace); break;
        case ZsfPageJob::discard: runDiscard(job); break;
        case ZsfPageJob::barrier: break;
        }
        if (job.doneEvent)
            job.doneEvent->set();
        job = ZsfPageJob{};
        gJobs.finished(crew);
    }
}

// A decode job's read has ended: the job goes on to the page worker.
void forwardJob(void* argument, SystemError status)
{
    std::unique_ptr<ZsfPageJob> job(static_cast<ZsfPageJob*>(argument));
    job->readStatus = status;
    gJobs.post(std::move(*job));
}

} // namespace

namespace {

// The page workers; throws std::system_error when a thread cannot be made, leaving those already made running.
void startJobQueue()
{
    gJobs.start(pageWorkerCount(), jobLoop);
}

// Ends the page workers.
void stopJobQueue()
{
    gJobs.stop();
}

} // namespace

SystemError attachWorkers()
{
    std::lock_guard lock(gWorkersLock);
    if (gOpenContainers == 0) {
        try {
            gIo.start(1, ioLoop);
            startJobQueue();
        } catch (const std::system_error&) {
            stopJobQueue();
            gIo.stop();
            return SystemError::notEnoughMemory;
        } catch (const std::bad_alloc&) {
            stopJobQueue();
            gIo.stop();
            return SystemError::notEnoughMemory;
        }
    }
    ++gOpenContainers;
    return SystemError::success;
}

void detachWorkers()
{
    std::lock_guard lock(gWorkersLock);
    if (--gOpenContainers > 0)
        return;
    // The page workers post file requests, so they end before the I/O worker.
    stopJobQueue();
    gIo.stop();
}

void postIo(ZsfIoRequest&& request)
{
    gIo.post(std::move(request));
}

void flushIo()
{
    // The signal lives here, since the wait outlasts the request, and the request holds it without owning it: a
    // flush takes no memory, so a close, which flushes, cannot fail half-way for want of it and leave its container
    // open and the workers running.
    Event done;
    ZsfIoRequest barrier;
    barrier.doneEvent = std::shared_ptr<Event>(std::shared_ptr<Event>(), &done);
    postIo(std::move(barrier));
    done.wait();
}

SystemError readSync(ZsfContainer2007& container, std::uint64_t offset, void* buffer, std::size_t size)
{
    if (size == 0)
        return SystemError::success;
    std::vector<std::uint8_t> bytes;
    try {
        bytes.resize(size);
    } catch (const std::bad_alloc&) {
        return SystemError::notEnoughMemory;
    }
    SystemError status = SystemError::success;
    ZsfIoRequest r;
    r.kind = ZsfIoRequest::read;
    r.container = &container;
    r.offset = offset;
    r.readInto = bytes.data();
    r.readSize = bytes.size();
    r.status = &status;
    // The signal lives here and the request holds it without owning it, as a flush's does: past its buffer the
    // read takes no memory, so a full heap is answered with a status and never thrown.
    Event done;
    r.doneEvent = std::shared_ptr<Event>(std::shared_ptr<Event>(), &done);
    postIo(std::move(r));
    done.wait();
    if (platform::succeeded(status))
        std::memcpy(buffer, bytes.data(), size);
    return status;
}

SystemError writeAsync(ZsfContainer2007& container, std::uint64_t offset, const void* data, std::size_t size,
                       bool cutAfter)
{
    ZsfIoRequest r;
    r.kind = ZsfIoRequest::write;
    r.container = &container;
    r.offset = offset;
    r.cutAfter = cutAfter;
    try {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        r.writeData = std::make_shared<std::vector<std::uint8_t>>(bytes, bytes + size);
    } catch (const std::bad_alloc&) {
        return SystemError::notEnoughMemory;
    }
    postIo(std::move(r));
    return SystemError::success;
}

void submitJob(ZsfPageJob&& job)
{
    if (job.kind == ZsfPageJob::decode) {
        std::unique_ptr<ZsfPageJob> copy;
        try {
            copy = std::make_unique<ZsfPageJob>(std::move(job));
        } catch (const std::bad_alloc&) {
            job.page->failure = SystemError::notEnoughMemory;
            if (job.doneEvent)
                job.doneEvent->set();
            return;
        }
        ZsfIoRequest r;
        r.kind = ZsfIoRequest::read;
        r.container = copy->container;
        r.offset = copy->container->mOrigin + copy->page->fileNode->offset;
        r.readInto = copy->readBuffer.get();
        r.readSize = copy->readSize;
        r.onDone = forwardJob;
        r.doneArgument = copy.release();
        postIo(std::move(r));
        return;
    }
    gJobs.post(std::move(job));
}

void waitForJob(ZsfStreamPage& page)
{
    if (!page.event)
        return;
    {
        std::lock_guard lock(gJobs.mutex);
        if (page.queued) {
            auto& ring = gJobs.ring;
            for (std::size_t i = ring.head(); i != ring.tail(); i = (i + 1) % Ring<ZsfPageJob>::kCapacity)
                if (ring.at(i).page == &page) {
                    ring.moveToFront(i);
                    break;
                }
        }
    }
    page.event->wait();
    page.event.reset();
}

void drainJobs()
{
    gJobs.waitIdle();
}

std::size_t pageWorkerCount()
{
    // Asked on every read; the system's answer costs a file read, so it is taken once.
    static const std::size_t count = [] {
        const std::size_t cores = std::thread::hardware_concurrency();
        return std::clamp<std::size_t>(cores > 1 ? cores - 1 : 1, 1, 4);
    }();
    return count;
}

} // namespace kodb::container
