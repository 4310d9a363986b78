/*
 * Lists the symbol tables and dictionaries that a purge can visit, each with a function that opens
 * it. Two templates wrap the differing getters of KoDbDatabase into one signature, so that a
 * caller can walk the list and open each entry as a plain KoDbObject. DbPurgeHelper hands out the
 * list and its length.
 */
#include <kodb/symbols/tables/purge_targets.h>

#include <kodb/database/core/database.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/dictionary_with_default.h>
#include <kodb/symbols/tables/symbol_table.h>

namespace {

// The getter is a template argument, so each table gets a plain function of its own, and all of
// them share one pointer type.
template <Tarn::ErrorStatus (KoDbDatabase::*Getter)(KoDbSymbolTable*&, KoDb::OpenMode) const>
Tarn::ErrorStatus openTable(const KoDbDatabase& database, KoDbObject*& object, KoDb::OpenMode mode)
{
    KoDbSymbolTable* table = nullptr;
    const Tarn::ErrorStatus status = (database.*Getter)(table, mode);
    // Assigned whatever the status is; the pointer starts as null, so a getter that sets nothing
    // yields null.
    object = table;
    return status;
}

// The dictionary type is a parameter because a getter that takes a KoDbDictionaryWithDefault
// pointer by reference cannot be given a KoDbDictionary pointer.
template <class Dictionary, Tarn::ErrorStatus (KoDbDatabase::*Getter)(Dictionary*&, KoDb::OpenMode) const>
Tarn::ErrorStatus openDictionary(const KoDbDatabase& database, KoDbObject*& object, KoDb::OpenMode mode)
{
    Dictionary* dictionary = nullptr;
    const Tarn::ErrorStatus status = (database.*Getter)(dictionary, mode);
    object = dictionary;
    return status;
}

// The second text style entry has no kind: it stands for the shape files among the styles.
constexpr SymUtil::symEnumType kNoKind = static_cast<SymUtil::symEnumType>(0);

// The flag in front is true for dictionaries. The last number is a single bit that no other row
// uses, and the rows do not follow its order; 0x18 covers both text style rows.
const DbPurgeTarget purgeTableInfo[] = {
    {false, &openTable<&KoDbDatabase::getBlockTable>, SymUtil::kBlockTable, 0x1},
    {false, &openTable<&KoDbDatabase::getLayerTable>, SymUtil::kLayerTable, 0x2},
    {false, &openTable<&KoDbDatabase::getLinetypeTable>, SymUtil::kLinetypeTable, 0x4},
    {false, &openTable<&KoDbDatabase::getTextStyleTable>, SymUtil::kTextStyleTable, 0x8},
    {false, &openTable<&KoDbDatabase::getTextStyleTable>, kNoKind, 0x10},
    {false, &openTable<&KoDbDatabase::getDimStyleTable>, SymUtil::kDimStyleTable, 0x20},
    {false, &openTable<&KoDbDatabase::getRegAppTable>, SymUtil::kRegAppTable, 0x200},
    {true, &openDictionary<KoDbDictionary, &KoDbDatabase::getMLStyleDictionary>, SymUtil::kDictionary, 0x40},
    {true, &openDictionary<KoDbDictionaryWithDefault, &KoDbDatabase::getPlotStyleNameDictionary>, SymUtil::kDictionary,
     0x80},
    {true, &openDictionary<KoDbDictionary, &KoDbDatabase::getTableStyleDictionary>, SymUtil::kDictionary, 0x100},
    {true, &openDictionary<KoDbDictionary, &KoDbDatabase::getMaterialDictionary>, SymUtil::kDictionary, 0x400},
    {true, &openDictionary<KoDbDictionary, &KoDbDatabase::getVisualStyleDictionary>, SymUtil::kDictionary, 0x800},
    {true, &openDictionary<KoDbDictionary, &KoDbDatabase::getMLeaderStyleDictionary>, SymUtil::kDictionary, 0x1000},
    {true, &openDictionary<KoDbDictionary, &KoDbDatabase::getNamedObjectsDictionary>, SymUtil::kDictionary, 0x2000},
    {true, &openDictionary<KoDbDictionary, &KoDbDatabase::getPlotSettingsDictionary>, SymUtil::kDictionary, 0x4000},
    {true, &openDictionary<KoDbDictionary, &KoDbDatabase::getGroupDictionary>, SymUtil::kDictionary, 0x8000},
};

} // namespace

std::span<const DbPurgeTarget> DbPurgeHelper::purgeTables()
{
    // The span views the static array, so it stays valid and nothing is copied.
    return purgeTableInfo;
}

std::int32_t DbPurgeHelper::purgeTablesNumOfEntries()
{
    return static_cast<std::int32_t>(std::size(purgeTableInfo));
}
