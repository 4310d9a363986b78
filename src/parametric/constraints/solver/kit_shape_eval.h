#pragma once

// Shapes and curves as functions of the unknowns, for any scalar type.

#include "parametric/constraints/solver/kit_model.h"

#include <cmath>
#include <numbers>

namespace kodb::constraints {

template <typename T>
ShapeOf<T> constantShape(const Shape& s)
{
    return {{T(s.p[0]), T(s.p[1])}, T(s.angle), T(s.a), T(s.b)};
}

template <typename T>
Vec<T> directionOf(const T& angle)
{
    return {cos(angle), sin(angle)};
}

template <typename T, typename Get>
ShapeOf<T> shapeOf(const Layout& g, const Get& get)
{
    if (g.set != nullptr) {
        const ShapeOf<T> s = shapeOf<T>(*g.set, get);
        ShapeOf<T> m = constantShape<T>(g.start);
        const Vec<T> pivot{T(g.set->pivot.x), T(g.set->pivot.y)};
        m.p = pivot + s.p + scaled(rotated(m.p - pivot, s.angle), s.a);
        m.angle = m.angle + s.angle;
        if (g.type == DCM_CIRCLE || g.type == DCM_ELLIPSE) {
            m.a = m.a * s.a;
            m.b = m.b * s.a;
        }
        return m;
    }
    if (g.first < 0)
        return constantShape<T>(g.start);
    const int f = g.first;
    ShapeOf<T> s = constantShape<T>(g.start);
    switch (g.type) {
    case DCM_POINT: s.p = {get(f), get(f + 1)}; break;
    case DCM_LINE: {
        s.angle = get(f);
        const T c = get(f + 1);
        const Vec<T> normal{-sin(s.angle), cos(s.angle)};
        s.p = Vec<T>{T(g.pivot.x), T(g.pivot.y)} + scaled(normal, c);
        break;
    }
    case DCM_CIRCLE:
        s.p = {get(f), get(f + 1)};
        s.a = get(f + 2);
        break;
    case DCM_ELLIPSE:
        s.p = {get(f), get(f + 1)};
        s.angle = get(f + 2);
        s.a = get(f + 3);
        s.b = get(f + 4);
        break;
    case DCM_SET:
    case DCM_SCALABLE_SET:
        s.p = {get(f), get(f + 1)};
        s.angle = get(f + 2);
        s.a = g.scalable ? get(f + 3) : T(1.0);
        break;
    default: break;
    }
    return s;
}

/// The span of a spline's parameter and its basis functions with their derivatives up to `order` at t:
/// `basis[k * (degree + 1) + j]` is the k-th derivative of the function of control point span - degree + j.
int splineBasis(const SplineData& spline, double t, int order, double* basis);

/// A spline's parameter range.
void splineRange(const SplineData& spline, double& start, double& end);

/// The point (order 0) or a derivative (1, 2) of a curve at parameter t. Lines run along their direction by
/// length, circles and ellipses by angle, splines by their own parameter.
template <typename T, typename Get>
Vec<T> curveAt(const Layout& g, const Get& get, const T& t, int order)
{
    if (g.type == DCM_SPLINE && g.spline != nullptr) {
        const SplineData& sp = *g.spline;
        const int p = sp.degree;
        double basis[4 * 16] = {};
        if (p > 15)
            return {T(0.0), T(0.0)};
        const int span = splineBasis(sp, valueOf(t), order + 1, basis);
        const T dt = t - valueOf(t);
        // Homogeneous sums of the derivatives 0..order, each to first order in the parameter's own change.
        Vec<T> cw[3] = {{T(0.0), T(0.0)}, {T(0.0), T(0.0)}, {T(0.0), T(0.0)}};
        T w[3] = {T(0.0), T(0.0), T(0.0)};
        for (int k = 0; k <= order; ++k)
            for (int j = 0; j <= p; ++j) {
                const int i = span - p + j;
                const double weight = sp.rational ? sp.weights[static_cast<std::size_t>(i)] : 1.0;
                const T n = (basis[k * (p + 1) + j] + dt * basis[(k + 1) * (p + 1) + j]) * weight;
                const ShapeOf<T> cp = shapeOf<T>(*g.controlPoints[static_cast<std::size_t>(i)], get);
                cw[k] = cw[k] + scaled(cp.p, n);
                w[k] = w[k] + n;
            }
        const Vec<T> c0{cw[0].x / w[0], cw[0].y / w[0]};
        if (order == 0)
            return c0;
        const Vec<T> c1{(cw[1].x - w[1] * c0.x) / w[0], (cw[1].y - w[1] * c0.y) / w[0]};
        if (order == 1)
            return c1;
        return {(cw[2].x - T(2.0) * w[1] * c1.x - w[2] * c0.x) / w[0],
                (cw[2].y - T(2.0) * w[1] * c1.y - w[2] * c0.y) / w[0]};
    }
    const ShapeOf<T> s = shapeOf<T>(g, get);
    switch (g.type) {
    case DCM_LINE: {
        const Vec<T> d = directionOf(s.angle);
        if (order == 0)
            return s.p + scaled(d, t);
        if (order == 1)
            return d;
        return {T(0.0), T(0.0)};
    }
    case DCM_CIRCLE: {
        const T c = cos(t);
        const T sn = sin(t);
        if (order == 0)
            return s.p + Vec<T>{s.a * c, s.a * sn};
        if (order == 1)
            return {-s.a * sn, s.a * c};
        return {-s.a * c, -s.a * sn};
    }
    case DCM_ELLIPSE: {
        const Vec<T> u = directionOf(s.angle);
        const Vec<T> v{-u.y, u.x};
        const T c = cos(t);
        const T sn = sin(t);
        if (order == 0)
            return s.p + scaled(u, s.a * c) + scaled(v, s.b * sn);
        if (order == 1)
            return scaled(u, -s.a * sn) + scaled(v, s.b * c);
        return scaled(u, -s.a * c) + scaled(v, -s.b * sn);
    }
    default: return s.p;
    }
}

/// The signed curvature of a curve at t.
template <typename T, typename Get>
T curvatureAt(const Layout& g, const Get& get, const T& t)
{
    if (g.type == DCM_LINE)
        return T(0.0);
    const Vec<T> d1 = curveAt<T>(g, get, t, 1);
    const Vec<T> d2 = curveAt<T>(g, get, t, 2);
    const T n = norm(d1);
    return cross(d1, d2) / (n * n * n);
}

/// Whether the type is a curve that a parameter can run along.
inline bool isCurveType(int type)
{
    return type == DCM_LINE || type == DCM_CIRCLE || type == DCM_ELLIPSE || type == DCM_SPLINE;
}

/// Reduces an angle difference into (-pi, pi].
template <typename T>
T wrappedAngle(const T& a)
{
    return atan2(sin(a), cos(a));
}

} // namespace kodb::constraints
