/*
 * Keeps a drawing's layers in an array whose first place belongs to layer "0", and reads, audits,
 * walks and marks them. The table's state holds that array, the index map of the last file read
 * and the Defpoints layer found last. Iterators filter hidden and reconciled layers by flags they
 * keep themselves, so a flag changed after creation needs a new start. The functions at the end
 * find or create single layers: they open the table, and each record they add must be closed, or
 * erased or deleted when the table refuses it.
 */
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/core/layer_cache.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/header/header.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/name_collation.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/tables/record_index.h>

#include "database/filers/id_ref_queue.h"
#include "database/objects/object_imp.h"
#include "symbols/layers/layer_record_imp.h"
#include "symbols/tables/records_stamp.h"
#include "symbols/tables/symbol_table_imp.h"
#include "symbols/tables/typed_table_access.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

KORX_CONS_DEFINE_MEMBERS(KoDbLayerTable, KoDbSymbolTable, .drawingVersion = KoDb::kZsfR12, .ztxName = u"TABLE",
                         .appName = u"Plexibase Classes")

namespace {

class KoDbImpLayerTable : public KoDbImpSymbolTable
{
public:
    explicit KoDbImpLayerTable(KoDbLayerTable* owner) : KoDbImpSymbolTable(owner, KoDbTableKind::kLayer, 0, u"LAYER") {}

    KoDbImpSymbolTableIterator* newIterator(KoDbSymbolTableIterator* publicIterator, bool atBeginning,
                                            bool skipDeleted) const override;

    // For the last read from a drawing file: per id of the file, its place in the array or -1 for a null one.
    std::vector<std::int32_t> fileIndexMap;
    // The layer that the last look-up of "Defpoints" found: every dimension rebuild asks for it.
    mutable KoDbObjectId defpoints;
};

// Walks the array and passes over hidden layers (all but the first) unless told not to, and over reconciled
// layers when told to: then it stops only at layers that still wait to be reviewed.
class KoDbImpLayerTableIterator : public KoDbImpSymbolTableIterator
{
public:
    using KoDbImpSymbolTableIterator::KoDbImpSymbolTableIterator;

    // The start sets a position just outside the array and then moves once, so the first place
    // goes through the same filter as the others. With three layers, a forward start goes from -2
    // to 0 and a backward start from 3 to 2.
    void start(bool atBeginning, bool skipDeleted) override
    {
        setPosition(atBeginning ? -2 : tableImp().count());
        advance(atBeginning, skipDeleted);
    }
    void step(bool forward, bool skipDeleted) override
    {
        // A finished iterator stays finished; without the test a forward step from -1 would begin
        // again at the first layer.
        if (!done())
            advance(forward, skipDeleted);
    }

    bool skipHidden = true;
    bool skipReconciled = false;

private:
    // -2 stands before the first place, so that a forward start and a step share one move.
    void advance(bool forward, bool skipDeleted)
    {
        const std::int32_t n = tableImp().count();
        // Both -2 and -1 stand just before place 0. In an empty table the first move gives 0,
        // which is not below a count of 0, and the walk ends at once.
        std::int32_t at = position() == -2 ? -1 : position();
        while (true) {
            at += forward ? 1 : -1;
            if (at < 0 || at >= n) {
                setPosition(-1);
                return;
            }
            if (!passesOver(at, skipDeleted))
                break;
        }
        setPosition(at);
    }

