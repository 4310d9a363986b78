// Block references and multiple inserts: the block transform and its inverse, what they draw against their
// extents, snaps and explode pieces, blocks that contain themselves, both filings, and the block's list.

#include <kodb/blocks/indexes/spatial_index.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_explode.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/legacy/legacy_record.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/fast_transform.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/objects/scales/paper_orientation.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/text/attributes/attribute.h>

#include "blocks/records/block_table/block_table_imp.h"
#include "blocks/records/block_table/block_table_record_imp.h"
#include "blocks/references/block_reference_imp.h"
#include "database/core/database_imp.h"
#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "support/drawing_helpers.h"
#include "support/recording_draw.h"
#include "support/test_host.h"
#include "support/viewport_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Placements pass through sines, square roots and matrix products, so results are compared within
// this distance and not bit for bit. Checks that need a closer match, such as the search for
// repeated snaps, name their own tolerance.
constexpr double kTol = 1e-6;

// Measures the distance between the points, not each coordinate apart, and counts a point exactly
// at the tolerance as near. A distance that is not a number compares false, so such a point does
// not pass as near.
bool near(const KoGePoint3d& a, const KoGePoint3d& b, double tol = kTol)
{
    return a.distanceTo(b) <= tol;
}

// The segments that a drawing recorded, carried through the model transforms pushed around them.
std::vector<std::pair<KoGePoint3d, KoGePoint3d>> drawnSegments(const std::vector<std::string>& lines)
{
    // The identity at the bottom stands for world coordinates, so segments drawn outside any
    // pushed matrix pass unchanged and back() has an element to give. Each popTransform must
    // answer an earlier pushMatrix; one too many would empty the stack and leave back() undefined.
    std::vector<KoGeMatrix3d> stack{KoGeMatrix3d()};
    std::vector<std::pair<KoGePoint3d, KoGePoint3d>> segments;
    // Takes one blank-delimited token such as "4,1,0" off the stream, turns its commas into blanks
    // and reads three numbers from it. As it consumes just that token, calls one after another
    // give the points of a line in order.
    auto readPoint = [](std::istringstream& in) {
        std::string text;
        in >> text;
        KoGePoint3d p;
        std::replace(text.begin(), text.end(), ',', ' ');
        std::istringstream(text) >> p.x >> p.y >> p.z;
        return p;
    };
    for (const std::string& line : lines) {
        std::istringstream in(line);
        std::string op;
        in >> op;
        if (op == "pushMatrix") {
            std::string text;
            in >> text;
            std::replace(text.begin(), text.end(), ',', ' ');
            std::istringstream values(text);
            KoGeMatrix3d m;
            for (auto& row : m.entry)
                for (double& value : row)
                    values >> value;
            // The new matrix stands on the right, so a point is carried by the innermost matrix
            // first. With a quarter turn about Z outside and a move of (1, 0, 0) inside, the
            // origin goes to (1, 0, 0) and then to (0, 1, 0); the other order would leave it at
            // (1, 0, 0).
            stack.push_back(stack.back() * m);
        } else if (op == "popTransform") {
            stack.pop_back();
        } else if (op == "polyline") {
            // Two separate statements fix which point is read first; as arguments of one call
            // their order would be open. Only the first two points of a polyline are taken, so the
            // comparison suits blocks made of lines. Other operations in the recording, such as a
            // marker or a clip, match no branch and are passed over.
            const KoGePoint3d a = readPoint(in);
            const KoGePoint3d b = readPoint(in);
            segments.emplace_back(stack.back() * a, stack.back() * b);
        }
    }
    return segments;
}

// The tests share this pattern: build blocks by name, append heap-made entities to them or to
// model space, then open the result again by its id, query it and close it. An object left open
// would make a later opening for write fail, which is why the closes are checked too. References
// on the stack stand in no database and cover that other state.
class BlockReferenceTest : public ::testing::Test
{
protected:
    // Opens the block table for write, hands over a new record and closes the table before
    // returning, so that the next caller can open it again. The checks are EXPECT and not ASSERT
    // because ASSERT returns from the function without a value, which a function that gives an id
    // cannot do.
    KoDbObjectId addBlock(const char16_t* name, const KoGePoint3d& origin = KoGePoint3d::kOrigin)
    {
        KoDbBlockTable* table = nullptr;
        EXPECT_EQ(database.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
        auto* record = new KoDbBlockTableRecord;
        EXPECT_EQ(record->setName(name), Tarn::eOk);
        EXPECT_EQ(record->setOrigin(origin), Tarn::eOk);
        const KoDbObjectId id = kodb::test::addRecord(*table, record);
        EXPECT_EQ(table->close(), Tarn::eOk);
        return id;
    }
    // The block's id is enough to find the block, so no fixture state is needed. The entity is
    // made with new and not deleted by the tests afterwards; they reach it again through the
    // returned id instead of the old pointer.
    static KoDbObjectId append(KoDbObjectId blockId, KoDbEntity* entity)
    {
        return kodb::test::appendToBlock(blockId, entity);
    }
    KoDbObjectId modelSpace() const { return database.imp()->modelSpaceId(); }

    // A block "PART" of two lines that share an end and lie away from its origin (1, 1, 0).
    KoDbObjectId partBlock()
    {
        // With the position (10, 0, 0) and no scale or turn, the lines run from (10, 0, 0) to (13,
        // 0, 0) and on to (13, 2, 1), since the origin (1, 1, 0) is taken off first. The second
        // line rises in z, so a wrong z factor shows in the extents. The shared end gives the snap
        // tests a duplicate to drop.
        const KoDbObjectId part = addBlock(u"PART", KoGePoint3d(1, 1, 0));
        (void)append(part, new KoDbLine(KoGePoint3d(1, 1, 0), KoGePoint3d(4, 1, 0)));
        (void)append(part, new KoDbLine(KoGePoint3d(4, 1, 0), KoGePoint3d(4, 3, 1)));
        return part;
    }

    // Declared before the database, so it is constructed first and destroyed last, and the
    // database has a host for its whole life.
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
};

// One way to place a reference. The rotation is in radians, the position is in world coordinates,
// and the normal need not have unit length. No factor of the scale may be zero, as setScaleFactors
// refuses it.
struct Placement
{
    const char* name;
    KoGePoint3d position;
    KoGeScale3d scale;
    double rotation;
    KoGeVector3d normal;
};

// Several tests pick entries by index: 1 is the evenly scaled one, 2 the mirror, 3 the uneven
// scale and 4 the tilted normal with an uneven scale. Reordering the list changes what those tests
// cover, so new placements belong at the end.
const Placement kPlacements[] = {
    {"plain", {10, 0, 0}, {1, 1, 1}, 0.0, {0, 0, 1}},      {"turned", {5, -2, 3}, {2, 2, 2}, 0.7, {0, 0, 1}},
    {"mirrored", {0, 4, 0}, {-1, 1, 1}, 0.3, {0, 0, 1}},   {"uneven", {1, 2, 3}, {2, 0.5, 3}, 1.1, {0, 0, 1}},
    {"tilted", {-3, 1, 2}, {1.5, 1, 0.5}, 2.0, {1, 1, 1}},
};

// Sets the block first, because the scale and the rotation are checked against the rules of the
// block that is already assigned. It returns the pointer it was given, which lets a new reference
// be made, placed and appended in one expression; it takes no ownership, so references on the
// stack work as well.
KoDbBlockReference* placed(KoDbBlockReference* reference, const Placement& p, KoDbObjectId block)
{
    EXPECT_EQ(reference->setBlockTableRecord(block), Tarn::eOk);
    EXPECT_EQ(reference->setNormal(p.normal), Tarn::eOk);
    EXPECT_EQ(reference->setPosition(p.position), Tarn::eOk);
    EXPECT_EQ(reference->setScaleFactors(p.scale), Tarn::eOk);
    EXPECT_EQ(reference->setRotation(p.rotation), Tarn::eOk);
    return reference;
}

TEST_F(BlockReferenceTest, TheBlockTransformCarriesTheOriginToThePosition)
{
    const KoDbObjectId block = addBlock(u"B", KoGePoint3d(1, 2, 3));
    // The block's origin is not zero on purpose: a transform that forgot to take the origin off
    // would pass this test if the origin lay at (0, 0, 0). Here it would carry (1, 2, 3) to (11,
    // 2, 3) in place of (10, 0, 0).
    KoDbBlockReference reference(KoGePoint3d(10, 0, 0), block);
    EXPECT_TRUE(near(reference.blockTransform() * KoGePoint3d(1, 2, 3), KoGePoint3d(10, 0, 0)));
    // Starts at the value that is not expected, so a getPlane that answers eOk without filling it
    // in is caught.
    KoDb::Planarity planarity = KoDb::kNonPlanar;
    KoGePlane plane;
    ASSERT_EQ(reference.setNormal(KoGeVector3d(1, 0, 0)), Tarn::eOk);
    // The position is set after the normal was turned to the X axis and must read back as the same
    // world point, not as coordinates in the plane of the reference. The plane is then x = 5, and
    // (5, -3, 9) lies in it whatever its y and z are.
    ASSERT_EQ(reference.setPosition(KoGePoint3d(5, 5, 7)), Tarn::eOk);
    ASSERT_EQ(reference.getPlane(plane, planarity), Tarn::eOk);
    EXPECT_EQ(planarity, KoDb::kPlanar);
    EXPECT_TRUE(near(reference.position(), KoGePoint3d(5, 5, 7)));
    EXPECT_NEAR(plane.signedDistanceTo(KoGePoint3d(5, -3, 9)), 0.0, kTol);
}

// Setting the block transform of a reference to its own gives back its placement, a mirror included: the mirror
// becomes a negative factor, not a half turn.
TEST_F(BlockReferenceTest, SettingItsOwnBlockTransformKeepsThePlacement)
{
    const KoDbObjectId block = addBlock(u"B", KoGePoint3d(2, 3, 0));
    for (const Placement& p : kPlacements) {
        SCOPED_TRACE(p.name);
        KoDbBlockReference reference;
        placed(&reference, p, block);
        const KoGeMatrix3d before = reference.blockTransform();
        // Gets nothing but the block, so its whole placement has to come out of the matrix. The
        // block goes first because its origin takes part: the position is where the matrix carries
        // (2, 3, 0).
        KoDbBlockReference other;
        ASSERT_EQ(other.setBlockTableRecord(block), Tarn::eOk);
        ASSERT_EQ(other.setBlockTransform(before), Tarn::eOk);
        EXPECT_TRUE(other.blockTransform().isEqualTo(before));
        EXPECT_TRUE(near(other.position(), reference.position()));
        // A mirror can be written in more than one way: the factors (-1, 1, 1) at 0.3 give the
        // same matrix as (1, -1, 1) at 0.3 plus half a turn. So for the mirrored placement only
        // the sign of the product is checked, and the equality of the matrices settles the rest.
        if (p.scale.sx > 0) {
            EXPECT_NEAR(other.rotation(), reference.rotation(), kTol);
            EXPECT_TRUE(other.scaleFactors().isEqualTo(reference.scaleFactors()));
        } else {
            EXPECT_LT(other.scaleFactors().sx * other.scaleFactors().sy * other.scaleFactors().sz, 0.0);
        }
    }
    KoDbBlockReference reference;
    KoGeMatrix3d shear;
    // Makes the y column (0.5, 1, 0), which is no longer at a right angle to the x column (1, 0,
    // 0). No mix of factors, rotation and normal gives such a matrix, so it must be refused.
    shear(0, 1) = 0.5;
    EXPECT_EQ(reference.setBlockTransform(shear), Tarn::eInvalidInput);
}

TEST_F(BlockReferenceTest, RefusedValuesLeaveTheReferenceAndSaySo)
{
    const KoDbObjectId block = addBlock(u"U");
    KoDbBlockReference reference(KoGePoint3d(1, 1, 0), block);
    // A value other than the default (1, 1, 1), so the later check can tell a refusal that kept
    // the factors from one that reset them.
    ASSERT_EQ(reference.setScaleFactors(KoGeScale3d(2, 2, 2)), Tarn::eOk);
    EXPECT_EQ(reference.setScaleFactors(KoGeScale3d(0, 1, 1)), Tarn::eInvalidInput);
    // Negative zero equals zero in a comparison but carries a sign, so a check that looked at the
    // sign alone would let it through.
    EXPECT_EQ(reference.setScaleFactors(KoGeScale3d(1, -0.0, 1)), Tarn::eInvalidInput);
    {
        // The scaling rule belongs to the block, not to the reference. The block is closed again
        // before the next setScaleFactors, which has to consult it. The reference itself is not
        // touched by the change of rule.
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, block, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(KoDbBlockTableRecord::cast(object)->setBlockScaling(KoDbBlockTableRecord::kUniform), Tarn::eOk);
        ASSERT_EQ(object->close(), Tarn::eOk);
    }
    EXPECT_EQ(reference.setScaleFactors(KoGeScale3d(1, 2, 1)), Tarn::eCannotScaleNonUniformly);
    EXPECT_TRUE(reference.scaleFactors().isEqualTo(KoGeScale3d(2, 2, 2)));

    // The angle is kept within one turn: 7.0 is more than 2 pi, so about 0.717 comes back.
    ASSERT_EQ(reference.setRotation(7.0), Tarn::eOk);
    EXPECT_NEAR(reference.rotation(), 7.0 - 2 * std::numbers::pi, 1e-12);
    EXPECT_EQ(reference.setNormal(KoGeVector3d(0, 0, 0)), Tarn::eDegenerateGeometry);
    EXPECT_EQ(reference.setBlockTableRecord(KoDbObjectId::kNull), Tarn::eNullObjectId);

    // A block of another drawing is refused before anything changes.
    KoDbDatabase other(true, true);
    // Only a block that has been added to a table has an id, so the foreign one goes through the
    // full sequence of add and close in its own database before its id is used.
    KoDbBlockTable* table = nullptr;
    ASSERT_EQ(other.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
    auto* foreign = new KoDbBlockTableRecord;
    ASSERT_EQ(foreign->setName(u"F"), Tarn::eOk);
    KoDbObjectId foreignId;
    ASSERT_EQ(table->add(foreignId, foreign), Tarn::eOk);
    ASSERT_EQ(foreign->close(), Tarn::eOk);
    ASSERT_EQ(table->close(), Tarn::eOk);
    // The reference on the stack is in no database, so it has none to compare with the block's.
    // This one is appended to model space first, which gives it a database that the foreign block
    // can differ from.
    auto* inModel = new KoDbBlockReference(KoGePoint3d(0, 0, 0), block);
    const KoDbObjectId id = append(modelSpace(), inModel);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
    auto* resident = KoDbBlockReference::cast(object);
    EXPECT_EQ(resident->setBlockTableRecord(foreignId), Tarn::eWrongDatabase);
    EXPECT_EQ(resident->blockTableRecord(), block);
    ASSERT_EQ(object->close(), Tarn::eOk);
}

// What a reference draws, its extents, its end snaps and its explode pieces are one set of segments, for every
// kind of placement, nested one level inside another reference, and for a multiple insert.
TEST_F(BlockReferenceTest, DrawingExtentsSnapsAndExplodeAgree)
{
    // The drawing serves as the measure for the other answers. For each row the recorded segments
    // are collected first, then the extents, the best fit, the end snaps and the explode pieces
    // are compared with them. A change that alters one of these answers alone fails here.
    const KoDbObjectId part = partBlock();
    // Holds an unevenly scaled reference to PART and a line of its own, so a nested row draws
    // three segments, and two transforms have to be combined for two of them.
    const KoDbObjectId holder = addBlock(u"HOLDER");
    (void)append(holder, placed(new KoDbBlockReference, kPlacements[3], part));
    (void)append(holder, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 2, 0)));

    struct Row
    {
        std::string name;
        KoDbBlockReference* reference;
    };
    std::vector<Row> rows;
    for (const Placement& p : kPlacements) {
        rows.push_back({std::string("part ") + p.name, placed(new KoDbBlockReference, p, part)});
        rows.push_back({std::string("nested ") + p.name, placed(new KoDbBlockReference, p, holder)});
    }
    // The constructor's position gives way to that of the turned placement; the three columns, two
    // rows and the spacings stay. Six cells of two lines make twelve segments.
    auto* grid = new KoDbMInsertBlock(KoGePoint3d(0, 0, 0), part, 3, 2, 10.0, 5.0);
    rows.push_back({"grid turned", placed(grid, kPlacements[1], part)});

    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        const KoDbObjectId id = append(modelSpace(), row.reference);
        KoDbEntity* entity = nullptr;
        ASSERT_EQ(kodbOpenKoDbEntity(entity, id, KoDb::kForRead), Tarn::eOk);
        auto* reference = KoDbBlockReference::cast(entity);

        kodb::test::RecordingDraw draw;
        // The segments inside the blocks are what gets compared, including those one level down,
        // so the recorder has to follow nested drawing.
        draw.setDrawsNested(true);
        (void)reference->worldDraw(&draw);
        const auto drawn = drawnSegments(draw.lines());
        // Without a segment the loops below would run over nothing and pass, so an empty drawing
        // ends the test.
        ASSERT_FALSE(drawn.empty());

