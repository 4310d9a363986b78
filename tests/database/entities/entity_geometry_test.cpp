/*
 * Exercises the geometry calls of KoDbEntity and the functions and protocols built on them, mostly
 * with small entity classes that override just one or two methods. This shows how the larger
 * answers are put together: stretching from grips and transforms, extents from exploded pieces,
 * alignment from the nearest curve. Where a call fails, the tests often give the output a known
 * value first, so that a cleared or untouched result can be recognised. The block tests reach
 * entities through paths of ids and follow points down through nested references and back up.
 */
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/alignment.h>
#include <kodb/database/entities/ecs_pe.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/database/entities/match_properties.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/geometry/linear/fast_transform.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_system.h>

#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

/// A point that offers only its grip and transformBy; stretching must be built from them.
class Spot : public KoDbEntity
{
public:
    // Leaves the two index arrays alone; the stretch points are expected to come from the points
    // alone.
    Tarn::ErrorStatus getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>&,
                                    KoArray<std::int32_t>&) const override
    {
        points.append(at);
        return Tarn::eOk;
    }
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override
    {
        // Asserts write access before the point changes, as a change to an entity requires.
        assertWriteEnabled();
        at.transformBy(transform);
        return Tarn::eOk;
    }
    KoGePoint3d at{1.0, 2.0, 3.0};
};

// Overrides nothing, so it shows the answers of the base class. Other tests use it as the piece
// that has no geometry to offer.
class Bare : public KoDbEntity
{};

TEST(EntityGeometry, StretchingIsBuiltOnGripsAndTransforms)
{
    Spot spot;
    KoGePoint3dArray points;
    ASSERT_EQ(spot.getStretchPoints(points), Tarn::eOk);
    ASSERT_EQ(points.length(), 1);
    EXPECT_EQ(points[0].y, 2.0);
    KoArray<std::int32_t> indices;
    // Index 0 refers to the first point that getStretchPoints gave. The offset (1, 0, -3) takes
    // the spot from (1, 2, 3) to (2, 2, 0).
    indices.append(0);
    ASSERT_EQ(spot.moveStretchPointsAt(indices, KoGeVector3d(1.0, 0.0, -3.0)), Tarn::eOk);
    EXPECT_EQ(spot.at.x, 2.0);
    EXPECT_EQ(spot.at.z, 0.0);
}

/// Snaps that answer which of the forms without an insertion matrix was asked.
class Marked : public KoDbEntity
{
public:
    // This form leaves the pick point, the mode as it came and eOk; the fast form below leaves the
    // last point, the negated mode and eInvalidIndex. Point, id and status thus each tell which
    // one was reached.
    Tarn::ErrorStatus getOsnapPoints(std::int32_t mode, std::int64_t, const KoGePoint3d& pick, const KoGePoint3d&,
                                     const KoGeMatrix3d&, KoGePoint3dArray& points,
                                     KoArray<std::int32_t>& ids) const override
    {
        points.append(pick);
        ids.append(mode);
        return Tarn::eOk;
    }
    Tarn::ErrorStatus getOsnapPoints(std::int32_t mode, std::int64_t, const KoGePoint3d&, const KoGePoint3d& last,
                                     const KoGeFastTransform&, KoGePoint3dArray& points,
                                     KoArray<std::int32_t>& ids) const override
    {
        points.append(last);
        ids.append(-mode);
        return Tarn::eInvalidIndex;
    }
};

