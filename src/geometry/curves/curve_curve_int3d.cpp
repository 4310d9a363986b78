#include <kodb/geometry/curves/curve_curve_int3d.h>

#include "geometry/curves/curve_numerics.h"

#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/line3d.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace kodb {

struct CurveIntersections
{
    struct Point
    {
        double t = 0.0;
        double s = 0.0;
        KoGePoint3d point;
        bool tangential = false;
    };
    struct Overlap
    {
        double t0, t1, s0, s1;
    };
    Tarn::ErrorStatus status = Tarn::eOk;
    std::vector<Point> points;
    std::vector<Overlap> overlaps;
};

} // namespace kodb

namespace {

using kodb::CurveIntersections;
using kodb::curves::flatten;

struct Problem
{
    const KoGeCurve3d& a;
    const KoGeCurve3d& b;
    const KoGeVector3d* view;
    double tolerance;
    double lo1, hi1, lo2, hi2;
    bool self;
};

KoGeVector3d gap(const Problem& p, double t, double s)
{
    return flatten(p.a.evalPoint(t) - p.b.evalPoint(s), p.view);
}

double segmentDistance(const KoGePoint3d& p0, const KoGePoint3d& p1, const KoGePoint3d& q0, const KoGePoint3d& q1,
                       double& u, double& v)
{
    // The closest points of two segments, clamped to both.
    const KoGeVector3d d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
    const double a = d1.dotProduct(d1), e = d2.dotProduct(d2), f = d2.dotProduct(r);
    if (a == 0.0 && e == 0.0) {
        u = v = 0.0;
        return r.length();
    }
    if (a == 0.0) {
        u = 0.0;
        v = std::clamp(f / e, 0.0, 1.0);
    } else {
        const double c = d1.dotProduct(r);
        if (e == 0.0) {
            v = 0.0;
            u = std::clamp(-c / a, 0.0, 1.0);
        } else {
            const double b = d1.dotProduct(d2), denominator = a * e - b * b;
            u = denominator > 0.0 ? std::clamp((b * f - c * e) / denominator, 0.0, 1.0) : 0.0;
            v = (b * u + f) / e;
            if (v < 0.0) {
                v = 0.0;
                u = std::clamp(-c / a, 0.0, 1.0);
            } else if (v > 1.0) {
                v = 1.0;
                u = std::clamp((b - c) / a, 0.0, 1.0);
            }
        }
    }
    return ((p0 + d1 * u) - (q0 + d2 * v)).length();
}

// Damped Gauss-Newton on the gap between the curves; true when it closes within the tolerance.
bool refine(const Problem& p, double& t, double& s)
{
    double lambda = 1e-12;
    double current = gap(p, t, s).length();
    for (int iteration = 0; iteration < 200 && current > p.tolerance * 1e-3; ++iteration) {
        KoGePoint3d pa, pb;
        KoGeVector3d da[1], db[1];
        p.a.evaluate(t, 1, pa, da);
        p.b.evaluate(s, 1, pb, db);
        const KoGeVector3d r = flatten(pa - pb, p.view), jt = flatten(da[0], p.view), js = -flatten(db[0], p.view);
        const double a11 = jt.lengthSqrd(), a12 = jt.dotProduct(js), a22 = js.lengthSqrd();
        const double g1 = jt.dotProduct(r), g2 = js.dotProduct(r);
        bool improved = false;
        for (int attempt = 0; attempt < 40; ++attempt) {
            const double d11 = a11 * (1.0 + lambda) + 1e-300, d22 = a22 * (1.0 + lambda) + 1e-300;
            const double det = d11 * d22 - a12 * a12;
            if (!(det > 0.0) || !std::isfinite(det)) {
                lambda = std::max(lambda * 10.0, 1e-9);
                continue;
            }
            const double nt = std::clamp(t - (d22 * g1 - a12 * g2) / det, p.lo1, p.hi1);
            const double ns = std::clamp(s - (d11 * g2 - a12 * g1) / det, p.lo2, p.hi2);
            const double next = gap(p, nt, ns).length();
            if (next < current) {
                t = nt;
                s = ns;
                improved = true;
                current = next;
                lambda = std::max(lambda * 0.1, 1e-15);
                break;
            }
            lambda *= 10.0;
        }
        if (!improved)
            break;
    }
    return current <= p.tolerance;
}

void addSolution(const Problem& p, std::vector<CurveIntersections::Point>& found, double t, double s)
{
    if (!refine(p, t, s))
        return;
    if (p.self && std::abs(t - s) <= 1e-9 * std::max(1.0, p.hi1 - p.lo1))
        return; // the trivial meeting of a curve with itself
    CurveIntersections::Point point;
    point.t = t;
    point.s = s;
    point.point = p.a.evalPoint(t);
    found.push_back(point);
}

bool onOther(const Problem& p, double t, double s0, double s1)
{
    // Whether the first curve's point at t lies on the second curve between s0 and s1.
    const KoGePoint3d point = p.a.evalPoint(t);
    const double lo = std::min(s0, s1), hi = std::max(s0, s1);
    const KoGePoint3d near = p.b.evalPoint(kodb::curves::descendToClosest(p.b, point, 0.5 * (s0 + s1), lo, hi, p.view));
    return flatten(point - near, p.view).length() <= p.tolerance;
}

// Where two curves touch, the gap closes only to second order along them, so the search that closes it leaves
// the point loose along the common tangent. The touching point is also where the curves come nearest, a
// well-posed minimum while their curvatures differ: Newton's method on the gradient of half the squared gap
// pins it down, taken only while the gap stays closed.
void settleTouch(const Problem& p, double& t, double& s)
{
    for (int iteration = 0; iteration < 30; ++iteration) {
        KoGePoint3d pa, pb;
        KoGeVector3d da[2], db[2];
        p.a.evaluate(t, 2, pa, da);
        p.b.evaluate(s, 2, pb, db);
        const KoGeVector3d r = flatten(pa - pb, p.view);
        const KoGeVector3d a1 = flatten(da[0], p.view), a2 = flatten(da[1], p.view);
        const KoGeVector3d b1 = flatten(db[0], p.view), b2 = flatten(db[1], p.view);
        const double g1 = r.dotProduct(a1), g2 = -r.dotProduct(b1);
        const double h11 = a1.dotProduct(a1) + r.dotProduct(a2), h12 = -a1.dotProduct(b1);
        const double h22 = b1.dotProduct(b1) - r.dotProduct(b2);
        const double det = h11 * h22 - h12 * h12;
        if (!(std::abs(det) > 1e-300) || !std::isfinite(det))
            return;
        const double nt = std::clamp(t - (h22 * g1 - h12 * g2) / det, p.lo1, p.hi1);
        const double ns = std::clamp(s - (h11 * g2 - h12 * g1) / det, p.lo2, p.hi2);
        if (!(gap(p, nt, ns).length() <= p.tolerance))
            return;
        const bool settled = std::abs(nt - t) <= 1e-15 * std::max(1.0, std::abs(t)) &&
                             std::abs(ns - s) <= 1e-15 * std::max(1.0, std::abs(s));
        t = nt;
        s = ns;
        if (settled)
            return;
    }
}

// The curvature vector (C'' less its tangential part, over the squared speed), as seen along the view.
KoGeVector3d curvature(const KoGeCurve3d& curve, double t, const KoGeVector3d* view)
{
    KoGePoint3d point;
    KoGeVector3d d[2];
    curve.evaluate(t, 2, point, d);
    const KoGeVector3d first = flatten(d[0], view), second = flatten(d[1], view);
    const double speed = first.lengthSqrd();
    if (speed == 0.0)
        return KoGeVector3d();
    return (second - first * (first.dotProduct(second) / speed)) / speed;
}

// Coincident curves bend alike; curves that only touch do not, which tells an overlap from a tangency.
bool sameCurvature(const Problem& p, double t, double sSeed)
{
    const double s = kodb::curves::descendToClosest(p.b, p.a.evalPoint(t), sSeed, p.lo2, p.hi2, p.view);
    const KoGeVector3d k1 = curvature(p.a, t, p.view), k2 = curvature(p.b, s, p.view);
    const double scale = std::max(k1.length(), k2.length());
    return (k1 - k2).length() <= 1e-6 * scale + 1e-12;
}

// Two tangent solutions are one touch when the point halfway between them lies on both curves (found from the
// two sides of a closed curve's seam, say).
bool sameTouch(const Problem& p, const CurveIntersections::Point& x, const CurveIntersections::Point& y)
{
    const KoGePoint3d middle = x.point + (y.point - x.point) * 0.5;
    const double t = kodb::curves::closestParam(p.a, middle, p.lo1, p.hi1, p.view);
    const double s = kodb::curves::closestParam(p.b, middle, p.lo2, p.hi2, p.view);
    return flatten(p.a.evalPoint(t) - middle, p.view).length() <= p.tolerance &&
           flatten(p.b.evalPoint(s) - middle, p.view).length() <= p.tolerance;
}

// Boxes over runs of a polyline's segments, each grown by how far its curve may stray, halved down to single
// segments: two curves are compared only where their boxes meet.
class SegmentTree
{
public:
    struct Node
    {
        double low[3], high[3];
        std::size_t first, last; // segments [first, last)
        int left = -1, right = -1;
    };

