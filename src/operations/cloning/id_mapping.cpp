// The id map of clone operations, its pairs and its walk.

#include <kodb/database/ids/id_mapping.h>

#include <kodb/database/ids/stub.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/core/database_imp.h"
#include "operations/cloning/id_mapping_imp.h"

#include <mutex>
#include <unordered_map>

// Keeps the pairs of a clone operation and answers what a source id becomes in the destination.
// Each pair lives in an ordered table, and a hash on the stub points into that table, so lookups
// are quick while walks run in a stable order. Deleting only marks an entry, and lookups and walks
// pass over marked ones. An id without a live pair gets its answer from the clone context, the
// destination and a process-wide registry of running wblocks, which a mutex guards.
KORX_CONS_DEFINE_MEMBERS(KoDbIdMapping, KoRxObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoDbIdMappingIter, KoRxObject)

// Pairs

KoDbIdPair::KoDbIdPair(KoDbObjectId key, KoDbObjectId value, bool isCloned, bool isPrimary, bool isOwnerXlated)
    : mKey(key), mValue(value)
{
    setIsCloned(isCloned);
    setIsPrimary(isPrimary);
    setIsOwnerXlated(isOwnerXlated);
}

KoDbIdPair::KoDbIdPair(const KoDbIdPair& other) : mKey(other.mKey), mValue(other.mValue)
{
    setFlagBits(other.flagBits());
}

KoDbIdPair& KoDbIdPair::operator=(const KoDbIdPair& other)
{
    mKey = other.mKey;
    mValue = other.mValue;
    setFlagBits(other.flagBits());
    return *this;
}

// The table

KoDbImpIdMapping::OrderKey KoDbImpIdMapping::orderKeyOf(KoDbObjectId id)
{
    const KoDbStub* stub = id.stub();
    KoDbImpDatabase* database = KoDbImpDatabase::of(stub->ownDatabase());
    return {database ? database->runtimeId() : 0, stub->ownHandle().value()};
}

const KoDbImpIdMapping::Entry* KoDbImpIdMapping::find(KoDbObjectId key) const
{
    const auto found = mIndex.find(key.stub());
    if (found == mIndex.end() || found->second->deleted)
        return nullptr;
    return found->second;
}

KoDbImpIdMapping::Entry* KoDbImpIdMapping::find(KoDbObjectId key)
{
    // The cast to const picks the const overload; a plain call would come back here without end.
    return const_cast<Entry*>(std::as_const(*this).find(key));
}

KoDbImpIdMapping::Entry* KoDbImpIdMapping::findAny(KoDbObjectId key)
{
    const auto found = mIndex.find(key.stub());
    return found == mIndex.end() ? nullptr : found->second;
}

KoDbImpIdMapping::Entry& KoDbImpIdMapping::insert(KoDbObjectId key)
{
    // The index keeps the address of the table's node. A std::map never moves its nodes, so the
    // address holds until clearPairs empties both containers together.
    Entry& entry = mTable[orderKeyOf(key)];
    entry.key = key;
    mIndex[key.stub()] = &entry;
    return entry;
}

// The checks run from the widest rule to the narrowest. Three contexts keep the key whatever its
// database; otherwise a key from outside the destination becomes null. A key of the destination
// stays itself, except in a kCloneWblock clone while a wblock map is registered for that
// destination.
KoDbObjectId KoDbImpIdMapping::unmappedValue(KoDbObjectId key) const
{
    if (!destination || key.isNull())
        return KoDbObjectId();
    if (context == KoDb::kCloneHostDefined1 || context == KoDb::kCloneXrefResolve || context == KoDb::kCloneObjects)
        return key;
    if (key.database() != destination)
        return KoDbObjectId();
    if (context == KoDb::kCloneWblock && kodb::cloning::activeWblockMap(destination))
        return KoDbObjectId();
    return key;
}

