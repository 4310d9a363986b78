#include <kodb/database/header/app_system_variables.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/foundation/basics/assertions.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/composite_curve3d.h>
#include <kodb/geometry/curves/curve3d.h>
#include <kodb/geometry/curves/ellip_arc3d.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/solids/entities/body.h>
#include <kodb/solids/entities/entity_conversion.h>
#include <kodb/solids/entities/region.h>
#include <kodb/solids/entities/solid3d.h>
#include <kodb/symbols/layers/layer_table.h>

#include "entities/curves/curve/curve_intersection_list.h"
#include "runtime/classes/imp_set.h"
#include "solid_support.h"
#include "solids/entities/regions/region_building.h"
#include "solids/entities/regions/region_imp.h"
#include "support/drawing_helpers.h"
#include "support/temp_folder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace kodb::test;
constexpr double kPi = std::numbers::pi;

class Region : public SolidTest
{
protected:
    /// The regions that the curves make, owned by the test; the status of the making.
    Tarn::ErrorStatus make(std::vector<KoDbEntity*> curves)
    {
        KoArray<void*> in;
        for (KoDbEntity* curve : curves)
            in.append(curve);
        KoArray<void*> out;
        const Tarn::ErrorStatus status = KoDbRegion::createFromCurves(in, out);
        for (void* region : out)
            mRegions.emplace_back(static_cast<KoDbRegion*>(region));
        return status;
    }
    std::vector<double> areas() const
    {
        std::vector<double> found;
        for (const auto& region : mRegions) {
            double area = -1.0;
            EXPECT_EQ(region->getArea(area), Tarn::eOk);
            found.push_back(area);
        }
        return found;
    }

    std::vector<std::unique_ptr<KoDbRegion>> mRegions;
};

KoDbPolyline* square(double size, const KoGePoint2d& corner, bool closed = true)
{
    auto* polyline = new KoDbPolyline;
    const KoGePoint2d points[] = {corner, corner + KoGeVector2d(size, 0), corner + KoGeVector2d(size, size),
                                  corner + KoGeVector2d(0, size)};
    for (const KoGePoint2d& point : points)
        EXPECT_EQ(polyline->addVertexAt(polyline->numVerts(), point), Tarn::eOk);
    polyline->setClosed(closed);
    return polyline;
}

// Each kind of closed curve covers the area it encloses; an island inside a square is a region of its own.
TEST_F(Region, ClosedCurvesOfEveryKindMakeTheirRegions)
{
    KoGePoint3dArray fit;
    for (int i = 0; i < 8; ++i)
        fit.append(KoGePoint3d(20 + 2 * std::cos(i * kPi / 4), 2 * std::sin(i * kPi / 4), 0));
    fit.append(fit[0]);
    std::unique_ptr<KoDbEntity> curves[] = {
        std::make_unique<KoDbCircle>(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 1),
        std::make_unique<KoDbEllipse>(KoGePoint3d(5, 0, 0), KoGeVector3d::kZAxis, KoGeVector3d(2, 0, 0), 0.5),
        std::unique_ptr<KoDbEntity>(square(2, KoGePoint2d(10, 0))),
        std::make_unique<KoDbSpline>(fit, 3, 0.0),
        std::make_unique<KoDbCircle>(KoGePoint3d(11, 1, 0), KoGeVector3d::kZAxis, 0.5),
    };
    std::vector<KoDbEntity*> given;
    for (auto& curve : curves)
        given.push_back(curve.get());
    ASSERT_EQ(make(given), Tarn::eOk);
    const std::vector<double> found = areas();
    ASSERT_EQ(found.size(), 5u);
    EXPECT_NEAR(found[0], kPi, 1e-9);
    EXPECT_NEAR(found[1], kPi * 2 * 1, 1e-9);
    EXPECT_NEAR(found[2], 4.0, 1e-9);
    EXPECT_NEAR(found[3], kPi * 4, 0.1); // a spline through a circle's points
    EXPECT_NEAR(found[4], kPi / 4, 1e-9);

    // The island taken from the square leaves a square with a hole.
    ASSERT_EQ(mRegions[2]->booleanOper(KoDb::kBoolSubtract, mRegions[4].get()), Tarn::eOk);
    double area = 0.0;
    ASSERT_EQ(mRegions[2]->getArea(area), Tarn::eOk);
    EXPECT_NEAR(area, 4.0 - kPi / 4, 1e-9);
    EXPECT_TRUE(mRegions[4]->isNull());
    double perimeter = 0.0;
    ASSERT_EQ(mRegions[2]->getPerimeter(perimeter), Tarn::eOk);
    EXPECT_NEAR(perimeter, 8.0 + kPi, 1e-9);
}

