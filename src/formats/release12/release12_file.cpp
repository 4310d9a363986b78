// The file interface of drawings of release 12 and older, and the damage test that their trailer allows.

#include "formats/release12/release12_file.h"

#include "foundation/basics/little_endian.h"

#include <kodb/platform/files/file.h>
#include <kodb/storage/files/afile.h>
#include <kodb/storage/files/checksums.h>

#include <cstring>
#include <memory>

namespace kodb::zsf {

// Opens an old drawing as a buffered stream and judges from its last bytes whether it has to be
// recovered. openExisting hands the system file to the stream and stores the answer of isDamaged,
// which looks for the mark of an unfinished save and then lets readR12Trailer check the repeated
// locators. readR12Trailer fixes the position and readR12HeaderRecord does the reading, so the
// latter also serves for other positions. closeFile undoes openExisting and keeps the stream's
// last error for lastError.
ZsfFileInt* makeRelease12File()
{
    return new kodb::release12::ZsfFileIntR12;
}

} // namespace kodb::zsf

namespace kodb::release12 {

namespace {

// The mark that a save which did not finish leaves at the end of a file: 16 bytes and their complement.
constexpr std::uint8_t kIncompleteSaveMark[16] = {0x51, 0x19, 0xEE, 0xD3, 0x53, 0x5E, 0x69, 0x75,
                                                  0xAD, 0x87, 0xEA, 0xFE, 0xF3, 0xA8, 0x39, 0x94};
// The oldest version whose files end with a trailer.
constexpr std::int32_t kFirstVersionWithTrailer = 14;
constexpr std::int16_t kLowestTrailerVersion = 14;
constexpr std::int16_t kHighestTrailerVersion = 27;
constexpr std::int16_t kFewestEntries = 8;
constexpr std::int16_t kMostEntries = 10;

// Adds the bytes to the running check value as it reads them, so a field taken this way counts
// towards the checksum. A short read is a failure.
bool readCounted(AFILE* stream, void* out, std::size_t n)
{
    return crcreadBytes(stream, out, n) == n;
}

bool read16(AFILE* stream, std::uint16_t& value)
{
    std::uint8_t bytes[2];
    if (!readCounted(stream, bytes, 2))
        return false;
    value = kodb::loadLe16(bytes);
    return true;
}

bool read32(AFILE* stream, std::uint32_t& value)
{
    std::uint8_t bytes[4];
    if (!readCounted(stream, bytes, 4))
        return false;
    value = kodb::loadLe32(bytes);
    return true;
}

} // namespace

ZsfFileIntR12::~ZsfFileIntR12()
{
    (void)closeFile();
}

Tarn::ErrorStatus ZsfFileIntR12::openExisting(const std::uint8_t*)
{
    using namespace kodb::platform;
    // The stream takes the file over, so closeFile later has to get it back from the stream
    // instead of using mFile.
    auto file = std::make_unique<File>(std::move(mFile));
    constexpr std::uint32_t kReadAccess = 0x80000000u;
    constexpr std::uint32_t kShareRead = 1;
    constexpr std::uint32_t kOpenExisting = 3;
    mStream = AFILE::open(mFileName.c_str(), std::move(file), kReadAccess, kShareRead, kOpenExisting, 0);
    if (!mStream)
        return Tarn::eFileAccessErr;
    mRecoveryMark = isDamaged();
    return Tarn::eOk;
}

Tarn::ErrorStatus ZsfFileIntR12::closeFile()
{
    // Without a stream there may still be an open file, as before openExisting has run; with
    // neither open, closing gives eOk.
    if (!mStream)
        return mFile.isOpen() && releaseSystemFile(mFile) != kodb::platform::SystemError::success ? Tarn::eFilerError
                                                                                                  : Tarn::eOk;
    // The error is saved before the stream goes, since lastError has only mLastError to answer
    // from afterwards.
    if (mStream->lastError() != kodb::platform::SystemError::success)
        mLastError = mStream->lastError();
    std::unique_ptr<kodb::platform::File> file;
    const int closed = AFILE::close(mStream, &file);
    mStream = nullptr;
    if (file && file->isOpen() && releaseSystemFile(*file) != kodb::platform::SystemError::success)
        return Tarn::eFilerError;
    return closed == 0 ? Tarn::eOk : Tarn::eFilerError;
}

kodb::platform::SystemError ZsfFileIntR12::lastError() const
{
    return mStream ? mStream->lastError() : mLastError;
}

bool ZsfFileIntR12::isDamaged()
{
    if (!mStream)
        return false;
    const std::int64_t size = mStream->size();
    constexpr std::int64_t kTail = 32;
    if (size <= kTail)
        return true;
    std::uint8_t tail[kTail];
    if (!mStream->seek(size - kTail, 0) || !mStream->readAll(tail, kTail))
        return true;
    bool incomplete = std::memcmp(tail, kIncompleteSaveMark, 16) == 0;
    // The cast is needed because ~ works on int: the complement of 0x51 has to be compared as
    // 0xAE, not as a negative int, which no byte equals.
    for (int i = 0; incomplete && i < 16; ++i)
        incomplete = tail[16 + i] == static_cast<std::uint8_t>(~kIncompleteSaveMark[i]);
    if (incomplete)
        return true;
    // Versions below 14 have no trailer to check, so for them the missing mark settles the answer.
    if (isSupported() && formatCode() < kFirstVersionWithTrailer)
        return false;
    if (size <= kTrailerFromEnd)
        return true;
    R12Trailer trailer;
    return !readR12Trailer(mStream, trailer);
}

bool readR12Trailer(AFILE* stream, R12Trailer& trailer)
{
    if (!stream || stream->size() <= static_cast<std::int32_t>(kTrailerFromEnd))
        return false;
    // With ten entries the record takes 32 + 100 + 4 + 2 = 138 bytes, and 16 more end the file: in
    // a file of 10000 bytes it starts at 9846.
    const std::uint32_t position = static_cast<std::uint32_t>(stream->size()) - kTrailerFromEnd;
    return readR12HeaderRecord(stream, position, trailer) && trailer.sentinelAt + 16 == position;
}

bool readR12HeaderRecord(AFILE* stream, std::uint32_t position, R12Trailer& trailer)
{
    if (!stream || !stream->seek(position, 0))
        return false;
    // The check value has to start before the first field. The fields up to sentinelAt count
    // towards it, while the stored checksum is read with readAll to stay out of it.
    crcinit();
    std::uint16_t word = 0;
    if (!read16(stream, word))
        return false;
    trailer.versionCode = static_cast<std::int16_t>(word);
    if (!read16(stream, word))
        return false;
    trailer.second = static_cast<std::int16_t>(word);
    if (!read32(stream, trailer.entitiesStart) || !read32(stream, trailer.entitiesEnd) ||
        !read32(stream, trailer.blocksStart) || !read32(stream, trailer.extraStart) || !read16(stream, word))
        return false;
    trailer.hasHandles = word != 0;
    if (!readCounted(stream, trailer.handseed, 8) || !read16(stream, word))
        return false;
    trailer.entryCount = static_cast<std::int16_t>(word);
    // The entry count is bounded before the loop because the entries array has room for ten.
    if (trailer.versionCode < kLowestTrailerVersion || trailer.versionCode > kHighestTrailerVersion ||
        trailer.entryCount < kFewestEntries || trailer.entryCount > kMostEntries)
        return false;
    for (int i = 0; i < trailer.entryCount; ++i) {
        R12Trailer::Entry& entry = trailer.entries[i];
        std::uint16_t type = 0;
        if (!read16(stream, type) || !read16(stream, entry.recordSize) || !read16(stream, entry.count) ||
            !read32(stream, entry.address))
            return false;
        entry.type = static_cast<std::int16_t>(type);
    }
    if (!read32(stream, trailer.sentinelAt))
        return false;
    const std::uint16_t computed = crcend();
    std::uint8_t stored[2];
    if (!stream->readAll(stored, 2))
        return false;
    // The record's sentinel stands in front of it.
    return trailer.sentinelAt + 16 <= position && kodb::loadLe16(stored) == computed;
}

} // namespace kodb::release12
