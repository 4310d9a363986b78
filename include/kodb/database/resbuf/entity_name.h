#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

struct resbuf;

/// The name of an object in the result-buffer interface: the id in the first word and a check word in the
/// second, made from the id and two values of the running process. A name therefore never outlives the process
/// and is never filed.

/// eNullObjectId for the null id (the name untouched).
KODB_API Tarn::ErrorStatus kodbGetKdsName(std::int64_t name[2], KoDbObjectId id);
/// Computes and stores the check word from the first word.
KODB_API void kodbSetKey(std::int64_t name[2]);
/// Whether the check word matches the first word.
KODB_API bool kodbValKey(const std::int64_t name[2]);
/// eInvalidKdsName when the check fails (id untouched).
KODB_API Tarn::ErrorStatus kodbGetObjectId(KoDbObjectId& id, const std::int64_t name[2]);

/// A 32-bit number for an id, for callers that keep only 32 bits; valid while the id's database lives. 0 for an id
/// of no database. The same id always gets the same number.
KODB_API std::int32_t koutGetObjectId32(KoDbObjectId id);
/// The id of such a number: the null id for 0 or a slot whose database went away; the unknown marker (all bits
/// set) for a number that was never handed out.
KODB_API KoDbObjectId koutGetObjectId64(std::int32_t number);

/// The entity name of an object of the host's working database by its handle in the older 8-byte layout. An
/// object taken out by undo counts as absent, as does one that cannot be opened (unless it is held for write or
/// notify). False, with a null name, when it is not found or there is no working database.
KODB_API bool hxfind(const std::uint8_t* bytes8, std::int64_t name[2]);

/// The entity name of an object of the working database by its handle as hexadecimal text, sealed: RTNORM, or
/// RTERROR for bad text or an object that is not there.
KODB_API std::int32_t kodbHandEnt(const char16_t* text, std::int64_t name[2]);
