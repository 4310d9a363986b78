#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>

bool KoDbDatabase::isAnActiveXref() const
{
    const KoDbObjectId blockId = xrefBlockId();
    if (blockId.isNull())
        return false;
    KoDbBlockTableRecord* object = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, blockId, KoDb::kForRead);
    if (opened == Tarn::eWasOpenForWrite || opened == Tarn::eWasOpenForNotify) {
        // Someone is changing the record: look at it as it stands.
        const KoDbStub* stub = blockId.stub()->forwarded();
        const auto* record = stub ? KoDbBlockTableRecord::cast(stub->residentObject()) : nullptr;
        return record && record->xrefDatabase(true) == this;
    }
    if (opened != Tarn::eOk)
        return false;
    const auto* record = object;
    const bool active = record && record->xrefDatabase(true) == this;
    (void)object->close();
    return active;
}
