/*
 * Drives the two-dimensional constraint solver through its callback table and checks the solved
 * coordinates and the reported statuses. The application side is plain records: the kit holds
 * their addresses as untyped pointers, reads positions, directions and values through the
 * registered callbacks, and writes results back through others. Sketch ties the two together by
 * owning the system and the records, so a test adds geometry, fixes some of it, adds dimensions,
 * evaluates, and then looks at the records themselves. Geometry has to be added before a dimension
 * can name it, because dimensions are made from the node handles that adding returns.
 */
#include "parametric/constraints/solver/kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

// A small application of the kit: geometry and dimensions as plain records that the callbacks read and change.
struct Geometry
{
    int type = DCM_POINT;
    double x = 0, y = 0;   // point, a line's point, a centre
    double dx = 1, dy = 0; // a line's direction, an ellipse's axis vector
    double r = 0;          // radius; an ellipse's minor radius
    // Counts the calls of the transform callback, so a test can prove that the solver left a
    // record alone and did not merely move it by nothing.
    int transforms = 0;
    // Handle that the kit returns when the geometry is added; dimensions, fixing and status
    // queries use it instead of the record's address.
    DCM_g_node* node = nullptr;
};

struct Dimension
{
    int type = DCM_DISTANCE;
    double value = 0;
    // This and the next two fields are read together by the directed distance callback; with the
    // defaults a distance counts as undirected.
    int directed = DCM_NOT_DIRECTED;
    double direction[2] = {0, 0};
    DCM_g_node* line = nullptr;
    // A dimension fills either this handle or the radius one below, depending on how it was added,
    // and the status query uses that to choose its call.
    DCM_d_node* node = nullptr;
    DCM_r_node* radius = nullptr;
};

Geometry* G(void* p)
{
    return static_cast<Geometry*>(p);
}
Dimension* D(void* p)
{
    return static_cast<Dimension*>(p);
}

// The six numbers are the top two rows of a 3 by 3 matrix, with the translation in t[2] and t[5].
// Position takes the whole matrix, direction only the 2 by 2 part, since moving a line does not
// turn it. With t = {1, 0, 5, 0, 1, 0} a point at (3, 0) goes to (8, 0) and its direction stays.
void transform(const double t[6], void* ag)
{
    Geometry& g = *G(ag);
    // Both new coordinates are worked out before either is stored, because y still needs the old
    // x; the direction below follows the same order.
    const double x = t[0] * g.x + t[1] * g.y + t[2];
    const double y = t[3] * g.x + t[4] * g.y + t[5];
    g.x = x;
    g.y = y;
    const double dx = t[0] * g.dx + t[1] * g.dy;
    const double dy = t[3] * g.dx + t[4] * g.dy;
    g.dx = dx;
    g.dy = dy;
    ++g.transforms;
}

// The table stores callbacks of many signatures under one function type. C++ lets a function
// pointer make this trip only if it is cast back before the call, so each callback must have
// exactly the signature the kit expects for its slot; the compiler cannot check it here.
template <typename F>
DCM_frustum_function slot(F f)
{
    return reinterpret_cast<DCM_frustum_function>(f);
}