// Open curves that meet end to end make a region; a dangling line beside them is pruned away; two squares of lines
// make two regions; a curve in another plane stops the whole with eNonCoplanarGeometry.
TEST_F(Region, OpenCurvesJoinIntoLoops)
{
    std::vector<std::unique_ptr<KoDbEntity>> curves;
    const auto line = [&](double x1, double y1, double x2, double y2) {
        curves.push_back(std::make_unique<KoDbLine>(KoGePoint3d(x1, y1, 0), KoGePoint3d(x2, y2, 0)));
        return curves.back().get();
    };
    std::vector<KoDbEntity*> given = {line(0, 0, 2, 0), line(2, 0, 2, 2), line(0, 2, 2, 2), line(0, 0, 0, 2),
                                      line(2, 2, 3, 3)};
    // A half-disc: a diameter and an arc over it.
    curves.push_back(std::make_unique<KoDbArc>(KoGePoint3d(10, 0, 0), 1, 0, kPi));
    given.push_back(curves.back().get());
    given.push_back(line(9, 0, 11, 0));
    ASSERT_EQ(make(given), Tarn::eOk);
    std::vector<double> found = areas();
    ASSERT_EQ(found.size(), 2u);
    std::sort(found.begin(), found.end());
    EXPECT_NEAR(found[0], kPi / 2, 1e-9);
    EXPECT_NEAR(found[1], 4.0, 1e-9);

    // Two squares joined by a bridge: once one square is walked out, the bridge hangs from the other and goes.
    mRegions.clear();
    given = {line(0, 0, 1, 0), line(1, 0, 1, 1), line(1, 1, 0, 1), line(0, 1, 0, 0), line(1, 1, 4, 4),
             line(4, 4, 6, 4), line(6, 4, 6, 6), line(6, 6, 4, 6), line(4, 6, 4, 4)};
    ASSERT_EQ(make(given), Tarn::eOk);
    found = areas();
    ASSERT_EQ(found.size(), 2u);
    std::sort(found.begin(), found.end());
    EXPECT_NEAR(found[0], 1.0, 1e-9);
    EXPECT_NEAR(found[1], 4.0, 1e-9);

    mRegions.clear();
    KoDbCircle flat(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 1);
    KoDbCircle tilted(KoGePoint3d(5, 0, 0), KoGeVector3d(0, 1, 1), 1);
    EXPECT_EQ(make({&flat, &tilted}), Tarn::eNonCoplanarGeometry);
    EXPECT_TRUE(mRegions.empty());

    KoDbLine alone(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
    EXPECT_EQ(make({&alone}), Tarn::eInvalidInput);
    EXPECT_EQ(make({}), Tarn::eInvalidInput);
}

// The area properties of a 4 × 2 rectangle about its corner, and their principal values about its centroid.
TEST_F(Region, AreaPropertiesInACoordinateSystemOfItsPlane)
{
    std::unique_ptr<KoDbPolyline> outline(square(1, KoGePoint2d(0, 0)));
    ASSERT_EQ(outline->setPointAt(1, KoGePoint2d(4, 0)), Tarn::eOk);
    ASSERT_EQ(outline->setPointAt(2, KoGePoint2d(4, 2)), Tarn::eOk);
    ASSERT_EQ(outline->setPointAt(3, KoGePoint2d(0, 2)), Tarn::eOk);
    ASSERT_EQ(make({outline.get()}), Tarn::eOk);
    ASSERT_EQ(mRegions.size(), 1u);
    double perimeter = 0;
    double area = 0;
    KoGePoint2d centroid;
    double moments[2];
    double product = 0;
    double principal[2];
    KoGeVector2d axes[2];
    double radii[2];
    KoGePoint2d low;
    KoGePoint2d high;
    ASSERT_EQ(mRegions[0]->getAreaProp(KoGePoint3d::kOrigin, KoGeVector3d::kXAxis, KoGeVector3d::kYAxis, perimeter,
                                       area, centroid, moments, product, principal, axes, radii, low, high),
              Tarn::eOk);
    EXPECT_NEAR(area, 8.0, 1e-9);
    EXPECT_NEAR(perimeter, 12.0, 1e-9);
    EXPECT_NEAR(centroid.x, 2.0, 1e-9);
    EXPECT_NEAR(centroid.y, 1.0, 1e-9);
    EXPECT_NEAR(moments[0], 4.0 * 8 / 3, 1e-9);  // ∫ y² = b h³ / 3
    EXPECT_NEAR(moments[1], 2.0 * 64 / 3, 1e-9); // ∫ x² = h b³ / 3
    EXPECT_NEAR(product, 16.0, 1e-9);            // ∫ x y = b² h² / 4
    EXPECT_NEAR(principal[0], 4.0 * 8 / 12, 1e-9);
    EXPECT_NEAR(principal[1], 2.0 * 64 / 12, 1e-9);
    EXPECT_NEAR(radii[0], std::sqrt(moments[0] / 8.0), 1e-9);
    EXPECT_TRUE(high.isEqualTo(KoGePoint2d(4, 2)));
    // Axes that are not square to each other, or leave the plane, are refused.
    EXPECT_EQ(mRegions[0]->getAreaProp(KoGePoint3d::kOrigin, KoGeVector3d::kXAxis, KoGeVector3d::kXAxis, perimeter,
                                       area, centroid, moments, product, principal, axes, radii, low, high),
              Tarn::eInvalidInput);
    EXPECT_EQ(mRegions[0]->getAreaProp(KoGePoint3d::kOrigin, KoGeVector3d::kXAxis, KoGeVector3d::kZAxis, perimeter,
                                       area, centroid, moments, product, principal, axes, radii, low, high),
              Tarn::eInvalidInput);

    KoDbRegion empty;
    KoGePlane plane;
    ASSERT_EQ(empty.getPlane(plane), Tarn::eOk);
    EXPECT_TRUE(plane.normal().isEqualTo(KoGeVector3d::kZAxis));
    EXPECT_EQ(empty.getArea(area), Tarn::eOk);
    EXPECT_EQ(area, 0.0);
}

/// The edge path of a region whose middle lies at a point; a null path when none does.
KoDbFullSubentPath edgeAt(const KoDbRegion& region, const KoGePoint3d& middle)
{
    const auto* geometry = static_cast<const KoDbImpModelerGeometry*>(region.imp());
    for (const KoDbSubentId& edge : subentsOf(region, KoDb::kSubentEdge)) {
        KoGePoint3d at;
        auto* part = reinterpret_cast<FACE*>(geometry->acisSubentPtr(edge));
        if (part && kodb::modelerGetPointOnFace(part, at) == Tarn::eOk && at.distanceTo(middle) < 1e-9)
            return KoDbFullSubentPath(region.objectId(), edge);
    }
    return {};
}

// An edge of a region moves in the region's plane and the edges at its ends follow it; undo takes the move back.
// A move that would turn the outline over or take the edge out of the plane is refused and changes nothing, and a
// moved edge and its neighbours keep their colours.
TEST_F(Region, AnEdgeMovesInThePlaneWithItsNeighbours)
{
    std::unique_ptr<KoDbPolyline> outline(square(2, KoGePoint2d(0, 0)));
    ASSERT_EQ(make({outline.get()}), Tarn::eOk);
    ASSERT_EQ(mRegions.size(), 1u);
    KoArray<KoDbFullSubentPath> missing;
    missing.append(KoDbFullSubentPath(KoDbObjectId::kNull, KoDbSubentId(KoDb::kSubentEdge, 999)));
    EXPECT_EQ(mRegions[0]->transformSubentPathsBy(missing, KoGeMatrix3d::kIdentity), Tarn::eNullObjectPointer);

    struct Case
    {
        const char* name;
        KoGePoint3d edge;
        KoGeVector3d by;
        double area; // 0: refused
    };
    const Case cases[] = {
        {"right edge outwards", KoGePoint3d(2, 1, 0), KoGeVector3d(1, 0, 0), 6.0},
        {"bottom edge along itself", KoGePoint3d(1, 0, 0), KoGeVector3d(1, 0, 0), 4.0},
        {"right edge past the left", KoGePoint3d(2, 1, 0), KoGeVector3d(-3, 0, 0), 0.0},
        {"right edge out of the plane", KoGePoint3d(2, 1, 0), KoGeVector3d(0, 0, 1), 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KoDbRegion region;
        ASSERT_EQ(region.copyFrom(mRegions[0].get()), Tarn::eOk);
        KoArray<KoDbFullSubentPath> paths;
        paths.append(edgeAt(region, c.edge));
        ASSERT_EQ(paths[0].subentId().type(), KoDb::kSubentEdge);
        const std::uint32_t before = region.numChanges();
        const Tarn::ErrorStatus status = region.transformSubentPathsBy(paths, KoGeMatrix3d::translation(c.by));
        double area = 0.0;
        ASSERT_EQ(region.getArea(area), Tarn::eOk);
        if (c.area > 0.0) {
            EXPECT_EQ(status, Tarn::eOk);
            EXPECT_NEAR(area, c.area, 1e-9);
            EXPECT_GT(region.numChanges(), before);
        } else {
            EXPECT_EQ(status, Tarn::eGeneralModelingFailure);
            EXPECT_NEAR(area, 4.0, 1e-9);
            EXPECT_EQ(region.numChanges(), before);
        }
    }

    // A hole's edge moves too, within the face.
    std::unique_ptr<KoDbPolyline> big(square(4, KoGePoint2d(0, 0)));
    std::unique_ptr<KoDbPolyline> small(square(2, KoGePoint2d(1, 1)));
    ASSERT_EQ(make({big.get()}), Tarn::eOk);
    ASSERT_EQ(make({small.get()}), Tarn::eOk);
    ASSERT_EQ(mRegions.size(), 3u);
    KoDbRegion& holed = *mRegions[1];
    ASSERT_EQ(holed.booleanOper(KoDb::kBoolSubtract, mRegions[2].get()), Tarn::eOk);
    for (const auto& [edge, area] : {std::pair{KoGePoint3d(4, 2, 0), 16.0}, {KoGePoint3d(3, 2, 0), 14.0}}) {
        KoArray<KoDbFullSubentPath> paths;
        paths.append(edgeAt(holed, edge));
        ASSERT_EQ(paths[0].subentId().type(), KoDb::kSubentEdge);
        ASSERT_EQ(holed.transformSubentPathsBy(paths, KoGeMatrix3d::translation(KoGeVector3d(1, 0, 0))), Tarn::eOk);
        double found = 0.0;
        ASSERT_EQ(holed.getArea(found), Tarn::eOk);
        EXPECT_NEAR(found, area, 1e-9);
    }

    KoDbDatabase drawing;
    auto* region = new KoDbRegion;
    ASSERT_EQ(region->copyFrom(mRegions[0].get()), Tarn::eOk);
    // The modeler's edge of a region whose middle lies at a point.
    const auto partOf = [](const KoDbRegion& held, const KoGePoint3d& middle) {
        return static_cast<const KoDbImpModelerGeometry*>(held.imp())->acisSubentPtr(edgeAt(held, middle).subentId());
    };
    const auto colorAt = [&](const KoDbRegion& held, const KoGePoint3d& middle) {
        KoCmEntityColor found;
        ENTITY* part = partOf(held, middle);
        EXPECT_NE(part, nullptr);
        if (part) {
            EXPECT_EQ(kodb::modelerGetColor(part, found), Tarn::eOk);
        }
        return found.colorIndex();
    };
    KoCmColor red;
    KoCmColor blue;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    ASSERT_EQ(blue.setColorIndex(5), Tarn::eOk);
    ASSERT_EQ(kodb::modelerSetColorEntry(partOf(*region, KoGePoint3d(2, 1, 0)), red.entityColor(), 0), Tarn::eOk);
    ASSERT_EQ(kodb::modelerSetColorEntry(partOf(*region, KoGePoint3d(1, 2, 0)), blue.entityColor(), 0), Tarn::eOk);
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), region);
    startCommand(drawing);
    {
        KoDbObjectPointer<KoDbRegion> opened(id, KoDb::kForWrite);
        KoArray<KoDbFullSubentPath> paths;
        paths.append(edgeAt(*opened, KoGePoint3d(2, 1, 0)));
        ASSERT_EQ(opened->transformSubentPathsBy(paths, KoGeMatrix3d::translation(KoGeVector3d(1, 0, 0))), Tarn::eOk);
        EXPECT_EQ(colorAt(*opened, KoGePoint3d(3, 1, 0)), 1);
        EXPECT_EQ(colorAt(*opened, KoGePoint3d(1.5, 2, 0)), 5);
    }
    ASSERT_EQ(controller(drawing).undoCommand(1), Tarn::eOk);
    KoDbObjectPointer<KoDbRegion> undone(id, KoDb::kForRead);
    double area = 0.0;
    ASSERT_EQ(undone->getArea(area), Tarn::eOk);
    EXPECT_NEAR(area, 4.0, 1e-9);
}

