// Sections framed by sentinels, and the header section with its save stamp.

#include "formats/zsf/sections/sections.h"

#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/platform/settings/settings.h>
#include <kodb/runtime/host/host_preferences.h>

#include "database/core/database_imp.h"
#include "database/dependencies/dependency_entry.h"
#include "formats/zsf/containers/byte_filer.h"
#include "formats/zsf/containers/drawing_file.h"
#include "formats/zsf/containers/record_filer.h"
#include "formats/zsf/sections/file_state.h"
#include "formats/zsf/sections/share_info.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>
#include <openssl/crypto.h>

#include <cstring>
#include <memory>

namespace kodb::zsf {

const std::uint8_t kHeaderSentinel[16] = {0xCF, 0x7B, 0x1F, 0x23, 0xFD, 0xDE, 0x38, 0xA9,
                                          0x5F, 0x7C, 0x68, 0xB8, 0x4E, 0x6D, 0x33, 0x5F};
const std::uint8_t kClassesSentinel[16] = {0x8D, 0xA1, 0xC4, 0xB8, 0xC4, 0xA9, 0xF8, 0xC5,
                                           0xC0, 0xDC, 0xF4, 0x5F, 0xE7, 0xCF, 0xB6, 0x8A};

namespace {

// The key the library has always used for the save stamp; a setting of the same name can replace it.
constexpr std::uint8_t kBuiltInStampKey[16] = {0x4B, 0x6F, 0x44, 0x62, 0x20, 0x73, 0x61, 0x76,
                                               0x65, 0x20, 0x73, 0x74, 0x61, 0x6D, 0x70, 0x21};

// The first maintenance release of version 20 that stamps its saves.
constexpr std::int32_t kFirstStampedR13Maintenance = 6;

bool hasStamp(std::int32_t version, std::int32_t maintenance)
{
    return version > KoDb::kZsfR13 || (version == KoDb::kZsfR13 && maintenance >= kFirstStampedR13Maintenance);
}

// The sum of the 16-bit code values of the data from its first bit to the stamp position.
std::uint16_t stampSum(KoDbMemoryZsfFiler& filer, std::uint64_t stampAt)
{
    KoDbMemoryBuffer& data = filer.data();
    const std::uint64_t keep = data.bitPosition();
    (void)data.seekBits(0);
    std::uint16_t sum = 0;
    while (data.bitPosition() < stampAt && data.status() == Tarn::eOk) {
        std::uint16_t value = 0;
        if (filer.readUInt16(&value) != Tarn::eOk)
            break;
        if (data.bitPosition() <= stampAt)
            sum = static_cast<std::uint16_t>(sum + value);
    }
    data.setStatus(Tarn::eOk);
    filer.setFilerStatus(Tarn::eOk);
    (void)data.seekBits(keep);
    return sum;
}

} // namespace

std::vector<std::uint8_t> frameSection(const std::uint8_t (&sentinel)[16], const std::vector<std::uint8_t>& data)
{
    KoDbFastZsfFiler out;
    (void)out.writeBytes(sentinel, 16);
    out.controller().startCrc();
    (void)out.writeUInt32(static_cast<std::uint32_t>(data.size()));
    (void)out.writeBytes(data.data(), static_cast<std::uint32_t>(data.size()));
    const std::uint16_t crc = out.controller().crc();
    out.controller().crcOn = 0;
    (void)out.writeUInt16(crc);
    std::uint8_t inverted[16];
    for (int i = 0; i < 16; ++i)
        inverted[i] = static_cast<std::uint8_t>(~sentinel[i]);
    (void)out.writeBytes(inverted, 16);
    return std::move(out.bytes());
}

Tarn::ErrorStatus unframeSection(const std::uint8_t (&sentinel)[16], const std::vector<std::uint8_t>& section,
                                 bool checkCrc, std::vector<std::uint8_t>& data)
{
    data.clear();
    if (section.size() < 16 + 4 + 2 + 16 || std::memcmp(section.data(), sentinel, 16) != 0)
        return Tarn::eZsfSentinelDoesNotMatch;
    KoDbFastZsfFiler in(section);
    (void)in.seek(16, 0);
    in.controller().startCrc();
    std::uint32_t count = 0;
    (void)in.readUInt32(&count);
    if (count > in.remaining() || in.remaining() - count < 2 + 16)
        return Tarn::eEndOfFile;
    data.resize(count);
    (void)in.readBytes(data.data(), count);
    const std::uint16_t computed = in.controller().crc();
    in.controller().crcOn = 0;
    std::uint16_t stored = 0;
    (void)in.readUInt16(&stored);
    std::uint8_t end[16];
    (void)in.readBytes(end, 16);
    if (in.filerStatus() != Tarn::eOk)
        return in.filerStatus();
    if (checkCrc && computed != stored)
        return Tarn::eZsfCRCDoesNotMatch;
    for (int i = 0; i < 16; ++i)
        if (end[i] != static_cast<std::uint8_t>(~sentinel[i]))
            return Tarn::eZsfSentinelDoesNotMatch;
    return Tarn::eOk;
}

void saveStampKey(std::uint8_t (&key)[16])
{
    std::memcpy(key, kBuiltInStampKey, 16);
    kodb::platform::SettingsKey settings;
    if (kodb::platform::SettingsKey::open(kodb::platform::SettingsRoot::currentUser, u"Drawing Files", settings) !=
        kodb::platform::SystemError::success)
        return;
    kodb::platform::SettingValue value;
    if (settings.read(u"SaveStampKey", value) == kodb::platform::SystemError::success && value.bytes.size() == 16)
        std::memcpy(key, value.bytes.data(), 16);
}

void cipherStamp(std::uint16_t (&words)[4], bool encipher)
{
    std::uint8_t key[16];
    saveStampKey(key);
    BF_KEY schedule;
    BF_set_key(&schedule, 16, key);
    // The words' bytes, low byte first, make the block; its first byte is the top byte of the left half.
    std::uint8_t block[8];
    for (int i = 0; i < 4; ++i) {
        block[2 * i] = static_cast<std::uint8_t>(words[i]);
        block[2 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8);
    }
    std::uint8_t result[8];
    BF_ecb_encrypt(block, result, &schedule, encipher ? BF_ENCRYPT : BF_DECRYPT);
    for (int i = 0; i < 4; ++i)
        words[i] = static_cast<std::uint16_t>(result[2 * i] | (std::uint16_t{result[2 * i + 1]} << 8));
    OPENSSL_cleanse(&schedule, sizeof schedule);
}

Tarn::ErrorStatus writeHeaderSection(KoDbDatabase& database, KoDb::KoDbZsfVersion version, std::int32_t maintenance,
                                     std::vector<std::uint8_t>& section, KoDbZsfFiler* outer)
{
    const auto v = static_cast<std::int32_t>(version);
    const bool blocks = !KoDb::kodbIsOlderZsfVersion(v);
    RecordFiler filer(&database);
    filer.setVersion(version, static_cast<KoDb::MaintenanceReleaseVersion>(maintenance));
    KoDbMemoryBuffer& data = filer.data();
    filer.setRecordsReferences(true);
    if (blocks) {
        filer.setHandleStreamMode(true);
        data.writeBits(0, 32);
        filer.startStringStream();
    }
    KoDbHeader& header = KoDbImpDatabase::of(&database)->header();
    if (const Tarn::ErrorStatus status = header.zsfOut(&filer); status != Tarn::eOk)
        return status;
    // What the header refers to goes on to the filer it is written for; the save writes what it owns first. The
    // hand-over's failure stands as that filer's status.
    if (outer && outer->usesReferences())
        (void)filer.passReferencesTo(outer, outer->filerType() != KoDb::kFileFiler);
    if (blocks) {
        if (const Tarn::ErrorStatus status = filer.appendStringStream(); status != Tarn::eOk)
            return status;
        const std::uint64_t end = data.bitPosition();
        (void)data.seekBits(0);
        data.writeBits(end, 32);
        (void)data.seekBits(end);
        if (const Tarn::ErrorStatus status = filer.writeRecordedReferences(); status != Tarn::eOk)
            return status;
    }
    if (hasStamp(v, maintenance)) {
        const std::uint64_t stampAt = data.bitPosition();
        std::uint16_t words[4] = {};
        const DrawingFileState* state = existingFileStateOf(database);
        if (!state || state->savedByThisLibrary)
            words[0] = stampSum(filer, stampAt);
        // The host reports no stamp values of its own; the other words stay 0.
        cipherStamp(words, true);
        (void)data.seekBits(stampAt);
        for (const std::uint16_t word : words)
            (void)filer.writeUInt16(word);
    }
    // From the 2007 pre-release on, the header's extension data end the section, behind the stamp; in the formats
    // that file strings apart they come after the string block and the references, and their strings stand with
    // them, as the string block is closed.
    if (v >= KoDb::kZsf2007Beta)
        (void)fileStateOf(database).headerExtension.zsfOut(filer);
    if (filer.filerStatus() != Tarn::eOk)
        return filer.filerStatus();
    section = frameSection(kHeaderSentinel, usedBytes(data));
    return Tarn::eOk;
}

namespace {

// The header's extension data, up to the end given in bits. A section that ends before them, as those of older
// writers do, or that holds malformed ones still reads, and keeps none. The sections file numbers compactly, an
// item in as few as ten bits: the room is counted so that this least size still bounds the items' count.
void readHeaderExtension(RecordFiler& filer, std::uint64_t endBits, SectionExtensionData& extension)
{
    KoDbMemoryBuffer& data = filer.data();
    const std::uint64_t at = data.bitPosition();
    const std::size_t bytesLeft = static_cast<std::size_t>(at < endBits ? (endBits - at) / 2 : 0);
    if (bytesLeft == 0 || extension.zsfIn(filer, bytesLeft) != Tarn::eOk)
        extension = SectionExtensionData(u"DbHeader");
    data.setStatus(Tarn::eOk);
    filer.setFilerStatus(Tarn::eOk);
}

} // namespace

Tarn::ErrorStatus readHeaderSection(KoDbDatabase& database, KoDb::KoDbZsfVersion version, std::int32_t maintenance,
                                    const std::vector<std::uint8_t>& section, bool checkCrc)
{
    std::vector<std::uint8_t> bytes;
    if (const Tarn::ErrorStatus status = unframeSection(kHeaderSentinel, section, checkCrc, bytes); status != Tarn::eOk)
        return status;
    const auto v = static_cast<std::int32_t>(version);
    const bool blocks = !KoDb::kodbIsOlderZsfVersion(v);
    RecordFiler filer(&database);
    filer.setVersion(version, static_cast<KoDb::MaintenanceReleaseVersion>(maintenance));
    KoDbMemoryBuffer& data = filer.data();
    data.writeBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    (void)data.seekBits(0);
    std::uint64_t handlesAt = 0;
    if (blocks) {
        handlesAt = data.readBits(32);
        if (data.status() != Tarn::eOk || handlesAt > data.bitEnd())
            return Tarn::eZsfObjectImproperlyRead;
        filer.setDataEndBits(static_cast<std::uint32_t>(handlesAt));
        if (filer.locateStringStream() != Tarn::eOk)
            return Tarn::eZsfObjectImproperlyRead;
        filer.setHandleStreamMode(true, static_cast<std::uint32_t>(handlesAt));
    }
    KoDbHeader& header = KoDbImpDatabase::of(&database)->header();
    if (const Tarn::ErrorStatus status = header.zsfIn(&filer); status != Tarn::eOk)
        return status;
    DrawingFileState& state = fileStateOf(database);
    state.stamp = {};
    state.stamp.state = 1;
    if (hasStamp(v, maintenance)) {
        // After the string block and the references in the newer formats; right behind the variables before.
        const std::uint64_t stampAt = blocks ? filer.handleStreamBits() : data.bitPosition();
        filer.setHandleStreamMode(false);
        std::uint16_t words[4] = {};
        bool read = data.seekBits(stampAt) == Tarn::eOk;
        for (std::uint16_t& word : words)
            read = read && filer.readUInt16(&word) == Tarn::eOk;
        if (read) {
            state.stamp.sum = stampSum(filer, stampAt);
            cipherStamp(words, false);
            std::memcpy(state.stamp.words, words, sizeof words);
            state.stamp.state = 2;
        }
        // A drawing without a stamp still reads.
        data.setStatus(Tarn::eOk);
        filer.setFilerStatus(Tarn::eOk);
    }
    // These formats all carry the stamp, which the extension data follow.
    if (v >= KoDb::kZsf2007Beta) {
        filer.setStringStreamMode(false);
        readHeaderExtension(filer, data.bitEnd(), state.headerExtension);
    }
    return Tarn::eOk;
}

std::uint32_t ZsfFileInt::shareInfoVersion()
{
    std::vector<std::uint8_t> bytes;
    ShareInfo info;
    if (!hasSection(Section::shareInfo) || readSection(Section::shareInfo, bytes) != Tarn::eOk ||
        decodeShareInfo(bytes, info) != Tarn::eOk)
        return 255;
    return info.first;
}

bool ZsfFileInt::readHeaderGuids()
{
    if (mHeaderGuids != HeaderGuids::untried)
        return mHeaderGuids == HeaderGuids::read;
    mHeaderGuids = HeaderGuids::absent;
    // Drawings before 2000 keep no such texts; protected ones cannot be read here.
    if (mVersion < KoDb::kZsf2000 || hasSecurity())
        return false;
    std::vector<std::uint8_t> section;
    std::vector<std::uint8_t> bytes;
    if (readSection(Section::header, section) != Tarn::eOk ||
        unframeSection(kHeaderSentinel, section, getPrefsVariable()->checkCrcs, bytes) != Tarn::eOk)
        return false;
    // A header of its own, outside any database: its references stay null.
    KoDbHeader header;
    KoDbMemoryZsfFiler filer;
    filer.setAllowNoDatabase(true);
    filer.setVersion(mVersion, static_cast<KoDb::MaintenanceReleaseVersion>(mMaintenance));
    KoDbMemoryBuffer& data = filer.data();
    data.writeBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    (void)data.seekBits(0);
    if (static_cast<std::int32_t>(mVersion) >= KoDb::kZsf2010Beta) {
        const std::uint64_t handlesAt = data.readBits(32);
        if (data.status() != Tarn::eOk || handlesAt > data.bitEnd())
            return false;
        filer.setDataEndBits(static_cast<std::uint32_t>(handlesAt));
        if (filer.locateStringStream() != Tarn::eOk)
            return false;
        filer.setHandleStreamMode(true, static_cast<std::uint32_t>(handlesAt));
    }
    if (header.zsfIn(&filer) != Tarn::eOk)
        return false;
    mFingerprintGuid = header.value(kodb::HeaderKey::kFingerprintguid).text;
    mVersionGuid = header.value(kodb::HeaderKey::kVersionguid).text;
    mHeaderGuids = HeaderGuids::read;
    return true;
}

} // namespace kodb::zsf

