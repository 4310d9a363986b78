#pragma once

#include <array>
#include <span>
#include <vector>

// The B-spline arithmetic beneath the NURBS curves. Points are homogeneous (x·w, y·w, z·w, w), so that rational
// and polynomial curves share every routine; a polynomial curve has w = 1 throughout.

namespace kodb::spline {

using Homogeneous = std::array<double, 4>;

/// The index i of the knot span [knots[i], knots[i + 1]) that holds u, for a curve of `count` control points.
/// The upper end of the domain belongs to the last non-empty span.
int findSpan(int degree, std::span<const double> knots, int count, double u);

/// The non-zero basis functions of the span and their derivatives up to `order` (at most 2):
/// out[k][j] is the k-th derivative of the basis function of control point span - degree + j.
void basisDerivatives(int span, double u, int degree, std::span<const double> knots, int order,
                      std::vector<std::vector<double>>& out);

/// A point of the homogeneous curve and its derivatives up to `order` (at most 2), still homogeneous.
void evaluateHomogeneous(int degree, std::span<const double> knots, std::span<const Homogeneous> points, double u,
                         int order, Homogeneous* out);

/// Turns the homogeneous derivatives of `evaluateHomogeneous` into those of the projected, rational curve.
/// in[0] is the homogeneous point; out[k] receives x, y, z of the k-th derivative (k = 0 is the point).
void projectDerivatives(const Homogeneous* in, int order, std::array<double, 3>* out);

/// Inserts the knot u `times` times (Boehm's algorithm); the curve keeps its shape. The multiplicity of u never
/// rises above the degree.
void insertKnot(int degree, std::vector<double>& knots, std::vector<Homogeneous>& points, double u, int times);

/// Raises the degree by `by`, keeping the shape, by collocation at the Greville abscissae of the raised knot
/// vector: the raised curve lies in the space of the raised basis, so the solution is exact up to rounding.
/// Returns false when the collocation system is singular, which a valid curve never gives.
bool elevateDegree(int& degree, std::vector<double>& knots, std::vector<Homogeneous>& points, int by);

/// Solves the collocation system sum_j N_j(params[i]) P_j = values[i] for the control points of a curve of the
/// given degree and knots (as many parameters as unknown points). With `wrap` above 0 the curve is periodic:
/// control point j is unknown j modulo wrap, and `points` receives the wrap unique ones. Returns false when the
/// system is singular.
bool collocate(int degree, std::span<const double> knots, std::span<const double> params,
               std::span<const Homogeneous> values, std::vector<Homogeneous>& points, int wrap = 0);

/// The index k of the last knot at or below u, the span in which Boehm's insertion of u works.
int insertionSpan(std::span<const double> knots, double u);

/// The full knot vector of a periodic curve whose spans over one period end at the m + 1 increasing breaks:
/// the breaks extended by whole periods on both sides, m + 2 degree + 1 knots in all, the period starting at
/// knot `degree`.
std::vector<double> periodicKnots(std::span<const double> breaks, int degree);

/// The multiplicity of the knot value u within `tolerance`.
int multiplicity(std::span<const double> knots, double u, double tolerance);

} // namespace kodb::spline
