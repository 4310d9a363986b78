// Editing a multiline at picked points: adding and deleting vertices, cutting element pieces out and welding
// them together again.

#include <kodb/geometry/legacy/vector_kit.h>

#include "entities/multilines/mline_imp.h"
#include "entities/multilines/mline_positions.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kodb {
namespace {

// Lower bound on the size of the sine that toElement divides by. Where a miter runs almost along
// its segment, the quotient would otherwise grow without limit.
constexpr double kSmallestSine = 0.0001;

// An element below zero stands for the path through the vertex points, whose offset is that of the
// justification. From zero up it indexes the style's offsets. Both come back unscaled.
double offsetOf(const KoDbImpMline& mline, int element)
{
    return element < 0 ? mline.styleRef.justificationOffset() : mline.styleRef.offsetAt(element);
}

// The origin of a position's distance: the vertex itself for the path, otherwise the element's own
// point at that vertex.
KoGePoint3d pointOnMiter(const KoDbImpMline& mline, int vertex, int element)
{
    return element < 0 ? mline.vertices[vertex].point : mline.elementPoint(vertex, element, 0);
}

} // namespace

// The same place along the segment, seen from another element's point on the miter line.
Tarn::ErrorStatus toElement(const KoDbImpMline& mline, MlinePosition& position, int element)
{
    // Element has no lower bound here because -1 is a valid target, the path. A failure leaves the
    // position unchanged.
    if (position.segment < 0 || position.segment >= mline.numVertices() || element >= mline.numLists())
        return Tarn::eInvalidInput;
    const KoDbMlineVertex& vertex = mline.vertices[position.segment];
    const double delta = (offsetOf(mline, element) - offsetOf(mline, position.element)) * mline.styleRef.scale;
    // Two parallel elements delta apart meet the miter line at points that differ by delta *
    // cot(theta) along the segment, so the distance must change by that much to name the same
    // place. With delta 2, a miter square to the segment changes nothing, while one at 45 degrees
    // turns a distance of 10 into 8.
    const double theta = mline.angleOf(vertex.miter) - mline.angleOf(vertex.direction);
    double sine = std::sin(fixangle(theta));
    // The clamp keeps the sign, so the correction still goes the right way; a sine of exactly zero
    // counts as positive.
    if (sine > -kSmallestSine && sine < kSmallestSine)
        sine = sine < 0.0 ? -kSmallestSine : kSmallestSine;
    position.distance -= delta * std::cos(theta) / sine;
    position.element = element;
    return Tarn::eOk;
}

KoGePoint3d positionPoint(const KoDbImpMline& mline, const MlinePosition& position)
{
    return pointOnMiter(mline, position.segment, position.element) +
           mline.vertices[position.segment].direction * position.distance;
}

// How far along its element a position lies from the first vertex; on a closed multiline the shorter way.
double pathDistance(const KoDbImpMline& mline, const MlinePosition& position, bool shorterWay)
{
    double along = 0.0;
    // Whole segments before the position are measured on its own element, not on the path, because
    // their lengths differ wherever a miter is not square.
    for (int i = 0; i < position.segment; ++i)
        along += pointOnMiter(mline, i, position.element).distanceTo(pointOnMiter(mline, i + 1, position.element));
    along += position.distance;
    if (mline.closed() && shorterWay) {
        double total = 0.0;
        const int n = mline.numVertices();
        for (int i = 0; i < n; ++i)
            total +=
                pointOnMiter(mline, i, position.element).distanceTo(pointOnMiter(mline, (i + 1) % n, position.element));
        // On a loop of length 40, a position 30 along is 10 away when measured backwards from the
        // first vertex.
        if (along > total / 2.0)
            along = total - along;
    }
    return along;
}

