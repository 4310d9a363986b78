/*
 * Translates between the ids of symbol table records and their positions, with small caches for
 * each thread in front. getIndexFromId and getIdFromIndex ask the cache first and fall back on
 * objectIdToIndex and indexToObjectId, which do the lookup and remember the answer. When a
 * database goes, forgetIndexCaches raises a shared counter, and each thread empties its caches
 * once it sees the new value. The functions in namespace kodb offer the same lookups for layers,
 * linetypes and applications, with -1 or a null id for a failure.
 */
#include <kodb/symbols/tables/record_index.h>

#include <kodb/database/core/database.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_record.h>
#include <kodb/symbols/tables/legacy_record.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/tables/symbol_table_record.h>

#include "database/objects/xdata.h"
#include "graphics/recording/recording_hooks.h"
#include "symbols/tables/symbol_table_imp.h"
#include "symbols/tables/symbol_table_record_imp.h"

#include <array>
#include <atomic>
#include <cstdio>

namespace {

// What each member kind stands for: its record class, its table kind and its cache (0 for none).
struct MemberKind
{
    // Null marks a kind that has no record class; the lookups refuse such a kind.
    const char16_t* recordClass;
    SMIO_ENUM_TYPE table;
    // An index into the arrays of ThreadCaches, so it must stay below 6.
    int cache;
};

const MemberKind* memberKindOf(LayoutMemberType kind)
{
    // One row for each kind from kMemberLayer to kMemberRegApp, in the order of the enumeration.
    // The row without a class keeps the later rows in place, and gRecordClasses needs as many
    // slots as there are rows.
    static const MemberKind kKinds[] = {
        {u"KoDbLayerTableRecord", kSmioLayer, 2},         {u"KoDbLinetypeTableRecord", kSmioLinetype, 5},
        {u"KoDbTextStyleTableRecord", kSmioTextStyle, 3}, {u"KoDbUCSTableRecord", kSmioUcs, 0},
        {u"KoDbDimStyleTableRecord", kSmioDimStyle, 0},   {u"KoDbVXTableRecord", kSmioViewportEntity, 0},
        {u"KoDbBlockTableRecord", kSmioBlock, 1},         {nullptr, static_cast<SMIO_ENUM_TYPE>(0), 0},
        {u"KoDbRegAppTableRecord", kSmioRegApp, 0},
    };
    if (kind < kMemberLayer || kind > kMemberRegApp)
        return nullptr;
    return &kKinds[kind - kMemberLayer];
}

// The record classes, found by name once their folders registered them. Thread rule: class slots
// (rx_registration.h); the caches below are each thread's own, and every thread forgets its caches when any
// database goes (the rule of database_imp.h).
KoRxClass* gRecordClasses[9] = {};

KoRxClass* recordClassOf(LayoutMemberType kind)
{
    const MemberKind* member = memberKindOf(kind);
    // The slot is kept per kind. The class can be null, and objectIdToIndex then leaves its
    // default index.
    return member && member->recordClass ? kodb::keptClass(gRecordClasses[kind - kMemberLayer], member->recordClass)
                                         : nullptr;
}

[[noreturn]] void unexpectedKind(LayoutMemberType kind)
{
    char16_t text[64];
    const char* format = "objectIdToIndex: type %d unexpected";
    char narrow[64];
    std::snprintf(narrow, sizeof narrow, format, static_cast<int>(kind));
    int at = 0;
    // Widens the text one character at a time; stopping at 63 leaves the last of the 64 places for
    // the terminator.
    for (; narrow[at] && at < 63; ++at)
        text[at] = static_cast<char16_t>(narrow[at]);
    text[at] = 0;
    KODB_FATAL(text);
}

// The two most recent answers of one cache, the newest first. Kept per thread: the library may serve several.
struct IndexCache
{
    struct Entry
    {
        KoDbObjectId id;
        std::int32_t index = -1;
        KoDbDatabase* database = nullptr;
        bool used = false;
    };
    std::array<Entry, 2> entries;

