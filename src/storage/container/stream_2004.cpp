/*
 * Implements a stream of the 2004 container as a sparse array of equal pages, whose slots live in
 * blocks of 256 made on demand. A page with neither a buffer nor a place in the file is a hole and
 * reads as zeros. read() and write() get their pages through loadForRead() and loadForWrite(),
 * which keep the buffers in a list from oldest to newest and reuse the oldest once the cache limit
 * is reached. Changed pages reach the file when their buffer is taken over or in flush().
 */
#include "storage/container/container_2004.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kodb::container {

// Frees the buffers without writing them; changes are kept only if flush() ran before.
ZsfStream2004::~ZsfStream2004()
{
    dropCache();
}

// Creates the block if needed, so it can throw bad_alloc. Page 600 is entry 88 of block 2.
PageSlot2004& ZsfStream2004::slot(std::uint64_t index)
{
    auto& block = mBlocks[index / 256];
    if (!block)
        block = std::make_unique<std::array<PageSlot2004, 256>>();
    PageSlot2004& s = (*block)[index % 256];
    s.streamOffset = index * mPageSize;
    return s;
}

// Creates nothing. The slot returned may still be empty, so callers look at its node and buffer.
PageSlot2004* ZsfStream2004::findSlot(std::uint64_t index) const
{
    const auto block = mBlocks.find(index / 256);
    if (block == mBlocks.end())
        return nullptr;
    return &(*block->second)[index % 256];
}

void ZsfStream2004::makeNewest(PageSlot2004& s)
{
    if (mNewest == &s)
        return;
    unlinkCache(s);
    s.older = mNewest;
    s.newer = nullptr;
    if (mNewest)
        mNewest->newer = &s;
    mNewest = &s;
    if (!mOldest)
        mOldest = &s;
}

// A null link means either an end of the list or a slot outside it; comparing with mNewest and
// mOldest tells which. A slot outside the list thus passes through unchanged.
void ZsfStream2004::unlinkCache(PageSlot2004& s)
{
    if (s.newer)
        s.newer->older = s.older;
    else if (mNewest == &s)
        mNewest = s.older;
    if (s.older)
        s.older->newer = s.newer;
    else if (mOldest == &s)
        mOldest = s.newer;
    s.newer = s.older = nullptr;
}

// Gives the slot a zeroed buffer and makes it the newest. The slot must have none yet, or
// mCachedBytes would count it twice.
ZsfStatus ZsfStream2004::obtainBuffer(PageSlot2004& s)
{
    // With pages of 4096 and a limit of 8192, the third page takes over the buffer of the oldest
    // and mCachedBytes stays the same. A limit below one page still allows one buffer, as there is
    // no oldest to take from.
    if (mCachedBytes + mPageSize > mCacheLimit && mOldest && mOldest != &s) {
        PageSlot2004& victim = *mOldest;
        if (victim.dirty) {
            if (auto error = mContainer.writeDataPage(*this, victim, victim.streamOffset / mPageSize);
                !platform::succeeded(error))
                return error;
            victim.dirty = false;
        }
        unlinkCache(victim);
        s.buffer = std::move(victim.buffer);
    } else {
        try {
            s.buffer.reset(new std::uint8_t[mPageSize]);
        } catch (const std::bad_alloc&) {
            return SystemError::notEnoughMemory;
        }
        mCachedBytes += mPageSize;
    }
    std::memset(s.buffer.get(), 0, mPageSize);
    makeNewest(s);
    return SystemError::success;
}

// Success covers three cases: a cached page, a page just read from the file, or a hole, for which
// out is not set.
ZsfStatus ZsfStream2004::loadForRead(std::uint64_t index, PageSlot2004*& out, bool& hole)
{
    hole = false;
    PageSlot2004* s = findSlot(index);
    if (s && s->buffer) {
        makeNewest(*s);
        out = s;
        return SystemError::success;
    }
    if (!s || !s->node) {
        hole = true;
        return SystemError::success;
    }
    if (auto error = obtainBuffer(*s); !platform::succeeded(error))
        return error;
    if (auto error = mContainer.readDataPage(*this, *s, s->buffer.get()); !platform::succeeded(error)) {
        // The buffer is taken back, or the next read would find it and deliver its contents as the
        // page.
        unlinkCache(*s);
        s->buffer.reset();
        mCachedBytes -= mPageSize;
        return error;
    }
    out = s;
    return SystemError::success;
}

