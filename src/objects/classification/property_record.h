#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>

#include <cstdint>

class KoDbObject;
struct resbuf;

namespace kodb::classification {

/// The free room of an open object's extended data, measured by its id: an object open for write is read-only
/// while it is measured and open for write again afterwards.
bool roomOfOpenObject(KoDbObject& object, std::int32_t& room);

/// Adds one property to the object's property record "TARN_OCP", whose tree it reads first: a property at exactly
/// the four names already gives eDuplicateKey and writes nothing. The value is one group as a table's cell gives
/// it. The record goes where setXData finds room. The form of the storage functions that takes a table's cell
/// converts the cell and comes here; the save preparation for older releases calls it for each set property of a
/// tagged row.
Tarn::ErrorStatus addPropertyToRecord(KoDbObject* object, const char16_t* schemaName,
                                      const char16_t* classificationName, const char16_t* categoryName,
                                      const char16_t* propertyName, bool readOnly, const resbuf* value);

/// Before a save to a release without classification tables: puts the tag (key, value) and the set properties of
/// every tagged row of the table on the row's entity as extended data. Rows whose object is erased, is no entity or
/// has a row of this table already are passed over. eInvalidInput, the entity's changes cancelled, when a record
/// cannot be written. Defined with the data tables.
Tarn::ErrorStatus writeTableAsRecords(KoDbObjectId tableId, const char16_t* key, const char16_t* value);

} // namespace kodb::classification