    bool passesOver(std::int32_t at, bool skipDeleted) const
    {
        const KoDbObjectId id = tableImp().idAt(at);
        if (skipDeleted && (id.isNull() || id.isErased()))
            return true;
        // With both filters off the name is not needed, so the record is not looked at.
        if (!skipHidden && !skipReconciled)
            return false;
        bool erased = false;
        const std::u16string_view name = kodb::recordNameOf(id, erased);
        // A leading '*' marks a hidden layer. Place 0 is exempt because it belongs to layer "0".
        if (skipHidden && at != 0 && !name.empty() && name[0] == u'*')
            return true;
        if (skipReconciled) {
            const auto equals = [&](std::u16string_view other) {
                // compareNames takes terminated strings and a view need not end in a null, hence
                // the copies.
                return kodb::compareNames(std::u16string(name).c_str(), std::u16string(other).c_str()) == 0;
            };
            // Layer "0" and Defpoints count as reconciled whatever their records say, so they are
            // not reported as waiting.
            if (name == u"0" || equals(u"Defpoints") || KoDbLayerTableRecord::isReconciled(id))
                return true;
        }
        return false;
    }
};

KoDbImpSymbolTableIterator* KoDbImpLayerTable::newIterator(KoDbSymbolTableIterator* publicIterator, bool atBeginning,
                                                           bool skipDeleted) const
{
    // The iterator starts here with its default flags: hidden layers skipped, reconciled ones
    // kept.
    auto* iterator = new KoDbImpLayerTableIterator(publicIterator, table());
    iterator->start(atBeginning, skipDeleted);
    return iterator;
}

// The cast holds for iterators made by the layer table, whose newIterator gives them this state.
KoDbImpLayerTableIterator& iteratorState(const KoDbLayerTableIterator& iterator)
{
    return *static_cast<KoDbImpLayerTableIterator*>(iterator.imp());
}

} // namespace

KoDbLayerTable::KoDbLayerTable() : KoDbSymbolTable(new KoDbImpLayerTable(this)) {}

KoDbLayerTable::~KoDbLayerTable() = default;

Tarn::ErrorStatus KoDbLayerTable::subOpen(KoDb::OpenMode mode)
{
    // Every opening other than a read moves the stamp, whether or not the table is then changed,
    // and it moves before the base decides on the opening.
    if (mode != KoDb::kForRead)
        kodb::advanceSymbolRecordsStamp();
    return KoDbSymbolTable::subOpen(mode);
}

Tarn::ErrorStatus KoDbLayerTable::getAt(const char16_t* name, KoDbLayerTableRecord*& record, KoDb::OpenMode mode,
                                        bool openErased) const
{
    return kodb::openTableRecord(*this, name, record, mode, openErased);
}

Tarn::ErrorStatus KoDbLayerTable::add(KoDbObjectId& id, KoDbLayerTableRecord* record)
{
    // A null record is refused before the table is marked as being written.
    if (!record)
        return Tarn::eNullObjectPointer;
    assertWriteEnabled();
    // The record stays open after it is added; the caller closes it.
    return tableImp()->addRecord(id, record, true);
}

Tarn::ErrorStatus KoDbLayerTable::add(KoDbLayerTableRecord* record)
{
    KoDbObjectId id;
    return add(id, record);
}

Tarn::ErrorStatus KoDbLayerTable::newIterator(KoDbLayerTableIterator*& iterator, bool atBeginning,
                                              bool skipDeleted) const
{
    return kodb::adoptTableIterator(*this, new (std::nothrow) KoDbLayerTableIterator, iterator, atBeginning,
                                    skipDeleted);
}

Tarn::ErrorStatus KoDbLayerTable::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0xE177A457, 0x9EAA, 0x43C3, {0xA3, 0xCE, 0x84, 0x87, 0x4A, 0x28, 0xF6, 0xCA}};
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLayerTableIterator::getRecord(KoDbLayerTableRecord*& record, KoDb::OpenMode mode,
                                                    bool openErased) const
{
    return kodb::openIteratorRecord(*this, record, mode, openErased);
}

Tarn::ErrorStatus KoDbLayerTableIterator::seek(const KoDbLayerTableRecord* record)
{
    return KoDbSymbolTableIterator::seek(record);
}

void KoDbLayerTableIterator::setSkipHidden(bool skip)
{
    iteratorState(*this).skipHidden = skip;
}

bool KoDbLayerTableIterator::getSkipHidden() const
{
    return iteratorState(*this).skipHidden;
}

void KoDbLayerTableIterator::setSkipReconciled(bool skip)
{
    iteratorState(*this).skipReconciled = skip;
}

bool KoDbLayerTableIterator::getSkipReconciled() const
{
    return iteratorState(*this).skipReconciled;
}