namespace kodb::cloning {
namespace {

// Thread rule: keyed by database, for two threads that each write out a block of their own drawing; every look
// and change holds the lock.
std::mutex& wblockMapsLock()
{
    static std::mutex lock;
    return lock;
}

std::unordered_map<const KoDbDatabase*, KoDbIdMapping*>& wblockMaps()
{
    static std::unordered_map<const KoDbDatabase*, KoDbIdMapping*> maps;
    return maps;
}

} // namespace

KoDbIdMapping* activeWblockMap(const KoDbDatabase* database)
{
    // The lock covers the lookup only, not what the caller then does with the map.
    const std::lock_guard<std::mutex> hold(wblockMapsLock());
    const auto found = wblockMaps().find(database);
    return found == wblockMaps().end() ? nullptr : found->second;
}

void setActiveWblockMap(const KoDbDatabase* database, KoDbIdMapping* map)
{
    // A null map removes the entry, so a database that is absent from the table has no active
    // wblock.
    const std::lock_guard<std::mutex> hold(wblockMapsLock());
    if (map)
        wblockMaps()[database] = map;
    else
        wblockMaps().erase(database);
}

} // namespace kodb::cloning

// The map

KoDbIdMapping::KoDbIdMapping() : mImp(new KoDbImpIdMapping(this)) {}

KoDbIdMapping::~KoDbIdMapping()
{
    // Must come before the delete, because ending the clone still reads the state in mImp.
    kodb::cloning::endAbandonedClone(*this);
    delete mImp;
}

