#pragma once

#include <kodb/platform/files/system_error.h>
#include <kodb/platform/interop/file_time.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kodb::platform {

/// What an open file may be used for: the access bits of the file formats and containers.
enum class FileAccess : std::uint32_t {
    none = 0,
    write = 0x40000000,
    read = 0x80000000,
    readWrite = 0xC0000000,
};

/// What other opens of the same file may do while this one lasts. An open is refused with sharingViolation when
/// it asks for an access that an earlier open does not share, or refuses to share an access that an earlier open
/// holds. This holds between opens of one process and of several; opens without access take no part.
enum class FileShare : std::uint32_t {
    none = 0,
    read = 1,
    write = 2,
    readWrite = 3,
};

/// What to do when the file exists, or does not.
enum class FileDisposition : std::uint32_t {
    createNew = 1,        ///< make it; fileExists if it is there
    createAlways = 2,     ///< make it, or empty the one that is there
    openExisting = 3,     ///< open it; fileNotFound (or pathNotFound for a missing folder) if it is not there
    openAlways = 4,       ///< open it, or make it
    truncateExisting = 5, ///< open and empty it; fileNotFound if it is not there
};

/// Where a seek counts from.
enum class SeekOrigin : std::uint32_t {
    begin = 0,
    current = 1,
    end = 2,
};

/// What a path names, as seen from an open file: the file itself, another file, or nothing.
enum class FileNaming : std::uint32_t {
    itself = 0,
    another = 1,
    nothing = 2,
};

/// What an open file is.
enum class FileKind : std::uint32_t {
    unknown = 0,
    disk = 1,
    character = 2,
    pipe = 3,
};

struct FileOptions
{
    /// A file that the open makes is readable and writable by its owner only (temporary files).
    bool ownerOnly = false;
    /// A symbolic link in place of the file is refused (accessDenied) rather than followed.
    bool noFollow = false;
    /// The file is written to be flushed at its end (a drawing that replaces another): every few megabytes written,
    /// the system is asked to begin writing them to the device, so that the flush finds little left to wait for.
    bool writesOutEarly = false;
};

/// The times of a file. The creation time is when the file was made where the file system records it, else when
/// its data or state last changed.
struct FileTimes
{
    FileTime creation;
    FileTime lastAccess;
    FileTime lastWrite;
};

/// One open file. It owns its descriptor and closes it when it ends; it can be moved, not copied. Every operation
/// returns the system's error; reads and writes also tell how many bytes they moved, all of them unless an error
/// says otherwise. A read that meets the end of the file is no error: it moves fewer bytes.
class File
{
public:
    File() = default;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    /// Opens the file that the path text names (resolved as resolvePath does). A file that is open already is
    /// closed first. A folder cannot be opened: accessDenied. Nothing is emptied when the open is refused.
    SystemError open(std::u16string_view path, FileAccess access, FileShare share, FileDisposition disposition,
                     FileOptions options = {});

    /// Makes and opens a new file for reading and writing, shared with nobody and readable by its owner only,
    /// under a name that no file had: folder, then prefix, then six random letters or digits, then suffix.
    /// Gives the path of the file made.
    SystemError createTemporary(std::u16string_view folder, std::u16string_view prefix, std::u16string_view suffix,
                                std::u16string& path);

    /// Closes the file. The error tells whether data that the system held back could not be written.
    SystemError close();

    bool isOpen() const { return mDescriptor >= 0; }
    FileAccess access() const { return mAccess; }
    FileShare share() const { return mShare; }
    /// Whether the open made the file (createNew, createAlways, openAlways) rather than found it.
    bool created() const { return mCreated; }

    /// Reads up to size bytes at the position, which moves past them.
    SystemError read(void* buffer, std::size_t size, std::size_t& bytesRead);
    /// Writes size bytes at the position, which moves past them. A file opened without write access refuses
    /// with accessDenied.
    SystemError write(const void* data, std::size_t size, std::size_t& bytesWritten);
    /// The same at a given offset, leaving the position where it is.
    SystemError readAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t& bytesRead);
    SystemError writeAt(std::uint64_t offset, const void* data, std::size_t size, std::size_t& bytesWritten);

    /// Moves the position; a place before the start is refused with negativeSeek and changes nothing. A place
    /// behind the end is allowed; a write there fills the gap with zeros.
    SystemError seek(std::int64_t distance, SeekOrigin origin, std::uint64_t* newPosition = nullptr);
    SystemError position(std::uint64_t& offset) const;
    SystemError size(std::uint64_t& bytes) const;
    /// Ends the file at the position. resize sets its length, filling with zeros when it grows.
    SystemError truncateHere();
    SystemError resize(std::uint64_t bytes);
    /// Writes what the system holds back for this file to its device. A flush that follows one that succeeded, with
    /// nothing written, resized or retimed through this file since, has nothing to add and returns at once.
    SystemError flush();

    SystemError times(FileTimes& out) const;
    /// Sets the last access and last write times; a null pointer keeps that time. The creation time cannot be set.
    SystemError setTimes(const FileTime* lastAccess, const FileTime* lastWrite);
    FileKind kind() const;
    /// What the path text names now: this very file, another one (as after a rename over its name), or nothing. A
    /// file that no name reaches any more is told apart by `named`: false once every name of it is gone.
    SystemError naming(std::u16string_view path, FileNaming& naming, bool& named) const;

private:
    SystemError openResolved(const char* native, FileAccess access, FileShare share, FileDisposition disposition,
                             FileOptions options);
    SystemError takeShareMarks();
    void reset();
    // Something reached the file through this object since its last flush that succeeded (or since it was opened).
    void noteUnsynced() { mUnsynced.store(true, std::memory_order_release); }
    // Counts bytes that reached the system; where the file writes out early, a run of them starts their write-out.
    void noteWritten(std::size_t bytes)
    {
        if (mWritesOutEarly)
            startWriteOut(bytes);
    }
    void startWriteOut(std::size_t bytes);

    int mDescriptor = -1;
    int mLockDescriptor = -1; // the descriptor on which the share marks are held, when not mDescriptor
    FileAccess mAccess = FileAccess::none;
    FileShare mShare = FileShare::none;
    bool mCreated = false;
    bool mWritesOutEarly = false;
    // Bytes written since the system was last asked to write the file out, by writers on any thread.
    std::atomic<std::uint64_t> mNotWrittenOut{0};
    // Set by writers on any thread once their change has reached the system, and taken by flush.
    std::atomic<bool> mUnsynced{true};
};

constexpr FileAccess operator|(FileAccess a, FileAccess b)
{
    return static_cast<FileAccess>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}

constexpr bool hasAccess(FileAccess granted, FileAccess wanted)
{
    return (static_cast<std::uint32_t>(granted) & static_cast<std::uint32_t>(wanted)) ==
           static_cast<std::uint32_t>(wanted);
}

constexpr bool sharesWith(FileShare share, FileShare wanted)
{
    return (static_cast<std::uint32_t>(share) & static_cast<std::uint32_t>(wanted)) ==
           static_cast<std::uint32_t>(wanted);
}

} // namespace kodb::platform
