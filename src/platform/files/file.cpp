#include <kodb/platform/files/file.h>
#include <kodb/platform/files/path.h>

#include "platform/files/file_faults_seam.h"
#include <kodb/platform/interop/utf8.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <string>
#include <thread>

#include <openssl/rand.h>

namespace kodb::platform {

namespace {

// Share modes are kept as shared locks on bytes far behind any data, held by the open file description, so that
// two opens in one process meet each other just as opens of two processes do. Each open marks the access it holds
// and the access it refuses to share, then looks for a mark of another open that it conflicts with.
constexpr off_t kMarkBase = LLONG_MAX - 16;

enum class Mark : off_t {
    holdsRead = 0,
    holdsWrite = 1,
    refusesRead = 2,
    refusesWrite = 3,
};

flock markRange(Mark mark, short type)
{
    flock range{};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = kMarkBase + static_cast<off_t>(mark);
    range.l_len = 1;
    return range;
}

bool placeMark(int descriptor, Mark mark)
{
    flock range = markRange(mark, F_RDLCK);
    return ::fcntl(descriptor, F_OFD_SETLK, &range) == 0;
}

// True when another open holds the mark.
bool markedByOther(int descriptor, Mark mark)
{
    flock range = markRange(mark, F_WRLCK);
    return ::fcntl(descriptor, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK;
}

void clearMarks(int descriptor)
{
    flock range{};
    range.l_type = F_UNLCK;
    range.l_whence = SEEK_SET;
    range.l_start = kMarkBase;
    range.l_len = 4;
    (void)::fcntl(descriptor, F_OFD_SETLK, &range);
}

int openFlags(FileAccess access, FileDisposition disposition)
{
    int flags = O_CLOEXEC;
    if (hasAccess(access, FileAccess::readWrite))
        flags |= O_RDWR;
    else if (hasAccess(access, FileAccess::write))
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;
    // An open without access only asks about the file, which needs no right to read it.
    if (access == FileAccess::none && disposition == FileDisposition::openExisting)
        return O_CLOEXEC | O_PATH;
    switch (disposition) {
    case FileDisposition::createNew: flags |= O_CREAT | O_EXCL; break;
    case FileDisposition::createAlways:
    case FileDisposition::openAlways: flags |= O_CREAT; break;
    case FileDisposition::openExisting:
    case FileDisposition::truncateExisting: break;
    }
    return flags;
}

// A missing file is fileNotFound; a missing folder on its way is pathNotFound.
SystemError missingError(const std::string& native)
{
    const std::size_t slash = native.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return SystemError::fileNotFound;
    struct stat info;
    const std::string folder = native.substr(0, slash);
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? SystemError::fileNotFound
                                                                       : SystemError::pathNotFound;
}

SystemError lastError()
{
    return systemErrorFromErrno(errno);
}

FileTime fileTimeOf(const statx_timestamp& stamp)
{
    return fileTimeFromUnix(stamp.tv_sec, stamp.tv_nsec);
}

timespec timespecOf(FileTime time)
{
    const std::int64_t sinceEpoch = static_cast<std::int64_t>(time.ticks) - std::int64_t(kFileTimeAtUnixEpoch);
    std::int64_t seconds = sinceEpoch / 10000000;
    std::int64_t rest = sinceEpoch % 10000000;
    if (rest < 0)
        --seconds, rest += 10000000;
    return timespec{static_cast<time_t>(seconds), static_cast<decltype(timespec::tv_nsec)>(rest * 100)};
}

} // namespace

File::File(File&& other) noexcept
    : mDescriptor(other.mDescriptor), mLockDescriptor(other.mLockDescriptor), mAccess(other.mAccess),
      mShare(other.mShare), mCreated(other.mCreated), mWritesOutEarly(other.mWritesOutEarly),
      mNotWrittenOut(other.mNotWrittenOut.load()), mUnsynced(other.mUnsynced.load())
{
    other.mDescriptor = other.mLockDescriptor = -1;
}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        (void)close();
        mDescriptor = other.mDescriptor;
        mLockDescriptor = other.mLockDescriptor;
        mAccess = other.mAccess;
        mShare = other.mShare;
        mCreated = other.mCreated;
        mWritesOutEarly = other.mWritesOutEarly;
        mNotWrittenOut.store(other.mNotWrittenOut.load());
        mUnsynced.store(other.mUnsynced.load());
        other.mDescriptor = other.mLockDescriptor = -1;
    }
    return *this;
}

