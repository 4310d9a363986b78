// The family of parallel lines that hatch patterns are made of, cut against the curves of a boundary.
//
// Every curve is measured once in the frame of the family: u along the lines, v across them. Line k is v = k * s,
// so a crossing is a root of v(t) - k * s along the curve. Segments and conics give their roots in closed form,
// splines by bracketing on samples taken once and refining by regula falsi; either way the point is put on the
// line exactly, whatever the length of the line or of the curve.

#include <kodb/geometry/curves/hatch.h>

#include <kodb/geometry/curves/circ_arc2d.h>
#include <kodb/geometry/curves/curve2d.h>
#include <kodb/geometry/curves/line2d.h>
#include <kodb/geometry/curves/nurb_curve2d.h>
#include <kodb/geometry/linear/interval.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Tells which group of fields in Prepared is filled, and which cut method getLine() calls.
enum class Kind { kSegment, kConic, kSampled };

// One meeting of a curve with a line: the place along the line, the crossing code, and the curve's
// position in the caller's array. The v coordinate is not kept, as the line itself supplies it.
struct Hit
{
    double u;
    int code;
    int curve;
};

// A curve in the frame of the family.
struct Prepared
{
    Kind kind = Kind::kSegment;
    int index = 0;
    // The range of v over the whole curve. getIndexRange() takes the lines from it and getLine()
    // skips curves by it, so a range that is too narrow loses crossings.
    double vMin = 0.0;
    double vMax = 0.0;
    // Segment: the two ends.
    double u0 = 0.0, v0 = 0.0, u1 = 0.0, v1 = 0.0;
    // Conic: centre plus cos t * A plus sin t * B, for t from t0 to t1.
    double uc = 0.0, vc = 0.0, ua = 0.0, va = 0.0, ub = 0.0, vb = 0.0, t0 = 0.0, t1 = 0.0;
    // A closed curve has no ends, so it gets no start or end codes.
    bool closed = false;
    // Sampled: the curve and its samples; extremes[i] is the parameter of the extreme of v between sample i and
    // i + 1, or NaN when v is monotonic there.
    const KoGeCurve2d* curve = nullptr;
    // params, us and vs run in parallel; extremes has one entry fewer, one for each gap between
    // samples.
    std::vector<double> params;
    std::vector<double> us;
    std::vector<double> vs;
    std::vector<double> extremes;
};

// Above means greater v. A value of exactly zero counts as below.
int sideCode(double f, int above, int below)
{
    return f > 0.0 ? above : below;
}

} // namespace

// The frame (base, d, n), the prepared curves and the tolerance are set by the constructor and not
// changed afterwards. Only lo, hi and next move later, as the state of the walk from line to line.
struct KoGeHatch::Data
{
    KoGePoint2d base;
    KoGeVector2d d;
    KoGeVector2d n;
    double spacing = 0.0;
    // The constructor replaces this once the curves are prepared, since it depends on their
    // ranges; the prepare methods must therefore not use it.
    double tol = 1e-10;
    bool valid = false;
    std::vector<Prepared> curves;
    int lo = 0;
    // With hi below next, getNextLine() returns false until getIndexRange() has found some lines.
    int hi = -1;
    int next = 0;

    double along(const KoGePoint2d& p) const { return d.x * (p.x - base.x) + d.y * (p.y - base.y); }
    double across(const KoGePoint2d& p) const { return n.x * (p.x - base.x) + n.y * (p.y - base.y); }

    void prepare(const KoGeCurve2d& curve, int index);
    void prepareSegment(const KoGeLineSeg2d& segment, Prepared& out) const;
    void prepareConic(const KoGePoint2d& center, const KoGeVector2d& a, const KoGeVector2d& b,
                      const KoGeInterval& range, Prepared& out) const;
    void prepareSampled(const KoGeCurve2d& curve, Prepared& out) const;

    void cutSegment(const Prepared& c, double line, std::vector<Hit>& out) const;
    void cutConic(const Prepared& c, double line, std::vector<Hit>& out) const;
    void cutSampled(const Prepared& c, double line, std::vector<Hit>& out) const;

    double sampledV(const Prepared& c, double t) const { return across(c.curve->evalPoint(t)); }
    double sampledU(const Prepared& c, double t) const { return along(c.curve->evalPoint(t)); }
    // Expects a < b, with fa and fb, the offsets from the line at a and b, of opposite sign.
    double rootOf(const Prepared& c, double line, double a, double fa, double b, double fb) const;
};

