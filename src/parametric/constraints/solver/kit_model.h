#pragma once

// The solve's model: where each geometry's unknowns lie in the vector of unknowns, how a geometry's shape and its
// curve follow from them, and the residual equations that the dimensions contribute.

#include "parametric/constraints/solver/dual.h"
#include "parametric/constraints/solver/kit_system.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace kodb::constraints {

template <typename T>
struct Vec
{
    T x;
    T y;
};

template <typename T>
Vec<T> operator+(const Vec<T>& a, const Vec<T>& b)
{
    return {a.x + b.x, a.y + b.y};
}
template <typename T>
Vec<T> operator-(const Vec<T>& a, const Vec<T>& b)
{
    return {a.x - b.x, a.y - b.y};
}
template <typename T, typename S>
Vec<T> scaled(const Vec<T>& a, const S& s)
{
    return {a.x * s, a.y * s};
}
template <typename T>
T dot(const Vec<T>& a, const Vec<T>& b)
{
    return a.x * b.x + a.y * b.y;
}
template <typename T>
T cross(const Vec<T>& a, const Vec<T>& b)
{
    return a.x * b.y - a.y * b.x;
}
template <typename T>
T norm(const Vec<T>& a)
{
    return sqrt(a.x * a.x + a.y * a.y);
}
template <typename T>
Vec<T> unit(const Vec<T>& a)
{
    const T n = norm(a);
    if (valueOf(n) == 0.0)
        return a;
    return {a.x / n, a.y / n};
}
template <typename T>
Vec<T> rotated(const Vec<T>& a, const T& angle)
{
    const T c = cos(angle);
    const T s = sin(angle);
    return {a.x * c - a.y * s, a.x * s + a.y * c};
}

/// A shape in terms of the scalar type of one evaluation.
template <typename T>
struct ShapeOf
{
    Vec<T> p;
    T angle;
    T a;
    T b;
};

/// Where a geometry's unknowns lie. A geometry without unknowns of its own (fixed, or a member of a set that
/// moves it) keeps its shape as constants, a member relative to its set.
struct Layout
{
    DCM_g_node* node = nullptr;
    int type = DCM_POINT;
    int first = -1;          // first unknown, -1 when the geometry has none of its own
    Shape start;             // at the start of the solve
    Vec<double> pivot{0, 0}; // a line's reference point, a set's centre of rotation
    const Layout* set = nullptr;
    bool scalable = false;
    std::vector<const Layout*> controlPoints; // a spline's
    const SplineData* spline = nullptr;
};

/// The number of unknowns a free geometry of the type has.
int unknownCount(int type);

/// A curve's point (order 0) or derivative (order 1 or 2) at parameter t. Splines read their control points.
template <typename T, typename Get>
ShapeOf<T> shapeOf(const Layout& g, const Get& get);

/// Appends the unknowns that a geometry's shape depends on.
void collectUnknowns(const Layout& g, std::vector<int>& out);

/// One block of residual rows with the unknowns it reads.
struct Residual
{
    DCM_d_node* dimension = nullptr;    // null for a drag target
    const DragTarget* target = nullptr; // the drag target
    int rows = 1;
    std::vector<int> unknowns;
    virtual ~Residual() = default;
    virtual void value(const std::vector<double>& x, double* out) const = 0;
    /// The values and the Jacobian rows, `rows` times `unknowns.size()`, row by row.
    virtual void jacobian(const std::vector<double>& x, double* out, double* derivatives) const = 0;
};

struct Model
{
    DCM_dimension_system* system = nullptr;
    double lengthScale = 1.0;
    std::vector<std::unique_ptr<Layout>> layouts;
    std::unordered_map<const DCM_g_node*, Layout*> byNode;
    std::unordered_map<const DCM_p_node*, int> parameterUnknown; // -1: fixed
    std::vector<double> x;                                       // the unknowns
    std::vector<double> weights;      // by which each unknown's change counts in the distance from the start
    std::vector<const Layout*> owner; // the geometry an unknown belongs to, null for help and curve parameters
    std::vector<std::unique_ptr<Residual>> residuals;

    int addUnknown(double value, double weight, const Layout* geometry);
    const Layout* layout(const DCM_g_node* g) const;
    /// The value of a parameter node, its unknown when it is free.
    double parameterValue(const DCM_p_node* p) const;
};

/// Adds the residuals of one dimension; false when its geometry does not suit its type.
bool addDimensionResiduals(Model& model, DCM_d_node& d);
/// Adds the residuals that pull a dragged geometry to its target; `soft` rows are weighed down.
void addDragResiduals(Model& model, const DragTarget& target, double weight);

} // namespace kodb::constraints