        // The drawn pieces are straight, so their ends alone span the box. The extents have to
        // equal it, not merely contain it: a box that was turned as a box and measured again would
        // be too large.
        KoDbExtents box;
        for (const auto& [a, b] : drawn) {
            box.addPoint(a);
            box.addPoint(b);
        }
        KoDbExtents extents;
        ASSERT_EQ(reference->getGeomExtents(extents), Tarn::eOk);
        EXPECT_TRUE(near(extents.minPoint(), box.minPoint())) << kodb::test::describe(extents.minPoint());
        EXPECT_TRUE(near(extents.maxPoint(), box.maxPoint())) << kodb::test::describe(extents.maxPoint());
        // The best fit in a turned frame holds the drawn segments carried into it.
        const KoGeMatrix3d turn = KoGeMatrix3d::rotation(0.4, KoGeVector3d::kZAxis);
        // Best fit means that the segments are carried into the frame and then measured. Take the
        // diagonal from (0, 0) to (1, 1) turned by 45 degrees: the segment itself has no width,
        // while its unit box turned the same way would be about 1.41 wide. A result built from the
        // finished extents fails here.
        KoDbExtents fit;
        ASSERT_EQ(reference->geomExtentsBestFit(fit, turn), Tarn::eOk);
        KoDbExtents turned;
        for (const auto& [a, b] : drawn) {
            turned.addPoint(turn * a);
            turned.addPoint(turn * b);
        }
        EXPECT_TRUE(near(fit.minPoint(), turned.minPoint()));
        EXPECT_TRUE(near(fit.maxPoint(), turned.maxPoint()));

        // The snaps are compared both ways: each drawn end must be among them, and each of them
        // must be a drawn end. The first finds lost snaps, the second snaps left in block
        // coordinates or in the wrong cell.
        KoGePoint3dArray snaps;
        KoArray<std::int32_t> ids;
        ASSERT_EQ(
            reference->getOsnapPoints(KoDb::kOsModeEnd, 0, KoGePoint3d(), KoGePoint3d(), KoGeMatrix3d(), snaps, ids),
            Tarn::eOk);
        for (const auto& [a, b] : drawn)
            for (const KoGePoint3d& end : {a, b})
                EXPECT_TRUE(std::any_of(snaps.begin(), snaps.end(), [&](const KoGePoint3d& s) { return near(s, end); }))
                    << kodb::test::describe(end);
        for (const KoGePoint3d& s : snaps)
            EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(),
                                    [&](const auto& seg) { return near(s, seg.first) || near(s, seg.second); }));
        // Looks at each pair once. PART placed once has four line ends but three different points,
        // so the shared end must be given a single time. The tolerance is far below kTol so that
        // only points that are truly the same count as repeated.
        for (int i = 0; i < snaps.length(); ++i)
            for (int j = 0; j < i; ++j)
                EXPECT_FALSE(near(snaps[i], snaps[j], 1e-12)) << "repeated snap";

        // The pieces are new entities that belong to the caller, so each is deleted after its
        // check.
        KoArray<KoDbEntity*> pieces;
        kodbExplodeBlock(reference, pieces, false);
        // For a nested row this asks for three lines. A nested reference handed over as one piece
        // would give two, and would also fail the cast to a line below.
        ASSERT_EQ(static_cast<std::size_t>(pieces.length()), drawn.size());
        for (KoDbEntity* piece : pieces) {
            const auto* line = KoDbLine::cast(piece);
            ASSERT_NE(line, nullptr);
            EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [&](const auto& seg) {
                // A line may come back with its ends exchanged; which end is the start is no part
                // of what is compared.
                return (near(seg.first, line->startPoint()) && near(seg.second, line->endPoint())) ||
                       (near(seg.second, line->startPoint()) && near(seg.first, line->endPoint()));
            }));
            delete piece;
        }
        ASSERT_EQ(entity->close(), Tarn::eOk);
    }
}

// The nearest snap of a moved and turned reference measures from the picked place, not from the pick point
// taken as a block point.
TEST_F(BlockReferenceTest, NearestSnapMeasuresFromThePickedPlace)
{
    // Placed with a quarter turn at (100, 50, 0), the bar runs from (100, 50, 0) to (100, 60, 0),
    // so the pick (103, 54, 0) is nearest to (100, 54, 0). Read as a block point, the same pick
    // would be nearest to the bar's end (10, 0, 0), and the snap would come out at (100, 60, 0).
    const KoDbObjectId block = addBlock(u"BAR");
    (void)append(block, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)));
    auto* reference = new KoDbBlockReference(KoGePoint3d(100, 50, 0), block);
    ASSERT_EQ(reference->setRotation(std::numbers::pi / 2), Tarn::eOk);
    const KoDbObjectId id = append(modelSpace(), reference);
    KoDbEntity* entity = nullptr;
    ASSERT_EQ(kodbOpenKoDbEntity(entity, id, KoDb::kForRead), Tarn::eOk);
    KoGePoint3dArray snaps;
    KoArray<std::int32_t> ids;
    ASSERT_EQ(entity->getOsnapPoints(KoDb::kOsModeNear, 0, KoGePoint3d(103, 54, 0), KoGePoint3d(), KoGeMatrix3d(),
                                     snaps, ids),
              Tarn::eOk);
    ASSERT_EQ(snaps.length(), 1);
    EXPECT_TRUE(near(snaps[0], KoGePoint3d(100, 54, 0))) << kodb::test::describe(snaps[0]);
    ASSERT_EQ(entity->close(), Tarn::eOk);
}

