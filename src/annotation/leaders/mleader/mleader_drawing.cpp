// How a multileader draws and explodes: per scale its leaders (dog-leg, arrowheads, lines with their breaks),
// the text frame, the block content and the MText, and the same leader geometry built as entities.

#include <kodb/annotation/leaders/mleader.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/planar/solid.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/entities/viewports/viewport_draw_context.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/paper_orientation.h>
#include <kodb/symbols/dim_styles/dim_util.h>
#include <kodb/text/entities/mtext.h>

#include "annotation/leaders/mleader/mleader_imp.h"
#include "database/entities/exploded_pieces.h"
#include "foundation/basics/whole_append.h"

#include <cmath>
#include <memory>

namespace {

// Arrow sizes below this count as no size: builtInArrow then gives no triangle, and arrowEntity
// puts a block arrowhead at scale 1.0 when the size is that close to zero.
constexpr double kTiny = 1e-10;
constexpr std::int64_t kFirstLineMarker = 5001;
constexpr std::int64_t kFirstDoglegMarker = 10001;
constexpr std::int64_t kUnderlineMarker = 15002;
// These two weights refer to the layer or the block instead of naming a width, so the drawing code
// leaves the weight of the traits alone when it meets them.
constexpr std::int32_t kLineWeightByLayer = -1;
constexpr std::int32_t kLineWeightByBlock = -2;

// The point is taken by value, so the conversion in place changes a copy and the caller's point
// stays as it was. In the result z is the height along the normal.
KoGePoint3d toOwn(const KoGeVector3d& normal, KoGePoint3d point)
{
    wcs2ecs(normal, point);
    return point;
}

// The angle of the direction in the coordinate system of the normal, from its X axis.
double angleInPlane(const KoGeVector3d& normal, const KoGeVector3d& direction)
{
    // The origin goes through the same conversion and is subtracted, so only the direction counts.
    // With the normal (0,0,1) the direction (0,1,0) gives atan2(1, 0), a quarter turn.
    const KoGePoint3d tip = toOwn(normal, direction.asPoint());
    const KoGePoint3d origin = toOwn(normal, KoGePoint3d::kOrigin);
    return std::atan2(tip.y - origin.y, tip.x - origin.x);
}

// False selects the built-in triangle in the drawing code as well as in the entities built for
// explode.
bool hasArrowBlock(KoDbObjectId arrow)
{
    return !arrow.isNull() && arrow.isValid();
}

// An arrow for which no global name is found counts as one that has a length.
bool isZeroLength(KoDbObjectId arrow)
{
    const char16_t* name = KoDmUtil::globalArrowName(arrow);
    return name && KoDmUtil::isZeroLengthArrow(name);
}

// The world drawing wins if both are given. subWorldDraw passes only the first and subViewportDraw
// only the second; with neither the answer is null and the callers draw nothing.
KoGiGeometry* geometryOf(KoGiWorldDraw* world, KoGiViewportDraw* viewport)
{
    if (world)
        return &world->geometry();
    return viewport ? &viewport->geometry() : nullptr;
}

// Fewer than two points draw nothing, so callers can hand over what is left after a break without
// counting it first.
void drawPolyline(KoGiGeometry& geometry, const KoGePoint3dArray& points, const KoGeVector3d& normal)
{
    if (points.length() > 1)
        (void)geometry.polyline(static_cast<std::uint32_t>(points.length()), points.asArrayPtr(), &normal, -1);
}

// Null when a vertex found no room.
std::unique_ptr<KoDbPolyline> polylineThrough(const KoGePoint3dArray& points, const KoGeVector3d& normal)
{
    // The polyline holds flat vertices and a single elevation, both in the coordinate system of
    // the normal. The z of the first point becomes that elevation, and the z of the later points
    // is dropped.
    auto polyline = std::make_unique<KoDbPolyline>();
    (void)polyline->setNormal(normal);
    if (!points.isEmpty())
        polyline->setElevation(toOwn(normal, points[0]).z);
    for (int i = 0; i < points.length(); ++i) {
        const KoGePoint3d own = toOwn(normal, points[i]);
        // The zero bulge keeps the segment straight. Out of memory is the one status that gives up
        // the polyline; any other is passed over.
        if (polyline->addVertexAt(static_cast<unsigned>(i), KoGePoint2d(own.x, own.y), 0.0, -1.0, -1.0) ==
            Tarn::eOutOfMemory)
            return nullptr;
    }
    return polyline;
}

} // namespace

