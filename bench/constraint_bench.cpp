/*
 * Builds the same staircase in two solvers, one small class for each, and times repeated solves of
 * both side by side. Each constructor creates the whole sketch and solves it once, so the timed
 * calls to solveWith start from a solved figure and change a single length. On the DCM side the
 * solver is given pointers to the structs here and reads and moves them through registered
 * callbacks; on the slvs side flat arrays are passed in at every solve. Without
 * KODB_BENCH_PEER_SOLVER the measurement prints a notice and yields no row.
 */
#include "harness.h"

#include "parametric/constraints/solver/kit.h"

#if KODB_BENCH_PEER_SOLVER
#include <cstring> // the peer header uses memset without including it

#include <slvs.h>
#endif

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

// A staircase of 200 segments, each horizontal or vertical in turn with its length given, joined end to end and
// fixed at its first point; the figure is one solve after the length of the middle segment changed. The kit is
// handed the sketch as a constraint group hands it over: lines with their end points on them, the joints as
// coincidences, horizontal and vertical as parallels to two fixed datum lines. The yardstick, taken in the same
// run, is the same sketch solved by the peer solver library in its own form (segments over shared points).

namespace {

using namespace kodbbench;

constexpr int kSegments = 200;
// Even segments are horizontal, so segment 100 is too: a change of its length from 10 to 12 shifts
// the 99 segments after it by 2 along x.
constexpr int kChanged = kSegments / 2;

// A point uses only x and y; a line also has the direction dx, dy through that position.
struct Geometry
{
    int type = DCM_POINT;
    double x = 0, y = 0, dx = 1, dy = 0;
};

struct Dimension
{
    int type = DCM_DISTANCE;
    double value = 0;
};

Geometry* G(void* p)
{
    return static_cast<Geometry*>(p);
}
Dimension* D(void* p)
{
    return static_cast<Dimension*>(p);
}

// The table stores every callback under one function type, so the signature is lost here and each
// lambda must match what its slot expects. The unary plus at the callers turns a lambda without
// captures into the plain function pointer this cast needs.
template <typename F>
DCM_frustum_function slot(F f)
{
    return reinterpret_cast<DCM_frustum_function>(f);
}

class Staircase
{
public:
    Staircase() : mSystem(DCM_create_dimension_system(1e-8, 1000))
    {
        DCM_frustum_functions table;
        DCM_enquire_frustum_functions(mSystem, &table);
        table.slot[DCM_G_IDENTIFY] = slot(+[](void* ag) { return G(ag)->type; });
        // Shared by the point and line slots, since both kinds keep their position in the same two
        // fields.
        auto position = +[](double out[2], void* ag) {
            out[0] = G(ag)->x;
            out[1] = G(ag)->y;
        };
        table.slot[DCM_POINT_POINT] = slot(position);
        table.slot[DCM_LINE_POINT] = slot(position);
        table.slot[DCM_LINE_DIRECTION] = slot(+[](double out[2], void* ag) {
            out[0] = G(ag)->dx;
            out[1] = G(ag)->dy;
        });
        table.slot[DCM_DIMENSION_TYPE] = slot(+[](void* ad) { return D(ad)->type; });
        table.slot[DCM_DIMENSION_VALUE] = slot(+[](void* ad) { return D(ad)->value; });
        // t is a 2 by 3 matrix in row order. The position takes all of it, the direction only the
        // turning part without t[2] and t[5]: with t = {1, 0, 2, 0, 1, 0} the point (5, 3) goes to
        // (7, 3) and the direction stays. The results go into locals first because each one needs
        // the old values of both coordinates.
        table.slot[DCM_TRANSFORM] = slot(+[](const double t[6], void* ag) {
            Geometry& g = *G(ag);
            const double x = t[0] * g.x + t[1] * g.y + t[2];
            const double y = t[3] * g.x + t[4] * g.y + t[5];
            const double dx = t[0] * g.dx + t[1] * g.dy;
            const double dy = t[3] * g.dx + t[4] * g.dy;
            g = {g.type, x, y, dx, dy};
        });
        DCM_register_frustum_functions(mSystem, &table);

        Geometry& horizontal = add({DCM_LINE, 0, 0, 1, 0});
        Geometry& vertical = add({DCM_LINE, 0, 0, 0, 1});
        DCM_fix(mSystem, node(horizontal));
        DCM_fix(mSystem, node(vertical));
        Geometry* previousEnd = nullptr;
        double x = 0;
        double y = 0;
        for (int i = 0; i < kSegments; ++i) {
            const bool across = i % 2 == 0;
            // Drawn a little off, as a user draws it.
            const double nx = x + (across ? 10.3 : 0.2);
            const double ny = y + (across ? -0.1 : 9.8);
            Geometry& line = add({DCM_LINE, x, y, nx - x, ny - y});
            Geometry& start = add({DCM_POINT, x, y});
            Geometry& end = add({DCM_POINT, nx, ny});
            dimension(DCM_COINCIDENT, 0, start, line);
            dimension(DCM_COINCIDENT, 0, end, line);
            // The first segment has no neighbour before it, so its start is pinned instead; the
            // other 199 are joined to the end of the one before. With the two datum lines this
            // makes 602 geometries and 999 dimensions.
            if (previousEnd != nullptr)
                dimension(DCM_COINCIDENT, 0, *previousEnd, start);
            else
                DCM_fix(mSystem, node(start));
            dimension(DCM_PARALLEL, 0, across ? horizontal : vertical, line);
            Dimension& length = dimension(DCM_DISTANCE, 10, start, end);
            if (i == kChanged)
                mChanged = &length;
            previousEnd = &end;
            x = nx;
            y = ny;
        }
        check(DCM_evaluate(mSystem, 0, nullptr, 1) == 0);
    }
    // The body runs before the members are destroyed, so the system goes while the geometry and
    // dimensions it was given pointers to still exist.
    ~Staircase() { DCM_delete_dimension_system(mSystem); }
    Staircase(const Staircase&) = delete;
    Staircase& operator=(const Staircase&) = delete;

