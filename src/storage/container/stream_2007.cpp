/*
 * Implements a stream of the 2007 container as a linked list of records that follow each other
 * without gaps and may differ in length. read() and write() find their record with recordFor() and
 * bring in its contents with load() or prepareForWrite(). Buffers in use are kept in a ring, and
 * submit() hands the encoding, decoding and discarding of pages as jobs to the page workers. A
 * record has one job at a time, and waitForJob() must come before its buffer or place is touched.
 * The helpers take no lock themselves and rely on their callers for it.
 */
#include "storage/container/container_2007.h"
#include "storage/container/page_jobs_2007.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kodb::container {

namespace {

constexpr std::size_t kRingLimit = 63;
constexpr std::uint64_t kLongHole = 1024; // pages

std::uint64_t roundTo128(std::uint64_t n)
{
    return (n + 127) / 128 * 128;
}

} // namespace

// Jobs hold plain pointers to the records, so they must be done before the records are deleted.
// Dirty buffers are not written here.
ZsfStream2007::~ZsfStream2007()
{
    waitAll();
    for (ZsfStreamPage* page = mHead; page;) {
        ZsfStreamPage* next = page->next;
        delete page;
        page = next;
    }
}

void ZsfStream2007::setAccess(std::uint32_t mask)
{
    mAccess = mContainer.mAccess & mask;
}

// The new record starts where the last one ends, which keeps the list without gaps. The list owns
// it until removeRecord() or the destructor deletes it.
ZsfStreamPage* ZsfStream2007::appendRecord(std::uint64_t capacity)
{
    auto* page = new ZsfStreamPage;
    page->streamOffset = mTail ? mTail->end() : 0;
    page->capacity = capacity;
    page->prev = mTail;
    (mTail ? mTail->next : mHead) = page;
    mTail = page;
    ++mRecordCount;
    return page;
}

// Varies the length of a compressed record around mPageSize, by at most 7/60 of it. With 4096
// bytes, r1 % 8 of 3 and r2 % 10 of 0, the slack is 204 and the result 4300 or 3892, which
// extendTo() rounds to 4352 or 3968 if no gap is added.
std::uint64_t ZsfStream2007::baseCapacity()
{
    if (stored() || mContainer.mDeterministic)
        return mPageSize;
    const std::uint32_t r1 = mContainer.randomNext(), r2 = mContainer.randomNext(), r3 = mContainer.randomNext();
    const std::uint64_t slack = (std::uint64_t(r1 % 8) * mPageSize) / (60 + r2 % 10);
    return (r3 & 1) ? mPageSize + slack : mPageSize - slack;
}

void ZsfStream2007::extendTo(std::uint64_t p)
{
    while (!mTail || mTail->end() <= p) {
        if (stored()) {
            // A long stretch without data is one hole; a write into it cuts it down to its pages.
            const std::uint64_t e = mTail ? mTail->end() : 0;
            // In an empty stream with pages of 4096, p at 10000 leads to three records of one page
            // each. More than 1024 pages in between become one record, followed by one page for p.
            const std::uint64_t pages = (p - e) / mPageSize;
            appendRecord(pages > kLongHole ? pages * mPageSize : mPageSize);
            continue;
        }
        const std::uint64_t e = mTail ? mTail->end() : 0;
        // With an empty stream, p at 10000 and mPageSize 4096, the first 9984 bytes become one
        // hole and the next record starts there. A gap of up to mPageSize is added to the capacity
        // of the new record instead, so that p lies inside it.
        const std::uint64_t skip = (p - e) / 128 * 128;
        if (skip > mPageSize)
            appendRecord(skip);
        const std::uint64_t e2 = mTail ? mTail->end() : 0;
        appendRecord(std::max<std::uint64_t>(128, roundTo128(baseCapacity() + (p - e2))));
    }
}