// The direction is cleared before it is looked up, and callers use it only when the answer is
// true.
bool KoDbImpMLeader::arrowDirection(const KoDbImpMLeaderObjectContextData* data, const MLeaderLeaderLine& line,
                                    KoGeVector3d& direction) const
{
    direction = KoGeVector3d();
    return leaderArrowDirection(*this, data, &line, direction) == Tarn::eOk;
}

// The first three corners are the triangle and the fourth is the middle of its base, where the
// leader line begins. With the tip at the origin, direction (1,0,0), normal (0,0,1) and size 6
// they are (-6,1,0), (0,0,0), (-6,-1,0) and (-6,0,0). The line must have a vertex and the data
// must not be null. On false the corners are not set.
bool KoDbImpMLeader::builtInArrow(const KoDbImpMLeaderObjectContextData* data, const MLeaderLeaderLine& line,
                                  KoGePoint3d corners[4]) const
{
    KoGeVector3d x;
    if (data->arrowSize < kTiny || !arrowDirection(data, line, x))
        return false;
    const KoGeVector3d z = data->normal();
    const KoGeVector3d y = z.crossProduct(x).normal(KoGeContext::gTol);
    const double size = data->arrowSize;
    const KoGePoint3d tip = line.vertices[0];
    corners[0] = tip + x * (-size) + y * (size / 6.0);
    corners[1] = tip;
    corners[2] = tip + x * (-size) + y * (-size / 6.0);
    corners[3] = tip + x * (-size);
    return true;
}

// The line starts behind its arrowhead so that it does not run through it. The caller must make
// sure there is a first vertex.
KoGePoint3d KoDbImpMLeader::lineStart(const KoDbImpMLeaderObjectContextData* data, const MLeaderLeaderLine& line,
                                      KoDbObjectId arrow) const
{
    const KoGePoint3d tip = line.vertices.front();
    if (hasArrowBlock(arrow)) {
        KoGeVector3d direction;
        // A block arrowhead of size 2.5 moves the start 2.5 back from the tip. A zero-length
        // arrow, or a line without a direction, lets the line run right up to the tip.
        if (arrowDirection(data, line, direction) && !isZeroLength(arrow))
            return tip - direction * data->arrowSize;
        return tip;
    }
    KoGePoint3d corners[4];
    // corners[3] is the middle of the triangle's base; without a triangle the line begins at the
    // tip.
    return builtInArrow(data, line, corners) ? corners[3] : tip;
}

// Lines, dog-legs, built-in arrowheads and underlines built as entities take this colour. A block
// arrowhead and the exploded frame take leaderLineColor itself, and direct drawing goes through
// drawnColor.
KoCmColor KoDbImpMLeader::leaderColor() const
{
    return effectiveColor(leaderLineColor);
}

// For callers that treat every null alike: this overload drops the status that tells lack of
// memory from nothing to build.
std::unique_ptr<KoDbCurve> KoDbImpMLeader::lineCurve(const KoDbImpMLeaderObjectContextData* data,
                                                     const MLeaderLeaderLine& line) const
{
    Tarn::ErrorStatus status = Tarn::eOk;
    return lineCurve(data, line, status);
}

