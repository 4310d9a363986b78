// Section geometry: solids, regions, bodies and surfaces cut by a section plane into the intersection boundary,
// the intersection fill, the background and foreground geometry and the curve tangency lines.

#include <kodb/attachments/sections/section.h>
#include <kodb/attachments/sections/section_settings.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/curve.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/curves/circ_arc2d.h>
#include <kodb/geometry/curves/line2d.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/solids/entities/body.h>
#include <kodb/solids/entities/entity_conversion.h>
#include <kodb/solids/entities/region.h>
#include <kodb/solids/entities/solid3d.h>
#include <kodb/solids/entities/surface.h>
#include <kodb/symbols/linetypes/linetype_table.h>
#include <kodb/symbols/tables/symbol_table.h>

#include "attachments/sections/messages.h"
#include "attachments/sections/section_cutting.h"
#include "attachments/sections/section_generation.h"
#include "attachments/sections/section_imp.h"
#include "database/entities/exploded_pieces.h"
#include "entities/hatches/hatch_imp.h"
#include "entities/modeler_base/modeler_calls.h"
#include "foundation/basics/message.h"
#include "solids/modeler/cutting_bodies.h"

#include <cmath>
#include <memory>
#include <new>
#include <utility>

namespace {

using Settings = KoDbSectionSettings;

// These bits live in SectionLine::mode, and cutFlagsOf translates the foreground, plane and volume
// bits for the cutting calls. kSplitOnly travels apart from them, in the flags argument of the
// generation. kMode2d and kSheetWithoutCaps share the value 16 but never meet in one word, the
// second being added only to the flags of the sheet cut.
constexpr std::uint32_t kModeForeground = 1;
constexpr std::uint32_t kModePlane = 2;
constexpr std::uint32_t kModeVolume = 4;
constexpr std::uint32_t kMode2d = 16;
constexpr std::uint32_t kSplitOnly = 32;
// The sheet cut's switch that leaves out the outlines at the top and bottom planes.
constexpr std::uint32_t kSheetWithoutCaps = 16;
// The highest estimate that makeSectionFillHatch still evaluates: 1000000 lines pass, 1000001 are
// refused as too dense.
constexpr std::int32_t kMostHatchLines = 1000000;

ENTITY* asEntity(BODY* body)
{
    return reinterpret_cast<ENTITY*>(body);
}

void erase(BODY*& body)
{
    // Null is accepted, and the caller's pointer is null afterwards, so a body erased early is
    // passed over when a guard later reaches the same variable.
    if (body)
        (void)kodb::modelerDeleteEntity(asEntity(body));
    body = nullptr;
}

/// Erases the bodies that no entity took over when the work on them ends, a throw among its ways out: a list of
/// them, or one held where it stands (null once taken).
class ErasedOnExit
{
public:
    // The guard keeps the address of the list and reads it at the end, so bodies added later are
    // covered too. It has to be declared after the list or pointer that it watches, so that it is
    // destroyed first.
    explicit ErasedOnExit(std::vector<BODY*>& bodies) : mBodies(&bodies) {}
    explicit ErasedOnExit(BODY*& body) : mBody(&body) {}
    ErasedOnExit(const ErasedOnExit&) = delete;
    ErasedOnExit& operator=(const ErasedOnExit&) = delete;
    ~ErasedOnExit()
    {
        if (mBody)
            erase(*mBody);
        if (mBodies)
            for (BODY*& body : *mBodies)
                erase(body);
    }

private:
    std::vector<BODY*>* mBodies = nullptr;
    BODY** mBody = nullptr;
};

KoGeVector3d unit(const KoGeVector3d& vector)
{
    // Two coinciding points have no direction to normalize; a default vector comes back for them.
    return vector.isZeroLength() ? KoGeVector3d() : vector.normal();
}

/// What the settings of the current type ask for.
struct Summary
{
    // These initial values are the answer for a section whose settings cannot be read. For types
    // other than 2D they also stand for whatever summaryOf does not ask about: the background
    // stays on and the tangency lines stay off.
    std::int32_t type = 0;
    bool fill = false;
    bool background = true;
    bool foreground = false;
    bool tangency = false;
    bool hiddenBackground = true;
    bool hiddenForeground = true;
    bool divisionLines = true;
    bool is2d() const { return type == Settings::kType2d; }
};

Summary summaryOf(const KoDbSection& section)
{
    Summary summary;
    KoDbSectionSettings* settings = nullptr;
    // A section without settings is still cut, with the defaults of Summary.
    if (section.getSettings(settings, KoDb::kForRead) != Tarn::eOk)
        return summary;
    const auto type = settings->currentSectionType();
    summary.type = type;
    summary.fill = settings->visibility(type, Settings::kGeomFill);
    summary.foreground = settings->visibility(type, Settings::kGeomForeground);
    if (type == Settings::kType2d) {
        summary.background = settings->visibility(type, Settings::kGeomBackground);
        summary.tangency = settings->visibility(type, Settings::kGeomTangency);
        summary.hiddenBackground = settings->hiddenLine(type, Settings::kGeomBackground);
        summary.hiddenForeground = settings->hiddenLine(type, Settings::kGeomForeground);
        summary.divisionLines = settings->divisionLines(type, Settings::kGeomBoundary);
    }
    // Only settings that the section refers to by id were opened and need closing. With a null id
    // the section holds the object by pointer, and there is nothing to close. boundaryAndFill and
    // applySectionSettings follow the same rule.
    if (!section.getSettings().isNull())
        (void)settings->close();
    return summary;
}

/// The section's data that every generator reads.
struct SectionLine
{
    // The vertices as the section gives them, a back line at their end included. The first one
    // also fixes the plane on which boundary curves are projected.
    std::vector<KoGePoint3d> vertices;
    // The path whose segments cut the faces. A full 2D generation leaves the two back vertices off
    // it, while a closed 3D section runs it back to its first vertex.
    std::vector<KoGePoint3d> cutting;
    // The outline that divides the body into back and front. Unless the state is plane it ends
    // where it began, in 2D as well as in 3D.
    std::vector<KoGePoint3d> closed;
    KoGeVector3d vertical;
    KoGeVector3d normal;
    KoGeVector3d viewing;
    std::int32_t state = KoDbSection::kStatePlane;
    // The heights are measured from the section line, top upward and bottom downward, and stay 0
    // unless the state is volume.
    double top = 0.0;
    double bottom = 0.0;
    std::uint32_t mode = 0;
};

/// eInvalidInput for a section line of fewer than two vertices, eOutOfMemory when they cannot be read.
Tarn::ErrorStatus prepare(const KoDbSection& section, const Summary& summary, std::uint32_t flags, SectionLine& line)
{
    KoGePoint3dArray points;
    // Only a shortage is answered at once; any other failure leaves too few points and is caught
    // by the count below.
    if (const Tarn::ErrorStatus status = section.getVertices(points); status == Tarn::eOutOfMemory)
        return status;
    if (points.length() < 2)
        return Tarn::eInvalidInput;
    for (int i = 0; i < points.length(); ++i)
        line.vertices.push_back(points[i]);
    line.vertical = section.verticalDirection();
    line.normal = section.normal();
    line.viewing = section.viewingDirection();
    line.state = section.state();
    if (line.state == KoDbSection::kStateVolume) {
        line.top = section.height(KoDbSection::kHeightTop);
        line.bottom = section.height(KoDbSection::kHeightBottom);
        line.mode |= kModeVolume;
    }
    // A split-only run treats a 2D section like a 3D one, so generateForEntity hands over the
    // parts as entities and does not flatten them one by one.
    const bool as2d = summary.is2d() && !(flags & kSplitOnly);
    if (as2d)
        line.mode |= kMode2d;
    // Hidden lines of the foreground are drawn from the front part as well, so a 2D section needs
    // that part even when its visible foreground is off. The test asks for the type and not for
    // as2d, so a split-only run keeps the front part too.
    if (summary.foreground || (summary.is2d() && summary.hiddenForeground))
        line.mode |= kModeForeground;
    if (line.state == KoDbSection::kStatePlane)
        line.mode |= kModePlane;
    line.cutting = line.vertices;
    line.closed = line.vertices;
    // Take a closed section A, B, C with back vertices D, E. In a full 2D generation cutting
    // becomes A, B, C and closed becomes A, B, C, D, E, A; in 3D both are A, B, C, D, E, A. In the
    // plane state both stay equal to the vertices.
    if (line.state != KoDbSection::kStatePlane) {
        if (as2d && line.cutting.size() >= 4)
            line.cutting.resize(line.cutting.size() - 2);
        else if (!line.cutting.front().isEqualTo(line.cutting.back()))
            line.cutting.push_back(line.cutting.front());
        if (!line.closed.front().isEqualTo(line.closed.back()))
            line.closed.push_back(line.closed.front());
    }
    return Tarn::eOk;
}

std::uint32_t cutFlagsOf(std::uint32_t mode)
{
    // The 2D bit has no counterpart here: cutFaces and generateForEntity act on it themselves.
    std::uint32_t flags = 0;
    if (mode & kModeForeground)
        flags |= kodb::kSectionKeepRest;
    if (mode & kModePlane)
        flags |= kodb::kSectionExtendEnds;
    if (mode & kModeVolume)
        flags |= kodb::kSectionHeights;
    return flags;
}

/// The planar region of the outline, or the modeler's failure with none.
Tarn::ErrorStatus regionOf(const std::vector<KoGePoint3d>& points, BODY*& region)
{
    // One bulge of zero for each point makes every side of the outline straight. The outline must
    // come closed, its last point equal to its first, as both callers in cutFaces pass it.
    std::vector<double> bulges(points.size(), 0.0);
    return kodb::makeRegion(static_cast<std::int32_t>(points.size()), points.data(), bulges.data(), region);
}

/// Intersects the region, which it erases, with a copy of the body; the cut face joins the list when something is
/// common. The list takes its room first, so that a face made is never lost.
Tarn::ErrorStatus cutWith(BODY* region, BODY* body, std::vector<BODY*>& faces)
{
    // The region is a parameter by value, so the guard clears only this copy of the pointer. The
    // caller's own pointer is stale after the call, whatever the result, and must not be used or
    // erased again.
    const ErasedOnExit regionGone(region);
    faces.reserve(faces.size() + 1);
    ENTITY* made = nullptr;
    // The intersection changes its operand, and the body still belongs to the entity being cut, so
    // the work is done on a copy. Failures to copy other than a shortage are reported as one
    // general modeling failure.
    if (const Tarn::ErrorStatus status = kodb::modelerCopyEntity(asEntity(body), made, true);
        status != Tarn::eOk || !made)
        return status == Tarn::eOutOfMemory ? status : Tarn::eGeneralModelingFailure;
    BODY* copy = reinterpret_cast<BODY*>(made);
    const ErasedOnExit copyGone(copy);
    if (const Tarn::ErrorStatus status = kodb::modelerBoolOperBodies(KoDb::kBoolIntersect, region, copy);
        status != Tarn::eOk)
        return status;
    // The result of the intersection arrives in the copy. An empty one stays there for the guard
    // to erase; a real face goes to the list, and the pointer is nulled so that the guard does not
    // erase what the list now owns.
    if (copy && kodb::isEmpty(copy) == 0) {
        (void)kodb::modelerRemoveColor(asEntity(copy));
        faces.push_back(copy);
        copy = nullptr;
    }
    return Tarn::eOk;
}

/// The faces of the body in the slabs of the section line's segments, and with the volume state of a 3D section
/// in its two caps.
Tarn::ErrorStatus cutFaces(BODY* body, const SectionLine& line, std::vector<BODY*>& faces)
{
    // The test fills in a reference point and a reach for the body, from which the slabs below get
    // their extent. A nonzero answer means that there is nothing to cut, which callers treat as an
    // ordinary outcome and not as a failure.
    KoGePoint3d reference;
    double reach = 1.0;
    const int test = sectionLineBodyTest(body, line.cutting, line.vertical, line.viewing, line.top, line.bottom,
                                         cutFlagsOf(line.mode), reference, reach);
    if (test != 0)
        return Tarn::eNoIntersections;
    const bool volume = (line.mode & kModeVolume) != 0;
    // With the volume state the slab runs between the two heights: top 3 and bottom 2 give a
    // height of 5 starting at -2. Otherwise it is centered on the reference point: a reference 10
    // above the first vertex and a reach of 6 give a height of 6 starting at 7, so the slab spans
    // 7 to 13.
    const double height = volume ? line.top + line.bottom : reach;
    const double start = volume ? -line.bottom : (reference - line.vertices[0]).dotProduct(line.vertical) - reach / 2;
    const KoGeVector3d rise = line.vertical * height;
    const KoGeMatrix3d lift = KoGeMatrix3d::translation(line.vertical * start);
    const std::size_t n = line.cutting.size();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        KoGePoint3d a = line.cutting[i];
        KoGePoint3d b = line.cutting[i + 1];
        // In the plane state the line goes on past its ends, so the outer segments are lengthened
        // until they pass the body. With the reference 4 away from the first vertex and a reach of
        // 6, the start moves back by 10. A line of two vertices has one segment, which is
        // lengthened at both ends.
        if (line.mode & kModePlane) {
            const KoGeVector3d along = unit(b - a);
            if (i == 0)
                a -= along * (reference.distanceTo(line.cutting[0]) + reach);
            if (i + 2 == n)
                b += along * (reference.distanceTo(line.cutting[n - 2]) + reach);
        }
        // A segment that the modeler cannot cut adds nothing; the others go on. A shortage is no such failure: it
        // ends the cut.
        BODY* region = nullptr;
        // The rectangle is built at the level of the section line and then lifted to the start of
        // the slab. Its first point is repeated to close it.
        if (const Tarn::ErrorStatus status = regionOf({a, b, b + rise, a + rise, a}, region); status != Tarn::eOk) {
            if (status == Tarn::eOutOfMemory)
                return status;
            continue;
        }
        if (kodb::modelerTransformBody(region, lift) == Tarn::eOutOfMemory) {
            erase(region);
            return Tarn::eOutOfMemory;
        }
        // The region belongs to cutWith from here on. Any failure other than a shortage costs only
        // this segment's face.
        if (cutWith(region, body, faces) == Tarn::eOutOfMemory)
            return Tarn::eOutOfMemory;
    }
    // The caps close the volume at its two heights, at 3 and at -2 for top 3 and bottom 2. They
    // need cutting as a closed outline, which a 2D section does not have. Unlike a segment, a cap
    // that fails ends the cut.
    if (volume && !(line.mode & kMode2d)) {
        for (const double level : {line.top, -line.bottom}) {
            BODY* cap = nullptr;
            if (const Tarn::ErrorStatus status = regionOf(line.cutting, cap); status != Tarn::eOk)
                return status == Tarn::eOutOfMemory ? status : Tarn::eGeneralModelingFailure;
            if (kodb::modelerTransformBody(cap, KoGeMatrix3d::translation(line.vertical * level)) ==
                Tarn::eOutOfMemory) {
                erase(cap);
                return Tarn::eOutOfMemory;
            }
            if (const Tarn::ErrorStatus status = cutWith(cap, body, faces); status != Tarn::eOk)
                return status;
        }
    }
    return Tarn::eOk;
}