    void remember(KoDbObjectId id, std::int32_t index, KoDbDatabase* database)
    {
        // The older entry falls out: after A, B and C the cache holds C and B. Repeats are not
        // looked for, but the newest entry is met first.
        entries[1] = entries[0];
        entries[0] = Entry{id, index, database, true};
    }
};

// The caches of one thread, id to index and index to id. A database that goes is forgotten by every thread: its
// end raises gForgottenDatabases, and a thread that finds it raised since its last look empties its caches before
// it asks them, as another database may since have stubs at the addresses that they remember.
struct ThreadCaches
{
    IndexCache ids[6];
    IndexCache indexes[6];
    std::uint64_t forgotten = 0;
};
std::atomic<std::uint64_t> gForgottenDatabases{0};

ThreadCaches& threadCaches()
{
    thread_local ThreadCaches caches;
    const std::uint64_t forgotten = gForgottenDatabases.load(std::memory_order_acquire);
    // Any difference is enough, so two databases that ended since the last look cost a single
    // emptying.
    if (caches.forgotten != forgotten) {
        caches = ThreadCaches{};
        // Has to follow the reset, which puts the thread's count back to 0; otherwise the caches
        // would be emptied at every look.
        caches.forgotten = forgotten;
    }
    return caches;
}

IndexCache& idCache(int cache)
{
    return threadCaches().ids[cache];
}

IndexCache& indexCache(int cache)
{
    return threadCaches().indexes[cache];
}

} // namespace

Tarn::ErrorStatus objectIdToIndex(std::int32_t& index, KoDbObjectId id, LayoutMemberType kind)
{
    const MemberKind* member = memberKindOf(kind);
    if (!member || !member->recordClass)
        unexpectedKind(kind);
    // The answer for an id that leads to no record: 0 for viewport entities, -1 for the other
    // kinds.
    index = kind == kMemberViewportEntity ? 0 : -1;
    if (id.isNull())
        return Tarn::eOk;
    KoDbObject* object = nullptr;
    // The object is reached through its stub and not opened, so there is nothing to close below.
    const Tarn::ErrorStatus reached = id.stub()->getObject(object);
    if (reached == Tarn::ePermanentlyErased || (reached == Tarn::eOk && !object))
        return Tarn::ePermanentlyErased;
    // An unknown handle counts as success and keeps the default index; other failures go to the
    // caller.
    if (reached != Tarn::eOk)
        return reached == Tarn::eUnknownHandle ? Tarn::eOk : reached;
    const KoRxClass* recordClass = recordClassOf(kind);
    // A record of another class is no error either: the index keeps its default and the status is
    // eOk.
    if (recordClass && object->isKindOf(recordClass))
        index = static_cast<KoDbSymbolTableRecord*>(object)->recordImp()->index();
    if (member->cache)
        idCache(member->cache).remember(id, index, nullptr);
    return Tarn::eOk;
}

std::int32_t getIndexFromId(KoDbObjectId id, LayoutMemberType kind)
{
    const MemberKind* member = memberKindOf(kind);
    if (!member || !member->recordClass)
        unexpectedKind(kind);
    if (member->cache) {
        IndexCache& cache = idCache(member->cache);
        if (cache.entries[0].used && cache.entries[0].id == id)
            return cache.entries[0].index;
        if (cache.entries[1].used && cache.entries[1].id == id) {
            // Moves the hit to the front, so that the next new answer pushes out the entry that
            // was used longer ago.
            std::swap(cache.entries[0], cache.entries[1]);
            return cache.entries[0].index;
        }
    }
    std::int32_t index = -1;
    return objectIdToIndex(index, id, kind) == Tarn::eOk ? index : -1;
}

Tarn::ErrorStatus indexToObjectId(KoDbObjectId& id, std::int32_t index, LayoutMemberType kind, KoDbDatabase* database)
{
    id.setNull();
    // The counterpart of the defaults in objectIdToIndex: these indexes stand for no record, so
    // the null id is a success. It is tested before the database, which may be null here.
    if (index < 0 || (index == 0 && kind == kMemberViewportEntity))
        return Tarn::eOk;
    if (!database)
        return Tarn::eNullObjectPointer;
    const MemberKind* member = memberKindOf(kind);
    // An unusable kind is answered with a status here, whereas objectIdToIndex treats it as fatal.
    if (!member || !member->recordClass)
        return Tarn::eNotInDatabase;
    const KoDbObjectId tableId = kodb::tableIdOfLegacyKind(*database, member->table);
    if (tableId.isNull())
        return Tarn::eNotInDatabase;
    KoDbSymbolTable* object = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, tableId, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    id = object->tableImp()->idAtPosition(index);
    (void)object->close();
    if (id.isNull())
        return Tarn::eInvalidIndex;
    if (member->cache)
        indexCache(member->cache).remember(id, index, database);
    return Tarn::eOk;
}

