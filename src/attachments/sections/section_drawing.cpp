// What a section plane shows and how it is edited: its graphics with the indicator band, markers, extents,
// snaps, intersections, the listing, grips and their editing, jogs, transformation and the hit test.

#include <kodb/attachments/sections/section.h>

#include "attachments/listing_units.h"
#include "foundation/basics/message.h"
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/database/entities/subent_path.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/foundation/basics/queue.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/solids/entities/body.h>
#include <kodb/solids/entities/region.h>
#include <kodb/solids/entities/solid3d.h>
#include <kodb/solids/entities/surface.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/tables/symbol_table.h>

#include "attachments/sections/messages.h"
#include "attachments/sections/section_geometry.h"
#include "attachments/sections/section_imp.h"
#include "foundation/basics/whole_append.h"

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;

KoDbImpSection* impOf(const KoDbSection* section)
{
    return KoDbImpSection::of(section);
}

// A zero-length vector comes back as the default vector, since it has no direction to normalise.
// transformBy uses this helper to take the scale out of the vertical direction, and getGripPoints
// uses it on the view direction before measuring an angle.
KoGeVector3d unit(const KoGeVector3d& vector)
{
    return vector.isZeroLength() ? KoGeVector3d() : vector.normal();
}

/// Thread rule: the host's command thread only; guards the regeneration against calls made while it runs.
bool gRegenerating = false;

// The kind is stored in a GripRecord and decides what a grip does: hotGrip acts on kFlip,
// kStateMenu carries the right-click menu, and moveGripPointsAt drags the first five. Kinds
// without a case there are ignored, so a new draggable kind needs its own case.
enum GripKind : std::int32_t {
    kFirstVertex = 0,
    kSegment = 1,
    kSegmentEnd = 2,
    kTopHeight = 3,
    kBottomHeight = 4,
    kFlip = 5,
    kStateMenu = 6,
};

// Lists of fewer than two points draw nothing, so callers may pass an empty back line without
// testing it first.
void drawPolyline(KoGiWorldDraw& draw, const std::vector<KoGePoint3d>& points)
{
    if (points.size() >= 2)
        (void)draw.geometry().polyline(static_cast<std::uint32_t>(points.size()), points.data());
}

// The list is taken by value, so the caller's points stay where they are and one back line can be
// shifted both up and down from the same start.
std::vector<KoGePoint3d> moved(std::vector<KoGePoint3d> points, const KoGeVector3d& offset)
{
    for (KoGePoint3d& point : points)
        point += offset;
    return points;
}

// False when the line's snaps found no room.
bool snapLine(const KoGePoint3d& from, const KoGePoint3d& to, std::int32_t mode, const KoGePoint3d& pick,
              const KoGePoint3d& last, const KoGeMatrix3d& view, KoGePoint3dArray& points, KoArray<std::int32_t>& ids)
{
    // Coincident ends give no line to snap to. That counts as success, so the remaining lines of a
    // loop are still tried.
    if (from.isEqualTo(to))
        return true;
    const KoDbLine line(from, to);
    // Any status other than eOutOfMemory passes as success, so a line that refuses the snap mode
    // does not stop the lines after it.
    return line.getOsnapPoints(mode, 0, pick, last, view, points, ids) != Tarn::eOutOfMemory;
}

bool snapLoop(const std::vector<KoGePoint3d>& loop, std::int32_t mode, const KoGePoint3d& pick, const KoGePoint3d& last,
              const KoGeMatrix3d& view, KoGePoint3dArray& points, KoArray<std::int32_t>& ids)
{
    for (std::size_t i = 0; i < loop.size() && loop.size() >= 2; ++i)
        if (!snapLine(loop[i], loop[(i + 1) % loop.size()], mode, pick, last, view, points, ids))
            return false;
    return true;
}

/// The angle of a direction in the current coordinate system's XY plane.
double ucsAngle(const KoGeVector3d& direction)
{
    // The conversion writes over its input, so it works on a copy of the components. The z value
    // is then dropped: when the current system equals the world system, (0, 2, 0) gives atan2(2,
    // 0), a quarter turn.
    double inUcs[3] = {direction.x, direction.y, direction.z};
    cvwtuv(inUcs, inUcs);
    return std::atan2(inUcs[1], inUcs[0]);
}

void listPoint(kodb::MessageId message, const KoGePoint3d& world)
{
    double point[3] = {world.x, world.y, world.z};
    cvwtu(point, point);
    (void)aprintf(kodb::messageText(message), u"", point[0], point[1], point[2]);
}

// True when the point equals its closest point on the segment within the library's tolerance. For
// the segment (0,0)-(10,0), the point (12,0) has (10,0) as its closest point and is no hit.
// closest is written even then, so callers must test the result before using it.
bool onSegment(const KoGePoint3d& point, const KoGePoint3d& start, const KoGePoint3d& end, KoGePoint3d& closest)
{
    if (start.isEqualTo(end))
        return false;
    const KoGeLineSeg3d segment(start, end);
    closest = segment.closestPointTo(point);
    return closest.isEqualTo(point);
}

/// A hot grip: the flip grip turns the viewing direction at once; the others are dragged.
Tarn::ErrorStatus hotGrip(KoDbGripData* grip, const KoDbObjectId& entityId, std::int32_t status)
{
    if (status & 3)
        return Tarn::eInvalidInput;
    // The grip carries a plain pointer to a record that the section's grips list owns. The record
    // lives until getGripPoints is next called on that section, which clears the list.
    const auto* record = grip ? static_cast<const KoDbImpSection::GripRecord*>(grip->appData()) : nullptr;
    if (!record)
        return Tarn::eNotImplementedYet;
    // The other kinds change nothing on the click; their work is done in moveGripPointsAt, once
    // there is an offset.
    if (record->kind != kFlip)
        return Tarn::eOk;
    KoDbObjectPointer<KoDbSection> section(entityId, KoDb::kForWrite);
    if (section.status() != Tarn::eOk)
        return Tarn::eNotImplementedYet;
    return KoDbImpSection::of(section.object())->flipViewingDirection();
}

