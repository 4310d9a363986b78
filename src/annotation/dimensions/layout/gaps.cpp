// Gaps in dimension lines and arcs: the raw pairs of gap ends that breaks collect, clipped to the line or arc,
// ordered and merged, and a line drawn as the pieces between its gaps.

#include "annotation/dimensions/layout/gaps.h"

#include "annotation/dimensions/layout/dim_layout.h"

#include <kodb/entities/curves/line.h>
#include <kodb/geometry/legacy/vector_kit.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Turns the raw breaks of a dimension line or arc into clean gaps and draws a line as the pieces
// left between them. Each gap is reduced to positions measured from the start, as a distance on a
// line or an angle on an arc, then clipped, sorted by its lower end and merged with those it
// overlaps. Merging relies on the sorted order, and drawing relies on gaps that are both sorted
// and merged. The layout's entry point either records a line for later or gathers its breaks and
// runs it through these steps.
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The result is signed, negative before start, and is a true distance only when u has length 1.
double distanceAlong(const KoGePoint3d& start, const KoGeVector3d& u, const KoGePoint3d& p)
{
    return (p - start).dotProduct(u);
}

// Merges sorted gaps, measured by `key`, so that none overlaps another.
template <typename Key>
std::vector<KoGePoint3d> mergeSorted(const std::vector<KoGePoint3d>& sorted, Key key)
{
    std::vector<KoGePoint3d> result = sorted;
    // Pass i settles gap i and folds the later gaps into it. Gaps 0-4, 2-6, 5-8 and 10-12 become
    // 0-8 and 10-12 in the first pass.
    for (std::size_t i = 0; i + 2 <= result.size(); i += 2) {
        std::vector<KoGePoint3d> next(result.begin(), result.begin() + static_cast<std::ptrdiff_t>(i + 2));
        for (std::size_t j = i + 2; j + 1 < result.size(); j += 2) {
            // The ends are read again for each j because gap i may just have grown.
            const double a = key(next[i]);
            const double b = key(next[i + 1]);
            const double c = key(result[j]);
            const double d = key(result[j + 1]);
            if (a <= c && c < b && b < d) {
                next[i + 1] = result[j + 1];
            } else if (c < a || (b <= c && b < d)) {
                // A gap that starts exactly where gap i ends stays separate: 0-4 and 4-6 remain
                // two. One that lies wholly within gap i meets neither condition and is dropped.
                next.push_back(result[j]);
                next.push_back(result[j + 1]);
            }
        }
        result = std::move(next);
    }
    return result;
}

} // namespace

bool kodbSortGaps(std::vector<KoGePoint3d>& gaps, std::vector<double>& keys)
{
    if (gaps.size() != 2 * keys.size())
        return false;
    // An insertion sort that moves both points of a pair along with their key. The strict
    // comparison below is what keeps equal keys in their order.
    for (std::size_t i = 1; i < keys.size(); ++i) {
        const double key = keys[i];
        const KoGePoint3d a = gaps[2 * i];
        const KoGePoint3d b = gaps[2 * i + 1];
        std::size_t j = i;
        for (; j > 0 && keys[j - 1] > key; --j) {
            keys[j] = keys[j - 1];
            gaps[2 * j] = gaps[2 * j - 2];
            gaps[2 * j + 1] = gaps[2 * j - 1];
        }
        keys[j] = key;
        gaps[2 * j] = a;
        gaps[2 * j + 1] = b;
    }
    return true;
}

bool kodbMergeLineGaps(const KoGePoint3d& start, const KoGePoint3d& end, const std::vector<KoGePoint3d>& sorted,
                       std::vector<KoGePoint3d>& out)
{
    const double length = start.distanceTo(end);
    // The length is tested before it is used as a divisor for the unit direction.
    if (sorted.empty() || sorted.size() % 2 != 0 || length == 0.0)
        return false;
    const KoGeVector3d u = (end - start) / length;
    out = mergeSorted(sorted, [&](const KoGePoint3d& p) { return distanceAlong(start, u, p); });
    return true;
}

bool kodbMergeArcGaps(const KoGePoint3d& centre, double, double startAngle, double,
                      const std::vector<KoGePoint3d>& sorted, std::vector<KoGePoint3d>& out)
{
    if (sorted.empty() || sorted.size() % 2 != 0)
        return false;
    out = mergeSorted(sorted, [&](const KoGePoint3d& p) {
        // Measuring from the start of the arc, not from the x axis, makes the keys grow along the
        // arc even where it crosses the zero angle.
        return fixangle(std::atan2(p.y - centre.y, p.x - centre.x) - startAngle);
    });
    return true;
}

// A gap that overlaps the line is clipped to it, also one that spans the whole line.
bool kodbGapsOnLine(const KoGePoint3d& start, const KoGePoint3d& end, const std::vector<KoGePoint3d>& raw,
                    std::vector<KoGePoint3d>& out)
{
    const double length = start.distanceTo(end);
    if (!out.empty() || length == 0.0)
        return false;
    const KoGeVector3d u = (end - start) / length;
    std::vector<KoGePoint3d> gaps;
    std::vector<double> keys;
    for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
        double ta = distanceAlong(start, u, raw[i]);
        double tb = distanceAlong(start, u, raw[i + 1]);
        // Only gaps wholly beyond an end are dropped; one that just touches an end survives with
        // zero length.
        if (std::max(ta, tb) < 0.0 || std::min(ta, tb) > length)
            continue;
        // On a line of length 10, a raw pair at 12 and 7 is clipped to 10 and 7, then swapped to 7
        // and 10. The points stored are rebuilt on the line, so raw points beside it are
        // projected.
        ta = std::clamp(ta, 0.0, length);
        tb = std::clamp(tb, 0.0, length);
        if (ta > tb)
            std::swap(ta, tb);
        gaps.push_back(start + u * ta);
        gaps.push_back(start + u * tb);
        keys.push_back(ta);
    }
    // No gap on the line is a success with out left empty; the merge would report an empty list as
    // a failure.
    if (gaps.empty())
        return true;
    (void)kodbSortGaps(gaps, keys);
    return kodbMergeLineGaps(start, end, gaps, out);
}

