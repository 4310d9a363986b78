// Extending a multiline to boundary entities: the end nearer the pick runs on to the nearest boundary ahead of
// it, with a tee joint where the boundary is itself a multiline.

#include <kodb/entities/curves/ray.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/linear/plane.h>

#include "entities/multilines/messages.h"
#include "entities/multilines/mline_graphics.h"
#include "entities/multilines/mline_imp.h"
#include "entities/multilines/mline_positions.h"

#include <limits>
#include <optional>

namespace {

using kodb::MlinePosition;

// Joint kinds the host's callback answers.
constexpr int kKindCancel = 1;

int jointTypeOf(int kind)
{
    switch (kind) {
    case 2: return 1;
    case 3: return 0;
    default: return 2;
    }
}

// The nearest place ahead of `from` along `direction` where the boundary lies; none when it lies nowhere ahead.
std::optional<double> distanceAhead(const KoGePoint3d& from, const KoGeVector3d& direction, const KoDbEntity* boundary,
                                    bool extendBoundary, const KoGePlane* plane)
{
    KoDbRay ray;
    if (ray.setBasePoint(from) != Tarn::eOk || ray.setUnitDir(direction) != Tarn::eOk)
        return std::nullopt;
    KoGePoint3dArray points;
    const KoDb::Intersect type = extendBoundary ? KoDb::kExtendArg : KoDb::kOnBothOperands;
    Tarn::ErrorStatus status = Tarn::eOk;
    if (KoDbMline::cast(boundary)) {
        // A multiline counts by its path; the roles are exchanged, so is the extension.
        const KoDb::Intersect reversed = extendBoundary ? KoDb::kExtendThis : KoDb::kOnBothOperands;
        status = plane ? boundary->intersectWith(&ray, reversed, *plane, points, kodb::mline_marker::kPath, 0)
                       : boundary->intersectWith(&ray, reversed, points, kodb::mline_marker::kPath, 0);
    } else {
        status = plane ? ray.intersectWith(boundary, type, *plane, points) : ray.intersectWith(boundary, type, points);
    }
    if (status != Tarn::eOk)
        return std::nullopt;
    std::optional<double> nearest;
    for (const KoGePoint3d& point : points) {
        const double t = (point - from).dotProduct(direction);
        if (t > 1e-6 && (!nearest || t < *nearest))
            nearest = t;
    }
    return nearest;
}

// Whether the start lies nearer the pick than the end: by segment, and by the distance along the middle segment
// when the pick lies on it.
bool pickNearerStart(const KoDbImpMline& m, const MlinePosition& at)
{
    const int n = m.numVertices();
    const int segments = n - 1;
    bool start = at.segment < segments / 2;
    if (n % 2 == 0 && at.segment == segments / 2) {
        const double length =
            m.elementPoint(at.segment, at.element, 0).distanceTo(m.elementPoint(at.segment + 1, at.element, 0));
        start = at.distance <= length / 2.0;
    }
    return start;
}

// The boundary whose crossing with the path lies nearest ahead of the end, and how far ahead; -1 when none is.
int nearestBoundaryAhead(const KoDbImpMline& m, const KoGePoint3d& end, const KoGeVector3d& outward,
                         const KoArray<KoDbEntity*>& boundaries, bool extendBoundaries, const KoGePlane* projection,
                         double& nearest)
{
    int winner = -1;
    nearest = std::numeric_limits<double>::infinity();
    for (int b = 0; b < boundaries.length(); ++b) {
        const KoDbEntity* boundary = boundaries[b];
        if (!boundary || boundary == m.mline())
            continue;
        const std::optional<double> t = distanceAhead(end, outward, boundary, extendBoundaries, projection);
        if (t && *t < nearest) {
            nearest = *t;
            winner = b;
        }
    }
    return winner;
}

// Where each element, run from the end outward, crosses the boundary, and the farthest of them along the way out;
// false, with a message, when an element misses it.
bool elementCrossingsAhead(const KoDbImpMline& m, int endVertex, const KoGeVector3d& outward,
                           const KoDbEntity* boundary, bool extendBoundaries, const KoGePlane* projection,
                           std::vector<KoGePoint3d>& crossings, double& farthest)
{
    const int count = m.numLists();
    crossings.assign(static_cast<std::size_t>(count), KoGePoint3d());
    farthest = 0.0;
    for (int e = 0; e < count; ++e) {
        const KoGePoint3d from = m.elementPoint(endVertex, e, 0);
        const std::optional<double> t = distanceAhead(from, outward, boundary, extendBoundaries, projection);
        if (!t) {
            (void)aprintf(u"%s\n", kodb::messageText(kodb::msg::mlineTrimNoBoundary));
            return false;
        }
        crossings[static_cast<std::size_t>(e)] = from + outward * *t;
        farthest = std::max(farthest,
                            (crossings[static_cast<std::size_t>(e)] - m.vertices[endVertex].point).dotProduct(outward));
    }
    return true;
}

// Without a cap each element stops at its own crossing: a break at the start, or one on the last segment short of
// the end.
void stopElementsAtCrossings(KoDbImpMline& m, bool start, const std::vector<KoGePoint3d>& crossings)
{
    const int n = m.numVertices();
    const int from = start ? 0 : n - 2;
    for (int e = 0; e < static_cast<int>(crossings.size()); ++e) {
        KoGeDoubleArray* list = m.vertices[from].list(e);
        if (!list)
            continue;
        const double along = (crossings[static_cast<std::size_t>(e)] - m.elementPoint(from, e, 0))
                                 .dotProduct(m.vertices[from].direction);
        if (start) {
            if (list->length() < 2)
                list->append(0.0);
            (*list)[1] = std::max(along, 0.0);
        } else if (along < m.elementPoint(from, e, 0).distanceTo(m.elementPoint(n - 1, e, 0)) - 1e-6) {
            KoDbImpMline::insertBreak(m.vertices[from], e, along);
        }
    }
}

} // namespace