void KoGeHatch::Data::prepareSegment(const KoGeLineSeg2d& segment, Prepared& out) const
{
    out.kind = Kind::kSegment;
    const KoGePoint2d p0 = segment.startPoint();
    const KoGePoint2d p1 = segment.endPoint();
    out.u0 = along(p0);
    out.v0 = across(p0);
    out.u1 = along(p1);
    out.v1 = across(p1);
    out.vMin = std::min(out.v0, out.v1);
    out.vMax = std::max(out.v0, out.v1);
}

// a and b are the radius vectors at t = 0 and at a quarter turn, already scaled. Only the centre
// is measured from the base; the two vectors are just projected on the frame.
void KoGeHatch::Data::prepareConic(const KoGePoint2d& center, const KoGeVector2d& a, const KoGeVector2d& b,
                                   const KoGeInterval& range, Prepared& out) const
{
    out.kind = Kind::kConic;
    out.uc = along(center);
    out.vc = across(center);
    out.ua = d.dotProduct(a);
    out.va = n.dotProduct(a);
    out.ub = d.dotProduct(b);
    out.vb = n.dotProduct(b);
    out.t0 = range.lowerBound();
    out.t1 = range.upperBound();
    out.closed = out.t1 - out.t0 >= kTwoPi - 1e-12;
    // va cos t + vb sin t equals r cos(t - phi), so v swings by r on either side of the centre: va
    // = 3 and vb = 4 give 5.
    const double r = std::hypot(out.va, out.vb);
    if (out.closed) {
        out.vMin = out.vc - r;
        out.vMax = out.vc + r;
        return;
    }
    const auto v = [&out](double t) { return out.vc + std::cos(t) * out.va + std::sin(t) * out.vb; };
    // The ends bound v on a partial arc, unless the sweep contains a top or bottom.
    out.vMin = std::min(v(out.t0), v(out.t1));
    out.vMax = std::max(v(out.t0), v(out.t1));
    // The extremes of v lie at phi (highest) and phi + pi (lowest).
    const double phi = std::atan2(out.vb, out.va);
    for (const double extreme : {phi, phi + kTwoPi / 2.0}) {
        double t = extreme;
        // The two loops bring t into [t0, t0 + 2 pi), so that one comparison with t1 decides. For
        // an arc from 0 to pi/2, the angle -1 becomes 5.283 and falls outside.
        while (t < out.t0)
            t += kTwoPi;
        while (t - kTwoPi >= out.t0)
            t -= kTwoPi;
        if (t <= out.t1) {
            out.vMin = std::min(out.vMin, v(t));
            out.vMax = std::max(out.vMax, v(t));
        }
    }
}

