#include <kodb/foundation/basics/format_versions.h>
#include <kodb/symbols/linetypes/linetype_table.h>

#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/header/header.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/strings/name_collation.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/symbols/linetypes/linetype_record.h>

#include "database/core/database_imp.h"
#include "database/filers/id_ref_queue.h"
#include "symbols/tables/symbol_table_imp.h"
#include "symbols/tables/symbol_table_record_imp.h"
#include "symbols/tables/typed_table_access.h"

#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

KORX_CONS_DEFINE_MEMBERS(KoDbLinetypeTable, KoDbSymbolTable, .drawingVersion = KoDb::kZsfR12, .ztxName = u"TABLE",
                         .appName = u"Plexibase Classes")

namespace {

constexpr std::int32_t kByBlock = KoDbLinetypeTable::kByBlockIndex;
constexpr std::int32_t kByLayer = KoDbLinetypeTable::kByLayerIndex;

bool isReservedName(const char16_t* name)
{
    return name && (kodb::compareNames(name, u"ByBlock") == 0 || kodb::compareNames(name, u"ByLayer") == 0);
}

class KoDbImpLinetypeTable : public KoDbImpSymbolTable
{
public:
    explicit KoDbImpLinetypeTable(KoDbLinetypeTable* owner)
        : KoDbImpSymbolTable(owner, KoDbTableKind::kLinetype, 2, u"LTYPE")
    {}

    // "ByBlock" and "ByLayer" are found by name like any record, but kept apart from the array.
    const char16_t* specialName(std::int32_t which) const override { return which == 0 ? u"ByBlock" : u"ByLayer"; }
    KoDbObjectId specialId(std::int32_t which) const override { return which == 0 ? byBlock : byLayer; }
    KoDbObjectId getSpecialId(std::int32_t position) const override
    {
        if (position == kByBlock)
            return byBlock;
        if (position == kByLayer)
            return byLayer;
        return KoDbObjectId::kNull;
    }
    KoDbObjectId idAtPosition(std::int32_t position) const override
    {
        return position == kByBlock || position == kByLayer ? getSpecialId(position) : idAt(position);
    }
    Tarn::ErrorStatus getIndex(KoDbObjectId id, std::int32_t& index) const override
    {
        if (!id.isNull() && id == byBlock) {
            index = kByBlock;
            return Tarn::eOk;
        }
        if (!id.isNull() && id == byLayer) {
            index = kByLayer;
            return Tarn::eOk;
        }
        return KoDbImpSymbolTable::getIndex(id, index);
    }
    KoDbImpSymbolTableIterator* newIterator(KoDbSymbolTableIterator* publicIterator, bool atBeginning,
                                            bool skipDeleted) const override;

    KoDbObjectId byBlock;
    KoDbObjectId byLayer;
    // For the last read from a drawing file: per entry of the file, its place in the array or -1 for a null one.
    std::vector<std::int32_t> fileIndexMap;
    std::int32_t fileEntryCount = 0;
};

class KoDbImpLinetypeTableIterator : public KoDbImpSymbolTableIterator
{
public:
    using KoDbImpSymbolTableIterator::KoDbImpSymbolTableIterator;

    void start(bool atBeginning, bool skipDeleted) override
    {
        const std::int32_t n = tableImp().count();
        setPosition(atBeginning ? kByBlock : (n > 0 ? n - 1 : kByLayer));
        if (skipDeleted && isErasedOrdinary(position()))
            step(atBeginning, true);
    }

    void step(bool forward, bool skipDeleted) override
    {
        do {
            const std::int32_t at = position();
            if (at == -1)
                return;
            const std::int32_t n = tableImp().count();
            std::int32_t next = -1;
            if (forward) {
                if (at == kByBlock)
                    next = kByLayer;
                else if (at == kByLayer)
                    next = n > 0 ? 0 : -1;
                else
                    next = at + 1 < n ? at + 1 : -1;
            } else {
                if (at == kByBlock)
                    next = -1;
                else if (at == kByLayer)
                    next = kByBlock;
                else
                    next = at == 0 ? kByLayer : at - 1;
            }
            setPosition(next);
            if (!skipDeleted || !isErasedOrdinary(next))
                return;
        } while (true);
    }

private:
    // Only array places are passed over; the stub tells without opening the record.
    bool isErasedOrdinary(std::int32_t at) const
    {
        if (at < 0 || at == kByBlock || at == kByLayer)
            return false;
        const KoDbObjectId id = tableImp().idAt(at);
        return !id.isNull() && id.isErased();
    }
};

KoDbImpSymbolTableIterator* KoDbImpLinetypeTable::newIterator(KoDbSymbolTableIterator* publicIterator, bool atBeginning,
                                                              bool skipDeleted) const
{
    auto* iterator = new KoDbImpLinetypeTableIterator(publicIterator, table());
    iterator->start(atBeginning, skipDeleted);
    return iterator;
}

KoDbImpLinetypeTable& stateOf(const KoDbLinetypeTable& table)
{
    return *static_cast<KoDbImpLinetypeTable*>(table.tableImp());
}

} // namespace

