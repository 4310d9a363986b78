#pragma once

// What the filing of every object and entity asks of proxies. Defined with the proxies.

#include <kodb/database/filers/filer_types.h>
#include <kodb/database/ids/open_mode.h>
#include <kodb/foundation/basics/error_status.h>

#include <cstdint>
#include <vector>

class KoDbEntity;
class KoDbObject;
class KoDbIdBuffer;
class KoDbZtxFiler;

namespace kodb {

/// The exchange record name under which a proxy is written to a file of a version; null for an object that is
/// no proxy.
const char16_t* proxyRecordName(const KoDbObject& object, KoDb::KoDbZsfVersion version);

/// Writes, among an entity's common groups, the recorded graphics that its record carries for readers without
/// its class (group 92 with the byte count, then 310 chunks of at most 127 bytes): those of a proxy whose data go
/// back as they are, or a recording of an entity of a class that a module defines. Nothing for other entities.
Tarn::ErrorStatus writeProxyGraphicsGroups(const KoDbEntity& entity, KoDbZtxFiler* filer);

/// Gives a proxy entity the recorded graphics that its common groups carried; other entities ignore them.
/// A block that does not hold well-formed records leaves the proxy without graphics.
void takeProxyGraphicsGroups(KoDbEntity& entity, const std::vector<std::uint8_t>& bytes);

/// Opens the object under a key of an object's extension dictionary. Without one, `made` (when given) is added
/// under the key, the extension dictionary made when missing, and opened as asked; a `made` that is not added
/// stays the caller's. eKeyNotFound when there is no entry and nothing to add; eNoDatabase for a change through a
/// copy outside a drawing that reads its source's dictionary. Defined by the dictionaries.
Tarn::ErrorStatus openExtensionEntry(KoDbObject& owner, const char16_t* key, KoDb::OpenMode mode, KoDbObject*& entry,
                                     KoDbObject* made);

/// The id buffer stored under `name` in an object's extension dictionary. Mode 0 gets it, open for read; mode 1
/// gets it or, when there is none, makes one, open for write. eInvalidOpenState for another mode; eKeyNotFound
/// when getting finds nothing, and when creating would add a dictionary to a drawing attached as an external
/// reference that is not the working one. An entry whose object was deleted for good is dropped and counts as
/// missing. Defined by the dictionaries.
Tarn::ErrorStatus openNamedIdBuffer(KoDbObject& owner, const char16_t* name, KoDbIdBuffer*& buffer, int mode);

/// Erases a proxy whose class forbids it, allowing the erase for the time of the call.
Tarn::ErrorStatus eraseProxyAllowingIt(KoDbObject& object);

} // namespace kodb
