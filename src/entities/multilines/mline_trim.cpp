// Trimming a multiline at boundary entities: the picked part between the nearest crossings on either side goes,
// and what remains stays as this multiline and, beyond a second cut, as a new one.

#include <kodb/entities/curves/line.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/linear/plane.h>

#include "entities/multilines/messages.h"
#include "entities/multilines/mline_graphics.h"
#include "entities/multilines/mline_imp.h"
#include "entities/multilines/mline_positions.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace {

using kodb::MlinePosition;

constexpr int kKindCancel = 1;
// How far beside a cut the picks handed to a joint lie.
constexpr double kBesideCut = 0.0002;

struct Crossing
{
    double along = 0.0; // path distance on the picked element
    int boundary = -1;
    int segment = 0;
};

int jointTypeOf(int kind)
{
    return kind == 2 ? 1 : kind == 3 ? 0 : 2;
}

// Where the segment from a to b meets the boundary, as distances from a.
std::vector<double> segmentCrossings(const KoGePoint3d& a, const KoGePoint3d& b, const KoDbEntity* boundary,
                                     bool extendBoundary, const KoGePlane* plane)
{
    std::vector<double> found;
    if (a == b)
        return found;
    KoDbLine segment(a, b);
    KoGePoint3dArray points;
    Tarn::ErrorStatus status = Tarn::eOk;
    if (KoDbMline::cast(boundary)) {
        const KoDb::Intersect type = extendBoundary ? KoDb::kExtendThis : KoDb::kOnBothOperands;
        status = plane ? boundary->intersectWith(&segment, type, *plane, points, kodb::mline_marker::kPath, 0)
                       : boundary->intersectWith(&segment, type, points, kodb::mline_marker::kPath, 0);
    } else {
        const KoDb::Intersect type = extendBoundary ? KoDb::kExtendArg : KoDb::kOnBothOperands;
        status = plane ? segment.intersectWith(boundary, type, *plane, points)
                       : segment.intersectWith(boundary, type, points);
    }
    // Crossings lost for want of memory would move the cut: the shortage goes out as the lists' own do.
    if (status == Tarn::eOutOfMemory)
        throw std::bad_alloc();
    if (status != Tarn::eOk)
        return found;
    const KoGeVector3d direction = (b - a).normal();
    const double length = a.distanceTo(b);
    for (const KoGePoint3d& point : points) {
        const double t = (point - a).dotProduct(direction);
        if (t >= -1e-9 && t <= length + 1e-9)
            found.push_back(std::max(t, 0.0));
    }
    return found;
}

// Where the crossing lies on the line of an open boundary multiline's path beyond one of its ends: a pick on the
// boundary's first element just beside that end, on the boundary's side. Nothing when the crossing lies elsewhere.
std::optional<KoGePoint3d> pickBesideBoundaryEnd(const KoDbImpMline& boundary, const KoGePoint3d& crossing)
{
    const int last = boundary.numVertices() - 1;
    if (boundary.closed() || last < 1)
        return std::nullopt;
    auto beyond = [&](int vertex, const KoGeVector3d& outward) {
        const KoGeVector3d offset = crossing - boundary.vertices[vertex].point;
        const double t = offset.dotProduct(outward);
        return t > kBesideCut && (offset - outward * t).length() <= 1e-6 * std::max(1.0, t);
    };
    const KoGeVector3d startDirection = boundary.vertices[0].direction;
    const KoGeVector3d endDirection = boundary.vertices[last - 1].direction;
    if (beyond(0, -startDirection))
        return boundary.elementPoint(0, 0, 0) + startDirection * kBesideCut;
    if (beyond(last, endDirection))
        return boundary.elementPoint(last, 0, 0) - endDirection * kBesideCut;
    return std::nullopt;
}

void report(kodb::MessageId message)
{
    (void)aprintf(u"%s\n", kodb::messageText(message));
}

} // namespace