    SegmentTree(const std::vector<KoGePoint3d>& points, const std::vector<double>& slack)
        : mPoints(points), mSlack(slack)
    {
        build(0, slack.size());
    }
    const Node& node(int index) const { return mNodes[index]; }

private:
    int build(std::size_t first, std::size_t last)
    {
        const int index = static_cast<int>(mNodes.size());
        mNodes.push_back({{1e300, 1e300, 1e300}, {-1e300, -1e300, -1e300}, first, last});
        for (std::size_t i = first; i < last; ++i) {
            for (int k = 0; k < 3; ++k) {
                const double a = mPoints[i][k], b = mPoints[i + 1][k];
                mNodes[index].low[k] = std::min({mNodes[index].low[k], a - mSlack[i], b - mSlack[i]});
                mNodes[index].high[k] = std::max({mNodes[index].high[k], a + mSlack[i], b + mSlack[i]});
            }
        }
        if (last - first > 1) {
            const std::size_t middle = (first + last) / 2;
            const int left = build(first, middle), right = build(middle, last);
            mNodes[index].left = left;
            mNodes[index].right = right;
        }
        return index;
    }

    const std::vector<KoGePoint3d>& mPoints;
    const std::vector<double>& mSlack;
    std::vector<Node> mNodes;
};

template <class Visit>
void pairUp(const SegmentTree& a, int i, const SegmentTree& b, int j, Visit& visit)
{
    const SegmentTree::Node& x = a.node(i);
    const SegmentTree::Node& y = b.node(j);
    for (int k = 0; k < 3; ++k)
        if (x.low[k] > y.high[k] || y.low[k] > x.high[k])
            return;
    if (x.left < 0 && y.left < 0) {
        visit(x.first, y.first);
        return;
    }
    if (y.left < 0 || (x.left >= 0 && x.last - x.first >= y.last - y.first)) {
        pairUp(a, x.left, b, j, visit);
        pairUp(a, x.right, b, j, visit);
    } else {
        pairUp(a, i, b, y.left, visit);
        pairUp(a, i, b, y.right, visit);
    }
}

// Solutions of the two curves: pieces between samples whose boxes meet and whose chords come within their bulges,
// refined, and the ends of each curve on the other, which bound overlaps and catch touching ends.
std::vector<CurveIntersections::Point> candidateSolutions(const Problem& p)
{
    const std::vector<double> g1 = kodb::curves::grid(p.a, p.lo1, p.hi1, 32);
    const std::vector<double> g2 = kodb::curves::grid(p.b, p.lo2, p.hi2, 32);
    auto samples = [&](const KoGeCurve3d& curve, const std::vector<double>& params) {
        std::vector<KoGePoint3d> points;
        for (double t : params)
            points.push_back(
                curve.evalPoint(t) -
                (p.view ? *p.view * (curve.evalPoint(t) - KoGePoint3d::kOrigin).dotProduct(*p.view) : KoGeVector3d()));
        return points;
    };
    const std::vector<KoGePoint3d> s1 = samples(p.a, g1), s2 = samples(p.b, g2);
    // How far a piece of each curve may stray from its chord: twice the midpoint's deviation, at least the
    // tolerance.
    auto bulges = [&](const KoGeCurve3d& curve, const std::vector<double>& params,
                      const std::vector<KoGePoint3d>& points) {
        std::vector<double> result;
        for (std::size_t i = 0; i + 1 < params.size(); ++i) {
            const KoGePoint3d m = curve.evalPoint(0.5 * (params[i] + params[i + 1]));
            const KoGePoint3d flat =
                m - (p.view ? *p.view * (m - KoGePoint3d::kOrigin).dotProduct(*p.view) : KoGeVector3d());
            result.push_back(2.0 * flat.distanceTo(points[i] + (points[i + 1] - points[i]) * 0.5) + p.tolerance);
        }
        return result;
    };
    const std::vector<double> b1 = bulges(p.a, g1, s1), b2 = bulges(p.b, g2, s2);
    std::vector<CurveIntersections::Point> found;
    const SegmentTree tree1(s1, b1), tree2(s2, b2);
    auto visit = [&](std::size_t i, std::size_t j) {
        if (p.self && j + 1 >= i && j <= i + 1)
            return; // neighbouring pieces of one curve meet at their joint
        double u = 0.0, v = 0.0;
        const double d = segmentDistance(s1[i], s1[i + 1], s2[j], s2[j + 1], u, v);
        if (d <= b1[i] + b2[j])
            addSolution(p, found, g1[i] + (g1[i + 1] - g1[i]) * u, g2[j] + (g2[j + 1] - g2[j]) * v);
    };
    pairUp(tree1, 0, tree2, 0, visit);
    if (!p.self) {
        for (double t : {p.lo1, p.hi1})
            addSolution(p, found, t, kodb::curves::closestParam(p.b, p.a.evalPoint(t), p.lo2, p.hi2, p.view));
        for (double s : {p.lo2, p.hi2})
            addSolution(p, found, kodb::curves::closestParam(p.a, p.b.evalPoint(s), p.lo1, p.hi1, p.view), s);
    }
    return found;
}

// Near a tangency the curves stay within the tolerance for a while: the best of the solutions from i to j stands
// for them all, settled onto the touch where the curves run side by side.
CurveIntersections::Point bestOfRun(const Problem& p, const std::vector<CurveIntersections::Point>& found,
                                    std::size_t i, std::size_t j)
{
    CurveIntersections::Point point = found[i];
    for (std::size_t k = i; k <= j; ++k)
        if (gap(p, found[k].t, found[k].s).length() < gap(p, point.t, point.s).length())
            point = found[k];
    KoGePoint3d pa, pb;
    KoGeVector3d da[1], db[1];
    p.a.evaluate(point.t, 1, pa, da);
    p.b.evaluate(point.s, 1, pb, db);
    const KoGeVector3d ta = flatten(da[0], p.view), tb = flatten(db[0], p.view);
    const double la = ta.length(), lb = tb.length();
    point.tangential = la > 0.0 && lb > 0.0 && (ta / la).crossProduct(tb / lb).length() <= 1e-6;
    if (point.tangential)
        settleTouch(p, point.t, point.s);
    point.point = p.a.evalPoint(point.t);
    return point;
}

// Solutions joined by a stretch that lies on both curves are one: an overlap when the stretch has length, else a
// single (tangent) point.
void joinRuns(const Problem& p, std::vector<CurveIntersections::Point>& found, CurveIntersections& result)
{
    std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) { return x.t < y.t; });
    std::size_t i = 0;
    while (i < found.size()) {
        std::size_t j = i;
        while (j + 1 < found.size() && std::abs(found[j + 1].s - found[j].s) <= 0.5 * (p.hi2 - p.lo2) &&
               onOther(p, 0.5 * (found[j].t + found[j + 1].t), found[j].s, found[j + 1].s) &&
               onOther(p, found[j].t + 0.25 * (found[j + 1].t - found[j].t), found[j].s, found[j + 1].s) &&
               onOther(p, found[j].t + 0.75 * (found[j + 1].t - found[j].t), found[j].s, found[j + 1].s))
            ++j;
        const KoGePoint3d first = found[i].point, last = found[j].point;
        if (j > i && flatten(last - first, p.view).length() > p.tolerance &&
            sameCurvature(p, 0.5 * (found[i].t + found[j].t), 0.5 * (found[i].s + found[j].s)))
            result.overlaps.push_back({found[i].t, found[j].t, found[i].s, found[j].s});
        else
            result.points.push_back(bestOfRun(p, found, i, j));
        i = j + 1;
    }
}

