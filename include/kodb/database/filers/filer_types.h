#pragma once

#include <kodb/foundation/basics/format_versions.h>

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

} // namespace KoDb
