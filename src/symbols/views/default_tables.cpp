// The view, UCS, viewport and VX tables of a new drawing.

#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/symbols/views/ucs_table.h>
#include <kodb/symbols/views/view_table.h>
#include <kodb/symbols/views/viewport_table.h>
#include <kodb/symbols/views/vx_table.h>

#include "database/core/database_imp.h"

#include <memory>

namespace {

// Adds a new table to the database and records it in the header; the table is closed again.
template <class Table>
Tarn::ErrorStatus addTable(KoDbDatabase& database, Tarn::ErrorStatus (KoDbHeader::*link)(KoDbObjectId&, KoDbObject*),
                           Table*& open)
{
    open = nullptr;
    auto table = std::make_unique<Table>();
    KoDbObjectId id;
    const Tarn::ErrorStatus linked = (KoDbImpDatabase::of(&database)->header().*link)(id, table.get());
    if (linked != Tarn::eOk) {
        if (!table->objectId().isNull())
            (void)table.release()->close();
        return linked;
    }
    open = table.release();
    return Tarn::eOk;
}

template <class Table>
Tarn::ErrorStatus addEmptyTable(KoDbDatabase& database,
                                Tarn::ErrorStatus (KoDbHeader::*link)(KoDbObjectId&, KoDbObject*))
{
    Table* table = nullptr;
    const Tarn::ErrorStatus added = addTable(database, link, table);
    return added != Tarn::eOk ? added : table->close();
}

} // namespace

namespace kodb {

Tarn::ErrorStatus createDefaultViewTable(KoDbDatabase& database)
{
    return addEmptyTable<KoDbViewTable>(database, &KoDbHeader::setViewTable);
}

Tarn::ErrorStatus createDefaultUcsTable(KoDbDatabase& database)
{
    return addEmptyTable<KoDbUCSTable>(database, &KoDbHeader::setUCSTable);
}

Tarn::ErrorStatus createDefaultVXTable(KoDbDatabase& database)
{
    return addEmptyTable<KoDbVXTable>(database, &KoDbHeader::setVXTable);
}

namespace {

Tarn::ErrorStatus addActiveRecord(KoDbViewportTable& table)
{
    auto active = std::make_unique<KoDbViewportTableRecord>();
    Tarn::ErrorStatus status = active->setName(kodbActiveViewportName);
    KoDbObjectId id;
    if (status == Tarn::eOk)
        status = table.add(id, active.get());
    if (!active->objectId().isNull()) {
        const Tarn::ErrorStatus closed = active.release()->close();
        if (status == Tarn::eOk)
            status = closed;
    }
    return status;
}

} // namespace

Tarn::ErrorStatus createDefaultViewportTable(KoDbDatabase& database, bool makeActive)
{
    KoDbViewportTable* table = nullptr;
    const Tarn::ErrorStatus status = addTable(database, &KoDbHeader::setViewportTable, table);
    if (status != Tarn::eOk)
        return status;
    const Tarn::ErrorStatus added = makeActive ? addActiveRecord(*table) : Tarn::eOk;
    const Tarn::ErrorStatus closed = table->close();
    return added != Tarn::eOk ? added : closed;
}

Tarn::ErrorStatus createActiveViewport(KoDbDatabase& database)
{
    KoDbObjectPointer<KoDbViewportTable> table(KoDbViewportTable::tableIdIn(database), KoDb::kForWrite);
    if (table.status() != Tarn::eOk)
        return table.status();
    return addActiveRecord(*table);
}

bool isViewTableRecord(const KoDbObject& object)
{
    return object.isKindOf(KoDbViewTableRecord::desc());
}

} // namespace kodb