// A gap that overlaps an end of the arc is clipped to the arc.
bool kodbGapsOnArc(const KoGePoint3d& centre, double radius, double startAngle, double endAngle,
                   const std::vector<KoGePoint3d>& raw, std::vector<KoGePoint3d>& out)
{
    if (!out.empty())
        return false;
    // An arc from 350 to 10 degrees is measured from -10, which gives a span of 20.
    const double s = endAngle < startAngle ? startAngle - kTwoPi : startAngle;
    double span = fixangle(endAngle - s);
    // A full turn folds to zero, so differing end angles tell a whole circle from an empty arc.
    if (span == 0.0 && endAngle != startAngle)
        span = kTwoPi;
    const auto pointAt = [&](double angle) {
        return KoGePoint3d(centre.x + radius * std::cos(s + angle), centre.y + radius * std::sin(s + angle), centre.z);
    };
    std::vector<KoGePoint3d> gaps;
    std::vector<double> keys;
    for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
        double alpha = fixangle(std::atan2(raw[i].y - centre.y, raw[i].x - centre.x) - s);
        double beta = fixangle(std::atan2(raw[i + 1].y - centre.y, raw[i + 1].x - centre.x) - s);
        if (alpha > beta)
            std::swap(alpha, beta);
        // A pair whose short way round wraps through the start covers the start of the arc.
        if (beta - alpha > std::numbers::pi) {
            // With angles 10 and 350 from the start, the gap covers 350 on through the start to
            // 10. It is split in two: on a span of 90 only 0 to 10 remains, as 350 lies past the
            // end.
            const double low = beta;
            beta = alpha;
            alpha = 0.0;
            if (low <= span) {
                gaps.push_back(pointAt(low));
                gaps.push_back(pointAt(span));
                // This later piece goes in before the one at the start, so even a single raw gap
                // can need the sort.
                keys.push_back(low);
            }
        }
        if (alpha > span)
            continue;
        beta = std::min(beta, span);
        gaps.push_back(pointAt(alpha));
        gaps.push_back(pointAt(beta));
        keys.push_back(alpha);
    }
    if (gaps.empty())
        return true;
    (void)kodbSortGaps(gaps, keys);
    // The shifted start s is passed on so that the merge measures from the same start as the keys
    // here.
    return kodbMergeArcGaps(centre, radius, s, endAngle, gaps, out);
}

void KoDbDimLayout::drawLineWithGaps(const KoGePoint3d& start, const KoGePoint3d& end,
                                     const std::vector<KoGePoint3d>& gaps, const KoCmColor& color,
                                     std::int32_t lineWeight, KoDbObjectId linetype)
{
    // Without gaps the line is drawn whole; one whose ends coincide is drawn not at all either way.
    if (gaps.empty()) {
        emitLine(start, end, color, lineWeight, linetype);
        return;
    }
    const double length = start.distanceTo(end);
    if (length == 0.0)
        return;
    const KoGeVector3d u = (end - start) / length;
    // The end of the last gap passed, where the next piece starts. On a line of length 10, gaps
    // 2-4 and 7-8 leave 0-2, 4-7 and 8-10.
    KoGePoint3d current = start;
    for (std::size_t i = 0; i + 1 < gaps.size(); i += 2) {
        const double t1 = distanceAlong(start, u, gaps[i]);
        const double t2 = distanceAlong(start, u, gaps[i + 1]);
        // The small tolerance accepts ends that rounding has put just off the line.
        if (t1 < -1e-10 || t1 > length + 1e-10 || t2 < -1e-10 || t2 > length + 1e-10)
            continue;
        emitLine(current, start + u * std::min(t1, t2), color, lineWeight, linetype);
        current = start + u * std::max(t1, t2);
    }
    emitLine(current, end, color, lineWeight, linetype);
}

void KoDbDimLayout::drawBreakableLine(std::int32_t index, const KoGePoint3d& start, const KoGePoint3d& end,
                                      const KoCmColor& color, std::int32_t lineWeight, KoDbObjectId linetype)
{
    // In this mode nothing is drawn: the line is only recorded under its index, unless its ends
    // coincide in the plane of the frame.
    if (mRunMode == kCollectLines) {
        if (!KoGePoint3d(start.x, start.y, mElevation).isEqualTo(KoGePoint3d(end.x, end.y, mElevation)))
            mLines.push_back({index, start, end});
        return;
    }
    // A dimension without breaks has nothing to cut its lines.
    if (!mHasBreaks) {
        emitLine(start, end, color, lineWeight, linetype);
        return;
    }
    std::vector<KoGePoint3d> raw;
    // Static breaks are converted from world to frame coordinates and given the height of the
    // line, so that they can be measured along it.
    for (const KoGePoint3d& p : staticBreaksOf(index)) {
        KoGePoint3d q = worldToFrame(p);
        q.z = start.z;
        raw.push_back(q);
    }
    (void)gapsOnSegment(start, end, breakRefsOf(index), raw);
    (void)gapsOnSegment(start, end, mBreakRefs[4], raw);
    // This list must start empty or kodbGapsOnLine refuses it. If that call fails, the list stays
    // empty and the line is treated as having no gaps.
    std::vector<KoGePoint3d> gaps;
    (void)kodbGapsOnLine(start, end, raw, gaps);
    drawLineWithGaps(start, end, gaps, color, lineWeight, linetype);
}
