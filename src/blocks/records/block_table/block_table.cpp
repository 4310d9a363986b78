#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "blocks/records/block_table/block_table_imp.h"
#include "blocks/records/block_table/block_table_record_imp.h"
#include "blocks/records/entity_lists/space.h"
#include "database/core/database_imp.h"
#include "objects/layouts/layout_manager_imp.h"
#include "symbols/tables/typed_table_access.h"

#include <memory>

KORX_CONS_DEFINE_MEMBERS(KoDbBlockTable, KoDbSymbolTable, .drawingVersion = KoDb::kZsfR12, .ztxName = u"TABLE",
                         .appName = u"Plexibase Classes")

// The implementation

KoDbImpBlockTable::KoDbImpBlockTable(KoDbBlockTable* owner)
    : KoDbImpSymbolTable(owner, KoDbTableKind::kBlock, 2, u"BLOCK_RECORD")
{}

const char16_t* KoDbImpBlockTable::specialName(std::int32_t which) const
{
    return which == 0 ? kodbModelSpaceName : which == 1 ? kodbPaperSpaceName : nullptr;
}

KoDbObjectId KoDbImpBlockTable::specialId(std::int32_t which) const
{
    return which == 0 ? mModelSpace : which == 1 ? mPaperSpace : KoDbObjectId::kNull;
}

KoDbObjectId KoDbImpBlockTable::idAtIndex(std::int32_t index) const
{
    if (index == kModelSpaceIndex)
        return mModelSpace;
    if (index == kPaperSpaceIndex)
        return mPaperSpace;
    return idAt(index);
}

bool KoDbImpBlockTable::isOrdinaryRecord(const KoDbSymbolTableRecord* record) const
{
    // Anonymous and layout blocks may share their names.
    return record->recordImp()->name()[0] != u'*';
}

Tarn::ErrorStatus KoDbImpBlockTable::getIndex(KoDbObjectId id, std::int32_t& index) const
{
    if (!id.isNull() && id == mModelSpace) {
        index = kModelSpaceIndex;
        return Tarn::eOk;
    }
    if (!id.isNull() && id == mPaperSpace) {
        index = kPaperSpaceIndex;
        return Tarn::eOk;
    }
    return KoDbImpSymbolTable::getIndex(id, index);
}

Tarn::ErrorStatus KoDbImpBlockTable::setSpaceAt(std::int32_t index, KoDbObjectId& id, KoDbBlockTableRecord* record)
{
    if (!record)
        return Tarn::eNullObjectPointer;
    assertWriteEnabled(1, 1);
    if (record->objectId().isNull()) {
        KoDbDatabase* db = database();
        if (!db)
            return Tarn::eNoDatabase;
        const Tarn::ErrorStatus added = db->addKoDbObject(record);
        if (added != Tarn::eOk)
            return added;
    }
    KoDbImpDatabase* database = databaseImp();
    if (index == kPaperSpaceIndex) {
        mPaperSpace = record->objectId();
        if (database)
            database->setSpaceIds(database->modelSpaceId(), mPaperSpace);
    } else {
        mModelSpace = record->objectId();
        if (database)
            database->setSpaceIds(mModelSpace, database->paperSpaceId());
    }
    record->recordImp()->setCachedIndex(index);
    id = record->objectId();
    return record->setOwnerId(objectId());
}

Tarn::ErrorStatus KoDbImpBlockTable::setAtIndex(std::int32_t index, KoDbObjectId& id, KoDbSymbolTableRecord* record)
{
    if (index == kModelSpaceIndex || index == kPaperSpaceIndex) {
        auto* block = KoDbBlockTableRecord::cast(record);
        return block ? setSpaceAt(index, id, block) : Tarn::eWrongObjectType;
    }
    const bool checkDuplicate = record && record->recordImp()->name()[0] != u'*';
    return KoDbImpSymbolTable::setAtIndex(index, id, record, checkDuplicate);
}

void KoDbImpBlockTable::restoreSpaces(KoDbObjectId modelSpace, KoDbObjectId paperSpace)
{
    mModelSpace = modelSpace;
    mPaperSpace = paperSpace;
    if (KoDbImpDatabase* database = databaseImp())
        database->setSpaceIds(modelSpace, paperSpace);
    for (const auto& [id, index] : {std::pair{modelSpace, kModelSpaceIndex}, std::pair{paperSpace, kPaperSpaceIndex}}) {
        KoDbObject* object = nullptr;
        if (!id.isNull() && id.stub()->forwarded()->residentObject())
            object = id.stub()->forwarded()->residentObject();
        if (auto* record = KoDbBlockTableRecord::cast(object))
            record->recordImp()->setCachedIndex(index);
    }
}