// The seam of a closed curve meets itself at its two ends; that is no crossing. Each crossing is given with its
// lower parameter first.
void dropSeam(const Problem& p, CurveIntersections& result)
{
    const bool closed = p.a.isClosed(KoGeTol(p.tolerance, 1e-9));
    std::vector<CurveIntersections::Point> crossings;
    for (auto point : result.points) {
        if (point.t > point.s)
            std::swap(point.t, point.s);
        const double slack = 1e-9 * (p.hi1 - p.lo1);
        if (closed && point.t <= p.lo1 + slack && point.s >= p.hi1 - slack)
            continue;
        crossings.push_back(point);
    }
    result.points = std::move(crossings);
}

// One place is one point: a crossing found from both sides or at both ends of a closed curve's seam, and each
// crossing of a curve with itself, found as (t, s) and as (s, t). The point nearer both curves stays.
void keepOnePerPlace(const Problem& p, CurveIntersections& result)
{
    std::vector<CurveIntersections::Point> unique;
    for (const auto& point : result.points) {
        bool seen = false;
        for (auto& kept : unique) {
            const bool near = flatten(kept.point - point.point, p.view).length() <= 10.0 * p.tolerance;
            if (!near && !(kept.tangential && point.tangential && sameTouch(p, kept, point)))
                continue;
            seen = true;
            if (gap(p, point.t, point.s).length() < gap(p, kept.t, kept.s).length())
                kept = point;
            break;
        }
        if (!seen)
            unique.push_back(point);
    }
    result.points = std::move(unique);
}

