// The pattern lines of a hatch: each line family is cut against the loops by the geometry library's line
// iterator, the crossings of a line are resolved where it passes vertices or touches the boundary, paired from
// both ends inward around text boxes, and the spans between them cut into dashes.
//
// Each evaluation works in its own arrays and hands its lines to the view data it was asked for: hatches and views
// never share a scratch state.

#include <kodb/database/core/database.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/curves/curve2d.h>
#include <kodb/geometry/curves/hatch.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/object_context_data.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

#include "entities/hatches/context_data/hatch_context_data_imp.h"
#include "entities/hatches/hatch_imp.h"
#include "entities/hatches/messages.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr std::int32_t kDefaultLineLimit = 1000000;
constexpr int kLinesBetweenPolls = 100;
constexpr double kGroupWindow = 1e-6;
constexpr int kMostOpenMarks = 5;
// Beyond this many lines a family is refused even when the density limit no longer applies: it would take hours.
constexpr double kHopelessFactor = 100.0;

struct Crossing
{
    KoGePoint2d point;
    double key = 0.0;
    int cls = 0;
    int mark = 0;
    bool removed = false;
};

/// Two slots of marks of the touches that are open at a place of the line.
class TouchTracker
{
public:
    /// Whether the mark closed the last open touch.
    bool pass(int mark)
    {
        if (!mHas[0]) {
            mSlot[0] = mark;
            mHas[0] = true;
            return false;
        }
        if (mark == mSlot[0]) {
            mHas[0] = false;
            if (mHas[1]) {
                mSlot[0] = mSlot[1];
                mHas[0] = true;
                mHas[1] = false;
            }
            return !mHas[0];
        }
        if (mHas[1] && mark == mSlot[1]) {
            mHas[1] = false;
            return false;
        }
        if (!mHas[1]) {
            mSlot[1] = mark;
            mHas[1] = true;
        }
        return false;
    }
    bool holds() const { return mHas[0] || mHas[1]; }

private:
    int mSlot[2] = {0, 0};
    bool mHas[2] = {false, false};
};

/// The marks of the text boxes and touches open at one end of a line.
class OpenMarks
{
public:
    void pass(int mark)
    {
        if (mark == 0)
            return;
        const auto found = std::find(mMarks.begin(), mMarks.end(), mark);
        if (found != mMarks.end())
            mMarks.erase(found);
        else if (static_cast<int>(mMarks.size()) < kMostOpenMarks)
            mMarks.push_back(mark);
    }
    bool empty() const { return mMarks.empty(); }

private:
    std::vector<int> mMarks;
};

// Where a line passes a vertex it keeps one crossing; where it only touches the boundary, none.
void resolveCrossings(std::vector<Crossing>& crossings)
{
    const std::size_t n = crossings.size();
    if (n == 0)
        return;
    const bool descending = crossings.front().key > crossings.back().key;
    const auto distance = [descending](double from, double to) { return descending ? from - to : to - from; };
    TouchTracker tracker;
    std::size_t i = 0;
    while (i < n) {
        Crossing& first = crossings[i];
        if (first.mark < 0) {
            (void)tracker.pass(first.mark);
            ++i;
            continue;
        }
        if (first.cls == 0) {
            ++i;
            continue;
        }
        double window = first.key;
        int groupClass = first.cls;
        std::size_t j = i + 1;
        while (j < n && (distance(window, crossings[j].key) <= kGroupWindow || tracker.holds())) {
            const Crossing& member = crossings[j];
            if (member.mark < 0) {
                if (tracker.pass(member.mark))
                    window = member.key;
            } else if (member.mark == 0) {
                groupClass |= member.cls;
            }
            ++j;
        }
        if (j - i > 1 && (groupClass == 1 || groupClass == 2)) {
            for (std::size_t k = i; k < j; ++k)
                if (crossings[k].cls == groupClass)
                    crossings[k].removed = true;
        } else {
            for (std::size_t k = i; k < j; ++k) {
                const int cls = crossings[k].cls;
                if (crossings[k].removed || (cls != 1 && cls != 2))
                    continue;
                for (std::size_t l = k + 1; l < j; ++l)
                    if (!crossings[l].removed && crossings[l].cls == 3 - cls) {
                        crossings[l].removed = true;
                        break;
                    }
            }
        }
        i = j;
    }
    crossings.erase(std::remove_if(crossings.begin(), crossings.end(), [](const Crossing& c) { return c.removed; }),
                    crossings.end());
}

