#pragma once

#include <kodb/symbols/tables/legacy_record.h>
#include <kodb/symbols/tables/sym_util.h>
#include <kodb/symbols/tables/symbol_table.h>

#include "database/objects/object_imp.h"
#include "database/objects/xdata.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class KoDbSymbolTableRecord;

/// The table kinds by the numbers that old records and the legacy table interface use.
enum class KoDbTableKind : std::int32_t {
    kAbstract = -1,
    kNone = 0,
    kBlock = 1,
    kLayer = 2,
    kTextStyle = 3,
    kFont = 4,
    kLinetype = 5,
    kView = 6,
    kUcs = 7,
    kViewport = 8,
    kRegApp = 9,
    kDimStyle = 10,
    kViewportEntityHeader = 11,
};

namespace kodb {

/// The size of a legacy record of a table kind; 0 for kinds without one.
std::int32_t legacyRecordSize(KoDbTableKind kind);

/// The legacy kind of a kind of the symbol utilities; 0 for a dictionary.
SMIO_ENUM_TYPE legacyKindOf(SymUtil::symEnumType kind);

/// The database's table of a legacy kind; the null id for a kind it lacks.
KoDbObjectId tableIdOfLegacyKind(const KoDbDatabase& database, SMIO_ENUM_TYPE kind);

} // namespace kodb

/// The state shared by all symbol tables: the records in table order and their index by name.
class KoDbImpSymbolTable : public KoDbImpObject
{
public:
    KoDbImpSymbolTable(KoDbSymbolTable* owner, KoDbTableKind kind, std::int32_t specialCount,
                       const char16_t* recordTypeName);
    ~KoDbImpSymbolTable() override;

    KoDbSymbolTable* table() const { return static_cast<KoDbSymbolTable*>(publicObject()); }
    KoDbTableKind kind() const { return mKind; }
    /// The table's kind as the legacy interface numbers it.
    std::int32_t tableKind() const { return static_cast<std::int32_t>(mKind); }
    /// A symbol table has no owner of its own.
    KoDbObjectId ownerId() const override;
    /// Empties the place of a record of this table, which keeps its length: eInvalidInput for a record the table
    /// does not own or one outside a database, eKeyNotFound when the table does not hold it. The caller holds the
    /// table open for write.
    Tarn::ErrorStatus clearRecordId(const KoDbSymbolTableRecord* record);
    /// The size of the kind's legacy record.
    std::int32_t getEln() const { return kodb::legacyRecordSize(mKind); }
    const char16_t* recordTypeName() const { return mRecordTypeName; }
    std::int32_t specialCount() const { return mSpecialCount; }

    std::int32_t count() const { return static_cast<std::int32_t>(mRecords.size()); }
    KoDbObjectId idAt(std::int32_t index) const
    {
        return index >= 0 && index < count() ? mRecords[static_cast<std::size_t>(index)] : KoDbObjectId::kNull;
    }
    /// The id at an iterator position: a record below count, a special record of the kind above it. Kinds that
    /// keep their special records at reserved indexes answer those.
    virtual KoDbObjectId idAtPosition(std::int32_t position) const
    {
        return position < count() ? idAt(position) : getSpecialId(position);
    }

    virtual Tarn::ErrorStatus getAt(const char16_t* name, KoDbObjectId& id, bool openErased) const;
    /// The record whose shown name is an anonymous prefix with its place ("*D12"); eKeyNotFound for any other.
    Tarn::ErrorStatus getAnonymousAt(const char16_t* name, KoDbObjectId& id, bool openErased) const;
    Tarn::ErrorStatus getRecordAt(const char16_t* name, KoDb::OpenMode mode, KoDbSymbolTableRecord*& record,
                                  bool openErased) const;
    virtual KoDbObjectId getSpecialId(std::int32_t position) const;
    /// The names and ids of the kind's special records, chosen by which (0 to specialCount - 1).
    virtual const char16_t* specialName(std::int32_t which) const;
    virtual KoDbObjectId specialId(std::int32_t which) const;
    virtual bool isOrdinaryRecord(const KoDbSymbolTableRecord* record) const;

    /// Appends with or without the duplicate check; `existing` asks for a record that has an id already.
    Tarn::ErrorStatus addRecord(KoDbObjectId& id, KoDbSymbolTableRecord* record, bool checkDuplicate,
                                bool existing = false);
    /// Appends a record that is in the database already, with the duplicate check.
    Tarn::ErrorStatus addExisting(KoDbSymbolTableRecord* record)
    {
        KoDbObjectId id;
        return addRecord(id, record, true, true);
    }
    Tarn::ErrorStatus setAtIndex(std::int32_t index, KoDbObjectId& id, KoDbSymbolTableRecord* record,
                                 bool checkDuplicate);
    Tarn::ErrorStatus insertEmptyAt(std::int32_t index);
    /// Takes the records of another database, and records that cannot be reached, off the end of the table.
    void compress(const KoDbDatabase* database);

    /// Fills a slot that the audit must empty with a new erased record of `recordClass`, so that every other
    /// record keeps its index. Nothing happens for an index outside the table or a class that makes no record.
    void setAuditDummyAtIndex(std::int32_t index, KoRxClass* recordClass);

    /// eRecordNotInTable when the table does not hold the id.
    virtual Tarn::ErrorStatus getIndex(KoDbObjectId id, std::int32_t& index) const;

