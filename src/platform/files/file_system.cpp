/*
 * Carries out file, folder and volume operations on Linux system calls for callers that speak
 * UTF-16 paths and SystemError. A path goes through nativeOf to become a UTF-8 name, the system
 * call runs, and a failure is read from errno by lastError or missingOr before another call can
 * overwrite it. Removing, renaming and syncing a folder first ask injectedFault, so an armed fault
 * returns before the disk is touched. A folder search takes its whole listing in start and then
 * hands it out from memory through next.
 */
#include <kodb/platform/files/file.h>
#include <kodb/platform/files/file_system.h>
#include <kodb/platform/files/path.h>

#include "platform/files/file_faults_seam.h"
#include <kodb/platform/interop/utf8.h>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unicode/uchar.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace kodb::platform {

namespace {

std::string nativeOf(std::u16string_view path)
{
    return utf8FromUtf16(resolvePath(path));
}

// Reads errno, so it has to run straight after the call that failed: a close or an allocation in
// between may put another value there.
SystemError lastError()
{
    return systemErrorFromErrno(errno);
}

// As for opens, a name that is missing is fileNotFound when its folder exists, else pathNotFound.
SystemError missingOr(const std::string& native)
{
    // errno must still be that of the caller's failed call here, as the stat below may change it.
    if (errno != ENOENT)
        return lastError();
    const std::size_t slash = native.find_last_of('/');
    // With no slash the folder is the current one, and with the slash at 0 it is the root, so
    // neither needs a look. For "/data/a.db" the slash is at 5 and "/data" is what gets checked.
    if (slash == std::string::npos || slash == 0)
        return SystemError::fileNotFound;
    struct stat info;
    return ::stat(native.substr(0, slash).c_str(), &info) == 0 ? SystemError::fileNotFound : SystemError::pathNotFound;
}

FileAttributes attributesOf(const struct stat& info)
{
    FileAttributes out;
    out.isFolder = S_ISDIR(info.st_mode);
    // Read-only means that nobody has a write bit: 0444 is, 0644 is not, whoever asks. Whether
    // this process may write is a separate question, which callers answer in writable, since it
    // takes the name and not just the mode.
    out.readOnly = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    out.size = out.isFolder ? 0 : static_cast<std::uint64_t>(info.st_size);
    out.lastWrite = fileTimeFromUnix(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    return out;
}

// Folds one UTF-16 unit by itself, so the halves of a surrogate pair come back unchanged and
// characters beyond 0xFFFF match only exactly.
char32_t folded(char16_t c)
{
    return static_cast<char32_t>(u_foldCase(c, U_FOLD_CASE_DEFAULT));
}

} // namespace

// Follows links, so a link to nothing is reported as missing. On failure out holds its defaults
// and nothing from an earlier call.
SystemError fileAttributes(std::u16string_view path, FileAttributes& out)
{
    out = {};
    const std::string native = nativeOf(path);
    struct stat info;
    if (::stat(native.c_str(), &info) != 0)
        return missingOr(native);
    out = attributesOf(info);
    // Asks the system about this process: another user's 0644 file is not readOnly, yet writable
    // comes out false.
    out.writable = ::access(native.c_str(), W_OK) == 0;
    return SystemError::success;
}

SystemError setReadOnly(std::u16string_view path, bool readOnly)
{
    const std::string native = nativeOf(path);
    struct stat info;
    if (::stat(native.c_str(), &info) != 0)
        return missingOr(native);
    // Setting takes the write bit from everybody, clearing gives it back to the owner alone, so
    // the two are no round trip: 0666 becomes 0444 and then 0644.
    const mode_t mode = readOnly ? info.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH) : info.st_mode | S_IWUSR;
    return ::chmod(native.c_str(), mode & 07777) == 0 ? SystemError::success : lastError();
}

// Gives null for a null mode as well as for a failed open; the caller owns the stream and closes
// it.
std::FILE* openCStream(std::u16string_view path, const char* mode)
{
    return mode ? std::fopen(nativeOf(path).c_str(), mode) : nullptr;
}

SystemError removeFile(std::u16string_view path)
{
    if (const SystemError fault = injectedFault(FileOperation::remove); !succeeded(fault))
        return fault;
    const std::string native = nativeOf(path);
    struct stat info;
    // lstat looks at the name itself, so a link is removed rather than what it points to, and a
    // link to nothing can be removed too.
    if (::lstat(native.c_str(), &info) != 0)
        return missingOr(native);
    if (S_ISDIR(info.st_mode))
        return SystemError::accessDenied;
    return ::unlink(native.c_str()) == 0 ? SystemError::success : lastError();
}

