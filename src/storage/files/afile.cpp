/*
 * Buffers reads and writes of a disk file, or of memory alone, in fixed-size pages behind one
 * position and one size, both 32-bit. The two open() calls build a stream and link it into a
 * process-wide list; close() writes the changed pages back, unlinks the stream and deletes it. In
 * between, binary reads and writes take their page from getPage(), which keeps the list of pages
 * in order of use and writes a changed page to the file when its buffer is needed for another.
 * Failures set a flag that stays until it is cleared and decides what close() returns.
 */
#include <kodb/storage/files/afile.h>

#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/platform/files/file.h>
#include <kodb/platform/files/file_system.h>
#include <kodb/runtime/host/host_services.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <utility>

using kodb::platform::SystemError;
namespace platform = kodb::platform;

namespace {

constexpr std::uint32_t kPage = AFILE::kPageSize;
// Applies to disk streams alone; a memory stream keeps every page, since it has no file to fetch
// an evicted one from.
constexpr std::int32_t kMaxResident = 16;
constexpr std::uint32_t kRead = 0x80000000u, kWrite = 0x40000000u;

// Thread rule: each thread has its own last open error; the host installs the lock function at start-up, before
// other threads open files; the list of open files is changed under its lock; the pager is set up
// once, at start-up, and the console stream is made once on first use.
thread_local SystemError tLastOpenError = SystemError::success;
AfileLockFunc gLockFunc = nullptr;
std::mutex gOpenListLock;
// Head of a doubly linked list, newest stream first, joined through mNextOpen and mPrevOpen.
AFILE* gOpenList = nullptr;

} // namespace

namespace afpager {

namespace {
bool gInitialised = false;
}

// Returns the value the flag had before: false on the first call, true on later ones.
bool pager_init()
{
    return std::exchange(gInitialised, true);
}

// Gives a zeroed page, or null when memory is short. It must be freed with delete[], which is what
// freePage() and the unique_ptr in getPage() both do.
std::uint8_t* allocPage()
{
    return new (std::nothrow) std::uint8_t[kPage]();
}

void freePage(std::uint8_t* page)
{
    delete[] page;
}

// Zeroed memory from calloc, so it is released with std::free and not with freePage(). A request
// for 0 bytes is raised to 1, so that null can only mean failure.
void* alloc(std::size_t n)
{
    return std::calloc(n == 0 ? 1 : n, 1);
}

// Reads the leading decimal digits of a host setting. An unset or empty setting returns false and
// leaves value as it was; text without a leading digit gives 0 and true.
bool get_env_val(std::int64_t& value, const char16_t* name, bool inMegabytes)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    const char16_t* text = host && name ? host->getEnv(name) : nullptr;
    if (!text || !*text)
        return false;
    std::int64_t parsed = 0;
    // The bound is tested before each digit, so parsed stays below about ten times 2^40 and cannot
    // overflow, however long the text is.
    for (const char16_t* c = text; *c >= u'0' && *c <= u'9' && parsed < (std::int64_t(1) << 40); ++c)
        parsed = parsed * 10 + (*c - u'0');
    // With inMegabytes, small numbers are megabytes and large ones are taken as they stand: "64"
    // gives 67108864, while "20000" stays 20000.
    value = inMegabytes && parsed < 10000 ? parsed << 20 : parsed;
    return true;
}

} // namespace afpager

AFILE*& afileSmpList()
{
    return gOpenList;
}

// getPage() calls this function with the stream each time, before it looks at the page list; null
// means no call.
void setLockFuncPtr(AfileLockFunc function)
{
    gLockFunc = function;
}

// Meaningful right after open() has returned null: a successful open does not reset it, and a null
// name or mode returns without setting it.
SystemError AFILE::lastOpenError()
{
    return tLastOpenError;
}

