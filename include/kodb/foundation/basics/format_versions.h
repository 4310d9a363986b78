#pragma once

#include <cstdint>

namespace KoDb {

/// The drawing format versions, by the numbers that files carry; exchange files number their versions alike.
/// Classes name the version that brought them, and the filing of a field tests the version that brought the field.
/// The writer produces 21, 23, 25 and 27; 24 and 26 are the pre-releases of 25 and 27, which the readers take.
/// Every version number in the library is one of these names.
enum KoDbZsfVersion : std::int32_t {
    kZsfR9 = 16,       // "KO1009": the oldest that the drawing-file header test knows
    kZsfR10 = 17,      // "KO1010"
    kZsfR11 = 18,      // "KO1011"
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
    /// A file of a later release, or no file read yet.
    kZsfLater = 32766,
};

/// Whether a drawing-format version is older than the 2000 format.
constexpr bool isPre2000Version(std::int32_t version)
{
    return version < kZsf2000;
}

/// Whether a drawing-format version comes before the pre-release of the 2010 format, so that its texts were
/// written in the file's code page rather than in wide characters, and its records keep them among their other
/// fields rather than in a string block of their own.
constexpr bool kodbIsOlderZsfVersion(std::int32_t version)
{
    return version < kZsf2010Beta;
}

/// The maintenance release within a format version.
enum MaintenanceReleaseVersion : std::int32_t {
    kMReleaseCurrent = 53,
    /// The release of a file whose header does not say it, or of no file read yet.
    kMReleaseUnknown = 126,
    /// The fourth release of version 23, from which its class records keep a mark in their flags and its
    /// auxiliary header holds the fields after the save counters.
    kMRelease2004Fourth = 4,
};

/// Whether a drawing file comes from before the first format that keeps the lists of block references: the
/// versions before 19, and the first writings of 19, whose maintenance versions stay below 128.
constexpr bool isPreR13Version(std::int32_t version, std::int32_t maintenance)
{
    return version < kZsfR12 || (version == kZsfR12 && maintenance < 128);
}

} // namespace KoDb
