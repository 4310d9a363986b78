#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/database/ids/open_mode.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <string>

class KoDbDatabase;
class KoDbSymbolTable;
class KoGeMatrix3d;
class KoGePoint3d;
class KoGeVector3d;
class KoRxClass;

// Routines on the host's working database. Without one, those that answer an int answer 0 and the others leave
// their output as it was.
namespace ShareDB {

/// The host's working database; eNoDatabase when there is none.
KODB_API Tarn::ErrorStatus getCurrentDatabase(KoDbDatabase*& database);
/// The computer's name, asked of the system once and kept, cut to 15 characters; empty when the system tells none.
KODB_API const std::u16string& getCachedComputerName();
/// The working database's block table, opened in the mode; the caller closes it.
KODB_API Tarn::ErrorStatus getBlockTableFromCurrentDatabase(KoDbSymbolTable*& table, KoDb::OpenMode mode);
/// 1 when the vector points along the Z axis of the current UCS, within the global tolerance.
KODB_API int inCurrentUcsXY(const KoGeVector3d& vector);
/// The current UCS as a matrix from UCS to world coordinates, and its inverse; 1.
KODB_API int getUcs2Wcs(KoGeMatrix3d& matrix);
KODB_API int getWcs2Ucs(KoGeMatrix3d& matrix);
/// World coordinates into the current UCS.
KODB_API void xformWcs2Ucs(KoGeVector3d& vector);
KODB_API void xformWcs2Ucs(KoGePoint3d& point);
/// Coordinates of the entity system of the normal into the current UCS.
KODB_API void xformEcs2Ucs(KoGeVector3d& vector, const KoGeVector3d& normal);
KODB_API void xformEcs2Ucs(KoGePoint3d& point, const KoGeVector3d& normal);

} // namespace ShareDB

namespace DbUtil {

/// What validateId requires beyond a valid id of an object of the class (or a class derived from it).
enum ValidateFlag : std::uint32_t {
    kRejectNull = 0x01,       // a null id is eNullObjectId instead of eOk
    kRequireStub = 0x02,      // the stub must be one that a live handle table holds (else eInvalidInput)
    kRejectForwarding = 0x04, // a forwarding stub is eInvalidInput
    kRejectErased = 0x08,     // an erased object is eWasErased
    kExactClass = 0x10,       // the object's class must be the class itself
};

/// Checks an id against a class and the flags, loading the object when it is not in memory: eOk, or
/// ePermanentlyErased when it cannot be brought in, eNoClassId, eNotThatKindOfClass and the flags' statuses.
KODB_API Tarn::ErrorStatus validateId(KoDbObjectId id, const KoRxClass* requiredClass, std::uint32_t flags);

} // namespace DbUtil
