#include "entities/planar/planar_classes.h"

#include <kodb/entities/planar/face.h>
#include <kodb/entities/planar/point.h>
#include <kodb/entities/planar/shape.h>
#include <kodb/entities/planar/solid.h>
#include <kodb/entities/planar/trace.h>

namespace kodb {
namespace {

const ClassEntry kPlanarClasses[] = {
    KODB_NUMBERED_CLASS(KoDbPoint, 27), KODB_NUMBERED_CLASS(KoDbFace, 28),  KODB_NUMBERED_CLASS(KoDbShape, 33),
    KODB_NUMBERED_CLASS(KoDbSolid, 31), KODB_NUMBERED_CLASS(KoDbTrace, 32),
};

} // namespace

KODB_FOLDER_TABLE(planarClassTable, kPlanarClasses)

} // namespace kodb