KoDbImpSymbolTableIterator* KoDbImpBlockTable::newIterator(KoDbSymbolTableIterator* publicIterator, bool atBeginning,
                                                           bool skipDeleted) const
{
    auto* iterator = new KoDbImpBlockTableIterator(publicIterator, table());
    iterator->start(atBeginning, skipDeleted);
    return iterator;
}

// The current paper space

namespace {

KoDbImpBlockTableRecord* recordOfId(KoDbObjectId id)
{
    KoDbObject* object = nullptr;
    if (id.isNull() || id.stub()->getObject(object) != Tarn::eOk)
        return nullptr;
    return kodb::blockRecordImpOf(object);
}

} // namespace

Tarn::ErrorStatus KoDbImpBlockTable::setCurrentPaperSpace(KoDbObjectId blockId)
{
    if (blockId == mPaperSpace)
        return Tarn::eOk;
    std::int32_t place = 0;
    if (KoDbImpSymbolTable::getIndex(blockId, place) != Tarn::eOk)
        return Tarn::eRecordNotInTable;
    KoDbBlockTableRecord* nextRecord = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(nextRecord, blockId, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    KoDbBlockTableRecord* formerRecord = nullptr;
    status = kodbOpenKoDbObject(formerRecord, mPaperSpace, KoDb::kForWrite);
    if (status != Tarn::eOk) {
        (void)nextRecord->close();
        return status;
    }
    assertWriteEnabled(1, 1);
    const KoDbObjectId former = mPaperSpace;
    if (KoDbZsfFiler* filer = kodb::space::undoFilerFor(*this)) {
        (void)filer->writeAddress(KoDbBlockTable::desc());
        (void)filer->writeInt16(kUndoPaperSpaceSwitch);
        (void)filer->writeSoftPointerId(former);
        (void)filer->writeSoftPointerId(blockId);
        (void)filer->writeInt32(place);
    }
    // The former layout keeps the header's paper-space values and view state; the new one's take their place.
    kodb::handOverPaperSpace(formerRecord->getLayoutId(), nextRecord->getLayoutId());
    invalidateSortedCache();
    KoDbObjectId id;
    status = setSpaceAt(kPaperSpaceIndex, id, nextRecord);
    if (status == Tarn::eOk)
        status = KoDbImpSymbolTable::setAtIndex(place, id, formerRecord, false);
    nextRecord->blockImp()->entities().setIsGraphical(true, true);
    formerRecord->blockImp()->entities().setIsGraphical(false, true);
    (void)formerRecord->close();
    (void)nextRecord->close();
    return status;
}

Tarn::ErrorStatus KoDbImpBlockTable::replayPaperSpaceSwitch(KoDbZsfFiler* filer)
{
    std::int16_t opcode = 0;
    if (filer->readInt16(&opcode) != Tarn::eOk)
        return filer->filerStatus();
    if (opcode != kUndoPaperSpaceSwitch)
        return Tarn::eOk;
    KoDbSoftPointerId former;
    KoDbSoftPointerId next;
    std::int32_t place = 0;
    (void)filer->readSoftPointerId(&former);
    (void)filer->readSoftPointerId(&next);
    if (filer->readInt32(&place) != Tarn::eOk)
        return filer->filerStatus();
    KoDbImpBlockTableRecord* formerRecord = recordOfId(former);
    KoDbImpBlockTableRecord* nextRecord = recordOfId(next);
    // Reported to the playback, which goes on with the other objects.
    if (!formerRecord || !nextRecord || place < 0 || place >= count())
        return Tarn::eInvalidInput;
    assertWriteEnabled(0, 0);
    // The reverse record first, for redo.
    if (KoDbZsfFiler* redo = kodb::space::undoFilerFor(*this)) {
        (void)redo->writeAddress(KoDbBlockTable::desc());
        (void)redo->writeInt16(kUndoPaperSpaceSwitch);
        (void)redo->writeSoftPointerId(next);
        (void)redo->writeSoftPointerId(former);
        (void)redo->writeInt32(place);
    }
    KoDbObjectId id;
    (void)setSpaceAt(kPaperSpaceIndex, id, formerRecord->blockRecord());
    formerRecord->entities().setIsGraphical(true, true);
    invalidateSortedCache();
    (void)KoDbImpSymbolTable::setAtIndex(place, id, nextRecord->blockRecord(), false);
    nextRecord->entities().setIsGraphical(false, true);
    // The header's values come back with their own undo records; the view state comes back with the layout.
    kodb::restorePaperSpaceState(formerRecord->layoutId());
    return Tarn::eOk;
}

std::int32_t KoDbImpBlockTable::layoutBlocksBefore(std::int32_t place) const
{
    // A layout block keeps "*Paper_Space" as its stored name, which the name index finds at once.
    std::int32_t before = 0;
    for (const KoDbObjectId id : idsNamed(kodbPaperSpaceName)) {
        KoDbObject* object = nullptr;
        if (id.isNull() || id.stub()->getObject(object) != Tarn::eOk || !object)
            continue;
        const KoDbBlockTableRecord* record = KoDbBlockTableRecord::cast(object);
        if (!record)
            continue;
        const std::int32_t at = record->blockImp()->index();
        if (at >= 0 && at < place && !id.isErased())
            ++before;
    }
    return before;
}

namespace {

// Thread rule: each thread's own, innermost first; an exchange write sets it for as long as it runs on that thread.
thread_local kodb::ExchangeBlockPlaces* tExchangePlaces = nullptr;

} // namespace

kodb::ExchangeBlockPlaces::ExchangeBlockPlaces(const KoDbDatabase& database) : mOuter(tExchangePlaces)
{
    // Counted before the count is made the thread's: a failed allocation leaves the table closed and the thread
    // naming no count that never was.
    KoDbBlockTable* opened = nullptr;
    if (database.getSymbolTable(opened, KoDb::kForRead) == Tarn::eOk) {
        KoDbObjectPointer<KoDbBlockTable> table;
        (void)table.acquire(opened);
        const KoDbImpBlockTable* imp = table->blockTableImp();
        const std::int32_t count = imp->count();
        mBefore.reserve(static_cast<std::size_t>(count) + 1);
        std::int32_t before = 0;
        for (std::int32_t at = 0; at < count; ++at) {
            mBefore.push_back(before);
            const KoDbObjectId id = imp->idAt(at);
            if (id.isNull() || id.isErased())
                ++before;
        }
        mBefore.push_back(before);
        mTable = imp;
    }
    tExchangePlaces = this;
}

kodb::ExchangeBlockPlaces::~ExchangeBlockPlaces()
{
    tExchangePlaces = mOuter;
}

std::int32_t kodb::ExchangeBlockPlaces::erasedBefore(const KoDbImpBlockTable& table, std::int32_t place)
{
    for (const ExchangeBlockPlaces* scope = tExchangePlaces; scope; scope = scope->mOuter)
        if (scope->mTable == &table && place >= 0 && static_cast<std::size_t>(place) < scope->mBefore.size())
            return scope->mBefore[static_cast<std::size_t>(place)];
    return -1;
}

std::int32_t KoDbImpBlockTable::erasedRecordsBefore(std::int32_t place) const
{
    if (const std::int32_t counted = kodb::ExchangeBlockPlaces::erasedBefore(*this, place); counted >= 0)
        return counted;
    std::int32_t before = 0;
    for (std::int32_t at = 0; at < place; ++at) {
        const KoDbObjectId id = idAt(at);
        if (id.isNull() || id.isErased())
            ++before;
    }
    return before;
}

// The reload, binding and restoring of external references end with this, once their blocks are replaced.
Tarn::ErrorStatus KoDbImpBlockTable::dropStaleReferenceIds()
{
    std::vector<KoDbObjectId> blocks = records();
    blocks.push_back(mModelSpace);
    blocks.push_back(mPaperSpace);
    for (const KoDbObjectId blockId : blocks) {
        KoDbObject* object = nullptr;
        bool opened = false;
        if (accessKoDbObjectForRead(object, blockId, KoDbBlockTableRecord::desc(), opened, true) != Tarn::eOk)
            continue;
        KoDbImpBlockTableRecord* record = kodb::blockRecordImpOf(object);
        KoArray<KoDbObjectId> references;
        (void)record->getBlockReferenceIds(references, true, false);
        for (const KoDbObjectId id : references) {
            KoDbBlockReference* placed = nullptr;
            if (kodbOpenKoDbObject(placed, id, KoDb::kForRead) != Tarn::eOk)
                continue;
            // A reference in a referenced drawing names that drawing's record, which forwards to this one.
            const KoDbObjectId named = placed ? placed->blockTableRecord() : KoDbObjectId();
            const bool stale =
                placed && named != blockId && (named.isNull() || named.stub()->forwarded() != blockId.stub());
            (void)placed->close();
            if (!stale)
                continue;
            // A record that was only read is made writable for the change and goes back to read.
            const bool wasWritable = record->isWriteEnabled();
            if (!wasWritable && (!opened || object->upgradeOpen() != Tarn::eOk))
                continue;
            (void)record->removeBlkRefId(id, true);
            if (!wasWritable)
                (void)object->downgradeOpen();
        }
        if (opened)
            (void)object->close();
    }
    return Tarn::eOk;
}

// The walk: model space, paper space, then the other records

const KoDbImpBlockTable& KoDbImpBlockTableIterator::blockTable() const
{
    return static_cast<const KoDbImpBlockTable&>(tableImp());
}

bool KoDbImpBlockTableIterator::skippable(std::int32_t position) const
{
    // The two spaces are never passed over.
    if (position < 0)
        return false;
    const KoDbObjectId id = blockTable().idAtIndex(position);
    return id.isNull() || id.isErased();
}

void KoDbImpBlockTableIterator::start(bool atBeginning, bool skipDeleted)
{
    const std::int32_t count = blockTable().count();
    setPosition(atBeginning ? KoDbImpBlockTable::kModelSpaceIndex
                            : (count > 0 ? count - 1 : KoDbImpBlockTable::kPaperSpaceIndex));
    if (skipDeleted && skippable(position()))
        step(atBeginning, true);
}

void KoDbImpBlockTableIterator::step(bool forward, bool skipDeleted)
{
    const std::int32_t count = blockTable().count();
    do {
        std::int32_t at = position();
        if (at == -1)
            return;
        if (forward) {
            at = at == KoDbImpBlockTable::kModelSpaceIndex   ? KoDbImpBlockTable::kPaperSpaceIndex
                 : at == KoDbImpBlockTable::kPaperSpaceIndex ? (count > 0 ? 0 : -1)
                 : at + 1 < count                            ? at + 1
                                                             : -1;
        } else {
            at = at > 0                                      ? at - 1
                 : at == 0                                   ? KoDbImpBlockTable::kPaperSpaceIndex
                 : at == KoDbImpBlockTable::kPaperSpaceIndex ? KoDbImpBlockTable::kModelSpaceIndex
                                                             : -1;
        }
        setPosition(at);
        if (!skipDeleted || at == -1)
            return;
    } while (skippable(position()));
}

Tarn::ErrorStatus KoDbImpBlockTableIterator::seek(const KoDbSymbolTableRecord* record)
{
    if (!record || record->ownerId() != table()->objectId())
        return Tarn::eRecordNotInTable;
    std::int32_t index = 0;
    if (blockTable().getIndex(record->objectId(), index) != Tarn::eOk)
        return Tarn::eRecordNotInTable;
    setPosition(index);
    return Tarn::eOk;
}

// The public table

KoDbBlockTable::KoDbBlockTable() : KoDbSymbolTable(new KoDbImpBlockTable(this)) {}

KoDbBlockTable::~KoDbBlockTable() = default;

KoDbImpBlockTable* KoDbBlockTable::blockTableImp() const
{
    return static_cast<KoDbImpBlockTable*>(tableImp());
}

KoDbObjectId KoDbBlockTable::tableIdIn(const KoDbDatabase& database)
{
    return database.blockTableId();
}

KoDbObjectId KoDbBlockTable::modelSpaceId() const
{
    return blockTableImp()->modelSpaceId();
}

KoDbObjectId KoDbBlockTable::paperSpaceId() const
{
    return blockTableImp()->paperSpaceId();
}

Tarn::ErrorStatus KoDbBlockTable::getAt(const char16_t* name, KoDbBlockTableRecord*& record, KoDb::OpenMode mode,
                                        bool openErased) const
{
    return kodb::openTableRecord(*this, name, record, mode, openErased);
}

Tarn::ErrorStatus KoDbBlockTable::add(KoDbObjectId& id, KoDbBlockTableRecord* record)
{
    if (!record)
        return Tarn::eNullObjectPointer;
    assertWriteEnabled();
    const bool ordinary = record->blockImp()->name()[0] != u'*';
    return tableImp()->addRecord(id, record, ordinary);
}

Tarn::ErrorStatus KoDbBlockTable::add(KoDbBlockTableRecord* record)
{
    KoDbObjectId id;
    return add(id, record);
}

Tarn::ErrorStatus KoDbBlockTable::newIterator(KoDbBlockTableIterator*& iterator, bool atBeginning,
                                              bool skipDeleted) const
{
    return kodb::adoptTableIterator(*this, new (std::nothrow) KoDbBlockTableIterator, iterator, atBeginning,
                                    skipDeleted);
}

Tarn::ErrorStatus KoDbBlockTable::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0x0BA2D1F1, 0x6B05, 0x4B7A, {0x9C, 0x3E, 0x51, 0x2B, 0xE3, 0x0D, 0x7C, 0x44}};
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockTable::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbSymbolTable::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeHardOwnershipId(blockTableImp()->modelSpaceId());
    (void)filer->writeHardOwnershipId(blockTableImp()->paperSpaceId());
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockTable::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbSymbolTable::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    KoDbHardOwnershipId modelSpace;
    KoDbHardOwnershipId paperSpace;
    (void)filer->readHardOwnershipId(&modelSpace);
    (void)filer->readHardOwnershipId(&paperSpace);
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    blockTableImp()->restoreSpaces(modelSpace, paperSpace);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockTable::applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass)
{
    if (recordClass != KoDbBlockTable::desc())
        return KoDbSymbolTable::applyPartialUndo(filer, recordClass);
    return blockTableImp()->replayPaperSpaceSwitch(filer);
}