Tarn::ErrorStatus KoDbLayerTable::getUnreconciledLayers(KoArray<KoDbObjectId>& ids) const
{
    // The list is emptied first, so a failure leaves the caller with no ids of an earlier call.
    ids.setLogicalLength(0);
    KoDbLayerTableIterator* raw = nullptr;
    const Tarn::ErrorStatus made = newIterator(raw);
    if (made != Tarn::eOk)
        return made;
    std::unique_ptr<KoDbLayerTableIterator> iterator(raw);
    // newIterator has already chosen a first layer with this flag off. The start in the loop below
    // chooses again; without it, a reconciled first layer would be listed.
    iterator->setSkipReconciled(true);
    for (iterator->start(); !iterator->done(); iterator->step()) {
        KoDbObjectId id;
        if (iterator->getRecordId(id) == Tarn::eOk)
            ids.append(id);
    }
    return Tarn::eOk;
}

// Stops at the first layer that waits. A table that gives no iterator answers false, the same as
// one with nothing waiting.
bool KoDbLayerTable::hasUnreconciledLayers() const
{
    KoDbLayerTableIterator* raw = nullptr;
    if (newIterator(raw) != Tarn::eOk)
        return false;
    std::unique_ptr<KoDbLayerTableIterator> iterator(raw);
    iterator->setSkipReconciled(true);
    iterator->start();
    return !iterator->done();
}

void KoDbLayerTable::generateUsageData()
{
    KoDbDatabase* database = this->database();
    if (!database)
        return;
    // The layers a default iterator visits: hidden layers keep the mark they have.
    KoArray<KoDbObjectId> ids;
    KoDbLayerTableIterator* raw = nullptr;
    if (newIterator(raw) != Tarn::eOk)
        return;
    // No second start is needed here, since the default flags under which the iterator was made
    // are the ones wanted.
    std::unique_ptr<KoDbLayerTableIterator> iterator(raw);
    for (; !iterator->done(); iterator->step()) {
        KoDbObjectId id;
        if (iterator->getRecordId(id) != Tarn::eOk || id.isNull())
            break;
        ids.append(id);
    }
    // The counts stand in the order of ids, so both are read with the same index below.
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(ids.length()), 0);
    if (ids.length() == 0 || database->countHardReferences(ids, counts.data()) != Tarn::eOk)
        return;
    // Layer "0" and the current layer are referenced by the drawing itself: those references are not uses.
    const KoDbObjectId zero = tableImp()->idAt(0);
    const KoDbObjectId current = database->clayer();
    for (int at = 0; at < ids.length(); ++at) {
        // Wide and signed, so that the subtractions can go below zero; in the unsigned type 3 - 5
        // would wrap to a huge number and mark the layer as used.
        std::int64_t count = counts[static_cast<std::size_t>(at)];
        if (ids[at] == zero)
            count -= 5;
        // Both deductions apply when layer "0" is current: six references then give 0 and the
        // layer is not in use, seven give 1 and it is.
        if (ids[at] == current)
            count -= 1;
        KoDbObject* object = nullptr;
        if (ids[at].stub()->getObject(object) != Tarn::eOk)
            continue;
        // The mark is set on the object reached through its stub; this method opens no layer for
        // it.
        if (auto* layer = KoDbLayerTableRecord::cast(object))
            layerState(*layer).inUse = count > 0;
    }
}

