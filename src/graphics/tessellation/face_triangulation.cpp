// Triangles of planar faces with holes. The face is projected on the coordinate plane that shows it largest;
// loops inside an odd number of others are holes of the smallest loop around them, and each hole is joined to
// its outline by a bridge so that one simple outline is left, which is then cut into triangles ear by ear.

#include <kodb/graphics/tessellation/face_triangulation.h>
#include <kodb/runtime/host/host_services.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace kodb {
namespace {

struct Vertex
{
    double u;
    double v;
    std::int32_t index;
};

using Loop = std::vector<Vertex>;

bool stopRequested()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host && host->userBreak(false) != 0;
}

double cross(const Vertex& a, const Vertex& b, const Vertex& c)
{
    return (b.u - a.u) * (c.v - a.v) - (b.v - a.v) * (c.u - a.u);
}

bool samePlace(const Vertex& a, const Vertex& b)
{
    return a.u == b.u && a.v == b.v;
}

double signedArea(const Loop& loop)
{
    double area = 0.0;
    for (std::size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++)
        area += loop[j].u * loop[i].v - loop[i].u * loop[j].v;
    return area / 2.0;
}

bool insideLoop(const Loop& loop, double u, double v)
{
    bool inside = false;
    for (std::size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
        const Vertex& a = loop[i];
        const Vertex& b = loop[j];
        if ((a.v > v) != (b.v > v) && u < (b.u - a.u) * (v - a.v) / (b.v - a.v) + a.u)
            inside = !inside;
    }
    return inside;
}

// The dropped axis: that of the normal's largest component, or else that of the least extent of the first loop.
int droppedAxis(const HT_PointA* points, const HT_VectorStruct* normal, const std::int32_t* loop, std::int32_t count)
{
    if (normal && (normal->x != 0.0 || normal->y != 0.0 || normal->z != 0.0)) {
        const double x = std::fabs(normal->x), y = std::fabs(normal->y), z = std::fabs(normal->z);
        const int xy = x > y ? 0 : 1;
        return z > (xy == 0 ? x : y) ? 2 : xy;
    }
    double low[3], high[3];
    for (int axis = 0; axis < 3; ++axis)
        low[axis] = high[axis] = points[3 * loop[0] + axis];
    for (std::int32_t i = 1; i < count; ++i)
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], points[3 * loop[i] + axis]);
            high[axis] = std::max(high[axis], points[3 * loop[i] + axis]);
        }
    const double dx = high[0] - low[0], dy = high[1] - low[1], dz = high[2] - low[2];
    if (dy > dx)
        return dx > dz ? 2 : 0;
    return dy > dz ? 2 : 1;
}

Vertex project(const HT_PointA* points, std::int32_t index, int dropped)
{
    const double* p = points + 3 * static_cast<std::ptrdiff_t>(index);
    switch (dropped) {
    case 0: return {p[1], p[2], index};
    case 1: return {p[2], p[0], index};
    default: return {p[0], p[1], index};
    }
}

class Triangulator
{
public:
    Triangulator(HT_TriangleReport report, void* data, bool reversed)
        : mReport(report), mData(data), mReversed(reversed)
    {}

    bool stopped() const { return mStopped; }

    void emit(const Vertex& a, const Vertex& b, const Vertex& c)
    {
        if (samePlace(a, b) || samePlace(b, c) || samePlace(a, c))
            return;
        if (mReversed)
            mReport(mData, a.index, c.index, b.index);
        else
            mReport(mData, a.index, b.index, c.index);
    }

    // A strip from both ends of a convex loop: (0, 1, n-1), (2, n-1, 1), (n-1, 2, n-2) ... in the loop's order.
    void strip(const Loop& loop)
    {
        std::vector<std::size_t> sequence{0};
        for (std::size_t low = 1, high = loop.size() - 1; low <= high;) {
            sequence.push_back(sequence.size() % 2 == 1 ? low++ : high--);
        }
        for (std::size_t k = 0; k + 2 < sequence.size(); ++k) {
            if (k % 2 == 0 && (mStopped = stopRequested()))
                return;
            const Vertex& a = loop[sequence[k]];
            const Vertex& b = loop[sequence[k + 1]];
            const Vertex& c = loop[sequence[k + 2]];
            if (k % 2 == 0)
                mReport(mData, a.index, b.index, c.index);
            else
                mReport(mData, c.index, b.index, a.index);
        }
    }

    void earClip(Loop polygon);

private:
    HT_TriangleReport mReport;
    void* mData;
    bool mReversed;
    bool mStopped = false;
};

// Whether p lies inside or on the triangle a, b, c (counter-clockwise), not counting its corners.
bool inTriangle(const Vertex& p, const Vertex& a, const Vertex& b, const Vertex& c)
{
    if (samePlace(p, a) || samePlace(p, b) || samePlace(p, c))
        return false;
    return cross(a, b, p) >= 0.0 && cross(b, c, p) >= 0.0 && cross(c, a, p) >= 0.0;
}

