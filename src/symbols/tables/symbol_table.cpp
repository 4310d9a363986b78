#include <kodb/symbols/tables/symbol_table.h>

#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/strings/name_collation.h>
#include <kodb/foundation/strings/string_buf.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/symbols/tables/reg_app_table.h>
#include <kodb/symbols/tables/symbol_table_record.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "objects/dictionaries/partial_undo.h"
#include "symbols/tables/messages.h"
#include "symbols/tables/records_stamp.h"
#include "symbols/tables/symbol_table_imp.h"
#include "symbols/tables/symbol_table_record_imp.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

KORX_NO_CONS_DEFINE_MEMBERS(KoDbSymbolTable, KoDbObject)

namespace kodb {

// Thread rule: see records_stamp.h.
std::atomic<std::uint64_t> gSymbolRecordsStamp{1};

} // namespace kodb

namespace kodb {

std::int32_t legacyRecordSize(KoDbTableKind kind)
{
    switch (kind) {
    case KoDbTableKind::kBlock:
    case KoDbTableKind::kViewportEntityHeader: return 40;
    case KoDbTableKind::kLayer: return 32;
    case KoDbTableKind::kTextStyle:
    case KoDbTableKind::kDimStyle: return 2232;
    case KoDbTableKind::kFont: return 2136;
    case KoDbTableKind::kLinetype: return 1104;
    case KoDbTableKind::kView: return 264;
    case KoDbTableKind::kUcs: return 128;
    case KoDbTableKind::kViewport: return 448;
    case KoDbTableKind::kRegApp: return 24;
    case KoDbTableKind::kAbstract:
    case KoDbTableKind::kNone: break;
    }
    return 0;
}

const char16_t* recordNameOf(KoDbObjectId id, bool& erased)
{
    erased = false;
    if (id.isNull())
        return u"";
    erased = id.isErased();
    KoDbObject* object = nullptr;
    if (id.stub()->getObject(object) != Tarn::eOk || !object || !object->isKindOf(KoDbSymbolTableRecord::desc()))
        return u"";
    return static_cast<KoDbSymbolTableRecord*>(object)->recordImp()->name();
}

namespace {

// A name holding an escape is looked up by what the escape stands for.
bool holdsEscape(const char16_t* name)
{
    for (const char16_t* at = name; *at; ++at) {
        if (at[0] == u'\\' && (at[1] == u'U' || at[1] == u'u' || at[1] == u'M' || at[1] == u'm'))
            return true;
    }
    return false;
}

// A lookup works on a table that is open for read; one open for write is treated alike, so nothing to do.
KoDbSymbolTableRecord* recordOf(KoDbObjectId id)
{
    KoDbObject* object = nullptr;
    if (id.isNull() || id.stub()->getObject(object) != Tarn::eOk || !object ||
        !object->isKindOf(KoDbSymbolTableRecord::desc()))
        return nullptr;
    return static_cast<KoDbSymbolTableRecord*>(object);
}

} // namespace
} // namespace kodb

// The implementation

KoDbImpSymbolTable::KoDbImpSymbolTable(KoDbSymbolTable* owner, KoDbTableKind kind, std::int32_t specialCount,
                                       const char16_t* recordTypeName)
    : KoDbImpObject(owner), mSpecialCount(specialCount), mRecordTypeName(recordTypeName), mKind(kind)
{}

KoDbImpSymbolTable::~KoDbImpSymbolTable()
{
    // Its records leave with it.
    kodb::advanceSymbolRecordsStamp();
}

void KoDbImpSymbolTable::markChanged()
{
    assertWriteEnabled(1, 1);
}

namespace {

constexpr std::int16_t kUndoListPlace = 1;

void writeListPlace(KoDbZsfFiler* filer, std::int32_t count, std::int32_t place, KoDbObjectId id)
{
    (void)filer->writeInt32(count);
    (void)filer->writeInt32(place);
    (void)filer->writeSoftOwnershipId(KoDbSoftOwnershipId(id));
}

} // namespace