// Returns the record that covers p and remembers it in mCurrent. It may append records even for a
// read, since truncate() and a write of length 0 can move mSize without making any.
ZsfStreamPage* ZsfStream2007::recordFor(std::uint64_t p)
{
    if (mCurrent && mCurrent->streamOffset <= p && p < mCurrent->end())
        return mCurrent;
    if (!mTail || p >= mTail->end()) {
        extendTo(p);
        return mCurrent = mTail;
    }
    // The walk starts at the head, the tail or mCurrent. With the tail at 100000, mCurrent at
    // 40000 and p at 30000, the head is picked first and then mCurrent, which is only 10000 away.
    ZsfStreamPage* page = p < mTail->streamOffset / 2 ? mHead : mTail;
    if (mCurrent) {
        const auto distance = [p](const ZsfStreamPage* q) {
            return q->streamOffset > p ? q->streamOffset - p : p - q->streamOffset;
        };
        if (distance(mCurrent) < distance(page))
            page = mCurrent;
    }
    while (page->streamOffset > p)
        page = page->prev;
    while (page->end() <= p)
        page = page->next;
    return mCurrent = page;
}

// Queues one job for the page after any earlier one has ended. The buffer, placement and event are
// allocated before the job is handed over, so bad_alloc from them leaves nothing queued.
void ZsfStream2007::submit(ZsfStreamPage& page, ZsfPageJob::Kind kind, bool freeData)
{
    waitForJob(page);
    ZsfPageJob job;
    job.kind = kind;
    job.page = &page;
    job.container = &mContainer;
    job.capacity = page.capacity;
    job.freeData = freeData;
    job.uncompressed = stored();
    // Once pageFileOffset() has given out a file position, uncompressed pages are asked to stay
    // where they are.
    job.keepPlace = stored() && mDirectAddressing;
    job.transform = mContainer.mTransforms ? mTransform : nullptr;
    if (kind == ZsfPageJob::decode) {
        job.readSize = std::size_t(storedLength2007(page.storedSize, job.uncompressed, true, mContainer.mVersion));
        job.readBuffer.reset(new std::uint8_t[job.readSize]);
    } else {
        job.placement = std::make_unique<ZsfPagePlacement>();
        job.placement->page = &page;
    }
    page.event = std::make_shared<Event>();
    job.doneEvent = page.event;
    // The ticket comes last: once drawn, it must reach a worker, or no later change of the page table is made.
    if (job.placement)
        job.placement->ticket = drawTicket(mContainer);
    submitJob(std::move(job));
}

// Brings in the page's contents if it has any. Success with page.data still null means a hole:
// neither a buffer nor a place in the file.
ZsfStatus ZsfStream2007::load(ZsfStreamPage& page, bool readAhead)
{
    waitForJob(page);
    if (!page.data && page.fileNode) {
        // A failure kept from an earlier job is returned without reading again.
        if (!platform::succeeded(page.failure))
            return page.failure;
        try {
            submit(page, ZsfPageJob::decode, false);
        } catch (const std::bad_alloc&) {
            return SystemError::notEnoughMemory;
        }
        waitForJob(page);
        if (!page.data)
            return platform::succeeded(page.failure) ? SystemError::fileCorrupt : page.failure;
    }
    // The following pages are read ahead, so that the page workers decode them while the caller goes on.
    ZsfStreamPage* next = readAhead && !mContainer.mDeterministic ? page.next : nullptr;
    // Looks at as many following records as there are workers. Those with an event, a buffer, a
    // failure or no place in the file are passed over, and a page read ahead enters the ring only
    // when it is used itself.
    for (std::size_t ahead = 0; next && ahead < pageWorkerCount(); ++ahead, next = next->next) {
        if (!next->event && next->fileNode && !next->data && platform::succeeded(next->failure)) {
            try {
                submit(*next, ZsfPageJob::decode, false);
            } catch (const std::bad_alloc&) {
                break; // reading ahead is only a help
            }
        }
    }
    if (page.data)
        enterRing(page);
    return SystemError::success;
}

// The newest page is at the back. inRing has to agree with the ring's contents, as it decides
// between moving and adding.
void ZsfStream2007::enterRing(ZsfStreamPage& page)
{
    if (page.inRing) {
        // Reads run through a page one piece after another: the newest page stays where it is.
        if (mRing.back() == &page)
            return;
        mRing.erase(std::find(mRing.begin(), mRing.end(), &page));
        mRing.push_back(&page);
        return;
    }
    if (mRing.size() >= kRingLimit)
        evictOne();
    mRing.push_back(&page);
    page.inRing = true;
}

// When C leaves A, B, C, D, the ring becomes B, A, D: A fills the gap and nothing else has to
// shift.
bool leaveRing(std::deque<ZsfStreamPage*>& ring, ZsfStreamPage* page)
{
    const auto found = std::find(ring.begin(), ring.end(), page);
    if (found == ring.end())
        return false;
    // The record trades places with the oldest, which is then dropped: the others keep their places.
    *found = ring.front();
    ring.pop_front();
    return true;
}