// Snaps come only from what the reference shows: entities its clip keeps, on layers that are on.
TEST_F(BlockReferenceTest, SnapsComeFromWhatTheReferenceShows)
{
    // Filled inside the block below, whose end marks the point where the layer table is closed
    // again; the id is all that the test needs afterwards.
    KoDbObjectId dark;
    {
        KoDbLayerTable* table = nullptr;
        ASSERT_EQ(database.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
        auto* layer = new KoDbLayerTableRecord;
        ASSERT_EQ(layer->setName(u"DARK"), Tarn::eOk);
        layer->setIsOff(true);
        dark = kodb::test::addRecord(*table, layer);
        ASSERT_EQ(table->close(), Tarn::eOk);
    }
    const KoDbObjectId block = addBlock(u"SNAPPED");
    (void)append(block, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
    (void)append(block, new KoDbLine(KoGePoint3d(50, 0, 0), KoGePoint3d(51, 0, 0)));
    // The layer is set before the entity goes into the block, while the pointer is still in hand.
    auto* hidden = new KoDbLine(KoGePoint3d(2, 2, 0), KoGePoint3d(3, 2, 0));
    ASSERT_EQ(hidden->setLayer(dark), Tarn::eOk);
    (void)append(block, hidden);
    const KoDbObjectId id = append(modelSpace(), new KoDbBlockReference(KoGePoint3d(0, 0, 0), block));
    KoDbEntity* entity = nullptr;
    ASSERT_EQ(kodbOpenKoDbEntity(entity, id, KoDb::kForWrite), Tarn::eOk);
    auto* reference = KoDbBlockReference::cast(entity);
    // Uses new arrays for each call, so the count is that of a single query and does not grow from
    // one call to the next.
    const auto endSnaps = [&] {
        KoGePoint3dArray snaps;
        KoArray<std::int32_t> ids;
        EXPECT_EQ(
            reference->getOsnapPoints(KoDb::kOsModeEnd, 0, KoGePoint3d(), KoGePoint3d(), KoGeMatrix3d(), snaps, ids),
            Tarn::eOk);
        return snaps.length();
    };
    // Two ends for each of the two lines on a layer that is on; the line on the dark layer adds
    // none.
    EXPECT_EQ(endSnaps(), 4);
    // The filter is added as it was made and only then fetched again, open for write, to get its
    // definition. It has to be closed before the snaps are asked for, since they read the clip
    // from it. The reference is open for write because a filter is being added to it.
    ASSERT_EQ(KoDbIndexFilterManager::addFilter(reference, new KoDbSpatialFilter), Tarn::eOk);
    KoDbFilter* found = nullptr;
    ASSERT_EQ(KoDbIndexFilterManager::getFilter(reference, KoDbSpatialFilter::desc(), KoDb::kForWrite, found),
              Tarn::eOk);
    // The two points are opposite corners of a rectangle from (-1, -1) to (5, 5). It holds the
    // first line and shuts out the one at x = 50, which leaves two snaps. The hidden line lies
    // inside it as well, so the layer still has to be looked at after the clip.
    KoGePoint2dArray corners;
    corners.append(KoGePoint2d(-1, -1));
    corners.append(KoGePoint2d(5, 5));
    ASSERT_EQ(KoDbSpatialFilter::cast(found)->setDefinition(corners, KoGeVector3d::kZAxis, 0.0, 1e300, 1e300, true),
              Tarn::eOk);
    ASSERT_EQ(found->close(), Tarn::eOk);
    EXPECT_EQ(endSnaps(), 2);
    ASSERT_EQ(entity->close(), Tarn::eOk);
}

// A multiple insert draws each cell at its offset turned by the rotation, and its snaps and explode pieces lie
// in the same cells.
TEST_F(BlockReferenceTest, AMultipleInsertDrawsSnapsAndExplodesTheSameCells)
{
    const KoDbObjectId block = addBlock(u"DOT");
    (void)append(block, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
    // The spacing is turned with the reference but not scaled. After the quarter turn the columns
    // step by 10 along +Y and the rows by 5 along -X, so column 2 of row 1 lies at (-5, 20, 0).
    // Had the factor 2 been applied to the spacing, it would lie at (-10, 40, 0).
    auto* grid = new KoDbMInsertBlock(KoGePoint3d(0, 0, 0), block, 3, 2, 10.0, 5.0);
    ASSERT_EQ(grid->setRotation(std::numbers::pi / 2), Tarn::eOk);
    ASSERT_EQ(grid->setScaleFactors(KoGeScale3d(2, 2, 2)), Tarn::eOk);
    const KoDbObjectId id = append(modelSpace(), grid);
    KoDbEntity* entity = nullptr;
    ASSERT_EQ(kodbOpenKoDbEntity(entity, id, KoDb::kForRead), Tarn::eOk);
    auto* reference = KoDbMInsertBlock::cast(entity);

    kodb::test::RecordingDraw draw;
    draw.setDrawsNested(true);
    (void)reference->worldDraw(&draw);
    // The line in the block begins at the block's origin, so the start of each drawn segment is
    // the place of its cell.
    std::vector<KoGePoint3d> starts;
    for (const auto& segment : drawnSegments(draw.lines()))
        starts.push_back(segment.first);
    const std::vector<KoGePoint3d> cells = {{0, 0, 0}, {0, 10, 0}, {0, 20, 0}, {-5, 0, 0}, {-5, 10, 0}, {-5, 20, 0}};
    // With as many starts as cells, and each of the six different cells found among them, there is
    // no room for a cell that is drawn twice or in a wrong place.
    ASSERT_EQ(starts.size(), cells.size());
    for (const KoGePoint3d& cell : cells)
        EXPECT_TRUE(std::any_of(starts.begin(), starts.end(), [&](const KoGePoint3d& p) { return near(p, cell); }))
            << kodb::test::describe(cell);

    KoGePoint3dArray snaps;
    KoArray<std::int32_t> ids;
    ASSERT_EQ(reference->getOsnapPoints(KoDb::kOsModeEnd, 0, KoGePoint3d(), KoGePoint3d(), KoGeMatrix3d(), snaps, ids),
              Tarn::eOk);
    for (const KoGePoint3d& cell : cells)
        EXPECT_TRUE(std::any_of(snaps.begin(), snaps.end(), [&](const KoGePoint3d& p) { return near(p, cell); }));

    KoArray<KoDbEntity*> pieces;
    // The explode method of a multiple insert refuses, while the free function takes the same grid
    // apart. Callers that want the pieces of a grid have to use the function.
    EXPECT_EQ(reference->explode(pieces), Tarn::eNotApplicable);
    kodbExplodeBlock(reference, pieces, false);
    ASSERT_EQ(pieces.length(), 6);
    // Each piece must start in one of the cells. Six pieces for six cells also shows that the
    // whole grid was taken apart and not just its first cell.
    for (KoDbEntity* piece : pieces) {
        const KoGePoint3d start = KoDbLine::cast(piece)->startPoint();
        EXPECT_TRUE(std::any_of(cells.begin(), cells.end(), [&](const KoGePoint3d& p) { return near(p, start); }));
        delete piece;
    }

    // A copy of the grid is a grid, and a mirror or a scale carries every cell where it takes it.
    KoDbEntity* copy = nullptr;
    const KoGeMatrix3d mirror = KoGeMatrix3d::mirroring(KoGePlane(KoGePoint3d(0, 0, 0), KoGeVector3d(1, 0, 0)));
    // The mirror sends the cell at (-5, 20, 0) to (5, 20, 0), and the scale by 2 sends it to (-10,
    // 40, 0). Comparing all cells, and not the position alone, shows that the spacing or its
    // direction was carried over too.
    for (const KoGeMatrix3d& m : {mirror, KoGeMatrix3d::scaling(2.0)}) {
        ASSERT_EQ(reference->getTransformedCopy(m, copy), Tarn::eOk);
        // The copy arrives as a plain entity pointer, so the cast tells whether it is still a
        // grid. It belongs to the caller and is deleted before the next matrix reuses the pointer.
        const auto* moved = KoDbMInsertBlock::cast(copy);
        ASSERT_NE(moved, nullptr);
        for (std::uint32_t r = 0; r < 2; ++r)
            for (std::uint32_t c = 0; c < 3; ++c)
                EXPECT_TRUE(near(moved->position() + moved->cellOffset(c, r),
                                 m * (reference->position() + reference->cellOffset(c, r))));
        delete copy;
    }
    ASSERT_EQ(entity->close(), Tarn::eOk);
}

// Two blocks that hold references to each other: drawing, extents, snaps and explode all end.
TEST_F(BlockReferenceTest, BlocksInACircleHangNothing)
{
    // A holds a line and a reference to B, and B holds only a reference back to A. Following them
    // without a guard would go on for ever.
    const KoDbObjectId first = addBlock(u"A");
    const KoDbObjectId second = addBlock(u"B");
    (void)append(first, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
    (void)append(first, new KoDbBlockReference(KoGePoint3d(5, 0, 0), second));
    (void)append(second, new KoDbBlockReference(KoGePoint3d(0, 5, 0), first));
    const KoDbObjectId id = append(modelSpace(), new KoDbBlockReference(KoGePoint3d(0, 0, 0), first));
    KoDbEntity* entity = nullptr;
    ASSERT_EQ(kodbOpenKoDbEntity(entity, id, KoDb::kForRead), Tarn::eOk);
    kodb::test::RecordingDraw draw;
    draw.setDrawsNested(true);
    (void)entity->worldDraw(&draw);
    // The line of A is drawn once. When A comes up again inside B it adds nothing, and B has no
    // graphics of its own.
    EXPECT_EQ(drawnSegments(draw.lines()).size(), 1u);
    KoDbExtents extents;
    EXPECT_EQ(entity->getGeomExtents(extents), Tarn::eOk);
    KoGePoint3dArray snaps;
    KoArray<std::int32_t> ids;
    EXPECT_EQ(entity->getOsnapPoints(KoDb::kOsModeEnd, 0, KoGePoint3d(), KoGePoint3d(), KoGeMatrix3d(), snaps, ids),
              Tarn::eOk);
    KoArray<KoDbEntity*> pieces;
    kodbExplodeBlock(KoDbBlockReference::cast(entity), pieces, false);
    // The line is the one piece here; the way through B only leads back to A and gives nothing.
    EXPECT_EQ(pieces.length(), 1);
    for (KoDbEntity* piece : pieces)
        delete piece;
    // Down to plain entities: the reference that closes the circle stays, and the failure is told.
    KoArray<KoDbEntity*> plain;
    // This form fails and still hands over pieces: the line, and the reference that could not be
    // taken apart. A caller therefore has to look after the list, and delete or keep what is in
    // it, also when the status is not eOk.
    EXPECT_EQ(kodbExplodeNestedBlockReferences(KoDbBlockReference::cast(entity), plain), Tarn::eSelfReference);
    int kept = 0;
    for (KoDbEntity* piece : plain) {
        // The comparison counts as 1 or 0, so this tallies the pieces that are still references.
        kept += KoDbBlockReference::cast(piece) != nullptr;
        delete piece;
    }
    EXPECT_EQ(plain.length(), 2);
    EXPECT_EQ(kept, 1);
    ASSERT_EQ(entity->close(), Tarn::eOk);
}

TEST_F(BlockReferenceTest, MovingAReferenceTakesOnlyEvenScales)
{
    const KoDbObjectId part = partBlock();
    KoDbBlockReference reference;
    placed(&reference, kPlacements[1], part);
    const KoGeMatrix3d before = reference.blockTransform();
    // An identity with its x factor set to 2. The same kind of uneven matrix is accepted when it
    // is set as the block transform, but not as a movement of a reference, and the refusal must
    // come before anything has changed.
    KoGeMatrix3d uneven;
    uneven(0, 0) = 2.0;
    EXPECT_EQ(reference.transformBy(uneven), Tarn::eCannotScaleNonUniformly);
    EXPECT_TRUE(reference.blockTransform().isEqualTo(before));
    const KoGeMatrix3d mirror = KoGeMatrix3d::mirroring(KoGePlane(KoGePoint3d(3, 0, 0), KoGeVector3d(0, 1, 0)));
    // A mirror and an even scale both keep right angles and proportions, so both are taken. The
    // scale is centred on (1, 1, 1) rather than the origin, so the matrix has a translation that
    // must not get lost.
    for (const KoGeMatrix3d& m : {mirror, KoGeMatrix3d::scaling(2.0, KoGePoint3d(1, 1, 1))}) {
        KoDbBlockReference moved;
        ASSERT_EQ(moved.setBlockTableRecord(part), Tarn::eOk);
        ASSERT_EQ(moved.setBlockTransform(before), Tarn::eOk);
        ASSERT_EQ(moved.transformBy(m), Tarn::eOk);
        // The movement stands on the left: a block point is placed by the old transform first and
        // then moved in world coordinates.
        EXPECT_TRUE(moved.blockTransform().isEqualTo(m * before));
    }
    // Must still be null after the refusal, so that the caller has nothing to delete.
    KoDbEntity* copy = nullptr;
    KoGeMatrix3d shear;
    shear(0, 1) = 0.5;
    EXPECT_EQ(reference.getTransformedCopy(shear, copy), Tarn::eInvalidInput);
    EXPECT_EQ(copy, nullptr);
}

TEST_F(BlockReferenceTest, ExplodeMovesLayerZeroPiecesToTheReferenceLayer)
{
    const KoDbObjectId block = addBlock(u"Z");
    (void)append(block, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
    // Hidden by its own visibility, not by its layer. Explode leaves it out, which is why a single
    // piece is expected from a block of two lines.
    auto* hidden = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 1, 0));
    ASSERT_EQ(hidden->setVisibility(KoDb::kInvisible), Tarn::eOk);
    (void)append(block, hidden);
    KoDbLayerTable* layers = nullptr;
    ASSERT_EQ(database.getSymbolTable(layers, KoDb::kForWrite), Tarn::eOk);
    auto* walls = new KoDbLayerTableRecord;
    ASSERT_EQ(walls->setName(u"WALLS"), Tarn::eOk);
    KoDbObjectId wallsId;
    ASSERT_EQ(layers->add(wallsId, walls), Tarn::eOk);
    ASSERT_EQ(walls->close(), Tarn::eOk);
    ASSERT_EQ(layers->close(), Tarn::eOk);
    auto* reference = new KoDbBlockReference(KoGePoint3d(0, 0, 0), block);
    ASSERT_EQ(reference->setLayer(wallsId), Tarn::eOk);
    const KoDbObjectId id = append(modelSpace(), reference);
    KoDbEntity* entity = nullptr;
    ASSERT_EQ(kodbOpenKoDbEntity(entity, id, KoDb::kForRead), Tarn::eOk);
    KoArray<KoDbEntity*> pieces;
    kodbExplodeBlock(KoDbBlockReference::cast(entity), pieces, false);
    // An ASSERT, because the following lines read the first piece.
    ASSERT_EQ(pieces.length(), 1);
    EXPECT_EQ(pieces[0]->layerId(), wallsId);
    delete pieces[0];
    ASSERT_EQ(entity->close(), Tarn::eOk);
}

TEST_F(BlockReferenceTest, AnEmptyBlockHasNoExtentsAndExplodesIntoNothing)
{
    // The block exists but holds nothing. Extents answer with an error, as there is no box to
    // give, while explode succeeds with an empty list; a caller has to treat the two differently.
    KoDbBlockReference reference(KoGePoint3d(4, 4, 0), addBlock(u"EMPTY"));
    KoDbExtents extents;
    EXPECT_EQ(reference.getGeomExtents(extents), Tarn::eNullExtents);
    KoArray<KoDbEntity*> pieces;
    EXPECT_EQ(reference.explode(pieces), Tarn::eOk);
    EXPECT_EQ(pieces.length(), 0);
    KoGePoint3dArray snaps;
    KoArray<std::int32_t> ids;
    // A reference without any block. Its insertion point is its own, so that snap is still given,
    // and it needs nothing from a block.
    KoDbBlockReference unplaced;
    ASSERT_EQ(unplaced.setPosition(KoGePoint3d(1, 2, 3)), Tarn::eOk);
    ASSERT_EQ(unplaced.getOsnapPoints(KoDb::kOsModeIns, 0, {}, {}, KoGeMatrix3d(), snaps, ids), Tarn::eOk);
    ASSERT_EQ(snaps.length(), 1);
    EXPECT_TRUE(near(snaps[0], KoGePoint3d(1, 2, 3)));
}

// The short scale forms of drawing files, read back bit by bit: the code, then the doubles it asks for.
TEST_F(BlockReferenceTest, DrawingFilesCarryTheScaleInItsShortForm)
{
    const KoDbObjectId block = addBlock(u"S");
    // The code depends on the factors: 3 when all are 1, 2 when all are equal, 1 when the x factor
    // is 1, and 0 in the other case. The factors (1, 1, 1) are also equal to each other, yet they
    // take code 3, so that test has to come ahead of the one for equality.
    const struct
    {
        KoGeScale3d scale;
        std::uint32_t code;
    } cases[] = {{{2, 2, 2}, 2}, {{1, 1, 1}, 3}, {{1, 3, 4}, 1}, {{2, 3, 4}, 0}};
    for (const auto& c : cases) {
        KoDbBlockReference reference(KoGePoint3d(1, 2, 3), block);
        ASSERT_EQ(reference.setScaleFactors(c.scale), Tarn::eOk);
        KoDbMemoryZsfFiler filer;
        // The reference is in no database, and the filer has to be told that this is allowed
        // before it is written.
        filer.setAllowNoDatabase(true);
        filer.setVersion(KoDb::kZsfCurrent, KoDb::kMReleaseCurrent);
        ASSERT_EQ(reference.referenceImp()->zsfOutFields(&filer), Tarn::eOk);
        // Goes back to the start to read what was just written. The position comes ahead of the
        // scale, so it has to be read first to arrive at the code.
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        KoGePoint3d position;
        ASSERT_EQ(filer.readPoint3d(&position), Tarn::eOk);
        bool high = false;
        bool low = false;
        ASSERT_EQ(filer.readBool(&high), Tarn::eOk);
        ASSERT_EQ(filer.readBool(&low), Tarn::eOk);
        // The bit read first is worth 2 and the second 1, so (2, 2, 2) gives true, false and the
        // code 2.
        EXPECT_EQ((high ? 2u : 0u) | (low ? 1u : 0u), c.code);
        // Rewinds once more, now to read the record the regular way. This covers the factors that
        // follow the code, which the check of the two bits does not reach.
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        KoDbBlockReference back;
        ASSERT_EQ(back.referenceImp()->zsfInFields(&filer), Tarn::eOk);
        EXPECT_TRUE(back.scaleFactors().isEqualTo(c.scale));
        EXPECT_TRUE(near(back.position(), KoGePoint3d(1, 2, 3)));
    }
}

// A reference and a grid, saved and read back in several drawing formats.
TEST_F(BlockReferenceTest, ADrawingFileGivesReferencesBack)
{
    const KoDbObjectId part = partBlock();
    // The tilted placement has both a normal off the Z axis and three different factors, so a
    // format that drops or rounds one of them shows in the block transform. The grid takes the
    // mirrored placement to bring a negative factor through the files.
    const KoDbObjectId plainId = append(modelSpace(), placed(new KoDbBlockReference, kPlacements[4], part));
    // Four columns and three rows differ, so counts that are read in the wrong order are noticed,
    // and the negative row spacing shows whether the sign is kept.
    auto* grid = new KoDbMInsertBlock(KoGePoint3d(0, 0, 0), part, 4, 3, 2.5, -1.5);
    const KoDbObjectId gridId = append(modelSpace(), placed(grid, kPlacements[2], part));
    kodb::test::TempFolder folder;
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfCurrent, KoDb::kZsf2004, KoDb::kZsfR14}) {
        SCOPED_TRACE(version);
        // A new database for each format, so nothing from an earlier read can make up for what
        // this one loses.
        KoDbDatabase back(false, true);
        ASSERT_TRUE(kodb::test::saveAndReadBack(database, version, folder, back));
        for (const KoDbObjectId id : {plainId, gridId}) {
            KoDbEntity* original = nullptr;
            ASSERT_EQ(kodbOpenKoDbEntity(original, id, KoDb::kForRead), Tarn::eOk);
            KoDbObjectId backId;
            // Ids belong to one database, so the object read back is found by its handle, which
            // the file keeps. The blocks are compared by handle for the same reason.
            ASSERT_EQ(back.getKoDbObjectId(backId, false, id.handle()), Tarn::eOk);
            KoDbEntity* read = nullptr;
            ASSERT_EQ(kodbOpenKoDbEntity(read, backId, KoDb::kForRead), Tarn::eOk);
            // Compares the exact class. It also backs the check further down that runs only if the
            // cast to a multiple insert succeeds: a grid read back as a plain reference fails here
            // and is not passed over in silence.
            EXPECT_EQ(read->isA(), original->isA());
            const auto* a = KoDbBlockReference::cast(original);
            const auto* b = KoDbBlockReference::cast(read);
            EXPECT_TRUE(b->blockTransform().isEqualTo(a->blockTransform()));
            EXPECT_EQ(b->blockTableRecord().handle(), a->blockTableRecord().handle());
            if (const auto* g = KoDbMInsertBlock::cast(read)) {
                EXPECT_EQ(g->columns(), 4);
                EXPECT_EQ(g->rows(), 3);
                // Compared exactly: 2.5 and -1.5 have exact binary forms, and the file is expected
                // to hand the numbers back as they are.
                EXPECT_EQ(g->columnSpacing(), 2.5);
                EXPECT_EQ(g->rowSpacing(), -1.5);
            }
            // The block read back lists the reference read back; a file of a format without reference lists is
            // read to its end for it.
            KoDbObject* blockObject = nullptr;
            ASSERT_EQ(kodbOpenKoDbObject(blockObject, b->blockTableRecord(), KoDb::kForRead), Tarn::eOk);
            KoArray<KoDbObjectId> listed;
            ASSERT_EQ(KoDbBlockTableRecord::cast(blockObject)->getBlockReferenceIds(listed, true, true), Tarn::eOk);
            EXPECT_TRUE(listed.contains(backId));
            ASSERT_EQ(blockObject->close(), Tarn::eOk);
            ASSERT_EQ(read->close(), Tarn::eOk);
            ASSERT_EQ(original->close(), Tarn::eOk);
        }
    }
}

// Exchange records write only what differs from the defaults, and the reader refuses what does not belong.
TEST_F(BlockReferenceTest, ExchangeRecordsOfReferences)
{
    const KoDbObjectId block = addBlock(u"X");
    KoDbBlockReference reference(KoGePoint3d(1, 2, 0), block);
    BagOutFiler out;
    ASSERT_EQ(reference.referenceImp()->ztxOutWorker(&out, 0, 0, 0.0, 0.0), Tarn::eOk);
    // The chain belongs to the test. The codes are copied out of it first, then it is released,
    // and only then are they compared.
    resbuf* chain = out.getResBufChain();
    std::vector<std::int16_t> codes;
    for (const resbuf* node = chain; node; node = node->rbnext)
        codes.push_back(node->restype);
    (void)koutRelRb(chain);
    // The result-buffer filer includes default values.
    EXPECT_EQ(codes, (std::vector<std::int16_t>{2, 10, 41, 42, 43, 50, 70, 71, 44, 45, 210}));

    // Builds a chain that begins with the subclass name and then has one node for each group. The
    // code decides which member of the value is filled: a name, a point, a whole number or a real.
    // The number given with code 2 is ignored, as the name "X" is written there in any case.
    auto record = [](std::initializer_list<std::pair<std::int16_t, double>> groups) {
        resbuf* head = koutNewRb(100);
        (void)koutNewString(u"KoDbBlockReference", head->resval.rstring);
        resbuf* tail = head;
        for (const auto& [code, value] : groups) {
            // Read from the right: the new node is hung on the old tail, and then becomes the tail
            // itself.
            tail = tail->rbnext = koutNewRb(code);
            if (code == 2)
                (void)koutNewString(u"X", tail->resval.rstring);
            else if (code == 10 || code == 210) {
                // The single number lands in x for a position and in z for a normal, so {10, 7}
                // means (7, 0, 0) and {210, 2} means (0, 0, 2).
                tail->resval.rpoint[0] = code == 10 ? value : 0.0;
                tail->resval.rpoint[2] = code == 210 ? value : 0.0;
            } else if (code == 66 || code == 70)
                tail->resval.rint = static_cast<std::int16_t>(value);
            else
                tail->resval.rreal = value;
        }
        return head;
    };
    // The accepted record has an x factor of 0, which reads as 1, a y factor of 3, no z factor,
    // which also reads as 1, and a normal of length 2, which comes back as the unit Z axis. The
    // others lack the position, lack the name and the position, or hold a group 11 that does not
    // belong.
    const struct
    {
        std::initializer_list<std::pair<std::int16_t, double>> groups;
        Tarn::ErrorStatus expected;
    } cases[] = {
        {{{2, 0}, {10, 7}, {41, 0}, {42, 3}, {210, 2}}, Tarn::eOk},
        {{{2, 0}}, Tarn::eMissingZtxField},
        {{{41, 2}}, Tarn::eMissingZtxField},
        {{{2, 0}, {10, 7}, {11, 0}}, Tarn::eInvalidZtxCode},
    };
    for (const auto& c : cases) {
        resbuf* in = record(c.groups);
        // The database lets the filer turn the block name "X" into the id of the block made above.
        // The chain stays the property of the test, which releases it once the filer has been
        // used.
        BagInFiler filer(in, &database);
        filer.haltAtClassBoundries(true);
        ASSERT_TRUE(filer.atSubclassData(u"KoDbBlockReference"));
        KoDbBlockReference read;
        EXPECT_EQ(read.referenceImp()->ztxInWorker(&filer, nullptr, nullptr, nullptr, nullptr), c.expected);
        if (c.expected == Tarn::eOk) {
            EXPECT_EQ(read.blockTableRecord(), block);
            EXPECT_TRUE(read.scaleFactors().isEqualTo(KoGeScale3d(1, 3, 1)));
            EXPECT_TRUE(read.normal().isEqualTo(KoGeVector3d::kZAxis));
            EXPECT_NEAR(read.position().x, 7.0, kTol);
        } else {
            // Two of the refused records do name the block. It must not be set all the same, so a
            // reader may assign what it gathered only after the whole record has proved good.
            EXPECT_TRUE(read.blockTableRecord().isNull());
        }
        (void)koutRelRb(in);
    }
}

// The listing shows an anonymous block by its kind, the rotation only where the current user system sees the
// reference's plane as its own (turned by ANGDIR and ANGBASE), and the normal only where it leaves that system.
TEST_F(BlockReferenceTest, TheListingShowsWhatTheUserSystemCanRead)
{
    const KoDbObjectId block = addBlock(u"*U");
    auto* reference = new KoDbBlockReference(KoGePoint3d(1, 2, 3), block);
    ASSERT_EQ(reference->setRotation(1.0), Tarn::eOk);
    ASSERT_EQ(reference->setScaleFactors(KoGeScale3d(2, 3, 4)), Tarn::eOk);
    const KoDbObjectId id = append(modelSpace(), reference);
    ASSERT_EQ(database.setAngdir(true), Tarn::eOk);
    ASSERT_EQ(database.setAngbase(0.5), Tarn::eOk);
    // Clears the output first, so the text is that of this listing alone, and closes the object,
    // so that it can be opened for write later on.
    const auto listing = [&] {
        host.clearOutput();
        KoDbObject* object = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
        KoDbBlockReference::cast(object)->list();
        EXPECT_EQ(object->close(), Tarn::eOk);
        return host.output();
    };
    // The expected text is made with the same formats as the listing, so the test does not depend
    // on how many digits the current settings show.
    const auto formatted = [](const char16_t* format, double value) {
        char16_t text[256] = {};
        (void)asprintf(text, format, value);
        return std::u16string(text);
    };
    std::u16string shown = listing();
    // Holds shown by reference, so the same helper searches the second listing once shown has been
    // assigned again.
    const auto has = [&](const std::u16string& part) { return shown.find(part) != std::u16string::npos; };
    EXPECT_TRUE(has(u"\"*U\"")) << std::string(shown.begin(), shown.end());
    // The rotation 1.0 is first reversed for ANGDIR, to -1.0, and then ANGBASE is taken off, which
    // gives -1.5. Taking the base off first would give -0.5, so the order of the two steps counts.
    // fixangle then brings the angle into the range that is shown.
    EXPECT_TRUE(has(formatted(u" %6.20q2\n", fixangle(-1.5))));
    EXPECT_TRUE(has(formatted(u" %9.16q1\n", 4.0)));
    EXPECT_FALSE(has(u"Extrusion"));

    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
    // With the normal on the X axis, the plane of the reference is no longer that of the user
    // system. An angle measured there would mislead, so the rotation goes and the extrusion takes
    // its place.
    ASSERT_EQ(KoDbBlockReference::cast(object)->setNormal(KoGeVector3d(1, 0, 0)), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    shown = listing();
    EXPECT_TRUE(has(u"Extrusion"));
    EXPECT_FALSE(has(formatted(u" %6.20q2\n", fixangle(-1.5))));
}

// Undo of a block change puts the reference back on the list of its first block.
TEST_F(BlockReferenceTest, TheBlockListsFollowTheReference)
{
    const KoDbObjectId first = addBlock(u"ONE");
    const KoDbObjectId second = addBlock(u"TWO");
    const KoDbObjectId id = append(modelSpace(), new KoDbBlockReference(KoGePoint3d(0, 0, 0), first));
    // Counts the entries with the block open for read only, and closes it, so that the counts can
    // be taken before and after the change without getting in its way.
    auto listed = [](KoDbObjectId block) {
        KoDbObject* object = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(object, block, KoDb::kForRead), Tarn::eOk);
        KoArray<KoDbObjectId> ids;
        EXPECT_EQ(KoDbBlockTableRecord::cast(object)->getBlockReferenceIds(ids), Tarn::eOk);
        EXPECT_EQ(object->close(), Tarn::eOk);
        return ids.length();
    };
    EXPECT_EQ(listed(first), 1);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
    // One call has to change two lists: the id leaves the list of ONE and joins that of TWO. Both
    // are read after the reference is closed.
    ASSERT_EQ(KoDbBlockReference::cast(object)->setBlockTableRecord(second), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(listed(first), 0);
    EXPECT_EQ(listed(second), 1);
}

} // namespace

namespace {

// An entry left on a block that the reference no longer places is dropped; the right one stays.
TEST_F(BlockReferenceTest, StaleEntriesLeaveTheBlockLists)
{
    const KoDbObjectId first = addBlock(u"ONE");
    const KoDbObjectId second = addBlock(u"TWO");
    const KoDbObjectId id = append(modelSpace(), new KoDbBlockReference(KoGePoint3d(0, 0, 0), first));
    // Tells whether one given reference is on the list, not how long the list is, since the test
    // follows a wrong entry and a right one with the same id.
    auto listedOn = [](KoDbObjectId block, KoDbObjectId reference) {
        KoDbObject* object = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(object, block, KoDb::kForRead), Tarn::eOk);
        KoArray<KoDbObjectId> ids;
        EXPECT_EQ(KoDbBlockTableRecord::cast(object)->getBlockReferenceIds(ids), Tarn::eOk);
        EXPECT_EQ(object->close(), Tarn::eOk);
        return ids.contains(reference);
    };
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, second, KoDb::kForWrite), Tarn::eOk);
    // Puts the entry straight into the list of TWO, past the reference, which still places ONE.
    // This is how a stale entry is made, because setting the block through the reference keeps the
    // lists in step.
    ASSERT_EQ(KoDbBlockTableRecord::cast(object)->blockImp()->addBlkRefId(id, true, false), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    // Shows that the entry really stands on the list before the sweep; otherwise its absence
    // afterwards would prove nothing.
    ASSERT_TRUE(listedOn(second, id));
    KoDbBlockTable* table = nullptr;
    ASSERT_EQ(database.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
    // The sweep belongs to the implementation of the block table, so it is reached through imp(),
    // with the table open for write. It has to look at where each listed reference points, since
    // the same id is wrong on one list and right on the other.
    EXPECT_EQ(static_cast<KoDbImpBlockTable*>(table->imp())->dropStaleReferenceIds(), Tarn::eOk);
    ASSERT_EQ(table->close(), Tarn::eOk);
    EXPECT_FALSE(listedOn(second, id));
    EXPECT_TRUE(listedOn(first, id));
}

} // namespace