// The forms with an insertion matrix answer what the form without it answers, through the entity's own snaps; the
// fast form is the entity's own to give.
TEST(EntityGeometry, SnapsThroughAnInsertionAreTheEntitysOwnSnaps)
{
    const KoGePoint3d pick(1, 2, 3), last(4, 5, 6);
    const KoGeMatrix3d moved = KoGeMatrix3d::translation(KoGeVector3d(10, 0, 0));
    const KoGeFastTransform view(KoGeMatrix3d::kIdentity), insertion(moved);
    // The calls go through a base reference because the two overrides in Marked hide the base
    // overloads that take an insertion matrix. Binding the temporary to a const reference keeps it
    // alive to the end of the test.
    const KoDbEntity& marked = Marked();
    KoGePoint3dArray points;
    KoArray<std::int32_t> ids;
    EXPECT_EQ(marked.getOsnapPoints(KoDb::kOsModeEnd, 0, pick, last, KoGeMatrix3d::kIdentity, points, ids, moved),
              Tarn::eOk);
    EXPECT_EQ(marked.getOsnapPoints(KoDb::kOsModeMid, 0, pick, last, view, points, ids, insertion),
              Tarn::eInvalidIndex);
    // Both calls appended to the same arrays, so the entries stand in call order. The first point
    // is the pick itself, not shifted by the 10 units of the insertion.
    ASSERT_EQ(points.length(), 2);
    EXPECT_EQ(points[0], pick);
    EXPECT_EQ(points[1], last);
    ASSERT_EQ(ids.length(), 2);
    EXPECT_EQ(ids[0], KoDb::kOsModeEnd);
    EXPECT_EQ(ids[1], -KoDb::kOsModeMid);

    // An entity without snaps of its own answers as the form without the matrix does, and gives nothing.
    const KoDbEntity& bare = Bare();
    // Emptied first, so that the isEmpty check below speaks only for the calls on the bare entity.
    points.setLogicalLength(0);
    EXPECT_EQ(bare.getOsnapPoints(KoDb::kOsModeEnd, 0, pick, last, KoGeMatrix3d::kIdentity, points, ids, moved),
              Tarn::eNotImplementedYet);
    EXPECT_EQ(bare.getOsnapPoints(KoDb::kOsModeEnd, 0, pick, last, view, points, ids), Tarn::eNotImplementedYet);
    EXPECT_EQ(bare.getOsnapPoints(KoDb::kOsModeEnd, 0, pick, last, view, points, ids, insertion),
              Tarn::eNotImplementedYet);
    EXPECT_TRUE(points.isEmpty());

    // A line gives its ends through an insertion as it does without one.
    const KoDbLine line(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0));
    const KoDbEntity& entity = line;
    KoGePoint3dArray plain, inserted;
    EXPECT_EQ(entity.getOsnapPoints(KoDb::kOsModeEnd, 0, pick, last, KoGeMatrix3d::kIdentity, plain, ids), Tarn::eOk);
    EXPECT_EQ(entity.getOsnapPoints(KoDb::kOsModeEnd, 0, pick, last, KoGeMatrix3d::kIdentity, inserted, ids, moved),
              Tarn::eOk);
    // The length is checked as well, since two empty arrays would also compare equal.
    EXPECT_EQ(plain.length(), 2);
    EXPECT_EQ(inserted, plain);
}

TEST(EntityGeometry, ClassesWithoutGeometrySayWhatTheyLack)
{
    Bare bare;
    KoDbExtents extents;
    EXPECT_EQ(bare.getGeomExtents(extents), Tarn::eInvalidExtents);
    EXPECT_EQ(bare.transformBy(KoGeMatrix3d()), Tarn::eNotApplicable);
    KoArray<KoDbEntity*> pieces;
    EXPECT_EQ(bare.explode(pieces), Tarn::eNotApplicable);
    KoGePoint3dArray points;
    EXPECT_EQ(bare.getStretchPoints(points), Tarn::eNotImplementedYet);
    // Starts as a non-null pointer, so the null found afterwards proves that the failing call
    // cleared it.
    KoDbEntity* copy = &bare;
    KoGeMatrix3d stretch;
    // Only the y entry is changed, which makes the scaling non-uniform.
    stretch.entry[1][1] = 2.0;
    EXPECT_EQ(bare.getTransformedCopy(stretch, copy), Tarn::eCannotScaleNonUniformly);
    EXPECT_EQ(copy, nullptr);
}