File::~File()
{
    (void)close();
}

void File::reset()
{
    if (mLockDescriptor >= 0)
        ::close(mLockDescriptor);
    if (mDescriptor >= 0)
        ::close(mDescriptor);
    mDescriptor = mLockDescriptor = -1;
    mAccess = FileAccess::none;
    mShare = FileShare::none;
    mCreated = false;
    mWritesOutEarly = false;
}

SystemError File::close()
{
    if (mDescriptor < 0)
        return SystemError::success;
    if (mLockDescriptor >= 0)
        ::close(mLockDescriptor);
    const int result = ::close(mDescriptor);
    const SystemError error = result == 0 || errno == EINTR ? SystemError::success : lastError();
    mDescriptor = mLockDescriptor = -1;
    mAccess = FileAccess::none;
    mShare = FileShare::none;
    mCreated = false;
    mWritesOutEarly = false;
    return error;
}

SystemError File::open(std::u16string_view path, FileAccess access, FileShare share, FileDisposition disposition,
                       FileOptions options)
{
    (void)close();
    if (path.empty())
        return SystemError::pathNotFound;
    if (const SystemError fault = injectedFault(FileOperation::open); !succeeded(fault))
        return fault;
    return openResolved(utf8FromUtf16(resolvePath(path)).c_str(), access, share, disposition, options);
}

SystemError File::openResolved(const char* native, FileAccess access, FileShare share, FileDisposition disposition,
                               FileOptions options)
{
    const mode_t mode = options.ownerOnly ? 0600 : 0666;
    // Without waiting: an open of a pipe that nobody writes would otherwise hang. The flag goes once it is open.
    const int plain = openFlags(access, disposition) | (options.noFollow ? O_NOFOLLOW : 0);
    const int flags = (plain & O_PATH) ? plain : plain | O_NONBLOCK;
    bool created = false;
    int descriptor = -1;
    if ((flags & O_CREAT) && !(flags & O_EXCL)) {
        // Try to make it first, so that the open knows whether it made the file.
        descriptor = ::open(native, flags | O_EXCL, mode);
        created = descriptor >= 0;
        if (descriptor < 0 && errno == EEXIST)
            descriptor = ::open(native, flags & ~O_CREAT, mode);
    } else {
        descriptor = ::open(native, flags, mode);
        created = descriptor >= 0 && (flags & O_CREAT);
    }
    if (descriptor < 0)
        return errno == ENOENT ? missingError(native) : lastError();

    if (flags & O_NONBLOCK)
        (void)::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    struct stat info;
    const bool known = ::fstat(descriptor, &info) == 0;
    if (!known || S_ISDIR(info.st_mode)) {
        const SystemError error = known ? SystemError::accessDenied : lastError();
        ::close(descriptor);
        return error;
    }
    mDescriptor = descriptor;
    mAccess = access;
    mShare = share;
    mCreated = created;
    mWritesOutEarly = options.writesOutEarly && hasAccess(access, FileAccess::write);
    mNotWrittenOut.store(0, std::memory_order_relaxed);
    noteUnsynced();
    if (const SystemError error = takeShareMarks(); !succeeded(error)) {
        reset();
        if (created)
            ::unlink(native);
        return error;
    }
    const bool empties =
        disposition == FileDisposition::createAlways || disposition == FileDisposition::truncateExisting;
    if (empties && !created && S_ISREG(info.st_mode) && ::ftruncate(mDescriptor, 0) != 0) {
        const SystemError error = lastError();
        reset();
        return error;
    }
    return SystemError::success;
}

