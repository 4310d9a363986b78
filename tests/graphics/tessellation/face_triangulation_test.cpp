/*
 * Builds faces from points and loops, has HI_Triangulate_Face cut them up and checks the triangles
 * that its callback receives. Simple faces are compared triangle by triangle; for the rest the
 * number of triangles or their summed area in the xy plane must match a value worked out by hand
 * or by the shoelace formula. Loops may turn either way, carry a negative count or come in any
 * order, as holes and islands do here. The last two tests look at how HI_Rank_Polygon rates an
 * outline and at a star that winds twice.
 */
#include <kodb/graphics/tessellation/face_triangulation.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

using Triangle = std::array<std::int32_t, 3>;

// Points are a flat run of x, y, z, and the face list strings loops together as a count followed
// by that many indices. Add the points first, then pass the indices they got to loop.
struct Face
{
    std::vector<double> points;
    std::vector<std::int32_t> faceList;

    std::int32_t add(double x, double y, double z = 0.0)
    {
        points.insert(points.end(), {x, y, z});
        return static_cast<std::int32_t>(points.size() / 3 - 1);
    }
    // The count is given apart from the indices because it may be negative; its size must still
    // match the number of indices, as the list is walked by it.
    void loop(std::int32_t count, std::vector<std::int32_t> indices)
    {
        faceList.push_back(count);
        faceList.insert(faceList.end(), indices.begin(), indices.end());
    }
    // Without a normal the triangulator has to find the plane of the face from its points.
    std::vector<Triangle> triangulate(const HT_VectorStruct* normal = nullptr) const
    {
        std::vector<Triangle> triangles;
        // The callback is a plain function pointer, which a lambda can become only without
        // captures, so the result vector travels through the data pointer.
        HI_Triangulate_Face(
            points.data(), normal, faceList.data(), faceList.data() + faceList.size(),
            [](void* data, std::int32_t i, std::int32_t j, std::int32_t k) {
                static_cast<std::vector<Triangle>*>(data)->push_back({i, j, k});
            },
            &triangles);
        return triangles;
    }
    // Signed area in the xy plane.
    double area(const Triangle& t) const
    {
        auto p = [&](int i) { return &points[3 * static_cast<std::size_t>(t[i])]; };
        return ((p(1)[0] - p(0)[0]) * (p(2)[1] - p(0)[1]) - (p(1)[1] - p(0)[1]) * (p(2)[0] - p(0)[0])) / 2.0;
    }
};

// A square of side 2·half about (cx, cy), turned by angle so that no two corners share a y; clockwise when cw.
std::vector<std::int32_t> square(Face& face, double cx, double cy, double half, double angle, bool cw)
{
    std::vector<std::int32_t> indices;
    for (int k = 0; k < 4; ++k) {
        const double a = angle + (cw ? -1 : 1) * k * M_PI / 2.0;
        // The corners lie half * sqrt(2) from the centre, a quarter turn apart, which gives sides
        // of 2 * half: half = 3 makes a square of area 36.
        indices.push_back(face.add(cx + half * std::sqrt(2.0) * std::cos(a), cy + half * std::sqrt(2.0) * std::sin(a)));
    }
    return indices;
}

} // namespace

TEST(FaceTriangulation, HandlesTheSimpleCases)
{
    kodb::test::TestHost host;
    Face triangle;
    triangle.add(0, 0), triangle.add(1, 0), triangle.add(0, 1);
    // A triangle comes back as its indices were listed, starting at 2, and not rotated or sorted.
    triangle.loop(3, {2, 0, 1});
    EXPECT_EQ(triangle.triangulate(), (std::vector<Triangle>{{2, 0, 1}}));

    Face two = triangle;
    // Two corners enclose nothing, so no triangle is emitted.
    two.faceList = {2, 0, 1};
    EXPECT_TRUE(two.triangulate().empty());

    Face quad;
    quad.add(0, 0), quad.add(1, 0), quad.add(1, 1), quad.add(0, 1);
    quad.loop(4, {0, 1, 2, 3});
    // A convex outline is cut as a strip that takes corners from both ends in turn: 0, 1 and the
    // last one, 3, then 2, 3, 1. Both triangles turn like the outline.
    EXPECT_EQ(quad.triangulate(), (std::vector<Triangle>{{0, 1, 3}, {2, 3, 1}}));

    Face line;
    line.add(0, 0), line.add(3, 0), line.add(1, 0), line.add(2, 0);
    line.loop(4, {0, 1, 2, 3});
    // Points on one line define no plane, so the normal is supplied. What is left is one triangle
    // without area, with a corner repeated.
    const HT_VectorStruct up{0, 0, 1};
    EXPECT_EQ(line.triangulate(&up), (std::vector<Triangle>{{0, 1, 1}}));

    // Comes last, so the cases above run without a break pending. With one, even the quad that was
    // cut before gives nothing.
    host.requestBreak();
    EXPECT_TRUE(quad.triangulate().empty());
}

