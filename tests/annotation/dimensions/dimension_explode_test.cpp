// A dimension broken up into the entities that draw it: copies of its block's lines, arrowheads and text without
// the definition points, on the dimension's layer and in its colour where they leave the colour to the block.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/planar/point.h>
#include <kodb/entities/planar/solid.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/text/entities/text.h>

#include "annotation/dimensions/layout_fixture.h"
#include "support/recording_draw.h"

#include <gtest/gtest.h>

#include <initializer_list>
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

// A line that leaves colour, line weight and linetype to the block takes the dimension's; a text of colour 1
// keeps its own; the definition points stay behind; both go onto the dimension's layer and are carried by the
// block transform (here a move by (5,5) that the block has not yet been rebuilt for).
TEST_F(ExplodeTest, WhatTheBlockLeavesToTheDimension)
{
    auto* layer = new KoDbLayerTableRecord;
    ASSERT_EQ(layer->setName(u"Dimensions"), Tarn::eOk);
    KoDbLayerTable* layers = nullptr;
    ASSERT_EQ(mDrawing.getSymbolTable(layers, KoDb::kForWrite), Tarn::eOk);
    KoDbObjectId layerId;
    ASSERT_EQ(layers->add(layerId, layer), Tarn::eOk);
    ASSERT_EQ(layer->close(), Tarn::eOk);
    ASSERT_EQ(layers->close(), Tarn::eOk);

    auto* made = new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 2, 0));
    ASSERT_EQ(made->setDimensionText(u" "), Tarn::eOk);
    ASSERT_EQ(made->setLayer(layerId), Tarn::eOk);
    ASSERT_EQ(made->setColorIndex(3), Tarn::eOk);
    ASSERT_EQ(made->setLineWeight(KoDb::kLnWt050), Tarn::eOk);
    ASSERT_EQ(made->setLinetype(mDrawing.continuousLinetype()), Tarn::eOk);
    const KoDbObjectId id = add(made);

    // The block's contents replaced by hand.
    KoDbDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForRead), Tarn::eOk);
    const KoDbObjectId blockId = dimension->dimBlockId();
    ASSERT_EQ(dimension->close(), Tarn::eOk);
    KoDbBlockTableRecord* block = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(block, blockId, KoDb::kForWrite), Tarn::eOk);
    KoDbBlockTableRecordIterator* raw = nullptr;
    ASSERT_EQ(block->newIterator(raw), Tarn::eOk);
    std::unique_ptr<KoDbBlockTableRecordIterator> iterator(raw);
    for (; !iterator->done(); iterator->step()) {
        KoDbEntity* entity = nullptr;
        ASSERT_EQ(iterator->getEntity(entity, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(entity->erase(), Tarn::eOk);
        ASSERT_EQ(entity->close(), Tarn::eOk);
    }
    auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
    ASSERT_EQ(line->setColorIndex(0), Tarn::eOk);
    ASSERT_EQ(line->setLineWeight(KoDb::kLnWtByBlock), Tarn::eOk);
    ASSERT_EQ(line->setLinetype(mDrawing.byBlockLinetype()), Tarn::eOk);
    auto text = makeText(u"A");
    ASSERT_EQ(text->setColorIndex(1), Tarn::eOk);
    ASSERT_EQ(text->setLineWeight(KoDb::kLnWt025), Tarn::eOk);
    for (KoDbEntity* entity : std::initializer_list<KoDbEntity*>{
             line, text.release(), new KoDbPoint(KoGePoint3d(0, 0, 0)), new KoDbPoint(KoGePoint3d(10, 0, 0))}) {
        ASSERT_EQ(block->appendKoDbEntity(entity), Tarn::eOk);
        ASSERT_EQ(entity->close(), Tarn::eOk);
    }
    ASSERT_EQ(block->close(), Tarn::eOk);

    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(dimension->setBlockInsertPoint(KoGePoint3d(5, 5, 0)), Tarn::eOk);
    KoArray<KoDbEntity*> exploded;
    EXPECT_EQ(dimension->explode(exploded), Tarn::eOk);
    EXPECT_EQ(dimension->close(), Tarn::eOk);
    std::vector<std::unique_ptr<KoDbEntity>> pieces;
    for (int i = 0; i < exploded.length(); ++i)
        pieces.emplace_back(exploded[i]);

    ASSERT_EQ(pieces.size(), 2u);
    const auto* copy = KoDbLine::cast(pieces[0].get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(describe(copy->startPoint()) + " " + describe(copy->endPoint()), "5,5,0 6,5,0");
    EXPECT_EQ(copy->colorIndex(), 3);
    EXPECT_EQ(copy->lineWeight(), KoDb::kLnWt050);
    EXPECT_EQ(copy->linetypeId(), mDrawing.continuousLinetype());
    const auto* letter = KoDbText::cast(pieces[1].get());
    ASSERT_NE(letter, nullptr);
    EXPECT_EQ(describe(letter->position()), "6,7,0");
    EXPECT_EQ(letter->colorIndex(), 1);
    EXPECT_EQ(letter->lineWeight(), KoDb::kLnWt025);
    for (const auto& piece : pieces)
        EXPECT_EQ(piece->layerId(), layerId);
}

} // namespace