SystemError File::takeShareMarks()
{
    const bool reads = hasAccess(mAccess, FileAccess::read);
    const bool writes = hasAccess(mAccess, FileAccess::write);
    if (!reads && !writes)
        return SystemError::success;
    // Shared locks need a descriptor open for reading. A write-only open holds its marks on a second one; a file
    // that this user may not read at all cannot take part, and is opened without them.
    int marks = mDescriptor;
    if (!reads) {
        const std::string self = "/proc/self/fd/" + std::to_string(mDescriptor);
        mLockDescriptor = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
        if (mLockDescriptor < 0)
            return SystemError::success;
        marks = mLockDescriptor;
    }
    const bool sharesRead = sharesWith(mShare, FileShare::read);
    const bool sharesWrite = sharesWith(mShare, FileShare::write);
    // Two opens that place their marks at the same moment may each see the other's and both give way; a short
    // wait and a new try sort that out. A conflict that lasts is real.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const bool placed = (!reads || placeMark(marks, Mark::holdsRead)) &&
                            (!writes || placeMark(marks, Mark::holdsWrite)) &&
                            (sharesRead || placeMark(marks, Mark::refusesRead)) &&
                            (sharesWrite || placeMark(marks, Mark::refusesWrite));
        if (!placed)
            return errno == EINVAL || errno == ENOLCK ? SystemError::success : lastError();
        const bool conflict = (reads && markedByOther(marks, Mark::refusesRead)) ||
                              (writes && markedByOther(marks, Mark::refusesWrite)) ||
                              (!sharesRead && markedByOther(marks, Mark::holdsRead)) ||
                              (!sharesWrite && markedByOther(marks, Mark::holdsWrite));
        if (!conflict)
            return SystemError::success;
        clearMarks(marks);
        std::this_thread::sleep_for(std::chrono::milliseconds(1 << attempt));
    }
    return SystemError::sharingViolation;
}

SystemError File::createTemporary(std::u16string_view folder, std::u16string_view prefix, std::u16string_view suffix,
                                  std::u16string& path)
{
    static constexpr char16_t kLetters[] = u"abcdefghijklmnopqrstuvwxyz0123456789";
    (void)close();
    const std::u16string place = resolvePath(folder.empty() ? temporaryFolder() : std::u16string(folder));
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6];
        if (RAND_bytes(random, sizeof random) != 1)
            return SystemError::generalFailure;
        std::u16string name(prefix);
        for (const unsigned char byte : random)
            name += kLetters[byte % 36];
        name += suffix;
        std::u16string candidate = joinPath(place, name);
        if (const SystemError fault = injectedFault(FileOperation::open); !succeeded(fault))
            return fault;
        const SystemError error = openResolved(utf8FromUtf16(candidate).c_str(), FileAccess::readWrite, FileShare::none,
                                               FileDisposition::createNew, {.ownerOnly = true});
        if (error != SystemError::fileExists) {
            if (succeeded(error))
                path = std::move(candidate);
            return error;
        }
    }
    return SystemError::fileExists;
}

SystemError File::read(void* buffer, std::size_t size, std::size_t& bytesRead)
{
    bytesRead = 0;
    if (mDescriptor < 0)
        return SystemError::invalidHandle;
    if (const SystemError fault = injectedFault(FileOperation::read); !succeeded(fault))
        return fault;
    if (!hasAccess(mAccess, FileAccess::read))
        return SystemError::accessDenied;
    auto* bytes = static_cast<char*>(buffer);
    while (bytesRead < size) {
        const ssize_t got = ::read(mDescriptor, bytes + bytesRead, size - bytesRead);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return lastError();
        if (got == 0)
            break;
        bytesRead += static_cast<std::size_t>(got);
    }
    return SystemError::success;
}

SystemError File::write(const void* data, std::size_t size, std::size_t& bytesWritten)
{
    bytesWritten = 0;
    if (mDescriptor < 0)
        return SystemError::invalidHandle;
    if (const SystemError fault = injectedFault(FileOperation::write); !succeeded(fault))
        return fault;
    if (!hasAccess(mAccess, FileAccess::write))
        return SystemError::accessDenied;
    const auto* bytes = static_cast<const char*>(data);
    while (bytesWritten < size) {
        const ssize_t put = ::write(mDescriptor, bytes + bytesWritten, size - bytesWritten);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            const SystemError error = put == 0 ? SystemError::diskFull : lastError();
            noteUnsynced();
            return error;
        }
        bytesWritten += static_cast<std::size_t>(put);
    }
    noteUnsynced();
    noteWritten(bytesWritten);
    return SystemError::success;
}

