// What the grips of curves ask of the associative framework: the host's network utilities answer.

#include <kodb/annotation/dimensions/dynamic_dimension.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/parametric/assoc/assoc_network.h>

#include "annotation/dimensions/grip_dimensions/assoc_grip_value.h"
#include "entities/curves/assoc_grip_queries.h"
#include "entities/curves/round/arc_imp.h"

bool KoDbAssocNetworkUtilities::isVertexConstrained(KoDbObjectId, int, KoGePoint3d&)
{
    return false;
}

bool KoDbAssocNetworkUtilities::isArcConstrained(const KoDbArc*, bool&)
{
    return false;
}

namespace kodb {

bool assocVertexConstrained(KoDbObjectId curveId, int vertexIndex, KoGePoint3d& point)
{
    KoDbAssocNetworkUtilities* utilities = KoDbAssocNetworkUtilities::getAssocNetworkUtilities();
    return utilities && utilities->isVertexConstrained(curveId, vertexIndex, point);
}

bool assocArcConstrained(const KoDbArc* arc, bool& noGrips)
{
    noGrips = false;
    KoDbAssocNetworkUtilities* utilities = KoDbAssocNetworkUtilities::getAssocNetworkUtilities();
    return utilities && utilities->isArcConstrained(arc, noGrips);
}

// The arc's grip dimensions: kinds 0 to 6 measure the radius, 7 and 10 the start angle, 9 and 12 the end angle; the
// included angle (8 and 11) has no value of its own to keep.
KoGeVector3d assocArcGripDimensionValue(KoDbDimData* record, KoDbEntity*, double value, const KoGeVector3d& offset)
{
    const KoDimAppData* data = record ? record->appData() : nullptr;
    auto* grip = data ? static_cast<KoGripArcAppData*>(data->data()) : nullptr;
    if (!grip)
        return offset;
    const std::int32_t kind = data->kind();
    if (kind >= 0 && kind <= 6)
        grip->setGivenRadius(true, value);
    else if (kind == 7 || kind == 10)
        grip->setGivenStartAngle(true, value);
    else if (kind == 9 || kind == 12)
        grip->setGivenEndAngle(true, value);
    return offset;
}

} // namespace kodb