// The commands of the state menu.
enum MenuCommand : std::int32_t {
    // These ids go out with the menu items and come back as commandId in setStateFromMenu, so both
    // places must use the same constants.
    kMenuPlane = 38914,
    kMenuBoundary = 38915,
    kMenuVolume = 38916,
};

// Thread rule: the host's command processing runs on one thread; the slot names the section whose state menu is
// open, from the menu's making to its command.
KoDbObjectId gMenuSection;

/// The command that the state menu hands back: the remembered section takes the chosen state.
void runGripMenuCommand(std::int32_t commandId)
{
    // The slot is emptied before the section is opened, so one menu serves one command: a second
    // command without a new menu finds a null id and does nothing, even if the first failed to
    // open the section.
    const KoDbObjectId id = gMenuSection;
    gMenuSection = KoDbObjectId::kNull;
    if (id.isNull())
        return;
    KoDbObjectPointer<KoDbSection> section(id, KoDb::kForWrite);
    if (section.status() == Tarn::eOk)
        KoDbImpSection::of(section.object())->setStateFromMenu(commandId);
}

} // namespace

// Opens the section for writing although it just reads the state, so a section that could not take
// the chosen state gets no menu. The menu command receives nothing but a command id, which is why
// the entity id is left in gMenuSection for runGripMenuCommand.
Tarn::ErrorStatus KoDbImpSection::buildGripMenu(KoDbGripData*, const KoDbObjectId& entityId,
                                                std::vector<KoDbGripMenuItem>& menu, KoDbGripMenuCommandFunc& command)
{
    KoDbObjectPointer<KoDbSection> section(entityId, KoDb::kForWrite);
    if (section.status() != Tarn::eOk)
        return Tarn::eNotImplementedYet;
    const KoDbSection::State state = section->state();
    menu = {{kMenuPlane, kodb::messageText(kodb::msg::sectionStatePlane), state == KoDbSection::kStatePlane},
            {kMenuBoundary, kodb::messageText(kodb::msg::sectionStateBoundary), state == KoDbSection::kStateBoundary},
            {kMenuVolume, kodb::messageText(kodb::msg::sectionStateVolume), state == KoDbSection::kStateVolume}};
    gMenuSection = entityId;
    command = runGripMenuCommand;
    return Tarn::eOk;
}

void KoDbImpSection::setStateFromMenu(std::int32_t commandId)
{
    // The caller must have the object open for writing, as runGripMenuCommand does. An id outside
    // the three menu commands leaves the state as it is.
    publicObject()->assertWriteEnabled();
    auto* section = static_cast<KoDbSection*>(publicObject());
    switch (commandId) {
    case kMenuPlane: (void)section->setState(KoDbSection::kStatePlane); break;
    case kMenuBoundary: (void)section->setState(KoDbSection::kStateBoundary); break;
    case kMenuVolume: (void)section->setState(KoDbSection::kStateVolume); break;
    default: break;
    }
}

// ---- drawing

bool KoDbSection::subWorldDraw(KoGiWorldDraw* draw)
{
    if (kodbIsTarnSectionDisabled())
        return true;
    KoDbImpSection* imp = impOf(this);
    if (!draw || imp->sectionLineCount() < 2)
        return false;
    // The three lists run in parallel: index i must name the same vertex in line, top and bottom,
    // because the band below takes its corners from top and bottom while counting along line.
    const std::vector<KoGePoint3d> line = imp->subItemPoints(kSubItemSectionLine, false);
    const std::vector<KoGePoint3d> top = imp->subItemPoints(kSubItemSectionLineTop, false);
    const std::vector<KoGePoint3d> bottom = imp->subItemPoints(kSubItemSectionLineBottom, false);
    KoGiSubEntityTraits& traits = draw->subEntityTraits();

    // The indicator band between the top and bottom copies of the section line, under marker 1.
    imp->markers[0] = {1, 1, 1};
    std::int64_t marker = 2;
    traits.setSelectionMarker(1);
    traits.setTrueColor(imp->indicatorFillColor.entityColor());
    traits.setFillType(kKoGiFillAlways);
    const KoDbObjectId style = kodb::getSectionVisualStyle(*this, true);
    if (!style.isNull())
        traits.setVisualStyle(style);
    // The face list starts with its corner count, 4, followed by four indices into band. That
    // makes the five entries passed to shell.
    const std::int32_t faces[5] = {4, 0, 1, 2, 3};
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        // The corners run around the quad: along the top, down, back along the bottom. Listing the
        // bottom pair in the same direction as the top would make the outline cross itself.
        const KoGePoint3d band[4] = {top[i], top[i + 1], bottom[i + 1], bottom[i]};
        (void)draw->geometry().shell(4, band, 5, faces);
    }
    traits.setVisualStyle(KoDbObjectId::kNull);
    traits.setFillType(kKoGiFillNever);

    // The lines, one marker a segment.
    traits.setLayer(layerId());
    traits.setTrueColor(entityColor());
    traits.setLineType(linetypeId());
    // Key 2 is the edge index that highlight asks for, and getGsMarkersAtSubentPath turns it into
    // the markers from first to last. The end of the range is known once all lines are drawn, so
    // last is set at the end.
    imp->markers[1].key = 2;
    imp->markers[1].first = 2;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        // A marker of its own for each segment lets intersectWith find the segment again. With
        // three vertices the segments get the markers 2 and 3.
        traits.setSelectionMarker(marker++);
        (void)traits.setEdgeStyleOverride(3);
        const KoGePoint3d segment[2] = {line[i], line[i + 1]};
        (void)draw->geometry().polyline(2, segment);
    }
    // The layer change affects what is drawn from here on, that is the top and bottom lines and
    // the back line, and not the section-line segments above. Without a database or a Defpoints
    // layer these lines stay on the section's own layer.
    if (KoDbDatabase* drawing = database()) {
        KoDbSymbolTable* layers = nullptr;
        if (drawing->getLayerTable(layers, KoDb::kForRead) == Tarn::eOk) {
            KoDbObjectId defpoints;
            if (layers->getAt(u"Defpoints", defpoints) == Tarn::eOk) {
                traits.setLayer(defpoints);
                traits.setTrueColor(entityColor());
                traits.setLineType(linetypeId());
            }
            (void)layers->close();
        }
    }
    // The height lines and the back line share this one marker, the next after the segments. It is
    // used up even when neither is drawn.
    traits.setSelectionMarker(marker++);
    if (imp->state == kStateVolume) {
        drawPolyline(*draw, top);
        drawPolyline(*draw, bottom);
    }
    if (imp->isClosed()) {
        const std::vector<KoGePoint3d> back = imp->subItemPoints(kSubItemBackLine, true);
        drawPolyline(*draw, back);
        if (imp->state == kStateVolume) {
            // Both heights are distances from the section line, so the downward one needs the
            // reversed direction. With the vertical (0,0,1), a top height of 10 and a bottom
            // height of 3, up is (0,0,10) and down is (0,0,-3).
            const KoGeVector3d up = imp->verticalDirection * imp->topHeight;
            const KoGeVector3d down = -imp->verticalDirection * imp->bottomHeight;
            drawPolyline(*draw, moved(back, up));
            drawPolyline(*draw, moved(back, down));
            for (const KoGePoint3d& point : imp->backLinePoints()) {
                const KoGePoint3d edge[2] = {point + up, point + down};
                (void)draw->geometry().polyline(2, edge);
            }
        }
    }
    // The marker already points one past the last one used. For three vertices it stands at 5
    // here, so the range is 2 to 4: two segments and the shared marker.
    imp->markers[1].last = marker - 1;
    return true;
}