// Reads the stored page first, since the caller may change only part of it, and marks the slot
// dirty.
ZsfStatus ZsfStream2004::loadForWrite(std::uint64_t index, PageSlot2004*& out)
{
    PageSlot2004* s = nullptr;
    try {
        s = &slot(index);
    } catch (const std::bad_alloc&) {
        return SystemError::notEnoughMemory;
    }
    if (!s->buffer) {
        if (auto error = obtainBuffer(*s); !platform::succeeded(error))
            return error;
        if (s->node) {
            if (auto error = mContainer.readDataPage(*this, *s, s->buffer.get()); !platform::succeeded(error)) {
                unlinkCache(*s);
                s->buffer.reset();
                mCachedBytes -= mPageSize;
                return error;
            }
        }
    }
    makeNewest(*s);
    s->dirty = true;
    out = s;
    return SystemError::success;
}

// Writing past the end leaves the pages in between as a hole. After an error the pieces already
// done stay and are counted in mPosition and mSize.
ZsfStatus ZsfStream2004::write(const void* buffer, std::uint32_t length)
{
    if (!(mAccess & kZsfWrite) || !mContainer.writable())
        return SystemError::accessDenied;
    if (!mContainer.isOpen())
        return SystemError::invalidHandle;
    std::lock_guard lock(mContainer.mLock);
    mContainer.mModified = true;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    std::uint32_t done = 0;
    while (done < length) {
        const std::uint64_t index = mPosition / mPageSize, within = mPosition % mPageSize;
        PageSlot2004* s = nullptr;
        if (auto error = loadForWrite(index, s); !platform::succeeded(error))
            return error;
        // With pages of 4096, 5000 bytes at 4000 go as 96, 4096 and 808 into pages 0, 1 and 2.
        const std::uint32_t piece = std::uint32_t(std::min<std::uint64_t>(length - done, mPageSize - within));
        std::memcpy(s->buffer.get() + within, bytes + done, piece);
        done += piece;
        mPosition += piece;
        mSize = std::max(mSize, mPosition);
    }
    // Matters for a write of length 0, which still extends the stream to a position past its end.
    mSize = std::max(mSize, mPosition);
    return SystemError::success;
}

// length goes in as the bytes wanted and comes back as the bytes read, also on an error. With 10
// bytes left and 16 wanted it becomes 10 and the result is handleEof.
ZsfStatus ZsfStream2004::read(void* buffer, std::uint32_t& length)
{
    const std::uint32_t wanted = length;
    length = 0;
    if (!mContainer.isOpen())
        return SystemError::invalidHandle;
    std::lock_guard lock(mContainer.mLock);
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    while (length < wanted) {
        if (mPosition >= mSize)
            return SystemError::handleEof;
        const std::uint64_t index = mPosition / mPageSize, within = mPosition % mPageSize;
        PageSlot2004* s = nullptr;
        bool hole = false;
        if (auto error = loadForRead(index, s, hole); !platform::succeeded(error))
            return error;
        const std::uint32_t piece =
            std::uint32_t(std::min<std::uint64_t>({wanted - length, mPageSize - within, mSize - mPosition}));
        if (hole)
            std::memset(bytes + length, 0, piece);
        else
            std::memcpy(bytes + length, s->buffer.get() + within, piece);
        length += piece;
        mPosition += piece;
    }
    return SystemError::success;
}

ZsfStatus ZsfStream2004::seek(std::int64_t offset, std::uint32_t origin)
{
    std::int64_t base = 0;
    switch (static_cast<kodb::platform::SeekOrigin>(origin)) {
    case kodb::platform::SeekOrigin::begin: base = 0; break;
    case kodb::platform::SeekOrigin::current: base = std::int64_t(mPosition); break;
    case kodb::platform::SeekOrigin::end: base = std::int64_t(mSize); break;
    default: return SystemError::invalidParameter;
    }
    const std::int64_t target = base + offset;
    if (target < 0)
        return SystemError::negativeSeek;
    mPosition = std::uint64_t(target);
    return SystemError::success;
}

ZsfStatus ZsfStream2004::tell(std::uint64_t* position)
{
    if (!position)
        return SystemError::invalidParameter;
    *position = mPosition;
    return SystemError::success;
}

ZsfStatus ZsfStream2004::getSize(std::uint64_t* size)
{
    if (!size)
        return SystemError::invalidParameter;
    *size = mSize;
    return SystemError::success;
}