#include <kodb/objects/scales/annotative.h>

namespace {

// A reference is annotative when its block is, unless it is a multiple insert or is marked to draw as it is; its
// own state cannot be set apart from the block's.
TEST_F(BlockReferenceTest, AReferenceIsAnnotativeWhenItsBlockIs)
{
    const KoDbObjectId block = addBlock(u"NOTE");
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, block, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(kodbSetAnnotative(object, true), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    {
        // A reference that keeps its orientation to the paper keeps no rotation of its own.
        ASSERT_EQ(kodbOpenKoDbObject(object, block, KoDb::kForWrite), Tarn::eOk);
        // Taken while the block is open and used again after the block was closed and reopened, so
        // it is not tied to one opening of the block.
        const KoDbPaperOrientationPE* orientation = KoDbPaperOrientationPE::of(object);
        ASSERT_NE(orientation, nullptr);
        ASSERT_EQ(orientation->setPaperOrientation(object, true), Tarn::eOk);
        ASSERT_EQ(object->close(), Tarn::eOk);
        KoDbBlockReference turned(KoGePoint3d(0, 0, 0), block);
        // Answers eOk although nothing is turned. A caller cannot tell from the status that the
        // rotation was dropped, so the test reads the stored placement directly. The block is
        // asked at the time of the call: once its orientation is switched off, the same call
        // stores 1.0.
        EXPECT_EQ(turned.setRotation(1.0), Tarn::eOk);
        EXPECT_EQ(turned.referenceImp()->placement().rotation, 0.0);
        ASSERT_EQ(kodbOpenKoDbObject(object, block, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(orientation->setPaperOrientation(object, false), Tarn::eOk);
        ASSERT_EQ(object->close(), Tarn::eOk);
        EXPECT_EQ(turned.setRotation(1.0), Tarn::eOk);
        EXPECT_EQ(turned.rotation(), 1.0);
    }
    // No extension at all counts as not annotative, so the helper can be used on any entity.
    auto stateOf = [](KoDbEntity* entity) {
        const KoDbAnnotativeObjectPE* pe = KoDbAnnotativeObjectPE::of(entity);
        return pe && pe->annotative(entity);
    };
    KoDbBlockReference reference(KoGePoint3d(0, 0, 0), block);
    EXPECT_TRUE(stateOf(&reference));
    // An annotative block is scaled evenly only.
    KoGeMatrix3d uneven;
    // The factors (1, 2, 1) as a matrix. A reference to a plain block takes such a matrix through
    // the same call; here the annotative block is what forbids it, and the factors stay as they
    // were.
    KoGeScale3d(1, 2, 1).getMatrix(uneven);
    EXPECT_EQ(reference.setBlockTransform(uneven), Tarn::eCannotScaleNonUniformly);
    EXPECT_TRUE(reference.scaleFactors().isEqualTo(KoGeScale3d(1, 1, 1)));
    EXPECT_EQ(reference.setBlockTransform(KoGeMatrix3d::scaling(2.0)), Tarn::eOk);
    const KoDbAnnotativeObjectPE* pe = KoDbAnnotativeObjectPE::of(&reference);
    ASSERT_NE(pe, nullptr);
    // Switching the state off would set the reference apart from its block, so it is refused.
    // Switching it on asks for what already holds and succeeds.
    EXPECT_EQ(pe->setAnnotative(&reference, false), Tarn::eInvalidInput);
    EXPECT_EQ(pe->setAnnotative(&reference, true), Tarn::eOk);
    KoDbMInsertBlock grid(KoGePoint3d(0, 0, 0), block, 2, 2, 1.0, 1.0);
    EXPECT_FALSE(stateOf(&grid));
    KoDbBlockReference plain(KoGePoint3d(0, 0, 0), addBlock(u"PLAIN"));
    EXPECT_FALSE(stateOf(&plain));
}

} // namespace

#include <kodb/geometry/legacy/flagmat.h>

namespace {

// The legacy form agrees with the block transform, except that a zero z scale is taken as 1 there.
TEST_F(BlockReferenceTest, TheLegacyTransformAgreesWithTheBlockTransform)
{
    const KoDbObjectId block = addBlock(u"LEGACY", KoGePoint3d(2, 3, 1));
    KoDbBlockReference reference;
    placed(&reference, kPlacements[4], block);
    // Cleared so that an entry the call does not fill reads as zero and stands out in the
    // comparison.
    flagmat legacy{};
    ASSERT_TRUE(reference.referenceImp()->getBlockRefXform(&legacy));
    const KoGeMatrix3d m = reference.blockTransform();
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_NEAR(legacy.m[row * 4 + column], m(row, column), 1e-9) << row << "," << column;
    ASSERT_EQ(reference.setScaleFactors(KoGeScale3d(1, 1, 1)), Tarn::eOk);
    // Written straight into the placement, because setScaleFactors refuses a zero factor. The
    // other two factors are 1 here.
    reference.referenceImp()->placement().scale.sz = 0.0;
    ASSERT_TRUE(reference.referenceImp()->getBlockRefXform(&legacy));
    // A zero z factor makes the whole z column zero, so the block transform has no inverse. The
    // legacy form differs exactly there.
    EXPECT_TRUE(reference.blockTransform().isSingular());
    // There the z column is the normal itself.
    const KoGeVector3d n = reference.normal();
    // The twelve numbers lie row after row, four to a row, so the z column is found at 2, 6 and
    // 10. With the factor taken as 1, that column is the unit normal.
    EXPECT_NEAR(legacy.m[2], n.x, 1e-9);
    EXPECT_NEAR(legacy.m[6], n.y, 1e-9);
    EXPECT_NEAR(legacy.m[10], n.z, 1e-9);
    KoDbBlockReference unplaced;
    // Without a block there is no origin to start from, so the call reports false and gives no
    // transform.
    EXPECT_FALSE(unplaced.referenceImp()->getBlockRefXform(&legacy));
}

} // namespace

namespace {

// The legacy record carries a reference and a grid over: filled from one, it places another the same way.
TEST_F(BlockReferenceTest, TheLegacyRecordCarriesThePlacement)
{
    host.setWorkingDatabase(&database);
    const KoDbObjectId first = addBlock(u"FIRST");
    const KoDbObjectId block = addBlock(u"LEGACY", KoGePoint3d(1, 0, 0));
    for (const Placement& p : kPlacements) {
        SCOPED_TRACE(p.name);
        KoDbMInsertBlock source(KoGePoint3d(0, 0, 0), block, 3, 2, 4.0, 5.0);
        placed(&source, p, block);
        erstruc record;
        ASSERT_EQ(source.fillLegacyRecord(record), Tarn::eOk);
        EXPECT_EQ(record.kind(), 14);
        // Made to differ from the source in its block, its counts and its spacings, so that what
        // agrees afterwards must have come out of the record.
        KoDbMInsertBlock read(KoGePoint3d(0, 0, 0), first, 0, 0, 0.0, 0.0);
        ASSERT_EQ(read.setFromLegacyRecord(record), Tarn::eOk);
        EXPECT_EQ(read.blockTableRecord(), block);
        EXPECT_TRUE(read.blockTransform().isEqualTo(source.blockTransform()));
        EXPECT_EQ(read.columns(), 3);
        EXPECT_EQ(read.rows(), 2);
        EXPECT_EQ(read.rowSpacing(), 5.0);
    }
}

} // namespace

namespace {

// A clipped reference has the graphics clip what its block draws, cell by cell; a reference without a clip draws
// unclipped.
TEST_F(BlockReferenceTest, AClippedReferenceDrawsInsideItsClip)
{
    const KoDbObjectId part = addBlock(u"CLIPPED");
    (void)append(part, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)));
    const KoDbObjectId id = append(modelSpace(), new KoDbBlockReference(KoGePoint3d(0, 0, 0), part));
    KoDbEntity* entity = nullptr;
    ASSERT_EQ(kodbOpenKoDbEntity(entity, id, KoDb::kForWrite), Tarn::eOk);
    auto* reference = KoDbBlockReference::cast(entity);
    // Draws again for each count, so that it sees the clip as it stands at that moment. Searching
    // from position 0 with rfind makes it a test for lines that begin with the operation, whatever
    // arguments follow.
    const auto countOf = [&](const std::string& op) {
        kodb::test::RecordingDraw draw;
        (void)reference->worldDraw(&draw);
        return std::count_if(draw.lines().begin(), draw.lines().end(),
                             [&](const std::string& line) { return line.rfind(op, 0) == 0; });
    };
    EXPECT_EQ(countOf("pushClip"), 0);
    // The filter is added without a definition of its own, and that is already enough for one clip
    // to be pushed around the block.
    ASSERT_EQ(KoDbIndexFilterManager::addFilter(reference, new KoDbSpatialFilter), Tarn::eOk);
    EXPECT_EQ(countOf("pushClip"), 1);
    // A block of an external drawing that is not loaded is drawn without the clip.
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, part, KoDb::kForWrite), Tarn::eOk);
    // The block is opened and closed on its own while the reference stays open for write; they are
    // separate objects, so neither opening stands in the way of the other.
    KoDbBlockTableRecord::cast(object)->blockImp()->setXrefFlags(true, false);
    ASSERT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(countOf("pushClip"), 0);
    ASSERT_EQ(entity->close(), Tarn::eOk);
}

} // namespace

namespace {

// While the host asks for the grips of blocks inside references, the grip data of a reference offer the block's
// own grips as grips of its position: moving one moves the reference. Without the request only the position shows.
TEST_F(BlockReferenceTest, GripDataOfferTheBlockGripsWhenTheHostAsks)
{
    const KoDbObjectId part = addBlock(u"GRIPPED");
    (void)append(part, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0)));
    const KoDbObjectId id = append(modelSpace(), new KoDbBlockReference(KoGePoint3d(10, 0, 0), part));
    KoDbObjectPointer<KoDbBlockReference> reference(id, KoDb::kForWrite);
    KoDbHostPreferences* preferences = getPrefsVariable();
    ASSERT_NE(preferences, nullptr);
    // The preferences outlive this test, so the old setting is remembered here and put back at the
    // end.
    const std::int16_t kept = preferences->blockGripsInReferences;
    // The run without the request comes first, while the reference still stands at (10, 0, 0); the
    // second one moves it.
    for (const bool asked : {false, true}) {
        preferences->blockGripsInReferences = asked ? 1 : 0;
        KoArray<KoDbGripData*> grips;
        ASSERT_EQ(reference->getGripPoints(grips, 1.0, 5, KoGeVector3d::kZAxis, 0), Tarn::eOk);
        // The end of the line at (4, 0, 0) in the block shows at (14, 0, 0), because the reference
        // is placed at (10, 0, 0). The grip is found by that place and not by its index, so the
        // order of the grips does not matter.
        KoDbGripData* lineEnd = nullptr;
        for (KoDbGripData* grip : grips)
            if (grip->gripPoint().isEqualTo(KoGePoint3d(14, 0, 0)))
                lineEnd = grip;
        // One grip for the position, and with the request three more for the line in the block.
        EXPECT_EQ(grips.length(), asked ? 4 : 1) << "asked " << asked;
        EXPECT_EQ(lineEnd != nullptr, asked);
        if (lineEnd) {
            // A move is given the data of the grips that were picked, not their indices. The line
            // itself is not stretched: the reference goes by (0, 2, 0), from (10, 0, 0) to (10, 2,
            // 0).
            KoArray<void*> moved;
            moved.append(lineEnd->appData());
            ASSERT_EQ(reference->moveGripPointsAt(moved, KoGeVector3d(0, 2, 0), 0), Tarn::eOk);
            EXPECT_TRUE(reference->position().isEqualTo(KoGePoint3d(10, 2, 0)));
        }
        // Tells the reference that the grips are done with, so that it can let go of the data it
        // keeps for them. The grip objects belong to the caller and are deleted here.
        reference->gripStatus(1);
        for (KoDbGripData* grip : grips)
            delete grip;
    }
    preferences->blockGripsInReferences = kept;
}

// The middle grip of a clip draws the arrow that points to the kept side: into the rectangle, out of it once the
// clip is turned inside out. Eight pixels at four pixels a unit make an arrow two units long.
TEST_F(BlockReferenceTest, TheFlipGripOfAClipPointsToTheKeptSide)
{
    const KoDbObjectId part = addBlock(u"ARROWED");
    (void)append(part, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)));
    const KoDbObjectId id = append(modelSpace(), new KoDbBlockReference(KoGePoint3d(0, 0, 0), part));
    KoDbEntity* entity = nullptr;
    ASSERT_EQ(kodbOpenKoDbEntity(entity, id, KoDb::kForWrite), Tarn::eOk);
    auto* reference = KoDbBlockReference::cast(entity);
    // There is no clip yet, so there is nothing to turn, and the call says so.
    EXPECT_EQ(kodbToggleReferenceClip(*reference), Tarn::eNullObjectPointer);
    auto* filter = new KoDbSpatialFilter;
    // Two opposite corners of a rectangle 4 wide and 2 high. This time the filter gets its
    // definition before it is added, so it does not have to be fetched and opened again.
    KoGePoint2dArray corners;
    corners.append(KoGePoint2d(0, 0));
    corners.append(KoGePoint2d(4, 2));
    ASSERT_EQ(filter->setDefinition(corners, KoGeVector3d::kZAxis, 0.0, 1e300, 1e300, true), Tarn::eOk);
    ASSERT_EQ(KoDbIndexFilterManager::addFilter(reference, filter), Tarn::eOk);

    ASSERT_EQ(database.setXclipFrame(true), Tarn::eOk);
    KoArray<KoDbGripData*> grips;
    ASSERT_EQ(reference->getGripPoints(grips, 1.0, 5, KoGeVector3d::kZAxis, 0), Tarn::eOk);
    KoDbGripData* flip = nullptr;
    // The flip grip is the one that brings its own drawing function, which is how the test tells
    // it from the others.
    for (KoDbGripData* grip : grips)
        if (grip->viewportDraw())
            flip = grip;
    ASSERT_NE(flip, nullptr);
    // The middle of the lower edge: halfway between x = 0 and x = 4, at y = 0.
    EXPECT_TRUE(flip->gripPoint().isEqualTo(KoGePoint3d(2, 0, 0)));
    // Only the flip grip has something to say while the cursor rests on it.
    for (KoDbGripData* grip : grips) {
        // Each grip has a tool tip function, but for the other grips it answers null or an empty
        // text. A caller must therefore check the text as well as the function.
        ASSERT_NE(grip->toolTipFunc(), nullptr);
        const char16_t* tip = grip->toolTipFunc()(grip);
        EXPECT_EQ(tip != nullptr && *tip, grip == flip);
    }

    // Draws the arrow in one of two ways: highlighted through the free function, otherwise through
    // the grip's own drawing function, and gives back the point of the outline that is the tip. It
    // reports the number of filled shapes through its second parameter.
    const auto tipOf = [&](bool highlighted, std::size_t& filled) {
        kodb::test::ViewportSink sink;
        if (highlighted)
            kodbDrawClipDirectionGlyph(*reference, flip->gripPoint(), 8, sink, true);
        else
            flip->viewportDraw()(flip, &sink, reference->objectId(), 0, flip->gripPoint(), 8);
        filled = sink.lines.polygons.size();
        EXPECT_EQ(sink.lines.polylines.size(), 1u);
        // A result of another shape gives a point far away, so the comparison in the caller fails
        // and the fixed indices below are not used on a short list.
        if (sink.lines.polylines.size() != 1 || sink.lines.polylines[0].size() != 8)
            return KoGePoint3d(1e9, 1e9, 1e9);
        // The outline closes on itself, so of its eight points the first and the last are the
        // same.
        EXPECT_TRUE(sink.lines.polylines[0].front().isEqualTo(sink.lines.polylines[0].back()));
        return sink.lines.polylines[0][3];
    };
    std::size_t filled = 0;
    // Eight pixels at four pixels a unit are 2 units, so from (2, 0, 0) the tip lies at (2, 2, 0),
    // inside the rectangle. After the clip is turned inside out it lies at (2, -2, 0), and a
    // second turn brings it back.
    EXPECT_TRUE(tipOf(false, filled).isEqualTo(KoGePoint3d(2, 2, 0)));
    // The body is filled only if the drawing's fill mode is on. The highlighted form is an outline
    // in either mode.
    EXPECT_EQ(filled, database.fillmode() ? 1u : 0u);
    EXPECT_TRUE(tipOf(true, filled).isEqualTo(KoGePoint3d(2, 2, 0)));
    EXPECT_EQ(filled, 0u);
    ASSERT_EQ(kodbToggleReferenceClip(*reference), Tarn::eOk);
    EXPECT_TRUE(tipOf(false, filled).isEqualTo(KoGePoint3d(2, -2, 0)));
    ASSERT_EQ(kodbToggleReferenceClip(*reference), Tarn::eOk);
    EXPECT_TRUE(tipOf(false, filled).isEqualTo(KoGePoint3d(2, 2, 0)));
    for (KoDbGripData* grip : grips)
        delete grip;
    ASSERT_EQ(entity->close(), Tarn::eOk);
}

} // namespace