Tarn::ErrorStatus KoDbLayerTable::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    // The base called is KoDbObject, not KoDbSymbolTable, because the count and the ids are read
    // here, with the index map built beside them.
    const Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    auto& state = static_cast<KoDbImpLayerTable&>(*tableImp());
    // The array is about to be replaced, and a sorted order of the old records must not outlive
    // it.
    state.invalidateSortedCache();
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
        const Tarn::ErrorStatus read = filer->readSoftOwnershipId(&id);
        // A handle the drawing does not know becomes a null entry. The filer's status is set back
        // to eOk so that one lost layer does not end the whole read.
        if (read == Tarn::eUnknownHandle) {
            filer->setFilerStatus(Tarn::eOk);
            id = KoDbSoftOwnershipId();
        } else if (read != Tarn::eOk) {
            filer->setFilerStatus(read);
            return read;
        }
        // The place is noted before the id is appended, so it is the size of the array so far. Ids
        // A, null, B give the map 0, -1, 1 and the records A, B.
        if (fromFile)
            map.push_back(id.isNull() ? -1 : static_cast<std::int32_t>(records.size()));
        if (!id.isNull())
            records.push_back(id);
    }
    // The table changes only here, after all ids have been read; a failure in the loop leaves its
    // old records in place.
    state.resetRecords(std::move(records));
    if (fromFile)
        state.fileIndexMap = std::move(map);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbLayerTable::audit(KoDbAuditInfo* auditInfo)
{
    const Tarn::ErrorStatus base = KoDbSymbolTable::audit(auditInfo);
    // The checks of layer "0" wait for the passes after the first, and are left out when the base
    // has met errors it cannot recover from.
    if (!auditInfo || base == Tarn::eUnrecoverableErrors || auditInfo->auditPass() == KoDbAuditInfo::PASS1)
        return base;
    const bool fix = auditInfo->fixErrors();
    if (fix)
        assertWriteEnabled();
    KoDbImpSymbolTable& imp = *tableImp();
    std::int32_t errors = 0;
    std::int32_t fixes = 0;
    // Layer "0" must be there, not erased, and first.
    KoDbObjectId zero;
    // Erased records are included in the search, so an erased layer "0" is brought back below and
    // not taken for a missing one.
    if (imp.getAt(u"0", zero, true) != Tarn::eOk) {
        ++errors;
        auditInfo->printError(u"Layer", u"\"0\"", u"missing", u"");
        // An empty first place is made before the record is set into it, so the new layer "0"
        // comes first and the others move up by one.
        if (fix && imp.insertEmptyAt(0) == Tarn::eOk) {
            auto* layer = new KoDbLayerTableRecord;
            KoDbObjectId made;
            if (layer->setName(u"0") == Tarn::eOk && imp.setAtIndex(0, made, layer, false) == Tarn::eOk) {
                (void)layer->close();
                ++fixes;
            } else {
                delete layer;
            }
        }
    } else {
        if (zero.isErased()) {
            ++errors;
            auditInfo->printError(u"Layer", u"\"0\"", u"IsErased", u"Unerase");
            KoDbObject* layer = nullptr;
            if (fix && kodbOpenKoDbObject(layer, zero, KoDb::kForWrite, true) == Tarn::eOk) {
                if (layer->erase(false) == Tarn::eOk)
                    ++fixes;
                (void)layer->close();
            }
        }
        std::int32_t index = -1;
        // The place is checked after the erased state, so one layer "0" can count as two errors,
        // each with its own fix.
        if (imp.getIndex(zero, index) == Tarn::eOk && index != 0) {
            ++errors;
            const std::string found = std::to_string(index);
            auditInfo->printError(u"Index", std::u16string(found.begin(), found.end()).c_str(), nullptr, u"0");
            if (fix) {
                std::vector<KoDbObjectId> records = imp.records();
                // Only two records change places: with layer "0" at 3, it goes to 0 and the record
                // from 0 goes to 3. The others keep their index.
                std::swap(records[0], records[static_cast<std::size_t>(index)]);
                imp.resetRecords(std::move(records));
                ++fixes;
            }
        }
    }
    auditInfo->errorsFound(errors);
    auditInfo->errorsFixed(fixes);
    if (errors == 0)
        return base;
    // Two errors with two fixes give eFixedAllErrors; two errors with one fix, or an audit that
    // only reports, give eLeftErrorsUnfixed. Errors that the base left unfixed still show through
    // when all of these were fixed.
    if (fixes != errors)
        return Tarn::eLeftErrorsUnfixed;
    return base == Tarn::eLeftErrorsUnfixed ? base : Tarn::eFixedAllErrors;
}