void ZsfStream2007::leaveRing(ZsfStreamPage& page)
{
    if (!page.inRing)
        return;
    (void)container::leaveRing(mRing, &page);
    page.inRing = false;
}

// Uncompressed streams and deterministic mode give up the oldest page. Otherwise up to eight
// entries from the old end are tried, each taken on two of the four values of its draw; with 63
// entries and no hit, the fifth oldest goes.
void ZsfStream2007::evictOne()
{
    std::size_t distance = 0;
    if (!stored() && !mContainer.mDeterministic && mRing.size() >= 2) {
        const std::size_t draws = std::min<std::size_t>(mRing.size(), 8);
        distance = draws / 2;
        for (std::size_t i = 0; i < draws; ++i)
            if ((mContainer.randomNext() & 3) < 2) {
                distance = i;
                break;
            }
    }
    evict(*mRing[distance]);
}

// Takes the page out of the ring and lets its buffer go. A dirty page goes to an encode job; for a
// clean one a pending job must end first, as it may still read the buffer.
void ZsfStream2007::evict(ZsfStreamPage& page)
{
    leaveRing(page);
    if (page.dirty) {
        page.dirty = false;
        submit(page, ZsfPageJob::encode, true);
    } else {
        waitForJob(page);
        page.data.reset();
    }
}

// Unlinks and deletes the record. Its place in the file is not given back here, so a record with a
// fileNode needs a discard job first.
void ZsfStream2007::removeRecord(ZsfStreamPage* page)
{
    waitForJob(*page);
    leaveRing(*page);
    if (mCurrent == page)
        mCurrent = nullptr;
    (page->prev ? page->prev->next : mHead) = page->next;
    (page->next ? page->next->prev : mTail) = page->prev;
    --mRecordCount;
    delete page;
}

void ZsfStream2007::waitAll()
{
    for (ZsfStreamPage* page = mHead; page; page = page->next)
        waitForJob(*page);
}

// Queues the discard jobs for all records before removing the first, so the workers can go on
// while removeRecord() waits for one after another.
void ZsfStream2007::discardAll()
{
    for (ZsfStreamPage* page = mHead; page; page = page->next) {
        leaveRing(*page);
        page->dirty = false;
        // A pending write may still give the page its place.
        waitForJob(*page);
        if (page->fileNode)
            submit(*page, ZsfPageJob::discard, true);
    }
    while (mHead)
        removeRecord(mHead);
    mCurrent = nullptr;
}

// A record that holds nothing is cut to the pages around the position before it gets a buffer.
ZsfStatus ZsfStream2007::prepareForWrite(ZsfStreamPage*& page)
{
    // load() also waits for a pending job, so no worker is reading the buffer that write() is
    // about to change.
    if (auto error = load(*page, true); !platform::succeeded(error))
        return error;
    if (page->data)
        return SystemError::success;
    const std::uint64_t p = mPosition;
    // With pages of 4096, an empty record from 0 to 409600 and a write at 20000, the first cut
    // leaves 16384 bytes as a hole in front. The second cuts at 20480, so only the 4096 bytes in
    // between get a buffer.
    if (p - page->streamOffset > 2 * std::uint64_t(mPageSize)) {
        const std::uint64_t keep = (p - page->streamOffset) / mPageSize * mPageSize;
        auto* rest = new ZsfStreamPage;
        rest->streamOffset = page->streamOffset + keep;
        rest->capacity = page->capacity - keep;
        page->capacity = keep;
        rest->prev = page;
        rest->next = page->next;
        (page->next ? page->next->prev : mTail) = rest;
        page->next = rest;
        ++mRecordCount;
        page = rest;
    }
    if (page->end() - p > 2 * std::uint64_t(mPageSize)) {
        const std::uint64_t cut = (p / mPageSize + 1) * mPageSize;
        auto* rest = new ZsfStreamPage;
        rest->streamOffset = cut;
        // Taken before page->capacity shrinks, because end() moves with it.
        rest->capacity = page->end() - cut;
        page->capacity = cut - page->streamOffset;
        rest->prev = page;
        rest->next = page->next;
        (page->next ? page->next->prev : mTail) = rest;
        page->next = rest;
        ++mRecordCount;
    }
    // Zeroed, so that the bytes around the written piece read as zeros.
    page->data.reset(new std::uint8_t[page->capacity]());
    page->dataSize = 0;
    mCurrent = page;
    enterRing(*page);
    return SystemError::success;
}

