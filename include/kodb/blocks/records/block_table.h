#pragma once

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/ids/open_mode.h>
#include <kodb/symbols/tables/symbol_table.h>

class KoDbBlockTableIterator;
class KoDbImpBlockTable;

/// The block table of a database: model space, the current paper space and every other block. The two spaces
/// stand apart from the other records, at the indexes -3 (model space) and -2 (paper space), and a walk of the
/// table meets them first. Blocks whose names begin with '*' (anonymous and layout blocks) may share a name.
class KODB_API KoDbBlockTable : public KoDbSymbolTable
{
    KORX_DECLARE_MEMBERS(KoDbBlockTable);

public:
    KoDbBlockTable();
    ~KoDbBlockTable() override;

    /// The database's block table, for KoDbSymbolTablePointer.
    static KoDbObjectId tableIdIn(const KoDbDatabase& database);

    using KoDbSymbolTable::add;
    using KoDbSymbolTable::getAt;
    Tarn::ErrorStatus getAt(const char16_t* name, KoDbBlockTableRecord*& record, KoDb::OpenMode mode,
                            bool openErased = false) const;
    Tarn::ErrorStatus add(KoDbObjectId& id, KoDbBlockTableRecord* record);
    Tarn::ErrorStatus add(KoDbBlockTableRecord* record);
    using KoDbSymbolTable::newIterator;
    Tarn::ErrorStatus newIterator(KoDbBlockTableIterator*& iterator, bool atBeginning = true,
                                  bool skipDeleted = true) const;

    /// The two spaces.
    KoDbObjectId modelSpaceId() const;
    KoDbObjectId paperSpaceId() const;

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass) override;

    KoDbImpBlockTable* blockTableImp() const;
};

/// Walks the block table: model space, paper space, then the other records in table order (backward the other
/// way round).
class KODB_API KoDbBlockTableIterator : public KoDbSymbolTableIterator
{
public:
    Tarn::ErrorStatus getRecord(KoDbBlockTableRecord*& record, KoDb::OpenMode mode, bool openErased = false) const;
    using KoDbSymbolTableIterator::seek;
    Tarn::ErrorStatus seek(const KoDbBlockTableRecord* record);

private:
    friend class KoDbBlockTable;
    KoDbBlockTableIterator() = default;
};

/// Exchanges the entity lists of two blocks, with what belongs to the contents (attribute definitions, extension
/// dictionary, extended data, comments, units, scaling, explodable), undoably.
KODB_API Tarn::ErrorStatus kodbSwapBlockEntities(KoDbObjectId firstBlock, KoDbObjectId secondBlock);
