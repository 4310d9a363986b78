#pragma once

#include <kodb/platform/export.h>
#include <kodb/platform/files/system_error.h>
#include <kodb/platform/interop/file_time.h>

#include <cstddef>
#include <cstdint>

namespace kodb::platform {
class File;
}

/// The paged container in which binary drawings of 2004 and later keep their sections: one file holding named
/// streams, each stored as pages, with maps and a header of its own. Two layouts implement it (the 2004 and the
/// 2007 layout, see docs/formats/container.md); callers know only these interfaces.
///
/// Every operation returns a system error number (kodb::platform::SystemError): success, or the container's own
/// refusals (accessDenied 5 without write access, invalidHandle 6 when no file is open, notEnoughMemory 8,
/// handleEof 38 at the end, invalidParameter 87, negativeSeek 131, busy 170 when already open, alreadyExists 183,
/// noData 232, notFound 1168, allottedSpaceExceeded 1344, fileCorrupt 1392 for any damage), or the error of a
/// failing file operation, passed on. Nothing throws. A container and its streams are used by one thread at a
/// time; containers of the 2007 layout share two worker threads of the process.

using ZsfStatus = kodb::platform::SystemError;

/// Access bits of a container or stream.
inline constexpr std::uint32_t kZsfRead = 0x80000000u;
inline constexpr std::uint32_t kZsfWrite = 0x40000000u;

/// What openStream does when the stream exists or not.
enum class ZsfDisposition : std::uint32_t {
    createNew = 1,
    createAlways = 2,
    openExisting = 3,
    openAlways = 4,
    truncateExisting = 5,
};

struct ZsfStreamInfo
{
    std::uint64_t fileBytes = 0; ///< bytes its pages occupy in the file
    std::uint64_t dataBytes = 0; ///< bytes of stored page data
    std::uint64_t size = 0;
    std::uint32_t method = 0;
    std::uint32_t level = 0;
    std::uint32_t pageSize = 0;
    std::uint32_t id = 0;
    std::uint32_t flags = 0;
    char16_t name[64] = {};
};

struct ZsfStatistics
{
    std::uint64_t fileEnd = 0;
    std::uint64_t streamBytes = 0;
    std::uint64_t pageBytes = 0;
    std::uint64_t gapBytes = 0;
    std::uint32_t pageCount = 0;
    std::uint32_t gapCount = 0;
    std::uint32_t alignment = 0;
    std::uint32_t minGap = 0;
    std::uint32_t streamCount = 0;
    std::uint32_t flags = 0;
};

struct ZsfStatisticsLong
{
    std::uint64_t fileEnd = 0;
    std::uint64_t streamBytes = 0;
    std::uint64_t pageBytes = 0;
    std::uint64_t gapBytes = 0;
    std::uint64_t pageCount = 0;
    std::uint64_t gapCount = 0;
    std::uint64_t streamCount = 0;
    std::uint64_t alignment = 0;
    std::uint64_t minGap = 0;
    std::uint32_t flags = 0;
};

struct ZsfFileInformation
{
    std::uint64_t size = 0;
    kodb::platform::FileTime creation;
    kodb::platform::FileTime lastAccess;
    kodb::platform::FileTime lastWrite;
};

class ZsfContainerStream;

/// A transform of every page's stored bytes, owned by the caller. encode and decode hand out a buffer that stays
/// valid until the next call on the same object.
class KODB_API KoFsStreamCallBack
{
public:
    virtual ~KoFsStreamCallBack() = default;
    virtual ZsfStatus encode(const std::uint8_t* data, std::size_t size, const std::uint8_t*& out,
                             std::size_t& outSize) = 0;
    virtual ZsfStatus decode(const std::uint8_t* data, std::size_t size, const std::uint8_t*& out,
                             std::size_t& outSize) = 0;
    /// The stream dropped its cache.
    virtual ZsfStatus finish() = 0;
};

/// Told of streams found or opened (a non-success answer refuses the stream), before a commit and before a close.
class KODB_API ZsfContainerObserver
{
public:
    virtual ~ZsfContainerObserver() = default;
    virtual ZsfStatus streamFound(ZsfContainerStream* stream) = 0;
    virtual ZsfStatus beforeCommit() = 0;
    virtual ZsfStatus beforeClose() = 0;
};

