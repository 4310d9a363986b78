// Scan-line fill: the plane is cut into horizontal bands at every segment end and crossing, so that inside a
// band no two segments cross and their order from left to right holds from its top to its bottom. Each band is
// then a row of trapezoids between pairs of segments.

#include <kodb/graphics/tessellation/fill_tessellator.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

namespace kodb {
namespace {

// Absolute tolerance for heights and widths alike. It does not scale with the coordinates, so a
// piece narrower than this is dropped at any drawing size.
constexpr double kEqual = 1e-10;

enum class SegmentKind { boundary, exclusion, clip };

// Stored with its upper end first, whichever way it was given, so upperY is never below lowerY and
// the band tests need no case for direction.
struct Segment
{
    double upperY, upperX, lowerY, lowerX;
    SegmentKind kind;
    std::int32_t number;         // the region number of exclusion and clip segments
    std::int32_t boundaryNumber; // position + 1 for boundary segments, 0 for the others
    bool horizontal;

    // The place on the segment's line at a height, linear between the ends. Outside them it
    // extrapolates, so callers first check that the segment reaches the height.
    double xAt(double y) const
    {
        // A horizontal segment has no single x at its height, and the division below would be by
        // almost zero.
        if (upperY - lowerY < kEqual)
            return upperX;
        // From (2, 10) down to (6, 2), height 8 gives 2 + (8 - 10) * (2 - 6) / 8 = 3.
        return upperX + (y - upperY) * (upperX - lowerX) / (upperY - lowerY);
    }
    // The slack is needed because scanLines merges close heights: a segment's end may lie up to
    // 1e-10 away from the line that stands for it.
    bool spans(double low, double high) const { return lowerY <= low + kEqual && upperY >= high - kEqual; }
};

// One side of a piece of a band: the segment it lies on.
struct Side
{
    const Segment* segment;
    double x(double y) const { return segment->xAt(y); }
    std::int32_t number() const { return segment->boundaryNumber; }
};

// The sides are ordered by x at the middle of the band, and neither needs to be a boundary
// segment.
struct Interval
{
    Side left, right;
};

// A trapezoid held back in case the band below continues it: ul and ur are its x values at upperY,
// ll and lr those at lowerY. left and right are the boundary numbers of its sides, 0 for a side on
// an exclusion or clip segment.
struct Pending
{
    double upperY, lowerY, ul, ur, ll, lr;
    std::int32_t left, right;
};

// Segments are all added before run is called. Sides hold pointers into mSegments, so adding one
// while intervals are in use could leave them dangling.
class Tessellator
{
public:
    Tessellator(KoGiFillTriangleCallback callback, void* data) : mCallback(callback), mData(data) {}

    void add(const double* s, SegmentKind kind, std::int32_t number, std::int32_t boundaryNumber);
    std::int32_t run();

private:
    // The three flags tell the callback which edges, 1-2, 2-3 and 3-1, lie on the boundary and may
    // show; cuts and diagonals inside the fill are passed as 0.
    void triangle(double x1, double y1, double x2, double y2, double x3, double y3, bool v12, bool v23, bool v31)
    {
        mCallback(mData, x1, y1, x2, y2, x3, y3, v12 ? 1 : 0, v23 ? 1 : 0, v31 ? 1 : 0);
        ++mEmitted;
    }
    std::vector<double> scanLines() const;
    // Sorted sides of a kind crossing the band, paired left to right, per region number.
    std::map<std::int32_t, std::vector<Interval>> spans(SegmentKind kind, double low, double high) const;
    std::vector<Interval> pieces(double low, double high) const;
    static std::vector<std::pair<double, double>> cut(std::vector<std::pair<double, double>> parts,
                                                      const std::vector<std::pair<double, double>>& holes);
    void horizontals(double y);
    void emitQuad(const Pending& q);
    void emitPiece(const Interval& piece, double upper, double lower, std::map<std::pair<int, int>, Pending>& next);

