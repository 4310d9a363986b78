/*
 * Turns each dimension, and each drag target, into residual rows over the shared unknown vector of
 * a Model. A dimension's type and geometry select a generic functor, which addResidual wraps so
 * that it yields values from doubles and derivatives from duals. Choices with several solutions,
 * such as the side of a line or the sense of a curve, are taken from the values in the vector when
 * the residual is built, so the starting geometry has to be in place first. Where a curve needs a
 * parameter that no node supplies, a hidden unknown is appended to the model before the residual
 * that reads it.
 */
#include "parametric/constraints/solver/kit_shape_eval.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>

namespace kodb::constraints {

// The number of consecutive unknowns a geometry owns from its first index. A spline falls to the
// default of 0, because its freedom lies in its control points.
int unknownCount(int type)
{
    switch (type) {
    case DCM_POINT: return 2;
    case DCM_LINE: return 2;
    case DCM_CIRCLE: return 3;
    case DCM_ELLIPSE: return 5;
    case DCM_SET: return 3;
    case DCM_SCALABLE_SET: return 4;
    default: return 0;
    }
}

// Gathers the indices a residual on this geometry can depend on, without duplicates. Two members
// of one set therefore contribute the set's three or four unknowns once. The position in the list
// becomes the derivative column.
void collectUnknowns(const Layout& g, std::vector<int>& out)
{
    auto add = [&out](int i) {
        if (std::find(out.begin(), out.end(), i) == out.end())
            out.push_back(i);
    };
    // A member has no freedom beside its set's, so the set's unknowns replace its own and the rest
    // is skipped.
    if (g.set != nullptr) {
        collectUnknowns(*g.set, out);
        return;
    }
    for (const Layout* cp : g.controlPoints)
        collectUnknowns(*cp, out);
    // A negative first index means the geometry has no unknowns of its own in this solve.
    if (g.first >= 0)
        for (int k = 0; k < unknownCount(g.type); ++k)
            add(g.first + k);
}

// Appends to three parallel vectors that have to stay the same length, and returns the index valid
// in all of them. Growing x may move its storage, so callers keep indices, not references. A null
// geometry marks an unknown that no geometry owns, such as a hidden curve parameter.
int Model::addUnknown(double value, double weight, const Layout* geometry)
{
    x.push_back(value);
    weights.push_back(weight);
    owner.push_back(geometry);
    return static_cast<int>(x.size()) - 1;
}

// Null when the node has no layout in this model; callers then drop the dimension or the drag
// target.
const Layout* Model::layout(const DCM_g_node* g) const
{
    auto it = byNode.find(g);
    return it == byNode.end() ? nullptr : it->second;
}

// A free parameter is read from the solve's vector; one that is absent or mapped to a negative
// index keeps the value stored in its node.
double Model::parameterValue(const DCM_p_node* p) const
{
    auto it = parameterUnknown.find(p);
    if (it != parameterUnknown.end() && it->second >= 0)
        return x[static_cast<std::size_t>(it->second)];
    return p->value;
}

namespace {

/// A residual written once as a generic functor `f(get, out)`, evaluated with doubles for values and with duals
/// for exact derivatives.
template <typename F>
struct ResidualOf final : Residual
{
    F f;
    // Scales values and derivatives alike, so it changes how strongly the rows count but not where
    // they are zero.
    double weight = 1.0;

    explicit ResidualOf(F function) : f(std::move(function)) {}

    void value(const std::vector<double>& x, double* out) const override
    {
        auto get = [&x](int i) { return x[static_cast<std::size_t>(i)]; };
        f(get, out);
        for (int r = 0; r < rows; ++r)
            out[r] *= weight;
    }

    // Evaluates the functor once and takes all derivatives from that pass. N has to be at least
    // the number of unknowns, since column j of the result is slot j of the duals.
    template <int N>
    void dualJacobian(const std::vector<double>& x, double* out, double* derivatives) const
    {
        const std::vector<int>& u = unknowns;
        auto get = [&x, &u](int i) {
            Dual<N> d(x[static_cast<std::size_t>(i)]);
            // Seeds the slot of the unknown being read: with unknowns {4, 9}, get(9) returns a
            // dual with d[1] = 1. An index missing from the list would act as a constant and its
            // derivative would be lost without notice, so the list has to cover everything the
            // functor reads.
            for (std::size_t j = 0; j < u.size(); ++j)
                if (u[j] == i) {
                    d.d[j] = 1.0;
                    break;
                }
            return d;
        };
        // Room for eight rows; the largest residuals built below have five.
        Dual<N> values[8];
        f(get, values);
        const std::size_t n = u.size();
        // The derivatives are stored row by row, n per row, so with n = 5 the entry for row 2 and
        // column 1 is at 11. Slots beyond n are not copied.
        for (int r = 0; r < rows; ++r) {
            out[r] = values[r].v * weight;
            for (std::size_t j = 0; j < n; ++j)
                derivatives[static_cast<std::size_t>(r) * n + j] = values[r].d[j] * weight;
        }
    }

