/*
 * Keeps a set of streams, found by name or by number, inside one file of pages, with a built-in
 * default stream that the container's own read and write calls work on. Opening reads the header,
 * the page map and the section map, or starts empty when the file holds no container. Changes set
 * mModified; commit and close then flush the streams, write the maps and write the header last.
 * mFile is set while a container is open, so page size, alignment and header offset must be chosen
 * before. Methods that hold mLock call others that take it again, so it must stay recursive.
 */
#include "storage/container/container_2004.h"

#include "storage/container/container_common.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

namespace kodb::container {

namespace {

constexpr std::size_t kNameLimit = 63;

// Rounds up to whole blocks: 29696 gives 33791 / 4096 = 8 blocks, 32768 bytes. Exact multiples and
// 0 stay as they are.
std::uint64_t roundTo4k(std::uint64_t n)
{
    return (n + 4095) / 4096 * 4096;
}

bool sameName(const std::u16string& a, const char16_t* b)
{
    return a == std::u16string_view(b);
}

} // namespace

ZsfContainer2004::ZsfContainer2004() : mDefault(*this)
{
    reset();
}

ZsfContainer2004::~ZsfContainer2004()
{
    // The close ends whatever is thrown inside it, and what it throws again stays here.
    try {
        (void)close();
    } catch (...) {
    }
}

// Brings back the state of a new container, settings included. The default stream is a member that
// outlives each open, so its fields are put back one by one, while the other streams are simply
// destroyed.
void ZsfContainer2004::reset()
{
    mStreams.clear();
    mDefault.releaseAll();
    mDefault.mName.clear();
    mDefault.mId = 0;
    mDefault.mSize = mDefault.mPosition = 0;
    mDefault.mPageSize = 29696;
    mDefault.mLevel = 1;
    mDefault.mMethod = 2;
    mDefault.mAccess = kZsfRead | kZsfWrite;
    mDefault.mFlags = 0;
    mDefault.mCacheLimit = 0x200000;
    mDefault.mOption = true;
    mDefault.mDirectAddressing = false;
    mDefault.setTransform(nullptr);
    // Comes after the streams, so the file's page table still exists while they let go of their
    // pages.
    mFile.reset();
    mDefaultMethod = 2;
    mDefaultPageSize = 29696;
    mAlignment = 32;
    mCacheLimit = 0x200000;
    mHeaderOffset = 0;
    mAccess = 0;
    mModified = false;
    // The observer is forgotten as well, after a close or a failed open, and has to be set again
    // before the next one.
    mObserver = nullptr;
    mFlags = 0;
    mNextStreamId = 1;
    mZeroPage = {};
    mWork = {};
    mDictionary = {};
}

void ZsfContainer2004::sizeWorkBuffers(std::uint32_t pageSize)
{
    const std::uint64_t zero = roundTo4k(pageSize);
    if (zero > mZeroPage.size()) {
        mZeroPage.assign(zero, 0);
        mWork.assign(roundTo4k(pageSize + pageSize / 8 + 256 + 32), 0);
    }
}

// The default stream comes first, then mStreams, where openStream puts a new stream at the front.
// The pointers are borrowed and end with their streams.
std::vector<ZsfStream2004*> ZsfContainer2004::streamsInOrder()
{
    std::vector<ZsfStream2004*> all{&mDefault};
    for (auto& stream : mStreams)
        all.push_back(stream.get());
    return all;
}

ZsfStream2004* ZsfContainer2004::lookup(const char16_t* name, std::uint32_t id)
{
    // A name that is not empty decides alone, and the id is then ignored. reset gives the default
    // stream the id 0, so a call without a name and with id 0 finds it.
    for (ZsfStream2004* stream : streamsInOrder())
        if (name && *name ? sameName(stream->mName, name) : stream->mId == id)
            return stream;
    return nullptr;
}

ZsfStatus ZsfContainer2004::open(const char16_t* path, std::uint32_t access, std::uint32_t share,
                                 std::uint32_t disposition, std::uint32_t)
{
    std::lock_guard lock(mLock);
    if (mFile)
        return SystemError::busy;
    if (!path)
        return SystemError::invalidParameter;
    auto file = std::make_unique<platform::File>();
    // Write access brings read access with it, since opening reads the header and the maps even
    // for a caller who means to write.
    if (access & kZsfWrite)
        access |= kZsfRead;
    if (auto error = file->open(path, platform::FileAccess(access & (kZsfRead | kZsfWrite)),
                                platform::FileShare(share & 3), platform::FileDisposition(disposition));
        !platform::succeeded(error))
        return error;
    // The layout needs reads and writes at chosen offsets, which pipes and consoles do not offer.
    if (file->kind() != platform::FileKind::disk)
        return SystemError::notSupported;
    // Taken beforehand because the order in which arguments are evaluated is not fixed: file could
    // already be empty when asked for its pointer in the call.
    platform::File* raw = file.get();
    return openAt(raw, std::move(file), access, 0);
}

// The 2004 layout has no container inside a caller's stream object; no caller asks for one.
ZsfStatus ZsfContainer2004::openOnStream(ZsfClientStream*, std::uint32_t)
{
    return SystemError::notSupported;
}

ZsfStatus ZsfContainer2004::openOnHandle(platform::File* file, std::uint32_t access)
{
    if (!file)
        return SystemError::invalidParameter;
    std::lock_guard lock(mLock);
    if (mFile)
        return SystemError::busy;
    // The file is borrowed: no ownership goes to openAt, so close leaves the handle open, and the
    // caller must keep it alive until then.
    return openAt(file, nullptr, access, 0);
}

ZsfStatus ZsfContainer2004::openAt(platform::File* file, std::unique_ptr<platform::File> owned, std::uint32_t access,
                                   std::uint64_t headerPosition)
{
    std::lock_guard lock(mLock);
    if (mFile)
        return SystemError::busy;
    if (access & kZsfWrite)
        access |= kZsfRead;
    // Undoes a half-finished open. reset would also clear the header offset, so it is carried over
    // and a second attempt looks in the same place; the other settings return to their defaults.
    auto fail = [&](ZsfStatus error) {
        mStreams.clear();
        mDefault.releaseAll();
        mFile.reset();
        const auto headerOffset = mHeaderOffset;
        reset();
        mHeaderOffset = headerOffset;
        return error;
    };
    try {
        mFile = std::make_unique<ZsfFile2004>();
    } catch (const std::bad_alloc&) {
        return SystemError::notEnoughMemory;
    }
    ZsfFile2004& f = *mFile;
    f.file = file;
    f.owned = std::move(owned);
    f.writable = (access & kZsfWrite) != 0;
    // The header starts on a multiple of 128, at or after the offset asked for: 200 gives 327 /
    // 128 = 2, so 256.
    f.headerPosition = std::uint64_t(mHeaderOffset + 127) / 128 * 128;
    f.space.alignment = mAlignment;
    f.space.minGap = 2 * mAlignment;
    mAccess = access;
    mDefault.mAccess = access;
    ZsfStatus error = f.readHeader(headerPosition);
    if (error == SystemError::handleEof) {
        // No container yet: it starts empty.
        f.space.alignment = mAlignment;
        // New pages are then placed with the present end of the file known, behind whatever it
        // already holds.
        if (auto sizeError = file->size(f.fileEnd); !platform::succeeded(sizeError))
            return fail(sizeError);
    } else if (!platform::succeeded(error)) {
        return fail(error);
    } else {
        const Header2004& h = f.header;
        // Checked before the maps are loaded, because the positions that follow rest on these two
        // values: the pages start 128 bytes in, and the header copy cannot lie before them.
        if (h.pageAreaOffset != 128 || h.headerCopyOffset < std::int64_t(f.pageAreaStart()))
            return fail(SystemError::fileCorrupt);
        f.space.alignment = h.pageAlignment;
        f.space.minGap = h.minGapSize;
        // The page area ends where the header copy begins, so that position and not the size of
        // the file counts as the end.
        f.fileEnd = std::uint64_t(h.headerCopyOffset);
        // The page map comes before the section map, whose streams are made up of the pages it
        // lists.
        if (error = loadPageMap(); !platform::succeeded(error))
            return fail(error);
        // From here the file's alignment replaces the setting, and openStream checks page sizes
        // against it.
        mAlignment = std::uint32_t(f.space.alignment);
    }
    if (error = loadSectionMap(); !platform::succeeded(error))
        return fail(error);
    sizeWorkBuffers(mDefaultPageSize);
    f.pagesById = {};
    f.pagesClaimed = {};
    // The observer hears of the default stream here and of other streams when openStream reaches
    // them. Its refusal fails the whole open.
    if (mObserver)
        if (error = mObserver->streamFound(&mDefault); !platform::succeeded(error))
            return fail(error);
    return SystemError::success;
}

ZsfStatus ZsfContainer2004::flushAll()
{
    ZsfStatus first = SystemError::success;
    // Goes on after a failure so that the other streams still get their data out; the first error
    // is the one returned.
    for (ZsfStream2004* stream : streamsInOrder())
        if (auto error = stream->flush(true); !platform::succeeded(error) && platform::succeeded(first))
            first = error;
    return first;
}

ZsfStatus ZsfContainer2004::commit()
{
    std::lock_guard lock(mLock);
    if (!mFile)
        return SystemError::invalidHandle;
    // Nothing to write is a success, also for a container opened for reading.
    if (!writable() || !mModified)
        return SystemError::success;
    // Flushing comes first because it may still place pages, which the maps then have to list. The
    // header, which leads to the maps, is written last. An error on the way leaves mModified set,
    // so a later commit or close tries again.
    if (auto error = flushAll(); !platform::succeeded(error))
        return error;
    if (mObserver)
        if (auto error = mObserver->beforeCommit(); !platform::succeeded(error))
            return error;
    if (auto error = writeMaps(); !platform::succeeded(error))
        return error;
    if (auto error = writeHeader(); !platform::succeeded(error))
        return error;
    mModified = false;
    return SystemError::success;
}

ZsfStatus ZsfContainer2004::close()
{
    std::lock_guard lock(mLock);
    // Even without an open file the settings return to their defaults.
    if (!mFile) {
        reset();
        return SystemError::success;
    }
    // What the observer or the last writes throw does not stop the close: the file is closed and the streams let go
    // all the same. A full heap is answered as a status; anything else is thrown again once the close has ended.
    ZsfStatus result = SystemError::success;
    std::exception_ptr thrown;
    try {
        if (writable() && mModified) {
            result = flushAll();
            if (mObserver && platform::succeeded(result)) {
                result = mObserver->beforeCommit();
                if (platform::succeeded(result))
                    result = mObserver->beforeClose();
                // The observer may have written to streams in the two calls above, so they are
                // flushed once more before the maps are made.
                if (platform::succeeded(result))
                    result = flushAll();
            }
            if (platform::succeeded(result))
                result = writeMaps();
            if (platform::succeeded(result))
                result = writeHeader();
        }
    } catch (const std::bad_alloc&) {
        result = SystemError::notEnoughMemory;
    } catch (...) {
        thrown = std::current_exception();
    }
    ZsfStatus closed = SystemError::success;
    // A file given through openOnHandle is not owned and stays open.
    if (mFile->owned)
        closed = mFile->owned->close();
    // The streams are walked in place: a list of them would take memory that the close may not find.
    mDefault.dropCache();
    for (const auto& stream : mStreams)
        stream->dropCache();
    // Must run before the rethrow, or the container would still count as open with its file
    // already closed.
    reset();
    if (thrown)
        std::rethrow_exception(thrown);
    // An error from writing the data outranks one from closing the file, which is reported when
    // the writing went well.
    return platform::succeeded(result) ? closed : result;
}

ZsfStatus ZsfContainer2004::write(const void* buffer, std::uint32_t length)
{
    // This call and those down to getSize treat the container as its default stream and share that
    // stream's position.
    return mFile ? mDefault.write(buffer, length) : SystemError::invalidHandle;
}
ZsfStatus ZsfContainer2004::read(void* buffer, std::uint32_t& length)
{
    return mFile ? mDefault.read(buffer, length) : SystemError::invalidHandle;
}
ZsfStatus ZsfContainer2004::seek(std::int64_t offset, std::uint32_t origin)
{
    return mFile ? mDefault.seek(offset, origin) : SystemError::invalidHandle;
}
ZsfStatus ZsfContainer2004::truncate()
{
    return mFile ? mDefault.truncate() : SystemError::invalidHandle;
}
ZsfStatus ZsfContainer2004::discardRange(std::uint64_t from, std::uint64_t to)
{
    return mFile ? mDefault.discardRange(from, to) : SystemError::invalidHandle;
}
ZsfStatus ZsfContainer2004::tell(std::uint64_t* position)
{
    return mFile ? mDefault.tell(position) : SystemError::invalidHandle;
}
ZsfStatus ZsfContainer2004::getSize(std::uint64_t* size)
{
    return mFile ? mDefault.getSize(size) : SystemError::invalidHandle;
}

void ZsfContainer2004::setCompression(std::uint32_t method)
{
    // Settings like this one are dropped without an answer when a file is open or the value is out
    // of range.
    if (!mFile && (method == 1 || method == 2))
        mDefaultMethod = mDefault.mMethod = method;
}

void ZsfContainer2004::setPageSize(std::uint64_t bytes)
{
    // Rounds up to a multiple of 128: 30000 gives 30127 / 128 = 235, so 30080. Together with
    // setAlignment this keeps the page size at or above the alignment. To raise both past the
    // present page size, set the page size first; to lower both below the present alignment, set
    // the alignment first.
    const std::uint64_t rounded = (bytes + 127) / 128 * 128;
    if (!mFile && rounded <= 0x1000000 && rounded >= mAlignment && rounded > 0)
        mDefaultPageSize = mDefault.mPageSize = std::uint32_t(rounded);
}

void ZsfContainer2004::setCacheLimit(std::int64_t bytes)
{
    // Unlike the page size, this may change while a file is open. It reaches the default stream at
    // once and streams made later; existing named streams keep their limit.
    mCacheLimit = std::max<std::int64_t>(bytes, 0);
    mDefault.setCacheLimit(mCacheLimit);
}

void ZsfContainer2004::setAlignment(std::uint32_t bytes)
{
    if (!mFile && bytes >= 16 && bytes <= 0x1000000 && bytes <= mDefaultPageSize)
        mAlignment = bytes;
}

void ZsfContainer2004::setHeaderOffset(std::int64_t bytes)
{
    // The bytes before this offset lie outside the container and are what writeRaw and readRaw
    // reach.
    if (!mFile && bytes >= 0)
        mHeaderOffset = bytes;
}

std::uint32_t ZsfContainer2004::setFlags(std::uint32_t mask, std::uint32_t value)
{
    std::lock_guard lock(mLock);
    // Replaces the bits under the mask and keeps the rest: flags 1100, mask 0110 and value 0011
    // give 1000 | 0010 = 1010.
    mFlags = (mFlags & ~mask) | (value & mask);
    // With a file open this keeps the next commit from returning early.
    mModified = mModified || mFile != nullptr;
    return mFlags;
}

ZsfStatus ZsfContainer2004::lastError() const
{
    // The error and its count live with the open file, so they must be asked for before close,
    // which discards them.
    return mFile ? mFile->lastError : SystemError::success;
}

std::uint32_t ZsfContainer2004::errorCount() const
{
    return mFile ? mFile->errorCount : 0;
}

ZsfStatus ZsfContainer2004::getStatisticsLong(ZsfStatisticsLong* s)
{
    if (!mFile)
        return SystemError::invalidHandle;
    if (!s)
        return SystemError::invalidParameter;
    std::lock_guard lock(mLock);
    *s = ZsfStatisticsLong{};
    const ZsfPageTable& space = mFile->space;
    s->fileEnd = mFile->fileEnd;
    // Pages and gaps share one linked list, and each node's size goes to the sum of its kind: a
    // page of 96, a gap of 64 and a page of 32 give 128 page bytes and 64 gap bytes.
    for (const ZsfPageNode2004* node = space.first(); node; node = node->next)
        (node->isGap() ? s->gapBytes : s->pageBytes) += node->size;
    s->pageCount = space.pageCount;
    s->gapCount = space.gapCount;
    s->alignment = space.alignment;
    s->minGap = space.minGap;
    for (ZsfStream2004* stream : streamsInOrder()) {
        s->streamBytes += stream->mSize;
        ++s->streamCount;
    }
    s->flags = mFlags;
    return SystemError::success;
}

ZsfStatus ZsfContainer2004::getStatistics(ZsfStatistics* s)
{
    // A closed container is reported before a null pointer, as in getStatisticsLong.
    if (!s)
        return mFile ? SystemError::invalidParameter : SystemError::invalidHandle;
    ZsfStatisticsLong l;
    if (auto error = getStatisticsLong(&l); !platform::succeeded(error))
        return error;
    *s = narrowStatistics(l);
    return SystemError::success;
}

ZsfStatus ZsfContainer2004::getStreamInfo(std::int32_t index, ZsfStreamInfo* info)
{
    if (!mFile)
        return SystemError::invalidHandle;
    std::lock_guard lock(mLock);
    // Index 0 is the default stream. Making or deleting a stream shifts the others, so an index
    // must not be kept across such calls.
    const auto streams = streamsInOrder();
    if (!info || index < 0 || std::size_t(index) >= streams.size())
        return SystemError::invalidParameter;
    return streams[std::size_t(index)]->getInfo(info);
}

ZsfStatus ZsfContainer2004::writeRaw(const void* buffer, std::int32_t length, std::int32_t offset)
{
    // The range must end at or before the header offset, so the container's own bytes cannot be
    // reached. The sum is taken in 64 bits, where two large 32-bit values do not overflow. With
    // the default offset of 0 just an empty range passes.
    if (!buffer || length < 0 || offset < 0 || std::int64_t(offset) + length > mHeaderOffset)
        return SystemError::invalidParameter;
    if (!mFile)
        return SystemError::invalidHandle;
    std::lock_guard lock(mLock);
    return length == 0 ? SystemError::success : mFile->writeAt(std::uint64_t(offset), buffer, std::size_t(length));
}

ZsfStatus ZsfContainer2004::readRaw(void* buffer, std::int32_t length, std::int32_t offset)
{
    if (!buffer || length < 0 || offset < 0 || std::int64_t(offset) + length > mHeaderOffset)
        return SystemError::invalidParameter;
    if (!mFile)
        return SystemError::invalidHandle;
    std::lock_guard lock(mLock);
    return length == 0 ? SystemError::success : mFile->readAt(std::uint64_t(offset), buffer, std::size_t(length));
}

ZsfStatus ZsfContainer2004::setFileTime(const platform::FileTime*, const platform::FileTime* access,
                                        const platform::FileTime* write)
{
    if (!mFile)
        return SystemError::invalidHandle;
    std::lock_guard lock(mLock);
    // The creation time is accepted by the signature but not applied.
    return mFile->file->setTimes(access, write);
}

ZsfStatus ZsfContainer2004::getFileTime(platform::FileTime* creation, platform::FileTime* access,
                                        platform::FileTime* write)
{
    if (!mFile)
        return SystemError::invalidHandle;
    std::lock_guard lock(mLock);
    return fileTimes(*mFile->file, creation, access, write);
}

ZsfStatus ZsfContainer2004::getFileInformation(ZsfFileInformation* info)
{
    if (!mFile)
        return SystemError::invalidHandle;
    if (!info)
        return SystemError::invalidParameter;
    if (auto error = mFile->file->size(info->size); !platform::succeeded(error))
        return error;
    return getFileTime(&info->creation, &info->lastAccess, &info->lastWrite);
}

ZsfStatus ZsfContainer2004::findStream(const char16_t* name, std::uint32_t id, ZsfContainerStream** stream)
{
    if (!stream)
        return SystemError::invalidParameter;
    *stream = nullptr;
    std::lock_guard lock(mLock);
    ZsfStream2004* found = lookup(name, id);
    if (!found)
        return SystemError::notFound;
    // Finding a stream also grants reading on it. The pointer stays the container's and ends when
    // the stream is deleted or the container closed.
    found->mAccess |= kZsfRead;
    *stream = found;
    return SystemError::success;
}

// Finds a stream or makes one, as the disposition asks. A method or page size of 0 stands for the
// default, and an id that is passed in comes back as the stream's actual one.
ZsfStatus ZsfContainer2004::openStream(const char16_t* name, std::uint32_t* id, std::uint32_t access,
                                       ZsfDisposition disposition, ZsfContainerStream** out, std::uint32_t method,
                                       std::uint32_t pageSize, std::uint32_t flags)
{
    if (!out || method > 3)
        return SystemError::invalidParameter;
    *out = nullptr;
    // Widened to 64 bits before the addition, so a page size near the 32-bit limit is refused as
    // too large and does not wrap to a small one.
    const std::uint64_t roundedPage = (std::uint64_t(pageSize) + 127) / 128 * 128;
    if (pageSize != 0 && (roundedPage > 0x1000000 || roundedPage < mAlignment))
        return SystemError::invalidParameter;
    const bool named = name && *name;
    if (named && std::u16string_view(name).size() > kNameLimit)
        return SystemError::invalidParameter;
    if (named && !storableName(name, 64)) // the section map keeps names in the system code page
        return SystemError::invalidParameter;
    // The top id is reserved: the next free id is set to *id + 1 further down, which would wrap to
    // 0.
    if (!named && (!id || *id == 0xFFFFFFFFu))
        return SystemError::invalidParameter;
    const auto d = std::uint32_t(disposition);
    if (d == 0 || d > 5)
        return SystemError::invalidParameter;
    std::lock_guard lock(mLock);
    if (!mFile)
        return SystemError::invalidHandle;
    ZsfStream2004* stream = lookup(name, id ? *id : 0);
    bool created = false;
    if (stream) {
        if (id)
            *id = stream->mId;
        if (disposition == ZsfDisposition::createNew)
            return SystemError::alreadyExists;
        if (disposition == ZsfDisposition::createAlways || disposition == ZsfDisposition::truncateExisting) {
            if (!writable())
                return SystemError::accessDenied;
            // The old pages are given up before the size is set to 0 and the new page size is
            // stored, since they were made under the old one.
            stream->releaseAll();
            stream->mSize = stream->mPosition = 0;
            stream->mMethod = method ? method : mDefault.mMethod;
            stream->mPageSize = pageSize ? std::uint32_t(roundedPage) : mDefaultPageSize;
            stream->mFlags = flags;
            sizeWorkBuffers(stream->mPageSize);
            mModified = true;
        }
        // Masked by the container's own access, so a stream cannot become writable in a container
        // opened for reading. Rights add up over several opens and are not taken back here.
        stream->mAccess |= access & mAccess;
    } else {
        if (!writable() || !(access & kZsfWrite))
            return SystemError::accessDenied;
        if (disposition == ZsfDisposition::openExisting || disposition == ZsfDisposition::truncateExisting)
            return SystemError::notFound;
        try {
            auto made = std::make_unique<ZsfStream2004>(*this);
            if (named) {
                if (mNextStreamId == 0xFFFFFFFFu)
                    return SystemError::tooManyOpenFiles;
                made->mName = name;
                made->mId = mNextStreamId++;
            } else {
                made->mId = *id;
                // Keeps the counter above the ids handed out: with 3 as the next id, a caller who
                // asks for 7 gets "STREAM7" and the counter moves to 8.
                if (mNextStreamId <= *id)
                    mNextStreamId = *id + 1;
                char text[24];
                const int length = std::snprintf(text, sizeof text, "STREAM%u", unsigned(*id));
                made->mName.assign(text, text + length);
            }
            made->mMethod = method ? method : mDefaultMethod;
            made->mPageSize = pageSize ? std::uint32_t(roundedPage) : mDefaultPageSize;
            made->mFlags = flags;
            made->mCacheLimit = std::uint64_t(mCacheLimit);
            made->mAccess = kZsfRead | kZsfWrite;
            sizeWorkBuffers(made->mPageSize);
            // The plain pointer is taken before the ownership moves into mStreams.
            stream = made.get();
            mStreams.insert(mStreams.begin(), std::move(made));
        } catch (const std::bad_alloc&) {
            return SystemError::notEnoughMemory;
        }
        if (id)
            *id = stream->mId;
        created = true;
        mModified = true;
    }
    if (mObserver)
        if (auto error = mObserver->streamFound(stream); !platform::succeeded(error)) {
            // A stream made by this call is removed again when the observer refuses it; one that
            // existed before stays, along with any truncation already done.
            if (created)
                (void)deleteStream(nullptr, stream->mId);
            return error;
        }
    *out = stream;
    return SystemError::success;
}

ZsfStatus ZsfContainer2004::deleteStream(const char16_t* name, std::uint32_t id)
{
    std::lock_guard lock(mLock);
    if (!mFile)
        return SystemError::invalidHandle;
    if (!writable())
        return SystemError::accessDenied;
    ZsfStream2004* stream = lookup(name, id);
    if (!stream)
        return SystemError::notFound;
    mModified = true;
    stream->releaseAll();
    stream->mSize = stream->mPosition = 0;
    // The default stream is a member and can only be emptied. For the others this destroys the
    // object, so pointers handed out earlier must not be used again.
    if (stream != &mDefault)
        std::erase_if(mStreams, [&](const auto& s) { return s.get() == stream; });
    return SystemError::success;
}

} // namespace kodb::container

ZsfPagedContainer* createContainer2004()
{
    try {
        // A full heap is answered with null, so callers across this plain function see no
        // exception for it.
        return new kodb::container::ZsfContainer2004();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void releaseContainer(ZsfPagedContainer* container)
{
    // The destructor closes an open container and swallows what goes wrong, so a caller who needs
    // to know whether the last writes succeeded must call close first.
    delete container;
}