void KoGeHatch::Data::prepareSampled(const KoGeCurve2d& curve, Prepared& out) const
{
    out.kind = Kind::kSampled;
    // Only the pointer is stored, and cutting evaluates the curve again, so the curve has to
    // outlive the hatch.
    out.curve = &curve;
    KoGeInterval range;
    curve.getInterval(range);
    const double t0 = range.lowerBound();
    const double t1 = range.upperBound();
    out.closed = curve.isClosed();
    // The spans between distinct knots are polynomial: a few samples each keep v monotonic between samples
    // but for the extremes found below.
    std::vector<double> breaks{t0};
    int perSpan = 16;
    // The samples follow the degree: 8 per span up to degree 2, 12 for a cubic. Any other curve is
    // a single span of 64.
    if (const auto* nurbs = dynamic_cast<const KoGeNurbCurve2d*>(&curve)) {
        perSpan = std::max(8, 4 * nurbs->degree());
        for (int i = 0; i < nurbs->numKnots(); ++i) {
            const double k = nurbs->knotAt(i);
            // Skips repeated knots, which would make empty spans, and knots that do not lie
            // strictly between t0 and t1.
            if (k > breaks.back() + 1e-12 * std::max(1.0, std::fabs(k)) && k < t1)
                breaks.push_back(k);
        }
    } else {
        perSpan = 64;
    }
    breaks.push_back(t1);
    // Each span adds its start and inner samples; its end comes from the next span, and the final
    // t1 is added once after the loop.
    for (std::size_t i = 0; i + 1 < breaks.size(); ++i)
        for (int j = 0; j < perSpan; ++j)
            out.params.push_back(breaks[i] + (breaks[i + 1] - breaks[i]) * j / perSpan);
    out.params.push_back(t1);
    for (const double t : out.params) {
        const KoGePoint2d p = curve.evalPoint(t);
        out.us.push_back(along(p));
        out.vs.push_back(across(p));
    }
    out.vMin = *std::min_element(out.vs.begin(), out.vs.end());
    out.vMax = *std::max_element(out.vs.begin(), out.vs.end());
    // An extreme between two samples shows as a slope that changes sign: find it by golden section.
    out.extremes.assign(out.params.size() - 1, std::numeric_limits<double>::quiet_NaN());
    for (std::size_t i = 0; i + 1 < out.params.size(); ++i) {
        const double a = out.params[i];
        const double b = out.params[i + 1];
        // The slopes are read a thousandth of the gap inside it, because the derivative may jump
        // at a sample that is a knot.
        const double h = (b - a) * 1e-3;
        KoGeVector2dArray derivs;
        (void)curve.evalPoint(a + h, 1, derivs);
        const double slopeA = derivs.isEmpty() ? 0.0 : n.dotProduct(derivs[0]);
        (void)curve.evalPoint(b - h, 1, derivs);
        const double slopeB = derivs.isEmpty() ? 0.0 : n.dotProduct(derivs[0]);
        // Equal signs, or a slope of zero as when no derivative came back, leave NaN, and the gap
        // is then treated as monotonic.
        if (slopeA * slopeB >= 0.0)
            continue;
        const double sign = slopeA > 0.0 ? -1.0 : 1.0; // a maximum is the minimum of -v
        double lo = a;
        double hi = b;
        // With this ratio one inner point serves again after each cut, so a pass costs one
        // evaluation. On [0, 1] the points are 0.382 and 0.618; if the first is lower, the
        // interval becomes [0, 0.618], 0.382 turns into its upper point and only 0.236 is new.
        const double g = 0.6180339887498949;
        double x1 = hi - g * (hi - lo);
        double x2 = lo + g * (hi - lo);
        double f1 = sign * sampledV(out, x1);
        double f2 = sign * sampledV(out, x2);
        // Eighty cuts shrink the interval by a factor of about 2e-17, past what a double resolves,
        // so the count is a backstop for the width test.
        for (int k = 0; k < 80 && hi - lo > 1e-15 * std::max(1.0, std::fabs(lo)); ++k) {
            if (f1 < f2) {
                hi = x2;
                x2 = x1;
                f2 = f1;
                x1 = hi - g * (hi - lo);
                f1 = sign * sampledV(out, x1);
            } else {
                lo = x1;
                x1 = x2;
                f1 = f2;
                x2 = lo + g * (hi - lo);
                f2 = sign * sampledV(out, x2);
            }
        }
        const double t = (lo + hi) / 2.0;
        out.extremes[i] = t;
        const double v = sampledV(out, t);
        // The curve may bulge beyond its samples. Without widening the range here, a line that
        // meets only the bulge would be skipped.
        out.vMin = std::min(out.vMin, v);
        out.vMax = std::max(out.vMax, v);
    }
}

// The index is kept with the curve because null entries are passed over, so a position in curves
// need not match the caller's array.
void KoGeHatch::Data::prepare(const KoGeCurve2d& curve, int index)
{
    Prepared out;
    out.index = index;
    KoGeInterval range;
    curve.getInterval(range);
    switch (curve.type()) {
    case KoGe::kLineSeg2d: prepareSegment(static_cast<const KoGeLineSeg2d&>(curve), out); break;
    case KoGe::kCircArc2d: {
        const auto& arc = static_cast<const KoGeCircArc2d&>(curve);
        // The unit reference direction times the radius is the radius vector at t = 0.
        const KoGeVector2d ref = arc.refVec().normal() * arc.radius();
        KoGeVector2d perp(-ref.y, ref.x);
        // perp was a quarter turn counterclockwise from ref. Turning it round makes the parameter
        // run with a clockwise arc, on which the choice between up and down crossings depends.
        if (arc.isClockWise())
            perp = -perp;
        prepareConic(arc.center(), ref, perp, range, out);
        break;
    }
    case KoGe::kEllipArc2d: {
        const auto& arc = static_cast<const KoGeEllipArc2d&>(curve);
        // The arc's own minor axis carries its sense of rotation, so nothing needs flipping here.
        prepareConic(arc.center(), arc.majorAxis().normal() * arc.majorRadius(),
                     arc.minorAxis().normal() * arc.minorRadius(), range, out);
        break;
    }
    default: prepareSampled(curve, out); break;
    }
    curves.push_back(std::move(out));
}

