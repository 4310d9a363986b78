/*
 * Opens, reads and writes a paged container of named streams over a disk file, a caller's file or
 * a client stream. The open calls meet in openFile, which attaches the workers and has
 * readStructure load the header record, the page map and the section map, first in the current
 * form and then in the older one. Streams are owned by mStreams; the one with the empty name is
 * mDefault, which serves the container's own read, write and seek. Changes set mModified, and
 * commit and close go through finishWrites, which writes the maps and the header after the
 * streams. close ends in resetToDefaults, so settings have to be made again before the next open.
 */
#include "storage/container/container_2007.h"

#include "storage/container/container_common.h"

#include <kodb/platform/clock/clock.h>
#include <kodb/platform/system/machine.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

namespace kodb::container {

namespace {

// The limit counts UTF-16 units without the terminator. A longer name is invalidParameter in
// openStream and therefore plainly notFound in findStream.
constexpr std::size_t kNameLimit = 63;

std::uint32_t clockValue()
{
    return std::uint32_t(platform::universalNow().ticks);
}

// A variable that is set but empty counts as not set.
bool deterministicMode()
{
    const std::optional<std::string> value = platform::environmentValue("TARNCOMPRESSIONMODE");
    return value && !value->empty();
}

// Adler-32 over the name's UTF-16 units, low byte first, with a two-byte terminator, started from
// the length plus one. The name "ab" gives the bytes 61 00 62 00 00 00 and the start 3. A result
// of 0 becomes 1, so no stream has the hash 0. openStream hands this value out as the stream's id.
std::uint32_t nameHash(const std::u16string& name)
{
    std::vector<std::uint8_t> bytes;
    for (char16_t c : name)
        bytes.push_back(std::uint8_t(c)), bytes.push_back(std::uint8_t(c >> 8));
    bytes.push_back(0), bytes.push_back(0);
    const std::uint32_t hash = adler32Container(std::uint32_t(name.size() + 1), bytes.data(), bytes.size());
    return hash == 0 ? 1 : hash;
}

// The header record keeps the page map descriptor in words 2..15, the flags in 16 and the section map in 20..28.
void unpackRecord(const ZsfFileHeader2007& record, ZsfPageMapInfo& pageMap, std::array<std::uint64_t, 9>& sectionMap)
{
    pageMap = ZsfPageMapInfo::load(record.data() + 2);
    std::copy_n(record.begin() + 20, 9, sectionMap.begin());
}

// The older record has no stamps and no seed; its word 6 is its check, the rest are the current words shifted.
ZsfFileHeader2007 fromOldRecord(const std::array<std::uint64_t, 29>& old)
{
    // Words 0 to 5 keep their places and words 7 to 28 move down by one, so old word 17 arrives at
    // 16, where the flags are expected. Words from 28 on stay zero, which is why readHeaderRecord
    // takes no version, stamp or seed from an older record.
    ZsfFileHeader2007 record{};
    std::copy_n(old.begin(), 6, record.begin());
    std::copy_n(old.begin() + 7, 22, record.begin() + 6);
    return record;
}

} // namespace

ZsfContainer2007::ZsfContainer2007()
{
    resetToDefaults();
}

ZsfContainer2007::~ZsfContainer2007()
{
    // The close ends whatever is thrown inside it, and what it throws again stays here.
    try {
        (void)close();
    } catch (...) {
    }
}

// Runs in the constructor and at the end of close. The header offset, key, flags, observer and
// report hook all go back to their defaults here, so none of them outlives a close.
void ZsfContainer2007::resetToDefaults()
{
    mDefaultPageSize = 65536;
    mDefaultMethod = 2;
    mDefaultLevel = 0;
    mAlignment = 32;
    mMinGap = 64;
    mAccess = 0;
    mHeaderOffset = 0;
    mModified = false;
    mObserver = nullptr;
    mKey = {};
    mFlags = 0;
    mVersion = kVersion2007;
    mTransforms = true;
    mOriginState = 0;
    clearStreams();
    mMatchTable.reset();
    mSeed = 0;
    mClock = clockValue();
    mDeterministic = deterministicMode();
    // With a fixed clock value, openFile gives freshContainerSeed the same input each time instead
    // of the time of day.
    if (mDeterministic)
        mClock = 1;
    mStamp = 0;
    mReportHook = nullptr;
    mReportContext = nullptr;
}

void ZsfContainer2007::setErrorReport(ErrorReport hook, void* context)
{
    mReportHook = hook;
    mReportContext = context;
}

void ZsfContainer2007::reportError(SystemError report) const
{
    if (mReportHook)
        mReportHook(mReportContext, report);
}

// The count and the last error follow every failure, while mPendingFailure takes a new one only
// when it holds success. After failure A and then B, the last error is B but the pending one is
// still A, which finishWrites answers and clears.
void ZsfContainer2007::noteFailure(SystemError error)
{
    ++mErrorCount;
    mLastError.store(error);
    SystemError none = SystemError::success;
    mPendingFailure.compare_exchange_strong(none, error);
}

// A null or empty name means the default stream, which is null while the container is closed. The
// result is owned by mStreams.
ZsfStream2007* ZsfContainer2007::lookup(const char16_t* name)
{
    if (!name || !*name)
        return mDefault;
    const std::u16string wanted(name);
    const std::uint32_t hash = nameHash(wanted);
    // The hash spares most string comparisons, but two names can share one, so the name itself
    // decides.
    for (const auto& stream : mStreams)
        if (stream->mHash == hash && stream->mName == wanted)
            return stream.get();
    return nullptr;
}

// The page size is taken as it comes; callers pass one that is already rounded or limited. Method
// 1 stays 1 and any other becomes 4. The new stream belongs to mStreams, and out receives a plain
// pointer to it.
ZsfStatus ZsfContainer2007::createStream(const std::u16string& name, std::uint32_t method, std::uint32_t pageSize,
                                         std::uint32_t flags, std::uint32_t access, ZsfStream2007** out)
{
    try {
        auto stream = std::make_unique<ZsfStream2007>(*this);
        stream->mName = name;
        stream->mHash = nameHash(name);
        stream->mMethod = method == 1 ? 1 : 4;
        stream->mPageSize = pageSize;
        stream->mFlags = flags;
        stream->mAccess = access;
        stream->mLevel = 0; // the container's default level reaches only its default stream, by setLevel
        *out = stream.get();
        // New streams go to the front, so the indexes that getStreamInfo takes shift by one with
        // each creation. The pointer for the caller is read above, because the move empties the
        // local owner.
        mStreams.insert(mStreams.begin(), std::move(stream));
    } catch (const std::bad_alloc&) {
        return SystemError::notEnoughMemory;
    }
    if (name.empty())
        mDefault = *out;
    return SystemError::success;
}

ZsfStatus ZsfContainer2007::open(const char16_t* path, std::uint32_t access, std::uint32_t share,
                                 std::uint32_t disposition, std::uint32_t)
{
    std::lock_guard lock(mLock);
    if (mOpen)
        return SystemError::busy;
    if (!path)
        return SystemError::invalidParameter;
    if (access & kZsfWrite)
        access |= kZsfRead;
    auto file = std::make_unique<platform::File>();
    if (auto error = file->open(path, platform::FileAccess(access & (kZsfRead | kZsfWrite)),
                                platform::FileShare(share & 3), platform::FileDisposition(disposition));
        !platform::succeeded(error))
        return error;
    // Pipes, consoles and other things that are not disk files are refused; the maps need access
    // at arbitrary offsets.
    if (file->kind() != platform::FileKind::disk)
        return SystemError::notSupported;
    // The pointer is read before the call, since argument evaluation has no fixed order and the
    // move could otherwise empty the owner first.
    platform::File* raw = file.get();
    return openFile(raw, std::move(file), nullptr, access);
}

// The caller keeps ownership of the file: mOwnedFile stays empty, so close forgets the pointer
// without closing the file.
ZsfStatus ZsfContainer2007::openOnHandle(platform::File* file, std::uint32_t access)
{
    if (!file)
        return SystemError::invalidParameter;
    std::lock_guard lock(mLock);
    if (mOpen)
        return SystemError::busy;
    return openFile(file, nullptr, nullptr, access);
}

// Once openFile has taken the client stream, releaseFile calls its release, whether after a failed
// open or at close.
ZsfStatus ZsfContainer2007::openOnStream(ZsfClientStream* stream, std::uint32_t access)
{
    if (!stream)
        return SystemError::invalidParameter;
    std::lock_guard lock(mLock);
    if (mOpen)
        return SystemError::busy;
    return openFile(nullptr, nullptr, stream, access);
}

// Expects mLock to be held and exactly one of file and client to be given. owned is set only when
// the container itself has to close the file.
ZsfStatus ZsfContainer2007::openFile(platform::File* file, std::unique_ptr<platform::File> owned,
                                     ZsfClientStream* client, std::uint32_t access)
{
    if (access & kZsfWrite)
        access |= kZsfRead;
    mFile = file;
    mOwnedFile = std::move(owned);
    mClient = client;
    mAccess = access;
    mStamp = 0;
    // This seed is for a new container. When a current header record is found, readHeaderRecord
    // replaces it with the stored seed and fills the padding pool again.
    mSeed = freshContainerSeed(mClock);
    mRandom.seedRandom(mSeed);
    fillPaddingPool(mRandom, mPadPool);
    mPendingFailure.store(SystemError::success);
    mErrorCount = 0;
    mLastError.store(SystemError::success);
    if (auto error = attachWorkers(); !platform::succeeded(error)) {
        releaseFile();
        return error;
    }
    mAttached = true;
    // Set before the structure is read, because close does its full teardown only for an open
    // container, and a failed read below relies on that teardown.
    mOpen = true;
    ZsfStatus error = readStructure(false);
    // Running out of memory says nothing about the layout, so it is not a reason to try the older
    // form. Otherwise the answer after two failures is the one from the older attempt.
    if (!platform::succeeded(error) && error != SystemError::notEnoughMemory)
        error = readStructure(true);
    if (!platform::succeeded(error)) {
        (void)close();
        return error;
    }
    return SystemError::success;
}

// mDefault points into mStreams without owning anything, so the two have to be cleared together.
void ZsfContainer2007::clearStreams()
{
    mStreams.clear();
    mDefault = nullptr;
}

// The header record, from the block after the header or, when that one fails, from the copy at the end of the
// file; a record of the current form also gives the version and the seed of the padding.
ZsfStatus ZsfContainer2007::readHeaderRecord(bool older, std::uint64_t size, ZsfFileHeader2007& record)
{
    const std::uint64_t h = std::uint64_t(mHeaderOffset);
    ZsfStatus error;
    if (older) {
        std::array<std::uint64_t, 29> old{};
        error = readOldHeaderBlock(h, old);
        // The copy is tried only when the file has room for two separate blocks. With the header
        // offset 0 and a file of exactly one block, the last block would be the very one that has
        // just failed.
        if (!platform::succeeded(error) && size >= h + 2 * kHeaderBlock)
            error = readOldHeaderBlock(size - kHeaderBlock, old);
        record = fromOldRecord(old);
    } else {
        error = readHeaderBlock(h, record);
        if (!platform::succeeded(error) && size >= h + 2 * kHeaderBlock)
            error = readHeaderBlock(size - kHeaderBlock, record);
    }
    if (!platform::succeeded(error))
        return error;
    if (!older) {
        if (record[29] != kVersion2007 && record[29] != kVersion2007Old)
            return SystemError::fileCorrupt;
        mVersion = std::uint32_t(record[29]);
        // The stamp is the low ten bits of the word, so it lies between 0 and 1023.
        mStamp = std::uint32_t(record[30]) & 0x3FF;
        mSeed = record[32];
        // The generator has to be seeded before the pool is filled from it, so that the pool
        // follows from the file's own seed.
        mRandom.seedRandom(mSeed);
        fillPaddingPool(mRandom, mPadPool);
    }
    return SystemError::success;
}

// The page map from either of its copies, and the two pages that hold it, which must be two; then the settings
// that the header record gives.
ZsfStatus ZsfContainer2007::readPageMapOf(const ZsfFileHeader2007& record, std::uint64_t size,
                                          std::array<std::uint64_t, 9>& sectionMap)
{
    ZsfPageMapInfo pageMap;
    unpackRecord(record, pageMap, sectionMap);
    ZsfStatus error = readPageMap(pageMap, size, 0);
    if (!platform::succeeded(error) && error != SystemError::notEnoughMemory)
        error = readPageMap(pageMap, size, 1);
    if (!platform::succeeded(error))
        return error;
    const auto mapPage = [&](std::uint64_t offset) -> ZsfPageNode* {
        // A map without entries has no pages to look up; both pointers stay null and readStructure
        // reserves a page later. In a map with entries, an offset that leads to a gap counts as
        // not found.
        ZsfPageNode* node = pageMap.entryCount ? mSpace.nodeAt(offset) : nullptr;
        return node && !node->isGap() ? node : nullptr;
    };
    pageMap.firstPage = mapPage(pageMap.firstOffset);
    pageMap.secondPage = mapPage(pageMap.secondOffset);
    if (pageMap.entryCount && (!pageMap.firstPage || !pageMap.secondPage || pageMap.firstPage == pageMap.secondPage))
        return SystemError::fileCorrupt;
    mPageMapPages[0] = pageMap.firstPage;
    mPageMapPages[1] = pageMap.secondPage;
    // The file's own values replace what setAlignment was given before the open.
    mAlignment = std::uint32_t(mSpace.alignment);
    mMinGap = std::uint32_t(mSpace.minGap);
    // The stored size is brought into the range from 128 bytes to 16 MiB: 0 becomes 128 and
    // 0x2000000 becomes 0x1000000.
    mDefaultPageSize = std::uint32_t(std::clamp<std::uint64_t>(record[17], 128, 0x1000000));
    mDefaultMethod = record[18] == 1 ? 1 : 4;
    mFlags = std::uint32_t(record[16]);
    return SystemError::success;
}

// The section map from either of its copies, on its two pages, which must be two; a file without a default
// stream gets one.
ZsfStatus ZsfContainer2007::readSectionMapOf(const std::array<std::uint64_t, 9>& sectionMap)
{
    for (int i = 0; i < 2; ++i) {
        // The first page's number is in word 4 and the second's in word 3. They are page numbers,
        // not offsets, so the page map must have been read before this step.
        const auto found = mSpace.byNumber.find(std::int64_t(sectionMap[i == 0 ? 4 : 3]));
        mSectionMapPages[i] = found == mSpace.byNumber.end() ? nullptr : found->second;
    }
    if (!mSectionMapPages[0] || !mSectionMapPages[1] || mSectionMapPages[0] == mSectionMapPages[1])
        return SystemError::fileCorrupt;
    ZsfStatus error = readSectionMap(sectionMap, 0);
    if (!platform::succeeded(error) && error != SystemError::notEnoughMemory)
        error = readSectionMap(sectionMap, 1);
    if (!platform::succeeded(error))
        return error;
    if (!mDefault) {
        ZsfStream2007* stream = nullptr;
        if (error = createStream(u"", mDefaultMethod, mDefaultPageSize, 0, mAccess, &stream);
            !platform::succeeded(error))
            return error;
    }
    return SystemError::success;
}

// May run twice in one open, once for each form, so it first clears whatever an earlier attempt
// left in the streams, the page table and the map pages. On success mDefault is set, and the
// container's own stream calls depend on that.
ZsfStatus ZsfContainer2007::readStructure(bool older)
{
    clearStreams();
    mSpace.clear();
    mPageMapPages[0] = mPageMapPages[1] = mSectionMapPages[0] = mSectionMapPages[1] = nullptr;
    mSpace.alignment = 32;
    mSpace.minGap = 64;
    mSpace.lastPageNumber = 0;
    mOrigin = std::uint64_t(mHeaderOffset) + kHeaderBlock;
    mVersion = older ? kVersion2007Old : kVersion2007;
    std::uint64_t size = 0;
    const ZsfStatus sized = mClient ? mClient->size(size) : mFile->size(size);
    if (!platform::succeeded(sized))
        return sized;
    mFileEnd = size;
    const std::uint64_t h = std::uint64_t(mHeaderOffset);
    // Gives a map its first page of 1024 bytes when it has none yet, and leaves a page that was
    // read from the file alone.
    auto reserve = [&](ZsfPageNode*& page) {
        if (!page)
            page = mSpace.allocatePage(1024);
    };
    try {
        // A file that ends at or before the header offset is a new container. Only the current
        // form is created, so the older attempt refuses here.
        if (size <= h) {
            if (older)
                return SystemError::fileCorrupt;
            mOriginState = 2;
            // Marks the new container as changed, so that the maps and the header are written at
            // the next commit or close even if no stream is touched, provided it is writable.
            mModified = true;
            mVersion = kVersion2007;
            ZsfStream2007* stream = nullptr;
            if (auto error = createStream(u"", mDefaultMethod, mDefaultPageSize, 0, mAccess, &stream);
                !platform::succeeded(error))
                return error;
            reserve(mPageMapPages[0]);
            reserve(mSectionMapPages[0]);
            return SystemError::success;
        }
        // Some bytes after the header offset but less than a whole block mean damage, not a new
        // container. With the offset 0, a size of 0 is new and a size of 1 is corrupt.
        if (size < h + kHeaderBlock)
            return SystemError::fileCorrupt;
        ZsfFileHeader2007 record{};
        if (ZsfStatus error = readHeaderRecord(older, size, record); !platform::succeeded(error))
            return error;
        std::array<std::uint64_t, 9> sectionMap{};
        if (ZsfStatus error = readPageMapOf(record, size, sectionMap); !platform::succeeded(error))
            return error;
        reserve(mPageMapPages[0]);
        // A zero page number means that no section map was stored, so the container starts with
        // just an empty default stream.
        if (sectionMap[4] == 0) {
            ZsfStream2007* stream = nullptr;
            if (ZsfStatus error = createStream(u"", mDefaultMethod, mDefaultPageSize, 0, mAccess, &stream);
                !platform::succeeded(error))
                return error;
            reserve(mSectionMapPages[0]);
            return SystemError::success;
        }
        if (ZsfStatus error = readSectionMapOf(sectionMap); !platform::succeeded(error))
            return error;
        // The index by number was needed to resolve the page numbers of the section map, which is
        // now done.
        mSpace.byNumber.clear();
        return SystemError::success;
    } catch (const std::bad_alloc&) {
        return SystemError::notEnoughMemory;
    }
}

// Every page written, then the section map, the page map and the header block, in that order.
ZsfStatus ZsfContainer2007::writeStructure()
{
    // The order matters: the section map's pages have to be settled before the page map lists
    // them, and the header record carries the descriptors of both. Words not set here, such as 17,
    // 18 and 29, are still zero when the record reaches writeHeaderBlock.
    ZsfFileHeader2007 record{};
    std::array<std::uint64_t, 9> sectionMap{};
    ZsfPageMapInfo pageMap;
    if (auto error = writeSectionMap(sectionMap); !platform::succeeded(error))
        return error;
    if (auto error = writePageMap(pageMap); !platform::succeeded(error))
        return error;
    pageMap.store(record.data() + 2);
    record[16] = mFlags;
    std::copy(sectionMap.begin(), sectionMap.end(), record.begin() + 20);
    flushIo();
    if (auto error = writeHeaderBlock(record); !platform::succeeded(error))
        return error;
    return mClient ? mClient->flush() : mFile->flush();
}

// Carries on after a failure and answers the first one, so that an error in one stream does not
// keep the others from being flushed.
ZsfStatus ZsfContainer2007::finishWrites(bool drop)
{
    ZsfStatus first = SystemError::success;
    auto keep = [&](ZsfStatus error) {
        if (platform::succeeded(first) && !platform::succeeded(error))
            first = error;
    };
    for (const auto& stream : mStreams) {
        keep(stream->flush(drop));
        stream->waitAll();
    }
    // Page jobs place pages and can start writes, so they are drained before the writes are
    // flushed, and both come before the maps that describe the pages.
    drainJobs();
    flushIo();
    if (mModified && writable()) {
        keep(writeStructure());
        flushIo();
        mModified = false;
        mOriginState = 2;
    }
    // Collects a failure noted outside the direct calls and clears it, so that it is answered
    // once. It counts only when no step above has failed.
    keep(mPendingFailure.exchange(SystemError::success));
    mMatchTable.reset();
    return first;
}

ZsfStatus ZsfContainer2007::commit()
{
    std::lock_guard lock(mLock);
    if (!mOpen)
        return SystemError::invalidHandle;
    // An observer that refuses stops the commit before anything is written, and the container
    // stays modified. close treats a refusal differently.
    if (mObserver && mModified)
        if (auto error = mObserver->beforeCommit(); !platform::succeeded(error))
            return error;
    return finishWrites(false);
}

void ZsfContainer2007::releaseFile()
{
    mFile = nullptr;
    mOwnedFile.reset();
    if (mClient)
        mClient->release();
    mClient = nullptr;
}

ZsfStatus ZsfContainer2007::close()
{
    std::lock_guard lock(mLock);
    if (!mOpen) {
        if (mAttached) {
            detachWorkers();
            mAttached = false;
        }
        return SystemError::success;
    }
    // What the observer, a page transform or the last writes throw does not stop the close: the file is closed, the
    // streams let go and the workers left all the same, so that no file stays open and no worker runs on after the
    // last container. A full heap is answered as a status; anything else is thrown again once the close has ended.
    ZsfStatus result = SystemError::success;
    std::exception_ptr thrown;
    // Keeps the earliest failure; later ones do not replace it.
    const auto keep = [&](ZsfStatus error) {
        if (platform::succeeded(result))
            result = error;
    };
    const auto guarded = [&](auto step) {
        try {
            keep(step());
        } catch (const std::bad_alloc&) {
            keep(SystemError::notEnoughMemory);
        } catch (...) {
            if (!thrown)
                thrown = std::current_exception();
        }
    };
    if (mObserver && mModified && writable())
        guarded([&] {
            const ZsfStatus committing = mObserver->beforeCommit();
            // beforeClose is called only when beforeCommit agreed. A refusal becomes the status
            // that close answers, but the writes below still take place.
            return platform::succeeded(committing) ? mObserver->beforeClose() : committing;
        });
    guarded([&] { return finishWrites(true); });
    // Waits again, because an exception may have cut finishWrites short. Jobs still running could
    // refer to the streams, which clearStreams destroys below.
    for (const auto& stream : mStreams)
        stream->waitAll();
    drainJobs();
    flushIo();
    ZsfStatus closed = SystemError::success;
    // Only a file that open created is closed here; one passed to openOnHandle stays open for its
    // owner.
    if (mOwnedFile)
        closed = mOwnedFile->close();
    clearStreams();
    releaseFile();
    mSpace.clear();
    mPageMapPages[0] = mPageMapPages[1] = mSectionMapPages[0] = mSectionMapPages[1] = nullptr;
    mOpen = false;
    if (mAttached) {
        detachWorkers();
        mAttached = false;
    }
    resetToDefaults();
    if (thrown)
        std::rethrow_exception(thrown);
    // The status of the file's own close is answered only when everything before it succeeded.
    return platform::succeeded(result) ? closed : result;
}

// Like the six calls after it, this one forwards to the default stream. mOpen is tested under the
// lock because a close on another thread sets mDefault to null; while the container is open,
// mDefault is never null.
ZsfStatus ZsfContainer2007::write(const void* buffer, std::uint32_t length)
{
    std::lock_guard lock(mLock);
    return mOpen ? mDefault->write(buffer, length) : SystemError::invalidHandle;
}
ZsfStatus ZsfContainer2007::read(void* buffer, std::uint32_t& length)
{
    std::lock_guard lock(mLock);
    return mOpen ? mDefault->read(buffer, length) : SystemError::invalidHandle;
}
ZsfStatus ZsfContainer2007::seek(std::int64_t offset, std::uint32_t origin)
{
    std::lock_guard lock(mLock);
    return mOpen ? mDefault->seek(offset, origin) : SystemError::invalidHandle;
}
ZsfStatus ZsfContainer2007::truncate()
{
    std::lock_guard lock(mLock);
    return mOpen ? mDefault->truncate() : SystemError::invalidHandle;
}
ZsfStatus ZsfContainer2007::discardRange(std::uint64_t from, std::uint64_t to)
{
    std::lock_guard lock(mLock);
    return mOpen ? mDefault->discardRange(from, to) : SystemError::invalidHandle;
}
ZsfStatus ZsfContainer2007::tell(std::uint64_t* position)
{
    std::lock_guard lock(mLock);
    return mOpen ? mDefault->tell(position) : SystemError::invalidHandle;
}
ZsfStatus ZsfContainer2007::getSize(std::uint64_t* size)
{
    std::lock_guard lock(mLock);
    return mOpen ? mDefault->getSize(size) : SystemError::invalidHandle;
}

// Ignored while the container is open and for methods outside 1 to 4. Methods 2, 3 and 4 all
// become 4.
void ZsfContainer2007::setCompression(std::uint32_t method)
{
    if (!mOpen && method >= 1 && method <= 4)
        mDefaultMethod = method == 1 ? 1 : 4;
}

void ZsfContainer2007::setLevel(std::uint32_t level)
{
    mDefaultLevel = level;
    if (mDefault)
        mDefault->setLevel(level);
}

void ZsfContainer2007::setPageSize(std::uint64_t bytes)
{
    // Limits the size first, then rounds it up to a multiple of 128, with 128 as the least. 1000
    // becomes 1024 and 0 becomes 128. Limiting before the addition keeps a huge value from
    // wrapping round.
    mDefaultPageSize =
        std::uint32_t(std::max<std::uint64_t>(128, (std::min<std::uint64_t>(bytes, 0x1000000) + 127) / 128 * 128));
}

// Zero is ignored. The smallest gap is always twice the alignment, as with the defaults 32 and 64.
// Opening an existing file replaces both values.
void ZsfContainer2007::setAlignment(std::uint32_t bytes)
{
    if (bytes == 0)
        return;
    mAlignment = bytes;
    mMinGap = 2 * bytes;
}

// A negative offset is ignored. The offset places the header at open and also bounds the area that
// readRaw and writeRaw may touch.
void ZsfContainer2007::setHeaderOffset(std::int64_t bytes)
{
    std::lock_guard lock(mLock);
    if (bytes >= 0)
        mHeaderOffset = bytes;
}

void ZsfContainer2007::setObserver(ZsfContainerObserver* observer)
{
    std::lock_guard lock(mLock);
    mObserver = observer;
}

// Bits outside the mask are kept: flags 5 with mask 6 and value 2 give 3. On an open container
// even a mask of 0 marks it as modified.
std::uint32_t ZsfContainer2007::setFlags(std::uint32_t mask, std::uint32_t value)
{
    std::lock_guard lock(mLock);
    mFlags = (mFlags & ~mask) | (value & mask);
    if (mOpen)
        mModified = true;
    return mFlags;
}

// Reads 16 bytes as four words, low byte first, so the bytes 1, 2, 3, 4 give 0x04030201. A null
// pointer clears the key. The casts come before the shifts so that a high byte does not shift into
// the sign of an int.
void ZsfContainer2007::setKey(const std::uint8_t* key)
{
    mKey = {};
    if (key)
        for (int i = 0; i < 4; ++i)
            mKey[i] = std::uint32_t(key[4 * i]) | std::uint32_t(key[4 * i + 1]) << 8 |
                      std::uint32_t(key[4 * i + 2]) << 16 | std::uint32_t(key[4 * i + 3]) << 24;
}

void ZsfContainer2007::invalidatePosition()
{
    // Every transfer names its own offset, so there is no remembered position to forget.
}

ZsfStatus ZsfContainer2007::getStatisticsLong(ZsfStatisticsLong* s)
{
    if (!mOpen)
        return SystemError::invalidHandle;
    if (!s)
        return SystemError::invalidParameter;
    std::lock_guard lock(mLock);
    drainJobs(); // the page worker places pages; its work must be done before the table is read
    *s = ZsfStatisticsLong{};
    // The end is that of the page table, not mFileEnd.
    s->fileEnd = mSpace.end;
    // Walks the nodes in file order and adds each size to one of two sums, so every node counts
    // either as gap or as page.
    for (const ZsfPageNode* node = mSpace.first(); node; node = node->next)
        (node->isGap() ? s->gapBytes : s->pageBytes) += node->size;
    s->pageCount = mSpace.pageCount;
    s->gapCount = mSpace.gapCount;
    s->alignment = mSpace.alignment;
    s->minGap = mSpace.minGap;
    s->streamCount = mStreams.size();
    for (const auto& stream : mStreams)
        s->streamBytes += stream->mSize;
    s->flags = mFlags;
    return SystemError::success;
}

ZsfStatus ZsfContainer2007::getStatistics(ZsfStatistics* s)
{
    if (!mOpen)
        return SystemError::invalidHandle;
    if (!s)
        return SystemError::invalidParameter;
    ZsfStatisticsLong l;
    if (auto error = getStatisticsLong(&l); !platform::succeeded(error))
        return error;
    *s = narrowStatistics(l);
    return SystemError::success;
}

// The index follows mStreams, where new streams are put in front, so it holds only until a stream
// is created or deleted.
ZsfStatus ZsfContainer2007::getStreamInfo(std::int32_t index, ZsfStreamInfo* info)
{
    if (!mOpen)
        return SystemError::invalidHandle;
    std::lock_guard lock(mLock);
    if (!info || index < 0 || std::size_t(index) >= mStreams.size())
        return SystemError::invalidParameter;
    return mStreams[std::size_t(index)]->getInfo(info);
}

ZsfStatus ZsfContainer2007::writeRaw(const void* buffer, std::int32_t length, std::int32_t offset)
{
    // The raw area is the bytes before the header. With the header offset 512, offset 500 and
    // length 12 pass, but length 13 is refused. The sum is made in 64 bits so that it cannot
    // overflow, and with the offset 0 only an empty transfer passes.
    if (!buffer || length < 0 || offset < 0 || std::int64_t(offset) + length > mHeaderOffset)
        return SystemError::invalidParameter;
    std::lock_guard lock(mLock);
    if (!mOpen)
        return SystemError::invalidHandle;
    if (!writable())
        return SystemError::accessDenied;
    return length == 0 ? SystemError::success : writeAsync(*this, std::uint64_t(offset), buffer, std::size_t(length));
}

ZsfStatus ZsfContainer2007::readRaw(void* buffer, std::int32_t length, std::int32_t offset)
{
    if (!buffer || length < 0 || offset < 0 || std::int64_t(offset) + length > mHeaderOffset)
        return SystemError::invalidParameter;
    std::lock_guard lock(mLock);
    if (!mOpen)
        return SystemError::invalidHandle;
    return length == 0 ? SystemError::success : readSync(*this, std::uint64_t(offset), buffer, std::size_t(length));
}

ZsfStatus ZsfContainer2007::setFileTime(const platform::FileTime*, const platform::FileTime* access,
                                        const platform::FileTime* write)
{
    std::lock_guard lock(mLock);
    if (!mOpen)
        return SystemError::invalidHandle;
    // A client stream keeps no file times, so the request is accepted without effect, whereas
    // getFileTime answers notSupported.
    if (mClient)
        return SystemError::success;
    flushIo();
    return mFile->setTimes(access, write);
}

ZsfStatus ZsfContainer2007::getFileTime(platform::FileTime* creation, platform::FileTime* access,
                                        platform::FileTime* write)
{
    std::lock_guard lock(mLock);
    if (!mOpen)
        return SystemError::invalidHandle;
    if (mClient)
        return SystemError::notSupported;
    return fileTimes(*mFile, creation, access, write);
}

ZsfStatus ZsfContainer2007::getFileInformation(ZsfFileInformation* info)
{
    std::lock_guard lock(mLock);
    if (!mOpen)
        return SystemError::invalidHandle;
    if (!info)
        return SystemError::invalidParameter;
    if (mClient)
        return SystemError::notSupported;
    // The size is asked for after the flush, so that writes still under way are counted.
    flushIo();
    if (auto error = mFile->size(info->size); !platform::succeeded(error))
        return error;
    // getFileTime takes mLock again on the same thread, so the lock must be recursive.
    return getFileTime(&info->creation, &info->lastAccess, &info->lastWrite);
}

// Needs no test for an open container: a closed one has no streams and no default, so the lookup
// finds nothing.
ZsfStatus ZsfContainer2007::findStream(const char16_t* name, std::uint32_t, ZsfContainerStream** out)
{
    if (!out)
        return SystemError::invalidParameter;
    *out = nullptr;
    std::lock_guard lock(mLock);
    if (name && std::u16string_view(name).size() > kNameLimit)
        return SystemError::notFound;
    ZsfStream2007* stream = lookup(name);
    if (!stream)
        return SystemError::notFound;
    stream->mAccess |= kZsfRead;
    // When the observer refuses, the answer is success with a null stream, so callers have to test
    // the pointer as well as the status.
    if (mObserver && !platform::succeeded(mObserver->streamFound(stream)))
        return SystemError::success;
    *out = stream;
    return SystemError::success;
}

ZsfStatus ZsfContainer2007::openStream(const char16_t* name, std::uint32_t* id, std::uint32_t access,
                                       ZsfDisposition disposition, ZsfContainerStream** out, std::uint32_t method,
                                       std::uint32_t pageSize, std::uint32_t flags)
{
    if (!out || method > 4)
        return SystemError::invalidParameter;
    *out = nullptr;
    // Rounds up to a multiple of 128 in 64 bits, since adding 127 to a size near the 32-bit limit
    // would wrap: 1 becomes 128 and 129 becomes 256. A page size of 0 skips the check below and
    // stands for the container's default.
    const std::uint64_t rounded = std::max<std::uint64_t>(128, (std::uint64_t(pageSize) + 127) / 128 * 128);
    if (pageSize != 0 && (rounded > 0x1000000 || rounded < mAlignment))
        return SystemError::invalidParameter;
    if (name && std::u16string_view(name).size() > kNameLimit)
        return SystemError::invalidParameter;
    if ((!name || !*name) && id && *id == 0xFFFFFFFFu)
        return SystemError::invalidParameter;
    const auto d = std::uint32_t(disposition);
    if (d == 0 || d > 5)
        return SystemError::invalidParameter;
    std::lock_guard lock(mLock);
    if (!mOpen)
        return SystemError::invalidHandle;
    ZsfStream2007* stream = lookup(name);
    bool created = false;
    if (stream) {
        if (id)
            *id = stream->mHash;
        if (disposition == ZsfDisposition::createNew)
            return SystemError::alreadyExists;
        // Both dispositions empty the existing stream and give it new settings, with 0 for the
        // method or page size taking the container's default. The other dispositions leave its
        // method, page size and flags as they are, whatever was passed.
        if (disposition == ZsfDisposition::createAlways || disposition == ZsfDisposition::truncateExisting) {
            if (!writable())
                return SystemError::accessDenied;
            stream->discardAll();
            stream->mPosition = 0;
            stream->mSize = 0;
            stream->mMethod = (method ? method : mDefaultMethod) == 1 ? 1 : 4;
            stream->mPageSize = pageSize ? std::uint32_t(rounded) : mDefaultPageSize;
            stream->mFlags = flags;
            mModified = true;
        }
        // Rights are added and never taken away, limited to those of the container. Every open of
        // a name gets the same object, so its position and rights are shared.
        stream->mAccess |= access & mAccess;
    } else {
        if (!writable() || !(access & kZsfWrite))
            return SystemError::accessDenied;
        if (disposition == ZsfDisposition::openExisting || disposition == ZsfDisposition::truncateExisting)
            return SystemError::notFound;
        if (auto error =
                createStream(name ? name : u"", method ? method : mDefaultMethod,
                             pageSize ? std::uint32_t(rounded) : mDefaultPageSize, flags, access & mAccess, &stream);
            !platform::succeeded(error))
            return error;
        if (id)
            *id = stream->mHash;
        created = true;
        mModified = true;
    }
    if (mObserver)
        if (auto error = mObserver->streamFound(stream); !platform::succeeded(error)) {
            // A refusal takes back a stream made by this call. An existing stream stays, and if
            // the disposition emptied it, it stays empty.
            if (created)
                (void)deleteStream(name, 0);
            return error;
        }
    *out = stream;
    return SystemError::success;
}

ZsfStatus ZsfContainer2007::deleteStream(const char16_t* name, std::uint32_t)
{
    std::lock_guard lock(mLock);
    if (!mOpen)
        return SystemError::invalidHandle;
    if (!writable())
        return SystemError::accessDenied;
    mModified = true;
    // The default stream is emptied but never removed, because the container's own calls use
    // mDefault without testing it. It gets the write right here, since the container has already
    // been found writable.
    if (!name || !*name) {
        mDefault->mAccess |= kZsfWrite;
        if (auto error = mDefault->seek(0, 0); !platform::succeeded(error))
            return error;
        return mDefault->truncate();
    }
    ZsfStream2007* stream = lookup(name);
    if (!stream)
        return SystemError::notFound;
    if (!(stream->mAccess & kZsfWrite))
        return SystemError::accessDenied;
    // The pages are given up while the stream still exists. Erasing the entry then destroys the
    // object, so pointers from openStream or findStream must not be used afterwards.
    stream->discardAll();
    std::erase_if(mStreams, [&](const auto& s) { return s.get() == stream; });
    return SystemError::success;
}

} // namespace kodb::container

// The caller owns the result and gets null when memory runs out; any other exception passes
// through.
ZsfPagedContainer* createContainer2007()
{
    try {
        return new kodb::container::ZsfContainer2007();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