// A region explodes into its boundary curves with its properties; a failed boolean leaves both regions whole.
TEST_F(Region, ExplodeGivesCurvesAndAFailedBooleanChangesNothing)
{
    std::unique_ptr<KoDbPolyline> outline(square(2, KoGePoint2d(0, 0)));
    KoDbCircle other(KoGePoint3d(0, 0, 5), KoGeVector3d::kZAxis, 1);
    ASSERT_EQ(make({outline.get()}), Tarn::eOk);
    ASSERT_EQ(make({&other}), Tarn::eOk);
    ASSERT_EQ(mRegions.size(), 2u);
    KoCmColor green;
    ASSERT_EQ(green.setColorIndex(3), Tarn::eOk);
    ASSERT_EQ(mRegions[0]->setColor(green), Tarn::eOk);

    KoArray<KoDbEntity*> pieces;
    ASSERT_EQ(mRegions[0]->explode(pieces), Tarn::eOk);
    ASSERT_EQ(pieces.length(), 4);
    double length = 0.0;
    for (KoDbEntity* piece : pieces) {
        auto* line = KoDbLine::cast(piece);
        ASSERT_NE(line, nullptr);
        length += line->startPoint().distanceTo(line->endPoint());
        EXPECT_EQ(line->colorIndex(), 3);
        delete piece;
    }
    EXPECT_NEAR(length, 8.0, 1e-9);
    pieces.setLogicalLength(0);
    ASSERT_EQ(mRegions[1]->explode(pieces), Tarn::eOk);
    ASSERT_EQ(pieces.length(), 1);
    auto* circle = KoDbCircle::cast(pieces[0]);
    ASSERT_NE(circle, nullptr);
    EXPECT_NEAR(circle->radius(), 1.0, 1e-9);
    EXPECT_GT(circle->normal().z, 0.0);
    delete pieces[0];

    // The regions lie in parallel planes: the modeler refuses to unite them.
    EXPECT_EQ(mRegions[0]->booleanOper(KoDb::kBoolUnite, mRegions[1].get()), Tarn::eGeneralModelingFailure);
    double area = 0.0;
    ASSERT_EQ(mRegions[0]->getArea(area), Tarn::eOk);
    EXPECT_NEAR(area, 4.0, 1e-9);
    EXPECT_FALSE(mRegions[1]->isNull());
    EXPECT_EQ(mRegions[0]->colorIndex(), 3);
}

// An empty region adds and takes away nothing and has nothing in common with another; the other region is used up
// in every case, as a boolean of two regions with bodies uses it up.
TEST_F(Region, ABooleanWithAnEmptyRegionUsesTheOtherUp)
{
    std::unique_ptr<KoDbPolyline> outline(square(2, KoGePoint2d(0, 0)));
    struct Case
    {
        KoDb::BoolOperType operation;
        bool emptyFirst;
        double area;
    };
    const Case cases[] = {
        {KoDb::kBoolUnite, false, 4.0}, {KoDb::kBoolIntersect, false, 0.0}, {KoDb::kBoolSubtract, false, 4.0},
        {KoDb::kBoolUnite, true, 4.0},  {KoDb::kBoolIntersect, true, 0.0},  {KoDb::kBoolSubtract, true, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.operation << (c.emptyFirst ? " into an empty region" : ""));
        mRegions.clear();
        ASSERT_EQ(make({outline.get()}), Tarn::eOk);
        mRegions.emplace_back(std::make_unique<KoDbRegion>());
        KoDbRegion& target = *mRegions[c.emptyFirst ? 1 : 0];
        KoDbRegion& other = *mRegions[c.emptyFirst ? 0 : 1];
        ASSERT_EQ(target.booleanOper(c.operation, &other), Tarn::eOk);
        EXPECT_TRUE(other.isNull());
        double area = 0.0;
        if (c.area == 0.0) {
            EXPECT_TRUE(target.isNull());
        } else {
            ASSERT_EQ(target.getArea(area), Tarn::eOk);
            EXPECT_NEAR(area, c.area, 1e-9);
        }
    }
}

