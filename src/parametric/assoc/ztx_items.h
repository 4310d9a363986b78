#pragma once

// Reading the items of the framework's exchange records, which come in a fixed order: each reader takes the next
// item, and one of another code is pushed back and answers eInvalidZtxCode.

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>

#include <cstdint>

class KoDbZtxFiler;
class KoString;
struct resbuf;

namespace kodb::assoc {

/// The group codes that the framework's records use.
enum ZtxGroup : std::int16_t {
    kGroupText = 1,
    kGroupPoint = 10,
    kGroupEvalPoint = 11,
    kGroupReal = 40,
    kGroupInt16 = 70,
    kGroupInt32 = 90,
    kGroupSubclass = 100,
    kGroupBool = 290,
    kGroupSoftPointer = 330,
    kGroupHardOwnership = 360,
};

/// The id that an id item holds.
KoDbObjectId idOf(const resbuf& item);
/// Pushes the item back and answers eInvalidZtxCode.
Tarn::ErrorStatus refuseItem(KoDbZtxFiler* filer, const resbuf& item);
Tarn::ErrorStatus expectZtxItem(KoDbZtxFiler* filer, std::int16_t code, resbuf& item);
Tarn::ErrorStatus readZtxInt32(KoDbZtxFiler* filer, std::int16_t code, std::int32_t& value);
/// A boolean item is true when its 16-bit value is not 0.
Tarn::ErrorStatus readZtxBool(KoDbZtxFiler* filer, std::int16_t code, bool& value);
Tarn::ErrorStatus readZtxId(KoDbZtxFiler* filer, std::int16_t code, KoDbObjectId& id);
Tarn::ErrorStatus readZtxString(KoDbZtxFiler* filer, std::int16_t code, KoString& text);

} // namespace kodb::assoc