KoDbObjectId getIdFromIndex(std::int32_t index, LayoutMemberType kind, KoDbDatabase* database)
{
    const MemberKind* member = memberKindOf(kind);
    // An unknown kind passes by the cache and ends as a null id through indexToObjectId.
    if (member && member->cache) {
        IndexCache& cache = indexCache(member->cache);
        for (IndexCache::Entry& entry : cache.entries)
            // A cached id is trusted only while its page is alive and it is still the database's.
            if (entry.used && entry.index == index && entry.database == database && entry.id.isValid() &&
                entry.id.database() == database)
                return entry.id;
    }
    KoDbObjectId id;
    return indexToObjectId(id, index, kind, database) == Tarn::eOk ? id : KoDbObjectId::kNull;
}

namespace kodb {

// The database is not looked at: the caches of all databases are dropped, which costs later calls
// no more than a fresh lookup.
void forgetIndexCaches(const KoDbDatabase*)
{
    // Every thread, this one at its next look too, empties its caches.
    gForgottenDatabases.fetch_add(1, std::memory_order_acq_rel);
}

std::int32_t recordedTableIndex(const KoDbObjectId& id)
{
    if (id.isNull())
        return -1;
    KoDbObject* object = nullptr;
    // Declared outside the block because object points to the record it holds, which must stay
    // open until the index has been read.
    KoDbObjectPointer<KoDbSymbolTableRecord> opened;
    // The stub is tried first; the record is opened only when that yields no object, and then even
    // if it is erased.
    if (id.stub()->getObject(object) != Tarn::eOk || !object) {
        if (opened.open(id, KoDb::kForRead, true) != Tarn::eOk)
            return -1;
        object = opened.object();
    }
    if (!object->isKindOf(KoDbSymbolTableRecord::desc()))
        return -1;
    return static_cast<KoDbSymbolTableRecord*>(object)->recordImp()->index();
}

std::int32_t recordedTableIndexOf(const KoDbObjectId& id, bool layer)
{
    // Stricter than recordedTableIndex: the id must be valid, the record is opened without asking
    // for erased ones, and its class must be the wanted one of the two.
    if (id.isNull() || !id.isValid())
        return -1;
    KoDbObject* object = nullptr;
    KoDbObjectPointer<KoDbSymbolTableRecord> opened;
    if (id.stub()->getObject(object) != Tarn::eOk || !object) {
        if (opened.open(id, KoDb::kForRead) != Tarn::eOk)
            return -1;
        object = opened.object();
    }
    const KoRxClass* wanted = layer ? KoDbLayerTableRecord::desc() : KoDbLinetypeTableRecord::desc();
    if (!object->isKindOf(wanted))
        return -1;
    return static_cast<KoDbSymbolTableRecord*>(object)->recordImp()->index();
}

KoDbObjectId recordedTableId(std::int32_t index, bool layer, KoDbDatabase* database)
{
    // Both kinds have a cache, so repeated questions about the same position need not open the
    // table.
    return getIdFromIndex(index, layer ? kMemberLayer : kMemberLinetype, database);
}

KoDbObjectId recordedTableIdNamed(const char16_t* name, bool layer, KoDbDatabase* database)
{
    if (!name || !database)
        return KoDbObjectId::kNull;
    KoDbObjectPointer<KoDbSymbolTable> table(tableIdOfLegacyKind(*database, layer ? kSmioLayer : kSmioLinetype),
                                             KoDb::kForRead);
    KoDbObjectId id;
    // A missing table shows up in the status of the pointer, which must be tested before the table
    // is used.
    if (table.status() != Tarn::eOk || table->getAt(name, id) != Tarn::eOk)
        return KoDbObjectId::kNull;
    return id;
}

KoDbObjectId registeredApplicationAtIndex(KoDbDatabase* database, std::int32_t index)
{
    // Applications have no cache, so each call with a usable index opens the table.
    return database ? getIdFromIndex(index, kMemberRegApp, database) : KoDbObjectId::kNull;
}

bool recordedLayerHidden(const KoDbObjectId& layer)
{
    KoDbObjectPointer<KoDbLayerTableRecord> record(layer, KoDb::kForRead);
    // A layer that cannot be opened, such as one with a null id, counts as visible.
    return record.status() == Tarn::eOk && (record->isFrozen() || record->isOff());
}

} // namespace kodb
