#include "database/entities/entity_references.h"

#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>

#include "database/header/unit_tables.h"

namespace kodb {

StandardRecords standardLinetypes(const KoDbDatabase* database)
{
    if (!database)
        return {};
    const KoDbHeader& header = headerOf(database);
    return {{header.filedObject(KoDbHeader::FiledObject::kByLayerLinetype),
             header.filedObject(KoDbHeader::FiledObject::kByBlockLinetype),
             header.filedObject(KoDbHeader::FiledObject::kContinuousLinetype)}};
}

StandardRecords standardMaterials(const KoDbDatabase* database)
{
    if (!database)
        return {};
    return {{database->byLayerMaterial(), database->byBlockMaterial(), database->globalMaterial()}};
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
