// Boundary edges of the kinds of entity that bound a hatch other than by their curves.

#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/entities/multilines/mline.h>
#include <kodb/entities/planar/face.h>
#include <kodb/entities/planar/point.h>
#include <kodb/entities/planar/solid.h>
#include <kodb/entities/planar/trace.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/geometry/curves/curve2d.h>
#include <kodb/text/entities/text.h>

#include "entities/hatches/hatch_imp.h"
#include "entities/hatches/loops/hatch_boundary.h"
#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<KoGePoint2d> startsOf(const KoHatchEdgeList& edges)
{
    std::vector<KoGePoint2d> points;
    for (int i = 0; i < edges.numEdges(); ++i) {
        KoGePoint2d p;
        EXPECT_TRUE(edges.edges[i]->hasStartPoint(p));
        points.push_back(p);
    }
    return points;
}

// A point that explodes into the pieces it is given, asking for them to be exploded again.
class ExplodingPoint : public KoDbPoint
{
public:
    ExplodingPoint(std::vector<KoDbEntity*> pieces, Tarn::ErrorStatus status) : mPieces(pieces), mStatus(status) {}
    ~ExplodingPoint() override
    {
        for (KoDbEntity* piece : mPieces)
            delete piece;
    }
    Tarn::ErrorStatus explode(KoArray<KoDbEntity*>& pieces) const override
    {
        for (KoDbEntity* piece : mPieces)
            pieces.append(piece);
        mPieces.clear();
        return mStatus;
    }

private:
    mutable std::vector<KoDbEntity*> mPieces;
    Tarn::ErrorStatus mStatus;
};

} // namespace

// A trace and a 2D solid run round their corners 1, 2, 4, 3, as a box that the pattern keeps clear of.
TEST(HatchEntityEdges, TracesAndSolidsGiveTheirOutlineAsATextBox)
{
    KoDbHatch hatch;
    const KoDbImpHatch& imp = *hatch.hatchImp();
    const KoGePoint3d p0(0, 0, 0), p1(4, 0, 0), p2(0, 2, 0), p3(4, 2, 0);
    KoDbTrace trace(p0, p1, p2, p3);
    KoDbSolid solid(p0, p1, p2, p3);
    for (const KoDbEntity* entity : {static_cast<const KoDbEntity*>(&trace), static_cast<const KoDbEntity*>(&solid)}) {
        kodb::EntityEdges out;
        ASSERT_EQ(kodb::makeEdgesFromDbEntity(imp, *entity, out), Tarn::eOk);
        ASSERT_EQ(out.loopCounts, std::vector<int>{4});
        ASSERT_EQ(out.loopTypes, std::vector<std::int32_t>{KoDbHatch::kTextbox});
        const auto starts = startsOf(out.edges);
        ASSERT_EQ(starts.size(), 4u);
        EXPECT_TRUE(starts[2].isEqualTo(KoGePoint2d(4, 2)));
        EXPECT_TRUE(starts[3].isEqualTo(KoGePoint2d(0, 2)));
    }
    kodb::EntityEdges refused;
    EXPECT_EQ(kodb::makeEdgesFromDbEntity(imp, hatch, refused), Tarn::eInvalidInput);
    // A 3D face is no box: its outline is a plain loop.
    KoDbFace face(p0, p1, p3, p2);
    kodb::EntityEdges outline;
    ASSERT_EQ(kodb::makeEdgesFromDbEntity(imp, face, outline), Tarn::eOk);
    EXPECT_EQ(outline.loopCounts, std::vector<int>{4});
    EXPECT_EQ(outline.loopTypes, std::vector<std::int32_t>{KoDbHatch::kDefault});
}

// A line without length in the hatch plane, drawn so or seen end on, makes no edge; an entity that gives no edges
// makes no loop.
TEST(HatchEntityEdges, WhatBoundsNothingIsRefused)
{
    KoDbDatabase drawing;
    const KoDbObjectId space = drawing.currentSpaceId();
    KoDbHatch hatch;
    const KoDbImpHatch& imp = *hatch.hatchImp();
    for (const auto& [a, b] : {std::pair{KoGePoint3d(1, 1, 0), KoGePoint3d(1, 1, 0)},
                               std::pair{KoGePoint3d(1, 1, 0), KoGePoint3d(1, 1, 5)}}) {
        const KoDbLine line(a, b);
        kodb::EntityEdges out;
        EXPECT_EQ(kodb::makeEdgesFromDbEntity(imp, line, out), Tarn::eInvalidInput);
        EXPECT_EQ(out.edges.numEdges(), 0);
    }
    kodb::test::TestHost host;
    const KoDbObjectId empty = kodb::test::appendToBlock(space, new KoDbText(KoGePoint3d(0, 0, 0), u""));
    std::vector<KoHatchBoundaryLoop> loops;
    EXPECT_EQ(kodb::makeLoopsFromDbEntity(imp, empty, true, loops), Tarn::eInvalidInput);
    EXPECT_TRUE(loops.empty());
}

