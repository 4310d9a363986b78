/*
 * Checks where the dashes, gaps and dots of a linetype fall on paths along the x axis. Small
 * patterns are built from lists of lengths, the library sets them up and walks them, and a sink
 * collects what is drawn as pairs of x, which are compared with expected pairs. One test lays
 * patterns on a single line, the other on a polyline with a vertex in its middle.
 */
#include <kodb/graphics/tessellation/linetype_pattern.h>

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

namespace {

KoGiLinetypePattern patternOf(std::uint8_t alignment, std::initializer_list<double> lengths)
{
    KoGiLinetypePattern p;
    p.alignment = alignment;
    for (double length : lengths) {
        p.elements[p.elementCount++].length = length;
        // Gaps are negative, so absolute values are summed: {2, -1} makes a pattern 3 units long,
        // not 1.
        p.patternLength += std::fabs(length);
    }
    return p;
}

// Pieces along the x axis, as (from, to) pairs of x.
struct Pieces : KoGiPatternSink
{
    std::vector<std::pair<double, double>> pieces;
    // A dot arrives with equal ends, as {0.5, 0.5}.
    void piece(const KoGePoint3d& from, const KoGePoint3d& to) override { pieces.push_back({from.x, to.x}); }
};

std::vector<std::pair<double, double>> walk(const KoGiLinetypePattern* pattern, double length, double scale = 1.0)
{
    KoGiPatternState state;
    kogiSetupLinetypePattern(length, 0.0, pattern, scale, state);
    Pieces sink;
    kogiWalkPatternSegment(KoGePoint3d(0, 0, 0), KoGePoint3d(length, 0, 0), state, sink);
    return sink.pieces;
}

void expectPieces(const std::vector<std::pair<double, double>>& actual,
                  const std::vector<std::pair<double, double>>& expected, const char* what)
{
    // A differing count leaves this helper at once, so the loop cannot index past the end of
    // expected; the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].first, expected[i].first, 1e-9) << what << " piece " << i;
        EXPECT_NEAR(actual[i].second, expected[i].second, 1e-9) << what << " piece " << i;
    }
}

} // namespace

TEST(LinetypePattern, LaysPatternsAlongALine)
{
    const KoGiLinetypePattern dashGap = patternOf('A', {2.0, -1.0});
    const KoGiLinetypePattern scaled = patternOf('S', {2.0, -1.0});
    const KoGiLinetypePattern dotGap = patternOf('A', {0.0, -1.0});
    const KoGiLinetypePattern dots = patternOf('A', {0.0, 0.0});
    expectPieces(walk(&dashGap, 3.0), {{0, 1}, {2, 3}}, "one aligned pattern: half dashes at both ends");
    expectPieces(walk(&dashGap, 6.0), {{0, 1}, {2, 4}, {5, 6}}, "two aligned patterns");
    // Two patterns in 3.6 units are 1.8 each, a factor of 0.6: dash 1.2 and gap 0.6. The path ends
    // in a gap.
    expectPieces(walk(&scaled, 3.6), {{0, 1.2}, {1.8, 3.0}}, "1.2 patterns scaled into two");
    expectPieces(walk(&dotGap, 0.5), {{0, 0}, {0.5, 0.5}}, "dots at the ends of a short path");
    expectPieces(walk(&dashGap, 2.0), {{0, 2}}, "a dash linetype on a short path is continuous");
    expectPieces(walk(&dashGap, 12.0, 2.0), {{0, 2}, {4, 8}, {10, 12}}, "scale 2 doubles every length");
    expectPieces(walk(&dots, 5.0), {{0, 5}}, "a pattern of dots alone is continuous");
    expectPieces(walk(nullptr, 5.0), {{0, 5}}, "no pattern is continuous");
}

TEST(LinetypePattern, ContinuesOrRestartsAroundVertices)
{
    const KoGiLinetypePattern dashGap = patternOf('S', {1.0, -1.0});
    const KoGePoint3d path[3] = {{0, 0, 0}, {3, 0, 0}, {6, 0, 0}};
    Pieces continued;
    kogiDrawPatternedPolyline(3, path, &dashGap, 1.0, true, continued);
    expectPieces(continued.pieces, {{0, 1}, {2, 3}, {4, 5}}, "the pattern runs on across the vertex");
    Pieces restarted;
    // The first segment keeps full-size dashes; a fit to its own 3 units would give 0 to 0.75 and
    // 1.5 to 2.25.
    kogiDrawPatternedPolyline(3, path, &dashGap, 1.0, false, restarted);
    // The second segment starts its own pattern: 3 units as two patterns of 1.5.
    expectPieces(restarted.pieces, {{0, 1}, {2, 3}, {3, 3.75}, {4.5, 5.25}}, "each segment starts again");
}