Tarn::ErrorStatus KoDbLayerTable::zsfOutFields(KoDbZsfFiler* filer) const
{
    // Layer "0" goes with the table into every copy and clone, and purge never offers it.
    const KoDb::FilerType type = filer->filerType();
    const bool carriesZero = type == KoDb::kWblockCloneFiler || type == KoDb::kPurgeFiler || type == KoDb::kCopyFiler ||
                             type == KoDb::kDeepCloneFiler;
    // An empty table has no first record to refer to. For other filers, among them those of files,
    // no extra reference is added.
    if (carriesZero && tableImp()->count() > 0) {
        KoDbIdRefQueue queue;
        queue.add(tableImp()->idAt(0), KoDbReferenceKind::kHardPointer);
        // The reference goes out before the fields, and a filer that refuses it ends the call with
        // nothing written by this method.
        const Tarn::ErrorStatus added = filer->addReferences(queue);
        if (added != Tarn::eOk)
            return added;
    }
    return KoDbSymbolTable::zsfOutFields(filer);
}

namespace kodb {

KoDbObjectId layerTableId(const KoDbDatabase* database)
{
    return database ? headerOf(database).filedObject(KoDbHeader::FiledObject::kLayerTable) : KoDbObjectId::kNull;
}

} // namespace kodb

// The current layer, or null when it is turned off. A current layer that cannot be opened is still
// returned, since its state is not known.
KoDbObjectId ShareDB::getDbLayerId(const KoDbDatabase* database)
{
    if (!database)
        return KoDbObjectId::kNull;
    const KoDbObjectId layer = database->clayer();
    KoDbLayerTableRecord* record = nullptr;
    if (kodbOpenKoDbObject(record, layer, KoDb::kForRead) != Tarn::eOk)
        return layer;
    const bool off = record->isOff();
    (void)record->close();
    return off ? KoDbObjectId::kNull : layer;
}

namespace {

constexpr char16_t kPreviewLayerName[] = u"TarnTableStyleTmpPreviewLayer";

} // namespace

KoDbObjectId ShareDB::getPreviewLayerId(const KoDbDatabase* database)
{
    KoDbObjectId id;
    KoDbLayerTable* table = nullptr;
    if (!database || kodbOpenKoDbObject(table, kodb::layerTableId(database), KoDb::kForRead) != Tarn::eOk)
        return id;
    // The id is set to null on a failed look-up, so the caller need test nothing but the id.
    if (table->getAt(kPreviewLayerName, id) != Tarn::eOk)
        id.setNull();
    (void)table->close();
    return id;
}

bool ShareDB::createPreviewLayer(KoDbDatabase* database, KoDbObjectId& id)
{
    KoDbLayerTable* table = nullptr;
    if (!database || kodbOpenKoDbObject(table, kodb::layerTableId(database), KoDb::kForWrite) != Tarn::eOk)
        return false;
    // A preview layer that is already there answers false and leaves id untouched;
    // getPreviewLayerId gives its id.
    if (table->has(kPreviewLayerName)) {
        (void)table->close();
        return false;
    }
    auto* layer = new KoDbLayerTableRecord;
    Tarn::ErrorStatus status = layer->setName(kPreviewLayerName);
    if (status == Tarn::eOk)
        layer->setIsOff(false);
    if (status == Tarn::eOk && database->continuousLinetype().isValid())
        status = layer->setLinetypeObjectId(database->continuousLinetype());
    KoDbObjectId added;
    if (status == Tarn::eOk)
        status = table->add(added, layer);
    if (status != Tarn::eOk) {
        // A record the table refused leaves the database again; one that never reached it is deleted.
        if (layer->objectId().isNull())
            delete layer;
        else {
            (void)layer->erase();
            (void)layer->close();
        }
        (void)table->close();
        return false;
    }
    (void)layer->close();
    (void)table->close();
    // The caller's id is written only on success, which is why the table fills a local one first.
    id = added;
    return true;
}

namespace {

// The document's layer cache, where it keeps one, learns the line weight of a layer by its place in the table.
void rememberLineWeight(const KoDbDatabase* database, KoDbObjectId layer, KoDb::LineWeight weight)
{
    KoDbGlobals* globals = getGlobalsOf(database);
    KoDbLayerCache* cache = globals ? globals->layerCache() : nullptr;
    std::int32_t index = -1;
    if (!cache || objectIdToIndex(index, layer, kMemberLayer) != Tarn::eOk)
        return;
    // Zero stands for the negative weights, which are no real widths, and real ones are moved up
    // by one to keep clear of it: index 0 is stored as 1.
    const std::int32_t value = weight < 0 ? 0 : LineWeightToIndex(weight) + 1;
    cache->setLineWeightIndex(index, static_cast<std::uint8_t>(value));
}

} // namespace