    std::vector<Segment> mSegments;
    std::set<std::int32_t> mClipNumbers;
    // Pieces that end at the scan line being handled, keyed by the boundary numbers of their left
    // and right sides.
    std::map<std::pair<int, int>, Pending> mPending;
    KoGiFillTriangleCallback mCallback;
    void* mData;
    std::int32_t mEmitted = 0;
};

void Tessellator::add(const double* s, SegmentKind kind, std::int32_t number, std::int32_t boundaryNumber)
{
    Segment segment{};
    // With equal heights the second end becomes the upper one; horizontals takes the smaller and
    // larger x itself, so that order does not matter there.
    const bool firstUpper = s[1] > s[3];
    segment.upperX = firstUpper ? s[0] : s[2];
    segment.upperY = firstUpper ? s[1] : s[3];
    segment.lowerX = firstUpper ? s[2] : s[0];
    segment.lowerY = firstUpper ? s[3] : s[1];
    segment.kind = kind;
    segment.number = number;
    segment.boundaryNumber = boundaryNumber;
    segment.horizontal = segment.upperY - segment.lowerY < kEqual;
    // One infinite or NaN coordinate makes the sum non-finite, so a single test covers the four
    // values. A NaN let through would break the ordering that the sorts rely on.
    if (!std::isfinite(segment.upperX + segment.upperY + segment.lowerX + segment.lowerY))
        return;
    // A band has height, so a level edge never bounds a span in it. Level boundary edges are kept
    // because horizontals draws them.
    if (segment.horizontal && kind != SegmentKind::boundary)
        return;
    if (segment.horizontal && std::fabs(segment.upperX - segment.lowerX) < kEqual)
        return;
    // Noted only once the segment has passed the tests above. pieces and horizontals compare the
    // regions they find with the size of this set.
    if (kind == SegmentKind::clip)
        mClipNumbers.insert(number);
    mSegments.push_back(segment);
}

// Every segment end and every crossing of two segments, highest first, heights closer than 1e-10 taken as one.
std::vector<double> Tessellator::scanLines() const
{
    std::vector<double> ys;
    for (const Segment& s : mSegments)
        ys.insert(ys.end(), {s.upperY, s.lowerY});
    // Compares each pair once, so the time grows with the square of the number of segments.
    for (std::size_t i = 0; i < mSegments.size(); ++i) {
        const Segment& a = mSegments[i];
        if (a.horizontal)
            continue;
        for (std::size_t j = i + 1; j < mSegments.size(); ++j) {
            const Segment& b = mSegments[j];
            if (b.horizontal)
                continue;
            const double low = std::max(a.lowerY, b.lowerY), high = std::min(a.upperY, b.upperY);
            // The two share no height, or only touch at one, so they cannot swap order.
            if (high - low < kEqual)
                continue;
            const double dl = a.xAt(low) - b.xAt(low), dh = a.xAt(high) - b.xAt(high);
            // The gap between the two changes sign, so they cross where it is zero. With low 0,
            // high 4, dl -1 and dh 3 that is 0 + 4 * -1 / -4 = 1. Segments that merely meet at low
            // or high need nothing here, as those heights are segment ends and already listed.
            if ((dl < -kEqual && dh > kEqual) || (dl > kEqual && dh < -kEqual))
                ys.push_back(low + (high - low) * dl / (dl - dh));
        }
    }
    std::sort(ys.begin(), ys.end(), std::greater<>());
    std::vector<double> lines;
    for (double y : ys)
        if (lines.empty() || lines.back() - y >= kEqual)
            lines.push_back(y);
    return lines;
}

std::map<std::int32_t, std::vector<Interval>> Tessellator::spans(SegmentKind kind, double low, double high) const
{
    // Sides may meet at the top or bottom of a band, which would leave their order open; at the
    // middle it is settled.
    const double middle = (low + high) / 2.0;
    std::map<std::int32_t, std::vector<const Segment*>> crossing;
    for (const Segment& s : mSegments)
        if (s.kind == kind && !s.horizontal && s.spans(low, high))
            crossing[kind == SegmentKind::boundary ? 0 : s.number].push_back(&s);
    std::map<std::int32_t, std::vector<Interval>> result;
    for (auto& [number, list] : crossing) {
        std::sort(list.begin(), list.end(),
                  [&](const Segment* a, const Segment* b) { return a->xAt(middle) < b->xAt(middle); });
        // Even-odd pairing: sides at 1, 4, 6 and 9 give the spans 1 to 4 and 6 to 9. A last side
        // without a partner is left out, and a number with a single side gets no entry.
        for (std::size_t i = 0; i + 1 < list.size(); i += 2)
            result[number].push_back({{list[i]}, {list[i + 1]}});
    }
    return result;
}

// Removes the holes from a set of intervals.
std::vector<std::pair<double, double>> Tessellator::cut(std::vector<std::pair<double, double>> parts,
                                                        const std::vector<std::pair<double, double>>& holes)
{
    // Holes are taken one after another, so they may overlap and come in any order. The part 0 to
    // 10 less the hole 3 to 5 leaves 0 to 3 and 5 to 10.
    for (const auto& [from, to] : holes) {
        std::vector<std::pair<double, double>> kept;
        for (const auto& [a, b] : parts) {
            // A hole that only touches the part at an end takes nothing from it.
            if (to <= a || from >= b) {
                kept.push_back({a, b});
                continue;
            }
            if (from > a)
                kept.push_back({a, from});
            if (to < b)
                kept.push_back({to, b});
        }
        parts = std::move(kept);
    }
    return parts;
}

// The pieces of fill in a band: boundary spans, less the exclusion spans, within the spans of every clip number.
// Their sides are found at the middle of the band, where no two sides meet.
std::vector<Interval> Tessellator::pieces(double low, double high) const
{
    const double middle = (low + high) / 2.0;
    std::vector<Interval> result;
    const auto boundary = spans(SegmentKind::boundary, low, high);
    if (boundary.empty())
        return result;
    const auto exclusion = spans(SegmentKind::exclusion, low, high);
    const auto clip = spans(SegmentKind::clip, low, high);
    // Clip regions intersect. One that has no span in this band therefore leaves nothing to fill,
    // even where the others do.
    if (!mClipNumbers.empty() && clip.size() < mClipNumbers.size())
        return result;

    // Every side that may bound a piece, by its x at the middle.
    std::vector<Side> sides;
    auto addSides = [&](const auto& table) {
        for (const auto& [number, list] : table)
            for (const Interval& interval : list)
                sides.insert(sides.end(), {interval.left, interval.right});
    };
    addSides(boundary);
    addSides(exclusion);
    addSides(clip);
    // Cutting works on bare x values, so the segment behind each end is found again by the nearest
    // x. The list is not empty here, since the boundary has at least one span.
    auto sideAt = [&](double x) {
        const Side* best = &sides.front();
        for (const Side& side : sides)
            if (std::fabs(side.x(middle) - x) < std::fabs(best->x(middle) - x))
                best = &side;
        // A boundary segment wins over another side at the same place, so that its edge shows.
        for (const Side& side : sides)
            if (side.number() != 0 && std::fabs(side.x(middle) - best->x(middle)) < kEqual)
                return side;
        return *best;
    };

    std::vector<std::pair<double, double>> parts;
    for (const Interval& interval : boundary.begin()->second)
        parts.push_back({interval.left.x(middle), interval.right.x(middle)});
    // Each region is cut in turn, so where exclusions of different numbers overlap, the overlap
    // stays excluded.
    for (const auto& [number, list] : exclusion) {
        std::vector<std::pair<double, double>> holes;
        for (const Interval& interval : list)
            holes.push_back({interval.left.x(middle), interval.right.x(middle)});
        parts = cut(std::move(parts), holes);
    }
    for (const auto& [number, list] : clip) {
        // Keep what lies inside this number's spans: cut out the gaps between them.
        std::vector<std::pair<double, double>> gaps;
        // Spans 2 to 4 and 6 to 8 give the gaps up to 2, 4 to 6, and from 8 on, so a part from 0
        // to 7 keeps 2 to 4 and 6 to 7.
        double from = -INFINITY;
        for (const Interval& interval : list) {
            gaps.push_back({from, interval.left.x(middle)});
            from = interval.right.x(middle);
        }
        gaps.push_back({from, INFINITY});
        parts = cut(std::move(parts), gaps);
    }
    // Slivers left by cuts at almost the same place are dropped here.
    for (const auto& [a, b] : parts)
        if (b - a >= kEqual)
            result.push_back({sideAt(a), sideAt(b)});
    return result;
}

// Horizontal boundary segments on a scan line, cut by the exclusion and clip regions just below and above it.
void Tessellator::horizontals(double y)
{
    for (const Segment& s : mSegments) {
        if (!s.horizontal || s.kind != SegmentKind::boundary || std::fabs(s.upperY - y) >= kEqual)
            continue;
        std::vector<std::pair<double, double>> parts{{std::min(s.upperX, s.lowerX), std::max(s.upperX, s.lowerX)}};
        auto crossingAt = [&](SegmentKind kind) {
            std::map<std::int32_t, std::vector<double>> xs;
            for (const Segment& other : mSegments)
                if (other.kind == kind && !other.horizontal && other.lowerY <= y + kEqual && other.upperY >= y - kEqual)
                    xs[other.number].push_back(other.xAt(y));
            for (auto& [number, list] : xs)
                std::sort(list.begin(), list.end());
            return xs;
        };
        for (const auto& [number, xs] : crossingAt(SegmentKind::exclusion)) {
            std::vector<std::pair<double, double>> holes;
            for (std::size_t i = 0; i + 1 < xs.size(); i += 2)
                holes.push_back({xs[i], xs[i + 1]});
            parts = cut(std::move(parts), holes);
        }
        const auto clips = crossingAt(SegmentKind::clip);
        if (!mClipNumbers.empty() && clips.size() < mClipNumbers.size())
            continue;
        for (const auto& [number, xs] : clips) {
            std::vector<std::pair<double, double>> gaps;
            double from = -INFINITY;
            for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
                gaps.push_back({from, xs[i]});
                from = xs[i + 1];
            }
            gaps.push_back({from, INFINITY});
            parts = cut(std::move(parts), gaps);
        }
        for (const auto& [a, b] : parts)
            if (b - a >= kEqual)
                triangle(a, y, a, y, b, y, false, true, false);
    }
}

void Tessellator::emitQuad(const Pending& q)
{
    // Number 0 marks a side on an exclusion or clip segment, whose edge must not show.
    const bool left = q.left != 0, right = q.right != 0;
    const bool upperWide = q.ur - q.ul >= kEqual, lowerWide = q.lr - q.ll >= kEqual;
    // Cut along the diagonal from upper left to lower right. The diagonal, top and bottom stay
    // hidden, as level boundary edges are drawn by horizontals.
    if (upperWide && lowerWide) {
        triangle(q.ul, q.upperY, q.ll, q.lowerY, q.lr, q.lowerY, left, false, false);
        triangle(q.ul, q.upperY, q.ur, q.upperY, q.lr, q.lowerY, false, right, false);
    } else if (upperWide) {
        triangle(q.ul, q.upperY, q.ur, q.upperY, q.ll, q.lowerY, false, right, left);
    } else if (lowerWide) {
        triangle(q.ul, q.upperY, q.ll, q.lowerY, q.lr, q.lowerY, left, false, right);
    }
}

// A piece bounded by two boundary segments continues the piece of the band above between the same two.
void Tessellator::emitPiece(const Interval& piece, double upper, double lower,
                            std::map<std::pair<int, int>, Pending>& next)
{
    const Pending q{upper,
                    lower,
                    piece.left.x(upper),
                    piece.right.x(upper),
                    piece.left.x(lower),
                    piece.right.x(lower),
                    piece.left.number(),
                    piece.right.number()};
    // Only pieces with width at both ends and boundary segments on both sides wait for the next
    // band. The others go out at once, as a side numbered 0 does not tell which segment it lies
    // on.
    if (q.left > 0 && q.right > 0 && q.ur - q.ul >= kEqual && q.lr - q.ll >= kEqual) {
        const std::pair<int, int> key{q.left, q.right};
        const auto above = mPending.find(key);
        if (above != mPending.end() && std::fabs(above->second.lowerY - upper) < kEqual) {
            // The sides are the same two straight segments, so the union is again a trapezoid: the
            // upper corners stay and only the lower ones move. Bands from 10 to 6 and 6 to 0
            // become one piece from 10 to 0, two triangles instead of four.
            Pending merged = above->second;
            merged.lowerY = lower;
            merged.ll = q.ll;
            merged.lr = q.lr;
            // Taken out so that run does not also emit the shorter piece when it flushes what was
            // not continued.
            mPending.erase(above);
            next[key] = merged;
            return;
        }
        next[key] = q;
        return;
    }
    emitQuad(q);
}

// Goes from the highest line down and hands triangles to the callback as it goes. The count it
// returns includes the flat triangles of level edges.
std::int32_t Tessellator::run()
{
    const std::vector<double> lines = scanLines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        horizontals(lines[i]);
        std::map<std::pair<int, int>, Pending> next;
        // The last line has no band below it. Lines descend, so line i + 1 is the low side of the
        // band.
        if (i + 1 < lines.size())
            for (const Interval& piece : pieces(lines[i + 1], lines[i]))
                emitPiece(piece, lines[i], lines[i + 1], next);
        // What the band below does not continue ends here.
        for (const auto& [key, q] : mPending)
            emitQuad(q);
        // Only after the flush, since emitPiece looks up the band above in mPending while it fills
        // next.
        mPending = std::move(next);
    }
    for (const auto& [key, q] : mPending)
        emitQuad(q);
    return mEmitted;
}

} // namespace
} // namespace kodb

