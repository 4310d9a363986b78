#pragma once

// Least squares over one part of a model: the residual rows of some residuals in some unknowns, solved by a
// trust-region Newton method with Levenberg-Marquardt as the fallback, and the rank analysis of its Jacobian.

#include "parametric/constraints/solver/kit_model.h"

#include <Eigen/Sparse>

#include <vector>

namespace kodb::constraints {

class Problem
{
public:
    Problem(Model& model, std::vector<int> residuals, std::vector<int> unknowns);

    int rows() const { return mRows; }
    int columns() const { return static_cast<int>(mUnknowns.size()); }
    const std::vector<int>& residuals() const { return mResiduals; }
    const std::vector<int>& unknowns() const { return mUnknowns; }
    /// The residual that a row belongs to.
    int residualOfRow(int row) const { return mRowResidual[static_cast<std::size_t>(row)]; }
    int firstRow(int residualPosition) const { return mFirstRow[static_cast<std::size_t>(residualPosition)]; }

    /// Rows of inactive residuals count as zero.
    void setActive(int residualPosition, bool active) { mActive[static_cast<std::size_t>(residualPosition)] = active; }
    bool active(int residualPosition) const { return mActive[static_cast<std::size_t>(residualPosition)]; }
    /// Weighs a residual's rows against the others.
    void setScale(int residualPosition, double scale) { mScale[static_cast<std::size_t>(residualPosition)] = scale; }

    /// The unknowns in the solve's scaled form (each times its weight) and back.
    Eigen::VectorXd scaledUnknowns() const;
    void setScaledUnknowns(const Eigen::VectorXd& y);

    void residualVector(Eigen::VectorXd& r) const;
    /// The Jacobian with respect to the scaled unknowns, and the residuals with it.
    void jacobian(Eigen::SparseMatrix<double>& j, Eigen::VectorXd& r) const;

private:
    Model& mModel;
    std::vector<int> mResiduals;
    std::vector<int> mUnknowns;
    std::vector<int> mLocal; // global unknown -> column, -1 outside
    std::vector<int> mRowResidual;
    std::vector<int> mFirstRow;
    std::vector<bool> mActive;
    std::vector<double> mScale;
    int mRows = 0;
};

enum class SolveOutcome {
    Converged,
    Stalled,
    Aborted,
};

/// Brings the residuals below `tolerance` from where the unknowns stand, with steps of least norm, so that the
/// solution found lies near the start.
SolveOutcome solveLeastSquares(Problem& problem, double tolerance, const DCM_dimension_system& system);

/// Moves a solution, keeping its residuals below `tolerance`, to the nearest solution to `goal` (scaled), each
/// unknown's distance weighed by `weights` (none: all alike).
void pullToward(Problem& problem, const Eigen::VectorXd& goal, const Eigen::VectorXd* weights, double tolerance,
                const DCM_dimension_system& system);

struct RankAnalysis
{
    int rank = 0;
    std::vector<bool> dependentRow; // rows that add nothing to the rows before them
    std::vector<double> freedom;    // per column: how far the null space reaches into it
};

/// The rank of the Jacobian's active rows, taken in row order, and its null space.
RankAnalysis analyseRank(const Problem& problem);

} // namespace kodb::constraints