// Null with eOk means there is nothing to build: no data, no vertices, a leader without its point,
// or line type 0. Null with eOutOfMemory is a failure, and explode stops on it. Breaks are not
// applied, so the curve runs on through the gaps that drawLeaders leaves open.
std::unique_ptr<KoDbCurve> KoDbImpMLeader::lineCurve(const KoDbImpMLeaderObjectContextData* data,
                                                     const MLeaderLeaderLine& line, Tarn::ErrorStatus& status) const
{
    status = Tarn::eOk;
    if (!data || line.vertices.empty() || !line.leader || !line.leader->pointSet || leaderLineType == 0)
        return nullptr;
    const MLeaderLeader& leader = *line.leader;
    KoGePoint3dArray points;
    kodb::WholeAppend through(points);
    // The first vertex is the arrow tip and gives way to lineStart, so the loop begins at 1:
    // vertices tip, a, b become start, a, b. The end at the leader is added by the branches below.
    through.add(lineStart(data, line, mleader()->arrowSymbolId(line.lineIndex)));
    for (std::size_t k = 1; k < line.vertices.size() && through.whole(); ++k)
        through.add(line.vertices[k]);
    std::unique_ptr<KoDbCurve> curve;
    if (leaderLineType == 2) {
        // The spline runs on to the far end of the dog-leg, while the straight line below ends at
        // visibleEnd.
        if (!through.add(leader.point + leader.doglegDirection * leader.doglegLength)) {
            status = Tarn::eOutOfMemory;
            return nullptr;
        }
        // The start tangent is taken from the first two points, so one point alone cannot make a
        // spline.
        if (points.length() < 2)
            return nullptr;
        curve = std::make_unique<KoDbSpline>(points, points[1] - points[0],
                                             leader.doglegDirection * leader.doglegLength, 3, 0.0);
    } else {
        // Failing to add the end point and failing to build the polyline are both reported as lack
        // of memory, since polylineThrough gives null for no other reason.
        if (!through.add(visibleEnd(leader)) || !(curve = polylineThrough(points, data->normal()))) {
            status = Tarn::eOutOfMemory;
            return nullptr;
        }
    }
    // The defaults go in first, so the colour, linetype and weight set after them are the ones
    // that stay.
    curve->setDatabaseDefaults(mleader()->database());
    (void)curve->setColor(leaderColor(), true);
    // A null linetype leaves the one from the database defaults in place.
    if (!leaderLineTypeId.isNull())
        (void)curve->setLinetype(leaderLineTypeId, true);
    (void)curve->setLineWeight(leaderLineWeight, true);
    return curve;
}

// Null when dog-legs are switched off or the leader has no point yet. From the point (10,5,0) with
// direction (1,0,0) and length 3 the line ends at (13,5,0). Breaks are not cut out, so explode
// yields one whole line per dog-leg.
std::unique_ptr<KoDbLine> KoDbImpMLeader::doglegLine(const KoDbImpMLeaderObjectContextData* data,
                                                     const MLeaderLeader& leader) const
{
    if (!data || !mleader()->enableDogleg() || !leader.pointSet)
        return nullptr;
    auto line = std::make_unique<KoDbLine>(leader.point, leader.point + leader.doglegDirection * leader.doglegLength);
    line->setDatabaseDefaults(mleader()->database());
    (void)line->setNormal(data->normal());
    (void)line->setColor(leaderColor(), true);
    if (!leaderLineTypeId.isNull())
        (void)line->setLinetype(leaderLineTypeId, true);
    (void)line->setLineWeight(leaderLineWeight, true);
    return line;
}

// The arrowhead as an entity, as it is drawn: the line's own arrowhead at the size of the scale.
std::unique_ptr<KoDbEntity> KoDbImpMLeader::arrowEntity(const KoDbImpMLeaderObjectContextData* data,
                                                        const MLeaderLeaderLine& line) const
{
    if (!data || line.vertices.empty())
        return nullptr;
    const KoDbObjectId arrow = mleader()->arrowSymbolId(line.lineIndex);
    const KoGeVector3d normal = data->normal();
    // Without an arrow block the head becomes a filled solid. Its corners are converted to the
    // coordinate system of the normal first, and the middle of the base is not passed on.
    if (!hasArrowBlock(arrow)) {
        KoGePoint3d corners[4];
        if (!builtInArrow(data, line, corners))
            return nullptr;
        auto solid = std::make_unique<KoDbSolid>(toOwn(normal, corners[0]), toOwn(normal, corners[1]),
                                                 toOwn(normal, corners[2]));
        solid->setDatabaseDefaults(mleader()->database());
        (void)solid->setNormal(normal);
        (void)solid->setColor(leaderColor(), true);
        return solid;
    }
    // The reference is turned to the direction of the line, so without a direction no arrowhead is
    // built.
    KoGeVector3d direction;
    if (!arrowDirection(data, line, direction))
        return nullptr;
    auto reference = std::make_unique<KoDbBlockReference>();
    reference->setDatabaseDefaults(mleader()->database());
    // A scale factor of zero would collapse the block to a point, so a size near zero becomes 1.0.
    // The test is on the absolute value, and a negative size goes through unchanged.
    const double size = std::fabs(data->arrowSize) < kTiny ? 1.0 : data->arrowSize;
    (void)reference->setBlockTableRecord(arrow);
    (void)reference->setNormal(normal);
    (void)reference->setPosition(line.vertices[0]);
    (void)reference->setScaleFactors(KoGeScale3d(size, size, size));
    (void)reference->setRotation(angleInPlane(normal, direction));
    (void)reference->setColor(leaderLineColor, true);
    (void)reference->setLineWeight(leaderLineWeight, true);
    return reference;
}