SystemError renameFile(std::u16string_view from, std::u16string_view to, bool replace)
{
    if (const SystemError fault = injectedFault(FileOperation::rename); !succeeded(fault))
        return fault;
    const std::string source = nativeOf(from);
    const std::string target = nativeOf(to);
    // With RENAME_NOREPLACE the system checks for the target and renames in one step; a check made
    // here beforehand would let another process create the target in between.
    const unsigned flags = replace ? 0 : RENAME_NOREPLACE;
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), flags) == 0)
        return SystemError::success;
    if (errno == EEXIST || (!replace && errno == ENOTEMPTY))
        return SystemError::alreadyExists;
    return missingOr(source);
}

SystemError syncFolderOf(std::u16string_view path)
{
    if (const SystemError fault = injectedFault(FileOperation::syncFolder); !succeeded(fault))
        return fault;
    std::string folder = nativeOf(path);
    const std::size_t slash = folder.find_last_of('/');
    // The folder that holds the name is synced, not the file: "/data/a.db" gives "/data", "/a.db"
    // gives "/", and a bare name gives ".".
    folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : folder.substr(0, slash);
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return missingOr(folder);
    // Some file systems cannot sync a folder and say so: their names last as their files do.
    const bool synced = ::fsync(descriptor) == 0 || errno == EINVAL || errno == EROFS;
    // The error is taken before close, which may change errno.
    const SystemError error = synced ? SystemError::success : lastError();
    ::close(descriptor);
    return error;
}

