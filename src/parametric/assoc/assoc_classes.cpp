/*
 * Fixes which run-time classes belong to the associative framework and the order in which they are
 * registered. One compile-time list names the classes, and the macro at the end makes from it the
 * folder table that the function declared in the header gives to callers.
 */
#include "parametric/assoc/assoc_classes.h"

#include "runtime/classes/class_table.h"

#include <kodb/parametric/assoc/assoc_action.h>
#include <kodb/parametric/assoc/assoc_action_body.h>
#include <kodb/parametric/assoc/assoc_dependency.h>
#include <kodb/parametric/assoc/assoc_dependency_body.h>
#include <kodb/parametric/assoc/assoc_geom_dependency.h>
#include <kodb/parametric/assoc/assoc_manager.h>
#include <kodb/parametric/assoc/assoc_network.h>
#include <kodb/parametric/assoc/assoc_value_dependency.h>
#include <kodb/parametric/assoc/assoc_variable.h>
#include <kodb/parametric/assoc/pers_subent_id.h>
#include <kodb/parametric/assoc/pers_subent_id_pe.h>
#include <kodb/parametric/assoc/pers_subent_protocols.h>
#include <kodb/parametric/assoc/value_provider.h>

namespace kodb {
namespace {

// Position matters: the header promises the classes in registration order, so one inserted in the
// middle shifts the turn of those after it. Being constexpr, the list is ready before any start-up
// code runs.
constexpr auto kAssocClasses =
    classList<KoDbAssocManager, KoDbAssocAction, KoDbAssocActionBody, KoDbAssocNetwork, KoDbAssocVariable,
              KoDbAssocDependency, KoDbAssocDependencyBody, KoDbAssocGeomDependency, KoDbAssocValueDependency,
              KoDbAssocDependencyPE, KoDbAssocValueProviderPE, KoDbAssocVariableValueProviderPE, KoDbAssocPersSubentId,
              KoDbAssocSimplePersSubentId, KoDbAssocSingleEdgePersSubentId, KoDbAssocPersSubentIdPE,
              KoDbAssocCurvePersSubentIdPE, KoDbAssocLinePersSubentIdPE, KoDbAssocRayPersSubentIdPE,
              KoDbAssocXlinePersSubentIdPE, KoDbAssocPointBasedPersSubentIdPE, KoDbAssocPointSubentIdPE,
              KoDbAssocTextPersSubentIdPE, KoDbAssocMTextPersSubentIdPE, KoDbAssocBlockReferncePersSubentIdPE>;

} // namespace

KODB_FOLDER_TABLE(assocClassTable, kAssocClasses)

} // namespace kodb
