/*
 * Builds the class table of the block records from two lists, the classes and the extensions
 * attached to KoDbBlockTableRecord. KODB_FOLDER_TABLE joins them under blockRecordsClassTable, the
 * one name the header declares.
 */
#include "blocks/records/block_classes.h"

#include <kodb/blocks/records/block_markers.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/records/sortents_table.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/paper_orientation.h>

#include "symbols/tables/symbol_table_types.h"

namespace kodb {
namespace {

// The numbers of the table and its record both derive from kBlockTableType, so changing it moves
// the two together; the last two classes are listed without a number.
constexpr auto kBlockRecordClasses =
    classList<Numbered<KoDbBlockBegin, 4>, Numbered<KoDbBlockEnd, 5>, Numbered<KoDbSequenceEnd, 6>,
              Numbered<KoDbBlockTable, kBlockTableType>, Numbered<KoDbBlockTableRecord, recordTypeOf(kBlockTableType)>,
              KoDbSortentsTable, KoDbObjectIterator>;

// A block definition is asked whether it is annotative and paper oriented as the styles are.
const ExtensionEntry kBlockRecordExtensions[] = {
    KODB_EXTENSION(KoDbBlockTableRecord, KoDbAnnotativeObjectPE, KoDbAnnoObjectBasePE),
    KODB_EXTENSION(KoDbBlockTableRecord, KoDbPaperOrientationPE, KoDbPaperOrientBlockPE),
};

} // namespace

KODB_FOLDER_TABLE(blockRecordsClassTable, kBlockRecordClasses, kBlockRecordExtensions)

} // namespace kodb
