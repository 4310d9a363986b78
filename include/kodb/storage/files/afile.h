#pragma once

#include <kodb/platform/export.h>
#include <kodb/platform/files/system_error.h>
#include <kodb/platform/interop/file_time.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

namespace kodb::platform {
class File;
}

/// The library's buffered stream over a disk file or over memory alone. It holds its file in pages of 16,384
/// bytes, at most 16 of them resident for a disk stream (page 0 stays once loaded) and any number for a memory
/// stream, writes changed pages back when it evicts them or closes, and reads and writes text in one of six
/// encodings. Positions and sizes are 32-bit; a stream addresses at most 65,536 pages. A stream is used by one
/// thread at a time. Reads and writes return counts in the manner of the standard stream functions.
class KODB_API AFILE
{
public:
    static constexpr std::uint32_t kPageSize = 16384;

    enum Flags : std::uint32_t {
        kText = 0x4,
        kDFlag = 0x8,
        kConsole = 0x10,
        kWritten = 0x20,
        kError = 0x40,
        kNoFlush = 0x80,
        kMemory = 0x100,
        kCharDevice = 0x40000,
    };

    enum Encoding : std::uint32_t {
        ansi = 1,
        utf8 = 2,
        utf16le = 3,
        utf16be = 4,
        utf32le = 5, ///< byte-order marks only: no characters are read or written
        utf32be = 6,
    };

    /// Opens by a mode text: r, w or a (with + directly behind for reading and writing), b binary, t memory,
    /// d accepted, 0 to 3 the share digit. Another letter is a caller's error and ends the process with a fatal
    /// report. Null when the file cannot be opened; lastOpenError() tells why.
    static AFILE* open(const char16_t* name, const char* mode);
    /// Opens with explicit access bits (0x80000000 read, 0x40000000 write), share (1 read, 2 write) and
    /// disposition (1 create new .. 5 truncate existing); flags are Flags bits. A caller's file is taken over.
    static AFILE* open(const char16_t* name, std::unique_ptr<kodb::platform::File> file, std::uint32_t access,
                       std::uint32_t share, std::uint32_t disposition, std::uint32_t flags);
    /// Writes back the changed pages and closes; -1 when any failure was met in the stream's life, else 0. With
    /// fileOut, the file is handed to the caller instead of being closed.
    static int close(AFILE* stream, std::unique_ptr<kodb::platform::File>* fileOut = nullptr);
    /// Closes without writing back and deletes the file of a disk stream.
    static int closeAndDelete(AFILE* stream);
    /// The error of the last open that failed on this thread.
    static kodb::platform::SystemError lastOpenError();

    std::size_t read(void* buffer, std::size_t itemSize, std::size_t count);
    std::size_t readBinaryBytes(void* buffer, std::size_t n);
    bool readAll(void* buffer, std::size_t n) { return readBinaryBytes(buffer, n) == n; }
    /// Four and two bytes, in file order; false when not all of them came.
    static bool readInt32(AFILE* stream, void* buffer) { return stream && stream->readAll(buffer, 4); }
    static bool readInt16(AFILE* stream, void* buffer) { return stream && stream->readAll(buffer, 2); }
    /// In text mode the data is taken as wide characters and written as text.
    std::size_t write(const void* data, std::size_t itemSize, std::size_t count);
    std::size_t writeBinaryBytes(const void* data, std::size_t n);

    /// whence 0 start, 1 position, 2 end; a place before the start is refused (false).
    bool seek(std::int64_t offset, int whence);
    int seekStatus(std::int64_t offset, int whence) { return seek(offset, whence) ? 0 : -1; }
    std::int32_t tell() const { return mPosition; }
    std::int32_t size() const { return mSize; }
    void rewind();
    /// Empties the stream, dropping its pages unwritten.
    bool reWrite();
    static int checkError(const AFILE* stream) { return stream && (stream->mFlags & kError) ? 1 : 0; }
    static int clrerr(AFILE* stream);
    bool isDevice() const;
    kodb::platform::SystemError getFileTime(kodb::platform::FileTime* creation, kodb::platform::FileTime* access,
                                            kodb::platform::FileTime* write);
    kodb::platform::SystemError setFileTime(const kodb::platform::FileTime* creation,
                                            const kodb::platform::FileTime* access,
                                            const kodb::platform::FileTime* write);
    /// The stream that stands for the host's text output.
    static AFILE* stdOut();

