#pragma once

#include "formats/zsf/containers/drawing_file.h"

#include <cstdint>

class AFILE;

namespace kodb::release12 {

/// The file interface of drawings of release 12 and older. Such a file has no sections of the later layouts and
/// no object map: its reader takes its bytes through the buffered stream that the interface keeps open.
class ZsfFileIntR12 final : public kodb::zsf::ZsfFileInt
{
public:
    ZsfFileIntR12() = default;
    ~ZsfFileIntR12() override;

    std::int32_t layoutKind() const override { return 1; }
    /// Opens the stream over the file and runs the damage test, whose answer needsRecovery gives.
    Tarn::ErrorStatus openExisting(const std::uint8_t* header) override;
    /// Release 12 drawings are only read.
    Tarn::ErrorStatus create() override { return Tarn::eNotSupportedInZsfApi; }
    bool hasSection(kodb::zsf::Section) override { return false; }
    Tarn::ErrorStatus readSection(kodb::zsf::Section, std::vector<std::uint8_t>&) override { return Tarn::eFilerError; }
    Tarn::ErrorStatus writeSection(kodb::zsf::Section, const std::vector<std::uint8_t>&) override
    {
        return Tarn::eFilerError;
    }
    Tarn::ErrorStatus readObjectBytes(std::uint64_t, void*, std::uint32_t) override { return Tarn::eFilerError; }
    Tarn::ErrorStatus appendObjectBytes(const void*, std::uint32_t, std::uint64_t&) override
    {
        return Tarn::eFilerError;
    }
    std::uint64_t sectionBase(kodb::zsf::Section) override { return 0; }
    std::uint64_t nextSectionBase() override { return 0; }
    std::uint64_t objectsSectionSize() override { return 0; }
    Tarn::ErrorStatus continueObjects() override { return Tarn::eFilerError; }
    Tarn::ErrorStatus finishWrite() override { return Tarn::eFilerError; }
    Tarn::ErrorStatus readUnknownStreams(std::vector<kodb::zsf::UnknownStream>&) override { return Tarn::eOk; }
    Tarn::ErrorStatus writeUnknownStreams(const std::vector<kodb::zsf::UnknownStream>&) override
    {
        return Tarn::eFilerError;
    }
    Tarn::ErrorStatus setStreamCipher(kodb::zsf::StreamCipher* cipher) override
    {
        return cipher ? Tarn::eSecErrorEncryptingData : Tarn::eOk;
    }
    Tarn::ErrorStatus decipherStreams(kodb::zsf::StreamCipher&, bool&) override
    {
        return Tarn::eSecErrorDecryptingData;
    }
    Tarn::ErrorStatus createRawStream(const char16_t*, std::uint32_t, ZsfContainerStream*&) override
    {
        return Tarn::eInvalidInput;
    }
    /// Closes the stream and the file.
    Tarn::ErrorStatus closeFile() override;
    kodb::platform::SystemError lastError() const override;

    AFILE* stream() const { return mStream; }
    /// The format code of the file (its version number, 0 to 16).
    std::int32_t formatCode() const { return static_cast<std::int32_t>(version()); }
    /// The damage test: true when the file must be recovered before it can be read.
    bool isDamaged();

private:
    AFILE* mStream = nullptr;
};

/// The end of a release 12 drawing repeats the header's locators; these are they.
struct R12Trailer
{
    std::int16_t versionCode = 0;
    std::int16_t second = 0;
    std::uint32_t entitiesStart = 0;
    std::uint32_t entitiesEnd = 0;
    std::uint32_t blocksStart = 0;
    std::uint32_t extraStart = 0;
    bool hasHandles = false;
    std::uint8_t handseed[8] = {};
    std::int16_t entryCount = 0;
    struct Entry
    {
        std::int16_t type = 0;
        std::uint16_t recordSize = 0;
        std::uint16_t count = 0;
        std::uint32_t address = 0;
    };
    Entry entries[10];
    /// Where the sentinel in front of the record stands, as the record gives it.
    std::uint32_t sentinelAt = 0;
};

/// The bytes of the trailer after its sentinel, and those that end the file behind it.
inline constexpr std::uint32_t kTrailerBytes = 138;
inline constexpr std::uint32_t kTrailerFromEnd = 154;
/// Reads and checks the trailer at the end of the stream; false when any field is missing, out of range or
/// not matched by its checksum, or when its sentinel is not directly in front of it.
bool readR12Trailer(AFILE* stream, R12Trailer& trailer);
/// Reads and checks the header record (the trailer's fields) at a position of the stream; false when any field
/// is missing or out of range, the checksum does not match, or the sentinel it names lies behind the position.
bool readR12HeaderRecord(AFILE* stream, std::uint32_t position, R12Trailer& trailer);

} // namespace kodb::release12
