#pragma once

// The kit's own records of its nodes. Nodes are kept in creation order, which is the order in which the rank
// analysis takes the dimensions: of two dimensions that say the same, the later is the redundant one.

#include "parametric/constraints/solver/kit.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace kodb::constraints {

/// What the kit knows of one geometry's shape in the plane. Points use `p`; lines `p` (a point on the line) and
/// `angle` (of their direction); circles `p` and `a` (the radius); ellipses `p`, `angle` (of the axis vector),
/// `a` (its length) and `b` (the minor radius); sets `p` (translation), `angle` (rotation) and `a` (scale).
struct Shape
{
    std::array<double, 2> p{0.0, 0.0};
    double angle = 0.0;
    double a = 0.0;
    double b = 0.0;
};

struct SplineData
{
    int degree = 0;
    bool periodic = false;
    bool rational = false;
    std::vector<DCM_g_node*> controlPoints; // a periodic spline repeats its first at the end
    std::vector<double> knots;
    std::vector<double> weights;
};

} // namespace kodb::constraints

struct DCM_g_node
{
    void* application = nullptr;
    int type = DCM_POINT;
    std::uint64_t order = 0;
    bool erased = false;
    bool fixed = false;
    int status = G_UNKNOWN;
    DCM_g_node* set = nullptr;        // the set this geometry moves with
    kodb::constraints::Shape shape;   // as read at the start of the last evaluation
    kodb::constraints::Shape base;    // a member's shape relative to its set
    kodb::constraints::Shape initial; // at the start of the current drag
    bool hasInitial = false;
    std::unique_ptr<kodb::constraints::SplineData> spline;
};

struct DCM_d_node
{
    void* application = nullptr;
    std::uint64_t order = 0;
    bool erased = false;
    bool radius = false; // made by DCM_add_r
    int status = D_UNKNOWN;
    std::vector<DCM_g_node*> geometries;
    DCM_p_node* p1 = nullptr; // a dimension between parameters
    DCM_p_node* p2 = nullptr;
};

struct DCM_r_node : DCM_d_node
{};

struct DCM_p_node
{
    void* application = nullptr;
    std::uint64_t order = 0;
    bool erased = false;
    bool fixed = false;
    DCM_g_node* curve = nullptr;
    DCM_d_node* dimension = nullptr;
    double value = 0.0; // as read at the start of the last evaluation
};

namespace kodb::constraints {

/// The state that an evaluation changes, kept so that the last one can be undone.
struct EvaluationRecord
{
    struct GeometryState
    {
        DCM_g_node* node = nullptr;
        int status = G_UNKNOWN;
        Shape before;
        Shape after;
        bool reported = false;
    };
    struct DimensionState
    {
        DCM_d_node* node = nullptr;
        int status = D_UNKNOWN;
    };
    struct ParameterState
    {
        DCM_p_node* node = nullptr;
        double before = 0.0;
        double after = 0.0;
        bool reported = false;
    };
    std::vector<GeometryState> geometries;
    std::vector<DimensionState> dimensions;
    std::vector<ParameterState> parameters;
    bool valid = false;
};

} // namespace kodb::constraints

struct DCM_dimension_system
{
    double resolution = 1e-8;
    double size = 1000.0;
    DCM_frustum_functions functions;
    std::uint64_t nextOrder = 1;
    std::vector<std::unique_ptr<DCM_g_node>> geometries;
    std::vector<std::unique_ptr<DCM_d_node>> dimensions; // d- and r-nodes
    std::vector<std::unique_ptr<DCM_p_node>> parameters;
    kodb::constraints::EvaluationRecord undo;
    bool dragging = false;

    /// Drops erased nodes that nothing refers to any more.
    void collect();
};

namespace kodb::constraints {

/// Calls a slot with its own type, or answers `otherwise` when the application left it empty.
template <typename Function, typename Result, typename... Args>
Result callSlot(const DCM_dimension_system& system, int slot, Result otherwise, Args... args)
{
    DCM_frustum_function f = system.functions.slot[slot];
    if (f == nullptr)
        return otherwise;
    return reinterpret_cast<Function>(f)(args...);
}

template <typename Function, typename... Args>
void callVoidSlot(const DCM_dimension_system& system, int slot, Args... args)
{
    DCM_frustum_function f = system.functions.slot[slot];
    if (f != nullptr)
        reinterpret_cast<Function>(f)(args...);
}

using IdentifyFn = int (*)(void*);
using PointFn = void (*)(double*, void*);
using RealFn = double (*)(void*);
using IntFn = int (*)(void*);
using HelpPointFn = int (*)(double*, void*, void*);
using HelpPointUpdateFn = void (*)(const double*, void*, void*);
using DirectedFn = int (*)(double*, DCM_g_node**, void*);
using TransformFn = void (*)(const double*, void*);
using RadiusFn = void (*)(double, void*);
using ParameterFn = double (*)(void*, void*);
using ParameterUpdateFn = void (*)(double, void*, void*);
using EllipseParameterFn = int (*)(double*, void*, void*);
using ChangedFn = void (*)(void*);
using StatusFn = void (*)(int, void*);
using AbortFn = int (*)();
using ErasedFn = void (*)(void*);

/// Reads a geometry's shape through the callbacks.
Shape readShape(const DCM_dimension_system& system, const DCM_g_node& g);

/// Whether a dimension of the type can join geometries of these types.
bool dimensionSuits(int type, const std::vector<int>& geometryTypes, bool radiusNode);

/// The solve of a whole system; `targets` are drag targets of listed geometry. Fills `record` with what it
/// changed and answers whether every dimension holds.
struct DragTarget
{
    DCM_g_node* node = nullptr;
    Shape shape;
    bool radiusOnly = false;
    int radiusKind = 0; // 1 radius, 2 major, 3 minor
};
bool solveSystem(DCM_dimension_system& system, const std::vector<DCM_g_node*>& only,
                 const std::vector<DragTarget>& targets, EvaluationRecord& record);

/// Hands the changes of a record to the application's callbacks, forwards or (undoing) backwards.
void reportChanges(DCM_dimension_system& system, EvaluationRecord& record, bool backwards);

} // namespace kodb::constraints