ZsfStatus ZsfStream2007::write(const void* buffer, std::uint32_t length)
{
    if (!(mAccess & kZsfWrite) || !mContainer.writable())
        return SystemError::accessDenied;
    std::lock_guard lock(mContainer.mLock);
    mContainer.mModified = true;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    try {
        std::uint32_t done = 0;
        while (done < length) {
            ZsfStreamPage* page = recordFor(mPosition);
            if (auto error = prepareForWrite(page); !platform::succeeded(error))
                return error;
            const std::uint64_t within = mPosition - page->streamOffset;
            const std::uint32_t piece = std::uint32_t(std::min<std::uint64_t>(length - done, page->capacity - within));
            std::memcpy(page->data.get() + within, bytes + done, piece);
            page->dirty = true;
            page->failure = SystemError::success;
            // dataSize marks the end of the used part, not the number of bytes written: 100 bytes
            // at 500 within the record make it 600.
            page->dataSize = std::max(page->dataSize, within + piece);
            done += piece;
            mPosition += piece;
            mSize = std::max(mSize, mPosition);
        }
    } catch (const std::bad_alloc&) {
        return SystemError::notEnoughMemory;
    }
    mSize = std::max(mSize, mPosition);
    return SystemError::success;
}

// length comes back as the bytes delivered, also when the end of the stream or an error cuts the
// read short.
ZsfStatus ZsfStream2007::read(void* buffer, std::uint32_t& length)
{
    const std::uint32_t wanted = length;
    length = 0;
    std::lock_guard lock(mContainer.mLock);
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    try {
        while (length < wanted) {
            if (mPosition >= mSize)
                return SystemError::handleEof;
            ZsfStreamPage* page = recordFor(mPosition);
            if (auto error = load(*page, true); !platform::succeeded(error))
                return error;
            const std::uint64_t within = mPosition - page->streamOffset;
            const std::uint32_t piece =
                std::uint32_t(std::min<std::uint64_t>({wanted - length, mSize - mPosition, page->capacity - within}));
            if (page->data)
                std::memcpy(bytes + length, page->data.get() + within, piece);
            else
                std::memset(bytes + length, 0, piece);
            length += piece;
            mPosition += piece;
        }
    } catch (const std::bad_alloc&) {
        return SystemError::notEnoughMemory;
    }
    return SystemError::success;
}

// The current record stays: the next access walks from it, which for the reads of a drawing is a step or two.
ZsfStatus ZsfStream2007::seek(std::int64_t offset, std::uint32_t origin)
{
    std::int64_t base = 0;
    switch (static_cast<kodb::platform::SeekOrigin>(origin)) {
    case kodb::platform::SeekOrigin::begin: base = 0; break;
    case kodb::platform::SeekOrigin::current: base = std::int64_t(mPosition); break;
    case kodb::platform::SeekOrigin::end: base = std::int64_t(mSize); break;
    default: return SystemError::invalidParameter;
    }
    if (base + offset < 0)
        return SystemError::negativeSeek;
    mPosition = std::uint64_t(base + offset);
    return SystemError::success;
}

ZsfStatus ZsfStream2007::tell(std::uint64_t* position)
{
    if (!position)
        return SystemError::invalidParameter;
    *position = mPosition;
    return SystemError::success;
}

ZsfStatus ZsfStream2007::getSize(std::uint64_t* size)
{
    if (!size)
        return SystemError::invalidParameter;
    *size = mSize;
    return SystemError::success;
}

