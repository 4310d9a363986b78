#pragma once

#include <kodb/database/filers/filer_types.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/files/system_error.h>

#include <cstddef>
#include <cstdint>

namespace kodb::zsf {

/// How the header test classes a file.
enum class FileKind : std::int32_t {
    unrecognised = 0,
    laterRelease = 1,
    release12 = 2,
    stream = 3,
    paged = 4,
    packaged = 5,
};

/// Whether the table's row of a magic is supported.
enum class SupportClass : std::int32_t { supported = 0, obsolete = 1, unsupported = 2 };

/// What the header test finds in the first 64 bytes of a file.
struct ParsedHeader
{
    FileKind kind = FileKind::unrecognised;
    bool known = false;
    SupportClass support = SupportClass::unsupported;
    std::int32_t codePage = -1;
    KoDb::KoDbZsfVersion version = KoDb::kZsfLater;
    std::int32_t maintenance = KoDb::kMReleaseUnknown;
    std::int32_t writerVersion = KoDb::kZsfLater;
    std::int32_t writerMaintenance = KoDb::kMReleaseUnknown;
    std::int32_t secondVersion = 0;
    std::int32_t secondMaintenance = 0;
    /// A current-version header whose maintenance byte disagrees with its copy: the copy is taken.
    bool maintenanceDamaged = false;
};

/// Tests the first bytes of a drawing file (64 of them normally; fewer leave the header unrecognised).
ParsedHeader parseZsfFileHeader(const std::uint8_t* bytes, std::size_t count);

/// The magic written for a target version; "Unknown Version???" for a version the writer does not produce.
const char* zsfVersionMagic(KoDb::KoDbZsfVersion version);
/// The maintenance version that a save in a target version records: 10, 15, 104 or 53; 0 for any other.
std::int32_t saveMaintenance(KoDb::KoDbZsfVersion version);
/// Whether the writer produces the version: 21, 23, 25 and 27.
bool isSaveVersion(KoDb::KoDbZsfVersion version);

/// The one mapping from a failed file operation to a status, used by all drawing-file code.
Tarn::ErrorStatus mapSystemError(kodb::platform::SystemError error);

} // namespace kodb::zsf