    // Only the stored value changes here; the solver gets it through the DCM_DIMENSION_VALUE
    // callback. The geometry keeps the positions of the last solve, which the transform callback
    // wrote into it.
    void solveWith(double length)
    {
        mChanged->value = length;
        check(DCM_evaluate(mSystem, 0, nullptr, 1) == 0);
    }

private:
    Geometry& add(Geometry g)
    {
        // Each struct has its own allocation because the solver, previousEnd and the references in
        // the constructor keep its address while the vector grows. mNodes gets its entry in the
        // same step, so that equal indexes in the two vectors belong together.
        mGeometry.push_back(std::make_unique<Geometry>(g));
        mNodes.push_back(DCM_add_g(mSystem, mGeometry.back().get()));
        check(mNodes.back() != nullptr);
        return *mGeometry.back();
    }
    Dimension& dimension(int type, double value, Geometry& a, Geometry& b)
    {
        mDimensions.push_back(std::make_unique<Dimension>(Dimension{type, value}));
        check(DCM_add_d(mSystem, mDimensions.back().get(), node(a), node(b)) != nullptr);
        return *mDimensions.back();
    }
    // Finds the node by the address of the geometry, so a copy of a Geometry gives nullptr. The
    // search is linear, but it runs only while the sketch is built, outside the timed solves.
    DCM_g_node* node(const Geometry& g)
    {
        for (std::size_t i = 0; i < mGeometry.size(); ++i)
            if (mGeometry[i].get() == &g)
                return mNodes[i];
        return nullptr;
    }