void Triangulator::earClip(Loop polygon)
{
    while (polygon.size() > 3) {
        if ((mStopped = stopRequested()))
            return;
        const std::size_t n = polygon.size();
        bool clipped = false;
        for (std::size_t i = 0; i < n && !clipped; ++i) {
            const Vertex& a = polygon[(i + n - 1) % n];
            const Vertex& b = polygon[i];
            const Vertex& c = polygon[(i + 1) % n];
            const double turn = cross(a, b, c);
            if (turn < 0.0)
                continue;
            bool ear = true;
            if (turn > 0.0)
                for (std::size_t j = 0; j < n && ear; ++j)
                    if (j != i && j != (i + n - 1) % n && j != (i + 1) % n && inTriangle(polygon[j], a, b, c))
                        ear = false;
            if (!ear)
                continue;
            if (turn > 0.0)
                emit(a, b, c);
            polygon.erase(polygon.begin() + static_cast<std::ptrdiff_t>(i));
            clipped = true;
        }
        // No ear on a loop that is not simple: what is left cannot be cut, and stays open.
        if (!clipped)
            return;
    }
    if (polygon.size() == 3 && cross(polygon[0], polygon[1], polygon[2]) > 0.0)
        emit(polygon[0], polygon[1], polygon[2]);
}

// Joins a hole (clockwise) to its outline (counter-clockwise) from the hole's vertex of greatest u to a vertex of
// the outline that it sees, so that the two become one loop.
void bridge(Loop& outline, const Loop& hole)
{
    std::size_t m = 0;
    for (std::size_t i = 1; i < hole.size(); ++i)
        if (hole[i].u > hole[m].u || (hole[i].u == hole[m].u && hole[i].v < hole[m].v))
            m = i;
    const Vertex& from = hole[m];

    // The nearest crossing of the ray to +u with the outline.
    double nearest = INFINITY;
    std::size_t candidate = outline.size();
    for (std::size_t i = 0; i < outline.size(); ++i) {
        const Vertex& a = outline[i];
        const Vertex& b = outline[(i + 1) % outline.size()];
        if ((a.v > from.v) == (b.v > from.v) && a.v != from.v && b.v != from.v)
            continue;
        if (a.v == b.v) {
            if (a.v == from.v)
                for (const Vertex* end : {&a, &b})
                    if (end->u >= from.u && end->u - from.u < nearest) {
                        nearest = end->u - from.u;
                        candidate = end == &a ? i : (i + 1) % outline.size();
                    }
            continue;
        }
        const double u = a.u + (from.v - a.v) * (b.u - a.u) / (b.v - a.v);
        if (u < from.u || u - from.u >= nearest)
            continue;
        nearest = u - from.u;
        candidate = a.u > b.u ? i : (i + 1) % outline.size();
        if (u == a.u && from.v == a.v)
            candidate = i;
        else if (u == b.u && from.v == b.v)
            candidate = (i + 1) % outline.size();
    }
    if (candidate == outline.size())
        return;

    // A reflex outline vertex inside the triangle of the hole's vertex, the crossing and the candidate hides the
    // candidate; the one at the smallest angle to the ray is seen instead.
    const Vertex crossing{from.u + nearest, from.v, -1};
    const Vertex seen = outline[candidate];
    double bestAngle = INFINITY;
    for (std::size_t i = 0; i < outline.size(); ++i) {
        const Vertex& p = outline[i];
        const Vertex& before = outline[(i + outline.size() - 1) % outline.size()];
        const Vertex& after = outline[(i + 1) % outline.size()];
        if (i == candidate || cross(before, p, after) >= 0.0)
            continue;
        const bool upper = seen.v >= from.v;
        const Vertex& t1 = upper ? crossing : seen;
        const Vertex& t2 = upper ? seen : crossing;
        if (!inTriangle(p, from, t1, t2) && !samePlace(p, crossing))
            continue;
        const double angle = std::atan2(std::fabs(p.v - from.v), p.u - from.u);
        if (angle < bestAngle || (angle == bestAngle && p.u < outline[candidate].u)) {
            bestAngle = angle;
            candidate = i;
        }
    }

    // A vertex where an earlier bridge begins stands in the outline twice: take the place whose corner opens
    // towards the hole, so that the new bridge crosses neither.
    const std::size_t n = outline.size();
    for (std::size_t j = 0; j < n; ++j) {
        if (!samePlace(outline[j], outline[candidate]))
            continue;
        const Vertex& p = outline[j];
        const Vertex& before = outline[(j + n - 1) % n];
        const Vertex& after = outline[(j + 1) % n];
        const double au = after.u - p.u, av = after.v - p.v, bu = before.u - p.u, bv = before.v - p.v;
        const double du = from.u - p.u, dv = from.v - p.v;
        const double ab = au * bv - av * bu, ad = au * dv - av * du, db = du * bv - dv * bu;
        const bool opens = ab > 0.0 ? ad > 0.0 && db > 0.0 : !((bu * dv - bv * du) > 0.0 && (du * av - dv * au) > 0.0);
        if (opens) {
            candidate = j;
            break;
        }
    }

    Loop joined;
    joined.reserve(outline.size() + hole.size() + 2);
    joined.insert(joined.end(), outline.begin(), outline.begin() + static_cast<std::ptrdiff_t>(candidate) + 1);
    for (std::size_t k = 0; k <= hole.size(); ++k)
        joined.push_back(hole[(m + k) % hole.size()]);
    joined.push_back(outline[candidate]);
    joined.insert(joined.end(), outline.begin() + static_cast<std::ptrdiff_t>(candidate) + 1, outline.end());
    outline = std::move(joined);
}

