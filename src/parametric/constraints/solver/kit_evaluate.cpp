/*
 * Runs evaluations of a 2D dimension system and carries the outcome to the application through its
 * registered callbacks. A solve fills an EvaluationRecord with before and after states,
 * reportChanges turns the differences into transform, radius, spline and parameter callbacks, and
 * the record is then kept on the system for undo. Undo plays that same record backwards, so it
 * depends on the flags that reporting left in it. Dragging takes the same route but starts from
 * target shapes built from the application's current geometry. Positions are compared as Shape
 * values and converted to Frame matrices when a motion has to be expressed.
 */
#include "parametric/constraints/solver/kit_system.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kodb::constraints {

// Asks the application for the current geometry instead of using the cached g.shape. Types without
// a case, such as splines, come back as a default Shape.
Shape readShape(const DCM_dimension_system& system, const DCM_g_node& g)
{
    Shape s;
    double v[2] = {0.0, 0.0};
    switch (g.type) {
    case DCM_POINT:
        callVoidSlot<PointFn>(system, DCM_POINT_POINT, v, g.application);
        s.p = {v[0], v[1]};
        break;
    case DCM_LINE: {
        callVoidSlot<PointFn>(system, DCM_LINE_POINT, v, g.application);
        s.p = {v[0], v[1]};
        // The direction need not have unit length, since atan2 uses just the ratio and signs of
        // its components. The preset (1, 0) stands for angle 0 if the callback leaves d untouched.
        double d[2] = {1.0, 0.0};
        callVoidSlot<PointFn>(system, DCM_LINE_DIRECTION, d, g.application);
        s.angle = std::atan2(d[1], d[0]);
        break;
    }
    case DCM_CIRCLE:
        callVoidSlot<PointFn>(system, DCM_CIRCLE_CENTER, v, g.application);
        s.p = {v[0], v[1]};
        s.a = callSlot<RealFn>(system, DCM_CIRCLE_RADIUS, 0.0, g.application);
        break;
    case DCM_ELLIPSE: {
        callVoidSlot<PointFn>(system, DCM_ELLIPSE_CENTER, v, g.application);
        s.p = {v[0], v[1]};
        double d[2] = {1.0, 0.0};
        callVoidSlot<PointFn>(system, DCM_ELLIPSE_DIRECTION, d, g.application);
        s.angle = std::atan2(d[1], d[0]);
        s.a = callSlot<RealFn>(system, DCM_ELLIPSE_MAJOR_RADIUS, 0.0, g.application);
        s.b = callSlot<RealFn>(system, DCM_ELLIPSE_MINOR_RADIUS, 0.0, g.application);
        break;
    }
    // For sets, a holds the scale, not a radius. Starting at 1 keeps the frame invertible.
    case DCM_SET:
    case DCM_SCALABLE_SET: s.a = 1.0; break;
    default: break;
    }
    return s;
}

namespace {

/// The similarity x -> M x + t that a shape's frame stands for: translation, rotation and (sets) scale.
struct Frame
{
    double m[2][2] = {{1.0, 0.0}, {0.0, 1.0}};
    double t[2] = {0.0, 0.0};
};

Frame frameOf(const Shape& s, int type)
{
    Frame f;
    double angle = 0.0;
    double scale = 1.0;
    // Points and circles keep angle 0 here, so their frame is a pure translation.
    if (type == DCM_LINE || type == DCM_ELLIPSE || type == DCM_SET || type == DCM_SCALABLE_SET)
        angle = s.angle;
    if (type == DCM_SET || type == DCM_SCALABLE_SET)
        scale = s.a;
    const double c = std::cos(angle) * scale;
    const double sn = std::sin(angle) * scale;
    f.m[0][0] = c;
    f.m[0][1] = -sn;
    f.m[1][0] = sn;
    f.m[1][1] = c;
    f.t[0] = s.p[0];
    f.t[1] = s.p[1];
    return f;
}

// Needs a nonzero determinant. It is 1 for unscaled frames and scale squared for sets, so a set
// scale of 0 would divide by zero.
Frame inverse(const Frame& f)
{
    Frame r;
    const double det = f.m[0][0] * f.m[1][1] - f.m[0][1] * f.m[1][0];
    r.m[0][0] = f.m[1][1] / det;
    r.m[0][1] = -f.m[0][1] / det;
    r.m[1][0] = -f.m[1][0] / det;
    r.m[1][1] = f.m[0][0] / det;
    // The inverse of x -> Mx + t is x -> M⁻¹x - M⁻¹t, so the inverted matrix in r.m must be filled
    // in before this step.
    r.t[0] = -(r.m[0][0] * f.t[0] + r.m[0][1] * f.t[1]);
    r.t[1] = -(r.m[1][0] * f.t[0] + r.m[1][1] * f.t[1]);
    return r;
}

Frame compose(const Frame& a, const Frame& b) // a after b
{
    Frame r;
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j];
        r.t[i] = a.m[i][0] * b.t[0] + a.m[i][1] * b.t[1] + a.t[i];
    }
    return r;
}