// Line type 0 hides the frame along with the leaders. The frame is drawn only from exactly five
// points, as one polyline of four segments; any other outcome of framePoints draws nothing.
void KoDbImpMLeader::drawFrame(KoGiCommonDraw* draw, KoGiWorldDraw* world, KoGiViewportDraw* viewport,
                               const KoDbImpMLeaderObjectContextData* data)
{
    if (!data || !draw || leaderLineType == 0 || !enableFrameText)
        return;
    KoGePoint3dArray points;
    if (framePoints(data, points) != Tarn::eOk || points.length() != 5)
        return;
    KoGiSubEntityTraits& traits = draw->subEntityTraits();
    traits.setLayer(mleader()->layerId());
    traits.setTrueColor(drawnColor(leaderLineColor).entityColor());
    if (leaderLineWeight != kLineWeightByLayer && leaderLineWeight != kLineWeightByBlock)
        traits.setLineWeight(leaderLineWeight);
    if (KoGiGeometry* geometry = geometryOf(world, viewport))
        drawPolyline(*geometry, points, data->normal());
    // The traits go back to the multileader's own colour and weight, because drawData draws the
    // block content and the MText next with the same traits.
    traits.setColor(mleader()->colorIndex());
    traits.setLineWeight(mleader()->lineWeight());
}

