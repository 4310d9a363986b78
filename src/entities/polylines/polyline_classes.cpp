#include "entities/polylines/polyline_classes.h"

#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/entities/polylines/vertex.h>

namespace kodb {
namespace {

const ClassEntry kPolylineClasses[] = {
    KODB_NUMBERED_CLASS(KoDbPolyline, 77),         KODB_CLASS(KoDbVertex),
    KODB_NUMBERED_CLASS(KoDb2dVertex, 10),         KODB_NUMBERED_CLASS(KoDb2dPolyline, 15),
    KODB_NUMBERED_CLASS(KoDb3dPolylineVertex, 11), KODB_NUMBERED_CLASS(KoDb3dPolyline, 16),
};

} // namespace

KODB_FOLDER_TABLE(polylinesClassTable, kPolylineClasses)

} // namespace kodb