TEST(EntityGeometry, ExtentsGrowAndTransform)
{
    KoDbExtents box;
    EXPECT_FALSE(box.isValid());
    EXPECT_EQ(box.minPoint(), KoGePoint3d(1e20, 1e20, 1e20)) << "the corners that files keep for no extents";
    EXPECT_EQ(box.maxPoint(), KoGePoint3d(-1e20, -1e20, -1e20));
    // Growing a box without extents must not turn it into a valid one.
    box.expandBy(1.0);
    EXPECT_FALSE(box.isValid());
    box.addPoint(KoGePoint3d(1.0, 1.0, 0.0));
    // Together with the point (1, 1, 0) this gives a box from (-1, 0, 0) to (1, 3, 2). The empty
    // box added next must leave it as it is, and not pull in its 1e20 corners.
    box.addExt(KoDbExtents(KoGePoint3d(-1.0, 0.0, 0.0), KoGePoint3d(0.0, 3.0, 2.0)));
    box.addExt(KoDbExtents());
    EXPECT_EQ(box.minPoint().x, -1.0);
    EXPECT_EQ(box.maxPoint().y, 3.0);
    box.transformBy(KoGeMatrix3d::translation(KoGeVector3d(10.0, 0.0, 0.0)));
    EXPECT_EQ(box.minPoint().x, 9.0);
    // In x the box runs from 9 to 11; moving both sides in by 5 would put the minimum at 14 and
    // the maximum at 6.
    box.expandBy(-5.0); // more than half its size: nothing is left
    EXPECT_FALSE(box.isValid());

    // Corners out of order are refused, by set and by the constructor alike.
    KoDbExtents unit(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 1));
    // One axis out of order is enough: x falls from 1 to 0 while y and z rise. The refused set
    // keeps the old box, whereas the constructor, which has no status to return, leaves an invalid
    // one.
    EXPECT_EQ(unit.set(KoGePoint3d(1, 1, 1), KoGePoint3d(0, 2, 2)), Tarn::eInvalidInput);
    EXPECT_EQ(unit.maxPoint(), KoGePoint3d(1, 1, 1));
    EXPECT_FALSE(KoDbExtents(KoGePoint3d(1, 1, 1), KoGePoint3d(0, 2, 2)).isValid());
}

} // namespace

namespace {

TEST(EntityGeometry, ExtentsAreSetOnlyInOrderAndExpandAlongAVector)
{
    KoDbExtents box;
    ASSERT_EQ(box.set(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 1)), Tarn::eOk);
    EXPECT_EQ(box.set(KoGePoint3d(1, 1, 1), KoGePoint3d(0, 2, 2)), Tarn::eInvalidInput);
    EXPECT_EQ(box.maxPoint().x, 1.0);
    KoDbExtents forward = box;
    // Only the side the vector points to moves: the maximum goes from x = 1 to 2 and the minimum
    // stays. A negative component moves the minimum instead.
    forward.expandBy(KoGeVector3d(1, 0, 0));
    EXPECT_TRUE(forward.minPoint().isEqualTo(KoGePoint3d(0, 0, 0)));
    EXPECT_TRUE(forward.maxPoint().isEqualTo(KoGePoint3d(2, 1, 1)));
    KoDbExtents back = box;
    back.expandBy(KoGeVector3d(-1, 0, 0));
    EXPECT_TRUE(back.minPoint().isEqualTo(KoGePoint3d(-1, 0, 0)));
    EXPECT_TRUE(back.maxPoint().isEqualTo(KoGePoint3d(1, 1, 1)));
}

// Breaks into two spots, one of which has no extents.
class Pair : public KoDbEntity
{
public:
    // The pieces are new objects that pass to the caller. The one without extents stands in the
    // middle, so the gathering must go on past it to find the last.
    Tarn::ErrorStatus explode(KoArray<KoDbEntity*>& pieces) const override
    {
        // Boxed is declared further down, which is fine because member function bodies are
        // compiled with the whole class known.
        pieces.append(new Boxed(KoGePoint3d(1, 2, 3)));
        pieces.append(new Bare);
        pieces.append(new Boxed(KoGePoint3d(-1, 0, 0)));
        return Tarn::eOk;
    }

private:
    class Boxed : public KoDbEntity
    {
    public:
        explicit Boxed(const KoGePoint3d& at) : mAt(at) {}
        Tarn::ErrorStatus getGeomExtents(KoDbExtents& extents) const override
        {
            // A box of a single point, with both corners equal, is valid.
            extents = KoDbExtents(mAt, mAt);
            return Tarn::eOk;
        }

    private:
        KoGePoint3d mAt;
    };
};