// Regions and bodies read back in every version and both formats with their areas.
TEST_F(Region, RegionsAndBodiesReadBackInEveryVersion)
{
    TempFolder folder;
    std::unique_ptr<KoDbPolyline> outline(square(3, KoGePoint2d(0, 0)));
    for (KoDb::KoDbZsfVersion version : {KoDb::kZsfR14, KoDb::kZsf2004, KoDb::kZsf2007, KoDb::kZsf2010}) {
        for (const bool exchange : {false, true}) {
            const std::string label = std::to_string(version) + (exchange ? " exchange" : " drawing");
            const std::u16string path = folder.file("region" + std::to_string(version) + (exchange ? ".ztx" : ".zsf"));
            KoDbHandle regionHandle;
            KoDbHandle bodyHandle;
            {
                KoDbDatabase drawing;
                mRegions.clear();
                ASSERT_EQ(make({outline.get()}), Tarn::eOk);
                regionHandle = appendToBlock(drawing.currentSpaceId(), mRegions[0].release()).handle();
                // A body of the faces of a box that are left when one is taken away: an open sheet.
                KoDb3dSolid box;
                ASSERT_EQ(box.createBox(1, 1, 1), Tarn::eOk);
                KoArray<KoDbEntity*> faces;
                ASSERT_EQ(box.explode(faces), Tarn::eOk);
                auto* sheet = new KoDbBody;
                ENTITY* copy = nullptr;
                ASSERT_EQ(kodb::modelerCopyEntity(static_cast<ENTITY*>(KoDbRegion::cast(faces[0])->body()), copy, true),
                          Tarn::eOk);
                ASSERT_EQ(sheet->setBody(copy), Tarn::eOk);
                for (KoDbEntity* face : faces)
                    delete face;
                bodyHandle = appendToBlock(drawing.currentSpaceId(), sheet).handle();
                ASSERT_EQ(exchange ? kodbZtxOutAsVersion(&drawing, path.c_str(), 16, version, KoDb::kMReleaseCurrent)
                                   : drawing.saveAs(path.c_str(), true, version),
                          Tarn::eOk)
                    << label;
            }
            KoDbDatabase back(false, true);
            ASSERT_EQ(exchange ? back.ztxIn(path.c_str()) : back.readZsfFile(path.c_str()), Tarn::eOk) << label;
            KoDbObjectId id;
            ASSERT_EQ(back.getKoDbObjectId(id, false, regionHandle), Tarn::eOk) << label;
            KoDbObjectPointer<KoDbRegion> region(id, KoDb::kForRead);
            ASSERT_EQ(region.status(), Tarn::eOk) << label;
            double area = 0.0;
            EXPECT_EQ(region->getArea(area), Tarn::eOk);
            EXPECT_NEAR(area, 9.0, 1e-9) << label;
            ASSERT_EQ(back.getKoDbObjectId(id, false, bodyHandle), Tarn::eOk) << label;
            KoDbObjectPointer<KoDbBody> body(id, KoDb::kForRead);
            ASSERT_EQ(body.status(), Tarn::eOk) << label;
            EXPECT_FALSE(body->isNull()) << label;
        }
    }
}

} // namespace

namespace {

// The loops of a square with a round hole: the outer loop of four lines begins the face, the hole's circle follows.
TEST_F(Region, TheLoopsOfAFaceComeOuterFirstAsCurves)
{
    std::unique_ptr<KoDbPolyline> outline(square(4, KoGePoint2d(0, 0)));
    KoDbCircle hole(KoGePoint3d(2, 2, 0), KoGeVector3d::kZAxis, 1);
    ASSERT_EQ(make({outline.get(), &hole}), Tarn::eOk);
    ASSERT_EQ(mRegions.size(), 2u);
    ASSERT_EQ(mRegions[0]->booleanOper(KoDb::kBoolSubtract, mRegions[1].get()), Tarn::eOk);
    KoArray<std::int32_t> perLoop;
    KoArray<std::int32_t> starts;
    KoArray<std::int32_t> data;
    KoArray<KoDbEntity*> curves;
    ASSERT_EQ(static_cast<KoDbImpRegion*>(mRegions[0]->imp())->getAllLoopsCurves(perLoop, starts, data, curves),
              Tarn::eOk);
    ASSERT_EQ(perLoop.length(), 2);
    EXPECT_EQ(perLoop[0], 4);
    EXPECT_EQ(perLoop[1], 1);
    ASSERT_EQ(starts.length(), 2);
    EXPECT_NE(starts[0], 0);
    EXPECT_EQ(starts[1], 0);
    ASSERT_EQ(curves.length(), 5);
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(KoDbLine::cast(curves[i]), nullptr) << i;
    EXPECT_NE(KoDbCircle::cast(curves[4]), nullptr);
    for (KoDbEntity* curve : curves)
        delete curve;
}

} // namespace

namespace {

// Regions in one plane are coplanar, regions in parallel planes are not; an empty region is coplanar with none.
TEST_F(Region, CoplanarityAndThePlaneOfARegion)
{
    KoDbCircle first(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 1);
    KoDbCircle second(KoGePoint3d(5, 0, 0), KoGeVector3d::kZAxis, 1);
    KoDbCircle above(KoGePoint3d(0, 0, 3), KoGeVector3d::kZAxis, 1);
    ASSERT_EQ(make({&first, &second, &above}), Tarn::eOk);
    ASSERT_EQ(mRegions.size(), 3u);
    EXPECT_TRUE(mRegions[0]->isCoplanarWith(mRegions[1].get()));
    EXPECT_FALSE(mRegions[0]->isCoplanarWith(mRegions[2].get()));
    KoDbRegion empty;
    EXPECT_FALSE(mRegions[0]->isCoplanarWith(&empty));
    EXPECT_FALSE(empty.isCoplanarWith(mRegions[0].get()));
    EXPECT_FALSE(mRegions[0]->isCoplanarWith(nullptr));
    double origin[3] = {9, 9, 9};
    double normal[3] = {9, 9, 9};
    double distance = 5;
    empty.coordinateSystem(nullptr, origin, normal, distance); // nothing is written
    EXPECT_EQ(origin[0], 9.0);
    EXPECT_EQ(normal[2], 9.0);
    EXPECT_EQ(distance, 5.0);
    mRegions[2]->coordinateSystem(nullptr, origin, normal, distance);
    EXPECT_NEAR(origin[2], 3.0, 1e-9);
    EXPECT_NEAR(std::abs(normal[2]), 1.0, 1e-9);
    EXPECT_EQ(distance, 0.0);
    const auto* one = static_cast<const KoDbImpRegion*>(mRegions[0]->imp());
    KoGePoint3d low;
    KoGePoint3d high;
    ASSERT_TRUE(one->getRegionExtents(low, high));
    EXPECT_NEAR(high.x - low.x, 2.0, 1e-6);
    EXPECT_FALSE(static_cast<const KoDbImpRegion*>(empty.imp())->getRegionExtents(low, high));
}

} // namespace

