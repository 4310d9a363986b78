// Clip boundary definitions and the spatial filters that keep them.

#include <kodb/blocks/indexes/clip_boundary.h>
#include <kodb/blocks/indexes/filter_stack.h>
#include <kodb/blocks/indexes/spatial_index.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>

#include "blocks/indexes/clip_boundary_imp.h"
#include "blocks/indexes/spatial_index_imp.h"
#include "blocks/references/block_reference_imp.h"
#include "database/core/database_imp.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "database/filers/in_process/copy_filer.h"
#include "support/allocations/nothrow_sweep.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <numbers>

namespace {

// Keeps the points in the order given, since the order carries meaning: two points are opposite
// corners of a rectangle, three or more are the vertices of a polygon joined in turn.
KoGePoint2dArray pointsOf(std::initializer_list<KoGePoint2d> given)
{
    KoGePoint2dArray points;
    for (const KoGePoint2d& p : given)
        points.append(p);
    return points;
}

TEST(ClipBoundary, BoundariesMustEncloseSomething)
{
    // Refusals come in two kinds. Points that span no area give eDegenerateGeometry, and outlines
    // that run over themselves give eInvalidInput. In the bow tie the sides (0,0)-(2,2) and
    // (2,0)-(0,2) cross at (1,1); in the folded outline the second side goes back from x 4 to x 2
    // over the first. Repeating the first point at the end is accepted as a closed outline.
    const struct
    {
        const char* name;
        KoGePoint2dArray points;
        Tarn::ErrorStatus expected;
    } cases[] = {
        {"rectangle", pointsOf({{0, 0}, {2, 1}}), Tarn::eOk},
        {"flat rectangle", pointsOf({{1, 0}, {1, 5}}), Tarn::eDegenerateGeometry},
        {"one point", pointsOf({{1, 0}}), Tarn::eDegenerateGeometry},
        {"on one line", pointsOf({{0, 0}, {1, 1}, {3, 3}}), Tarn::eDegenerateGeometry},
        {"rectangle flatter than a millionth", pointsOf({{0, 0}, {2, 5e-7}}), Tarn::eDegenerateGeometry},
        // A vertical segment and a long nearly flat one have the slopes 0 and almost 0, yet enclose an area.
        {"vertical then nearly flat", pointsOf({{0, 0}, {0, 10}, {1e8, 11}}), Tarn::eOk},
        {"bow tie", pointsOf({{0, 0}, {2, 2}, {2, 0}, {0, 2}}), Tarn::eInvalidInput},
        {"closed with its first point", pointsOf({{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}}), Tarn::eOk},
        {"folded back", pointsOf({{0, 0}, {4, 0}, {2, 0}, {2, 3}}), Tarn::eInvalidInput},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new definition for each row, so that hasBoundary answers for this call to set and not
        // for a boundary accepted in an earlier row.
        KoDbClipBoundaryDefinition definition;
        EXPECT_EQ(definition.set(c.points, KoGeVector3d::kZAxis, KoGePoint3d::kOrigin, KoGeMatrix3d(), nullptr),
                  c.expected);
        // The status and the state must agree: a refused set leaves no half-accepted boundary
        // behind.
        EXPECT_EQ(definition.hasBoundary(), c.expected == Tarn::eOk);
    }
}

// A boundary whose copy finds no memory is refused with eOutOfMemory and leaves the definition without one; before,
// the definition took an empty boundary and answered eOk.
TEST(ClipBoundary, ABoundaryWithoutMemoryForItsPointsIsRefused)
{
    // The sweep works by making counted allocations fail, so it proves nothing in a build that
    // does not count them.
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const KoGePoint2dArray square = pointsOf({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    KoDbClipBoundaryDefinition definition;
    Tarn::ErrorStatus status = Tarn::eOk;
    // The sweep runs three steps over and over: put the definition back to an empty one, call set
    // with some allocation due to fail, then check the outcome. Without the reset, a boundary left
    // from an earlier round would make the hasBoundary check below fail.
    const int reached = kodb::test::sweepNothrowAllocations(
        [&] { definition = KoDbClipBoundaryDefinition(); },
        [&] { status = definition.set(square, KoGeVector3d::kZAxis, KoGePoint3d::kOrigin, KoGeMatrix3d(), nullptr); },
        [&](bool fired) {
            // Success counts only with the whole square in place, so an eOk over an empty or
            // shortened array is caught here.
            if (status == Tarn::eOk) {
                EXPECT_TRUE(definition.points() == square);
            } else {
                // A refusal is accepted only if an allocation really failed in this round;
                // otherwise set turned down a good square for some other reason.
                EXPECT_TRUE(fired);
                EXPECT_EQ(status, Tarn::eOutOfMemory);
                EXPECT_FALSE(definition.hasBoundary());
            }
        });
    // A sweep that met no allocation would pass the checks above without having tested a shortage.
    EXPECT_GT(reached, 0);
}

// A definition copied or assigned when there is no memory for its points lets the shortage out, an assigned one kept
// as it was; before, the copy came out without a boundary and nothing said so.
TEST(ClipBoundary, ACopyWithoutMemoryForItsPointsLetsTheShortageOut)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoDbClipBoundaryDefinition source;
    const KoGePoint2dArray square = pointsOf({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    ASSERT_EQ(source.set(square, KoGeVector3d::kZAxis, KoGePoint3d::kOrigin, KoGeMatrix3d(), nullptr), Tarn::eOk);
    // The target holds a triangle while the source holds a square, so a look at the points tells
    // whether an assignment took place or the old boundary was kept.
    KoDbClipBoundaryDefinition target;
    const KoGePoint2dArray triangle = pointsOf({{0, 0}, {5, 0}, {0, 5}});
    // The same sweep runs once for the copy constructor and once for the assignment, with separate
    // counts, so that refusals in one cannot stand in for a lack of them in the other.
    for (const bool assigned : {false, true}) {
        SCOPED_TRACE(assigned ? "assigned" : "copied");
        int refused = 0;
        kodb::test::sweepNothrowAllocations(
            [&] {
                // The triangle is set again before each attempt because a successful assignment
                // leaves the square in the target. It belongs in the preparing step, away from the
                // attempt whose allocations are made to fail.
                ASSERT_EQ(target.set(triangle, KoGeVector3d::kZAxis, KoGePoint3d::kOrigin, KoGeMatrix3d(), nullptr),
                          Tarn::eOk);
            },
            [&] {
                try {
                    if (assigned) {
                        target = source;
                        EXPECT_TRUE(target.points() == square);
                    } else {
                        // The copy is built inside the try block, so a throwing constructor leaves
                        // no object to look at and control goes straight to the handler.
                        const KoDbClipBoundaryDefinition copy(source);
                        EXPECT_TRUE(copy.points() == square);
                    }
                } catch (const std::bad_alloc&) {
                    // Counting here, and not from the sweep's own flag, shows that the shortage
                    // reached the caller as std::bad_alloc; a swallowed one would leave the count
                    // at 0.
                    ++refused;
                    // For the assignment this is the strong guarantee: either all of the source
                    // arrives or the target keeps its triangle. In the copying round the target is
                    // not touched, so the check holds by itself.
                    EXPECT_TRUE(target.points() == triangle);
                }
            },
            [](bool) {});
        EXPECT_GT(refused, 0);
    }
}

TEST(ClipBoundary, FrontStaysAboveBackAndTheRectangleTurnsFromItsMinimum)
{
    KoDbClipBoundaryDefinition definition;
    // The transform leads from the drawing into clip space, here two units down. Clip distances
    // are measured in clip space, so results given in the drawing come out two units higher.
    ASSERT_EQ(definition.set(pointsOf({{1, 1}, {4, 0}, {3, 5}}), KoGeVector3d::kZAxis, KoGePoint3d::kOrigin,
                             KoGeMatrix3d::translation(KoGeVector3d(0, 0, -2)), nullptr),
              Tarn::eOk);
    // With no front clip set yet there is nothing for the back clip to collide with. From here on
    // the two are checked against each other.
    ASSERT_EQ(definition.setBackClip(5.0), Tarn::eOk);
    // The front must lie strictly above the back: 5 against 5 is refused just as 4 is, and 6 is
    // the first value here to pass.
    EXPECT_EQ(definition.setFrontClip(5.0), Tarn::eOutOfRange);
    EXPECT_EQ(definition.setFrontClip(4.0), Tarn::eOutOfRange);
    EXPECT_EQ(definition.setFrontClip(6.0), Tarn::eOk);
    // The rule holds from the other side too, as 7 would lie above the front at 6. The refused
    // value is not stored, which the extents below confirm.
    EXPECT_EQ(definition.setBackClip(7.0), Tarn::eOutOfRange);
    KoGePoint3dArray corners;
    // The corners are those of the box around the triangle, not its vertices: x runs 1..4 and y
    // runs 0..5. They start at the minimum (1,0) and go counter-clockwise.
    definition.getRectanglePoints(corners);
    ASSERT_EQ(corners.length(), 4);
    // Out of clip space, two units up.
    EXPECT_TRUE(corners[0].isEqualTo(KoGePoint3d(1, 0, 2)));
    EXPECT_TRUE(corners[1].isEqualTo(KoGePoint3d(4, 0, 2)));
    EXPECT_TRUE(corners[2].isEqualTo(KoGePoint3d(4, 5, 2)));
    EXPECT_TRUE(corners[3].isEqualTo(KoGePoint3d(1, 5, 2)));
    KoDbExtents extents;
    ASSERT_TRUE(definition.getExtents(extents));
    // The back clip at 5 and the front clip at 6 come out of clip space at 5 + 2 = 7 and 6 + 2 =
    // 8.
    EXPECT_NEAR(extents.minPoint().z, 7.0, 1e-12);
    EXPECT_NEAR(extents.maxPoint().z, 8.0, 1e-12);
}

// The legacy forms of the transforms: their flags are worked out from the elements, never taken from the caller,
// and a refresh from the 4-by-4 form gives a pure translation the fast form.
TEST(ClipBoundary, LegacyTransformsCarryTheirOwnFlags)
{
    KoDbClipBoundaryDefinition definition;
    const KoGeMatrix3d shift = KoGeMatrix3d::translation(KoGeVector3d(3, -2, 1));
    ASSERT_EQ(definition.set(pointsOf({{0, 0}, {2, 1}}), KoGeVector3d::kZAxis, KoGePoint3d::kOrigin, shift, nullptr),
              Tarn::eOk);
    KoDbImpClipBoundaryDefinition& d = *definition.imp();
    // No block transform was passed to set, yet the legacy form has its flags worked out all the
    // same.
    EXPECT_EQ(d.legacyBlock.flags, kodb::flagbits::kElements);
    // Straight after set even a pure translation carries the general inverse flag. The refresh
    // below clears it, so this has to be looked at first.
    EXPECT_NE(d.legacyClipSpace.flags & kodb::flagbits::kGeneralInverse, 0);
    const double point[3] = {1, 1, 1};
    double stored[3], refreshed[3];
    // This product must be taken before clipXformLegacy is called, because that call rewrites
    // legacyClipSpace in place. The shift by (3,-2,1) takes (1,1,1) to (4,-1,2).
    vecxmat(stored, point, &d.legacyClipSpace, kVecPoint);
    EXPECT_EQ(d.clipXformLegacy()->flags & kodb::flagbits::kGeneralInverse, 0);
    // The same member after the refresh: only its flags may have changed the way the product is
    // reached, not the product.
    vecxmat(refreshed, point, &d.legacyClipSpace, kVecPoint);
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(stored[i], refreshed[i]);
    EXPECT_EQ(d.blockXformLegacy()->flags, 0);
    // The inverse takes a point of clip space back.
    vecxmat(refreshed, stored, d.inverseClipXformLegacy(), kVecPoint);
    // The point (4,-1,2) in clip space has to return to (1,1,1), within rounding.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(refreshed[i], point[i], 1e-12);

    flagmat wrong{};
    gematToFlagmat(&wrong, KoGeMatrix3d::rotation(0.5, KoGeVector3d::kZAxis));
    // The expected flags come from the same elements through setFlagsNonOrtho, on a copy, so that
    // clearing the flags of the input below does not reach them.
    flagmat expected = wrong;
    setFlagsNonOrtho(&expected);
    // Zero flags do not describe a turn of half a radian. If setTransforms copied the caller's
    // flags, both checks below would find 0 in place of the expected value.
    wrong.flags = 0;
    d.setTransforms(wrong, &wrong);
    EXPECT_EQ(d.legacyClipSpace.flags, expected.flags);
    EXPECT_EQ(d.legacyBlock.flags, expected.flags);
    // setTransforms also brings the 4-by-4 form up to date, so both forms describe the same turn.
    EXPECT_TRUE(definition.clipSpaceTransform().isEqualTo(KoGeMatrix3d::rotation(0.5, KoGeVector3d::kZAxis)));

    // A copy of the transforms alone: legacy forms only.
    std::unique_ptr<KoDbAbstractClipBoundaryDefinition> copy(definition.cloneTransforms());
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->hasBoundary());
    // The source's own 4-by-4 form is a rotation at this point, so an identity here shows that the
    // clone did not take it over.
    EXPECT_TRUE(copy->clipSpaceTransform().isEqualTo(KoGeMatrix3d()));
    // cloneTransforms returns the abstract base, and the cast down is needed to reach the legacy
    // members. The pointer belongs to the clone and lives as long as it does.
    const auto* legacy = static_cast<KoDbClipBoundaryDefinition*>(copy.get())->imp();
    EXPECT_TRUE(std::equal(std::begin(legacy->legacyClipSpace.m), std::end(legacy->legacyClipSpace.m),
                           std::begin(d.legacyClipSpace.m)));
}

TEST(ClipBoundary, TheClipBoxReachesFromBackToFront)
{
    KoDbClipBoundaryDefinition definition;
    KoDbImpClipBoundaryDefinition& d = *definition.imp();
    // Marker values with high above low, so that a refused call which wrote to its arguments would
    // show.
    KoGePoint3d high(7, 7, 7), low(-7, -7, -7);
    // Written straight into the implementation, since set refuses a single point and the case
    // could not be reached through it.
    d.points = pointsOf({{1, 2}});
    EXPECT_FALSE(d.getClipBox(high, low));
    EXPECT_EQ(high, KoGePoint3d(7, 7, 7));
    EXPECT_EQ(low, KoGePoint3d(-7, -7, -7));
    ASSERT_EQ(definition.set(pointsOf({{1, 2}, {4, -1}, {0, 5}}), KoGeVector3d::kZAxis, KoGePoint3d::kOrigin,
                             KoGeMatrix3d(), nullptr),
              Tarn::eOk);
    ASSERT_TRUE(d.getClipBox(high, low));
    // The box takes its x and y range from the points, 0..4 by -1..5. A clip that is not set
    // counts as 1e10 in front and -1e10 at the back.
    EXPECT_EQ(high, KoGePoint3d(4, 5, 1e10));
    EXPECT_EQ(low, KoGePoint3d(0, -1, -1e10));
    // Setting the front alone closes only that end of the box; the back keeps its -1e10.
    ASSERT_EQ(definition.setFrontClip(2.5), Tarn::eOk);
    ASSERT_TRUE(d.getClipBox(high, low));
    EXPECT_EQ(high.z, 2.5);
    EXPECT_EQ(low.z, -1e10);
    EXPECT_EQ(KoDbImpClipBoundaryDefinition::tolerance(), KoGePoint2d(8.01e-14, 8.01e-14));

    double maxX = 0, maxY = 0, minX = 0, minY = 0;
    // The arguments go maximum first, then minimum, x before y. Four doubles in the wrong order
    // would still compile, so the four values are all different.
    ASSERT_TRUE(getClipBoundaryExtents(definition, maxX, maxY, minX, minY));
    EXPECT_EQ(maxX, 4);
    EXPECT_EQ(maxY, 5);
    EXPECT_EQ(minX, 0);
    EXPECT_EQ(minY, -1);
    KoDbClipBoundaryDefinition empty;
    // With no boundary the function answers false and leaves the arguments as they were, so maxX
    // still holds the 4 from the call before.
    EXPECT_FALSE(getClipBoundaryExtents(empty, maxX, maxY, minX, minY));
    EXPECT_EQ(maxX, 4);
}

TEST(ClipBoundary, SegmentSlopesNameVerticalZeroAndHorizontalLarge)
{
    // An index names the segment that ends at that point. Segment 1 is vertical and gives 0,
    // segment 2 is horizontal and gives 1e10, and segment 3 rises 4 over 2. Segment 4 moves only
    // 5e-7 in x and counts as vertical, though plain division would give about 4e6.
    const KoGePoint2dArray points = pointsOf({{0, 0}, {0, 3}, {2, 3}, {4, 7}, {4 + 5e-7, 9}});
    EXPECT_EQ(clipBoundarySegmentSlope(points, 1), 0.0);
    EXPECT_EQ(clipBoundarySegmentSlope(points, 2), 1e10);
    EXPECT_EQ(clipBoundarySegmentSlope(points, 3), 2.0);
    EXPECT_EQ(clipBoundarySegmentSlope(points, 4), 0.0);
}

std::unique_ptr<KoDbSpatialFilter> clipped()
{
    auto filter = std::make_unique<KoDbSpatialFilter>();
    // EXPECT is needed here because the ASSERT macros return without a value and do not compile in
    // a function that returns one.
    EXPECT_EQ(
        filter->setDefinition(pointsOf({{0, 0}, {4, 0}, {4, 3}, {1, 2}}), KoGeVector3d(0, 1, 1), 2.5, 3.0, -1.0, false),
        Tarn::eOk);
    // The filter is given values that differ from a new one's and from each other: a slanted
    // normal not of unit length, a raised plane, unequal clips, disabled and inverted. A field
    // lost or swapped in filing then shows up.
    EXPECT_EQ(filter->setInverted(true), Tarn::eOk);
    return filter;
}

// getDefinition does not report the inverted state, so this comparison leaves it out. A failed
// ASSERT ends only this function; the calling test goes on.
void expectSameDefinition(const KoDbSpatialFilter& a, const KoDbSpatialFilter& b)
{
    KoGePoint2dArray pa, pb;
    KoGeVector3d na, nb;
    double ea = 0, eb = 0, fa = 0, fb = 0, ba = 0, bb = 0;
    // Both start as true while the filters compared are disabled, so the value has to come from
    // getDefinition.
    bool oa = true, ob = true;
    ASSERT_EQ(a.getDefinition(pa, na, ea, fa, ba, oa), Tarn::eOk);
    ASSERT_EQ(b.getDefinition(pb, nb, eb, fb, bb, ob), Tarn::eOk);
    EXPECT_EQ(pa, pb);
    EXPECT_TRUE(na.isEqualTo(nb));
    EXPECT_NEAR(ea, eb, 1e-12);
    EXPECT_EQ(fa, fb);
    EXPECT_EQ(ba, bb);
    EXPECT_EQ(oa, ob);
}

TEST(SpatialFilterFiling, CopiesKeepTheDefinitionAndTheInvertedState)
{
    kodb::test::TestHost host;
    const auto source = clipped();
    KoGePoint2dArray points;
    KoGeVector3d normal;
    double elevation = 0, front = 0, back = 0;
    bool enabled = true;
    // Reading the source first shows that the values are right before filing. Otherwise a source
    // and a copy with the same mistake would still compare equal.
    ASSERT_EQ(source->getDefinition(points, normal, elevation, front, back, enabled), Tarn::eOk);
    EXPECT_NEAR(elevation, 2.5, 1e-12);
    EXPECT_FALSE(enabled);

    KoDbZsfCopyFiler filer;
    ASSERT_EQ(source->zsfOutFields(&filer), Tarn::eOk);
    // The filer is written and then read through one position, so it has to go back to the start
    // before the copy can read.
    filer.rewind();
    KoDbSpatialFilter copy;
    ASSERT_EQ(copy.zsfInFields(&filer), Tarn::eOk);
    expectSameDefinition(*source, copy);
    EXPECT_TRUE(copy.isInverted());
}

TEST(SpatialFilterFiling, ExchangeRecordsComeBackAndMissingGroupsAreNamed)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const auto source = clipped();
    BagOutFiler out;
    ASSERT_EQ(source->ztxOutFields(&out), Tarn::eOk);
    // The chain stays with this test, which reads it twice, takes a node out in between and
    // releases it at the end.
    resbuf* chain = out.getResBufChain();
    {
        // Reading starts at the second node, past the head of the chain. The scope ends this
        // reader before the chain is changed under it.
        BagInFiler in(chain->rbnext, &database);
        in.haltAtClassBoundries(true);
        KoDbSpatialFilter read;
        ASSERT_EQ(read.ztxInFields(&in), Tarn::eOk);
        expectSameDefinition(*source, read);
    }
    // Without the normal the record is refused.
    for (resbuf* node = chain; node && node->rbnext; node = node->rbnext)
        if (node->rbnext->restype == 210) {
            // The search looks one node ahead because the list is singly linked: the predecessor
            // is needed to close the gap.
            resbuf* gone = node->rbnext;
            node->rbnext = gone->rbnext;
            // The node is cut loose before it is released, since releasing a chain goes on through
            // rbnext and would take the rest of the record with it.
            gone->rbnext = nullptr;
            (void)koutRelRb(gone);
            break;
        }
    // A new reader starts again from the front of the shortened record.
    BagInFiler in(chain->rbnext, &database);
    in.haltAtClassBoundries(true);
    KoDbSpatialFilter read;
    // A missing group is an error of its own and not filled in with a default normal.
    EXPECT_EQ(read.ztxInFields(&in), Tarn::eInvalidZtxCode);
    (void)koutRelRb(chain);
}

// A filter kept with a reference stays with the block: moving the reference afterwards moves the clip along.
TEST(SpatialFilterFiling, AClipOfAReferenceStaysWithTheBlock)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbObject* space = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(space, database.imp()->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
    // The reference shows the paper space block, which the database already has, so no block of
    // its own has to be built. Model space would not do, as the reference is placed in it.
    auto* reference = new KoDbBlockReference(KoGePoint3d(10, 0, 0), database.imp()->paperSpaceId());
    KoDbObjectId id;
    // From here on the reference belongs to the database: it is closed at the end and not deleted.
    ASSERT_EQ(KoDbBlockTableRecord::cast(space)->appendKoDbEntity(id, reference), Tarn::eOk);
    ASSERT_EQ(reference->setRotation(std::numbers::pi / 2), Tarn::eOk);
    auto* filter = new KoDbSpatialFilter;
    ASSERT_EQ(KoDbIndexFilterManager::addFilter(reference, filter), Tarn::eOk);
    KoDbFilter* found = nullptr;
    // The filter is fetched again through the reference, open for writing, so that the definition
    // is set on the filter as the reference keeps it.
    ASSERT_EQ(KoDbIndexFilterManager::getFilter(reference, KoDbSpatialFilter::desc(), KoDb::kForWrite, found),
              Tarn::eOk);
    auto* clip = KoDbSpatialFilter::cast(found);
    // The points are given as drawn in the world. The reference is already placed and turned, and
    // that placement is what carries them into the block.
    ASSERT_EQ(clip->setDefinition(pointsOf({{10, 0}, {12, 3}}), KoGeVector3d::kZAxis, 0.0, 1.0, -1.0, true), Tarn::eOk);
    KoDbExtents inBlock;
    ASSERT_EQ(clip->queryBounds(inBlock), Tarn::eOk);
    // Turned by a quarter about (10, 0): the world box 10..12 by 0..3 is the block's 0..3 by -2..0.
    EXPECT_NEAR(inBlock.minPoint().x, 0.0, 1e-9);
    // The world corner (12,3) lies (2,3) from the insertion point, and a quarter turn back makes
    // that (3,-2): hence the largest x of 3 and the smallest y of -2.
    EXPECT_NEAR(inBlock.maxPoint().x, 3.0, 1e-9);
    EXPECT_NEAR(inBlock.minPoint().y, -2.0, 1e-9);
    EXPECT_NEAR(inBlock.maxPoint().y, 0.0, 1e-9);
    // A flat reference (a z scale of 0, as older drawings have them) keeps its clip in the block all the same.
    reference->referenceImp()->placement().scale.sz = 0.0;
    // With a z scale of 0 the full matrix of the reference has no inverse, yet the x and y ranges
    // in the block must come out as before.
    ASSERT_EQ(clip->setDefinition(pointsOf({{10, 0}, {12, 3}}), KoGeVector3d::kZAxis, 0.0, 1.0, -1.0, true), Tarn::eOk);
    KoDbExtents flat;
    ASSERT_EQ(clip->queryBounds(flat), Tarn::eOk);
    EXPECT_NEAR(flat.minPoint().y, -2.0, 1e-9);
    EXPECT_NEAR(flat.maxPoint().x, 3.0, 1e-9);
    // The scale goes back to 1 before the move, so that the last check deals with an ordinary
    // reference.
    reference->referenceImp()->placement().scale.sz = 1.0;
    ASSERT_EQ(reference->setPosition(KoGePoint3d(50, 0, 0)), Tarn::eOk);
    KoDbExtents moved;
    // Given the reference, the bounds come back in the world and not in the block. The block's y
    // range -2..0, turned by a quarter, becomes x 0..2, and the new position adds 50.
    ASSERT_EQ(clip->queryBounds(moved, reference), Tarn::eOk);
    EXPECT_NEAR(moved.minPoint().x, 50.0, 1e-9);
    EXPECT_NEAR(moved.maxPoint().x, 52.0, 1e-9);
    ASSERT_EQ(clip->close(), Tarn::eOk);
    ASSERT_EQ(reference->close(), Tarn::eOk);
    ASSERT_EQ(space->close(), Tarn::eOk);
}

} // namespace

namespace {

TEST(SpatialFilterVolume, BoxesAreTestedAgainstTheBoundaryAndTheClips)
{
    kodb::test::TestHost host;
    KoDbSpatialFilter filter;
    ASSERT_EQ(filter.setDefinition(pointsOf({{0, 0}, {10, 10}}), KoGeVector3d::kZAxis, 0.0, 5.0, -5.0, true),
              Tarn::eOk);
    // The second box only overlaps a corner of the boundary. The last one crosses it from side to
    // side with none of its own corners inside, so testing corners alone would miss it. The fourth
    // and fifth fit in x and y but lie above the front at 5 and below the back at -5.
    const struct
    {
        KoGePoint3d low, high;
        bool meets;
    } cases[] = {
        {{1, 1, 0}, {2, 2, 0}, true},  {{-5, -5, 0}, {0.5, 0.5, 0}, true}, {{11, 0, 0}, {12, 1, 0}, false},
        {{1, 1, 6}, {2, 2, 7}, false}, {{1, 1, -9}, {2, 2, -6}, false},    {{-20, 4, 0}, {20, 5, 0}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(filter.clipVolumeIntersectsExtents(KoDbExtents(c.low, c.high)), c.meets);
    // The inverted state can be asked for without a definition, and a null filter counts as not
    // inverted.
    KoDbSpatialFilter unset;
    (void)unset.setInverted(true);
    EXPECT_TRUE(kodbiIsFilterInverted(&unset));
    EXPECT_FALSE(kodbiIsFilterInverted(nullptr));
}

// The volume lies in the block: out of clip space, then through the inverse of where the reference put the block
// (here turned about x). It is kept, and a new boundary replaces it.
TEST(SpatialFilterVolume, TheVolumeIsCarriedIntoTheBlockAndFollowsTheBoundary)
{
    kodb::test::TestHost host;
    KoDbSpatialFilter filter;
    ASSERT_EQ(filter.setDefinition(pointsOf({{0, 0}, {2, 2}}), KoGeVector3d::kZAxis, 3.0, 1e300, 1e300, true),
              Tarn::eOk);
    KoDbAbstractClipBoundaryDefinition& definition = *filter.filterImp()->definition;
    const KoGeMatrix3d inverseBlock = KoGeMatrix3d::rotation(std::numbers::pi / 2, KoGeVector3d::kXAxis);
    // The clip space transform is passed back in unchanged, so that only the inverse block
    // transform differs from what setDefinition made.
    ASSERT_EQ(definition.set(pointsOf({{0, 0}, {2, 2}}), KoGeVector3d::kZAxis, KoGePoint3d::kOrigin,
                             definition.clipSpaceTransform(), &inverseBlock),
              Tarn::eOk);
    // The boundary was changed directly on the definition, past the filter, so the filter has to
    // be told to drop the volume it may have kept.
    filter.filterImp()->dropVolume();
    KoGePoint3d from, to;
    KoGeVector3d up;
    KoGeVector2d field;
    ASSERT_EQ(filter.getVolume(from, to, up, field), Tarn::eOk);
    // The centre (1, 1) of the boundary is (1, 1, 3) in the drawing, which the turn takes to (1, -3, 1).
    EXPECT_TRUE(to.isEqualTo(KoGePoint3d(1, -3, 1))) << to.x << " " << to.y << " " << to.z;
    // A small box around the point, 0.1 to each side, stands for the point itself; the centres are
    // chosen well clear of the sides.
    const auto meets = [&](const KoGePoint3d& centre) {
        const KoGeVector3d half(0.1, 0.1, 0.1);
        return filter.clipVolumeIntersectsExtents(KoDbExtents(centre - half, centre + half));
    };
    // The turn takes (x, y, z) to (x, -z, y). So (1,40,1) is (1,1,-40) in the drawing, far below
    // the plane but still within the boundary, while (1,0,4) is (1,4,0), beyond the boundary's y
    // range of 0..2.
    EXPECT_TRUE(meets(KoGePoint3d(1, -3, 1)));
    EXPECT_TRUE(meets(KoGePoint3d(1, 40, 1)));
    EXPECT_FALSE(meets(KoGePoint3d(1, 0, 4)));
    EXPECT_FALSE(meets(KoGePoint3d(5, -3, 1)));
    // setDefinition drops the kept volume by itself. The volume from before would still meet a box
    // at (1,1,0) and miss one at (5,1,0), the reverse of what is asked below.
    ASSERT_EQ(filter.setDefinition(pointsOf({{4, 0}, {6, 2}}), KoGeVector3d::kZAxis, 0.0, 1e300, 1e300, true),
              Tarn::eOk);
    EXPECT_TRUE(meets(KoGePoint3d(5, 1, 0)));
    EXPECT_FALSE(meets(KoGePoint3d(1, 1, 0)));
}

// A copy moved by a matrix keeps the clip where the matrix takes it: a rectangle becomes its four corners, the
// clips move with the plane, and a singular matrix is refused.
TEST(SpatialFilterVolume, ATransformedCopyCarriesTheBoundaryAndItsClips)
{
    kodb::test::TestHost host;
    KoDbSpatialFilter filter;
    ASSERT_EQ(filter.setDefinition(pointsOf({{0, 0}, {2, 1}}), KoGeVector3d::kZAxis, 1.0, 4.0, -2.0, true), Tarn::eOk);
    KoDbSpatialFilter* copy = nullptr;
    ASSERT_EQ(filter.getTransformedCopy(KoGeMatrix3d::translation(KoGeVector3d(5, 0, 3)), copy), Tarn::eOk);
    ASSERT_NE(copy, nullptr);
    KoGePoint2dArray points;
    KoGeVector3d normal;
    double elevation = 0, front = 0, back = 0;
    bool enabled = false;
    ASSERT_EQ(copy->getDefinition(points, normal, elevation, front, back, enabled), Tarn::eOk);
    // Four points for a rectangle given by two: under a general matrix the sides need not stay
    // along the axes, and two corners could no longer describe it.
    ASSERT_EQ(points.length(), 4);
    const KoGePoint2d corners[] = {{5, 0}, {7, 0}, {7, 1}, {5, 1}};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(points[i].isEqualTo(corners[i])) << i;
    // The shift of 3 along the normal is added to all three heights: 1 becomes 4, the front 4
    // becomes 7 and the back -2 becomes 1.
    EXPECT_NEAR(elevation, 4.0, 1e-12);
    EXPECT_NEAR(front, 7.0, 1e-12);
    EXPECT_NEAR(back, 1.0, 1e-12);
    EXPECT_TRUE(enabled);
    delete copy;
    // Set back to null so that the refused call below can be seen to have handed out nothing.
    copy = nullptr;
    EXPECT_EQ(filter.getTransformedCopy(KoGeMatrix3d::scaling(0.0), copy), Tarn::eInvalidInput);
    EXPECT_EQ(copy, nullptr);
}

// A reference without a clip inside a clipped one takes the outer clip, carried into its own block.
TEST(SpatialFilterVolume, ANestedReferenceTakesTheOuterClip)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbFilterStack stack;
    auto* outer = new KoDbSpatialFilter;
    ASSERT_EQ(outer->setDefinition(pointsOf({{0, 0}, {10, 4}}), KoGeVector3d::kZAxis, 0.0, 1e300, 1e300, true),
              Tarn::eOk);
    // The box that the outer clips leave of the outer block.
    stack.setClipBox(KoDbExtents(KoGePoint3d(0, 0, -1), KoGePoint3d(10, 4, 1)));
    ASSERT_EQ(stack.push({outer}), Tarn::eOk);
    KoDbBlockReference inner(KoGePoint3d(5, 0, 0), database.imp()->paperSpaceId());
    ASSERT_EQ(inner.setScaleFactors(KoGeScale3d(2, 2, 2)), Tarn::eOk);
    // The inner reference is in no database and has no filter, so the clip can only come from the
    // stack. The call also changes the box that the stack keeps.
    std::unique_ptr<KoDbSpatialFilter> taken(acquireSpatialFilter(&inner, &stack));
    ASSERT_NE(taken, nullptr);
    // A null id marks a filter made for this call and not one opened from a database, which is why
    // the unique_ptr may own it.
    EXPECT_TRUE(taken->objectId().isNull());
    KoDbExtents bounds;
    ASSERT_EQ(taken->queryBounds(bounds), Tarn::eOk);
    // The outer block's 0..10 by 0..4, seen from a block placed at 5 and doubled: -2.5..2.5 by 0..2.
    EXPECT_NEAR(bounds.minPoint().x, -2.5, 1e-9);
    // World to block means taking off 5 and halving: (10 - 5) / 2 = 2.5 in x and 4 / 2 = 2 in y.
    EXPECT_NEAR(bounds.maxPoint().x, 2.5, 1e-9);
    EXPECT_NEAR(bounds.maxPoint().y, 2.0, 1e-9);
    // The stack now keeps that box for the inner block, until the inner level is done.
    ASSERT_TRUE(stack.clipBox());
    EXPECT_NEAR(stack.clipBox()->minPoint().x, -2.5, 1e-9);
    EXPECT_NEAR(stack.clipBox()->maxPoint().y, 2.0, 1e-9);
    EXPECT_NEAR(stack.clipBox()->maxPoint().z, 0.5, 1e-9);
    // release hands the filter over to the stack, and the push opens the inner level that the next
    // pop closes.
    ASSERT_EQ(stack.push({taken.release()}), Tarn::eOk);
    stack.pop();
    ASSERT_TRUE(stack.clipBox());
    // The first pop brings back the outer block's box with its x of 10; the second leaves the
    // stack without a box.
    EXPECT_NEAR(stack.clipBox()->maxPoint().x, 10.0, 1e-9);
    stack.pop();
    EXPECT_FALSE(stack.clipBox());
    // Without a stack there is no outer clip to take over, so a reference with no clip of its own
    // gets none.
    EXPECT_EQ(acquireSpatialFilter(&inner, nullptr), nullptr);
}

} // namespace

namespace {

// A reference's own clip cuts the box that the stack keeps for its block; an inverted one leaves what lies outside
// its boundary, so it cuts nothing.
TEST(SpatialFilterVolume, AnOwnClipCutsTheBoxOfItsBlockUnlessInverted)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbObject* space = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(space, database.imp()->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
    auto* reference = new KoDbBlockReference(KoGePoint3d(10, 0, 0), database.imp()->paperSpaceId());
    KoDbObjectId id;
    ASSERT_EQ(KoDbBlockTableRecord::cast(space)->appendKoDbEntity(id, reference), Tarn::eOk);
    auto* filter = new KoDbSpatialFilter;
    ASSERT_EQ(KoDbIndexFilterManager::addFilter(reference, filter), Tarn::eOk);
    KoDbFilter* found = nullptr;
    ASSERT_EQ(KoDbIndexFilterManager::getFilter(reference, KoDbSpatialFilter::desc(), KoDb::kForWrite, found),
              Tarn::eOk);
    ASSERT_EQ(KoDbSpatialFilter::cast(found)->setDefinition(pointsOf({{10, 0}, {14, 2}}), KoGeVector3d::kZAxis, 0.0,
                                                            1.0, -1.0, true),
              Tarn::eOk);
    // The filter is closed before the loop because each round opens it again for writing.
    ASSERT_EQ(found->close(), Tarn::eOk);
    for (const bool inverted : {false, true}) {
        SCOPED_TRACE(inverted);
        ASSERT_EQ(KoDbIndexFilterManager::getFilter(reference, KoDbSpatialFilter::desc(), KoDb::kForWrite, found),
                  Tarn::eOk);
        ASSERT_EQ(KoDbSpatialFilter::cast(found)->setInverted(inverted), Tarn::eOk);
        // Closed again before acquireSpatialFilter, which opens the filter for itself.
        ASSERT_EQ(found->close(), Tarn::eOk);
        // A new stack has no box yet, so what is found afterwards comes from this reference's clip
        // alone.
        KoDbFilterStack stack;
        KoDbSpatialFilter* clip = acquireSpatialFilter(reference, &stack);
        ASSERT_NE(clip, nullptr);
        // This filter lives in the database and was handed out open, so it is closed here and not
        // deleted, unlike one made from an outer clip.
        ASSERT_EQ(clip->close(), Tarn::eOk);
        ASSERT_TRUE(stack.clipBox());
        if (inverted) {
            // Beyond 1e19 the box is as good as unbounded: the boundary's 4 has not cut it.
            EXPECT_GT(stack.clipBox()->maxPoint().x, 1e19);
        } else {
            // The clip drawn at 10..14 by 0..2, in the block placed at 10: 0..4 by 0..2.
            EXPECT_NEAR(stack.clipBox()->minPoint().x, 0.0, 1e-9);
            EXPECT_NEAR(stack.clipBox()->maxPoint().x, 4.0, 1e-9);
            // The depth is cut as well: the front clip at 1 is the top of the box.
            EXPECT_NEAR(stack.clipBox()->maxPoint().z, 1.0, 1e-9);
        }
    }
    ASSERT_EQ(reference->close(), Tarn::eOk);
    ASSERT_EQ(space->close(), Tarn::eOk);
}

// While clip frames are shown a clipped reference hands out its insertion point, the middle of the first side and
// the corners of its clip; a corner grip moves the sides it joins.
TEST(SpatialFilterVolume, AClippedReferenceGripsItsBoundary)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    // The frame setting has to be on before the grips are asked for, as the boundary's grips
    // depend on it.
    ASSERT_EQ(database.setXclipFrame(true), Tarn::eOk);
    KoDbObject* space = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(space, database.imp()->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
    // Placed at the origin without turn or scale, so points of the block and of the world are the
    // same numbers.
    auto* reference = new KoDbBlockReference(KoGePoint3d(0, 0, 0), database.imp()->paperSpaceId());
    KoDbObjectId id;
    ASSERT_EQ(KoDbBlockTableRecord::cast(space)->appendKoDbEntity(id, reference), Tarn::eOk);
    auto* filter = new KoDbSpatialFilter;
    ASSERT_EQ(KoDbIndexFilterManager::addFilter(reference, filter), Tarn::eOk);
    KoDbFilter* found = nullptr;
    ASSERT_EQ(KoDbIndexFilterManager::getFilter(reference, KoDbSpatialFilter::desc(), KoDb::kForWrite, found),
              Tarn::eOk);
    ASSERT_EQ(KoDbSpatialFilter::cast(found)->setDefinition(pointsOf({{0, 0}, {4, 2}}), KoGeVector3d::kZAxis, 0.0,
                                                            1e300, 1e300, true),
              Tarn::eOk);
    ASSERT_EQ(found->close(), Tarn::eOk);

    KoArray<KoDbGripData*> grips;
    ASSERT_EQ(reference->getGripPoints(grips, 1.0, 3, KoGeVector3d::kZAxis, 0), Tarn::eOk);
    // One insertion point, one middle of a side and four corners. The corners follow at 2 to 5, so
    // grips[4] is corner 2 at (4,2).
    ASSERT_EQ(grips.length(), 6);
    EXPECT_TRUE(grips[0]->gripPoint().isEqualTo(KoGePoint3d(0, 0, 0)));
    EXPECT_TRUE(grips[1]->gripPoint().isEqualTo(KoGePoint3d(2, 0, 0)));
    EXPECT_TRUE(grips[4]->gripPoint().isEqualTo(KoGePoint3d(4, 2, 0)));
    KoArray<void*> corner;
    // The move is told which grip is meant by its appData alone, not by its index or position.
    corner.append(grips[4]->appData());
    // Corner 2 goes from (4,2) to (5,3). Corner 0 stays at the origin, so the rectangle grows to
    // 0..5 by 0..3.
    ASSERT_EQ(reference->moveGripPointsAt(corner, KoGeVector3d(1, 1, 0), 0), Tarn::eOk);
    // Corner 0 onto corner 2 leaves no rectangle: the boundary stays, and the host is told.
    host.clearOutput();
    KoArray<void*> first;
    first.append(grips[2]->appData());
    // A shift of (5,3) puts corner 0 exactly on the moved corner 2. The call still answers eOk;
    // the refusal shows only in the host's output and in the unchanged boundary.
    ASSERT_EQ(reference->moveGripPointsAt(first, KoGeVector3d(5, 3, 0), 0), Tarn::eOk);
    EXPECT_NE(host.output().find(u"clip boundary invalid"), std::u16string::npos);
    KoArray<void*> insertion;
    insertion.append(grips[0]->appData());
    // The insertion grip moves the whole reference and leaves the boundary in the block alone.
    ASSERT_EQ(reference->moveGripPointsAt(insertion, KoGeVector3d(0, 5, 0), 0), Tarn::eOk);
    EXPECT_TRUE(reference->position().isEqualTo(KoGePoint3d(0, 5, 0)));
    reference->gripStatus(1);
    // The grip data were handed out to the caller, who deletes them once the last appData has been
    // used.
    for (KoDbGripData* grip : grips)
        delete grip;
    ASSERT_EQ(KoDbIndexFilterManager::getFilter(reference, KoDbSpatialFilter::desc(), KoDb::kForRead, found),
              Tarn::eOk);
    KoDbExtents bounds;
    // Bounds without a reference are in the block, so the move by 5 in y does not appear in them:
    // the largest y is the 3 from the corner grip. The smallest x of 0 shows that the refused move
    // left corner 0 in place.
    ASSERT_EQ(KoDbSpatialFilter::cast(found)->queryBounds(bounds), Tarn::eOk);
    EXPECT_NEAR(bounds.maxPoint().x, 5.0, 1e-9);
    EXPECT_NEAR(bounds.maxPoint().y, 3.0, 1e-9);
    EXPECT_NEAR(bounds.minPoint().x, 0.0, 1e-9);
    ASSERT_EQ(found->close(), Tarn::eOk);
    ASSERT_EQ(reference->close(), Tarn::eOk);
    ASSERT_EQ(space->close(), Tarn::eOk);
}

} // namespace

namespace {

// A drawing file has no field for an inverted clip: it comes back inverted all the same.
TEST(SpatialFilterFiling, AnInvertedClipComesBackFromADrawingFile)
{
    kodb::test::TestHost host;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kodb-clips";
    std::filesystem::create_directories(folder);
    const std::u16string name = (folder / "inverted.zsf").u16string();
    // The handle is what the saved object and the one read back have in common. An object id
    // belongs to its own database, so it could not be used after the scope below.
    KoDbHandle handle;
    {
        KoDbObjectId id;
        KoDbDatabase database(true, true);
        KoDbObject* space = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(space, database.imp()->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
        auto* reference = new KoDbBlockReference(KoGePoint3d(0, 0, 0), database.imp()->paperSpaceId());
        ASSERT_EQ(KoDbBlockTableRecord::cast(space)->appendKoDbEntity(id, reference), Tarn::eOk);
        handle = id.handle();
        auto* filter = new KoDbSpatialFilter;
        // Only the inverted state is set and no boundary, so the state has to come through filing
        // by itself.
        ASSERT_EQ(filter->setInverted(true), Tarn::eOk);
        ASSERT_EQ(KoDbIndexFilterManager::addFilter(reference, filter), Tarn::eOk);
        // Both objects are closed before the save, so that nothing is still open for writing when
        // the file is made.
        ASSERT_EQ(reference->close(), Tarn::eOk);
        ASSERT_EQ(space->close(), Tarn::eOk);
        ASSERT_EQ(database.saveAs(name.c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
    }
    // Built with false where the other databases here have true, as its contents are to come from
    // the file.
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
    // Ends the reading from the file, so that the database no longer depends on it when the folder
    // is removed.
    ASSERT_EQ(back.closeInput(true), Tarn::eOk);
    KoDbObjectId backId;
    // Turns the kept handle into an id of the new database; false means that an unknown handle is
    // not to create an object.
    ASSERT_EQ(back.getKoDbObjectId(backId, false, handle), Tarn::eOk);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, backId, KoDb::kForRead), Tarn::eOk);
    KoDbFilter* found = nullptr;
    ASSERT_EQ(KoDbIndexFilterManager::getFilter(KoDbBlockReference::cast(object), KoDbSpatialFilter::desc(),
                                                KoDb::kForRead, found),
              Tarn::eOk);
    EXPECT_TRUE(KoDbSpatialFilter::cast(found)->isInverted());
    ASSERT_EQ(found->close(), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    std::filesystem::remove_all(folder);
}

} // namespace

namespace {

// A copy carried through a matrix: a rectangle comes back as its four corners, moved; a shift along the normal
// lifts the plane and both clips.
TEST(SpatialFilterCopy, ACopyCarriesTheClipThroughTheMatrix)
{
    KoDbSpatialFilter filter;
    KoDbSpatialFilter* copy = nullptr;
    ASSERT_EQ(filter.setDefinition(pointsOf({{0, 0}, {2, 1}}), KoGeVector3d::kZAxis, 1.0, 4.0, -2.0, true), Tarn::eOk);
    KoGeMatrix3d flat;
    // Scaling by 0 takes all points to one, so no plane or boundary could be carried through it.
    flat.setToScaling(0.0);
    EXPECT_EQ(filter.getTransformedCopy(flat, copy), Tarn::eInvalidInput);
    EXPECT_EQ(copy, nullptr);

    ASSERT_EQ(filter.getTransformedCopy(KoGeMatrix3d::translation(KoGeVector3d(5, 0, 3)), copy), Tarn::eOk);
    // The copy is in no database and belongs to the caller; the unique_ptr takes it before an
    // ASSERT can leave the test.
    std::unique_ptr<KoDbSpatialFilter> owned(copy);
    KoGePoint2dArray points;
    KoGeVector3d normal;
    double elevation = 0, front = 0, back = 0;
    bool enabled = false;
    ASSERT_EQ(copy->getDefinition(points, normal, elevation, front, back, enabled), Tarn::eOk);
    const KoGePoint2d expected[] = {{5, 0}, {7, 0}, {7, 1}, {5, 1}};
    ASSERT_EQ(points.length(), 4);
    // The corners keep their order as well as their places: (0,0), (2,0), (2,1) and (0,1), each
    // moved by 5 in x. The shift of 3 in z shows only in the heights.
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(points[i].x, expected[i].x, 1e-9);
        EXPECT_NEAR(points[i].y, expected[i].y, 1e-9);
    }
    EXPECT_TRUE(normal.isEqualTo(KoGeVector3d::kZAxis));
    EXPECT_NEAR(elevation, 4.0, 1e-9);
    EXPECT_NEAR(front, 7.0, 1e-9);
    EXPECT_NEAR(back, 1.0, 1e-9);
    EXPECT_TRUE(enabled);

    // Turned upside down, the plane's normal turns with it and the clip keeps its place.
    KoDbSpatialFilter* turned = nullptr;
    ASSERT_EQ(filter.getTransformedCopy(KoGeMatrix3d::rotation(std::numbers::pi, KoGeVector3d::kXAxis), turned),
              Tarn::eOk);
    std::unique_ptr<KoDbSpatialFilter> ownedTurned(turned);
    KoDbExtents before, after;
    // Bounds are compared and not boundary points, because points are given in the plane's own
    // axes, and those change when the normal turns over.
    ASSERT_EQ(filter.queryBounds(before), Tarn::eOk);
    ASSERT_EQ(turned->queryBounds(after), Tarn::eOk);
    ASSERT_EQ(turned->getDefinition(points, normal, elevation, front, back, enabled), Tarn::eOk);
    EXPECT_TRUE(normal.isEqualTo(-KoGeVector3d::kZAxis));
    EXPECT_NEAR(after.minPoint().x, before.minPoint().x, 1e-9);
    EXPECT_NEAR(after.maxPoint().x, before.maxPoint().x, 1e-9);
    // Half a turn about x takes y to -y, so the range 0..1 becomes -1..0: the old maximum,
    // negated, is the new minimum. The x range stays as it was.
    EXPECT_NEAR(after.minPoint().y, -before.maxPoint().y, 1e-9);
    EXPECT_NEAR(after.maxPoint().y, -before.minPoint().y, 1e-9);
}

} // namespace
