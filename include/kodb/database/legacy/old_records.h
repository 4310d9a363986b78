#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/platform/export.h>

#include <cstdint>

class AFILE;
struct erstruc;

/// The scan of the entity records of drawings of release 12 and older, by which a damaged entity section is read
/// on from the next record that holds together.
namespace r12misc {

/// Whether a whole entity record starts at the offset: a known kind (1 to 26, not 10; 19 and 14 only as marked
/// sequence records), a length of 9 to 2048 bytes beside at most 16383 bytes of extra data, and the checksum that
/// follows it equal to that of its bytes. A record that runs past the file is no record.
KODB_API bool entvalid(AFILE* file, std::int64_t offset);
/// The first offset from start up to end - 1 at which entvalid holds goes to out: 0. -1, out unchanged, when
/// there is none or start is not below end.
KODB_API int recovent(AFILE* file, std::int64_t start, std::int64_t end, std::int64_t& out);

/// Reports a failure of the old table interface by its code, as "SMIO <code>", through the host.
KODB_API void smAbort(int code);
/// A name, unique in the process, for a table record salvaged from a damaged old file; the caller owns it
/// (delete[]).
KODB_API void osmio_symtuname(char16_t*& name);

} // namespace r12misc

/// The object that an old entity record of kind 26 (a newer object in an old file) holds; null for any other kind.
KODB_API KoDbObjectId getPostR12Object(const erstruc& record);