Tarn::ErrorStatus KoDbSection::getGsMarkersAtSubentPath(const KoDbFullSubentPath& path,
                                                        KoArray<std::int64_t>& markers) const
{
    // The ranges are those that subWorldDraw left behind, so they follow the vertex count at the
    // last drawing. A key of 0 marks an unset range and is skipped, which keeps a path with index
    // 0 from matching it.
    for (const KoDbImpSection::MarkerRange& range : impOf(this)->markers)
        if (range.key != 0 && range.key == path.subentId().index())
            for (std::int64_t m = range.first; m <= range.last; ++m)
                (void)markers.append(m);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbSection::highlight(const KoDbFullSubentPath& path, bool highlightAll) const
{
    const KoDbSubentId id = path.subentId();
    // A path without a subentity is turned into edge 2 of this section, the key of the line
    // markers. Highlighting the whole section therefore lights its lines and leaves out the
    // indicator band, which has key 1.
    if (id.type() == KoDb::kSubentNone || (id.type() == KoDb::kSubentEdge && id.index() == 2)) {
        KoArray<KoDbObjectId> ids;
        (void)ids.append(objectId());
        return KoDbEntity::highlight(KoDbFullSubentPath(ids, KoDbSubentId(KoDb::kSubentEdge, 2)), highlightAll);
    }
    return KoDbEntity::highlight(path, highlightAll);
}

Tarn::ErrorStatus KoDbSection::getGeomExtents(KoDbExtents& extents) const
{
    const KoDbImpSection* imp = impOf(this);
    if (imp->count() == 0)
        return Tarn::eOk;
    // The points are gathered in a fresh box that replaces the caller's extents instead of growing
    // them. A section without vertices returns eOk and leaves the extents untouched.
    KoDbExtents box;
    for (const KoGePoint3d& vertex : imp->vertices)
        box.addPoint(vertex);
    extents = box;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbSection::getOsnapPoints(std::int32_t osnapMode, std::int64_t, const KoGePoint3d& pickPoint,
                                              const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                              KoGePoint3dArray& snapPoints, KoArray<std::int32_t>& geometryIds) const
{
    const KoDbImpSection* imp = impOf(this);
    // The caller's lists may already hold snaps from elsewhere, so their lengths are noted here. A
    // failure part way cuts back to these lengths and drops just what this call added.
    const int pointsBefore = snapPoints.length();
    const int idsBefore = geometryIds.length();
    const auto all = [&] {
        if (!snapLoop(imp->vertices, osnapMode, pickPoint, lastPoint, viewTransform, snapPoints, geometryIds))
            return false;
        if (imp->state != kStateVolume)
            return true;
        // A volume section also offers snaps on its outlines at the top and bottom heights and on
        // the upright edges between them; in the other states the vertices' own outline is all
        // there is.
        const KoGeVector3d up = imp->verticalDirection * imp->topHeight;
        const KoGeVector3d down = -imp->verticalDirection * imp->bottomHeight;
        if (!snapLoop(moved(imp->vertices, up), osnapMode, pickPoint, lastPoint, viewTransform, snapPoints,
                      geometryIds) ||
            !snapLoop(moved(imp->vertices, down), osnapMode, pickPoint, lastPoint, viewTransform, snapPoints,
                      geometryIds))
            return false;
        for (const KoGePoint3d& vertex : imp->vertices)
            if (!snapLine(vertex, vertex + up, osnapMode, pickPoint, lastPoint, viewTransform, snapPoints,
                          geometryIds) ||
                !snapLine(vertex + up, vertex + down, osnapMode, pickPoint, lastPoint, viewTransform, snapPoints,
                          geometryIds))
                return false;
        return true;
    };
    // A snap that finds no room fails the request with the lists as they came.
    if (!all()) {
        snapPoints.setLogicalLength(pointsBefore);
        geometryIds.setLogicalLength(idsBefore);
        return Tarn::eOutOfMemory;
    }
    return Tarn::eOk;
}

// Markers count section-line segments from 2, as the drawing gives them: marker m is segment m - 2.
Tarn::ErrorStatus KoDbSection::intersectWith(const KoDbEntity* other, KoDb::Intersect type, KoGePoint3dArray& points,
                                             std::int64_t thisMarker, std::int64_t otherMarker) const
{
    const KoDbImpSection* imp = impOf(this);
    // The allowed markers run from 2 to the number of section-line vertices. With three vertices,
    // 2 and 3 give segments 0 and 1; 4, the shared marker of the heights and the back line, is
    // refused, as are 0 and the band's 1.
    const std::int64_t segment = thisMarker - 2;
    if (segment < 0 || segment + 1 >= imp->sectionLineCount())
        return Tarn::eInvalidIndex;
    const KoDbLine line(imp->vertices[static_cast<std::size_t>(segment)],
                        imp->vertices[static_cast<std::size_t>(segment + 1)]);
    return line.intersectWith(other, type, points, 0, otherMarker);
}

Tarn::ErrorStatus KoDbSection::intersectWith(const KoDbEntity* other, KoDb::Intersect type,
                                             const KoGePlane& projectionPlane, KoGePoint3dArray& points,
                                             std::int64_t thisMarker, std::int64_t otherMarker) const
{
    const KoDbImpSection* imp = impOf(this);
    // Markers are mapped and refused as in the overload without a plane; the plane is handed on to
    // the temporary line, which does the projecting.
    const std::int64_t segment = thisMarker - 2;
    if (segment < 0 || segment + 1 >= imp->sectionLineCount())
        return Tarn::eInvalidIndex;
    const KoDbLine line(imp->vertices[static_cast<std::size_t>(segment)],
                        imp->vertices[static_cast<std::size_t>(segment + 1)]);
    return line.intersectWith(other, type, projectionPlane, points, 0, otherMarker);
}

void KoDbSection::list() const
{
    KoDbEntity::list();
    const KoDbImpSection* imp = impOf(this);
    (void)aprintf(kodb::messageText(kodb::msg::listSectionName), u"", imp->name.kwszPtr());
    const kodb::MessageId state = imp->state == kStateVolume     ? kodb::msg::sectionStateVolume
                                  : imp->state == kStateBoundary ? kodb::msg::sectionStateBoundary
                                                                 : kodb::msg::sectionStatePlane;
    (void)aprintf(kodb::messageText(kodb::msg::listSectionState), u"", kodb::messageText(state));
    if (imp->count() >= 2) {
        listPoint(kodb::msg::listSectionFirstVertex, imp->vertices[0]);
        const KoGeVector3d first = imp->vertices[1] - imp->vertices[0];
        // Two coincident first vertices have no direction, so the angle is left out of the listing
        // instead of printing a meaningless one.
        if (!first.isZeroLength())
            (void)aprintf(kodb::messageText(kodb::msg::listSectionAngle), u"", kodb::attachments::kAngleConversion,
                          ucsAngle(first));
    }
    double view[3] = {imp->viewingDirection().x, imp->viewingDirection().y, imp->viewingDirection().z};
    cvwtuv(view, view);
    (void)aprintf(kodb::messageText(kodb::msg::listSectionViewing), u"", view[0], view[1], view[2]);
    (void)aprintf(kodb::messageText(kodb::msg::listSectionTopHeight), u"", imp->topHeight);
    (void)aprintf(kodb::messageText(kodb::msg::listSectionBottomHeight), u"", imp->bottomHeight);
    if (imp->isClosed()) {
        const std::vector<KoGePoint3d> back = imp->subItemPoints(kSubItemBackLine, true);
        double firstAngle = 0.0;
        double lastAngle = 0.0;
        // Four points are needed to read both sides. The first angle runs from the fourth point to
        // the third and the last angle from the first point to the second, so both are measured
        // from the ends of the list inwards. With any other count both print as 0.
        if (back.size() == 4) {
            firstAngle = ucsAngle(back[2] - back[3]);
            lastAngle = ucsAngle(back[1] - back[0]);
        }
        (void)aprintf(kodb::messageText(kodb::msg::listSectionBackAngles), u"", kodb::attachments::kAngleConversion,
                      firstAngle, kodb::attachments::kAngleConversion, lastAngle);
    }
    for (const KoGePoint3d& vertex : imp->vertices)
        listPoint(kodb::msg::listSectionVertex, vertex);
}

// ---- grips

Tarn::ErrorStatus KoDbSection::getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                             const KoGeVector3d& viewDirection, std::int32_t) const
{
    const KoDbImpSection* imp = impOf(this);
    // This frees the records of grips handed out earlier, whose appData pointers then dangle.
    // Grips from a previous call must not be used after this point.
    imp->grips.clear();
    kodb::WholeHandout handed(grips);
    auto add = [&](std::int32_t kind, std::int32_t index, std::int32_t vertex, const KoGePoint3d& point,
                   std::uint32_t gripFlags) {
        // The records are held through unique_ptr because the grips keep their addresses: the
        // vector may move its elements as it grows, but the records themselves stay in place.
        imp->grips.push_back(
            std::make_unique<KoDbImpSection::GripRecord>(KoDbImpSection::GripRecord{kind, index, vertex}));
        auto* grip = new KoDbGripData(point, imp->grips.back().get());
        grip->setFlags(gripFlags);
        grip->setHotGripFunc(hotGrip);
        if (kind != kFirstVertex && kind != kSegmentEnd)
            grip->setViewportDraw(kodb::section::drawSectionGripGlyph);
        if (kind == kStateMenu)
            grip->setRightClickFunc(KoDbImpSection::buildGripMenu);
        handed.add(grip);
    };
    const int segments = imp->segmentCount();
    const int n = imp->count();
    for (int i = 0; i < segments; ++i) {
        if (i == 0)
            add(kFirstVertex, 0, 0, imp->vertices[0], 0);
        const KoGePoint3d start = imp->vertices[static_cast<std::size_t>(i)];
        const KoGePoint3d end = imp->segmentEnd(i);
        add(kSegment, i, -1, start + (end - start) * 0.5, 1 | 4);
        // The last segment of a closed section ends at vertex 0, which already has its grip from
        // the first pass. With four closed segments the end grips are therefore for the vertices
        // 1, 2 and 3.
        if (!(imp->isClosed() && i == segments - 1))
            add(kSegmentEnd, i, i + 1, end, 0);
    }
    if (n == 0)
        return handed.status();
    // The distance by which the flip and menu grips stand off from the section line. It scales
    // with the view, so that they keep clear of the vertex and midpoint grips: a grip size of 5
    // and a unit size of 0.1 give 2.0.
    const double s = 4.0 * gripSize * viewUnitSize;
    if (imp->state == kStateVolume) {
        const KoGePoint3d last = imp->vertices.back();
        add(kTopHeight, -1, n - 1, last + imp->verticalDirection * imp->topHeight, 1 | 4);
        add(kBottomHeight, -1, n - 1, last - imp->verticalDirection * imp->bottomHeight, 1 | 4);
    }
    if (n >= 2) {
        // The angle is folded to at most 90 degrees, so looking from the front or from behind
        // counts the same: 170 degrees becomes 10. The flip grip is offered above 15 degrees;
        // closer to the normal there is none.
        double angle = unit(viewDirection).angleTo(imp->normal());
        if (angle > kPi / 2)
            angle = kPi - angle;
        if (angle > kPi / 12) {
            const KoGePoint3d middle = imp->vertices[0] + (imp->vertices[1] - imp->vertices[0]) * 0.5;
            add(kFlip, 0, -1, middle + imp->viewingDirection() * s, 1 | 4);
        }
        add(kStateMenu, 0, -1, imp->vertices[0] + imp->firstSegmentDirection() * s, 1 | 2 | 4 | 64);
    }
    return handed.status();
}

Tarn::ErrorStatus KoDbSection::moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                                std::int32_t flags)
{
    KoDbImpSection* imp = impOf(this);
    if (appData.length() < 1 || !imp->hasEnoughVertices())
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    for (int i = 0; i < appData.length(); ++i) {
        const auto* record = static_cast<const KoDbImpSection::GripRecord*>(appData[i]);
        if (!record)
            return Tarn::eInvalidInput;
        switch (record->kind) {
        case kFirstVertex:
        case kSegmentEnd: (void)imp->moveVertex(record->vertexIndex, offset, true); break;
        case kSegment: (void)imp->moveSegment(record->index, offset); break;
        case kTopHeight:
        case kBottomHeight: {
            const bool top = record->kind == kTopHeight;
            const KoGeVector3d along = top ? imp->verticalDirection : -imp->verticalDirection;
            // The offset measured along the vertical direction; the flag bits ask for its z value as it is.
            const double h = (flags & 7) != 0 ? (top ? offset.z : -offset.z) : offset.dotProduct(along);
            // The reference picks which height the drag changes. A drag that would bring it to
            // zero or below is dropped, not cut short: a height of 3 with h = -2 becomes 1, but
            // with h = -5 it stays 3. Both heights thus remain positive under dragging.
            double& height = top ? imp->topHeight : imp->bottomHeight;
            if (height + h > 0.0)
                height += h;
            break;
        }
        default: break;
        }
    }
    return Tarn::eOk;
}

