#pragma once

#include <kodb/foundation/basics/error_status.h>

struct resbuf;
class KoDbObject;
class KoDbMaterial;

namespace kodb {

/// Materials and visual styles keep values that their file records cannot carry as xrecords of their extension
/// dictionaries, which the first write creates with its elements treated as hard references.

/// Replaces the data of the xrecord `key` by the chain (the caller keeps it), adding the dictionary and the
/// xrecord when missing. eNullObjectId when the object can have no extension dictionary.
Tarn::ErrorStatus writeExtensionRecord(KoDbObject& object, const char16_t* key, const resbuf& chain);
/// The data of the xrecord `key` as a new chain that the caller frees: eNullObjectId without an extension
/// dictionary, eKeyNotFound without the key, eNullObjectPointer for an xrecord without data, else the open status.
Tarn::ErrorStatus readExtensionRecord(const KoDbObject& object, const char16_t* key, resbuf*& chain);
/// Erases the xrecord `key` when the extension dictionary holds it; eOk when there is none.
Tarn::ErrorStatus removeExtensionRecord(KoDbObject& object, const char16_t* key);

/// Keeps the values that formats before the 2007 series leave out of a material's record in its round-trip
/// section "MATERIAL"; eInvalidResBuf when the section cannot be stored.
Tarn::ErrorStatus writeMaterialRoundTrip(KoDbMaterial& material);
/// After a read of such a format, takes the section back; eOk without one, eInvalidResBuf for a bad one.
Tarn::ErrorStatus readMaterialRoundTrip(KoDbMaterial& material, std::int32_t version);

} // namespace kodb
