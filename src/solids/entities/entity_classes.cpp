#include "solids/entities/entity_classes.h"

#include <kodb/solids/entities/body.h>
#include <kodb/solids/entities/region.h>
#include <kodb/solids/entities/solid3d.h>

#include "runtime/classes/class_table.h"

namespace kodb {
namespace {

constexpr auto kSolidsEntitiesClasses =
    classList<Numbered<KoDbRegion, 37>, Numbered<KoDb3dSolid, 38>, Numbered<KoDbBody, 39>>;

} // namespace

KODB_FOLDER_TABLE(solidsEntitiesClassTable, kSolidsEntitiesClasses)

} // namespace kodb