namespace kodb {

KoDbObjectId linetypeTableId(const KoDbDatabase* database)
{
    if (!database)
        return KoDbObjectId::kNull;
    return kodb::headerOf(database).filedObject(KoDbHeader::FiledObject::kLinetypeTable);
}

} // namespace kodb

KoDbLinetypeTable::KoDbLinetypeTable() : KoDbSymbolTable(new KoDbImpLinetypeTable(this)) {}

KoDbLinetypeTable::~KoDbLinetypeTable() = default;

Tarn::ErrorStatus KoDbLinetypeTable::getAt(const char16_t* name, KoDbLinetypeTableRecord*& record, KoDb::OpenMode mode,
                                           bool openErased) const
{
    return kodb::openTableRecord(*this, name, record, mode, openErased);
}

Tarn::ErrorStatus KoDbLinetypeTable::add(KoDbObjectId& id, KoDbLinetypeTableRecord* record)
{
    if (!record)
        return Tarn::eNullObjectPointer;
    if (isReservedName(record->recordImp()->name()))
        return Tarn::eDuplicateRecordName;
    assertWriteEnabled();
    return tableImp()->addRecord(id, record, true);
}

Tarn::ErrorStatus KoDbLinetypeTable::add(KoDbLinetypeTableRecord* record)
{
    KoDbObjectId id;
    return add(id, record);
}

Tarn::ErrorStatus KoDbLinetypeTable::setAtIndex(std::int32_t index, KoDbObjectId& id, KoDbLinetypeTableRecord* record)
{
    if (!record)
        return Tarn::eNullObjectPointer;
    assertWriteEnabled();
    KoDbImpLinetypeTable& state = stateOf(*this);
    KoDbHeader& header = kodb::headerOf(database());
    if (index != kByBlock && index != kByLayer) {
        const Tarn::ErrorStatus set = state.setAtIndex(index, id, record, true);
        if (set == Tarn::eOk && index == 0)
            (void)header.setLinetypeArray(2, id);
        return set;
    }
    if (record->objectId().isNull()) {
        KoDbDatabase* db = database();
        if (!db)
            return Tarn::eNoDatabase;
        const Tarn::ErrorStatus added = db->addKoDbObject(record);
        if (added != Tarn::eOk)
            return added;
    }
    id = record->objectId();
    if (index == kByBlock) {
        state.byBlock = id;
        (void)header.setLinetypeArray(1, id);
    } else {
        state.byLayer = id;
        (void)header.setLinetypeArray(0, id);
    }
    record->recordImp()->setCachedIndex(index);
    return record->setOwnerId(objectId());
}

KoDbObjectId KoDbLinetypeTable::byBlockId() const
{
    return stateOf(*this).byBlock;
}

KoDbObjectId KoDbLinetypeTable::byLayerId() const
{
    return stateOf(*this).byLayer;
}

Tarn::ErrorStatus KoDbLinetypeTable::newIterator(KoDbLinetypeTableIterator*& iterator, bool atBeginning,
                                                 bool skipDeleted) const
{
    return kodb::adoptTableIterator(*this, new (std::nothrow) KoDbLinetypeTableIterator, iterator, atBeginning,
                                    skipDeleted);
}

Tarn::ErrorStatus KoDbLinetypeTable::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0xC8EC7647, 0x1E79, 0x4F13, {0x81, 0xD7, 0x2E, 0xED, 0x80, 0x3D, 0x0D, 0x22}};
    return Tarn::eOk;
}

