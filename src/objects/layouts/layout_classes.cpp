/*
 * Builds the folder's class table from a compile-time list; its order matters, and KoDbLayout is
 * entered with the number 82.
 */
#include "objects/layouts/layout_classes.h"

#include "runtime/classes/class_table.h"

#include <kodb/objects/layouts/layout.h>
#include <kodb/objects/layouts/layout_manager.h>
#include <kodb/objects/layouts/plot_settings.h>

namespace kodb {
namespace {

constexpr auto kLayoutClasses = classList<KoDbPlotSettings, Numbered<KoDbLayout, 82>, KoDbLayoutManagerReactor>;

} // namespace

KODB_FOLDER_TABLE(layoutsClassTable, kLayoutClasses)

} // namespace kodb