// Gives the name at the end of a chain of links, so that FileReplacement renames over the real
// file and leaves the link in place. A name that is missing or no link ends the walk, so a link to
// nothing yields the name it points to. A loop of links ends after kMostLinks rounds.
std::u16string followLinks(std::u16string_view path)
{
    // As many links as the system itself follows in one name before it gives up.
    constexpr int kMostLinks = 40;
    std::string native = nativeOf(path);
    for (int link = 0; link < kMostLinks; ++link) {
        struct stat info;
        if (::lstat(native.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            break;
        // Some file systems report a size of 0 for a link, hence PATH_MAX. The extra byte reveals
        // a cut: readlink does not say that it truncated, but a result that fills the buffer may
        // be incomplete and is not used.
        std::vector<char> held(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1);
        const ssize_t length = ::readlink(native.c_str(), held.data(), held.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= held.size())
            break;
        std::string next(held.data(), static_cast<std::size_t>(length));
        // A relative link counts from the folder that holds it: "/data/db" pointing to "files/db1"
        // becomes "/data/files/db1".
        if (next.front() != '/') {
            const std::size_t slash = native.find_last_of('/');
            if (slash != std::string::npos)
                next = native.substr(0, slash + 1) + next;
        }
        native = std::move(next);
    }
    return utf16FromUtf8(native);
}

// Copies the mode bits only; owner and group stay as they are. FileReplacement calls it before the
// rename, so the new file never appears under the target's name with other rights.
SystemError copyAccessRights(std::u16string_view from, std::u16string_view to)
{
    struct stat info;
    const std::string source = nativeOf(from);
    if (::stat(source.c_str(), &info) != 0)
        return missingOr(source);
    return ::chmod(nativeOf(to).c_str(), info.st_mode & 07777) == 0 ? SystemError::success : lastError();
}

SystemError copyFile(std::u16string_view from, std::u16string_view to, bool failIfExists)
{
    File source;
    if (const SystemError error = source.open(from, FileAccess::read, FileShare::read, FileDisposition::openExisting);
        !succeeded(error))
        return error;
    File target;
    const FileDisposition disposition = failIfExists ? FileDisposition::createNew : FileDisposition::createAlways;
    if (const SystemError error = target.open(to, FileAccess::write, FileShare::none, disposition); !succeeded(error))
        return error == SystemError::fileExists ? SystemError::fileExists : error;

    std::vector<char> buffer(1 << 16);
    SystemError error = SystemError::success;
    for (;;) {
        std::size_t got = 0;
        std::size_t put = 0;
        error = source.read(buffer.data(), buffer.size(), got);
        if (!succeeded(error) || got == 0)
            break;
        error = target.write(buffer.data(), got, put);
        if (!succeeded(error))
            break;
    }
    FileTimes times;
    if (succeeded(error))
        error = source.times(times);
    // The time is set after the last write, as a further write would move it to the present.
    if (succeeded(error))
        error = target.setTimes(nullptr, &times.lastWrite);
    if (succeeded(error))
        error = target.close();
    FileAttributes attributes;
    // Read-only comes last, once the target has been written and closed.
    if (succeeded(error) && succeeded(fileAttributes(from, attributes)) && attributes.readOnly)
        error = setReadOnly(to, true);
    // A copy that failed at any step is taken away again, so that no partial file passes for a
    // whole one.
    if (!succeeded(error)) {
        (void)target.close();
        (void)removeFile(to);
    }
    return error;
}

SystemError createFolder(std::u16string_view path)
{
    const std::string native = nativeOf(path);
    // The process's umask takes its bits from 0777.
    if (::mkdir(native.c_str(), 0777) == 0)
        return SystemError::success;
    return errno == EEXIST ? SystemError::alreadyExists : missingOr(native);
}

// Works from the top down by calling itself for the parent before making the folder. A path that
// exists as a file gives pathNotFound, as nothing can be made beneath it.
SystemError createFolders(std::u16string_view path)
{
    FileAttributes attributes;
    if (succeeded(fileAttributes(path, attributes)))
        return attributes.isFolder ? SystemError::success : SystemError::pathNotFound;
    const std::u16string_view parent = folderPart(path);
    // Comparing with path ends the recursion where folderPart has nothing more to cut off.
    if (!parent.empty() && parent != path) {
        if (const SystemError error = createFolders(parent); !succeeded(error))
            return error;
    }
    const SystemError error = createFolder(path);
    // Another thread or process may have made the folder since the check above, which serves the
    // caller just as well.
    return error == SystemError::alreadyExists ? SystemError::success : error;
}

// Removes an empty folder only; rmdir refuses one that still has entries.
SystemError removeFolder(std::u16string_view path)
{
    const std::string native = nativeOf(path);
    if (::rmdir(native.c_str()) == 0)
        return SystemError::success;
    if (errno == ENOTDIR)
        return SystemError::notADirectory;
    return missingOr(native);
}

SystemError volumeSpace(std::u16string_view path, std::uint64_t& freeBytes, std::uint64_t& totalBytes)
{
    freeBytes = totalBytes = 0;
    const std::string native = nativeOf(path);
    struct statvfs info;
    if (::statvfs(native.c_str(), &info) != 0)
        return missingOr(native);
    // f_bavail counts the blocks open to ordinary users, without those reserved for root. Both
    // counts are in units of f_frsize: 1000 blocks of 4096 bytes are 4096000 bytes. Widening first
    // keeps the product in 64 bits.
    freeBytes = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    totalBytes = static_cast<std::uint64_t>(info.f_blocks) * info.f_frsize;
    return SystemError::success;
}

namespace {

struct KnownFileSystem
{
    std::uint64_t magic;
    const char16_t* name;
    DriveKind drive;
    bool caseSensitive;
};

// The file systems whose kind matters to callers: remote ones, those of removable media, and those that ignore
// case. Any other is a fixed disk with case-sensitive names.
constexpr KnownFileSystem kFileSystems[] = {
    {0xEF53, u"EXT4", DriveKind::fixed, true},          {0x58465342, u"XFS", DriveKind::fixed, true},
    {0x9123683E, u"BTRFS", DriveKind::fixed, true},     {0x2FC12FC1, u"ZFS", DriveKind::fixed, true},
    {0x794C7630, u"OVERLAYFS", DriveKind::fixed, true}, {0x01021994, u"TMPFS", DriveKind::ramDisk, true},
    {0x858458F6, u"RAMFS", DriveKind::ramDisk, true},   {0x6969, u"NFS", DriveKind::remote, true},
    {0xFF534D42, u"CIFS", DriveKind::remote, false},    {0xFE534D42, u"SMB2", DriveKind::remote, false},
    {0x517B, u"SMB", DriveKind::remote, false},         {0x65735546, u"FUSE", DriveKind::remote, true},
    {0x4D44, u"VFAT", DriveKind::removable, false},     {0x2011BAB0, u"EXFAT", DriveKind::removable, false},
    {0x5346544E, u"NTFS", DriveKind::fixed, false},     {0x7366746E, u"NTFS", DriveKind::fixed, false},
    {0x9660, u"ISO9660", DriveKind::cdRom, true},       {0x15013346, u"UDF", DriveKind::cdRom, true},
};

} // namespace

SystemError volumeInformation(std::u16string_view path, VolumeInformation& out)
{
    out = {};
    const std::string native = nativeOf(path);
    struct statfs info;
    if (::statfs(native.c_str(), &info) != 0) {
        out.drive = DriveKind::noRootFolder;
        return errno == ENOENT ? SystemError::pathNotFound : lastError();
    }
    out.fileSystemName = u"UNKNOWN";
    out.drive = DriveKind::fixed;
    for (const KnownFileSystem& known : kFileSystems) {
        // f_type may be a signed type; going through 32 unsigned bits drops any sign extension,
        // which would keep values with the top bit set from matching.
        if (static_cast<std::uint64_t>(static_cast<std::uint32_t>(info.f_type)) == known.magic) {
            out.fileSystemName = known.name;
            out.drive = known.drive;
            out.caseSensitive = known.caseSensitive;
        }
    }
    int fsid[2];
    static_assert(sizeof fsid == sizeof info.f_fsid);
    // The two halves are copied as bytes because fsid_t has no portable member names; the
    // assertion guards the size.
    std::memcpy(fsid, &info.f_fsid, sizeof fsid);
    // Folds both halves into 32 bits, 0x12 and 0x30 giving 0x22, so different volumes can in
    // principle share a number.
    out.serialNumber = static_cast<std::uint32_t>(fsid[0]) ^ static_cast<std::uint32_t>(fsid[1]);
    out.maximumNameLength = static_cast<std::uint32_t>(info.f_namelen);
    out.readOnly = (info.f_flags & ST_RDONLY) != 0;
    if (out.drive == DriveKind::cdRom)
        out.readOnly = true;
    return SystemError::success;
}

// Ignores case on any volume, and "?" takes one UTF-16 unit. For "ab.tmp" against "*.tmp" the star
// first takes nothing; "a" and "b" each fail against ".", so it grows to "ab", and the rest then
// matches.
bool matchesPattern(std::u16string_view name, std::u16string_view pattern)
{
    // The usual walk with one point to go back to: after a "*", a mismatch lets the star take one more character.
    std::size_t n = 0, p = 0, starAt = std::u16string_view::npos, starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starAt = p++;
            starName = n;
        } else if (p < pattern.size() && (pattern[p] == u'?' || folded(pattern[p]) == folded(name[n]))) {
            ++p, ++n;
        } else if (starAt != std::u16string_view::npos) {
            // Only the latest star is remembered: an earlier one need not grow, since whatever it
            // could take the later one can take as well.
            p = starAt + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Stars left over match nothing at all, so "a*" fits "a"; anything else left in the pattern is
    // a mismatch.
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

// The complete listing and the place in it. As next reads only this, a caller may remove the files
// it is given while the search goes on.
struct FolderSearch::Found
{
    std::vector<FolderEntry> entries;
    std::size_t next = 0;
};

FolderSearch::FolderSearch() = default;
// Defined here, where Found is complete, as deleting it through a unique_ptr requires.
FolderSearch::~FolderSearch() = default;

SystemError FolderSearch::start(std::u16string_view pathAndPattern)
{
    // Drops an earlier search's results at once, so after a failed start next gives false.
    mFound = std::make_unique<Found>();
    const std::u16string_view pattern = fileNamePart(pathAndPattern);
    std::u16string_view folder = folderPart(pathAndPattern);
    const std::string native = folder.empty() ? "." : nativeOf(folder);
    // The folder is closed however the walk ends, a failed allocation among the ways.
    const std::unique_ptr<DIR, int (*)(DIR*)> open(::opendir(native.c_str()), ::closedir);
    DIR* const directory = open.get();
    if (!directory)
        return errno == ENOENT ? SystemError::pathNotFound : lastError();
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view raw = entry->d_name;
        if (raw == "." || raw == "..")
            continue;
        std::u16string name = utf16FromUtf8(raw);
        if (!matchesPattern(name, pattern))
            continue;
        struct stat info;
        // Flags of 0 follow links, so an entry that is a link carries the attributes of its
        // target.
        if (::fstatat(::dirfd(directory), entry->d_name, &info, 0) != 0)
            continue; // gone since it was listed, or a link to nothing
        FolderEntry found{std::move(name), attributesOf(info)};
        found.attributes.writable = ::faccessat(::dirfd(directory), entry->d_name, W_OK, 0) == 0;
        mFound->entries.push_back(std::move(found));
    }
    // readdir promises no order. Sorting compares UTF-16 units, so "B" comes before "a".
    std::sort(mFound->entries.begin(), mFound->entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return SystemError::success;
}

bool FolderSearch::next(FolderEntry& entry)
{
    if (!mFound || mFound->next >= mFound->entries.size())
        return false;
    // The entry is moved out, so each is given once; going through them again takes a new start.
    entry = std::move(mFound->entries[mFound->next++]);
    return true;
}

} // namespace kodb::platform
