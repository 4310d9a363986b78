#pragma once

// A small drawing of a few kinds of object, for tests that read and write whole files and want them small: a layer,
// lines on it, a text, a block with a line and a reference to the block.

#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/entities/curves/line.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/text/entities/text.h>

#include "support/drawing_helpers.h"

#include <gtest/gtest.h>

namespace kodb::test {

inline void fillSmallDrawing(KoDbDatabase& database)
{
    KoDbLayerTable* layers = nullptr;
    ASSERT_EQ(database.getSymbolTable(layers, KoDb::kForWrite), Tarn::eOk);
    const KoDbObjectId walls = addNamedRecord<KoDbLayerTableRecord>(*layers, u"Walls");
    ASSERT_EQ(layers->close(), Tarn::eOk);
    for (int i = 0; i < 3; ++i) {
        auto* line = new KoDbLine(KoGePoint3d(i, 0, 0), KoGePoint3d(i + 1, 1, 0));
        ASSERT_EQ(line->setLayer(walls), Tarn::eOk);
        appendToBlock(database.currentSpaceId(), line);
    }
    appendToBlock(database.currentSpaceId(), new KoDbText(KoGePoint3d(5, 5, 0), u"A text of its own"));
    const KoDbObjectId block = addBlock(database, u"Mark");
    appendToBlock(block, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 2, 0)));
    appendToBlock(database.currentSpaceId(), new KoDbBlockReference(KoGePoint3d(7, 7, 0), block));
}

} // namespace kodb::test