/// A file of the caller's in which a 2007-layout container can live (openOnStream).
class KODB_API ZsfClientStream
{
public:
    virtual ~ZsfClientStream() = default;
    virtual ZsfStatus seek(std::uint64_t position) = 0;
    /// Reads exactly size bytes, or fails (handleEof when the file ends first).
    virtual ZsfStatus read(void* buffer, std::size_t size) = 0;
    virtual ZsfStatus write(const void* data, std::size_t size) = 0;
    /// Ends the file at the position.
    virtual ZsfStatus truncateHere() = 0;
    virtual ZsfStatus size(std::uint64_t& bytes) = 0;
    virtual ZsfStatus flush() = 0;
    /// The container is done with it.
    virtual void release() = 0;
};

class KODB_API ZsfContainerStream
{
public:
    /// Writes at the position, which moves past the bytes; the size grows to the position.
    virtual ZsfStatus write(const void* buffer, std::uint32_t length) = 0;
    /// Reads at the position; length comes back as the count read, with handleEof when the stream ended first.
    virtual ZsfStatus read(void* buffer, std::uint32_t& length) = 0;
    /// origin 0 from the start, 1 from the position, 2 from the end; past the end is allowed.
    virtual ZsfStatus seek(std::int64_t offset, std::uint32_t origin) = 0;
    /// Ends the stream at the position.
    virtual ZsfStatus truncate() = 0;
    /// Bytes in [from, to) read as zeros afterwards.
    virtual ZsfStatus discardRange(std::uint64_t from, std::uint64_t to) = 0;
    virtual ZsfStatus tell(std::uint64_t* position) = 0;
    virtual ZsfStatus getSize(std::uint64_t* size) = 0;
    virtual std::uint32_t pageSize() const = 0;
    virtual void setLevel(std::uint32_t level) = 0;
    virtual std::uint32_t level() const = 0;
    virtual ZsfStatus getInfo(ZsfStreamInfo* info) = 0;
    virtual void setOption(bool option) = 0;
    virtual void setCacheLimit(std::int64_t bytes) = 0;
    /// Writes every changed cached page; with drop, also empties the cache.
    virtual ZsfStatus flush(bool drop) = 0;
    virtual const char16_t* name() const = 0;
    virtual std::uint32_t id() const = 0;
    /// The raw stored bytes of the next stored page at or after offset; data is valid until the next call.
    virtual ZsfStatus nextPage(const std::uint8_t** data, std::uint32_t* size, std::uint64_t* offset) = 0;
    /// Turns a position into the file offset of its page's stored bytes.
    virtual ZsfStatus pageFileOffset(std::uint64_t* position) = 0;
    virtual void setTransform(KoFsStreamCallBack* transform) = 0;
    virtual std::uint32_t setFlags(std::uint32_t mask, std::uint32_t value) = 0;
    virtual std::uint32_t flags() const = 0;
    virtual void setAccess(std::uint32_t mask) = 0;

protected:
    virtual ~ZsfContainerStream() = default;
};

class KODB_API ZsfPagedContainer
{
public:
    virtual ~ZsfPagedContainer() = default;

