#include "storage/container/page_jobs_2007.h"

#include "storage/container/container_2007.h"
#include "storage/container/reed_solomon.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

namespace kodb::container {

namespace {

std::uint64_t roundTo8(std::uint64_t n)
{
    return (n + 7) / 8 * 8;
}

// Pages stored as they are keep their bytes together and the check bytes behind them.
bool appendedFraming(const ZsfPageJob& job)
{
    return job.uncompressed;
}

bool unpadded(const ZsfPageJob& job, const ZsfContainer2007& c)
{
    return job.uncompressed && c.mVersion >= kVersion2007;
}

// Thread rule: a transform hands out a buffer that stays valid until its next call; the page workers take turns
// with transforms under this lock, so that each copies what it was given before another call is made.
std::mutex gTransformLock;

void releaseNode(ZsfContainer2007& c, ZsfStreamPage& page)
{
    if (page.fileNode)
        c.mSpace.releasePage(page.fileNode);
    page.fileNode = nullptr;
}

// Makes one page-table change: only the worker whose turn it is calls this.
void applyPlacement(ZsfContainer2007& c, ZsfPagePlacement& placement)
{
    ZsfStreamPage& page = *placement.page;
    if (placement.action == ZsfPagePlacement::release) {
        releaseNode(c, page);
    } else if (placement.action == ZsfPagePlacement::place) {
        try {
            const std::uint64_t room = c.mSpace.roundUp(placement.room);
            if (page.fileNode) {
                const bool fits = page.fileNode->size >= room;
                const bool tooRoomy = page.fileNode->size > room + c.mSpace.minGap && !placement.keepPlace;
                if (!fits && placement.keepPlace)
                    c.reportError(SystemError::allottedSpaceExceeded);
                if (!fits || tooRoomy)
                    releaseNode(c, page);
            }
            if (!page.fileNode)
                page.fileNode = c.mSpace.allocatePage(room);
            ZsfIoRequest r;
            r.kind = ZsfIoRequest::write;
            r.container = &c;
            r.offset = c.mOrigin + page.fileNode->offset;
            r.writeData = std::move(placement.coded);
            postIo(std::move(r));
            page.failure = SystemError::success;
        } catch (const std::bad_alloc&) {
            // The page is not written: the commit that needs it is told.
            c.reportError(SystemError::notEnoughMemory);
            c.noteFailure(SystemError::notEnoughMemory);
        }
    }
    if (placement.doneEvent)
        placement.doneEvent->set();
}

// Hands a job's change to the page table in: the change waits until every job with an earlier ticket has made
// its own. The worker that finds the turn free makes every change whose turn has come, its own and those that
// other workers left, so no worker waits for another; it posts their writes in that order too, outside the lock.
void placeInTurn(ZsfPageJob& job)
{
    ZsfContainer2007& c = *job.container;
    ZsfPagePlacement* placement = job.placement.release();
    placement->doneEvent = std::move(job.doneEvent);
    std::unique_lock lock(c.mSpaceLock);
    ZsfPagePlacement** at = &c.mWaitingPlacements;
    while (*at && (*at)->ticket < placement->ticket)
        at = &(*at)->next;
    placement->next = *at;
    *at = placement;
    if (c.mPlacing)
        return;
    c.mPlacing = true;
    while (c.mWaitingPlacements && c.mWaitingPlacements->ticket == c.mServingTicket) {
        std::unique_ptr<ZsfPagePlacement> turn(c.mWaitingPlacements);
        c.mWaitingPlacements = turn->next;
        lock.unlock();
        applyPlacement(c, *turn);
        turn.reset();
        lock.lock();
        ++c.mServingTicket;
        if (c.mAwaitingRoom)
            c.mPlacementRoom.notify_all();
    }
    c.mPlacing = false;
}

// A page coded but not yet placed holds its coded bytes; as many as the two rings hold keep the workers busy.
constexpr std::uint64_t kPlacementsInFlight = 2 * Ring<ZsfPageJob>::kCapacity;

} // namespace

std::uint64_t drawTicket(ZsfContainer2007& c)
{
    std::unique_lock lock(c.mSpaceLock);
    if (c.mNextTicket - c.mServingTicket >= kPlacementsInFlight) {
        c.mAwaitingRoom = true;
        c.mPlacementRoom.wait(lock, [&] { return c.mNextTicket - c.mServingTicket < kPlacementsInFlight; });
        c.mAwaitingRoom = false;
    }
    return c.mNextTicket++;
}

std::uint64_t storedLength2007(std::uint64_t storedSize, bool uncompressed, bool protect, std::uint32_t version)
{
    const std::uint64_t a = roundTo8(storedSize);
    if (!protect)
        return a;
    if (uncompressed)
        return appendedSize(dataCodec(), std::size_t(a), version < kVersion2007);
    return interleavedSize(dataCodec(), std::size_t(a));
}

void runDiscard(ZsfPageJob& job)
{
    ZsfStreamPage& page = *job.page;
    page.dataSize = 0;
    page.data.reset();
    page.storedSize = 0;
    page.failure = SystemError::success;
    job.placement->action = ZsfPagePlacement::release;
    placeInTurn(job);
}

namespace {

// Codes the page into its placement; leaves the action none when the page is not to be written.
void encodePage(ZsfPageJob& job, PageWorkspace& w)
{
    ZsfContainer2007& c = *job.container;
    ZsfStreamPage& page = *job.page;
    ZsfPagePlacement& placement = *job.placement;
    const std::uint8_t* data = page.data.get();
    const std::size_t size = std::size_t(page.dataSize);
    if (!job.uncompressed && std::all_of(data, data + size, [](std::uint8_t b) { return b == 0; })) {
        placement.action = ZsfPagePlacement::release;
        page.dataSize = 0;
        page.storedSize = 0;
        return;
    }
    page.adler = adler32Container(pageAdlerSeed(size, c.mStamp), data, size);
    if (!w.table)
        w.table = std::make_unique<MatchTable>();
    w.stored.resize(std::max<std::size_t>(compressBound(size), roundTo8(size)) + 8);
    std::size_t storedSize = size;
    if (job.uncompressed) {
        std::memcpy(w.stored.data(), data, size);
    } else {
        const std::size_t packed = compress(data, size, w.stored.data(), *w.table);
        if (packed < size)
            storedSize = packed;
        else
            std::memcpy(w.stored.data(), data, size);
    }
    if (job.transform) {
        const std::uint8_t* transformed = nullptr;
        std::size_t transformedSize = 0;
        std::unique_lock transformTurn(gTransformLock);
        if (auto error = job.transform->encode(w.stored.data(), storedSize, transformed, transformedSize);
            !platform::succeeded(error)) {
            transformTurn.unlock();
            c.noteFailure(error);
            return;
        }
        std::vector<std::uint8_t> copy(transformed, transformed + transformedSize);
        transformTurn.unlock();
        copy.resize(std::max<std::size_t>(roundTo8(transformedSize), 8) + 8);
        w.stored = std::move(copy);
        storedSize = transformedSize;
    }
    const std::uint8_t* stored = w.stored.data();
    const std::uint64_t a = roundTo8(storedSize);
    if (w.stored.size() < a)
        w.stored.resize(a);
    std::fill(w.stored.begin() + std::ptrdiff_t(storedSize), w.stored.begin() + std::ptrdiff_t(a), 0);
    page.storedSize = storedSize;
    page.check = crc64Container(containerCrcSeed(storedSize, c.mStamp), stored, storedSize);
    encipherPage(c.mKey, w.stored.data(), storedSize);
    const std::uint64_t length = storedLength2007(storedSize, job.uncompressed, job.protect, c.mVersion);
    auto coded = std::make_shared<std::vector<std::uint8_t>>(length);
    if (!job.protect)
        std::memcpy(coded->data(), w.stored.data(), a);
    else if (appendedFraming(job))
        encodeAppended(dataCodec(), c.mPadPool, w.stored.data(), a, !unpadded(job, c), coded->data());
    else
        encodeInterleaved(dataCodec(), c.mPadPool, w.stored.data(), a, coded->data());
    std::uint64_t room = length;
    if (job.uncompressed && job.capacity)
        room = std::max(room, storedLength2007(job.capacity, true, job.protect, c.mVersion));
    placement.action = ZsfPagePlacement::place;
    placement.coded = std::move(coded);
    placement.room = room;
    placement.keepPlace = job.keepPlace;
}

} // namespace

void runEncode(ZsfPageJob& job, PageWorkspace& w)
{
    try {
        encodePage(job, w);
    } catch (const std::bad_alloc&) {
        // The page is not written: the commit that needs it is told.
        job.container->reportError(SystemError::notEnoughMemory);
        job.container->noteFailure(SystemError::notEnoughMemory);
        job.placement->action = ZsfPagePlacement::none;
    }
    if (job.freeData)
        job.page->data.reset();
    placeInTurn(job);
}

void runDecode(ZsfPageJob& job, PageWorkspace& w)
{
    ZsfContainer2007& c = *job.container;
    ZsfStreamPage& page = *job.page;
    auto fail = [&](SystemError error) {
        if (error == SystemError::fileCorrupt || error == SystemError::notEnoughMemory)
            c.reportError(error);
        page.failure = error;
        if (page.data && !page.dirty)
            page.data.reset();
    };
    if (!platform::succeeded(job.readStatus))
        return fail(job.readStatus == SystemError::handleEof ? SystemError::fileCorrupt : job.readStatus);
    try {
        const std::uint64_t a = roundTo8(page.storedSize);
        w.stored.resize(a + 8);
        const std::uint8_t* coded = job.readBuffer.get();
        if (!job.protect) {
            std::memcpy(w.stored.data(), coded, a);
        } else {
            const RsOutcome outcome =
                appendedFraming(job)
                    ? decodeAppended(dataCodec(), c.mPadPool, coded, a, !unpadded(job, c), w.stored.data())
                    : decodeInterleaved(dataCodec(), c.mPadPool, coded, a, w.stored.data());
            if (outcome.failed)
                return fail(SystemError::fileCorrupt);
            if (outcome.corrected > 0)
                c.reportError(kPageCorrected);
        }
        decipherPage(c.mKey, w.stored.data(), page.storedSize);
        if (crc64Container(containerCrcSeed(page.storedSize, c.mStamp), w.stored.data(), page.storedSize) != page.check)
            return fail(SystemError::fileCorrupt);
        const std::uint8_t* stored = w.stored.data();
        std::size_t storedSize = std::size_t(page.storedSize);
        if (job.transform) {
            std::lock_guard transformTurn(gTransformLock);
            const std::uint8_t* decoded = nullptr;
            std::size_t decodedSize = 0;
            if (auto error = job.transform->decode(stored, storedSize, decoded, decodedSize);
                !platform::succeeded(error))
                return fail(error);
            w.plain.assign(decoded, decoded + decodedSize);
            stored = w.plain.data();
            storedSize = decodedSize;
        }
        // Only the room behind the page's bytes is cleared; the bytes themselves are all written below.
        const std::size_t size = std::size_t(page.dataSize);
        if (size > page.capacity)
            return fail(SystemError::fileCorrupt);
        std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[page.capacity]);
        std::memset(data.get() + size, 0, std::size_t(page.capacity) - size);
        if (job.uncompressed || storedSize == size) {
            if (storedSize != size)
                return fail(SystemError::fileCorrupt);
            std::memcpy(data.get(), stored, size);
        } else if (decompress(stored, storedSize, data.get(), size) != size) {
            return fail(SystemError::fileCorrupt);
        }
        if (adler32Container(pageAdlerSeed(size, c.mStamp), data.get(), size) != page.adler)
            return fail(SystemError::fileCorrupt);
        page.data = std::move(data);
        page.failure = SystemError::success;
    } catch (const std::bad_alloc&) {
        fail(SystemError::notEnoughMemory);
    }
}

} // namespace kodb::container