// Ends the stream at the current position. Growing only moves mSize, and recordFor() adds the
// records when they are needed. When shrinking, mSize changes last, so after an error the old size
// still stands.
ZsfStatus ZsfStream2007::truncate()
{
    if (!(mAccess & kZsfWrite) || !mContainer.writable())
        return SystemError::accessDenied;
    std::lock_guard lock(mContainer.mLock);
    mContainer.mModified = true;
    if (mPosition >= mSize) {
        mSize = mPosition;
        return SystemError::success;
    }
    try {
        ZsfStreamPage* page = recordFor(mPosition);
        ZsfStreamPage* firstGone = page;
        // A record that starts exactly at the new end goes as a whole. Otherwise it stays with its
        // first keep bytes, and removal begins with the record behind it.
        if (mPosition != page->streamOffset) {
            if (auto error = load(*page, false); !platform::succeeded(error))
                return error;
            const std::uint64_t keep = mPosition - page->streamOffset;
            if (page->data) {
                // Bytes behind the new end must read as zeros if the stream grows again.
                std::memset(page->data.get() + keep, 0, std::size_t(page->capacity - keep));
                page->dirty = true;
            }
            page->dataSize = std::min(page->dataSize, keep);
            firstGone = page->next;
        }
        for (ZsfStreamPage* gone = firstGone; gone; gone = gone->next) {
            leaveRing(*gone);
            gone->dirty = false;
            // A pending write may still give the page its place.
            waitForJob(*gone);
            if (gone->fileNode)
                submit(*gone, ZsfPageJob::discard, true);
        }
        while (firstGone) {
            ZsfStreamPage* next = firstGone->next;
            removeRecord(firstGone);
            firstGone = next;
        }
    } catch (const std::bad_alloc&) {
        return SystemError::notEnoughMemory;
    }
    mSize = mPosition;
    return SystemError::success;
}

// Makes a range read as zeros while size and position stay as they are.
ZsfStatus ZsfStream2007::discardRange(std::uint64_t from, std::uint64_t to)
{
    if (!(mAccess & kZsfWrite) || !mContainer.writable())
        return SystemError::accessDenied;
    if (from > to)
        return SystemError::invalidParameter;
    std::lock_guard lock(mContainer.mLock);
    if (from >= mSize)
        return SystemError::success;
    to = std::min(to, mSize);
    mContainer.mModified = true;
    const std::uint64_t saved = mPosition;
    ZsfStatus result = SystemError::success;
    try {
        if (stored()) {
            // Uncompressed pages are overwritten through write(), which works at mPosition and
            // locks again. Hence the saved position, and the need for a lock that one thread can
            // take twice.
            static const std::uint8_t zeros[512] = {};
            mPosition = from;
            while (mPosition < to && platform::succeeded(result))
                result = write(zeros, std::uint32_t(std::min<std::uint64_t>(512, to - mPosition)));
        } else {
            for (ZsfStreamPage* page = recordFor(from); page && page->streamOffset < to; page = page->next) {
                const std::uint64_t start = std::max(from, page->streamOffset), stop = std::min(to, page->end());
                waitForJob(*page);
                // Compared with dataSize and not with capacity: a record that uses 1000 of its
                // 4352 bytes is released by a range that covers just those 1000.
                if (from <= page->streamOffset && to >= page->streamOffset + page->dataSize) {
                    leaveRing(*page);
                    page->dirty = false;
                    if (page->fileNode || page->data)
                        submit(*page, ZsfPageJob::discard, true);
                    continue;
                }
                if (auto error = load(*page, false); !platform::succeeded(error)) {
                    result = error;
                    break;
                }
                if (!page->data)
                    continue; // a hole reads as zeros already
                std::memset(page->data.get() + (start - page->streamOffset), 0, std::size_t(stop - start));
                page->dirty = true;
                page->dataSize = std::max(page->dataSize, stop - page->streamOffset);
            }
        }
    } catch (const std::bad_alloc&) {
        result = SystemError::notEnoughMemory;
    }
    mPosition = saved;
    mCurrent = nullptr;
    return result;
}

// Without drop, the dirty pages are queued for writing and keep their buffers, and the call does
// not wait for the last jobs. With drop, the ring is emptied and every record is waited for before
// the transform is finished.
ZsfStatus ZsfStream2007::flush(bool drop)
{
    std::lock_guard lock(mContainer.mLock);
    try {
        if (!drop) {
            std::vector<ZsfStreamPage*> dirty;
            // The ring holds all dirty pages, since a page enters it before it is marked dirty and
            // loses the mark when it leaves.
            for (ZsfStreamPage* page : mRing)
                if (page->dirty)
                    dirty.push_back(page);
            while (!dirty.empty()) {
                const std::size_t pick = mContainer.mDeterministic ? 0 : mContainer.randomNext() % dirty.size();
                ZsfStreamPage* page = dirty[pick];
                dirty.erase(dirty.begin() + std::ptrdiff_t(pick));
                page->dirty = false;
                submit(*page, ZsfPageJob::encode, false);
            }
        } else {
            while (!mRing.empty())
                evict(*mRing.front());
            // Pages read ahead but never used are let go too.
            for (ZsfStreamPage* page = mHead; page; page = page->next) {
                waitForJob(*page);
                if (!page->dirty)
                    page->data.reset();
            }
            mCurrent = nullptr;
        }
    } catch (const std::bad_alloc&) {
        return SystemError::notEnoughMemory;
    }
    if (drop && mTransform)
        return mTransform->finish();
    return SystemError::success;
}

