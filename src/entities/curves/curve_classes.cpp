#include "entities/curves/curve_classes.h"

#include <kodb/database/entities/alignment.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/entities/curves/xline.h>

namespace kodb {
namespace {

const ClassEntry kCurveClasses[] = {
    KODB_CLASS(KoDbCurve),
    KODB_NUMBERED_CLASS(KoDbCircle, 18),
    KODB_NUMBERED_CLASS(KoDbArc, 17),
    KODB_NUMBERED_CLASS(KoDbEllipse, 35),
    KODB_NUMBERED_CLASS(KoDbLine, 19),
    KODB_NUMBERED_CLASS(KoDbRay, 40),
    KODB_NUMBERED_CLASS(KoDbXline, 41),
};

const ExtensionEntry kCurveExtensions[] = {
    KODB_EXTENSION(KoDbCurve, KoDbAlignment, KoDbCurveAlignment),
};

} // namespace

KODB_FOLDER_TABLE(curvesClassTable, kCurveClasses, kCurveExtensions)

} // namespace kodb
