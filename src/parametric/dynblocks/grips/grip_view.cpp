// Whether a grip of a dynamic block reference is seen edge-on, so that its drawing can give way to another.

#include <kodb/database/entities/grip_data.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/parametric/dynblocks/dyn_block_reference.h>

#include "parametric/dynblocks/grips/app_entity_grips_imp.h"

namespace {

// 80 degrees.
constexpr double kEdgeOnAngle = 1.3962634015954636;

} // namespace

bool isGripViewedEdgeOn(const KoDbGripData* gripData, const KoGiViewportDraw* viewportDraw)
{
    if (!gripData || !viewportDraw || !gripData->appData())
        return false;
    const KoGiViewport& viewport = viewportDraw->viewport();
    if (viewport.isPerspective())
        return true;
    KoGePoint3d camera;
    KoGePoint3d target;
    viewport.getCameraLocation(camera);
    viewport.getCameraTarget(target);
    // The view direction points from what is looked at towards the eye.
    const KoGeVector3d viewDirection = camera - target;
    const auto* data = static_cast<const KoDbSBAppData*>(gripData->appData());
    return data->normal.angleTo(viewDirection) > kEdgeOnAngle;
}
