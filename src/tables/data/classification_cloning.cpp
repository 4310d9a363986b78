// Classification rows when objects are cloned into a drawing or exchange their ids, and the purge of the tables
// that no living object uses.

#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/objects/classification/categories.h>
#include <kodb/objects/classification/classification_storage.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/tables/data/data_table.h>

#include "tables/data/classification_schema_tree.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Column 0 of a classification table holds the ids of the classified objects.
constexpr std::uint32_t kIdColumn = 0;

template <class T>
Tarn::ErrorStatus getThrough(KoTransaction& transaction, KoDbObjectId id, KoDb::OpenMode mode, T*& typed)
{
    typed = nullptr;
    KoDbObject* object = nullptr;
    if (const Tarn::ErrorStatus status = transaction.getObject(object, id, mode); status != Tarn::eOk)
        return status;
    if (T* cast = T::cast(object)) {
        typed = cast;
        return Tarn::eOk;
    }
    return Tarn::eNotThatKindOfClass;
}

KoDbObjectId idOfCell(const KoDbDataCell& cell)
{
    switch (cell.type()) {
    case KoDbDataCell::kCellObjectId:
    case KoDbDataCell::kCellHardOwnershipId:
    case KoDbDataCell::kCellSoftOwnershipId:
    case KoDbDataCell::kCellHardPointerId:
    case KoDbDataCell::kCellSoftPointerId: return static_cast<KoDbObjectId&>(const_cast<KoDbDataCell&>(cell));
    default: return KoDbObjectId();
    }
}

} // namespace