bool isBoundaryCurve(const KoDbEntity* entity)
{
    return KoDbCurve::cast(entity) != nullptr;
}

/// The curves of a region's boundary; pieces that are no curves are exploded again. A region that cannot be taken
/// apart gives none; eOutOfMemory when the pieces or the list of curves find no room, the curves appended so far
/// left in it.
/// Deletes the entities of a list from the given index on: those a failure leaves undelivered.
void deleteFrom(KoArray<KoDbEntity*>& entities, int from)
{
    // The slots keep their stale pointers, so the list must not be read for those entities
    // afterwards. Slots that are already null do no harm to the delete.
    for (int i = from; i < entities.length(); ++i)
        delete entities[i];
}

/// Deletes the entities of a working list when it goes, however the work ends; those handed on are null by then.
struct DeletedOnExit
{
    // A reference to the list, not a copy of it: slots filled after the guard was made are
    // covered, and the guard has to be declared after the list so that it runs while the list
    // still exists.
    KoArray<KoDbEntity*>& entities;
    ~DeletedOnExit() { deleteFrom(entities, 0); }
};

// Explodes the region into a working list and sorts the pieces. A curve moves to the result; any
// other piece is taken apart by a recursive call and itself deleted with the working list. A
// region that explodes into two inner regions thus gives the curves of both in one list.
Tarn::ErrorStatus curvesOfRegion(const KoDbEntity& region, KoArray<KoDbEntity*>& curves)
{
    KoArray<KoDbEntity*> pieces;
    const DeletedOnExit owned{pieces};
    if (const Tarn::ErrorStatus status = region.explode(pieces); status != Tarn::eOk)
        return status == Tarn::eOutOfMemory ? status : Tarn::eOk;
    for (int i = 0; i < pieces.length(); ++i) {
        if (isBoundaryCurve(pieces[i])) {
            KoDbEntity* piece = pieces[i];
            // The slot is cleared before the handover because appendPiece answers for the piece
            // whether or not it finds room; with the slot still set, the guard would delete it a
            // second time.
            pieces[i] = nullptr;
            if (!kodb::appendPiece(curves, piece))
                return Tarn::eOutOfMemory;
            continue;
        }
        if (const Tarn::ErrorStatus status = curvesOfRegion(*pieces[i], curves); status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

/// A curve of the boundary as edges in the hatch's plane: lines as they are, anything else through points along it.
/// eOutOfMemory when the lists find no room; the edges appended so far stay in the caller's list.
Tarn::ErrorStatus appendEdges(const KoDbCurve& curve, const KoGeMatrix3d& toPlane, KoArray<KoGeCurve2d*>& edges,
                              KoArray<std::int32_t>& types)
{
    // After the transformation the remaining coordinate is the distance along the normal. It is
    // the same for a whole planar boundary and is carried by the hatch as its elevation, so it is
    // dropped here.
    auto flat = [&](const KoGePoint3d& point) {
        const KoGePoint3d in = toPlane * point;
        return KoGePoint2d(in.x, in.y);
    };
    double from = 0.0;
    double to = 0.0;
    // A curve without a parameter range adds no edge and is not a failure.
    if (curve.getStartParam(from) != Tarn::eOk || curve.getEndParam(to) != Tarn::eOk)
        return Tarn::eOk;
    // A line needs only its two ends. Any other curve is divided evenly in its parameter into 32
    // steps: for a range from 0 to 6.4 the points lie 0.2 apart, with step 16 at 3.2.
    const int steps = KoDbLine::cast(&curve) ? 1 : 32;
    KoGePoint3d previous;
    (void)curve.getPointAtParam(from, previous);
    for (int i = 1; i <= steps; ++i) {
        KoGePoint3d next;
        (void)curve.getPointAtParam(from + (to - from) * i / steps, next);
        // Points that coincide give no edge, so a degenerate curve or a stretch where the curve
        // stands still puts no edge of zero length in the loop.
        if (!next.isEqualTo(previous)) {
            auto edge = std::make_unique<KoGeLineSeg2d>(flat(previous), flat(next));
            // The edge stays with its smart pointer until the list has it. Both lists grow in
            // step, one type for each edge; if the type finds no room, the edge is already in the
            // list and the caller deletes it from there.
            if (edges.append(edge.get()) < 0)
                return Tarn::eOutOfMemory;
            (void)edge.release();
            if (types.append(KoDbHatch::kLine) < 0)
                return Tarn::eOutOfMemory;
        }
        previous = next;
    }
    return Tarn::eOk;
}

/// The boundary curves joined into closed chains by their ends.
std::vector<std::vector<const KoDbCurve*>> chainsOf(const KoArray<KoDbEntity*>& curves)
{
    // The chains only borrow the curves, so the list passed in must outlive them. Entries that are
    // no curves are left out.
    std::vector<const KoDbCurve*> open;
    for (int i = 0; i < curves.length(); ++i)
        if (const KoDbCurve* curve = KoDbCurve::cast(curves[i]))
            open.push_back(curve);
    std::vector<std::vector<const KoDbCurve*>> chains;
    // Ends within this tolerance count as the same point, since neighboring edges from the modeler
    // need not agree to the last digit.
    const KoGeTol tolerance(1e-6, 1e-6);
    while (!open.empty()) {
        // The first curve left over starts a chain, and curves are added whose start meets its
        // current end. From AB, CD, BC and DA the chain grows to AB, BC, CD, DA. Curves are not
        // turned around. Every pass takes at least one curve off the open list, so the loop ends.
        std::vector<const KoDbCurve*> chain{open.front()};
        open.erase(open.begin());
        KoGePoint3d end;
        (void)chain.back()->getEndPoint(end);
        for (bool grew = true; grew;) {
            grew = false;
            for (auto it = open.begin(); it != open.end(); ++it) {
                KoGePoint3d start;
                (void)(*it)->getStartPoint(start);
                if (start.isEqualTo(end, tolerance)) {
                    chain.push_back(*it);
                    (void)(*it)->getEndPoint(end);
                    // Erasing invalidates the iterator, so the search leaves the list at once and
                    // starts over with the new end.
                    open.erase(it);
                    grew = true;
                    break;
                }
            }
        }
        chains.push_back(std::move(chain));
    }
    return chains;
}

// The pointer returned is borrowed: the entity keeps its body, so callers cut copies and must not
// erase it. An entity of another kind gives null.
BODY* bodyOf(const KoDbEntity& entity)
{
    if (const KoDb3dSolid* solid = KoDb3dSolid::cast(&entity))
        return static_cast<BODY*>(solid->body());
    if (const KoDbRegion* region = KoDbRegion::cast(&entity))
        return static_cast<BODY*>(region->body());
    if (const KoDbBody* body = KoDbBody::cast(&entity))
        return static_cast<BODY*>(body->body());
    if (const KoDbSurface* surface = KoDbSurface::cast(&entity))
        return static_cast<BODY*>(surface->body());
    return nullptr;
}

} // namespace

namespace kodb::section {

Tarn::ErrorStatus boundaryCurves(const KoDbEntity& region, KoArray<KoDbEntity*>& curves)
{
    return curvesOfRegion(region, curves);
}

Tarn::ErrorStatus getDivisionPlanes(const KoDbSection* section, std::vector<KoGePlane>& planes)
{
    // A jog needs segments on both sides of it, so a line of two vertices has no division planes.
    // flattenBodies passes over this failure and simply removes nothing.
    if (!section || section->numVertices() <= 2)
        return Tarn::eInvalidInput;
    KoGePoint3dArray points;
    (void)section->getVertices(points);
    int count = points.length();
    // Unless the state is plane, the last two vertices are the back line, whose segments are no
    // jogs.
    if (section->state() != KoDbSection::kStatePlane)
        count -= 2;
    const KoGeVector3d viewing = section->viewingDirection();
    const KoGeVector3d vertical = section->verticalDirection();
    for (int i = 0; i + 1 < count; ++i) {
        // A segment that runs along the viewing direction is a jog. For the points (0,0,0),
        // (5,0,0), (5,3,0), (9,3,0) viewed along y, only the step from the second to the third
        // point qualifies, and it gives one upright plane through (5,0,0).
        const KoGeVector3d step = points[i + 1] - points[i];
        if (step.isZeroLength() || !step.isParallelTo(viewing))
            continue;
        planes.emplace_back(points[i], step.normal(), vertical);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus flattenBodies(const KoDbSection& section, Darray& bodies, bool visible, bool hidden,
                                KoArray<KoDbEntity*>& results, int divisionMode)
{
    // At least one body and one kind of line must be asked for; this and the failures to get the
    // plane come before anything is added to the results.
    if (bodies.length() == 0 || (!visible && !hidden))
        return Tarn::eInvalidInput;
    KoGePoint3d origin;
    if (section.getVertex(0, origin) != Tarn::eOk)
        return Tarn::eInvalidInput;
    KoGeVector3d along;
    KoGeVector3d vertical;
    if (section.plane(along, vertical) != Tarn::eOk)
        return Tarn::eInvalidInput;
    const KoGePlane plane(origin, along, vertical);
    std::vector<KoGePlane> divisions;
    // Mode 1 removes the curves in the jog planes from the visible lines and mode 2 from the
    // hidden ones; any other value keeps them all.
    if (divisionMode == 1 || divisionMode == 2)
        (void)getDivisionPlanes(&section, divisions);
    Darray seenVisible;
    Darray seenHidden;
    const Tarn::ErrorStatus status =
        modelerFlattenAhl(bodies, -section.viewingDirection(), plane, seenVisible, seenHidden);
    const KoGeVector3d normal = plane.normal();
    // The edges not yet handed to a conversion are deleted however the flattening ends, a throw among its ways out.
    struct Left
    {
        Darray& visible;
        Darray& hidden;
        ~Left()
        {
            for (Darray* edges : {&visible, &hidden})
                for (std::int32_t i = 0; i < edges->length(); ++i)
                    if (void* edge = edges->at(i))
                        (void)modelerDeleteEntity(static_cast<ENTITY*>(edge));
        }
    } const left{seenVisible, seenHidden};
    // A curve that finds no room is deleted, with every edge after it, and the shortage is the answer.
    Tarn::ErrorStatus shortage = Tarn::eOk;
    // The curves of one kind are collected in a list of their own first, so that the removal by
    // division planes cannot touch what the results already held, such as curves from an earlier
    // call.
    auto take = [&](Darray& edges, bool wanted, bool dropDivisions) {
        KoArray<KoDbEntity*> curves;
        const DeletedOnExit owned{curves};
        const std::int32_t count = edges.length();
        for (std::int32_t i = 0; i < count; ++i) {
            auto* edge = static_cast<ENTITY*>(edges.at(i));
            // From here the edge is either deleted or handed to the conversion, so the slot is
            // cleared to keep the closing cleanup from deleting it again.
            edges[i] = nullptr;
            if (!wanted || shortage != Tarn::eOk) {
                (void)modelerDeleteEntity(edge);
                continue;
            }
            if (KoDbEntity* curve = acisEntity2KoDbEntity(true, edge, true, false, &normal, false))
                if (!appendPiece(curves, curve))
                    shortage = Tarn::eOutOfMemory;
        }
        if (dropDivisions && shortage == Tarn::eOk)
            for (const KoGePlane& division : divisions)
                (void)removeCurvesByPlane(curves, &division, true);
        // The loop stops at the first curve without room; those behind it are still in the working
        // list and are deleted with it.
        for (int i = 0; i < curves.length() && shortage == Tarn::eOk; ++i) {
            KoDbEntity* curve = curves[i];
            curves[i] = nullptr;
            if (!appendPiece(results, curve))
                shortage = Tarn::eOutOfMemory;
        }
    };
    // Both lists are always run through, even when only one kind is wanted, since the edges of the
    // other must be deleted.
    take(seenVisible, visible, divisionMode == 1);
    take(seenHidden, hidden, divisionMode == 2);
    // A shortage outranks the modeler's own status, because curves that were made are then missing
    // from the results.
    return shortage != Tarn::eOk ? shortage : status;
}

Tarn::ErrorStatus flattenEntities(const KoDbSection* section, const KoArray<KoDbEntity*>& entities, bool visible,
                                  bool hidden, KoArray<KoDbEntity*>& results, int divisionMode)
{
    if (!section || entities.length() == 0 || (!visible && !hidden))
        return Tarn::eInvalidInput;
    // A body the list has no room for would be left out of the hidden-line view.
    Darray bodies;
    // Null entries and entities without a body are skipped; if none is left, flattenBodies refuses
    // the empty list. The bodies still belong to the entities, which must stay alive until the
    // flattening is done.
    for (int i = 0; i < entities.length(); ++i)
        if (BODY* body = entities[i] ? bodyOf(*entities[i]) : nullptr) {
            // The length tells whether the body was taken: if it has not grown, there was no room.
            const std::int32_t before = bodies.length();
            (void)bodies.add(body);
            if (bodies.length() == before)
                return Tarn::eOutOfMemory;
        }
    return flattenBodies(*section, bodies, visible, hidden, results, divisionMode);
}

Tarn::ErrorStatus cutForDisplay(BODY* body, const LiveCut& cut, std::vector<BODY*>& faces, BODY*& back, BODY*& front,
                                Tarn::ErrorStatus& split)
{
    // Both outputs are nulled before the first return, so the caller can test them after any
    // failure. On success the faces and the two parts belong to the caller.
    back = nullptr;
    front = nullptr;
    // The line is filled from the given values and not by prepare, since there is no section
    // object to ask. The 2D bit is never set, so a volume gets its caps here.
    SectionLine line;
    line.vertices = cut.vertices;
    line.vertical = cut.vertical;
    line.normal = cut.normal;
    line.viewing = cut.viewing;
    line.state = cut.state;
    if (cut.state == KoDbSection::kStateVolume) {
        line.top = cut.top;
        line.bottom = cut.bottom;
        line.mode |= kModeVolume;
    }
    if (cut.foreground)
        line.mode |= kModeForeground;
    if (cut.state == KoDbSection::kStatePlane)
        line.mode |= kModePlane;
    line.cutting = line.vertices;
    line.closed = line.vertices;
    // The size is tested first because front() and back() need a vertex to look at; the refusal of
    // short lines comes only after this step.
    if (cut.state != KoDbSection::kStatePlane && line.vertices.size() >= 2 &&
        !line.vertices.front().isEqualTo(line.vertices.back())) {
        line.cutting.push_back(line.vertices.front());
        line.closed.push_back(line.vertices.front());
    }
    if (line.vertices.size() < 2)
        return Tarn::eInvalidInput;
    // A line that meets no material is not a failure here: the body may still lie wholly on one
    // side, and the split below has to say so. On a real failure the whole list is erased, faces
    // that it held before the call among them.
    if (const Tarn::ErrorStatus status = cutFaces(body, line, faces);
        status != Tarn::eOk && status != Tarn::eNoIntersections) {
        for (BODY*& face : faces)
            erase(face);
        faces.clear();
        return status;
    }
    // The outcome of the split goes into its own output, so eOk from this function speaks only for
    // the faces. After an early return split is not written.
    split = kodb::cutCopyOfBodyAlongSectionLine(line.closed, line.vertical, line.viewing, line.top, line.bottom,
                                                cutFlagsOf(line.mode), body, back, front);
    return Tarn::eOk;
}

Tarn::ErrorStatus makeSectionFillHatch(const KoDbRegion& region, const KoDbSectionSettings& settings,
                                       const KoGePlane* plane, bool forceLive, KoArray<KoDbEntity*>& fill)
{
    // forceLive asks for the hatch of the live type, whichever type is current. A hidden hatch is
    // a success that adds nothing.
    const auto type = forceLive ? Settings::kTypeLive : settings.currentSectionType();
    if (!settings.hatchVisibility(type, Settings::kGeomFill))
        return Tarn::eOk;
    // A given plane takes precedence over the region's own: 2D sections use it to lay the fill of
    // all their faces on the one section plane.
    KoGePlane hatchPlane;
    KoDb::Planarity planarity = KoDb::kNonPlanar;
    if (plane)
        hatchPlane = *plane;
    else if (region.getPlane(hatchPlane, planarity) != Tarn::eOk)
        return Tarn::eInvalidInput;
    // The elevation is the distance of the plane from the world origin along its normal: for the
    // normal (0,0,1) and a plane through (2,3,7) it is 7.
    const KoGeVector3d normal = hatchPlane.normal();
    const double elevation = normal.dotProduct(hatchPlane.pointOnPlane() - KoGePoint3d::kOrigin);
    KoArray<KoDbEntity*> curves;
    const DeletedOnExit owned{curves};
    if (const Tarn::ErrorStatus status = curvesOfRegion(region, curves); status != Tarn::eOk)
        return status;
    // The chains point into curves, whose guard was declared earlier and so deletes them only
    // after the chains are gone.
    const auto chains = chainsOf(curves);
    const KoGeMatrix3d toPlane = KoGeMatrix3d::worldToPlane(normal);
    auto hatch = std::make_unique<KoDbHatch>();
    (void)hatch->setNormal(normal);
    (void)hatch->setElevation(elevation);
    (void)hatch->setHatchStyle(KoDbHatch::kNormal);
    std::int32_t patternType = 0;
    const char16_t* pattern = nullptr;
    (void)settings.getHatchPattern(type, Settings::kGeomFill, patternType, pattern);
    // A predefined or custom pattern is sized by a scale, the type with value 0 by a line spacing.
    // The sign of either is dropped.
    if (patternType != 0)
        (void)hatch->setPatternScale(std::fabs(settings.hatchScale(type, Settings::kGeomFill)));
    else
        (void)hatch->setPatternSpace(std::fabs(settings.hatchSpacing(type, Settings::kGeomFill)));
    (void)hatch->setPatternAngle(settings.hatchAngle(type, Settings::kGeomFill));
    // A pattern that could not be read for want of memory leaves a hatch of another fill.
    if (hatch->setPattern(static_cast<KoDbHatch::HatchPatternType>(patternType), pattern ? pattern : u"") ==
        Tarn::eOutOfMemory)
        return Tarn::eOutOfMemory;
    // Only loops that the hatch accepted are counted, so the first accepted one becomes the
    // external loop even when an earlier chain was refused.
    int loops = 0;
    Tarn::ErrorStatus shortage = Tarn::eOk;
    for (const auto& chain : chains) {
        KoArray<KoGeCurve2d*> edges;
        KoArray<std::int32_t> types;
        // The hatch takes the edges over once they are handed to it, even when its list of edges throws for want
        // of room, unless it refuses them as input.
        bool taken = false;
        try {
            for (const KoDbCurve* curve : chain)
                if (shortage == Tarn::eOk)
                    shortage = appendEdges(*curve, toPlane, edges, types);
            if (shortage == Tarn::eOk && edges.length() > 0) {
                // Set before the call, because a throw out of appendLoop leaves the edges with the
                // hatch. Only a refusal as invalid input gives them back, and then they are
                // deleted below.
                taken = true;
                const Tarn::ErrorStatus appended =
                    hatch->appendLoop(loops == 0 ? KoDbHatch::kExternal : KoDbHatch::kDefault, edges, types);
                taken = appended != Tarn::eInvalidInput;
                if (appended == Tarn::eOk)
                    ++loops;
                else if (appended == Tarn::eOutOfMemory)
                    shortage = appended;
            }
        } catch (const std::bad_alloc&) {
            // A throw while the edges are being made arrives here with taken still false, so the
            // edges made so far are deleted like those of a refused loop.
            shortage = Tarn::eOutOfMemory;
        }
        if (!taken)
            for (int i = 0; i < edges.length(); ++i)
                delete edges[i];
        if (shortage != Tarn::eOk)
            break;
    }
    if (shortage != Tarn::eOk)
        return shortage;
    if (loops == 0)
        return Tarn::eInvalidInput;
    // The estimate comes before the evaluation, so that a tiny spacing on a large face is turned
    // away before its lines are made.
    if (static_cast<const KoDbImpHatch*>(hatch->imp())->estimateNumHatchLines() > kMostHatchLines) {
        (void)aprintf(kodb::messageText(kodb::msg::sectionFillTooDense));
        return Tarn::eHatchTooDense;
    }
    if (const Tarn::ErrorStatus status = hatch->evaluateHatch(true); status != Tarn::eOk) {
        (void)aprintf(kodb::messageText(kodb::msg::sectionFillTooDense));
        return status;
    }
    // The hatch is released only now; every earlier return deletes it together with the loops it
    // took over.
    return kodb::appendPiece(fill, hatch.release()) ? Tarn::eOk : Tarn::eOutOfMemory;
}

Tarn::ErrorStatus applySectionSettings(KoArray<KoDbEntity*>& entities, const KoDbSection* section,
                                       std::int32_t geometry)
{
    if (entities.length() == 0 || !section)
        return Tarn::eInvalidInput;
    KoDbSectionSettings* settings = nullptr;
    if (const Tarn::ErrorStatus status = section->getSettings(settings, KoDb::kForRead); status != Tarn::eOk)
        return status;
    // Settings held by pointer have a null id and were not opened, so they are not closed at the
    // end.
    const bool held = section->getSettings().isNull();
    const auto type = settings->currentSectionType();
    Tarn::ErrorStatus result = Tarn::eOk;
    // Only the 2D and 3D types have settings for generated geometry; for another type the entities
    // keep their properties and the call is refused.
    if (type != Settings::kType2d && type != Settings::kType3d) {
        result = Tarn::eInvalidInput;
    } else {
        const auto kind = static_cast<Settings::Geometry>(geometry);
        const bool toFile = (settings->generationOptions(type) & Settings::kGenFile) != 0;
        KoDbDatabase* database = kodb::sectionDatabaseOf(*section);
        KoDbObjectId layer;
        KoDbObjectId linetype;
        // Ids belong to one database, so geometry meant for a file gets neither layer nor linetype
        // from this one. A name that is not in the table leaves its id null, and the entities then
        // keep what they have.
        if (!toFile && database) {
            KoDbSymbolTable* table = nullptr;
            if (database->getLayerTable(table, KoDb::kForRead) == Tarn::eOk) {
                (void)table->getAt(settings->layer(type, kind), layer);
                (void)table->close();
            }
            if (database->getLinetypeTable(table, KoDb::kForRead) == Tarn::eOk) {
                (void)table->getAt(settings->linetype(type, kind), linetype);
                (void)table->close();
            }
        }
        // The values are read once, before the loop, and the plot style name is copied into a
        // string of its own, so the loop does not go back to the settings for each entity.
        const KoCmColor color = settings->color(type, kind);
        const KoDb::LineWeight weight = settings->lineWeight(type, kind);
        const double scale = settings->linetypeScale(type, kind);
        const std::u16string plotStyle = settings->plotStyleName(type, kind);
        for (int i = 0; i < entities.length(); ++i) {
            KoDbEntity* entity = entities[i];
            if (!entity)
                continue;
            (void)entity->setColor(color, true);
            (void)entity->setLineWeight(weight, true);
            if (!layer.isNull())
                (void)entity->setLayer(layer, true);
            if (!linetype.isNull())
                (void)entity->setLinetype(linetype, true);
            (void)entity->setLinetypeScale(scale, true);
            // Only these two plot style names are applied; for any other the entity keeps its plot
            // style.
            if (plotStyle == u"ByLayer")
                (void)entity->setPlotStyleName(KoDb::kPlotStyleNameByLayer, KoDbObjectId::kNull, true);
            else if (plotStyle == u"ByBlock")
                (void)entity->setPlotStyleName(KoDb::kPlotStyleNameByBlock, KoDbObjectId::kNull, true);
        }
    }
    if (!held)
        (void)settings->close();
    return result;
}

} // namespace kodb::section

namespace {

struct Outputs
{
    // The members refer to the callers' lists, so everything is appended straight to them and
    // stays there when a later step fails. Several members may name the same list, as the
    // split-only run does with its unused ones.
    KoArray<KoDbEntity*>& boundary;
    KoArray<KoDbEntity*>& fill;
    KoArray<KoDbEntity*>& background;
    KoArray<KoDbEntity*>& foreground;
    KoArray<KoDbEntity*>& tangency;
};

/// A new entity of the class that takes the body over, the body then null; null when it does not take it.
template <class Holder>
std::unique_ptr<KoDbEntity> holding(BODY*& body)
{
    auto holder = std::make_unique<Holder>();
    if (holder->setBody(body) != Tarn::eOk)
        return nullptr;
    body = nullptr;
    return holder;
}

/// A new entity of the input's class that takes the body over (the body then null); null, the body left with the
/// caller, when none can hold it.
KoDbEntity* holderOf(const KoDbEntity& like, BODY*& body)
{
    // The new entity takes the properties of the input only once it has the body. The caller owns
    // the result and has to add it to a list or delete it.
    std::unique_ptr<KoDbEntity> made;
    if (KoDb3dSolid::cast(&like))
        made = holding<KoDb3dSolid>(body);
    else if (KoDbRegion::cast(&like))
        made = holding<KoDbRegion>(body);
    else if (KoDbBody::cast(&like))
        made = holding<KoDbBody>(body);
    else if (KoDbSurface::cast(&like))
        made = holding<KoDbSurface>(body);
    if (made)
        (void)made->setPropertiesFrom(&like, true);
    return made.release();
}

/// Appends the curve's projection onto the plane; a curve that does not project adds nothing. False when the
/// projection or the list ran short of memory.
bool projectOnto(const KoDbEntity& entity, const KoGePlane& plane, KoArray<KoDbEntity*>& curves)
{
    const KoDbCurve* curve = KoDbCurve::cast(&entity);
    KoDbCurve* projected = nullptr;
    const Tarn::ErrorStatus status = curve ? curve->getOrthoProjectedCurve(plane, projected) : Tarn::eNotApplicable;
    // An entity that is no curve is treated like a curve that does not project: nothing is added
    // and the answer is still true. A null pointer is harmless to the delete.
    if (status != Tarn::eOk || !projected) {
        delete projected;
        return status != Tarn::eOutOfMemory;
    }
    return kodb::appendPiece(curves, projected);
}

/// The boundary and fill of the cut faces, which it takes over. eOutOfMemory when an entity made finds no room.
Tarn::ErrorStatus boundaryAndFill(const KoDbSection& section, const Summary& summary, const SectionLine& line,
                                  std::vector<BODY*>& faces, Outputs& out)
{
    const KoGePlane plane(line.vertices[0], line.normal);
    KoDbSectionSettings* settings = nullptr;
    // The settings are opened only when a fill is wanted. If they cannot be opened, the boundary
    // is still made, without a fill.
    const bool haveSettings = summary.fill && section.getSettings(settings, KoDb::kForRead) == Tarn::eOk;
    // The settings opened here are closed again however the work ends; a curve not yet handed over is deleted.
    struct Closed
    {
        KoDbSectionSettings* settings;
        ~Closed()
        {
            if (settings)
                (void)settings->close();
        }
    } const closed{haveSettings && !section.getSettings().isNull() ? settings : nullptr};
    KoArray<KoDbEntity*> curves;
    const DeletedOnExit owned{curves};
    Tarn::ErrorStatus shortage = Tarn::eOk;
    for (BODY*& face : faces) {
        // After a shortage the remaining faces are still visited, but only to be erased.
        if (shortage != Tarn::eOk) {
            erase(face);
            continue;
        }
        KoGePoint3d point;
        KoGeVector3d faceNormal;
        // A face that lies in no plane cannot become a region or carry a hatch; it is dropped and
        // the others go on.
        if (kodb::modelerGetRegionPlane(face, point, faceNormal) != Tarn::eOk) {
            erase(face);
            continue;
        }
        (void)kodb::modelerSectionFixup(face);
        // A face may come out of the intersection facing either way. Turning those whose normal
        // opposes the section's, a dot product of -1 for instance, makes regions and fills all
        // face alike.
        if (faceNormal.dotProduct(line.normal) < 0.0)
            (void)kodb::modelerReverseRegionNormal(face);
        auto region = std::make_unique<KoDbRegion>();
        if (region->setBody(face) != Tarn::eOk) {
            erase(face);
            continue;
        }
        // The region owns the face now, so the slot is cleared before the guard of
        // generateForEntity runs over the list. The region itself is only a means to the curves
        // and the hatch, and goes at the end of the pass.
        face = nullptr;
        shortage = curvesOfRegion(*region, curves);
        // In 2D the fill lies on the common section plane, in 3D on the plane of the region
        // itself. A hatch that fails for another reason than a shortage, one too dense for
        // example, leaves the boundary without its fill.
        if (haveSettings && shortage == Tarn::eOk &&
            kodb::section::makeSectionFillHatch(*region, *settings, line.mode & kMode2d ? &plane : nullptr, false,
                                                out.fill) == Tarn::eOutOfMemory)
            shortage = Tarn::eOutOfMemory;
    }
    if (shortage != Tarn::eOk)
        return shortage;
    // Without division lines a 2D section shows no boundary where its jogs cut.
    if ((line.mode & kMode2d) && !summary.divisionLines) {
        std::vector<KoGePlane> divisions;
        (void)kodb::section::getDivisionPlanes(&section, divisions);
        for (const KoGePlane& division : divisions)
            (void)removeCurvesByPlane(curves, &division, true);
    }
    // A 3D boundary keeps its curves as they are, in space. In 2D each curve is replaced by its
    // projection onto the section plane, and the original is deleted when the pass ends.
    for (int i = 0; i < curves.length(); ++i) {
        std::unique_ptr<KoDbEntity> curve(curves[i]);
        curves[i] = nullptr;
        if (!(line.mode & kMode2d)) {
            if (!kodb::appendPiece(out.boundary, curve.release()))
                return Tarn::eOutOfMemory;
            continue;
        }
        if (!projectOnto(*curve, plane, out.boundary))
            return Tarn::eOutOfMemory;
    }
    return Tarn::eOk;
}

/// The flat geometry of a 2D section: the parts behind and in front flattened with hidden lines onto the section
/// plane, and the tangency lines of the part behind.
Tarn::ErrorStatus flatten2d(const KoDbSection& section, const Summary& summary, const SectionLine& line, bool solid,
                            BODY* back, BODY* front, Outputs& out)
{
    // Only solids lose their division lines. Behind the plane these are removed from the visible
    // edges (mode 1), in front of it from the hidden ones (mode 2).
    const int division = solid && !summary.divisionLines ? 1 : 0;
    if (back && summary.tangency) {
        Darray bodies;
        (void)bodies.add(back);
        Darray edges;
        KoGeVector3d along;
        KoGeVector3d vertical;
        (void)section.plane(along, vertical);
        const KoGePlane plane(line.vertices[0], along, vertical);
        const KoGeVector3d normal = plane.normal();
        // A part the modeler cannot view has no tangency lines; one it ran short of memory for has them all.
        if (kodb::modelerTangentialEdgesAhl(bodies, line.normal, plane, edges) == Tarn::eOutOfMemory)
            return Tarn::eOutOfMemory;
        // The edges not yet handed to a conversion are deleted however this ends, a throw among its ways out.
        struct Left
        {
            Darray& edges;
            ~Left()
            {
                for (std::int32_t i = 0; i < edges.length(); ++i)
                    if (void* edge = edges.at(i))
                        (void)kodb::modelerDeleteEntity(static_cast<ENTITY*>(edge));
            }
        } const left{edges};
        const std::int32_t count = edges.length();
        for (std::int32_t i = 0; i < count; ++i) {
            // As in flattenBodies, the slot is cleared before the edge goes to the conversion, so
            // that the cleanup deletes only those not yet reached.
            auto* edge = static_cast<ENTITY*>(edges.at(i));
            edges[i] = nullptr;
            if (KoDbEntity* curve = acisEntity2KoDbEntity(true, edge, true, false, &normal, false))
                if (!kodb::appendPiece(out.tangency, curve))
                    return Tarn::eOutOfMemory;
        }
    }
    // One flattening answers for both kinds of line, so it runs when either is wanted, and each
    // flag picks its own kind from the result. The part itself stays with the caller.
    if (back && (summary.background || summary.hiddenBackground)) {
        Darray bodies;
        (void)bodies.add(back);
        if (const Tarn::ErrorStatus status = kodb::section::flattenBodies(
                section, bodies, summary.background, summary.hiddenBackground, out.background, division);
            status != Tarn::eOk)
            return status;
    }
    if (front && (summary.foreground || summary.hiddenForeground)) {
        Darray bodies;
        (void)bodies.add(front);
        if (const Tarn::ErrorStatus status =
                kodb::section::flattenBodies(section, bodies, summary.foreground, summary.hiddenForeground,
                                             out.foreground, solid && !summary.divisionLines ? 2 : 0);
            status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus generateForEntity(const KoDbEntity& entity, const KoDbSection& section, std::uint32_t flags,
                                    Outputs& out);

/// The generation for one entity. A shortage that the modeler met where it answers only with what it made, or
/// with a failure the generation passes over, is a shortage too: the geometry would lack what it could not make.
Tarn::ErrorStatus generateFor(const KoDbEntity& entity, const KoDbSection& section, std::uint32_t flags, Outputs& out)
{
    // The watch must exist before the generation starts, so that it sees every shortage during it.
    const kodb::ModelerShortageWatch shortage;
    const Tarn::ErrorStatus status = generateForEntity(entity, section, flags, out);
    // A failure that the generation reports itself is passed on unchanged; only eOk and
    // eNoIntersections are overruled by a shortage that was met.
    return (status == Tarn::eOk || status == Tarn::eNoIntersections) && shortage.met() ? Tarn::eOutOfMemory : status;
}

Tarn::ErrorStatus generateForEntity(const KoDbEntity& entity, const KoDbSection& section, std::uint32_t flags,
                                    Outputs& out)
{
    // Settings and line are read anew for every entity, so one entity's run depends on nothing
    // left over from another's. The run makes boundary and fill first, then splits a copy of the
    // body for what lies behind and in front.
    const Summary summary = summaryOf(section);
    SectionLine line;
    if (const Tarn::ErrorStatus status = prepare(section, summary, flags, line); status != Tarn::eOk)
        return status;
    BODY* body = bodyOf(entity);
    if (!body)
        return Tarn::eInvalidInput;
    const bool solid = KoDb3dSolid::cast(&entity) != nullptr;
    const bool as2d = (line.mode & kMode2d) != 0;
    if (!(flags & kSplitOnly) && solid) {
        std::vector<BODY*> faces;
        const ErasedOnExit facesGone(faces);
        const Tarn::ErrorStatus cut = cutFaces(body, line, faces);
        // A plane that cuts no face does not end the run, because the body may lie wholly behind
        // it and still belong to the background.
        if (cut != Tarn::eOk && cut != Tarn::eNoIntersections)
            return cut;
        if (const Tarn::ErrorStatus status = boundaryAndFill(section, summary, line, faces, out); status != Tarn::eOk)
            return status;
    }
    if (!(flags & kSplitOnly) && !solid) {
        KoArray<KoDbEntity*> curves;
        const DeletedOnExit owned{curves};
        KoGePoint3dArray points;
        for (const KoGePoint3d& point : line.cutting)
            if (points.append(point) < 0)
                return Tarn::eOutOfMemory;
        // The call gets the address of a pointer, so it receives a second one and body remains
        // usable for the split below.
        BODY* held = body;
        // A 2D section follows the open section line, so it has no top and bottom planes to outline.
        const std::uint32_t sheetFlags = cutFlagsOf(line.mode) | (as2d ? kSheetWithoutCaps : 0);
        const Tarn::ErrorStatus cut = sectionCurvesAlongLine(points, line.vertical, line.viewing, line.top, line.bottom,
                                                             sheetFlags, &held, curves);
        if (cut != Tarn::eOk && cut != Tarn::eNoIntersections)
            return cut;
        const KoGePlane plane(line.vertices[0], line.normal);
        // Each sheet curve is moved out of the list before it is projected; the projection is what
        // goes to the boundary, and the original is deleted.
        for (int i = 0; i < curves.length(); ++i) {
            const std::unique_ptr<KoDbEntity> curve(curves[i]);
            curves[i] = nullptr;
            if (!projectOnto(*curve, plane, out.boundary))
                return Tarn::eOutOfMemory;
        }
    }
    // The split is skipped when nothing would come of it. This happens only in 2D, since the
    // background is always on for the other types.
    if (!summary.background && !summary.foreground && !summary.tangency &&
        (!as2d || (!summary.hiddenBackground && !summary.hiddenForeground)))
        return Tarn::eOk;
    BODY* back = nullptr;
    BODY* front = nullptr;
    const ErasedOnExit backGone(back);
    const ErasedOnExit frontGone(front);
    // The split follows the closed outline and not the open path used for the faces, because the
    // back line bounds what counts as behind. It works on a copy, so the entity's own body stays
    // whole.
    const Tarn::ErrorStatus split = kodb::cutCopyOfBodyAlongSectionLine(
        line.closed, line.vertical, line.viewing, line.top, line.bottom, cutFlagsOf(line.mode), body, back, front);
    // What the steps above appended stays in the lists; the callers that run over several entities
    // do not count this status as a failure.
    if (split == Tarn::eNoIntersections)
        return Tarn::eNoIntersections;
    if (split != Tarn::eOk && split != Tarn::eEmbeddedIntersections)
        return split;
    const bool wholeBehind = split == Tarn::eEmbeddedIntersections;
    // Flattening only reads the two parts, so the guards above still erase them afterwards. In 3D,
    // by contrast, holderOf nulls the pointer once an entity owns the body, and the guard finds
    // nothing.
    if (as2d)
        return flatten2d(section, summary, line, solid, back, front, out);
    if (KoDbEntity* held = holderOf(entity, back))
        if (!kodb::appendPiece(out.background, held))
            return Tarn::eOutOfMemory;
    if (front && (line.mode & kModeForeground) && !wholeBehind) {
        KoDbEntity* held = holderOf(entity, front);
        if (!held)
            return Tarn::eOutOfMemory;
        if (!kodb::appendPiece(out.foreground, held))
            return Tarn::eOutOfMemory;
    }
    return Tarn::eOk;
}

bool isSectionable(const KoDbEntity* entity)
{
    // These are the four kinds that bodyOf and holderOf know. A further kind has to be added in
    // all three, or it would pass here and then give no body or no entity for its parts.
    return entity && (KoDb3dSolid::cast(entity) || KoDbSurface::cast(entity) || KoDbBody::cast(entity) ||
                      KoDbRegion::cast(entity));
}

void applyAll(const KoDbSection& section, Outputs& out)
{
    // The two arrays are matched by position, so their order must agree. Empty lists are skipped
    // because applySectionSettings refuses them.
    KoArray<KoDbEntity*>* arrays[] = {&out.boundary, &out.fill, &out.background, &out.foreground, &out.tangency};
    const std::int32_t kinds[] = {Settings::kGeomBoundary, Settings::kGeomFill, Settings::kGeomBackground,
                                  Settings::kGeomForeground, Settings::kGeomTangency};
    for (int i = 0; i < 5; ++i)
        if (arrays[i]->length() > 0)
            (void)kodb::section::applySectionSettings(*arrays[i], &section, kinds[i]);
}

} // namespace

Tarn::ErrorStatus KoDbSection::generateSectionGeometry(KoDbEntity* entity, KoArray<KoDbEntity*>& boundary,
                                                       KoArray<KoDbEntity*>& fill, KoArray<KoDbEntity*>& background,
                                                       KoArray<KoDbEntity*>& foreground,
                                                       KoArray<KoDbEntity*>& tangency) const
{
    if (!isSectionable(entity))
        return Tarn::eInvalidInput;
    Outputs out{boundary, fill, background, foreground, tangency};
    const Tarn::ErrorStatus status = generateFor(*entity, *this, 0, out);
    // The settings are applied after a failure too, since the lists may hold geometry made before
    // it. They go to all entities in the lists, those that the caller had put there beforehand
    // included.
    applyAll(*this, out);
    return status;
}

Tarn::ErrorStatus KoDbSection::generateSectionGeometry(const KoArray<KoDbEntity*>& entities,
                                                       KoArray<KoDbEntity*>& boundary, KoArray<KoDbEntity*>& fill,
                                                       KoArray<KoDbEntity*>& background,
                                                       KoArray<KoDbEntity*>& foreground,
                                                       KoArray<KoDbEntity*>& tangency) const
{
    if (entities.length() == 0)
        return Tarn::eInvalidInput;
    const Summary summary = summaryOf(*this);
    // What is not handed over to the caller's lists is deleted however the generation ends.
    KoArray<KoDbEntity*> flatBackground;
    // Background and foreground first go to lists of this function, because the flat geometry made
    // entity by entity may have to be thrown away again below.
    KoArray<KoDbEntity*> flatForeground;
    const DeletedOnExit flatBackgroundGone{flatBackground};
    const DeletedOnExit flatForegroundGone{flatForeground};
    Outputs out{boundary, fill, flatBackground, flatForeground, tangency};
    // The first real failure is reported; an entity that the section does not reach is none, and neither is one of a
    // kind it does not cut (a selection may hold curves beside the solids): it adds nothing.
    Tarn::ErrorStatus first = Tarn::eOk;
    auto note = [&](Tarn::ErrorStatus status) {
        if (first == Tarn::eOk && status != Tarn::eOk && status != Tarn::eNoIntersections)
            first = status;
    };
    for (int i = 0; i < entities.length(); ++i)
        if (isSectionable(entities[i]))
            note(generateFor(*entities[i], *this, 0, out));
    // Two solids in a 2D section need a common flattening, in which one can cover the other. A
    // single entity, or a 3D section, can use what the first run made.
    const bool together =
        summary.is2d() && entities.length() > 1 &&
        (summary.background || summary.foreground || summary.hiddenBackground || summary.hiddenForeground);
    if (!together) {
        // What finds no room in the caller's lists is deleted and the shortage reported.
        for (auto [from, to] : {std::pair{&flatBackground, &background}, std::pair{&flatForeground, &foreground}})
            for (int i = 0; i < from->length(); ++i) {
                // The slot is cleared before the handover, as appendPiece also disposes of what it
                // cannot store. The break ends only the current list, so the foreground is still
                // handed over when the background ran short.
                KoDbEntity* made = (*from)[i];
                (*from)[i] = nullptr;
                if (!kodb::appendPiece(*to, made)) {
                    note(Tarn::eOutOfMemory);
                    break;
                }
            }
    } else {
        // Flattened together, one body hides another.
        for (KoArray<KoDbEntity*>* flat : {&flatBackground, &flatForeground})
            for (int i = 0; i < flat->length(); ++i) {
                // The geometry flattened entity by entity ignores what the other bodies hide, so
                // it is discarded and made anew from the parts.
                delete (*flat)[i];
                (*flat)[i] = nullptr;
            }
        KoArray<KoDbEntity*> backParts;
        KoArray<KoDbEntity*> frontParts;
        KoArray<KoDbEntity*> unused;
        const DeletedOnExit backGone{backParts};
        const DeletedOnExit frontGone{frontParts};
        const DeletedOnExit unusedGone{unused};
        // The split-only run produces no boundary, fill or tangency lines, so those three members
        // share one list; the back and front parts arrive as entities with their bodies
        // unflattened.
        Outputs parts{unused, unused, backParts, frontParts, unused};
        // A part that this run could not make is missing from the flat geometry, so its failure is reported too.
        for (int i = 0; i < entities.length(); ++i)
            if (isSectionable(entities[i]))
                note(generateFor(*entities[i], *this, kSplitOnly, parts));
        // The parts stay in their lists during the flattening, which borrows their bodies, and are
        // deleted when the block ends. An empty list is skipped, as flattenEntities would report
        // it as invalid input and note would take that for a failure.
        if ((summary.background || summary.hiddenBackground) && backParts.length() > 0)
            note(kodb::section::flattenEntities(this, backParts, summary.background, summary.hiddenBackground,
                                                background, 0));
        if ((summary.foreground || summary.hiddenForeground) && frontParts.length() > 0)
            note(kodb::section::flattenEntities(this, frontParts, summary.foreground, summary.hiddenForeground,
                                                foreground, 0));
    }
    // The settings go on once at the end, on the caller's own lists, so they reach the commonly
    // flattened geometry as well as the rest.
    Outputs all{boundary, fill, background, foreground, tangency};
    applyAll(*this, all);
    return first;
}