void solve(const Problem& p, CurveIntersections& result)
{
    std::vector<CurveIntersections::Point> found = candidateSolutions(p);
    joinRuns(p, found, result);
    if (p.self)
        dropSeam(p, result);
    keepOnePerPlace(p, result);
}

// --- Closed forms for straight curves and circles ------------------------------------------------------------------

bool within(const KoGeCurve3d& curve, double t, double lo, double hi, double tolerance)
{
    // The slack is the tolerance in length, turned into parameter by the speed there.
    KoGePoint3d point;
    KoGeVector3d d[1];
    curve.evaluate(t, 1, point, d);
    const double speed = d[0].length();
    const double slack = speed > 0.0 ? tolerance / speed : 0.0;
    return t >= lo - slack && t <= hi + slack;
}

void addClosed(const Problem& p, CurveIntersections& result, double t, double s, bool tangential)
{
    if (!within(p.a, t, p.lo1, p.hi1, p.tolerance) || !within(p.b, s, p.lo2, p.hi2, p.tolerance))
        return;
    CurveIntersections::Point point;
    point.t = std::clamp(t, p.lo1, p.hi1);
    point.s = std::clamp(s, p.lo2, p.hi2);
    point.point = p.a.evalPoint(point.t);
    point.tangential = tangential;
    result.points.push_back(point);
}

