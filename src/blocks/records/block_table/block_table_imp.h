#pragma once

#include <kodb/blocks/records/block_table.h>

#include "symbols/tables/symbol_table_imp.h"

#include <cstdint>
#include <vector>

class KoDbDatabase;
class KoDbZsfFiler;

/// The state of the block table: the records of the symbol table and the two spaces, which stand apart from
/// them at the indexes -3 and -2.
class KoDbImpBlockTable : public KoDbImpSymbolTable
{
public:
    static constexpr std::int32_t kModelSpaceIndex = -3;
    static constexpr std::int32_t kPaperSpaceIndex = -2;

    explicit KoDbImpBlockTable(KoDbBlockTable* owner);

    KoDbObjectId modelSpaceId() const { return mModelSpace; }
    KoDbObjectId paperSpaceId() const { return mPaperSpace; }
    /// The id at a record index: the two spaces at -3 and -2, the array otherwise.
    KoDbObjectId idAtIndex(std::int32_t index) const;
    KoDbObjectId idAtPosition(std::int32_t position) const override { return idAtIndex(position); }

    const char16_t* specialName(std::int32_t which) const override;
    KoDbObjectId specialId(std::int32_t which) const override;
    bool isOrdinaryRecord(const KoDbSymbolTableRecord* record) const override;
    Tarn::ErrorStatus getIndex(KoDbObjectId id, std::int32_t& index) const override;
    KoDbImpSymbolTableIterator* newIterator(KoDbSymbolTableIterator* publicIterator, bool atBeginning,
                                            bool skipDeleted) const override;

    /// Puts a record at a place: a space at -3 or -2 (adding it to the database when it has no id, and telling
    /// the database), any other through the symbol table, which checks the name only when it does not begin
    /// with '*'.
    Tarn::ErrorStatus setAtIndex(std::int32_t index, KoDbObjectId& id, KoDbSymbolTableRecord* record);
    Tarn::ErrorStatus setSpaceAt(std::int32_t index, KoDbObjectId& id, KoDbBlockTableRecord* record);
    /// Takes the two spaces as read from a file or an undo record.
    void restoreSpaces(KoDbObjectId modelSpace, KoDbObjectId paperSpace);
    /// Makes a layout block the current paper space: the present one takes the block's place in the array. The
    /// place is recorded for undo in 32 bits, so that tables of any size come back right.
    Tarn::ErrorStatus setCurrentPaperSpace(KoDbObjectId blockId);
    /// Replays the undo record of a switch.
    Tarn::ErrorStatus replayPaperSpaceSwitch(KoDbZsfFiler* filer);
    /// How many layout blocks of numbered paper spaces that are not erased stand at places of the array before
    /// `place`.
    std::int32_t layoutBlocksBefore(std::int32_t place) const;
    /// How many places of the array before `place` hold an erased record or none: a file leaves them out. While an
    /// exchange write of the drawing runs on this thread (kodb::ExchangeBlockPlaces), the count was taken once for
    /// every place.
    std::int32_t erasedRecordsBefore(std::int32_t place) const;
    /// Removes from every block's references those that now place another block.
    Tarn::ErrorStatus dropStaleReferenceIds();

    /// The op code of the undo record of a switch of the current paper space.
    static constexpr std::int16_t kUndoPaperSpaceSwitch = 1;

private:
    KoDbObjectId mModelSpace;
    KoDbObjectId mPaperSpace;
};

namespace kodb {

/// For as long as it lives, the calling thread's exchange write of a drawing has counted once, for every place of
/// its block table, the places before it that the file leaves out: each anonymous block's written name, which the
/// block and every reference and dimension that names it ask for, then takes no walk of the table. Made once the
/// write has hidden what it leaves out, and ended with the write, during which no record is erased or added.
class ExchangeBlockPlaces
{
public:
    explicit ExchangeBlockPlaces(const KoDbDatabase& database);
    ~ExchangeBlockPlaces();
    ExchangeBlockPlaces(const ExchangeBlockPlaces&) = delete;
    ExchangeBlockPlaces& operator=(const ExchangeBlockPlaces&) = delete;

    /// The count of erasedRecordsBefore for the table, or -1 when no write of that table has counted the place.
    static std::int32_t erasedBefore(const KoDbImpBlockTable& table, std::int32_t place);

private:
    const KoDbImpBlockTable* mTable = nullptr;
    /// The erased or empty places before each place, and before the end.
    std::vector<std::int32_t> mBefore;
    ExchangeBlockPlaces* mOuter = nullptr;
};

} // namespace kodb

/// The walk of the block table: -3, -2, then 0 upwards; -1 is done.
class KoDbImpBlockTableIterator : public KoDbImpSymbolTableIterator
{
public:
    using KoDbImpSymbolTableIterator::KoDbImpSymbolTableIterator;

    void start(bool atBeginning, bool skipDeleted) override;
    void step(bool forward, bool skipDeleted) override;
    Tarn::ErrorStatus seek(const KoDbSymbolTableRecord* record) override;

private:
    const KoDbImpBlockTable& blockTable() const;
    bool skippable(std::int32_t position) const;
};