void ZsfStream2004::setLevel(std::uint32_t level)
{
    if (level <= 9)
        mLevel = level;
}

// Cuts or extends the stream to the current position. discardRange() locks again, so mLock must be
// a lock that one thread can take twice.
ZsfStatus ZsfStream2004::truncate()
{
    if (!(mAccess & kZsfWrite) || !mContainer.writable())
        return SystemError::accessDenied;
    std::lock_guard lock(mContainer.mLock);
    mContainer.mModified = true;
    ZsfStatus result = SystemError::success;
    if (mPosition < mSize)
        result = discardRange(mPosition, mSize);
    // Set after discardRange(), which clips to mSize and would find nothing to do with the new
    // value. The size changes even when discarding failed.
    mSize = mPosition;
    return result;
}

// Empties the slot without writing: changed contents are dropped and the place in the file is
// given back.
void ZsfStream2004::releaseSlot(PageSlot2004& s)
{
    if (s.buffer) {
        unlinkCache(s);
        s.buffer.reset();
        mCachedBytes -= mPageSize;
    }
    if (s.node && mContainer.mFile)
        mContainer.mFile->space.releasePage(s.node);
    s.node = nullptr;
    s.storedSize = 0;
    s.dirty = false;
}

// The range must not reach beyond the page that holds from. loadForWrite() marks the page dirty,
// so the zeros get stored.
ZsfStatus ZsfStream2004::zeroRange(std::uint64_t from, std::uint64_t to)
{
    const std::uint64_t index = from / mPageSize;
    PageSlot2004* s = findSlot(index);
    if (!s || (!s->node && !s->buffer))
        return SystemError::success; // a hole reads as zeros already
    if (auto error = loadForWrite(index, s); !platform::succeeded(error))
        return error;
    std::memset(s->buffer.get() + from % mPageSize, 0, std::size_t(to - from));
    return SystemError::success;
}

ZsfStatus ZsfStream2004::discardRange(std::uint64_t from, std::uint64_t to)
{
    if (!(mAccess & kZsfWrite) || !mContainer.writable())
        return SystemError::accessDenied;
    if (from > to)
        return SystemError::invalidParameter;
    if (from >= mSize)
        return SystemError::success;
    to = std::min(to, mSize);
    std::lock_guard lock(mContainer.mLock);
    mContainer.mModified = true;
    // The partial pages at both ends get zeros; whole pages inside are released, visiting only the slots that
    // exist, so that a sparse stream costs what it stores.
    const std::uint64_t ps = mPageSize;
    // With pages of 4096 and a size of 10000, discarding from 5000 to the end gives 8192 and
    // 12288: bytes 5000 to 8191 are zeroed and page 2 is released. The last page counts as whole
    // when the range reaches the end, as nothing lies behind it.
    const std::uint64_t wholeFrom = (from + ps - 1) / ps * ps;
    const std::uint64_t wholeTo = to == mSize ? (to + ps - 1) / ps * ps : to / ps * ps;
    if (from % ps != 0) {
        const std::uint64_t stop = std::min(to, (from / ps + 1) * ps);
        if (auto error = zeroRange(from, stop); !platform::succeeded(error))
            return error;
    }
    // Skipped when the first call already reached the end of the range, as for 5000 to 6000 within
    // one page.
    if (to != mSize && to % ps != 0 && to / ps * ps >= wholeFrom) {
        if (auto error = zeroRange(to / ps * ps, to); !platform::succeeded(error))
            return error;
    }
    if (wholeFrom < wholeTo)
        for (auto& [b, block] : mBlocks)
            for (std::size_t i = 0; i < 256; ++i) {
                const std::uint64_t start = (b * 256 + i) * ps;
                if (start >= wholeFrom && start + ps <= wholeTo)
                    releaseSlot((*block)[i]);
            }
    // Blocks of slots that hold nothing any more are dropped.
    std::erase_if(mBlocks, [](const auto& entry) {
        // Slots with a buffer must stay, because the cache list points into the block.
        return std::all_of(entry.second->begin(), entry.second->end(),
                           [](const PageSlot2004& s) { return !s.node && !s.buffer; });
    });
    return SystemError::success;
}

