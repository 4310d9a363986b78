// Joints between two multilines: where their paths meet, where their elements cross, and the corner and cross
// joints built on them.

#include <kodb/geometry/linear/plane.h>

#include "entities/multilines/mline_imp.h"
#include "entities/multilines/mline_positions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace kodb {
namespace {

struct PlanePoint
{
    double u = 0.0;
    double v = 0.0;
};

// A path of a multiline (an element's points on the miter lines, or the vertices) in coordinates of one plane.
struct Path
{
    const KoDbImpMline* mline = nullptr;
    int element = -1;
    std::vector<KoGePoint3d> points;
};

Path pathOf(const KoDbImpMline& mline, int element)
{
    Path path{&mline, element, {}};
    for (int i = 0; i < mline.numVertices(); ++i)
        path.points.push_back(element < 0 ? mline.vertices[i].point : mline.elementPoint(i, element, 0));
    if (mline.closed() && !path.points.empty())
        path.points.push_back(path.points.front());
    return path;
}

PlanePoint inPlane(const KoGePlane& plane, const KoGePoint3d& point)
{
    const KoGePoint2d p = plane.paramOf(point);
    return {p.x, p.y};
}

// The position on the path of a point that lies on its segment s at distance t from the segment's start; past
// the last vertex of an open path it is measured from the last vertex.
MlinePosition positionOn(const Path& path, int s, double t)
{
    const int last = static_cast<int>(path.points.size()) - 1;
    const double length = path.points[s].distanceTo(path.points[s + 1]);
    if (!path.mline->closed() && s == last - 1 && t > length)
        return {last, path.element, t - length};
    return {s, path.element, t};
}

// Where two paths meet, each extended beyond its free ends.
std::vector<std::pair<MlinePosition, MlinePosition>> crossings(const Path& a, const Path& b, const KoGePlane& plane)
{
    std::vector<std::pair<MlinePosition, MlinePosition>> found;
    const int lastA = static_cast<int>(a.points.size()) - 2;
    const int lastB = static_cast<int>(b.points.size()) - 2;
    for (int i = 0; i <= lastA; ++i) {
        const PlanePoint p0 = inPlane(plane, a.points[i]);
        const PlanePoint p1 = inPlane(plane, a.points[i + 1]);
        const double du = p1.u - p0.u, dv = p1.v - p0.v;
        const double lengthA = std::hypot(du, dv);
        if (lengthA <= 1e-12)
            continue;
        for (int j = 0; j <= lastB; ++j) {
            const PlanePoint q0 = inPlane(plane, b.points[j]);
            const PlanePoint q1 = inPlane(plane, b.points[j + 1]);
            const double eu = q1.u - q0.u, ev = q1.v - q0.v;
            const double lengthB = std::hypot(eu, ev);
            const double denominator = du * ev - dv * eu;
            if (lengthB <= 1e-12 || std::fabs(denominator) <= 1e-12 * lengthA * lengthB)
                continue;
            const double s = ((q0.u - p0.u) * ev - (q0.v - p0.v) * eu) / denominator;
            const double t = ((q0.u - p0.u) * dv - (q0.v - p0.v) * du) / denominator;
            auto inside = [](double x, int index, int last, bool closed) {
                const bool beforeStart = !closed && index == 0 && x < 0.0;
                const bool afterEnd = !closed && index == last && x > 1.0;
                return (x >= -1e-9 && x <= 1.0 + 1e-9) || beforeStart || afterEnd;
            };
            if (!inside(s, i, lastA, a.mline->closed()) || !inside(t, j, lastB, b.mline->closed()))
                continue;
            found.emplace_back(positionOn(a, i, s * a.points[i].distanceTo(a.points[i + 1])),
                               positionOn(b, j, t * b.points[j].distanceTo(b.points[j + 1])));
        }
    }
    return found;
}

// The crossing whose path distances lie nearest, in sum, to those of the two picks.
std::optional<std::pair<MlinePosition, MlinePosition>>
nearestCrossing(const std::vector<std::pair<MlinePosition, MlinePosition>>& candidates, const KoDbImpMline& m,
                const MlinePosition& nearM, const KoDbImpMline& n, const MlinePosition& nearN, bool sameMline)
{
    std::optional<std::pair<MlinePosition, MlinePosition>> best;
    double bestScore = std::numeric_limits<double>::infinity();
    double bestOwn = bestScore;
    MlinePosition pickM = nearM;
    MlinePosition pickN = nearN;
    for (const auto& [onM, onN] : candidates) {
        if (sameMline && onM.segment == onN.segment && std::fabs(onM.distance - onN.distance) < 1e-6)
            continue;
        if (toElement(m, pickM, onM.element) != Tarn::eOk || toElement(n, pickN, onN.element) != Tarn::eOk)
            continue;
        const double own = std::fabs(pathDistance(m, onM, false) - pathDistance(m, pickM, false));
        const double score = own + std::fabs(pathDistance(n, onN, false) - pathDistance(n, pickN, false));
        if (score < bestScore - 1e-9 || (std::fabs(score - bestScore) <= 1e-9 && own < bestOwn)) {
            bestScore = score;
            bestOwn = own;
            best = std::make_pair(onM, onN);
        }
    }
    return best;
}

} // namespace

