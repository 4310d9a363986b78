#include "tables/entity/table_classes.h"

#include "runtime/classes/class_table.h"

#include <kodb/tables/entity/table.h>

namespace kodb {
namespace {

constexpr auto kTableEntityClasses = classList<KoDbTable>;

} // namespace

KODB_FOLDER_TABLE(tableEntityClassTable, kTableEntityClasses)

} // namespace kodb
