// Placing the vertices of a multiline and keeping the breaks of its elements in order.

#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/context.h>

#include "entities/multilines/mline_imp.h"

#include <array>
#include <cmath>

namespace kodb {

// Works out where a multiline's vertices, miters and element breaks lie, and keeps them consistent
// while the path is built, moved, closed or shortened. For each element a vertex holds a list: [0]
// is the distance along the miter, the later entries are distances along the segment at which
// drawing starts and stops in turn, so an even length leaves the pen down. placeVertex derives the
// miter and [0]; moveVertexAt applies it around a changed vertex, trims breaks beyond the
// segments, then has normalizeBreaks carry the pen across vertices. appendSeg and
// recomputeGeometry both rely on moveVertexAt.
bool isNearZero(double value)
{
    return std::fabs(value) < 1e-6;
}

// Halves the angle between the way back along the incoming segment and the outgoing one. Coming in
// at 0 and leaving at 90 degrees gives 90 + (0 - 90 + 180) / 2 = 135 degrees; a straight path
// gives a miter square to it. Unless the path doubles back, swapping the arguments gives the same
// angle.
double miterBisectorAngle(double incoming, double outgoing)
{
    return fixangle(outgoing + fixangle(incoming - outgoing + M_PI) / 2.0);
}

} // namespace kodb

namespace {

using kodb::isNearZero;
using kodb::miterBisectorAngle;

// A sine this small would put the elements of a sharp corner at infinity.
constexpr double kSmallestSine = 0.0001;

void removeFrom(KoGeDoubleArray& list, int first)
{
    if (list.length() > first)
        list.setLogicalLength(first);
}

} // namespace

KoGeVector3d KoDbImpMline::secondAxis() const
{
    return plane().axis2();
}

double KoDbImpMline::angleOf(const KoGeVector3d& direction) const
{
    return direction.angleOnPlane(plane());
}

KoGePoint3d KoDbImpMline::projected(const KoGePoint3d& point) const
{
    return point.orthoProject(plane());
}

// k = 0 is the element's point on the miter line, and so is a k past the end of the list. An
// element without entries is taken to run through the vertex itself.
KoGePoint3d KoDbImpMline::elementPoint(int vertex, int element, int k) const
{
    const KoDbMlineVertex& v = vertices[vertex];
    const KoGeDoubleArray* list = v.list(element);
    if (!list || list->isEmpty())
        return v.point;
    KoGePoint3d point = v.point + v.miter * (*list)[0];
    if (k >= 1 && k < list->length())
        point += v.direction * (*list)[k];
    return point;
}

KoDbMlineVertex KoDbImpMline::newVertex() const
{
    KoDbMlineVertex vertex;
    vertex.lists.resize(static_cast<std::size_t>(styleRef.numElements()));
    return vertex;
}

