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

constexpr auto kCurveClasses =
    classList<KoDbCurve, Numbered<KoDbCircle, 18>, Numbered<KoDbArc, 17>, Numbered<KoDbEllipse, 35>,
              Numbered<KoDbLine, 19>, Numbered<KoDbRay, 40>, Numbered<KoDbXline, 41>>;

const ExtensionEntry kCurveExtensions[] = {
    KODB_EXTENSION(KoDbCurve, KoDbAlignment, KoDbCurveAlignment),
};

} // namespace

KODB_FOLDER_TABLE(curvesClassTable, kCurveClasses, kCurveExtensions)

} // namespace kodb