std::optional<std::pair<MlinePosition, MlinePosition>> findJoint(const KoDbImpMline& m, const MlinePosition& pickM,
                                                                 const KoDbImpMline& n, const MlinePosition& pickN)
{
    const KoGePlane plane = m.plane();
    return nearestCrossing(crossings(pathOf(m, -1), pathOf(n, -1), plane), m, pickM, n, pickN, &m == &n);
}

std::optional<MlinePosition> elementCrossing(const KoDbImpMline& m, int e, const KoDbImpMline& n, int f,
                                             const MlinePosition& nearM, const MlinePosition& nearN)
{
    const auto best = nearestCrossing(crossings(pathOf(m, e), pathOf(n, f), m.plane()), m, nearM, n, nearN, &m == &n);
    if (!best)
        return std::nullopt;
    return best->first;
}

namespace {

bool sameSurface(const KoDbImpMline& m, const KoDbImpMline& n)
{
    return m.normalVector.isEqualTo(n.normalVector) && m.plane().isParallelTo(n.plane());
}

bool neighbouring(const KoDbImpMline& m, const MlinePosition& a, const MlinePosition& b, bool sameToo)
{
    const int n = m.numVertices();
    const int gap = std::abs(a.segment - b.segment);
    return (sameToo && gap == 0) || gap == 1 || (m.closed() && gap == n - 1);
}

// The element of the other multiline that bounds element i of this one, for the cross joint of type 2.
int pairedBoundary(int i, int count, int otherCount, bool second)
{
    const int half = otherCount / 2;
    const int k = i < count / 2 ? std::min(i, half) : std::min(count - 1 - i, half);
    return second ? otherCount - 1 - k : k;
}

// Cuts element i of `cut` between its crossings with two elements of `bound`.
Tarn::ErrorStatus cutAtCrossings(KoDbImpMline& cut, int i, const KoDbImpMline& bound, int f1, int f2,
                                 const MlinePosition& nearCut, const MlinePosition& nearBound)
{
    const std::optional<MlinePosition> first = elementCrossing(cut, i, bound, f1, nearCut, nearBound);
    const std::optional<MlinePosition> second = elementCrossing(cut, i, bound, f2, nearCut, nearBound);
    if (!first || !second)
        return Tarn::eOk;
    return cut.cutElements(KoGePoint3d(), KoGePoint3d(1, 0, 0), false, &*first, &*second);
}

} // namespace
} // namespace kodb

using kodb::MlinePosition;