// ---- editing

Tarn::ErrorStatus KoDbImpSection::moveVertex(int index, const KoGeVector3d& offset, bool merge)
{
    if (offset.isZeroLength())
        return Tarn::eOk;
    const int n = count();
    if (index < 0 || index >= n)
        return Tarn::eInvalidInput;
    const std::vector<KoGePoint3d> held = vertices;
    // The first vertex carries the whole section with it. The saved back line of an open section
    // has to move by the same offset, or it would no longer fit when it is used again.
    if (index == 0) {
        for (KoGePoint3d& point : vertices)
            point += offset;
        for (KoGePoint3d& point : savedBackLine)
            point += offset;
    } else if (index == 1) {
        const KoGePoint3d origin = vertices[0];
        const KoGePoint3d target = vertices[1] + offset;
        KoGeMatrix3d turn;
        KoGeMatrix3d full;
        // turn swings the section about vertex 0 into the new direction, and full then also slides
        // it so that vertex 1 lands on the target. With vertex 0 at (0,0), vertex 1 going from
        // (10,0) to (0,20) gives a quarter turn and a slide of (0,10); a vertex 2 at (10,5) ends
        // at (-5,20), so later segments keep their lengths and angles.
        if (!(target - origin).isZeroLength()) {
            const double angle = (vertices[1] - origin).angleTo(target - origin, verticalDirection);
            turn = KoGeMatrix3d::rotation(angle, verticalDirection, origin);
            const KoGePoint3d turned = turn * vertices[1];
            full = KoGeMatrix3d::translation(target - turned) * turn;
        }
        const bool plain = !isClosed() && savedBackLine.empty();
        if (plain) {
            for (int i = 1; i < n; ++i)
                vertices[static_cast<std::size_t>(i)] = full * vertices[static_cast<std::size_t>(i)];
        } else {
            // An open section with a saved back line is treated as if closed: the saved points are
            // appended for the move and split off again afterwards, so one loop serves both cases.
            const bool fromSaved = !isClosed();
            if (fromSaved)
                vertices.insert(vertices.end(), savedBackLine.begin(), savedBackLine.end());
            // Counted again, because the saved points may just have been appended and n is then
            // out of date.
            const int all = count();
            // The last point lies behind vertex 0, which stays, so it is turned but not slid. With
            // three section vertices and two back points, the points 1 to 3 take full and point 4
            // takes turn.
            for (int i = 1; i <= all - 2; ++i)
                vertices[static_cast<std::size_t>(i)] = full * vertices[static_cast<std::size_t>(i)];
            vertices.back() = turn * vertices.back();
            if (fromSaved) {
                savedBackLine.assign(vertices.end() - 2, vertices.end());
                vertices.resize(vertices.size() - 2);
            }
        }
    } else {
        const KoGePoint3d target = vertices[static_cast<std::size_t>(index)] + offset;
        int same = -1;
        for (int j = 0; j < n; ++j)
            if (j != index && vertices[static_cast<std::size_t>(j)].isEqualTo(target))
                same = j;
        // Dropping a vertex onto another one removes the stretch between them. A back-line point
        // of a closed section is refused here, since the section needs both of its back points.
        if (same >= 0) {
            if (isClosed() && index >= sectionLineCount()) {
                vertices = held;
                return Tarn::eInvalidInput;
            }
            // One of the two coinciding vertices survives, along with everything outside the
            // stretch. In A B C D, dropping D on B erases C and D and leaves A B; dropping C on D
            // erases C and leaves A B D.
            if (same > index)
                vertices.erase(vertices.begin() + index, vertices.begin() + same);
            else
                vertices.erase(vertices.begin() + same + 1, vertices.begin() + index + 1);
        } else {
            const std::vector<KoGePoint3d> back = backLinePoints();
            if (index == sectionLineCount() - 1 && back.size() == 2) {
                // The back point behind the moved vertex follows it along the back line.
                const KoGePoint3d b = back[0];
                const KoGePoint3d a = back[1];
                const KoGePoint3d old = vertices[static_cast<std::size_t>(index)];
                KoGePoint3d foot;
                KoGePoint3d moved;
                // The side edge is shifted sideways to pass through the target and is then cut
                // with the back line. With the old vertex (10,0), back points b (10,-5) and a
                // (0,-5) and the target (12,1), the foot is (10,1), the new side runs along x =
                // 12, and the back point moves to (12,-5).
                if (kodb::section::footOnLine(target, b, old - b, foot) &&
                    kodb::section::intersectLines(a, b - a, target, (b + (target - foot)) - target, moved)) {
                    if (isClosed())
                        vertices[static_cast<std::size_t>(n - 2)] = moved;
                    else
                        savedBackLine[0] = moved;
                }
            }
            vertices[static_cast<std::size_t>(index)] = target;
            // The neighbouring segments are put right first and the whole is validated afterwards,
            // because the fix may itself change vertices. If either step fails, the vertices
            // return to the held copy.
            if (!fixBackwardSegments(index, index) || !validateVertices()) {
                vertices = held;
                return Tarn::eInvalidInput;
            }
        }
    }
    if (merge)
        mergeParallelSegments();
    return Tarn::eOk;
}

