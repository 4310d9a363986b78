/*
 * Answers whether the record behind this database's xref block id refers back to this very
 * database. The record is opened for read, or looked at in place when it is already open for write
 * or notify; a null id or another failed open gives false.
 */
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>

bool KoDbDatabase::isAnActiveXref() const
{
    const KoDbObjectId blockId = xrefBlockId();
    if (blockId.isNull())
        return false;
    KoDbBlockTableRecord* block = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(block, blockId, KoDb::kForRead);
    if (opened == Tarn::eWasOpenForWrite || opened == Tarn::eWasOpenForNotify) {
        // Someone is changing the record: look at it as it stands.
        const KoDbStub* stub = blockId.stub()->forwarded();
        const auto* record = stub ? KoDbBlockTableRecord::cast(stub->residentObject()) : nullptr;
        return record && record->xrefDatabase(true) == this;
    }
    if (opened != Tarn::eOk)
        return false;
    // Compared before the close, after which the pointer must not be used.
    const bool active = block->xrefDatabase(true) == this;
    (void)block->close();
    return active;
}