namespace kodb::classification {

Tarn::ErrorStatus KoDbOcSchemaTree::collectTags(KoDbObjectId id, KoDbDatabase* database)
{
    std::vector<std::u16string> keys;
    std::vector<std::u16string> values;
    KoDbDatabase* from = database ? database : id.database();
    if (tagsOfObject(id, keys, values, from) != Tarn::eOk)
        return Tarn::eOk;
    for (std::size_t i = 0; i < keys.size() && i < values.size(); ++i) {
        ByDatabase& byDatabase = mTags[keys[i]][values[i]];
        auto held = std::find_if(byDatabase.begin(), byDatabase.end(),
                                 [from](const auto& entry) { return entry.first == from; });
        if (held == byDatabase.end())
            held = byDatabase.insert(byDatabase.end(), {from, {}});
        held->second.push_back(id);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbOcSchemaTree::openSourceClassDictionary(KoDbDatabase* database, const std::u16string& name)
{
    mSourceClassDictionary = nullptr;
    if (!database)
        return Tarn::eNoDatabase;
    if (!mTransaction)
        return Tarn::eNoActiveTransactions;
    KoDbObjectId id;
    if (const Tarn::ErrorStatus status =
            KoDbOcImpDefaultStorageUtil::getOCClassDictionaryId(database, name.c_str(), id, false);
        status != Tarn::eOk)
        return status;
    // Read through the transaction: inside one drawing the source may be the destination, held for write.
    return getThrough(*mTransaction, id, KoDb::kForRead, mSourceClassDictionary);
}

Tarn::ErrorStatus KoDbOcSchemaTree::openSourceTable(const std::u16string& name)
{
    mSourceTable = nullptr;
    if (!mSourceClassDictionary)
        return Tarn::eNullObjectPointer;
    KoDbObjectId id;
    if (const Tarn::ErrorStatus status = mSourceClassDictionary->getAt(name.c_str(), id); status != Tarn::eOk)
        return status;
    return getThrough(*mTransaction, id, KoDb::kForRead, mSourceTable);
}

Tarn::ErrorStatus KoDbOcSchemaTree::openDestinationClassDictionary(const std::u16string& name)
{
    mDestinationClassDictionary = nullptr;
    if (!mTransaction)
        return Tarn::eNoActiveTransactions;
    KoDbDatabase* destination = database();
    if (!destination)
        return Tarn::eNoDatabase;
    KoDbObjectId id;
    if (const Tarn::ErrorStatus status =
            KoDbOcImpDefaultStorageUtil::getOCClassDictionaryId(destination, name.c_str(), id, true);
        status != Tarn::eOk)
        return status;
    return getThrough(*mTransaction, id, KoDb::kForWrite, mDestinationClassDictionary);
}

Tarn::ErrorStatus KoDbOcSchemaTree::openDestinationTable(const std::u16string& name)
{
    mDestinationTable = nullptr;
    if (!mTransaction)
        return Tarn::eNoActiveTransactions;
    if (!mDestinationClassDictionary)
        return Tarn::eNullObjectPointer;
    KoDbDataTable* table = nullptr;
    if (const Tarn::ErrorStatus status =
            KoDbOcImpDefaultStorageUtil::getOCTable(name.c_str(), mDestinationClassDictionary, table);
        status != Tarn::eOk)
        return status;
    const KoDbObjectId id = table->objectId();
    (void)table->close();
    return getThrough(*mTransaction, id, KoDb::kForWrite, mDestinationTable);
}

Tarn::ErrorStatus KoDbOcSchemaTree::walk()
{
    KoDbDatabase* destination = database();
    if (!destination)
        return Tarn::eNoDatabase;
    KoDbTransactionManager* transactions = destination->transactionManager();
    if (!transactions)
        return Tarn::eInvalidInput;
    mTransaction = transactions->startTransaction();
    if (!mTransaction)
        return Tarn::eNoActiveTransactions;
    const auto walkTables = [&]() -> Tarn::ErrorStatus {
        for (const auto& [classDictionaryName, tables] : mTags) {
            if (const Tarn::ErrorStatus status = openDestinationClassDictionary(classDictionaryName);
                status != Tarn::eOk)
                return status;
            for (const auto& [tableName, byDatabase] : tables) {
                if (const Tarn::ErrorStatus status = openDestinationTable(tableName); status != Tarn::eOk)
                    return status;
                for (const auto& [from, ids] : byDatabase) {
                    mSourceTable = nullptr;
                    if (const Tarn::ErrorStatus status = openSourceClassDictionary(from, classDictionaryName);
                        status != Tarn::eOk)
                        return status;
                    if (mSourceClassDictionary)
                        if (const Tarn::ErrorStatus status = openSourceTable(tableName); status != Tarn::eOk)
                            return status;
                    if (mSourceTable && mDestinationTable)
                        if (const Tarn::ErrorStatus status =
                                KoDbOcImpDefaultStorageUtil::copyClassTableSchema(mSourceTable, mDestinationTable);
                            status != Tarn::eOk)
                            return status;
                    mDestinationPair = {mDestinationClassDictionary->objectId(), mDestinationTable->objectId()};
                    // Without an index the rows are still written; the index reads them when it is built.
                    mDestinationIndex = nullptr;
                    if (KoDbOcCacheManager::instance().cacheFor(mDestinationTable->database(), mDestinationIndex) !=
                            Tarn::eOk ||
                        mDestinationIndex->registerTable(mDestinationTable) != Tarn::eOk)
                        mDestinationIndex = nullptr;
                    for (const KoDbObjectId id : ids)
                        if (const Tarn::ErrorStatus status = processObject(id); status != Tarn::eOk)
                            return status;
                }
            }
        }
        return Tarn::eOk;
    };
    const Tarn::ErrorStatus status = walkTables();
    // The transaction closes every object the walk got through it.
    const Tarn::ErrorStatus ended =
        status == Tarn::eOk ? transactions->endTransaction() : transactions->abortTransaction();
    mTransaction = nullptr;
    mSourceClassDictionary = nullptr;
    mSourceTable = nullptr;
    mDestinationClassDictionary = nullptr;
    mDestinationTable = nullptr;
    return status != Tarn::eOk ? status : ended;
}

KoDbDatabase* KoDbOcSchemaTreeCopyXlate::database() const
{
    KoDbDatabase* destination = nullptr;
    return mIdMap.destDb(destination) == Tarn::eOk ? destination : nullptr;
}

Tarn::ErrorStatus KoDbOcSchemaTreeCopyXlate::processObject(KoDbObjectId id)
{
    if (!mSourceTable || !mDestinationTable)
        return Tarn::eNullObjectPointer;
    std::uint32_t row = 0;
    if (KoDbOcImpDefaultStorageUtil::searchTableForId(mSourceTable, id, row) != Tarn::eOk)
        return Tarn::eKeyNotFound;
    KoDbIdPair pair(id, KoDbObjectId(), false, false, false);
    (void)mIdMap.compute(pair);
    const KoDbObjectId clone = pair.value();
    KoDbDataTable& destination = *mDestinationTable;
    KoArray<KoDbDataCell> cells;
    if (const Tarn::ErrorStatus status = mSourceTable->getRowAt(row, cells); status != Tarn::eOk)
        return status;
    // A clone keeps one row: one that came along with the table itself, as in a copy of the whole drawing, takes
    // the original's cells rather than a second row beside it.
    std::uint32_t target = 0;
    const bool hasRow = KoDbOcImpDefaultStorageUtil::searchTableForId(&destination, clone, target) == Tarn::eOk;
    // The first row of a table is the source's own; a table that holds rows, or columns the source lacks, takes a
    // default row and the source's cells of the columns that both have.
    if (!hasRow && destination.numRows() == 0 &&
        destination.numColumns() == static_cast<std::uint32_t>(cells.length())) {
        cells[0] = KoDbDataCell(KoDbSoftPointerId(clone));
        if (const Tarn::ErrorStatus status = destination.appendRow(cells, true); status != Tarn::eOk)
            return status;
    } else {
        if (!hasRow) {
            if (const Tarn::ErrorStatus status = KoDbOcImpDefaultStorageUtil::addDefaultRowToTable(&destination, clone);
                status != Tarn::eOk)
                return status;
            target = destination.numRows() - 1;
        }
        const std::uint32_t shared = std::min(destination.numColumns(), static_cast<std::uint32_t>(cells.length()));
        for (std::uint32_t column = 1; column < shared; ++column)
            if (const Tarn::ErrorStatus status = destination.setCellAt(target, column, cells[static_cast<int>(column)]);
                status != Tarn::eOk)
                return status;
    }
    if (mDestinationIndex)
        (void)mDestinationIndex->record(clone, mDestinationPair);
    return Tarn::eOk;
}

KoDbDatabase* KoDbOcSchemaTreeSwapKeyAndXlate::database() const
{
    KoDbDatabase* destination = nullptr;
    return mIdMap.destDb(destination) == Tarn::eOk ? destination : nullptr;
}

Tarn::ErrorStatus KoDbOcSchemaTreeSwapKeyAndXlate::processObject(KoDbObjectId id)
{
    if (!mDestinationTable)
        return Tarn::eNullObjectPointer;
    std::uint32_t row = 0;
    if (KoDbOcImpDefaultStorageUtil::searchTableForId(mDestinationTable, id, row) != Tarn::eOk)
        return Tarn::eKeyNotFound;
    KoDbIdPair pair(id, KoDbObjectId(), false, false, false);
    (void)mIdMap.compute(pair);
    const KoDbObjectId renamed = pair.value();
    if (const Tarn::ErrorStatus status =
            mDestinationTable->setCellAt(row, kIdColumn, KoDbDataCell(KoDbSoftPointerId(renamed)));
        status != Tarn::eOk)
        return status;
    if (mDestinationIndex) {
        (void)mDestinationIndex->forget(id, mDestinationPair);
        (void)mDestinationIndex->record(renamed, mDestinationPair);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbOcSchemaTreeRemoveRecord::processObject(KoDbObjectId id)
{
    if (!mDestinationTable)
        return Tarn::eNullObjectPointer;
    std::uint32_t row = 0;
    if (KoDbOcImpDefaultStorageUtil::searchTableForId(mDestinationTable, id, row) != Tarn::eOk)
        return Tarn::eKeyNotFound;
    if (const Tarn::ErrorStatus status = mDestinationTable->removeRowAt(row); status != Tarn::eOk)
        return status;
    if (mDestinationIndex)
        (void)mDestinationIndex->forget(id, mDestinationPair);
    return Tarn::eOk;
}

} // namespace kodb::classification

namespace KoDbOcImpDefaultStorageUtil {

namespace {

// The names of a column and of its category, empty when it has none.
std::u16string categoryOf(const KoDbDataTable& table, std::uint32_t column)
{
    char16_t* name = nullptr;
    if (getCategoryOfProperty(&table, column, name) != Tarn::eOk || !name)
        return {};
    std::u16string copy = name;
    koutDelBuffer(reinterpret_cast<void*&>(name));
    return copy;
}

std::u16string columnNameOf(const KoDbDataTable& table, std::uint32_t column)
{
    char16_t* name = nullptr;
    if (table.getColumnNameAt(column, name) != Tarn::eOk || !name)
        return {};
    const std::unique_ptr<char16_t[]> owned(name);
    return name;
}

bool hasSchema(KoDbDatabase* database)
{
    KoDbObjectId schema;
    return database && getOCSchemaDictionaryId(database, schema, false) == Tarn::eOk;
}

// Every pair of a map, in its order.
template <class Visit>
Tarn::ErrorStatus forEachPair(const KoDbIdMapping& idMap, Visit visit)
{
    KoDbIdMappingIter pairs(idMap);
    for (pairs.start(); !pairs.done(); (void)pairs.next()) {
        KoDbIdPair pair;
        if (!pairs.getMap(pair))
            continue;
        if (const Tarn::ErrorStatus status = visit(pair); status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus copyClassTableSchema(KoDbDataTable* source, KoDbDataTable* destination)
{
    if (!source || !destination)
        return Tarn::eNullObjectPointer;
    if (source == destination)
        return Tarn::eOk;
    Tarn::ErrorStatus status = Tarn::eOk;
    for (std::uint32_t column = 0; column < source->numColumns(); ++column) {
        KoDbDataCell::CellType type{};
        (void)source->getColumnTypeAt(column, type);
        const std::u16string name = columnNameOf(*source, column);
        const std::u16string category = categoryOf(*source, column);
        if (column >= destination->numColumns()) {
            status = destination->appendColumn(type, name.c_str());
            if (status == Tarn::eOk && !category.empty())
                status = addPropertyToCategory(destination, column, category.c_str());
        } else {
            const std::u16string otherName = columnNameOf(*destination, column);
            const std::u16string otherCategory = categoryOf(*destination, column);
            KoDbDataCell::CellType otherType{};
            (void)destination->getColumnTypeAt(column, otherType);
            if (!name.empty() && !otherName.empty() && name != otherName)
                status = Tarn::eWrongCellType;
            else if (!category.empty() && !otherCategory.empty() && category != otherCategory)
                status = Tarn::eWrongCellType;
            else if (type != otherType)
                status = Tarn::eWrongCellType;
        }
        if (status != Tarn::eOk)
            return status;
    }
    return status;
}

Tarn::ErrorStatus copyAndXlateTags(const KoDbIdMapping& idMap)
{
    if (idMap.deepCloneContext() == KoDb::kCloneXrefResolve)
        return Tarn::eOk;
    // The map's source drawing, where it names one: a clone inside one drawing names that drawing (with
    // eNotApplicable), and a drawing without schema gives its clones no rows, nor does its walk begin a transaction.
    KoDbDatabase* source = nullptr;
    KoDbObjectId schemaId;
    (void)idMap.origDb(source);
    if (source && getOCSchemaDictionaryId(source, schemaId, false) == Tarn::eKeyNotFound)
        return Tarn::eOk;
    kodb::classification::KoDbOcSchemaTreeCopyXlate tree(idMap);
    // Only what the clone made gets rows: a pair that maps onto an object the destination had already leaves that
    // object's classification alone. An original of a drawing without schema has no tags to carry. Collecting
    // changes no schema, so a drawing's is looked for once.
    KoDbDatabase* asked = nullptr;
    bool schemaFound = false;
    const auto schemaOf = [&asked, &schemaFound](KoDbDatabase* database) {
        if (!asked || database != asked) {
            asked = database;
            schemaFound = hasSchema(database);
        }
        return schemaFound;
    };
    if (const Tarn::ErrorStatus status =
            forEachPair(idMap,
                        [&tree, &schemaOf](const KoDbIdPair& pair) {
                            if (!pair.isCloned() || pair.value().isNull() || !schemaOf(pair.key().database()))
                                return Tarn::eOk;
                            return tree.collectTags(pair.key(), nullptr);
                        });
        status != Tarn::eOk)
        return status;
    return tree.walk();
}

Tarn::ErrorStatus swapAndXlateTags(const KoDbIdMapping& idMap, const KoDbIdMapping& idMap2)
{
    KoDbDatabase* destination = nullptr;
    (void)idMap.destDb(destination);
    kodb::classification::KoDbOcSchemaTreeRemoveRecord removal(destination);
    if (const Tarn::ErrorStatus status = forEachPair(
            idMap, [&removal](const KoDbIdPair& pair) { return removal.collectTags(pair.value(), nullptr); });
        status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = removal.walk(); status != Tarn::eOk)
        return status;
    kodb::classification::KoDbOcSchemaTreeSwapKeyAndXlate swap(idMap, idMap2);
    if (const Tarn::ErrorStatus status =
            forEachPair(idMap, [&swap](const KoDbIdPair& pair) { return swap.collectTags(pair.key(), nullptr); });
        status != Tarn::eOk)
        return status;
    return swap.walk();
}

Tarn::ErrorStatus purgeClassTables(KoDbObjectId& schemaDictionaryId)
{
    KoDbObjectPointer<KoDbDictionary> schema(schemaDictionaryId, KoDb::kForWrite);
    if (schema.status() != Tarn::eOk)
        return schema.status();
    const std::unique_ptr<KoDbDictionaryIterator> entries(schema->newIterator());
    if (!entries)
        return Tarn::eNullIterator;
    Tarn::ErrorStatus status = Tarn::eOk;
    std::vector<KoDbObjectId> emptied;
    for (; !entries->done(); entries->next()) {
        KoDbObjectPointer<KoDbDictionary> classDictionary(entries->objectId(), KoDb::kForWrite);
        if (classDictionary.status() != Tarn::eOk) {
            status = classDictionary.status();
            continue;
        }
        std::vector<KoDbObjectId> unused;
        const std::unique_ptr<KoDbDictionaryIterator> tables(classDictionary->newIterator());
        for (; tables && !tables->done() && status == Tarn::eOk; tables->next()) {
            KoDbObjectPointer<KoDbDataTable> table(tables->objectId(), KoDb::kForWrite);
            if (table.status() != Tarn::eOk) {
                status = table.status();
                break;
            }
            KoDbDataCell::CellType type{};
            if (table->getColumnTypeAt(kIdColumn, type) != Tarn::eOk || type != KoDbDataCell::kCellSoftPointerId) {
                status = Tarn::eWrongCellType;
                break;
            }
            std::uint32_t dead = 0;
            for (std::uint32_t row = table->numRows(); row-- > 0;) {
                KoDbDataCell cell;
                (void)table->getCellAt(row, kIdColumn, cell);
                const KoDbObjectId id = idOfCell(cell);
                if (!id.database() || id.isErased())
                    ++dead;
            }
            if (table->numRows() == 0 || dead == table->numRows())
                unused.push_back(table->objectId());
        }
        // The tables leave the class dictionary; the table objects themselves are not erased.
        for (const KoDbObjectId id : unused)
            if (const Tarn::ErrorStatus removed = classDictionary->remove(id); removed != Tarn::eOk)
                status = removed;
        if (classDictionary->numEntries() == 0)
            emptied.push_back(classDictionary->objectId());
    }
    for (const KoDbObjectId id : emptied)
        if (const Tarn::ErrorStatus removed = schema->remove(id); removed != Tarn::eOk)
            status = removed;
    return status;
}

} // namespace KoDbOcImpDefaultStorageUtil
