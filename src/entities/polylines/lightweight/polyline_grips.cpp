// Grips and stretch points of a lightweight polyline.

#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/linear/matrix3d.h>

#include "entities/polylines/lightweight/bulge_segment.h"
#include "entities/polylines/lightweight/polyline_imp.h"
#include "foundation/basics/whole_append.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Where each vertex's points stand in the numbering of grips or stretch points: its base, its raised copy, and
// (grips only) the midpoint of the arc that starts at it with its raised copy; -1 where there is none.
struct VertexPoints
{
    int base = -1;
    int top = -1;
    int middle = -1;
    int middleTop = -1;
};

// Numbers the points in the order in which gripPointsOf lists them, and the two must change
// together. With a thickness and one arc at vertex 0, the grips of vertex 0 are 0 to 3 and those
// of vertex 1 are 4 and 5; as stretch points, without midpoints, they are 0, 1 and 2, 3.
std::vector<VertexPoints> numbering(const KoDbImpPolyline& p, bool gripMode)
{
    const bool raised = p.thicknessValue() != 0.0;
    std::vector<VertexPoints> result(p.numVerts());
    int next = 0;
    for (unsigned int j = 0; j < p.numVerts(); ++j) {
        result[j].base = next++;
        if (raised)
            result[j].top = next++;
        if (gripMode && p.segType(j) == KoDbPolyline::kArcSegment) {
            result[j].middle = next++;
            if (raised)
                result[j].middleTop = next++;
        }
    }
    return result;
}

// Tells whether either of two numbers is in the list. A negative number means that the point
// doesn't exist, so it must not match even if the list holds -1.
bool listed(const KoArray<std::int32_t>& indices, int a, int b)
{
    for (int i = 0; i < indices.length(); ++i)
        if ((a >= 0 && indices[i] == a) || (b >= 0 && indices[i] == b))
            return true;
    return false;
}

// The bulge of the arc from p1 through p2 to p3, seen along the normal; eAmbiguousOutput for collinear points.
Tarn::ErrorStatus bulgeThroughThreePoints(KoGePoint3d p1, KoGePoint3d p2, KoGePoint3d p3, const KoGeVector3d& normal,
                                          double& bulge)
{
    // The points are copies, so they can be turned into the plane here. Only x and y count
    // afterwards, and the height along the normal drops out.
    const KoGeMatrix3d toPlane = KoGeMatrix3d::worldToPlane(normal);
    for (KoGePoint3d* p : {&p1, &p2, &p3})
        p->transformBy(toPlane);
    const KoGeVector2d a(p2.x - p1.x, p2.y - p1.y);
    const KoGeVector2d b(p3.x - p1.x, p3.y - p1.y);
    // Twice the signed area of the triangle. Its sign gives the direction of the arc, and a size
    // under 1e-6 counts as collinear, where no arc is defined.
    const double turn = a.crossProduct(b);
    if (turn > -1e-6 && turn < 1e-6) {
        bulge = 0.0;
        return Tarn::eAmbiguousOutput;
    }
    // Points in counter-clockwise order make a counter-clockwise arc; the angle at p2 is half of what the arc
    // leaves of the full circle.
    const KoGeVector2d toStart(p1.x - p2.x, p1.y - p2.y);
    const KoGeVector2d toEnd(p3.x - p2.x, p3.y - p2.y);
    // From (1,0) through (0,1) to (-1,0), turn is 2 and the angle at p2 is 90 degrees. The sweep
    // is then 2 * (180 - 90) = 180 degrees, and the bulge is tan(45 degrees) = 1, positive for
    // counter-clockwise.
    const double inscribed = std::atan2(std::fabs(toStart.crossProduct(toEnd)), toStart.dotProduct(toEnd));
    const double sweep = 2.0 * (M_PI - inscribed);
    bulge = std::tan(sweep / 4.0) * (turn > 0.0 ? 1.0 : -1.0);
    return Tarn::eOk;
}

} // namespace

