#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/database/objects/database_reactor.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/foundation/basics/error_status.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class KoDbDatabase;
class KoDbObject;

namespace kodb::classification {

/// Ids in the order of their handles, so that what the index hands out comes in the same order on every run.
struct ByHandle
{
    bool operator()(KoDbObjectId a, KoDbObjectId b) const { return a.handle() < b.handle(); }
};

/// A tag as the index keeps it: the ids of the class dictionary and of the classification table.
using TagPair = std::pair<KoDbObjectId, KoDbObjectId>;

/// The objects of the rows of a classification table whose "isTagged" cell is true, null ids left out, in row
/// order: eNotThatKindOfClass for an object that is no data table, eInvalidInput for a table whose first two
/// columns are not of soft-pointer ids and flags. Defined with the data tables.
Tarn::ErrorStatus taggedObjectsOfTable(const KoDbObject& table, std::vector<KoDbObjectId>& objects);

struct ByHandles
{
    bool operator()(const TagPair& a, const TagPair& b) const
    {
        const ByHandle less;
        return less(a.first, b.first) || (!less(b.first, a.first) && less(a.second, b.second));
    }
};

} // namespace kodb::classification

/// The tag index of one database: objects to their tags and tags to their objects, built lazily from the
/// classification tables and kept current by the tag operations and by the notifications of every table it has
/// read, as a transient reactor. A table changed behind it is marked stale, its tags are dropped, and it is read
/// again before the next query. Names are looked up only when tags are handed out.
class KoDbOcCache : public KoDbObjectReactor
{
public:
    using TagPair = kodb::classification::TagPair;

    /// The flag word of a registered table.
    enum TableState : std::uint32_t {
        kChangedByTagOperations = 1, ///< the tag operations keep the index current themselves
        kOpenCancelled = 2,          ///< an open of the table for change was cancelled
        kStale = 4,                  ///< changed behind the index: its tags are dropped, it is read again
    };

    KoDbOcCache() = default;
    ~KoDbOcCache() override;

    /// eNoDatabase for null. Another database than before clears the maps; the registrations stay.
    Tarn::ErrorStatus setDatabase(KoDbDatabase* database);
    KoDbDatabase* database() const { return mDatabase; }
    /// Whether the database is still there: false once it has ended, also when its goodbye did not reach us.
    bool databaseLives() const { return mDatabase && !mDatabaseLife.expired(); }

    /// Reads every table of the schema. The built flag is set first, so a failed build is not tried again.
    Tarn::ErrorStatus build();
    /// Reads the stale tables again, passing over those that are erased: they stay stale until they come back.
    /// Another failure is returned once the others are read.
    Tarn::ErrorStatus refreshStaleTables();

    /// The tags of an object, as names: eKeyNotFound (the lists as they were) when it has none.
    Tarn::ErrorStatus tagsOf(KoDbObjectId id, std::vector<std::u16string>& keys, std::vector<std::u16string>& values);
    /// Appends the living objects of a tag; eInvalidInput for empty names or a tag that is not indexed.
    Tarn::ErrorStatus objectsOf(const char16_t* key, const char16_t* value, std::vector<KoDbObjectId>& ids);
    /// Records or forgets a tag given by names; nothing before the build.
    Tarn::ErrorStatus addTag(KoDbObjectId id, const char16_t* key, const char16_t* value);
    Tarn::ErrorStatus removeTag(KoDbObjectId id, const char16_t* key, const char16_t* value);
    /// Records or forgets a tag given by ids; nothing before the build.
    Tarn::ErrorStatus record(KoDbObjectId id, const TagPair& pair);
    Tarn::ErrorStatus forget(KoDbObjectId id, const TagPair& pair);
    /// Before a tag operation changes the table: indexes it when it is not registered yet and marks it as kept
    /// current by the tag operations. eInvalidInput for null, eNullObjectId for a table without id or owner.
    Tarn::ErrorStatus registerTable(const KoDbObject* table);
    /// Drops the tags of a table (its owner and itself); its registration goes unless it is stale.
    Tarn::ErrorStatus forgetTable(const KoDbObject* table);

    /// The flag word of a registered table; false when the table is not registered.
    bool tableState(KoDbObjectId table, std::uint32_t& state) const;

    void cancelled(const KoDbObject* object) override;
    void erased(const KoDbObject* object, bool erasing = true) override;
    void goodbye(const KoDbObject* object) override;
    void modified(const KoDbObject* object) override;

private:
    /// The tag of the names, null ids where a name does not resolve.
    TagPair pairOf(const char16_t* key, const char16_t* value) const;
    /// Records the tagged rows of a table under the pair and listens to the table. eInvalidInput for a table whose
    /// first two columns are not of ids and flags; a failure part-way forgets the table again.
    Tarn::ErrorStatus indexTable(const KoDbObject& table, const TagPair& pair);
    /// Builds the index when it was never built, else refreshes its stale tables.
    Tarn::ErrorStatus ready();

    std::map<KoDbObjectId, std::vector<TagPair>, kodb::classification::ByHandle> mObjects;
    std::map<TagPair, std::set<KoDbObjectId, kodb::classification::ByHandle>, kodb::classification::ByHandles> mTags;
    std::map<KoDbObjectId, std::uint32_t, kodb::classification::ByHandle> mTables;
    /// Every table the index listens to, also those whose registration went with their erase.
    std::set<KoDbObjectId, kodb::classification::ByHandle> mListened;
    KoDbDatabase* mDatabase = nullptr;
    std::weak_ptr<const void> mDatabaseLife;
    bool mBuilt = false;
};

/// The one keeper of tag indexes, one per database that was asked a question, each dropped when its database
/// says goodbye.
class KoDbOcCacheManager : public KoDbDatabaseReactor
{
public:
    KoDbOcCacheManager() = default;
    ~KoDbOcCacheManager() override;

    /// The process's manager.
    static KoDbOcCacheManager& instance();

    /// The index of a database, made when there is none; eNoDatabase for null.
    Tarn::ErrorStatus cacheFor(KoDbDatabase* database, KoDbOcCache*& cache);
    bool hasCache(const KoDbDatabase* database) const;
    /// Drops the database's index and stops listening to it.
    void goodbye(const KoDbDatabase* database) override;

private:
    /// Drops the indexes of databases that ended unheard: a reactor list that could not grow may have missed us.
    void dropEnded();

    std::vector<std::unique_ptr<KoDbOcCache>> mCaches;
};

namespace kodb::classification {

/// The tags of an object from the index of a database, the id's own when none is given; eNoDatabase without one.
Tarn::ErrorStatus tagsOfObject(KoDbObjectId id, std::vector<std::u16string>& keys, std::vector<std::u16string>& values,
                               KoDbDatabase* database = nullptr);
/// The living objects of a tag from the database's index; eNoDatabase for null.
Tarn::ErrorStatus objectsOfTag(KoDbDatabase* database, const char16_t* key, const char16_t* value,
                               std::vector<KoDbObjectId>& ids);

} // namespace kodb::classification
