// A block table record seen as a dynamic block definition.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/objects/open.h>
#include <kodb/parametric/dynblocks/block_representation.h>
#include <kodb/parametric/dynblocks/dyn_block_reference.h>
#include <kodb/runtime/classes/rx_class.h>

class KoDbImpDynBlockTableRecord
{
public:
    KoDbObjectId blockTableRecordId;
};

KoDbDynBlockTableRecord::KoDbDynBlockTableRecord(KoDbObjectId blockTableRecordId) : mImp(new KoDbImpDynBlockTableRecord)
{
    KoDbBlockTableRecord* record = nullptr;
    if (kodbOpenKoDbObject(record, blockTableRecordId, KoDb::kForRead) == Tarn::eOk) {
        mImp->blockTableRecordId = blockTableRecordId;
        (void)record->close();
    }
}

KoDbDynBlockTableRecord::~KoDbDynBlockTableRecord()
{
    delete mImp;
}

KoDbObjectId KoDbDynBlockTableRecord::blockTableRecordId() const
{
    return mImp->blockTableRecordId;
}

bool KoDbDynBlockTableRecord::isDynamicBlock() const
{
    return KoDbDynBlockReference::isDynamicBlock(mImp->blockTableRecordId);
}

Tarn::ErrorStatus KoDbDynBlockTableRecord::getAnonymousBlockIds(KoDbObjectIdArray& ids) const
{
    if (mImp->blockTableRecordId.isNull())
        return Tarn::eNullObjectId;
    auto* representation =
        KoDbBlockRepresentation::cast(KoDbBlockReference::desc()->queryX(KoDbBlockRepresentation::desc()));
    if (!representation)
        return Tarn::eInvalidInput;
    return representation->getRepresentations(mImp->blockTableRecordId, ids);
}

Tarn::ErrorStatus KoDbDynBlockTableRecord::updateAnonymousBlocks() const
{
    if (mImp->blockTableRecordId.isNull())
        return Tarn::eNullObjectId;
    KoRxClass* protocol = KoDbBlockRepresentation::desc();
    auto* representation =
        protocol ? KoDbBlockRepresentation::cast(KoDbBlockReference::desc()->queryX(protocol)) : nullptr;
    if (!representation)
        return Tarn::eInvalidInput;
    return representation->refreshAllRepresentations(mImp->blockTableRecordId);
}
