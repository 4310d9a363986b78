#include <kodb/storage/files/checksums.h>

#include <kodb/platform/files/file.h>
#include <kodb/storage/files/afile.h>

#include <array>
#include <ctime>

namespace {

struct CrcTables
{
    std::array<std::uint8_t, 256> low{}, high{};
    CrcTables()
    {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t crc = i;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
            low[i] = std::uint8_t(crc), high[i] = std::uint8_t(crc >> 8);
        }
    }
};

const CrcTables& tables()
{
    static const CrcTables t;
    return t;
}

thread_local std::uint8_t gLow = 0xC1, gHigh = 0xC0;

// (((year x 12 + month) x 31 + day) x 24 + hour) x 60 + minute, then seconds in steps of two, all wrapping.
std::uint32_t stampOf(const kodb::platform::FileTime& time)
{
    const std::int64_t unix = std::int64_t((time.ticks - kodb::platform::kFileTimeAtUnixEpoch) / 10000000);
    const std::time_t seconds = std::time_t(unix);
    std::tm local{};
    if (!localtime_r(&seconds, &local))
        return 0;
    const std::uint32_t year = std::uint32_t(local.tm_year + 1900), month = std::uint32_t(local.tm_mon + 1);
    std::uint32_t minutes =
        ((year * 12 + month) * 31 + std::uint32_t(local.tm_mday)) * 24 + std::uint32_t(local.tm_hour);
    minutes = minutes * 60 + std::uint32_t(local.tm_min);
    return (minutes + 13095424u) * 60 + (std::uint32_t(local.tm_sec) & ~1u);
}

} // namespace

void crcinit()
{
    gLow = 0xC1, gHigh = 0xC0;
}

void crcadd(const void* bytes, std::size_t n)
{
    const auto& t = tables();
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t index = p[i] ^ gLow;
        gLow = t.low[index] ^ gHigh;
        gHigh = t.high[index];
    }
}

std::uint16_t crcend()
{
    return std::uint16_t(gHigh << 8 | gLow);
}

std::uint16_t crcpeek()
{
    return crcend();
}

std::size_t crcreadBytes(AFILE* stream, void* buffer, std::size_t n)
{
    if (!stream)
        return 0;
    const std::size_t got = stream->readBinaryBytes(buffer, n);
    crcadd(buffer, got);
    return got;
}

std::size_t crcwriteBytes(AFILE* stream, const void* data, std::size_t n)
{
    if (!stream)
        return 0;
    crcadd(data, n);
    return stream->writeBinaryBytes(data, n);
}

std::uint32_t fmodtime(const char16_t* name)
{
    std::uint32_t stamp = 0;
    (void)Getfileinfo(name, &stamp, nullptr);
    return stamp;
}

int Getfileinfo(const char16_t* name, std::uint32_t* stamp, std::uint32_t* size)
{
    if (stamp)
        *stamp = 0;
    if (!name)
        return -1;
    kodb::platform::File file;
    if (!kodb::platform::succeeded(file.open(name, kodb::platform::FileAccess::none,
                                             kodb::platform::FileShare::readWrite,
                                             kodb::platform::FileDisposition::openExisting)))
        return -1;
    kodb::platform::FileTimes times;
    if (stamp && kodb::platform::succeeded(file.times(times)))
        *stamp = stampOf(times.lastWrite);
    std::uint64_t bytes = 0;
    if (size) {
        *size = kodb::platform::succeeded(file.size(bytes)) ? std::uint32_t(bytes) : 0;
    }
    (void)file.close();
    return 0;
}