TEST(EntityGeometry, ExtentsByExplodingGatherThePiecesThroughTheTransform)
{
    Pair pair;
    KoDbExtents extents;
    // The points (1, 2, 3) and (-1, 0, 0) move by 10 in x to (11, 2, 3) and (9, 0, 0), which span
    // the expected box.
    ASSERT_EQ(kodbGetExtentsByExplode(pair, KoGeMatrix3d::translation(KoGeVector3d(10, 0, 0)), extents), Tarn::eOk);
    EXPECT_TRUE(extents.minPoint().isEqualTo(KoGePoint3d(9, 0, 0)));
    EXPECT_TRUE(extents.maxPoint().isEqualTo(KoGePoint3d(11, 2, 3)));
    Bare bare;
    // Bare refuses to explode with eNotApplicable, but the function reports what the caller asked
    // for: no extents.
    EXPECT_EQ(kodbGetExtentsByExplode(bare, KoGeMatrix3d::kIdentity, extents), Tarn::eInvalidExtents);
}

} // namespace

namespace {

// Breaks into two lines, at distances 3 and 1 from the origin, and a piece that gives nothing.
class TwoLines : public KoDbEntity
{
public:
    Tarn::ErrorStatus explode(KoArray<KoDbEntity*>& pieces) const override
    {
        // The farther line comes first, so an answer that stopped at the first curve would give y
        // = 3 and fail the test.
        pieces.append(new KoDbLine(KoGePoint3d(-5, 3, 0), KoGePoint3d(5, 3, 0)));
        pieces.append(new Bare);
        pieces.append(new KoDbLine(KoGePoint3d(-5, 1, 0), KoGePoint3d(5, 1, 0)));
        return Tarn::eOk;
    }
};

TEST(Alignment, AnEntityAlignsToTheNearestOfTheCurvesItBreaksInto)
{
    kodb::test::TestHost host;
    TwoLines lines;
    auto* protocol = KoDbAlignment::cast(lines.queryX(KoDbAlignment::desc()));
    ASSERT_NE(protocol, nullptr);
    KoDbAlignmentPaths working;
    KoGePoint3d point(9, 9, 9);
    KoGeVector3d direction;
    ASSERT_EQ(
        protocol->getAlignmentPoint(&lines, working, KoGePoint3d::kOrigin, KoGeVector3d::kZAxis, point, direction),
        Tarn::eOk);
    // From the origin, the nearest point on the line y = 1 is (0, 1, 0). The direction is square
    // to that line, hence along y.
    EXPECT_TRUE(point.isEqualTo(KoGePoint3d(0, 1, 0)));
    EXPECT_TRUE(direction.isParallelTo(KoGeVector3d::kYAxis));

    // Nothing that answers: the out values stay.
    Bare bare;
    point.set(9, 9, 9);
    EXPECT_EQ(protocol->getAlignmentPoint(&bare, working, KoGePoint3d::kOrigin, KoGeVector3d::kZAxis, point, direction),
              Tarn::eNotImplementedYet);
    EXPECT_TRUE(point.isEqualTo(KoGePoint3d(9, 9, 9)));
    EXPECT_EQ(
        protocol->getAlignmentPoint(nullptr, working, KoGePoint3d::kOrigin, KoGeVector3d::kZAxis, point, direction),
        Tarn::eInvalidInput);

    // Seen along the line, a line gives no alignment.
    KoDbLine line(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
    auto* curves = KoDbAlignment::cast(line.queryX(KoDbAlignment::desc()));
    ASSERT_NE(curves, nullptr);
    // The normal passed here is the x axis, which is also the direction of the line, so the line
    // shrinks to a point in that view.
    EXPECT_EQ(curves->getAlignmentPoint(&line, working, KoGePoint3d::kOrigin, KoGeVector3d::kXAxis, point, direction),
              Tarn::eNotImplementedYet);
}

// Two blocks: "LINES" holds lines along x at y = 3 and y = 1; "OUTER" holds a reference to it moved up by 5.
class NestedBlocks : public testing::Test
{
protected:
    void SetUp() override
    {
        // The order matters: the reference put into "OUTER" needs the id of "LINES", and the paths
        // need the ids of the lines.
        lines = makeBlock(u"LINES");
        upper = append(lines, new KoDbLine(KoGePoint3d(-5, 3, 0), KoGePoint3d(5, 3, 0)));
        lower = append(lines, new KoDbLine(KoGePoint3d(-5, 1, 0), KoGePoint3d(5, 1, 0)));
        outer = makeBlock(u"OUTER");
        inner = append(outer, new KoDbBlockReference(KoGePoint3d(0, 5, 0), lines));
    }
    KoDbObjectId makeBlock(const char16_t* name) { return kodb::test::addBlock(database, name); }
    static KoDbObjectId append(KoDbObjectId blockId, KoDbEntity* entity)
    {
        return kodb::test::appendToBlock(blockId, entity);
    }
    // Lists the ids from the outside in: the references to pass through first, and the entity that
    // is meant last.
    static KoArray<KoDbObjectId> path(std::initializer_list<KoDbObjectId> ids)
    {
        KoArray<KoDbObjectId> path;
        for (KoDbObjectId id : ids)
            path.append(id);
        return path;
    }
    // The alignment of a reference to a block at a position, for the given paths.
    Tarn::ErrorStatus align(KoDbObjectId block, const KoGePoint3d& position, const KoDbAlignmentPaths& paths,
                            const KoGePoint3d& pick, KoGePoint3d& point, KoGeVector3d& direction)
    {
        // The reference is a local object that is never added to the database; only the block it
        // points to lives there.
        KoDbBlockReference reference(position, block);
        auto* protocol = KoDbAlignment::cast(reference.queryX(KoDbAlignment::desc()));
        EXPECT_NE(KoDbBlockRefAlignment::cast(protocol), nullptr);
        // EXPECT_NE does not end the function, so a missing protocol is turned into a status here
        // and not dereferenced.
        return protocol ? protocol->getAlignmentPoint(&reference, paths, pick, KoGeVector3d::kZAxis, point, direction)
                        : Tarn::eNullObjectPointer;
    }

    // Members are built in this order and destroyed in reverse, so the host is there before the
    // database and outlives it.
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    KoDbObjectId lines, upper, lower, outer, inner;
};

TEST_F(NestedBlocks, AReferenceAlignsToTheNearestEntityThatEndsAPath)
{
    KoDbAlignmentPaths paths;
    paths.append(path({upper}));
    paths.append(path({lower}));
    KoGePoint3d point;
    KoGeVector3d direction;
    // The reference sits at x = 10, so the pick (10, 0, 0) is the block's own origin. The line at
    // y = 1 is nearest, and its point (0, 1, 0) comes back as (10, 1, 0).
    ASSERT_EQ(align(lines, KoGePoint3d(10, 0, 0), paths, KoGePoint3d(10, 0, 0), point, direction), Tarn::eOk);
    EXPECT_TRUE(point.isEqualTo(KoGePoint3d(10, 1, 0)));
    EXPECT_TRUE(direction.isParallelTo(KoGeVector3d::kYAxis));

    // Only what a path ends in is asked.
    paths.setLogicalLength(0);
    paths.append(path({upper}));
    // The lower line is still in the block and still nearer, but no path names it, so the answer
    // lies on y = 3.
    ASSERT_EQ(align(lines, KoGePoint3d(10, 0, 0), paths, KoGePoint3d(10, 0, 0), point, direction), Tarn::eOk);
    EXPECT_TRUE(point.isEqualTo(KoGePoint3d(10, 3, 0)));

    // Nested references carry their transforms down and the answers back up.
    paths.setLogicalLength(0);
    // The inner reference lifts the line from y = 1 to y = 1 + 5 = 6, and x stays at the picked 2.
    paths.append(path({inner, lower}));
    ASSERT_EQ(align(outer, KoGePoint3d(0, 0, 0), paths, KoGePoint3d(2, 0, 0), point, direction), Tarn::eOk);
    EXPECT_TRUE(point.isEqualTo(KoGePoint3d(2, 6, 0)));

    // No path, or a direction that leaves the plane: no answer, and the out values stay.
    point.set(9, 9, 9);
    EXPECT_EQ(align(lines, KoGePoint3d(10, 0, 0), KoDbAlignmentPaths(), KoGePoint3d(10, 0, 0), point, direction),
              Tarn::eNotImplementedYet);
    EXPECT_TRUE(point.isEqualTo(KoGePoint3d(9, 9, 9)));
}

TEST_F(NestedBlocks, ABlockThatHoldsItselfIsSearchedOnce)
{
    // The block now contains a reference to itself, 100 units up, so a search that followed each
    // reference would not end.
    const KoDbObjectId self = append(lines, new KoDbBlockReference(KoGePoint3d(0, 100, 0), lines));
    ASSERT_FALSE(self.isNull());
    KoDbAlignmentPaths paths;
    paths.append(path({lower}));
    KoGePoint3d point;
    KoGeVector3d direction;
    // From y = 200, a copy of the line seen through the self-reference would lie at y = 101 and be
    // nearer. The answer at y = 1 shows that it is not followed.
    ASSERT_EQ(align(lines, KoGePoint3d(0, 0, 0), paths, KoGePoint3d(0, 200, 0), point, direction), Tarn::eOk);
    EXPECT_TRUE(point.isEqualTo(KoGePoint3d(0, 1, 0)));
}

} // namespace

namespace {

TEST(SelectGrip, EntitiesAndBlockReferencesCarryTheProtocol)
{
    kodb::test::TestHost host;
    // The class descriptors are asked, not objects, so this checks what was attached to the
    // classes themselves.
    EXPECT_NE(KoDbEntity::desc()->queryX(KoDbSelectGrip::desc()), nullptr);
    EXPECT_NE(KoDbBlockReference::desc()->queryX(KoDbSelectGrip::desc()), nullptr);
}

// An entity that is transformed only in pieces: two lines, and with a bad piece a third that refuses.
class OnlyInPieces : public KoDbEntity
{
public:
    explicit OnlyInPieces(bool badPiece) : mBadPiece(badPiece) {}
    // eExplodeBeforeTransform is the status that makes the caller fall back on explode, and copy
    // is null so that there is nothing to delete.
    Tarn::ErrorStatus getTransformedCopy(const KoGeMatrix3d&, KoDbEntity*& copy) const override
    {
        copy = nullptr;
        return Tarn::eExplodeBeforeTransform;
    }
    Tarn::ErrorStatus explode(KoArray<KoDbEntity*>& pieces) const override
    {
        pieces.append(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
        pieces.append(new KoDbLine(KoGePoint3d(0, 1, 0), KoGePoint3d(1, 1, 0)));
        // The refusing piece comes last, when the two lines have already been transformed and
        // there is something to take back.
        if (mBadPiece)
            pieces.append(new Bare);
        return Tarn::eOk;
    }

private:
    bool mBadPiece;
};

TEST(EntityUtilities, AnEntityThatMustBeExplodedIsTransformedPieceByPiece)
{
    kodb::test::TestHost host;
    KoGeMatrix3d move;
    move.setToTranslation(KoGeVector3d(0, 0, 5));
    KoArray<KoDbEntity*> copies;
    KoDbLine first(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0));
    ASSERT_EQ(kodbGetTransformedEntities(&first, move, copies), Tarn::eOk);
    ASSERT_EQ(copies.length(), 1);
    const OnlyInPieces pieces(false);
    // Results are added behind what the array already holds: one copy from the first line plus two
    // pieces make three.
    ASSERT_EQ(kodbGetTransformedEntities(&pieces, move, copies), Tarn::eOk);
    ASSERT_EQ(copies.length(), 3);
    for (int i = 0; i < copies.length(); ++i)
        EXPECT_EQ(KoDbLine::cast(copies[i])->startPoint().z, 5.0);