void KoGeHatch::Data::cutSegment(const Prepared& c, double line, std::vector<Hit>& out) const
{
    const double f0 = c.v0 - line;
    const double f1 = c.v1 - line;
    const bool on0 = std::fabs(f0) <= tol;
    const bool on1 = std::fabs(f1) <= tol;
    // The segment lies along the line. Begin and end are ordered by u whichever way the segment
    // runs, so the pair always opens before it closes.
    if (on0 && on1) {
        out.push_back({std::min(c.u0, c.u1), kAlongBegin, c.index});
        out.push_back({std::max(c.u0, c.u1), kAlongEnd, c.index});
        return;
    }
    // An end on the line is coded by the side on which the rest of the segment lies, and then no
    // crossing is added for it.
    if (on0)
        out.push_back({c.u0, sideCode(f1, kStartAbove, kStartBelow), c.index});
    if (on1)
        out.push_back({c.u1, sideCode(f0, kEndAbove, kEndBelow), c.index});
    // Both ends are off the line and on opposite sides, so f0 - f1 cannot be zero. With f0 = -1
    // and f1 = 3 the hit lies a quarter of the way along and goes up.
    if (!on0 && !on1 && (f0 < 0.0) != (f1 < 0.0))
        out.push_back({c.u0 + (c.u1 - c.u0) * (f0 / (f0 - f1)), f0 < 0.0 ? kCrossingUp : kCrossingDown, c.index});
}

void KoGeHatch::Data::cutConic(const Prepared& c, double line, std::vector<Hit>& out) const
{
    const double r = std::hypot(c.va, c.vb);
    // v does not vary along the curve, and the divisions by r below would have no meaning.
    if (r == 0.0)
        return;
    const double phi = std::atan2(c.vb, c.va);
    const auto f = [&](double t) { return c.vc + std::cos(t) * c.va + std::sin(t) * c.vb - line; };
    const auto slope = [&](double t) { return -std::sin(t) * c.va + std::cos(t) * c.vb; };
    const auto bend = [&](double t) { return -std::cos(t) * c.va - std::sin(t) * c.vb; };
    const auto u = [&](double t) { return c.uc + std::cos(t) * c.ua + std::sin(t) * c.ub; };
    // Which side the curve leaves an end towards: the slope, or the bend where it leaves along the line.
    const auto leaves = [&](double t, double forward) {
        const double s = slope(t) * forward;
        // At the top or bottom of the curve the slope vanishes and the second derivative decides:
        // a curve leaving its top goes below. The bend is not multiplied by forward, because a
        // second-order change is the same in both directions.
        return std::fabs(s) > 1e-9 * r ? s : bend(t);
    };
    const bool on0 = !c.closed && std::fabs(f(c.t0)) <= tol;
    const bool on1 = !c.closed && std::fabs(f(c.t1)) <= tol;
    if (on0)
        out.push_back({u(c.t0), sideCode(leaves(c.t0, 1.0), kStartAbove, kStartBelow), c.index});
    // The direction is -1 because at its end the curve is looked at backwards, into the arc.
    if (on1)
        out.push_back({u(c.t1), sideCode(leaves(c.t1, -1.0), kEndAbove, kEndBelow), c.index});
    const double q = (line - c.vc) / r;
    const double qTol = tol / r;
    if (std::fabs(q) > 1.0 + qTol)
        return;
    // A root close to an end that lies on the line is that end.
    const auto atEnd = [&](double t) {
        // The end has already been recorded with its own code; taking the root as well would count
        // the same point twice.
        const double near = 1e-9;
        return (on0 && std::fabs(t - c.t0) <= near) || (on1 && std::fabs(t - c.t1) <= near);
    };
    // Moves the root into the turn that starts at t0 and hands it back through placed, then tells
    // whether the arc reaches it. A closed conic reaches every angle.
    const auto inRange = [&](double t, double& placed) {
        while (t < c.t0)
            t += kTwoPi;
        while (t - kTwoPi >= c.t0)
            t -= kTwoPi;
        placed = t;
        return c.closed || t <= c.t1;
    };
    std::vector<Hit> found;
    // Within the tolerance of the top or bottom the two roots are one touch, recorded as a begin
    // and an end at the same place. A positive q means the top, at phi; a negative one the bottom,
    // half a turn on.
    if (std::fabs(std::fabs(q) - 1.0) <= qTol) {
        double t = 0.0;
        if (inRange(q > 0.0 ? phi : phi + kTwoPi / 2.0, t) && !atEnd(t)) {
            found.push_back({u(t), kTouchBegin, c.index});
            found.push_back({u(t), kTouchEnd, c.index});
        }
    } else {
        // The curve rises through phi - w and falls through phi + w, so the two roots receive
        // opposite codes from the slope.
        const double w = std::acos(std::clamp(q, -1.0, 1.0));
        for (const double root : {phi - w, phi + w}) {
            double t = 0.0;
            if (inRange(root, t) && !atEnd(t))
                found.push_back({u(t), slope(t) > 0.0 ? kCrossingUp : kCrossingDown, c.index});
        }
    }
    out.insert(out.end(), found.begin(), found.end());
}