ZsfStatus ZsfStream2007::getInfo(ZsfStreamInfo* info)
{
    if (!info)
        return SystemError::invalidParameter;
    std::lock_guard lock(mContainer.mLock);
    // Jobs may still change a page's place and stored size, so the sums wait for them.
    waitAll();
    *info = ZsfStreamInfo{};
    for (const ZsfStreamPage* page = mHead; page; page = page->next)
        if (page->fileNode) {
            info->fileBytes += page->fileNode->size;
            info->dataBytes += page->storedSize;
        }
    info->size = mSize;
    info->method = mMethod;
    info->level = mLevel;
    info->pageSize = mPageSize;
    info->id = mHash;
    info->flags = mFlags;
    std::copy_n(mName.begin(), std::min<std::size_t>(mName.size(), 63), info->name);
    return SystemError::success;
}

// Delivers the stored bytes of the first page from offset on that has any. offset may lie anywhere
// in a record and comes back at the end of the record delivered. A null data pointer with success
// means there are no more. The data is valid until the next call, which reuses mRawPage.
ZsfStatus ZsfStream2007::nextPage(const std::uint8_t** data, std::uint32_t* size, std::uint64_t* offset)
{
    if (!data || !size || !offset)
        return SystemError::invalidParameter;
    std::lock_guard lock(mContainer.mLock);
    *data = nullptr;
    *size = 0;
    if (*offset >= mSize)
        return SystemError::success;
    try {
        for (ZsfStreamPage* page = recordFor(*offset); page; page = page->next) {
            // A changed page is encoded first, so that the bytes read from the file below are not
            // older than the buffer.
            if (page->dirty) {
                page->dirty = false;
                submit(*page, ZsfPageJob::encode, false);
            }
            waitForJob(*page);
            if (!page->fileNode || page->storedSize == 0)
                continue;
            const std::uint64_t length = storedLength2007(page->storedSize, stored(), true, mContainer.mVersion);
            // The length must fit both the page's place in the file and the 32 bits of size.
            if (length > page->fileNode->size || length > 0xFFFFFFFFu)
                return SystemError::fileCorrupt;
            mRawPage.resize(length);
            if (auto error = readSync(mContainer, mContainer.mOrigin + page->fileNode->offset, mRawPage.data(), length);
                !platform::succeeded(error))
                return error;
            *data = mRawPage.data();
            *size = std::uint32_t(length);
            *offset = page->end();
            return SystemError::success;
        }
    } catch (const std::bad_alloc&) {
        return SystemError::notEnoughMemory;
    }
    return SystemError::success;
}

// Translates a stream position into a file position: 5000 in a record that starts at 4096 and is
// placed at 1024, with an origin of 0, gives 1928. A dirty page is encoded first, as that may
// decide its place. A hole gives 0 and noData.
ZsfStatus ZsfStream2007::pageFileOffset(std::uint64_t* position)
{
    if (!position)
        return SystemError::invalidParameter;
    std::lock_guard lock(mContainer.mLock);
    if (*position >= mSize)
        return SystemError::handleEof;
    try {
        ZsfStreamPage* page = recordFor(*position);
        if (page->dirty) {
            page->dirty = false;
            submit(*page, ZsfPageJob::encode, false);
        }
        waitForJob(*page);
        if (!page->fileNode) {
            *position = 0;
            return SystemError::noData;
        }
        *position = mContainer.mOrigin + page->fileNode->offset + (*position - page->streamOffset);
        // From now on submit() asks for uncompressed pages to keep their place, so that the
        // position given out goes on matching.
        mDirectAddressing = true;
    } catch (const std::bad_alloc&) {
        return SystemError::notEnoughMemory;
    }
    return SystemError::success;
}

} // namespace kodb::container