// Cuts this multiline at a boundary that it crosses on segment `segment`: keepAfter keeps what lies after the
// crossing, else what lies before it. The path's crossing becomes the new end; each element starts or stops at
// its own crossing, unless the style has caps at that end (or the boundary is a multiline), when the elements
// run to the end's miter line.
Tarn::ErrorStatus KoDbImpMline::cutAtBoundary(int segment, const KoDbEntity* boundary, bool keepAfter,
                                              bool extendBoundary, const KoGePlane* plane, int jointType)
{
    const int n = numVertices();
    if (segment < 0 || segment >= n - 1)
        return Tarn::eInvalidInput;
    const std::vector<double> onPath =
        segmentCrossings(vertices[segment].point, vertices[segment + 1].point, boundary, extendBoundary, plane);
    if (onPath.empty())
        return Tarn::eInvalidInput;
    const KoGeVector3d direction = vertices[segment].direction;
    const KoGePoint3d cut = vertices[segment].point + direction * onPath.front();
    // Each element's own crossing, found before the vertices move.
    const int m = numLists();
    std::vector<std::optional<KoGePoint3d>> own(static_cast<std::size_t>(m));
    for (int e = 0; e < m; ++e) {
        const KoGePoint3d a = elementPoint(segment, e, 0);
        const std::vector<double> t =
            segmentCrossings(a, elementPoint(segment + 1, e, 0), boundary, extendBoundary, plane);
        if (!t.empty())
            own[static_cast<std::size_t>(e)] = a + direction * t.front();
    }
    const bool multilineBoundary = KoDbMline::cast(boundary) != nullptr;
    const bool followsPath = multilineBoundary || (keepAfter ? styleRef.anyStartCap() : styleRef.anyEndCap());
    if (keepAfter) {
        vertices.erase(vertices.begin(), vertices.begin() + segment);
        basePoint = vertices.front().point;
        if (const Tarn::ErrorStatus status = moveVertexAt(0, cut); status != Tarn::eOk)
            return status;
    } else {
        vertices.erase(vertices.begin() + segment + 2, vertices.end());
        if (const Tarn::ErrorStatus status = moveVertexAt(segment + 1, cut); status != Tarn::eOk)
            return status;
    }
    const int from = keepAfter ? 0 : segment;
    const int to = from + 1;
    if (followsPath) {
        setFlag(keepAfter ? kSuppressStartCaps : kSuppressEndCaps, false);
        for (int e = 0; e < m; ++e) {
            if (KoGeDoubleArray* list = vertices[keepAfter ? from : to].list(e)) {
                list->setLogicalLength(std::min(list->length(), 1));
                list->append(0.0);
            }
        }
    } else {
        for (int e = 0; e < m; ++e) {
            KoGeDoubleArray* list = vertices[from].list(e);
            if (!list || !own[static_cast<std::size_t>(e)])
                continue;
            const double along =
                (*own[static_cast<std::size_t>(e)] - elementPoint(from, e, 0)).dotProduct(vertices[from].direction);
            if (keepAfter) {
                if (list->length() < 2)
                    list->append(0.0);
                (*list)[1] = std::max(along, 0.0);
            } else if (along < elementPoint(from, e, 0).distanceTo(elementPoint(to, e, 0)) - 1e-6) {
                insertBreak(vertices[from], e, std::max(along, 0.0));
            }
        }
    }
    normalizeBreaks();
    if (!multilineBoundary)
        return Tarn::eOk;
    // A multiline boundary is met with a tee, picked just beside the cut on this side.
    auto* other = const_cast<KoDbMline*>(KoDbMline::cast(boundary));
    if (jointType != 1) {
        if (!other->isWriteEnabled())
            return Tarn::eNotOpenForWrite;
        other->assertWriteEnabled();
    }
    const int end = keepAfter ? 0 : numVertices() - 1;
    const KoGeVector3d inward = keepAfter ? vertices[0].direction : -vertices[numVertices() - 2].direction;
    const KoGePoint3d pick = elementPoint(end, 0, 0) + inward * kBesideCut;
    KoDbImpMline& bar = *KoDbImpMline::of(other);
    // A piece that reaches past the end of the boundary cannot stand on it as a stem: the two meet in a corner.
    const std::optional<KoGePoint3d> barPick = pickBesideBoundaryEnd(bar, vertices[end].point);
    const Tarn::ErrorStatus joined =
        barPick ? cornerJoint(pick, bar, *barPick) : teeJoint(jointType, pick, bar, vertices[end].point);
    return joined == Tarn::eNotApplicable || joined == Tarn::eNonCoplanarGeometry ? Tarn::eOk : joined;
}

