#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/composite_curve3d.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/solids/entities/entity_conversion.h>
#include <kodb/solids/entities/procedural_surfaces.h>
#include <kodb/solids/entities/region.h>

#include "entities/modeler_base/modeler_calls.h"
#include "entities/modeler_base/modeler_sweep_info.h"
#include "solid_support.h"
#include "solids/entities/sweeps/sweep_builders.h"
#include "solids/entities/sweeps/sweep_options_imp.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using namespace kodb::test;

// A geometry curve becomes the curve entity of its kind; no curve, or a composite out of one plane, is refused
// with nothing made. An arc given a normal against its own keeps its points.
TEST(ConvertGeCurve, EachKindBecomesItsEntity)
{
    const KoGeVector3d up(0.0, 0.0, 1.0);
    const KoGeLineSeg3d segment(KoGePoint3d(0.0, 0.0, 0.0), KoGePoint3d(2.0, 0.0, 0.0));
    const KoGeCircArc3d circle(KoGePoint3d(1.0, 1.0, 0.0), up, 2.0);
    const KoGeCircArc3d arc(KoGePoint3d::kOrigin, up, KoGeVector3d(1.0, 0.0, 0.0), 1.0, 0.0, std::numbers::pi / 2.0);
    KoGeCompositeCurve3d square;
    const KoGePoint3d corners[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    {
        KoGeCurve3dArray sides;
        for (int i = 0; i < 4; ++i)
            sides.append(new KoGeLineSeg3d(corners[i], corners[(i + 1) % 4]));
        ASSERT_EQ(square.setCurveList(sides), Tarn::eOk);
    }
    KoGeCompositeCurve3d bent;
    {
        KoGeCurve3dArray sides;
        sides.append(new KoGeLineSeg3d(corners[0], corners[1]));
        sides.append(new KoGeLineSeg3d(corners[1], KoGePoint3d(1.0, 1.0, 1.0)));
        sides.append(new KoGeLineSeg3d(KoGePoint3d(1.0, 1.0, 1.0), KoGePoint3d(0.0, 0.0, 2.0)));
        ASSERT_EQ(bent.setCurveList(sides), Tarn::eOk);
    }
    struct Case
    {
        const char* name;
        const KoGeEntity3d* curve;
        Tarn::ErrorStatus status;
        bool (*isKind)(const KoDbEntity*);
    };
    const Case cases[] = {
        {"segment", &segment, Tarn::eOk, [](const KoDbEntity* e) { return KoDbLine::cast(e) != nullptr; }},
        {"circle", &circle, Tarn::eOk, [](const KoDbEntity* e) { return KoDbCircle::cast(e) != nullptr; }},
        {"arc", &arc, Tarn::eOk, [](const KoDbEntity* e) { return KoDbArc::cast(e) != nullptr; }},
        {"planar composite", &square, Tarn::eOk, [](const KoDbEntity* e) { return KoDbPolyline::cast(e) != nullptr; }},
        {"bent composite", &bent, Tarn::eNonPlanarEntity, nullptr},
        {"nothing", nullptr, Tarn::eInvalidInput, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KoDbEntity* made = reinterpret_cast<KoDbEntity*>(1);
        EXPECT_EQ(convertGeCurveToEntity(c.curve, made, nullptr, KoGeContext::gTol), c.status);
        const std::unique_ptr<KoDbEntity> owned(made);
        if (c.isKind)
            EXPECT_TRUE(c.isKind(made));
        else
            EXPECT_EQ(made, nullptr);
    }
    KoDbEntity* made = nullptr;
    ASSERT_EQ(convertGeCurveToEntity(&square, made, nullptr, KoGeContext::gTol), Tarn::eOk);
    const std::unique_ptr<KoDbEntity> polyline(made);
    EXPECT_EQ(KoDbPolyline::cast(made)->numVerts(), 4u);

    // Against a normal of the other side the arc takes that normal and keeps its points, run the other way.
    const KoGeVector3d down(0.0, 0.0, -1.0);
    ASSERT_EQ(convertGeCurveToEntity(&arc, made, &down, KoGeContext::gTol), Tarn::eOk);
    const std::unique_ptr<KoDbEntity> turned(made);
    const KoDbArc* flipped = KoDbArc::cast(made);
    ASSERT_NE(flipped, nullptr);
    EXPECT_TRUE(flipped->normal().isEqualTo(down));
    KoGePoint3d start;
    KoGePoint3d end;
    KoGePoint3d middle;
    double from = 0.0;
    double to = 0.0;
    ASSERT_EQ(flipped->getStartPoint(start), Tarn::eOk);
    ASSERT_EQ(flipped->getEndPoint(end), Tarn::eOk);
    ASSERT_EQ(flipped->getStartParam(from), Tarn::eOk);
    ASSERT_EQ(flipped->getEndParam(to), Tarn::eOk);
    ASSERT_EQ(flipped->getPointAtParam((from + to) / 2.0, middle), Tarn::eOk);
    EXPECT_TRUE(start.isEqualTo(KoGePoint3d(0.0, 1.0, 0.0)));
    EXPECT_TRUE(end.isEqualTo(KoGePoint3d(1.0, 0.0, 0.0)));
    EXPECT_TRUE(middle.isEqualTo(KoGePoint3d(std::sqrt(0.5), std::sqrt(0.5), 0.0)));
}

class MitredProfile : public SolidTest
{
protected:
    MitredProfile()
    {
        // A closed square path in the XY plane from the origin: it leaves along x and comes back along -y, so the
        // plane that halves its closing corner is x = y.
        for (const auto& [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {10.0, 10.0}, {0.0, 10.0}})
            EXPECT_EQ(mPath.addVertexAt(mPath.numVerts(), KoGePoint2d(x, y)), Tarn::eOk);
        mPath.setClosed(true);
    }

    /// The curve entities of the edges of the profile's wire, mitred when the options ask for it.
    std::vector<std::unique_ptr<KoDbEntity>> edgesOf(const KoDbEntity& profile, KoDbImpSweepOptions& options)
    {
        ENTITY* wire = nullptr;
        ModelerSweepInfo info;
        EXPECT_EQ(kodb::prepareSweepProfile(options, &profile, &mPath, wire, info), Tarn::eOk);
        EXPECT_TRUE(info.pathClosedWithCorner);
        std::vector<std::unique_ptr<KoDbEntity>> curves;
        Darray edges;
        if (!wire || kodb::modelerGetWireEdges(reinterpret_cast<BODY*>(wire), edges, 0) != Tarn::eOk) {
            ADD_FAILURE() << "no wire";
            return curves;
        }
        for (std::int32_t i = 0; i < edges.length(); ++i)
            curves.emplace_back(
                acisEntity2KoDbEntity2(true, static_cast<ENTITY*>(edges[i]), false, false, nullptr, false, false));
        (void)kodb::modelerDeleteEntity(wire);
        return curves;
    }

    static bool onCorner(const KoGePoint3d& point) { return std::abs(point.x - point.y) < 1e-6; }

    KoDbPolyline mPath;
};

// A circle across the path's start is carried along the start tangent onto the corner's plane: an ellipse whose
// long axis is the circle's radius times the square root of two.
TEST_F(MitredProfile, ACurveProfileIsProjectedOntoTheCornersPlane)
{
    KoDbCircle circle(KoGePoint3d::kOrigin, KoGeVector3d(1.0, 0.0, 0.0), 1.0);
    KoDbImpSweepOptions options;
    options.miter = static_cast<KoDbSweepOptions::MiterOption>(1);
    const std::vector<std::unique_ptr<KoDbEntity>> edges = edgesOf(circle, options);
    ASSERT_EQ(edges.size(), 1u);
    const KoDbEllipse* ellipse = KoDbEllipse::cast(edges.front().get());
    ASSERT_NE(ellipse, nullptr);
    EXPECT_NEAR(ellipse->majorAxis().length(), std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(ellipse->radiusRatio(), 1.0 / std::sqrt(2.0), 1e-6);
    EXPECT_TRUE(onCorner(ellipse->center()));
    EXPECT_EQ(options.miter, 1);
}

// A region's outer boundary is mitred the same way, side by side; a region with a hole has no single boundary, so
// its plain outline is swept with the corner left to the modeler.
TEST_F(MitredProfile, ARegionIsMitredByItsOneBoundary)
{
    const auto squareAbout = [](double half) {
        auto square = std::make_unique<KoDbPolyline>();
        for (const auto& [x, y] : {std::pair{half, half}, {-half, half}, {-half, -half}, {half, -half}})
            EXPECT_EQ(square->addVertexAt(square->numVerts(), KoGePoint2d(x, y)), Tarn::eOk);
        square->setClosed(true);
        KoGeMatrix3d across;
        across.setCoordSystem(KoGePoint3d::kOrigin, KoGeVector3d(0.0, 1.0, 0.0), KoGeVector3d(0.0, 0.0, 1.0),
                              KoGeVector3d(1.0, 0.0, 0.0));
        EXPECT_EQ(square->transformBy(across), Tarn::eOk);
        return square;
    };
    const std::unique_ptr<KoDbPolyline> outer = squareAbout(1.0);
    const std::unique_ptr<KoDbRegion> plain = regionOf({outer.get()});
    ASSERT_NE(plain, nullptr);
    KoDbImpSweepOptions options;
    options.miter = static_cast<KoDbSweepOptions::MiterOption>(1);
    const std::vector<std::unique_ptr<KoDbEntity>> sides = edgesOf(*plain, options);
    ASSERT_EQ(sides.size(), 4u);
    for (const auto& side : sides) {
        const KoDbLine* line = KoDbLine::cast(side.get());
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(onCorner(line->startPoint()));
        EXPECT_TRUE(onCorner(line->endPoint()));
    }
    EXPECT_EQ(options.miter, 1);

    const std::unique_ptr<KoDbPolyline> hole = squareAbout(0.5);
    const std::unique_ptr<KoDbRegion> holed = regionOf({outer.get()});
    const std::unique_ptr<KoDbRegion> inner = regionOf({hole.get()});
    ASSERT_TRUE(holed && inner);
    ASSERT_EQ(holed->booleanOper(KoDb::kBoolSubtract, inner.get()), Tarn::eOk);
    KoDbImpSweepOptions holedOptions;
    holedOptions.miter = static_cast<KoDbSweepOptions::MiterOption>(1);
    const std::vector<std::unique_ptr<KoDbEntity>> outline = edgesOf(*holed, holedOptions);
    EXPECT_EQ(holedOptions.miter, 2);
    ASSERT_FALSE(outline.empty());
    EXPECT_FALSE(onCorner(KoDbLine::cast(outline.front().get())->startPoint()) &&
                 onCorner(KoDbLine::cast(outline.front().get())->endPoint()));
}

// A profile mitred at the closing corner of a square path is swept with every corner mitred: the solid's volume is
// the profile's area times the path's length and the surface's area its perimeter times that length, and the
// options keep the mitre. The same holds from the path's end, for a region, and for a profile that the alignment
// stands up across the path's start.
TEST_F(MitredProfile, ASweepRoundAClosedPathKeepsItsMitredCorners)
{
    const KoDbCircle circle(KoGePoint3d::kOrigin, KoGeVector3d(1.0, 0.0, 0.0), 1.0);
    const KoGeVector3d across(1.0, 0.0, 0.0);
    const auto squareAbout = [&](double half) {
        auto square = std::make_unique<KoDbPolyline>();
        for (const auto& [y, z] : {std::pair{-half, -half}, {half, -half}, {half, half}, {-half, half}})
            EXPECT_EQ(square->addVertexAt(square->numVerts(), KoGePoint2d(y, z)), Tarn::eOk);
        square->setClosed(true);
        KoGeMatrix3d upright;
        upright.setCoordSystem(KoGePoint3d::kOrigin, KoGeVector3d(0.0, 1.0, 0.0), KoGeVector3d(0.0, 0.0, 1.0), across);
        EXPECT_EQ(square->transformBy(upright), Tarn::eOk);
        return square;
    };
    const std::unique_ptr<KoDbPolyline> outer = squareAbout(1.0);
    std::unique_ptr<KoDbRegion> region;
    {
        KoArray<void*> curves;
        curves.append(outer.get());
        KoArray<void*> regions;
        ASSERT_EQ(KoDbRegion::createFromCurves(curves, regions), Tarn::eOk);
        ASSERT_EQ(regions.length(), 1);
        region.reset(static_cast<KoDbRegion*>(regions[0]));
    }
    // A circle in the path's own plane, which only the alignment stands up across the path.
    const KoDbCircle lying(KoGePoint3d(3.0, 4.0, 0.0), KoGeVector3d(0.0, 0.0, 1.0), 1.0);
    constexpr double length = 40.0;
    struct Case
    {
        const char* name;
        const KoDbEntity* profile;
        bool fromStart;
        KoDbSweepOptions::AlignOption align;
        double area;
        double perimeter;
    };
    constexpr auto kAsItLies = KoDbSweepOptions::kNoAlignment;
    const Case cases[] = {
        {"circle", &circle, true, kAsItLies, std::numbers::pi, 2.0 * std::numbers::pi},
        {"circle from the end", &circle, false, kAsItLies, std::numbers::pi, 2.0 * std::numbers::pi},
        {"square", outer.get(), true, kAsItLies, 4.0, 8.0},
        {"region", region.get(), true, kAsItLies, 4.0, 8.0},
        {"circle aligned to the path", &lying, true, KoDbSweepOptions::kAlignSweepEntityToPath, std::numbers::pi,
         2.0 * std::numbers::pi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KoDbSweepOptions options;
        options.setAlignStart(c.fromStart);
        options.setAlign(c.align);
        options.setMiterOption(static_cast<KoDbSweepOptions::MiterOption>(1));
        KoDb3dSolid solid;
        ASSERT_EQ(solid.createSweptSolid(c.profile, &mPath, options), Tarn::eOk);
        EXPECT_NEAR(volumeOf(solid), c.area * length, 1e-6 * length);
        KoDbSweptSurface surface;
        ASSERT_EQ(surface.createSweptSurface(c.profile, &mPath, options), Tarn::eOk);
        KoDbSweepOptions kept;
        surface.getSweepOptions(kept);
        EXPECT_EQ(kept.miterOption(), 1);
        double area = 0.0;
        ASSERT_EQ(surface.getArea(area), Tarn::eOk);
        EXPECT_NEAR(area, c.perimeter * length, 1e-6 * length);
    }

    // Left lying in the path's plane, the circle is seen edge-on along the path and sweeps nothing.
    const KoDbCircle flat(KoGePoint3d::kOrigin, KoGeVector3d(0.0, 0.0, 1.0), 1.0);
    KoDbSweptSurface edgeOn;
    EXPECT_NE(edgeOn.createSweptSurface(&flat, &mPath, KoDbSweepOptions()), Tarn::eOk);
}

// Along a path with a corner, any option other than a mitre sweeps the corner rounded: the whole path is swept,
// as with the rounding option itself.
TEST_F(MitredProfile, AnOptionOtherThanAMitreRoundsThePathsCorners)
{
    KoDbPolyline bend;
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {10.0, 10.0}})
        ASSERT_EQ(bend.addVertexAt(bend.numVerts(), KoGePoint2d(x, y)), Tarn::eOk);
    const KoDbCircle circle(KoGePoint3d::kOrigin, KoGeVector3d(1.0, 0.0, 0.0), 1.0);
    const auto sweptWith = [&](std::int32_t miter, double& area) {
        KoDbSweepOptions options;
        options.setMiterOption(static_cast<KoDbSweepOptions::MiterOption>(miter));
        KoDb3dSolid solid;
        EXPECT_EQ(solid.createSweptSolid(&circle, &bend, options), Tarn::eOk);
        KoDbSweptSurface surface;
        EXPECT_EQ(surface.createSweptSurface(&circle, &bend, options), Tarn::eOk);
        area = -1.0;
        EXPECT_EQ(surface.getArea(area), Tarn::eOk);
        return volumeOf(solid);
    };
    double roundArea = 0.0;
    const double rounded = sweptWith(2, roundArea);
    EXPECT_GT(rounded, 0.9 * 20.0 * std::numbers::pi);
    for (const std::int32_t miter : {0, 3}) {
        SCOPED_TRACE(miter);
        double area = 0.0;
        EXPECT_NEAR(sweptWith(miter, area), rounded, 1e-6);
        EXPECT_NEAR(area, roundArea, 1e-6);
    }
    // The mitre itself keeps the corner sharp on an open path too: the tube's volume is its section times its
    // centre line.
    double mitredArea = 0.0;
    EXPECT_NEAR(sweptWith(1, mitredArea), 20.0 * std::numbers::pi, 1e-6);
    EXPECT_NEAR(mitredArea, 40.0 * std::numbers::pi, 1e-6);
}

// A closed profile that will not sweep mitred round a sharp turn of a polyline is swept once more rounded, and the
// surface keeps the rounding option; one that fails rounded too is refused.
TEST_F(MitredProfile, AMitreThatFailsIsSweptRoundedOnce)
{
    const KoDbCircle circle(KoGePoint3d::kOrigin, KoGeVector3d(1.0, 0.0, 0.0), 0.5);
    for (const auto& [rise, swept] : {std::pair{1.0, true}, {0.2, false}}) {
        SCOPED_TRACE(rise);
        KoDbPolyline hairpin;
        for (const auto& [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {0.0, rise}})
            ASSERT_EQ(hairpin.addVertexAt(hairpin.numVerts(), KoGePoint2d(x, y)), Tarn::eOk);
        KoDbSweepOptions options;
        options.setMiterOption(static_cast<KoDbSweepOptions::MiterOption>(1));
        KoDbSweptSurface surface;
        const Tarn::ErrorStatus status = surface.createSweptSurface(&circle, &hairpin, options);
        KoDbSweepOptions kept;
        surface.getSweepOptions(kept);
        EXPECT_EQ(kept.miterOption(), 2);
        if (swept) {
            EXPECT_EQ(status, Tarn::eOk);
            EXPECT_FALSE(surface.isNull());
        } else {
            EXPECT_NE(status, Tarn::eOk);
            EXPECT_TRUE(surface.isNull());
            EXPECT_EQ(surface.getPathEntity(), nullptr);
        }
    }
}

} // namespace
