#include "symbols/linetypes/linetype_classes.h"

#include <kodb/symbols/linetypes/linetype_engine.h>
#include <kodb/symbols/linetypes/linetype_table.h>

namespace kodb {
namespace {

const ClassEntry kLinetypeClasses[] = {
    KODB_NUMBERED_CLASS(KoDbLinetypeTable, 56),
    KODB_NUMBERED_CLASS(KoDbLinetypeTableRecord, 57),
    KODB_CLASS(KoGiLinetypeEngine),
};

} // namespace

KODB_FOLDER_TABLE(linetypesClassTable, kLinetypeClasses)

} // namespace kodb