// Each segment is four doubles: x and y of one end, then of the other. A null array counts as
// empty, and so do exclusions or clips given without their numbers.
std::int32_t tessellateFill(std::int32_t boundaryCount, const double* boundary, std::int32_t exclusionCount,
                            const double* exclusion, const std::int32_t* exclusionNumbers, std::int32_t clipCount,
                            const double* clip, const std::int32_t* clipNumbers, KoGiFillTriangleCallback callback,
                            void* data)
{
    if (!callback)
        return 0;
    kodb::Tessellator tessellator(callback, data);
    // Numbers start at 1 so that 0 can mean no boundary. They follow the position in the input,
    // even when add drops a segment.
    for (std::int32_t i = 0; boundary && i < boundaryCount; ++i)
        tessellator.add(boundary + 4 * i, kodb::SegmentKind::boundary, 0, i + 1);
    for (std::int32_t i = 0; exclusion && exclusionNumbers && i < exclusionCount; ++i)
        tessellator.add(exclusion + 4 * i, kodb::SegmentKind::exclusion, exclusionNumbers[i], 0);
    for (std::int32_t i = 0; clip && clipNumbers && i < clipCount; ++i)
        tessellator.add(clip + 4 * i, kodb::SegmentKind::clip, clipNumbers[i], 0);
    return tessellator.run();
}