// Owns a dimension system and the records behind it. The records sit in unique_ptrs because the
// kit keeps their addresses: a growing vector moves the pointers but not the records, so
// references handed to a test stay good as well.
class Sketch
{
public:
    Sketch() : mSystem(DCM_create_dimension_system(1e-8, 1000))
    {
        DCM_frustum_functions table;
        // The table starts from the entries the system reports, so slots that are not assigned
        // below go back as they came.
        DCM_enquire_frustum_functions(mSystem, &table);
        // The unary plus turns a lambda without captures into a plain function pointer, which the
        // cast in slot needs; a lambda with captures would not compile here.
        table.slot[DCM_G_IDENTIFY] = slot(+[](void* ag) { return G(ag)->type; });
        auto position = +[](double out[2], void* ag) {
            out[0] = G(ag)->x;
            out[1] = G(ag)->y;
        };
        auto direction = +[](double out[2], void* ag) {
            out[0] = G(ag)->dx;
            out[1] = G(ag)->dy;
        };
        table.slot[DCM_POINT_POINT] = slot(position);
        table.slot[DCM_LINE_POINT] = slot(position);
        table.slot[DCM_CIRCLE_CENTER] = slot(position);
        table.slot[DCM_ELLIPSE_CENTER] = slot(position);
        table.slot[DCM_LINE_DIRECTION] = slot(direction);
        table.slot[DCM_ELLIPSE_DIRECTION] = slot(direction);
        table.slot[DCM_CIRCLE_RADIUS] = slot(+[](void* ag) { return G(ag)->r; });
        // An ellipse's major radius is not stored on its own: it is the length of the axis vector,
        // so (2, 0.3) means a radius of about 2.022.
        table.slot[DCM_ELLIPSE_MAJOR_RADIUS] = slot(+[](void* ag) { return std::hypot(G(ag)->dx, G(ag)->dy); });
        table.slot[DCM_ELLIPSE_MINOR_RADIUS] = slot(+[](void* ag) { return G(ag)->r; });
        table.slot[DCM_DIMENSION_TYPE] = slot(+[](void* ad) { return D(ad)->type; });
        table.slot[DCM_DIMENSION_VALUE] = slot(+[](void* ad) { return D(ad)->value; });
        table.slot[DCM_DIRECTED_DISTANCE] = slot(+[](double dir[2], DCM_g_node** line, void* ad) {
            dir[0] = D(ad)->direction[0];
            dir[1] = D(ad)->direction[1];
            *line = D(ad)->line;
            return D(ad)->directed;
        });
        table.slot[DCM_TRANSFORM] = slot(&transform);
        table.slot[DCM_SET_RADIUS] = slot(+[](double r, void* ag) { G(ag)->r = r; });
        // Sets the major radius by scaling the axis vector, which keeps its direction: (3, 4) has
        // length 5, and a radius of 10 makes it (6, 8). The vector must not be zero, or the
        // division has no meaning.
        table.slot[DCM_SET_MAJOR_RADIUS] = slot(+[](double r, void* ag) {
            const double n = std::hypot(G(ag)->dx, G(ag)->dy);
            G(ag)->dx *= r / n;
            G(ag)->dy *= r / n;
        });
        table.slot[DCM_SET_MINOR_RADIUS] = slot(+[](double r, void* ag) { G(ag)->r = r; });
        DCM_register_frustum_functions(mSystem, &table);
    }
    // The destructor's body runs before the members are destroyed, so the records still exist
    // while the system that points at them is taken down.
    ~Sketch() { DCM_delete_dimension_system(mSystem); }

    Geometry& point(double x, double y) { return add({DCM_POINT, x, y}); }
    Geometry& line(double x, double y, double dx, double dy) { return add({DCM_LINE, x, y, dx, dy}); }
    // The 1 and 0 fill the direction that a circle does not use, so that the radius lands in the
    // right field of the aggregate.
    Geometry& circle(double x, double y, double r) { return add({DCM_CIRCLE, x, y, 1, 0, r}); }
    Geometry& ellipse(double x, double y, double ax, double ay, double minor)
    {
        return add({DCM_ELLIPSE, x, y, ax, ay, minor});
    }

