#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>

#include <cstdint>

class KoDbObject;
struct resbuf;

namespace kodb {

/// The data of the xrecord `key` of an object's extension dictionary, a new chain that the caller releases.
/// eNullObjectId without an extension dictionary, eKeyNotFound without the entry, or the failure of an open.
Tarn::ErrorStatus readSideRecord(const KoDbObject& owner, const char16_t* key, resbuf*& chain);

/// Replaces the data of the xrecord `key`, making the extension dictionary and the xrecord when they are missing.
/// The owner must be open for write. The dictionary and the xrecord are closed on every path.
Tarn::ErrorStatus writeSideRecord(KoDbObject& owner, const char16_t* key, const resbuf& chain);

/// Appends a new group to a chain under construction; null when memory is short.
resbuf* appendGroup(resbuf**& tail, short code);

} // namespace kodb

namespace kodb {

class ChainBuilder;

/// Stores a built chain as a round-trip section of the object; nothing for an incomplete one.
void putRoundTripSection(KoDbObject& object, const char16_t* name, ChainBuilder& chain);
/// Appends copies of every group of a chain, which is freed; false for a null chain.
bool appendChain(ChainBuilder& builder, resbuf* chain);

} // namespace kodb
