// The tag index of classification: objects to their tags and tags to their objects, per database.

#include "objects/classification/tag_index.h"

#include "database/core/database_imp.h"

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/objects/classification/classification_storage.h>
#include <kodb/objects/dictionaries/dictionary.h>

#include <algorithm>

namespace {

// The entry name of an id in a dictionary, as a text.
Tarn::ErrorStatus nameIn(KoDbObjectId dictionaryId, KoDbObjectId entry, std::u16string& name)
{
    KoDbObjectPointer<KoDbDictionary> dictionary(dictionaryId, KoDb::kForRead, true);
    if (dictionary.status() != Tarn::eOk)
        return dictionary.status();
    char16_t* text = nullptr;
    const Tarn::ErrorStatus status = dictionary->nameAt(entry, text);
    if (status == Tarn::eOk)
        name = text ? text : u"";
    // The name comes as a new array that belongs to this function. delete[] accepts null, so the
    // failing path needs no test of its own.
    delete[] text;
    return status;
}

} // namespace

KoDbOcCache::~KoDbOcCache()
{
    // The index stops listening to every table it read, erased ones included.
    for (const KoDbObjectId table : mListened) {
        KoDbObject* object = nullptr;
        if (kodbOpenKoDbObject(object, table, KoDb::kForRead, true) == Tarn::eOk) {
            object->removeReactor(this);
            (void)object->close();
        }
    }
}

Tarn::ErrorStatus KoDbOcCache::setDatabase(KoDbDatabase* database)
{
    if (!database)
        return Tarn::eNoDatabase;
    if (mDatabase && mDatabase != database) {
        mObjects.clear();
        mTags.clear();
    }
    mDatabase = database;
    mDatabaseLife = KoDbImpDatabase::of(database)->lifetime();
    return Tarn::eOk;
}