// The inside spans of a line, taken in pairs from both ends towards the middle; no span is taken on a side while a
// text box or a touch is open there.
template <typename Span>
void pairCrossings(const std::vector<Crossing>& c, Span span)
{
    if (c.size() < 2)
        return;
    OpenMarks front;
    OpenMarks back;
    int i = 0;
    int j = static_cast<int>(c.size()) - 1;
    for (;;) {
        front.pass(c[i].mark);
        const int i1 = i + 1;
        back.pass(c[j].mark);
        const int j1 = j - 1;
        bool skipFront = false;
        if (i1 >= j1) {
            if (!front.empty()) {
                skipFront = true;
            } else if (back.empty()) {
                span(i, j);
                return;
            }
        }
        if (!skipFront) {
            if (front.empty())
                span(i, i1);
            front.pass(c[i1].mark);
            i = i1 + 1;
            if (i >= j)
                return;
        }
        if (back.empty())
            span(j1, j);
        back.pass(c[j1].mark);
        j = j1 - 1;
        if (i >= j)
            return;
    }
}

/// Where the lines go: the evaluation's own arrays, up to the host's limit.
struct LineSink
{
    std::vector<KoGePoint2d>& starts;
    std::vector<KoGePoint2d>& ends;
    std::size_t limit;
    std::size_t budget;

    Tarn::ErrorStatus append(const KoGePoint2d& a, const KoGePoint2d& b)
    {
        if (starts.size() >= limit)
            return Tarn::eHatchTooDense;
        starts.push_back(a);
        ends.push_back(b);
        return Tarn::eOk;
    }
    void clear()
    {
        starts.clear();
        ends.clear();
    }
};

Tarn::ErrorStatus cutIntoDashes(const KoGePoint2d& from, const KoGePoint2d& to, const KoGePoint2d& origin,
                                const KoGeVector2d& d, const KoGeDoubleArray& dashes, LineSink& sink)
{
    KoGePoint2d p1 = from;
    KoGePoint2d p2 = to;
    if (p1.isEqualTo(p2))
        return Tarn::eInvalidInput;
    const int k = dashes.length();
    if (k == 0)
        return sink.append(p1, p2);
    double total = 0.0;
    for (int i = 0; i < k; ++i)
        total += std::fabs(dashes[i]);
    double t1 = d.dotProduct(p1 - origin);
    double t2 = d.dotProduct(p2 - origin);
    if (t1 > t2) {
        std::swap(p1, p2);
        std::swap(t1, t2);
    }
    double length = t2 - t1;
    if (length < 0.0 || total == 0.0)
        return Tarn::eInvalidInput;
    const double q = std::floor(t1 / total);
    if (std::fabs(t1 / total - q) > 1.000001)
        return Tarn::eInvalidInput;
    double r = t1 - q * total;
    int i = 0;
    while (i < k && r > std::fabs(dashes[i])) {
        r -= std::fabs(dashes[i]);
        ++i;
    }
    if (i == k)
        i = k - 1;
    double left = std::fabs(dashes[i]) - r;
    KoGePoint2d start = p1;
    for (;;) {
        double piece = left;
        const bool last = piece >= length;
        if (last)
            piece = length;
        else
            length -= piece;
        const KoGePoint2d end = start + d * piece;
        if (dashes[i] >= 0.0)
            if (const Tarn::ErrorStatus status = sink.append(start, end); status != Tarn::eOk)
                return status;
        // A span of only gaps draws nothing, however long it is: it must still end.
        if (sink.budget == 0)
            return Tarn::eHatchTooDense;
        --sink.budget;
        start = end;
        i = (i + 1) % k;
        left = std::fabs(dashes[i]);
        if (last)
            return Tarn::eOk;
    }
}

// Two loops of one kind with the same polyline would fill nothing: the fill refuses them.
bool equalPolylines(const kodb::LoopView& a, const kodb::LoopView& b)
{
    if (!a.polyline || !b.polyline || a.type != b.type)
        return false;
    const KoHatchPolyline& p = *a.polyline;
    const KoHatchPolyline& q = *b.polyline;
    if (p.closed != q.closed || p.vertices.length() != q.vertices.length() || p.bulges.length() != q.bulges.length())
        return false;
    for (int i = 0; i < p.vertices.length(); ++i)
        if (!p.vertices[i].isEqualTo(q.vertices[i]))
            return false;
    for (int i = 0; i < p.bulges.length(); ++i)
        if (std::fabs(p.bulges[i] - q.bulges[i]) > KoGeContext::gTol.equalPoint())
            return false;
    return true;
}

