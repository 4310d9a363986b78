#include "blocks/records/block_classes.h"

#include <kodb/blocks/records/block_markers.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/records/sortents_table.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/paper_orientation.h>

namespace kodb {
namespace {

constexpr auto kBlockRecordClasses =
    classList<Numbered<KoDbBlockBegin, 4>, Numbered<KoDbBlockEnd, 5>, Numbered<KoDbSequenceEnd, 6>,
              Numbered<KoDbBlockTable, 48>, Numbered<KoDbBlockTableRecord, 49>, KoDbSortentsTable, KoDbObjectIterator>;

// A block definition is asked whether it is annotative and paper oriented as the styles are.
const ExtensionEntry kBlockRecordExtensions[] = {
    KODB_EXTENSION(KoDbBlockTableRecord, KoDbAnnotativeObjectPE, KoDbAnnoObjectBasePE),
    KODB_EXTENSION(KoDbBlockTableRecord, KoDbPaperOrientationPE, KoDbPaperOrientBlockPE),
};

} // namespace

KODB_FOLDER_TABLE(blockRecordsClassTable, kBlockRecordClasses, kBlockRecordExtensions)

} // namespace kodb