Tarn::ErrorStatus KoDbImpMline::extendToBoundaries(const KoGePoint3d& pick, const KoArray<KoDbEntity*>& boundaries,
                                                   bool extendBoundaries, const double* planeCoefficients,
                                                   int (*jointKind)())
{
    if (closed())
        return Tarn::eInvalidInput;
    const int n = numVertices();
    MlinePosition at;
    if (n < 2 || kodb::locatePoint(*this, pick, false, false, at) != Tarn::eOk)
        return Tarn::eInvalidInput;
    std::optional<KoGePlane> plane;
    if (planeCoefficients)
        plane.emplace(planeCoefficients[0], planeCoefficients[1], planeCoefficients[2], planeCoefficients[3]);
    const KoGePlane* projection = plane ? &*plane : nullptr;

    const bool start = pickNearerStart(*this, at);
    const int endVertex = start ? 0 : n - 1;
    const KoGeVector3d outward = start ? -vertices[0].direction : vertices[n - 2].direction;
    double nearest = 0.0;
    const int winner = nearestBoundaryAhead(*this, vertices[endVertex].point, outward, boundaries, extendBoundaries,
                                            projection, nearest);
    if (winner < 0)
        return Tarn::eInvalidInput;
    KoDbEntity* boundary = boundaries[winner];

    if (auto* other = KoDbMline::cast(boundary)) {
        const int kind = jointKind ? jointKind() : 4;
        if (kind == kKindCancel)
            return Tarn::eUserBreak;
        const KoGePoint3d meeting = vertices[endVertex].point + outward * nearest;
        KoDbImpMline& bar = *KoDbImpMline::of(other);
        MlinePosition onBar;
        if (kodb::locatePoint(bar, meeting, false, true, onBar) == Tarn::eOk) {
            const int type = jointTypeOf(kind);
            if (type != 1 && !other->isWriteEnabled())
                return Tarn::eNotOpenForWrite;
            if (type != 1)
                other->assertWriteEnabled();
            // Picks for the tee: the end segment of this multiline and the meeting point on the other.
            return teeJoint(type, pick, bar, meeting);
        }
    }

    // Each element runs to its own crossing; with a cap at this end the path's crossing decides.
    std::vector<KoGePoint3d> crossings;
    double farthest = 0.0;
    if (!elementCrossingsAhead(*this, endVertex, outward, boundary, extendBoundaries, projection, crossings, farthest))
        return Tarn::eInvalidInput;
    const bool capped = start ? styleRef.anyStartCap() : styleRef.anyEndCap();
    const KoGePoint3d newEnd = vertices[endVertex].point + outward * (capped ? nearest : farthest);
    if (const Tarn::ErrorStatus status = moveVertexAt(endVertex, newEnd); status != Tarn::eOk)
        return status;
    if (capped)
        setFlag(start ? kSuppressStartCaps : kSuppressEndCaps, false);
    else
        stopElementsAtCrossings(*this, start, crossings);
    normalizeBreaks();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMline::extendToBoundaries(const KoGePoint3d& pick, const KoArray<KoDbEntity*>& boundaries,
                                                bool extendBoundaries, const double* plane, int (*jointKind)())
{
    if (!isWriteEnabled())
        return Tarn::eNotOpenForWrite;
    assertWriteEnabled();
    kodb::MlineStyleUse use;
    return mlineImp()->extendToBoundaries(pick, boundaries, extendBoundaries, plane, jointKind);
}