// Reshapes the arcs first and shifts the vertices afterwards. The bulges are worked out from the
// old positions, so a vertex shifted early would be moved twice in the arcs that touch it. Numbers
// that match no point are ignored.
Tarn::ErrorStatus KoDbImpPolyline::movePoints(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset,
                                              bool gripMode)
{
    if (indices.isEmpty())
        return Tarn::eInvalidInput;
    polyline()->assertWriteEnabled();
    const KoGeVector3d unit = normalValue();
    const double along = offset.dotProduct(unit);
    // The offset is split into a part in the plane, which moves vertices, and a part along the
    // normal, which a single vertex can't follow because all of them share one elevation.
    const KoGeVector3d inPlaneWorld = offset - unit * along;
    KoGeVector3d w = inPlaneWorld;
    w.transformBy(KoGeMatrix3d::worldToPlane(unit));
    const KoGeVector2d shift(w.x, w.y);
    // Taken before any bulge changes: an arc that became straight would lose its midpoint and
    // shift all later numbers.
    const std::vector<VertexPoints> where = numbering(*this, gripMode);

    for (unsigned int i = 0; i < segmentCount(); ++i) {
        if (segType(i) != KoDbPolyline::kArcSegment)
            continue;
        const unsigned int j = nextIndex(i);
        const bool startMoved = listed(indices, where[i].base, where[i].top);
        const bool middleMoved = gripMode && listed(indices, where[i].middle, where[i].middleTop);
        const bool endMoved = listed(indices, where[j].base, where[j].top);
        const int mask = (startMoved ? 1 : 0) | (middleMoved ? 2 : 0) | (endMoved ? 4 : 0);
        // An arc that moves as a whole keeps its shape and its bulge. That is mask 7 for grips,
        // with start, middle and end, and mask 5 for stretch points, which have no middle.
        if (mask == 0 || (gripMode && mask == 7) || (!gripMode && mask == 5))
            continue;
        const KoGeVector2d mid = kodb::polylines::evaluateSegment(points[i], points[j], bulgeAt(i), 0.5, 0);
        KoGePoint3d start = toWorld(points[i]);
        KoGePoint3d middle = toWorld(KoGePoint2d(mid.x, mid.y));
        KoGePoint3d end = toWorld(points[j]);
        const double before = start.distanceTo(end);
        if (startMoved)
            start += inPlaneWorld;
        if (middleMoved)
            middle += inPlaneWorld;
        if (endMoved)
            end += inPlaneWorld;
        const double after = start.distanceTo(end);
        double bulge = bulgeAt(i);
        // Grips lay a new arc through the three points, moved or not, so dragging only the middle
        // bends the arc between fixed ends. Collinear points keep the old bulge.
        if (gripMode) {
            double through = 0.0;
            if (bulgeThroughThreePoints(start, middle, end, unit, through) == Tarn::eOk)
                bulge = through;
        } else {
            // Keeps the height of the arc over its chord, which is bulge * chord / 2. A chord
            // stretched from 10 to 20 turns bulge 0.5 into 0.25, and the height stays 2.5. A chord
            // that has all but vanished gives 0, which also avoids dividing by zero.
            bulge = after * 1e8 > before ? bulge * before / after : 0.0;
        }
        (void)storeBulge(i, bulge);
    }

    unsigned int moved = 0;
    for (unsigned int j = 0; j < numVerts(); ++j) {
        // A vertex moves once even when both its base and its raised copy are listed.
        if (!listed(indices, where[j].base, where[j].top))
            continue;
        points[j] += shift;
        ++moved;
    }
    // Only when every vertex is stretched can the part along the normal be kept, as a change of
    // the shared elevation. In grip mode it is always dropped.
    if (!gripMode && moved == numVerts())
        storeElevation(elevationValue() + along);
    return Tarn::eOk;
}

namespace {

// Sets grip data apart from the host's own grips.
constexpr std::uint32_t kGripFlag = 128;
constexpr std::int32_t kStatusGripsDone = 1;
constexpr std::int32_t kStatusDimensionsDone = 2;
// The host asks for the dimensions of the grips as it drags them.
constexpr std::int32_t kDynamicDimensions = 4;

// One grip point of the polyline in the order of the grips: where it is, which vertex (or arc) it stands for.
struct GripPoint
{
    KoGePoint3d point;
    unsigned int vertex = 0;
    bool top = false;
    bool middle = false;
};

// Vertex by vertex: the vertex, its raised copy, then the midpoint of the arc that starts there and its copy.
std::vector<GripPoint> gripPointsOf(const KoDbImpPolyline& p)
{
    // A grip's place in this list is the number by which movePoints finds it again, so the order
    // and the conditions must match those of numbering.
    std::vector<GripPoint> grips;
    const double height = p.thicknessValue();
    const KoGeVector3d lift = p.normalValue() * height;
    for (unsigned int j = 0; j < p.numVerts(); ++j) {
        const KoGePoint3d vertex = p.toWorld(p.points[j]);
        grips.push_back({vertex, j, false, false});
        if (height != 0.0)
            grips.push_back({vertex + lift, j, true, false});
        if (p.segType(j) != KoDbPolyline::kArcSegment)
            continue;
        const KoGeVector2d mid =
            kodb::polylines::evaluateSegment(p.points[j], p.points[p.nextIndex(j)], p.bulgeAt(j), 0.5, 0);
        const KoGePoint3d middle = p.toWorld(KoGePoint2d(mid.x, mid.y));
        grips.push_back({middle, j, false, true});
        if (height != 0.0)
            grips.push_back({middle + lift, j, true, true});
    }
    return grips;
}

} // namespace