#include <kodb/entities/planar/trace.h>
#include <kodb/objects/scales/annotation_grips.h>
#include <kodb/objects/scales/annotative_content.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/text/attributes/attribute.h>

#include "text/entities/text_imp.h"

namespace {

// What the host was asked to show, and how often it was asked to draw objects again.
class Highlighter : public TarnInternalServices
{
public:
    Tarn::ErrorStatus highlightEntity(bool on, const KoDbObjectId& id, std::int64_t) override
    {
        entities.emplace_back(on, id);
        return Tarn::eOk;
    }
    // The arrays belong to the caller, so their contents are copied at once. The paths gather over
    // all calls, while the markers are those of the latest call only.
    Tarn::ErrorStatus highlightMarkers(bool on, std::int32_t idCount, const KoDbObjectId* ids, std::int32_t markerCount,
                                       const std::int64_t* given, std::int64_t) override
    {
        paths.emplace_back(on, std::vector<KoDbObjectId>(ids, ids + idCount));
        markers.assign(given, given + markerCount);
        return Tarn::eOk;
    }
    bool isHighlightActive() override { return true; }
    void currentViewport(KoDbObjectId& id) override { id = viewport; }
    // Answers with the number it was given, that is, all of them were taken. The ids are added at
    // the end, so a request that is made twice shows as two entries.
    std::int32_t queueForRegen(const KoDbObjectId* ids, std::int32_t count) override
    {
        queued.insert(queued.end(), ids, ids + count);
        return count;
    }

    std::vector<std::pair<bool, KoDbObjectId>> entities;
    std::vector<std::pair<bool, std::vector<KoDbObjectId>>> paths;
    std::vector<std::int64_t> markers;
    std::vector<KoDbObjectId> queued;
    // Null until a test sets it, and then what a reference is told as the current viewport.
    KoDbObjectId viewport;
};

// The ids go from the outermost reference to the entity at the end, which is the order that the
// paths need. Without further arguments the path names the whole object; with an index and no type
// it names an attribute of the reference, counted from 1.
KoDbFullSubentPath pathOf(std::initializer_list<KoDbObjectId> ids, KoDb::SubentType type = KoDb::kSubentNone,
                          std::int64_t index = 0)
{
    KoArray<KoDbObjectId> list;
    for (const KoDbObjectId id : ids)
        list.append(id);
    return KoDbFullSubentPath(list, KoDbSubentId(type, index));
}

// A path into the block is shown through the markers of the entity at its end; the reference alone as a whole.
// An annotative reference is drawn again with all its scales while it is highlighted.
TEST_F(BlockReferenceTest, HighlightingShowsThePathAndAllScalesOfAnAnnotativeReference)
{
    const KoDbObjectId inner = addBlock(u"INNER");
    const KoDbObjectId outer = addBlock(u"OUTER");
    const KoDbObjectId trace = append(
        outer, new KoDbTrace(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), KoGePoint3d(0, 1, 0), KoGePoint3d(1, 1, 0)));
    const KoDbObjectId nested = append(outer, new KoDbBlockReference(KoGePoint3d(5, 0, 0), inner));
    const KoDbObjectId id = append(modelSpace(), new KoDbBlockReference(KoGePoint3d(0, 0, 0), outer));
    KoDbEntity* entity = nullptr;
    ASSERT_EQ(kodbOpenKoDbEntity(entity, id, KoDb::kForRead), Tarn::eOk);
    const auto* reference = KoDbBlockReference::cast(entity);
    // Highlighting is done by services of the host. As long as none are set, the call reports that
    // it is not supported.
    EXPECT_EQ(reference->highlight(), Tarn::eNotSupportedInZsfApi);

    // Lives on the stack, so it has to be taken away from the host again at the end of the test,
    // before it goes out of scope.
    Highlighter shown;
    host.setInternalServices(&shown);
    ASSERT_EQ(reference->highlight(), Tarn::eOk);
    ASSERT_EQ(shown.entities.size(), 1u);
    EXPECT_EQ(shown.entities[0], std::make_pair(true, id));
    // Edge 2 of the trace becomes marker 2, and the path given to the host still names the
    // reference and the trace.
    ASSERT_EQ(reference->highlight(pathOf({id, trace}, KoDb::kSubentEdge, 2)), Tarn::eOk);
    ASSERT_EQ(shown.paths.size(), 1u);
    EXPECT_EQ(shown.paths[0].second, (std::vector<KoDbObjectId>{id, trace}));
    EXPECT_EQ(shown.markers, std::vector<std::int64_t>{2});
    // The entity at the end of this path is a reference, which has no edges to show, so an edge
    // index on it is refused.
    EXPECT_EQ(reference->unhighlight(pathOf({id, nested}, KoDb::kSubentEdge, 1)), Tarn::eIllegalEntityType);
    EXPECT_TRUE(shown.queued.empty()) << "a plain reference is not drawn again";

    // A pick of the nested reference gives the path to it; a pick of the trace is the trace's to answer.
    std::int32_t count = 0;
    KoDbFullSubentPath* paths = nullptr;
    // The ids of what was picked, with the outermost first. The pick names edge 1, but a nested
    // reference is selected as a whole, so the path that comes back ends at it and has no
    // sub-entity type.
    const KoDbObjectId toNested[] = {id, nested};
    ASSERT_EQ(reference->getSubentPathsAtGsMarker(KoDb::kSubentEdge, 1, KoGePoint3d(), KoGeMatrix3d(), count, paths, 2,
                                                  toNested),
              Tarn::eOk);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(paths[0].objectIds().length(), 2);
    EXPECT_EQ(paths[0].objectIds()[1], nested);
    EXPECT_EQ(paths[0].subentId().type(), KoDb::kSubentNone);
    // The paths come as an array made for the caller, so they need the array form of delete. The
    // pointer is used again for the next call.
    delete[] paths;
    // The fast form of the view transform goes the same way.
    ASSERT_EQ(reference->getSubentPathsAtGsMarker(KoDb::kSubentEdge, 1, KoGePoint3d(), KoGeFastTransform(), count,
                                                  paths, 2, toNested),
              Tarn::eOk);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(paths[0].objectIds()[1], nested);
    delete[] paths;
    // Without the ids of what was picked, the reference cannot know which entity the marker
    // belongs to.
    EXPECT_EQ(reference->getSubentPathsAtGsMarker(KoDb::kSubentEdge, 1, KoGePoint3d(), KoGeMatrix3d(), count, paths),
              Tarn::eInvalidInput);
    ASSERT_EQ(entity->close(), Tarn::eOk);

