/*
 * Holds recorded solids to the modeler's cap on history nodes: first the bare arithmetic check,
 * then a real solid grown until it is full. The second test grows a box's history by uniting it
 * with shifted copies, then tries a colour change, a fillet, a chamfer and a subtraction, which
 * must fail with eModelerCountLimit. The node count and volume at the full state are the reference
 * that shows the refusals changed nothing.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/solids/entities/solid3d.h>
#include <kodb/solids/history/history.h>

#include "entities/modeler_base/modeler_calls.h"
#include "solids/entities/solid3d_imp.h"
#include "solids/entities/solid_support.h"

#include <memory>

namespace {

using namespace kodb::test;

class NodeLimit : public SolidTest
{
protected:
    static std::uint32_t nodesOf(const KoDb3dSolid& solid)
    {
        return static_cast<const KoDbImp3dSolid*>(solid.imp())->historyNodeCount();
    }
};

TEST_F(NodeLimit, TheCheckAllowsUpToTheModelersLimit)
{
    const std::uint32_t limit = kodb::modelerGetCountLimit();
    ASSERT_GT(limit, 2u);
    EXPECT_EQ(kodb::checkModelerCountLimit(limit - 1, 1), Tarn::eOk);
    EXPECT_EQ(kodb::checkModelerCountLimit(0, limit), Tarn::eOk);
    EXPECT_EQ(kodb::checkModelerCountLimit(limit, 1), Tarn::eModelerCountLimit);
    // In 32 bits 0xffffffff + 2 wraps round to 1, which would look well below the limit, so the
    // check must not rest on a wrapped sum.
    EXPECT_EQ(kodb::checkModelerCountLimit(0xffffffffu, 2), Tarn::eModelerCountLimit);
}

// A solid united again and again with a copy of itself doubles its history each time (and one node more): with 63
// nodes on each side the union just fits, and then the solid can take no further recorded step, whose failure
// leaves body and history as they were.
TEST_F(NodeLimit, RecordedStepsStopAtTheModelersLimitAndChangeNothing)
{
    KoDbDatabase drawing;
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
    ASSERT_EQ(solid->createBox(2, 2, 2), Tarn::eOk);
    ASSERT_EQ(nodesOf(*solid), 1u);
    const std::uint32_t limit = kodb::modelerGetCountLimit();
    ASSERT_EQ(limit, 127u);
    // The count runs 1, 3, 7, 15, 31, 63, 127. The condition tests the size after the next union:
    // at 63 nodes that is 127 and still fits, at 127 it would be 255 and the loop ends.
    while (2 * nodesOf(*solid) + 1 <= limit) {
        const std::uint32_t before = nodesOf(*solid);
        auto* copy = KoDb3dSolid::cast(solid->clone());
        ASSERT_NE(copy, nullptr);
        const KoDbObjectId copyId = appendToBlock(drawing.currentSpaceId(), copy);
        KoDbObjectPointer<KoDb3dSolid> other(copyId, KoDb::kForWrite);
        ASSERT_EQ(other->transformBy(KoGeMatrix3d::translation(KoGeVector3d(1, 0, 0))), Tarn::eOk);
        ASSERT_EQ(solid->booleanOper(KoDb::kBoolUnite, other.object()), Tarn::eOk) << before;
        ASSERT_EQ(nodesOf(*solid), 2 * before + 1);
        ASSERT_EQ(other->erase(), Tarn::eOk);
    }
    ASSERT_EQ(nodesOf(*solid), limit);
    const double volume = volumeOf(*solid);
    // Six unions, each with a copy shifted by 1 along x, stretch the box from length 2 to 8 over a
    // 2 by 2 section: 8 * 4 = 32.
    EXPECT_NEAR(volume, (2.0 + 6.0) * 4.0, 1e-6);

    std::vector<KoDbSubentId> faces = subentsOf(*solid, KoDb::kSubentFace);
    ASSERT_FALSE(faces.empty());
    KoCmColor red;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    EXPECT_EQ(solid->setSubentColor(faces[0], red), Tarn::eModelerCountLimit);
    std::vector<KoDbSubentId> edges = subentsOf(*solid, KoDb::kSubentEdge);
    ASSERT_FALSE(edges.empty());
    KoArray<KoDbSubentId*> chosen;
    (void)chosen.append(&edges[0]);
    KoGeDoubleArray radii;
    KoGeDoubleArray none;
    (void)radii.append(0.1);
    (void)none.append(0.0);
    EXPECT_EQ(solid->filletEdges(chosen, radii, none, none), Tarn::eModelerCountLimit);
    EXPECT_EQ(solid->chamferEdges(chosen, faces[0], 0.1, 0.1), Tarn::eModelerCountLimit);

    auto* tool = new KoDb3dSolid;
    const KoDbObjectId toolId = appendToBlock(drawing.currentSpaceId(), tool);
    KoDbObjectPointer<KoDb3dSolid> other(toolId, KoDb::kForWrite);
    ASSERT_EQ(other->createSphere(0.5), Tarn::eOk);
    EXPECT_EQ(solid->booleanOper(KoDb::kBoolSubtract, other.object()), Tarn::eModelerCountLimit);
    // The refused subtraction must leave the tool its body as well.
    EXPECT_FALSE(other->isNull());
    EXPECT_EQ(nodesOf(*solid), limit);
    EXPECT_NEAR(volumeOf(*solid), volume, 1e-9);
}

} // namespace