// Turns an fopen-like mode into access, sharing, disposition and flags. "w+b", for example, gives
// read and write access with disposition 2 and clears kText, which is otherwise on.
AFILE* AFILE::open(const char16_t* name, const char* mode)
{
    if (!name || !mode)
        return nullptr;
    std::uint32_t access = 0, disposition = 0, flags = kText;
    int shareDigit = -1;
    bool primary = false, append = false;
    for (const char* c = mode; *c; ++c) {
        switch (*c) {
        case 'r': access = kRead, disposition = 3, primary = true; break;
        case 'w': access = kWrite, disposition = 2, primary = true; break;
        case 'a': access = kWrite, disposition = 4, primary = true, append = true; break;
        case 'b': flags &= ~kText; break;
        case 't': flags |= kMemory; break;
        case 'd': flags |= kDFlag; break;
        case '0':
        case '1':
        case '2':
        case '3': shareDigit = *c - '0'; break;
        case '+':
            // The plus counts only directly after r, w or a, and changes the access but not the
            // disposition. "r+b" is therefore accepted, while the plus in "rb+" falls through to
            // the fatal message.
            if (c != mode && (c[-1] == 'r' || c[-1] == 'w' || c[-1] == 'a')) {
                access = kRead | kWrite;
                break;
            }
            [[fallthrough]];
        default: {
            const std::u16string text = u"!AFOPEN 1 " + std::u16string(1, char16_t(*c)) + u"\n";
            KODB_FATAL(text.c_str());
        }
        }
    }
    // A mode with no r, w or a, such as "b", opens for writing with disposition 3.
    if (!primary)
        access = kWrite, disposition = 3;
    std::uint32_t share = 0;
    // The digit is weighed differently for pure readers: "r" gives 1 and "r3" gives 3, while "w"
    // gives 0 and "w2" gives 1. "r+" counts as a writer here.
    if (access == kRead)
        share = shareDigit == 1 || shareDigit == 3 ? 3 : 1;
    else
        share = shareDigit == 3 ? 3 : shareDigit == 1 || shareDigit == 2 ? 1 : 0;
    (void)append; // open-always puts the position at the end
    return open(name, nullptr, access, share, disposition, flags);
}

// Opens the named file, or takes over an already open one. The stream is owned by a unique_ptr
// until it is linked, so each failure on the way destroys it together with its file, including one
// passed in.
AFILE* AFILE::open(const char16_t* name, std::unique_ptr<platform::File> file, std::uint32_t access,
                   std::uint32_t share, std::uint32_t disposition, std::uint32_t flags)
{
    if (!name)
        return nullptr;
    std::unique_ptr<AFILE> stream(new (std::nothrow) AFILE);
    if (!stream) {
        tLastOpenError = SystemError::notEnoughMemory;
        return nullptr;
    }
    stream->mFlags = flags;
    stream->mAccess = access;
    stream->mShare = share;
    stream->mName = name;
    if (!(flags & kMemory)) {
        if (file) {
            stream->mFile = std::move(file);
        } else {
            // An appending stream needs to read too: its first write usually lands inside the last
            // page, and getPage() fills that page from the file before it is changed. The widened
            // access is also kept in mAccess, so read() works on such a stream.
            if (access == kWrite && disposition == 4)
                access = kRead | kWrite;
            stream->mAccess = access;
            stream->mFile = std::make_unique<platform::File>();
            const SystemError error =
                stream->mFile->open(name, platform::FileAccess(access & (kRead | kWrite)),
                                    platform::FileShare(share & 3), platform::FileDisposition(disposition));
            if (!platform::succeeded(error)) {
                tLastOpenError = error;
                return nullptr;
            }
        }
        std::uint64_t size = 0;
        SystemError error = stream->mFile->size(size);
        // Position and size are signed 32-bit values, so a file above 0x7FFFFFFF bytes cannot be
        // represented and is refused.
        if (platform::succeeded(error) && size > 0x7FFFFFFFu)
            error = SystemError::invalidData;
        const platform::FileKind kind = stream->mFile->kind();
        if (kind == platform::FileKind::character)
            stream->mFlags |= kCharDevice;
        else if (kind != platform::FileKind::disk && platform::succeeded(error))
            error = SystemError::invalidHandle;
        if (!platform::succeeded(error)) {
            tLastOpenError = error;
            return nullptr;
        }
        stream->mSize = std::int32_t(size);
        // Append is only a starting position: after a seek(), writes go wherever the position then
        // is.
        if (disposition == 4)
            stream->mPosition = stream->mSize;
    }
    // The stream is complete before it is linked, so the list never receives one that failed to
    // open.
    std::lock_guard lock(gOpenListLock);
    AFILE* raw = stream.release();
    raw->mNextOpen = gOpenList;
    if (gOpenList)
        gOpenList->mPrevOpen = raw;
    gOpenList = raw;
    return raw;
}