namespace {

bool before(const MlinePosition& a, const MlinePosition& b)
{
    // Distances are compared as they stand, so they mean something only when both positions are on
    // the same element. Places within the tolerance are not before each other, which keeps the
    // order of equal ends.
    return a.segment < b.segment || (a.segment == b.segment && a.distance < b.distance - 1e-6);
}

bool samePlace(const MlinePosition& a, const MlinePosition& b)
{
    return a.segment == b.segment && a.element == b.element && std::fabs(a.distance - b.distance) < 1e-6;
}

// The elements cut with one: those of the same offset, or all of them when the scale leaves no offset at all.
std::vector<int> coincidentElements(const KoDbImpMline& mline, int element)
{
    // The path has no breaks of its own; cutBetween skips this entry.
    if (element < 0)
        return {-1};
    std::vector<int> elements;
    const bool flat = isNearZero(mline.styleRef.scale);
    for (int e = 0; e < mline.numLists(); ++e)
        if (flat || std::fabs(mline.styleRef.offsetAt(e) - mline.styleRef.offsetAt(element)) < 1e-6)
            elements.push_back(e);
    return elements;
}

// Whether the element is drawn just before (or just after) a place: an odd number of starts and stops lie
// before it.
bool drawnAt(const KoDbImpMline& mline, int element, const MlinePosition& at, bool after)
{
    // Entry 0 of a list is not a break, so counting begins at 1. From there the values alternate
    // between start and stop. For the breaks 0, 5, 8 the element is drawn from 0 to 5 and again
    // from 8 on: at 6 two values lie before, an even number, so nothing is drawn.
    const KoGeDoubleArray* list = mline.vertices[at.segment].list(element);
    int count = 0;
    // The two modes differ only for a break at the place itself. With breaks 0 and 5, asking at 5
    // counts one value for just before (drawn) and two for just after (not drawn).
    for (int k = 1; list && k < list->length(); ++k)
        if (after ? (*list)[k] <= at.distance + 1e-6 : (*list)[k] < at.distance - 1e-6)
            ++count;
    return count % 2 == 1;
}

// Removes the element's starts and stops from `from` to `to`, both included.
void removeBetween(KoDbImpMline& mline, int element, const MlinePosition& from, const MlinePosition& to)
{
    for (int i = from.segment; i <= to.segment; ++i) {
        KoGeDoubleArray* list = mline.vertices[i].list(element);
        // Runs backwards because removeAt shifts the later values down. It stops at 1, so entry 0
        // stays in the list.
        for (int k = list ? list->length() - 1 : 0; k >= 1; --k) {
            const double value = (*list)[k];
            // The distance limits matter only in the first and last segment; in the segments
            // between, every break goes.
            const bool afterFrom = i > from.segment || value >= from.distance - 1e-6;
            const bool beforeTo = i < to.segment || value <= to.distance + 1e-6;
            if (afterFrom && beforeTo)
                list->removeAt(k);
        }
    }
}

Tarn::ErrorStatus cutBetween(KoDbImpMline& mline, MlinePosition first, MlinePosition second, bool allElements)
{
    // Both ends must be measured on one element before their order can be decided.
    if (!allElements && toElement(mline, second, first.element) != Tarn::eOk)
        return Tarn::eInvalidInput;
    if (before(second, first))
        std::swap(first, second);
    // Elements lying on the same line are cut together, otherwise one of them would still be drawn
    // across the gap.
    const std::vector<int> elements =
        allElements ? [&] {
            std::vector<int> all;
            for (int e = 0; e < mline.numLists(); ++e)
                all.push_back(e);
            return all;
        }()
                    : coincidentElements(mline, first.element);
    for (const int e : elements) {
        if (e < 0)
            continue;
        MlinePosition from = first;
        MlinePosition to = second;
        if (toElement(mline, from, e) != Tarn::eOk || toElement(mline, to, e) != Tarn::eOk)
            return Tarn::eInvalidInput;
        // Changing to another element can carry a place behind the start of its segment, where the
        // distance turns negative; it is held at the start.
        from.distance = std::max(from.distance, 0.0);
        to.distance = std::max(to.distance, 0.0);
        // Both states must be read before removeBetween takes away the breaks they are counted
        // from. They decide which new breaks are needed: cutting 2 to 6 out of an element with the
        // single break 0 gives 0, 2, 6, while cutting 0 to 3 leaves only 3, as nothing was drawn
        // before 0.
        const bool drawnBefore = drawnAt(mline, e, from, false);
        const bool drawnAfter = drawnAt(mline, e, to, true);
        removeBetween(mline, e, from, to);
        if (drawnBefore)
            KoDbImpMline::insertBreak(mline.vertices[from.segment], e, from.distance);
        if (drawnAfter)
            KoDbImpMline::insertBreak(mline.vertices[to.segment], e, to.distance);
    }
    // The remainder lets the closing segment of a closed multiline end at vertex 0.
    const int n = mline.numVertices();
    mline.trimBreaksToSegment(first.segment, (first.segment + 1) % n);
    mline.trimBreaksToSegment(second.segment, (second.segment + 1) % n);
    mline.normalizeBreaks();
    return Tarn::eOk;
}

} // namespace
} // namespace kodb