// Moves a segment sideways, parallel to itself, while its neighbours keep their directions and
// grow or shrink to meet it. A result that cannot be built or does not validate puts the held
// vertices back and returns eInvalidInput.
Tarn::ErrorStatus KoDbImpSection::moveSegment(int segment, const KoGeVector3d& offset)
{
    const int g = segmentCount();
    if (segment < 0 || segment >= g)
        return Tarn::eInvalidInput;
    const std::vector<KoGePoint3d> held = vertices;
    const int n = count();
    const int startIndex = segment;
    // The modulo makes the closing segment of a closed section end at vertex 0.
    const int endIndex = (segment + 1) % n;
    const KoGePoint3d oldStart = vertices[static_cast<std::size_t>(startIndex)];
    const KoGePoint3d oldEnd = vertices[static_cast<std::size_t>(endIndex)];
    const KoGeVector3d oldDirection = oldEnd - oldStart;
    // Just the part of the offset across the segment counts; a drag along it does nothing. With
    // the normal (0,1), an offset of (3,4) gives a shift of (0,4).
    const KoGeVector3d shift = segmentNormal(segment) * offset.dotProduct(segmentNormal(segment));
    const KoGePoint3d newStart = oldStart + shift;
    const KoGePoint3d newEnd = oldEnd + shift;
    auto fail = [&]() {
        vertices = held;
        return Tarn::eInvalidInput;
    };
    const bool hasPrevious = segment > 0 || isClosed();
    const int previousStart = segment > 0 ? segment - 1 : n - 1;
    const bool hasNext = segment < g - 1 || isClosed();
    const int nextEnd = (endIndex + 1) % n;
    KoGePoint3d start = newStart;
    KoGePoint3d end = newEnd;
    // The new start is where the shifted line meets the line of the previous segment. If that
    // segment runs from (0,0) to (0,10) and the shift is (0,4), the start becomes (0,14). Parallel
    // lines have no such point, so the move fails. Segment 0 has its start merely shifted.
    if (hasPrevious && segment > 0) {
        const KoGePoint3d p = vertices[static_cast<std::size_t>(previousStart)];
        if (!kodb::section::intersectLines(newStart, oldDirection, p, oldStart - p, start))
            return fail();
    }
    if (hasNext && (segment < g - 1 || isClosed())) {
        const KoGePoint3d q = vertices[static_cast<std::size_t>(nextEnd)];
        // The end is found in the same way on the next segment's line. The last segment takes the
        // plainly shifted end, also in a closed section.
        if (segment < g - 1 && !kodb::section::intersectLines(newEnd, oldDirection, q, q - oldEnd, end))
            return fail();
    }
    vertices[static_cast<std::size_t>(startIndex)] = start;
    vertices[static_cast<std::size_t>(endIndex)] = end;
    // A product of zero or less means that the segment has shrunk to nothing or turned round,
    // which happens when it is pushed past the point where its neighbours' lines cross.
    if ((end - start).dotProduct(oldDirection) <= 0.0 || !validateVertices())
        return fail();
    // The direction is tested once more because fixBackwardSegments may have moved the ends since
    // the first test.
    if (!fixBackwardSegments(startIndex, endIndex) || !validateVertices() ||
        (vertices[static_cast<std::size_t>(endIndex)] - vertices[static_cast<std::size_t>(startIndex)])
                .dotProduct(oldDirection) <= 0.0)
        return fail();
    return Tarn::eOk;
}

