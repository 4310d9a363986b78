// How a hatch draws: its pattern lines as two-point polylines, one selection marker a line, or its solid or
// gradient fill as a shell of the fill tessellator's triangles, islands left open.

#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/extents.h>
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

#include "entities/hatches/fill/hatch_fill.h"
#include "entities/hatches/fill/hatch_fill_shell.h"
#include "entities/hatches/hatch_imp.h"

#include <algorithm>
#include <cmath>
#include <memory>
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
        traits.setTrueColor(self->entityColor());
        for (int i = 0; i < starts.length(); ++i) {
            const KoGePoint3d points[2] = {toWorld(starts[i]), toWorld(ends[i])};
            traits.setSelectionMarker(i + 1);
            (void)geometry.polyline(2, points, nullptr, -1);
        }
        (void)traits.setDrawFlags(0);
        return true;
    }
    return drawFill(geometry, traits, worldDraw, deviation);
}

namespace {

// Loops of a normal-style pattern fill from this many on, the first external, are filled in groups.
constexpr std::size_t kGroupedLoops = 11;

// The loops in groups of boxes that overlap, one another's through any chain of members; in loop order within each.
std::vector<std::vector<kodb::LoopView>> groupsOf(const std::vector<kodb::LoopView>& loops)
{
    const std::size_t n = loops.size();
    std::vector<KoGePoint2d> lows(n), highs(n);
    std::vector<bool> boxed(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        const KoDbExtents box = kodb::getLoopExtents(loops[i]);
        boxed[i] = box.isValid();
        lows[i].set(box.minPoint().x, box.minPoint().y);
        highs[i].set(box.maxPoint().x, box.maxPoint().y);
    }
    std::vector<std::size_t> root(n);
    for (std::size_t i = 0; i < n; ++i)
        root[i] = i;
    const auto find = [&root](std::size_t i) {
        while (root[i] != i)
            i = root[i] = root[root[i]];
        return i;
    };
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            if (boxed[i] && boxed[j] && lows[i].x <= highs[j].x && lows[j].x <= highs[i].x && lows[i].y <= highs[j].y &&
                lows[j].y <= highs[i].y)
                root[find(j)] = find(i);
    std::vector<std::vector<kodb::LoopView>> groups;
    std::vector<int> groupOf(n, -1);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t r = find(i);
        if (groupOf[r] < 0) {
            groupOf[r] = static_cast<int>(groups.size());
            groups.emplace_back();
        }
        groups[static_cast<std::size_t>(groupOf[r])].push_back(loops[i]);
    }
    return groups;
}

} // namespace

// The chosen loops go to the fill tessellator; many loops of a normal-style fill go in groups of overlapping boxes,
// each group by itself, so that an island always goes with the loop around it, whatever their order.
bool KoDbImpHatch::drawFill(KoGiGeometry& geometry, KoGiSubEntityTraits& traits, bool worldDraw, double deviation) const
{
    const std::vector<kodb::LoopView> chosen = loopsForStyle();
    if (style == KoDbHatch::kNormal && objectType != KoDbHatch::kGradientObject && chosen.size() >= kGroupedLoops &&
        (chosen.front().type & KoDbHatch::kExternal) != 0) {
        for (const std::vector<kodb::LoopView>& group : groupsOf(chosen))
            (void)fillLoops(group, geometry, traits, worldDraw, deviation);
        return true;
    }
    return fillLoops(chosen, geometry, traits, worldDraw, deviation);
}

// The faces of the loops go to the fill tessellator as segments; its triangles gather in a shell, a gradient's cut
// until their colours follow it.
bool KoDbImpHatch::fillLoops(const std::vector<kodb::LoopView>& chosen, KoGiGeometry& geometry,
                             KoGiSubEntityTraits& traits, bool worldDraw, double deviation) const
{
    // Loops that give no face leave nothing to fill, which is no failure.
    if (chosen.empty())
        return true;
    KoGePoint2d min, max;
    if (!extents2d(min, max))
        return false;
    if (!(deviation > 0.0))
        deviation = (max - min).length() * kDeviationOfSize;
    const KoDbHatchViewContextData* view = currentViewData();
    KoGePoint2dArray points;
    KoArray<std::int32_t> faces, rectangles;
    if (kodb::makeHatchFaces(chosen, deviation, worldDraw ? hatchCircleSegments() : 0, view && annoAllVisibleIn(*view),
                             points, faces, rectangles, database() ? getGlobalsOf(database()) : nullptr) != Tarn::eOk)
        return false;
    if (faces.isEmpty() || points.isEmpty())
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
