// A piece of a dimension's graphics as a sub-entity: its world copy and the snaps on it.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/entities/entity_types.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/planar/solid.h>
#include <kodb/geometry/linear/matrix3d.h>

#include "annotation/dimensions/layout_fixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class SubentTest : public kodb::test::DimensionLayoutTest
{
protected:
    void SetUp() override
    {
        DimensionLayoutTest::SetUp();
        // The X axis from 0 to 10 with its line at y = 2 and arrowheads 0.18 long; no text.
        auto* made = new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 2, 0));
        ASSERT_EQ(made->setDimensionText(u" "), Tarn::eOk);
        mId = add(made);
    }
    // The first entity of the dimension's block that the test takes.
    template <class T>
    KoDbObjectId firstOfBlock(const std::function<bool(const T&)>& wanted = {})
    {
        KoDbDimension* dimension = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(dimension, mId, KoDb::kForRead), Tarn::eOk);
        const KoDbObjectId blockId = dimension ? dimension->dimBlockId() : KoDbObjectId();
        if (dimension)
            (void)dimension->close();
        KoDbBlockTableRecord* block = nullptr;
        if (kodbOpenKoDbObject(block, blockId, KoDb::kForRead) != Tarn::eOk)
            return {};
        KoDbBlockTableRecordIterator* raw = nullptr;
        EXPECT_EQ(block->newIterator(raw), Tarn::eOk);
        std::unique_ptr<KoDbBlockTableRecordIterator> iterator(raw);
        KoDbObjectId found;
        for (; found.isNull() && !iterator->done(); iterator->step()) {
            KoDbEntity* entity = nullptr;
            if (iterator->getEntity(entity, KoDb::kForRead) != Tarn::eOk)
                continue;
            if (const T* piece = T::cast(entity); piece && (!wanted || wanted(*piece)))
                found = entity->objectId();
            (void)entity->close();
        }
        (void)block->close();
        return found;
    }
    KoDbFullSubentPath pathTo(KoDbObjectId piece) const
    {
        KoArray<KoDbObjectId> ids;
        ids.append(mId);
        ids.append(piece);
        return KoDbFullSubentPath(ids, KoDbSubentId(KoDb::kSubentEdge, 1));
    }

    KoDbObjectId mId;
};

TEST_F(SubentTest, APieceComesOutInWorldSpaceWhereverTheDimensionWent)
{
    const KoDbObjectId dimensionLine =
        firstOfBlock<KoDbLine>([](const KoDbLine& line) { return line.startPoint().y == 2.0; });
    ASSERT_FALSE(dimensionLine.isNull());
    KoDbDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, mId, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(dimension->transformBy(KoGeMatrix3d::translation(KoGeVector3d(0, 0, 3))), Tarn::eOk);
    std::unique_ptr<KoDbEntity> copy(dimension->subentPtr(pathTo(dimensionLine)));
    ASSERT_TRUE(copy);
    const auto* line = KoDbLine::cast(copy.get());
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->startPoint().isEqualTo(KoGePoint3d(0.18, 2, 3)));
    EXPECT_TRUE(line->endPoint().isEqualTo(KoGePoint3d(9.82, 2, 3)));
    // A path that holds no dimension is placed by this one's block.
    KoArray<KoDbObjectId> alone;
    alone.append(dimensionLine);
    copy.reset(dimension->subentPtr(KoDbFullSubentPath(alone, KoDbSubentId(KoDb::kSubentEdge, 1))));
    ASSERT_TRUE(copy);
    ASSERT_NE(KoDbLine::cast(copy.get()), nullptr);
    EXPECT_TRUE(KoDbLine::cast(copy.get())->startPoint().isEqualTo(KoGePoint3d(0.18, 2, 3)));

    // A path of another kind of sub-entity, or without ids, names no piece.
    KoDbFullSubentPath vertex = pathTo(dimensionLine);
    vertex.subentId() = KoDbSubentId(KoDb::kSubentVertex, 1);
    EXPECT_EQ(dimension->subentPtr(vertex), nullptr);
    EXPECT_EQ(dimension->subentPtr(KoDbFullSubentPath()), nullptr);
    ASSERT_EQ(dimension->close(), Tarn::eOk);
}

TEST_F(SubentTest, SnapsOnAPiece)
{
    KoDbDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, mId, KoDb::kForRead), Tarn::eOk);
    const KoGeMatrix3d topView;
    const auto snap = [&](std::int32_t mode, KoDbObjectId piece, const KoGePoint3d& pick) {
        KoGePoint3dArray points;
        KoArray<std::int32_t> ids;
        EXPECT_EQ(dimension->getOsnapPoints(mode, pathTo(piece), pick, pick, topView, points, ids), Tarn::eOk);
        return points;
    };
    // The node snap offers the defining points and the text, whatever the piece.
    EXPECT_EQ(snap(KoDb::kOsModeNode, KoDbObjectId(), KoGePoint3d()).length(), 4);

    // An arrowhead (0.18,2.03) (0.18,1.97) (0,2) snaps on the side whose line lies nearest the pick: the back
    // for a pick just inside it, the upper slope for one just above that.
    const KoDbObjectId arrowhead = firstOfBlock<KoDbSolid>([](const KoDbSolid& solid) {
        KoGePoint3d tip;
        return solid.getPointAt(2, tip) == Tarn::eOk && tip.x == 0.0;
    });
    ASSERT_FALSE(arrowhead.isNull());
    KoGePoint3dArray back = snap(KoDb::kOsModeMid, arrowhead, KoGePoint3d(0.17, 2, 0));
    ASSERT_EQ(back.length(), 1);
    EXPECT_TRUE(back[0].isEqualTo(KoGePoint3d(0.18, 2, 0)));
    KoGePoint3dArray upper = snap(KoDb::kOsModeMid, arrowhead, KoGePoint3d(0.09, 2.03, 0));
    ASSERT_EQ(upper.length(), 1);
    EXPECT_TRUE(upper[0].isEqualTo(KoGePoint3d(0.09, 2.015, 0)));

    KoGePoint3dArray points;
    KoArray<std::int32_t> ids;
    EXPECT_EQ(dimension->getOsnapPoints(KoDb::kOsModeEnd, KoDbFullSubentPath(), KoGePoint3d(), KoGePoint3d(), topView,
                                        points, ids),
              Tarn::eInvalidInput);
    ASSERT_EQ(dimension->close(), Tarn::eOk);
}

} // namespace
