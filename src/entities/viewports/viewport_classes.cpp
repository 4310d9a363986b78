/*
 * Puts KoDbViewport, under the number 34, into the class list from which viewportsClassTable is
 * made.
 */
#include "entities/viewports/viewport_classes.h"

#include "runtime/classes/class_table.h"

#include <kodb/entities/viewports/viewport.h>

namespace kodb {
namespace {

constexpr auto kViewportClasses = classList<Numbered<KoDbViewport, 34>>;

} // namespace

KODB_FOLDER_TABLE(viewportsClassTable, kViewportClasses)

} // namespace kodb
