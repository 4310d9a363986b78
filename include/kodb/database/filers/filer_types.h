#pragma once

#include <cstdint>

namespace KoDb {

/// What a filer is for. An object's filing branches on it: what is written for a drawing file is not what an undo
/// record, a copy or a clone needs. The values reach callers.
enum FilerType : std::int32_t {
    kFileFiler = 0,        // drawing files, and memory filers that produce their bytes
    kCopyFiler = 1,        // copies within the process, with raw ids
    kUndoFiler = 2,        // undo records, with raw ids
    kBagFiler = 3,         // entity lists of the result-buffer interface
    kIdXlateFiler = 4,     // translates the ids an object refers to
    kPageFiler = 5,        // paging objects out of memory
    kDeepCloneFiler = 6,   // gathers what a deep clone copies
    kIdFiler = 7,          // gathers the objects an object owns
    kPurgeFiler = 8,       // counts references for purge
    kWblockCloneFiler = 9, // gathers what a wblock copies
};

/// The binary drawing format versions that reading and writing know, by the numbers that files carry.
enum KoDbZsfVersion : std::int32_t {
    kZsfR12 = 19,  // "KO1012"
    kZsfR14 = 21,  // "KO1014"
    kZsf2000 = 22, // "KO1500"
    kZsf2004 = 23, // "KO1015"
    kZsf2007 = 25, // "VU1018"
    kZsf2010 = 27, // "RE1021"
    kZsfCurrent = kZsf2010,
};

/// The maintenance release within a format version.
/// Whether a drawing-format version is older than the 2000 format.
constexpr bool isPre2000Version(std::int32_t version)
{
    return version < kZsf2000;
}

enum MaintenanceReleaseVersion : std::int32_t {
    kMReleaseCurrent = 53,
};

} // namespace KoDb
