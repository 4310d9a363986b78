#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/ids/stub_records.h>
#include <kodb/symbols/tables/record_index.h>

namespace {

constexpr std::uint64_t kFlagBit = 1;

// The index of a layer as the index records keep it: its place in the layer table, through the table's cache.
std::uint16_t layerIndexOf(KoDbObjectId layer)
{
    return static_cast<std::uint16_t>(getIndexFromId(layer, kMemberLayer));
}

// Words 1 to 3 and the index flags from the stub's record; words 2 and 3 and the flags only when it holds valid
// index values.
void takeIndexValues(KoDbStub& stub, irec& record)
{
    const KoDbStubVecInfo* info = kodbStubRecord(stub);
    if (!info)
        return;
    record.words[1] = info->indexValues[0];
    if (!(info->flags & KoDbStubVecInfo::kIndexValuesValid))
        return;
    record.words[3] = info->indexValues[1] & ~kFlagBit;
    record.words[2] = info->indexValues[2] & ~kFlagBit;
    if (info->indexValues[1] & kFlagBit)
        record.flags |= irec::kIndexFlag128;
    if (info->indexValues[2] & kFlagBit)
        record.flags |= irec::kIndexFlag64;
    if (info->flags & KoDbStubVecInfo::kIndexFlag32)
        record.flags |= irec::kIndexFlag32;
    if (info->flags & KoDbStubVecInfo::kIndexFlag16)
        record.flags |= irec::kIndexFlag16;
}

void fillFromEntity(KoDbStub& stub, const KoDbEntity& entity, irec& record)
{
    record.flags = static_cast<std::uint8_t>(entity.drawableType() & irec::kKindMask);
    if (stub.isErased())
        record.flags |= irec::kErased;
    record.layerIndex = layerIndexOf(entity.layerId());
    // No entity of this library supplies a word of its own for the drawable kind that asks for one.
    record.words[0] = 0;
    takeIndexValues(stub, record);
}

} // namespace

Tarn::ErrorStatus kodbGetStubIrec(KoDbStub& stub, irec* record, const KoDbEntity* entity)
{
    if (!record)
        return Tarn::eInvalidInput;
    *record = irec{};
    if (entity) {
        fillFromEntity(stub, *entity, *record);
        return Tarn::eOk;
    }
    KoDbStub* own = stub.forwarded();
    if (!own || stub.isPermanentlyErased()) {
        const KoDbDatabase* database = stub.database();
        record->flags = irec::kErased;
        record->layerIndex = database ? layerIndexOf(database->layerZero()) : 0;
        return Tarn::eOk;
    }
    const bool closed = own->objectOpenState() == 0;
    KoDbObject* object = nullptr;
    const Tarn::ErrorStatus status =
        closed ? own->openKoDbObject(object, KoDb::kForRead, true, true) : own->getObject(object);
    if (status != Tarn::eOk)
        return status;
    if (const KoDbEntity* opened = KoDbEntity::cast(object))
        fillFromEntity(stub, *opened, *record);
    else
        takeIndexValues(stub, *record);
    return closed ? object->close() : Tarn::eOk;
}
