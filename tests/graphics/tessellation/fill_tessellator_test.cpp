/*
 * Feeds tessellateFill with outlines broken into segments and sums up the triangles it hands to a
 * callback. Boundaries say what to fill, exclusions cut away from it and clips limit it. The tests
 * compare total area, the number of triangles and the length of the edges marked visible.
 */
#include <kodb/graphics/tessellation/fill_tessellator.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Fill
{
    // Four doubles per segment: x and y of its start, then of its end. Exclusions and clips also
    // carry one number per segment, which tells their figures apart, so those arrays must grow and
    // shrink together.
    std::vector<double> boundary, exclusion, clip;
    std::vector<std::int32_t> exclusionNumbers, clipNumbers;

    static void polygon(std::vector<double>& into, std::vector<std::array<double, 2>> corners)
    {
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const auto& a = corners[i];
            // The modulo joins the last corner to the first, so callers don't repeat it. Four
            // corners give 16 doubles.
            const auto& b = corners[(i + 1) % corners.size()];
            into.insert(into.end(), {a[0], a[1], b[0], b[1]});
        }
    }
    static std::vector<std::array<double, 2>> square(double x0, double y0, double x1, double y1)
    {
        return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    }
    void exclude(std::int32_t number, std::vector<std::array<double, 2>> corners)
    {
        polygon(exclusion, corners);
        // resize fills in just the new entries, so earlier figures keep their numbers: after
        // squares 1 and 2 the list is 1, 1, 1, 1, 2, 2, 2, 2.
        exclusionNumbers.resize(exclusion.size() / 4, number);
    }
    void clipBy(std::int32_t number, std::vector<std::array<double, 2>> corners)
    {
        polygon(clip, corners);
        clipNumbers.resize(clip.size() / 4, number);
    }

    struct Result
    {
        double area = 0.0;
        int triangles = 0;
        // Triangles without area are counted apart; the tessellator emits them and includes them
        // in its return value.
        int flat = 0;
        double visibleLength = 0.0;
        std::int32_t emitted = 0;
    };
    Result run() const
    {
        Result result;
        result.emitted = tessellateFill(
            static_cast<std::int32_t>(boundary.size() / 4), boundary.data(),
            static_cast<std::int32_t>(exclusion.size() / 4), exclusion.data(), exclusionNumbers.data(),
            static_cast<std::int32_t>(clip.size() / 4), clip.data(), clipNumbers.data(),
            [](void* data, double x1, double y1, double x2, double y2, double x3, double y3, std::int32_t v12,
               std::int32_t v23, std::int32_t v31) {
                auto& r = *static_cast<Result*>(data);
                const double area = std::fabs((x2 - x1) * (y3 - y1) - (y2 - y1) * (x3 - x1)) / 2.0;
                r.area += area;
                (area > 0 ? r.triangles : r.flat) += 1;
                // The flags act as factors 0 or 1, so an edge adds its length only when it is
                // marked visible.
                r.visibleLength += v12 * std::hypot(x2 - x1, y2 - y1) + v23 * std::hypot(x3 - x2, y3 - y2) +
                                   v31 * std::hypot(x1 - x3, y1 - y3);
            },
            &result);
        return result;
    }
};

} // namespace

TEST(FillTessellator, FillsASquareWithItsOutlineVisible)
{
    Fill fill;
    Fill::polygon(fill.boundary, Fill::square(0, 0, 2, 1));
    const Fill::Result r = fill.run();
    EXPECT_EQ(r.triangles, 2);
    EXPECT_EQ(r.flat, 2);
    // Two real triangles and two flat ones.
    EXPECT_EQ(r.emitted, 4);
    EXPECT_NEAR(r.area, 2.0, 1e-12);
    // The outline shows, the diagonal does not.
    EXPECT_NEAR(r.visibleLength, 6.0, 1e-12);
}

TEST(FillTessellator, CutsHolesExclusionsAndClips)
{
    Fill nested;
    Fill::polygon(nested.boundary, Fill::square(0, 0, 10, 10));
    // Both squares turn the same way, yet the inner one is a hole: nesting decides, not direction.
    Fill::polygon(nested.boundary, Fill::square(3, 3, 6, 7));
    EXPECT_NEAR(nested.run().area, 100.0 - 12.0, 1e-9);

    Fill excluded;
    Fill::polygon(excluded.boundary, Fill::square(0, 0, 10, 10));
    excluded.exclude(1, Fill::square(3, 3, 6, 7));
    EXPECT_NEAR(excluded.run().area, 100.0 - 12.0, 1e-9);

    // A figure eight crossing at (1, 1): two triangles of area 1 each.
    Fill eight;
    Fill::polygon(eight.boundary, {{0, 0}, {2, 2}, {0, 2}, {2, 0}});
    // The two lobes turn opposite ways and both are filled.
    const Fill::Result r = eight.run();
    EXPECT_NEAR(r.area, 2.0, 1e-9);

    Fill clipped;
    Fill::polygon(clipped.boundary, Fill::square(0, 0, 10, 10));
    clipped.clipBy(1, Fill::square(-1, 2, 8, 20));
    clipped.clipBy(2, Fill::square(5, -5, 20, 6));
    // Inside both clips: x from 5 to 8, y from 2 to 6.
    EXPECT_NEAR(clipped.run().area, 12.0, 1e-9);

    Fill onlyOneClip = clipped;
    // Keeps the first four segments and their numbers, which is clip 1 alone. It leaves x from 0
    // to 8 and y from 2 to 10.
    onlyOneClip.clip.resize(16);
    onlyOneClip.clipNumbers.resize(4);
    EXPECT_NEAR(onlyOneClip.run().area, 8.0 * 8.0, 1e-9);
}

TEST(FillTessellator, MergesBandsBetweenTheSameSegments)
{
    // The ends of a segment far to the right cut the square into three bands; between the same two sides they
    // become one quadrilateral again.
    Fill fill;
    Fill::polygon(fill.boundary, {{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    // It encloses nothing, so the area stays 16. Its ends at y = 1 and y = 3 would make three
    // bands of two triangles each if they weren't merged.
    fill.boundary.insert(fill.boundary.end(), {10, 1, 11, 3}); // a lone segment: its ends add scan lines
    const Fill::Result r = fill.run();
    EXPECT_EQ(r.triangles, 2);
    EXPECT_NEAR(r.area, 16.0, 1e-9);
}