double KoGeHatch::Data::rootOf(const Prepared& c, double line, double a, double fa, double b, double fb) const
{
    // Regula falsi with the Illinois step: the bracket shrinks from both sides.
    int side = 0;
    double t = a;
    for (int k = 0; k < 200; ++k) {
        // Where the chord between the bracket's ends meets zero. The opposite signs of fa and fb
        // keep the divisor from vanishing: offsets -1 at 0 and 3 at 1 give 0.25.
        t = (a * fb - b * fa) / (fb - fa);
        // Rounding can put the estimate on an end or outside, which would not shrink the bracket;
        // its middle does.
        if (!(t > a && t < b))
            t = (a + b) / 2.0;
        const double ft = sampledV(c, t) - line;
        if (ft == 0.0 || b - a <= 4.0 * std::numeric_limits<double>::epsilon() * std::max(1.0, std::fabs(t)))
            break;
        if ((ft < 0.0) == (fa < 0.0)) {
            a = t;
            fa = ft;
            // The same end has moved twice running. Halving the value held at the other end draws
            // the next estimate towards it; otherwise that end could stay put and convergence
            // would be slow.
            if (side == -1)
                fb /= 2.0;
            side = -1;
        } else {
            b = t;
            fb = ft;
            if (side == 1)
                fa /= 2.0;
            side = 1;
        }
    }
    return t;
}