// The loops of a face list, projected onto the plane that drops one axis.
std::vector<Loop> projectLoops(const HT_PointA* points, const std::int32_t* faceList, const std::int32_t* faceListEnd,
                               int dropped)
{
    std::vector<Loop> loops;
    for (const std::int32_t* at = faceList; at < faceListEnd;) {
        const std::int32_t count = std::abs(*at);
        if (count > faceListEnd - at - 1)
            break;
        Loop loop;
        for (std::int32_t i = 1; i <= count; ++i)
            loop.push_back(project(points, at[i], dropped));
        at += count + 1;
        if (!loop.empty())
            loops.push_back(std::move(loop));
    }
    return loops;
}

// The face turns as the loop of its lowest vertex does (least v, then least u).
bool turnsClockwise(const std::vector<Loop>& loops)
{
    const Loop* lowest = &loops[0];
    const Vertex* bottom = &loops[0][0];
    for (const Loop& loop : loops) {
        if (signedArea(loop) == 0.0)
            continue;
        for (const Vertex& p : loop)
            if (signedArea(*lowest) == 0.0 || p.v < bottom->v || (p.v == bottom->v && p.u < bottom->u)) {
                lowest = &loop;
                bottom = &p;
            }
    }
    return signedArea(*lowest) < 0.0;
}

// Loops on one line give one degenerate triangle and take no part in the rest; answers the loops that enclose an
// area.
std::vector<Loop> reportFlatLoops(std::vector<Loop>& loops, HT_TriangleReport report, void* data)
{
    std::vector<Loop> areas;
    for (Loop& loop : loops) {
        if (std::all_of(loop.begin(), loop.end(), [&](const Vertex& p) { return p.v == loop[0].v; })) {
            std::size_t least = 0, greatest = 0;
            for (std::size_t i = 0; i < loop.size(); ++i) {
                if (loop[i].u < loop[least].u)
                    least = i;
                if (loop[i].u >= loop[greatest].u)
                    greatest = i;
            }
            report(data, loop[least].index, loop[greatest].index, loop[greatest].index);
            continue;
        }
        if (signedArea(loop) != 0.0)
            areas.push_back(std::move(loop));
    }
    return areas;
}

// Each loop's depth: the number of loops around it, and the smallest loop around it (the count of loops where
// none is).
void nestLoops(const std::vector<Loop>& areas, std::vector<int>& depth, std::vector<std::size_t>& parent)
{
    const std::size_t count = areas.size();
    depth.assign(count, 0);
    parent.assign(count, count);
    for (std::size_t i = 0; i < count; ++i) {
        // A point of the loop that is not a vertex of another: the middle of its first edge's inner side.
        const Vertex& a = areas[i][0];
        const Vertex& b = areas[i][1];
        const double u = (a.u + b.u) / 2.0, v = (a.v + b.v) / 2.0;
        for (std::size_t j = 0; j < count; ++j) {
            if (i == j || !insideLoop(areas[j], u, v))
                continue;
            ++depth[i];
            if (parent[i] == count || std::fabs(signedArea(areas[j])) < std::fabs(signedArea(areas[parent[i]])))
                parent[i] = j;
        }
    }
}