/// The motion from one shape of a geometry to another.
Frame motion(const Shape& from, const Shape& to, int type)
{
    if (type == DCM_SET || type == DCM_SCALABLE_SET)
        return compose(frameOf(to, type), inverse(frameOf(from, type)));
    // Neither type has an orientation, so the difference of positions is the whole motion. A
    // circle's change of radius is not in the matrix and has to be passed on separately.
    if (type == DCM_POINT || type == DCM_CIRCLE) {
        Frame f;
        f.t[0] = to.p[0] - from.p[0];
        f.t[1] = to.p[1] - from.p[1];
        return f;
    }
    // Undoes the old placement, then applies the new one. A line going from (1, 0) at 0° to (1, 2)
    // at 90° gives a 90° rotation with translation (1, 1), which takes (1, 0) to (0, 1) + (1, 1) =
    // (1, 2).
    return compose(frameOf(to, type), inverse(frameOf(from, type)));
}

// The tolerance grows with the size of the values and has a floor of 1e-13 near zero. Two values
// near 1000 must differ by about 2e-10 to count as changed.
bool differs(double a, double b)
{
    return std::abs(a - b) > 1e-13 * (1.0 + std::abs(a) + std::abs(b));
}

bool shapeChanged(const Shape& a, const Shape& b, int type)
{
    if (differs(a.p[0], b.p[0]) || differs(a.p[1], b.p[1]))
        return true;
    // The remainder removes full turns, so angles of pi and -pi count as equal.
    if ((type != DCM_POINT && type != DCM_CIRCLE) &&
        differs(std::remainder(a.angle - b.angle, 2.0 * std::numbers::pi), 0.0))
        return true;
    return differs(a.a, b.a) || differs(a.b, b.b);
}

} // namespace

// Walks the record from before to after, or the other way when backwards is set. Callbacks go out
// for real differences, and each node's cached value is updated along with them. The reported flag
// in each state remembers which changes the application has heard of.
void reportChanges(DCM_dimension_system& system, EvaluationRecord& record, bool backwards)
{
    std::vector<DCM_g_node*> movedPoints;
    for (auto& state : record.geometries) {
        DCM_g_node* g = state.node;
        const Shape& from = backwards ? state.after : state.before;
        const Shape& to = backwards ? state.before : state.after;
        // A change that was never announced must not be reversed, or the application would receive
        // a motion away from a place it never left.
        if (backwards && !state.reported)
            continue;
        // Splines get no transform of their own; they are notified further down through their
        // control points.
        if (g->type == DCM_SPLINE || !shapeChanged(from, to, g->type)) {
            g->shape = to;
            continue;
        }
        const Frame f = motion(from, to, g->type);
        // Row by row, a 2x3 matrix: the linear part in the first two columns, the translation in
        // the third.
        const double transform[6] = {f.m[0][0], f.m[0][1], f.t[0], f.m[1][0], f.m[1][1], f.t[1]};
        // A set's change of scale shows in neither position nor angle, so sets always get the
        // transform. A circle that changed just its radius skips it and gets the radius callback
        // alone.
        const bool rigidChange = g->type == DCM_POINT || g->type == DCM_SET || g->type == DCM_SCALABLE_SET ||
                                 differs(from.p[0], to.p[0]) || differs(from.p[1], to.p[1]) ||
                                 differs(from.angle, to.angle);
        if (rigidChange)
            callVoidSlot<TransformFn>(system, DCM_TRANSFORM, transform, g->application);
        if (g->type == DCM_CIRCLE && differs(from.a, to.a))
            callVoidSlot<RadiusFn>(system, DCM_SET_RADIUS, to.a, g->application);
        if (g->type == DCM_ELLIPSE) {
            if (differs(from.a, to.a))
                callVoidSlot<RadiusFn>(system, DCM_SET_MAJOR_RADIUS, to.a, g->application);
            if (differs(from.b, to.b))
                callVoidSlot<RadiusFn>(system, DCM_SET_MINOR_RADIUS, to.b, g->application);
        }
        if (g->type == DCM_POINT)
            movedPoints.push_back(g);
        g->shape = to;
        state.reported = !backwards;
    }
    // Runs after the geometry loop, so the moved control points have been reported first. A spline
    // is notified once, however many of its points moved.
    for (const auto& g : system.geometries)
        if (!g->erased && g->spline != nullptr &&
            std::any_of(g->spline->controlPoints.begin(), g->spline->controlPoints.end(), [&](DCM_g_node* cp) {
                return std::find(movedPoints.begin(), movedPoints.end(), cp) != movedPoints.end();
            }))
            callVoidSlot<ChangedFn>(system, DCM_SPLINE_CHANGED, g->application);
    for (auto& state : record.parameters) {
        DCM_p_node* p = state.node;
        const double from = backwards ? state.after : state.before;
        const double to = backwards ? state.before : state.after;
        if ((backwards && !state.reported) || !differs(from, to) || p->curve == nullptr || p->dimension == nullptr)
            continue;
        callVoidSlot<ParameterUpdateFn>(system, DCM_DIMENSION_PARAMETER_UPDATE, to, p->dimension->application,
                                        p->curve->application);
        p->value = to;
        state.reported = !backwards;
    }
}

} // namespace kodb::constraints