// Each leader draws its dog-leg first, then for each of its lines the arrowhead and the line
// itself; the text underlines come last. The selection marker is set before each part so that it
// applies to what is drawn after it.
void KoDbImpMLeader::drawLeaders(KoGiCommonDraw* draw, KoGiWorldDraw* world, KoGiViewportDraw* viewport,
                                 const KoDbImpMLeaderObjectContextData* data)
{
    if (!draw || !data || leaderLineType == 0)
        return;
    KoGiGeometry* geometry = geometryOf(world, viewport);
    if (!geometry)
        return;
    KoGiSubEntityTraits& traits = draw->subEntityTraits();
    const KoGeVector3d normal = data->normal();
    traits.setTrueColor(drawnColor(leaderLineColor).entityColor());
    traits.setLayer(mleader()->layerId());
    KoDbDatabase* db = mleader()->database();
    // By-layer and by-block name no linetype of their own, so the traits are left alone for them,
    // and also when there is no database to compare with.
    if (db && leaderLineTypeId != db->byLayerLinetype() && leaderLineTypeId != db->byBlockLinetype())
        traits.setLineType(leaderLineTypeId);
    if (leaderLineWeight != kLineWeightByLayer && leaderLineWeight != kLineWeightByBlock)
        traits.setLineWeight(leaderLineWeight);
    for (const auto& leader : data->leaders) {
        if (mleader()->enableDogleg() && leader->pointSet) {
            traits.setSelectionMarker(kFirstDoglegMarker + leader->leaderIndex);
            // Each gap ends the current piece at its first point and begins a new one at its
            // second. A dog-leg from 0 to 10 with a gap from 4 to 6 is drawn as 0 to 4 and 6 to
            // 10. The gaps have to be stored in order along the dog-leg.
            KoGePoint3dArray piece;
            piece.append(leader->point);
            for (const TextEditorPointPair& gap : leader->breaks) {
                piece.append(gap.first);
                drawPolyline(*geometry, piece, normal);
                piece.removeAll();
                piece.append(gap.second);
            }
            piece.append(leader->point + leader->doglegDirection * leader->doglegLength);
            drawPolyline(*geometry, piece, normal);
        }
        for (const auto& line : leader->lines) {
            // lineStart and builtInArrow read the first vertex without a test, so an empty line
            // must be left out here.
            if (line->vertices.empty())
                continue;
            const KoDbObjectId arrow = mleader()->arrowSymbolId(line->lineIndex);
            traits.setSelectionMarker(line->lineIndex + 1);
            if (hasArrowBlock(arrow)) {
                if (std::unique_ptr<KoDbEntity> reference = arrowEntity(data, *line)) {
                    // Drawing the reference can leave another colour in the traits. The saved one
                    // is put back so the line after the arrowhead keeps the leader's colour.
                    const KoCmEntityColor saved = traits.trueColor();
                    // While graphics are saved for a proxy the block is drawn out by
                    // drawBlockExplicitly instead of being handed over as a reference.
                    if (world && world->regenType() == kKoGiSaveWorldDrawForProxy)
                        drawBlockExplicitly(*world, *KoDbBlockReference::cast(reference.get()));
                    else
                        (void)geometry->draw(reference.get());
                    traits.setTrueColor(saved);
                }
            } else {
                KoGePoint3d corners[4];
                if (builtInArrow(data, *line, corners)) {
                    // Filling is switched on for the triangle alone and off again before lines are
                    // drawn. Only three of the four corners go into the polygon.
                    traits.setFillType(kKoGiFillAlways);
                    (void)geometry->polygon(3, corners);
                    traits.setFillType(kKoGiFillNever);
                }
            }
            // The end of the line comes from its leader, so a line without one shows its arrowhead
            // and nothing more.
            if (!line->leader)
                continue;
            traits.setSelectionMarker(kFirstLineMarker + line->lineIndex);
            const KoGePoint3d start = lineStart(data, *line, arrow);
            KoGePoint3dArray points;
            points.append(start);
            // A spline is fitted through its vertices in one run and shows no breaks.
            if (leaderLineType == 2) {
                for (std::size_t k = 1; k < line->vertices.size(); ++k)
                    points.append(line->vertices[k]);
            } else {
                for (std::size_t k = 0; k < line->vertices.size(); ++k) {
                    if (k > 0)
                        points.append(line->vertices[k]);
                    // Breaks are kept under the index of the vertex their segment starts from. For
                    // vertices A, B with one gap (p, q) under 0, the part from the start to p is
                    // drawn here, and q, B and the visible end remain for the draw below.
                    const auto gaps = line->breaks.find(static_cast<std::int32_t>(k));
                    if (gaps == line->breaks.end())
                        continue;
                    for (const TextEditorPointPair& gap : gaps->second) {
                        points.append(gap.first);
                        drawPolyline(*geometry, points, normal);
                        points.removeAll();
                        points.append(gap.second);
                    }
                }
            }
            // Without a point on the leader the line simply ends at its last vertex.
            if (line->leader->pointSet)
                points.append(visibleEnd(*line->leader));
            // This drops a lone point left after a break and protects the read of points[1] for
            // the spline tangent.
            if (points.length() < 2)
                continue;
            if (leaderLineType == 1) {
                // The pieces before the last gap have been drawn already, so these points are only
                // the rest.
                drawPolyline(*geometry, points, normal);
            } else {
                // The spline lives only for this one draw. It takes the multileader's properties
                // before it is drawn, since as an entity it brings its own.
                KoDbSpline spline(points, points[1] - points[0], line->leader->doglegDirection, 3, 0.0);
                (void)spline.setPropertiesFrom(mleader());
                if (world)
                    (void)spline.worldDraw(world);
                else if (viewport)
                    spline.viewportDraw(viewport);
            }
        }
    }
    traits.setSelectionMarker(kUnderlineMarker);
    // Side 1 is the left and 2 the right. Only the attachment types 5, 6 and 8 get a line at the
    // text, and only on a side for which hasSide answers true. explode uses the same test, so both
    // must be changed together.
    for (const std::int32_t side : {1, 2}) {
        const std::int32_t type = side == 1 ? data->textLeftAttachmentType : data->textRightAttachmentType;
        if ((type != 5 && type != 6 && type != 8) || !data->hasSide(side))
            continue;
        KoGePoint3dArray points;
        if (underlinePoints(data, side, points) == Tarn::eOk && points.length() == 2)
            drawPolyline(*geometry, points, normal);
    }
    // Colour, linetype and weight return to the multileader's own for the parts drawn after the
    // leaders.
    traits.setColor(mleader()->colorIndex());
    traits.setLineType(mleader()->linetypeId());
    traits.setLineWeight(mleader()->lineWeight());
}