// The vertex takes its point, direction and miter; each element's [0] follows from its offset and the angle
// between miter and segment. A vertex that keeps its direction keeps its breaks, moved with the vertex.
void KoDbImpMline::placeVertex(KoDbMlineVertex& vertex, const KoGePoint3d& point, const KoGeVector3d& direction,
                               double miterAngle, bool last) const
{
    const int count = styleRef.numElements();
    const bool wasPlaced = vertex.miter.isUnitLength() && vertex.direction.isUnitLength();
    const bool keepsBreaks = wasPlaced && direction.isCodirectionalTo(vertex.direction);
    double moved = 0.0;
    if (keepsBreaks && point != vertex.point) {
        const KoGeVector3d step = point - vertex.point;
        moved = step.length();
        // A vertex stepping forward comes closer to its breaks: after a step of 2, a break at 5
        // has to read 3.
        if (step.normal().isEqualTo(vertex.direction))
            moved = -moved;
    }
    KoGeVector3d miter = plane().axis1();
    miter.rotateBy(miterAngle, normalVector);
    // Taken before the vertex gets its new miter, since the old [0] values were measured along the
    // old one.
    const double oldCosine = keepsBreaks ? direction.dotProduct(vertex.miter) : 0.0;
    const double newCosine = keepsBreaks ? direction.dotProduct(miter) : 0.0;

    vertex.point = point;
    vertex.direction = direction.normal();
    vertex.miter = miter.normal();

    const double justOffset = styleRef.justificationOffset();
    // Offsets are square to the segment but [0] runs along the slanted miter, hence the division
    // by the sine. An offset of 0.5 with 45 degrees between miter and segment gives 0.5 / 0.7071 =
    // 0.7071.
    double sine = std::sin(fixangle(miterAngle - angleOf(direction)));
    // A path that doubles back puts the miter along the segment, where the sine is 0. The clamp
    // keeps the sign, and 0 itself counts as positive.
    if (sine > -kSmallestSine && sine < kSmallestSine)
        sine = sine < 0.0 ? -kSmallestSine : kSmallestSine;
    if (static_cast<int>(vertex.lists.size()) < count)
        vertex.lists.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        KoGeDoubleArray& list = vertex.lists[i];
        const double offset = (styleRef.offsetAt(i) - justOffset) * styleRef.scale / sine;
        double old = 0.0;
        if (list.isEmpty()) {
            list.append(offset);
        } else {
            old = list[0];
            list[0] = offset;
        }
        if (!wasPlaced) {
            if (list.length() < 2)
                list.append(0.0);
            else
                list[1] = 0.0;
        }
        if (keepsBreaks) {
            // A new miter slides the element's zero point along the segment, so the breaks are
            // corrected the other way to stay in place. With an offset of 1 and a miter turning
            // from 90 to 135 degrees off the segment, shift is -1 and a break at 4 becomes 5.
            const double shift = offset * newCosine - old * oldCosine;
            for (int k = 2; k < list.length(); ++k)
                list[k] -= shift;
        } else {
            // Distances along the old direction have no meaning on the new one, so only [0] and
            // the first start survive.
            removeFrom(list, 2);
        }
    }
    if (keepsBreaks)
        shiftBreaks(vertex, moved, last, false);
}

void KoDbImpMline::shiftBreaks(KoDbMlineVertex& vertex, double delta, bool last, bool lastOnly)
{
    for (KoGeDoubleArray& list : vertex.lists) {
        const int m = list.length();
        if (m <= 1)
            continue;
        for (int k = 1; k < m; ++k) {
            // A start at 0 is tied to the miter line and goes wherever the vertex goes.
            if (k == 1 && isNearZero(list[1]))
                continue;
            // With lastOnly just a final stop moves, which is the last entry of a list of odd
            // length.
            if (lastOnly && (k != m - 1 || m % 2 == 0))
                continue;
            list[k] += delta;
            if (list[k] < 0.0 || isNearZero(list[k]))
                list[k] = 0.0;
        }
        // Pieces pushed back to the start have no length left.
        int j = 1;
        while (j < list.length() && isNearZero(list[j]))
            ++j;
        // Zeros go in pairs, which keeps the list's parity and so the pen's state at its end:
        // [0.5, 0, 0, 0, 7] becomes [0.5, 0, 7]. An even number of zeros leaves two, which stop an
        // arriving piece right at this vertex.
        for (int i = j - 1; i > 2; i -= 2) {
            list.removeAt(i);
            list.removeAt(i - 1);
        }
        if (last && list.length() == 3 && list[1] == list[2])
            list.removeAt(2);
    }
}

// Each element is measured between its own miter points, because at a corner the inner and outer
// elements differ in length. An entry of 0 stays even on a segment without length. Dropping a lone
// stop leaves the pen down, so moveVertexAt runs normalizeBreaks afterwards.
void KoDbImpMline::trimBreaksToSegment(int vertex, int next)
{
    if (vertex < 0 || next < 0 || vertex >= numVertices() || next >= numVertices())
        return;
    KoDbMlineVertex& v = vertices[vertex];
    for (int e = 0; e < static_cast<int>(v.lists.size()); ++e) {
        const double length = elementPoint(vertex, e, 0).distanceTo(elementPoint(next, e, 0));
        KoGeDoubleArray& list = v.lists[e];
        for (int k = list.length() - 1; k >= 1; --k)
            if (list[k] > 0.0 && list[k] >= length)
                list.removeAt(k);
    }
}

