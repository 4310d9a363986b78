#pragma once

#include <kodb/foundation/basics/error_status.h>

class KoDbObject;
struct resbuf;

namespace kodb::classification {

/// Adds one property to the object's property record "TARN_OCP", whose tree it reads first: a property at exactly
/// the four names already gives eDuplicateKey and writes nothing. The value is one group as a table's cell gives
/// it. The record goes where setXData finds room. The form of the storage functions that takes a table's cell
/// converts the cell and comes here.
Tarn::ErrorStatus addPropertyToRecord(KoDbObject* object, const char16_t* schemaName,
                                      const char16_t* classificationName, const char16_t* categoryName,
                                      const char16_t* propertyName, bool readOnly, const resbuf* value);

} // namespace kodb::classification
