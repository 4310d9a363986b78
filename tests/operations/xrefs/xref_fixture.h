#pragma once

// Drawings on disk to attach: each a file with a line on a layer of its own, optionally placing other drawings.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/line.h>
#include <kodb/operations/xrefs/xref_graph.h>
#include <kodb/operations/xrefs/xrefs.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_record.h>
#include <kodb/symbols/linetypes/linetype_table.h>

#include "support/drawing_helpers.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kodb::test::xrefs {

/// A new drawing with one line from (0,0) to (length,0) on a layer of the given name, drawn in a linetype of its
/// own when one is named.
inline std::unique_ptr<KoDbDatabase> drawingWithLine(const char16_t* layer, double length,
                                                     const char16_t* linetype = nullptr)
{
    auto drawing = std::make_unique<KoDbDatabase>();
    KoDbObjectId linetypeId;
    if (linetype) {
        KoDbLinetypeTable* linetypes = nullptr;
        EXPECT_EQ(drawing->getSymbolTable(linetypes, KoDb::kForWrite), Tarn::eOk);
        linetypeId = addNamedRecord<KoDbLinetypeTableRecord>(*linetypes, linetype);
        EXPECT_EQ(linetypes->close(), Tarn::eOk);
    }
    KoDbLayerTable* layers = nullptr;
    EXPECT_EQ(drawing->getSymbolTable(layers, KoDb::kForWrite), Tarn::eOk);
    auto* record = new KoDbLayerTableRecord;
    EXPECT_EQ(record->setName(layer), Tarn::eOk);
    if (linetype) {
        EXPECT_EQ(record->setLinetypeObjectId(linetypeId), Tarn::eOk);
    }
    const KoDbObjectId layerId = addRecord(*layers, record);
    EXPECT_EQ(layers->close(), Tarn::eOk);
    auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(length, 0, 0));
    line->setDatabaseDefaults(drawing.get());
    EXPECT_EQ(line->setLayer(layerId), Tarn::eOk);
    appendToBlock(drawing->currentSpaceId(), line);
    return drawing;
}

/// Saves the drawing as the file it is from now on, as a host's save does.
inline void saveAsHost(KoDbDatabase& drawing, const std::u16string& path)
{
    EXPECT_EQ(drawing.saveAs(path.c_str()), Tarn::eOk);
    kodbUpdateSaveData(&drawing, path.c_str());
}

/// Places a block in the drawing's model space.
inline KoDbObjectId place(KoDbDatabase& drawing, KoDbObjectId block, const KoGePoint3d& at = KoGePoint3d(0, 0, 0))
{
    auto* reference = new KoDbBlockReference(at, block);
    reference->setDatabaseDefaults(&drawing);
    return appendToBlock(drawing.currentSpaceId(), reference);
}

/// The entities that a block shows, its own or lent, with the length of each line.
inline std::vector<double> lineLengths(KoDbObjectId blockId)
{
    std::vector<double> lengths;
    const KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForRead);
    EXPECT_EQ(block.status(), Tarn::eOk);
    if (block.status() != Tarn::eOk)
        return lengths;
    KoDbBlockTableRecordIterator* walk = nullptr;
    EXPECT_EQ(block->newIterator(walk), Tarn::eOk);
    for (; walk && !walk->done(); walk->step()) {
        KoDbEntity* entity = nullptr;
        if (walk->getEntity(entity, KoDb::kForRead) != Tarn::eOk)
            continue;
        if (auto* line = KoDbLine::cast(entity))
            lengths.push_back(line->startPoint().distanceTo(line->endPoint()));
        (void)entity->close();
    }
    delete walk;
    return lengths;
}

/// The name of the layer an entity of a block lies on, followed through forwarding.
inline std::u16string firstLayerName(KoDbObjectId blockId)
{
    const KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForRead);
    KoDbBlockTableRecordIterator* walk = nullptr;
    if (block.status() != Tarn::eOk || block->newIterator(walk) != Tarn::eOk || !walk || walk->done()) {
        delete walk;
        return u"";
    }
    KoDbEntity* entity = nullptr;
    std::u16string name;
    if (walk->getEntity(entity, KoDb::kForRead) == Tarn::eOk) {
        const KoDbObjectPointer<KoDbLayerTableRecord> layer(entity->layerId(), KoDb::kForRead);
        const char16_t* text = nullptr;
        if (layer.status() == Tarn::eOk && layer->getName(text) == Tarn::eOk)
            name = text;
        (void)entity->close();
    }
    delete walk;
    return name;
}

/// The id of a record of the host's block table, null when it has none of that name.
inline KoDbObjectId blockNamed(KoDbDatabase& drawing, const char16_t* name)
{
    KoDbBlockTable* table = nullptr;
    KoDbObjectId id;
    if (drawing.getSymbolTable(table, KoDb::kForRead) == Tarn::eOk) {
        (void)table->getAt(name, id);
        (void)table->close();
    }
    return id;
}

/// The name of the linetype of a layer of the drawing; empty when either is missing.
inline std::u16string linetypeOfLayer(KoDbDatabase& drawing, const char16_t* layer)
{
    KoDbLayerTable* table = nullptr;
    KoDbObjectId id;
    if (drawing.getSymbolTable(table, KoDb::kForRead) != Tarn::eOk)
        return u"";
    (void)table->getAt(layer, id);
    (void)table->close();
    const KoDbObjectPointer<KoDbLayerTableRecord> record(id, KoDb::kForRead);
    if (record.status() != Tarn::eOk)
        return u"";
    const KoDbObjectPointer<KoDbLinetypeTableRecord> linetype(record->linetypeObjectId(), KoDb::kForRead);
    const char16_t* name = nullptr;
    if (linetype.status() != Tarn::eOk || linetype->getName(name) != Tarn::eOk || !name)
        return u"";
    return name;
}

inline bool hasLayer(KoDbDatabase& drawing, const char16_t* name)
{
    KoDbLayerTable* table = nullptr;
    if (drawing.getSymbolTable(table, KoDb::kForRead) != Tarn::eOk)
        return false;
    const bool has = table->has(name);
    (void)table->close();
    return has;
}

inline std::int32_t statusOf(KoDbObjectId blockId)
{
    const KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForRead);
    return block.status() == Tarn::eOk ? block->xrefStatus() : -1;
}

} // namespace kodb::test::xrefs