void KoDbImpSymbolTable::markAppending()
{
    // The change is marked as made also when nothing records it, so that a save knows of it.
    assertWriteEnabled(0, 1);
    if (KoDbZsfFiler* filer = kodb::startPartialUndo(*this, KoDbSymbolTable::desc(), kUndoListPlace))
        writeListPlace(filer, count(), count(), KoDbObjectId::kNull);
}

Tarn::ErrorStatus KoDbImpSymbolTable::replayListChange(KoDbZsfFiler* filer)
{
    kodb::advanceSymbolRecordsStamp();
    invalidateSortedCache();
    std::int16_t step = 0;
    Tarn::ErrorStatus status = filer->readInt16(&step);
    if (status != Tarn::eOk || step != kUndoListPlace)
        return status;
    std::int32_t length = 0;
    std::int32_t place = 0;
    KoDbSoftOwnershipId id;
    if ((status = filer->readInt32(&length)) != Tarn::eOk || (status = filer->readInt32(&place)) != Tarn::eOk ||
        (status = filer->readSoftOwnershipId(&id)) != Tarn::eOk)
        return status;
    if (length < 0)
        return Tarn::eInvalidInput;
    assertWriteEnabled(0, 1);
    if (KoDbZsfFiler* redo = kodb::startPartialUndo(*this, KoDbSymbolTable::desc(), kUndoListPlace))
        writeListPlace(redo, count(), place, place >= 0 && place < count() ? idAt(place) : KoDbObjectId::kNull);
    mRecords.resize(static_cast<std::size_t>(length));
    if (place >= 0 && place < length)
        mRecords[static_cast<std::size_t>(place)] = id;
    return Tarn::eOk;
}

KoDbObjectId KoDbImpSymbolTable::getSpecialId(std::int32_t) const
{
    return KoDbObjectId::kNull;
}

const char16_t* KoDbImpSymbolTable::specialName(std::int32_t) const
{
    return nullptr;
}

KoDbObjectId KoDbImpSymbolTable::specialId(std::int32_t) const
{
    return KoDbObjectId::kNull;
}

bool KoDbImpSymbolTable::isOrdinaryRecord(const KoDbSymbolTableRecord*) const
{
    return true;
}

Tarn::ErrorStatus KoDbImpSymbolTable::getAt(const char16_t* name, KoDbObjectId& id, bool openErased) const
{
    id.setNull();
    if (!name)
        return Tarn::eInvalidKey;
    for (std::int32_t which = 0; which < mSpecialCount; ++which) {
        const char16_t* special = specialName(which);
        if (special && kodb::sameName(name, special)) {
            id = specialId(which);
            return id.isNull() ? Tarn::eNullObjectId : Tarn::eOk;
        }
    }
    if (mRecords.empty())
        return Tarn::eKeyNotFound;
    if (!mCacheBuilt)
        buildSortedCache();
    indexLeftOutRecords();
    const bool escaped = kodb::holdsEscape(name);
    KoStringBuf decoded(escaped ? name : nullptr);
    const char16_t* key = escaped ? decoded.kwszPtr() : name;
    // Among the records of that name, the first in the table that is live, or any with openErased. The list is
    // sought again at each candidate: reading a name may load its record, and a load may rename it.
    const std::uint64_t hash = kodb::nameHash(key);
    for (std::size_t at = 0;; ++at) {
        const auto list = mNameIndex.find(hash);
        if (list == mNameIndex.end() || at >= list->second.size())
            break;
        const KoDbObjectId candidate = list->second[at];
        bool erased = false;
        if (kodb::sameName(kodb::recordNameOf(candidate, erased), key) && (openErased || !candidate.isErased())) {
            id = candidate;
            return Tarn::eOk;
        }
    }
    return getAnonymousAt(key, id, openErased);
}

