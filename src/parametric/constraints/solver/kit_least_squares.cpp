/*
 * Turns a chosen group of residuals and unknowns into a sparse least-squares problem, solves it in
 * place on the shared model, and analyses its rank. The solvers read scaled unknowns, compute a
 * step from the Jacobian, write the trial point into the model, and then either rebuild Jacobian
 * and residuals there or put the old point back. The dog-leg loop runs first and hands its last
 * accepted point to the damped loop when it gets stuck. Pulling toward a goal alternates a linear
 * move with a full solve back onto the constraints. A trial overwrites the model's unknowns, so a
 * rejected one must be undone before returning.
 */
#include "parametric/constraints/solver/kit_least_squares.h"

#include <Eigen/SparseCholesky>
#include <Eigen/SparseQR>

#include <algorithm>
#include <cmath>

namespace kodb::constraints {

// The model is held by reference and must outlive the problem. The column lookup gets its size
// from the unknowns present now, so unknowns added to the model later have no entry in it.
Problem::Problem(Model& model, std::vector<int> residuals, std::vector<int> unknowns)
    : mModel(model), mResiduals(std::move(residuals)), mUnknowns(std::move(unknowns)), mLocal(model.x.size(), -1),
      mActive(mResiduals.size(), true), mScale(mResiduals.size(), 1.0)
{
    for (std::size_t c = 0; c < mUnknowns.size(); ++c)
        mLocal[static_cast<std::size_t>(mUnknowns[c])] = static_cast<int>(c);
    // Rows are numbered consecutively in residual order. Residuals of 2, 1 and 3 rows get first
    // rows 0, 2 and 3, the row-to-residual table reads 0, 0, 1, 2, 2, 2, and the total is 6. Both
    // tables hold positions in this problem's list, not indices into the model.
    for (std::size_t k = 0; k < mResiduals.size(); ++k) {
        mFirstRow.push_back(mRows);
        const int rows = model.residuals[static_cast<std::size_t>(mResiduals[k])]->rows;
        for (int r = 0; r < rows; ++r)
            mRowResidual.push_back(static_cast<int>(k));
        mRows += rows;
    }
}

Eigen::VectorXd Problem::scaledUnknowns() const
{
    Eigen::VectorXd y(columns());
    for (std::size_t c = 0; c < mUnknowns.size(); ++c) {
        const std::size_t i = static_cast<std::size_t>(mUnknowns[c]);
        y[static_cast<Eigen::Index>(c)] = mModel.x[i] * mModel.weights[i];
    }
    return y;
}

// Inverse of scaledUnknowns, so a weight must not be zero. Unknowns outside this problem keep
// their values.
void Problem::setScaledUnknowns(const Eigen::VectorXd& y)
{
    for (std::size_t c = 0; c < mUnknowns.size(); ++c) {
        const std::size_t i = static_cast<std::size_t>(mUnknowns[c]);
        mModel.x[i] = y[static_cast<Eigen::Index>(c)] / mModel.weights[i];
    }
}

void Problem::residualVector(Eigen::VectorXd& r) const
{
    // Inactive residuals are skipped below, so their rows keep this zero and the row numbering
    // stays the same whichever residuals are active.
    r.setZero(mRows);
    // A residual writes all its rows here, so none may have more than eight.
    double out[8];
    for (std::size_t k = 0; k < mResiduals.size(); ++k) {
        if (!mActive[k])
            continue;
        const Residual& res = *mModel.residuals[static_cast<std::size_t>(mResiduals[k])];
        res.value(mModel.x, out);
        for (int row = 0; row < res.rows; ++row)
            r[mFirstRow[k] + row] = out[row] * mScale[k];
    }
}

// Fills both outputs at the same point, which the solvers rely on: after an accepted step one call
// brings matrix and residuals up to date together.
void Problem::jacobian(Eigen::SparseMatrix<double>& j, Eigen::VectorXd& r) const
{
    r.setZero(mRows);
    std::vector<Eigen::Triplet<double>> entries;
    entries.reserve(static_cast<std::size_t>(mRows) * 6);
    std::vector<double> derivatives;
    double out[8];
    for (std::size_t k = 0; k < mResiduals.size(); ++k) {
        if (!mActive[k])
            continue;
        const Residual& res = *mModel.residuals[static_cast<std::size_t>(mResiduals[k])];
        const std::size_t n = res.unknowns.size();
        // Cleared for each residual, so no derivative of the previous one carries over.
        derivatives.assign(static_cast<std::size_t>(res.rows) * n, 0.0);
        res.jacobian(mModel.x, out, derivatives.data());
        for (int row = 0; row < res.rows; ++row) {
            r[mFirstRow[k] + row] = out[row] * mScale[k];
            for (std::size_t c = 0; c < n; ++c) {
                const std::size_t global = static_cast<std::size_t>(res.unknowns[c]);
                // A residual may read unknowns that this problem does not solve for. Their column
                // is -1 and their derivatives are dropped, which treats them as constants.
                const int column = mLocal[global];
                const double v = derivatives[static_cast<std::size_t>(row) * n + c];
                // The solver works in y = x * weight, so by the chain rule the derivative is
                // divided by the weight. A derivative of 6 with weight 2 and scale 1 becomes 3.
                // Entries landing on the same row and column are summed by setFromTriplets.
                if (column >= 0 && v != 0.0)
                    entries.emplace_back(mFirstRow[k] + row, column, v * mScale[k] / mModel.weights[global]);
            }
        }
    }
    j.resize(mRows, columns());
    j.setFromTriplets(entries.begin(), entries.end());
    j.makeCompressed();
}

namespace {

/// Solves (J Jt + mu I) z = rhs, the normal equations of the least-norm step, keeping the pattern's analysis
/// from one iteration to the next.
class NormalSolver
{
public:
    bool solve(const Eigen::SparseMatrix<double>& j, const Eigen::VectorXd& rhs, double mu, Eigen::VectorXd& z)
    {
        Eigen::SparseMatrix<double> a = j * j.transpose();
        double biggest = 0.0;
        for (Eigen::Index k = 0; k < a.outerSize(); ++k)
            biggest = std::max(biggest, a.coeff(k, k));
        // The shift follows the largest diagonal entry, so it stays small relative to the matrix:
        // with mu 1e-14 and a largest entry of 400 it is 4e-12. The floor of 1 keeps it above zero
        // when the Jacobian vanishes.
        const double shift = mu * std::max(1.0, biggest);
        Eigen::SparseMatrix<double> identity(a.rows(), a.cols());
        identity.setIdentity();
        // Inactive residuals leave zero rows in J Jt, which alone would make it singular. The
        // shift gives those rows a positive diagonal, and as their right-hand side is zero they
        // add nothing to the step.
        a += identity * shift;
        a.makeCompressed();
        if (!mAnalysed || mPatternRows != a.rows() || mPatternNonZeros != a.nonZeros()) {
            mLdlt.analyzePattern(a);
            mAnalysed = true;
            mPatternRows = a.rows();
            mPatternNonZeros = a.nonZeros();
        }
        mLdlt.factorize(a);
        if (mLdlt.info() != Eigen::Success)
            return false;
        z = mLdlt.solve(rhs);
        return z.allFinite();
    }

private:
    Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> mLdlt;
    bool mAnalysed = false;
    Eigen::Index mPatternRows = -1;
    Eigen::Index mPatternNonZeros = -1;
};

/// The least-norm Gauss-Newton step, made well posed by a small shift that grows while the factorisation fails.
bool leastNormStep(NormalSolver& solver, const Eigen::SparseMatrix<double>& j, const Eigen::VectorXd& r, double mu,
                   Eigen::VectorXd& step)
{
    Eigen::VectorXd z;
    // Each failure multiplies the shift by 100. Starting at 1e-14, the sixth and last attempt uses
    // 1e-4.
    for (int attempt = 0; attempt < 6; ++attempt, mu *= 100.0)
        if (solver.solve(j, r, mu, z)) {
            step = -(j.transpose() * z);
            return step.allFinite();
        }
    return false;
}

bool aborted(const DCM_dimension_system& system)
{
    return callSlot<AbortFn>(system, DCM_ABORT, 0) != 0;
}

/// A dog-leg step inside the trust region between the steepest descent and the Gauss-Newton step.
Eigen::VectorXd dogLeg(const Eigen::SparseMatrix<double>& j, const Eigen::VectorXd& r, const Eigen::VectorXd& gn,
                       double radius)
{
    // The full Gauss-Newton step is taken whenever it fits, which gives fast convergence near a
    // solution.
    if (gn.norm() <= radius)
        return gn;
    const Eigen::VectorXd g = j.transpose() * r;
    const double gg = g.squaredNorm();
    const Eigen::VectorXd jg = j * g;
    const double jgjg = jg.squaredNorm();
    // Without a usable gradient the quotient below would divide by zero, so the Gauss-Newton step
    // is merely shortened to the radius.
    if (gg == 0.0 || jgjg == 0.0)
        return gn * (radius / gn.norm());
    // The minimiser of the linearised residual along the steepest descent direction. If it already
    // reaches the radius, the step follows that direction just to the boundary.
    const Eigen::VectorXd sd = -(gg / jgjg) * g;
    if (sd.norm() >= radius)
        return -g * (radius / std::sqrt(gg));
    const Eigen::VectorXd d = gn - sd;
    const double a = d.squaredNorm();
    const double b = 2.0 * sd.dot(d);
    const double c = sd.squaredNorm() - radius * radius;
    // Finds where the line from sd to gn crosses the boundary, by solving |sd + tau d| = radius
    // for its positive root. With sd = (1, 0), gn = (3, 0) and radius 2, a = 4, b = 4 and c = -3,
    // so tau = 0.5 and the step is (2, 0). The inner maximum keeps rounding from producing a
    // negative root argument.
    const double tau = (-b + std::sqrt(std::max(0.0, b * b - 4.0 * a * c))) / (2.0 * a);
    return sd + tau * d;
}

// Uses the shift of the normal equations as damping: a larger lambda gives a shorter, more
// cautious step. Unknowns always end at the last accepted point, since a trial that does not lower
// the residual is undone.
SolveOutcome levenbergMarquardt(Problem& problem, double tolerance, const DCM_dimension_system& system)
{
    Eigen::SparseMatrix<double> j;
    Eigen::VectorXd r;
    Eigen::VectorXd trial;
    NormalSolver solver;
    problem.jacobian(j, r);
    double lambda = 1e-3;
    for (int iteration = 0; iteration < 200; ++iteration) {
        if (r.lpNorm<Eigen::Infinity>() <= tolerance)
            return SolveOutcome::Converged;
        if (aborted(system))
            return SolveOutcome::Aborted;
        Eigen::VectorXd step;
        if (!leastNormStep(solver, j, r, lambda, step))
            return SolveOutcome::Stalled;
        const Eigen::VectorXd y = problem.scaledUnknowns();
        problem.setScaledUnknowns(y + step);
        problem.residualVector(trial);
        // A trial with NaN residuals fails this comparison too and is rejected.
        if (trial.squaredNorm() < r.squaredNorm()) {
            lambda = std::max(lambda / 3.0, 1e-15);
            problem.jacobian(j, r);
        } else {
            problem.setScaledUnknowns(y);
            // After a rejection the Jacobian and residuals still belong to the restored point and
            // are reused with more damping. From 1e-3, nineteen rejections in a row push lambda
            // past 1e10 and end the solve.
            lambda *= 5.0;
            if (lambda > 1e10)
                return SolveOutcome::Stalled;
        }
        if (step.norm() <= 1e-15 * (1.0 + y.norm()) && r.lpNorm<Eigen::Infinity>() > tolerance)
            return SolveOutcome::Stalled;
    }
    return r.lpNorm<Eigen::Infinity>() <= tolerance ? SolveOutcome::Converged : SolveOutcome::Stalled;
}

} // namespace

SolveOutcome solveLeastSquares(Problem& problem, double tolerance, const DCM_dimension_system& system)
{
    if (problem.columns() == 0 || problem.rows() == 0)
        return SolveOutcome::Converged;
    Eigen::SparseMatrix<double> j;
    Eigen::VectorXd r;
    Eigen::VectorXd trial;
    NormalSolver solver;
    problem.jacobian(j, r);
    double radius = std::max(1.0, r.norm());
    int rejected = 0;
    for (int iteration = 0; iteration < 100; ++iteration) {
        if (r.lpNorm<Eigen::Infinity>() <= tolerance)
            return SolveOutcome::Converged;
        if (aborted(system))
            return SolveOutcome::Aborted;
        Eigen::VectorXd gn;
        if (!leastNormStep(solver, j, r, 1e-14, gn))
            break;
        const Eigen::VectorXd step = dogLeg(j, r, gn, radius);
        const double predicted = r.squaredNorm() - (r + j * step).squaredNorm();
        const Eigen::VectorXd y = problem.scaledUnknowns();
        problem.setScaledUnknowns(y + step);
        problem.residualVector(trial);
        const double actual = r.squaredNorm() - trial.squaredNorm();
        // Compares the real drop of the squared residual with the drop the linear model promised.
        // A promised 5 and an actual 4 give 0.8, enough to double the radius if the step also
        // reached the boundary.
        const double rho = predicted > 0.0 ? actual / predicted : -1.0;
        if (rho > 1e-4 && actual > 0.0) {
            rejected = 0;
            if (rho > 0.75 && step.norm() >= 0.99 * radius)
                radius *= 2.0;
            else if (rho < 0.25)
                radius = 0.25 * step.norm();
            problem.jacobian(j, r);
        } else {
            problem.setScaledUnknowns(y);
            // Shrinks from the step's length, not from the old radius. With radius 8 and a
            // Gauss-Newton step of length 1, a quarter of the radius would be 2 and the same step
            // would come back; 0.25 forces a shorter one.
            radius = 0.25 * step.norm();
            if (++rejected > 12 || radius <= 1e-14 * (1.0 + y.norm()))
                break;
        }
    }
    if (r.lpNorm<Eigen::Infinity>() <= tolerance)
        return SolveOutcome::Converged;
    // Continues from the last accepted point, with a fresh iteration budget and its own damping.
    return levenbergMarquardt(problem, tolerance, system);
}

void pullToward(Problem& problem, const Eigen::VectorXd& goal, const Eigen::VectorXd* weights, double tolerance,
                const DCM_dimension_system& system)
{
    Eigen::SparseMatrix<double> j;
    Eigen::VectorXd r;
    Eigen::VectorXd trial;
    NormalSolver solver;
    const Eigen::VectorXd w = weights != nullptr ? *weights : Eigen::VectorXd::Ones(problem.columns());
    // Weights are inverted, so none may be zero.
    const Eigen::VectorXd inverse = w.cwiseInverse();
    for (int iteration = 0; iteration < 30; ++iteration) {
        problem.jacobian(j, r);
        // In u = w y the step to the nearest point of the linearised solution set is
        // -offset + Ju^t (Ju Ju^t)^-1 (Ju offset - r), with Ju = J w^-1.
        const Eigen::SparseMatrix<double> ju = j * inverse.asDiagonal();
        const Eigen::VectorXd y = problem.scaledUnknowns();
        const Eigen::VectorXd offset = w.cwiseProduct(y - goal);
        Eigen::VectorXd z;
        if (!solver.solve(ju, ju * offset - r, 1e-14, z))
            return;
        const Eigen::VectorXd step = inverse.cwiseProduct(-offset + ju.transpose() * z);
        if (!step.allFinite() || step.norm() <= 1e-12 * (1.0 + y.norm()))
            return;
        // The linear step leaves the solution set where it bends: solve back onto it, shortening the step
        // until the point found lies nearer the goal.
        bool accepted = false;
        // Tries at most ten fractions, from 1 down to 1/512. Each starts again from y, because the
        // solve back onto the constraints may have moved the unknowns.
        for (double fraction = 1.0; fraction > 1e-3 && !accepted; fraction *= 0.5) {
            problem.setScaledUnknowns(y + fraction * step);
            problem.residualVector(trial);
            const bool holds = trial.lpNorm<Eigen::Infinity>() <= tolerance ||
                               solveLeastSquares(problem, tolerance, system) == SolveOutcome::Converged;
            // Demanding a strictly smaller weighted distance keeps the loop from drifting along
            // the solution set without gaining on the goal.
            accepted = holds && w.cwiseProduct(problem.scaledUnknowns() - goal).norm() < offset.norm() * (1.0 - 1e-12);
        }
        if (!accepted) {
            problem.setScaledUnknowns(y);
            return;
        }
    }
}

RankAnalysis analyseRank(const Problem& problem)
{
    RankAnalysis result;
    const int n = problem.columns();
    result.dependentRow.assign(static_cast<std::size_t>(problem.rows()), false);
    result.freedom.assign(static_cast<std::size_t>(n), 0.0);
    if (n == 0)
        return result;
    Eigen::SparseMatrix<double> j;
    Eigen::VectorXd r;
    problem.jacobian(j, r);
    // Rows in their order become the columns of Jt, so that a row that repeats earlier rows is the one set apart.
    Eigen::SparseMatrix<double> jt = j.transpose();
    jt.makeCompressed();
    if (problem.rows() > 0) {
        Eigen::SparseQR<Eigen::SparseMatrix<double>, Eigen::NaturalOrdering<int>> qr;
        double biggest = 0.0;
        for (Eigen::Index c = 0; c < jt.cols(); ++c)
            biggest = std::max(biggest, jt.col(c).norm());
        // Pivots below this count as zero. With a largest row norm of 50 the threshold is 5e-8.
        qr.setPivotThreshold(1e-9 * std::max(1.0, biggest));
        qr.compute(jt);
        if (qr.info() != Eigen::Success)
            return result;
        result.rank = static_cast<int>(qr.rank());
        const auto& permutation = qr.colsPermutation().indices();
        for (Eigen::Index k = result.rank; k < permutation.size(); ++k) {
            const int row = permutation[k];
            if (row >= 0 && row < problem.rows())
                result.dependentRow[static_cast<std::size_t>(row)] = true;
        }
        const int free = n - result.rank;
        if (free > 0) {
            // The columns of Q after the first `rank` are orthogonal to every independent row of
            // J, so they span its null space. Multiplying Q by these unit vectors extracts just
            // those columns.
            Eigen::MatrixXd tail = Eigen::MatrixXd::Zero(n, free);
            for (int k = 0; k < free; ++k)
                tail(result.rank + k, k) = 1.0;
            const Eigen::MatrixXd nullSpace = qr.matrixQ() * tail;
            // The basis is orthonormal, so each value lies between 0 (held) and 1 (entirely free),
            // up to rounding. For the single row (1, 1) the null space is (1, -1)/sqrt(2), and
            // both unknowns get about 0.707.
            for (int c = 0; c < n; ++c)
                result.freedom[static_cast<std::size_t>(c)] = nullSpace.row(c).norm();
        }
        // Rows of inactive residuals are zero and always fall among the dependent ones: they say nothing.
        for (int row = 0; row < problem.rows(); ++row)
            if (!problem.active(problem.residualOfRow(row)))
                result.dependentRow[static_cast<std::size_t>(row)] = false;
    } else {
        // With no rows nothing restrains the unknowns, so each is fully free.
        result.freedom.assign(static_cast<std::size_t>(n), 1.0);
    }
    return result;
}

} // namespace kodb::constraints