using kodb::isNearZero;
using kodb::MlinePosition;

Tarn::ErrorStatus KoDbImpMline::addVertex(const KoGePoint3d& point)
{
    MlinePosition position;
    if (const Tarn::ErrorStatus status = kodb::locatePoint(*this, point, true, false, position); status != Tarn::eOk)
        return status;
    // The new vertex belongs on the path, so a place found on an element is first carried over to
    // it.
    if (kodb::toElement(*this, position, -1) != Tarn::eOk)
        return Tarn::eInvalidInput;
    // The place is already a vertex; a second one there would make a segment of no length.
    if (isNearZero(position.distance))
        return Tarn::eOk;
    const int s = position.segment;
    // Direction and point are copied before the insert, which may move the vertices in memory. The
    // new vertex lies on a straight run, so it continues the same direction and its miter stands
    // square to it.
    const KoGeVector3d direction = vertices[s].direction;
    const KoGePoint3d at = vertices[s].point + direction * position.distance;
    vertices.insert(vertices.begin() + s + 1, newVertex());
    placeVertex(vertices[s + 1], at, direction, fixangle(angleOf(direction) + M_PI / 2.0), true);
    trimBreaksToSegment(s, s + 1);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpMline::deleteVertex(const KoGePoint3d& point)
{
    const int n = numVertices();
    // An open multiline keeps at least two vertices and a closed one at least three.
    if (n <= (closed() ? 3 : 2))
        return Tarn::eInvalidInput;
    MlinePosition position;
    if (const Tarn::ErrorStatus status = kodb::locatePoint(*this, point, true, true, position); status != Tarn::eOk)
        return status;
    int doomed = position.segment;
    // The nearer end of the picked segment is deleted. On a segment of length 10, a pick at 6
    // leaves 4 to the next vertex, so that one goes; a pick exactly halfway also takes the next.
    if (!isNearZero(position.distance) && position.segment != n - 1) {
        const int next = (position.segment + 1) % n;
        const double length =
            kodb::positionPoint(*this, {position.segment, position.element, 0.0})
                .distanceTo(position.element < 0 ? vertices[next].point : elementPoint(next, position.element, 0));
        if (length - position.distance <= position.distance)
            doomed = next;
    }
    vertices.erase(vertices.begin() + doomed);
    // The base point follows the first vertex, so it must move when that one is erased.
    if (doomed == 0)
        basePoint = vertices[0].point;
    // The vertex that took the erased one's index, or the new last one if the end was erased:
    // deleting vertex 4 of five gives 3. It is passed its own point, so its position does not
    // change.
    const int replaced = std::min(doomed, numVertices() - 1);
    return moveVertexAt(replaced, vertices[replaced].point);
}

Tarn::ErrorStatus KoDbImpMline::cutElements(const KoGePoint3d& first, const KoGePoint3d& second, bool allElements,
                                            const MlinePosition* firstAt, const MlinePosition* secondAt)
{
    // An empty stretch is a success that changes nothing.
    if (first == second || (firstAt && secondAt && kodb::samePlace(*firstAt, *secondAt)))
        return Tarn::eOk;
    MlinePosition a;
    MlinePosition b;
    // A place handed in by the caller is used as it is; the point is searched for only when there
    // is none.
    if (firstAt)
        a = *firstAt;
    else if (const Tarn::ErrorStatus status = kodb::locatePoint(*this, first, true, false, a); status != Tarn::eOk)
        return status;
    if (secondAt)
        b = *secondAt;
    else if (const Tarn::ErrorStatus status = kodb::locatePoint(*this, second, true, false, b); status != Tarn::eOk)
        return status;
    if (closed()) {
        // Round over the first vertex when that way is the shorter one: the cut is then two cuts.
        const double along = std::fabs(kodb::pathDistance(*this, a, false) - kodb::pathDistance(*this, b, false));
        double total = 0.0;
        for (int i = 0; i < numVertices(); ++i)
            total += elementPoint(i, std::max(a.element, 0), 0)
                         .distanceTo(elementPoint((i + 1) % numVertices(), std::max(a.element, 0), 0));
        // On a loop of length 40 with the places at 2 and 35, the direct way is 33 and the way
        // over the first vertex 7. The cut is then made from 35 to the end of the closing segment
        // and from the start to 2. On a tie the direct way is taken.
        if (total - along < along) {
            if (kodb::before(b, a))
                std::swap(a, b);
            const MlinePosition end{numVertices() - 1, a.element,
                                    elementPoint(numVertices() - 1, std::max(a.element, 0), 0)
                                        .distanceTo(elementPoint(0, std::max(a.element, 0), 0))};
            const MlinePosition start{0, b.element, 0.0};
            if (const Tarn::ErrorStatus status = kodb::cutBetween(*this, b, end, allElements); status != Tarn::eOk)
                return status;
            return kodb::cutBetween(*this, start, a, allElements);
        }
    }
    return kodb::cutBetween(*this, a, b, allElements);
}

Tarn::ErrorStatus KoDbImpMline::weldAll(const KoGePoint3d& first, const KoGePoint3d& second)
{
    if (first == second)
        return Tarn::eOk;
    MlinePosition a;
    MlinePosition b;
    if (const Tarn::ErrorStatus status = kodb::locatePoint(*this, first, true, false, a); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = kodb::locatePoint(*this, second, true, false, b); status != Tarn::eOk)
        return status;
    // Both places go onto the path so that their order can be compared, and are then carried to
    // each element in turn.
    if (kodb::toElement(*this, a, -1) != Tarn::eOk || kodb::toElement(*this, b, -1) != Tarn::eOk)
        return Tarn::eInvalidInput;
    if (kodb::before(b, a))
        std::swap(a, b);
    for (int e = 0; e < numLists(); ++e) {
        MlinePosition from = a;
        MlinePosition to = b;
        if (kodb::toElement(*this, from, e) != Tarn::eOk || kodb::toElement(*this, to, e) != Tarn::eOk)
            return Tarn::eInvalidInput;
        // Unlike a cut, this puts no breaks back: welding 4 to 9 on an element with breaks 0, 5, 8
        // leaves only 0, and the element runs through.
        kodb::removeBetween(*this, e, from, to);
        // A list left with entry 0 alone has no start, so its element would not be drawn in that
        // segment at all. A start at 0.0 draws it from the beginning.
        for (int i = from.segment; i <= to.segment; ++i)
            if (KoGeDoubleArray* list = vertices[i].list(e); list && list->length() == 1)
                list->append(0.0);
    }
    normalizeBreaks();
    return Tarn::eOk;
}

// Shared entry check of the functions below: a null result comes with the reason in status, which
// they hand back to their caller.
KoDbImpMline* KoDbImpMline::editable(KoDbMline* mline, Tarn::ErrorStatus& status)
{
    status = Tarn::eOk;
    if (!mline) {
        status = Tarn::eNullObjectPointer;
        return nullptr;
    }
    if (!mline->isWriteEnabled()) {
        status = Tarn::eNotOpenForWrite;
        return nullptr;
    }
    mline->assertWriteEnabled();
    return KoDbImpMline::of(mline);
}

Tarn::ErrorStatus kodbMlineAddVertex(KoDbMline* mline, const KoGePoint3d& point)
{
    Tarn::ErrorStatus status = Tarn::eOk;
    KoDbImpMline* imp = KoDbImpMline::editable(mline, status);
    // A named local, so it lives until the edit in the return statement is done; a temporary would
    // end on this line.
    kodb::MlineStyleUse use;
    return imp ? imp->addVertex(point) : status;
}

Tarn::ErrorStatus kodbMlineDelVertex(KoDbMline* mline, const KoGePoint3d& point)
{
    Tarn::ErrorStatus status = Tarn::eOk;
    KoDbImpMline* imp = KoDbImpMline::editable(mline, status);
    kodb::MlineStyleUse use;
    return imp ? imp->deleteVertex(point) : status;
}

Tarn::ErrorStatus kodbMlineCutElements(KoDbMline* mline, const KoGePoint3d& first, const KoGePoint3d& second,
                                       bool allElements)
{
    Tarn::ErrorStatus status = Tarn::eOk;
    KoDbImpMline* imp = KoDbImpMline::editable(mline, status);
    kodb::MlineStyleUse use;
    // No places are known here, so both are searched for from the points.
    return imp ? imp->cutElements(first, second, allElements, nullptr, nullptr) : status;
}

Tarn::ErrorStatus kodbMlineWeldAll(KoDbMline* mline, const KoGePoint3d& first, const KoGePoint3d& second)
{
    Tarn::ErrorStatus status = Tarn::eOk;
    KoDbImpMline* imp = KoDbImpMline::editable(mline, status);
    kodb::MlineStyleUse use;
    return imp ? imp->weldAll(first, second) : status;
}