Tarn::ErrorStatus KoDbPolyline::getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>&,
                                              KoArray<std::int32_t>&) const
{
    kodb::WholeAppend grips(points);
    for (const GripPoint& grip : gripPointsOf(*plineImp()))
        if (!grips.add(grip.point))
            break;
    return grips.status();
}

Tarn::ErrorStatus KoDbPolyline::getGripPoints(KoArray<KoDbGripData*>& grips, double, std::int32_t, const KoGeVector3d&,
                                              std::int32_t flags) const
{
    const KoDbImpPolyline* p = plineImp();
    // Frees the data of the grips handed out earlier, so their pointers are no longer valid after
    // this call.
    p->gripAppDataList.clear();
    kodb::WholeHandout handed(grips);
    std::int32_t number = 0;
    for (const GripPoint& point : gripPointsOf(*p)) {
        // The list owns the data and the grip gets a bare pointer. As each entry is allocated on
        // its own, the pointer stays good while the list grows.
        p->gripAppDataList.push_back(
            std::make_unique<KoGripPlineAppData>(number++, point.top, point.vertex, point.middle));
        auto* grip = new KoDbGripData(point.point, p->gripAppDataList.back().get());
        grip->setFlags(kGripFlag);
        if ((flags & kDynamicDimensions) != 0) {
            grip->setHoverDimensionFunc(kodb::plineGripDimensionsPlain);
            grip->setHotGripDimensionFunc(kodb::plineGripDimensionsEditable);
        }
        if (!handed.add(grip))
            return handed.status();
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbPolyline::moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                                 std::int32_t)
{
    if (appData.isEmpty())
        return Tarn::eInvalidInput;
    // Null entries are skipped. If nothing else is in the list, indices stays empty and movePoints
    // answers eInvalidInput.
    KoArray<std::int32_t> indices;
    for (int i = 0; i < appData.length(); ++i)
        if (const auto* data = static_cast<const KoGripPlineAppData*>(appData[i]))
            indices.append(data->index());
    // The dimensions follow one grip dragged alone, so with several they are hidden before the
    // move.
    if (appData.length() > 1)
        for (int i = 0; i < appData.length(); ++i)
            if (const auto* data = static_cast<const KoGripAppData*>(appData[i]))
                kodbHideGripDimensions(*data);
    const Tarn::ErrorStatus status = plineImp()->movePoints(indices, offset, true);
    if (status == Tarn::eOk && appData.length() == 1 && appData[0]) {
        // The offset is recorded before the dimensions are updated, and only after a move that
        // succeeded.
        static_cast<KoGripPlineAppData*>(appData[0])->offset = offset;
        plineImp()->updateGripDimensions(appData);
    }
    return status;
}

void KoDbPolyline::gripStatus(std::int32_t status)
{
    // Frees the application data, so this status must come only when no grip still uses its
    // pointer.
    if (status == kStatusGripsDone) {
        plineImp()->gripAppDataList.clear();
    } else if (status == kStatusDimensionsDone) {
        // The host deletes the dimension data it was handed; the grips let go of them.
        for (const auto& data : plineImp()->gripAppDataList)
            if (data->dimensionData())
                data->dimensionData()->removeAll();
    }
}

Tarn::ErrorStatus KoDbPolyline::moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    return plineImp()->movePoints(indices, offset, true);
}

Tarn::ErrorStatus KoDbPolyline::moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    return plineImp()->movePoints(indices, offset, false);
}