Tarn::ErrorStatus checkFillLoops(const KoDbImpHatch& hatch)
{
    bool usable = false;
    for (const KoHatchBoundaryLoop& loop : hatch.loops)
        if ((loop.type() & (KoDbHatch::kTextbox | KoDbHatch::kNotClosed)) == 0)
            usable = true;
    if (!usable)
        return Tarn::eAmbiguousOutput;
    const std::vector<kodb::LoopView> chosen = hatch.loopsForStyle();
    for (std::size_t i = 0; i < chosen.size(); ++i)
        for (std::size_t j = i + 1; j < chosen.size(); ++j)
            if (equalPolylines(chosen[i], chosen[j]))
                return Tarn::eAmbiguousOutput;
    return Tarn::eOk;
}

} // namespace

// Whether the view shows every annotative object: model space as the working drawing says (else the hatch's, true
// without either), a viewport as its layout says. Data without a view context (a hatch that keeps no data of its
// views) show only the objects of their scale.
bool KoDbImpHatch::annoAllVisibleIn(const KoDbHatchViewContextData& view) const
{
    const std::unique_ptr<KoDbObjectContext> context(view.context());
    if (!context)
        return false;
    const KoDbObjectId viewport = view.viewportId();
    if (!viewport.isNull())
        return kodbPSLayoutAnnoAllVisible(viewport);
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    const KoDbDatabase* drawing = host && host->workingDatabase() ? host->workingDatabase() : database();
    return drawing ? drawing->annoAllVisible() : true;
}

Tarn::ErrorStatus KoDbImpHatch::evaluateInto(KoDbHatchViewContextData& view, std::vector<KoGePoint2d>& starts,
                                             std::vector<KoGePoint2d>& ends)
{
    starts.clear();
    ends.clear();
    if (solidFill || objectType == KoDbHatch::kGradientObject)
        return checkFillLoops(*this);
    if (!lineGeneration)
        return Tarn::eOk;

    std::vector<kodb::LoopView> chosen = loopsForStyle();
    // Loops whose boundary objects lack the view's scale are not drawn there, unless all annotative objects are
    // shown there or the loop must be seen.
    const bool allVisible = annoAllVisibleIn(view);
    chosen.erase(std::remove_if(chosen.begin(), chosen.end(),
                                [allVisible](const kodb::LoopView& loop) {
                                    return (loop.type & KoDbHatch::kDoesNotSupportScale) != 0 && !allVisible &&
                                           (loop.type & KoDbHatch::kForceAnnoAllVisible) == 0;
                                }),
                 chosen.end());
    if (chosen.empty() && !loops.empty()) {
        (void)view.setEvaluateHatch(true, false);
        return Tarn::eOk;
    }
    const std::int32_t limit = kodb::hatchLineLimit();

    // The pattern of the view's scale.
    KoDbHatchScaleContextData* scaleData = currentScaleData();
    view.scaleImp()->pattern = scaleData ? scaleData->hatchPattern() : KoHatchPattern();
    // In a viewport turned against paper the lines of an annotative hatch keep their place on paper.
    if (scaleData && kodb::turnsForPaper(hatch(), *view.viewImp()))
        kodb::turnPatternForPaper(*hatch(), *view.viewImp(), scaleData->patternBaseAngle(normal, patternAngle));
    const KoHatchPattern pattern = kodb::wholePattern(view.scaleImp()->pattern);
    // The density limit of an annotative hatch counts the pattern at its scale.
    const KoDbAnnotativeObjectPE* annotativePE = KoDbAnnotativeObjectPE::of(hatch());
    const double densityScale =
        (annotativePE && annotativePE->annotative(hatch()) && scaleData ? scaleData->patternScale() : 1.0) *
        patternScale;

    std::vector<std::unique_ptr<KoGeCurve2d>> curves;
    std::vector<int> marks;
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        const std::size_t before = curves.size();
        kodb::appendLoopCurves(chosen[i], curves);
        const int mark = (chosen[i].type & KoDbHatch::kTextbox) != 0 ? static_cast<int>(i) + 1 : 0;
        marks.resize(curves.size(), mark);
        (void)before;
    }
    const bool checkDensity = densityCheck;
    densityCheck = false;
    if (curves.empty())
        return Tarn::eInvalidInput;
    // A list short of a curve would draw lines across its loop: one that cannot be had whole is as an iterator that
    // cannot be made.
    KoArray<const KoGeCurve2d*> list;
    for (const auto& c : curves)
        if (list.append(c.get()) < 0)
            return Tarn::eOutOfMemory;

    LineSink sink{starts, ends, static_cast<std::size_t>(limit), static_cast<std::size_t>(limit) * 16};
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    const int families = pattern.length();
    for (int f = 0; f < families; ++f) {
        const KoHatchPatLine& family = pattern[f];
        const KoGeVector2d d(std::cos(family.angle), std::sin(family.angle));
        const KoGeVector2d n(d.y, -d.x);
        KoGeVector2d offset(family.offsetX, family.offsetY);
        const double s = offset.dotProduct(n);
        if (s < 0.0)
            offset = -offset;
        const bool byX = std::fabs(d.x) > std::fabs(d.y);
        const KoGePoint2d base(family.baseX, family.baseY);
        KoGeHatch iterator(base, d, std::fabs(s), list);
        if (std::fabs(s) <= KoGeContext::gTol.equalPoint() || !iterator.isValid()) {
            sink.clear();
            return Tarn::eOutOfMemory;
        }
        int lo = 0;
        int hi = 0;
        if (!iterator.getIndexRange(lo, hi))
            continue;
        const double estimate = (double(hi) - double(lo) + 1.0) * families;
        if (estimate > kHopelessFactor * limit || (checkDensity && std::trunc(estimate / densityScale) > limit)) {
            sink.clear();
            return Tarn::eHatchTooDense;
        }
        KoGePoint2dArray points;
        KoGeIntArray codes;
        KoGeIntArray indexes;
        std::vector<Crossing> crossings;
        int counter = 0;
        int index = 0;
        while (iterator.getNextLine(index, points, codes, indexes)) {
            if (++counter > kLinesBetweenPolls) {
                counter = 0;
                if (host && host->userBreak(true)) {
                    sink.clear();
                    return Tarn::eUserBreak;
                }
            }
            const KoGePoint2d origin = base + offset * double(index);
            crossings.clear();
            for (int c = 0; c < points.length(); ++c) {
                Crossing x;
                x.point = points[c];
                x.key = byX ? points[c].x : points[c].y;
                x.cls = KoGeHatch::crossingClass(codes[c]);
                const bool touching = codes[c] >= KoGeHatch::kTouchBegin && codes[c] <= KoGeHatch::kReserved2;
                x.mark = touching ? ~indexes[c] : marks[indexes[c]];
                crossings.push_back(x);
            }
            resolveCrossings(crossings);
            Tarn::ErrorStatus failed = Tarn::eOk;
            pairCrossings(crossings, [&](int a, int b) {
                if (failed != Tarn::eOk)
                    return;
                const Tarn::ErrorStatus status =
                    cutIntoDashes(crossings[a].point, crossings[b].point, origin, d, family.dashes, sink);
                if (status == Tarn::eHatchTooDense)
                    failed = status;
            });
            if (failed != Tarn::eOk) {
                sink.clear();
                (void)aprintf(u"%s\n", kodb::messageText(kodb::msg::hatchTooManyLines));
                return Tarn::eHatchTooDense;
            }
            if (checkDensity && starts.size() > static_cast<std::size_t>(limit))
                break;
        }
    }
    if (checkDensity && starts.size() > static_cast<std::size_t>(limit)) {
        sink.clear();
        return Tarn::eHatchTooDense;
    }
    return !starts.empty() && starts.size() == ends.size() ? Tarn::eOk : Tarn::eAmbiguousOutput;
}

