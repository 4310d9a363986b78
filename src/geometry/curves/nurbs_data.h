#pragma once

#include "geometry/curves/spline_math.h"

#include <kodb/geometry/linear/point3d.h>

#include <vector>

namespace kodb {

/// What a NURBS curve holds. The knots are always in the full form, points.size() + degree + 1 of them, over the
/// domain [knots[degree], knots[points.size()]]; a curve given in the compact periodic form remembers it in
/// `compact` to report it back so.
struct NurbsData
{
    int degree = 0;
    std::vector<double> knots;
    std::vector<spline::Homogeneous> points;
    bool rational = false;
    bool periodic = false;
    bool compact = false;
    double knotTolerance = 1.0e-9;

    bool hasFit = false;
    std::vector<KoGePoint3d> fitPoints;
    std::vector<double> fitParams;
    KoGeVector3d startTangent;
    KoGeVector3d endTangent;
    bool startDefined = false;
    bool endDefined = false;
    double fitTolerance = 0.0;

    int count() const { return static_cast<int>(points.size()); }
    double lower() const { return knots[degree]; }
    double upper() const { return knots[count()]; }
    bool valid() const { return degree >= 1 && count() > degree && knots.size() == points.size() + degree + 1; }
};

namespace fit {

/// The cubic through the points at their chord-length parameters, with the tangents where given (unit vectors,
/// or null) and a zero second derivative at an end without one; periodic when asked. Fills the curve data and
/// the parameters. Returns false when the points are too few or coincide.
bool interpolate(const std::vector<KoGePoint3d>& points, const KoGeVector3d* startTangent,
                 const KoGeVector3d* endTangent, bool periodic, NurbsData& result, std::vector<double>& params);

/// A cubic within the tolerance of the points, with as few control points as the tolerance allows, ends and
/// given tangents kept. Returns false as interpolate does.
bool approximate(const std::vector<KoGePoint3d>& points, const KoGeVector3d* startTangent,
                 const KoGeVector3d* endTangent, double tolerance, NurbsData& result, std::vector<double>& params);

} // namespace fit

} // namespace kodb