// Toggles the viewing side and carries the back line over to the other side of the first segment's
// plane, so that it stays behind the section as now seen. With fewer than two vertices there is no
// plane to mirror in, and the flag alone changes.
Tarn::ErrorStatus KoDbImpSection::flipViewingDirection()
{
    section()->assertWriteEnabled();
    flags ^= kViewAlongNormal;
    if (count() < 2)
        return Tarn::eAmbiguousInput;
    const KoGePoint3d origin = vertices[0];
    const KoGeVector3d across = normal();
    // Mirrors in the plane through vertex 0 across the normal, which must have unit length for the
    // formula to hold. With the origin (0,0) and the normal (0,1), the point (4,-5) becomes (4,5).
    // The sign of the normal makes no difference.
    auto mirror = [&](KoGePoint3d& point) { point -= across * (2.0 * (point - origin).dotProduct(across)); };
    // A closed section keeps its back line as its last two vertices; otherwise the saved one is
    // mirrored, so that it fits the new side when it is used again.
    if (isClosed() && count() >= 4) {
        mirror(vertices[static_cast<std::size_t>(count() - 2)]);
        mirror(vertices[static_cast<std::size_t>(count() - 1)]);
    } else {
        for (KoGePoint3d& point : savedBackLine)
            mirror(point);
    }
    return Tarn::eAmbiguousInput;
}

