/*
 * Gathers the run-time classes of the visual styles, both the value classes and the database
 * class, into one list and exposes it as the table visualStylesClassTable().
 */
#include "objects/visual_styles/visual_style_classes.h"

#include "runtime/classes/class_table.h"

#include <kodb/objects/visual_styles/visual_style.h>
#include <kodb/objects/visual_styles/visual_style_traits.h>
#include <kodb/objects/visual_styles/visual_style_values.h>

namespace kodb {
namespace {

constexpr auto kVisualStyleClasses =
    classList<KoGiFaceStyle, KoGiEdgeStyle, KoGiDisplayStyle, KoGiVisualStyle, KoDbVisualStyle, KoGiVisualStyleTraits>;

} // namespace

KODB_FOLDER_TABLE(visualStylesClassTable, kVisualStyleClasses)

} // namespace kodb
