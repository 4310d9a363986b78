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

const ClassEntry kBlockRecordClasses[] = {
    KODB_NUMBERED_CLASS(KoDbBlockBegin, 4),
    KODB_NUMBERED_CLASS(KoDbBlockEnd, 5),
    KODB_NUMBERED_CLASS(KoDbSequenceEnd, 6),
    KODB_NUMBERED_CLASS(KoDbBlockTable, 48),
    KODB_NUMBERED_CLASS(KoDbBlockTableRecord, 49),
    KODB_CLASS(KoDbSortentsTable),
    KODB_CLASS(KoDbObjectIterator),
};

// A block definition is asked whether it is annotative and paper oriented as the styles are.
const ExtensionEntry kBlockRecordExtensions[] = {
    KODB_EXTENSION(KoDbBlockTableRecord, KoDbAnnotativeObjectPE, KoDbAnnoObjectBasePE),
    KODB_EXTENSION(KoDbBlockTableRecord, KoDbPaperOrientationPE, KoDbPaperOrientBlockPE),
};

} // namespace

KODB_FOLDER_TABLE(blockRecordsClassTable, kBlockRecordClasses, kBlockRecordExtensions)

} // namespace kodb
