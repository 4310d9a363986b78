// Loops sorted by nesting: which are outermost islands, which are external, which text boxes form islands.

#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/paper_orientation.h>

#include "entities/hatches/hatch_imp.h"

#include <algorithm>

namespace {

// A loop kept per scale is taken as the current data holds it.
kodb::LoopView viewOf(const KoDbImpHatch& hatch, int index)
{
    // The view borrows the loop's polyline and edge pointers and owns neither, so it must not
    // outlive the loop data. An index that yields no loop gives a view with no geometry.
    std::int32_t type = 0;
    const KoHatchBoundaryLoop* loop = hatch.getRawLoopDataAt(index, type);
    return {type, loop ? loop->polyline() : nullptr, loop ? loop->edges() : nullptr};
}

// Containment counts shared edges: a box from (1,1) to (3,3) lies within one from (0,0) to (3,5).
// Two equal boxes therefore lie within each other, which callers have to allow for.
bool within(const KoHatchBoxArray& boxes, int inner, int outer)
{
    const KoGePoint2d& a = boxes.minPoints[inner];
    const KoGePoint2d& b = boxes.maxPoints[inner];
    const KoGePoint2d& c = boxes.minPoints[outer];
    const KoGePoint2d& d = boxes.maxPoints[outer];
    return a.x >= c.x && a.y >= c.y && b.x <= d.x && b.y <= d.y;
}

// The loops whose boxes lie within loop i's, in index order.
std::vector<int> insideOf(const KoHatchBoxArray& boxes, int i)
{
    std::vector<int> found;
    // The loop's own index is left out because a box always lies within itself.
    for (int j = 0; j < boxes.length(); ++j)
        if (j != i && within(boxes, j, i))
            found.push_back(j);
    return found;
}

// The members that lie within no larger member, largest first.
std::vector<int> direct(const KoHatchBoxArray& boxes, std::vector<int> members)
{
    if (members.size() <= 1)
        return members;
    // Size is the squared diagonal of the box. A box cannot have a longer diagonal than one that
    // contains it, so sorting on this key puts containers ahead of their contents.
    const auto key = [&boxes](int i) { return (boxes.maxPoints[i] - boxes.minPoints[i]).lengthSqrd(); };
    // The sort is stable, so of two equal boxes the one listed first survives. With members in
    // index order that is the lower index.
    std::stable_sort(members.begin(), members.end(), [&](int a, int b) { return key(a) > key(b); });
    std::vector<bool> alive(members.size(), true);
    for (std::size_t i = 0; i < members.size(); ++i) {
        // A member already struck out need not strike out others: whatever lies within it also
        // lies within the larger member that removed it. With boxes spanning 0 to 10, 1 to 9 and 2
        // to 8, the first removes both others.
        if (!alive[i])
            continue;
        for (std::size_t j = i + 1; j < members.size(); ++j)
            if (alive[j] && within(boxes, members[j], members[i]))
                alive[j] = false;
    }
    std::vector<int> kept;
    for (std::size_t i = 0; i < members.size(); ++i)
        if (alive[i] && std::find(kept.begin(), kept.end(), members[i]) == kept.end())
            kept.push_back(members[i]);
    return kept;
}

// Keeps the order of first insertion. The loops below can reach the same index from several
// parents, and the result must still list it once.
void appendOnce(KoArray<int>& result, int index)
{
    if (!result.contains(index))
        result.append(index);
}

} // namespace

// Box i belongs to loop i. The find methods depend on that pairing and refuse an array whose
// length differs from the loop count.
KoHatchBoxArray KoDbImpHatch::loopBoxes() const
{
    KoHatchBoxArray boxes;
    for (int i = 0; i < static_cast<int>(loops.size()); ++i) {
        std::int32_t type = 0;
        const KoHatchBoundaryLoop& loop = *getRawLoopDataAt(i, type);
        KoGePoint2d min, max;
        // A loop without a box gets a zero-size box at the origin instead of being skipped, since
        // skipping it would shift the index of each later box.
        if (!loopBox(loop, min, max))
            min = max = KoGePoint2d(0.0, 0.0);
        (void)boxes.appendBox(min, max);
    }
    return boxes;
}

// Starts from the kExternal bits the loops carry at the time of the call, not from a fresh
// findExternalLoops. Indices are added to result, which is not cleared first.
Tarn::ErrorStatus KoDbImpHatch::findOutermostLoops(const KoHatchBoxArray& boxes, KoArray<int>& result) const
{
    if (boxes.length() != static_cast<int>(loops.size()))
        return Tarn::eInvalidInput;
    for (int e = 0; e < boxes.length(); ++e) {
        if ((viewOf(*this, e).type & KoDbHatch::kExternal) == 0)
            continue;
        // First the direct children of the external loop by box, then the direct children of each
        // of those, tested against the real outline because a box says too little about a concave
        // loop.
        for (const int k : direct(boxes, insideOf(boxes, e))) {
            appendOnce(result, k);
            // A loop whose box lies within k's but that lies outside k is as far out as k.
            for (const int g : direct(boxes, insideOf(boxes, k)))
                if (kodb::pointInLoop(firstPointOf(g), viewOf(*this, k)) > 0)
                    appendOnce(result, g);
        }
    }
    return Tarn::eOk;
}