void KoGeHatch::Data::cutSampled(const Prepared& c, double line, std::vector<Hit>& out) const
{
    const std::size_t last = c.params.size() - 1;
    std::vector<double> f(c.vs.size());
    // Signed offsets from this line, derived from the stored samples, so the curve is evaluated
    // again only where a root or an extreme is refined.
    for (std::size_t i = 0; i <= last; ++i)
        f[i] = c.vs[i] - line;
    const auto on = [&](std::size_t i) { return std::fabs(f[i]) <= tol; };
    // The first sample off the line from i on in the given direction, or npos.
    const auto offLine = [&](std::size_t i, int step) -> std::size_t {
        // j is unsigned, so a backward scan must stop at 0 before the step wraps round.
        for (std::size_t j = i; j <= last; j += step) {
            if (!on(j))
                return j;
            if (j == 0 && step < 0)
                break;
        }
        return static_cast<std::size_t>(-1);
    };
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    if (!c.closed) {
        // When all the samples are on the line the whole curve counts as lying along it. Otherwise
        // the first sample off the line tells to which side the curve leaves its start.
        if (on(0)) {
            const std::size_t j = offLine(0, 1);
            if (j == kNone) {
                const double u0 = c.us.front();
                const double u1 = c.us.back();
                out.push_back({std::min(u0, u1), kAlongBegin, c.index});
                out.push_back({std::max(u0, u1), kAlongEnd, c.index});
                return;
            }
            out.push_back({c.us[0], sideCode(f[j], kStartAbove, kStartBelow), c.index});
        }
        if (on(last)) {
            const std::size_t j = offLine(last, -1);
            out.push_back({c.us[last], sideCode(j == kNone ? 0.0 : f[j], kEndAbove, kEndBelow), c.index});
        }
    }
    // The walk looks for a sample off the line and compares it with the next one. Samples on the
    // line at the very start are stepped over; on an open curve the start code already stands for
    // them.
    std::size_t i = 0;
    while (i < last) {
        if (on(i)) {
            ++i;
            continue;
        }
        const std::size_t j = i + 1;
        if (!on(j)) {
            // A change of sign between neighbouring samples brackets the root.
            if ((f[i] < 0.0) != (f[j] < 0.0)) {
                const double t = rootOf(c, line, c.params[i], f[i], c.params[j], f[j]);
                out.push_back({sampledU(c, t), f[i] < 0.0 ? kCrossingUp : kCrossingDown, c.index});
            } else if (!std::isnan(c.extremes[i])) {
                const double te = c.extremes[i];
                // Both samples lie on one side, but the extreme between them may still reach the
                // line: within the tolerance it touches, beyond it the curve goes over and comes
                // back.
                const double fe = sampledV(c, te) - line;
                if (std::fabs(fe) <= tol) {
                    const double ue = sampledU(c, te);
                    out.push_back({ue, kTouchBegin, c.index});
                    out.push_back({ue, kTouchEnd, c.index});
                } else if ((fe < 0.0) != (f[i] < 0.0)) {
                    // The extreme splits the gap into two brackets with one root each. Offsets of
                    // -1, 0.5 and -1 give a crossing up and then one down.
                    const double ta = rootOf(c, line, c.params[i], f[i], te, fe);
                    const double tb = rootOf(c, line, te, fe, c.params[j], f[j]);
                    out.push_back({sampledU(c, ta), f[i] < 0.0 ? kCrossingUp : kCrossingDown, c.index});
                    out.push_back({sampledU(c, tb), fe < 0.0 ? kCrossingUp : kCrossingDown, c.index});
                }
            }
            i = j;
            continue;
        }
        // A run of samples on the line: it crosses when the sides before and after differ, else it touches.
        std::size_t k = j;
        // k stops at the last sample of the run, so a stretch along the line gives one result and
        // not one for each sample.
        while (k < last && on(k + 1))
            ++k;
        if (k == last && !c.closed)
            break; // the end lies on the line: its end crossing stands for the run
        const std::size_t after = k + 1 <= last ? k + 1 : kNone;
        // The middle sample stands for the run: sample 6 for a run from 5 to 8.
        const double ue = c.us[(j + k) / 2];
        if (after == kNone || (f[i] < 0.0) == (f[after] < 0.0)) {
            out.push_back({ue, kTouchBegin, c.index});
            out.push_back({ue, kTouchEnd, c.index});
        } else {
            out.push_back({ue, f[i] < 0.0 ? kCrossingUp : kCrossingDown, c.index});
        }
        // The sample after the run is off the line, which is what the next pass starts from.
        i = k + 1;
    }
}

KoGeHatch::KoGeHatch(const KoGePoint2d& base, const KoGeVector2d& direction, double spacing,
                     const KoArray<const KoGeCurve2d*>& curves)
    : mData(std::make_unique<Data>())
{
    Data& data = *mData;
    data.base = base;
    data.spacing = spacing;
    const double length = direction.length();
    // A direction without length, or a spacing that is not positive and finite, leaves the hatch
    // invalid: it then has no range, and its lines come back empty.
    data.valid = spacing > 0.0 && std::isfinite(spacing) && length > 0.0 && std::isfinite(length);
    if (!data.valid)
        return;
    // A unit d makes u and v true distances, so they compare directly with the spacing and the
    // tolerance.
    data.d = direction / length;
    data.n = KoGeVector2d(data.d.y, -data.d.x);
    for (int i = 0; i < curves.length(); ++i)
        if (curves[i])
            data.prepare(*curves[i], i);
    // The tolerance of "on the line" follows the size of the boundary, so that large coordinates keep their
    // digits and small ones their detail.
    double magnitude = 0.0;
    for (const Prepared& c : data.curves)
        magnitude = std::max({magnitude, std::fabs(c.vMin), std::fabs(c.vMax)});
    // A boundary reaching 1e6 from the base line gets at least 1e-7. The global tolerance is read
    // once, here, so changing it later does not affect this hatch.
    data.tol = std::max(KoGeContext::gTol.equalPoint(), magnitude * 1e-13);
}

// Defined here because destroying the unique_ptr needs the complete Data, which only this source
// file defines.
KoGeHatch::~KoGeHatch() = default;

bool KoGeHatch::isValid() const
{
    return mData->valid;
}