    // Picks the smallest of three dual sizes that holds all unknowns, as the cost of every
    // operation grows with N. All paths fill out and derivatives in the same layout and with the
    // weight applied.
    void jacobian(const std::vector<double>& x, double* out, double* derivatives) const override
    {
        const std::size_t n = unknowns.size();
        if (n <= 8)
            return dualJacobian<8>(x, out, derivatives);
        if (n <= 24)
            return dualJacobian<24>(x, out, derivatives);
        if (n <= 64)
            return dualJacobian<64>(x, out, derivatives);
        // Larger splines: central differences.
        std::vector<double> probe = x;
        // value already applies the weight, so the difference quotients below must not apply it
        // again.
        value(probe, out);
        double plus[8];
        double minus[8];
        for (std::size_t j = 0; j < n; ++j) {
            const std::size_t i = static_cast<std::size_t>(unknowns[j]);
            // The step grows with the unknown so that it does not vanish in rounding: 1e-6 up to a
            // magnitude of 1, 2.5e-4 at 250.
            const double h = 1e-6 * std::max(1.0, std::abs(x[i]));
            probe[i] = x[i] + h;
            value(probe, plus);
            probe[i] = x[i] - h;
            value(probe, minus);
            // Puts the coordinate back before the next column, so that only one unknown is
            // displaced at a time.
            probe[i] = x[i];
            for (int r = 0; r < rows; ++r)
                derivatives[static_cast<std::size_t>(r) * n + j] = (plus[r] - minus[r]) / (2.0 * h);
        }
    }
};

// The model owns the residual. It lives on the heap, so the returned reference survives growth of
// the vector. The functors hold pointers to layouts, and the residual keeps the target pointer, so
// both have to outlive it. A null dimension marks a row that comes from a drag.
template <typename F>
Residual& addResidual(Model& model, DCM_d_node* d, int rows, std::vector<int> unknowns, F f, double weight = 1.0,
                      const DragTarget* target = nullptr)
{
    auto r = std::make_unique<ResidualOf<F>>(std::move(f));
    r->dimension = d;
    r->rows = rows;
    r->unknowns = std::move(unknowns);
    r->weight = weight;
    r->target = target;
    Residual& ref = *r;
    model.residuals.push_back(std::move(r));
    return ref;
}

// Recovers the scalar type from the functor's output pointer: double* gives double, Dual<8>* gives
// Dual<8>. The functors use it to build their shapes and constants in the scalar they are being
// evaluated with.
template <typename Out>
using ScalarOf = std::remove_cvref_t<std::remove_pointer_t<Out>>;

// The reference point of the geometry at the current unknowns, used to choose sides and starting
// parameters and not part of any equation.
Vec<double> startPoint(const Model& model, const Layout& g)
{
    auto get = [&model](int i) { return model.x[static_cast<std::size_t>(i)]; };
    return shapeOf<double>(g, get).p;
}

/// The parameter of the point of a curve nearest to a point, by sampling and a few Newton steps.
double nearestParameter(const Model& model, const Layout& curve, Vec<double> target)
{
    auto get = [&model](int i) { return model.x[static_cast<std::size_t>(i)]; };
    // On a line the answer is exact: the signed distance from its point to the foot of the target.
    // For a line through (1, 0) at angle 0 and the target (4, 2) it is 3.
    if (curve.type == DCM_LINE) {
        const ShapeOf<double> s = shapeOf<double>(curve, get);
        return dot(target - s.p, directionOf(s.angle));
    }
    double start = 0.0;
    double end = 2.0 * std::numbers::pi;
    if (curve.type == DCM_SPLINE && curve.spline != nullptr)
        splineRange(*curve.spline, start, end);
    double best = start;
    // Negative means that no sample has been taken yet, since a squared distance cannot be below
    // zero.
    double bestDistance = -1.0;
    // Sampling finds the right stretch of the curve first; Newton steps alone could settle at a
    // nearest point that is only a local one. Both ends of the range are sampled, 65 points in
    // all.
    constexpr int kSamples = 64;
    for (int i = 0; i <= kSamples; ++i) {
        const double t = start + (end - start) * i / kSamples;
        const Vec<double> d = curveAt<double>(curve, get, t, 0) - target;
        const double q = dot(d, d);
        if (bestDistance < 0.0 || q < bestDistance) {
            bestDistance = q;
            best = t;
        }
    }
    for (int iteration = 0; iteration < 8; ++iteration) {
        const Vec<double> d = curveAt<double>(curve, get, best, 0) - target;
        const Vec<double> d1 = curveAt<double>(curve, get, best, 1);
        const Vec<double> d2 = curveAt<double>(curve, get, best, 2);
        // Half the first and half the second derivative of the squared distance, so g / h is the
        // Newton step. Where h is not positive the step could lead towards a farthest point, and
        // the best parameter so far is kept.
        const double g = dot(d, d1);
        const double h = dot(d1, d1) + dot(d, d2);
        if (h <= 0.0)
            break;
        // A step may leave the range by at most one full range, which lets a closed curve pass its
        // seam. A spline is then held to its own limits.
        best = std::clamp(best - g / h, start - (end - start), end + (end - start));
        if (curve.type == DCM_SPLINE)
            best = std::clamp(best, start, end);
    }
    return best;
}

// Zero counts as positive, so the result is never 0. As a factor in a residual, a zero would
// remove the geometry from the equation.
double signOr1(double v)
{
    return v < 0.0 ? -1.0 : 1.0;
}

/// The unknown (or constant) that gives a curve's parameter for a dimension: its parameter node when it has one,
/// else a hidden unknown of the solve started at the point nearest to `near`.
struct CurveParameter
{
    // Negative means there is no unknown and the constant applies.
    int unknown = -1;
    double constant = 0.0;
};

// Looks for a node that belongs to both this dimension and this curve, as a dimension between two
// curves may have one on each. Without a node, every call appends a new unknown, so it is called
// once per curve and before the residual's list of unknowns is complete.
CurveParameter curveParameter(Model& model, DCM_d_node& d, const Layout& curve, Vec<double> near)
{
    for (const auto& p : model.system->parameters)
        if (!p->erased && p->dimension == &d && p->curve == curve.node) {
            auto it = model.parameterUnknown.find(p.get());
            // A node mapped to an unknown is free in the solve; otherwise its stored value is used
            // as a constant.
            if (it != model.parameterUnknown.end() && it->second >= 0)
                return {it->second, 0.0};
            return {-1, p->value};
        }
    const double t = nearestParameter(model, curve, near);
    // A parameter along a line is itself a length and gets weight 1; that of any other curve is
    // weighted with the model's length scale.
    const double weight = curve.type == DCM_LINE ? 1.0 : model.lengthScale;
    return {model.addUnknown(t, weight, nullptr), 0.0};
}

// Accepts a node on any curve of the dimension; it decides which form of tangency is built.
bool hasParameterNode(const Model& model, const DCM_d_node& d)
{
    for (const auto& p : model.system->parameters)
        if (!p->erased && p->dimension == &d)
            return true;
    return false;
}

// A constant becomes a scalar with zero derivatives, so a fixed parameter adds no column.
template <typename T, typename Get>
T parameterOf(const CurveParameter& p, const Get& get)
{
    return p.unknown >= 0 ? T(get(p.unknown)) : T(p.constant);
}

// Constants add nothing and duplicates are dropped. Seeding stops at the first match, so a
// repeated index would leave a second column of zeros.
void addParameterUnknown(std::vector<int>& unknowns, const CurveParameter& p)
{
    if (p.unknown >= 0 && std::find(unknowns.begin(), unknowns.end(), p.unknown) == unknowns.end())
        unknowns.push_back(p.unknown);
}

// Mirrors a point in a line whose direction d has unit length: the part of w along d stays and the
// part across it changes sign. With the line on the x axis, q = (3, 2) gives (6, 0) - (3, 2) = (3,
// -2).
template <typename T>
Vec<T> reflected(const Vec<T>& q, const Vec<T>& linePoint, const Vec<T>& d)
{
    const Vec<T> w = q - linePoint;
    return linePoint + scaled(d, T(2.0) * dot(w, d)) - w;
}
template <typename T>
Vec<T> reflectedDirection(const Vec<T>& w, const Vec<T>& d)
{
    return scaled(d, T(2.0) * dot(w, d)) - w;
}

// Types whose shape point serves as a centre in a concentric dimension.
bool isCentred(int type)
{
    return type == DCM_POINT || type == DCM_CIRCLE || type == DCM_ELLIPSE;
}

} // namespace

// Decides by type and count alone whether a dimension can be built. The residual code indexes the
// geometry list without checks of its own, so every accepted combination has to have exactly the
// count and types it reads. Pairs are accepted in either order, but a symmetry needs its axis
// last. An equal parameter dimension is refused here because it joins parameter nodes, not
// geometry.
bool dimensionSuits(int type, const std::vector<int>& g, bool radiusNode)
{
    const std::size_t n = g.size();
    auto pair = [&](int a, int b) { return n == 2 && ((g[0] == a && g[1] == b) || (g[0] == b && g[1] == a)); };
    auto both = [&](int a) { return n == 2 && g[0] == a && g[1] == a; };
    switch (type) {
    case DCM_DISTANCE: return both(DCM_POINT) || pair(DCM_POINT, DCM_LINE) || both(DCM_LINE);
    case DCM_ANGLE: return both(DCM_LINE);
    case DCM_CONCENTRIC: return n == 2 && isCentred(g[0]) && isCentred(g[1]) && !both(DCM_POINT);
    case DCM_RADIUS: return radiusNode && n == 1 && g[0] == DCM_CIRCLE;
    case DCM_MAJOR_RADIUS:
    case DCM_MINOR_RADIUS: return radiusNode && n == 1 && g[0] == DCM_ELLIPSE;
    case DCM_PARALLEL:
    // An ellipse takes part through its angle, so it can be parallel or perpendicular to a line.
    case DCM_PERPENDICULAR: return both(DCM_LINE) || pair(DCM_LINE, DCM_ELLIPSE);
    case DCM_COINCIDENT:
        return both(DCM_POINT) ||
               (n == 2 && (g[0] == DCM_POINT || g[1] == DCM_POINT) && isCurveType(g[0] == DCM_POINT ? g[1] : g[0])) ||
               both(DCM_LINE) || both(DCM_CIRCLE) || both(DCM_ELLIPSE);
    // Two lines are refused here, unlike for equal curvature, which accepts any two curves.
    case DCM_TANGENT: return n == 2 && isCurveType(g[0]) && isCurveType(g[1]) && !both(DCM_LINE);
    case DCM_SYMMETRIC:
        return n == 3 && g[2] == DCM_LINE && g[0] == g[1] &&
               (g[0] == DCM_POINT || g[0] == DCM_LINE || g[0] == DCM_CIRCLE || g[0] == DCM_ELLIPSE);
    case DCM_EQUAL_RADIUS: return both(DCM_CIRCLE);
    case DCM_EQUAL_DISTANCE: return n == 4 && std::all_of(g.begin(), g.end(), [](int t) { return t == DCM_POINT; });
    case DCM_MIDPOINT: return n == 3 && std::all_of(g.begin(), g.end(), [](int t) { return t == DCM_POINT; });
    case DCM_NORMAL: return pair(DCM_LINE, DCM_CIRCLE);
    case DCM_EQUAL_CURVATURE: return n == 2 && isCurveType(g[0]) && isCurveType(g[1]);
    default: return false;
    }
}

// Returns false when the dimension cannot be expressed, and in that case has added neither
// residuals nor unknowns: every refusal comes before the first addition. On success exactly one
// residual, of one to five rows, is added.
bool addDimensionResiduals(Model& model, DCM_d_node& d)
{
    const DCM_dimension_system& system = *model.system;
    const int type = callSlot<IntFn>(system, DCM_DIMENSION_TYPE, -1, d.application);
    if (d.p1 != nullptr && d.p2 != nullptr) {
        if (type != DCM_EQUAL_PARAMETER)
            return false;
        // The count is tested first because operator[] would insert an entry for an absent node.
        // An index of -1 makes the stored value a constant; with both nodes fixed the row has no
        // unknowns and only shows whether the two values agree.
        const int u1 = model.parameterUnknown.count(d.p1) != 0 ? model.parameterUnknown[d.p1] : -1;
        const int u2 = model.parameterUnknown.count(d.p2) != 0 ? model.parameterUnknown[d.p2] : -1;
        const CurveParameter a{u1, d.p1->value};
        const CurveParameter b{u2, d.p2->value};
        std::vector<int> unknowns;
        addParameterUnknown(unknowns, a);
        addParameterUnknown(unknowns, b);
        addResidual(model, &d, 1, unknowns, [a, b](const auto& get, auto* out) {
            using T = ScalarOf<decltype(out)>;
            out[0] = parameterOf<T>(a, get) - parameterOf<T>(b, get);
        });
        return true;
    }
    std::vector<const Layout*> g;
    std::vector<int> types;
    for (DCM_g_node* node : d.geometries) {
        const Layout* l = model.layout(node);
        if (l == nullptr)
            return false;
        g.push_back(l);
        types.push_back(l->type);
    }
    // Has to precede the cases below, which rely on the count and types it guarantees.
    if (!dimensionSuits(type, types, d.radius))
        return false;
    std::vector<int> unknowns;
    for (const Layout* l : g)
        collectUnknowns(*l, unknowns);
    // Only distances, angles and radii carry a value; for the purely geometric types the
    // application is not asked for one.
    const double value = type == DCM_COINCIDENT || type == DCM_CONCENTRIC || type == DCM_PARALLEL ||
                                 type == DCM_PERPENDICULAR || type == DCM_TANGENT || type == DCM_SYMMETRIC ||
                                 type == DCM_EQUAL_RADIUS || type == DCM_EQUAL_DISTANCE || type == DCM_MIDPOINT ||
                                 type == DCM_NORMAL || type == DCM_EQUAL_CURVATURE
                             ? 0.0
                             : callSlot<RealFn>(system, DCM_DIMENSION_VALUE, 0.0, d.application);
    // Goes through the model on each call, so it still reads correctly after addUnknown has
    // enlarged the vector.
    auto dbl = [&model](int i) { return model.x[static_cast<std::size_t>(i)]; };

    // Pairs are taken point first, then line, so that one formula serves either order.
    auto order = [&](int first) {
        // Swaps only when the wanted type stands second and not also first, so two geometries of
        // one type keep the order they were given in. The pointers a and b have to be taken after
        // this.
        if (g.size() == 2 && g[1]->type == first && g[0]->type != first)
            std::swap(g[0], g[1]);
    };

    switch (type) {
    case DCM_DISTANCE: {
        order(DCM_POINT);
        const Layout* a = g[0];
        const Layout* b = g[1];
        if (a->type == DCM_POINT && b->type == DCM_POINT) {
            double direction[2] = {0.0, 0.0};
            DCM_g_node* lineNode = nullptr;
            const int directed =
                callSlot<DirectedFn>(system, DCM_DIRECTED_DISTANCE, 0, direction, &lineNode, d.application);
            if (directed == DCM_FIXED_DIRECTION) {
                const Vec<double> u = unit(Vec<double>{direction[0], direction[1]});
                // A signed distance from the first point to the second along a constant direction.
                // With a = (0, 0), b = (3, 4), u = (1, 0) and a value of 5, the residual is 3 - 5
                // = -2.
                addResidual(model, &d, 1, unknowns, [a, b, u, value](const auto& get, auto* out) {
                    using T = ScalarOf<decltype(out)>;
                    const Vec<T> w = shapeOf<T>(*b, get).p - shapeOf<T>(*a, get).p;
                    out[0] = w.x * u.x + w.y * u.y - value;
                });
                return true;
            }
            if (directed == DCM_PERPENDICULAR_TO_LINE || directed == DCM_PARALLEL_TO_LINE) {
                const Layout* line = model.layout(lineNode);
                if (line == nullptr || line->type != DCM_LINE)
                    return false;
                // The reference line is not among the dimension's geometries, so its unknowns are
                // added here; without them the Jacobian would treat the line as fixed.
                collectUnknowns(*line, unknowns);
                const bool across = directed == DCM_PERPENDICULAR_TO_LINE;
                addResidual(model, &d, 1, unknowns, [a, b, line, across, value](const auto& get, auto* out) {
                    using T = ScalarOf<decltype(out)>;
                    const Vec<T> w = shapeOf<T>(*b, get).p - shapeOf<T>(*a, get).p;
                    const Vec<T> dir = directionOf(shapeOf<T>(*line, get).angle);
                    // The direction across is the line's direction turned clockwise: for a line
                    // along +x it is (0, -1), so a second point 5 below the first measures +5.
                    const Vec<T> along = across ? Vec<T>{dir.y, -dir.x} : dir;
                    out[0] = dot(w, along) - value;
                });
                return true;
            }
            // A distance of (about) zero is a coincidence; a negative one cannot hold and stays as it is asked.
            if (value > system.resolution || value < -system.resolution) {
                addResidual(model, &d, 1, unknowns, [a, b, value](const auto& get, auto* out) {
                    using T = ScalarOf<decltype(out)>;
                    out[0] = norm(shapeOf<T>(*b, get).p - shapeOf<T>(*a, get).p) - value;
                });
            } else {
                // Two rows instead of one, because a length has no derivative at zero, while both
                // coordinate differences stay smooth there and remove both degrees of freedom.
                addResidual(model, &d, 2, unknowns, [a, b](const auto& get, auto* out) {
                    using T = ScalarOf<decltype(out)>;
                    const Vec<T> w = shapeOf<T>(*b, get).p - shapeOf<T>(*a, get).p;
                    out[0] = w.x;
                    out[1] = w.y;
                });
            }
            return true;
        }
        if (a->type == DCM_POINT) { // point and line: the side it stands on now is kept
            const ShapeOf<double> ls = shapeOf<double>(*b, dbl);
            const Vec<double> n0{-std::sin(ls.angle), std::cos(ls.angle)};
            // The sign is frozen at the start, so the equation stays smooth and has a single
            // solution side. With the line on the x axis, a point at (2, -3) and a value of 5,
            // side is -1 and the residual 3 - 5 = -2.
            const double side = signOr1(dot(startPoint(model, *a) - ls.p, n0));
            addResidual(model, &d, 1, unknowns, [a, b, side, value](const auto& get, auto* out) {
                using T = ScalarOf<decltype(out)>;
                const ShapeOf<T> l = shapeOf<T>(*b, get);
                const Vec<T> n{-sin(l.angle), cos(l.angle)};
                out[0] = dot(shapeOf<T>(*a, get).p - l.p, n) * side - value;
            });
            return true;
        }
        const ShapeOf<double> l1 = shapeOf<double>(*a, dbl);
        const Vec<double> n1{-std::sin(l1.angle), std::cos(l1.angle)};
        const double side = signOr1(dot(startPoint(model, *b) - l1.p, n1));
        addResidual(model, &d, 2, unknowns, [a, b, side, value](const auto& get, auto* out) {
            using T = ScalarOf<decltype(out)>;
            const ShapeOf<T> p = shapeOf<T>(*a, get);
            const ShapeOf<T> q = shapeOf<T>(*b, get);
            const Vec<T> n{-sin(p.angle), cos(p.angle)};
            // The sine vanishes at 0 and at half a turn, so lines running in opposite senses also
            // count as parallel. The second row then measures the offset from the first line's
            // point and normal.
            out[0] = sin(q.angle - p.angle);
            out[1] = dot(q.p - p.p, n) * side - value;
        });
        return true;
    }
    case DCM_ANGLE: {
        const Layout* a = g[0];
        const Layout* b = g[1];
        // Measured from the first line to the second as given. The order matters here, because
        // exchanging the lines would reverse the sign of the angle.
        addResidual(model, &d, 1, unknowns, [a, b, value](const auto& get, auto* out) {
            using T = ScalarOf<decltype(out)>;
            out[0] = wrappedAngle(shapeOf<T>(*b, get).angle - shapeOf<T>(*a, get).angle - value);
        });
        return true;
    }
    case DCM_CONCENTRIC: {
        const Layout* a = g[0];
        const Layout* b = g[1];
        // Only the centres are compared; radii and angles stay free.
        addResidual(model, &d, 2, unknowns, [a, b](const auto& get, auto* out) {
            using T = ScalarOf<decltype(out)>;
            const Vec<T> w = shapeOf<T>(*b, get).p - shapeOf<T>(*a, get).p;
            out[0] = w.x;
            out[1] = w.y;
        });
        return true;
    }
    case DCM_RADIUS:
    case DCM_MAJOR_RADIUS:
    case DCM_MINOR_RADIUS: {
        const Layout* a = g[0];
        const bool minor = type == DCM_MINOR_RADIUS;
        addResidual(model, &d, 1, unknowns, [a, minor, value](const auto& get, auto* out) {
            using T = ScalarOf<decltype(out)>;
            const ShapeOf<T> s = shapeOf<T>(*a, get);
            // Field a holds a circle's radius or an ellipse's major radius, and b the minor
            // radius.
            out[0] = (minor ? s.b : s.a) - value;
        });
        return true;
    }
    case DCM_PARALLEL:
    case DCM_PERPENDICULAR: {
        const Layout* a = g[0];
        const Layout* b = g[1];
        const bool parallel = type == DCM_PARALLEL;
        addResidual(model, &d, 1, unknowns, [a, b, parallel](const auto& get, auto* out) {
            using T = ScalarOf<decltype(out)>;
            const T delta = shapeOf<T>(*b, get).angle - shapeOf<T>(*a, get).angle;
            // Near a solution both forms change at the full rate of the angle. Each accepts two
            // senses: the sine is zero at 0 and 180 degrees, the cosine at 90 and -90.
            out[0] = parallel ? sin(delta) : cos(delta);
        });
        return true;
    }
    case DCM_COINCIDENT: {
        order(DCM_POINT);
        const Layout* a = g[0];
        const Layout* b = g[1];
        if (a->type == DCM_POINT && b->type == DCM_POINT) {
            addResidual(model, &d, 2, unknowns, [a, b](const auto& get, auto* out) {
                using T = ScalarOf<decltype(out)>;
                const Vec<T> w = shapeOf<T>(*b, get).p - shapeOf<T>(*a, get).p;
                out[0] = w.x;
                out[1] = w.y;
            });
        } else if (a->type == DCM_POINT && b->type == DCM_LINE) {
            addResidual(model, &d, 1, unknowns, [a, b](const auto& get, auto* out) {
                using T = ScalarOf<decltype(out)>;
                const ShapeOf<T> l = shapeOf<T>(*b, get);
                // One row, the signed distance from the line: the point stays free to slide along
                // it, past any end the application may draw.
                out[0] = dot(shapeOf<T>(*a, get).p - l.p, Vec<T>{-sin(l.angle), cos(l.angle)});
            });
        } else if (a->type == DCM_POINT && b->type == DCM_CIRCLE) {
            addResidual(model, &d, 1, unknowns, [a, b](const auto& get, auto* out) {
                using T = ScalarOf<decltype(out)>;
                const ShapeOf<T> c = shapeOf<T>(*b, get);
                // The distance to the centre less the radius: a point 3 from the centre of a
                // circle of radius 5 gives -2. The radius may change to meet it as well as the
                // point.
                out[0] = norm(shapeOf<T>(*a, get).p - c.p) - c.a;
            });
        } else if (a->type == DCM_POINT) { // ellipse or spline: the point is the curve's at a parameter
            // The parameter is settled before the residual is added, so that its unknown is in the
            // list. A free parameter adds one unknown against two rows, which leaves the point one
            // degree of freedom along the curve; a fixed one pins it to that spot.
            const CurveParameter t = curveParameter(model, d, *b, startPoint(model, *a));
            addParameterUnknown(unknowns, t);
            addResidual(model, &d, 2, unknowns, [a, b, t](const auto& get, auto* out) {
                using T = ScalarOf<decltype(out)>;
                const Vec<T> w = curveAt<T>(*b, get, parameterOf<T>(t, get), 0) - shapeOf<T>(*a, get).p;
                out[0] = w.x;
                out[1] = w.y;
            });
        } else if (a->type == DCM_LINE) {
            addResidual(model, &d, 2, unknowns, [a, b](const auto& get, auto* out) {
                using T = ScalarOf<decltype(out)>;
                const ShapeOf<T> p = shapeOf<T>(*a, get);
                const ShapeOf<T> q = shapeOf<T>(*b, get);
                // Parallel, and the second line's point on the first. The position of that point
                // along the line does not matter.
                out[0] = sin(q.angle - p.angle);
                out[1] = dot(q.p - p.p, Vec<T>{-sin(p.angle), cos(p.angle)});
            });
        } else {
            // Only two circles or two ellipses reach this branch. The row count has to agree with
            // what the functor writes: centre and radius for circles, and the minor radius and
            // angle as well for ellipses.
            const bool ellipse = a->type == DCM_ELLIPSE;
            addResidual(model, &d, ellipse ? 5 : 3, unknowns, [a, b, ellipse](const auto& get, auto* out) {
                using T = ScalarOf<decltype(out)>;
                const ShapeOf<T> p = shapeOf<T>(*a, get);
                const ShapeOf<T> q = shapeOf<T>(*b, get);
                out[0] = q.p.x - p.p.x;
                out[1] = q.p.y - p.p.y;
                out[2] = q.a - p.a;
                if (ellipse) {
                    out[3] = q.b - p.b;
                    // An ellipse turned by 180 degrees is the same curve, so the sine is allowed
                    // to vanish there too.
                    out[4] = sin(q.angle - p.angle);
                }
            });
        }
        return true;
    }
    case DCM_TANGENT: {
        order(DCM_LINE);
        const Layout* a = g[0];
        const Layout* b = g[1];
        if (a->type == DCM_LINE && b->type == DCM_CIRCLE) {
            const ShapeOf<double> l = shapeOf<double>(*a, dbl);
            // Keeps the circle on the side of the line where its centre is now. With the line on
            // the x axis, the centre at (0, -4) and radius 3, the residual is 4 - 3 = 1.
            const double side =
                signOr1(dot(shapeOf<double>(*b, dbl).p - l.p, Vec<double>{-std::sin(l.angle), std::cos(l.angle)}));
            addResidual(model, &d, 1, unknowns, [a, b, side](const auto& get, auto* out) {
                using T = ScalarOf<decltype(out)>;
                const ShapeOf<T> ls = shapeOf<T>(*a, get);
                const ShapeOf<T> c = shapeOf<T>(*b, get);
                out[0] = dot(c.p - ls.p, Vec<T>{-sin(ls.angle), cos(ls.angle)}) * side - c.a;
            });
            return true;
        }
        if (a->type == DCM_CIRCLE && b->type == DCM_CIRCLE) {
            // Outside each other or one inside the other, whichever the circles are nearer now.
            const ShapeOf<double> p = shapeOf<double>(*a, dbl);
            const ShapeOf<double> q = shapeOf<double>(*b, dbl);
            const double gap = norm(q.p - p.p);
            // For radii 5 and 2 with centres 4 apart, inner contact is off by |4 - 3| = 1 and
            // outer by |4 - 7| = 3, so inner contact is chosen. The choice holds for the whole
            // solve.
            const bool inside = std::abs(gap - std::abs(p.a - q.a)) < std::abs(gap - (p.a + q.a));
            // Stands in for the absolute value of the radius difference, which would have a kink
            // where the radii are equal.
            const double bigger = signOr1(p.a - q.a);
            addResidual(model, &d, 1, unknowns, [a, b, inside, bigger](const auto& get, auto* out) {
                using T = ScalarOf<decltype(out)>;
                const ShapeOf<T> c1 = shapeOf<T>(*a, get);
                const ShapeOf<T> c2 = shapeOf<T>(*b, get);
                const T distance = norm(c2.p - c1.p);
                out[0] = inside ? distance - (c1.a - c2.a) * bigger : distance - (c1.a + c2.a);
            });
            return true;
        }
        // At a joint that help parameters mark, the curves already meet (their points are held together): the
        // relation adds only the parallel tangents, and a free parameter of a curve lands at the joint.
        if (hasParameterNode(model, d)) {
            const Vec<double> nearA = startPoint(model, *b);
            const CurveParameter ta =
                a->type == DCM_LINE ? CurveParameter{-1, 0.0} : curveParameter(model, d, *a, nearA);
            // Reads back the parameter just settled for the first curve, so that the second
            // curve's search starts from the same joint.
            const double t0 = ta.unknown >= 0 ? model.x[static_cast<std::size_t>(ta.unknown)] : ta.constant;
            const CurveParameter tb = b->type == DCM_LINE
                                          ? CurveParameter{-1, 0.0}
                                          : curveParameter(model, d, *b, curveAt<double>(*a, dbl, t0, 0));
            addParameterUnknown(unknowns, ta);
            addParameterUnknown(unknowns, tb);
            const bool footA = ta.unknown >= 0 && a->type != DCM_LINE;
            const bool footB = tb.unknown >= 0 && b->type != DCM_LINE;
            // The parallel row, plus one for each free parameter. Without its own row such a
            // parameter would have only the tangent condition to hold it and could take up the
            // freedom that condition is meant to remove.
            const int rows = 1 + (footA ? 1 : 0) + (footB ? 1 : 0);
            addResidual(model, &d, rows, unknowns, [a, b, ta, tb, footA, footB](const auto& get, auto* out) {
                using T = ScalarOf<decltype(out)>;
                const T sa = parameterOf<T>(ta, get);
                const T sb = parameterOf<T>(tb, get);
                const Vec<T> da = curveAt<T>(*a, get, sa, 1);
                const Vec<T> db = curveAt<T>(*b, get, sb, 1);
                // The cross product of unit tangents is the sine of the angle between them,
                // independent of how fast each curve runs and zero for either sense.
                out[0] = cross(unit(da), unit(db));
                int row = 1;
                if (footA || footB) {
                    // The other curve's point at the joint: a line has none of its own, so a spline's stands.
                    const Vec<T> pa = curveAt<T>(*a, get, sa, 0);
                    const Vec<T> pb = curveAt<T>(*b, get, sb, 0);
                    // These rows have to follow the same two conditions as the row count computed
                    // before. Each asks that the gap between the two curve points has no component
                    // along the curve's own tangent.
                    if (footA)
                        out[row++] = dot(pa - pb, unit(da));
                    if (footB)
                        out[row++] = dot(pb - pa, unit(db));
                }
            });
            return true;
        }
        // The general case: the curves share a point at which their tangents are parallel.
        const Vec<double> nearA = startPoint(model, *b);
        CurveParameter ta = curveParameter(model, d, *a, nearA);
        auto pointOfA = [&]() {
            const double t = ta.unknown >= 0 ? model.x[static_cast<std::size_t>(ta.unknown)] : ta.constant;
            return curveAt<double>(*a, dbl, t, 0);
        };
        // Searched from the first curve's current point, so both parameters start near one joint
        // and not at two unrelated spots.
        CurveParameter tb = curveParameter(model, d, *b, pointOfA());
        if (ta.unknown >= 0 && model.owner[static_cast<std::size_t>(ta.unknown)] == nullptr && tb.unknown < 0) {
            // A's parameter is ours alone: start it where B's fixed parameter lies.
            model.x[static_cast<std::size_t>(ta.unknown)] =
                nearestParameter(model, *a, curveAt<double>(*b, dbl, tb.constant, 0));
        }
        addParameterUnknown(unknowns, ta);
        addParameterUnknown(unknowns, tb);
        // Three rows against up to two added parameters: with both free, the tangency removes one
        // degree of freedom from the geometry itself.
        addResidual(model, &d, 3, unknowns, [a, b, ta, tb](const auto& get, auto* out) {
            using T = ScalarOf<decltype(out)>;
            const T sa = parameterOf<T>(ta, get);
            const T sb = parameterOf<T>(tb, get);
            const Vec<T> w = curveAt<T>(*b, get, sb, 0) - curveAt<T>(*a, get, sa, 0);
            out[0] = w.x;
            out[1] = w.y;
            out[2] = cross(unit(curveAt<T>(*a, get, sa, 1)), unit(curveAt<T>(*b, get, sb, 1)));
        });
        return true;
    }
    case DCM_SYMMETRIC: {
        const Layout* a = g[0];
        const Layout* b = g[1];
        const Layout* axis = g[2];
        const int kind = a->type;
        // As many rows as one such geometry has unknowns (2, 2, 3, 5), so the first geometry and
        // the axis together determine the second completely.
        const int rows = kind == DCM_POINT || kind == DCM_LINE ? 2 : (kind == DCM_CIRCLE ? 3 : 5);
        addResidual(model, &d, rows, unknowns, [a, b, axis, kind](const auto& get, auto* out) {
            using T = ScalarOf<decltype(out)>;
            const ShapeOf<T> l = shapeOf<T>(*axis, get);
            const Vec<T> dir = directionOf(l.angle);
            const ShapeOf<T> p = shapeOf<T>(*a, get);
            const ShapeOf<T> q = shapeOf<T>(*b, get);
            if (kind == DCM_POINT) {
                // The midpoint lies on the axis and the joining segment has no component along it.
                // With the x axis, (3, 2) and (3, -2) have the midpoint (3, 0), and both rows are
                // zero.
                const Vec<T> mid = scaled(p.p + q.p, T(0.5));
                out[0] = dot(mid - l.p, Vec<T>{-dir.y, dir.x});
                out[1] = dot(q.p - p.p, dir);
                return;
            }
            if (kind == DCM_LINE) {
                // The mirrored line has to be parallel to the second and its point has to lie on
                // it. Comparing the points directly would demand more than symmetry, as each can
                // stand anywhere along its line.
                const Vec<T> rp = reflected(p.p, l.p, dir);
                const Vec<T> rd = reflectedDirection(directionOf(p.angle), dir);
                const Vec<T> qd = directionOf(q.angle);
                out[0] = cross(rd, qd);
                out[1] = dot(rp - q.p, Vec<T>{-qd.y, qd.x});
                return;
            }
            const Vec<T> rc = reflected(p.p, l.p, dir) - q.p;
            out[0] = rc.x;
            out[1] = rc.y;
            out[2] = p.a - q.a;
            if (kind == DCM_ELLIPSE) {
                out[3] = p.b - q.b;
                // Compares mirrored and actual axis directions without regard to sense, as half a
                // turn leaves an ellipse unchanged.
                out[4] = cross(reflectedDirection(directionOf(p.angle), dir), directionOf(q.angle));
            }
        });
        return true;
    }
    case DCM_EQUAL_RADIUS: {
        const Layout* a = g[0];
        const Layout* b = g[1];
        addResidual(model, &d, 1, unknowns, [a, b](const auto& get, auto* out) {
            using T = ScalarOf<decltype(out)>;
            out[0] = shapeOf<T>(*a, get).a - shapeOf<T>(*b, get).a;
        });
        return true;
    }
    case DCM_EQUAL_DISTANCE: {
        const Layout* p1 = g[0];
        const Layout* p2 = g[1];
        const Layout* p3 = g[2];
        const Layout* p4 = g[3];
        // The order of the four points matters: the first two span one distance and the last two
        // the other. Neither length is prescribed.
        addResidual(model, &d, 1, unknowns, [p1, p2, p3, p4](const auto& get, auto* out) {
            using T = ScalarOf<decltype(out)>;
            out[0] = norm(shapeOf<T>(*p2, get).p - shapeOf<T>(*p1, get).p) -
                     norm(shapeOf<T>(*p4, get).p - shapeOf<T>(*p3, get).p);
        });
        return true;
    }
    case DCM_MIDPOINT: {
        // As far from the curve's start as from its end: with the point on the curve, its middle.
        const Layout* s = g[0];
        const Layout* e = g[1];
        const Layout* m = g[2];
        // The third geometry is the middle point. This row alone places it on the perpendicular
        // bisector: with ends (0, 0) and (10, 0), the point (5, 7) satisfies it as well as (5, 0).
        addResidual(model, &d, 1, unknowns, [s, e, m](const auto& get, auto* out) {
            using T = ScalarOf<decltype(out)>;
            const Vec<T> p = shapeOf<T>(*m, get).p;
            out[0] = norm(p - shapeOf<T>(*s, get).p) - norm(p - shapeOf<T>(*e, get).p);
        });
        return true;
    }
    case DCM_NORMAL: {
        order(DCM_LINE);
        const Layout* a = g[0];
        const Layout* b = g[1];
        // A line meets a circle at a right angle exactly when it runs through the centre, so the
        // row is the centre's distance from the line and the radius does not enter.
        addResidual(model, &d, 1, unknowns, [a, b](const auto& get, auto* out) {
            using T = ScalarOf<decltype(out)>;
            const ShapeOf<T> l = shapeOf<T>(*a, get);
            out[0] = dot(shapeOf<T>(*b, get).p - l.p, Vec<T>{-sin(l.angle), cos(l.angle)});
        });
        return true;
    }
    case DCM_EQUAL_CURVATURE: {
        // Curvatures compare with the sense in which the curves run through their joint now.
        const Layout* a = g[0];
        const Layout* b = g[1];
        // A line's or circle's curvature is the same everywhere, so its parameter is a constant
        // used just to find the tangent at the joint. Other curves go through curveParameter,
        // which may add an unknown.
        auto parameterFor = [&](const Layout* curve, Vec<double> near) {
            if (curve->type == DCM_LINE || curve->type == DCM_CIRCLE)
                return CurveParameter{-1, nearestParameter(model, *curve, near)};
            return curveParameter(model, d, *curve, near);
        };
        const CurveParameter ta = parameterFor(a, startPoint(model, *b));
        const double t0 = ta.unknown >= 0 ? model.x[static_cast<std::size_t>(ta.unknown)] : ta.constant;
        const CurveParameter tb = parameterFor(b, curveAt<double>(*a, dbl, t0, 0));
        const double s0 = tb.unknown >= 0 ? model.x[static_cast<std::size_t>(tb.unknown)] : tb.constant;
        // Reversing a curve flips the sign of its curvature, so -1 is recorded when the two
        // tangents oppose each other at the start. It is not updated while the solve moves the
        // curves.
        const double sense = signOr1(dot(curveAt<double>(*a, dbl, t0, 1), curveAt<double>(*b, dbl, s0, 1)));
        addParameterUnknown(unknowns, ta);
        addParameterUnknown(unknowns, tb);
        const bool aConstant = a->type == DCM_LINE || a->type == DCM_CIRCLE;
        const bool bConstant = b->type == DCM_LINE || b->type == DCM_CIRCLE;
        // A single row that compares curvatures only; meeting and sharing a tangent are not asked
        // for here.
        addResidual(model, &d, 1, unknowns, [a, b, ta, tb, sense, aConstant, bConstant](const auto& get, auto* out) {
            using T = ScalarOf<decltype(out)>;
            auto curvature = [&](const Layout* c, const CurveParameter& t, bool constant) {
                if (c->type == DCM_LINE)
                    return T(0.0);
                if (constant) // a circle: its curvature in the sense of its own parameter
                    return T(1.0) / shapeOf<T>(*c, get).a;
                return curvatureAt<T>(*c, get, parameterOf<T>(t, get));
            };
            // A circle of radius 4 has 0.25. If the other curve runs the opposite way with -0.25,
            // the sense of -1 gives 0.25 - 0.25 = 0. Against a line the other curve's curvature
            // has to vanish.
            out[0] = curvature(a, ta, aConstant) - curvature(b, tb, bConstant) * sense;
        });
        return true;
    }
    default: return false;
    }
}

// Adds rows that pull a geometry towards its dragged shape, with a weight that sets the pull
// against the dimensions. A geometry without a layout or without unknowns cannot move and is
// passed over silently. The residual stores the target's address, so the target has to outlive the
// model's residuals.
void addDragResiduals(Model& model, const DragTarget& target, double weight)
{
    const Layout* g = model.layout(target.node);
    if (g == nullptr)
        return;
    std::vector<int> unknowns;
    collectUnknowns(*g, unknowns);
    if (unknowns.empty())
        return;
    // The functor takes its own copy of the shape, so the position aimed at is fixed when the
    // residual is built.
    const Shape t = target.shape;
    if (target.radiusOnly) {
        const int kind = target.radiusKind;
        addResidual(
            model, nullptr, 1, unknowns,
            [g, t, kind](const auto& get, auto* out) {
                using T = ScalarOf<decltype(out)>;
                const ShapeOf<T> s = shapeOf<T>(*g, get);
                out[0] = kind == 3 ? s.b - t.b : s.a - t.a;
            },
            weight, &target);
        return;
    }
    const int type = g->type;
    // Has to match the number of entries the functor writes for each type, since exactly that many
    // are weighted and copied. The last value serves the two kinds of set: position, angle and a.
    const int rows = type == DCM_POINT     ? 2
                     : type == DCM_LINE    ? 2
                     : type == DCM_CIRCLE  ? 3
                     : type == DCM_ELLIPSE ? 5
                                           : 4;
    // A spline gets no rows of its own, as its unknowns all belong to its control points or its
    // set.
    if (type == DCM_SPLINE)
        return;
    addResidual(
        model, nullptr, rows, unknowns,
        [g, t, type](const auto& get, auto* out) {
            using T = ScalarOf<decltype(out)>;
            const ShapeOf<T> s = shapeOf<T>(*g, get);
            if (type == DCM_LINE) {
                out[0] = sin(s.angle - t.angle);
                // Measures only the offset across the target line, so sliding along it costs
                // nothing. For a target through (0, 2) at angle 0, a line point at (7, 2) gives 0.
                out[1] = (s.p.x - t.p[0]) * -std::sin(t.angle) + (s.p.y - t.p[1]) * std::cos(t.angle);
                return;
            }
            out[0] = s.p.x - t.p[0];
            out[1] = s.p.y - t.p[1];
            if (type == DCM_CIRCLE)
                out[2] = s.a - t.a;
            if (type == DCM_ELLIPSE) {
                // The sine keeps the row smooth over full turns, but it is also zero when the
                // ellipse is half a turn away from the target.
                out[2] = sin(s.angle - t.angle);
                out[3] = s.a - t.a;
                out[4] = s.b - t.b;
            }
            if (type == DCM_SET || type == DCM_SCALABLE_SET) {
                // Here too the angle is compared by its sine, so a set turned by exactly half a
                // turn shows no error in this row.
                out[2] = sin(s.angle - t.angle);
                out[3] = s.a - t.a;
            }
        },
        weight, &target);
}

} // namespace kodb::constraints