// Neither writes pages back nor unlinks the stream; close() does both before it deletes.
AFILE::~AFILE() = default;

// The flag lasts until rewind() or clrerr() clears it, and mLastError holds the latest failure.
void AFILE::fail(SystemError error)
{
    mFlags |= kError;
    mLastError = error;
}

bool AFILE::writeBack(PAGE& page)
{
    const std::int64_t start = std::int64_t(page.index) * kPage;
    // The last page is cut at mSize, so the file is not padded to a whole page: with mSize 10,
    // page 0 writes 10 bytes. A page wholly past the end needs no write and counts as success.
    const std::int64_t bytes = std::min<std::int64_t>(kPage, std::int64_t(mSize) - start);
    if (bytes <= 0 || !mFile)
        return true;
    std::size_t wrote = 0;
    const SystemError error = mFile->writeAt(std::uint64_t(start), page.data.get(), std::size_t(bytes), wrote);
    if (!platform::succeeded(error)) {
        fail(error);
        return false;
    }
    page.dirty = false;
    return true;
}

// Returns the page under mPosition, loading it if needed, and makes it the most recently used. The
// pointer holds only until the next getPage() or flushPages(), either of which may drop the page.
// Null means no page could be provided.
AFILE::PAGE* AFILE::getPage(bool forWrite)
{
    (void)afpager::pager_init();
    if (gLockFunc)
        gLockFunc(this);
    const std::uint64_t index = std::uint64_t(mPosition) / kPage;
    // PAGE stores its index in 16 bits, so a higher one would wrap round and match the wrong page.
    if (index > 0xFFFF)
        return nullptr;
    const bool memory = (mFlags & kMemory) != 0;
    // A page above the highest one requested so far cannot be in the list, so the search is
    // skipped. For a memory stream such a page does not exist until it is written.
    if (!mAnyPage || index > mHighestPage) {
        if (memory && !forWrite)
            return nullptr;
        mHighestPage = std::uint32_t(index);
        mAnyPage = true;
    } else {
        // Searches from the back, where the recently used pages are. A hit is spliced to the end,
        // which keeps the front as the next page to evict and moves no data.
        for (auto it = mPages.end(); it != mPages.begin();) {
            --it;
            if (it->index == index) {
                mPages.splice(mPages.end(), mPages, it);
                return &mPages.back();
            }
        }
    }
    std::unique_ptr<std::uint8_t[]> buffer;
    if (memory || mPageCount < kMaxResident) {
        buffer.reset(afpager::allocPage());
        if (!buffer) {
            // Told apart from the end of the stream, which a read without a page would look like.
            fail(SystemError::notEnoughMemory);
            return nullptr;
        }
        ++mPageCount;
    } else {
        // The buffer of the least recently used page is reused, so mPageCount stays the same: one
        // page leaves the list and one joins it.
        auto victim = mPages.begin();
        if (victim->index == 0 && std::next(victim) != mPages.end())
            ++victim; // page 0 of a disk stream stays once loaded
        // When the write fails, the victim stays in the list, still marked dirty, so its bytes are
        // not lost.
        if (victim->dirty && !writeBack(*victim))
            return nullptr;
        buffer = std::move(victim->data);
        mPages.erase(victim);
    }
    // The part of a page that is not read from the file reads as zeros.
    std::memset(buffer.get(), 0, kPage);
    const std::int64_t have = std::int64_t(mSize) - std::int64_t(index) * kPage;
    if (!memory && mFile && have > 0) {
        std::size_t got = 0;
        const SystemError error =
            mFile->readAt(index * kPage, buffer.get(), std::size_t(std::min<std::int64_t>(have, kPage)), got);
        if (!platform::succeeded(error))
            fail(error);
    }
    mPages.push_back(PAGE{std::uint16_t(index), false, std::move(buffer)});
    return &mPages.back();
}

std::size_t AFILE::readBinaryBytes(void* buffer, std::size_t n)
{
    auto* out = static_cast<std::uint8_t*>(buffer);
    if (mPosition >= mSize)
        return 0;
    // Cutting the request at the end of the stream keeps the loop from asking for pages beyond it.
    n = std::min<std::size_t>(n, std::size_t(mSize - mPosition));
    std::size_t done = 0;
    while (done < n) {
        PAGE* page = getPage(false);
        if (!page)
            return 0;
        const std::size_t within = std::size_t(mPosition) % kPage;
        const std::size_t piece = std::min(n - done, kPage - within);
        std::memcpy(out + done, page->data.get() + within, piece);
        done += piece;
        mPosition += std::int32_t(piece);
    }
    return done;
}