    /// The records whose stored name is `name`, in table order; the name index is built first where needed.
    std::vector<KoDbObjectId> idsNamed(const char16_t* name) const;

    void invalidateSortedCache();
    void recordRenamed(KoDbObjectId id);
    /// Whether the built name index holds the id, asked of the id's address alone: a record of the table is in it
    /// from its addition to its removal, under whatever name it holds now.
    bool indexedByName(KoDbObjectId id) const { return mCacheBuilt && mCachePlaces.count(id.stub()) != 0; }

    /// Makes an implementation iterator for a public one.
    virtual KoDbImpSymbolTableIterator* newIterator(KoDbSymbolTableIterator* publicIterator, bool atBeginning,
                                                    bool skipDeleted) const;

    /// Replaces all records by those read from a file; null ids are left out.
    void resetRecords(std::vector<KoDbObjectId> records);
    const std::vector<KoDbObjectId>& records() const { return mRecords; }
    /// The replay of such a record: the list takes the length and the id its place held.
    Tarn::ErrorStatus replayListChange(KoDbZsfFiler* filer);

private:
    void buildSortedCache() const;
    /// Enters a record into the built name index; `failedLoads` counts the loads it failed while it waited aside.
    void insertIntoSortedCache(KoDbObjectId id, std::uint8_t failedLoads = 0) const;
    void removeFromNameIndex(KoDbObjectId id) const;
    /// Enters the records that did not load when they were to join the index, those that load now.
    void indexLeftOutRecords() const;
    void markChanged();
    /// Makes the table writable for an appended record: recorded as the list's old length, with nothing at the
    /// new place, while changes are kept as partial undo; otherwise without undo of its own.
    void markAppending();

    std::vector<KoDbObjectId> mRecords;
    std::int32_t mSpecialCount;
    const char16_t* mRecordTypeName;
    KoDbTableKind mKind;
    // The name index: the ids of the records by the hash of their names with case folded (kodb::nameHash), each
    // list in the order in which its ids entered, so that among equal names the first in the table is found first;
    // a look-up confirms each candidate by the name comparison. The hash under which each id entered is kept by its
    // stub, for renames and removals.
    mutable std::unordered_map<std::uint64_t, std::vector<KoDbObjectId>> mNameIndex;
    mutable std::unordered_map<KoDbStub*, std::uint64_t> mCachePlaces;
    // Records of the table that did not load when they were to join the index, tried again at the look-ups that
    // follow, a few times, and after that entered once something else has loaded them.
    struct LeftOutRecord
    {
        KoDbObjectId id;
        std::uint8_t failedLoads = 0;
    };
    mutable std::vector<LeftOutRecord> mLeftOut;
    mutable bool mCacheBuilt = false;
    // Set while an id goes into the cache: a record that reading its name loads is no renamed record.
    mutable bool mInsertingIntoCache = false;
};

/// An iterator's position in a table; -1 is done.
class KoDbImpSymbolTableIterator
{
public:
    KoDbImpSymbolTableIterator(KoDbSymbolTableIterator* publicIterator, const KoDbSymbolTable* table)
        : mPublic(publicIterator), mTable(table)
    {}
    virtual ~KoDbImpSymbolTableIterator() = default;
    KoDbImpSymbolTableIterator(const KoDbImpSymbolTableIterator&) = delete;
    KoDbImpSymbolTableIterator& operator=(const KoDbImpSymbolTableIterator&) = delete;

    /// Kinds whose records lie outside the array walk their own order.
    virtual void start(bool atBeginning, bool skipDeleted);
    bool done() const { return mPosition == -1; }
    virtual void step(bool forward, bool skipDeleted);
    Tarn::ErrorStatus getRecordId(KoDbObjectId& id) const;
    Tarn::ErrorStatus getRecord(KoDb::OpenMode mode, KoDbSymbolTableRecord*& record, bool openErased) const;
    virtual Tarn::ErrorStatus seek(const KoDbSymbolTableRecord* record);
    KoDbSymbolTableIterator* publicIterator() const { return mPublic; }
    const KoDbSymbolTable* table() const { return mTable; }
    std::int32_t position() const { return mPosition; }

protected:
    const KoDbImpSymbolTable& tableImp() const;
    void setPosition(std::int32_t position) { mPosition = position; }

private:
    std::int32_t endPosition() const;

    KoDbSymbolTableIterator* mPublic;
    const KoDbSymbolTable* mTable;
    std::int32_t mPosition = -1;
};

namespace kodb {

/// The binary form of a table's records: the count, then each id, null for a record that the filer leaves out;
/// a purge filer counts every record but follows the live ones only. The status of the last write.
Tarn::ErrorStatus writeIdArrayFields(const KoDbSymbolTable& table, KoDbZsfFiler* filer);

/// A layer record that joins a table reads its cached values anew; nothing for other records. Defined by the
/// layers.
void resetLayerCache(KoDbSymbolTableRecord& record);

/// The name of a record, reached without opening it; "" when it cannot be reached. `erased` tells its state.
const char16_t* recordNameOf(KoDbObjectId id, bool& erased);

/// The ids of a table's live records in table order; none when it is no table or does not open for read.
std::vector<KoDbObjectId> liveRecordIds(KoDbObjectId tableId);

} // namespace kodb