Tarn::ErrorStatus KoDbSection::transformBy(const KoGeMatrix3d& transform)
{
    assertWriteEnabled();
    KoDbImpSection* imp = impOf(this);
    if (imp->count() == 0)
        return Tarn::eOk;
    // Both level points are taken before the vertices move, as vertex 0 is overwritten below and
    // the old levels could not be found afterwards.
    const KoGePoint3d top = imp->vertices[0] + imp->verticalDirection * imp->topHeight;
    const KoGePoint3d bottom = imp->vertices[0] - imp->verticalDirection * imp->bottomHeight;
    for (KoGePoint3d& point : imp->vertices)
        point = transform * point;
    for (KoGePoint3d& point : imp->savedBackLine)
        point = transform * point;
    const KoGePoint3d newTop = transform * top;
    const KoGePoint3d newBottom = transform * bottom;
    // The heights are measured again between transformed points, so they pick up any scale: under
    // a uniform scale of 2, a height of 5 becomes 10. Being distances, they never turn negative
    // under a mirroring.
    imp->topHeight = imp->vertices[0].distanceTo(newTop);
    imp->bottomHeight = imp->vertices[0].distanceTo(newBottom);
    // The vertical direction turns with the section, so that a tilted section keeps its plane and normal.
    KoGeVector3d vertical = imp->verticalDirection;
    vertical.transformBy(transform);
    // The scale already sits in the heights, so the direction goes back to unit length; otherwise
    // it would count twice wherever a height is multiplied by it.
    imp->verticalDirection = unit(vertical);
    return Tarn::eOk;
}

// Tests the section's own level, then the top, then the bottom, and last the upright edges; the
// first hit wins. On a miss the index is -1 and the item kSubItemNone, while closestPoint keeps
// its old value. A hit on an upright edge also reports kSubItemNone, so callers must look at the
// returned bool.
bool KoDbSection::hitTest(const KoGePoint3d& point, int* segmentIndex, KoGePoint3d* closestPoint,
                          SubItem* subItem) const
{
    if (segmentIndex)
        *segmentIndex = -1;
    if (subItem)
        *subItem = kSubItemNone;
    const KoDbImpSection* imp = impOf(this);
    if (imp->segmentCount() == 0)
        return false;
    auto report = [&](int index, const KoGePoint3d& closest, SubItem item) {
        if (segmentIndex)
            *segmentIndex = index;
        if (closestPoint)
            *closestPoint = closest;
        if (subItem)
            *subItem = item;
        return true;
    };
    const std::int32_t rows[3][2] = {{kSubItemSectionLine, kSubItemBackLine},
                                     {kSubItemSectionLineTop, kSubItemBackLineTop},
                                     {kSubItemSectionLineBottom, kSubItemBackLineBottom}};
    for (const auto& row : rows) {
        const std::vector<KoGePoint3d> points = imp->subItemPoints(row[0] | row[1], false);
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            KoGePoint3d closest;
            if (!onSegment(point, points[i], points[i + 1], closest))
                continue;
            // In a closed section the points run on from the section line into the back line, so
            // the index tells which part was hit. With two section-line segments, 0 and 1 belong
            // to the section line and from 2 on to the back line.
            const bool backPart = imp->isClosed() && static_cast<int>(i) >= imp->sectionLineSegmentCount();
            return report(static_cast<int>(i), closest, static_cast<SubItem>(backPart ? row[1] : row[0]));
        }
    }
    const std::vector<KoGePoint3d> top = imp->subItemPoints(kSubItemSectionLineTop | kSubItemBackLineTop, false);
    const std::vector<KoGePoint3d> bottom =
        imp->subItemPoints(kSubItemSectionLineBottom | kSubItemBackLineBottom, false);
    for (const auto* copies : {&top, &bottom}) {
        // The upright edges pair a copy with the vertex of the same index, so a list of another
        // length cannot be matched and is passed over.
        if (copies->size() != imp->vertices.size())
            continue;
        for (std::size_t i = 0; i + 1 < copies->size(); ++i) {
            KoGePoint3d closest;
            if (onSegment(point, (*copies)[i], imp->vertices[i], closest))
                return report(static_cast<int>(i), closest, kSubItemNone);
        }
    }
    return false;
}

