#include "database/entities/entity_references.h"

#include "database/header/unit_tables.h"

namespace kodb {

StandardRecords standardLinetypes(const KoDbDatabase*)
{
    // TODO(symbols/linetypes): the database's cached ids of its "ByLayer", "ByBlock" and "Continuous" records.
    return {};
}

StandardRecords standardMaterials(const KoDbDatabase*)
{
    // TODO(objects/materials): the database's cached ids of its materials "ByLayer", "ByBlock" and "Global".
    return {};
}

std::uint8_t indexOfLineWeight(std::int32_t weight)
{
    constexpr std::uint8_t kByLayer = 28;
    constexpr std::uint8_t kSecondByLayer = 29;
    const std::uint8_t index = lineWeightIndex(weight);
    return index == kSecondByLayer ? kByLayer : index;
}

std::int32_t lineWeightOfIndex(std::uint8_t index)
{
    return lineWeightAt(index);
}

} // namespace kodb
