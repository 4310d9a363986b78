// The tag operations that change classification tables.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/classification/classification_storage.h>
#include <kodb/objects/classification/tags.h>
#include <kodb/tables/data/data_table.h>

#include "objects/classification/chains.h"
#include "objects/classification/tag_index.h"

namespace Oc = KoDbOcImpDefaultStorageUtil;

namespace {

constexpr std::uint32_t kTaggedColumn = 1;

// Closes the table that getOCTable handed out, on every path.
struct OpenTable
{
    KoDbDataTable* table = nullptr;
    ~OpenTable()
    {
        if (table)
            (void)table->close();
    }
};

KoDbOcCache* indexOf(const KoDbDataTable& table)
{
    KoDbOcCache* cache = nullptr;
    if (KoDbOcCacheManager::instance().cacheFor(table.database(), cache) != Tarn::eOk)
        return nullptr;
    return cache->registerTable(&table) == Tarn::eOk ? cache : nullptr;
}

bool isTaggedAt(const KoDbDataTable& table, std::uint32_t row)
{
    KoDbDataCell tagged;
    return table.getCellAt(row, kTaggedColumn, tagged) == Tarn::eOk && tagged.type() == KoDbDataCell::kCellBool &&
           static_cast<bool>(tagged);
}

} // namespace

bool KoDbOcUtil2::addTag(const char16_t* key, const char16_t* value, bool replace)
{
    KoDbDatabase* database = mId.database();
    if (mId.isNull() || !database || !key || !value)
        return false;
    if (replace) {
        char16_t* found = nullptr;
        if (findTag(key, found)) {
            const bool same = kodb::classification::sameIgnoringCase(found, value);
            koutDelBuffer(reinterpret_cast<void*&>(found));
            if (same)
                return true;
            (void)removeTag(key);
        }
    }
    OpenTable open;
    if (Oc::getOCTable(database, key, value, true, open.table) != Tarn::eOk)
        return false;
    KoDbDataTable& table = *open.table;
    KoDbOcCache* cache = indexOf(table);
    if (!cache || table.upgradeOpen() != Tarn::eOk)
        return false;
    // An object keeps one row in a table: removeTag and the properties address only that one.
    std::uint32_t row = 0;
    const Tarn::ErrorStatus search = Oc::searchTableForId(&table, mId, row);
    if (search == Tarn::eOk) {
        if (isTaggedAt(table, row))
            return false;
    } else if (search != Tarn::eKeyNotFound || Oc::addDefaultRowToTable(&table, mId, mObject) != Tarn::eOk) {
        return false;
    } else {
        row = table.numRows() - 1;
    }
    if (table.setCellAt(row, kTaggedColumn, KoDbDataCell(true)) != Tarn::eOk)
        return false;
    if (cache->record(mId, {table.ownerId(), table.objectId()}) != Tarn::eOk)
        return false;
    (void)(mObject ? setSendModify(mObject) : setSendModify(mId));
    return true;
}

bool KoDbOcUtil2::removeTag(const char16_t* key)
{
    char16_t* value = nullptr;
    if (!findTag(key, value))
        return false;
    const std::u16string name = value;
    koutDelBuffer(reinterpret_cast<void*&>(value));
    // A removal makes nothing: a tag whose class dictionary or table is missing is not there to remove.
    OpenTable open;
    if (Oc::getOCTable(mId.database(), key, name.c_str(), false, open.table) != Tarn::eOk)
        return false;
    KoDbDataTable& table = *open.table;
    std::uint32_t row = 0;
    if (Oc::searchTableForId(&table, mId, row) != Tarn::eOk)
        return false;
    KoDbOcCache* cache = indexOf(table);
    if (!cache || table.upgradeOpen() != Tarn::eOk)
        return false;
    const Tarn::ErrorStatus changed =
        table.numColumns() < 2 ? table.removeRowAt(row) : table.setCellAt(row, kTaggedColumn, KoDbDataCell(false));
    if (changed != Tarn::eOk || cache->forget(mId, {table.ownerId(), table.objectId()}) != Tarn::eOk)
        return false;
    (void)(mObject ? setSendModify(mObject) : setSendModify(mId));
    return true;
}
