// The version table of drawing files and the test of their first bytes.

#include "formats/zsf/containers/versions.h"
#include <kodb/foundation/basics/format_versions.h>

#include <cstring>

namespace kodb::zsf {

namespace {

// Tells from a file's first bytes which version wrote it, how its contents are laid out and how
// far it is supported, and gives writers the magic and maintenance number of a version.
// parseZsfFileHeader looks the magic up in a constant table, turns the row into a version with
// versionOfRow and then reads further bytes at fixed offsets, as far as that version has them.
// zsfVersionMagic, saveMaintenance and isSaveVersion serve the way back, from version to file.
// mapSystemError stands apart and turns system errors into status codes. Nothing here keeps state
// between calls.
struct VersionRow
{
    const char* magic;
    const char* release;
    // The version that parseZsfFileHeader reports comes from the row's index through versionOfRow,
    // not from this field.
    std::int32_t number;
    SupportClass support;
};

constexpr SupportClass kOk = SupportClass::supported;
constexpr SupportClass kObsolete = SupportClass::obsolete;
constexpr SupportClass kNo = SupportClass::unsupported;

// Searched from the last row to the first. The version of a row is its index, except for the last three rows.
constexpr VersionRow kVersions[] = {
    {"MC0.0", "Pre-2.5", 0, kObsolete}, {"KO1.2", "Pre-2.5", 1, kObsolete}, {"KO1.40", "Pre-2.5", 2, kObsolete},
    {"KO1.50", "Pre-2.5", 3, kOk},      {"KO2.10", "Pre-2.5", 5, kOk},      {"KO2.20", "Pre-2.5", 4, kNo},
    {"KO2.21", "Pre-2.5", 6, kOk},      {"KO2.22", "Pre-2.5", 7, kOk},      {"KO1001", "Pre-2.5", 8, kOk},
    {"KO1002", "2.5", 9, kOk},          {"KO1003", "2.6", 10, kOk},         {"KO1004", "9", 11, kOk},
    {"KO1005", "10", 12, kNo},          {"KO1006", "10", 13, kOk},          {"KO1007", "11", 14, kOk},
    {"KO1008", "11", 15, kNo},          {"KO1009", "12", 16, kOk},          {"KO1010", "13", 17, kNo},
    {"KO1011", "13", 18, kNo},          {"KO1012", "13", 19, kOk},          {"KO1013", "14", 20, kOk},
    {"KO1014", "14", 21, kOk},          {"KO1500", "2000", 22, kOk},        {"KO1015", "2000", 23, kOk},
    {"KO402a", "2004", 24, kNo},        {"KO402b", "2004", 25, kOk},        {"VU1018", "2004", 25, kOk},
    {"KO701a", "2007", 26, kOk},        {"RE1021", "2007", 27, kOk},
};
constexpr int kRowCount = static_cast<int>(sizeof(kVersions) / sizeof(kVersions[0]));

// VU1018 at index 26 shares version 25 with KO402b at index 25, so the last three rows run one
// behind their index. A row inserted before them shifts these indexes, and the numbers here have
// to follow.
std::int32_t versionOfRow(int row)
{
    if (row == 26)
        return 25;
    if (row == 27)
        return 26;
    if (row == 28)
        return 27;
    return row;
}

// A row matches when the file's bytes agree with its magic up to and including the terminating zero.
bool matches(const VersionRow& row, const std::uint8_t* bytes, std::size_t count)
{
    const std::size_t length = std::strlen(row.magic);
    if (count < length + 1)
        return false;
    // The zero has to stand right behind the magic: at byte 5 for MC0.0, at byte 6 for the
    // six-character ones.
    return std::memcmp(row.magic, bytes, length) == 0 && bytes[length] == 0;
}

// Asked only when no row matched. KO1024 gives 24 and counts as later, KO1021 gives 21 and does
// not. The digits are tested first, since the arithmetic means nothing for other characters.
bool isLaterReleaseMagic(const std::uint8_t* bytes, std::size_t count)
{
    if (count < 6 || std::memcmp(bytes, "KO10", 4) != 0)
        return false;
    if (bytes[4] < '0' || bytes[4] > '9' || bytes[5] < '0' || bytes[5] > '9')
        return false;
    return (bytes[4] - '0') * 10 + (bytes[5] - '0') > 21;
}

// The first maintenance releases that are not betas: of version 20, and of version 22.
constexpr std::int32_t kFirstReleasedR13Maintenance = 4;
constexpr std::int32_t kFirstReleased2000Maintenance = 41;

// Beta releases of some versions wrote magics of the released format; their files keep the default class.
bool isBetaRelease(std::int32_t version, const ParsedHeader& header, const std::uint8_t* bytes)
{
    // Reads the maintenance number from the parsed header, which therefore has to be filled in
    // before the call: 3 is a beta here, 4 is not.
    if (version == KoDb::kZsfR13)
        return header.maintenance < kFirstReleasedR13Maintenance;
    // The raw byte is compared and not the header's value, where a 0 has been replaced, so a
    // writer maintenance of 0 counts as below 41.
    if (version == KoDb::kZsfR12 || version == KoDb::kZsfR14)
        return bytes[17] == KoDb::kZsf2000 && bytes[18] < kFirstReleased2000Maintenance;
    if (version == KoDb::kZsf2000)
        return header.maintenance < kFirstReleased2000Maintenance;
    return false;
}

} // namespace

// Without bytes, or with fewer than 64, the result is a default ParsedHeader. Past that test the
// fixed offsets, up to byte 23, can be read without further checks.
ParsedHeader parseZsfFileHeader(const std::uint8_t* bytes, std::size_t count)
{
    ParsedHeader header;
    if (!bytes || count < 64)
        return header;
    // Byte 12 gives the class, and a 0 there is settled by byte 13: non-zero gives 1, zero gives
    // 2. StreamFile::finishWrite puts a 1 at byte 12.
    int headerClass = bytes[12];
    if (headerClass == 0)
        headerClass = bytes[13] != 0 ? 1 : 2;

    int found = -1;
    for (int row = kRowCount - 1; row >= 0; --row) {
        if (matches(kVersions[row], bytes, count)) {
            found = row;
            break;
        }
    }
    if (found < 0) {
        // A later release is told apart from an unknown magic: the first gets its own kind, the
        // second is treated as an R14 stream with known set to false.
        if (isLaterReleaseMagic(bytes, count)) {
            header.version = KoDb::kZsfLater;
            header.kind = FileKind::laterRelease;
            return header;
        }
        header.version = KoDb::kZsfR14;
        header.kind = FileKind::stream;
        header.known = false;
        return header;
    }

    const std::int32_t version = versionOfRow(found);
    header.version = static_cast<KoDb::KoDbZsfVersion>(version);
    // Older versions do not get these bytes read; their writer is set to the same values that a 0
    // byte stands for in newer ones.
    if (version >= KoDb::kZsfR10) {
        header.maintenance = bytes[11];
        header.codePage = bytes[19];
        header.writerVersion = bytes[17] == 0 ? static_cast<std::int32_t>(KoDb::kZsfLater) : bytes[17];
        header.writerMaintenance = bytes[18] == 0 ? static_cast<std::int32_t>(KoDb::kMReleaseUnknown) : bytes[18];
    } else {
        header.writerVersion = KoDb::kZsfLater;
        header.writerMaintenance = KoDb::kMReleaseUnknown;
    }
    header.known = true;
    const SupportClass rowClass = kVersions[found].support;
    // The row's class counts for header classes 1 and 3, and an obsolete row counts for any class.
    // Otherwise, and for betas, support keeps its default.
    if ((headerClass == 1 || headerClass == 3 || rowClass == kObsolete) && !isBetaRelease(version, header, bytes))
        header.support = rowClass;

    // Below version 2007 the second pair repeats the writer's. From there on it comes from bytes
    // 22 and 23, and a 0 in byte 22 gives version 2007 with maintenance 1.
    if (version < KoDb::kZsf2007) {
        header.secondVersion = header.writerVersion;
        header.secondMaintenance = header.writerMaintenance;
    } else if (bytes[22] != 0) {
        header.secondVersion = bytes[22];
        header.secondMaintenance = bytes[23];
        // A file of the current version written by a program of that version keeps its maintenance byte twice; a
        // damaged one would change what the header's variables mean.
        if (version == KoDb::kZsf2010 && bytes[22] == KoDb::kZsf2010 && bytes[11] != bytes[23]) {
            header.maintenanceDamaged = true;
            header.maintenance = bytes[23];
        }
    } else {
        header.secondVersion = KoDb::kZsf2007;
        header.secondMaintenance = 1;
    }
    if (version < KoDb::kZsfR10)
        header.kind = FileKind::release12;
    else if (version < KoDb::kZsf2007)
        header.kind = FileKind::stream;
    else
        header.kind = FileKind::paged;
    return header;
}

// finishWrite copies these characters into a zeroed field of 11 bytes, which leaves the zero
// behind the magic that matches asks for.
const char* zsfVersionMagic(KoDb::KoDbZsfVersion version)
{
    switch (version) {
    case KoDb::kZsf2010: return "RE1021";
    case KoDb::kZsf2007: return "VU1018";
    case KoDb::kZsf2004: return "KO1015";
    case KoDb::kZsfR14: return "KO1014";
    case KoDb::kZsfR9: return "KO1009";
    default: return "Unknown Version???";
    }
}

// The versions named here are the four that isSaveVersion accepts; another save version needs its
// entry in both and in zsfVersionMagic.
std::int32_t saveMaintenance(KoDb::KoDbZsfVersion version)
{
    switch (version) {
    case KoDb::kZsfR14: return 10;
    case KoDb::kZsf2004: return 15;
    case KoDb::kZsf2007: return 104;
    case KoDb::kZsf2010: return KoDb::kMReleaseCurrent;
    default: return 0;
    }
}

bool isSaveVersion(KoDb::KoDbZsfVersion version)
{
    return version == KoDb::kZsfR14 || version == KoDb::kZsf2004 || version == KoDb::kZsf2007 ||
           version == KoDb::kZsf2010;
}

// Several errors share one status, and those not named become eFilerError. The exact error is
// therefore lost in the result; StreamFile::noted keeps it in mLastError.
Tarn::ErrorStatus mapSystemError(kodb::platform::SystemError error)
{
    using kodb::platform::SystemError;
    // A network share's refusal, which the platform layer has no name for since it never answers it itself.
    constexpr std::uint32_t kNetworkAccessDenied = 65;
    if (static_cast<std::uint32_t>(error) == kNetworkAccessDenied)
        return Tarn::eFileAccessErr;
    switch (error) {
    case SystemError::success: return Tarn::eOk;
    case SystemError::fileNotFound:
    case SystemError::pathNotFound: return Tarn::eFileNotFound;
    case SystemError::accessDenied:
    case SystemError::alreadyExists: return Tarn::eFileAccessErr;
    case SystemError::writeProtected: return Tarn::eIsWriteProtected;
    case SystemError::sharingViolation: return Tarn::eFileSharingViolation;
    case SystemError::handleEof: return Tarn::eEndOfFile;
    case SystemError::invalidParameter: return Tarn::eInvalidInput;
    case SystemError::diskFull: return Tarn::eOutOfDisk;
    case SystemError::fileCorrupt: return Tarn::eBadZsfHeader;
    case SystemError::notEnoughMemory: return Tarn::eOutOfMemory;
    default: return Tarn::eFilerError;
    }
}

} // namespace kodb::zsf
