#include <kodb/foundation/basics/format_versions.h>
#include <kodb/symbols/views/vx_table.h>

#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/tables/legacy_record.h>
#include <kodb/symbols/tables/record_index.h>
#include <kodb/symbols/tables/symbol_names.h>

#include "database/core/database_imp.h"
#include "symbols/tables/symbol_table_imp.h"
#include "symbols/views/view_records_imp.h"

#include <algorithm>
#include <memory>
#include <vector>

KORX_CONS_DEFINE_MEMBERS(KoDbVXTableRecord, KoDbSymbolTableRecord, .drawingVersion = KoDb::kZsfR12,
                         .ztxName = u"VX_TABLE_RECORD", .appName = u"Plexibase Classes")

/// A paper-space viewport record's own state.
class KoDbImpVXTableRecord : public KoDbImpSymbolTableRecord
{
public:
    explicit KoDbImpVXTableRecord(KoDbVXTableRecord* owner) : KoDbImpSymbolTableRecord(owner) {}

    // Several records of a table may share a name: only the name itself is checked.
    Tarn::ErrorStatus setName(const char16_t* name) override
    {
        assertWriteEnabled(1, 1);
        const Tarn::ErrorStatus valid = kodb::validateSymbolName(name, nameRules());
        if (valid == Tarn::eOk)
            assignName(name);
        return valid;
    }

    Tarn::ErrorStatus getLegacyRecord(s_hdr& record) const override;
    Tarn::ErrorStatus setFromLegacyRecord(const s_hdr& record) override;

    bool isOn = false;
    KoDbObjectId viewport;
    KoDbObjectId previous;
};

namespace {

KoDbImpVXTableRecord& stateOf(const KoDbVXTableRecord& record)
{
    return *static_cast<KoDbImpVXTableRecord*>(record.recordImp());
}

// The database's VX table, reached without opening it; null when it cannot be.
KoDbImpSymbolTable* vxTableOf(const KoDbDatabase* database)
{
    if (!database)
        return nullptr;
    const KoDbObjectId id = KoDbVXTable::tableIdIn(*database);
    KoDbObject* object = nullptr;
    if (id.isNull() || id.stub()->getObject(object) != Tarn::eOk || !object || !object->isKindOf(KoDbVXTable::desc()))
        return nullptr;
    return static_cast<KoDbVXTable*>(object)->tableImp();
}

} // namespace

