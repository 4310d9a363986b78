/*
 * Gathers the polyline and vertex classes in one constant list, with a number for every class
 * except KoDbVertex, and hands it to the macro that names polylinesClassTable.
 */
#include "entities/polylines/polyline_classes.h"

#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/entities/polylines/vertex.h>

namespace kodb {
namespace {

constexpr auto kPolylineClasses =
    classList<Numbered<KoDbPolyline, 77>, KoDbVertex, Numbered<KoDb2dVertex, 10>, Numbered<KoDb2dPolyline, 15>,
              Numbered<KoDb3dPolylineVertex, 11>, Numbered<KoDb3dPolyline, 16>>;

} // namespace

KODB_FOLDER_TABLE(polylinesClassTable, kPolylineClasses)

} // namespace kodb
