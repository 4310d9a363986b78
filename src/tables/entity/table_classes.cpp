/*
 * Lists the run-time classes of the table entity, ties the field hook and grip extensions to the
 * table class, and offers both lists as the one folder table that tableEntityClassTable returns.
 */
#include "tables/entity/table_classes.h"

#include "runtime/classes/class_table.h"
#include "tables/entity/table_imp.h"

#include <kodb/tables/entity/table.h>
#include <kodb/tables/entity/table_field_hook.h>
#include <kodb/tables/entity/table_geometry.h>

namespace kodb {
namespace {

constexpr auto kTableEntityClasses = classList<KoDbTable, KoDbTableGeometry, KoDbFieldHookTable>;

const ExtensionEntry kTableEntityExtensions[] = {
    KODB_EXTENSION(KoDbTable, KoDbFieldHook, KoDbFieldHookTable),
    KODB_EXTENSION(KoDbTable, KoDbSelectGrip, KoDbTableSelectGrip),
};

} // namespace

KODB_FOLDER_TABLE(tableEntityClassTable, kTableEntityClasses, kTableEntityExtensions)

} // namespace kodb