    // Up to here the block was plain, and highlighting queued nothing. From now on the same
    // reference follows an annotative block, with no change made to the reference itself.
    KoDbObject* block = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(block, outer, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(kodbSetAnnotative(block, true), Tarn::eOk);
    ASSERT_EQ(block->close(), Tarn::eOk);
    // Set before the reference is highlighted, because the reference notes the current viewport
    // when it is queued, and the test looks for this id afterwards.
    shown.viewport = trace;
    ASSERT_EQ(kodbOpenKoDbEntity(entity, id, KoDb::kForRead), Tarn::eOk);
    reference = KoDbBlockReference::cast(entity);
    ASSERT_EQ(reference->highlight(), Tarn::eOk);
    // The second call must not queue the reference again. The flag mRegenQueued remembers that it
    // has been done, and unhighlight clears it.
    ASSERT_EQ(reference->highlight(), Tarn::eOk);
    EXPECT_EQ(shown.queued, std::vector<KoDbObjectId>{id}) << "queued once, when first highlighted";
    EXPECT_TRUE(reference->referenceImp()->mRegenQueued);
    EXPECT_EQ(reference->referenceImp()->mRegenViewport, trace);
    ASSERT_EQ(reference->unhighlight(), Tarn::eOk);
    EXPECT_FALSE(reference->referenceImp()->mRegenQueued);
    // The end of the highlight queues the reference a second time, so that it is drawn without the
    // extra scales.
    EXPECT_EQ(shown.queued.size(), 2u);
    ASSERT_EQ(entity->close(), Tarn::eOk);
    host.setInternalServices(nullptr);
}

// A path of a reference alone with an index names its n-th attribute, which is shown with it; an index past the
// last attribute shows nothing. When the grips end, the attributes forget the grips they offered too.
TEST_F(BlockReferenceTest, AnIndexedPathShowsItsAttributeAndTheAttributesHearWhenGripsEnd)
{
    const KoDbObjectId block = addBlock(u"TAGGED");
    const KoDbObjectId id = append(modelSpace(), new KoDbBlockReference(KoGePoint3d(0, 0, 0), block));
    std::vector<KoDbObjectId> attributes;
    {
        KoDbObjectPointer<KoDbBlockReference> reference(id, KoDb::kForWrite);
        for (int at = 0; at < 2; ++at) {
            KoDbObjectId attribute;
            // The new attribute is still open after it has been appended, so the test closes it.
            // Its id comes back through the first argument.
            auto* made = new KoDbAttribute;
            ASSERT_EQ(reference->appendAttribute(attribute, made), Tarn::eOk);
            ASSERT_EQ(made->close(), Tarn::eOk);
            attributes.push_back(attribute);
        }
    }
    Highlighter shown;
    host.setInternalServices(&shown);
    {
        KoDbObjectPointer<KoDbBlockReference> reference(id, KoDb::kForRead);
        // Index 2 is the second attribute, as the count begins at 1. The path that reaches the
        // host has that attribute added behind the reference.
        ASSERT_EQ(reference->highlight(pathOf({id}, KoDb::kSubentNone, 2)), Tarn::eOk);
        ASSERT_EQ(shown.paths.size(), 1u);
        EXPECT_EQ(shown.paths[0].second, (std::vector<KoDbObjectId>{id, attributes[1]}));
        EXPECT_EQ(shown.markers, std::vector<std::int64_t>{2});
        // The count is kept to show that an index past the end does not fall back to highlighting
        // the reference as a whole. The call itself still answers eOk.
        const auto entities = shown.entities.size();
        ASSERT_EQ(reference->highlight(pathOf({id}, KoDb::kSubentNone, 3)), Tarn::eOk);
        EXPECT_EQ(shown.paths.size(), 1u);
        EXPECT_EQ(shown.entities.size(), entities) << "nothing is shown past the last attribute";
    }
    host.setInternalServices(nullptr);

    {
        // Puts grip data straight into the attribute, as if it had offered grips. The scope closes
        // it, so that the reference can reach it in the next step.
        KoDbObjectPointer<KoDbAttribute> attribute(attributes[0], KoDb::kForWrite);
        attribute->textImp()->annotationGrips.push_back(std::make_unique<AnnotationGripAppData>());
    }
    KoDbObjectPointer<KoDbBlockReference> reference(id, KoDb::kForWrite);
    reference->gripStatus(1);
    KoDbObjectPointer<KoDbAttribute> attribute(attributes[0], KoDb::kForRead);
    EXPECT_TRUE(attribute->textImp()->annotationGrips.empty());
}

// A drawing file's record of a reference gives a sequence end that is in memory its owner back.
TEST_F(BlockReferenceTest, AReadReferenceOwnsItsSequenceEnd)
{
    const KoDbObjectId id = append(modelSpace(), new KoDbBlockReference(KoGePoint3d(0, 0, 0), addBlock(u"ENDS")));
    {
        KoDbObjectPointer<KoDbBlockReference> reference(id, KoDb::kForWrite);
        KoDbObjectId attribute;
        auto* made = new KoDbAttribute;
        ASSERT_EQ(reference->appendAttribute(attribute, made), Tarn::eOk);
        ASSERT_EQ(made->close(), Tarn::eOk);
    }
    // Opened again for the whole check, since the record is written from and read into this same
    // reference.
    KoDbObjectPointer<KoDbBlockReference> reference(id, KoDb::kForWrite);
    KoDbMemoryZsfFiler filer(&database);
    filer.setVersion(KoDb::kZsfCurrent, KoDb::kMReleaseCurrent);
    ASSERT_EQ(reference->referenceImp()->zsfOutFields(&filer), Tarn::eOk);
    // Appending an attribute has given the reference a sequence end, so there is one in memory
    // whose owner can be watched.
    const KoDbObjectId end = reference->referenceImp()->sequenceEndId();
    ASSERT_FALSE(end.isNull());
    KoDbObject* object = nullptr;
    ASSERT_EQ(end.stub()->getObject(object), Tarn::eOk);
    // Gives the sequence end a wrong owner without opening it. Reading the record has to put the
    // reference back in that place; if it trusted what was already in memory, model space would
    // remain the owner.
    ASSERT_EQ(object->imp()->setOwnerId(modelSpace()), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    ASSERT_EQ(reference->referenceImp()->zsfInFields(&filer), Tarn::eOk);
    EXPECT_EQ(object->ownerId(), id);
}

// A reference in no database lets go of the attributes it holds on request; one in a database keeps its own.
TEST_F(BlockReferenceTest, AReferenceOutsideADatabaseCleansUpItsAttributes)
{
    // Walks the attributes through the iterator, so the count is what a caller would see. The
    // iterator belongs to the caller, hence the unique_ptr.
    const auto count = [](const KoDbBlockReference& reference) {
        int attributes = 0;
        const std::unique_ptr<KoDbObjectIterator> walk(reference.attributeIterator());
        for (walk->start(false, false); !walk->done(); walk->step(false, false))
            ++attributes;
        return attributes;
    };
    KoDbBlockReference loose(KoGePoint3d(0, 0, 0), addBlock(u"LOOSE"));
    // A loose reference takes an attribute without giving an id for it, and holds the object
    // itself.
    for (int at = 0; at < 2; ++at)
        ASSERT_EQ(loose.appendAttribute(new KoDbAttribute), Tarn::eOk);
    EXPECT_EQ(count(loose), 2);
    loose.referenceImp()->cleanUpNDBRAttributes();
    EXPECT_EQ(count(loose), 0);

    const KoDbObjectId id = append(modelSpace(), new KoDbBlockReference(KoGePoint3d(0, 0, 0), addBlock(u"HELD")));
    KoDbObjectPointer<KoDbBlockReference> held(id, KoDb::kForWrite);
    KoDbObjectId attribute;
    auto* made = new KoDbAttribute;
    ASSERT_EQ(held->appendAttribute(attribute, made), Tarn::eOk);
    ASSERT_EQ(made->close(), Tarn::eOk);
    // The same call as on the loose reference, and here it must do nothing, as the attribute
    // belongs to the database.
    held->referenceImp()->cleanUpNDBRAttributes();
    EXPECT_EQ(count(*held), 1);
}

// The attributes of a reference in a database draw as highlighted (all their annotation scales, no marker of their
// own) exactly while the reference is highlighted in a view that shows every scale; outside a database their own
// state is left alone.
TEST_F(BlockReferenceTest, AttributesShowAllScalesOnlyWithTheirHighlightedReference)
{
    const KoDbObjectId block = addBlock(u"SCALED");
    const KoDbObjectId id = append(modelSpace(), new KoDbBlockReference(KoGePoint3d(0, 0, 0), block));
    {
        KoDbObjectPointer<KoDbBlockReference> reference(id, KoDb::kForWrite);
        KoDbObjectId attribute;
        auto* made = new KoDbAttribute;
        ASSERT_EQ(made->setTextString(u"A"), Tarn::eOk);
        ASSERT_EQ(reference->appendAttribute(attribute, made), Tarn::eOk);
        ASSERT_EQ(made->close(), Tarn::eOk);
    }
    // Looks for this exact record and not for lines that merely begin like it. The marker is used
    // as the sign that an attribute was drawn highlighted.
    const auto highlighted = [](const kodb::test::RecordingDraw& draw) {
        return std::count(draw.lines().begin(), draw.lines().end(), std::string("marker -1")) > 0;
    };
    KoDbObjectPointer<KoDbBlockReference> reference(id, KoDb::kForRead);
    // The flags are set directly on the implementation, so each combination can be tried without a
    // host or a view that would bring it about.
    KoDbImpBlockReference* imp = reference->referenceImp();
    struct Row
    {
        bool queued, allScales, expected;
    };
    // All four combinations of the two flags. Only the last one, queued and in a view with all
    // scales, lets the attribute draw as highlighted.
    for (const Row row :
         {Row{false, false, false}, Row{false, true, false}, Row{true, false, false}, Row{true, true, true}}) {
        SCOPED_TRACE(std::to_string(row.queued) + std::to_string(row.allScales));
        imp->mRegenQueued = row.queued;
        imp->mDrawsAllScales = row.allScales;
        kodb::test::RecordingDraw draw;
        imp->drawAttributes(&draw, draw.geometry(), &draw);
        EXPECT_EQ(highlighted(draw), row.expected);
    }
    // Both flags were set by hand, so they are cleared before the reference is closed.
    imp->mRegenQueued = false;
    imp->mDrawsAllScales = false;

    KoDbBlockReference loose(KoGePoint3d(0, 0, 0), block);
    auto* held = new KoDbAttribute;
    ASSERT_EQ(held->setTextString(u"B"), Tarn::eOk);
    // Set on the attribute itself. Drawing through a loose reference must leave it as it is,
    // whereas in a database the state of the reference decides.
    held->textImp()->regenQueued = true;
    ASSERT_EQ(loose.appendAttribute(held), Tarn::eOk);
    kodb::test::RecordingDraw draw;
    loose.referenceImp()->drawAttributes(&draw, draw.geometry(), &draw);
    EXPECT_TRUE(held->textImp()->regenQueued);
}

// An attribute that notes every grip status it is told.
class HearingAttribute : public KoDbAttribute
{
public:
    // Keeps a reference to the list of the test and not a copy, so no status may be told once that
    // list is gone.
    explicit HearingAttribute(std::vector<std::int32_t>& heard) : mHeard(heard) {}
    void gripStatus(std::int32_t status) override
    {
        mHeard.push_back(status);
        // Goes on to the usual handling, so that apart from the note this behaves like any other
        // attribute.
        KoDbAttribute::gripStatus(status);
    }

private:
    std::vector<std::int32_t>& mHeard;
};

// Only the end of grip editing reaches the attributes; other statuses stay with the reference.
TEST_F(BlockReferenceTest, OnlyTheEndOfGripEditingReachesTheAttributes)
{
    const KoDbObjectId block = addBlock(u"TOLD");
    const KoDbObjectId id = append(modelSpace(), new KoDbBlockReference(KoGePoint3d(0, 0, 0), block));
    std::vector<std::int32_t> heard;
    KoDbObjectPointer<KoDbBlockReference> reference(id, KoDb::kForWrite);
    KoDbObjectId attribute;
    auto* made = new HearingAttribute(heard);
    ASSERT_EQ(reference->appendAttribute(attribute, made), Tarn::eOk);
    ASSERT_EQ(made->close(), Tarn::eOk);
    // The end of editing, status 1, comes last. If the other two were passed on, they would stand
    // ahead of it in the list.
    for (const std::int32_t status : {0, 2, 1})
        reference->gripStatus(status);
    EXPECT_EQ(heard, std::vector<std::int32_t>{1});
}

// An attribute as a sub-entity of its reference: its class, its grips by path, and their move, which reaches that
// attribute alone; grips whose data the reference let go of move nothing.
TEST_F(BlockReferenceTest, AnAttributeNamedByAPathOffersAndMovesItsOwnGrips)
{
    const KoDbObjectId block = addBlock(u"LABELS");
    const KoDbObjectId id = append(modelSpace(), new KoDbBlockReference(KoGePoint3d(0, 0, 0), block));
    std::vector<KoDbObjectId> attributes;
    {
        KoDbObjectPointer<KoDbBlockReference> reference(id, KoDb::kForWrite);
        for (int at = 0; at < 2; ++at) {
            KoDbObjectId attribute;
            auto* made = new KoDbAttribute;
            // The attributes stand at x = 0 and x = 1, so the place of a grip tells which of them
            // it belongs to.
            ASSERT_EQ(made->setPosition(KoGePoint3d(at, 0, 0)), Tarn::eOk);
            ASSERT_EQ(reference->appendAttribute(attribute, made), Tarn::eOk);
            ASSERT_EQ(made->close(), Tarn::eOk);
            attributes.push_back(attribute);
        }
    }
    // Opens the attribute anew for each reading, which also needs the reference to have closed it
    // after a move.
    const auto positionOf = [](KoDbObjectId attribute) {
        KoDbObjectPointer<KoDbAttribute> opened(attribute, KoDb::kForRead);
        return opened->position();
    };
    KoDbObjectPointer<KoDbBlockReference> reference(id, KoDb::kForWrite);
    kodb::platform::Guid kind;
    EXPECT_EQ(reference->getSubentClassId(pathOf({id}, KoDb::kSubentNone, 2), &kind), Tarn::eOk);
    EXPECT_EQ(kodb::platform::guidToText(kind), u"{40770568-0D5E-49D4-BE47-BC47A4F0B0A4}");
    // The reference has two attributes and the count begins at 1, so index 3 is past the last one.
    EXPECT_EQ(reference->getSubentClassId(pathOf({id}, KoDb::kSubentNone, 3), &kind), Tarn::eInvalidInput);

    KoArray<KoDbGripData*> grips;
    ASSERT_EQ(reference->getGripPointsAtSubentPath(pathOf({id}, KoDb::kSubentNone, 2), grips, 1.0, 1,
                                                   KoGeVector3d::kZAxis, 0),
              Tarn::eOk);
    ASSERT_GE(grips.length(), 1);
    EXPECT_EQ(grips[0]->gripPoint(), KoGePoint3d(1, 0, 0));
    KoArray<void*> data;
    data.append(grips[0]->appData());
    KoArray<KoDbFullSubentPath> paths;
    paths.append(pathOf({id}, KoDb::kSubentNone, 2));
    // Takes the path and the data of the grip together. The second attribute goes from (1, 0, 0)
    // to (1, 5, 0); the first must stay, as must the reference.
    ASSERT_EQ(reference->moveGripPointsAtSubentPaths(paths, data, KoGeVector3d(0, 5, 0), 0), Tarn::eOk);
    EXPECT_EQ(positionOf(attributes[1]), KoGePoint3d(1, 5, 0));
    EXPECT_EQ(positionOf(attributes[0]), KoGePoint3d(0, 0, 0));

    // Ends the grips of this path, after which the reference no longer keeps their data. The array
    // still holds the old pointer, so the next move may not follow it without first finding it
    // among the data that are kept. It answers eOk and changes nothing.
    reference->subentGripStatus(1, paths[0]);
    ASSERT_EQ(reference->moveGripPointsAtSubentPaths(paths, data, KoGeVector3d(0, 5, 0), 0), Tarn::eOk);
    EXPECT_EQ(positionOf(attributes[1]), KoGePoint3d(1, 5, 0));
    for (int i = 0; i < grips.length(); ++i)
        delete grips[i];

    // A reference that copies another lets go of the grips it handed out before.
    grips.removeAll();
    ASSERT_EQ(reference->getGripPointsAtSubentPath(paths[0], grips, 1.0, 1, KoGeVector3d::kZAxis, 0), Tarn::eOk);
    ASSERT_GE(grips.length(), 1);
    data.removeAll();
    data.append(grips[0]->appData());
    // A loose reference with as many attributes as the target, at other places, to be copied over
    // the one that has just handed out grips.
    KoDbBlockReference twin(KoGePoint3d(0, 0, 0), block);
    for (int at = 0; at < 2; ++at) {
        auto* made = new KoDbAttribute;
        ASSERT_EQ(made->setPosition(KoGePoint3d(7, at, 0)), Tarn::eOk);
        ASSERT_EQ(twin.appendAttribute(made), Tarn::eOk);
    }
    ASSERT_EQ(reference->copyFrom(&twin), Tarn::eOk);
    // Read after the copy and not assumed, since the point of the test is that the move changes
    // nothing, wherever the copy has put the attribute.
    const KoGePoint3d copied = positionOf(attributes[1]);
    ASSERT_EQ(reference->moveGripPointsAtSubentPaths(paths, data, KoGeVector3d(0, 5, 0), 0), Tarn::eOk);
    EXPECT_EQ(positionOf(attributes[1]), copied);
    for (int i = 0; i < grips.length(); ++i)
        delete grips[i];
}

} // namespace

namespace {

// Remembers which references were being drawn when it drew.
class Probe : public KoDbEntity
{
public:
    // Asks for the stack from inside the drawing, which is the one moment when it has something to
    // show, and stores a copy for the test to read later.
    bool subWorldDraw(KoGiWorldDraw*) override
    {
        KoArray<KoDbObjectId> ids;
        EXPECT_EQ(kogiGetRegenBlockRefStack(ids), Tarn::eOk);
        seen.emplace_back(ids.begin(), ids.end());
        return true;
    }
    // Shared by all probes, because the test has no pointer to the one that draws. It has to be
    // cleared before a drawing whose notes are to be counted.
    static inline std::vector<std::vector<KoDbObjectId>> seen;
};

// While a block draws, the references that draw it stand on the stack, outermost first; it is empty again after.
TEST_F(BlockReferenceTest, TheReferencesBeingDrawnStandOnTheirStack)
{
    const KoDbObjectId inner = addBlock(u"INNER");
    // The pointer is needed for one more call: the probe gets the defaults of the database before
    // it goes into the block.
    auto* probe = new Probe;
    probe->setDatabaseDefaults(&database);
    (void)append(inner, probe);
    const KoDbObjectId outer = addBlock(u"OUTER");
    const KoDbObjectId nested = append(outer, new KoDbBlockReference(KoGePoint3d(1, 0, 0), inner));
    const KoDbObjectId id = append(modelSpace(), new KoDbBlockReference(KoGePoint3d(0, 0, 0), outer));
    Probe::seen.clear();
    KoDbEntity* entity = nullptr;
    ASSERT_EQ(kodbOpenKoDbEntity(entity, id, KoDb::kForRead), Tarn::eOk);
    kodb::test::RecordingDraw draw;
    draw.setDrawsNested(true);
    (void)entity->worldDraw(&draw);
    ASSERT_EQ(entity->close(), Tarn::eOk);
    ASSERT_EQ(Probe::seen.size(), 1u);
    EXPECT_EQ(Probe::seen[0], (std::vector<KoDbObjectId>{id, nested}));
    KoArray<KoDbObjectId> after;
    // Asked outside any drawing. An entry left behind would make a later drawing believe that this
    // reference is still being drawn.
    ASSERT_EQ(kogiGetRegenBlockRefStack(after), Tarn::eOk);
    EXPECT_TRUE(after.isEmpty());
}

} // namespace

#include <kodb/blocks/references/block_reference_iterator.h>

namespace {

// Collects the entities that a walk gives, and reports the status of making the walk. Pointers to
// entities in a database are closed again here, so callers may count or compare those but not use
// them; copies held by a loose reference stay usable.
std::vector<KoDbEntity*> walkShown(const KoDbBlockReference* reference, Tarn::ErrorStatus& status)
{
    std::vector<KoDbEntity*> shown;
    KoDbBlockReferenceEntityIterator* walk = nullptr;
    status = KoDbBlockReferenceEntityIterator::create(reference, walk);
    if (status != Tarn::eOk)
        return shown;
    for (walk->start(); !walk->done(); walk->step()) {
        KoDbEntity* entity = nullptr;
        EXPECT_EQ(walk->getEntity(entity, KoDb::kForRead), Tarn::eOk);
        shown.push_back(entity);
        // An entity with an id was opened by the walk and must be closed. A private copy has no id
        // and was not opened, so there is nothing to close.
        if (!entity->objectId().isNull()) {
            EXPECT_EQ(entity->close(), Tarn::eOk);
        }
    }
    delete walk;
    return shown;
}

// A reference in a database shows its block's entities; one in no database copies them once and walks the copies.
TEST_F(BlockReferenceTest, AWalkOfWhatAReferenceShowsTakesItsBlockOrItsOwnCopies)
{
    const KoDbObjectId part = partBlock();
    Tarn::ErrorStatus status = Tarn::eOk;
    KoDbBlockReferenceEntityIterator* none = nullptr;
    // The iterator pointer must still be null after the refusal, so that nothing has to be
    // deleted.
    EXPECT_EQ(KoDbBlockReferenceEntityIterator::create(nullptr, none), Tarn::eInvalidInput);
    EXPECT_EQ(none, nullptr);

    const KoDbObjectId id = append(modelSpace(), new KoDbBlockReference(KoGePoint3d(0, 0, 0), part));
    KoDbEntity* entity = nullptr;
    ASSERT_EQ(kodbOpenKoDbEntity(entity, id, KoDb::kForRead), Tarn::eOk);
    const std::vector<KoDbEntity*> inBlock = walkShown(KoDbBlockReference::cast(entity), status);
    ASSERT_EQ(status, Tarn::eOk);
    ASSERT_EQ(inBlock.size(), 2u);
    // For a reference in a database the new line goes into the block itself. So the next walk
    // shows three entities, and the loose reference made below copies three as well.
    EXPECT_EQ(KoDbBlockReference::cast(entity)->referenceImp()->addToBlockContents(new KoDbLine), Tarn::eOk);
    EXPECT_EQ(walkShown(KoDbBlockReference::cast(entity), status).size(), 3u);
    ASSERT_EQ(entity->close(), Tarn::eOk);

    KoDbBlockReference loose(KoGePoint3d(0, 0, 0), part);
    const std::vector<KoDbEntity*> copies = walkShown(&loose, status);
    ASSERT_EQ(status, Tarn::eOk);
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_TRUE(copies[0]->objectId().isNull());
    ASSERT_NE(KoDbLine::cast(copies[0]), nullptr);
    // The end is still at the block's own coordinates (4, 1, 0): the copies are not carried
    // through the block transform.
    EXPECT_TRUE(KoDbLine::cast(copies[0])->endPoint().isEqualTo(KoGePoint3d(4, 1, 0)));
    // Compares the pointers, so a second walk that made new copies would fail even if they looked
    // the same.
    EXPECT_EQ(walkShown(&loose, status), copies) << "the copies are made once";
    auto* added = new KoDbCircle;
    // For a loose reference the entity joins the private copies and not the block. The walk then
    // gives the same object at the end.
    ASSERT_EQ(loose.referenceImp()->addToBlockContents(added), Tarn::eOk);
    EXPECT_EQ(walkShown(&loose, status).back(), added);

    // A copy of the loose reference takes copies of its copies.
    KoDbBlockReference twin;
    ASSERT_EQ(twin.copyFrom(&loose), Tarn::eOk);
    const std::vector<KoDbEntity*> twins = walkShown(&twin, status);
    // Three copies and the circle. The first pointers differ, so the two references do not share
    // an entity that both would want to delete.
    ASSERT_EQ(twins.size(), 4u);
    EXPECT_NE(twins[0], copies[0]);

    KoDbBlockReference empty;
    EXPECT_TRUE(walkShown(&empty, status).empty());
    EXPECT_EQ(status, Tarn::eOk);
    // Looking at a reference without a block must not create a list of copies for it.
    EXPECT_FALSE(empty.referenceImp()->mPrivateCopies);
    // On the stack, so a refused call must leave it with its owner and not delete it.
    KoDbLine refused;
    EXPECT_EQ(empty.referenceImp()->addToBlockContents(&refused), Tarn::eNullObjectId);
}

} // namespace

namespace {

// After two references of different blocks swap ids, each block lists its reference by the id it took.
TEST_F(BlockReferenceTest, SwappedReferencesStayOnTheListsOfTheirBlocks)
{
    const KoDbObjectId left = addBlock(u"LEFT");
    const KoDbObjectId right = addBlock(u"RIGHT");
    const KoDbObjectId first = append(modelSpace(), new KoDbBlockReference(KoGePoint3d(0, 0, 0), left));
    const KoDbObjectId second = append(modelSpace(), new KoDbBlockReference(KoGePoint3d(5, 0, 0), right));
    const auto listOf = [](KoDbObjectId block) {
        KoDbObject* object = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(object, block, KoDb::kForRead), Tarn::eOk);
        KoArray<KoDbObjectId> ids;
        EXPECT_EQ(KoDbBlockTableRecord::cast(object)->getBlockReferenceIds(ids), Tarn::eOk);
        EXPECT_EQ(object->close(), Tarn::eOk);
        return std::vector<KoDbObjectId>(ids.begin(), ids.end());
    };
    KoDbEntity* entity = nullptr;
    ASSERT_EQ(kodbOpenKoDbEntity(entity, first, KoDb::kForWrite), Tarn::eOk);
    // The object keeps its block and its place, and only the ids change hands. The open pointer
    // still places LEFT but now goes by the id second. Each list must therefore exchange one id
    // for the other, or it would name a reference to the wrong block.
    ASSERT_EQ(entity->swapIdWith(second), Tarn::eOk);
    EXPECT_EQ(KoDbBlockReference::cast(entity)->blockTableRecord(), left);
    ASSERT_EQ(entity->close(), Tarn::eOk);
    EXPECT_EQ(listOf(left), std::vector<KoDbObjectId>{second});
    EXPECT_EQ(listOf(right), std::vector<KoDbObjectId>{first});
}

} // namespace