namespace {

struct ReservedLinetype
{
    const char16_t* name;
    KoDbHeader::FiledObject slot;
    std::int32_t special; // the table's own entry for it; -1 for the first record
};

// A reserved linetype is a plain continuous line under its own name, spelt as the table spells it.
void auditReservedRecord(KoDbLinetypeTableRecord& record, const char16_t* name, KoDbAuditInfo* info,
                         std::int32_t& errors, std::int32_t& fixes)
{
    (void)record.audit(info);
    const bool fix = info->fixErrors() && record.isWriteEnabled();
    auto finding = [&](const char16_t* value, const char16_t* validation, const char16_t* defaultValue, auto&& repair) {
        info->printError(&record, value, validation, defaultValue);
        ++errors;
        if (fix) {
            repair();
            ++fixes;
        }
    };
    if (record.isScaledToFit())
        finding(u"ScaledToFit", u"True", u"False", [&] { record.setIsScaledToFit(false); });
    if (record.numDashes() != 0)
        finding(u"numDashes", u"Non-Zero", u"Zero", [&] { (void)record.setNumDashes(0); });
    if (record.patternLength() != 0.0)
        finding(u"Pattern Length", u"Non-Zero", u"Zero", [&] { record.setPatternLength(0.0); });
    if (std::u16string_view(record.recordImp()->name()) != name)
        finding(u"Special Name", u"Incorrect", name, [&] { record.recordImp()->assignName(name); });
}

// Whether the id names a linetype record of that name (letter case ignored), erased or not.
bool isLinetypeNamed(KoDbObjectId id, const char16_t* name)
{
    KoDbLinetypeTableRecord* record = nullptr;
    if (id.isNull() || kodbOpenKoDbObject(record, id, KoDb::kForRead, true) != Tarn::eOk)
        return false;
    const bool named = kodb::compareNames(record->recordImp()->name(), name) == 0;
    (void)record->close();
    return named;
}

void setCachedIndexOf(KoDbObjectId id, std::int32_t index)
{
    KoDbSymbolTableRecord* record = nullptr;
    if (kodbOpenKoDbObject(record, id, KoDb::kForRead, true) != Tarn::eOk)
        return;
    record->recordImp()->setCachedIndex(index);
    (void)record->close();
}

// "ByBlock" and "ByLayer" are the records the table keeps for them. When the table's id is null or names another
// record while an ordinary entry holds the record of that name, the entry's record takes the reserved place; the
// record it displaces, when there is one, takes the entry. This runs before the check of duplicate names, which
// would otherwise rename the very record that entities use.
void auditReservedIds(KoDbLinetypeTable& table, KoDbObjectId& byBlock, KoDbObjectId& byLayer, KoDbAuditInfo* info,
                      std::int32_t& errors, std::int32_t& fixes)
{
    struct Reserved
    {
        const char16_t* name;
        const char16_t* finding;
        KoDbObjectId& held;
        std::int32_t index;
        KoDbHeader::FiledObject slot;
    };
    Reserved reserved[] = {{u"ByLayer", u"ByLayer Id", byLayer, kByLayer, KoDbHeader::FiledObject::kByLayerLinetype},
                           {u"ByBlock", u"ByBlock Id", byBlock, kByBlock, KoDbHeader::FiledObject::kByBlockLinetype}};
    KoDbImpSymbolTable& imp = *table.tableImp();
    for (Reserved& entry : reserved) {
        if (isLinetypeNamed(entry.held, entry.name))
            continue;
        std::vector<KoDbObjectId> records = imp.records();
        std::size_t at = 0;
        while (at < records.size() && (records[at] == entry.held || !isLinetypeNamed(records[at], entry.name)))
            ++at;
        if (at == records.size())
            continue;
        ++errors;
        info->printError(&table, entry.finding, entry.held.isNull() ? u"Is Null" : u"Doesn't Match", u"Reset");
        if (!info->fixErrors() || !table.isWriteEnabled())
            continue;
        const KoDbObjectId found = records[at];
        KoDbSymbolTableRecord* displaced = nullptr;
        if (!entry.held.isNull() && kodbOpenKoDbObject(displaced, entry.held, KoDb::kForRead) == Tarn::eOk) {
            records[at] = entry.held;
            displaced->recordImp()->setCachedIndex(static_cast<std::int32_t>(at));
            (void)displaced->close();
        } else {
            records.erase(records.begin() + static_cast<std::ptrdiff_t>(at));
            for (std::size_t later = at; later < records.size(); ++later)
                setCachedIndexOf(records[later], -1);
        }
        imp.resetRecords(std::move(records));
        entry.held = found;
        setCachedIndexOf(found, entry.index);
        if (KoDbDatabase* db = table.database())
            kodb::headerOf(db).setFiledObject(entry.slot, found);
        ++fixes;
    }
}

} // namespace