    /// Byte-order marks, at position 0 only.
    bool readBOM();
    bool writeBOM();
    /// One character: 1 read, 0 at the end or for a failed decode, -1 at the end-of-text mark (0x1A) or for an
    /// encoding without a reader. A character beyond U+FFFF is read as its two surrogates, one per call.
    int readChar(char16_t& c);
    /// Up to n characters; -1 when it stopped at the end-of-text mark.
    std::int32_t readString(char16_t* buffer, std::int32_t n);
    /// Writes n characters; returns those written (0 for the UTF-32 encodings, which have no writer).
    std::int32_t writeString(const char16_t* text, std::int32_t n);
    /// The bytes a character takes in this stream's encoding, at most 8; 0 when it has none.
    std::size_t encodeChar(char16_t c, std::uint8_t* out);

    std::uint32_t flags() const { return mFlags; }
    void setFlags(std::uint32_t flags) { mFlags = flags; }
    Encoding encoding() const { return mEncoding; }
    void setEncoding(Encoding encoding) { mEncoding = encoding; }
    void setEscapes(bool on) { mEscapes = on; }
    void setNewlines(bool on) { mNewlines = on; }
    const std::u16string& name() const { return mName; }
    kodb::platform::SystemError lastError() const { return mLastError; }

    ~AFILE();
    AFILE(const AFILE&) = delete;
    AFILE& operator=(const AFILE&) = delete;

    /// The streams that are open, most recent first.
    AFILE* nextOpen() const { return mNextOpen; }

private:
    /// One resident page of the stream.
    struct PAGE
    {
        std::uint16_t index = 0;
        bool dirty = false;
        std::unique_ptr<std::uint8_t[]> data;
    };
    AFILE() = default;
    PAGE* getPage(bool forWrite);
    bool writeBack(PAGE& page);
    void flushPages();
    bool stepBack(std::int32_t bytes);
    int readAnsiChar(char16_t& c);
    int readUtf8Char(char16_t& c);
    int readUtf16Char(char16_t& c);
    bool takeByte(std::uint8_t& b);
    void fail(kodb::platform::SystemError error);

    std::unique_ptr<kodb::platform::File> mFile;
    std::u16string mName;
    std::uint32_t mFlags = 0;
    std::int32_t mPosition = 0;
    std::int32_t mSize = 0;
    std::list<PAGE> mPages; ///< least recently used first
    std::int32_t mPageCount = 0;
    std::uint32_t mHighestPage = 0;
    bool mAnyPage = false;
    std::uint32_t mShare = 0;
    std::uint32_t mAccess = 0;
    Encoding mEncoding = ansi;
    bool mEscapes = true;
    bool mNewlines = true;
    char16_t mPendingLow = 0; ///< the second surrogate of a character read but not yet handed out
    AFILE* mPrevOpen = nullptr;
    AFILE* mNextOpen = nullptr;
    friend AFILE*& afileSmpList();
    kodb::platform::SystemError mLastError = kodb::platform::SystemError::success;
};

/// The most recently opened stream that is still open; the others follow through nextOpen.
KODB_API AFILE*& afileSmpList();

/// The pager under every stream.
namespace afpager {
/// Marks the pager set up; every page access does so first. True when it was already.
KODB_API bool pager_init();
/// A page buffer of AFILE::kPageSize bytes, zero-filled; null when memory runs out.
KODB_API std::uint8_t* allocPage();
KODB_API void freePage(std::uint8_t* page);
/// n zeroed bytes (one when n is 0), released with std::free.
KODB_API void* alloc(std::size_t n);
/// The decimal value of a host environment value, times 2^20 when inMegabytes is set and it is below 10,000;
/// false (value unchanged) when the host has none.
KODB_API bool get_env_val(std::int64_t& value, const char16_t* name, bool inMegabytes);
} // namespace afpager

/// Called with the stream before every page access, when set.
using AfileLockFunc = void (*)(AFILE* stream);
KODB_API void setLockFuncPtr(AfileLockFunc function);

KODB_API int cfclose(AFILE** stream);
KODB_API int cfunlink(AFILE** stream);
/// Removes a file, also a read-only one; 0 or -1.
KODB_API int unlinkh(const char16_t* name);
/// Copies n bytes; 1 when all were copied.
KODB_API int fcopy(AFILE* from, AFILE* to, std::size_t n);
/// The character, or -1 for a null stream, the end, a failure or the end-of-text mark.
KODB_API int afgetc(AFILE* stream);
/// A line up to and with its LF, at most n - 1 characters, terminated; null when nothing could be read.
KODB_API char16_t* afgets(char16_t* buffer, std::int32_t n, AFILE* stream);
/// Steps back over the bytes the character takes; 0, or -1 when that would pass the start.
KODB_API int aungetc(int c, AFILE* stream);
KODB_API std::int32_t afputs(const char16_t* text, AFILE* stream);
/// Formats with the library's formatting engine and writes the text.
KODB_API std::int32_t afprintf(AFILE* stream, const char16_t* format, ...);
