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

bool KoDbImpHatch::draw(KoGiGeometry& geometry, KoGiSubEntityTraits& traits, bool forExplode, bool worldDraw,
                        double deviation) const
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
    return drawFill(geometry, traits, worldDraw, deviation);
}

// The chosen loops go to the fill tessellator as segments; its triangles gather in a shell, a gradient's cut until
// their colours follow it.
bool KoDbImpHatch::drawFill(KoGiGeometry& geometry, KoGiSubEntityTraits& traits, bool worldDraw, double deviation) const
{
    KoGePoint2d min, max;
    if (!extents2d(min, max))
        return true;
    if (!(deviation > 0.0))
        deviation = (max - min).length() * kDeviationOfSize;
    const KoDbHatchViewContextData* view = currentViewData();
    KoGePoint2dArray points;
    KoArray<std::int32_t> faces, rectangles;
    if (kodb::makeHatchFaces(loopsForStyle(), deviation, worldDraw ? hatchCircleSegments() : 0,
                             view && annoAllVisibleIn(*view), points, faces, rectangles) != Tarn::eOk)
        return true;
    // Each face gives its sides; those of text-box rectangles are cut out of the fill, each by its face number.
    std::vector<double> segments, cutOut;
    std::vector<std::int32_t> cutNumbers;
    KoGePoint2d lower = points[0];
    KoGePoint2d upper = lower;
    int faceNumber = 0;
    for (int at = 0; at < faces.length(); ++faceNumber) {
        const int n = std::abs(faces[at]);
        const bool rectangle = rectangles.contains(faceNumber);
        for (int i = 0; i < n; ++i) {
            const KoGePoint2d& a = points[faces[at + 1 + i]];
            const KoGePoint2d& b = points[faces[at + 1 + (i + 1) % n]];
            (rectangle ? cutOut : segments).insert((rectangle ? cutOut : segments).end(), {a.x, a.y, b.x, b.y});
            if (rectangle)
                cutNumbers.push_back(faceNumber);
            lower.set(std::min(lower.x, a.x), std::min(lower.y, a.y));
            upper.set(std::max(upper.x, a.x), std::max(upper.y, a.y));
        }
        at += n + 1;
    }
    if (segments.empty())
        return true;
    KoGradientTesselateCallbackData shell(*this, geometry, traits);
    if (objectType == KoDbHatch::kGradientObject)
        kodb::gradientBox(static_cast<float>(std::cos(gradient.angle)), static_cast<float>(std::sin(gradient.angle)),
                          kodb::gradientIsRadial(gradient.name), lower, upper);
    shell.setBox(lower, upper);
    if (const KoGeMatrix3d toWorld = planeToWorld(); !toWorld.isEqualTo(KoGeMatrix3d::kIdentity))
        shell.setTransform(toWorld);
    traits.setSelectionMarker(-1);
    (void)tessellateFill(static_cast<std::int32_t>(segments.size() / 4), segments.data(),
                         static_cast<std::int32_t>(cutNumbers.size()), cutOut.data(), cutNumbers.data(), 0, nullptr,
                         nullptr, &KoGradientTesselateCallbackData::triangle, &shell);
    shell.flush();
    return true;
}

// An annotative hatch, or one whose boundary objects are, looks different in each viewport: it draws there.
bool KoDbHatch::subWorldDraw(KoGiWorldDraw* draw)
{
    const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(this);
    if ((annotative && annotative->annotative(this)) || hatchImp()->hasAnnotativeBoundaries())
        return false;
    return hatchImp()->draw(draw->geometry(), draw->subEntityTraits(), draw->regenType() == kKoGiForExplode, true,
                            hatchImp()->drawDeviation(*draw));
}

void KoDbHatch::subViewportDraw(KoGiViewportDraw* draw)
{
    (void)hatchImp()->draw(draw->geometry(), draw->subEntityTraits(), draw->regenType() == kKoGiForExplode, false,
                           hatchImp()->drawDeviation(*draw));
}

// The draw's deviation for curves at the centre of the hatch; 0 without extents.
double KoDbImpHatch::drawDeviation(const KoGiCommonDraw& draw) const
{
    KoGePoint2d min, max;
    if (!(solidFill || objectType == KoDbHatch::kGradientObject) || !extents2d(min, max))
        return 0.0;
    return draw.deviation(kKoGiMaxDevForCurve, toWorld(KoGePoint2d((min.x + max.x) / 2.0, (min.y + max.y) / 2.0)));
}