namespace {

// A line across a square region meets two of its edges; extended, a short line meets them too; another region's
// edges meet this one's where the outlines cross.
TEST_F(Region, ARegionMeetsCurvesAndRegionsOnItsEdges)
{
    std::unique_ptr<KoDbPolyline> outline(square(2, KoGePoint2d(0, 0)));
    KoDbCircle round(KoGePoint3d(2, 1, 0), KoGeVector3d::kZAxis, 0.5);
    ASSERT_EQ(make({outline.get(), &round}), Tarn::eOk);
    ASSERT_EQ(mRegions.size(), 2u);
    KoDbLine across(KoGePoint3d(-1, 1, 0), KoGePoint3d(3, 1, 0));
    KoGePoint3dArray points;
    ASSERT_EQ(mRegions[0]->intersectWith(&across, KoDb::kOnBothOperands, points), Tarn::eOk);
    ASSERT_EQ(points.length(), 2);
    EXPECT_NEAR(std::abs(points[0].x - points[1].x), 2.0, 1e-9);

    KoDbLine inside(KoGePoint3d(0.5, 1, 0), KoGePoint3d(1.5, 1, 0));
    points.setLogicalLength(0);
    ASSERT_EQ(mRegions[0]->intersectWith(&inside, KoDb::kOnBothOperands, points), Tarn::eOk);
    EXPECT_EQ(points.length(), 0);
    ASSERT_EQ(mRegions[0]->intersectWith(&inside, KoDb::kExtendArg, points), Tarn::eOk);
    EXPECT_EQ(points.length(), 2);

    points.setLogicalLength(0);
    ASSERT_EQ(mRegions[0]->intersectWith(mRegions[1].get(), KoDb::kOnBothOperands, points), Tarn::eOk);
    ASSERT_EQ(points.length(), 2);
    for (const KoGePoint3d& point : points)
        EXPECT_NEAR(point.x, 2.0, 1e-9);
}

// Seen along its normal, a region meets a curve above it where the curve's shadow crosses its edges; seen along
// its own plane it stands as a line. A line meets the edges it crosses, within the region's box when clipped; a
// direction other than the normal is refused.
TEST_F(Region, ProjectedIntersectionsAndLines)
{
    std::unique_ptr<KoDbPolyline> outline(square(1, KoGePoint2d(0, 0)));
    ASSERT_EQ(make({outline.get()}), Tarn::eOk);
    ASSERT_EQ(mRegions.size(), 1u);
    const KoDbRegion& region = *mRegions[0];
    KoDbLine above(KoGePoint3d(-1, 0.5, 5), KoGePoint3d(2, 0.5, 5));
    KoGePoint3dArray points;
    ASSERT_EQ(region.intersectWith(&above, KoDb::kOnBothOperands, points), Tarn::eOk);
    EXPECT_EQ(points.length(), 0);
    ASSERT_EQ(
        region.intersectWith(&above, KoDb::kOnBothOperands, KoGePlane(KoGePoint3d(), KoGeVector3d::kZAxis), points),
        Tarn::eOk);
    ASSERT_EQ(points.length(), 2);
    EXPECT_NEAR(std::min(points[0].x, points[1].x), 0.0, 1e-9);
    EXPECT_NEAR(std::max(points[0].x, points[1].x), 1.0, 1e-9);
    EXPECT_NEAR(points[0].z, 0.0, 1e-9);

    // An ellipse above the region meets it, seen along the normal, where it crosses the region's edge: the points
    // lie on the ellipse, not on the region's plane.
    KoDbEllipse oval(KoGePoint3d(1, 0.5, 5), KoGeVector3d::kZAxis, KoGeVector3d(0.3, 0, 0), 0.5);
    KoGePoint3dArray onOval;
    ASSERT_EQ(
        oval.intersectWith(&region, KoDb::kOnBothOperands, KoGePlane(KoGePoint3d(), KoGeVector3d::kZAxis), onOval),
        Tarn::eOk);
    ASSERT_EQ(onOval.length(), 2);
    for (const KoGePoint3d& point : onOval) {
        EXPECT_NEAR(point.x, 1.0, 1e-6);
        EXPECT_NEAR(point.z, 5.0, 1e-6);
    }

    const auto* imp = static_cast<const KoDbImpRegion*>(region.imp());
    CurveIntxnPtList list;
    std::int32_t count = 0;
    const koline across{KoGePoint3d(-1, 0.5, 0), KoGePoint3d(2, 0.5, 0)};
    ASSERT_EQ(imp->intersectWithLine(across, list, count, nullptr, true), Tarn::eOk);
    EXPECT_EQ(count, 2);
    const koline away{KoGePoint3d(5, 5, 0), KoGePoint3d(6, 6, 0)};
    count = 0;
    ASSERT_EQ(imp->intersectWithLine(away, list, count, nullptr, true), Tarn::eOk);
    EXPECT_EQ(count, 0);
    const double tilted[3] = {std::sin(kPi / 180.0), 0.0, std::cos(kPi / 180.0)};
    EXPECT_EQ(imp->intersectWithLine(across, list, count, tilted, false), Tarn::eGeneralModelingFailure);
}

// A loop that crosses itself makes no region; a region in the UCS's plane faces up in it, while a closed curve in
// a tilted plane keeps the way of its own normal.
TEST_F(Region, CrossingLoopsAreRefusedAndRegionsFaceTheirWay)
{
    auto* eight = new KoDbPolyline;
    std::unique_ptr<KoDbPolyline> owned(eight);
    for (const KoGePoint2d& point : {KoGePoint2d(0, 0), KoGePoint2d(1, 1), KoGePoint2d(1, 0), KoGePoint2d(0, 1)})
        ASSERT_EQ(eight->addVertexAt(eight->numVerts(), point), Tarn::eOk);
    eight->setClosed(true);
    EXPECT_EQ(make({eight}), Tarn::eInvalidInput);
    EXPECT_TRUE(mRegions.empty());

    KoDbCircle down(KoGePoint3d(0, 0, 0), KoGeVector3d(0, 0, -1), 1.0);
    const KoGeVector3d tiltedNormal = KoGeVector3d(0, -1, -1).normal();
    KoDbCircle tilted(KoGePoint3d(5, 0, 0), tiltedNormal, 1.0);
    for (KoDbCircle* circle : {&down, &tilted}) {
        mRegions.clear();
        ASSERT_EQ(make({circle}), Tarn::eOk);
        ASSERT_EQ(mRegions.size(), 1u);
        KoGeVector3d normal;
        ASSERT_EQ(mRegions[0]->getNormal(normal), Tarn::eOk);
        const KoGeVector3d expected = circle == &down ? KoGeVector3d::kZAxis : tiltedNormal;
        EXPECT_GT(normal.dotProduct(expected), 0.999);
    }
    // So does a polyline whose ends meet though it is not closed.
    KoDbPolyline ring;
    ASSERT_EQ(ring.setNormal(tiltedNormal), Tarn::eOk);
    for (const KoGePoint2d& point :
         {KoGePoint2d(0, 0), KoGePoint2d(1, 0), KoGePoint2d(1, 1), KoGePoint2d(0, 1), KoGePoint2d(0, 0)})
        ASSERT_EQ(ring.addVertexAt(ring.numVerts(), point), Tarn::eOk);
    mRegions.clear();
    ASSERT_EQ(make({&ring}), Tarn::eOk);
    ASSERT_EQ(mRegions.size(), 1u);
    KoGeVector3d normal;
    ASSERT_EQ(mRegions[0]->getNormal(normal), Tarn::eOk);
    EXPECT_GT(normal.dotProduct(tiltedNormal), 0.999);
}

std::u16string gLogged;

// What the region building prints, while it lives.
struct LogCapture
{
    LogCapture()
    {
        gLogged.clear();
        kodb::setConsoleLogHooks([] { return true; }, [](const char16_t* text) { gLogged += text; });
    }
    ~LogCapture() { kodb::setConsoleLogHooks(nullptr, nullptr); }
    bool has(const char16_t* text) const { return gLogged.find(text) != std::u16string::npos; }
};

// The report prints the regions made and a line per kind of loop that made some, the first two kinds together, each
// with the noun that its count takes; nothing at all when no region was made.
TEST(RegionReport, CountsAndNounsOfTheRegionsMade)
{
    kodb::test::TestHost host;
    const struct
    {
        std::array<std::int32_t, 7> counts;
        const char16_t* printed;
    } cases[] = {
        {{1, 0, 0, 1, 0, 0, 0}, u"1 one created.\n  1 one from loops of the third kind.\n"},
        {{2, 1, 1, 0, 0, 0, 0}, u"2 many created.\n  2 many from loops of the first two kinds.\n"},
        {{3, 0, 0, 0, 1, 0, 2},
         u"3 many created.\n  1 one from loops of the fourth kind.\n"
         u"  2 many from loops of the sixth kind.\n"},
        {{0, 4, 0, 2, 0, 0, 0}, u""},
    };
    for (const auto& c : cases) {
        const LogCapture log;
        kodb::reportRegionCreation(9, c.counts, u"one", u"many");
        EXPECT_EQ(gLogged, c.printed);
    }
}

// A curve that crosses itself is set aside, not counted as a loop that failed, so the other curves still make
// their regions; straight lines on one line bound nothing, and say so even when no report is asked for.
TEST_F(Region, TheBuildingSetsAsideWhatBoundsNothingAndReportsIt)
{
    std::unique_ptr<KoDbPolyline> eight(new KoDbPolyline);
    for (const KoGePoint2d& point : {KoGePoint2d(0, 0), KoGePoint2d(1, 1), KoGePoint2d(1, 0), KoGePoint2d(0, 1)})
        ASSERT_EQ(eight->addVertexAt(eight->numVerts(), point), Tarn::eOk);
    eight->setClosed(true);
    std::unique_ptr<KoDbPolyline> box(square(2, KoGePoint2d(5, 0)));
    std::vector<KoDbRegion*> made;
    {
        const LogCapture log;
        ASSERT_EQ(kodb::createRegionsFromEntities({eight.get(), box.get()}, true, made), Tarn::eOk);
        EXPECT_TRUE(log.has(u"1 entity rejected")) << std::string(gLogged.begin(), gLogged.end());
        EXPECT_TRUE(log.has(u"1 region made"));
    }
    ASSERT_EQ(made.size(), 1u);
    for (KoDbRegion* region : made)
        mRegions.emplace_back(region);
    EXPECT_NEAR(areas()[0], 4.0, 1e-9);

    KoDbLine first(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
    KoDbLine second(KoGePoint3d(1, 0, 0), KoGePoint3d(2, 0, 0));
    KoDbLine third(KoGePoint3d(3, 0, 0), KoGePoint3d(5, 0, 0));
    made.clear();
    {
        const LogCapture log;
        EXPECT_EQ(kodb::createRegionsFromEntities({&first, &second, &third}, false, made), Tarn::eInvalidInput);
        EXPECT_TRUE(log.has(u"on one line"));
    }
    EXPECT_TRUE(made.empty());

    // Lines out of the plane of a circle are refused before anything is made.
    KoDbCircle ring(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 1);
    KoDbLine up(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 0, 1));
    KoDbLine over(KoGePoint3d(0, 0, 1), KoGePoint3d(1, 0, 1));
    EXPECT_EQ(kodb::createRegionsFromEntities({&ring, &up, &over}, false, made), Tarn::eNonCoplanarGeometry);
    EXPECT_TRUE(made.empty());
}

// Outside the programming interface the curves that made regions are erased when the drawing's delete-used-objects
// setting is on, on a locked layer too, and the closed ones are handed out; through the interface they stay.
TEST_F(Region, UsedCurvesAreErasedOnlyOutsideTheInterface)
{
    KoDbDatabase drawing;
    KoDbAppSystemVariables settings{};
    mHost.setWorkingAppSysvars(&settings);
    KoDbLayerTable* layers = nullptr;
    ASSERT_EQ(drawing.getSymbolTable(layers, KoDb::kForWrite), Tarn::eOk);
    auto* layer = new KoDbLayerTableRecord;
    ASSERT_EQ(layer->setName(u"Locked"), Tarn::eOk);
    layer->setIsLocked(true);
    const KoDbObjectId locked = addRecord(*layers, layer);
    ASSERT_EQ(layers->close(), Tarn::eOk);
    const auto build = [&](std::int16_t deleteUsed, bool fromInterface, bool onLockedLayer) {
        auto* ring = new KoDbCircle(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 1);
        if (onLockedLayer) {
            EXPECT_EQ(ring->setLayer(locked), Tarn::eOk);
        }
        const KoDbObjectId ringId = appendToBlock(drawing.currentSpaceId(), ring);
        auto* stray = new KoDbLine(KoGePoint3d(5, 5, 0), KoGePoint3d(6, 5, 0));
        const KoDbObjectId strayId = appendToBlock(drawing.currentSpaceId(), stray);
        EXPECT_EQ(settings.setDelUsedObj(deleteUsed, false), Tarn::eOk);
        kodb::setIsCalledFromApi(fromInterface ? 1 : 0);
        std::vector<KoDbRegion*> made;
        std::vector<const KoDbEntity*> used;
        {
            KoDbObjectPointer<KoDbCircle> circle(ringId, KoDb::kForRead);
            KoDbObjectPointer<KoDbLine> line(strayId, KoDb::kForRead);
            EXPECT_EQ(kodb::createRegionsFromEntities({circle.object(), line.object()}, false, made, &used), Tarn::eOk);
            EXPECT_EQ(used, std::vector<const KoDbEntity*>{circle.object()});
            EXPECT_TRUE(circle->isReadEnabled());
        }
        EXPECT_EQ(made.size(), 1u);
        for (KoDbRegion* region : made)
            delete region;
        EXPECT_FALSE(strayId.isErased());
        return ringId.isErased();
    };
    EXPECT_FALSE(build(0, false, false));
    EXPECT_TRUE(build(1, false, false));
    EXPECT_TRUE(build(1, false, true));
    EXPECT_FALSE(build(1, true, false));
    // Converting one curve marks region building as the interface's.
    kodb::setIsCalledFromApi(0);
    KoDbCircle alone(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 1);
    KoDbRegion* region = nullptr;
    ASSERT_EQ(kodb::convertEntity2Region(&alone, false, true, region), Tarn::eOk);
    delete region;
    EXPECT_TRUE(kodb::isCalledFromApi());
    mHost.setWorkingAppSysvars(nullptr);
}

// One closed planar curve makes one region; an open one fails, one that crosses itself makes none.
TEST_F(Region, OneClosedCurveConvertsToItsRegion)
{
    KoDbRegion* region = nullptr;
    EXPECT_EQ(kodb::convertEntity2Region(nullptr, false, false, region), Tarn::eInvalidInput);
    KoDbArc open(KoGePoint3d(0, 0, 0), 1, 0, kPi);
    EXPECT_EQ(kodb::convertEntity2Region(&open, false, false, region), Tarn::eGeneralModelingFailure);
    EXPECT_EQ(region, nullptr);
    KoDbPolyline eight;
    for (const KoGePoint2d& point : {KoGePoint2d(0, 0), KoGePoint2d(1, 1), KoGePoint2d(1, 0), KoGePoint2d(0, 1)})
        ASSERT_EQ(eight.addVertexAt(eight.numVerts(), point), Tarn::eOk);
    eight.setClosed(true);
    EXPECT_EQ(kodb::convertEntity2Region(&eight, false, false, region), Tarn::eOk);
    EXPECT_EQ(region, nullptr);
    KoDbEllipse oval(KoGePoint3d(0, 0, 2), KoGeVector3d::kZAxis, KoGeVector3d(2, 0, 0), 0.5);
    ASSERT_EQ(kodb::convertEntity2Region(&oval, false, false, region), Tarn::eOk);
    ASSERT_NE(region, nullptr);
    mRegions.emplace_back(region);
    EXPECT_NEAR(areas()[0], 2 * kPi, 1e-9);

    // A region that cannot be posted goes, and the building still counts as the interface's.
    kodb::setIsCalledFromApi(0);
    KoDbCircle ring(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 1);
    EXPECT_NE(kodb::convertEntity2Region(&ring, true, false, region), Tarn::eOk);
    EXPECT_EQ(region, nullptr);
    EXPECT_TRUE(kodb::isCalledFromApi());
    kodb::setIsCalledFromApi(0);
}

// The outer boundary of a face is the loop that holds its holes, whichever loop comes first; two faces give two
// boundaries, each with the wire of its own loop; a loop of one curve is that curve itself.
TEST_F(Region, FacesGiveTheirOuterBoundaries)
{
    std::unique_ptr<KoDbPolyline> outer(square(4, KoGePoint2d(0, 0)));
    std::unique_ptr<KoDbPolyline> hole(square(1, KoGePoint2d(1, 1)));
    ASSERT_EQ(make({outer.get(), hole.get()}), Tarn::eOk);
    ASSERT_EQ(mRegions.size(), 2u);
    const std::size_t big = areas()[0] > areas()[1] ? 0 : 1;
    ASSERT_EQ(mRegions[big]->booleanOper(KoDb::kBoolSubtract, mRegions[1 - big].get()), Tarn::eOk);
    KoArray<void*> curves;
    KoArray<void*> wires;
    bool dropped = false;
    ASSERT_EQ(getRegionFaceBoundaries(*mRegions[big], KoGeMatrix3d(), curves, wires, dropped), Tarn::eOk);
    ASSERT_EQ(curves.length(), 1);
    ASSERT_EQ(wires.length(), 1);
    EXPECT_TRUE(dropped);
    KoGePoint3d low;
    KoGePoint3d high;
    auto* boundary = static_cast<KoGeCurve3d*>(curves[0]);
    ASSERT_EQ(boundary->getGeomExtents(low, high), Tarn::eOk);
    EXPECT_NEAR(high.x - low.x, 4.0, 1e-9);
    delete boundary;
    (void)kodb::modelerDeleteEntity(static_cast<ENTITY*>(wires[0]));

    mRegions.clear();
    KoDbCircle round(KoGePoint3d(10, 0, 0), KoGeVector3d::kZAxis, 1.0);
    std::unique_ptr<KoDbPolyline> apart(square(1, KoGePoint2d(0, 0)));
    ASSERT_EQ(make({&round, apart.get()}), Tarn::eOk);
    ASSERT_EQ(mRegions.size(), 2u);
    ASSERT_EQ(mRegions[0]->booleanOper(KoDb::kBoolUnite, mRegions[1].get()), Tarn::eOk);
    ASSERT_EQ(getRegionBoundaryCurves(*mRegions[0], KoGeMatrix3d::translation(KoGeVector3d(0, 0, 2)), curves, dropped),
              Tarn::eOk);
    ASSERT_EQ(curves.length(), 2);
    EXPECT_FALSE(dropped);
    int circles = 0;
    for (void* curve : curves) {
        auto* held = static_cast<KoGeCurve3d*>(curve);
        circles += held->type() == KoGe::kCircArc3d;
        ASSERT_EQ(held->getGeomExtents(low, high), Tarn::eOk);
        EXPECT_NEAR(low.z, 2.0, 1e-9);
        delete held;
    }
    EXPECT_EQ(circles, 1);

    // A spline bounds a face as well as a circle does: its loop is the spline's own curve.
    mRegions.clear();
    KoGePoint3dArray fit;
    for (int i = 0; i < 8; ++i)
        fit.append(KoGePoint3d(2 * std::cos(i * kPi / 4), 2 * std::sin(i * kPi / 4), 0));
    fit.append(fit[0]);
    KoDbSpline spline(fit, 3, 0.0);
    ASSERT_EQ(make({&spline}), Tarn::eOk);
    ASSERT_EQ(mRegions.size(), 1u);
    ASSERT_EQ(getRegionFaceBoundaries(*mRegions[0], KoGeMatrix3d(), curves, wires, dropped), Tarn::eOk);
    ASSERT_EQ(curves.length(), 1);
    ASSERT_EQ(wires.length(), 1);
    auto* loop = static_cast<KoGeCurve3d*>(curves[0]);
    EXPECT_EQ(loop->type(), KoGe::kNurbCurve3d);
    ASSERT_EQ(loop->getGeomExtents(low, high), Tarn::eOk);
    EXPECT_NEAR(high.x - low.x, 4.0, 0.1);
    delete loop;
    (void)kodb::modelerDeleteEntity(static_cast<ENTITY*>(wires[0]));
}

// A wire of straight and circular edges in one chain stands as a polyline: in its plane a lightweight one with
// the arc's bulge, out of it (straight edges only) a 3D polyline.
TEST_F(Region, ChainedWiresBecomePolylines)
{
    const KoGePoint3d flat[] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 0}};
    const double bulges[] = {0.0, 1.0, 0.0, 0.0, 0.0};
    BODY* wire = nullptr;
    ASSERT_EQ(kodb::modelerMakeWire(5, flat, bulges, wire), Tarn::eOk);
    std::unique_ptr<KoDbEntity> made(
        acisEntity2KoDbEntity(true, reinterpret_cast<ENTITY*>(wire), true, false, nullptr, false));
    const auto* polyline = KoDbPolyline::cast(made.get());
    ASSERT_NE(polyline, nullptr);
    EXPECT_TRUE(polyline->isClosed());
    EXPECT_EQ(polyline->numVerts(), 4u);
    double area = 0.0;
    ASSERT_EQ(polyline->getArea(area), Tarn::eOk);
    EXPECT_NEAR(area, 4.0 + kPi / 2.0, 1e-9);

    const KoGePoint3d bent[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}};
    ASSERT_EQ(kodb::modelerMakeWire(4, bent, nullptr, wire), Tarn::eOk);
    made.reset(acisEntity2KoDbEntity(true, reinterpret_cast<ENTITY*>(wire), true, false, nullptr, false));
    const auto* spatial = KoDb3dPolyline::cast(made.get());
    ASSERT_NE(spatial, nullptr);
    EXPECT_FALSE(spatial->isClosed());
    KoGePoint3d end;
    ASSERT_EQ(spatial->getEndPoint(end), Tarn::eOk);
    EXPECT_TRUE(end.isEqualTo(KoGePoint3d(1, 1, 1)));
}

