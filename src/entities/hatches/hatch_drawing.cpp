// How a hatch draws: its pattern lines as two-point polylines, one selection marker a line, or its solid or
// gradient fill as quadrilaterals of a scan-line decomposition of the loops, islands left open.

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

#include "entities/hatches/hatch_fill.h"
#include "entities/hatches/hatch_imp.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr std::uint32_t kSolidFillFlag = 16;

} // namespace

bool KoDbImpHatch::draw(KoGiGeometry& geometry, KoGiSubEntityTraits& traits, bool forExplode) const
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
    const kodb::FillMesh mesh = kodb::fillMesh(*this);
    if (mesh.faces.empty())
        return !mesh.failed;
    std::vector<KoGePoint3d> vertices;
    vertices.reserve(mesh.points.size());
    for (const KoGePoint2d& p : mesh.points)
        vertices.push_back(toWorld(p));
    traits.setFillType(kKoGiFillAlways);
    const std::uint32_t savedFlags = traits.drawFlags();
    (void)traits.setDrawFlags(kSolidFillFlag);
    traits.setSelectionMarker(-1);
    KoGiVertexData colors;
    std::vector<KoCmEntityColor> shades;
    if (objectType == KoDbHatch::kGradientObject) {
        for (const KoGePoint2d& p : mesh.points)
            shades.push_back(gradientColorAt(p, mesh.boxMin, mesh.boxMax).entityColor());
        colors.setTrueColors(shades.data());
    }
    (void)geometry.shell(static_cast<std::uint32_t>(vertices.size()), vertices.data(),
                         static_cast<std::uint32_t>(mesh.faces.size()), mesh.faces.data(), nullptr, nullptr,
                         shades.empty() ? nullptr : &colors);
    (void)traits.setDrawFlags(savedFlags);
    return true;
}

// An annotative hatch, or one whose boundary objects are, looks different in each viewport: it draws there.
bool KoDbHatch::subWorldDraw(KoGiWorldDraw* draw)
{
    const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(this);
    if ((annotative && annotative->annotative(this)) || hatchImp()->hasAnnotativeBoundaries())
        return false;
    return hatchImp()->draw(draw->geometry(), draw->subEntityTraits(), draw->regenType() == kKoGiForExplode);
}

void KoDbHatch::subViewportDraw(KoGiViewportDraw* draw)
{
    (void)hatchImp()->draw(draw->geometry(), draw->subEntityTraits(), draw->regenType() == kKoGiForExplode);
}