    DCM_dimension_system* mSystem;
    std::vector<std::unique_ptr<Geometry>> mGeometry;
    std::vector<DCM_g_node*> mNodes;
    std::vector<std::unique_ptr<Dimension>> mDimensions;
    Dimension* mChanged = nullptr;
};

#if KODB_BENCH_PEER_SOLVER
class PeerStaircase
{
public:
    PeerStaircase()
    {
        // Group 1: the work plane through the origin; group 2: the sketch.
        mParams.push_back(Slvs_MakeParam(1, 1, 0));
        mParams.push_back(Slvs_MakeParam(2, 1, 0));
        mParams.push_back(Slvs_MakeParam(3, 1, 0));
        mEntities.push_back(Slvs_MakePoint3d(101, 1, 1, 2, 3));
        double qw, qx, qy, qz;
        Slvs_MakeQuaternion(1, 0, 0, 0, 1, 0, &qw, &qx, &qy, &qz);
        mParams.push_back(Slvs_MakeParam(4, 1, qw));
        mParams.push_back(Slvs_MakeParam(5, 1, qx));
        mParams.push_back(Slvs_MakeParam(6, 1, qy));
        mParams.push_back(Slvs_MakeParam(7, 1, qz));
        mEntities.push_back(Slvs_MakeNormal3d(102, 1, 4, 5, 6, 7));
        mEntities.push_back(Slvs_MakeWorkplane(200, 1, 101, 102));
        Slvs_hParam param = 10;
        Slvs_hEntity entity = 300;
        Slvs_hConstraint constraint = 1;
        double x = 0;
        double y = 0;
        auto point = [&](double px, double py) {
            mParams.push_back(Slvs_MakeParam(param, 2, px));
            mParams.push_back(Slvs_MakeParam(param + 1, 2, py));
            mEntities.push_back(Slvs_MakePoint2d(entity, 2, 200, param, param + 1));
            param += 2;
            return entity++;
        };
        Slvs_hEntity previous = point(0, 0);
        mConstraints.push_back(Slvs_MakeConstraint(constraint++, 2, SLVS_C_WHERE_DRAGGED, 200, 0, previous, 0, 0, 0));
        for (int i = 0; i < kSegments; ++i) {
            const bool across = i % 2 == 0;
            const double nx = x + (across ? 10.3 : 0.2);
            const double ny = y + (across ? -0.1 : 9.8);
            const Slvs_hEntity end = point(nx, ny);
            const Slvs_hEntity line = entity++;
            mEntities.push_back(Slvs_MakeLineSegment(line, 2, 200, previous, end));
            mConstraints.push_back(Slvs_MakeConstraint(constraint++, 2, across ? SLVS_C_HORIZONTAL : SLVS_C_VERTICAL,
                                                       200, 0, 0, 0, line, 0));
            // Taken just before the distance is added, so the size is the index it will get: one
            // pin, two constraints for each of 100 segments and one orientation make 202. An index
            // stays valid when the vector reallocates, a pointer would not.
            if (i == kChanged)
                mChanged = mConstraints.size();
            mConstraints.push_back(
                Slvs_MakeConstraint(constraint++, 2, SLVS_C_PT_PT_DISTANCE, 200, 10, previous, end, 0, 0));
            previous = end;
            x = nx;
            y = ny;
        }
        // One entry per constraint leaves room for the solver to list all of them as failed.
        mFailed.resize(mConstraints.size());
        solveWith(10);
    }

    void solveWith(double length)
    {
        mConstraints[mChanged].valA = length;
        Slvs_System system{};
        system.param = mParams.data();
        system.params = static_cast<int>(mParams.size());
        system.entity = mEntities.data();
        system.entities = static_cast<int>(mEntities.size());
        system.constraint = mConstraints.data();
        system.constraints = static_cast<int>(mConstraints.size());
        system.failed = mFailed.data();
        system.faileds = static_cast<int>(mFailed.size());
        // Only group 2 is solved, so the work plane in group 1 stays put. The library writes the
        // solved values back into mParams, and the next call starts from them.
        Slvs_Solve(&system, 2);
        check(system.result == SLVS_RESULT_OKAY);
    }

private:
    std::vector<Slvs_Param> mParams;
    std::vector<Slvs_Entity> mEntities;
    std::vector<Slvs_Constraint> mConstraints;
    std::vector<Slvs_hConstraint> mFailed;
    std::size_t mChanged = 0;
};
#endif

std::vector<Row> measureConstraintSolve()
{
#if KODB_BENCH_PEER_SOLVER
    Staircase ours;
    PeerStaircase peer;
    // Each run changes the length back and forth; the two solvers take turns, best of seven each, so that a busy
    // machine slows both alike.
    double oursBest = 0;
    double peerBest = 0;
    double length = 10;
    for (int round = 0; round < 7; ++round) {
        // Both sketches were built with length 10, so the first round sets 12 and the following
        // ones alternate; no round repeats a length that is already solved.
        length = length == 10 ? 12 : 10;
        const double o = bestSeconds([&] { ours.solveWith(length); }, 1);
        const double p = bestSeconds([&] { peer.solveWith(length); }, 1);
        oursBest = round == 0 ? o : std::min(oursBest, o);
        peerBest = round == 0 ? p : std::min(peerBest, p);
    }
    // The limit is one and a half times the peer's best: 2 ms there allows 3 ms here.
    return {{"constraint_solve", oursBest * 1e3, "ms", 1.5 * peerBest * 1e3, false}};
#else
    std::fprintf(stderr, "bench: constraint_solve skipped: the peer solver library (libslvs) is not installed\n");
    return {};
#endif
}

const bool registered = addMeasurement("constraint", measureConstraintSolve);

} // namespace
