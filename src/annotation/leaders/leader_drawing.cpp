// How a leader draws and explodes: the arrowhead at its first vertex (built in, or a block of the style), its path
// of segments or a spline, and the frame or underline of an MText annotation.

#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/entities/planar/solid.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/foundation/basics/queue.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/scale3d.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/paper_orientation.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>

#include "annotation/leaders/leader_imp.h"
#include "database/entities/exploded_pieces.h"

#include <cmath>
#include <memory>

namespace {

constexpr std::int64_t kArrowMarker = 3;
constexpr std::int64_t kFirstSegmentMarker = 4;

// The point in the leader's own coordinate system (that of its normal) and back.
KoGePoint3d toOwn(const KoGeVector3d& normal, KoGePoint3d point)
{
    wcs2ecs(normal, point);
    return point;
}

KoGePoint3d fromOwn(const KoGeVector3d& normal, KoGePoint3d point)
{
    ecs2wcs(normal, point);
    return point;
}

// Whether the arrowhead block is drawn rather than the built-in one, with the block's id.
bool usesArrowBlock(KoDbImpLeader& l, KoDbObjectId& block)
{
    if (l.arrowheadKind != KoDbImpLeader::kBlockArrow)
        return false;
    const KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (l.arrowBlockId.isNull() && (!host || host->workingDatabase() != l.leader()->database()))
        return false;
    block = l.arrowBlock();
    return true;
}

// Where the line starts behind a block arrowhead of that size whose tip is the first point.
KoGePoint3d behindBlockArrow(const KoDbImpLeader& l, const KoGePoint3d& tip, const KoGePoint3d& next, double size)
{
    const KoGeVector3d n = l.plane.normal();
    KoGePoint3d own = toOwn(n, tip);
    const KoGePoint3d ownNext = toOwn(n, next);
    const double theta = std::atan2(ownNext.y - own.y, ownNext.x - own.x);
    own.x += size * std::cos(theta);
    own.y += size * std::sin(theta);
    return l.plane.closestPointTo(fromOwn(n, own));
}

// The rotation of a block arrowhead pointing from the second point to the first, in the leader's own system.
double blockArrowRotation(const KoDbImpLeader& l, const KoGePoint3d& tip, const KoGePoint3d& next)
{
    const KoGeVector3d n = l.plane.normal();
    const KoGePoint3d a = toOwn(n, tip);
    const KoGePoint3d b = toOwn(n, next);
    return std::atan2(a.y - b.y, a.x - b.x);
}

void setUpArrowReference(const KoDbImpLeader& l, KoDbBlockReference& reference, KoDbObjectId block,
                         const KoGePoint3d& tip, const KoGePoint3d& next, double size)
{
    (void)reference.setBlockTableRecord(block);
    (void)reference.setPropertiesFrom(l.leader());
    (void)reference.setLineWeight(l.lineWeight());
    (void)reference.setNormal(l.plane.normal());
    (void)reference.setPosition(tip);
    (void)reference.setScaleFactors(KoGeScale3d(size, size, size));
    (void)reference.setRotation(blockArrowRotation(l, tip, next));
}

void drawPolyline(KoGiGeometry& geometry, const KoGePoint3dArray& points, const KoGeVector3d& normal)
{
    if (points.length() > 1)
        (void)geometry.polyline(static_cast<std::uint32_t>(points.length()), points.asArrayPtr(), &normal, -1);
}

// The drawing a leader is drawn for: the draw's, else the leader's own, else the host's working drawing.
const KoDbDatabase* drawingFor(KoGiCommonDraw& draw, const KoDbLeader& leader)
{
    if (const KoDbDatabase* own = draw.context() ? draw.context()->database() : nullptr)
        return own;
    if (const KoDbDatabase* own = leader.database())
        return own;
    const KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

} // namespace

void KoDbImpLeader::drawContext(KoGiWorldDraw* world, KoGiViewportDraw* viewport,
                                const KoDbLeaderObjectContextData* data, bool faded)
{
    KoGiCommonDraw& draw = world ? static_cast<KoGiCommonDraw&>(*world) : static_cast<KoGiCommonDraw&>(*viewport);
    KoGiGeometry& geometry =
        world ? static_cast<KoGiGeometry&>(world->geometry()) : static_cast<KoGiGeometry&>(viewport->geometry());
    if (!data || !hasVertices || data->numFurtherVertices() < 2)
        return;
    KoGiSubEntityTraits& traits = draw.subEntityTraits();
    // Vertices that could not be copied whole for want of memory would draw another leader: none is drawn.
    bool whole = true;
    KoGePoint3dArray p = effectiveVertices(data, &whole);
    if (!whole)
        return;
    KoCmEntityColor color = kodb::dimColor(variable(kDimclrdCode).color, leader()->color());
    // The representations of other scales are drawn faded.
    if (faded)
        color = kocmAttenuateRGB(kocmResolveEffectiveColorToRGB(color, leader()->layerId()));
    const KoGeVector3d normal = plane.normal();
    const auto applyTraits = [&] {
        traits.setTrueColor(color);
        traits.setLineWeight(lineWeight());
        traits.setLayer(leader()->layerId());
        traits.setLineType(leader()->linetypeId());
    };
    applyTraits();
    // What the leader draws as entities of their own takes the colour of its lines.
    KoCmColor lineColor;
    (void)lineColor.setColor(color.color());
    if (hasArrowHead(p, data)) {
        const double size = arrowSize(data);
        traits.setSelectionMarker(kArrowMarker);
        KoDbObjectId block;
        if (usesArrowBlock(*this, block)) {
            if (block.isValid()) {
                if (!arrowBlockRef)
                    arrowBlockRef = std::make_unique<KoDbBlockReference>();
                setUpArrowReference(*this, *arrowBlockRef, block, p[0], p[1], size);
                (void)arrowBlockRef->setColor(lineColor, true);
                (void)geometry.draw(arrowBlockRef.get());
                if (!zeroLengthArrow)
                    p[0] = behindBlockArrow(*this, p[0], p[1], size);
            }
        } else {
            KoGePoint3d corners[4];
            arrowPoints(p[0] - p[1], data, corners);
            traits.setFillType(kKoGiFillAlways);
            (void)geometry.polygon(3, corners);
            p[0] = corners[3];
        }
    }
    if (pathType == 1) {
        const std::unique_ptr<KoDbSpline> spline(splineThrough(p, data));
        if (spline) {
            (void)spline->setColor(lineColor);
            (void)spline->setLineWeight(lineWeight());
            (void)geometry.draw(spline.get());
        }
        p.removeAll();
    }
    applyTraits();
    const KoGePoint3dArray extra = extraLines(data, p);
    if (draw.regenType() == kKoGiForExplode) {
        drawPolyline(geometry, p, normal);
        drawPolyline(geometry, extra, normal);
        return;
    }
    std::int64_t marker = kFirstSegmentMarker;
    for (const KoGePoint3dArray* list : {static_cast<const KoGePoint3dArray*>(&p), &extra})
        for (int i = 0; i + 1 < list->length(); ++i) {
            traits.setSelectionMarker(marker++);
            const KoGePoint3d segment[2] = {(*list)[i], (*list)[i + 1]};
            (void)geometry.polyline(2, segment, &normal, -1);
        }
}

bool KoDbLeader::subWorldDraw(KoGiWorldDraw* draw)
{
    KoDbImpLeader& l = *leaderImp();
    if (l.isAnnotative() || draw->isDragging())
        return false;
    (void)draw->subEntityTraits().setEdgeStyleOverride(0);
    if (l.mustRefresh || l.styleDataStale)
        (void)l.refreshDimstyleData();
    // Without a drawing there is nothing to draw for.
    if (!drawingFor(*draw, *this))
        return true;
    draw->subEntityTraits().setSelectionMarker(-1);
    l.drawContext(draw, nullptr, l.currentData());
    return true;
}

void KoDbLeader::subViewportDraw(KoGiViewportDraw* draw)
{
    KoDbImpLeader& l = *leaderImp();
    (void)draw->subEntityTraits().setEdgeStyleOverride(0);
    if (l.mustRefresh || l.styleDataStale)
        (void)l.refreshDimstyleData();
    if (!drawingFor(*draw, *this))
        return;
    KoDbLeaderObjectContextData* current = l.currentData();
    if (!current)
        return;
    const bool annotative = l.isAnnotative();
    const AnnoDrawHelper helper(this, draw, current, false, annotative, false);
    if (!helper.shouldDraw())
        return;
    draw->subEntityTraits().setSelectionMarker(-1);
    if (!(annotative && l.showAllScales && helper.allVisible && helper.currentViewport)) {
        l.drawContext(nullptr, draw, current);
        return;
    }
    // Highlighted, the leader shows every scale: the others faded, the viewport's own last.
    const KoDbLeaderObjectContextData* shown = nullptr;
    for (const KoDbLeaderObjectContextData* data : l.everyScale()) {
        const std::unique_ptr<KoDbObjectContext> context(data->context());
        const auto* scale = KoDbAnnotationScale::cast(context.get());
        if (scale && scale->matchScaleId(helper.scaleId))
            shown = data;
        else
            l.drawContext(nullptr, draw, data, true);
    }
    if (shown)
        l.drawContext(nullptr, draw, shown);
}

// Highlighting an annotative leader shows it at every scale until it is unhighlighted.
Tarn::ErrorStatus KoDbLeader::highlight(const KoDbFullSubentPath& path, bool highlightAll) const
{
    KoDbImpLeader& l = *leaderImp();
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnInternalServices* internal = host ? host->tarnInternalServices() : nullptr;
    if (!l.showAllScales && internal && database() && l.isAnnotative() && internal->isHighlightActive() &&
        !internal->isPathHighlighted(path)) {
        l.showAllScales = true;
        const KoDbObjectId id = objectId();
        (void)kodbQueueForRegen(&id, 1);
    }
    return KoDbCurve::highlight(path, highlightAll);
}

Tarn::ErrorStatus KoDbLeader::unhighlight(const KoDbFullSubentPath& path, bool highlightAll) const
{
    KoDbImpLeader& l = *leaderImp();
    if (l.showAllScales) {
        l.showAllScales = false;
        const KoDbObjectId id = objectId();
        (void)kodbQueueForRegen(&id, 1);
    }
    return KoDbCurve::unhighlight(path, highlightAll);
}

// The pieces take the leader's properties; the arrowhead, the spline and the polylines are drawn as they are
// drawn on screen, at the current scale.
Tarn::ErrorStatus KoDbLeader::explode(KoArray<KoDbEntity*>& pieces) const
{
    KoDbImpLeader& l = *leaderImp();
    const KoDbLeaderObjectContextData* data = l.currentData();
    if (!data)
        return Tarn::eInvalidInput;
    if (data->numFurtherVertices() < 2)
        return Tarn::eDegenerateGeometry;
    if (l.mustRefresh || l.styleDataStale)
        (void)l.refreshDimstyleData();
    const KoGeVector3d normal = l.plane.normal();
    bool whole = true;
    KoGePoint3dArray p = l.effectiveVertices(data, &whole);
    if (!whole)
        return Tarn::eOutOfMemory;
    // A piece the list has no room for makes the explode answer eOutOfMemory; the pieces after it are deleted.
    bool room = true;
    const auto give = [&](KoDbEntity* piece) {
        if (!room)
            delete piece;
        else
            room = kodb::appendPiece(pieces, piece);
    };
    if (l.hasArrowHead(p, data)) {
        const double size = l.arrowSize(data);
        KoDbObjectId block;
        if (usesArrowBlock(l, block)) {
            if (block.isValid() && !l.arrowheadName.empty()) {
                auto* reference = new KoDbBlockReference;
                setUpArrowReference(l, *reference, block, p[0], p[1], size);
                give(reference);
                if (!l.zeroLengthArrow)
                    p[0] = behindBlockArrow(l, p[0], p[1], size);
            }
        } else {
            KoGePoint3d corners[4];
            l.arrowPoints(p[0] - p[1], data, corners);
            // The solid is made in the leader's own plane and carried to it, so that it takes the leader's normal.
            auto* solid = new KoDbSolid(toOwn(normal, corners[0]), toOwn(normal, corners[1]), toOwn(normal, corners[2]),
                                        toOwn(normal, corners[2]));
            (void)solid->transformBy(KoGeMatrix3d::planeToWorld(normal));
            (void)solid->setPropertiesFrom(this);
            give(solid);
            p[0] = corners[3];
        }
    }
    if (l.pathType == 1) {
        if (KoDbSpline* spline = l.splineThrough(p, data))
            give(spline);
        p.removeAll();
    }
    // A frame or underline short of memory fails the explode as a piece without room does.
    bool extraWhole = true;
    const KoGePoint3dArray extra = l.extraLines(data, p, &extraWhole);
    if (!extraWhole)
        room = false;
    double elevation = 0.0;
    const auto polylineOf = [&](const KoGePoint3dArray& points) {
        auto* polyline = new KoDbPolyline;
        (void)polyline->setPropertiesFrom(this);
        (void)polyline->setNormal(normal);
        polyline->setElevation(elevation);
        for (int i = 0; i < points.length(); ++i) {
            const KoGePoint3d own = toOwn(normal, points[i]);
            (void)polyline->addVertexAt(static_cast<unsigned>(i), KoGePoint2d(own.x, own.y), 0.0, -1.0, -1.0);
        }
        give(polyline);
    };
    if (!p.isEmpty()) {
        elevation = toOwn(normal, p[0]).z;
        polylineOf(p);
    }
    if (extra.length() > 1)
        polylineOf(extra);
    // Only a leader whose pieces were all given lets its annotation go; a failed explode leaves it as it was.
    if (!room)
        return Tarn::eOutOfMemory;
    l.leaveAnnotation();
    return Tarn::eOk;
}