// Works from geometry alone and ignores the type bits. The top boxes are external, and so is a
// direct child of a top box whose first point lies inside none of the tops. For example, a small
// loop in the notch of an L-shaped loop has its box within the L's box, yet lies outside the L and
// is reported.
Tarn::ErrorStatus KoDbImpHatch::findExternalLoops(const KoHatchBoxArray& boxes, KoArray<int>& result) const
{
    if (boxes.length() != static_cast<int>(loops.size()))
        return Tarn::eInvalidInput;
    std::vector<int> all(static_cast<std::size_t>(boxes.length()));
    for (int i = 0; i < boxes.length(); ++i)
        all[static_cast<std::size_t>(i)] = i;
    const std::vector<int> tops = direct(boxes, all);
    std::vector<int> candidates;
    for (const int top : tops) {
        appendOnce(result, top);
        for (const int child : direct(boxes, insideOf(boxes, top)))
            candidates.push_back(child);
    }
    // The candidate is tested against each top loop, not just the one whose box holds it, because
    // it may sit in the notch of one and inside another. A negative answer from pointInLoop means
    // inside; zero does not rule the candidate out.
    for (const int candidate : candidates) {
        bool outside = true;
        for (const int top : tops)
            if (kodb::pointInLoop(firstPointOf(candidate), viewOf(*this, top)) < 0)
                outside = false;
        if (outside)
            appendOnce(result, candidate);
    }
    return Tarn::eOk;
}

// Reports a text box that lies inside an even, non-zero number of ordinary loops. Inside the
// external loop alone the count is 1 and it is left out; inside the external loop and one island
// the count is 2 and it is reported.
Tarn::ErrorStatus KoDbImpHatch::findTextIslandLoops(const KoHatchBoxArray& boxes, KoArray<int>& result) const
{
    if (boxes.length() != static_cast<int>(loops.size()))
        return Tarn::eInvalidInput;
    for (int e = 0; e < boxes.length(); ++e) {
        if ((viewOf(*this, e).type & KoDbHatch::kExternal) == 0)
            continue;
        std::vector<int> group = insideOf(boxes, e);
        // insideOf leaves out the loop itself, but the external loop is one of the containers to
        // be counted.
        group.push_back(e);
        std::vector<int> texts;
        // The predicate also collects: it moves text boxes into texts while they are erased from
        // group, so one text box never counts as a container of another.
        std::erase_if(group, [&](int i) {
            const bool text = (viewOf(*this, i).type & KoDbHatch::kTextbox) != 0;
            if (text)
                texts.push_back(i);
            return text;
        });
        for (const int t : texts) {
            int containing = 0;
            for (const int loop : group) {
                const KoGePoint2d& a = boxes.minPoints[t];
                const KoGePoint2d& b = boxes.maxPoints[t];
                const KoGePoint2d& c = boxes.minPoints[loop];
                const KoGePoint2d& d = boxes.maxPoints[loop];
                // Unlike within, this test is strict: a text box that touches the edge of a loop's
                // box is not contained by it.
                const bool strictly = c.x < a.x && c.y < a.y && d.x > b.x && d.y > b.y;
                if (strictly && kodb::pointInLoop(firstPointOf(t), viewOf(*this, loop)) < 0)
                    ++containing;
            }
            // Zero is even as well, so a text box inside no loop has to be excluded separately.
            if (containing > 0 && containing % 2 == 0)
                appendOnce(result, t);
        }
    }
    return Tarn::eOk;
}

// Both the loops and the ids of each loop are walked from last to first: loops holding {a, b} and
// {c} append c, b, a. One bit shared with typeMask is enough, and repeated ids are kept.
Tarn::ErrorStatus KoDbImpHatch::findLoopTypeBoundaryIds(KoArray<KoDbObjectId>& ids, std::int32_t typeMask) const
{
    const int before = ids.length();
    for (auto loop = loops.rbegin(); loop != loops.rend(); ++loop)
        if ((loop->type() & typeMask) != 0)
            for (int i = loop->ids.length() - 1; i >= 0; --i)
                if (ids.append(loop->ids[i]) < 0) {
                    // Cuts the array back to its length on entry, so a failed call leaves the
                    // caller's earlier ids and no partial list.
                    ids.setLogicalLength(before);
                    return Tarn::eOutOfMemory;
                }
    return Tarn::eOk;
}