    // A piece that refuses takes back what the others gave; what was there before stays.
    const OnlyInPieces broken(true);
    // Only the failure is fixed here, not which status it carries. The length of 3 shows that the
    // copies of the two good lines are gone again.
    EXPECT_NE(kodbGetTransformedEntities(&broken, move, copies), Tarn::eOk);
    EXPECT_EQ(copies.length(), 3);
    // The copies belong to the caller, not to a database, so the test deletes them.
    for (int i = 0; i < copies.length(); ++i)
        delete copies[i];
    EXPECT_EQ(kodbGetTransformedEntities(nullptr, move, copies), Tarn::eNullEntityPointer);
}

TEST(EntityUtilities, ThicknessIsSetOnlyOnTheClassesThatHaveOne)
{
    kodb::test::TestHost host;
    KoDbLine line;
    EXPECT_EQ(kodbSetEntityThickness(&line, 2.5), Tarn::eOk);
    EXPECT_EQ(line.thickness(), 2.5);
    Bare bare;
    // An entity without a thickness and a null pointer get the same status, so a caller cannot
    // tell the two apart by it.
    EXPECT_EQ(kodbSetEntityThickness(&bare, 2.5), Tarn::eInvalidInput);
    EXPECT_EQ(kodbSetEntityThickness(nullptr, 2.5), Tarn::eInvalidInput);
}

TEST(EntityUtilities, AVectorsAngleIsTakenInTheEntitysOwnSystem)
{
    kodb::test::TestHost host;
    KoDbLine flat;
    EXPECT_DOUBLE_EQ(vectorAngleInEcs(flat, KoGeVector3d(1, 1, 0)), std::numbers::pi / 4);
    // The opposite direction gives plus pi, not minus pi.
    EXPECT_DOUBLE_EQ(vectorAngleInEcs(flat, KoGeVector3d(-1, 0, 0)), std::numbers::pi);
    // Seen from below, the world's x axis points the other way.
    KoDbCircle below(KoGePoint3d(0, 0, 0), KoGeVector3d(0, 0, -1), 1.0);
    // Plus and minus pi are the same direction, and rounding may decide the sign, so only the size
    // is compared.
    EXPECT_NEAR(std::abs(vectorAngleInEcs(below, KoGeVector3d(1, 0, 0))), std::numbers::pi, 1e-12);
    EXPECT_NEAR(vectorAngleInEcs(below, KoGeVector3d(0, 1, 0)), std::numbers::pi / 2, 1e-12);
    // A tilted entity's own x axis gives angle 0; the part of a vector along the normal does not count.
    KoDbCircle tilted(KoGePoint3d(0, 0, 0), KoGeVector3d(1, 0, 0), 1.0);
    KoGeMatrix3d ecs;
    tilted.getEcs(ecs);
    KoGePoint3d origin;
    KoGeVector3d x;
    KoGeVector3d y;
    KoGeVector3d z;
    // The axes are read from the entity and not written out as numbers, so the checks hold
    // whichever x axis is derived from the normal.
    ecs.getCoordSystem(origin, x, y, z);
    // Adding 5 times the normal must change nothing: once that part is dropped, only x is left, at
    // angle 0.
    EXPECT_NEAR(vectorAngleInEcs(tilted, x + 5.0 * z), 0.0, 1e-12);
    EXPECT_NEAR(vectorAngleInEcs(tilted, -1.0 * y), -std::numbers::pi / 2, 1e-12);
}

TEST(ProtocolClasses, TheProtocolsThatModulesImplementAreRegisteredUnderKoRxObject)
{
    kodb::test::TestHost host;
    for (const char16_t* name : {u"KoDbPropertyFilterCustomizationPE", u"KoDbMatchProperties"}) {
        // The classes are looked up by name in the runtime's class dictionary, so this fails if a
        // protocol was never registered, even though its desc() compiles.
        KoRxClass* protocol = KoRxClass::cast(korxSysClasses()->getAt(name));
        ASSERT_NE(protocol, nullptr);
        EXPECT_EQ(protocol->parentClass(), KoRxObject::desc());
        EXPECT_EQ(protocol->create(), nullptr) << "a protocol has no objects of its own";
    }
    // The string_view makes this a comparison of the characters; two plain pointers would be
    // compared by address.
    EXPECT_EQ(KoDbPropertyFilterCustomizationPE::desc()->name(),
              std::u16string_view(u"KoDbPropertyFilterCustomizationPE"));
    EXPECT_EQ(KoDbMatchProperties::desc()->name(), std::u16string_view(u"KoDbMatchProperties"));
}

} // namespace