// The angle of a point on the arc's circle, within the arc's range when it lies on it at all.
double arcParam(const KoGeCircArc3d& arc, const KoGePoint3d& point)
{
    double param = 0.0;
    (void)arc.closestPointTo(point, param);
    return param;
}

bool lineLine(const Problem& p, const KoGeLinearEnt3d& a, const KoGeLinearEnt3d& b, CurveIntersections& result)
{
    const KoGeVector3d u = a.direction(), v = b.direction(), w = a.pointOnLine() - b.pointOnLine();
    const double uu = u.dotProduct(u), uv = u.dotProduct(v), vv = v.dotProduct(v);
    const double denominator = uu * vv - uv * uv;
    if (denominator > 1e-24 * uu * vv) {
        const double t = (uv * v.dotProduct(w) - vv * u.dotProduct(w)) / denominator;
        const double s = (uu * v.dotProduct(w) - uv * u.dotProduct(w)) / denominator;
        if (gap(p, t, s).length() <= p.tolerance)
            addClosed(p, result, t, s, false);
        return true;
    }
    // Parallel: apart, or on one line, where the shared stretch is an overlap.
    const double s0 = vv > 0.0 ? (a.pointOnLine() - b.pointOnLine()).dotProduct(v) / vv : 0.0;
    if ((a.pointOnLine() - b.evalPoint(s0)).length() > p.tolerance)
        return true;
    auto onB = [&](double t) { return (a.evalPoint(t) - b.pointOnLine()).dotProduct(v) / vv; };
    auto onA = [&](double s) { return (b.evalPoint(s) - a.pointOnLine()).dotProduct(u) / uu; };
    const double lo = std::max(p.lo1, std::min(onA(p.lo2), onA(p.hi2)));
    const double hi = std::min(p.hi1, std::max(onA(p.lo2), onA(p.hi2)));
    if (hi < lo)
        return true;
    if (a.evalPoint(lo).distanceTo(a.evalPoint(hi)) <= p.tolerance) {
        addClosed(p, result, lo, onB(lo), true); // they only meet end to end
        return true;
    }
    result.overlaps.push_back({lo, hi, onB(lo), onB(hi)});
    return true;
}

