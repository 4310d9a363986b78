// A dimension broken up into copies of the entities that draw its current scale: on the dimension's layer, with
// the colour, line weight, linetype and material that they leave to the block taken from the dimension, and
// carried by the block transform when they come from the block.

#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/planar/point.h>

#include "annotation/dimensions/dimension_imp.h"
#include "database/entities/exploded_pieces.h"

#include <memory>
#include <vector>

namespace {

// The entities of a scale: its own when it has any, else those of its block, which are then open for read.
Tarn::ErrorStatus getGraphics(const KoDbDimensionObjectContextData& data, std::vector<KoDbEntity*>& entities,
                              bool& fromBlock)
{
    fromBlock = false;
    if (data.geometryCount() > 0) {
        for (std::size_t i = 0; i < data.geometryCount(); ++i)
            if (KoDbEntity* entity = data.geometryAt(i))
                entities.push_back(entity);
        return Tarn::eOk;
    }
    if (data.blockIndex().isNull())
        return Tarn::eInvalidInput;
    KoDbBlockTableRecord* block = nullptr;
    if (const Tarn::ErrorStatus opened = kodbOpenKoDbObject(block, data.blockIndex(), KoDb::kForRead);
        opened != Tarn::eOk)
        return opened;
    KoDbBlockTableRecordIterator* raw = nullptr;
    if (const Tarn::ErrorStatus made = block->newIterator(raw); made != Tarn::eOk || !raw) {
        (void)block->close();
        return made != Tarn::eOk ? made : Tarn::eNullIterator;
    }
    const std::unique_ptr<KoDbBlockTableRecordIterator> iterator(raw);
    Tarn::ErrorStatus status = Tarn::eOk;
    for (; !iterator->done(); iterator->step()) {
        KoDbEntity* entity = nullptr;
        status = iterator->getEntity(entity, KoDb::kForRead);
        if (status != Tarn::eOk)
            break;
        entities.push_back(entity);
    }
    (void)block->close();
    if (status != Tarn::eOk) {
        for (KoDbEntity* entity : entities)
            (void)entity->close();
        entities.clear();
        return status;
    }
    fromBlock = true;
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbImpDimension::explode(KoArray<KoDbEntity*>& pieces) const
{
    const KoDbDimension& self = *dimension();
    const KoDbDimensionObjectContextData* data = currentData();
    if (!data)
        return Tarn::eInvalidInput;
    std::vector<KoDbEntity*> entities;
    bool fromBlock = false;
    if (const Tarn::ErrorStatus gathered = getGraphics(*data, entities, fromBlock); gathered != Tarn::eOk)
        return gathered;

    const KoDbObjectId layer = self.layerId();
    const KoDbObjectId linetype = self.linetypeId();
    KoDbDatabase* database = layer.database();
    KoDbObjectId material = self.materialId();
    if (material.isNull() && database)
        material = database->byLayerMaterial();
    const KoCmColor color = self.color();
    const KoDb::LineWeight weight = self.lineWeight();
    const KoGeMatrix3d transform = self.blockTransform();
    // A copy the list has no room for makes the explode answer eOutOfMemory; the entities after it are only closed.
    bool room = true;
    for (KoDbEntity* entity : entities) {
        // The definition points stay behind.
        if (!room || KoDbPoint::cast(entity)) {
            if (fromBlock)
                (void)entity->close();
            continue;
        }
        KoDbEntity* copy = KoDbEntity::cast(entity->clone());
        if (fromBlock)
            (void)entity->close();
        if (!copy)
            continue;
        (void)copy->setLayer(layer, true, false);
        if (copy->colorIndex() == 0)
            (void)copy->setColor(color, true);
        if (copy->lineWeight() == KoDb::kLnWtByBlock)
            (void)copy->setLineWeight(weight);
        if (database) {
            if (copy->linetypeId() == database->byBlockLinetype())
                (void)copy->setLinetype(linetype, true);
            if (copy->materialId() == database->byBlockMaterial())
                (void)copy->setMaterial(material, true);
        }
        if (fromBlock)
            (void)copy->transformBy(transform);
        room = kodb::appendPiece(pieces, copy);
    }
    return room ? Tarn::eOk : Tarn::eOutOfMemory;
}

Tarn::ErrorStatus KoDbDimension::explode(KoArray<KoDbEntity*>& pieces) const
{
    return dimensionImp()->explode(pieces);
}