// Writes the dirty pages from oldest to newest. A page that fails stays dirty, the others are
// still tried, and the first error is returned.
ZsfStatus ZsfStream2004::flush(bool drop)
{
    ZsfStatus result = SystemError::success;
    if (mContainer.writable() && mContainer.isOpen()) {
        for (PageSlot2004* s = mOldest; s; s = s->newer) {
            if (!s->dirty)
                continue;
            if (auto error = mContainer.writeDataPage(*this, *s, s->streamOffset / mPageSize);
                !platform::succeeded(error)) {
                if (platform::succeeded(result))
                    result = error;
                continue;
            }
            s->dirty = false;
        }
    }
    // Dropping comes after the writing, since dropCache() frees changed buffers as they are.
    if (drop) {
        dropCache();
        if (mTransform) {
            const ZsfStatus finished = mTransform->finish();
            if (platform::succeeded(result))
                result = finished;
        }
    }
    return result;
}

void ZsfStream2004::dropCache()
{
    while (mOldest) {
        PageSlot2004* s = mOldest;
        unlinkCache(*s);
        s->buffer.reset();
        s->dirty = false;
    }
    mCachedBytes = 0;
}

// The list links point into the blocks, so the cache has to be empty before mBlocks is cleared.
void ZsfStream2004::releaseAll()
{
    forEachSlot([&](std::uint64_t, PageSlot2004& s) { releaseSlot(s); });
    dropCache();
    mBlocks.clear();
}

ZsfStatus ZsfStream2004::getInfo(ZsfStreamInfo* info)
{
    if (!info)
        return SystemError::invalidParameter;
    *info = ZsfStreamInfo{};
    forEachSlot([&](std::uint64_t, const PageSlot2004& s) {
        if (s.node) {
            info->fileBytes += s.node->size;
            info->dataBytes += s.storedSize;
        }
    });
    info->size = mSize;
    info->method = mMethod;
    info->level = mLevel;
    info->pageSize = mPageSize;
    info->id = mId;
    info->flags = mFlags;
    std::copy_n(mName.begin(), std::min<std::size_t>(mName.size(), 63), info->name);
    return SystemError::success;
}

// Steps through the stored pages in raw form. offset must be a multiple of the page size and comes
// back behind the page delivered; a null data pointer with success marks the end. The data is
// valid until the next call, which reuses mRawPage, and changes still in the cache are not seen.
ZsfStatus ZsfStream2004::nextPage(const std::uint8_t** data, std::uint32_t* size, std::uint64_t* offset)
{
    if (!data || !size || !offset || *offset % mPageSize != 0)
        return SystemError::invalidParameter;
    std::lock_guard lock(mContainer.mLock);
    for (std::uint64_t at = *offset; at < mSize; at += mPageSize) {
        PageSlot2004* s = findSlot(at / mPageSize);
        if (!s || !s->node)
            continue;
        // The data starts 32 bytes into the page's place, so both must fit in it; 32ull has the
        // sum done in 64 bits.
        if (s->storedSize + 32ull > s->node->size)
            return SystemError::fileCorrupt;
        try {
            mRawPage.resize(s->storedSize);
        } catch (const std::bad_alloc&) {
            return SystemError::notEnoughMemory;
        }
        ZsfFile2004& f = *mContainer.mFile;
        if (auto error = f.readAt(f.pageAreaStart() + s->node->offset + 32, mRawPage.data(), s->storedSize);
            !platform::succeeded(error))
            return error;
        *data = mRawPage.data();
        *size = s->storedSize;
        *offset = at + mPageSize;
        return SystemError::success;
    }
    *data = nullptr;
    *size = 0;
    return SystemError::success;
}

ZsfStatus ZsfStream2004::pageFileOffset(std::uint64_t* position)
{
    if (!position)
        return SystemError::invalidParameter;
    if (*position >= mSize)
        return SystemError::handleEof;
    PageSlot2004* s = findSlot(*position / mPageSize);
    if (!s || !s->node) {
        *position = 0;
        return SystemError::success;
    }
    *position = mContainer.mFile->pageAreaStart() + s->node->offset + 32;
    mDirectAddressing = true;
    return SystemError::success;
}

// Changes only the bits in mask: flags 6 with mask 3 and value 1 become 5.
std::uint32_t ZsfStream2004::setFlags(std::uint32_t mask, std::uint32_t value)
{
    mFlags = (mFlags & ~mask) | (value & mask);
    return mFlags;
}

void ZsfStream2004::setAccess(std::uint32_t mask)
{
    mAccess = mContainer.mAccess & mask;
}

} // namespace kodb::container
