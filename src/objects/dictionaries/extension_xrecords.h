#pragma once

#include <kodb/foundation/basics/error_status.h>

class KoDbObject;
struct resbuf;

namespace kodb {

/// The xrecords that objects keep under keys of their extension dictionaries, for values their own records
/// cannot carry.

/// The data of the xrecord `key` as a new chain that the caller frees (null for an xrecord without data).
/// eNullObjectId without an extension dictionary, eKeyNotFound without the key, else the failure of an open.
Tarn::ErrorStatus readExtensionXrecord(const KoDbObject& owner, const char16_t* key, resbuf*& chain);

/// Replaces the data of the xrecord `key` by the chain (the caller keeps it), making the extension dictionary and
/// the xrecord when they are missing; `elementsHard` makes the dictionary treat its elements as hard references.
/// The owner must be open for write. eNullObjectId when the owner can have no extension dictionary, eNoDatabase for
/// a copy outside a drawing that reads its source's.
Tarn::ErrorStatus writeExtensionXrecord(KoDbObject& owner, const char16_t* key, const resbuf& chain, bool elementsHard);

} // namespace kodb