bool lineCircle(const Problem& p, const KoGeLinearEnt3d& line, const KoGeCircArc3d& arc, bool lineFirst,
                CurveIntersections& result)
{
    const KoGeVector3d n = arc.normal(), d = line.direction();
    const double across = n.dotProduct(d);
    auto add = [&](double t, bool tangential) {
        const KoGePoint3d point = line.evalPoint(t);
        const double s = arcParam(arc, point);
        if (arc.evalPoint(s).distanceTo(point) > p.tolerance)
            return;
        if (lineFirst)
            addClosed(p, result, t, s, tangential);
        else
            addClosed(p, result, s, t, tangential);
    };
    if (std::abs(across) > 1e-12 * d.length()) {
        // Through the plane of the circle: at most the one point where it pierces it.
        add(n.dotProduct(arc.center() - line.pointOnLine()) / across, false);
        return true;
    }
    if (std::abs(n.dotProduct(line.pointOnLine() - arc.center())) > p.tolerance)
        return true; // beside the plane
    double params[2];
    const int count = arc.intersectWithCircle(line.pointOnLine(), d, params, KoGeTol(p.tolerance, 1e-12));
    for (int i = 0; i < count; ++i)
        add(params[i], count == 1);
    return true;
}

bool circleCircle(const Problem& p, const KoGeCircArc3d& a, const KoGeCircArc3d& b, CurveIntersections& result)
{
    if (!a.normal().isParallelTo(b.normal(), KoGeTol(1e-12, 1e-12)) ||
        std::abs(a.normal().dotProduct(b.center() - a.center())) > p.tolerance)
        return false; // not in one plane: the general method
    const KoGeVector3d between = b.center() - a.center();
    const double d = between.length(), r1 = a.radius(), r2 = b.radius();
    if (d <= p.tolerance)
        return false; // concentric: the same circle or none, left to the overlap finder
    const double along = (r1 * r1 - r2 * r2 + d * d) / (2.0 * d);
    const double h2 = r1 * r1 - along * along;
    const KoGeVector3d x = between / d, y = a.normal().crossProduct(x);
    const KoGePoint3d foot = a.center() + x * along;
    // Touching circles: within the tolerance of meeting in one point.
    const bool touching = std::abs(d - (r1 + r2)) <= p.tolerance || std::abs(d - std::abs(r1 - r2)) <= p.tolerance;
    if (touching || h2 <= 0.0) {
        if (!touching)
            return true;
        const KoGePoint3d point = a.center() + x * (std::abs(d - (r1 + r2)) <= p.tolerance || r1 >= r2 ? r1 : -r1);
        addClosed(p, result, arcParam(a, point), arcParam(b, point), true);
        return true;
    }
    const double h = std::sqrt(h2);
    for (double side : {-1.0, 1.0}) {
        const KoGePoint3d point = foot + y * (side * h);
        const double t = arcParam(a, point), s = arcParam(b, point);
        if (a.evalPoint(t).distanceTo(point) <= p.tolerance && b.evalPoint(s).distanceTo(point) <= p.tolerance)
            addClosed(p, result, t, s, false);
    }
    return true;
}