// Neither the sign of a count, nor the turn of a loop, nor the order of the two loops may change
// what is covered: 400 - 36 = 364 in each row.
TEST(FaceTriangulation, KeepsTheAreaOfFacesWithHoles)
{
    kodb::test::TestHost host;
    struct Case
    {
        const char* what;
        bool outerCw;
        bool holeCw;
        int outerSign;
        int holeSign;
        bool holeFirst = false;
    };
    // The triangles turn as the loop of the face's lowest vertex, the outline, even when the hole comes first.
    const Case cases[] = {
        {"outline ccw, hole cw", false, true, 1, -1},
        {"both ccw, positive counts", false, false, 1, 1},
        {"outline cw, hole ccw", true, false, 1, 1},
        {"both cw, negative hole", true, true, -1, -1},
        {"hole cw first, outline ccw", false, true, 1, -1, true},
        {"hole ccw first, outline cw", true, false, 1, 1, true},
    };
    for (const Case& c : cases) {
        Face face;
        if (c.holeFirst)
            face.loop(c.holeSign * 4, square(face, 1, 1, 3, 0.3, c.holeCw));
        face.loop(c.outerSign * 4, square(face, 0, 0, 10, 0.1, c.outerCw));
        if (!c.holeFirst)
            face.loop(c.holeSign * 4, square(face, 1, 1, 3, 0.3, c.holeCw));
        const std::vector<Triangle> triangles = face.triangulate();
        double area = 0.0;
        bool sameTurn = true;
        for (const Triangle& t : triangles) {
            area += std::fabs(face.area(t));
            // A clockwise triangle has negative area, so this holds as long as each triangle turns
            // like the outline.
            sameTurn = sameTurn && (face.area(t) < 0) == c.outerCw;
        }
        // One hole joined to its outline gives 4 + 4 + 2 corners to cut, and a polygon of 10
        // corners falls into 8 triangles.
        EXPECT_EQ(triangles.size(), 8u) << c.what;
        EXPECT_NEAR(area, 400.0 - 36.0, 1e-9) << c.what;
        EXPECT_TRUE(sameTurn) << c.what;
    }

    // A concave outline with two holes and an island inside one of them.
    Face face;
    // The corner d at (10, 5) points inward and makes the outline concave. The square of 400 loses
    // a notch of 150, which leaves 250.
    const std::int32_t a = face.add(0, 0), b = face.add(20, 0), c = face.add(20, 20), d = face.add(10, 5),
                       e = face.add(0, 20);
    face.loop(5, {a, b, c, d, e});
    face.loop(-4, square(face, 4, 4, 1.5, 0.2, true));
    face.loop(-4, square(face, 15, 6, 2, 0.4, true));
    // The island shares its centre with the second hole and is filled again: 250 - 9 - 16 + 1 =
    // 226.
    face.loop(4, square(face, 15, 6, 0.5, 0.1, false));
    double area = 0.0;
    for (const Triangle& t : face.triangulate())
        area += face.area(t);
    const double outline = 400.0 - 0.5 * 20 * 15; // the notch from (20,20) down to (10,5) and up to (0,20)
    EXPECT_NEAR(area, outline - 9.0 - 16.0 + 1.0, 1e-9);
}

TEST(FaceTriangulation, ProjectsOnThePlaneOfTheFace)
{
    kodb::test::TestHost host;
    // An L-shaped face in the plane x = 5, given without a normal.
    Face face;
    // Six corners make four triangles. Seen along z this face is a line and its xy area is 0, so
    // the first half can check only the number of triangles.
    const double yz[6][2] = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
    std::vector<std::int32_t> loop;
    for (const auto& p : yz)
        loop.push_back(face.add(5, p[0], p[1]));
    face.loop(6, loop);
    EXPECT_EQ(face.triangulate().size(), 4u);

    Face flat;
    for (const auto& p : yz)
        flat.add(p[0], p[1], 0);
    // The indices of the first face fit here too, as both faces add the same six corners in the
    // same order from 0.
    flat.loop(6, loop);
    // The normal points away from +z while the loop runs anticlockwise. The signed area still
    // comes to +3, so the triangles follow the loop and not the normal.
    const HT_VectorStruct down{0, 0, -1};
    double area = 0.0;
    for (const Triangle& t : flat.triangulate(&down))
        area += flat.area(t);
    EXPECT_NEAR(area, 3.0, 1e-12);
}