void KoDbImpMline::insertBreak(KoDbMlineVertex& vertex, int element, double value)
{
    KoGeDoubleArray* list = vertex.list(element);
    if (!list)
        return;
    // The search starts at 1 because [0] is not one of the ascending breaks. A value goes behind
    // its equals: 0 put into [0.5, 0, 5] gives [0.5, 0, 0, 5].
    int at = 1;
    while (at < list->length() && (*list)[at] <= value)
        ++at;
    if (at > list->length())
        at = list->length();
    list->insertAt(at, value);
}

void KoDbImpMline::clearBreaks(KoDbMlineVertex& vertex)
{
    for (KoGeDoubleArray& list : vertex.lists)
        removeFrom(list, 1);
}

// Walks each element along the path with its pen: a piece carried into a vertex continues there, pieces of no
// length go, and an element still drawn at the end of an open path stops there.
//
// The walk may start at a later vertex: the lists before it are in order, so the pen arrives down exactly when
// the list before ends with a start (has an even length). Past `to` it stops at the first vertex that needed no
// change, since from there on every list is as it was and so is the pen.
void KoDbImpMline::normalizeBreaks(int from, int to)
{
    const int n = numVertices();
    if (closed() || from < 0 || from >= n)
        from = 0;
    for (int e = 0; e < numLists(); ++e) {
        const KoGeDoubleArray* before = from > 0 ? vertices[from - 1].list(e) : nullptr;
        bool down = before && !before->isEmpty() && before->length() % 2 == 0;
        bool reachedEnd = true;
        for (int i = from; i < n; ++i) {
            KoGeDoubleArray* list = vertices[i].list(e);
            if (!list || list->isEmpty())
                continue;
            const KoGeDoubleArray original = *list;
            const bool lastVertex = i == n - 1;
            // The first break of a list reads as a start, so a piece arriving with the pen down
            // needs a 0 in front: [0.5, 5] becomes [0.5, 0, 5], drawn from the vertex to 5.
            if (i > 0 && down && (list->length() == 1 || (!lastVertex && !isNearZero((*list)[1]))))
                insertBreak(vertices[i], e, 0.0);
            for (int k = 1; k < list->length(); ++k) {
                // A leading 0 past the first vertex only carries on what arrived and does not flip
                // the pen. Alone on the last vertex it is the final stop, and does.
                const bool continues =
                    i > 0 && k == 1 && isNearZero((*list)[1]) && !(lastVertex && list->length() == 2);
                if (!continues)
                    down = !down;
            }
            for (int k = list->length() - 1; k >= 2; --k) {
                // Two equal neighbours cancel: [0.5, 0, 5, 5, 8] becomes [0.5, 0, 8]. Pairs at 0
                // are spared, since they end an arriving piece at the vertex. With two entries
                // gone, k steps down once more than the loop does.
                if (isNearZero((*list)[k - 1] - (*list)[k]) && !isNearZero((*list)[k])) {
                    list->removeAt(k);
                    list->removeAt(k - 1);
                    --k;
                }
            }
            if (to >= 0 && i > to && i < n - 1 && *list == original) {
                // The pen here says nothing about the end of the path, so the closing step below
                // must be skipped for this element.
                reachedEnd = false;
                break;
            }
        }
        if (reachedEnd && down && !closed() && n > 0) {
            KoDbMlineVertex& end = vertices[n - 1];
            KoGeDoubleArray* list = end.list(e);
            // A lone 0 reached with the pen up would start a piece with no segment left to run on,
            // so it is taken out.
            if (list && list->length() > 1)
                list->removeAt(1);
            else
                insertBreak(end, e, 0.0);
        }
    }
}