    /// Opens the file that the path names and reads the container in it; an empty file holds an empty container.
    virtual ZsfStatus open(const char16_t* path, std::uint32_t access, std::uint32_t share, std::uint32_t disposition,
                           std::uint32_t flags) = 0;
    virtual ZsfStatus openA(const char* path, std::uint32_t access, std::uint32_t share, std::uint32_t disposition,
                            std::uint32_t flags) = 0;
    /// The container lives in the caller's stream object, which it releases at close.
    virtual ZsfStatus openOnStream(ZsfClientStream* stream, std::uint32_t access) = 0;
    /// Over a file the caller keeps owning; it is never closed by the container.
    virtual ZsfStatus openOnHandle(kodb::platform::File* file, std::uint32_t access) = 0;
    virtual bool isOpen() const = 0;
    virtual ZsfStatus setFileTime(const kodb::platform::FileTime* creation, const kodb::platform::FileTime* access,
                                  const kodb::platform::FileTime* write) = 0;
    virtual ZsfStatus getFileTime(kodb::platform::FileTime* creation, kodb::platform::FileTime* access,
                                  kodb::platform::FileTime* write) = 0;
    virtual ZsfStatus getFileInformation(ZsfFileInformation* info) = 0;
    /// Commits when opened for write and changed, closes the file, frees the streams; the first failure.
    virtual ZsfStatus close() = 0;
    /// Writes every changed page, the maps and the header; the file stays open.
    virtual ZsfStatus commit() = 0;
    // The default stream's operations.
    virtual ZsfStatus write(const void* buffer, std::uint32_t length) = 0;
    virtual ZsfStatus read(void* buffer, std::uint32_t& length) = 0;
    virtual ZsfStatus seek(std::int64_t offset, std::uint32_t origin) = 0;
    virtual ZsfStatus truncate() = 0;
    virtual ZsfStatus discardRange(std::uint64_t from, std::uint64_t to) = 0;
    virtual ZsfStatus tell(std::uint64_t* position) = 0;
    virtual ZsfStatus getSize(std::uint64_t* size) = 0;
    // Settings for new streams, taken while closed unless said otherwise.
    virtual void setCompression(std::uint32_t method) = 0;
    virtual std::uint32_t compression() const = 0;
    virtual void setLevel(std::uint32_t level) = 0;
    virtual std::uint32_t level() const = 0;
    virtual void setPageSize(std::uint64_t bytes) = 0;
    virtual void setCacheLimit(std::int64_t bytes) = 0;
    virtual void setAlignment(std::uint32_t bytes) = 0;
    virtual std::uint32_t alignment() const = 0;
    virtual void setDefaultStreamOption(bool option) = 0;
    virtual std::uint64_t pageSize() const = 0;
    /// Size of the caller's own area at the start of the file.
    virtual void setHeaderOffset(std::int64_t bytes) = 0;
    virtual std::int64_t headerOffset() const = 0;
    virtual ZsfStatus getStatistics(ZsfStatistics* statistics) = 0;
    virtual ZsfStatus getStatisticsLong(ZsfStatisticsLong* statistics) = 0;
    virtual ZsfStatus getStreamInfo(std::int32_t index, ZsfStreamInfo* info) = 0;
    virtual void invalidatePosition() = 0;
    /// Bytes of the caller's area.
    virtual ZsfStatus writeRaw(const void* buffer, std::int32_t length, std::int32_t offset) = 0;
    virtual ZsfStatus readRaw(void* buffer, std::int32_t length, std::int32_t offset) = 0;
    /// By name when it is not empty, else by id.
    virtual ZsfStatus findStream(const char16_t* name, std::uint32_t id, ZsfContainerStream** stream) = 0;
    virtual ZsfStatus findStreamA(const char* name, std::uint32_t id, ZsfContainerStream** stream) = 0;
    virtual ZsfStatus openStream(const char16_t* name, std::uint32_t* id, std::uint32_t access,
                                 ZsfDisposition disposition, ZsfContainerStream** stream, std::uint32_t method,
                                 std::uint32_t pageSize, std::uint32_t flags) = 0;
    virtual ZsfStatus openStreamA(const char* name, std::uint32_t* id, std::uint32_t access, ZsfDisposition disposition,
                                  ZsfContainerStream** stream, std::uint32_t method, std::uint32_t pageSize,
                                  std::uint32_t flags) = 0;
    virtual ZsfStatus deleteStream(const char16_t* name, std::uint32_t id) = 0;
    virtual ZsfStatus deleteStreamA(const char* name, std::uint32_t id) = 0;
    virtual void setObserver(ZsfContainerObserver* observer) = 0;
    virtual std::uint32_t setFlags(std::uint32_t mask, std::uint32_t value) = 0;
    virtual std::uint32_t flags() const = 0;
    /// The 16-byte page key of the 2007 layout, or null for none.
    virtual void setKey(const std::uint8_t* key) = 0;
    virtual bool verifyOrigin() = 0;
    virtual void enableStreamTransforms(bool enable) = 0;
    virtual ZsfStatus lastError() const = 0;
    virtual std::uint32_t errorCount() const = 0;
};

/// A closed container of each layout, or null when out of memory. releaseContainer closes and frees one.
KODB_API ZsfPagedContainer* createContainer2004();
KODB_API ZsfPagedContainer* createContainer2007();
KODB_API void releaseContainer(ZsfPagedContainer* container);

/// Told of each problem a salvage meets (see salvageContainer); 0 goes on, any other value stops with it.
using ZsfSalvageCallback = std::int32_t (*)(void* context, std::int32_t code, std::int32_t detail);

/// Copies every readable stream of a damaged 2004-layout file into a fresh container in output, using the header
/// copy at the end when the one at the start is damaged. Both files stay open and the caller's. Result: success,
/// notEnoughMemory, fileCorrupt when no usable header is found, -1026 for a container marked as not to be copied,
/// a callback's stop value, or the first failure of the copy.
KODB_API std::int32_t salvageContainer(kodb::platform::File* source, kodb::platform::File* output,
                                       std::int64_t headerOffset, ZsfSalvageCallback callback, void* context);