// The host's application hears when work on each curve of the set begins and ends, in the set's order.
TEST_F(Region, TheHostsApplicationHearsOfEachCurveWorkedOn)
{
    struct Notices : KoDbHostApplication
    {
        std::vector<std::pair<bool, const KoDbEntity*>> heard;
        void entityWorkBegins(const KoDbEntity* entity) override { heard.emplace_back(true, entity); }
        void entityWorkEnds(const KoDbEntity* entity) override { heard.emplace_back(false, entity); }
    };
    struct NoticeHost : TestHost
    {
        Notices notices;
        KoDbHostApplication* applicationObject() override { return &notices; }
    } host;
    KoDbCircle first(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 1.0);
    KoDbLine open(KoGePoint3d(5, 0, 0), KoGePoint3d(6, 0, 0));
    KoArray<void*> curves;
    curves.append(&first);
    curves.append(&open);
    KoArray<void*> regions;
    ASSERT_EQ(KoDbRegion::createFromCurves(curves, regions), Tarn::eOk);
    ASSERT_EQ(regions.length(), 1);
    delete static_cast<KoDbRegion*>(regions[0]);
    const std::vector<std::pair<bool, const KoDbEntity*>> expected{
        {true, &first}, {false, &first}, {true, &open}, {false, &open}};
    EXPECT_EQ(host.notices.heard, expected);
}

