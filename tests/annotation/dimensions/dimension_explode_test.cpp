// A dimension broken up into the entities that draw it: copies of its block's lines, arrowheads and text without
// the definition points, on the dimension's layer and in its colour where they leave the colour to the block.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/planar/point.h>
#include <kodb/entities/planar/solid.h>

#include "annotation/dimensions/layout_fixture.h"
#include "support/recording_draw.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using kodb::test::describe;
using kodb::test::Lines;
using ExplodeTest = kodb::test::DimensionLayoutTest;

TEST_F(ExplodeTest, PiecesOfTheCurrentScale)
{
    auto* made = new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 2, 0));
    ASSERT_EQ(made->setDimensionText(u" "), Tarn::eOk);
    ASSERT_EQ(made->setColorIndex(3), Tarn::eOk);
    const KoDbObjectId id = add(made);

    KoDbDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForRead), Tarn::eOk);
    const KoDbObjectId layer = dimension->layerId();
    KoArray<KoDbEntity*> raw;
    EXPECT_EQ(dimension->explode(raw), Tarn::eOk);
    const Lines block = kodb::test::blockContentsOf(dimension->dimBlockId());
    ASSERT_EQ(dimension->close(), Tarn::eOk);
    std::vector<std::unique_ptr<KoDbEntity>> pieces;
    for (int i = 0; i < raw.length(); ++i)
        pieces.emplace_back(raw[i]);

    // Two extension lines, the dimension line and two arrowheads (the text " " draws nothing), as the block has
    // them; the dimension's colour stands in for the block colour that the style gives them.
    Lines lines;
    std::size_t solids = 0;
    for (const auto& piece : pieces) {
        ASSERT_NE(piece, nullptr);
        EXPECT_EQ(KoDbPoint::cast(piece.get()), nullptr);
        EXPECT_TRUE(piece->objectId().isNull());
        EXPECT_EQ(piece->layerId(), layer);
        EXPECT_EQ(piece->colorIndex(), 3);
        if (const auto* line = KoDbLine::cast(piece.get()))
            lines.push_back("line " + describe(line->startPoint()) + " " + describe(line->endPoint()));
        solids += KoDbSolid::cast(piece.get()) ? 1 : 0;
    }
    EXPECT_EQ(pieces.size(), block.size());
    EXPECT_EQ(lines, (Lines{"line 0,0.0625,0 0,2.18,0", "line 10,0.0625,0 10,2.18,0", "line 0.18,2,0 9.82,2,0"}));
    EXPECT_EQ(solids, 2u);
}

} // namespace