bool KoDbImpHatch::hasAnnotativeBoundaries() const
{
    return std::any_of(loops.begin(), loops.end(),
                       [](const KoHatchBoundaryLoop& loop) { return (loop.type() & KoDbHatch::kIsAnnotative) != 0; });
}

// True when some loop is marked annotative but names no boundary object from which the mark could
// be worked out again.
bool KoDbImpHatch::annoNonAssociative() const
{
    return std::any_of(loops.begin(), loops.end(), [](const KoHatchBoundaryLoop& loop) {
        return (loop.type() & KoDbHatch::kIsAnnotative) != 0 && loop.ids.isEmpty();
    });
}

// Recomputes the flags on a copy of each loop, so the hatch itself stays unchanged. Only a
// difference in kIsAnnotative counts; a change in the other flags alone is not reported.
bool KoDbImpHatch::annoBoundariesHaveChanged() const
{
    for (const KoHatchBoundaryLoop& loop : loops) {
        KoHatchBoundaryLoop copy(loop);
        kodb::refreshAnnotativeFlags(copy);
        if (((copy.type() ^ loop.type()) & KoDbHatch::kIsAnnotative) != 0)
            return true;
    }
    return false;
}

namespace kodb {

void refreshAnnotativeFlags(KoHatchBoundaryLoop& loop)
{
    constexpr std::int32_t kEarned = KoDbHatch::kIsAnnotative | KoDbHatch::kIsAnnotativeBlock |
                                     KoDbHatch::kOrientToPaper | KoDbHatch::kForceAnnoAllVisible;
    // The bits are gathered from nothing on each call, so a flag no boundary object earns any
    // longer disappears. A loop without ids loses all four.
    std::int32_t earned = 0;
    for (int i = 0; i < loop.ids.length(); ++i) {
        KoDbObjectPointer<KoDbObject> object(loop.ids[i], KoDb::kForRead);
        // An id that cannot be opened for reading adds no flag, and the remaining ids are still
        // examined.
        if (object.status() != Tarn::eOk)
            continue;
        KoDbObject* o = object.object();
        const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(o);
        if (!annotative)
            continue;
        // The block and paper orientation flags are earned only by an annotative object, while
        // kForceAnnoAllVisible below is asked for separately.
        if (annotative->annotative(o)) {
            earned |= KoDbHatch::kIsAnnotative;
            if (KoDbBlockReference::cast(o))
                earned |= KoDbHatch::kIsAnnotativeBlock;
            if (const KoDbPaperOrientationPE* paper = KoDbPaperOrientationPE::of(o);
                paper && paper->paperOrientation(o))
                earned |= KoDbHatch::kOrientToPaper;
        }
        if (annotative->forceAnnoAllVisible(o))
            earned |= KoDbHatch::kForceAnnoAllVisible;
    }
    loop.setType((loop.type() & ~kEarned) | earned);
}

} // namespace kodb

// Supplies the probe point for the inside and outside tests above: the first vertex of a polyline,
// otherwise the start of the first edge. A loop with neither gives a default-made point.
KoGePoint2d KoDbImpHatch::firstPointOf(int index) const
{
    std::int32_t type = 0;
    const KoHatchBoundaryLoop& loop = *getRawLoopDataAt(index, type);
    if (loop.polyline() && !loop.polyline()->vertices.isEmpty())
        return loop.polyline()->vertices[0];
    KoGePoint2d point;
    if (loop.edges() && loop.edges()->numEdges() > 0)
        (void)loop.edges()->edges[0]->hasStartPoint(point);
    return point;
}

// The loops take the bits of their nesting: external, outermost and text island; a loop picked by a point keeps
// what the trace gave it.
void KoDbImpHatch::classifyLoops()
{
    const KoHatchBoxArray boxes = loopBoxes();
    KoArray<int> external, outermost, islands;
    // The three lists are complete before any type is changed, because the outermost and text
    // island searches read kExternal from the loops. Rewriting types in between would alter their
    // answers. A failed search leaves the types untouched.
    if (findExternalLoops(boxes, external) != Tarn::eOk || findOutermostLoops(boxes, outermost) != Tarn::eOk ||
        findTextIslandLoops(boxes, islands) != Tarn::eOk)
        return;
    constexpr std::int32_t kNesting = KoDbHatch::kExternal | KoDbHatch::kOutermost | KoDbHatch::kTextIsland;
    for (int i = 0; i < static_cast<int>(loops.size()); ++i) {
        // Only the three nesting bits are cleared, so the polyline, text box, derived and other
        // bits carry over. External takes precedence over outermost, while text island can join
        // either.
        std::int32_t type = loops[i].type() & ~kNesting;
        if (external.contains(i))
            type |= KoDbHatch::kExternal;
        else if (outermost.contains(i))
            type |= KoDbHatch::kOutermost;
        if (islands.contains(i))
            type |= KoDbHatch::kTextIsland;
        loops[i].setType(type);
    }
    evaluateHatch1(false);
}