namespace {

// The layer found last time answers as long as the table still holds it, live and by that name: no other live
// record of the table can hold the name beside it.
bool knownDefpoints(const KoDbImpLayerTable& state, KoDbObjectId& id)
{
    // The remembered id is only a hint: the layer may have been erased, renamed or dropped from
    // the table since, so each use checks it again.
    const KoDbObjectId known = state.defpoints;
    if (!known.isValid() || !state.indexedByName(known))
        return false;
    bool erased = false;
    const char16_t* name = kodb::recordNameOf(known, erased);
    // The exact spelling is compared first because it is the usual case and cheap; compareNames is
    // asked only about other spellings.
    if (erased || (std::u16string_view(name) != u"Defpoints" && kodb::compareNames(name, u"Defpoints") != 0))
        return false;
    id = known;
    return true;
}

// A closed layer table of the library's own class in memory, which a read open and its close would leave as they
// found it (neither the table nor its class has hooks of its own for them): every dimension rebuild asks it for its
// layer, and it answers from its state without them.
const KoDbImpLayerTable* restingLayerTable(KoDbObjectId tableId)
{
    KoDbObject* object = kodb::restingObject(tableId, KoDbLayerTable::desc());
    return object ? &static_cast<const KoDbImpLayerTable&>(*static_cast<KoDbLayerTable*>(object)->tableImp()) : nullptr;
}

} // namespace

// Tries the cheapest way first: the remembered layer of a table at rest, the same under a read
// opening, a look-up by name, and only then a new layer. On eOk id holds the layer; on failure it
// is null.
Tarn::ErrorStatus ensureDefpointsLayer(KoDbDatabase* database, KoDbObjectId& id)
{
    id.setNull();
    if (!database)
        return Tarn::eNullObjectPointer;
    const KoDbObjectId tableId = kodb::layerTableId(database);
    // The table is not opened here, so the pointer is used within this one test and not kept.
    if (const KoDbImpLayerTable* resting = restingLayerTable(tableId); resting && knownDefpoints(*resting, id))
        return Tarn::eOk;
    KoDbLayerTable* table = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(table, tableId, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    const auto& state = static_cast<const KoDbImpLayerTable&>(*table->tableImp());
    if (knownDefpoints(state, id)) {
        (void)table->close();
        return Tarn::eOk;
    }
    if (table->getAt(u"Defpoints", id) == Tarn::eOk) {
        // The table is open for read only; the member is mutable so that a look-up can still
        // remember its result. A newly created layer is not remembered here but by the look-up of
        // the next call.
        state.defpoints = id;
        (void)table->close();
        return Tarn::eOk;
    }
    auto* layer = new KoDbLayerTableRecord;
    status = layer->setName(u"Defpoints");
    // A layer draws in a linetype: the new one takes Continuous, as every layer of a new drawing does.
    if (status == Tarn::eOk && database->continuousLinetype().isValid())
        status = layer->setLinetypeObjectId(database->continuousLinetype());
    if (status == Tarn::eOk)
        status = database->addKoDbObject(layer);
    if (status != Tarn::eOk) {
        if (layer->objectId().isNull())
            delete layer;
        (void)table->close();
        return status;
    }
    // The table is raised to a write opening only when a layer must be added; a drawing that has
    // Defpoints keeps its table unwritten.
    if ((status = table->upgradeOpen()) == Tarn::eOk)
        status = table->add(id, layer);
    if (status != Tarn::eOk) {
        // The table refused it: the new layer leaves the database again.
        (void)layer->erase();
        // The table may have filled id before it failed, and the caller must not receive the id of
        // an erased layer.
        id.setNull();
    } else {
        // Done while the layer is still open, since its line weight is read from the record, and
        // after the add, since the cache goes by its place in the table.
        rememberLineWeight(database, id, layer->lineWeight());
    }
    (void)layer->close();
    (void)table->close();
    return status;
}