// Later parts are drawn over earlier ones, so the text comes last. Exactly one of world and
// viewport is set by the callers, and draw is that same object seen through its common base.
void KoDbImpMLeader::drawData(KoGiCommonDraw* draw, KoGiWorldDraw* world, KoGiViewportDraw* viewport,
                              KoDbImpMLeaderObjectContextData* data)
{
    drawLeaders(draw, world, viewport, data);
    drawFrame(draw, world, viewport, data);
    drawBlock(draw, world, viewport, data);
    drawMText(draw, world, viewport, data);
}

bool KoDbMLeader::subWorldDraw(KoGiWorldDraw* draw)
{
    if (!draw)
        return true;
    KoDbImpMLeader& m = *mleaderImp();
    // An annotative multileader answers false and leaves the drawing to subViewportDraw, where the
    // scale is known. Saving for a proxy is the exception: there the data of the current scale is
    // drawn at once.
    if (m.isAnnotative() && draw->regenType() != kKoGiSaveWorldDrawForProxy)
        return false;
    if (KoDbImpMLeaderObjectContextData* data = m.current())
        m.drawData(draw, draw, nullptr, data);
    return true;
}

void KoDbMLeader::subViewportDraw(KoGiViewportDraw* draw)
{
    // The viewport's annotation scale is the current one while the multileader draws there.
    const KoSetViewportDrawContext scaleOfViewport(this, draw);
    KoDbImpMLeader& m = *mleaderImp();
    // This must be read after scaleOfViewport is in place, or it would be the data of another
    // scale than the viewport's.
    KoDbMLeaderObjectContextData* current = m.currentData();
    if (!current || !draw)
        return;
    const bool annotative = m.isAnnotative();
    const AnnoDrawHelper helper(this, draw, current, false, annotative, false);
    if (!helper.shouldDraw())
        return;
    // Unless all three conditions hold, only the viewport's own scale is drawn.
    if (!(annotative && m.regenQueued && helper.allVisible)) {
        m.drawData(draw, nullptr, draw, current->dataImp());
        return;
    }
    // Highlighted, every scale shows: the others faded, the viewport's own last.
    KoDbImpMLeaderObjectContextData* shown = nullptr;
    for (KoDbImpMLeaderObjectContextData* data : m.everyScale()) {
        // context() hands over an object that has to be released, and the pointer does that on
        // every round.
        const std::unique_ptr<KoDbObjectContext> context(
            static_cast<const KoDbMLeaderObjectContextData*>(data->publicObject())->context());
        const auto* scale = KoDbAnnotationScale::cast(context.get());
        if (scale && scale->matchScaleId(helper.scaleId)) {
            // The data of the viewport's scale is set aside and drawn after the loop, so that it
            // lies on top of the others.
            shown = data;
            continue;
        }
        // This flag is state on the shared implementation. It is false only while another scale is
        // drawn and must be true again before the final draw.
        m.drawingCurrentScale = false;
        m.drawData(draw, nullptr, draw, data);
        m.drawingCurrentScale = true;
    }
    // If no scale matched, the current data is drawn instead, so the viewport still shows
    // something.
    m.drawData(draw, nullptr, draw, shown ? shown : current->dataImp());
}