// Puts a step into the section line at the picked point: two new vertices are inserted and the
// rest of the section line moves over by a quarter of the width. The point must lie on the section
// line at its own, the top or the bottom level.
Tarn::ErrorStatus KoDbSection::createJog(const KoGePoint3d& point)
{
    assertWriteEnabled();
    KoDbImpSection* imp = impOf(this);
    int segment = -1;
    KoGePoint3d at = point;
    SubItem item = kSubItemNone;
    if (!hitTest(point, &segment, &at, &item) ||
        (item != kSubItemSectionLine && item != kSubItemSectionLineTop && item != kSubItemSectionLineBottom))
        return Tarn::eInvalidInput;
    if (segment < 0 || segment >= imp->segmentCount())
        return Tarn::eInvalidInput;
    // A hit at the top or bottom level is dropped back onto the segment itself, since the vertices
    // lie at the section's own level.
    if (item != kSubItemSectionLine) {
        const KoGePoint3d start = imp->vertices[static_cast<std::size_t>(segment)];
        KoGePoint3d foot;
        if (!kodb::section::footOnLine(at, start, imp->segmentEnd(segment) - start, foot))
            return Tarn::eInvalidInput;
        at = foot;
    }
    const std::vector<KoGePoint3d> held = imp->vertices;
    for (int j = 0; j < imp->count(); ++j) {
        if (!imp->vertices[static_cast<std::size_t>(j)].isEqualTo(at))
            continue;
        // A pick on an existing vertex would make a segment without length, so the point moves a
        // tenth of a segment inwards. On a line from x = 0 to x = 10, a pick at 0 becomes 1 and a
        // pick at 10 becomes 9. hitTest reports the earlier segment at a shared vertex, so
        // stepping towards the previous vertex stays on that segment.
        at += j == 0
                  ? (imp->vertices[1] - imp->vertices[0]) * 0.1
                  : (imp->vertices[static_cast<std::size_t>(j - 1)] - imp->vertices[static_cast<std::size_t>(j)]) * 0.1;
        break;
    }
    const KoGeVector3d jog = imp->segmentNormal(segment).isCodirectionalTo(imp->normal())
                                 ? imp->viewingDirection()
                                 : -imp->segmentNormal(segment);
    const KoGeVector3d shift = jog * (0.25 * imp->width());
    const KoGePoint3d q = at + shift;
    // The old end of the segment now stands at segment + 3, and it and the section-line vertices
    // after it take the same shift. A line A B thus becomes A, at, q and B shifted, with the last
    // piece parallel to the first. The back points are left out of this loop.
    imp->vertices.insert(imp->vertices.begin() + segment + 1, {at, q});
    for (int i = segment + 3; i < imp->sectionLineCount(); ++i)
        imp->vertices[static_cast<std::size_t>(i)] += shift;
    // The shifted line may no longer fit the back line of a closed section, so the two back points
    // are dropped and default ones are worked out. They must leave the list first, so that the
    // computation sees just the section line.
    if (imp->isClosed() && !imp->validateVertices()) {
        KoGePoint3d behindLast;
        KoGePoint3d behindFirst;
        imp->vertices.resize(imp->vertices.size() - 2);
        const std::int32_t state = imp->state;
        // The state is switched to plane for this one computation and put back straight after, so
        // the section's state is unchanged outside it.
        imp->state = kStatePlane;
        imp->computeDefaultBackLine(behindLast, behindFirst);
        imp->state = state;
        imp->vertices.push_back(behindLast);
        imp->vertices.push_back(behindFirst);
    }
    // This second check covers open sections and the newly made back line alike. On failure the
    // vertices, including any old back points, come back from the held copy.
    if (!imp->validateVertices()) {
        imp->vertices = held;
        return Tarn::eInvalidInput;
    }
    return Tarn::eOk;
}

// ---- regeneration of what the section cuts

Tarn::ErrorStatus kodbRegenSectionableObjects(const KoDbSection* section)
{
    KoDbDatabase* database = section ? section->database() : nullptr;
    if (!database)
        return Tarn::eNotInDatabase;
    // A call made while another is running returns eOk without doing anything. Every path below
    // must therefore reach the line that resets the flag, or later calls would do nothing.
    if (gRegenerating)
        return Tarn::eOk;
    gRegenerating = true;
    std::vector<KoDbObjectId> ids;
    KoDbSymbolTable* blocks = nullptr;
    Tarn::ErrorStatus status = database->getBlockTable(blocks, KoDb::kForRead);
    if (status == Tarn::eOk) {
        KoDbSymbolTableIterator* records = nullptr;
        status = blocks->newIterator(records);
        // The walk covers all block records, so bodies inside block definitions are found too. A
        // record that cannot be read or opened is skipped without failing the call.
        for (; status == Tarn::eOk && !records->done(); records->step()) {
            KoDbObjectId recordId;
            if (records->getRecordId(recordId) != Tarn::eOk)
                continue;
            KoDbObjectPointer<KoDbBlockTableRecord> record(recordId, KoDb::kForRead);
            if (record.status() != Tarn::eOk)
                continue;
            KoDbBlockTableRecordIterator* entities = nullptr;
            // Without an iterator the walk stops with eOutOfMemory, but it leaves by break, so the
            // clean-up below still runs and the ids found so far are still queued.
            if (record->newIterator(entities) != Tarn::eOk) {
                status = Tarn::eOutOfMemory;
                break;
            }
            for (; !entities->done(); entities->step()) {
                KoDbEntity* entity = nullptr;
                if (entities->getEntity(entity, KoDb::kForRead) != Tarn::eOk)
                    continue;
                // Block references count as well, because what they show may contain such bodies.
                // The ids are kept instead of the entities, which are closed again at once.
                if (KoDb3dSolid::cast(entity) || KoDbSurface::cast(entity) || KoDbBody::cast(entity) ||
                    KoDbRegion::cast(entity) || KoDbBlockReference::cast(entity))
                    ids.push_back(entity->objectId());
                (void)entity->close();
            }
            delete entities;
        }
        delete records;
        (void)blocks->close();
    }
    // Queuing waits until the walk is over, when the records, the entities and the block table
    // have been closed again. An empty list is not queued.
    if (!ids.empty())
        (void)kodbQueueForRegen(ids.data(), static_cast<int>(ids.size()));
    gRegenerating = false;
    return status;
}
