#pragma once

#include <kodb/database/ids/object_id.h>

#include <cstdint>
#include <vector>

class KoDbDatabase;

namespace kodb::recompose {

/// The xrecord in the named-objects dictionary that lists what a recomposition must rebuild: a marker item, then
/// one id item for each object.
inline constexpr const char16_t* kRecomposeKey = u"KODB_RECOMPOSE_DATA";
inline constexpr std::int32_t kRecomposeMarker = 1;

enum RecomposeGroupCode : std::int16_t {
    kMarkerCode = 90,
    kObjectIdCode = 330,
};

/// The objects that a drawing's recomposition record lists, each once, in its order; none without a record.
std::vector<KoDbObjectId> recordedIds(KoDbDatabase& database);

} // namespace kodb::recompose
