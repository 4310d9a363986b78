// The objects every database has once, paired for clones between databases; and pointer translation over a
// whole database.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/objects/dictionaries/dictionary_with_default.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/objects/layouts/layout.h>
#include <kodb/operations/cloning/cloning.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/tables/symbol_table_record.h>

#include "database/core/database_imp.h"
#include "database/objects/object_imp.h"
#include "database/objects/xdata.h"
#include "operations/cloning/clone_filers.h"
#include "operations/cloning/clone_session.h"
#include "operations/cloning/fixed_objects.h"
#include "operations/cloning/id_mapping_imp.h"

#include <vector>

namespace {

// Pairs the objects that a database has once, such as its symbol tables, main dictionaries and
// default records, so that a clone refers to the destination's own; and, apart from that, rewrites
// the pointers within one database by a map. kodbiMapFixedObjects does the pairing through
// addFixedPair: the spaces first, then two parallel lists, then the default records.
// kodbXlatePointerIds works in stages: checkPointerMap refuses an unfit map before anything
// changes, translateEveryObject rewrites the objects and redirectCurrentValues the header. One
// transaction spans the last two stages and is aborted if either fails.
Tarn::ErrorStatus addFixedPair(KoDbIdMapping& map, KoDbObjectId key, KoDbObjectId value)
{
    // A null id means that one of the databases lacks the object. That is no error: the pair is
    // left out and the pairing goes on.
    if (key.isNull() || value.isNull())
        return Tarn::eOk;
    const KoDbIdPair pair(key, value, false, false, true);
    const Tarn::ErrorStatus status = map.assign(pair);
    if (status != Tarn::eHandleExists)
        return status;
    // The key has a pair already. The same counterpart is accepted, which makes a repeated pairing
    // harmless; another counterpart is kept as it is and reported as eHandleExists.
    KoDbIdPair present(key, KoDbObjectId(), false, false, false);
    (void)map.compute(present);
    if (present.value() != value)
        return Tarn::eHandleExists;
    // A pair with the right counterpart but other flags takes on the flags of a fixed pair.
    if (present.flagBits() != pair.flagBits())
        (void)map.change(pair);
    return Tarn::eOk;
}

KoDbObjectId tableId(const KoDbImpDatabase& database, bool font)
{
    KoDbSymbolTable* table = nullptr;
    const Tarn::ErrorStatus status =
        font ? database.getFontTable(table, KoDb::kForRead) : database.getVXTable(table, KoDb::kForRead);
    // The null id given on failure makes addFixedPair skip the table.
    if (status != Tarn::eOk || !table)
        return KoDbObjectId();
    const KoDbObjectId id = table->objectId();
    (void)table->close();
    return id;
}

KoDbObjectId recordOf(KoDbObjectId tableId, const char16_t* name)
{
    KoDbObject* object = nullptr;
    if (kodbOpenKoDbObject(object, tableId, KoDb::kForRead) != Tarn::eOk)
        return KoDbObjectId();
    KoDbObjectId id;
    // An id that opens as something other than a symbol table leaves the result null, as does one
    // that cannot be opened.
    if (auto* table = KoDbSymbolTable::cast(object))
        (void)table->getAt(name, id);
    (void)object->close();
    return id;
}

KoDbObjectId defaultPlotStyle(KoDbObjectId dictionaryId)
{
    KoDbObject* object = nullptr;
    if (kodbOpenKoDbObject(object, dictionaryId, KoDb::kForRead) != Tarn::eOk)
        return KoDbObjectId();
    KoDbObjectId id;
    // Only a dictionary of this class has a default entry; for another the result stays null and
    // no pair is made.
    if (auto* dictionary = KoDbDictionaryWithDefault::cast(object))
        id = dictionary->defaultId();
    (void)object->close();
    return id;
}

// The fixed objects of a database, in the order they are paired.
std::vector<KoDbObjectId> fixedObjectsOf(const KoDbDatabase& database, const KoDbImpDatabase& imp)
{
    // The lists of two databases are matched by position: index 3 is the font table in both. An
    // object that is absent must therefore stay in the list as a null id, and a new entry may go
    // anywhere as long as both lists come from here.
    return {database.blockTableId(),
            database.layerTableId(),
            database.textStyleTableId(),
            tableId(imp, true),
            database.linetypeTableId(),
            database.viewTableId(),
            database.UCSTableId(),
            database.viewportTableId(),
            database.regAppTableId(),
            database.dimStyleTableId(),
            tableId(imp, false),
            database.groupDictionaryId(),
            database.mLStyleDictionaryId(),
            database.namedObjectsDictionaryId(),
            database.plotStyleNameDictionaryId(),
            database.materialDictionaryId(),
            database.visualStyleDictionaryId(),
            database.colorDictionaryId(),
            database.scaleListDictionaryId(),
            database.tableStyleDictionaryId(),
            database.mleaderStyleDictionaryId(),
            database.continuousLinetype(),
            database.byLayerLinetype(),
            database.byBlockLinetype(),
            database.globalMaterial(),
            database.byLayerMaterial(),
            database.byBlockMaterial()};
}

} // namespace

