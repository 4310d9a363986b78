#include <kodb/database/filers/zsf_filer.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/text_conversion.h>

#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/basics/reflected_crc.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_shims.h>

#include <string>

KORX_NO_CONS_DEFINE_MEMBERS(KoDbZsfFiler, KoRxObject)

namespace {

// The section checksum: CRC-16 of the ARC family, reflected polynomial 0xA001, table-driven. Row k of the table
// gives the effect of a byte followed by k zero bytes, so that eight bytes are taken in one step.
struct CrcTable
{
    std::uint16_t entries[8][256];
    CrcTable()
    {
        for (std::uint32_t byte = 0; byte < 256; ++byte) {
            std::uint32_t value = byte;
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 1) ? (value >> 1) ^ 0xA001 : value >> 1;
            entries[0][byte] = static_cast<std::uint16_t>(value);
        }
        for (int row = 1; row < 8; ++row)
            for (std::uint32_t byte = 0; byte < 256; ++byte) {
                const std::uint16_t before = entries[row - 1][byte];
                entries[row][byte] = static_cast<std::uint16_t>((before >> 8) ^ entries[0][before & 0xFF]);
            }
    }
};

const CrcTable kCrc;
// Long runs, such as the bodies of solids, are folded where the processor can.
const KoReflectedCrc kFoldedCrc(16, 0xA001);

} // namespace

void addToRunningChecksum(KoDbFilerController& checksum, const void* bytes, std::uint32_t count)
{
    if (!checksum.crcOn)
        return;
    std::uint32_t crc = checksum.crc();
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    if (count >= KoReflectedCrc::kShortestFolded && KoReflectedCrc::folds()) {
        crc = kFoldedCrc.update(crc, data, count);
    } else {
        const auto& t = kCrc.entries;
        std::uint32_t i = 0;
        for (; count - i >= 8; i += 8) {
            const std::uint8_t* d = data + i;
            crc = t[7][(d[0] ^ crc) & 0xFF] ^ t[6][(d[1] ^ (crc >> 8)) & 0xFF] ^ t[5][d[2]] ^ t[4][d[3]] ^ t[3][d[4]] ^
                  t[2][d[5]] ^ t[1][d[6]] ^ t[0][d[7]];
        }
        for (; i < count; ++i)
            crc = (crc >> 8) ^ t[0][(crc ^ data[i]) & 0xFF];
    }
    checksum.crcLow = static_cast<std::uint16_t>(crc & 0xFF);
    checksum.crcHigh = static_cast<std::uint16_t>(crc >> 8);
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

Tarn::ErrorStatus KoDbZsfFiler::readMultibyteString(char** bytes, std::uint16_t* count)
{
    *bytes = nullptr;
    *count = 0;
    return Tarn::eNotApplicable;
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

bool kodbZsfFilerKeepsName(const KoDbZsfFiler& filer, const char16_t* name)
{
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance{};
    if (!name || filer.filerType() != KoDb::kFileFiler || filer.zsfVersion(version, maintenance) != Tarn::eOk ||
        !KoDb::kodbIsOlderZsfVersion(version))
        return true;
    // Most names are short: only one that could pass the limit as escapes is converted to count its bytes.
    const std::size_t length = std::char_traits<char16_t>::length(name);
    if (length <= kZsfLongestMultibyteString / 8)
        return true;
    const std::int32_t bytes = WideCharToMultiByteVUD(filer.controller().codePage, 0, name, -1, nullptr, 0);
    return bytes > 0 && static_cast<std::uint32_t>(bytes) - 1 <= kZsfLongestMultibyteString;
}