// A circle drawn from the other side is projected into the hatch plane; a 3D polyline goes through its explosion.
TEST(HatchEntityEdges, CurvesOfTheOtherSideAndPolylinesBecomeOneLoop)
{
    KoDbHatch hatch;
    const KoDbImpHatch& imp = *hatch.hatchImp();
    KoDbCircle circle(KoGePoint3d(1, 2, 0), KoGeVector3d(0, 0, -1), 3.0);
    kodb::EntityEdges out;
    ASSERT_EQ(kodb::makeEdgesFromDbEntity(imp, circle, out), Tarn::eOk);
    ASSERT_EQ(out.loopCounts, std::vector<int>{1});
    EXPECT_EQ(out.edges.kinds[0], KoDbHatch::kCirArc);
    KoArray<KoGePoint3d> vertices;
    for (const KoGePoint3d& p : {KoGePoint3d(0, 0, 0), KoGePoint3d(5, 0, 0), KoGePoint3d(5, 5, 0)})
        vertices.append(p);
    KoDb3dPolyline polyline(KoDb::k3dSimplePoly, vertices, true);
    ASSERT_EQ(kodb::makeEdgesFromDbEntity(imp, polyline, out), Tarn::eOk);
    ASSERT_EQ(out.loopCounts, (std::vector<int>{1, 3}));
    EXPECT_EQ(out.loopTypes, (std::vector<std::int32_t>{0, 0}));
}

// An explosion that asks for a piece to be exploded again goes on with the pieces after it.
TEST(HatchEntityEdges, PiecesAfterOneExplodedAgainAreKept)
{
    auto* inner = new ExplodingPoint({new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0))}, Tarn::eOk);
    ExplodingPoint outer({inner, new KoDbLine(KoGePoint3d(1, 0, 0), KoGePoint3d(1, 1, 0))}, Tarn::eExplodeAgain);
    KoArray<KoDbEntity*> pieces;
    ASSERT_EQ(kodb::explodeToEntities(outer, pieces), Tarn::eOk);
    ASSERT_EQ(pieces.length(), 2);
    for (int i = 0; i < pieces.length(); ++i) {
        EXPECT_NE(KoDbLine::cast(pieces[i]), nullptr);
        delete pieces[i];
    }
}

// A block reference makes a loop of each entity of its block, placed where the reference puts them.
TEST(HatchEntityEdges, ABlockReferenceGivesALoopForEachOfItsEntities)
{
    KoDbDatabase drawing;
    const KoDbObjectId block = kodb::test::addBlock(drawing, u"FRAME");
    auto* square = new KoDbPolyline;
    for (unsigned int i = 0; i < 4; ++i)
        ASSERT_EQ(square->addVertexAt(i, KoGePoint2d(i == 1 || i == 2 ? 2 : 0, i >= 2 ? 2 : 0)), Tarn::eOk);
    square->setClosed(true);
    kodb::test::appendToBlock(block, square);
    kodb::test::appendToBlock(block, new KoDbCircle(KoGePoint3d(1, 1, 0), KoGeVector3d::kZAxis, 0.5));
    KoDbBlockReference reference(KoGePoint3d(10, 0, 0), block);
    KoDbHatch hatch;
    kodb::EntityEdges out;
    ASSERT_EQ(kodb::makeEdgesFromDbEntity(*hatch.hatchImp(), reference, out), Tarn::eOk);
    ASSERT_EQ(out.loopCounts, (std::vector<int>{4, 1}));
    KoGePoint2d start;
    ASSERT_TRUE(out.edges.edges[0]->hasStartPoint(start));
    EXPECT_TRUE(start.isEqualTo(KoGePoint2d(10, 0)));
    // The block of a hatch gives no edges.
    const KoDbObjectId own = kodb::test::addBlock(drawing, u"*X1");
    ASSERT_FALSE(own.isNull());
    kodb::test::appendToBlock(own, new KoDbCircle(KoGePoint3d(1, 1, 0), KoGeVector3d::kZAxis, 0.5));
    KoDbBlockReference ofHatch(KoGePoint3d(0, 0, 0), own);
    kodb::EntityEdges none;
    EXPECT_EQ(kodb::makeEdgesFromDbEntity(*hatch.hatchImp(), ofHatch, none), Tarn::eInvalidInput);
    EXPECT_TRUE(none.loopCounts.empty());
}

// A closed multiline of unbroken elements gives a loop of each element; an open one a single loop of its edges.
TEST(HatchEntityEdges, AClosedMultilineGivesALoopOfEachElement)
{
    kodb::test::TestHost host;
    KoDbDatabase drawing(true, true);
    host.setWorkingDatabase(&drawing);
    KoDbHatch hatch;
    for (const bool closed : {true, false}) {
        KoDbMline mline;
        ASSERT_EQ(mline.setStyle(drawing.cmlstyleID()), Tarn::eOk);
        ASSERT_EQ(mline.setNormal(KoGeVector3d::kZAxis), Tarn::eOk);
        for (const KoGePoint3d& p :
             {KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(10, 10, 0), KoGePoint3d(0, 10, 0)})
            ASSERT_EQ(mline.appendSeg(p), Tarn::eOk);
        ASSERT_EQ(mline.setClosedMline(closed), Tarn::eOk);
        kodb::EntityEdges out;
        ASSERT_EQ(kodb::makeEdgesFromDbEntity(*hatch.hatchImp(), mline, out), Tarn::eOk);
        if (closed) {
            ASSERT_EQ(out.loopCounts, (std::vector<int>{4, 4}));
        } else {
            ASSERT_EQ(out.loopCounts.size(), 1u);
        }
    }
    host.setWorkingDatabase(nullptr);
}