Tarn::ErrorStatus KoDbImpMline::appendSeg(const KoGePoint3d& point)
{
    if (styleRef.styleId.isNull())
        return Tarn::eInvalidStyle;
    if (std::fabs(normalVector.length() - 1.0) >= 1e-6)
        return Tarn::eInvalidNormal;
    if (!(flags & kHasVertex)) {
        basePoint = point;
        flags |= kHasVertex;
    }
    const KoGePoint3d onPlane = projected(point);
    const int previous = numVertices() - 1;
    vertices.push_back(newVertex());
    KoGeVector3d direction = secondAxis();
    double miterAngle = 0.0;
    if (previous >= 0) {
        // Bound only after push_back, which may reallocate the vertices and leave an earlier
        // reference dangling.
        const KoDbMlineVertex& before = vertices[previous];
        direction = onPlane != before.point ? onPlane - before.point : before.direction;
        miterAngle = miterBisectorAngle(angleOf(before.direction), angleOf(direction));
    } else {
        miterAngle = fixangle(styleRef.startAngle() + angleOf(direction));
    }
    // Final only for the first vertex. Any later one is placed again by moveVertexAt, with the
    // style's end angle and together with its neighbours.
    placeVertex(vertices.back(), onPlane, direction, miterAngle, true);
    if (previous >= 0) {
        trimBreaksToSegment(previous, previous + 1);
        return moveVertexAt(previous + 1, point);
    }
    return Tarn::eOk;
}

// Hands back the point to go on from: the new last vertex, or basePoint when none remains. An
// empty multiline is not an error.
Tarn::ErrorStatus KoDbImpMline::removeLastSeg(KoGePoint3d& lastPoint)
{
    lastPoint = basePoint;
    if (vertices.empty())
        return Tarn::eOk;
    vertices.pop_back();
    if (vertices.empty())
        return Tarn::eOk;
    KoDbMlineVertex& last = vertices.back();
    // No segment follows the new last vertex, so its breaks give way to the single 0 that stops
    // each element there.
    clearBreaks(last);
    for (int e = 0; e < static_cast<int>(last.lists.size()); ++e)
        insertBreak(last, e, 0.0);
    const KoGeVector3d direction = vertices.size() >= 2 ? vertices[vertices.size() - 2].direction : secondAxis();
    placeVertex(last, last.point, direction, fixangle(styleRef.endAngle() + angleOf(direction)), true);
    lastPoint = last.point;
    return Tarn::eOk;
}