namespace {

// The joint with the first multiline among the boundaries, as the caller picks it; none when the caller cancels.
std::optional<int> chosenJointType(const KoDbMline* self, const KoArray<KoDbEntity*>& boundaries, int (*jointKind)())
{
    for (const KoDbEntity* boundary : boundaries) {
        if (boundary && KoDbMline::cast(boundary) && boundary != self) {
            const int kind = jointKind ? jointKind() : 4;
            if (kind == kKindCancel)
                return std::nullopt;
            return jointTypeOf(kind);
        }
    }
    return 2;
}

// Whether a copy of a vertex holds every break of its source: a list copied without room comes out short.
bool sameBreaks(const KoDbMlineVertex& copy, const KoDbMlineVertex& source)
{
    if (copy.lists.size() != source.lists.size())
        return false;
    for (std::size_t e = 0; e < source.lists.size(); ++e)
        if (copy.lists[e].length() != source.lists[e].length())
            return false;
    return true;
}

// A closed multiline is first opened at its first vertex, which it then holds at both ends.
void openAtFirstVertex(KoDbImpMline& m)
{
    m.vertices.push_back(m.vertices.front());
    // The repeated vertex carries the first one's breaks: a copy of them that came out short lets the shortage out.
    if (!sameBreaks(m.vertices.back(), m.vertices.front()))
        throw std::bad_alloc();
    m.setFlag(KoDbImpMline::kClosed, false);
    (void)m.moveVertexAt(m.numVertices() - 1, m.vertices.back().point);
    (void)m.moveVertexAt(0, m.vertices.front().point);
}

// The crossings of one element with the boundaries, by their distance along it.
std::vector<Crossing> elementCrossings(KoDbImpMline& m, int e, const KoArray<KoDbEntity*>& boundaries,
                                       bool extendBoundaries, const KoGePlane* projection)
{
    std::vector<Crossing> crossings;
    double along = 0.0;
    for (int i = 0; i + 1 < m.numVertices(); ++i) {
        const KoGePoint3d a = m.elementPoint(i, e, 0);
        const KoGePoint3d b = m.elementPoint(i + 1, e, 0);
        for (int k = 0; k < boundaries.length(); ++k) {
            const KoDbEntity* boundary = boundaries[k];
            if (!boundary || boundary == m.mline())
                continue;
            for (const double t : segmentCrossings(a, b, boundary, extendBoundaries, projection))
                crossings.push_back({along + t, k, i});
        }
        along += a.distanceTo(b);
    }
    return crossings;
}

// The two pieces of a closed multiline make one again, joined at its old first vertex: the rest's vertices come
// first, then this piece's.
void rejoinAtSeam(KoDbImpMline& m, const KoDbImpMline& rest)
{
    // Copies of the vertices that came out short of their breaks let the shortage out, this piece as it was.
    std::vector<KoDbMlineVertex> joined = rest.vertices;
    joined.pop_back();
    const std::size_t from = joined.size();
    joined.insert(joined.end(), m.vertices.begin(), m.vertices.end());
    for (std::size_t i = 0; i < joined.size(); ++i)
        if (!sameBreaks(joined[i], i < from ? rest.vertices[i] : m.vertices[i - from]))
            throw std::bad_alloc();
    m.vertices = std::move(joined);
    m.basePoint = m.vertices.front().point;
    m.setFlag(KoDbImpMline::kSuppressStartCaps, (rest.flags & KoDbImpMline::kSuppressStartCaps) != 0);
    const int seam = rest.numVertices() - 1;
    (void)m.moveVertexAt(seam, m.vertices[seam].point);
    m.normalizeBreaks();
}

} // namespace