// Star-shaped outlines of many points with square holes at random places inside them: whatever the shapes, the
// triangles cover the outline less its holes, once.
TEST(FaceTriangulation, CoversRandomFacesWithHolesExactly)
{
    kodb::test::TestHost host;
    std::uint32_t seed = 12345;
    // A linear congruential generator that wraps at 32 bits. With its fixed seed each run tests
    // the same faces, so a failing round can be repeated. The upper 24 bits give values from 0 up
    // to but not including 1.
    auto random = [&] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / double(1 << 24);
    };
    for (int round = 0; round < 300; ++round) {
        Face face;
        // From 5 to 44 corners. The angle grows steadily and the radius stays between 10 and 20,
        // so the outline is anticlockwise and can't cross itself.
        const int corners = 5 + round % 40;
        std::vector<std::int32_t> outline;
        double expected = 0.0;
        std::vector<std::array<double, 2>> ring;
        for (int k = 0; k < corners; ++k) {
            const double angle = 2.0 * M_PI * k / corners;
            const double radius = 10.0 + 10.0 * random();
            ring.push_back({radius * std::cos(angle), radius * std::sin(angle)});
            outline.push_back(face.add(ring.back()[0], ring.back()[1]));
        }
        for (int k = 0; k < corners; ++k) {
            const auto& a = ring[static_cast<std::size_t>(k)];
            const auto& b = ring[static_cast<std::size_t>((k + 1) % corners)];
            // The shoelace formula, edge by edge; the modulo closes the ring from the last corner
            // to the first.
            expected += (a[0] * b[1] - b[0] * a[1]) / 2.0;
        }
        face.loop(corners, outline);
        // Holes on a grid inside the circle of radius 10, which lies inside every outline.
        const int holes = round % 5;
        for (int h = 0; h < holes; ++h) {
            // With at most four holes they stand in one row, 3 apart. Half a side stays below 1,
            // so a hole reaches less than 1.42 from its centre and can't touch the next. The
            // farthest one stays within about 6.2 of the origin, while no outline comes nearer
            // than 10 * cos(36°), about 8.1.
            const double cx = -4.5 + 3.0 * (h % 4), cy = -1.5 + 3.0 * (h / 4);
            const double half = 0.4 + 0.6 * random();
            face.loop(-4, square(face, cx, cy, half, random() * 1.5, round % 2 == 0));
            expected -= 4.0 * half * half;
        }
        double area = 0.0;
        for (const Triangle& t : face.triangulate())
            area += face.area(t);
        // The areas are signed, so a triangle turned the wrong way lowers the sum instead of
        // hiding in it.
        ASSERT_NEAR(area, expected, 1e-7) << "round " << round;
    }
}

// The triangle, square and pentagon rank 2, and a repeated corner doesn't change that. One corner
// that turns inward gives 3, and an outline that crosses itself or shrinks to a point ranks higher
// still.
TEST(FaceTriangulation, RanksOutlinesByHowTheyTurnAndWind)
{
    struct Row
    {
        const char* name;
        std::vector<std::array<double, 2>> corners;
        std::int32_t rank;
    };
    std::vector<std::array<double, 2>> pentagon;
    for (int k = 0; k < 5; ++k)
        pentagon.push_back({std::cos(2 * M_PI * k / 5), std::sin(2 * M_PI * k / 5)});
    std::vector<std::array<double, 2>> pentagram;
    // Taking every second corner, 0, 2, 4, 1, 3, joins the points of the pentagon into a star.
    for (int k = 0; k < 5; ++k)
        pentagram.push_back(pentagon[(2 * k) % 5]);
    const Row rows[] = {
        {"triangle", {{0, 0}, {1, 0}, {0, 1}}, 2},
        {"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 2},
        {"square with a repeated corner", {{0, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 1}}, 2},
        {"L-shaped hexagon", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 3},
        {"pentagon", pentagon, 2},
        {"pentagram", pentagram, 6},
        {"one point four times", {{3, 3}, {3, 3}, {3, 3}, {3, 3}}, 4},
    };
    for (const Row& row : rows) {
        Face face;
        std::vector<std::int32_t> indices;
        for (const auto& corner : row.corners)
            indices.push_back(face.add(corner[0], corner[1]));
        face.loop(static_cast<std::int32_t>(indices.size()), indices);
        EXPECT_EQ(
            HI_Rank_Polygon(face.points.data(), face.faceList.data(), face.faceList.data() + face.faceList.size()),
            row.rank)
            << row.name;
    }
}

TEST(FaceTriangulation, AnOutlineThatWindsTwiceIsNoStrip)
{
    kodb::test::TestHost host;
    Face face;
    std::vector<std::int32_t> indices;
    // Neighbouring corners are 144 degrees apart, so five steps turn through 720 degrees, twice
    // round the centre.
    for (int k = 0; k < 5; ++k)
        indices.push_back(face.add(std::cos(4 * M_PI * k / 5), std::sin(4 * M_PI * k / 5)));
    face.loop(5, indices);
    // A strip would start with the triangle of the first two corners and the last, which lies outside the star.
    const std::vector<Triangle> triangles = face.triangulate();
    for (const Triangle& t : triangles)
        EXPECT_NE(t, (Triangle{0, 1, 4}));
}
