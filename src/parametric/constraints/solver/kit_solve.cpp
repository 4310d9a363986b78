/*
 * Turns the live geometry and dimensions of a system into weighted unknowns and residuals, splits
 * them into independent parts and solves the parts by least squares. buildGeometry must run first,
 * because it refreshes the stored shapes and parameter values that the record and the residuals
 * start from. solveSystem then joins unknowns that depend on each other and hands each wanted part
 * to solvePart, which changes the shared Model in place and classifies dimensions and geometry by
 * residual size and rank. Solved shapes go into the evaluation record, while statuses are written
 * straight to the nodes.
 */
#include "parametric/constraints/solver/kit_least_squares.h"
#include "parametric/constraints/solver/kit_shape_eval.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

namespace kodb::constraints {

namespace {

/// The tolerance to which residuals are driven: well inside the system's resolution.
double residualTolerance(const DCM_dimension_system& system)
{
    // A resolution of 1e-8 gives 1e-11. Below a resolution of 1e-9 the floor of 1e-12 takes over,
    // so that the solver is not asked for more than doubles can deliver.
    return std::max(1e-12, system.resolution * 1e-3);
}

// The root mean square of the shapes' distances from their common centre, with `a` counted in, and
// never less than 1. Points at (0, 0) and (6, 8) have the centre (3, 4) and lie 5 from it, so the
// scale is 5. The lower limit keeps weights built on it from vanishing when everything lies in one
// spot.
double modelScale(const std::vector<Shape>& shapes)
{
    if (shapes.empty())
        return 1.0;
    double cx = 0.0;
    double cy = 0.0;
    for (const Shape& s : shapes) {
        cx += s.p[0];
        cy += s.p[1];
    }
    cx /= static_cast<double>(shapes.size());
    cy /= static_cast<double>(shapes.size());
    double sum = 0.0;
    for (const Shape& s : shapes)
        sum += (s.p[0] - cx) * (s.p[0] - cx) + (s.p[1] - cy) * (s.p[1] - cy) + s.a * s.a;
    return std::max(1.0, std::sqrt(sum / static_cast<double>(shapes.size())));
}

bool isSet(int type)
{
    return type == DCM_SET || type == DCM_SCALABLE_SET;
}

/// Builds the layouts and unknowns of every live geometry and parameter node.
void buildGeometry(DCM_dimension_system& system, Model& model)
{
    std::vector<DCM_g_node*> live;
    for (const auto& g : system.geometries)
        if (!g->erased)
            live.push_back(g.get());
    std::vector<Shape> shapes;
    for (DCM_g_node* g : live) {
        // All shapes are read before any layout is built, because a set's pivot further down
        // averages the shapes of its members, whatever their order in the system.
        g->shape = readShape(system, *g);
        if (!isSet(g->type) && g->type != DCM_SPLINE)
            shapes.push_back(g->shape);
    }
    // Sets and splines are left out of the scale. It is the weight that makes an angle comparable
    // to a length: at scale 50 a turn of 0.01 counts like a shift of 0.5.
    model.lengthScale = modelScale(shapes);
    const double L = model.lengthScale;
    // Sets first, so that members can refer to them; splines last, so that their control points exist.
    auto rank = [](const DCM_g_node* g) { return isSet(g->type) ? 0 : (g->type == DCM_SPLINE ? 2 : 1); };
    // The sort is stable, so nodes of equal rank keep the system's order and the unknowns are
    // numbered the same way on each run over the same system.
    std::stable_sort(live.begin(), live.end(), [&](auto* a, auto* b) { return rank(a) < rank(b); });
    for (DCM_g_node* g : live) {
        // Held by pointer so that its address survives growth of model.layouts: byNode, the
        // members of a set and splines all keep raw pointers to layouts.
        auto layout = std::make_unique<Layout>();
        Layout& l = *layout;
        l.node = g;
        l.type = g->type;
        l.start = g->shape;
        // An answer of 2 makes the radii of circles and ellipses a thousand times heavier than
        // positions, so that a change of size costs more than a move. Other types do not use it.
        const bool bias = callSlot<IntFn>(system, DCM_G_TRANSFORM_BIAS, 0, g->application) == 2;
        if (isSet(g->type)) {
            l.scalable = g->type == DCM_SCALABLE_SET;
            // A set's shape is a motion and not a place: no shift, no turn and a scale of 1, kept
            // in `a`. Members stay where they are until its unknowns change.
            l.start = Shape{{0.0, 0.0}, 0.0, 1.0, 0.0};
            double px = 0.0;
            double py = 0.0;
            int count = 0;
            for (const auto& m : system.geometries)
                if (!m->erased && m->set == g) {
                    px += m->shape.p[0];
                    py += m->shape.p[1];
                    ++count;
                }
            // The set turns and scales about the mean of its members' positions: members at (0, 0)
            // and (4, 2) give (2, 1). The test avoids dividing by zero for a set without live
            // members.
            if (count > 0)
                l.pivot = {px / count, py / count};
            // The order shift x, shift y, angle, scale must match what shapeOf reads from `first`
            // onward. The scale exists only for scalable sets, and starts at 1 where the others
            // start at 0.
            if (!g->fixed) {
                l.first = model.addUnknown(0.0, 1.0, &l);
                model.addUnknown(0.0, 1.0, &l);
                model.addUnknown(0.0, L, &l);
                if (l.scalable)
                    model.addUnknown(1.0, L, &l);
            }
        } else if (g->set != nullptr && !g->set->erased) {
            // A member gets no unknowns of its own; shapeOf carries its start shape along with the
            // set. This branch comes before the type and fixed tests, so they do not matter for a
            // member.
            l.set = model.layout(g->set);
        } else if (g->type == DCM_SPLINE) {
            l.spline = g->spline.get();
            if (l.spline != nullptr)
                for (DCM_g_node* cp : l.spline->controlPoints)
                    if (const Layout* c = model.layout(cp))
                        l.controlPoints.push_back(c);
            // All or nothing: curveAt indexes controlPoints by the position in the spline's own
            // data, so a single missing layout would shift or overrun the rest.
            if (l.spline == nullptr || l.controlPoints.size() != l.spline->controlPoints.size()) {
                l.spline = nullptr;
                l.controlPoints.clear();
            }
        } else if (!g->fixed) {
            const Shape& s = g->shape;
            const double shapeWeight = bias ? 1e3 : 1.0;
            switch (g->type) {
            case DCM_POINT:
                l.first = model.addUnknown(s.p[0], 1.0, &l);
                model.addUnknown(s.p[1], 1.0, &l);
                break;
            case DCM_LINE:
                // A line is its angle and its offset from this pivot along the normal, and the
                // offset starts at 0 because the pivot is the line's own point. With the pivot (2,
                // 3), angle 0 and offset 1 the line passes through (2, 4). Two unknowns leave out
                // sliding along the line, which would not change it.
                l.pivot = {s.p[0], s.p[1]};
                l.first = model.addUnknown(s.angle, L, &l);
                model.addUnknown(0.0, 1.0, &l);
                break;
            case DCM_CIRCLE:
                l.first = model.addUnknown(s.p[0], 1.0, &l);
                model.addUnknown(s.p[1], 1.0, &l);
                model.addUnknown(s.a, shapeWeight, &l);
                break;
            case DCM_ELLIPSE:
                // Centre, angle, then `a` and `b`: shapeOf and dragGoal both count on these
                // offsets, so a change of order has to be made in all three places.
                l.first = model.addUnknown(s.p[0], 1.0, &l);
                model.addUnknown(s.p[1], 1.0, &l);
                model.addUnknown(s.angle, L, &l);
                model.addUnknown(s.a, shapeWeight, &l);
                model.addUnknown(s.b, shapeWeight, &l);
                break;
            default: break;
            }
        }
        // Entered before the move on the next line, which empties `layout`. The object itself
        // stays put, so the pointer remains good.
        model.byNode[g] = layout.get();
        model.layouts.push_back(std::move(layout));
    }
    for (const auto& p : system.parameters) {
        // Such a parameter gets no entry in parameterUnknown at all, unlike a fixed one, which
        // gets -1.
        if (p->erased || p->curve == nullptr || p->dimension == nullptr || p->dimension->erased)
            continue;
        const Layout* curve = model.layout(p->curve);
        if (curve == nullptr)
            continue;
        double value = 0.0;
        // The ellipse callback answers through a pointer and a return code, and anything but 0
        // falls back to the value stored earlier. For other curves the stored value is passed as
        // the default.
        if (curve->type == DCM_ELLIPSE) {
            if (callSlot<EllipseParameterFn>(system, DCM_ELLIPSE_DIMENSION_PARAMETER, 1, &value,
                                             p->dimension->application, p->curve->application) != 0)
                value = p->value;
        } else {
            value = callSlot<ParameterFn>(system, DCM_DIMENSION_PARAMETER, p->value, p->dimension->application,
                                          p->curve->application);
        }
        // Stored before the test for fixed, so a fixed parameter takes the value just obtained as
        // well.
        p->value = value;
        if (p->fixed) {
            model.parameterUnknown[p.get()] = -1;
            continue;
        }
        // Circles and ellipses run by angle and so weigh like one. A line's parameter is already a
        // length and weighs 1.
        double weight = L;
        if (curve->type == DCM_SPLINE && curve->spline != nullptr) {
            double start = 0.0;
            double end = 0.0;
            splineRange(*curve->spline, start, end);
            // Running through the whole range counts as one model scale: a range of 0 to 2 at
            // scale 10 gives a weight of 5. The floor guards against an empty range.
            weight = L / std::max(1e-12, end - start);
        } else if (curve->type == DCM_LINE) {
            weight = 1.0;
        }
        model.parameterUnknown[p.get()] = model.addUnknown(value, weight, nullptr);
    }
}

/// Joins unknowns that share a residual; each part of the system is solved on its own.
class Parts
{
public:
    // Each unknown starts as its own root, so one that shares no residual and no geometry with
    // another ends up as a part by itself.
    explicit Parts(std::size_t n) : mParent(n) { std::iota(mParent.begin(), mParent.end(), 0); }
    int find(int i)
    {
        // Each step also hangs `i` on its grandparent, which shortens later walks. With the chain
        // 0, 1, 2, 3 a search from 0 links 0 to 2, moves to 2 and ends at 3.
        while (mParent[static_cast<std::size_t>(i)] != i) {
            mParent[static_cast<std::size_t>(i)] =
                mParent[static_cast<std::size_t>(mParent[static_cast<std::size_t>(i)])];
            i = mParent[static_cast<std::size_t>(i)];
        }
        return i;
    }
    // Joins the roots, not the items themselves, so whole groups merge; joining two members of one
    // group changes nothing. Which unknown ends up as root carries no meaning.
    void join(int a, int b) { mParent[static_cast<std::size_t>(find(a))] = find(b); }

private:
    // An entry that holds its own index marks a root.
    std::vector<int> mParent;
};

struct PartResult
{
    std::vector<int> geometryStatus; // by layout
    bool moved = false;
};

/// Where the unknowns of dragged geometry would stand at their targets (scaled), with the others where they
/// started; the dragged unknowns weigh a thousand times more.
Eigen::VectorXd dragGoal(const Model& model, const Problem& problem, const Eigen::VectorXd& start,
                         Eigen::VectorXd& weights)
{
    Eigen::VectorXd goal = start;
    // Maps an index in the model to the column in this part, with -1 for unknowns of other parts.
    std::vector<int> column(model.x.size(), -1);
    for (std::size_t c = 0; c < problem.unknowns().size(); ++c)
        column[static_cast<std::size_t>(problem.unknowns()[c])] = static_cast<int>(c);
    auto aim = [&](int unknown, double value) {
        const int c = unknown >= 0 ? column[static_cast<std::size_t>(unknown)] : -1;
        if (c < 0)
            return;
        // The goal is in scaled units like `start`: an angle of 0.2 with a weight of 50 becomes
        // 10.
        goal[c] = value * model.weights[static_cast<std::size_t>(unknown)];
        weights[c] = 1e3;
    };
    for (const int k : problem.residuals()) {
        const Residual& r = *model.residuals[static_cast<std::size_t>(k)];
        // Only drag residuals carry a target and no dimension.
        if (r.dimension != nullptr || r.target == nullptr)
            continue;
        const Layout* l = model.layout(r.target->node);
        // Geometry without unknowns of its own, such as a member of a set, cannot be given a goal
        // directly.
        if (l == nullptr || l->first < 0)
            continue;
        const Shape& t = r.target->shape;
        const int f = l->first;
        // Only the one radius is aimed at; the centre keeps its starting value and a weight of 1.
        if (r.target->radiusOnly) {
            if (l->type == DCM_CIRCLE)
                aim(f + 2, t.a);
            else if (l->type == DCM_ELLIPSE)
                aim(r.target->radiusKind == 3 ? f + 4 : f + 3, r.target->radiusKind == 3 ? t.b : t.a);
            continue;
        }
        switch (l->type) {
        case DCM_POINT:
            aim(f, t.p[0]);
            aim(f + 1, t.p[1]);
            break;
        case DCM_LINE:
            aim(f, t.angle);
            // The inverse of the line case in shapeOf: the target point, taken from the pivot,
            // projected on the normal. With the pivot (0, 0), angle 0 and target (5, 2) the offset
            // is 2; the 5 along the line is dropped.
            aim(f + 1, (t.p[0] - l->pivot.x) * -std::sin(t.angle) + (t.p[1] - l->pivot.y) * std::cos(t.angle));
            break;
        case DCM_CIRCLE:
            aim(f, t.p[0]);
            aim(f + 1, t.p[1]);
            aim(f + 2, t.a);
            break;
        case DCM_ELLIPSE:
            aim(f, t.p[0]);
            aim(f + 1, t.p[1]);
            aim(f + 2, t.angle);
            aim(f + 3, t.a);
            aim(f + 4, t.b);
            break;
        default: break;
        }
    }
    return goal;
}

// Whether the dimension refers to the geometry directly or through a spline that has it as a
// control point.
bool touches(const DCM_d_node& d, const DCM_g_node* g)
{
    for (const DCM_g_node* x : d.geometries)
        if (x == g || (x->type == DCM_SPLINE && x->spline != nullptr &&
                       std::find(x->spline->controlPoints.begin(), x->spline->controlPoints.end(), g) !=
                           x->spline->controlPoints.end()))
            return true;
    return false;
}

/// Solves one part and sets the statuses of its dimensions; answers the statuses of its geometry by layout
/// index (0 where the part does not decide).
void solvePart(DCM_dimension_system& system, Model& model, const std::vector<int>& residuals,
               const std::vector<int>& unknowns, std::vector<int>& geometryStatus)
{
    const double tolerance = residualTolerance(system);
    Problem problem(model, residuals, unknowns);
    // Kept for the whole function: the failure paths return to it, and it is the goal when free
    // unknowns should move as little as possible.
    const Eigen::VectorXd start = problem.scaledUnknowns();
    // Indexed by position in `residuals`, as are `blocked`, `failing` and `dimensionStatus`, and
    // not by the index in the model.
    std::vector<bool> isDrag(residuals.size());
    bool hasDrag = false;
    for (std::size_t k = 0; k < residuals.size(); ++k) {
        isDrag[k] = model.residuals[static_cast<std::size_t>(residuals[k])]->dimension == nullptr;
        hasDrag = hasDrag || isDrag[k];
    }
    // Looks at dimensions only, so a drag target that is out of reach does not count as a failure.
    auto dimensionsHold = [&](Problem& p) {
        Eigen::VectorXd r;
        p.residualVector(r);
        for (int row = 0; row < p.rows(); ++row)
            if (!isDrag[static_cast<std::size_t>(p.residualOfRow(row))] && std::abs(r[row]) > tolerance)
                return false;
        return true;
    };

    SolveOutcome outcome = solveLeastSquares(problem, tolerance, system);
    if (outcome == SolveOutcome::Stalled && hasDrag) {
        // The drag asks for more than the dimensions allow: solve them alone, then go as near to the targets as
        // they let, the dragged geometry weighing most.
        problem.setScaledUnknowns(start);
        for (std::size_t k = 0; k < residuals.size(); ++k)
            if (isDrag[k])
                problem.setActive(static_cast<int>(k), false);
        outcome = solveLeastSquares(problem, tolerance, system);
        if (outcome == SolveOutcome::Converged) {
            Eigen::VectorXd weights = Eigen::VectorXd::Ones(problem.columns());
            const Eigen::VectorXd goal = dragGoal(model, problem, start, weights);
            pullToward(problem, goal, &weights, tolerance, system);
        } else {
            // Not even the dimensions alone could be solved, so the steps below judge the part
            // from where it began.
            problem.setScaledUnknowns(start);
        }
    } else if (outcome == SolveOutcome::Converged && hasDrag) {
        // The targets are met; whatever they and the dimensions leave free is drawn back to where
        // it started.
        pullToward(problem, start, nullptr, tolerance, system);
    }

    std::vector<int> dimensionStatus(residuals.size(), D_SOLVED);
    std::vector<bool> blocked(residuals.size(), false);
    // An interrupted solve leaves values somewhere in between, so they are put back and nothing is
    // classified by rank. Geometry marked -1 is this part's to decide; other entries are left
    // alone.
    if (outcome == SolveOutcome::Aborted) {
        problem.setScaledUnknowns(start);
        for (std::size_t k = 0; k < residuals.size(); ++k)
            if (DCM_d_node* d = model.residuals[static_cast<std::size_t>(residuals[k])]->dimension)
                d->status = D_NOT_CONSISTENT;
        for (std::size_t i = 0; i < model.layouts.size(); ++i)
            geometryStatus[i] = geometryStatus[i] == -1 ? G_NOT_CONSISTENT : geometryStatus[i];
        return;
    }
    // A solve that did not converge still passes if each dimension row is within tolerance.
    if (outcome != SolveOutcome::Converged && !dimensionsHold(problem)) {
        // Set apart the dimensions that repeat earlier ones and solve the rest from the start again.
        for (std::size_t k = 0; k < residuals.size(); ++k)
            if (isDrag[k])
                problem.setActive(static_cast<int>(k), false);
        // Taken before the unknowns return to the start. One dependent row is enough to set its
        // whole residual block apart.
        const RankAnalysis ranks = analyseRank(problem);
        for (int row = 0; row < problem.rows(); ++row)
            if (ranks.dependentRow[static_cast<std::size_t>(row)])
                blocked[static_cast<std::size_t>(problem.residualOfRow(row))] = true;
        problem.setScaledUnknowns(start);
        for (std::size_t k = 0; k < residuals.size(); ++k)
            problem.setActive(static_cast<int>(k), !blocked[k] && !isDrag[k]);
        outcome = solveLeastSquares(problem, tolerance, system);
        if (outcome != SolveOutcome::Converged) {
            // Nothing consistent was found: the part stays where it stood.
            for (std::size_t k = 0; k < residuals.size(); ++k)
                problem.setActive(static_cast<int>(k), !isDrag[k]);
            // Measured where the second solve stopped, with the blocked dimensions switched on
            // again. Going back to the start first would judge the old position instead.
            Eigen::VectorXd r;
            problem.residualVector(r);
            std::vector<bool> failing(residuals.size(), false);
            for (int row = 0; row < problem.rows(); ++row)
                if (std::abs(r[row]) > tolerance)
                    failing[static_cast<std::size_t>(problem.residualOfRow(row))] = true;
            problem.setScaledUnknowns(start);
            for (std::size_t k = 0; k < residuals.size(); ++k)
                if (DCM_d_node* d = model.residuals[static_cast<std::size_t>(residuals[k])]->dimension)
                    d->status = failing[k] ? D_NOT_CONSISTENT_UNKNOWN : D_NOT_SOLVED;
            // Geometry on a failing dimension is marked as inconsistent, and the rest of the part
            // only as unchanged.
            for (std::size_t i = 0; i < model.layouts.size(); ++i) {
                if (geometryStatus[i] != -1)
                    continue;
                bool onFailing = false;
                for (std::size_t k = 0; k < residuals.size(); ++k)
                    if (failing[k])
                        if (DCM_d_node* d = model.residuals[static_cast<std::size_t>(residuals[k])]->dimension)
                            onFailing = onFailing || touches(*d, model.layouts[i]->node);
                geometryStatus[i] = onFailing ? G_NOT_CONSISTENT_UNKNOWN : G_NOT_CHANGED;
            }
            return;
        }
    }

    // The solution holds: classify what was set apart, then the rank of what is left.
    for (std::size_t k = 0; k < residuals.size(); ++k)
        problem.setActive(static_cast<int>(k), !isDrag[k]);
    // The blocked dimensions are active here, so this shows whether the solution found without
    // them happens to satisfy them too.
    Eigen::VectorXd r;
    problem.residualVector(r);
    for (std::size_t k = 0; k < residuals.size(); ++k) {
        if (!blocked[k])
            continue;
        bool holds = true;
        const int first = problem.firstRow(static_cast<int>(k));
        for (int row = 0; row < model.residuals[static_cast<std::size_t>(residuals[k])]->rows; ++row)
            holds = holds && std::abs(r[first + row]) <= tolerance;
        // With distances of 10 and 12 between the same two points, the one set apart misses its
        // value at the solution and is the contradiction. One that holds merely repeats what
        // others already say.
        dimensionStatus[k] = holds ? D_OVER_DEFINED : D_NOT_CONSISTENT_DIMENSIONS;
    }
    if (std::find(dimensionStatus.begin(), dimensionStatus.end(), D_NOT_CONSISTENT_DIMENSIONS) != dimensionStatus.end())
        for (int& status : dimensionStatus)
            if (status == D_OVER_DEFINED)
                status = D_NOT_CONSISTENT_OTHER;
    // Blocked and drag residuals are out, so `ranks` describes only the dimensions that were
    // solved. Its freedom values decide at the end what is under-defined.
    for (std::size_t k = 0; k < residuals.size(); ++k)
        problem.setActive(static_cast<int>(k), !blocked[k] && !isDrag[k]);
    const RankAnalysis ranks = analyseRank(problem);
    // In a part that holds an inconsistent dimension, what repeats another is part of the contradiction.
    const bool inconsistent =
        std::find(dimensionStatus.begin(), dimensionStatus.end(), D_NOT_CONSISTENT_DIMENSIONS) != dimensionStatus.end();
    // Finds repeats that never disturbed the solve. Two distances of 10 between the same points
    // converge at the first attempt, so nothing is blocked, and the dependent one is found only
    // here.
    for (int row = 0; row < problem.rows(); ++row)
        if (ranks.dependentRow[static_cast<std::size_t>(row)])
            dimensionStatus[static_cast<std::size_t>(problem.residualOfRow(row))] =
                inconsistent ? D_NOT_CONSISTENT_OTHER : D_OVER_DEFINED;
    // A rank below the number of columns means there is still room to move, which is used to stay
    // close to the start. With a drag this was settled above, and repeating it would undo the
    // drag.
    if (ranks.rank < problem.columns() && !hasDrag)
        pullToward(problem, start, nullptr, tolerance, system);

    // A dimension holds one status over all its residual blocks: the worst.
    auto worse = [](int a, int b) {
        auto weight = [](int s) {
            return s == D_NOT_CONSISTENT_DIMENSIONS ? 3 : s == D_NOT_CONSISTENT_OTHER ? 2 : s == D_OVER_DEFINED ? 1 : 0;
        };
        return weight(b) > weight(a) ? b : a;
    };
    // Two passes, because several blocks may belong to one dimension. Clearing them all first
    // keeps a status from an earlier evaluation out of the comparison; blocks with D_SOLVED and
    // D_OVER_DEFINED then give D_OVER_DEFINED.
    for (std::size_t k = 0; k < residuals.size(); ++k)
        if (DCM_d_node* d = model.residuals[static_cast<std::size_t>(residuals[k])]->dimension)
            d->status = D_UNKNOWN;
    for (std::size_t k = 0; k < residuals.size(); ++k)
        if (DCM_d_node* d = model.residuals[static_cast<std::size_t>(residuals[k])]->dimension)
            d->status = d->status == D_UNKNOWN ? dimensionStatus[k] : worse(d->status, dimensionStatus[k]);

    std::vector<int> column(model.x.size(), -1);
    for (std::size_t c = 0; c < unknowns.size(); ++c)
        column[static_cast<std::size_t>(unknowns[c])] = static_cast<int>(c);
    // The worst that a dimension of the part says of each geometry it touches, a spline's control points too.
    std::unordered_map<const DCM_g_node*, int> worst;
    // A geometry seen for the first time starts at 0, which ranks below the three conflict
    // statuses, so the order in which dimensions are visited does not matter.
    auto mark = [&worst](const DCM_g_node* g, int status) {
        int& w = worst[g];
        auto rank = [](int s) {
            return s == G_NOT_CONSISTENT_DIMENSIONS ? 3 : s == G_NOT_CONSISTENT_OTHER ? 2 : s == G_OVER_DEFINED ? 1 : 0;
        };
        if (rank(status) > rank(w))
            w = status;
    };
    for (const int k : residuals) {
        const DCM_d_node* d = model.residuals[static_cast<std::size_t>(k)]->dimension;
        if (d == nullptr || (d->status != D_NOT_CONSISTENT_DIMENSIONS && d->status != D_NOT_CONSISTENT_OTHER &&
                             d->status != D_OVER_DEFINED))
            continue;
        const int status = d->status == D_NOT_CONSISTENT_DIMENSIONS ? G_NOT_CONSISTENT_DIMENSIONS
                           : d->status == D_NOT_CONSISTENT_OTHER    ? G_NOT_CONSISTENT_OTHER
                                                                    : G_OVER_DEFINED;
        for (const DCM_g_node* g : d->geometries) {
            mark(g, status);
            if (g->type == DCM_SPLINE && g->spline != nullptr)
                for (const DCM_g_node* cp : g->spline->controlPoints)
                    mark(cp, status);
        }
    }
    std::vector<int> own;
    for (std::size_t i = 0; i < model.layouts.size(); ++i) {
        if (geometryStatus[i] != -1)
            continue;
        const Layout& l = *model.layouts[i];
        auto it = worst.find(l.node);
        int status = it != worst.end() && it->second != 0 ? it->second : G_WELL_DEFINED;
        // A conflict outranks freedom, so only geometry without one is tested. A single free
        // unknown is enough: a point held in x but not in y is G_UNDER_DEFINED.
        if (status == G_WELL_DEFINED) {
            own.clear();
            collectUnknowns(l, own);
            for (int u : own) {
                const int c = column[static_cast<std::size_t>(u)];
                if (c >= 0 && ranks.freedom[static_cast<std::size_t>(c)] > 1e-7)
                    status = G_UNDER_DEFINED;
            }
        }
        geometryStatus[i] = status;
    }
}

} // namespace

// An empty `only` solves everything; otherwise just the parts that hold the listed geometry are
// solved. The answer is true when each live dimension ends up solved, between fixed geometry or
// between members of a set, so an over-defined one makes it false even though it is met.
bool solveSystem(DCM_dimension_system& system, const std::vector<DCM_g_node*>& only,
                 const std::vector<DragTarget>& targets, EvaluationRecord& record)
{
    Model model;
    model.system = &system;
    buildGeometry(system, model);

    record = EvaluationRecord{};
    // Copies the shapes that buildGeometry has just read and the statuses from before this solve.
    // `after` starts equal to `before`, which is what splines and set members keep to the end.
    for (const auto& g : system.geometries)
        if (!g->erased)
            record.geometries.push_back({g.get(), g->status, g->shape, g->shape, false});
    for (const auto& d : system.dimensions)
        if (!d->erased)
            record.dimensions.push_back({d.get(), d->status});
    for (const auto& p : system.parameters)
        if (!p->erased)
            record.parameters.push_back({p.get(), p->value, p->value, false});
    record.valid = true;

    std::vector<DCM_d_node*> constant;
    for (const auto& d : system.dimensions) {
        if (d->erased)
            continue;
        const std::size_t before = model.residuals.size();
        if (!addDimensionResiduals(model, *d)) {
            d->status = D_NOT_CONSISTENT_UNKNOWN;
            continue;
        }
        // Stays false if the dimension added no residuals or if none of them depends on an
        // unknown. Solving cannot change such a dimension, so its status is settled without a
        // part.
        bool any = false;
        for (std::size_t k = before; k < model.residuals.size(); ++k)
            any = any || !model.residuals[k]->unknowns.empty();
        if (!any)
            constant.push_back(d.get());
    }
    for (const DragTarget& t : targets)
        addDragResiduals(model, t, 1.0);

    // Linking the first unknown to each of the others is enough: a residual on 3, 7 and 9 joins 3
    // with 7 and 3 with 9.
    Parts parts(model.x.size());
    for (const auto& r : model.residuals)
        for (std::size_t k = 1; k < r->unknowns.size(); ++k)
            parts.join(r->unknowns[0], r->unknowns[k]);
    // Unknowns of one geometry always belong together.
    for (const auto& l : model.layouts) {
        // A dimension on a circle's radius alone would otherwise leave its centre in another part,
        // and two parts would then decide one status.
        std::vector<int> own;
        collectUnknowns(*l, own);
        for (std::size_t k = 1; k < own.size(); ++k)
            parts.join(own[0], own[k]);
    }

    // -1 means not decided yet. Geometry without unknowns is settled here and is not overwritten
    // by a part later.
    std::vector<int> geometryStatus(model.layouts.size(), -1);
    for (std::size_t i = 0; i < model.layouts.size(); ++i) {
        const Layout& l = *model.layouts[i];
        std::vector<int> own;
        collectUnknowns(l, own);
        if (own.empty())
            geometryStatus[i] = l.type == DCM_SPLINE ? G_WELL_DEFINED : G_FIXED;
    }
    for (DCM_d_node* d : constant) {
        bool sameSet = !d->geometries.empty();
        for (DCM_g_node* g : d->geometries)
            sameSet = sameSet && g->set != nullptr && g->set == d->geometries.front()->set;
        d->status = sameSet ? D_BETWEEN_SET_MEMBERS : D_BETWEEN_FIXED;
    }
    // Dimensions inside one set move nothing of their own either.
    for (const auto& d : system.dimensions) {
        // One geometry alone would trivially share a set with itself, so a dimension needs at
        // least two to count as lying between members.
        if (d->erased || d->geometries.size() < 2)
            continue;
        bool sameSet = true;
        for (DCM_g_node* g : d->geometries)
            sameSet = sameSet && g->set != nullptr && g->set == d->geometries.front()->set;
        if (sameSet)
            d->status = D_BETWEEN_SET_MEMBERS;
    }

    // Indexed by root unknown; the entries of other unknowns stay empty.
    std::vector<std::vector<int>> partResiduals(model.x.size());
    std::vector<std::vector<int>> partUnknowns(model.x.size());
    for (std::size_t k = 0; k < model.residuals.size(); ++k)
        if (!model.residuals[k]->unknowns.empty())
            partResiduals[static_cast<std::size_t>(parts.find(model.residuals[k]->unknowns[0]))].push_back(
                static_cast<int>(k));
    // Covers unknowns without any residual too, so free geometry still gets a part and with it a
    // status.
    for (std::size_t u = 0; u < model.x.size(); ++u)
        partUnknowns[static_cast<std::size_t>(parts.find(static_cast<int>(u)))].push_back(static_cast<int>(u));

    // Read by root only, which is why the loop below marks the root of each unknown and not the
    // unknown itself.
    std::vector<bool> wanted(model.x.size(), only.empty());
    for (DCM_g_node* g : only)
        if (const Layout* l = model.layout(g)) {
            std::vector<int> own;
            collectUnknowns(*l, own);
            for (int u : own)
                wanted[static_cast<std::size_t>(parts.find(u))] = true;
        }

    bool allHold = true;
    for (std::size_t root = 0; root < model.x.size(); ++root) {
        if (partUnknowns[root].empty() || parts.find(static_cast<int>(root)) != static_cast<int>(root) || !wanted[root])
            continue;
        // Geometry of this part: the part decides its status.
        std::vector<int> status(model.layouts.size(), 0);
        for (std::size_t i = 0; i < model.layouts.size(); ++i) {
            std::vector<int> own;
            collectUnknowns(*model.layouts[i], own);
            // The first unknown speaks for all, since those of one geometry were joined above.
            const bool mine = !own.empty() && parts.find(own[0]) == static_cast<int>(root);
            status[i] = mine ? -1 : 0;
        }
        solvePart(system, model, partResiduals[root], partUnknowns[root], status);
        for (std::size_t i = 0; i < model.layouts.size(); ++i)
            if (status[i] != 0 && geometryStatus[i] == -1)
                geometryStatus[i] = status[i];
    }
    for (std::size_t i = 0; i < model.layouts.size(); ++i) {
        Layout& l = *model.layouts[i];
        if (geometryStatus[i] == -1)
            continue; // a part that was not solved keeps its statuses
        l.node->status = geometryStatus[i];
    }
    // A spline is as defined as its least defined control point.
    for (const auto& l : model.layouts)
        if (l->type == DCM_SPLINE && l->spline != nullptr) {
            int status = G_WELL_DEFINED;
            for (const Layout* cp : l->controlPoints)
                if (cp->node->status != G_WELL_DEFINED && cp->node->status != G_FIXED)
                    status = cp->node->status;
            l->node->status = status;
        }
    // Runs over the whole system, so dimensions of parts that were not solved count with the
    // status they had before.
    for (const auto& d : system.dimensions)
        if (!d->erased && d->status != D_SOLVED && d->status != D_BETWEEN_FIXED && d->status != D_BETWEEN_SET_MEMBERS)
            allHold = false;

    auto get = [&model](int i) { return model.x[static_cast<std::size_t>(i)]; };
    for (auto& state : record.geometries) {
        const Layout* l = model.layout(state.node);
        if (l == nullptr || isSet(l->type) == false) {
            if (l != nullptr && l->set == nullptr && l->type != DCM_SPLINE) {
                const ShapeOf<double> s = shapeOf<double>(*l, get);
                state.after = Shape{{s.p.x, s.p.y}, s.angle, s.a, s.b};
            }
            continue;
        }
        // A set reports the whole motion of its members: about its pivot, then moved.
        const ShapeOf<double> s = shapeOf<double>(*l, get);
        const Vec<double> pivot = l->pivot;
        // Members move about the pivot, but the record needs a turn and scale about the origin
        // followed by a shift, so the pivot's own motion goes into the shift. With the pivot (2,
        // 0) and a quarter turn the shift is (2, -2); a member at (3, 0) turns to (0, 3) and lands
        // on (2, 1), just as it does about the pivot.
        const Vec<double> moved = pivot + s.p - scaled(rotated(pivot, s.angle), s.a);
        // The motion is relative to where the members stood, so the state before is no motion at
        // all.
        state.before = Shape{{0.0, 0.0}, 0.0, 1.0, 0.0};
        state.after = Shape{{moved.x, moved.y}, s.angle, s.a, 0.0};
    }
    for (auto& state : record.parameters)
        state.after = model.parameterValue(state.node);
    return allHold;
}

} // namespace kodb::constraints