// Even depths are outlines, odd ones holes of the smallest loop around them. Each outline, counter-clockwise, is
// bridged to its holes, clockwise, and clipped into triangles.
void triangulateOutlines(Triangulator& triangulator, const std::vector<Loop>& areas)
{
    const std::size_t count = areas.size();
    std::vector<int> depth;
    std::vector<std::size_t> parent;
    nestLoops(areas, depth, parent);
    for (std::size_t i = 0; i < count && !triangulator.stopped(); ++i) {
        if (depth[i] % 2 != 0)
            continue;
        Loop outline = areas[i];
        if (signedArea(outline) < 0.0)
            std::reverse(outline.begin(), outline.end());
        std::vector<Loop> holes;
        for (std::size_t j = 0; j < count; ++j)
            if (depth[j] % 2 != 0 && parent[j] == i) {
                holes.push_back(areas[j]);
                if (signedArea(holes.back()) > 0.0)
                    std::reverse(holes.back().begin(), holes.back().end());
            }
        // Holes further right first, so that every bridge stays clear of the holes still to come.
        std::sort(holes.begin(), holes.end(), [](const Loop& a, const Loop& b) {
            auto right = [](const Loop& l) {
                return std::max_element(l.begin(), l.end(), [](auto& p, auto& q) { return p.u < q.u; })->u;
            };
            return right(a) > right(b);
        });
        for (const Loop& hole : holes)
            bridge(outline, hole);
        triangulator.earClip(std::move(outline));
    }
}

} // namespace
} // namespace kodb

std::int32_t HI_Rank_Polygon(const HT_PointA* points, const std::int32_t* entry, const std::int32_t* end)
{
    const std::int32_t count = entry && end > entry ? std::abs(entry[0]) : 0;
    if (!points || count > end - entry - 1)
        return 4;
    if (count == 3)
        return 2;
    const std::int32_t* index = entry + 1;
    auto edge = [&](std::int32_t i) {
        const double* a = points + 3 * static_cast<std::ptrdiff_t>(index[(i + count - 1) % count]);
        const double* b = points + 3 * static_cast<std::ptrdiff_t>(index[i % count]);
        return std::array<double, 3>{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    };
    auto isZero = [](const std::array<double, 3>& e) { return e[0] == 0.0 && e[1] == 0.0 && e[2] == 0.0; };
    auto cross = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    // The walk starts at the edge into the last point, or the first edge after it with a length.
    std::int32_t first = count - 1;
    while (first < 2 * count - 1 && isZero(edge(first)))
        ++first;
    if (first == 2 * count - 1)
        return 4;
    std::array<double, 3> previous = edge(first);
    std::array<int, 3> signs{};
    for (int axis = 0; axis < 3; ++axis)
        signs[axis] = previous[axis] > 0.0 ? 1 : previous[axis] < 0.0 ? -1 : 0;
    std::int32_t changes = 0;
    bool bothWays = false;
    bool haveTurn = false;
    std::array<double, 3> lastTurn{};
    // Once round, back to the starting edge, so that every corner is seen.
    for (std::int32_t i = first + 1; i <= first + count; ++i) {
        const std::array<double, 3> e = edge(i);
        if (isZero(e))
            continue;
        for (int axis = 0; axis < 3; ++axis) {
            const int sign = e[axis] > 0.0 ? 1 : e[axis] < 0.0 ? -1 : signs[axis];
            if (sign != signs[axis])
                ++changes;
            signs[axis] = sign;
        }
        const std::array<double, 3> turn = cross(previous, e);
        if (isZero(turn))
            continue;
        if (haveTurn && turn[0] * lastTurn[0] + turn[1] * lastTurn[1] + turn[2] * lastTurn[2] < 0.0)
            bothWays = true;
        lastTurn = turn;
        haveTurn = true;
        previous = e;
    }
    return 2 + (changes > 6 ? 4 : 0) + (bothWays ? 1 : 0);
}

void HI_Triangulate_Face(const HT_PointA* points, const HT_VectorStruct* normal, const std::int32_t* faceList,
                         const std::int32_t* faceListEnd, HT_TriangleReport report, void* data)
{
    using namespace kodb;
    if (!points || !faceList || !report || faceList >= faceListEnd || std::abs(faceList[0]) < 3)
        return;
    if (stopRequested())
        return;
    const std::int32_t firstCount = std::abs(faceList[0]);
    if (faceListEnd - faceList < firstCount + 1)
        return;
    const int dropped = droppedAxis(points, normal, faceList + 1, firstCount);
    std::vector<Loop> loops = projectLoops(points, faceList, faceListEnd, dropped);

    const bool single = loops.size() == 1;
    if (single && loops[0].size() == 3) {
        report(data, faceList[1], faceList[2], faceList[3]);
        return;
    }
    // The triangles are made counter-clockwise and reported in the sense the face turns.
    Triangulator triangulator(report, data, turnsClockwise(loops));
    // Only an outline that turns one way and goes round once is a strip; a flat one is left to the sweep, which
    // gives its degenerate triangle.
    if (single && HI_Rank_Polygon(points, faceList, faceListEnd) == 2 && signedArea(loops[0]) != 0.0) {
        triangulator.strip(loops[0]);
        return;
    }
    triangulateOutlines(triangulator, reportFlatLoops(loops, report, data));
}
