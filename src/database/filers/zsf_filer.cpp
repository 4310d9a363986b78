#include <kodb/database/filers/zsf_filer.h>

#include <kodb/foundation/basics/fatal.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_shims.h>

KORX_NO_CONS_DEFINE_MEMBERS(KoDbZsfFiler, KoRxObject)

namespace {

// The section checksum: CRC-16 of the ARC family, reflected polynomial 0xA001, table-driven.
struct CrcTable
{
    std::uint16_t entries[256];
    CrcTable()
    {
        for (std::uint32_t byte = 0; byte < 256; ++byte) {
            std::uint32_t value = byte;
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 1) ? (value >> 1) ^ 0xA001 : value >> 1;
            entries[byte] = static_cast<std::uint16_t>(value);
        }
    }
};

const CrcTable kCrc;

} // namespace

void addToRunningChecksum(KoDbFilerController& checksum, const void* bytes, std::uint32_t count)
{
    if (!checksum.crcOn)
        return;
    std::uint16_t crc = checksum.crc();
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    for (std::uint32_t i = 0; i < count; ++i)
        crc = static_cast<std::uint16_t>((crc >> 8) ^ kCrc.entries[(crc ^ data[i]) & 0xFF]);
    checksum.crcLow = crc & 0xFF;
    checksum.crcHigh = crc >> 8;
}

void addInt16ToRunningChecksum(KoDbFilerController& checksum, std::uint16_t value)
{
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)};
    addToRunningChecksum(checksum, bytes, 2);
}

void KoDbFilerController::startCrc(std::uint16_t seed)
{
    crcOn = 1;
    crcLow = seed & 0xFF;
    crcHigh = seed >> 8;
}

void kodbSetHasFiled(KoDbFilerController* controller, bool hasFiled)
{
    if (hasFiled)
        controller->flags |= KoDbFilerController::kHasFiled;
    else
        controller->flags &= static_cast<std::uint8_t>(~KoDbFilerController::kHasFiled);
}

void kodbSetIsEmbeddedObject(KoDbFilerController* controller, bool embedded)
{
    controller->isEmbeddedObject = embedded ? 1 : 0;
}

KoDbZsfFiler::KoDbZsfFiler() : mController(new KoDbFilerController{.codePage = kodbHostSystemCodePage()}) {}

KoDbZsfFiler::~KoDbZsfFiler()
{
    delete mController;
}

void KoDbZsfFiler::resetFilerStatus()
{
    setFilerStatus(Tarn::eOk);
}

Tarn::ErrorStatus KoDbZsfFiler::zsfVersion(KoDb::KoDbZsfVersion& version,
                                           KoDb::MaintenanceReleaseVersion& maintenance) const
{
    version = KoDb::kZsfCurrent;
    maintenance = KoDb::kMReleaseCurrent;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbZsfFiler::readAddress(void**)
{
    KODB_FATAL(u"dbfiler 01");
}

Tarn::ErrorStatus KoDbZsfFiler::writeAddress(const void*)
{
    KODB_FATAL(u"dbfiler 02");
}

Tarn::ErrorStatus KoDbZsfFiler::addReferences(KoDbIdRefQueue&)
{
    return Tarn::eOk;
}

bool KoDbZsfFiler::usesReferences() const
{
    return false;
}

KoDbAuditInfo* KoDbZsfFiler::getAuditInfo() const
{
    return nullptr;
}
