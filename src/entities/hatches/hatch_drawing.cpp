// How a hatch draws: its pattern lines as two-point polylines, one selection marker a line, or its solid or
// gradient fill as a shell of the fill tessellator's triangles, islands left open.

#include <kodb/database/core/database.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/geometry/curves/curve2d.h>
#include <kodb/geometry/linear/interval.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/shell_data.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/objects/scales/annotative.h>

#include <kodb/graphics/tessellation/fill_tessellator.h>

#include "entities/hatches/hatch_fill.h"
#include "entities/hatches/hatch_fill_shell.h"
#include "entities/hatches/hatch_imp.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A fill follows its curves within this part of the size of its loops.
constexpr double kDeviationOfSize = 1e-3;

} // namespace

bool KoDbImpHatch::draw(KoGiGeometry& geometry, KoGiSubEntityTraits& traits, bool forExplode, bool worldDraw) const
{
    const KoDbHatch* self = hatch();
    if (KoDbDatabase* drawing = database(); drawing && !drawing->fillmode()) {
        if (!solidFill)
            return true;
        if (!forExplode)
            return true;
    }
    if (!solidFill && objectType == KoDbHatch::kHatchObject) {
        if (forExplode)
            return true;
        KoGePoint2dArray starts, ends;
        (void)self->getHatchLinesData(starts, ends);
        for (int i = 0; i < starts.length(); ++i) {
            const KoGePoint3d points[2] = {toWorld(starts[i]), toWorld(ends[i])};
            traits.setSelectionMarker(i + 1);
            (void)geometry.polyline(2, points, nullptr, -1);
        }
        return true;
    }
    return drawFill(geometry, traits, worldDraw);
}

// The chosen loops go to the fill tessellator as segments; its triangles gather in a shell, a gradient's cut until
// their colours follow it.
bool KoDbImpHatch::drawFill(KoGiGeometry& geometry, KoGiSubEntityTraits& traits, bool worldDraw) const
{
    KoGePoint2d min, max;
    if (!extents2d(min, max))
        return true;
    const double deviation = (max - min).length() * kDeviationOfSize;
    const auto polygons = kodb::fillPolygons(*this, deviation, worldDraw ? hatchCircleSegments() : 0);
    if (polygons.empty())
        return true;
    std::vector<double> segments;
    KoGePoint2d lower = polygons.front().front();
    KoGePoint2d upper = lower;
    for (const auto& polygon : polygons)
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            const KoGePoint2d& a = polygon[i];
            const KoGePoint2d& b = polygon[(i + 1) % polygon.size()];
            segments.insert(segments.end(), {a.x, a.y, b.x, b.y});
            lower.set(std::min(lower.x, a.x), std::min(lower.y, a.y));
            upper.set(std::max(upper.x, a.x), std::max(upper.y, a.y));
        }
    KoGradientTesselateCallbackData shell(*this, geometry, traits);
    shell.setBox(lower, upper);
    if (const KoGeMatrix3d toWorld = planeToWorld(); !toWorld.isEqualTo(KoGeMatrix3d::kIdentity))
        shell.setTransform(toWorld);
    traits.setSelectionMarker(-1);
    (void)tessellateFill(static_cast<std::int32_t>(segments.size() / 4), segments.data(), 0, nullptr, nullptr, 0,
                         nullptr, nullptr, &KoGradientTesselateCallbackData::triangle, &shell);
    shell.flush();
    return true;
}

// An annotative hatch, or one whose boundary objects are, looks different in each viewport: it draws there.
bool KoDbHatch::subWorldDraw(KoGiWorldDraw* draw)
{
    const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(this);
    if ((annotative && annotative->annotative(this)) || hatchImp()->hasAnnotativeBoundaries())
        return false;
    return hatchImp()->draw(draw->geometry(), draw->subEntityTraits(), draw->regenType() == kKoGiForExplode, true);
}

void KoDbHatch::subViewportDraw(KoGiViewportDraw* draw)
{
    (void)hatchImp()->draw(draw->geometry(), draw->subEntityTraits(), draw->regenType() == kKoGiForExplode, false);
}
