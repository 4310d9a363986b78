#include "objects/visual_styles/visual_style_classes.h"

#include "runtime/classes/class_table.h"

#include <kodb/objects/visual_styles/visual_style.h>
#include <kodb/objects/visual_styles/visual_style_traits.h>
#include <kodb/objects/visual_styles/visual_style_values.h>

namespace kodb {
namespace {

const ClassEntry kVisualStyleClasses[] = {
    KODB_CLASS(KoGiFaceStyle),   KODB_CLASS(KoGiEdgeStyle),   KODB_CLASS(KoGiDisplayStyle),
    KODB_CLASS(KoGiVisualStyle), KODB_CLASS(KoDbVisualStyle), KODB_CLASS(KoGiVisualStyleTraits),
};

} // namespace

KODB_FOLDER_TABLE(visualStylesClassTable, kVisualStyleClasses)

} // namespace kodb