std::int32_t KoDbImpHatch::estimateNumHatchLines() const
{
    if (solidFill || objectType == KoDbHatch::kGradientObject)
        return 0;
    const KoHatchPattern pattern = currentPattern();
    KoGePoint2d min, max;
    const double diagonal = extents2d(min, max) ? (max - min).length() : 0.0;
    double sum = 0.0;
    for (int i = 0; i < pattern.length(); ++i) {
        const KoHatchPatLine& line = pattern[i];
        const double o = std::hypot(line.offsetX, line.offsetY);
        const double across = o > 0.0 ? diagonal / o + 1.0 : 1e6;
        if (line.dashes.length() < 2) {
            sum += across;
            continue;
        }
        double total = 0.0;
        int drawn = 0;
        for (int j = 0; j < line.dashes.length(); ++j) {
            total += std::fabs(line.dashes[j]);
            if (line.dashes[j] >= 0.0)
                ++drawn;
        }
        drawn = std::max(drawn, 1);
        sum += across * (total > 0.0 ? drawn * diagonal / total + 1.0 : 1e6);
    }
    if (sum > 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(sum);
}

namespace kodb {

std::int32_t hatchLineLimit()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnInternalServices* internal = host ? host->tarnInternalServices() : nullptr;
    const std::int32_t limit = internal ? internal->maximumHatchLines() : kDefaultLineLimit;
    return limit > 0 ? limit : kDefaultLineLimit;
}

} // namespace kodb