Tarn::ErrorStatus KoDbImpMline::trimAtBoundaries(const KoGePoint3d& pick, const KoArray<KoDbEntity*>& boundaries,
                                                 bool extendBoundaries, const double* planeCoefficients,
                                                 int (*jointKind)(), KoArray<KoDbMline*>& pieces)
{
    MlinePosition at;
    if (numVertices() < 2 || kodb::locatePoint(*this, pick, false, false, at) != Tarn::eOk)
        return Tarn::eInvalidInput;
    std::optional<KoGePlane> plane;
    if (planeCoefficients)
        plane.emplace(planeCoefficients[0], planeCoefficients[1], planeCoefficients[2], planeCoefficients[3]);
    const KoGePlane* projection = plane ? &*plane : nullptr;
    const std::optional<int> chosen = chosenJointType(mline(), boundaries, jointKind);
    if (!chosen)
        return Tarn::eUserBreak;
    const int jointType = *chosen;
    const bool wasClosed = closed();
    // A closed multiline is opened at its first vertex to be measured and cut; a trim that does not take place gives
    // it back as it was, closed.
    struct AsItWas
    {
        std::vector<KoDbMlineVertex> vertices;
        std::uint16_t flags = 0;
        KoGePoint3d basePoint;
    };
    std::optional<AsItWas> kept;
    const auto refuse = [&](Tarn::ErrorStatus status) {
        if (kept) {
            vertices = std::move(kept->vertices);
            flags = kept->flags;
            basePoint = kept->basePoint;
        }
        return status;
    };
    if (wasClosed) {
        try {
            kept.emplace(AsItWas{vertices, flags, basePoint});
            for (std::size_t v = 0; v < vertices.size(); ++v)
                if (!sameBreaks(kept->vertices[v], vertices[v]))
                    throw std::bad_alloc();
        } catch (const std::bad_alloc&) {
            kept.reset();
            return Tarn::eOutOfMemory;
        }
        try {
            openAtFirstVertex(*this);
        } catch (const std::bad_alloc&) {
            return refuse(Tarn::eOutOfMemory);
        }
    }

    // The nearest crossings of the picked element on either side of the pick.
    std::vector<Crossing> crossings;
    try {
        crossings = elementCrossings(*this, at.element, boundaries, extendBoundaries, projection);
    } catch (const std::bad_alloc&) {
        return refuse(Tarn::eOutOfMemory);
    }
    const double picked = kodb::pathDistance(*this, at, false);
    std::optional<Crossing> before;
    std::optional<Crossing> after;
    for (const Crossing& c : crossings) {
        if (c.along < picked - 1e-6 && (!before || c.along > before->along))
            before = c;
        if (c.along > picked + 1e-6 && (!after || c.along < after->along))
            after = c;
    }
    if (!before && !after) {
        // Crossings only at the pick itself leave nothing to cut between.
        if (!crossings.empty()) {
            report(kodb::msg::mlineTrimNoUsableCrossing);
            return refuse(Tarn::eInvalidInput);
        }
        report(styleRef.anyStartCap() || styleRef.anyEndCap() ? kodb::msg::mlineTrimNoCrossing
                                                              : kodb::msg::mlineTrimNoBoundary);
        return refuse(Tarn::eNotApplicable);
    }

    // The part after the second cut goes to a copy, taken before this multiline changes.
    std::unique_ptr<KoDbMline> rest;
    if (before && after) {
        try {
            rest.reset(KoDbMline::cast(mline()->clone()));
        } catch (const std::bad_alloc&) {
            return refuse(Tarn::eOutOfMemory);
        }
        // A piece that cannot be cloned is answered as such, whatever kept the clone from being made.
        if (!rest)
            return refuse(Tarn::eNullObjectPointer);
        // The caller's list has room for the copy before anything is cut: a copy it could not take would be lost.
        const int needed = pieces.length() + 1;
        if (!wasClosed && pieces.physicalLength() < needed &&
            pieces.setPhysicalLength(needed).physicalLength() < needed)
            return refuse(Tarn::eOutOfMemory);
    }
    auto cut = [&](KoDbImpMline& target, const Crossing& c, bool keepAfter) {
        try {
            return target.cutAtBoundary(c.segment, boundaries[c.boundary], keepAfter, extendBoundaries, projection,
                                        jointType);
        } catch (const std::bad_alloc&) {
            return Tarn::eOutOfMemory;
        }
    };
    // The copy is cut first, so that a cut that fails leaves this multiline as it was.
    if (rest)
        if (const Tarn::ErrorStatus status = cut(*KoDbImpMline::of(rest.get()), *after, true); status != Tarn::eOk)
            return refuse(status);
    if (before) {
        if (const Tarn::ErrorStatus status = cut(*this, *before, false); status != Tarn::eOk)
            return refuse(status);
    } else if (const Tarn::ErrorStatus status = cut(*this, *after, true); status != Tarn::eOk) {
        return refuse(status);
    }
    if (!rest)
        return Tarn::eOk;
    KoDbImpMline& restImp = *KoDbImpMline::of(rest.get());
    if (!wasClosed) {
        (void)pieces.append(rest.release());
        return Tarn::eOk;
    }
    try {
        rejoinAtSeam(*this, restImp);
    } catch (const std::bad_alloc&) {
        return refuse(Tarn::eOutOfMemory);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMline::trimAtBoundaries(const KoGePoint3d& pick, const KoArray<KoDbEntity*>& boundaries,
                                              KoArray<KoDbMline*>& pieces, bool extendBoundaries, const double* plane,
                                              int (*jointKind)())
{
    if (!isWriteEnabled())
        return Tarn::eNotOpenForWrite;
    assertWriteEnabled();
    kodb::MlineStyleUse use;
    return mlineImp()->trimAtBoundaries(pick, boundaries, extendBoundaries, plane, jointKind, pieces);
}
