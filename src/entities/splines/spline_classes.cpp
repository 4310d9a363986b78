/*
 * Lists the numbered spline, then the helix, and builds the table splinesClassTable() from that
 * list.
 */
#include "entities/splines/spline_classes.h"

#include <kodb/entities/splines/helix.h>
#include <kodb/entities/splines/spline.h>

namespace kodb {
namespace {

constexpr auto kSplineClasses = classList<Numbered<KoDbSpline, 36>, KoDbHelix>;

} // namespace

KODB_FOLDER_TABLE(splinesClassTable, kSplineClasses)

} // namespace kodb