Tarn::ErrorStatus kodbiMapFixedObjects(KoDbImpDatabase& source, KoDbIdMapping& idMap, KoDbObject* cloneOwner,
                                       KoDbObject* clonedObject)
{
    KoDbDatabase* destination = nullptr;
    Tarn::ErrorStatus status = idMap.destDb(destination);
    if (status != Tarn::eOk)
        return status;
    KoDbImpDatabase& target = *KoDbImpDatabase::of(destination);
    const KoDbDatabase& from = *source.publicDatabase();
    // The object being cloned must not be paired with the target's fixed one, or the map would
    // already name a counterpart for it. Its id is compared with the two spaces below.
    const KoDbObjectId cloned = clonedObject ? clonedObject->objectId() : KoDbObjectId();

    if (cloned != source.modelSpaceId())
        if ((status = addFixedPair(idMap, source.modelSpaceId(), target.modelSpaceId())) != Tarn::eOk)
            return status;
    // A layout being cloned whose block is the paper space takes a copy of that block, not the target's.
    const auto* layout = KoDbLayout::cast(clonedObject);
    const bool ownPaperSpace = layout && layout->getBlockTableRecordId() == source.paperSpaceId();
    if (!source.paperSpaceId().isNull() && cloned != source.paperSpaceId() && !ownPaperSpace) {
        // A target without a paper space lends its model space, so that references to the source's
        // paper space still have somewhere to go.
        const KoDbObjectId space = target.paperSpaceId().isNull() ? target.modelSpaceId() : target.paperSpaceId();
        if ((status = addFixedPair(idMap, source.paperSpaceId(), space)) != Tarn::eOk)
            return status;
    }
    const std::vector<KoDbObjectId> keys = fixedObjectsOf(from, source);
    const std::vector<KoDbObjectId> values = fixedObjectsOf(*destination, target);
    // The first pair that conflicts ends the pairing; the pairs made before it stay in the map.
    for (std::size_t index = 0; index < keys.size(); ++index)
        if ((status = addFixedPair(idMap, keys[index], values[index])) != Tarn::eOk)
            return status;

    // Taken while the owner is still open: the id is what reopens it after the close further down.
    const KoDbObjectId ownerId = cloneOwner ? cloneOwner->objectId() : KoDbObjectId();
    const bool ownerIsLayers = !ownerId.isNull() && ownerId == destination->layerTableId();
    if ((status = addFixedPair(idMap, from.layerZero(), destination->layerZero())) != Tarn::eOk)
        return status;
    // When either database has no style of this name, recordOf gives null and no pair is made.
    if ((status = addFixedPair(idMap, recordOf(from.textStyleTableId(), u"Standard"),
                               recordOf(destination->textStyleTableId(), u"Standard"))) != Tarn::eOk)
        return status;
    if ((status = addFixedPair(idMap, defaultPlotStyle(from.plotStyleNameDictionaryId()),
                               defaultPlotStyle(destination->plotStyleNameDictionaryId()))) != Tarn::eOk)
        return status;

    const KoDbObjectId sourceDefpoints = recordOf(from.layerTableId(), u"Defpoints");
    // A source without this layer ends the pairing here, and the destination is not given one for
    // nothing.
    if (sourceDefpoints.isNull())
        return Tarn::eOk;
    // Making the layer needs the layer table: an owner that is the table lets it go for the time.
    if (ownerIsLayers)
        (void)cloneOwner->close();
    KoDbObjectId defpoints;
    // The seed is read before the layer is ensured, so that a new layer can be told from an old
    // one. With a seed of 2F, a layer with handle 2F or above was made by the call below, while
    // one with handle 1A was there before.
    const KoDbHandle firstNew = destination->handseed();
    status = ensureDefpointsLayer(destination, defpoints);
    // A layer made here is none of the clone's pairs: the abort of the clone takes it back by this note.
    if (status == Tarn::eOk && defpoints.handle().value() >= firstNew.value())
        idMap.imp()->madeOnTheWay.push_back(defpoints);
    // The table is reopened before the status of the layer is looked at, so that the caller has
    // its owner open for write again even when making the layer failed. If the reopening fails,
    // its error is the one returned.
    if (ownerIsLayers) {
        KoDbObject* reopened = nullptr;
        const Tarn::ErrorStatus opened = kodbOpenKoDbObject(reopened, ownerId, KoDb::kForWrite);
        if (opened != Tarn::eOk)
            return opened;
    }
    if (status != Tarn::eOk)
        return status;
    return addFixedPair(idMap, sourceDefpoints, defpoints);
}