Tarn::ErrorStatus KoDbBlockTableIterator::getRecord(KoDbBlockTableRecord*& record, KoDb::OpenMode mode,
                                                    bool openErased) const
{
    return kodb::openIteratorRecord(*this, record, mode, openErased);
}

Tarn::ErrorStatus KoDbBlockTableIterator::seek(const KoDbBlockTableRecord* record)
{
    return KoDbSymbolTableIterator::seek(record);
}

// The default contents of a new drawing

namespace kodb {

Tarn::ErrorStatus createDefaultBlockTable(KoDbDatabase& database)
{
    if (!database.blockTableId().isNull())
        return Tarn::eOk;
    auto* table = new KoDbBlockTable;
    KoDbObjectId id;
    const Tarn::ErrorStatus linked = KoDbImpDatabase::of(&database)->header().setBlockTable(id, table);
    if (linked != Tarn::eOk) {
        if (table->objectId().isNull())
            delete table;
        else
            (void)table->close();
        return linked;
    }
    return table->close();
}

Tarn::ErrorStatus createDefaultSpaceBlocks(KoDbDatabase& database)
{
    if (database.blockTableId().isNull()) {
        const Tarn::ErrorStatus made = createDefaultBlockTable(database);
        if (made != Tarn::eOk)
            return made;
    }
    KoDbBlockTable* table = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(table, database.blockTableId(), KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    KoDbImpBlockTable& state = *table->blockTableImp();
    // Paper space takes its handle first, then model space.
    for (const std::int32_t index : {KoDbImpBlockTable::kPaperSpaceIndex, KoDbImpBlockTable::kModelSpaceIndex}) {
        if (!state.idAtIndex(index).isNull())
            continue;
        auto* record = new KoDbBlockTableRecord;
        record->blockImp()->setCachedIndex(index);
        (void)record->blockImp()->setNameQuick(index == KoDbImpBlockTable::kModelSpaceIndex ? kodbModelSpaceName
                                                                                            : kodbPaperSpaceName);
        KoDbObjectId id;
        status = state.setSpaceAt(index, id, record);
        if (status != Tarn::eOk) {
            if (record->objectId().isNull())
                delete record;
            else
                (void)record->close();
            break;
        }
        // The space's layout comes from createDefaultLayout, which the default build calls next.
        status = record->close();
        if (status != Tarn::eOk)
            break;
    }
    const Tarn::ErrorStatus closed = table->close();
    return status != Tarn::eOk ? status : closed;
}

} // namespace kodb

Tarn::ErrorStatus kodbSwapBlockEntities(KoDbObjectId firstBlock, KoDbObjectId secondBlock)
{
    KoDbObject* first = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(first, firstBlock, KoDb::kForWrite, KoDbBlockTableRecord::desc());
    if (status != Tarn::eOk)
        return status;
    KoDbObject* second = nullptr;
    status = kodbOpenKoDbObject(second, secondBlock, KoDb::kForWrite, KoDbBlockTableRecord::desc());
    if (status == Tarn::eOk) {
        try {
            status = kodb::blockRecordImpOf(first)->swapSpaces(*kodb::blockRecordImpOf(second));
        } catch (...) {
            // A failure on the way leaves neither block open.
            (void)second->close();
            (void)first->close();
            throw;
        }
        (void)second->close();
    }
    (void)first->close();
    return status;
}