Tarn::ErrorStatus KoDbIdMapping::copyFrom(const KoRxObject* other)
{
    const KoDbIdMapping* map = KoDbIdMapping::cast(other);
    if (!map)
        return Tarn::eInvalidInput;
    // Without this check, copying a map onto itself would clear the very pairs it is about to
    // read.
    if (map == this)
        return Tarn::eOk;
    const KoDbImpIdMapping& from = *map->mImp;
    mImp->clearPairs();
    for (const auto& [order, entry] : from.table()) {
        if (entry.deleted)
            continue;
        KoDbImpIdMapping::Entry& copy = mImp->insert(entry.key);
        copy.value = entry.value;
        copy.flags = entry.flags;
    }
    // The source, the duplicate rule and the record of what the begin marked are not copied; this
    // map keeps its own.
    mImp->inUse = from.inUse;
    mImp->translating = from.translating;
    mImp->context = from.context;
    mImp->destination = from.destination;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbIdMapping::assign(const KoDbIdPair& pair)
{
    if (pair.key().isNull())
        return Tarn::eNullHandle;
    // A deleted entry is revived in place. After assign(A, B) and del(A), assign(A, C) succeeds
    // and A leads to C; without the del it returns eHandleExists and B stays.
    KoDbImpIdMapping::Entry* entry = mImp->findAny(pair.key());
    if (entry && !entry->deleted)
        return Tarn::eHandleExists;
    if (!entry)
        entry = &mImp->insert(pair.key());
    entry->value = pair.value();
    entry->flags = pair.flagBits();
    entry->deleted = false;
    return Tarn::eOk;
}

bool KoDbIdMapping::compute(KoDbIdPair& pair) const
{
    if (!pair.key().isNull())
        if (const KoDbImpIdMapping::Entry* entry = mImp->find(pair.key())) {
            pair.setValue(entry->value);
            pair.setFlagBits(entry->flags);
            return true;
        }
    // A miss still writes the value, which may be the key itself or null, but leaves the pair's
    // flags as the caller set them. The return value alone tells whether a pair was found.
    pair.setValue(mImp->unmappedValue(pair.key()));
    return false;
}

bool KoDbIdMapping::change(const KoDbIdPair& pair)
{
    if (pair.key().isNull())
        return false;
    // Unlike assign, this neither adds a key nor revives a deleted one.
    KoDbImpIdMapping::Entry* entry = mImp->find(pair.key());
    if (!entry)
        return false;
    entry->value = pair.value();
    entry->flags = pair.flagBits();
    return true;
}

bool KoDbIdMapping::del(KoDbObjectId key)
{
    if (key.isNull())
        return false;
    KoDbImpIdMapping::Entry* entry = mImp->findAny(key);
    if (!entry)
        return false;
    // The entry stays in the table, so an iterator standing on it remains valid. Deleting the same
    // key twice returns true both times.
    entry->deleted = true;
    return true;
}

KoDb::DeepCloneType KoDbIdMapping::deepCloneContext() const
{
    return mImp->context;
}

KoDb::DuplicateRecordCloning KoDbIdMapping::duplicateRecordCloning() const
{
    return mImp->rule;
}

Tarn::ErrorStatus KoDbIdMapping::destDb(KoDbDatabase*& database) const
{
    database = mImp->destination;
    return database ? Tarn::eOk : Tarn::eNullObjectId;
}

Tarn::ErrorStatus KoDbIdMapping::setDestDb(KoDbDatabase* database)
{
    // Once set, the destination can't be swapped or cleared here: even null gives eWrongDatabase.
    // kodbMakeIdMappingReusable resets it.
    if (mImp->destination && mImp->destination != database)
        return Tarn::eWrongDatabase;
    mImp->destination = database;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbIdMapping::origDb(KoDbDatabase*& database) const
{
    switch (mImp->context) {
    case KoDb::kCloneCopy:
    case KoDb::kCloneHostDefined1:
    case KoDb::kCloneHostDefined2: database = mImp->destination; return database ? Tarn::eOk : Tarn::eNoDatabase;
    // The database is handed out even though the status is eNotApplicable, so callers must not
    // take that status to mean null.
    case KoDb::kCloneObjects: database = mImp->destination; return database ? Tarn::eNotApplicable : Tarn::eNoDatabase;
    case KoDb::kCloneXrefResolve:
    case KoDb::kCloneInsert:
    case KoDb::kCloneWblock:
    case KoDb::kCloneInsertCopy: database = mImp->source; return database ? Tarn::eOk : Tarn::eNoDatabase;
    case KoDb::kCloneXrefBind:
    case KoDb::kCloneXrefInsert:
    case KoDb::kCloneWblockObjects: database = mImp->source; return database ? Tarn::eOk : Tarn::eNotApplicable;
    default: database = nullptr; return Tarn::eInvalidIdMap;
    }
}

Tarn::ErrorStatus kodbMakeIdMappingReusable(KoDbIdMapping& map)
{
    KoDbImpIdMapping& imp = *map.imp();
    kodb::cloning::releaseArrival(imp);
    imp.inUse = false;
    // The pairs stay with their values and other flags; only the cloned mark goes, so earlier
    // clones no longer count as made by the next operation.
    for (auto& [order, entry] : imp.table())
        entry.flags = static_cast<std::uint8_t>(entry.flags & ~KoDbIdPair::kCloned);
    imp.context = KoDb::kCloneCopy;
    imp.destination = nullptr;
    return Tarn::eOk;
}

// The walk

class KoDbImpIdMappingIter
{
public:
    explicit KoDbImpIdMappingIter(const KoDbIdMapping& map) : mMap(map.imp()), mAt(mMap->table().begin()) {}

    void start()
    {
        mAt = mMap->table().begin();
        skipDeleted();
    }
    bool done() const { return mAt == mMap->table().end(); }
    bool get(KoDbIdPair& pair) const
    {
        // The current entry may have been deleted since the cursor reached it; the walk then
        // yields nothing here until next moves on.
        if (done() || mAt->second.deleted)
            return false;
        pair.setKey(mAt->second.key);
        pair.setValue(mAt->second.value);
        pair.setFlagBits(mAt->second.flags);
        return true;
    }
    // Calling this at the end is harmless and returns false again. Pairs assigned during a walk
    // are met only if their order key lies beyond the cursor.
    bool next()
    {
        if (!done())
            ++mAt;
        skipDeleted();
        return !done();
    }

private:
    void skipDeleted()
    {
        while (!done() && mAt->second.deleted)
            ++mAt;
    }

    // Declared before mAt because the constructor initialises mAt through it. The map is not owned
    // and must outlive the walk; clearing its pairs invalidates the cursor until start is called.
    const KoDbImpIdMapping* mMap;
    KoDbImpIdMapping::Table::const_iterator mAt;
};

KoDbIdMappingIter::KoDbIdMappingIter(const KoDbIdMapping& map) : mImp(new KoDbImpIdMappingIter(map))
{
    mImp->start();
}

KoDbIdMappingIter::~KoDbIdMappingIter()
{
    delete mImp;
}

Tarn::ErrorStatus KoDbIdMappingIter::iterateOn(const KoDbIdMapping& map)
{
    delete mImp;
    mImp = new KoDbImpIdMappingIter(map);
    mImp->start();
    return Tarn::eOk;
}

void KoDbIdMappingIter::start()
{
    mImp->start();
}

bool KoDbIdMappingIter::getMap(KoDbIdPair& pair)
{
    return mImp->get(pair);
}

bool KoDbIdMappingIter::next()
{
    return mImp->next();
}

bool KoDbIdMappingIter::done()
{
    return mImp->done();
}
