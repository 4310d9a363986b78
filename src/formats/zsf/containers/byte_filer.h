#pragma once

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/foundation/basics/format_versions.h>

#include <cstdint>
#include <vector>

class KoDbAuditInfo;

namespace kodb::zsf {

/// CRC-16 of the ARC family (reflected polynomial 0xA001), from a seed: the check of the drawing file's own
/// records.
std::uint16_t crc16(const void* bytes, std::size_t count, std::uint16_t seed = 0xC0C1);

/// The filer of a drawing file's record-like sections: plain little-endian values, not bit-coded, over the bytes
/// of one section held in memory. Reads are bounded by the bytes there: a short read fills the rest with zeros and
/// sets eFilerError (kept, like every status, until reset). Ids cannot be filed here (eFilerError). While the
/// controller's checksum is on, every byte moved through it is added.
class KoDbFastZsfFiler : public KoDbZsfFiler
{
public:
    KoDbFastZsfFiler() = default;
    /// Reads over the bytes given, which it copies.
    explicit KoDbFastZsfFiler(std::vector<std::uint8_t> bytes) : mBytes(std::move(bytes)) {}

#include "database/filers/zsf_filer_operations.inc"
    void resetFilerStatus() override
    {
        mStatus = Tarn::eOk;
    }
    Tarn::ErrorStatus zsfVersion(KoDb::KoDbZsfVersion& version,
                                 KoDb::MaintenanceReleaseVersion& maintenance) const override;
    KoDbAuditInfo* getAuditInfo() const override
    {
        return nullptr;
    }

    void setVersion(KoDb::KoDbZsfVersion version, std::int32_t maintenance)
    {
        mVersion = version;
        mMaintenance = maintenance;
    }
    /// The code page of the texts of formats before version 26 (a Windows code page; 0, as at first, for the
    /// system's): characters that it has are its bytes, others are escaped.
    void setCodePage(std::uint32_t windowsCodePage)
    {
        mCodePage = windowsCodePage;
    }
    const std::vector<std::uint8_t>& bytes() const
    {
        return mBytes;
    }
    std::vector<std::uint8_t>& bytes()
    {
        return mBytes;
    }
    /// Bytes left from the position to the end.
    std::size_t remaining() const
    {
        return mPosition < mBytes.size() ? mBytes.size() - mPosition : 0;
    }

private:
    Tarn::ErrorStatus put(const void* data, std::size_t count);
    Tarn::ErrorStatus take(void* data, std::size_t count);

    std::vector<std::uint8_t> mBytes;
    std::size_t mPosition = 0;
    Tarn::ErrorStatus mStatus = Tarn::eOk;
    KoDb::KoDbZsfVersion mVersion = KoDb::kZsfCurrent;
    std::int32_t mMaintenance = KoDb::kMReleaseCurrent;
    std::uint32_t mCodePage = 0;
};

} // namespace kodb::zsf