    // Constraints such as parallel or coincident leave the value at 0. The record comes back by
    // reference, so a test can change its value and evaluate again without adding the dimension
    // anew.
    Dimension& dim(int type, Geometry& a, Geometry& b, double value = 0)
    {
        Dimension& d = newDimension(type, value);
        d.node = DCM_add_d(mSystem, &d, a.node, b.node);
        EXPECT_NE(d.node, nullptr);
        return d;
    }
    Dimension& dim3(int type, Geometry& a, Geometry& b, Geometry& c)
    {
        Dimension& d = newDimension(type, 0);
        d.node = DCM_add_d3(mSystem, &d, a.node, b.node, c.node);
        EXPECT_NE(d.node, nullptr);
        return d;
    }
    // A radius belongs to one geometry and has its own kind of handle, so it goes in by a separate
    // call and leaves the ordinary node null.
    Dimension& radius(Geometry& g, double value, int type = DCM_RADIUS)
    {
        Dimension& d = newDimension(type, value);
        d.radius = DCM_add_r(mSystem, &d, g.node);
        EXPECT_NE(d.radius, nullptr);
        return d;
    }
    // Works as a switch: a second call on the same geometry frees it again.
    void fix(Geometry& g) { DCM_fix(mSystem, g.node); }
    // The tests read the result as the number of dimensions left unsolved, so 0 means that they
    // all hold.
    int evaluate() { return DCM_evaluate(mSystem, 0, nullptr, 1); }
    int status(const Geometry& g) { return DCM_status_g(mSystem, g.node); }
    int status(const Dimension& d)
    {
        return d.radius != nullptr ? DCM_status_r(mSystem, d.radius) : DCM_status_d(mSystem, d.node);
    }
    DCM_dimension_system* system() { return mSystem; }

private:
    // The record is moved to its final place on the heap before the kit sees it; registering the
    // parameter g instead would leave the kit with a dangling address.
    Geometry& add(Geometry g)
    {
        mGeometry.push_back(std::make_unique<Geometry>(g));
        Geometry& made = *mGeometry.back();
        made.node = DCM_add_g(mSystem, &made);
        EXPECT_NE(made.node, nullptr);
        return made;
    }
    // Type and value are set before the caller adds the dimension, because the kit judges by type
    // whether it suits the geometry.
    Dimension& newDimension(int type, double value)
    {
        mDimensions.push_back(std::make_unique<Dimension>());
        mDimensions.back()->type = type;
        mDimensions.back()->value = value;
        return *mDimensions.back();
    }

    DCM_dimension_system* mSystem;
    std::vector<std::unique_ptr<Geometry>> mGeometry;
    std::vector<std::unique_ptr<Dimension>> mDimensions;
};

double distance(const Geometry& a, const Geometry& b)
{
    return std::hypot(b.x - a.x, b.y - a.y);
}
// Signed distance of a point from the endless line, positive on the left of its direction. For a
// line through (0, 0) along (2, 0) and the point (1, 3) it gives (1 * 0 + 3 * 2) / 2 = 3.
double offLine(const Geometry& p, const Geometry& l)
{
    const double n = std::hypot(l.dx, l.dy);
    return ((p.x - l.x) * -l.dy + (p.y - l.y) * l.dx) / n;
}
// Sine of the angle from a to b: 0 when they are parallel either way round, 1 or -1 when they are
// perpendicular.
double crossOf(const Geometry& a, const Geometry& b)
{
    return (a.dx * b.dy - a.dy * b.dx) / (std::hypot(a.dx, a.dy) * std::hypot(b.dx, b.dy));
}

constexpr double kHolds = 1e-8;

// A bounded segment as the group hands it to the kit: a line with its two end points on it.
struct Segment
{
    Geometry* line;
    Geometry* start;
    Geometry* end;
};

// The line runs from the first point to the second, so both coincidences hold before any solving.
// The two points must differ, or the line gets a zero direction.
Segment segment(Sketch& s, double x0, double y0, double x1, double y1)
{
    Segment seg{&s.line(x0, y0, x1 - x0, y1 - y0), &s.point(x0, y0), &s.point(x1, y1)};
    s.dim(DCM_COINCIDENT, *seg.start, *seg.line);
    s.dim(DCM_COINCIDENT, *seg.end, *seg.line);
    return seg;
}