// Pieces come in this order: block content, text, then per leader its dog-leg and each line with
// its arrowhead, then frame and underlines. They are made for the current scale only. On an error
// the pieces already appended stay in the array.
Tarn::ErrorStatus KoDbMLeader::explode(KoArray<KoDbEntity*>& pieces) const
{
    assertReadEnabled();
    KoDbImpMLeader& m = *mleaderImp();
    KoDbImpMLeaderObjectContextData* data = m.current();
    if (!data)
        return Tarn::eNullPtr;
    // release() gives up ownership before appendPiece answers, so nothing here deletes the piece
    // afterwards, whatever the result.
    if (std::unique_ptr<KoDbBlockReference> block = m.explodedBlock(data))
        if (!kodb::appendPiece(pieces, block.release()))
            return Tarn::eOutOfMemory;
    if (KoDbMText* text = mtext())
        if (!kodb::appendPiece(pieces, text))
            return Tarn::eOutOfMemory;
    // With line type 0 only the content is exploded; frame and underlines go the way of the
    // leaders, as in drawing.
    if (m.leaderLineType == 0)
        return Tarn::eOk;
    for (const auto& leader : data->leaders) {
        if (std::unique_ptr<KoDbLine> dogleg = m.doglegLine(data, *leader))
            if (!kodb::appendPiece(pieces, dogleg.release()))
                return Tarn::eOutOfMemory;
        for (const auto& line : leader->lines) {
            Tarn::ErrorStatus made = Tarn::eOk;
            std::unique_ptr<KoDbCurve> curve = m.lineCurve(data, *line, made);
            // A null curve with eOk is just skipped, while a bad status ends the explode.
            if (made != Tarn::eOk)
                return made;
            if (curve && !kodb::appendPiece(pieces, curve.release()))
                return Tarn::eOutOfMemory;
            if (std::unique_ptr<KoDbEntity> arrow = m.arrowEntity(data, *line))
                if (!kodb::appendPiece(pieces, arrow.release()))
                    return Tarn::eOutOfMemory;
        }
    }
    KoGePoint3dArray frame;
    // eNullPtr stands here for a frame that is switched off. Only lack of memory ends the explode;
    // any other failure leaves the frame out and goes on.
    const Tarn::ErrorStatus framed = m.enableFrameText ? m.framePoints(data, frame) : Tarn::eNullPtr;
    if (framed == Tarn::eOutOfMemory)
        return framed;
    if (framed == Tarn::eOk && frame.length() == 5) {
        std::unique_ptr<KoDbPolyline> polyline = polylineThrough(frame, data->normal());
        if (!polyline)
            return Tarn::eOutOfMemory;
        polyline->setDatabaseDefaults(database());
        (void)polyline->setColor(m.leaderLineColor, true);
        (void)polyline->setLineWeight(m.leaderLineWeight, true);
        if (!kodb::appendPiece(pieces, polyline.release()))
            return Tarn::eOutOfMemory;
    }
    for (const std::int32_t side : {1, 2}) {
        const std::int32_t type = side == 1 ? data->textLeftAttachmentType : data->textRightAttachmentType;
        KoGePoint3dArray points;
        if ((type != 5 && type != 6 && type != 8) || !data->hasSide(side))
            continue;
        const Tarn::ErrorStatus lined = m.underlinePoints(data, side, points);
        if (lined == Tarn::eOutOfMemory)
            return lined;
        // An underline that cannot be worked out is left out without failing the explode, just as
        // drawLeaders passes over it.
        if (lined != Tarn::eOk || points.length() != 2)
            continue;
        std::unique_ptr<KoDbPolyline> polyline = polylineThrough(points, data->normal());
        if (!polyline)
            return Tarn::eOutOfMemory;
        polyline->setDatabaseDefaults(database());
        (void)polyline->setColor(m.leaderColor(), true);
        if (!m.leaderLineTypeId.isNull())
            (void)polyline->setLinetype(m.leaderLineTypeId, true);
        (void)polyline->setLineWeight(m.leaderLineWeight, true);
        if (!kodb::appendPiece(pieces, polyline.release()))
            return Tarn::eOutOfMemory;
    }
    return Tarn::eOk;
}

// If there is data but no line gives a curve, the result is still eOk with index -1 and closest
// unchanged, so callers must look at the index.
Tarn::ErrorStatus kodbNearestMLeaderLine(const KoDbMLeader& mleader, const KoGePoint3d& point,
                                         const KoGeVector3d& direction, std::int32_t& index, KoGePoint3d& closest)
{
    index = -1;
    const KoDbImpMLeader& m = *mleader.mleaderImp();
    const KoDbImpMLeaderObjectContextData* data = m.current();
    if (!data)
        return Tarn::eNullPtr;
    double best = 1e50;
    for (const auto& leader : data->leaders)
        for (const auto& line : leader->lines) {
            // The temporary curve starts behind the arrowhead and has no breaks, so a point in a
            // gap still finds its line.
            const std::unique_ptr<KoDbCurve> curve = m.lineCurve(data, *line);
            KoGePoint3d projected;
            if (!curve || curve->getClosestPointTo(point, direction, projected, false) != Tarn::eOk)
                continue;
            const double distance = point.distanceTo(projected);
            if (distance < best) {
                best = distance;
                index = line->lineIndex;
                closest = projected;
            }
        }
    return Tarn::eOk;
}
