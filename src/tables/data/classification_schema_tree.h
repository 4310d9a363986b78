#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>

#include "objects/classification/tag_index.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

class KoDbDatabase;
class KoDbDataTable;
class KoDbDictionary;
class KoDbIdMapping;
class KoTransaction;

namespace kodb::classification {

/// The objects whose classification rows a clone or a swap of ids handles, filed by tag and by the database they
/// live in, and the walk that handles them table by table in one transaction: the destination's class dictionary
/// and table of each tag are found or made, the source's are read, and each object is processed. A failure aborts
/// the transaction, so a walk writes all of its rows or none.
class KoDbOcSchemaTree
{
public:
    /// The ids of one tag, by database in the order the databases were first met.
    using ByDatabase = std::vector<std::pair<KoDbDatabase*, std::vector<KoDbObjectId>>>;
    /// Class-dictionary names to table names to the objects; names in the order of their code units.
    using Tags = std::map<std::u16string, std::map<std::u16string, ByDatabase>>;

    virtual ~KoDbOcSchemaTree() = default;

    /// Files the tags of the object, read from the index of the database given (the id's own for null).
    Tarn::ErrorStatus collectTags(KoDbObjectId id, KoDbDatabase* database);
    Tarn::ErrorStatus walk();

protected:
    virtual Tarn::ErrorStatus processObject(KoDbObjectId id) = 0;
    /// The database whose tables the walk writes.
    virtual KoDbDatabase* database() const = 0;
    virtual Tarn::ErrorStatus openSourceClassDictionary(KoDbDatabase* database, const std::u16string& name);
    virtual Tarn::ErrorStatus openSourceTable(const std::u16string& name);
    virtual Tarn::ErrorStatus openDestinationClassDictionary(const std::u16string& name);
    virtual Tarn::ErrorStatus openDestinationTable(const std::u16string& name);

    Tags mTags;
    KoDbDictionary* mSourceClassDictionary = nullptr;
    KoDbDataTable* mSourceTable = nullptr;
    KoDbDictionary* mDestinationClassDictionary = nullptr;
    KoDbDataTable* mDestinationTable = nullptr;
    KoTransaction* mTransaction = nullptr;
    TagPair mDestinationPair;
    KoDbOcCache* mDestinationIndex = nullptr;
};

/// Gives each clone a copy of its original's row.
class KoDbOcSchemaTreeCopyXlate : public KoDbOcSchemaTree
{
public:
    explicit KoDbOcSchemaTreeCopyXlate(const KoDbIdMapping& idMap) : mIdMap(idMap) {}

protected:
    Tarn::ErrorStatus processObject(KoDbObjectId id) override;
    KoDbDatabase* database() const override;

private:
    const KoDbIdMapping& mIdMap;
};

/// Hands each key's row to the key's value: the row's id becomes the value.
class KoDbOcSchemaTreeSwapKeyAndXlate : public KoDbOcSchemaTree
{
public:
    KoDbOcSchemaTreeSwapKeyAndXlate(const KoDbIdMapping& idMap, const KoDbIdMapping& second)
        : mIdMap(idMap), mSecondIdMap(second)
    {}

protected:
    Tarn::ErrorStatus processObject(KoDbObjectId id) override;
    KoDbDatabase* database() const override;
    Tarn::ErrorStatus openSourceClassDictionary(KoDbDatabase*, const std::u16string&) override { return Tarn::eOk; }
    Tarn::ErrorStatus openSourceTable(const std::u16string&) override { return Tarn::eOk; }

private:
    const KoDbIdMapping& mIdMap;
    /// Kept with the swap; nothing of it is read.
    [[maybe_unused]] const KoDbIdMapping& mSecondIdMap;
};

/// Removes the rows of the objects.
class KoDbOcSchemaTreeRemoveRecord : public KoDbOcSchemaTree
{
public:
    explicit KoDbOcSchemaTreeRemoveRecord(KoDbDatabase* database) : mDatabase(database) {}

protected:
    Tarn::ErrorStatus processObject(KoDbObjectId id) override;
    KoDbDatabase* database() const override { return mDatabase; }
    Tarn::ErrorStatus openSourceTable(const std::u16string&) override { return Tarn::eOk; }

private:
    KoDbDatabase* mDatabase;
};

} // namespace kodb::classification