// An anonymous record keeps only its prefix ("*D"); the name it shows ("*D12") adds its place in the table.
Tarn::ErrorStatus KoDbImpSymbolTable::getAnonymousAt(const char16_t* name, KoDbObjectId& id, bool openErased) const
{
    const std::u16string_view text(name);
    std::size_t digits = text.size();
    while (digits > 0 && text[digits - 1] >= u'0' && text[digits - 1] <= u'9')
        --digits;
    if (text.size() < 2 || text[0] != u'*' || digits == text.size() || digits < 2 || text.size() - digits > 9)
        return Tarn::eKeyNotFound;
    std::size_t place = 0;
    for (std::size_t i = digits; i < text.size(); ++i)
        place = place * 10 + static_cast<std::size_t>(text[i] - u'0');
    if (place >= mRecords.size())
        return Tarn::eKeyNotFound;
    const KoDbObjectId candidate = mRecords[place];
    bool erased = false;
    const std::u16string prefix(text.substr(0, digits));
    const char16_t* stored = kodb::recordNameOf(candidate, erased);
    if (!stored || !kodb::sameName(stored, prefix.c_str()) || (erased && !openErased))
        return Tarn::eKeyNotFound;
    id = candidate;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpSymbolTable::getRecordAt(const char16_t* name, KoDb::OpenMode mode,
                                                  KoDbSymbolTableRecord*& record, bool openErased) const
{
    record = nullptr;
    KoDbObjectId id;
    const Tarn::ErrorStatus found = getAt(name, id, openErased);
    if (found != Tarn::eOk)
        return found;
    KoDbSymbolTableRecord* object = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, id, mode, openErased);
    if (opened == Tarn::eOk)
        record = object;
    return opened;
}

void KoDbImpSymbolTable::buildSortedCache() const
{
    mNameIndex.clear();
    mCachePlaces.clear();
    mLeftOut.clear();
    mCachePlaces.reserve(mRecords.size());
    mCacheBuilt = true;
    // Entering in table order keeps equal names in that order.
    for (KoDbObjectId id : mRecords)
        insertIntoSortedCache(id);
}

namespace {

// A record that has a home in the file but is not in memory: one whose load failed could still load later.
bool waitsInFile(KoDbObjectId id)
{
    const KoDbStub* stub = id.stub()->forwarded();
    return stub && !stub->hasFlag(KoDbStub::kResident) && stub->hasFlag(KoDbStub::kInFile) && stub->targetWord() != 0;
}

// The loads a record that waits aside is given before only a load by other means brings it into the index: a
// damaged record would otherwise be read from the file again at every look-up of its table.
constexpr std::uint8_t kIndexLoadTries = 3;

} // namespace

void KoDbImpSymbolTable::insertIntoSortedCache(KoDbObjectId id, std::uint8_t failedLoads) const
{
    if (!mCacheBuilt || id.isNull() || mCachePlaces.count(id.stub()) != 0)
        return;
    // The index compares the names of records that are in memory. A record that the comparisons would load could
    // fail to load once (a read of its file that fails) and load the next time: one name, two answers, and the
    // index would lose the entries the insert walked past. A record that could still load but does not now waits
    // aside; one that can never load keeps the empty name it always answers.
    const auto waitAside = [&](std::uint8_t loads) {
        const auto known = std::find_if(mLeftOut.begin(), mLeftOut.end(),
                                        [&](const LeftOutRecord& waiting) { return waiting.id == id; });
        if (known == mLeftOut.end())
            mLeftOut.push_back({id, loads});
        else
            known->failedLoads = loads;
    };
    if (failedLoads >= kIndexLoadTries && waitsInFile(id)) {
        waitAside(failedLoads);
        return;
    }
    KoDbObject* object = nullptr;
    if ((id.stub()->getObject(object) != Tarn::eOk || !object) && waitsInFile(id)) {
        waitAside(static_cast<std::uint8_t>(failedLoads + 1));
        return;
    }
    bool erased = false;
    mInsertingIntoCache = true;
    const std::uint64_t hash = kodb::nameHash(kodb::recordNameOf(id, erased));
    mInsertingIntoCache = false;
    mNameIndex[hash].push_back(id);
    mCachePlaces.emplace(id.stub(), hash);
}