// Cuts one multiline (or both) where they cross, so that their elements open into each other.
Tarn::ErrorStatus KoDbImpMline::crossJoint(int type, const KoGePoint3d& pick, KoDbImpMline& other,
                                           const KoGePoint3d& otherPick)
{
    if (!kodb::sameSurface(*this, other))
        return Tarn::eNonCoplanarGeometry;
    MlinePosition onThis;
    MlinePosition onOther;
    if (const Tarn::ErrorStatus status = kodb::locatePoint(*this, pick, true, false, onThis); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = kodb::locatePoint(other, otherPick, true, false, onOther); status != Tarn::eOk)
        return status;
    if (&other == this && kodb::neighbouring(*this, onThis, onOther, true))
        return Tarn::eOk;
    const auto joint = kodb::findJoint(*this, onThis, other, onOther);
    if (!joint)
        return Tarn::eNotApplicable;
    const auto [jointThis, jointOther] = *joint;
    const int m = numLists();
    const int n = other.numLists();
    if (m == 0 || n == 0)
        return Tarn::eNotApplicable;
    for (int i = 0; i < m; ++i) {
        const int f1 = type == 2 ? kodb::pairedBoundary(i, m, n, false) : 0;
        const int f2 = type == 2 ? kodb::pairedBoundary(i, m, n, true) : n - 1;
        if (const Tarn::ErrorStatus status = kodb::cutAtCrossings(*this, i, other, f1, f2, jointThis, jointOther);
            status != Tarn::eOk)
            return status;
    }
    if (type == 1)
        return Tarn::eOk;
    for (int j = 0; j < n; ++j) {
        if (type == 0 && j != 0 && j != n - 1)
            continue;
        const int f1 = type == 2 ? kodb::pairedBoundary(j, n, m, false) : 0;
        const int f2 = type == 2 ? kodb::pairedBoundary(j, n, m, true) : m - 1;
        if (const Tarn::ErrorStatus status = kodb::cutAtCrossings(other, j, *this, f1, f2, jointOther, jointThis);
            status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

namespace {

// Whether a pick lies after a joint along the path; one before the start of the path counts as after it.
bool keepsAfter(const KoDbImpMline& mline, MlinePosition pick, const MlinePosition& joint)
{
    if (pick.segment == 0 && pick.distance < 0.0)
        return true;
    (void)kodb::toElement(mline, pick, -1);
    return kodb::pathDistance(mline, pick, false) > kodb::pathDistance(mline, joint, false);
}

// The element of the other multiline (of n elements) at which element i of this one (of m) ends.
int cornerPartner(int i, int m, int n, bool reversed)
{
    const int limit = std::min(m / 2, n / 2);
    const int k = reversed ? n - 1 - limit : limit;
    int j = 0;
    if (i == 0)
        j = 0;
    else if (i == m - 1)
        j = n - 1;
    else if (i < m / 2)
        j = std::min(i, k);
    else if (!reversed) {
        const int t = i - m + n;
        j = m >= n && t > k ? t : m < n ? std::min(t, k) : k;
    } else {
        j = (m > n && i < k) || (m <= n && i > k) ? i : k;
    }
    return reversed ? n - 1 - j : j;
}

} // namespace

// Removes the element's starts and stops on the discarded side of a place and starts (or stops) it there when it
// is drawn across.
void KoDbImpMline::trimElementAt(int element, MlinePosition at, bool keepAfter)
{
    at.distance = std::max(at.distance, 0.0);
    const int n = numVertices();
    if (at.segment < 0 || at.segment >= n)
        return;
    KoGeDoubleArray* here = vertices[at.segment].list(element);
    if (!here)
        return;
    int count = 0;
    for (int k = 1; k < here->length(); ++k)
        if ((*here)[k] < at.distance - 1e-6)
            ++count;
    const bool drawn = count % 2 == 1;
    for (int i = 0; i < n; ++i) {
        KoGeDoubleArray* list = vertices[i].list(element);
        if (!list || (keepAfter ? i > at.segment : i < at.segment))
            continue;
        for (int k = list->length() - 1; k >= 1; --k) {
            const bool discarded =
                i != at.segment || (keepAfter ? (*list)[k] < at.distance - 1e-6 : (*list)[k] > at.distance + 1e-6);
            if (discarded)
                list->removeAt(k);
        }
    }
    // Drawn across the place, the element starts there (kept after it) or stops there (kept before it); when it
    // was not drawn there, what is kept already begins with a start or ends with a stop.
    if (drawn)
        insertBreak(vertices[at.segment], element, at.distance);
}

// A multiline that crosses itself: when the parts kept by the two picks face each other across the crossing,
// the loop between them goes and the result is eEndOfObject; picks that keep the same side change nothing. Picks
// that keep the loop are left to the joining of two multilines.
std::optional<Tarn::ErrorStatus> KoDbImpMline::selfCorner(MlinePosition first, bool firstAfter, MlinePosition second,
                                                          bool secondAfter)
{
    if (firstAfter == secondAfter)
        return Tarn::eOk;
    if (kodb::pathDistance(*this, second, false) < kodb::pathDistance(*this, first, false)) {
        std::swap(first, second);
        std::swap(firstAfter, secondAfter);
    }
    // The part before the earlier crossing and the part after the later one face each other.
    if (firstAfter || !secondAfter)
        return std::nullopt;
    for (int vertex = second.segment; vertex > first.segment; --vertex)
        if (const Tarn::ErrorStatus status = deleteVertex(vertices[vertex].point); status != Tarn::eOk)
            return status;
    return Tarn::eEndOfObject;
}

// Ends this multiline at the corner where its path meets the other's: the side of the pick stays, its end moves
// to the corner, and each element is cut where it meets its partner of the other multiline.
Tarn::ErrorStatus KoDbImpMline::cornerJoint(const KoGePoint3d& pick, const KoDbImpMline& other,
                                            const KoGePoint3d& otherPick)
{
    if (closed())
        return Tarn::eOk;
    if (!kodb::sameSurface(*this, other))
        return Tarn::eNonCoplanarGeometry;
    MlinePosition onThis;
    MlinePosition onOther;
    if (kodb::locatePoint(*this, pick, true, false, onThis) != Tarn::eOk ||
        kodb::locatePoint(other, otherPick, true, false, onOther) != Tarn::eOk)
        return Tarn::eInvalidInput;
    if (&other == this && kodb::neighbouring(*this, onThis, onOther, false))
        return Tarn::eOk;
    const auto joint = kodb::findJoint(*this, onThis, other, onOther);
    if (!joint)
        return Tarn::eNotApplicable;
    const MlinePosition jointThis = joint->first;
    MlinePosition jointOther = joint->second;
    const bool after = keepsAfter(*this, onThis, jointThis);
    const bool otherAfter = keepsAfter(other, onOther, jointOther);
    if (&other == this)
        if (const std::optional<Tarn::ErrorStatus> settled = selfCorner(jointThis, after, jointOther, otherAfter))
            return *settled;

    if (const Tarn::ErrorStatus status = endAt(jointThis, after); status != Tarn::eOk)
        return status;
    // Joined with itself, the other crossing lies further on and counts its vertices from the new start.
    if (&other == this && after)
        jointOther.segment -= jointThis.segment;

    bool reversed = after == otherAfter;
    if (styleRef.scale < 0.0)
        reversed = !reversed;
    if (other.styleRef.scale < 0.0)
        reversed = !reversed;
    const int m = numLists();
    const int count = other.numLists();
    // The end that has just moved to the corner; a multiline that crosses itself passes the corner twice.
    const MlinePosition near{after ? 0 : numVertices() - 1, -1, 0.0};
    for (int i = 0; i < m && count > 0; ++i) {
        const int j = cornerPartner(i, m, count, reversed);
        if (const std::optional<MlinePosition> crossing = kodb::elementCrossing(*this, i, other, j, near, jointOther))
            trimElementAt(i, *crossing, after);
    }
    normalizeBreaks();
    return Tarn::eOk;
}

// Moves the end of this multiline on the side of the pick to a place of its path and suppresses the caps there;
// the vertices beyond it go.
Tarn::ErrorStatus KoDbImpMline::endAt(const MlinePosition& joint, bool keepAfter)
{
    const KoGePoint3d at = kodb::positionPoint(*this, joint);
    const int n = numVertices();
    if (keepAfter) {
        vertices.erase(vertices.begin(), vertices.begin() + joint.segment);
        basePoint = vertices.front().point;
        setFlag(kSuppressStartCaps, true);
        return moveVertexAt(0, at);
    }
    const int end = std::min(joint.segment + 1, n - 1);
    vertices.erase(vertices.begin() + end + 1, vertices.end());
    setFlag(kSuppressEndCaps, true);
    return moveVertexAt(end, at);
}

// A stem (this multiline) ending at a bar (the other): the stem's end moves to the bar's path and its elements
// stop at the bar's near side; the bar opens there (type 0), stays whole (type 1) or opens pairwise (type 2).
Tarn::ErrorStatus KoDbImpMline::teeJoint(int type, const KoGePoint3d& pick, KoDbImpMline& bar,
                                         const KoGePoint3d& barPick)
{
    if (closed())
        return Tarn::eInvalidInput;
    if (!kodb::sameSurface(*this, bar))
        return Tarn::eNonCoplanarGeometry;
    MlinePosition onThis;
    MlinePosition onBar;
    if (const Tarn::ErrorStatus status = kodb::locatePoint(*this, pick, true, false, onThis); status != Tarn::eOk)
        return status;
    // The bar may be picked on its path as well.
    if (const Tarn::ErrorStatus status = kodb::locatePoint(bar, barPick, true, true, onBar); status != Tarn::eOk)
        return status;
    if (&bar == this)
        return kodb::neighbouring(*this, onThis, onBar, true) ? Tarn::eOk : Tarn::eNotApplicable;
    const auto joint = kodb::findJoint(*this, onThis, bar, onBar);
    if (!joint)
        return Tarn::eNotApplicable;
    const MlinePosition jointThis = joint->first;
    const MlinePosition jointBar = joint->second;
    // The joint must lie on the bar itself.
    const int barEnd = bar.numVertices() - 1;
    if (!bar.closed() && ((jointBar.segment == 0 && jointBar.distance < -1e-6) ||
                          (jointBar.segment == barEnd && jointBar.distance > 1e-6)))
        return Tarn::eNotApplicable;
    const int m = numLists();
    const int n = bar.numLists();
    if (m == 0 || n == 0)
        return Tarn::eNotApplicable;
    const bool after = keepsAfter(*this, onThis, jointThis);
    // The side of the bar that the stem comes from: where its kept part lies.
    const KoGeVector3d stemDirection = vertices[std::min(jointThis.segment, numVertices() - 1)].direction;
    const KoGeVector3d barDirection = bar.vertices[jointBar.segment].direction;
    bool fromLeft = barDirection.crossProduct(stemDirection).dotProduct(normalVector) > 0.0;
    if (!after)
        fromLeft = !fromLeft;
    if (bar.styleRef.scale < 0.0)
        fromLeft = !fromLeft;

    if (const Tarn::ErrorStatus status = endAt(jointThis, after); status != Tarn::eOk)
        return status;
    MlinePosition near = jointThis;
    if (kodb::locatePoint(*this, kodb::positionPoint(bar, jointBar), true, true, near) != Tarn::eOk)
        near = {after ? 0 : numVertices() - 1, -1, 0.0};
    for (int i = 0; i < m; ++i) {
        const int f = type == 2 ? kodb::pairedBoundary(i, m, n, !fromLeft) : (fromLeft ? 0 : n - 1);
        if (const std::optional<MlinePosition> crossing = kodb::elementCrossing(*this, i, bar, f, near, jointBar))
            trimElementAt(i, *crossing, after);
    }
    normalizeBreaks();
    if (type == 1)
        return Tarn::eOk;
    // The bar opens on its near side between the stem's elements.
    for (int j = 0; j < n; ++j) {
        const bool nearSide = fromLeft ? j < (n + 1) / 2 : j >= n / 2;
        if ((type == 0 && j != (fromLeft ? 0 : n - 1)) || (type == 2 && !nearSide))
            continue;
        const int f1 = type == 2 ? kodb::pairedBoundary(j, n, m, false) : 0;
        const int f2 = type == 2 ? kodb::pairedBoundary(j, n, m, true) : m - 1;
        if (const Tarn::ErrorStatus status = kodb::cutAtCrossings(bar, j, *this, f1, f2, jointBar, near);
            status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

namespace {

// The multiline that a cross or tee joint meets, which it cuts too, except by a joint of type 1: null, with the
// status when there is one, where it is missing or cannot be changed.
KoDbImpMline* jointPartner(KoDbMline* mline, KoDbImpMline* imp, int type, KoDbMline* other, Tarn::ErrorStatus& status)
{
    if (other == mline)
        return imp;
    if (type == 1)
        return other ? KoDbImpMline::of(other) : nullptr;
    return KoDbImpMline::editable(other, status);
}

} // namespace

Tarn::ErrorStatus kodbMlineCross(KoDbMline* mline, int type, const KoGePoint3d& pick, KoDbMline* other,
                                 const KoGePoint3d& otherPick)
{
    if (type < 0 || type > 2)
        return Tarn::eInvalidInput;
    Tarn::ErrorStatus status = Tarn::eOk;
    KoDbImpMline* imp = KoDbImpMline::editable(mline, status);
    if (!imp)
        return status;
    KoDbImpMline* otherImp = jointPartner(mline, imp, type, other, status);
    if (!otherImp)
        return status != Tarn::eOk ? status : Tarn::eNullObjectPointer;
    kodb::MlineStyleUse use;
    return imp->crossJoint(type, pick, *otherImp, otherPick);
}

Tarn::ErrorStatus kodbMlineCornerJoint(KoDbMline* mline, const KoGePoint3d& pick, const KoDbMline* other,
                                       const KoGePoint3d& otherPick)
{
    Tarn::ErrorStatus status = Tarn::eOk;
    KoDbImpMline* imp = KoDbImpMline::editable(mline, status);
    if (!imp)
        return status;
    if (!other)
        return Tarn::eNullObjectPointer;
    kodb::MlineStyleUse use;
    return imp->cornerJoint(pick, *KoDbImpMline::of(other), otherPick);
}

Tarn::ErrorStatus kodbMlineTee(KoDbMline* mline, int type, const KoGePoint3d& pick, KoDbMline* other,
                               const KoGePoint3d& otherPick)
{
    if (type < 0 || type > 2)
        return Tarn::eInvalidInput;
    Tarn::ErrorStatus status = Tarn::eOk;
    KoDbImpMline* imp = KoDbImpMline::editable(mline, status);
    if (!imp)
        return status;
    KoDbImpMline* bar = jointPartner(mline, imp, type, other, status);
    if (!bar)
        return status != Tarn::eOk ? status : Tarn::eNullObjectPointer;
    kodb::MlineStyleUse use;
    return imp->teeJoint(type, pick, *bar, otherPick);
}
