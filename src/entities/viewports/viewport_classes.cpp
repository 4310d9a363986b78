#include "entities/viewports/viewport_classes.h"

#include "runtime/classes/class_table.h"

#include <kodb/entities/viewports/viewport.h>

namespace kodb {
namespace {

const ClassEntry kViewportClasses[] = {
    KODB_NUMBERED_CLASS(KoDbViewport, 34),
};

} // namespace

KODB_FOLDER_TABLE(viewportsClassTable, kViewportClasses)

} // namespace kodb