using namespace kodb::constraints;

namespace {

int unsolvedDimensions(const DCM_dimension_system& system)
{
    return static_cast<int>(std::count_if(system.dimensions.begin(), system.dimensions.end(), [](const auto& d) {
        return !d->erased && d->status != D_SOLVED && d->status != D_BETWEEN_FIXED &&
               d->status != D_BETWEEN_SET_MEMBERS;
    }));
}

// Drops null entries and accepts a null array, which gives an empty list whatever the count.
std::vector<DCM_g_node*> listOf(int count, DCM_g_node* const* geometries)
{
    std::vector<DCM_g_node*> list;
    for (int i = 0; i < count && geometries != nullptr; ++i)
        if (geometries[i] != nullptr)
            list.push_back(geometries[i]);
    return list;
}

// Returns the number of dimensions left unsolved, and 0 for a null system.
int evaluate(DCM_dimension_system* system, int count, DCM_g_node* const* geometries, bool report)
{
    if (system == nullptr)
        return 0;
    EvaluationRecord record;
    solveSystem(*system, listOf(count, geometries), {}, record);
    if (report)
        reportChanges(*system, record, false);
    // The move must follow reportChanges, which sets the reported flags that undo later reads. It
    // replaces the previous record, so one evaluation can be undone. The record holds plain node
    // pointers, so those nodes must stay allocated as long as it does.
    system->undo = std::move(record);
    return unsolvedDimensions(*system);
}

// Applies the first two rows of a row-major 3x3 matrix to a shape; the last row is not read.
Shape moved(const Shape& s, int type, const double (&m)[9])
{
    Shape r = s;
    r.p = {m[0] * s.p[0] + m[1] * s.p[1] + m[2], m[3] * s.p[0] + m[4] * s.p[1] + m[5]};
    const double det = std::abs(m[0] * m[4] - m[1] * m[3]);
    if (type == DCM_LINE || type == DCM_ELLIPSE) {
        const double ux = std::cos(s.angle);
        const double uy = std::sin(s.angle);
        const double mx = m[0] * ux + m[1] * uy;
        const double my = m[3] * ux + m[4] * uy;
        r.angle = std::atan2(my, mx);
        if (type == DCM_ELLIPSE) {
            // The major radius grows by the stretch along its own axis, and the minor one takes
            // the rest of the area factor. Scaling by 2 in x and 3 in y turns an ellipse at angle
            // 0 with radii 4 and 1 into 8 and 1 * 6 / 2 = 3.
            const double stretch = std::hypot(mx, my);
            r.a = s.a * stretch;
            r.b = stretch > 0.0 ? s.b * det / stretch : s.b;
        }
    }
    // The square root of the area factor is the mean scale: a uniform scale of 2 has determinant 4
    // and doubles the radius.
    if (type == DCM_CIRCLE)
        r.a = s.a * std::sqrt(det);
    return r;
}

} // namespace

int DCM_evaluate(DCM_dimension_system* system, int count, DCM_g_node* const* geometries, int report)
{
    return evaluate(system, count, geometries, report != 0);
}