// The moved vertex changes the segments on both sides of it, and so the miters of its neighbours: a window of
// five vertices about it is placed again.
Tarn::ErrorStatus KoDbImpMline::moveVertexAt(int index, const KoGePoint3d& point)
{
    const int n = numVertices();
    if (index < 0 || index >= n || !(flags & kHasVertex))
        return Tarn::eInvalidInput;
    const KoGePoint3d onPlane = projected(point);
    if (index == 0)
        basePoint = onPlane;

    // Window slot s holds the vertex index + s - 2, or nothing.
    std::array<int, 5> at{};
    // With 4 vertices and index 0, an open path fills the slots with -1, -1, 0, 1, 2 and a closed
    // one with 2, 3, 0, 1, 2.
    for (int s = 0; s < 5; ++s) {
        int i = index + s - 2;
        if (closed())
            i = ((i % n) + n) % n;
        at[s] = i >= 0 && i < n ? i : -1;
    }
    auto exists = [&](int s) { return at[s] >= 0; };
    auto pointOf = [&](int s) { return vertices[at[s]].point; };
    const KoGePoint3d oldPoint = vertices[index].point;

    // d[s] is the direction leaving slot s. All of them are worked out before any vertex is
    // placed, because placing overwrites the points and directions they are read from.
    std::array<KoGeVector3d, 5> d{};
    if (exists(0))
        d[0] = vertices[at[0]].direction;
    if (exists(1)) {
        // Coinciding points have no direction between them, so a neighbouring segment's direction
        // stands in, and the plane's second axis as the last resort.
        if (onPlane != pointOf(1))
            d[1] = onPlane - pointOf(1);
        else if (exists(0))
            d[1] = d[0];
        else if (exists(3) && pointOf(3) != onPlane)
            d[1] = pointOf(3) - onPlane;
        else
            d[1] = secondAxis();
    }
    if (exists(3) && pointOf(3) != onPlane)
        d[2] = pointOf(3) - onPlane;
    else if (exists(1))
        d[2] = d[1];
    else
        d[2] = secondAxis();
    if (exists(3))
        d[3] = exists(4) ? vertices[at[3]].direction : d[2];
    for (KoGeVector3d& direction : d)
        if (!direction.isZeroLength())
            direction.normalize();

    const bool suppressStart = (flags & kSuppressStartCaps) != 0;
    // Slots 0 and 4 are not placed: slot 0 lends the direction that the miter of slot 1 needs, and
    // slot 4 tells whether slot 3 ends the path.
    for (int s = 1; s <= 3; ++s) {
        if (!exists(s))
            continue;
        KoDbMlineVertex& vertex = vertices[at[s]];
        const bool hasSuccessor = exists(s + 1);
        const bool hasPredecessor = exists(s - 1);
        double miterAngle = 0.0;
        if ((s == 2 || s == 3) && !hasSuccessor)
            miterAngle = fixangle(styleRef.endAngle() + angleOf(d[s]));
        else if (hasPredecessor)
            miterAngle = miterBisectorAngle(angleOf(d[s - 1]), angleOf(d[s]));
        else
            miterAngle = fixangle(styleRef.startAngle() + angleOf(d[s]));
        if (s == 1) {
            // Placing the first vertex again would turn its miter back to the style's start angle.
            if (at[1] == 0 && !closed() && suppressStart && d[1].isEqualTo(vertex.direction))
                continue;
            // The last vertex moving along its segment takes the final stops of broken elements with it.
            if (index == n - 1 && !closed() && d[1].isCodirectionalTo(d[2]))
                shiftBreaks(vertex, (onPlane - oldPoint).dotProduct(d[1]), false, true);
        }
        placeVertex(vertex, s == 2 ? onPlane : vertex.point, d[s], miterAngle, !hasSuccessor);
    }
    // New miters change the length of each element's segment, so trimming waits until the vertices
    // are placed, and the pen is walked last, over the trimmed lists.
    for (int s = 0; s < 4; ++s)
        if (exists(s) && exists(s + 1))
            trimBreaksToSegment(at[s], at[s + 1]);
    normalizeBreaks(std::max(index - 2, 0), index + 2);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpMline::setClosedMline(bool close)
{
    if (!close) {
        setFlag(kClosed, false);
        return Tarn::eOk;
    }
    const int n = numVertices();
    if (n < 3)
        return Tarn::eInvalidInput;
    KoDbMlineVertex& last = vertices[n - 1];
    KoDbMlineVertex& first = vertices[0];
    // Ends that share a point leave a closing segment without length, so the first segment lends
    // its direction.
    const KoGeVector3d closing = first.point == last.point ? first.direction : first.point - last.point;
    placeVertex(last, last.point, closing, miterBisectorAngle(angleOf(closing), angleOf(vertices[n - 2].direction)),
                false);
    // Comes second because it reads last.direction, which by now is that of the closing segment.
    placeVertex(first, first.point, first.direction,
                miterBisectorAngle(angleOf(first.direction), angleOf(last.direction)), false);
    trimBreaksToSegment(n - 1, 0);
    setFlag(kClosed, true);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpMline::setAxisAt(int index, const KoGeVector3d& axis)
{
    if (index < 0 || index >= numVertices())
        return Tarn::eInvalidIndex;
    vertices[index].direction = axis.normal();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpMline::setMiterAt(int index, const KoGeVector3d& miter)
{
    if (index < 0 || index >= numVertices())
        return Tarn::eInvalidIndex;
    vertices[index].miter = miter.normal();
    return Tarn::eOk;
}

// The style can be set only once; a null id or a second call is refused.
Tarn::ErrorStatus KoDbImpMline::setStyleId(KoDbObjectId id)
{
    if (id.isNull() || !styleRef.styleId.isNull())
        return Tarn::eInvalidInput;
    styleRef.styleId = id;
    return Tarn::eOk;
}

void KoDbImpMline::addPendingPoint(const std::optional<KoGePoint3d>& point)
{
    pending.push_back(point);
}

void KoDbImpMline::buildFromPendingPoints()
{
    if (pending.empty())
        return;
    std::vector<std::optional<KoGePoint3d>> queue;
    // Emptying pending first means a second call finds nothing and leaves the built vertices
    // alone.
    queue.swap(pending);
    vertices.clear();
    for (const std::optional<KoGePoint3d>& entry : queue) {
        if (entry)
            (void)appendSeg(*entry);
        else
            (void)setClosedMline(true);
    }
}

void KoDbImpMline::recomputeGeometry()
{
    kodb::MlineStyleUse use;
    // Moving a vertex to its own point still places it and its neighbours again, from the style's
    // present offsets, scale and angles.
    for (int i = 0; i < numVertices(); ++i)
        (void)moveVertexAt(i, vertices[i].point);
    fitEndVertices();
}

// Pulls the ends of the path in to where the elements are drawn.
void KoDbImpMline::fitEndVertices()
{
    const int n = numVertices();
    if (n == 0)
        return;
    // The first element that runs on the path decides both ends; at -1 there is none, and the
    // elements decide together.
    int onPath = -1;
    for (int e = 0; e < static_cast<int>(vertices[0].lists.size()); ++e) {
        const KoGeDoubleArray& list = vertices[0].lists[e];
        if (!list.isEmpty() && isNearZero(list[0])) {
            onPath = e;
            break;
        }
    }

    if (n >= 2) {
        const int a = n - 2;
        const int b = n - 1;
        KoDbMlineVertex& before = vertices[a];
        const KoGeVector3d along = before.direction;
        auto endOf = [&](int e) {
            const KoGeDoubleArray& list = before.lists[e];
            // An odd length ends with a stop, so the element ends there; an even one runs through
            // to the last vertex.
            return list.length() % 2 == 1 ? elementPoint(a, e, list.length() - 1) : vertices[b].point;
        };
        KoGePoint3d end = vertices[b].point;
        if (onPath >= 0 && onPath < static_cast<int>(before.lists.size())) {
            end = endOf(onPath);
        } else if (onPath < 0) {
            double farthest = -1.0;
            for (int e = 0; e < static_cast<int>(before.lists.size()); ++e) {
                if (before.lists[e].isEmpty())
                    continue;
                farthest = std::max(farthest, (endOf(e) - before.point).dotProduct(along));
            }
            // Stops at 7 and 8 on a segment of 10 move the end to 8. The upper bound keeps it from
            // moving outwards.
            if (farthest >= 0.0 && farthest <= before.point.distanceTo(vertices[b].point))
                end = before.point + along * farthest;
        }
        if (end != vertices[b].point) {
            // Elements that ran through to the old end get an explicit stop there, measured before
            // the vertex moves; without it they would be shortened along with the path.
            for (int e = 0; e < static_cast<int>(before.lists.size()); ++e)
                if (!before.lists[e].isEmpty() && before.lists[e].length() % 2 == 0)
                    before.lists[e].append((elementPoint(b, e, 0) - elementPoint(a, e, 0)).dotProduct(along));
            vertices[b].point = end;
            // This element's stop now coincides with the vertex, and without the entry it runs up
            // to the vertex again.
            if (onPath >= 0 && onPath < static_cast<int>(before.lists.size()) && before.lists[onPath].length() > 1)
                before.lists[onPath].removeLast();
            for (int e = 0; e < static_cast<int>(before.lists.size()); ++e) {
                KoGeDoubleArray& list = before.lists[e];
                if (list.length() > 1 && list.length() % 2 == 1 &&
                    elementPoint(a, e, list.length() - 1) == vertices[b].point)
                    list.removeLast();
            }
        }
    }

    KoDbMlineVertex& first = vertices[0];
    KoGePoint3d start = first.point;
    if (onPath >= 0) {
        if (first.lists[onPath].length() % 2 == 0)
            start = elementPoint(0, onPath, 1);
    } else {
        double farthest = 0.0;
        for (int e = 0; e < static_cast<int>(first.lists.size()); ++e)
            if (first.lists[e].length() > 1)
                farthest = std::max(farthest, (elementPoint(0, e, 1) - first.point).dotProduct(first.direction));
        start = first.point + first.direction * farthest;
    }
    if (start != first.point) {
        // Distances count from the vertex, so its advance comes off each of them, held at 0: with
        // a start at 2, [0, 2, 6] becomes [0, 0, 4].
        const double u = (start - first.point).dotProduct(first.direction);
        for (KoGeDoubleArray& list : first.lists)
            for (int k = 1; k < list.length(); ++k)
                list[k] = std::max(0.0, list[k] - u);
        first.point = start;
    }
}