// A database that keeps track of referenced objects learns of a block when a new reference to it is closed.
TEST_F(BlockReferenceTest, ANewReferenceMarksItsBlockAsReferenced)
{
    // Reads the flag from the stub, so the block does not have to be opened, which might itself
    // have an effect on it.
    const auto marked = [](KoDbObjectId id) { return id.stub()->hasFlag(KoDbStub::kReferenced); };
    const KoDbObjectId untracked = partBlock();
    (void)append(modelSpace(), new KoDbBlockReference(KoGePoint3d(0, 0, 0), untracked));
    // The tracking is off for this database so far, so the reference leaves no mark on its block.
    EXPECT_FALSE(marked(untracked));
    database.imp()->setTracksReferencedObjects(true);
    KoDbBlockTable* table = nullptr;
    ASSERT_EQ(database.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
    auto* record = new KoDbBlockTableRecord;
    ASSERT_EQ(record->setName(u"TRACKED"), Tarn::eOk);
    KoDbObjectId tracked;
    ASSERT_EQ(table->add(tracked, record), Tarn::eOk);
    EXPECT_EQ(record->close(), Tarn::eOk);
    EXPECT_EQ(table->close(), Tarn::eOk);
    // Adding and closing the block with the tracking on does not mark it. This makes sure that the
    // mark seen below comes from the reference.
    EXPECT_FALSE(marked(tracked));
    (void)append(modelSpace(), new KoDbBlockReference(KoGePoint3d(0, 0, 0), tracked));
    EXPECT_TRUE(marked(tracked));
    database.imp()->setTracksReferencedObjects(false);
}

namespace {

TEST_F(BlockReferenceTest, AnOldStyleHatchListsThePatternItKeepsInItsExtendedData)
{
    const KoDbObjectId block = addBlock(u"*X");
    auto* reference = new KoDbBlockReference(KoGePoint3d(0, 0, 0), block);
    const KoDbObjectId id = append(modelSpace(), reference);
    ASSERT_EQ(database.setAngbase(0.5), Tarn::eOk);
    // Puts the given data on the reference, lists it and returns the text. The list is released
    // before the listing is made, so the reference has to hold the data on its own by then.
    const auto listing = [&](resbuf* data) {
        KoDbObject* object = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(object->setXData(data), Tarn::eOk);
        (void)koutRelRb(data);
        host.clearOutput();
        KoDbBlockReference::cast(object)->list();
        EXPECT_EQ(object->close(), Tarn::eOk);
        return host.output();
    };
    const auto formatted = [](const char16_t* format, double value) {
        char16_t text[256] = {};
        (void)asprintf(text, format, value);
        return std::u16string(text);
    };

    // A user-defined pattern with its outer style: spacing, angle from the base angle, double, associative.
    std::u16string shown =
        listing(koutBuildList(1001, u"TARN", 1000, u"HATCH", 1002, u"{", 1070, 16, 1000, u"_U,_O", 1040, 0.25, 1040,
                              1.5, 1070, 1, 1000, u"ASC_BOUNDS", 1002, u"}", RTNONE));
    const auto has = [&](const std::u16string& part) { return shown.find(part) != std::u16string::npos; };
    // The name "_U,_O" stands for a user-defined pattern with the outer style, and the listing
    // spells both out.
    EXPECT_TRUE(has(u"Pattern: User defined, Outer\n")) << std::string(shown.begin(), shown.end());
    EXPECT_TRUE(has(formatted(u"Spacing: %9.16q0\n", 0.25)));
    // The stored angle 1.5 is shown from the base angle 0.5, which makes 1.0.
    EXPECT_TRUE(has(formatted(u"Angle: %6.20q2\n", 1.0)));
    EXPECT_TRUE(has(u"Double: Yes\n"));
    EXPECT_TRUE(has(u"   Associative\n"));

    // A named pattern lists its scale; data out of order end the listing.
    shown = listing(koutBuildList(1001, u"TARN", 1000, u"HATCH", 1002, u"{", 1070, 17, 1000, u"ANSI31", 1040, 2.0, 1040,
                                  0.5, 1000, u"OTHER", RTNONE));
    EXPECT_TRUE(has(u"Pattern: ANSI31\n"));
    // The same place in the data that is a spacing for a user-defined pattern is a scale for a
    // named one, so 2.0 is listed under another label. These data have no entry for a double
    // hatch, and the listing leaves that line out.
    EXPECT_TRUE(has(formatted(u"Scale: %9.16q1\n", 2.0)));
    EXPECT_TRUE(has(u"Not associative\n"));
    EXPECT_FALSE(has(u"Double:"));
    // The opening brace is absent here. The reader has to give up at the first group that is not
    // the one it expects, and lists no pattern at all.
    shown = listing(koutBuildList(1001, u"TARN", 1000, u"HATCH", 1070, 16, 1000, u"ANSI31", RTNONE));
    EXPECT_FALSE(has(u"Pattern:"));
}

} // namespace

#include "support/allocations/counting_allocator.h"
#include "support/allocations/nothrow_sweep.h"
#include "support/reactor_copies.h"

namespace {

// Does nothing when it is told something. Its address is what counts, as a transient reactor to be
// found again in a list.
class Listener : public KoDbObjectReactor
{};

// The attributes of a reference outside a drawing die with it, also when memory has run out: a destructor that asked
// for memory to walk them would end the process.
TEST_F(BlockReferenceTest, AReferenceOutsideADrawingIsDeletedWithNoMemoryLeft)
{
    // In a build that does not count allocations none can be made to fail, so the test would show
    // nothing and is skipped. The other tests with failing memory begin the same way.
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    auto* loose = new KoDbBlockReference(KoGePoint3d(0, 0, 0), addBlock(u"GONE"));
    for (int at = 0; at < 3; ++at)
        ASSERT_EQ(loose->appendAttribute(new KoDbAttribute), Tarn::eOk);
    // Starts after the reference and its attributes have been made, so that it covers the deletion
    // alone.
    kodb::test::ScopedLastingAllocationFault fault(1);
    delete loose;
    // Asks for more than survival: the deletion must not even have tried to allocate.
    EXPECT_FALSE(fault.failed());
}

// A reference exploded when its list of pieces cannot grow: eOutOfMemory, or eOk with a piece for every entity of
// its block; before, a copy that found no room was dropped and leaked, and the explode answered eOk.
TEST_F(BlockReferenceTest, AnExplodeWithoutRoomForAPieceFails)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const KoDbObjectId block = addBlock(u"MANY");
    // Twenty pieces are enough to make the list grow more than once, so the failure can also
    // strike when it already holds pieces.
    for (int at = 0; at < 20; ++at)
        (void)append(block, new KoDbLine(KoGePoint3d(at, 0, 0), KoGePoint3d(at, 1, 0)));
    KoDbBlockReference reference(KoGePoint3d(4, 4, 0), block);
    // The number of failures has to be above zero. A sweep that met none would have passed without
    // testing anything.
    EXPECT_GT(kodb::test::sweepExplode(reference), 0);
}

// A reference's stretch point, its insertion, into a list that cannot grow: eOk with it, or eOutOfMemory with the list
// as it came; before, it was left out with eOk.
TEST_F(BlockReferenceTest, TheStretchPointIsGivenOrAFailure)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoDbBlockReference reference(KoGePoint3d(4, 4, 0), addBlock(u"B"));
    // Holds a point beforehand, so that a failure which clears the list can be told from one that
    // leaves it as it came.
    KoGePoint3dArray held;
    held.append(KoGePoint3d(-7, -7, -7));
    EXPECT_GT(
        kodb::test::sweepListFill(held, [&](KoGePoint3dArray& points) { return reference.getStretchPoints(points); }),
        0);
}

// A reference whose block cannot be walked for want of memory: its extents, snaps (its insertion and its attributes'
// among them) and grips, in either form, answer eOutOfMemory (and a grip's move changes nothing), or eOk with all of
// the block; before, they answered eOk as for an empty block.
TEST_F(BlockReferenceTest, ABlockThatCannotBeWalkedIsAFailureOfItsQueries)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const KoDbObjectId block = addBlock(u"MANY");
    const KoDbObjectId nested = addBlock(u"INNER");
    // The nested lines reach y = 6 in their own block and y = 8 once the nested reference raises
    // them by 2, while the block's own lines end at y = 1. The height therefore shows whether the
    // nested block was measured.
    for (int at = 0; at < 10; ++at) {
        (void)append(block, new KoDbLine(KoGePoint3d(at, 0, 0), KoGePoint3d(at, 1, 0)));
        (void)append(nested, new KoDbLine(KoGePoint3d(at, 5, 0), KoGePoint3d(at, 6, 0)));
    }
    (void)append(block, new KoDbBlockReference(KoGePoint3d(0, 2, 0), nested));
    const KoDbObjectId id = append(modelSpace(), new KoDbBlockReference(KoGePoint3d(4, 4, 0), block));
    {
        KoDbObjectPointer<KoDbBlockReference> reference(id, KoDb::kForWrite);
        for (const char16_t* text : {u"A", u"B"}) {
            KoDbObjectId attribute;
            auto* made = new KoDbAttribute;
            ASSERT_EQ(made->setTextString(text), Tarn::eOk);
            ASSERT_EQ(reference->appendAttribute(attribute, made), Tarn::eOk);
            ASSERT_EQ(made->close(), Tarn::eOk);
        }
    }
    KoDbHostPreferences* preferences = getPrefsVariable();
    const std::int16_t kept = preferences->blockGripsInReferences;
    preferences->blockGripsInReferences = 1;
    // Each query is brought to the same form: a status, and a size that stands for how much of the
    // block it saw. The loop below can then treat them alike.
    const struct
    {
        const char* name;
        std::function<Tarn::ErrorStatus(const KoDbBlockReference&, int&)> run;
    } queries[] = {
        {"extents",
         [](const KoDbBlockReference& reference, int& size) {
             KoDbExtents extents;
             const Tarn::ErrorStatus status = reference.getGeomExtents(extents);
             // The height serves as the size. After a failure it is set to 0, to match the lists,
             // which are expected to come back empty.
             size = status == Tarn::eOk ? static_cast<int>(extents.maxPoint().y - extents.minPoint().y) : 0;
             return status;
         }},
        {"snaps",
         [](const KoDbBlockReference& reference, int& size) {
             KoGePoint3dArray points;
             KoArray<std::int32_t> ids;
             const Tarn::ErrorStatus status = reference.getOsnapPoints(KoDb::kOsModeEnd, 0, KoGePoint3d(),
                                                                       KoGePoint3d(), KoGeMatrix3d(), points, ids);
             size = points.length();
             return status;
         }},
        {"insertion snaps",
         [](const KoDbBlockReference& reference, int& size) {
             KoGePoint3dArray points;
             KoArray<std::int32_t> ids;
             const Tarn::ErrorStatus status = reference.getOsnapPoints(KoDb::kOsModeIns, 0, KoGePoint3d(),
                                                                       KoGePoint3d(), KoGeMatrix3d(), points, ids);
             size = points.length();
             return status;
         }},
        {"grips",
         [](const KoDbBlockReference& reference, int& size) {
             KoGePoint3dArray points;
             KoArray<std::int32_t> modes;
             KoArray<std::int32_t> ids;
             const Tarn::ErrorStatus status = reference.getGripPoints(points, modes, ids);
             size = points.length();
             return status;
         }},
        {"grip data",
         [](const KoDbBlockReference& reference, int& size) {
             KoArray<KoDbGripData*> grips;
             const Tarn::ErrorStatus status = reference.getGripPoints(grips, 1.0, 5, KoGeVector3d::kZAxis, 0);
             size = grips.length();
             // The grips are deleted whatever the status is, so that the query leaves nothing
             // behind between the runs of the sweep.
             for (KoDbGripData* grip : grips)
                 delete grip;
             return status;
         }},
    };
    KoDbObjectPointer<KoDbBlockReference> reference(id, KoDb::kForRead);
    ASSERT_EQ(reference.status(), Tarn::eOk);
    for (const auto& query : queries) {
        SCOPED_TRACE(query.name);
        // The answer with no failure comes first and is the measure for the sweep: a run that
        // answers eOk must give the same size. A size above 2 makes sure that more than the
        // reference's own point was found.
        int whole = 0;
        ASSERT_EQ(query.run(*reference, whole), Tarn::eOk);
        ASSERT_GT(whole, 2);
        int failures = 0;
        int size = 0;
        Tarn::ErrorStatus status = Tarn::eOk;
        // The first function prepares a run, the second is carried out with an allocation failing,
        // and the third checks the result. It is told whether the failure was really met, since a
        // refusal without one would be an error of its own.
        kodb::test::sweepNothrowAllocations([] {}, [&] { status = query.run(*reference, size); },
                                            [&](bool fired) {
                                                if (status != Tarn::eOk) {
                                                    ++failures;
                                                    EXPECT_TRUE(fired);
                                                    EXPECT_EQ(status, Tarn::eOutOfMemory);
                                                    // The lists come back as they came.
                                                    EXPECT_EQ(size, 0);
                                                } else {
                                                    EXPECT_EQ(size, whole);
                                                }
                                            });
        EXPECT_GT(failures, 0);
    }
    // Closed before the next part, which opens the same reference for write in each run.
    ASSERT_EQ(reference.close(), Tarn::eOk);
    // A grip of the block moves the reference, also when memory runs out, or nothing moves.
    KoArray<std::int32_t> grip;
    grip.append(3);
    int failures = 0;
    Tarn::ErrorStatus status = Tarn::eOk;
    kodb::test::sweepNothrowAllocations(
        [] {},
        [&] {
            KoDbObjectPointer<KoDbBlockReference> moved(id, KoDb::kForWrite);
            // Read anew in each run, because a run that succeeds moves the reference by 1 in x and
            // the next one starts from there.
            const KoGePoint3d before = moved->position();
            status = moved->moveGripPointsAt(grip, KoGeVector3d(1, 0, 0));
            EXPECT_TRUE(moved->position().isEqualTo(status == Tarn::eOk ? before + KoGeVector3d(1, 0, 0) : before));
        },
        [&](bool) { failures += status != Tarn::eOk; });
    EXPECT_GT(failures, 0);
    // Without the block's own grips the grip data are the reference's and its attributes': every one is there, or
    // the request fails with none handed out.
    preferences->blockGripsInReferences = 0;
    {
        KoDbObjectPointer<KoDbBlockReference> shown(id, KoDb::kForRead);
        ASSERT_EQ(shown.status(), Tarn::eOk);
        // Counts the grips and deletes them at once. The size is taken before that, so a failure
        // that had handed some out would show as a size other than 0.
        const auto gripData = [&](int& size) {
            KoArray<KoDbGripData*> grips;
            const Tarn::ErrorStatus answered = shown->getGripPoints(grips, 1.0, 5, KoGeVector3d::kZAxis, 0);
            size = grips.length();
            for (KoDbGripData* each : grips)
                delete each;
            return answered;
        };
        int whole = 0;
        ASSERT_EQ(gripData(whole), Tarn::eOk);
        ASSERT_GT(whole, 2);
        int size = 0;
        int refused = 0;
        kodb::test::sweepNothrowAllocations([] {}, [&] { status = gripData(size); },
                                            [&](bool) {
                                                refused += status != Tarn::eOk;
                                                EXPECT_EQ(size, status == Tarn::eOk ? whole : 0) << status;
                                            });
        EXPECT_GT(refused, 0);
    }
    // Puts the shared setting back as it was found at the start of the test.
    preferences->blockGripsInReferences = kept;
}

// A copy whose reactor list cannot take all of its source's reactors keeps its own: it holds either every reactor
// of its source or its own, never a part of each.
TEST_F(BlockReferenceTest, ACopyThatCannotTakeEveryReactorOfItsSourceKeepsItsOwn)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const KoDbObjectId block = addBlock(u"B");
    const std::vector<KoDbObjectId> watchers = kodb::test::addWatchers(database, 5);
    // Makes a reference in model space with the given reactors and closes it at the end of the
    // scope, so that the copy can open both the target and the source itself.
    const auto withReactors = [&](std::vector<KoDbObjectId> ids) {
        const KoDbObjectId id = append(modelSpace(), new KoDbBlockReference(KoGePoint3d(0, 0, 0), block));
        KoDbObjectPointer<KoDbBlockReference> reference(id, KoDb::kForWrite);
        for (const KoDbObjectId reactor : ids)
            reference->addPersistentReactor(reactor);
        return id;
    };
    // The target's list is full with its own two; the source brings three.
    const std::vector<KoDbObjectId> own{watchers[0], watchers[1]};
    const std::vector<KoDbObjectId> theirs{watchers[2], watchers[3], watchers[4]};
    const KoDbObjectId target = withReactors(own);
    const KoDbObjectId source = withReactors(theirs);
    EXPECT_GE(kodb::test::copiesRefusedKeepingOwnReactors(target, source, own, theirs), 1);
}

