#pragma once

#include <kodb/foundation/basics/error_status.h>

#include <cstdint>

class KoDbAuditInfo;
class KoDbHandle;
class KoRxClassDictionary;

namespace kodb {

/// The audit's line for an object record that could not be read while a drawing is recovered: its handle ("??"
/// for none), its type by the class the reader's table registers under the number or else by the number, the
/// status with its name, and whether the object was discarded. Counting the object is the reader's.
void reportUnreadableObject(KoDbAuditInfo& info, Tarn::ErrorStatus status, const KoDbHandle& handle, std::int32_t type,
                            const KoRxClassDictionary* classes, bool discarded);

} // namespace kodb