SystemError File::readAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t& bytesRead)
{
    bytesRead = 0;
    if (mDescriptor < 0)
        return SystemError::invalidHandle;
    if (const SystemError fault = injectedFault(FileOperation::read); !succeeded(fault))
        return fault;
    if (!hasAccess(mAccess, FileAccess::read))
        return SystemError::accessDenied;
    if (offset > static_cast<std::uint64_t>(LLONG_MAX))
        return SystemError::invalidParameter;
    auto* bytes = static_cast<char*>(buffer);
    while (bytesRead < size) {
        const ssize_t got =
            ::pread(mDescriptor, bytes + bytesRead, size - bytesRead, static_cast<off_t>(offset + bytesRead));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return lastError();
        if (got == 0)
            break;
        bytesRead += static_cast<std::size_t>(got);
    }
    return SystemError::success;
}

SystemError File::writeAt(std::uint64_t offset, const void* data, std::size_t size, std::size_t& bytesWritten)
{
    bytesWritten = 0;
    if (mDescriptor < 0)
        return SystemError::invalidHandle;
    if (const SystemError fault = injectedFault(FileOperation::write); !succeeded(fault))
        return fault;
    if (!hasAccess(mAccess, FileAccess::write))
        return SystemError::accessDenied;
    if (offset > static_cast<std::uint64_t>(LLONG_MAX))
        return SystemError::invalidParameter;
    const auto* bytes = static_cast<const char*>(data);
    while (bytesWritten < size) {
        const ssize_t put =
            ::pwrite(mDescriptor, bytes + bytesWritten, size - bytesWritten, static_cast<off_t>(offset + bytesWritten));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            const SystemError error = put == 0 ? SystemError::diskFull : lastError();
            noteUnsynced();
            return error;
        }
        bytesWritten += static_cast<std::size_t>(put);
    }
    noteUnsynced();
    noteWritten(bytesWritten);
    return SystemError::success;
}