namespace kodb {

bool readDependencyListSection(const std::u16string& path, std::vector<std::uint8_t>& bytes,
                               std::int32_t& formatVersion)
{
    bytes.clear();
    Tarn::ErrorStatus status = Tarn::eOk;
    std::unique_ptr<zsf::ZsfFileInt> file(zsf::ZsfFileInt::openForRead(
        path.c_str(), kodb::platform::FileAccess::read, kodb::platform::FileShare::readWrite, false, status));
    if (!file || file->hasSecurity())
        return false;
    formatVersion = static_cast<std::int32_t>(file->version());
    if (!file->hasSection(zsf::Section::fileDepList))
        return true;
    return file->readSection(zsf::Section::fileDepList, bytes) == Tarn::eOk;
}

bool readDrawingGuids(const std::u16string& path, std::u16string& fingerprint, std::u16string& version)
{
    Tarn::ErrorStatus status = Tarn::eOk;
    std::unique_ptr<zsf::ZsfFileInt> file(zsf::ZsfFileInt::openForRead(
        path.c_str(), kodb::platform::FileAccess::read, kodb::platform::FileShare::readWrite, false, status));
    if (!file)
        return false;
    const char16_t* fingerprintText = file->fingerprintGuid();
    const char16_t* versionText = file->versionGuid();
    if (!fingerprintText || !versionText)
        return false;
    fingerprint = fingerprintText;
    version = versionText;
    return true;
}

} // namespace kodb
