// What a hatch does when it becomes annotative or is asked to follow a style.

#include <kodb/entities/hatches/hatch.h>
#include <kodb/entities/hatches/hatch_context_data.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/geometry/linear/matrix2d.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/scales/annotative.h>

#include "entities/hatches/hatch_imp.h"

namespace kodb {

bool hatchTakesAnnotativeState(KoDbObject* object, bool)
{
    auto* hatch = KoDbHatch::cast(object);
    if (!hatch || !hatch->imp())
        return false;
    hatch->hatchImp()->evaluateHatch1(false);
    return true;
}

bool hatchSetFromStyle(KoDbObject* object, bool& changed, Tarn::ErrorStatus& status)
{
    if (!KoDbHatch::cast(object))
        return false;
    changed = false;
    status = Tarn::eNotImplementedYet;
    return true;
}

bool hatchFollowsAnnotativeBoundaries(KoDbEntity& entity)
{
    auto* hatch = KoDbHatch::cast(&entity);
    if (!hatch || !hatch->imp() || !hatch->hatchImp()->hasAnnotativeBoundaries())
        return false;
    hatch->hatchImp()->evaluateHatch1(false);
    return true;
}

} // namespace kodb

bool KoDbPaperOrientHatchPE::paperOrientation(KoDbObject* object) const
{
    const KoDbAnnotativeObjectPE* annotative = KoDbHatch::cast(object) ? KoDbAnnotativeObjectPE::of(object) : nullptr;
    return annotative && annotative->annotative(object);
}

Tarn::ErrorStatus KoDbPaperOrientHatchPE::applyPaperOrientationTransform(KoDbObject* object,
                                                                         const KoDbViewport* viewport) const
{
    auto* hatch = KoDbHatch::cast(object);
    if (!hatch || !hatch->imp() || !viewport)
        return Tarn::eNotImplementedYet;
    const KoGeVector3d direction = viewport->viewDirection();
    if (!hatch->normal().isParallelTo(direction))
        return Tarn::eOk;
    KoDbImpHatch& h = *hatch->hatchImp();
    const KoGePoint3d origin = h.toWorld(h.originPoint());
    const KoGeMatrix3d turn = KoGeMatrix3d::rotation(-viewport->twistAngle(), direction, origin);
    // The turn in the hatch's plane: its rows and columns of x, y and the translation.
    KoGeMatrix2d flat;
    const int kept[3] = {0, 1, 3};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            flat(r, c) = turn(r, kept[c]);
    if (KoDbHatchScaleContextData* data = h.currentScaleData())
        (void)data->transformPatternBy(flat);
    h.evaluateHatch1(false);
    return Tarn::eOk;
}