void KoDbImpSymbolTable::indexLeftOutRecords() const
{
    if (mLeftOut.empty())
        return;
    std::vector<LeftOutRecord> waiting;
    waiting.swap(mLeftOut);
    for (const LeftOutRecord& record : waiting)
        insertIntoSortedCache(record.id, record.failedLoads);
}

void KoDbImpSymbolTable::removeFromNameIndex(KoDbObjectId id) const
{
    kodb::advanceSymbolRecordsStamp();
    std::erase_if(mLeftOut, [&](const LeftOutRecord& waiting) { return waiting.id == id; });
    const auto found = mCachePlaces.find(id.stub());
    if (found == mCachePlaces.end())
        return;
    const auto list = mNameIndex.find(found->second);
    if (list != mNameIndex.end()) {
        std::erase(list->second, id);
        if (list->second.empty())
            mNameIndex.erase(list);
    }
    mCachePlaces.erase(found);
}

std::vector<KoDbObjectId> KoDbImpSymbolTable::idsNamed(const char16_t* name) const
{
    if (!name)
        return {};
    if (!mCacheBuilt)
        buildSortedCache();
    indexLeftOutRecords();
    std::vector<KoDbObjectId> named;
    const auto list = mNameIndex.find(kodb::nameHash(name));
    if (list == mNameIndex.end())
        return named;
    for (const KoDbObjectId id : list->second) {
        bool erased = false;
        if (kodb::sameName(kodb::recordNameOf(id, erased), name))
            named.push_back(id);
    }
    return named;
}

void KoDbImpSymbolTable::invalidateSortedCache()
{
    kodb::advanceSymbolRecordsStamp();
    std::unordered_map<std::uint64_t, std::vector<KoDbObjectId>>().swap(mNameIndex);
    std::unordered_map<KoDbStub*, std::uint64_t>().swap(mCachePlaces);
    std::vector<LeftOutRecord>().swap(mLeftOut);
    mCacheBuilt = false;
}

void KoDbImpSymbolTable::recordRenamed(KoDbObjectId id)
{
    kodb::advanceSymbolRecordsStamp();
    // Only ids of the table have entries, so the entry tells whether the record is ours.
    if (!mCacheBuilt || mInsertingIntoCache || mCachePlaces.count(id.stub()) == 0)
        return;
    removeFromNameIndex(id);
    insertIntoSortedCache(id);
}