TEST(ConstraintKit, TriangleSolvesToItsDimensionsAndReportsItsStatuses)
{
    Sketch s;
    Geometry& datum = s.line(0, 0, 1, 0);
    s.fix(datum);
    Segment a = segment(s, 0, 0, 2.9, 0.2);
    Segment b = segment(s, 3.1, 0.1, 3.2, 3.8);
    s.fix(*a.start);
    // Segments share no points, so a corner is made by binding the end of one to the start of the
    // next.
    s.dim(DCM_COINCIDENT, *a.end, *b.start);
    s.dim(DCM_PARALLEL, datum, *a.line);
    s.dim(DCM_PERPENDICULAR, *a.line, *b.line);
    Dimension& lengthA = s.dim(DCM_DISTANCE, *a.start, *a.end, 3);
    s.dim(DCM_DISTANCE, *b.start, *b.end, 4);
    EXPECT_EQ(s.evaluate(), 0);
    EXPECT_NEAR(distance(*a.start, *a.end), 3, kHolds);
    EXPECT_NEAR(distance(*b.start, *b.end), 4, kHolds);
    EXPECT_NEAR(distance(*a.end, *b.start), 0, kHolds);
    EXPECT_NEAR(offLine(*a.end, *a.line), 0, kHolds);
    EXPECT_NEAR(offLine(*b.end, *b.line), 0, kHolds);
    EXPECT_NEAR(crossOf(datum, *a.line), 0, kHolds);
    // Squared because the second line may stand perpendicular on either side, giving a sine of 1
    // or -1.
    EXPECT_NEAR(crossOf(*a.line, *b.line) * crossOf(*a.line, *b.line), 1, kHolds);
    EXPECT_EQ(s.status(*a.start), G_FIXED);
    EXPECT_EQ(s.status(*a.end), G_WELL_DEFINED);
    EXPECT_EQ(s.status(*b.end), G_WELL_DEFINED);
    EXPECT_EQ(s.status(lengthA), D_SOLVED);

    // A changed dimension solves again; the far end follows.
    lengthA.value = 5;
    EXPECT_EQ(s.evaluate(), 0);
    EXPECT_NEAR(distance(*a.start, *a.end), 5, kHolds);
    EXPECT_NEAR(distance(*b.start, *b.end), 4, kHolds);
    // The sign matters: -5 would satisfy the length and the parallel too, so this checks that the
    // end stays on the side where it was.
    EXPECT_NEAR(a.end->x, 5, kHolds);
}

struct StatusCase
{
    const char* name;
    int extra;       // 0 none, 1 repeat the length, 2 contradict it, 3 drop the angle
    int endStatus;   // of the segment's free end
    int extraStatus; // of the extra dimension, when there is one
};

TEST(ConstraintKit, StatusesFollowTheRankOfTheSystem)
{
    const StatusCase cases[] = {
        {"well defined", 0, G_WELL_DEFINED, D_SOLVED},
        {"redundant", 1, G_OVER_DEFINED, D_OVER_DEFINED},
        {"inconsistent", 2, G_NOT_CONSISTENT_DIMENSIONS, D_NOT_CONSISTENT_DIMENSIONS},
        {"under defined", 3, G_UNDER_DEFINED, D_SOLVED},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        Sketch s;
        Geometry& datum = s.line(0, 0, 1, 0);
        s.fix(datum);
        Segment a = segment(s, 0, 0, 2, 0.5);
        s.fix(*a.start);
        if (c.extra != 3)
            s.dim(DCM_PARALLEL, datum, *a.line);
        // The length goes in before the extra dimension, and the expectations below depend on it:
        // the length stays solved and the later one is set apart.
        Dimension& length = s.dim(DCM_DISTANCE, *a.start, *a.end, 3);
        Dimension* extra = nullptr;
        if (c.extra == 1)
            extra = &s.dim(DCM_DISTANCE, *a.start, *a.end, 3);
        if (c.extra == 2)
            extra = &s.dim(DCM_DISTANCE, *a.start, *a.end, 4);
        const int unsolved = s.evaluate();
        EXPECT_EQ(s.status(*a.end), c.endStatus);
        EXPECT_EQ(s.status(*a.start), G_FIXED);
        EXPECT_EQ(s.status(length), D_SOLVED);
        if (extra != nullptr) {
            EXPECT_EQ(s.status(*extra), c.extraStatus);
        }
        // A repeated dimension counts as unsolved just like a contradicting one, although its
        // value of 3 does hold.
        EXPECT_EQ(unsolved, extra != nullptr ? 1 : 0);
        // The dimensions that are kept hold whatever is set apart.
        EXPECT_NEAR(distance(*a.start, *a.end), 3, kHolds);
        EXPECT_NEAR(offLine(*a.end, *a.line), 0, kHolds);
    }
}

