/*
 * Supplies the fallback behavior of filers and the 16-bit checksum that filers and file sections
 * share. A filer owns one heap controller, which holds its code page and running checksum, and the
 * add functions do nothing while the controller's crcOn is zero. sectionChecksum runs the same CRC
 * without a controller, so both ways agree for the same seed and bytes. The last function tells
 * whether a name fits the multibyte strings of older file versions.
 */
#include <kodb/database/filers/zsf_filer.h>

#include "database/filers/section_checksum.h"

#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/text_conversion.h>

#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/basics/reflected_crc.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_shims.h>

#include <string>

KORX_NO_CONS_DEFINE_MEMBERS(KoDbZsfFiler, KoRxObject)

namespace {

// The section checksum: CRC-16 of the ARC family, reflected polynomial 0xA001.
const KoReflectedCrc kCrc(16, 0xA001);

} // namespace

void addToRunningChecksum(KoDbFilerController& checksum, const void* bytes, std::uint32_t count)
{
    if (!checksum.crcOn)
        return;
    const std::uint32_t crc = kCrc.update(checksum.crc(), bytes, count);
    // The register is kept as two bytes, split as startCrc splits its seed: 0xA1B2 becomes low
    // 0xB2 and high 0xA1.
    checksum.crcLow = static_cast<std::uint16_t>(crc & 0xFF);
    checksum.crcHigh = static_cast<std::uint16_t>(crc >> 8);
}

std::uint16_t kodb::sectionChecksum(const void* bytes, std::size_t count, std::uint16_t seed)
{
    return static_cast<std::uint16_t>(kCrc.update(seed, bytes, count));
}

void addInt16ToRunningChecksum(KoDbFilerController& checksum, std::uint16_t value)
{
    // The low byte is summed first whatever the byte order of the machine, so 0x1234 goes in as
    // 0x34, 0x12.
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
    // Reaching this default is a fatal error, unlike addReferences, which ignores the call and
    // answers eOk.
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
    // The limit concerns file filers of older versions only; a null name or a version that cannot
    // be had also counts as kept.
    if (!name || filer.filerType() != KoDb::kFileFiler || filer.zsfVersion(version, maintenance) != Tarn::eOk ||
        !KoDb::kodbIsOlderZsfVersion(version))
        return true;
    // Most names are short: only one that could pass the limit as escapes is converted to count its bytes.
    const std::size_t length = std::char_traits<char16_t>::length(name);
    // A character is reckoned at eight bytes at most, so a name of up to an eighth of the limit
    // fits without being converted.
    if (length <= kZsfLongestMultibyteString / 8)
        return true;
    const std::int32_t bytes = WideCharToMultiByteVUD(filer.controller().codePage, 0, name, -1, nullptr, 0);
    // With -1 as the length the count includes the terminating zero, hence the minus one. A failed
    // conversion gives 0 and so false.
    return bytes > 0 && static_cast<std::uint32_t>(bytes) - 1 <= kZsfLongestMultibyteString;
}