Tarn::ErrorStatus KoDbImpVXTableRecord::getLegacyRecord(s_hdr& record) const
{
    const Tarn::ErrorStatus base = KoDbImpSymbolTableRecord::getLegacyRecord(record);
    if (base != Tarn::eOk)
        return base;
    auto& legacy = static_cast<KoDbLegacyVXRecord&>(record);
    if (isOn)
        legacy.flags |= KoDbLegacyVXRecord::kIsOn;
    legacy.viewport = viewport;
    legacy.previousIndex = 0;
    // An erased previous record is no link.
    if (!previous.isNull() && !previous.isErased()) {
        std::int32_t index = 0;
        KoDbImpSymbolTable* table = vxTableOf(database());
        if (table && table->getIndex(previous, index) == Tarn::eOk)
            legacy.previousIndex = static_cast<std::int16_t>(index);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpVXTableRecord::setFromLegacyRecord(const s_hdr& record)
{
    const auto& legacy = static_cast<const KoDbLegacyVXRecord&>(record);
    // An index that names no record of the table leaves the record as it was.
    KoDbObjectId found;
    if (legacy.previousIndex != 0) {
        KoDbImpSymbolTable* table = vxTableOf(database());
        if (!table)
            return Tarn::eNoDatabase;
        found = table->idAt(legacy.previousIndex);
        if (found.isNull())
            return Tarn::eInvalidIndex;
    }
    const Tarn::ErrorStatus base = KoDbImpSymbolTableRecord::setFromLegacyRecord(record);
    if (base != Tarn::eOk)
        return base;
    isOn = (legacy.flags & KoDbLegacyVXRecord::kIsOn) != 0;
    viewport = legacy.viewport;
    previous = found;
    return Tarn::eOk;
}

// The public record

KoDbVXTableRecord::KoDbVXTableRecord() : KoDbSymbolTableRecord(new KoDbImpVXTableRecord(this)) {}

KoDbVXTableRecord::~KoDbVXTableRecord() = default;

bool KoDbVXTableRecord::isOn() const
{
    return stateOf(*this).isOn;
}

void KoDbVXTableRecord::setIsOn(bool on)
{
    assertWriteEnabled();
    stateOf(*this).isOn = on;
}

KoDbObjectId KoDbVXTableRecord::viewportId() const
{
    return stateOf(*this).viewport;
}

void KoDbVXTableRecord::setViewportId(KoDbObjectId viewportId)
{
    assertWriteEnabled();
    stateOf(*this).viewport = viewportId;
}

KoDbObjectId KoDbVXTableRecord::prevVXId() const
{
    return stateOf(*this).previous;
}

void KoDbVXTableRecord::setPrevVXId(KoDbObjectId previous)
{
    assertWriteEnabled();
    stateOf(*this).previous = previous;
}

Tarn::ErrorStatus KoDbVXTableRecord::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbSymbolTableRecord::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpVXTableRecord& state = stateOf(*this);
    (void)filer->writeBool(state.isOn);
    (void)filer->writeSoftPointerId(state.viewport);
    (void)filer->writeHardPointerId(state.previous.isErased() ? KoDbObjectId::kNull : state.previous);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbVXTableRecord::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbSymbolTableRecord::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    KoDbImpVXTableRecord& state = stateOf(*this);
    KoDbSoftPointerId viewport;
    KoDbHardPointerId previous;
    if (filer->readBool(&state.isOn) != Tarn::eOk || filer->readSoftPointerId(&viewport) != Tarn::eOk ||
        filer->readHardPointerId(&previous) != Tarn::eOk)
        return filer->filerStatus();
    state.viewport = viewport;
    state.previous = previous;
    // Older files could link a record to itself.
    if (filer->isFileFiler() && kodb::zsfVersionOf(filer) < KoDb::kZsf2000 && state.previous == objectId())
        state.previous.setNull();
    return filer->filerStatus();
}

// The chain of the records that are on

Tarn::ErrorStatus kodbSetupVXTable(KoDbDatabase* database)
{
    if (!database)
        return Tarn::eOk;
    KoDbHeader& header = KoDbImpDatabase::of(database)->header();
    const KoDbObjectId top = header.filedObject(KoDbHeader::FiledObject::kTopViewport);
    if (top.isNull())
        return Tarn::eOk;
    std::vector<KoDbObjectId> chain{top};
    {
        KoDbObjectPointer<KoDbVXTable> table(KoDbVXTable::tableIdIn(*database), KoDb::kForRead);
        if (table.status() != Tarn::eOk)
            return Tarn::eOk;
        for (KoDbObjectId id : table->tableImp()->records()) {
            if (id.isNull() || id.isErased() || std::find(chain.begin(), chain.end(), id) != chain.end())
                continue;
            KoDbObjectPointer<KoDbVXTableRecord> record(id, KoDb::kForRead);
            if (record.status() == Tarn::eOk && record->isOn())
                chain.push_back(id);
        }
    }
    for (std::size_t at = 0; at + 1 < chain.size(); ++at) {
        KoDbObjectPointer<KoDbVXTableRecord> record(chain[at], KoDb::kForWrite);
        if (record.status() == Tarn::eOk)
            record->setPrevVXId(chain[at + 1]);
    }
    return Tarn::eOk;
}

KoDbObjectId kodbGetCurVportId(KoDbDatabase* database)
{
    if (!database || database->tilemode())
        return KoDbObjectId::kNull;
    // The host's current viewport, when it shows one of this drawing, names its record by its number.
    KoDbObjectId recordId = KoDbImpDatabase::of(database)->header().filedObject(KoDbHeader::FiledObject::kTopViewport);
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnInternalServices* services = host ? host->tarnInternalServices() : nullptr;
    std::int32_t number = 0;
    if (services && host->workingDatabase() == database && services->currentViewportNumber(number))
        (void)indexToObjectId(recordId, number, kMemberViewportEntity, database);
    KoDbObjectPointer<KoDbVXTableRecord> record(recordId, KoDb::kForRead);
    return record.status() == Tarn::eOk ? record->viewportId() : KoDbObjectId::kNull;
}

Tarn::ErrorStatus kodbGetCurUserViewportId(KoDbDatabase* database, KoDbObjectId& id)
{
    id.setNull();
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!database && host)
        database = host->workingDatabase();
    TarnInternalServices* services = host ? host->tarnInternalServices() : nullptr;
    if (!database || !services)
        return Tarn::eInvalidInput;
    const std::int32_t number = services->currentUserViewportNumber();
    if (number < 0)
        return Tarn::eNullObjectId;
    KoDbObjectId recordId;
    const Tarn::ErrorStatus found = indexToObjectId(recordId, number, kMemberViewportEntity, database);
    if (found != Tarn::eOk)
        return found;
    KoDbObjectPointer<KoDbVXTableRecord> record(recordId, KoDb::kForRead);
    if (record.status() != Tarn::eOk)
        return record.status();
    id = record->viewportId();
    return Tarn::eOk;
}

Tarn::ErrorStatus kodbAddVXTableRecord(KoDbObject* viewport, KoDbVXTableRecord*& record)
{
    record = nullptr;
    if (!viewport || !viewport->isReadEnabled())
        return Tarn::eNotOpenForRead;
    if (viewport->objectId().isNull())
        return Tarn::eNullObjectId;
    KoDbDatabase* database = viewport->database();
    if (!database)
        return Tarn::eNoDatabase;
    KoDbObjectPointer<KoDbVXTable> table(KoDbVXTable::tableIdIn(*database), KoDb::kForWrite);
    if (table.status() != Tarn::eOk)
        return table.status();
    auto made = std::make_unique<KoDbVXTableRecord>();
    KoDbObjectId id;
    const Tarn::ErrorStatus added = table->add(id, made.get());
    if (added != Tarn::eOk) {
        // A record that reached the database is closed there; one that did not is deleted here.
        if (!made->objectId().isNull())
            (void)made.release()->close();
        return added;
    }
    KoDbVXTableRecord* own = made.release();
    own->setViewportId(viewport->objectId());
    record = own;
    return Tarn::eOk;
}

namespace kodb {

void tidyVXTableAfterExchangeRead(KoDbDatabase* database)
{
    if (!database)
        return;
    KoDbObjectPointer<KoDbVXTable> table(KoDbVXTable::tableIdIn(*database), KoDb::kForRead);
    if (table.status() != Tarn::eOk)
        return;
    bool first = true;
    for (KoDbObjectId id : table->tableImp()->records()) {
        if (id.isNull() || id.isErased())
            continue;
        if (first) {
            first = false;
            continue;
        }
        KoDbObjectPointer<KoDbVXTableRecord> record(id, KoDb::kForWrite);
        if (record.status() != Tarn::eOk)
            continue;
        record->recordImp()->assignName(u"");
        const KoDbObjectId viewport = record->viewportId();
        if (viewport.isNull() || viewport.is(KoDbObjectId::Marker::kUnknown))
            (void)record->erase(true);
    }
}

} // namespace kodb