// Straight curves and circles meet where a formula says; true when one applied.
bool closedForm(const Problem& p, CurveIntersections& result)
{
    const bool linearA = p.a.isKindOf(KoGe::kLinearEnt3d), linearB = p.b.isKindOf(KoGe::kLinearEnt3d);
    const bool circleA = p.a.type() == KoGe::kCircArc3d, circleB = p.b.type() == KoGe::kCircArc3d;
    if (linearA && linearB)
        return lineLine(p, static_cast<const KoGeLinearEnt3d&>(p.a), static_cast<const KoGeLinearEnt3d&>(p.b), result);
    if (linearA && circleB)
        return lineCircle(p, static_cast<const KoGeLinearEnt3d&>(p.a), static_cast<const KoGeCircArc3d&>(p.b), true,
                          result);
    if (circleA && linearB)
        return lineCircle(p, static_cast<const KoGeLinearEnt3d&>(p.b), static_cast<const KoGeCircArc3d&>(p.a), false,
                          result);
    if (circleA && circleB)
        return circleCircle(p, static_cast<const KoGeCircArc3d&>(p.a), static_cast<const KoGeCircArc3d&>(p.b), result);
    return false;
}

// A curve whose points all coincide has nothing to intersect.
bool isPointSized(const KoGeCurve3d& curve)
{
    double lo = 0.0, hi = 0.0;
    kodb::curves::boundedRange(curve, lo, hi);
    const KoGePoint3d first = curve.evalPoint(lo);
    for (double t : kodb::curves::grid(curve, lo, hi, 8))
        if (curve.evalPoint(t).distanceTo(first) > 0.0)
            return false;
    return true;
}

// The size of the model for the tolerance: a bounded curve by its points, an unbounded one by where it passes
// parameter 0, since its far reaches say nothing about the coordinates in use.
double sizeOf(const KoGeCurve3d& curve)
{
    KoGeInterval range;
    curve.getInterval(range);
    if (!range.isBounded()) {
        const KoGePoint3d p = curve.evalPoint(range.isBoundedBelow() ? range.lowerBound() : 0.0);
        return std::max({std::abs(p.x), std::abs(p.y), std::abs(p.z)});
    }
    return kodb::curves::modelSize(curve, range.lowerBound(), range.upperBound());
}