// A copy taken back under memory that stays short gives the target its reactors in their order, its own persistent
// ones among its transient one where they stood, so that they are told in the same order as before.
TEST_F(BlockReferenceTest, ACopyTakenBackKeepsTheOrderOfItsReactors)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const KoDbObjectId block = addBlock(u"B");
    // The first two watchers are for the target and the other seven for the source.
    const std::vector<KoDbObjectId> watchers = kodb::test::addWatchers(database, 9);
    Listener listener;
    const KoDbObjectId source = append(modelSpace(), new KoDbBlockReference(KoGePoint3d(1, 0, 0), block));
    {
        KoDbObjectPointer<KoDbBlockReference> from(source, KoDb::kForWrite);
        for (int i = 2; i < 9; ++i)
            from->addPersistentReactor(watchers[static_cast<std::size_t>(i)]);
    }
    // Gives the raw entries in their order, persistent and transient ones together, which the list
    // of ids alone would not show. An object without reactors may have no list at all, and that
    // counts as empty.
    const auto entries = [](const KoDbObject& object) {
        const KoArray<void*>* reactors = object.reactors();
        return reactors ? std::vector<void*>(reactors->begin(), reactors->end()) : std::vector<void*>{};
    };
    // More than the target's list has room for, so that it must grow.
    const std::vector<KoDbObjectId> theirs(watchers.begin() + 2, watchers.end());
    KoDbObjectPointer<KoDbBlockReference> from(source, KoDb::kForRead);
    // How many allocations after the first failure the second one strikes. The second failure
    // falls into the work of taking the copy back, where memory is short again.
    for (const std::int64_t again : {0, 1, 3}) {
        SCOPED_TRACE(testing::Message() << "a second failure " << again << " after");
        const KoDbObjectId target = append(modelSpace(), new KoDbBlockReference(KoGePoint3d(0, 0, 0), block));
        {
            KoDbObjectPointer<KoDbBlockReference> to(target, KoDb::kForWrite);
            // The order is persistent, transient, persistent. Putting the persistent ones back at
            // the end of the list would move the listener to the front, and the comparison of the
            // entries would show it.
            to->addPersistentReactor(watchers[0]);
            to->addReactor(&listener);
            to->addPersistentReactor(watchers[1]);
        }
        int refused = 0;
        // Fails the first allocation, then the second, and so on. The loop has no upper end of its
        // own; it stops with the first copy that goes through. The same target serves for all
        // rounds, as a refused copy has to leave its reactors as they were.
        for (std::int64_t nth = 1;; ++nth) {
            SCOPED_TRACE(testing::Message() << "allocation " << nth);
            KoDbObjectPointer<KoDbBlockReference> to(target, KoDb::kForWrite);
            const std::vector<void*> before = entries(*to.object());
            bool threw = false;
            {
                // The inner scope ends the failures before the checks, which allocate memory
                // themselves.
                kodb::test::ScopedAllocationFault fault(nth, again);
                try {
                    (void)to->copyFrom(from.object());
                } catch (const std::bad_alloc&) {
                    threw = true;
                }
            }
            // A complete copy has the persistent reactors of the source and still has the target's
            // transient one. The listener is taken off before the loop ends, because it lives on
            // the stack and the target does not.
            if (!threw) {
                EXPECT_EQ(kodb::test::persistentReactorIds(*to.object()), theirs);
                EXPECT_TRUE(to->reactors()->contains(&listener));
                to->removeReactor(&listener);
                break;
            }
            // A throw after the reactors were copied is not theirs to take back.
            if (kodb::test::persistentReactorIds(*to.object()) != theirs) {
                ++refused;
                EXPECT_EQ(entries(*to.object()), before);
            }
            // A failed check ends the test here. Going on would repeat it for each following
            // allocation, against a target whose state is no longer known.
            if (HasFailure()) {
                to->removeReactor(&listener);
                return;
            }
        }
        EXPECT_GE(refused, 1);
    }
}

} // namespace

// Explodes of block references whose lists of pieces cannot grow: the answer is eOutOfMemory, or eOk with every
// piece, and a piece that found no room is freed, not lost.
namespace {

// A block of lines and a reference to a block of lines of its own, in the drawing's model space: the nested
// explode's pieces go through the list of the nested block's pieces and then into the caller's.
TEST(BlockExplodeFailedAllocation, NestedPiecesAreAllThereOrTheExplodeFails)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    // Declared before the database, so that the host is still there when the database is
    // destroyed. This suite does without the fixture and builds its blocks with the shared
    // helpers.
    kodb::test::TestHost host;
    KoDbDatabase database;
    const KoDbObjectId inner = kodb::test::addBlock(database, u"Inner");
    const KoDbObjectId outer = kodb::test::addBlock(database, u"Outer");
    for (int at = 0; at < 6; ++at) {
        kodb::test::appendToBlock(inner, new KoDbLine(KoGePoint3d(at, 0, 0), KoGePoint3d(at, 1, 0)));
        kodb::test::appendToBlock(outer, new KoDbLine(KoGePoint3d(at, 2, 0), KoGePoint3d(at, 3, 0)));
    }
    kodb::test::appendToBlock(outer, new KoDbBlockReference(KoGePoint3d(0, 5, 0), inner));
    KoDbBlockReference reference(KoGePoint3d::kOrigin, outer);

    // Runs the same sweep over three ways to explode. The whole answer is 12: six lines of the
    // outer block and six of the inner one, with no reference left among them.
    const auto sweep = [](const char* name, auto explode) {
        SCOPED_TRACE(name);
        const kodb::test::PieceSweep found = kodb::test::sweepPieces(explode, true);
        EXPECT_EQ(found.whole, 12);
        EXPECT_GT(found.failures, 0) << "the sweep reached no growth of a list";
    };
    sweep("to plain entities",
          [&reference](KoArray<KoDbEntity*>& pieces) { return kodbExplodeNestedBlockReferences(&reference, pieces); });
    sweep("through the block's explode", [&reference](KoArray<KoDbEntity*>& pieces) {
        kodbExplodeBlock(&reference, pieces, false);
        // The function gives no status, so the number of pieces has to tell: fewer than twelve is
        // read as a failure for want of memory.
        return pieces.length() == 12 ? Tarn::eOk : Tarn::eOutOfMemory;
    });
    sweep("with the layers of annotative content", [&reference](KoArray<KoDbEntity*>& pieces) {
        return kodb::explodeNestedBlockReferences(&reference, pieces);
    });
}

// A reference scaled unevenly in a block measures a bulged polyline of its own block by its pieces: an explode that
// runs out of memory part-way leaves none of the pieces it gave behind, where they were left as the extents were
// measured whole.
TEST(BlockExplodeFailedAllocation, ExtentsMeasuredByPiecesLeaveNoneBehind)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    kodb::test::TestHost host;
    KoDbDatabase database;
    const KoDbObjectId block = kodb::test::addBlock(database, u"Bulged");
    auto* polyline = new KoDbPolyline;
    // Forty vertices in a zigzag, with a bulge at each odd one. Under the factors 2 and 3 the
    // round parts are no longer arcs of a circle, so there are many pieces to be made, and many
    // places to run out of memory.
    for (unsigned int at = 0; at < 40; ++at)
        ASSERT_EQ(polyline->addVertexAt(at, KoGePoint2d(at, at % 2), at % 2 ? 0.5 : 0.0), Tarn::eOk);
    kodb::test::appendToBlock(block, polyline);
    auto* nested = new KoDbBlockReference(KoGePoint3d::kOrigin, block);
    ASSERT_EQ(nested->setScaleFactors(KoGeScale3d(2, 3, 1)), Tarn::eOk);
    const KoDbObjectId outer = kodb::test::addBlock(database, u"Outer");
    kodb::test::appendToBlock(outer, nested);
    KoDbBlockReference reference(KoGePoint3d::kOrigin, outer);
    KoDbExtents whole;
    // Shows first that the extents can be had at all, so that a later failure comes from the
    // memory and not from the geometry.
    ASSERT_EQ(reference.getGeomExtents(whole), Tarn::eOk);
    std::int64_t liveBefore = 0;
    const int reached = kodb::test::sweepNothrowAllocations(
        [&] { liveBefore = kodb::test::threadLiveBlocks(); },
        [&] {
            // Local to the run, so that it holds no memory when the live blocks are counted. The
            // status is left aside, as success and failure are both allowed; only what stays
            // allocated matters.
            KoDbExtents extents;
            (void)reference.getGeomExtents(extents);
        },
        [&](bool) { EXPECT_EQ(kodb::test::threadLiveBlocks(), liveBefore) << "pieces left behind"; });
    EXPECT_GT(reached, 0);
}

} // namespace

namespace {

// The kinds of the entities of a block, in order.
std::vector<KoRxClass*> kindsIn(KoDbObjectId blockId)
{
    std::vector<KoRxClass*> kinds;
    KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForRead);
    EXPECT_EQ(block.status(), Tarn::eOk);
    KoDbBlockTableRecordIterator* walk = nullptr;
    EXPECT_EQ(block->newIterator(walk), Tarn::eOk);
    for (; !walk->done(); walk->step()) {
        KoDbEntity* entity = nullptr;
        // Opening for read also serves as a check: an entity that the operation left open for
        // write could not be opened here.
        EXPECT_EQ(walk->getEntity(entity, KoDb::kForRead), Tarn::eOk) << "an entity left open";
        if (entity) {
            kinds.push_back(entity->isA());
            EXPECT_EQ(entity->close(), Tarn::eOk);
        }
    }
    delete walk;
    return kinds;
}

} // namespace

// The content of an annotative block, a line and a reference to an annotative block of six lines, made plain while
// its allocations fail in turn, of both kinds: eOk with the reference taken apart into its lines, or a failure with
// the reference still there, or its lines there in its place; never the reference gone without its lines. Before, a
// reference whose explode ran out of memory was erased all the same, and its content lost.
TEST(BlockExplodeFailedAllocation, AnAnnotativeBlockMadePlainKeepsEachReferenceOrItsPieces)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    kodb::test::TestHost host;
    // The contents at the start and at the end. The seven lines are the block's own and the six of
    // NOTE, which take the place of the reference.
    const std::vector<KoRxClass*> before{KoDbLine::desc(), KoDbBlockReference::desc()};
    const std::vector<KoRxClass*> after(7, KoDbLine::desc());
    for (const bool nothrow : {true, false}) {
        int faults = 0;
        // Moves the failure on by one allocation per round and ends with the first round in which
        // none was met.
        for (std::int64_t nth = 1;; ++nth) {
            SCOPED_TRACE(testing::Message() << (nothrow ? "answering null" : "throwing") << ", nth " << nth);
            // Built anew for each round, because the operation changes the block and a second run
            // on the same one would start from other contents.
            KoDbDatabase database;
            host.setWorkingDatabase(&database);
            const KoDbObjectId note = kodb::test::addBlock(database, u"NOTE");
            const KoDbObjectId block = kodb::test::addBlock(database, u"A");
            for (const KoDbObjectId annotative : {note, block}) {
                KoDbObjectPointer<KoDbBlockTableRecord> record(annotative, KoDb::kForWrite);
                ASSERT_EQ(kodbSetAnnotative(record.object(), true), Tarn::eOk);
            }
            for (int at = 0; at < 6; ++at)
                kodb::test::appendToBlock(note, new KoDbLine(KoGePoint3d(at, 0, 0), KoGePoint3d(at, 1, 0)));
            kodb::test::appendToBlock(block, new KoDbLine(KoGePoint3d(0, 2, 0), KoGePoint3d(1, 2, 0)));
            kodb::test::appendToBlock(block, new KoDbBlockReference(KoGePoint3d::kOrigin, note));
            ASSERT_EQ(kindsIn(block), before);
            Tarn::ErrorStatus status = Tarn::eOk;
            bool fired = false;
            {
                KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForWrite);
                ASSERT_EQ(record.status(), Tarn::eOk);
                // Made after the record was opened, so the opening is not hit. It is also
                // destroyed before the record, so the record is closed with memory available
                // again.
                kodb::test::ScopedEitherAllocationFault fault(nothrow, nth);
                int count = 0;
                try {
                    status = record->postProcessAnnotativeBTR(count);
                } catch (const std::bad_alloc&) {
                    // A throw and an answer mean the same for this test, so both go on as one
                    // status.
                    status = Tarn::eOutOfMemory;
                }
                // Has to be read inside the scope, since the object that knows it is gone
                // afterwards.
                fired = fault.failed();
            }
            EXPECT_TRUE(status == Tarn::eOk || (fired && status == Tarn::eOutOfMemory)) << status;
            faults += status == Tarn::eOk ? 0 : 1;
            // Looked at after the record was closed, through a new opening, so it is the stored
            // block that is compared and not the state of the open one.
            const std::vector<KoRxClass*> kinds = kindsIn(block);
            if (status == Tarn::eOk)
                EXPECT_EQ(kinds, after);
            else
                EXPECT_TRUE(kinds == before || kinds == after) << kinds.size() << " entities";
            // The working database is taken away before the end of the round destroys it.
            host.setWorkingDatabase(nullptr);
            if (!fired || HasFatalFailure())
                break;
        }
        EXPECT_GT(faults, 0);
    }
}

namespace {

// A scale added to a reference with two annotative attributes, with each allocation in turn failing or throwing: eOk
// with the scale on the reference and both attributes, or a failure, answered or let out, with none of them holding
// it, the reference open for write as it came and the attributes closed; before, a throw from an attribute left the
// reference open for read only, the attribute open and the scale on the reference and the attributes before it.
TEST_F(BlockReferenceTest, AScaleGoesOnAReferenceAndItsAttributesOrOnNone)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const KoDbObjectId block = addBlock(u"TAGGED");
    const KoDbObjectId id = append(modelSpace(), new KoDbBlockReference(KoGePoint3d(0, 0, 0), block));
    std::vector<KoDbObjectId> attributes;
    {
        KoDbObjectPointer<KoDbBlockReference> reference(id, KoDb::kForWrite);
        for (int at = 0; at < 2; ++at) {
            KoDbObjectId attribute;
            auto* made = new KoDbAttribute;
            ASSERT_EQ(reference->appendAttribute(attribute, made), Tarn::eOk);
            // The attributes are made annotative themselves, because an attribute that is not
            // would have no scale to take.
            ASSERT_EQ(KoDbAnnotativeObjectPE::of(made)->setAnnotative(made, true), Tarn::eOk);
            ASSERT_EQ(made->close(), Tarn::eOk);
            attributes.push_back(attribute);
        }
    }
    // The scale 1:2 is looked up in the drawing's own collection by its name. The result belongs
    // to the caller and lives through all the runs below.
    const std::unique_ptr<KoDbObjectContext> half(database.objectContextManager()
                                                      ->contextCollection(KoString(u"KODB_ANNOTATIONSCALES"))
                                                      ->getContext(KoString(u"1:2")));
    ASSERT_NE(half, nullptr);
    // How many attributes hold the scale; -1 when one cannot be opened for write, as one left open.
    const auto attributesHolding = [&] {
        int count = 0;
        for (const KoDbObjectId attribute : attributes) {
            KoDbObjectPointer<KoDbAttribute> opened(attribute, KoDb::kForWrite);
            if (opened.status() != Tarn::eOk)
                return -1;
            count += KoDbObjectContextPE::getObjectContextPE(opened.object())->hasContext(opened.object(), *half);
        }
        return count;
    };
    for (const bool nothrow : {true, false}) {
        SCOPED_TRACE(nothrow ? "failing" : "throwing");
        // Shared by the three functions of the sweep: the first opens the reference, the second
        // adds the scale, and the last checks and closes it. It is open for write throughout the
        // second, as that is the state it must be left in.
        KoDbBlockReference* reference = nullptr;
        const KoDbObjectContextPE* contexts = nullptr;
        Tarn::ErrorStatus status = Tarn::eOk;
        bool thrown = false;
        int failures = 0;
        kodb::test::sweepAllocations(
            nothrow,
            [&] {
                KoDbObject* object = nullptr;
                ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
                reference = KoDbBlockReference::cast(object);
                contexts = KoDbObjectContextPE::getObjectContextPE(reference);
                // After a run that succeeded the scale is still there. It is taken off again, and
                // the count that follows shows that it has left the attributes too, so each run
                // starts from the same state.
                if (contexts->hasContext(reference, *half)) {
                    ASSERT_EQ(contexts->removeContext(reference, *half), Tarn::eOk);
                }
                ASSERT_EQ(attributesHolding(), 0);
            },
            [&] {
                // Cleared for each run, since it would otherwise keep the value of the last one.
                thrown = false;
                try {
                    status = contexts->addContext(reference, *half);
                } catch (const std::bad_alloc&) {
                    thrown = true;
                }
            },
            [&](bool fired) {
                ASSERT_TRUE(reference->isWriteEnabled()) << "the reference was left open for read";
                // Read while the reference is still open; after the close the pointer is not used
                // until the next run opens it anew.
                const bool has = contexts->hasContext(reference, *half);
                ASSERT_EQ(reference->close(), Tarn::eOk);
                // Counted only once the reference is closed, and with the failures over, so that
                // an opening that does not work points to an attribute left open.
                const int holding = attributesHolding();
                if (!thrown && status == Tarn::eOk) {
                    EXPECT_TRUE(has);
                    EXPECT_EQ(holding, 2);
                    return;
                }
                ++failures;
                EXPECT_TRUE(fired);
                EXPECT_FALSE(has);
                EXPECT_EQ(holding, 0);
            });
        // Only the round with throwing allocations has to have met a failure; the other one may
        // end without any.
        if (!nothrow) {
            EXPECT_GT(failures, 0);
        }
    }
}

} // namespace
