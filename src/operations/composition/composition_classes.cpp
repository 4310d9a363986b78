/*
 * Builds the compile-time list of the composition classes and hands it out through
 * compositionClassTable.
 */
#include "operations/composition/composition_classes.h"

#include "runtime/classes/class_table.h"

#include <kodb/operations/composition/composition_manager.h>

#include "operations/composition/anno_scale_composition.h"

namespace kodb {
namespace {

// Classes register in the order written here, so moving an entry changes that order.
constexpr auto kCompositionClasses =
    classList<KoDbCompositionReactor, KoDbCompositionManager, KoDbAnnoScaleCompositionReactor>;

} // namespace

KODB_FOLDER_TABLE(compositionClassTable, kCompositionClasses)

} // namespace kodb