TEST(ConstraintKit, UnderDefinedGeometryTakesTheNearestSolution)
{
    Sketch s;
    Geometry& p = s.point(0, 0);
    Geometry& q = s.point(4, 0.1);
    s.fix(p);
    s.dim(DCM_DISTANCE, p, q, 5);
    EXPECT_EQ(s.evaluate(), 0);
    // Straight out along where it stood, not swung round.
    EXPECT_NEAR(q.x, 5 * 4 / std::hypot(4, 0.1), 1e-7);
    EXPECT_NEAR(q.y, 5 * 0.1 / std::hypot(4, 0.1), 1e-7);
    EXPECT_EQ(s.status(q), G_UNDER_DEFINED);
}

TEST(ConstraintKit, TrialSolvesChangeNothingAndUndoGoesBack)
{
    Sketch s;
    Geometry& p = s.point(0, 0);
    Geometry& q = s.point(3, 0);
    s.fix(p);
    Dimension& d = s.dim(DCM_DISTANCE, p, q, 5);
    // The trial still works out statuses, which is why q is known to be under defined below while
    // its coordinates stay as they were.
    EXPECT_EQ(DCM_re_evaluate(s.system(), 0, nullptr, 1, 1), 0);
    EXPECT_EQ(q.x, 3); // a trial moves no geometry
    EXPECT_EQ(s.status(q), G_UNDER_DEFINED);
    DCM_undo_evaluation(s.system(), DCM_UNDO_TO_PREVIOUS);
    // Undoing drops the statuses as well, back to those of a system that has not been evaluated.
    EXPECT_EQ(s.status(q), G_UNKNOWN);
    EXPECT_EQ(s.status(d), D_UNKNOWN);

    EXPECT_EQ(s.evaluate(), 0);
    EXPECT_NEAR(q.x, 5, kHolds);
    DCM_undo_evaluation(s.system(), DCM_UNDO_TO_PREVIOUS);
    EXPECT_NEAR(q.x, 3, kHolds); // reported back where it was
}

TEST(ConstraintKit, FixToggles)
{
    Sketch s;
    Geometry& p = s.point(0, 0);
    Geometry& q = s.point(3, 0);
    s.dim(DCM_DISTANCE, p, q, 5);
    s.fix(p);
    // This second call takes back the first, so p ends up free and q is the one that holds still;
    // p must then move from 3 away to 5 away.
    s.fix(p);
    s.fix(q);
    EXPECT_EQ(s.evaluate(), 0);
    EXPECT_EQ(s.status(q), G_FIXED);
    EXPECT_EQ(s.status(p), G_UNDER_DEFINED);
    // A tolerance of zero: fixed geometry must not pick up even rounding noise.
    EXPECT_NEAR(q.x, 3, 0);
}

TEST(ConstraintKit, CirclesEllipsesAndTangency)
{
    Sketch s;
    Geometry& ground = s.line(0, 0, 1, 0);
    s.fix(ground);
    Geometry& wheel = s.circle(1, 2.5, 2);
    Geometry& hub = s.circle(1.2, 2.4, 0.5);
    Geometry& axle = s.point(0.9, 2.6);
    Geometry& oval = s.ellipse(6, 1, 2, 0.3, 1);
    s.dim(DCM_TANGENT, ground, wheel);
    Dimension& r = s.radius(wheel, 3);
    s.dim(DCM_CONCENTRIC, wheel, hub);
    s.dim(DCM_CONCENTRIC, axle, wheel);
    s.radius(hub, 1);
    s.dim(DCM_TANGENT, ground, oval);
    s.dim(DCM_PARALLEL, ground, oval);
    s.radius(oval, 2.5, DCM_MAJOR_RADIUS);
    EXPECT_EQ(s.evaluate(), 0);
    // The ground is y = 0 and the radius is set to 3, so the centre has to rise from 2.5 to 3. A
    // centre at -3 would touch as well, but lies on the far side from the start.
    EXPECT_NEAR(wheel.y, 3, kHolds);
    EXPECT_NEAR(wheel.r, 3, kHolds);
    EXPECT_NEAR(hub.x, wheel.x, kHolds);
    EXPECT_NEAR(hub.r, 1, kHolds);
    EXPECT_NEAR(axle.y, 3, kHolds);
    EXPECT_NEAR(std::hypot(oval.dx, oval.dy), 2.5, kHolds);
    EXPECT_NEAR(oval.dy, 0, kHolds);
    // The minor radius has no dimension, so the height is compared with whatever radius the solver
    // settled on instead of a fixed number.
    EXPECT_NEAR(oval.y, oval.r, kHolds); // lying on the ground with its minor radius
    EXPECT_EQ(s.status(r), D_SOLVED);
    EXPECT_EQ(s.status(wheel), G_UNDER_DEFINED); // it may roll along the ground
}

