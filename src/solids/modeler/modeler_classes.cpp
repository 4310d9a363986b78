/*
 * Registers the run-time class of this folder, KoDbPersSubentManager, by putting its class list
 * into the folder's table.
 */
#include "solids/modeler/modeler_classes.h"

#include <kodb/solids/modeler/pers_subent_manager.h>

#include "runtime/classes/class_table.h"

namespace kodb {
namespace {

constexpr auto kSolidsModelerClasses = classList<KoDbPersSubentManager>;

} // namespace

KODB_FOLDER_TABLE(solidsModelerClassTable, kSolidsModelerClasses)

} // namespace kodb