int KoGeHatch::getIndexRange(int& lo, int& hi)
{
    Data& data = *mData;
    if (!data.valid || data.curves.empty())
        return 0;
    double vMin = data.curves.front().vMin;
    double vMax = data.curves.front().vMax;
    for (const Prepared& c : data.curves) {
        vMin = std::min(vMin, c.vMin);
        vMax = std::max(vMax, c.vMax);
    }
    constexpr double kLimit = 2147483000.0;
    // Rounding inwards keeps the lines that meet the boundary: v from 0.5 to 3.2 with spacing 1
    // gives 1 to 3. The clamp keeps the conversion to int defined and leaves room for next to step
    // past hi.
    const double first = std::clamp(std::ceil((vMin - data.tol) / data.spacing), -kLimit, kLimit);
    const double last = std::clamp(std::floor((vMax + data.tol) / data.spacing), -kLimit, kLimit);
    // The boundary lies between two lines. lo and hi are left unwritten, so they mean something
    // only when 1 is returned.
    if (first > last)
        return 0;
    data.lo = static_cast<int>(first);
    data.hi = static_cast<int>(last);
    // Each successful call sends getNextLine() back to the first line.
    data.next = data.lo;
    lo = data.lo;
    hi = data.hi;
    return 1;
}

bool KoGeHatch::getNextLine(int& index, KoGePoint2dArray& points, KoGeIntArray& codes, KoGeIntArray& curveIndexes)
{
    Data& data = *mData;
    if (!data.valid || data.next > data.hi)
        return false;
    index = data.next++;
    getLine(index, points, codes, curveIndexes);
    return true;
}

// Does not touch the walk, so lines can be asked for in any order and between calls of
// getNextLine().
void KoGeHatch::getLine(int index, KoGePoint2dArray& points, KoGeIntArray& codes, KoGeIntArray& curveIndexes) const
{
    const Data& data = *mData;
    points.setLogicalLength(0);
    codes.setLogicalLength(0);
    curveIndexes.setLogicalLength(0);
    if (!data.valid)
        return;
    // Multiplied out from the index and not added up line by line, so rounding does not build up
    // over a large family.
    const double line = index * data.spacing;
    std::vector<Hit> found;
    for (const Prepared& c : data.curves) {
        // The slack matches the tolerance of the cut methods, so a line that just grazes a curve
        // is still examined.
        if (line < c.vMin - data.tol || line > c.vMax + data.tol)
            continue;
        switch (c.kind) {
        case Kind::kSegment: data.cutSegment(c, line, found); break;
        case Kind::kConic: data.cutConic(c, line, found); break;
        case Kind::kSampled: data.cutSampled(c, line, found); break;
        }
    }
    // Stability matters for touches: begin and end share one u and must stay in the order in which
    // they were added.
    std::stable_sort(found.begin(), found.end(), [](const Hit& a, const Hit& b) { return a.u < b.u; });
    // One code and one curve index for each point: lists that cannot be had whole for want of memory are left
    // empty, and the want goes on.
    const int count = static_cast<int>(found.size());
    points.setLogicalLength(count);
    codes.setLogicalLength(count);
    curveIndexes.setLogicalLength(count);
    // A list that could not grow shows by its length. All three are emptied together, so that they
    // still agree in length when the exception leaves.
    if (points.length() != count || codes.length() != count || curveIndexes.length() != count) {
        points.setLogicalLength(0);
        codes.setLogicalLength(0);
        curveIndexes.setLogicalLength(0);
        throw std::bad_alloc();
    }
    // Each point is rebuilt from the line and its u, so small errors in a root move it along the
    // line but not off it.
    const KoGePoint2d origin = data.base + data.n * line;
    for (int i = 0; i < count; ++i) {
        const Hit& c = found[static_cast<std::size_t>(i)];
        points[i] = origin + data.d * c.u;
        codes[i] = c.code;
        curveIndexes[i] = c.curve;
    }
}

// The values read as two bits, 2 for a curve on the side above and 1 for below, so a crossing is
// 3. Touches, stretches along the line and unknown codes give 0.
int KoGeHatch::crossingClass(int code)
{
    switch (code) {
    case kCrossingUp:
    case kCrossingDown: return 3;
    case kStartAbove:
    case kEndAbove: return 2;
    case kStartBelow:
    case kEndBelow: return 1;
    default: return 0;
    }
}