// Returns whole items, but the position moves by the bytes read: with 10 bytes left, 3 items of 4
// give 2 and advance by 10.
std::size_t AFILE::read(void* buffer, std::size_t itemSize, std::size_t count)
{
    if (itemSize == 0 || count == 0 || !(mAccess & kRead))
        return 0;
    // Too large a request is reduced to what fits in 31 bits; the division avoids overflow in the
    // product. write() refuses such a request instead.
    if (count > 0x7FFFFFFFu / itemSize)
        count = 0x7FFFFFFFu / itemSize;
    return readBinaryBytes(buffer, itemSize * count) / itemSize;
}

std::size_t AFILE::writeBinaryBytes(const void* data, std::size_t n)
{
    mFlags |= kWritten;
    const auto* in = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < n) {
        if (mPosition == 0x7FFFFFFF)
            return done;
        PAGE* page = getPage(true);
        if (!page)
            return done;
        const std::size_t within = std::size_t(mPosition) % kPage;
        const std::size_t piece = std::min({n - done, kPage - within, std::size_t(0x7FFFFFFF - mPosition)});
        std::memcpy(page->data.get() + within, in + done, piece);
        page->dirty = true;
        done += piece;
        mPosition += std::int32_t(piece);
        // Raised with each piece, because the next turn may evict this page and writeBack() stores
        // only bytes below mSize.
        mSize = std::max(mSize, mPosition);
    }
    return done;
}

std::size_t AFILE::write(const void* data, std::size_t itemSize, std::size_t count)
{
    if (itemSize == 0 || count == 0 || !(mAccess & kWrite))
        return 0;
    if (count > 0x7FFFFFFFu / itemSize)
        return 0;
    // In text mode the data is taken as 16-bit characters, and the character count that comes back
    // is turned into bytes and then items.
    if (mFlags & kText) {
        const std::int32_t characters = std::int32_t(itemSize * count / 2);
        return std::size_t(writeString(static_cast<const char16_t*>(data), characters)) * 2 / itemSize;
    }
    return writeBinaryBytes(data, itemSize * count) / itemSize;
}

// Moves from the current position for whence 1, from the end for 2, otherwise from the start. A
// target past the end is allowed; one outside 0 to 0x7FFFFFFF leaves the position alone.
bool AFILE::seek(std::int64_t offset, int whence)
{
    std::int64_t base = 0;
    if (whence == 1)
        base = mPosition;
    else if (whence == 2)
        base = mSize;
    const std::int64_t target = base + offset;
    if (target < 0 || target > 0x7FFFFFFF)
        return false;
    mPosition = std::int32_t(target);
    mPendingLow = 0;
    return true;
}

void AFILE::rewind()
{
    mPosition = 0;
    mPendingLow = 0;
    mFlags &= ~kError;
}

int AFILE::clrerr(AFILE* stream)
{
    if (stream)
        stream->mFlags &= ~kError;
    return 0;
}

bool AFILE::isDevice() const
{
    return mFile && (mFlags & (kCharDevice | kConsole));
}

// Empties the page list, first writing changed pages if the stream has a writable file and
// kNoFlush is off. Later access loads pages anew.
void AFILE::flushPages()
{
    const bool writeBackPages = (mAccess & kWrite) && mFile && !(mFlags & (kNoFlush | kMemory));
    bool writing = writeBackPages;
    while (!mPages.empty()) {
        PAGE& page = mPages.back();
        if (writing && page.dirty && !writeBack(page))
            writing = false; // the rest are let go unwritten
        mPages.pop_back();
        --mPageCount;
    }
    // The page list is empty now, so the highest index must be forgotten too; a memory stream
    // would otherwise treat its old range as still present.
    mPageCount = 0;
    mAnyPage = false;
    mHighestPage = 0;
}

