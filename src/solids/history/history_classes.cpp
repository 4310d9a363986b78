/*
 * Gathers the solid history class, its node classes and the subentity colour and material classes
 * into one compile-time list, and defines through the folder macro the function that hands this
 * list to the rest of the program as a table.
 */
#include "solids/history/history_classes.h"

#include <kodb/solids/history/display_nodes.h>
#include <kodb/solids/history/history.h>
#include <kodb/solids/history/operation_nodes.h>
#include <kodb/solids/history/primitive_nodes.h>
#include <kodb/solids/history/swept_nodes.h>

#include "runtime/classes/class_table.h"

namespace kodb {
namespace {

constexpr auto kSolidsHistoryClasses =
    classList<KoDbShHistory, KoDbShHistoryNode, KoDbShPrimitive, KoDbShBox, KoDbShWedge, KoDbShPyramid, KoDbShCylinder,
              KoDbShCone, KoDbShSphere, KoDbShTorus, KoDbShBrep, KoDbShBoolean, KoDbShFillet, KoDbShChamfer,
              KoDbShExtrusion, KoDbShSweep, KoDbShRevolve, KoDbShLoft, KoDbShSubentColor, KoDbShSubentMaterial>;

} // namespace

KODB_FOLDER_TABLE(solidsHistoryClassTable, kSolidsHistoryClasses)

} // namespace kodb
