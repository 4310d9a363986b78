#pragma once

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
/// converts the cell and comes here. TODO(tables/data): the save preparation for older releases calls it for
/// each set property of a tagged row.
Tarn::ErrorStatus addPropertyToRecord(KoDbObject* object, const char16_t* schemaName,
                                      const char16_t* classificationName, const char16_t* categoryName,
                                      const char16_t* propertyName, bool readOnly, const resbuf* value);

} // namespace kodb::classification
