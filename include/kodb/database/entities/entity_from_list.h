#pragma once

#include <kodb/foundation/basics/format_versions.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbDatabase;
class KoDbObject;
struct resbuf;

/// Gives an entity list without a space group (67) one: paper space (1) when the drawing shows a layout and the
/// host works in its paper-space viewport, model space (0) otherwise. Lists of other objects are left alone.
/// errorCode becomes 8 when the group cannot be made, else 0.
KODB_API void checkAndFixVisibility(resbuf* chain, std::int16_t& errorCode, KoDbDatabase* database);

/// Makes an object that is not in a database from an entity list (which may start with the entity name), read as
/// the drawing version given: of the class that the list's record name names
/// in the database. Null with an error code when it cannot: 8 without a list, 30 without a record name, 36 for an
/// unknown class, 1003 for a group, 1000 plus the status of a failed read. The paper-space flag (67) and a new
/// copy of the layout name (410, empty when missing; the caller frees it) come back with the object, which is the
/// caller's. The list stays the caller's.
KODB_API KoDbObject* createNonDBObjectFromKdsResbufChain(const resbuf* chain, std::int16_t& paperSpace,
                                                         char16_t*& layoutName, std::int32_t& errorCode,
                                                         KoDbDatabase* database, KoDb::KoDbZsfVersion version,
                                                         KoDb::MaintenanceReleaseVersion maintenance);