TEST(ConstraintKit, DragMovesTheDraggedGeometryAndKeepsTheDimensions)
{
    Sketch s;
    Geometry& p = s.point(0, 0);
    Geometry& q = s.point(5, 0);
    Geometry& other = s.point(10, 10);
    s.fix(p);
    s.dim(DCM_DISTANCE, p, q, 5);
    EXPECT_EQ(s.evaluate(), 0);
    DCM_reset(s.system(), 0);
    // Pull q up by 5: it can only turn round p, so it goes as near as it can.
    const double lift[9] = {1, 0, 0, 0, 1, 5, 0, 0, 1};
    DCM_g_node* nodes[] = {q.node};
    const double transforms[1][9] = {{lift[0], lift[1], lift[2], lift[3], lift[4], lift[5], 0, 0, 1}};
    const int types[] = {DCM_DT_GENERAL};
    int result = -1;
    DCM_dynamic_evaluateg(s.system(), 1, nodes, transforms, nullptr, types, &result);
    EXPECT_EQ(result, DCM_DRAG_SOLVED);
    EXPECT_NEAR(distance(p, q), 5, kHolds);
    // The pull aims at (5, 5), and the nearest point to it on the circle of radius 5 round p lies
    // at 45 degrees, about (3.5355, 3.5355).
    EXPECT_NEAR(q.x, 5 * std::cos(std::numbers::pi / 4), 1e-6);
    EXPECT_NEAR(q.y, 5 * std::sin(std::numbers::pi / 4), 1e-6);
    EXPECT_EQ(other.transforms, 0); // what is not involved stays
    double t[6];
    double r1 = 1;
    double r2 = 1;
    DCM_enquire_transform_from_initial(s.system(), q.node, t, &r1, &r2);
    // The transform has to be a pure shift from (5, 0). A turn round p would reach the same place
    // but leave t[2] at 0.
    EXPECT_NEAR(t[2], q.x - 5, 1e-12);
    EXPECT_NEAR(t[5], q.y, 1e-12);
    // The variable started at 1, so a 0 shows that the call wrote it.
    EXPECT_EQ(r1, 0);
}

TEST(ConstraintKit, RefusesDimensionsThatDoNotSuitTheGeometry)
{
    Sketch s;
    Geometry& p = s.point(0, 0);
    Geometry& c = s.circle(0, 0, 1);
    Dimension angle;
    angle.type = DCM_ANGLE;
    // An angle needs a direction on both sides, and a point has none, so no node is made.
    EXPECT_EQ(DCM_add_d(s.system(), &angle, p.node, c.node), nullptr);
    DCM_g_node* pair[] = {p.node, c.node};
    EXPECT_EQ(DCM_check_dimension(s.system(), &angle, 2, pair), DCM_CHECK_NOT_POSSIBLE);
    Dimension coincident;
    coincident.type = DCM_COINCIDENT;
    EXPECT_EQ(DCM_check_dimension(s.system(), &coincident, 2, pair), DCM_CHECK_POSSIBLE);
    // Neither the refused dimension nor the two that were only checked may stay attached to the
    // circle.
    EXPECT_EQ(DCM_get_d_of_g(s.system(), c.node, nullptr, nullptr, nullptr), 0);
}

} // namespace