// Without the modeler the chain is a curve of the geometry library: an arc stands as an arc; a composite of
// segments and an arc as a lightweight polyline in its plane; straight pieces out of one plane as a 3D polyline; a
// composite with a piece of another kind as nothing.
TEST_F(Region, AChainOfGeometryCurvesStandsAsItsEntity)
{
    const KoGeCircArc3d arc(KoGePoint3d(2, 1, 0), KoGeVector3d::kZAxis, KoGeVector3d::kXAxis, 1.0, -kPi / 2, kPi / 2);
    const auto asEntity = [](const KoGeEntity3d& curve) {
        return reinterpret_cast<ENTITY*>(const_cast<KoGeEntity3d*>(&curve));
    };
    std::unique_ptr<KoDbEntity> made(wireChainToPolyline(false, asEntity(arc), nullptr));
    EXPECT_NE(KoDbArc::cast(made.get()), nullptr);

    KoGeCurve3dArray flat;
    flat.append(new KoGeLineSeg3d(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0)));
    flat.append(new KoGeCircArc3d(arc));
    flat.append(new KoGeLineSeg3d(KoGePoint3d(2, 2, 0), KoGePoint3d(0, 2, 0)));
    flat.append(new KoGeLineSeg3d(KoGePoint3d(0, 2, 0), KoGePoint3d(0, 0, 0)));
    const KoGeCompositeCurve3d loop(flat);
    made.reset(wireChainToPolyline(false, asEntity(loop), nullptr));
    const auto* polyline = KoDbPolyline::cast(made.get());
    ASSERT_NE(polyline, nullptr);
    EXPECT_TRUE(polyline->isClosed());
    double area = 0.0;
    ASSERT_EQ(polyline->getArea(area), Tarn::eOk);
    EXPECT_NEAR(area, 4.0 + kPi / 2.0, 1e-9);

    KoGeCurve3dArray bent;
    bent.append(new KoGeLineSeg3d(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
    bent.append(new KoGeLineSeg3d(KoGePoint3d(1, 0, 0), KoGePoint3d(1, 1, 0)));
    bent.append(new KoGeLineSeg3d(KoGePoint3d(1, 1, 0), KoGePoint3d(1, 1, 1)));
    const KoGeCompositeCurve3d spatial(bent);
    made.reset(wireChainToPolyline(false, asEntity(spatial), nullptr));
    const auto* threeD = KoDb3dPolyline::cast(made.get());
    ASSERT_NE(threeD, nullptr);
    KoGePoint3d end;
    ASSERT_EQ(threeD->getEndPoint(end), Tarn::eOk);
    EXPECT_TRUE(end.isEqualTo(KoGePoint3d(1, 1, 1)));

    KoGeCurve3dArray mixed;
    mixed.append(new KoGeLineSeg3d(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
    mixed.append(
        new KoGeEllipArc3d(KoGePoint3d(2, 0, 0), KoGeVector3d::kXAxis, KoGeVector3d::kYAxis, 1.0, 0.5, kPi, 1.5 * kPi));
    const KoGeCompositeCurve3d other(mixed);
    made.reset(wireChainToPolyline(false, asEntity(other), nullptr));
    EXPECT_EQ(made, nullptr);
}

} // namespace

namespace {

// A region lists its area, in square feet too under architectural and engineering units, its perimeter and its box
// at the height of its plane; a body lists its box.
TEST_F(Region, RegionsAndBodiesListTheirMeasuresAndBox)
{
    KoDbDatabase drawing;
    mHost.setWorkingDatabase(&drawing);
    std::unique_ptr<KoDbPolyline> outline(square(12, KoGePoint2d(0, 0)));
    outline->setElevation(3);
    ASSERT_EQ(make({outline.get()}), Tarn::eOk);
    ASSERT_EQ(mRegions.size(), 1u);
    for (const std::int16_t lunits : {2, 4}) {
        ASSERT_EQ(drawing.setLunits(lunits), Tarn::eOk);
        const LogCapture log;
        mRegions[0]->list();
        EXPECT_TRUE(log.has(u"Area: 144.00")) << std::string(gLogged.begin(), gLogged.end());
        EXPECT_EQ(log.has(u"(1.0000 square ft)"), lunits == 4);
        EXPECT_TRUE(log.has(lunits == 4 ? u"Perimeter: 4'-0\"" : u"Perimeter: 48.0000"));
        EXPECT_TRUE(log.has(lunits == 4 ? u"Upper Bound X =     1'-0\", Y =     1'-0\", Z =     0'-3\""
                                        : u"Upper Bound X =   12.0000, Y =   12.0000, Z =    3.0000"));
    }
    ASSERT_EQ(drawing.setLunits(2), Tarn::eOk);
    KoDbBody body;
    {
        const LogCapture log;
        body.list();
        EXPECT_TRUE(log.has(u"Lower Bound X =    0.0000, Y =    0.0000, Z =    0.0000"))
            << std::string(gLogged.begin(), gLogged.end());
    }
    mHost.setWorkingDatabase(nullptr);
}

} // namespace

namespace {

// Two arcs of one ellipse that meet at its seam, closed by a chord, bound the ellipse's right half.
TEST_F(Region, ArcsOfOneEllipseMeetingAtItsSeamMakeARegion)
{
    const KoGeVector3d major(2, 0, 0);
    KoDbEllipse upper(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, major, 0.5, 0.0, kPi / 2);
    KoDbEllipse lower(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, major, 0.5, 3 * kPi / 2, 2 * kPi);
    KoDbLine chord(KoGePoint3d(0, 1, 0), KoGePoint3d(0, -1, 0));
    ASSERT_EQ(make({&upper, &chord, &lower}), Tarn::eOk);
    const std::vector<double> found = areas();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NEAR(found[0], kPi, 1e-9);
}

// Region building walks its set member by member, in order; an exhausted walk, like a null set, answers false and
// leaves the last id and object as they were. A set of closed curves makes their regions.
TEST_F(Region, ASetOfCurvesIsWalkedInOrderAndMakesItsRegions)
{
    const std::unique_ptr<KoDbPolyline> small(square(1.0, KoGePoint2d(0, 0)));
    const std::unique_ptr<KoDbPolyline> large(square(2.0, KoGePoint2d(5, 0)));
    KoRxImpSet set;
    set.append(small.get());
    set.append(large.get());
    const std::unique_ptr<KoRxIterator> walk(set.newIterator());
    KoDbObjectId id;
    KoDbObject* object = nullptr;
    ASSERT_TRUE(kodb::kodbiNextSetEntity(&set, walk.get(), id, object));
    EXPECT_EQ(object, small.get());
    ASSERT_TRUE(kodb::kodbiNextSetEntity(&set, walk.get(), id, object));
    EXPECT_EQ(object, large.get());
    EXPECT_FALSE(kodb::kodbiNextSetEntity(&set, walk.get(), id, object));
    EXPECT_EQ(object, large.get());
    EXPECT_FALSE(kodb::kodbiNextSetEntity(nullptr, walk.get(), id, object));

    std::vector<KoDbRegion*> made;
    EXPECT_EQ(kodb::createRegionsFromEntities(&set, false, made), Tarn::eOk);
    for (KoDbRegion* region : made)
        mRegions.emplace_back(region);
    std::vector<double> found = areas();
    std::sort(found.begin(), found.end());
    ASSERT_EQ(found.size(), 2u);
    EXPECT_NEAR(found[0], 1.0, 1e-9);
    EXPECT_NEAR(found[1], 4.0, 1e-9);
}

} // namespace
