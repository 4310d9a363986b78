/*
 * Carries a value and its N partial derivatives together through ordinary arithmetic. The
 * operators compute the value as doubles would and apply the matching differentiation rule to
 * every slot, while functions of one variable pass their value and slope to chain. A plain double
 * mixed in counts as a constant with zero derivatives. The standard functions are pulled into the
 * namespace, so generic code calls sin or sqrt unqualified for either scalar.
 */
#pragma once

// Forward-mode derivatives: a residual written once for a scalar type is evaluated with doubles for its value
// and with duals for its exact Jacobian row, so that the rank tests see no differencing noise.

#include <array>
#include <cmath>

namespace kodb::constraints {

// Slot i of d is the derivative by the i-th variable. A Dual built from a double is a constant
// until its creator sets a slot to 1.
template <int N>
struct Dual
{
    double v = 0.0;
    std::array<double, N> d{};

    Dual() = default;
    Dual(double value) : v(value) {} // NOLINT: constants mix freely with duals
};

inline double valueOf(double x)
{
    return x;
}
template <int N>
double valueOf(const Dual<N>& x)
{
    return x.v;
}

template <int N>
Dual<N> operator+(const Dual<N>& a, const Dual<N>& b)
{
    Dual<N> r(a.v + b.v);
    for (int i = 0; i < N; ++i)
        r.d[i] = a.d[i] + b.d[i];
    return r;
}
template <int N>
Dual<N> operator-(const Dual<N>& a, const Dual<N>& b)
{
    Dual<N> r(a.v - b.v);
    for (int i = 0; i < N; ++i)
        r.d[i] = a.d[i] - b.d[i];
    return r;
}
template <int N>
Dual<N> operator-(const Dual<N>& a)
{
    Dual<N> r(-a.v);
    for (int i = 0; i < N; ++i)
        r.d[i] = -a.d[i];
    return r;
}
template <int N>
Dual<N> operator*(const Dual<N>& a, const Dual<N>& b)
{
    Dual<N> r(a.v * b.v);
    for (int i = 0; i < N; ++i)
        r.d[i] = a.d[i] * b.v + a.v * b.d[i];
    return r;
}
// Quotient rule; a zero b.v is not caught and gives infinities or NaN.
template <int N>
Dual<N> operator/(const Dual<N>& a, const Dual<N>& b)
{
    Dual<N> r(a.v / b.v);
    const double inv = 1.0 / (b.v * b.v);
    for (int i = 0; i < N; ++i)
        r.d[i] = (a.d[i] * b.v - a.v * b.d[i]) * inv;
    return r;
}
template <int N>
Dual<N> operator+(const Dual<N>& a, double b)
{
    return a + Dual<N>(b);
}
template <int N>
Dual<N> operator+(double a, const Dual<N>& b)
{
    return Dual<N>(a) + b;
}
template <int N>
Dual<N> operator-(const Dual<N>& a, double b)
{
    return a - Dual<N>(b);
}
template <int N>
Dual<N> operator-(double a, const Dual<N>& b)
{
    return Dual<N>(a) - b;
}
template <int N>
Dual<N> operator*(const Dual<N>& a, double b)
{
    Dual<N> r(a.v * b);
    for (int i = 0; i < N; ++i)
        r.d[i] = a.d[i] * b;
    return r;
}
template <int N>
Dual<N> operator*(double a, const Dual<N>& b)
{
    return b * a;
}
template <int N>
Dual<N> operator/(const Dual<N>& a, double b)
{
    return a * (1.0 / b);
}
template <int N>
Dual<N> operator/(double a, const Dual<N>& b)
{
    return Dual<N>(a) / b;
}

// The chain rule for one argument: the caller supplies f(a.v) and f'(a.v), and each slot is
// multiplied by the slope.
template <int N>
Dual<N> chain(const Dual<N>& a, double value, double derivative)
{
    Dual<N> r(value);
    for (int i = 0; i < N; ++i)
        r.d[i] = a.d[i] * derivative;
    return r;
}

// The slope 0.5 / s is infinite at zero, so zero is used there and no infinity enters a Jacobian.
// For a.v = 4 the value is 2 and the slope 0.25.
template <int N>
Dual<N> sqrt(const Dual<N>& a)
{
    const double s = std::sqrt(a.v);
    return chain(a, s, s > 0.0 ? 0.5 / s : 0.0);
}
template <int N>
Dual<N> sin(const Dual<N>& a)
{
    return chain(a, std::sin(a.v), std::cos(a.v));
}
template <int N>
Dual<N> cos(const Dual<N>& a)
{
    return chain(a, std::cos(a.v), -std::sin(a.v));
}
template <int N>
Dual<N> exp(const Dual<N>& a)
{
    const double e = std::exp(a.v);
    return chain(a, e, e);
}
// The angle has no derivative at the origin; the slots stay zero there instead of dividing by q =
// 0.
template <int N>
Dual<N> atan2(const Dual<N>& y, const Dual<N>& x)
{
    const double q = x.v * x.v + y.v * y.v;
    Dual<N> r(std::atan2(y.v, x.v));
    if (q > 0.0)
        for (int i = 0; i < N; ++i)
            r.d[i] = (x.v * y.d[i] - y.v * x.d[i]) / q;
    return r;
}

using std::atan2;
using std::cos;
using std::exp;
using std::sin;
using std::sqrt;

} // namespace kodb::constraints