Tarn::ErrorStatus KoDbLinetypeTable::audit(KoDbAuditInfo* auditInfo)
{
    if (!auditInfo)
        return KoDbSymbolTable::audit(auditInfo);
    const bool fix = auditInfo->fixErrors();
    KoDbImpLinetypeTable& imp = stateOf(*this);
    KoDbDatabase* db = database();
    std::int32_t errors = 0;
    std::int32_t fixes = 0;
    const bool checked =
        auditInfo->auditPass() != KoDbAuditInfo::PASS1 && (!db || kodb::linetypeTableId(db) == objectId());
    if (checked) {
        if (fix)
            assertWriteEnabled();
        auditReservedIds(*this, imp.byBlock, imp.byLayer, auditInfo, errors, fixes);
    }
    const Tarn::ErrorStatus base = KoDbSymbolTable::audit(auditInfo);
    if (base == Tarn::eUnrecoverableErrors || !checked) {
        auditInfo->errorsFound(errors);
        auditInfo->errorsFixed(fixes);
        return base;
    }
    const ReservedLinetype reserved[] = {{u"Continuous", KoDbHeader::FiledObject::kContinuousLinetype, -1},
                                         {u"ByLayer", KoDbHeader::FiledObject::kByLayerLinetype, 1},
                                         {u"ByBlock", KoDbHeader::FiledObject::kByBlockLinetype, 0}};
    for (std::size_t which = 0; which < std::size(reserved); ++which) {
        KoDbObjectId id = which == 0 ? KoDbObjectId::kNull : imp.specialId(reserved[which].special);
        if (which == 0) {
            // Continuous is found by its name, erased or not, and belongs first: one found elsewhere is moved
            // there, so that what uses it keeps it.
            std::vector<KoDbObjectId> records = imp.records();
            std::size_t at = 0;
            while (at < records.size() && !isLinetypeNamed(records[at], u"Continuous"))
                ++at;
            if (at < records.size()) {
                id = records[at];
                if (at != 0) {
                    ++errors;
                    const std::string place = std::to_string(at);
                    auditInfo->printError(u"Index", std::u16string(place.begin(), place.end()).c_str(), nullptr, u"0");
                    if (fix) {
                        std::swap(records[0], records[at]);
                        setCachedIndexOf(records[0], 0);
                        setCachedIndexOf(records[at], static_cast<std::int32_t>(at));
                        imp.resetRecords(std::move(records));
                        ++fixes;
                    }
                }
            }
        }
        if (id.isNull()) {
            ++errors;
            const std::u16string quoted = u"\"" + std::u16string(reserved[which].name) + u"\"";
            auditInfo->printError(u"Linetype", quoted.c_str(), u"missing", u"");
            if (!fix)
                continue;
            auto* record = new KoDbLinetypeTableRecord;
            record->recordImp()->assignName(reserved[which].name);
            if (which == 0)
                (void)record->setComments(u"Solid line");
            KoDbObjectId made;
            Tarn::ErrorStatus placed = Tarn::eOk;
            if (which == 0) {
                placed = imp.insertEmptyAt(0);
                if (placed == Tarn::eOk)
                    placed = imp.setAtIndex(0, made, record, false);
            } else {
                placed = setAtIndex(reserved[which].special == 0 ? kByBlock : kByLayer, made, record);
            }
            if (placed != Tarn::eOk) {
                if (record->objectId().isNull())
                    delete record;
                else
                    (void)record->close();
                continue;
            }
            if (db)
                kodb::headerOf(db).setFiledObject(reserved[which].slot, made);
            (void)record->close();
            ++fixes;
            continue;
        }
        KoDbObject* object = nullptr;
        if (kodbOpenKoDbObject(object, id, fix ? KoDb::kForWrite : KoDb::kForRead, true) != Tarn::eOk)
            continue;
        if (auto* record = KoDbLinetypeTableRecord::cast(object))
            auditReservedRecord(*record, reserved[which].name, auditInfo, errors, fixes);
        (void)object->close();
        // The header names the standard records too; a repair puts the table's own there.
        if (fix && db && kodb::headerOf(db).filedObject(reserved[which].slot) != id)
            kodb::headerOf(db).setFiledObject(reserved[which].slot, id);
    }
    auditInfo->errorsFound(errors);
    auditInfo->errorsFixed(fixes);
    if (errors == 0)
        return base;
    if (fixes != errors)
        return Tarn::eLeftErrorsUnfixed;
    return base == Tarn::eLeftErrorsUnfixed ? base : Tarn::eFixedAllErrors;
}

Tarn::ErrorStatus KoDbLinetypeTable::subErase(bool)
{
    return Tarn::eCannotBeErasedByCaller;
}

