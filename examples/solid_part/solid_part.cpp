// A host that makes a solid part through the solid modeler: a plate with four holes whose upright edges are
// rounded. It saves the part, reads it back and draws it into an SVG picture in an isometric view.
//
//   kodb_example_solid      writes solid_part.zsf and solid_part.svg into the current folder

#include "../floor_plan/host.h"
#include "../floor_plan/svg_draw.h"

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/entities/subent_path.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/engine/setup.h>
#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/solids/entities/solid3d.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

using floorplan::modelSpaceOf;
using floorplan::ok;

namespace {

constexpr std::uint32_t kEnglish = 1033;
constexpr double kLength = 12.0;
constexpr double kWidth = 8.0;
constexpr double kThickness = 1.5;
constexpr double kHoleRadius = 0.8;
constexpr double kRound = 1.5;

// The edges of the plate's four corners: straight, upright, and at the plate's outline.
std::vector<KoDbSubentId> cornerEdges(const KoDb3dSolid& plate)
{
    std::vector<KoDbSubentId> corners;
    // The body numbers its edges from 1; an index past the last one has no extents.
    for (std::int64_t index = 1;; ++index) {
        const KoDbSubentId edge(KoDb::kSubentEdge, index);
        KoDbExtents box;
        if (plate.getSubentPathGeomExtents(KoDbFullSubentPath(KoDbObjectId::kNull, edge), box) != Tarn::eOk)
            break;
        const KoGePoint3d low = box.minPoint();
        const KoGePoint3d high = box.maxPoint();
        const bool upright = std::abs(high.x - low.x) < 1e-9 && std::abs(high.y - low.y) < 1e-9;
        if (upright && std::abs(std::abs(low.x) - kLength / 2) < 1e-9 && std::abs(std::abs(low.y) - kWidth / 2) < 1e-9)
            corners.push_back(edge);
    }
    return corners;
}

// The plate: a box, centred on the origin, less four cylinders, its corners rounded.
KoDb3dSolid* makePlate()
{
    auto plate = std::make_unique<KoDb3dSolid>();
    if (!ok(plate->createBox(kLength, kWidth, kThickness), "make the plate"))
        return nullptr;
    for (const double x : {-kLength / 2 + 2.0, kLength / 2 - 2.0})
        for (const double y : {-kWidth / 2 + 2.0, kWidth / 2 - 2.0}) {
            KoDb3dSolid hole;
            if (!ok(hole.createFrustum(2 * kThickness, kHoleRadius, kHoleRadius, kHoleRadius), "make a hole") ||
                !ok(hole.transformBy(KoGeMatrix3d::translation(KoGeVector3d(x, y, 0))), "place a hole") ||
                !ok(plate->booleanOper(KoDb::kBoolSubtract, &hole), "cut a hole"))
                return nullptr;
        }
    std::vector<KoDbSubentId> corners = cornerEdges(*plate);
    if (corners.size() != 4) {
        std::fprintf(stderr, "the plate has %zu upright corner edges, not 4\n", corners.size());
        return nullptr;
    }
    KoArray<KoDbSubentId*> edges;
    KoGeDoubleArray radius;
    KoGeDoubleArray none;
    for (KoDbSubentId& edge : corners) {
        edges.append(&edge);
        radius.append(kRound);
        none.append(0.0);
    }
    if (!ok(plate->filletEdges(edges, radius, none, none), "round the corners"))
        return nullptr;
    return plate.release();
}

bool savePart(const char16_t* file)
{
    KoDbDatabase drawing;
    KoDb3dSolid* plate = makePlate();
    if (!plate)
        return false;
    double volume = 0;
    KoGePoint3d centroid;
    double moments[3];
    double products[3];
    double principal[3];
    KoGeVector3d axes[3];
    double radii[3];
    KoDbExtents box;
    if (ok(plate->getMassProp(volume, centroid, moments, products, principal, axes, radii, box), "measure the plate"))
        std::printf("the plate: %.3f cubic units\n", volume);
    KoDbObjectPointer<KoDbBlockTableRecord> space(modelSpaceOf(drawing), KoDb::kForWrite);
    KoDbObjectId id;
    if (!ok(space.status(), "open model space") || !ok(space->appendKoDbEntity(id, plate), "add the plate")) {
        delete plate;
        return false;
    }
    (void)plate->close();
    (void)space.close();
    return ok(drawing.saveAs(file), "save solid_part.zsf");
}

// The view's turn: the x axis runs down to the right, the y axis down to the left, the z axis up, and the view
// looks along (-1, -1, -1). Drawing in plan after the turn draws the isometric view.
KoGeMatrix3d isometricView()
{
    const KoGeVector3d right = KoGeVector3d(1, -1, 0).normal();
    const KoGeVector3d up = KoGeVector3d(-1, -1, 2).normal();
    const KoGeVector3d toViewer = KoGeVector3d(1, 1, 1).normal();
    KoGeMatrix3d viewToWorld;
    viewToWorld.setCoordSystem(KoGePoint3d::kOrigin, right, up, toViewer);
    return viewToWorld.inverse();
}

int drawPart(const char16_t* file, const char* svgFile)
{
    KoDbDatabase back(false, true);
    if (!ok(back.readZsfFile(file, KoDbDatabase::kOpenReadShareAll), "read solid_part.zsf"))
        return 1;
    KoDbObjectPointer<KoDbBlockTableRecord> space(modelSpaceOf(back), KoDb::kForRead);
    KoDbBlockTableRecordIterator* raw = nullptr;
    if (!ok(space.status(), "open model space") || !ok(space->newIterator(raw), "iterate over model space"))
        return 1;
    std::unique_ptr<KoDbBlockTableRecordIterator> walk(raw);
    floorplan::SvgDraw draw(back);
    int solids = 0;
    for (; !walk->done(); walk->step()) {
        KoDbEntity* entity = nullptr;
        if (!ok(walk->getEntity(entity, KoDb::kForWrite), "open an entity"))
            return 1;
        if (KoDb3dSolid::cast(entity)) {
            // Only the picture turns: the drawing read back is not saved again.
            if (!ok(entity->transformBy(isometricView()), "turn the part into the view"))
                return 1;
            ++solids;
        }
        (void)draw.drawEntity(*entity);
        (void)entity->close();
    }
    if (solids != 1) {
        std::fprintf(stderr, "solid_part.zsf holds %d solids\n", solids);
        return 1;
    }
    std::ofstream(svgFile, std::ios::binary) << draw.svg("solid_part");
    std::printf("drew the part as %zu paths into %s\n", draw.pathCount(), svgFile);
    return 0;
}

} // namespace

int main()
{
    floorplan::Host host;
    if (!ok(kodbValidateSetup(kEnglish), "start the library"))
        return 1;
    // One use of the modeler for the whole run, so that it is loaded once.
    if (kodbModelerStart() == 0) {
        std::fprintf(stderr, "the solid modeler module does not load; it is built where Open CASCADE is installed\n");
        return 1;
    }
    int result = 1;
    if (savePart(u"solid_part.zsf")) {
        std::printf("saved solid_part.zsf\n");
        result = drawPart(u"solid_part.zsf", "solid_part.svg");
    }
    (void)kodbModelerEnd();
    return result;
}
