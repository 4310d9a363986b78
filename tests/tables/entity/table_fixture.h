#pragma once

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/line.h>
#include <kodb/tables/entity/table.h>
#include <kodb/text/entities/mtext.h>

#include "support/drawing_helpers.h"
#include "text/entities/text_fixture.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kodb::test {

/// A drawing whose standard text style has the font of known metrics (n characters at height h are 0.75 n h wide),
/// with tables made in model space.
class TableTest : public TextTest
{
protected:
    /// A table of the size at the origin, in model space, closed; its rows and columns 1 unit.
    KoDbObjectId addTable(std::int32_t rows, std::int32_t columns, double size = 1.0)
    {
        auto* table = new KoDbTable();
        table->setDatabaseDefaults(&mDrawing);
        EXPECT_EQ(table->setSize(rows, columns), Tarn::eOk);
        for (std::int32_t r = 0; r < rows; ++r)
            EXPECT_EQ(table->setRowHeight(r, size), Tarn::eOk);
        for (std::int32_t c = 0; c < columns; ++c)
            EXPECT_EQ(table->setColumnWidth(c, size), Tarn::eOk);
        return add(table);
    }

    /// What the table's block holds, by class name.
    std::map<std::string, int> blockCounts(KoDbObjectId tableId)
    {
        std::map<std::string, int> counts;
        for (const KoDbObjectId& id : blockEntities(tableId)) {
            KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForRead);
            if (entity.status() == Tarn::eOk)
                ++counts[KoString(entity->isA()->name()).kszPtr()];
        }
        return counts;
    }

    std::vector<KoDbObjectId> blockEntities(KoDbObjectId tableId)
    {
        std::vector<KoDbObjectId> ids;
        KoDbObjectPointer<KoDbTable> table(tableId, KoDb::kForRead);
        if (table.status() != Tarn::eOk)
            return ids;
        KoDbObjectPointer<KoDbBlockTableRecord> block(table->blockTableRecord(), KoDb::kForRead);
        if (block.status() != Tarn::eOk)
            return ids;
        KoDbBlockTableRecordIterator* it = nullptr;
        if (block->newIterator(it) != Tarn::eOk)
            return ids;
        for (; !it->done(); it->step()) {
            KoDbObjectId id;
            if (it->getEntityId(id) == Tarn::eOk)
                ids.push_back(id);
        }
        delete it;
        return ids;
    }
};

} // namespace kodb::test