namespace {

// Points the handles of an object's extended data at what the map makes of them, recording the change first.
void translateExtendedData(KoDbObject& object, KoDbDatabase& database, const KoDbIdMapping& idMap)
{
    KoZoVData* data = object.imp()->getKoZoVData();
    if (!data)
        return;
    bool changes = false;
    // A trial pass that changes nothing and stops at the first block with a handle to translate.
    // Objects without one are thus never marked as modified.
    for (XDataChain* block = data->first(); block && !changes; block = block->next)
        changes = kodb::cloning::translateXDataHandles(*block, database, idMap, false);
    if (!changes)
        return;
    // This must come before the bytes change, so that undo holds the old ones.
    object.assertWriteEnabled();
    // The second pass starts again from the first block, because the trial stopped early and wrote
    // nothing.
    for (XDataChain* block = data->first(); block; block = block->next)
        (void)kodb::cloning::translateXDataHandles(*block, database, idMap, true);
}

// What a translation of pointers takes: a map within the database, naming no record of an external reference, into
// the database itself, and leaving its fixed objects where they are.
Tarn::ErrorStatus checkPointerMap(KoDbDatabase& database, KoDbImpDatabase& imp, KoDbIdMapping& idMap)
{
    for (const auto& [order, entry] : idMap.imp()->table()) {
        if (entry.deleted)
            continue;
        // Both ends of a pair must lie in one database. The destination check further down then
        // ties the map to the database being translated.
        if (entry.key.database() != entry.value.database())
            return Tarn::eWrongDatabase;
        // Both ends are tested: neither a pointer away from a record of an external reference nor
        // one towards it may be translated.
        for (const KoDbObjectId id : {entry.key, entry.value}) {
            KoDbSymbolTableRecord* record = nullptr;
            const Tarn::ErrorStatus opened = kodbOpenKoDbObject(record, id, KoDb::kForRead, true);
            if (opened == Tarn::eNotThatKindOfClass)
                continue; // only a record can depend on a reference
            if (opened != Tarn::eOk)
                return opened;
            // The answer is kept in a variable so that the record is closed before any return.
            const bool dependent = record->isDependent();
            (void)record->close();
            if (dependent)
                return Tarn::eXRefDependent;
        }
    }
    KoDbDatabase* destination = nullptr;
    if (const Tarn::ErrorStatus status = idMap.destDb(destination); status != Tarn::eOk)
        return status;
    // Even a map whose pairs all passed is refused when its destination is another database.
    if (destination != &database)
        return Tarn::eWrongDatabase;
    const KoDbObjectId fixed[] = {database.groupDictionaryId(),
                                  database.mLStyleDictionaryId(),
                                  database.layoutDictionaryId(),
                                  database.plotSettingsDictionaryId(),
                                  database.plotStyleNameDictionaryId(),
                                  database.materialDictionaryId(),
                                  database.visualStyleDictionaryId(),
                                  database.scaleListDictionaryId(),
                                  imp.paperSpaceId(),
                                  imp.modelSpaceId(),
                                  database.blockTableId(),
                                  database.layerTableId(),
                                  database.textStyleTableId(),
                                  database.linetypeTableId(),
                                  database.viewTableId(),
                                  database.UCSTableId(),
                                  database.viewportTableId(),
                                  database.regAppTableId(),
                                  database.dimStyleTableId()};
    // Fixed objects that this database lacks have null ids and cannot conflict.
    for (const KoDbObjectId id : fixed) {
        if (id.isNull())
            continue;
        KoDbIdPair pair(id, KoDbObjectId(), false, false, false);
        // A fixed object may be in the map only as its own counterpart. The layer table paired
        // with itself passes; paired with any other object it gives eInvalidKey.
        if (idMap.compute(pair) && pair.value() != id)
            return Tarn::eInvalidKey;
    }
    return Tarn::eOk;
}

// Files every object of the database out through the translating filer and, where a pointer changed, back in; the
// owner stays as it was.
Tarn::ErrorStatus translateEveryObject(KoDbImpDatabase& imp, KoDbPtrXlateFiler& filer, const KoDbIdMapping& idMap)
{
    // The ids are collected before any object is opened, so that the walk over the handle table is
    // finished when objects start to be written.
    std::vector<KoDbObjectId> ids;
    KoDbHandleTableIterator iterator(imp.handleTable());
    for (iterator.start(true); !iterator.done(); iterator.step(true))
        if (!iterator.stub()->isForwarding())
            ids.emplace_back(iterator.stub());
    for (const KoDbObjectId id : ids) {
        KoDbObject* object = nullptr;
        Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, id, KoDb::kForWrite, true);
        // Nothing is left to translate behind such an id. Objects that are merely erased are
        // opened all the same, so their pointers are right if the erase is undone.
        if (opened == Tarn::ePermanentlyErased || opened == Tarn::eNullObjectId)
            continue;
        // The multiline style that the drawing code keeps open is let go for a second try.
        if (opened != Tarn::eOk) {
            kodb::closeCachedMLStyle();
            opened = kodbOpenKoDbObject(object, id, KoDb::kForWrite, true);
        }
        if (opened != Tarn::eOk)
            return opened;
        // One filer serves all the objects. Without the reset and the cleared flag, an object
        // would meet the data of the one before it, or be filed in again because that one had
        // changed.
        filer.reset();
        filer.clearChanged();
        Tarn::ErrorStatus status = object->zsfOut(&filer);
        // An object in which no pointer changed is not read back, which spares it a needless
        // modification.
        if (status == Tarn::eOk && filer.changed()) {
            object->assertWriteEnabled();
            (void)filer.seek(0, 0);
            // The owner is among the pointers that filing in can replace. It is noted before and
            // put back after, since moving an object to another owner is not part of this
            // translation.
            const KoDbObjectId owner = object->ownerId();
            status = object->zsfIn(&filer);
            if (object->ownerId() != owner)
                (void)object->setOwnerId(owner);
        }
        // An xrecord and extended data keep handles in packed bytes that the filer does not see.
        if (status == Tarn::eOk)
            if (auto* xrecord = KoDbXrecord::cast(object))
                status = xrecord->xlateReferences(idMap);
        if (status == Tarn::eOk)
            translateExtendedData(*object, *imp.publicDatabase(), idMap);
        (void)object->close();
        // The object is closed by now, so a failure leaves none open. The objects already
        // translated are taken back by the caller's abort of the transaction.
        if (status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

// The header's references to the current records and styles follow the map.
Tarn::ErrorStatus redirectCurrentValues(KoDbDatabase& database, KoDbIdMapping& idMap)
{
    using kodb::HeaderKey;
    // Only these header values are redirected; a new one that holds an id has to be added here to
    // follow the map.
    static constexpr HeaderKey kRedirected[] = {
        HeaderKey::kClayer,    HeaderKey::kTextstyle, HeaderKey::kCeltype, HeaderKey::kCmaterial, HeaderKey::kDimstyle,
        HeaderKey::kCmlstyle,  HeaderKey::kDimtxsty,  HeaderKey::kDimblk,  HeaderKey::kDimblk1,   HeaderKey::kDimblk2,
        HeaderKey::kDimldrblk, HeaderKey::kUcsname,   HeaderKey::kUcsbase, HeaderKey::kPucsname,  HeaderKey::kPucsbase,
        HeaderKey::kCepsnid,   HeaderKey::kCannoscale};
    KoDbHeader& header = KoDbImpDatabase::of(&database)->header();
    for (const HeaderKey key : kRedirected) {
        const KoDbObjectId id = header.current(key).id;
        KoDbIdPair pair(id, KoDbObjectId(), false, false, false);
        // The value is kept when it is null, has no pair, or is paired with itself or with null; a
        // null counterpart would leave the header without a current record. With the current layer
        // A paired with B, the header goes on with B.
        if (id.isNull() || !idMap.compute(pair) || pair.value() == id || pair.value().isNull())
            continue;
        if (const Tarn::ErrorStatus status = header.setValue(key, kodb::HeaderValue::ofId(pair.value()));
            status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

} // namespace

// Objects are opened for write one after another, so a caller that holds one of them open can make
// the whole translation fail. The two switches go to the filer as they are.
Tarn::ErrorStatus kodbXlatePointerIds(KoDbDatabase* database, KoDbIdMapping& idMap, bool hardPointers,
                                      bool softPointers)
{
    if (!database)
        return Tarn::eInvalidInput;
    KoDbImpDatabase& imp = *KoDbImpDatabase::of(database);
    // The check comes before the transaction starts, so a refused map leaves nothing to undo.
    if (const Tarn::ErrorStatus status = checkPointerMap(*database, imp, idMap); status != Tarn::eOk)
        return status;
    KoDbTransactionManager* transactions = database->transactionManager();
    // While a transaction is taken down none can start: the pointers would change in the transaction that is going.
    if (transactions && !transactions->startTransaction())
        return Tarn::eInProcessOfCommitting;
    KoDbPtrXlateFiler filer(idMap, hardPointers, softPointers);
    Tarn::ErrorStatus status = translateEveryObject(imp, filer, idMap);
    // The header is touched only once every object has been translated.
    if (status == Tarn::eOk)
        status = redirectCurrentValues(*database, idMap);
    // On failure the objects and the header go back together, and the first error is what the
    // caller gets, whatever the abort answers. On success the result is that of ending the
    // transaction.
    if (transactions) {
        if (status == Tarn::eOk)
            status = transactions->endTransaction();
        else
            (void)transactions->abortTransaction();
    }
    return status;
}