Tarn::ErrorStatus KoDbLinetypeTable::zsfOutFields(KoDbZsfFiler* filer) const
{
    // Copies, clones and purge learn of every record of the table before its fields, as owned objects.
    const KoDb::FilerType type = filer->filerType();
    if (type == KoDb::kWblockCloneFiler || type == KoDb::kPurgeFiler || type == KoDb::kCopyFiler ||
        type == KoDb::kDeepCloneFiler) {
        KoDbIdRefQueue queue;
        for (std::int32_t at = 0; at < tableImp()->count(); ++at)
            queue.add(tableImp()->idAt(at), KoDbReferenceKind::kSoftOwnership);
        const Tarn::ErrorStatus added = filer->addReferences(queue);
        if (added != Tarn::eOk)
            return added;
    }
    const Tarn::ErrorStatus status = KoDbSymbolTable::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpLinetypeTable& state = stateOf(*this);
    (void)filer->writeHardOwnershipId(KoDbHardOwnershipId(state.byBlock));
    (void)filer->writeHardOwnershipId(KoDbHardOwnershipId(state.byLayer));
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbLinetypeTable::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    KoDbImpLinetypeTable& state = stateOf(*this);
    std::int32_t count = 0;
    if (filer->readInt32(&count) != Tarn::eOk)
        return filer->filerStatus();
    if (count < 0) {
        filer->setFilerStatus(Tarn::eFilerError);
        return Tarn::eFilerError;
    }
    const bool fromFile = filer->isFileFiler();
    std::vector<KoDbObjectId> records;
    std::vector<std::int32_t> map;
    // The array grows as ids really arrive, so a count beyond the data fails the read, not the allocation.
    for (std::int32_t entry = 0; entry < count; ++entry) {
        KoDbSoftOwnershipId id;
        if (filer->readSoftOwnershipId(&id) != Tarn::eOk)
            return filer->filerStatus();
        if (fromFile)
            map.push_back(id.isNull() ? -1 : static_cast<std::int32_t>(records.size()));
        if (!id.isNull())
            records.push_back(id);
    }
    tableImp()->resetRecords(std::move(records));
    if (fromFile) {
        state.fileIndexMap = std::move(map);
        state.fileEntryCount = count;
    }
    KoDbHardOwnershipId byBlock;
    KoDbHardOwnershipId byLayer;
    if (filer->readHardOwnershipId(&byBlock) != Tarn::eOk || filer->readHardOwnershipId(&byLayer) != Tarn::eOk)
        return filer->filerStatus();
    state.byBlock = byBlock;
    state.byLayer = byLayer;
    // A drawing file that lacks either standard linetype counts one damaged value for the repairs after the read.
    if (fromFile && (byBlock.isNull() || byLayer.isNull()))
        if (KoDbImpDatabase* database = KoDbImpDatabase::of(this->database()))
            database->countError();
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbLinetypeTableIterator::getRecord(KoDbLinetypeTableRecord*& record, KoDb::OpenMode mode,
                                                       bool openErased) const
{
    return kodb::openIteratorRecord(*this, record, mode, openErased);
}

Tarn::ErrorStatus KoDbLinetypeTableIterator::seek(const KoDbLinetypeTableRecord* record)
{
    return KoDbSymbolTableIterator::seek(record);
}

// The linetype table of a new drawing

namespace kodb {

Tarn::ErrorStatus createDefaultLinetypeTable(KoDbDatabase& database)
{
    auto* table = new KoDbLinetypeTable;
    KoDbObjectId id;
    const Tarn::ErrorStatus linked = headerOf(&database).setLinetypeTable(id, table);
    if (linked != Tarn::eOk) {
        if (table->objectId().isNull())
            delete table;
        else
            (void)table->close();
        return linked;
    }
    return table->close();
}

Tarn::ErrorStatus createStandardLinetypes(KoDbDatabase& database)
{
    KoDbLinetypeTable* table = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(table, linetypeTableId(&database), KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    struct Standard
    {
        const char16_t* name;
        const char16_t* description;
        std::int32_t index;
    };
    constexpr Standard kStandards[] = {
        {u"ByBlock", nullptr, kByBlock},
        {u"ByLayer", nullptr, kByLayer},
        {u"Continuous", u"Solid line", 0},
    };
    for (const Standard& standard : kStandards) {
        auto* record = new KoDbLinetypeTableRecord;
        status = record->setName(standard.name);
        if (status == Tarn::eOk && standard.description)
            status = record->setComments(standard.description);
        if (status == Tarn::eOk)
            record->setIsScaledToFit(false);
        KoDbObjectId id;
        if (status == Tarn::eOk)
            status = table->setAtIndex(standard.index, id, record);
        if (record->objectId().isNull()) {
            delete record;
        } else {
            const Tarn::ErrorStatus closed = record->close();
            if (status == Tarn::eOk)
                status = closed;
        }
        if (status != Tarn::eOk)
            break;
    }
    const Tarn::ErrorStatus closed = table->close();
    return status != Tarn::eOk ? status : closed;
}

} // namespace kodb
