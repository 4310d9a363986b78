/*
 * Builds a block with holes and rounded corners, lets it draw itself into a recorder, and reads
 * the recorded text back to judge the drawing. The recorded lines become lists of points, which
 * are counted against the edges of the solid and then projected into an SVG picture. The solid is
 * shaped while it stands outside the drawing, then appended to the current space and opened for
 * reading before it draws.
 */
#include <kodb/database/objects/object_pointer.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/platform/system/machine.h>
#include <kodb/solids/entities/solid3d.h>

#include "solid_support.h"
#include "support/recording_draw.h"
#include "support/temp_folder.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kodb::test;

// The points of the polylines that a drawing recorded, one list for each.
std::vector<std::vector<KoGePoint3d>> polylinesOf(const RecordingDraw& draw)
{
    // A polyline line whose points cannot be read still adds a list, so the size of the result
    // equals the number of polyline lines recorded.
    std::vector<std::vector<KoGePoint3d>> found;
    for (const std::string& line : draw.lines()) {
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a test for the prefix.
        if (line.rfind("polyline ", 0) != 0)
            continue;
        // The prefix with its trailing blank is 9 characters long; what follows is one "x,y,z"
        // word for each point.
        std::istringstream words(line.substr(9));
        std::vector<KoGePoint3d> points;
        std::string word;
        while (words >> word) {
            KoGePoint3d point;
            if (std::sscanf(word.c_str(), "%lf,%lf,%lf", &point.x, &point.y, &point.z) != 3)
                break;
            points.push_back(point);
        }
        found.push_back(points);
    }
    return found;
}

// An isometric view of the polylines as SVG paths: x runs down-right, y down-left, z up.
std::string isometricSvg(const std::vector<std::vector<KoGePoint3d>>& polylines)
{
    const double c = std::cos(M_PI / 6);
    // SVG's vertical axis grows downward, hence the minus signs: (0, 0, 1) goes to (0, -1), above
    // the origin, and (1, 0, 0) to about (0.866, -0.5).
    const auto project = [&](const KoGePoint3d& p) { return std::pair{(p.x - p.y) * c, -(p.x + p.y) / 2 - p.z}; };
    // The bounds start inside out, so the first point replaces all four of them.
    double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
    for (const auto& points : polylines)
        for (const KoGePoint3d& point : points) {
            const auto [u, v] = project(point);
            left = std::min(left, u);
            right = std::max(right, u);
            top = std::min(top, v);
            bottom = std::max(bottom, v);
        }
    std::ostringstream svg;
    // A margin of 1 on each side moves the corner by 1 and widens the size by 2.
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"" << left - 1 << ' ' << top - 1 << ' '
        << right - left + 2 << ' ' << bottom - top + 2 << "\">\n";
    for (const auto& points : polylines) {
        svg << "<path fill=\"none\" stroke=\"black\" stroke-width=\"0.05\" d=\"";
        for (std::size_t i = 0; i < points.size(); ++i) {
            const auto [u, v] = project(points[i]);
            svg << (i == 0 ? 'M' : 'L') << u << ' ' << v << ' ';
        }
        svg << "\"/>\n";
    }
    svg << "</svg>\n";
    return svg.str();
}

class SolidDrawing : public SolidTest
{};

// A block with two holes and rounded corners draws every edge as a polyline on its body: its straight edges as
// two points, the circles of its holes and the rounds as many. The isometric view is written to the file that
// KODB_SOLID_SVG names, when it names one.
TEST_F(SolidDrawing, ASolidDrawsItsEdgesForAnIsometricView)
{
    KoDbDatabase drawing;
    auto* solid = new KoDb3dSolid;
    ASSERT_EQ(solid->createBox(10, 8, 6), Tarn::eOk);
    // Each hole has radius 1 and the height of the block, 6, so it runs right through.
    for (const double x : {-2.5, 2.5}) {
        KoDb3dSolid hole;
        ASSERT_EQ(hole.createFrustum(6, 1, 1, 1), Tarn::eOk);
        ASSERT_EQ(hole.transformBy(KoGeMatrix3d::translation(KoGeVector3d(x, 0, 0))), Tarn::eOk);
        ASSERT_EQ(solid->booleanOper(KoDb::kBoolSubtract, &hole), Tarn::eOk);
    }
    std::vector<KoDbSubentId> upright;
    for (const KoDbSubentId& edge : subentsOf(*solid, KoDb::kSubentEdge)) {
        KoDbExtents box;
        ASSERT_EQ(solid->getSubentPathGeomExtents(KoDbFullSubentPath(KoDbObjectId::kNull, edge), box), Tarn::eOk);
        // An upright corner edge has no extent in x or y and stands at x = 5 or -5. The walls of
        // the holes reach only to x = 3.5 or -3.5 and so drop out.
        if (std::abs(std::abs(box.minPoint().x) - 5) < 1e-9 && std::abs(box.minPoint().x - box.maxPoint().x) < 1e-9 &&
            std::abs(box.minPoint().y - box.maxPoint().y) < 1e-9)
            upright.push_back(edge);
    }
    ASSERT_EQ(upright.size(), 4u);
    KoArray<KoDbSubentId*> ids;
    KoGeDoubleArray radius;
    KoGeDoubleArray none;
    for (KoDbSubentId& edge : upright) {
        // The array keeps pointers into upright, which must not grow or go away before the fillet
        // is done.
        ids.append(&edge);
        radius.append(1.0);
        none.append(0.0);
    }
    ASSERT_EQ(solid->filletEdges(ids, radius, none, none), Tarn::eOk);
    appendToBlock(drawing.currentSpaceId(), solid);

    RecordingDraw draw;
    {
        KoDbObjectPointer<KoDb3dSolid> opened(solid->objectId(), KoDb::kForRead);
        ASSERT_EQ(opened.status(), Tarn::eOk);
        (void)opened->worldDraw(&draw);
    }
    const auto polylines = polylinesOf(draw);
    const std::size_t edges =
        subentsOf(*KoDbObjectPointer<KoDb3dSolid>(solid->objectId(), KoDb::kForRead), KoDb::kSubentEdge).size();
    EXPECT_GE(polylines.size(), edges);
    std::size_t round = 0;
    for (const auto& points : polylines)
        round += points.size() > 2 ? 1 : 0;
    // Four rounded corners give an arc at the top and one at the bottom, 8 in all; the two holes
    // add their circles, so 8 is a lower bound.
    EXPECT_GE(round, 8u); // the rounds at top and bottom and the holes' circles
    const std::string svg = isometricSvg(polylines);
    TempFolder folder;
    const std::optional<std::string> wanted = kodb::platform::environmentValue("KODB_SOLID_SVG");
    std::ofstream(wanted ? *wanted : folder.path("solid.svg").string()) << svg;
    EXPECT_NE(svg.find("<path"), std::string::npos);
}

} // namespace
