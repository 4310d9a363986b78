// The classification tables of a drawing saved to a release that keeps none: their tagged rows go onto the
// entities as extended data.

#include <kodb/database/entities/entity.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/classification/categories.h>
#include <kodb/objects/classification/classification_storage.h>
#include <kodb/tables/data/data_table.h>

#include "objects/classification/property_record.h"

#include <set>

namespace kodb::classification {

namespace {

constexpr int kSetBit = 1;
constexpr int kReadOnlyBit = 2;

// The set properties of the row, each with its read-only bit and category, into the entity's property record.
Tarn::ErrorStatus writeProperties(const KoDbDataTable& table, std::uint32_t row, KoDbEntity& entity,
                                  const char16_t* key, const char16_t* value)
{
    for (std::uint32_t column = 2; column + 1 < table.numColumns(); column += 2) {
        KoDbDataCell flags;
        if (table.getCellAt(row, column + 1, flags) != Tarn::eOk || flags.type() != KoDbDataCell::kCellInt)
            continue;
        // A property whose set bit is off is not the object's: writing it would set it after the read.
        const int bits = static_cast<int>(flags);
        if (!(bits & kSetBit))
            continue;
        KoDbDataCell cell;
        if (const Tarn::ErrorStatus status = table.getCellAt(row, column, cell); status != Tarn::eOk)
            return status;
        char16_t* category = nullptr;
        if (const Tarn::ErrorStatus status =
                KoDbOcImpDefaultStorageUtil::getCategoryOfProperty(&table, column, category);
            status != Tarn::eOk)
            return status;
        const KoDbDataColumn* named = nullptr;
        (void)table.getColumnAt(column, named);
        const Tarn::ErrorStatus status = KoDbOcImpDefaultStorageUtil::addXDataProperty(
            &entity, key, value, category, named->columnName(), (bits & kReadOnlyBit) != 0, cell);
        koutDelBuffer(reinterpret_cast<void*&>(category));
        if (status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus writeTableAsRecords(KoDbObjectId tableId, const char16_t* key, const char16_t* value)
{
    // An entry of a class dictionary that is no table holds no tags.
    KoDbObjectPointer<KoDbDataTable> table(tableId, KoDb::kForRead);
    if (table.status() == Tarn::eNotThatKindOfClass)
        return Tarn::eOk;
    if (table.status() != Tarn::eOk)
        return table.status();
    std::set<KoDbObjectId> met;
    for (std::uint32_t row = 0; row < table->numRows(); ++row) {
        KoDbDataCell id;
        KoDbDataCell tagged;
        if (table->getCellAt(row, 0, id) != Tarn::eOk || table->getCellAt(row, 1, tagged) != Tarn::eOk)
            continue;
        if (id.type() != KoDbDataCell::kCellSoftPointerId || tagged.type() != KoDbDataCell::kCellBool ||
            !static_cast<bool>(tagged))
            continue;
        const KoDbObjectId objectId = static_cast<KoDbObjectId&>(id);
        // A row of an object that is gone or is no entity, or a second row of one object, has nothing to carry.
        if (!met.insert(objectId).second)
            continue;
        KoDbObjectPointer<KoDbEntity> entity(objectId, KoDb::kForRead);
        if (entity.status() == Tarn::eWasErased || entity.status() == Tarn::eNotThatKindOfClass ||
            entity.status() == Tarn::eNullObjectId)
            continue;
        if (entity.status() != Tarn::eOk)
            return entity.status();
        if (const Tarn::ErrorStatus status = entity->upgradeOpen(); status != Tarn::eOk)
            return status;
        if (!KoDbOcImpDefaultStorageUtil::addXDataTag(entity.object(), key, value) ||
            writeProperties(*table, row, *entity, key, value) != Tarn::eOk) {
            KoDbEntity* changed = nullptr;
            (void)entity.release(changed);
            (void)changed->cancel();
            return Tarn::eInvalidInput;
        }
    }
    return Tarn::eOk;
}

} // namespace kodb::classification

Tarn::ErrorStatus KoDbOcImpDefaultStorageUtil::addXDataProperty(KoDbObject* object, const char16_t* schemaName,
                                                                const char16_t* classificationName,
                                                                const char16_t* categoryName,
                                                                const char16_t* propertyName, bool readOnly,
                                                                const KoDbDataCell& value)
{
    if (!object)
        return Tarn::eInvalidInput;
    resbuf* group = nullptr;
    if (const Tarn::ErrorStatus status = convertCellToResbuf(value, group); status != Tarn::eOk)
        return status;
    const Tarn::ErrorStatus status = kodb::classification::addPropertyToRecord(
        object, schemaName, classificationName, categoryName, propertyName, readOnly, group);
    koutRelRb(group);
    return status;
}
