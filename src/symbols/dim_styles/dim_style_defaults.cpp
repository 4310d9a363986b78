// The dimension styles of a new drawing.

#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/open.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>

#include "database/core/database_imp.h"
#include "symbols/dim_styles/dim_style_imp.h"

#include <memory>
#include <mutex>
#include <vector>

namespace kodb {

// The new table belongs to this function until the header has accepted it: a failure destroys it,
// and after success it is released and only closed here.
Tarn::ErrorStatus createDefaultDimStyleTable(KoDbDatabase& database)
{
    auto table = std::make_unique<KoDbDimStyleTable>();
    KoDbObjectId id;
    const Tarn::ErrorStatus status = headerOf(&database).setDimStyleTable(id, table.get());
    if (status != Tarn::eOk)
        return status;
    KoDbDimStyleTable* added = table.release();
    return added->close();
}

// Adds the style Standard at index 0 of the table. The id is nulled first and set only once the
// record is in the table, so a null id means nothing was added.
Tarn::ErrorStatus createDefaultDimStyle(KoDbDatabase& database, KoDbObjectId& id)
{
    id.setNull();
    auto record = std::unique_ptr<KoDbDimStyleTableRecord>(new (std::nothrow) KoDbDimStyleTableRecord);
    if (!record)
        return Tarn::eOutOfMemory;
    Tarn::ErrorStatus status = record->setName(u"Standard");
    if (status != Tarn::eOk)
        return status;
    const KoDbObjectId textStyle = firstTextStyleOf(&database);
    // Stored directly, so neither the check nor the changed flag comes into play. The id is null
    // when the database has no first text style.
    static_cast<KoDbImpDimStyleTableRecord*>(record->recordImp())
        ->data.storeValue(HeaderKey::kDimtxsty, HeaderValue::ofId(textStyle));
    KoDbDimStyleTable* table = nullptr;
    status = openDimStyleTable(&database, table, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    KoDbObjectId added;
    table->assertWriteEnabled();
    // The unique pointer keeps the record until this succeeds; on failure it is destroyed on
    // return.
    status = table->tableImp()->setAtIndex(0, added, record.get(), true);
    if (status == Tarn::eOk) {
        (void)static_cast<KoDbImpDimStyleTableRecord*>(record->recordImp())->data.setDatabase(&database);
        // The id has to be read before the record is released and closed, as the pointer is not to
        // be used after that.
        id = record->objectId();
        status = record.release()->close();
    }
    const Tarn::ErrorStatus closed = table->close();
    // The table is closed on both paths, and an earlier failure is reported ahead of a failure to
    // close.
    return status != Tarn::eOk ? status : closed;
}

// Makes a new style from the data set of the source and the given name; nothing else of the source
// is carried over. The source is closed again before the table is opened for writing. The id stays
// null if a step before the add fails.
Tarn::ErrorStatus addDimStyleCopy(KoDbDatabase& database, KoDbObjectId source, const char16_t* name, KoDbObjectId& id)
{
    id.setNull();
    KoDbDimStyleTableRecord* object = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(object, source, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    auto copy = std::make_unique<KoDbDimStyleTableRecord>();
    (void)copy->setDimstyleData(object->dimstyleData());
    (void)object->close();
    status = copy->setName(name);
    if (status != Tarn::eOk)
        return status;
    KoDbDimStyleTable* table = nullptr;
    status = openDimStyleTable(&database, table, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    status = table->add(id, copy.get());
    if (status == Tarn::eOk)
        status = copy.release()->close();
    const Tarn::ErrorStatus closed = table->close();
    return status != Tarn::eOk ? status : closed;
}

namespace {

// A record given back keeps its values until it is handed out again, and only a taker that reads them before
// it writes them pays for the reset.
// Thread rule: the pool is the process's; every take and give-back holds its lock.
std::mutex& scratchPoolLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<std::unique_ptr<KoDbDimStyleTableRecord>>& scratchPool()
{
    static std::vector<std::unique_ptr<KoDbDimStyleTableRecord>> pool;
    return pool;
}

KoDmDimstyleData& dataOf(KoDbDimStyleTableRecord& record)
{
    return static_cast<KoDbImpDimStyleTableRecord*>(record.recordImp())->data;
}

} // namespace

// A record out of the pool, or null when it is empty.
KoDbDimStyleTableRecord* takePooledRecord()
{
    // Holds the lock only while the record leaves the pool; the callers do their resetting after
    // it. The pointer is released before pop_back, which would otherwise destroy the record.
    const std::lock_guard<std::mutex> hold(scratchPoolLock());
    auto& pool = scratchPool();
    if (pool.empty())
        return nullptr;
    KoDbDimStyleTableRecord* record = pool.back().release();
    pool.pop_back();
    return record;
}

// Gives a record whose data set is at its initial values, either new or reset. The caller owns it
// until giveBackScratchDimStyle, and gets null when memory runs out.
KoDbDimStyleTableRecord* takeScratchDimStyle()
{
    KoDbDimStyleTableRecord* record = takePooledRecord();
    if (!record)
        return new (std::nothrow) KoDbDimStyleTableRecord;
    dataOf(*record) = KoDmDimstyleData();
    return record;
}

KoDbDimStyleTableRecord* takeScratchDimStyleToFill()
{
    KoDbDimStyleTableRecord* record = takePooledRecord();
    if (!record)
        return new (std::nothrow) KoDbDimStyleTableRecord;
    // The values are the taker's to overwrite; the rest of the state is that of a reset record.
    KoDmDimstyleData& data = dataOf(*record);
    // The full reset is paid for only if the last user left a database or a pending arrow name
    // behind. Otherwise clearing the changed flag is enough, and the old values remain.
    if (data.database() || data.pendingArrowName(0) || data.pendingArrowName(1) || data.pendingArrowName(2))
        data = KoDmDimstyleData();
    data.setChanged(false);
    return record;
}

// Passes ownership to the pool, so the caller must not use the record afterwards. Null is ignored.
// A record with an object id is not taken and stays with whoever holds it.
void giveBackScratchDimStyle(KoDbDimStyleTableRecord* record)
{
    if (!record)
        return;
    // A record of a database is no scratch record; one given back twice stays in the pool once.
    if (!record->objectId().isNull())
        return;
    const std::lock_guard<std::mutex> hold(scratchPoolLock());
    auto& pool = scratchPool();
    // Without this search a second give-back would make two unique pointers own one record, and it
    // would be destroyed twice.
    for (const auto& pooled : pool)
        if (pooled.get() == record)
            return;
    pool.emplace_back(record);
}

void emptyScratchDimStylePool()
{
    const std::lock_guard<std::mutex> hold(scratchPoolLock());
    scratchPool().clear();
}

// Opens the style for reading and upgrades to writing only when there is something to set. With
// onlyWhenNone, a style that already names a text style is left as it is.
Tarn::ErrorStatus giveDimStyleTextStyle(KoDbObjectId style, KoDbObjectId textStyle, bool onlyWhenNone)
{
    KoDbDimStyleTableRecord* record = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(record, style, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    if (!onlyWhenNone || record->dimtxsty().isNull()) {
        status = record->upgradeOpen();
        if (status == Tarn::eOk) {
            status = record->setDimtxsty(textStyle);
            // The changed flag marks a style as modified for recompute; clearing it keeps this
            // assignment from counting as such a change.
            static_cast<KoDbImpDimStyleTableRecord*>(record->recordImp())->data.setChanged(false);
        }
    }
    const Tarn::ErrorStatus closed = record->close();
    return status != Tarn::eOk ? status : closed;
}

} // namespace kodb
