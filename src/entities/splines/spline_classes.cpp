#include "entities/splines/spline_classes.h"

#include <kodb/entities/splines/helix.h>
#include <kodb/entities/splines/spline.h>

namespace kodb {
namespace {

const ClassEntry kSplineClasses[] = {
    KODB_NUMBERED_CLASS(KoDbSpline, 36),
    KODB_CLASS(KoDbHelix),
};

} // namespace

KODB_FOLDER_TABLE(splinesClassTable, kSplineClasses)

} // namespace kodb
