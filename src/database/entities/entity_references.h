#pragma once

#include <kodb/database/ids/object_id.h>

#include <cstdint>

class KoDbDatabase;

namespace kodb {

/// The three records that the modes by layer, by block and the third standard mode of an entity's reference
/// name, by mode; null ids where the database has none (or there is no database).
struct StandardRecords
{
    KoDbObjectId ids[3];
};

/// The linetypes "ByLayer", "ByBlock" and "Continuous" of a database.
StandardRecords standardLinetypes(const KoDbDatabase* database);
/// The materials "ByLayer", "ByBlock" and "Global" of a database.
StandardRecords standardMaterials(const KoDbDatabase* database);

/// The index of a line weight in the 32-entry table, kNoLineWeightIndex for a value that is none. By layer is
/// index 28; index 29, which also reads as by layer, is never produced.
inline constexpr std::uint8_t kNoLineWeightIndex = 255;
std::uint8_t indexOfLineWeight(std::int32_t weight);
/// The weight of an index; indexes 24 to 27 give 0.
std::int32_t lineWeightOfIndex(std::uint8_t index);

} // namespace kodb