Tarn::ErrorStatus KoDbImpSymbolTable::addRecord(KoDbObjectId& id, KoDbSymbolTableRecord* record, bool checkDuplicate,
                                                bool existing)
{
    if (!record)
        return Tarn::eNullObjectPointer;
    // A record does not take an erased table as its owner: added to one, it would be in its list without knowing it.
    // A table outside a drawing is not erased (its null id would say so).
    if (stub() && stub()->isErased())
        return Tarn::eWasErased;
    markAppending();
    KoDbImpSymbolTableRecord& state = *record->recordImp();
    // A record that took over the id of one of the table's records (an audit's replacement) is entered under the
    // name it brings, so that the check below meets the id the table holds already.
    if (!record->objectId().isNull())
        recordRenamed(record->objectId());
    // Records that the kind keeps apart by other means than their names (shape-file styles) skip the check.
    if (checkDuplicate && !mRecords.empty() && state.hasName() && isOrdinaryRecord(record)) {
        // The record's own index would answer a lookup of itself; it is kept out while the name is sought.
        const std::int32_t kept = state.cachedIndex();
        state.setCachedIndex(-4);
        KoDbObjectId found;
        const bool duplicate = getAt(state.name(), found, false) == Tarn::eOk;
        state.setCachedIndex(kept);
        if (duplicate)
            return Tarn::eDuplicateRecordName;
    }
    KoDbDatabase* db = database();
    if (!db)
        return Tarn::eNoDatabase;
    if (existing) {
        if (record->objectId().isNull())
            return Tarn::eNullObjectId;
    } else if (record->objectId().isNull()) {
        const Tarn::ErrorStatus added = db->addKoDbObject(record);
        if (added != Tarn::eOk)
            return added;
    }
    kodb::resetLayerCache(*record);
    // The table is live (checked above) and the record is of its drawing: the owner cannot be refused.
    (void)record->setOwnerId(objectId());
    state.setCachedIndex(count());
    mRecords.push_back(record->objectId());
    insertIntoSortedCache(record->objectId());
    id = record->objectId();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpSymbolTable::setAtIndex(std::int32_t index, KoDbObjectId& id, KoDbSymbolTableRecord* record,
                                                 bool checkDuplicate)
{
    kodb::advanceSymbolRecordsStamp();
    if (!record)
        return Tarn::eNullObjectPointer;
    if (stub() && stub()->isErased())
        return Tarn::eWasErased;
    markChanged();
    if (index < 0 || index > count())
        return Tarn::eInvalidIndex;
    KoDbImpSymbolTableRecord& state = *record->recordImp();
    // Records that the kind keeps apart by other means than their names (shape-file styles) skip the check.
    if (checkDuplicate && !mRecords.empty() && state.hasName() && isOrdinaryRecord(record)) {
        KoDbObjectId found;
        if (getAt(state.name(), found, false) == Tarn::eOk && found != idAt(index))
            return Tarn::eDuplicateRecordName;
    }
    if (index == count())
        return addRecord(id, record, false);
    if (record->objectId().isNull()) {
        KoDbDatabase* db = database();
        if (!db)
            return Tarn::eNoDatabase;
        const Tarn::ErrorStatus added = db->addKoDbObject(record);
        if (added != Tarn::eOk)
            return added;
    }
    // As in addRecord: a live table of the record's own drawing.
    (void)record->setOwnerId(objectId());
    state.setCachedIndex(index);
    const KoDbObjectId old = mRecords[static_cast<std::size_t>(index)];
    if (!old.isNull())
        removeFromNameIndex(old);
    mRecords[static_cast<std::size_t>(index)] = record->objectId();
    insertIntoSortedCache(record->objectId());
    id = record->objectId();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpSymbolTable::insertEmptyAt(std::int32_t index)
{
    kodb::advanceSymbolRecordsStamp();
    markChanged();
    if (index < 0 || index > count())
        return Tarn::eInvalidIndex;
    // Every record that moves must be one of ours before anything moves.
    for (std::int32_t at = index; at < count(); ++at) {
        const KoDbObjectId id = mRecords[static_cast<std::size_t>(at)];
        if (id.isNull())
            return Tarn::eNullObjectId;
        KoDbObject* object = nullptr;
        const Tarn::ErrorStatus reached = id.stub()->getObject(object);
        if (reached != Tarn::eOk)
            return reached;
        if (!object->isKindOf(KoDbSymbolTableRecord::desc()))
            return Tarn::eWrongObjectType;
    }
    mRecords.insert(mRecords.begin() + index, KoDbObjectId::kNull);
    for (std::int32_t at = index + 1; at < count(); ++at)
        kodb::recordOf(mRecords[static_cast<std::size_t>(at)])->recordImp()->setCachedIndex(at);
    return Tarn::eOk;
}

void KoDbImpSymbolTable::compress(const KoDbDatabase* db)
{
    kodb::advanceSymbolRecordsStamp();
    markChanged();
    while (!mRecords.empty()) {
        const KoDbObjectId last = mRecords.back();
        if (!last.isNull() && last.database() != db && kodb::recordOf(last))
            break;
        invalidateSortedCache();
        mRecords.pop_back();
    }
    if (mKind != KoDbTableKind::kBlock)
        return;
    // The places that stay keep their indexes: a record of db, or one that cannot be reached, gives way to an
    // erased placeholder block under the recovery name.
    // Thread rule: a class slot's (rx_registration.h).
    static KoRxClass* blockRecordClass = nullptr;
    KoRxClass* recordClass = kodb::keptClass(blockRecordClass, u"KoDbBlockTableRecord");
    for (std::int32_t index = 0; index < count(); ++index) {
        const KoDbObjectId id = mRecords[static_cast<std::size_t>(index)];
        if (!id.isNull() && id.database() != db && kodb::recordOf(id))
            continue;
        setAuditDummyAtIndex(index, recordClass);
        if (KoDbSymbolTableRecord* dummy = kodb::recordOf(mRecords[static_cast<std::size_t>(index)])) {
            std::unique_ptr<char16_t[]> name(KoDbImpSymbolTableRecord::getUniqueNameForRecover());
            dummy->recordImp()->assignName(name.get());
        }
    }
}

void KoDbImpSymbolTable::setAuditDummyAtIndex(std::int32_t index, KoRxClass* recordClass)
{
    kodb::advanceSymbolRecordsStamp();
    // An erased table could not own the dummy; it is not filed either, so its slot waits for an unerase.
    if (index < 0 || index >= count() || !recordClass || objectId().isErased())
        return;
    KoRxObject* made = recordClass->create();
    if (!made)
        return;
    if (!made->isKindOf(KoDbSymbolTableRecord::desc())) {
        delete made;
        return;
    }
    auto* record = static_cast<KoDbSymbolTableRecord*>(made);
    KoDbDatabase* db = database();
    KoDbObjectId id;
    if (!db || db->addKoDbObject(id, record) != Tarn::eOk) {
        delete record; // it never reached the database, and the slot keeps its record
        return;
    }
    // The dummy belongs to the table like any record in it, and the name index no longer holds the record that
    // the slot named.
    (void)record->setOwnerId(objectId());
    record->recordImp()->setCachedIndex(index);
    mRecords[static_cast<std::size_t>(index)] = id;
    invalidateSortedCache();
    (void)record->erase(true);
    (void)record->setName(u"Temp erased dummy for audit");
    (void)record->close();
}

KoDbObjectId KoDbImpSymbolTable::ownerId() const
{
    return KoDbObjectId::kNull;
}

Tarn::ErrorStatus KoDbImpSymbolTable::clearRecordId(const KoDbSymbolTableRecord* record)
{
    kodb::advanceSymbolRecordsStamp();
    if (!record || record->ownerId() != objectId() || record->objectId().isNull())
        return Tarn::eInvalidInput;
    const auto found = std::find(mRecords.begin(), mRecords.end(), record->objectId());
    if (found == mRecords.end())
        return Tarn::eKeyNotFound;
    // The place stays, empty: every other record keeps its index.
    removeFromNameIndex(*found);
    found->setNull();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpSymbolTable::getIndex(KoDbObjectId id, std::int32_t& index) const
{
    const auto found = std::find(mRecords.begin(), mRecords.end(), id);
    if (id.isNull() || found == mRecords.end())
        return Tarn::eRecordNotInTable;
    index = static_cast<std::int32_t>(found - mRecords.begin());
    return Tarn::eOk;
}

void KoDbImpSymbolTable::resetRecords(std::vector<KoDbObjectId> records)
{
    kodb::advanceSymbolRecordsStamp();
    invalidateSortedCache();
    records.erase(std::remove(records.begin(), records.end(), KoDbObjectId::kNull), records.end());
    mRecords = std::move(records);
}

KoDbImpSymbolTableIterator* KoDbImpSymbolTable::newIterator(KoDbSymbolTableIterator* publicIterator, bool atBeginning,
                                                            bool skipDeleted) const
{
    auto* iterator = new KoDbImpSymbolTableIterator(publicIterator, table());
    iterator->start(atBeginning, skipDeleted);
    return iterator;
}

namespace kodb {

const char16_t* symbolTableExchangeName(const KoDbObject& object)
{
    if (!object.isKindOf(KoDbSymbolTable::desc()))
        return nullptr;
    return static_cast<const KoDbSymbolTable&>(object).tableImp()->recordTypeName();
}

} // namespace kodb

// The public table

KoDbSymbolTable::KoDbSymbolTable(KoDbImpSymbolTable* imp) : KoDbObject(imp) {}

KoDbSymbolTable::~KoDbSymbolTable() = default;

KoDbImpSymbolTable* KoDbSymbolTable::tableImp() const
{
    return static_cast<KoDbImpSymbolTable*>(imp());
}

Tarn::ErrorStatus KoDbSymbolTable::getAt(const char16_t* name, KoDbObjectId& id, bool openErased) const
{
    return tableImp()->getAt(name, id, openErased);
}

Tarn::ErrorStatus KoDbSymbolTable::getAt(const char16_t* name, KoDbSymbolTableRecord*& record, KoDb::OpenMode mode,
                                         bool openErased) const
{
    return tableImp()->getRecordAt(name, mode, record, openErased);
}

bool KoDbSymbolTable::has(const char16_t* name) const
{
    KoDbObjectId id;
    return getAt(name, id, false) == Tarn::eOk;
}

bool KoDbSymbolTable::has(KoDbObjectId id) const
{
    std::int32_t index = 0;
    return !id.isNull() && tableImp()->getIndex(id, index) == Tarn::eOk;
}

Tarn::ErrorStatus KoDbSymbolTable::add(KoDbObjectId& id, KoDbSymbolTableRecord* record)
{
    return tableImp()->addRecord(id, record, true);
}

Tarn::ErrorStatus KoDbSymbolTable::add(KoDbSymbolTableRecord* record)
{
    KoDbObjectId scratch;
    return add(scratch, record);
}

namespace {

// Whether a save writes the record's id, or a null id in its place: records that came in with an external
// reference stay out of the file, but for those that the drawing keeps while VISRETAIN is on.
bool filesRecord(const KoDbImpSymbolTable& table, const KoDbZsfFiler* filer, KoDbObjectId id)
{
    if (id.isNull())
        return false;
    const KoDb::FilerType type = filer->filerType();
    if (type == KoDb::kUndoFiler || type == KoDb::kPageFiler)
        return true;
    // A record held open for write elsewhere is reached as it is; one on disk is opened for the question.
    KoDbObject* object = nullptr;
    KoDbObjectPointer<KoDbSymbolTableRecord> opened;
    if (id.stub()->getObject(object) != Tarn::eOk || !object) {
        if (opened.open(id, KoDb::kForRead) != Tarn::eOk)
            return false;
        object = opened.object();
    }
    if (!object->isKindOf(KoDbSymbolTableRecord::desc()))
        return false;
    const auto* record = static_cast<const KoDbSymbolTableRecord*>(object);
    if (!record->isDependent() || table.kind() == KoDbTableKind::kRegApp)
        return true;
    if (record->recordImp()->filedWhileDependent())
        return true;
    const KoDbDatabase* database = table.database();
    if (!database || !database->visretain())
        return false;
    switch (table.kind()) {
    case KoDbTableKind::kLayer: return true;
    case KoDbTableKind::kTextStyle:
    case KoDbTableKind::kLinetype: return record->database() == database || filer->translatesIds();
    default: return false;
    }
}

} // namespace

namespace kodb {

Tarn::ErrorStatus writeIdArrayFields(const KoDbSymbolTable& table, KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = table.KoDbObject::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpSymbolTable& imp = *table.tableImp();
    // A drawing file holds the font table without its records: they stand for fonts loaded in memory.
    if (imp.kind() == KoDbTableKind::kFont && filer->filerType() == KoDb::kFileFiler) {
        (void)filer->writeInt32(0);
        return filer->filerStatus();
    }
    const std::vector<KoDbObjectId>& records = imp.records();
    (void)filer->writeInt32(static_cast<std::int32_t>(records.size()));
    const bool purging = filer->filerType() == KoDb::kPurgeFiler;
    for (KoDbObjectId id : records) {
        // A purge counts every record but follows the live ones only.
        if (purging) {
            if (!id.isNull() && !id.isErased())
                (void)filer->writeSoftOwnershipId(id);
            continue;
        }
        (void)filer->writeSoftOwnershipId(filesRecord(imp, filer, id) ? id : KoDbObjectId::kNull);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus getLayerIdByName(KoDbObjectId& id, const char16_t* name, const KoDbDatabase* database)
{
    id.setNull();
    if (!database)
        return Tarn::eNullObjectPointer;
    KoDbSymbolTable* object = nullptr;
    const Tarn::ErrorStatus opened =
        kodbOpenKoDbObject(object, tableIdOfLegacyKind(*database, kSmioLayer), KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    const Tarn::ErrorStatus found = object->getAt(name, id, false);
    (void)object->close();
    return found;
}

} // namespace kodb

Tarn::ErrorStatus KoDbSymbolTable::zsfOutFields(KoDbZsfFiler* filer) const
{
    return kodb::writeIdArrayFields(*this, filer);
}

Tarn::ErrorStatus KoDbSymbolTable::applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass)
{
    if (recordClass != KoDbSymbolTable::desc())
        return KoDbObject::applyPartialUndo(filer, recordClass);
    return tableImp()->replayListChange(filer);
}

Tarn::ErrorStatus KoDbSymbolTable::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    std::int32_t count = 0;
    if (filer->readInt32(&count) != Tarn::eOk)
        return filer->filerStatus();
    if (count < 0) {
        filer->setFilerStatus(Tarn::eFilerError);
        return Tarn::eFilerError;
    }
    std::vector<KoDbObjectId> records;
    // Each id takes at least one bit of the data, so the count is checked by the reads themselves; the array
    // grows as ids really arrive.
    for (std::int32_t index = 0; index < count; ++index) {
        KoDbSoftOwnershipId id;
        if (filer->readSoftOwnershipId(&id) != Tarn::eOk)
            return filer->filerStatus();
        records.push_back(id);
    }
    tableImp()->resetRecords(std::move(records));
    return filer->filerStatus();
}

namespace {

// The group of the "KoDbSymbolTable" subclass: the number of records, after the table's name.
constexpr std::int16_t kGroupRecordCount = 70;

} // namespace

Tarn::ErrorStatus KoDbSymbolTable::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbSymbolTable");
    (void)filer->writeInt16(kGroupRecordCount, static_cast<std::int16_t>(tableImp()->count()));
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbSymbolTable::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    tableImp()->invalidateSortedCache();
    const Tarn::ErrorStatus status = KoDbObject::ztxInFields(filer);
    if (status != Tarn::eOk)
        return status;
    if (!filer->atSubclassData(u"KoDbSymbolTable"))
        return filer->filerStatus();
    const char16_t* expected = tableImp()->recordTypeName();
    while (!filer->atEndOfObject() && filer->filerStatus() == Tarn::eOk) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        if (item.restype == kodb::ztx::kSubclassMarker) {
            (void)filer->pushBackItem();
            break;
        }
        // The table's own name, exactly as the table writes it.
        const char16_t* read = item.resval.rstring ? item.resval.rstring : u"";
        if (item.restype == kodb::ztx::kSymbolName && expected && std::u16string_view(read) != expected) {
            filer->setError(Tarn::eInvalidSymbolTableName, kodb::messageText(kodb::msg::wrongRecordType), read,
                            expected);
            break;
        }
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus kodbCheckSameDatabase(KoDbObjectId id, const KoRxClass* requiredClass, const KoDbObject* object)
{
    if (id.isNull() || !id.isValid())
        return Tarn::eInvalidInput;
    if (requiredClass) {
        KoDbObjectPointer<KoDbObject> target(id, KoDb::kForRead);
        KoDbObject* reached = target.object();
        if (!reached && id.stub()->getObject(reached) != Tarn::eOk)
            reached = nullptr;
        if (!reached || !reached->isKindOf(const_cast<KoRxClass*>(requiredClass)))
            return Tarn::eWrongObjectType;
    }
    if (object && object->database() && id.database() != object->database())
        return Tarn::eWrongDatabase;
    return Tarn::eOk;
}
