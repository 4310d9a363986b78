/*
 * Lists the linetype table, its record class and the linetype engine in one class table; the first
 * two carry type numbers, the record's derived from the table's.
 */
#include "symbols/linetypes/linetype_classes.h"

#include <kodb/symbols/linetypes/linetype_engine.h>
#include <kodb/symbols/linetypes/linetype_table.h>

#include "symbols/tables/symbol_table_types.h"

namespace kodb {
namespace {

constexpr auto kLinetypeClasses =
    classList<Numbered<KoDbLinetypeTable, kLinetypeTableType>,
              Numbered<KoDbLinetypeTableRecord, recordTypeOf(kLinetypeTableType)>, KoGiLinetypeEngine>;

} // namespace

KODB_FOLDER_TABLE(linetypesClassTable, kLinetypeClasses)

} // namespace kodb
