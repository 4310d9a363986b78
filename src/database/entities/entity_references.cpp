#include "database/entities/entity_references.h"

#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>

#include "database/header/unit_tables.h"

namespace kodb {

KoDbObjectId standardLinetype(const KoDbDatabase* database, int mode)
{
    constexpr KoDbHeader::FiledObject kByMode[3] = {KoDbHeader::FiledObject::kByLayerLinetype,
                                                    KoDbHeader::FiledObject::kByBlockLinetype,
                                                    KoDbHeader::FiledObject::kContinuousLinetype};
    if (!database || mode < 0 || mode > 2)
        return KoDbObjectId::kNull;
    return headerOf(database).filedObject(kByMode[mode]);
}

KoDbObjectId standardMaterial(const KoDbDatabase* database, int mode)
{
    if (!database)
        return KoDbObjectId::kNull;
    switch (mode) {
    case 0: return database->byLayerMaterial();
    case 1: return database->byBlockMaterial();
    case 2: return database->globalMaterial();
    default: return KoDbObjectId::kNull;
    }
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
