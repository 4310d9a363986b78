#pragma once

#include <cstdint>

namespace KoDb {

/// The drawing format versions, by the numbers that files carry. Classes name the version that brought them, and
/// the filing of a field tests the version that brought the field. The writer produces 21, 23, 25 and 27; 24 and 26
/// are the pre-releases of 25 and 27, which the readers take.
enum KoDbZsfVersion : std::int32_t {
    kZsfR12 = 19,      // "KO1012"
    kZsfR13 = 20,      // "KO1013"
    kZsfR14 = 21,      // "KO1014"
    kZsf2000 = 22,     // "KO1500"
    kZsf2004 = 23,     // "KO1015"
    kZsf2007Beta = 24, // "KO402a"
    kZsf2007 = 25,     // "VU1018", also "KO402b"
    kZsf2010Beta = 26, // "KO701a"
    kZsf2010 = 27,     // "RE1021"
    kZsfCurrent = kZsf2010,
};

/// Whether a drawing-format version is older than the 2000 format.
constexpr bool isPre2000Version(std::int32_t version)
{
    return version < kZsf2000;
}

/// Whether a drawing-format version comes before the pre-release of the 2010 format, so that its texts were
/// written in the file's code page rather than in wide characters.
constexpr bool kodbIsOlderZsfVersion(std::int32_t version)
{
    return version < kZsf2010Beta;
}

/// The maintenance release within a format version.
enum MaintenanceReleaseVersion : std::int32_t {
    kMReleaseCurrent = 53,
};

/// Whether a drawing file comes from before the first format that keeps the lists of block references: the
/// versions before 19, and the first writings of 19, whose maintenance versions stay below 128.
constexpr bool isPreR13Version(std::int32_t version, std::int32_t maintenance)
{
    return version < kZsfR12 || (version == kZsfR12 && maintenance < 128);
}

} // namespace KoDb