double resolvedTolerance(const KoGeCurve3d& a, const KoGeCurve3d& b, const KoGeTol& tol)
{
    return std::max(tol.equalPoint(), 1e-12 * std::max(sizeOf(a), sizeOf(b)));
}

} // namespace

KoGeCurveCurveInt3d::KoGeCurveCurveInt3d(const KoGeCurve3d& curve1, const KoGeCurve3d& curve2,
                                         const KoGeVector3d& viewDirection, const KoGeTol& tol)
    : mResult(new CurveIntersections)
{
    // A constructor cut short runs no destructor: a solve that throws for want of memory frees the result itself.
    std::unique_ptr<CurveIntersections> result(mResult);
    const double length = viewDirection.length();
    const KoGeVector3d view = length > 0.0 ? viewDirection / length : KoGeVector3d();
    Problem p{curve1, curve2, length > 0.0 ? &view : nullptr, resolvedTolerance(curve1, curve2, tol), 0, 0, 0,
              0,      false};
    kodb::curves::boundedRange(curve1, p.lo1, p.hi1);
    kodb::curves::boundedRange(curve2, p.lo2, p.hi2);
    if (!(p.hi1 > p.lo1) || !(p.hi2 > p.lo2) || isPointSized(curve1) || isPointSized(curve2))
        mResult->status = Tarn::eDegenerateGeometry;
    else if (p.view != nullptr || !closedForm(p, *mResult))
        solve(p, *mResult);
    (void)result.release();
}

KoGeCurveCurveInt3d::KoGeCurveCurveInt3d(const KoGeCurve3d& curve, const KoGeVector3d& viewDirection,
                                         const KoGeTol& tol)
    : mResult(new CurveIntersections)
{
    std::unique_ptr<CurveIntersections> result(mResult);
    const double length = viewDirection.length();
    const KoGeVector3d view = length > 0.0 ? viewDirection / length : KoGeVector3d();
    Problem p{curve, curve, length > 0.0 ? &view : nullptr, resolvedTolerance(curve, curve, tol), 0, 0, 0, 0, true};
    kodb::curves::boundedRange(curve, p.lo1, p.hi1);
    p.lo2 = p.lo1;
    p.hi2 = p.hi1;
    if (!(p.hi1 > p.lo1) || isPointSized(curve))
        mResult->status = Tarn::eDegenerateGeometry;
    else
        solve(p, *mResult);
    (void)result.release();
}

KoGeCurveCurveInt3d::~KoGeCurveCurveInt3d()
{
    delete mResult;
}

Tarn::ErrorStatus KoGeCurveCurveInt3d::status() const
{
    return mResult->status;
}

int KoGeCurveCurveInt3d::numIntPoints() const
{
    return static_cast<int>(mResult->points.size());
}

KoGePoint3d KoGeCurveCurveInt3d::intPoint(int index) const
{
    if (index < 0 || index >= numIntPoints())
        return KoGePoint3d::kOrigin;
    return mResult->points[index].point;
}

bool KoGeCurveCurveInt3d::getIntParams(int index, double& param1, double& param2) const
{
    if (index < 0 || index >= numIntPoints())
        return false;
    param1 = mResult->points[index].t;
    param2 = mResult->points[index].s;
    return true;
}

bool KoGeCurveCurveInt3d::isTangential(int index) const
{
    return index >= 0 && index < numIntPoints() && mResult->points[index].tangential;
}

int KoGeCurveCurveInt3d::overlapCount() const
{
    return static_cast<int>(mResult->overlaps.size());
}

bool KoGeCurveCurveInt3d::getOverlapRanges(int index, KoGeInterval& range1, KoGeInterval& range2) const
{
    if (index < 0 || index >= overlapCount())
        return false;
    const auto& overlap = mResult->overlaps[index];
    range1.set(std::min(overlap.t0, overlap.t1), std::max(overlap.t0, overlap.t1));
    range2.set(std::min(overlap.s0, overlap.s1), std::max(overlap.s0, overlap.s1));
    return true;
}
