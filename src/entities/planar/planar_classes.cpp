/*
 * Builds the compile-time list that gives five planar entity classes their numbers, point 27, face
 * 28, solid 31, trace 32 and shape 33, and publishes it as planarClassTable().
 */
#include "entities/planar/planar_classes.h"

#include <kodb/entities/planar/face.h>
#include <kodb/entities/planar/point.h>
#include <kodb/entities/planar/shape.h>
#include <kodb/entities/planar/solid.h>
#include <kodb/entities/planar/trace.h>

namespace kodb {
namespace {

constexpr auto kPlanarClasses = classList<Numbered<KoDbPoint, 27>, Numbered<KoDbFace, 28>, Numbered<KoDbShape, 33>,
                                          Numbered<KoDbSolid, 31>, Numbered<KoDbTrace, 32>>;

} // namespace

KODB_FOLDER_TABLE(planarClassTable, kPlanarClasses)

} // namespace kodb