// A nonzero trial solves without calling the application back, yet still replaces the undo record.
int DCM_re_evaluate(DCM_dimension_system* system, int count, DCM_g_node* const* geometries, int trial, int keepUndo)
{
    (void)keepUndo; // the state before every evaluation is kept
    return evaluate(system, count, geometries, trial == 0);
}

void DCM_undo_evaluation(DCM_dimension_system* system, int mode)
{
    if (system == nullptr || mode != DCM_UNDO_TO_PREVIOUS || !system->undo.valid)
        return;
    EvaluationRecord& record = system->undo;
    reportChanges(*system, record, true);
    for (const auto& state : record.geometries)
        state.node->status = state.status;
    for (const auto& state : record.dimensions)
        state.node->status = state.status;
    // Covers the parameters that reportChanges skipped, such as those without a curve or with an
    // unreported change.
    for (const auto& state : record.parameters)
        state.node->value = state.before;
    // Emptied so that the same step cannot be played back twice.
    record = EvaluationRecord{};
}

// Takes the application's present geometry as the new starting point from which
// DCM_enquire_transform_from_initial measures.
void DCM_reset(DCM_dimension_system* system, int mode)
{
    (void)mode;
    if (system == nullptr)
        return;
    for (const auto& g : system->geometries)
        if (!g->erased) {
            g->shape = readShape(*system, *g);
            g->initial = g->shape;
            g->hasInitial = true;
        }
    system->dragging = true;
}

// The arrays run in parallel: entry i of transforms, values and types belongs to geometry i. An
// entry whose needed array is null, or whose type is not handled, is left out, and the others are
// still dragged.
void DCM_dynamic_evaluateg(DCM_dimension_system* system, int count, DCM_g_node* const* geometries,
                           const double (*transforms)[9], const double* values, const int* types, int* result)
{
    // Set first so that the early return below already reports failure.
    if (result != nullptr)
        *result = DCM_DRAG_FAILED;
    if (system == nullptr || count < 0 || (count > 0 && (geometries == nullptr || types == nullptr)))
        return;
    std::vector<DragTarget> targets;
    for (int i = 0; i < count; ++i) {
        DCM_g_node* g = geometries[i];
        if (g == nullptr || g->erased)
            continue;
        const Shape now = readShape(*system, *g);
        DragTarget target;
        target.node = g;
        switch (types[i]) {
        case DCM_DT_GENERAL:
            if (transforms == nullptr)
                continue;
            target.shape = moved(now, g->type, transforms[i]);
            break;
        case DCM_DT_RADIUS:
        case DCM_DT_MAJOR_RADIUS:
        case DCM_DT_MINOR_RADIUS:
            if (values == nullptr)
                continue;
            target.radiusOnly = true;
            target.radiusKind = types[i] == DCM_DT_MINOR_RADIUS ? 3 : (types[i] == DCM_DT_MAJOR_RADIUS ? 2 : 1);
            target.shape = now;
            (target.radiusKind == 3 ? target.shape.b : target.shape.a) = values[i];
            break;
        default: continue;
        }
        targets.push_back(target);
    }
    EvaluationRecord record;
    const bool holds = solveSystem(*system, {}, targets, record);
    // Changes are reported and kept for undo even when the solve did not hold; just the result
    // code tells the two apart.
    reportChanges(*system, record, false);
    system->undo = std::move(record);
    if (result != nullptr)
        *result = holds ? DCM_DRAG_SOLVED : DCM_DRAG_FAILED;
}

void DCM_enquire_transform_from_initial(DCM_dimension_system* system, DCM_g_node* g, double transform[6], double* r1,
                                        double* r2)
{
    const double identity[6] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0};
    // The outputs get identity and zeros before the checks, so a caller can use them even when
    // there is no initial shape. Unlike r1 and r2, transform must not be null.
    std::copy(identity, identity + 6, transform);
    if (r1 != nullptr)
        *r1 = 0.0;
    if (r2 != nullptr)
        *r2 = 0.0;
    if (system == nullptr || g == nullptr || g->erased || !g->hasInitial)
        return;
    const Shape now = readShape(*system, *g);
    const Frame f = motion(g->initial, now, g->type);
    const double t[6] = {f.m[0][0], f.m[0][1], f.t[0], f.m[1][0], f.m[1][1], f.t[1]};
    std::copy(t, t + 6, transform);
    // These are differences, not ratios: a radius that went from 5 to 7 gives 2.
    if (r1 != nullptr)
        *r1 = now.a - g->initial.a;
    if (r2 != nullptr)
        *r2 = now.b - g->initial.b;
}