void File::startWriteOut(std::size_t bytes)
{
    // Every 8 MiB: the device then works while the writer makes the next bytes, where it would otherwise wait at the
    // flush for all of them. Asking only begins the write-out, and what the file holds is the same either way.
    constexpr std::uint64_t kWriteOutRun = std::uint64_t(8) << 20;
    const std::uint64_t since = mNotWrittenOut.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    if (since < kWriteOutRun)
        return;
    mNotWrittenOut.fetch_sub(since, std::memory_order_relaxed);
    (void)::sync_file_range(mDescriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
}

SystemError File::seek(std::int64_t distance, SeekOrigin origin, std::uint64_t* newPosition)
{
    if (mDescriptor < 0)
        return SystemError::invalidHandle;
    std::uint64_t base = 0;
    if (origin == SeekOrigin::current) {
        if (const SystemError error = position(base); !succeeded(error))
            return error;
    } else if (origin == SeekOrigin::end) {
        if (const SystemError error = size(base); !succeeded(error))
            return error;
    } else if (origin != SeekOrigin::begin) {
        return SystemError::invalidParameter;
    }
    std::int64_t target = 0;
    if (__builtin_add_overflow(static_cast<std::int64_t>(base), distance, &target))
        return SystemError::invalidParameter;
    if (target < 0)
        return SystemError::negativeSeek;
    if (::lseek(mDescriptor, target, SEEK_SET) < 0)
        return lastError();
    if (newPosition)
        *newPosition = static_cast<std::uint64_t>(target);
    return SystemError::success;
}

SystemError File::position(std::uint64_t& offset) const
{
    offset = 0;
    if (mDescriptor < 0)
        return SystemError::invalidHandle;
    const off_t here = ::lseek(mDescriptor, 0, SEEK_CUR);
    if (here < 0)
        return lastError();
    offset = static_cast<std::uint64_t>(here);
    return SystemError::success;
}

SystemError File::size(std::uint64_t& bytes) const
{
    bytes = 0;
    if (mDescriptor < 0)
        return SystemError::invalidHandle;
    struct stat info;
    if (::fstat(mDescriptor, &info) != 0)
        return lastError();
    bytes = static_cast<std::uint64_t>(info.st_size);
    return SystemError::success;
}

SystemError File::truncateHere()
{
    std::uint64_t here = 0;
    if (const SystemError error = position(here); !succeeded(error))
        return error;
    return resize(here);
}

SystemError File::resize(std::uint64_t bytes)
{
    if (mDescriptor < 0)
        return SystemError::invalidHandle;
    if (!hasAccess(mAccess, FileAccess::write))
        return SystemError::accessDenied;
    if (bytes > static_cast<std::uint64_t>(LLONG_MAX))
        return SystemError::invalidParameter;
    const SystemError error =
        ::ftruncate(mDescriptor, static_cast<off_t>(bytes)) == 0 ? SystemError::success : lastError();
    noteUnsynced();
    return error;
}

SystemError File::flush()
{
    if (mDescriptor < 0)
        return SystemError::invalidHandle;
    if (const SystemError fault = injectedFault(FileOperation::flush); !succeeded(fault))
        return fault;
    if (!hasAccess(mAccess, FileAccess::write))
        return SystemError::accessDenied;
    // What a flush that succeeded made durable stays so: only a change since asks the device again. A change made
    // while this runs sets the mark again, for the next flush.
    if (!mUnsynced.exchange(false, std::memory_order_acq_rel))
        return SystemError::success;
    if (::fsync(mDescriptor) == 0 || errno == EINVAL)
        return SystemError::success;
    const SystemError error = lastError();
    noteUnsynced();
    return error;
}

SystemError File::times(FileTimes& out) const
{
    out = {};
    if (mDescriptor < 0)
        return SystemError::invalidHandle;
    struct statx info;
    if (::statx(mDescriptor, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &info) != 0)
        return lastError();
    out.creation = fileTimeOf((info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_ctime);
    out.lastAccess = fileTimeOf(info.stx_atime);
    out.lastWrite = fileTimeOf(info.stx_mtime);
    return SystemError::success;
}

SystemError File::setTimes(const FileTime* lastAccess, const FileTime* lastWrite)
{
    if (mDescriptor < 0)
        return SystemError::invalidHandle;
    timespec stamps[2];
    stamps[0] = lastAccess ? timespecOf(*lastAccess) : timespec{0, UTIME_OMIT};
    stamps[1] = lastWrite ? timespecOf(*lastWrite) : timespec{0, UTIME_OMIT};
    const SystemError error = ::futimens(mDescriptor, stamps) == 0 ? SystemError::success : lastError();
    noteUnsynced();
    return error;
}

SystemError File::naming(std::u16string_view path, FileNaming& naming, bool& named) const
{
    naming = FileNaming::nothing;
    named = false;
    if (mDescriptor < 0)
        return SystemError::invalidHandle;
    struct stat own;
    if (::fstat(mDescriptor, &own) != 0)
        return lastError();
    named = own.st_nlink > 0;
    struct stat other;
    if (::stat(utf8FromUtf16(resolvePath(path)).c_str(), &other) != 0)
        return errno == ENOENT || errno == ENOTDIR ? SystemError::success : lastError();
    naming = own.st_dev == other.st_dev && own.st_ino == other.st_ino ? FileNaming::itself : FileNaming::another;
    return SystemError::success;
}

FileKind File::kind() const
{
    struct stat info;
    if (mDescriptor < 0 || ::fstat(mDescriptor, &info) != 0)
        return FileKind::unknown;
    if (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode))
        return FileKind::disk;
    if (S_ISCHR(info.st_mode))
        return FileKind::character;
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))
        return FileKind::pipe;
    return FileKind::unknown;
}

} // namespace kodb::platform
