// The legacy entity record of block references and multiple inserts, as the old-release code reads and writes
// them.

#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/legacy/legacy_record.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/tables/record_index.h>

#include "blocks/references/block_reference_imp.h"
#include "database/legacy/legacy_kinds.h"

namespace {

// The slots of a reference's record.
enum Slot : int {
    kColumnsSlot = 0,       // integer
    kRowsSlot = 1,          // integer
    kBlockIndexSlot = 2,    // integer
    kColumnSpacingSlot = 1, // real
    kRowSpacingSlot = 2,    // real
    kRotationSlot = 7,      // real
    kScaleXSlot = 9,        // real
    kScaleYSlot = 10,       // real
    kScaleZSlot = 13,       // real
};
using kodb::legacy::kInsertKind;

} // namespace

// The record names the block by its place in the table of the host's working drawing.
Tarn::ErrorStatus KoDbBlockReference::setFromLegacyRecord(const erstruc& record)
{
    Tarn::ErrorStatus status = KoDbEntity::setFromLegacyRecord(record);
    if (status != Tarn::eOk)
        return status;
    auto& slots = const_cast<erstruc&>(record);
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbDatabase* working = host ? host->workingDatabase() : nullptr;
    const KoDbObjectId block = getIdFromIndex(*slots.erInt(kBlockIndexSlot), kMemberBlock, working);
    // A record whose index names no block of the drawing makes no reference: one would show nothing and name
    // nothing in the files written from it.
    if (block.isNull())
        return Tarn::eInvalidIndex;
    if (block != blockTableRecord() && (status = setBlockTableRecord(block)) != Tarn::eOk)
        return status;
    KoDbImpBlockReference* r = referenceImp();
    KoDbBlockPlacement& placed = r->placement();
    placed.positionInEcs = KoGePoint3d(*slots.erPoint(0), *slots.erPoint(1), record.elevation);
    placed.scale = KoGeScale3d(*slots.erReal(kScaleXSlot), *slots.erReal(kScaleYSlot), *slots.erReal(kScaleZSlot));
    // The normal moves the world position with it; the position in the plane is what the record gives.
    const KoGePoint3d inPlane = placed.positionInEcs;
    status = setNormal(KoGeVector3d(record.extrusion[0], record.extrusion[1], record.extrusion[2]));
    r->placement().positionInEcs = inPlane;
    if (status == Tarn::eOk)
        status = setRotation(*slots.erReal(kRotationSlot));
    // Whether attributes follow is the readers' to act on: they hang the attributes under the reference.
    return status;
}

Tarn::ErrorStatus KoDbBlockReference::fillLegacyRecord(erstruc& record) const
{
    const Tarn::ErrorStatus status = KoDbEntity::fillLegacyRecord(record);
    if (status != Tarn::eOk)
        return status;
    record.setKind(kInsertKind);
    const KoDbBlockPlacement& placed = referenceImp()->placement();
    *record.erPoint(0) = placed.positionInEcs.x;
    *record.erPoint(1) = placed.positionInEcs.y;
    record.elevation = placed.positionInEcs.z;
    *record.erReal(kRotationSlot) = placed.rotation;
    *record.erReal(kScaleXSlot) = placed.scale.sx;
    *record.erReal(kScaleYSlot) = placed.scale.sy;
    *record.erReal(kScaleZSlot) = placed.scale.sz;
    *record.erInt(kBlockIndexSlot) = static_cast<std::int16_t>(getIndexFromId(blockTableRecord(), kMemberBlock));
    const KoGeVector3d n = normal();
    record.extrusion[0] = n.x;
    record.extrusion[1] = n.y;
    record.extrusion[2] = n.z;
    record.entitiesFollow = hasAttributes();
    *record.erInt(kColumnsSlot) = 0;
    *record.erInt(kRowsSlot) = 0;
    *record.erReal(kColumnSpacingSlot) = 0.0;
    *record.erReal(kRowSpacingSlot) = 0.0;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMInsertBlock::setFromLegacyRecord(const erstruc& record)
{
    Tarn::ErrorStatus status = KoDbBlockReference::setFromLegacyRecord(record);
    if (status != Tarn::eOk)
        return status;
    auto& slots = const_cast<erstruc&>(record);
    auto* grid = static_cast<KoDbImpMInsertBlock*>(referenceImp());
    grid->columns = static_cast<std::uint16_t>(*slots.erInt(kColumnsSlot));
    grid->rows = static_cast<std::uint16_t>(*slots.erInt(kRowsSlot));
    grid->columnSpacing = *slots.erReal(kColumnSpacingSlot);
    grid->rowSpacing = *slots.erReal(kRowSpacingSlot);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMInsertBlock::fillLegacyRecord(erstruc& record) const
{
    const Tarn::ErrorStatus status = KoDbBlockReference::fillLegacyRecord(record);
    if (status != Tarn::eOk)
        return status;
    const auto* grid = static_cast<const KoDbImpMInsertBlock*>(referenceImp());
    *record.erInt(kColumnsSlot) = static_cast<std::int16_t>(grid->columns);
    *record.erInt(kRowsSlot) = static_cast<std::int16_t>(grid->rows);
    *record.erReal(kColumnSpacingSlot) = grid->columnSpacing;
    *record.erReal(kRowSpacingSlot) = grid->rowSpacing;
    return Tarn::eOk;
}
