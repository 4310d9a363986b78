#pragma once

#include <kodb/platform/files/system_error.h>
#include <kodb/platform/interop/file_time.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace kodb::platform {

// Operations on files and folders by name. Every path text is resolved as resolvePath does.

/// What a name stands for.
struct FileAttributes
{
    bool isFolder = false;
    bool readOnly = false; ///< nobody may write it
    bool writable = false; ///< this process may write it (or, for a folder, make and remove entries in it)
    std::uint64_t size = 0;
    FileTime lastWrite;
};

/// The attributes of an existing file or folder; fileNotFound or pathNotFound when there is none.
SystemError fileAttributes(std::u16string_view path, FileAttributes& out);

/// Makes a file read-only, for everybody, or writable by its owner again.
SystemError setReadOnly(std::u16string_view path, bool readOnly);

/// Opens a file as a C stream with an fopen mode; null when it cannot be opened.
std::FILE* openCStream(std::u16string_view path, const char* mode);

/// Removes a file. A read-only file is removed too, as its folder allows it; a folder is refused (accessDenied).
SystemError removeFile(std::u16string_view path);

/// Gives a file or folder a new name, in one step that nobody sees half done. With replace, a file that has the
/// new name is replaced; without, the rename is refused with alreadyExists.
SystemError renameFile(std::u16string_view from, std::u16string_view to, bool replace);

/// Makes the names in the folder that holds the path last: once it answers success, a rename or a new file there
/// survives a loss of power.
SystemError syncFolderOf(std::u16string_view path);

/// The name of the file that a path finally stands for: a symbolic link is followed, link after link, to the name
/// it holds (a relative one taken from the link's folder). A path that is no link answers itself as resolvePath
/// gives it; a link that names nothing answers the name it holds, and a chain of more than 40 links its last link.
std::u16string followLinks(std::u16string_view path);

/// Gives a file the access rights of another: who may read, write and run it.
SystemError copyAccessRights(std::u16string_view from, std::u16string_view to);

/// Copies a file's bytes, its write time and its permissions. With failIfExists, an existing target is refused
/// with fileExists. A copy that fails removes what it made.
SystemError copyFile(std::u16string_view from, std::u16string_view to, bool failIfExists);

/// Makes a folder (its parent must exist; alreadyExists if it is there) and removes an empty one.
SystemError createFolder(std::u16string_view path);
SystemError removeFolder(std::u16string_view path);
/// Makes a folder and every missing folder on its way; success when it is there already, pathNotFound when a file
/// stands in its place.
SystemError createFolders(std::u16string_view path);

/// Bytes free to this user on the volume that holds the path, and the volume's size.
SystemError volumeSpace(std::u16string_view path, std::uint64_t& freeBytes, std::uint64_t& totalBytes);

/// What kind of drive a volume lies on, by the numbers that hosts know.
enum class DriveKind : std::uint32_t {
    unknown = 0,
    noRootFolder = 1,
    removable = 2,
    fixed = 3,
    remote = 4,
    cdRom = 5,
    ramDisk = 6,
};

/// What the system tells of the volume that holds a path.
struct VolumeInformation
{
    std::u16string fileSystemName;       ///< upper case: "EXT4", "XFS", "NFS", "VFAT", "NTFS", "ISO9660", ...
    std::u16string label;                ///< empty: this system keeps labels outside the file system's answer
    std::uint32_t serialNumber = 0;      ///< the volume's identity as the file system gives it
    std::uint32_t maximumNameLength = 0; ///< of one part of a path
    bool caseSensitive = true;           ///< names that differ only in case are different files
    bool casePreserving = true;          ///< names keep the case they were made in
    bool readOnly = false;
    DriveKind drive = DriveKind::unknown;
};

/// The volume that holds an existing path; noRootFolder as drive kind and pathNotFound when there is none.
SystemError volumeInformation(std::u16string_view path, VolumeInformation& out);

/// The universal name of a path on a share of a server: "\\server\share\rest" for a path that lies on a
/// mounted network share (a mount whose source is "//server/share" or "server:/export"), the path itself when it
/// begins with "\\" already. notFound for a path on a volume of this machine.
SystemError universalName(std::u16string_view path, std::u16string& out);
/// The same against a mount table given as text, in the lines of /proc/self/mountinfo; the path is taken as an
/// absolute path of this system as it stands.
SystemError universalNameIn(std::u16string_view path, std::string_view mounts, std::u16string& out);

/// One entry that a folder search found.
struct FolderEntry
{
    std::u16string name; ///< the entry's own name, without its folder
    FileAttributes attributes;
};

/// Walks the entries of one folder whose names match a pattern in which "*" stands for any run of characters and
/// "?" for one, with case ignored. "." and ".." are never given. The order is by name, code unit by code unit, so
/// that it is the same on every machine.
class FolderSearch
{
public:
    FolderSearch();
    ~FolderSearch();
    FolderSearch(const FolderSearch&) = delete;
    FolderSearch& operator=(const FolderSearch&) = delete;

    /// Starts a search; the pattern may be given as the last part of the path ("fonts\*.shx"). An empty folder
    /// is no error: next then finds nothing.
    SystemError start(std::u16string_view pathAndPattern);
    /// The next entry: false, leaving entry as it was, when there are no more.
    bool next(FolderEntry& entry);

private:
    struct Found;
    std::unique_ptr<Found> mFound;
};

/// True when name matches the pattern as FolderSearch matches it.
bool matchesPattern(std::u16string_view name, std::u16string_view pattern);

} // namespace kodb::platform
