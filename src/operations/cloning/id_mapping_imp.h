#pragma once

#include <kodb/database/ids/id_mapping.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class KoDbDatabase;
class KoDbStub;

/// The state behind a KoDbIdMapping: the pairs, and the clone operation they belong to.
///
/// Pairs are kept in the walk order, keyed by the creation number of the source's database and the source's
/// handle (both fixed for a given drawing, unlike addresses); a hash on the stub finds them for the lookups that
/// every written reference of a clone makes.
class KoDbImpIdMapping
{
public:
    struct Entry
    {
        KoDbObjectId key;
        KoDbObjectId value;
        std::uint8_t flags = 0; // the pair's three flags
        bool deleted = false;
    };
    using OrderKey = std::pair<std::uint64_t, std::uint64_t>;
    using Table = std::map<OrderKey, Entry>;

    explicit KoDbImpIdMapping(KoDbIdMapping* owner) : mOwner(owner) {}

    static KoDbImpIdMapping* of(const KoDbIdMapping& map) { return map.imp(); }
    static OrderKey orderKeyOf(KoDbObjectId id);

    /// The live entry of a key, or null.
    const Entry* find(KoDbObjectId key) const;
    Entry* find(KoDbObjectId key);
    /// The entry of a key whether deleted or not, or null.
    Entry* findAny(KoDbObjectId key);
    Entry& insert(KoDbObjectId key);
    /// What an unmapped id becomes in this clone.
    KoDbObjectId unmappedValue(KoDbObjectId key) const;

    const Table& table() const { return mTable; }
    Table& table() { return mTable; }
    void clearPairs()
    {
        mTable.clear();
        mIndex.clear();
    }

    KoDbIdMapping* owner() const { return mOwner; }
    KoDb::DeepCloneType context = KoDb::kCloneCopy;
    KoDb::DuplicateRecordCloning rule = KoDb::kDupNotApplicable;
    KoDbDatabase* destination = nullptr;
    KoDbDatabase* source = nullptr;
    bool inUse = false;
    /// The translation of ids has begun: from then on each clone carries the ids-in-flux mark until its own
    /// translation. Before, no clone carries it, though every clone still names what its source names.
    bool translating = false;
    /// The state of the clone of one named object (cloneObjects with a name).
    bool namedClone = false;
    bool uniqueName = false;
    std::int32_t depth = 0;
    std::u16string namedCloneName;
    bool hasNamedCloneName = false;
    KoDbObjectId namedCloneId;
    /// The database whose notifications the clone holds back and that it marks as inside a deep clone, and
    /// whether each was so before (a clone begun inside another leaves the outer one's state as it found it).
    KoDbDatabase* markedDatabase = nullptr;
    bool notificationsWereOff = false;
    bool wasInDeepClone = false;
    /// Objects that the clone made in its destination outside its pairs (the "Defpoints" layer that the fixed
    /// objects of a source with one need): an abort erases them after the clones, an end keeps them.
    std::vector<KoDbObjectId> madeOnTheWay;
    /// The destination that the begin told of a clone arriving, until the end or the abort tells it the clone is over.
    KoDbDatabase* arrivingAt = nullptr;
    /// Whether those two databases still live: the map may outlive either.
    std::weak_ptr<const void> markedLife;
    std::weak_ptr<const void> arrivingLife;

private:
    KoDbIdMapping* mOwner;
    Table mTable;
    std::unordered_map<const KoDbStub*, Entry*> mIndex;
};

namespace kodb::cloning {

/// The id map of the whole-database wblock whose output is this database, or null: while one is active, a
/// wblock that writes into the output cuts references it did not clone.
KoDbIdMapping* activeWblockMap(const KoDbDatabase* database);
void setActiveWblockMap(const KoDbDatabase* database, KoDbIdMapping* map);

/// Tells the destination that the begin told of an arriving clone that the clone is over.
void releaseArrival(KoDbImpIdMapping& map);

/// Ends a clone whose map goes before its end or abort: the clone is taken back as an abort takes it where its
/// destination still lives, and every database that still lives gets back what the begin held of it. Nothing when
/// the map's clone ended, was aborted or never began.
void endAbandonedClone(KoDbIdMapping& idMap) noexcept;

} // namespace kodb::cloning