bool AFILE::reWrite()
{
    if (!seek(0, 0))
        return false;
    // The contents are about to be cut to nothing, so the pages are dropped without being written.
    mFlags |= kNoFlush;
    flushPages();
    mFlags &= ~kNoFlush;
    mSize = mPosition = 0;
    if (mFile && !(mFlags & kMemory))
        return platform::succeeded(mFile->resize(0));
    return true;
}

// Deletes the stream, whatever the result. With fileOut the file is handed over still open, after
// the pages have been written; a stream without a file leaves fileOut untouched.
int AFILE::close(AFILE* stream, std::unique_ptr<platform::File>* fileOut)
{
    if (!stream)
        return -1;
    stream->flushPages();
    if (stream->mFile) {
        if (fileOut) {
            *fileOut = std::move(stream->mFile);
        } else if (const SystemError error = stream->mFile->close(); !platform::succeeded(error)) {
            stream->fail(error);
        }
    }
    {
        std::lock_guard lock(gOpenListLock);
        (stream->mPrevOpen ? stream->mPrevOpen->mNextOpen : gOpenList) = stream->mNextOpen;
        if (stream->mNextOpen)
            stream->mNextOpen->mPrevOpen = stream->mPrevOpen;
    }
    // Read before the delete. An error from any earlier operation that was not cleared also gives
    // -1, not just one from closing.
    const int result = (stream->mFlags & kError) ? -1 : 0;
    delete stream;
    return result;
}

int AFILE::closeAndDelete(AFILE* stream)
{
    if (!stream)
        return 0;
    // Name and kind are copied first, because close() deletes the stream that holds them.
    const std::u16string name = stream->mName;
    const bool disk = !(stream->mFlags & kMemory);
    // Changed pages need not reach a file that is about to be removed.
    stream->mFlags |= kNoFlush;
    const int result = close(stream);
    if (disk)
        unlinkh(name.c_str());
    return result;
}

SystemError AFILE::getFileTime(platform::FileTime* creation, platform::FileTime* access, platform::FileTime* write)
{
    if (!mFile || (mFlags & kMemory))
        return SystemError::invalidHandle;
    platform::FileTimes times;
    if (auto error = mFile->times(times); !platform::succeeded(error))
        return error;
    if (creation)
        *creation = times.creation;
    if (access)
        *access = times.lastAccess;
    if (write)
        *write = times.lastWrite;
    return SystemError::success;
}

// The creation time is accepted but not applied.
SystemError AFILE::setFileTime(const platform::FileTime*, const platform::FileTime* access,
                               const platform::FileTime* write)
{
    if (!mFile || (mFlags & kMemory))
        return SystemError::invalidHandle;
    return mFile->setTimes(access, write);
}

// Built on the first call and kept for the life of the process; it does not pass through open(),
// where streams are linked into the list.
AFILE* AFILE::stdOut()
{
    static AFILE console;
    return &console;
}

int cfclose(AFILE** stream)
{
    if (!stream || !*stream)
        return 0;
    // The caller's pointer is cleared before the stream is deleted, so a second call finds null
    // and returns 0.
    AFILE* taken = *stream;
    *stream = nullptr;
    return AFILE::close(taken);
}

int cfunlink(AFILE** stream)
{
    if (!stream || !*stream)
        return 0;
    AFILE* taken = *stream;
    *stream = nullptr;
    return AFILE::closeAndDelete(taken);
}

int unlinkh(const char16_t* name)
{
    if (!name)
        return -1;
    const SystemError first = platform::removeFile(name);
    if (platform::succeeded(first))
        return 0;
    // A file refused for its read-only mark is made writable and removed once more.
    if (first != SystemError::accessDenied)
        return -1;
    (void)platform::setReadOnly(name, false);
    return platform::succeeded(platform::removeFile(name)) ? 0 : -1;
}

// Copies exactly n bytes from the current positions and returns 1, or 0 on failure; n of 0
// succeeds. Pieces written before a failure stay in the target.
int fcopy(AFILE* from, AFILE* to, std::size_t n)
{
    if (!from || !to)
        return 0;
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[kPage]);
    if (!buffer)
        return 0;
    while (n > 0) {
        const std::size_t piece = std::min<std::size_t>(n, kPage);
        // A short read stops the copy before its piece is written.
        if (from->read(buffer.get(), 1, piece) != piece || to->write(buffer.get(), 1, piece) != piece)
            return 0;
        n -= piece;
    }
    return 1;
}