// Reads the whole database: each class dictionary of the schema and each table in it. A tag is
// kept as the pair of class dictionary id and table id, where the first one's name is the key and
// the second one's name is the value.
Tarn::ErrorStatus KoDbOcCache::build()
{
    if (!mDatabase)
        return Tarn::eNoDatabase;
    // Set before the reading, because record() does nothing while the index is not built and the
    // tables would leave no entries.
    mBuilt = true;
    KoDbObjectId schemaId;
    const Tarn::ErrorStatus found = KoDbOcImpDefaultStorageUtil::getOCSchemaDictionaryId(mDatabase, schemaId, false);
    // A drawing without a schema has a valid, empty index; tables made later come in through
    // registerTable().
    if (found == Tarn::eKeyNotFound)
        return Tarn::eOk;
    if (found != Tarn::eOk)
        return found;
    KoDbObjectPointer<KoDbDictionary> schema(schemaId, KoDb::kForRead);
    if (schema.status() != Tarn::eOk)
        return schema.status();
    const std::unique_ptr<KoDbDictionaryIterator> classes(schema->newIterator());
    if (!classes)
        return Tarn::eInvalidInput;
    for (; !classes->done(); classes->next()) {
        KoDbObjectPointer<KoDbDictionary> classDictionary(classes->objectId(), KoDb::kForRead);
        if (classDictionary.status() != Tarn::eOk)
            return Tarn::eInvalidInput;
        const std::unique_ptr<KoDbDictionaryIterator> tables(classDictionary->newIterator());
        if (!tables)
            return Tarn::eInvalidInput;
        for (; !tables->done(); tables->next()) {
            KoDbObjectPointer<KoDbObject> table(tables->objectId(), KoDb::kForRead);
            if (table.status() != Tarn::eOk)
                return table.status();
            if (const Tarn::ErrorStatus status = indexTable(*table, TagPair(classes->objectId(), table->objectId()));
                status != Tarn::eOk)
                return status;
        }
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbOcCache::refreshStaleTables()
{
    Tarn::ErrorStatus first = Tarn::eOk;
    // Keeps the first real failure and lets the loop go on: the results eOk, eNullObjectId,
    // eInvalidInput give eNullObjectId. Passing eOk changes nothing.
    const auto failed = [&first](Tarn::ErrorStatus status) {
        if (first == Tarn::eOk)
            first = status;
    };
    // Reading a table may register it anew, so the stale ones are taken first.
    std::vector<KoDbObjectId> stale;
    for (const auto& [table, state] : mTables)
        if (state & kStale)
            stale.push_back(table);
    for (const KoDbObjectId table : stale) {
        if (table.isNull()) {
            failed(Tarn::eNullObjectId);
            continue;
        }
        // The stale mark stays until a notification or a tag operation changes the flag word.
        KoDbObjectPointer<KoDbObject> opened(table, KoDb::kForRead);
        // An erased table has no rows to offer and counts as no failure. Its mark stays, so it is
        // tried again at the next query.
        if (opened.status() == Tarn::eWasErased)
            continue;
        if (opened.status() != Tarn::eOk) {
            failed(opened.status());
            continue;
        }
        // The owner of a table is its class dictionary, so this is the same pair that build()
        // makes.
        failed(indexTable(*opened, TagPair(opened->ownerId(), table)));
    }
    return first;
}

Tarn::ErrorStatus KoDbOcCache::indexTable(const KoDbObject& table, const TagPair& pair)
{
    const KoDbObjectId id = table.objectId();
    // A table that is not stale loses its old entries before the reading, or rows that are no
    // longer tagged would stay in the index. A table made stale by modified() has lost them
    // already.
    if (const auto registered = mTables.find(id); registered != mTables.end() && !(registered->second & kStale))
        (void)forgetTable(&table);
    std::vector<KoDbObjectId> tagged;
    if (const Tarn::ErrorStatus status = kodb::classification::taggedObjectsOfTable(table, tagged); status != Tarn::eOk)
        return status;
    for (const KoDbObjectId object : tagged) {
        // One row that cannot be recorded undoes the whole table, so the index never keeps half of
        // its rows.
        if (const Tarn::ErrorStatus status = record(object, pair); status != Tarn::eOk) {
            (void)forgetTable(&table);
            return status;
        }
    }
    // A stale table is still registered and skips this step, which keeps its flag word as it is.
    if (mTables.find(id) == mTables.end()) {
        // A table forgotten for its new reading may still have the index among its reactors.
        table.removeReactor(this);
        table.addReactor(this);
        // forgetTable() drops the registration but not the reactor, so this list lets the
        // destructor find each table that still has to let go of the index.
        mListened.insert(id);
        mTables[id] = 0;
    }
    return Tarn::eOk;
}

// Announces a change that the tag operations enter in the index themselves. The flag word 0
// becomes kChangedByTagOperations, the next modified() sets it back to 0 and keeps the entries,
// and another modified() without a new announcement makes the table stale.
Tarn::ErrorStatus KoDbOcCache::registerTable(const KoDbObject* table)
{
    if (!table)
        return Tarn::eInvalidInput;
    // Building comes first because it may already read this very table; the lookup below then
    // finds it and does not read it twice.
    if (!mBuilt)
        if (const Tarn::ErrorStatus status = build(); status != Tarn::eOk)
            return status;
    if (table->objectId().isNull())
        return Tarn::eNullObjectId;
    if (mTables.find(table->objectId()) == mTables.end()) {
        if (table->ownerId().isNull())
            return Tarn::eNullObjectId;
        if (const Tarn::ErrorStatus status = indexTable(*table, TagPair(table->ownerId(), table->objectId()));
            status != Tarn::eOk)
            return status;
    }
    mTables[table->objectId()] |= kChangedByTagOperations;
    return Tarn::eOk;
}

// Both queries pass through here: the first one builds the index, later ones read the stale tables
// again. A table that fails to refresh does not stop the query, which answers from the rest of the
// index.
Tarn::ErrorStatus KoDbOcCache::ready()
{
    if (!mBuilt)
        return build();
    (void)refreshStaleTables();
    return Tarn::eOk;
}

// Looks names up without creating anything. An unknown key leaves the pair unset, an unknown value
// leaves its second id unset. Callers rely on this: record() and forget() refuse null ids, and a
// pair with one is never stored, so objectsOf() does not find it.
KoDbOcCache::TagPair KoDbOcCache::pairOf(const char16_t* key, const char16_t* value) const
{
    TagPair pair;
    KoDbObjectId classDictionary;
    if (KoDbOcImpDefaultStorageUtil::getOCClassDictionaryId(mDatabase, key, classDictionary, false) != Tarn::eOk)
        return pair;
    pair.first = classDictionary;
    KoDbObjectPointer<KoDbDictionary> dictionary(classDictionary, KoDb::kForRead);
    if (dictionary.status() == Tarn::eOk)
        (void)dictionary->getAt(value, pair.second);
    return pair;
}

Tarn::ErrorStatus KoDbOcCache::tagsOf(KoDbObjectId id, std::vector<std::u16string>& keys,
                                      std::vector<std::u16string>& values)
{
    if (id.isNull())
        return Tarn::eInvalidInput;
    if (const Tarn::ErrorStatus status = ready(); status != Tarn::eOk)
        return status;
    // The lists are cleared only after the object is found, so eKeyNotFound leaves the caller's
    // vectors as they were.
    const auto found = mObjects.find(id);
    if (found == mObjects.end())
        return Tarn::eKeyNotFound;
    keys.clear();
    values.clear();
    KoDbObjectId schemaId;
    if (const Tarn::ErrorStatus status =
            KoDbOcImpDefaultStorageUtil::getOCSchemaDictionaryId(mDatabase, schemaId, false);
        status != Tarn::eOk)
        return status;
    // Names are read from the dictionaries at each query and not kept in the index, so a renamed
    // entry shows its present name. keys[i] and values[i] belong together.
    for (const TagPair& pair : found->second) {
        std::u16string key, value;
        if (const Tarn::ErrorStatus status = nameIn(schemaId, pair.first, key); status != Tarn::eOk)
            return status;
        if (const Tarn::ErrorStatus status = nameIn(pair.first, pair.second, value); status != Tarn::eOk)
            return status;
        keys.push_back(std::move(key));
        values.push_back(std::move(value));
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbOcCache::objectsOf(const char16_t* key, const char16_t* value, std::vector<KoDbObjectId>& ids)
{
    if (!key || !*key || !value || !*value)
        return Tarn::eInvalidInput;
    if (const Tarn::ErrorStatus status = ready(); status != Tarn::eOk)
        return status;
    // A tag without entries gives eInvalidInput, just as empty names do.
    const auto found = mTags.find(pairOf(key, value));
    if (found == mTags.end())
        return Tarn::eInvalidInput;
    // Found ids are added behind what the vector already holds. Erased objects stay in the index
    // and are only left out here, so a tag whose objects are all erased gives eOk and adds
    // nothing.
    for (const KoDbObjectId id : found->second)
        if (!id.isNull() && !id.isErased())
            ids.push_back(id);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbOcCache::addTag(KoDbObjectId id, const char16_t* key, const char16_t* value)
{
    if (id.isNull() || !key || !*key || !value || !*value)
        return Tarn::eInvalidInput;
    // Before the index is built there is nothing to update, as build() will read the tables
    // themselves. That also means names are not checked until then.
    return mBuilt ? record(id, pairOf(key, value)) : Tarn::eOk;
}

Tarn::ErrorStatus KoDbOcCache::removeTag(KoDbObjectId id, const char16_t* key, const char16_t* value)
{
    if (id.isNull() || !key || !*key || !value || !*value)
        return Tarn::eInvalidInput;
    return mBuilt ? forget(id, pairOf(key, value)) : Tarn::eOk;
}

Tarn::ErrorStatus KoDbOcCache::record(KoDbObjectId id, const TagPair& pair)
{
    if (id.isNull() || pair.first.isNull() || pair.second.isNull())
        return Tarn::eInvalidInput;
    if (!mBuilt)
        return Tarn::eOk;
    // Both maps must change together: mObjects answers tagsOf(), mTags answers objectsOf() and
    // tells forgetTable() which objects to visit. The search keeps a pair from being listed twice
    // for one object.
    std::vector<TagPair>& tags = mObjects[id];
    if (std::find(tags.begin(), tags.end(), pair) == tags.end())
        tags.push_back(pair);
    mTags[pair].insert(id);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbOcCache::forget(KoDbObjectId id, const TagPair& pair)
{
    if (id.isNull() || pair.first.isNull() || pair.second.isNull())
        return Tarn::eInvalidInput;
    if (!mBuilt)
        return Tarn::eOk;
    // A pair that is not there is no error; the result is eOk.
    if (const auto object = mObjects.find(id); object != mObjects.end()) {
        std::vector<TagPair>& tags = object->second;
        if (const auto at = std::find(tags.begin(), tags.end(), pair); at != tags.end())
            tags.erase(at);
        // Empty entries are removed, so an object that lost its last tag gives eKeyNotFound
        // instead of two empty lists.
        if (tags.empty())
            mObjects.erase(object);
    }
    if (const auto tag = mTags.find(pair); tag != mTags.end()) {
        tag->second.erase(id);
        if (tag->second.empty())
            mTags.erase(tag);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbOcCache::forgetTable(const KoDbObject* table)
{
    if (!table || table->objectId().isNull() || table->ownerId().isNull())
        return Tarn::eInvalidInput;
    const TagPair pair(table->ownerId(), table->objectId());
    const auto tag = mTags.find(pair);
    // A table without tagged rows has no entry here and ends with eInvalidInput, its registration
    // untouched. Callers ignore this result.
    if (tag == mTags.end())
        return Tarn::eInvalidInput;
    // Works on a copy, because forget() takes ids out of this very set and removes the whole entry
    // with the last one.
    const std::vector<KoDbObjectId> objects(tag->second.begin(), tag->second.end());
    for (const KoDbObjectId id : objects)
        (void)forget(id, pair);
    // The registration of a stale table stays, since refreshStaleTables() finds its work only
    // through mTables.
    if (const auto registered = mTables.find(table->objectId());
        registered != mTables.end() && !(registered->second & kStale))
        mTables.erase(registered);
    return Tarn::eOk;
}

bool KoDbOcCache::tableState(KoDbObjectId table, std::uint32_t& state) const
{
    const auto found = mTables.find(table);
    if (found == mTables.end())
        return false;
    state = found->second;
    return true;
}

void KoDbOcCache::cancelled(const KoDbObject* object)
{
    if (!object || object->objectId().isNull())
        return;
    if (const auto found = mTables.find(object->objectId()); found != mTables.end())
        found->second |= kOpenCancelled;
}

void KoDbOcCache::erased(const KoDbObject* object, bool erasing)
{
    if (!object)
        return;
    // The rows leave the index at once, but the index goes on listening to the table and so hears
    // of an undone erase.
    if (erasing) {
        (void)forgetTable(object);
        return;
    }
    // An erase that is undone brings the table's rows back: the table is read again before the next query.
    if (const auto found = mTables.find(object->objectId()); found != mTables.end())
        found->second = kStale;
    else if (!object->objectId().isNull())
        mTables[object->objectId()] = kStale;
}

void KoDbOcCache::goodbye(const KoDbObject* object)
{
    (void)forgetTable(object);
}

void KoDbOcCache::modified(const KoDbObject* object)
{
    if (!object || object->objectId().isNull())
        return;
    const auto found = mTables.find(object->objectId());
    if (found == mTables.end())
        return;
    // Only the tag operations keep the index current themselves; any other change, also one after a cancelled
    // open, makes the table stale.
    if (found->second & kChangedByTagOperations) {
        found->second = 0;
        return;
    }
    // The mark has to come before forgetTable(), which would otherwise drop the registration;
    // refreshStaleTables() would then not find the table, and its rows would be missing from later
    // queries.
    found->second = kStale;
    (void)forgetTable(object);
}

KoDbOcCacheManager::~KoDbOcCacheManager()
{
    // The manager ends with the process; a database whose goodbye never reached it (its reactor list could not grow
    // when the manager asked to listen) is gone by then and not touched.
    for (const auto& cache : mCaches)
        if (cache->databaseLives())
            cache->database()->removeReactor(this);
}

void KoDbOcCacheManager::dropEnded()
{
    std::erase_if(mCaches, [](const auto& cache) { return !cache->databaseLives(); });
}

KoDbOcCacheManager& KoDbOcCacheManager::instance()
{
    // Thread rule: the indexes serve the thread that works on the databases; made at the first query.
    static KoDbOcCacheManager manager;
    return manager;
}

Tarn::ErrorStatus KoDbOcCacheManager::cacheFor(KoDbDatabase* database, KoDbOcCache*& cache)
{
    cache = nullptr;
    if (!database)
        return Tarn::eNoDatabase;
    // A new database may stand where an ended one stood: its index is not the ended one's.
    dropEnded();
    for (const auto& held : mCaches)
        if (held->database() == database) {
            cache = held.get();
            return Tarn::eOk;
        }
    auto made = std::make_unique<KoDbOcCache>();
    (void)made->setDatabase(database);
    // The manager listens to the database so that goodbye() can drop the index before the database
    // is gone.
    database->addReactor(this);
    // The manager owns the index and the caller only borrows it, until goodbye() for this
    // database. preprocessSaveasR2000 also calls that, so the pointer must not be kept across such
    // a save.
    cache = mCaches.emplace_back(std::move(made)).get();
    return Tarn::eOk;
}

bool KoDbOcCacheManager::hasCache(const KoDbDatabase* database) const
{
    return std::any_of(mCaches.begin(), mCaches.end(), [database](const auto& cache) {
        // The life check comes first, as an ended database's address may have been given to a new
        // one.
        return cache->databaseLives() && cache->database() == database;
    });
}

void KoDbOcCacheManager::goodbye(const KoDbDatabase* database)
{
    if (!database)
        return;
    const auto found = std::find_if(mCaches.begin(), mCaches.end(),
                                    [database](const auto& cache) { return cache->database() == database; });
    // Erasing the entry runs the index's destructor, which takes it off the reactor lists of its
    // tables. The next query makes a new index and reads the drawing afresh.
    if (found != mCaches.end())
        mCaches.erase(found);
    database->removeReactor(this);
}

namespace kodb::classification {

Tarn::ErrorStatus tagsOfObject(KoDbObjectId id, std::vector<std::u16string>& keys, std::vector<std::u16string>& values,
                               KoDbDatabase* database)
{
    // Without a database the id's own one is used; if that is null too, cacheFor() answers
    // eNoDatabase.
    if (!database)
        database = id.database();
    KoDbOcCache* cache = nullptr;
    if (const Tarn::ErrorStatus status = KoDbOcCacheManager::instance().cacheFor(database, cache); status != Tarn::eOk)
        return status;
    return cache->tagsOf(id, keys, values);
}

Tarn::ErrorStatus objectsOfTag(KoDbDatabase* database, const char16_t* key, const char16_t* value,
                               std::vector<KoDbObjectId>& ids)
{
    // Getting the index reads no tables yet; that happens inside objectsOf(), through ready().
    KoDbOcCache* cache = nullptr;
    if (const Tarn::ErrorStatus status = KoDbOcCacheManager::instance().cacheFor(database, cache); status != Tarn::eOk)
        return status;
    return cache->objectsOf(key, value, ids);
}

} // namespace kodb::classification
