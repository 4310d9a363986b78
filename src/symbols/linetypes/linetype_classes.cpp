#include "symbols/linetypes/linetype_classes.h"

#include <kodb/symbols/linetypes/linetype_engine.h>
#include <kodb/symbols/linetypes/linetype_table.h>

namespace kodb {
namespace {

constexpr auto kLinetypeClasses =
    classList<Numbered<KoDbLinetypeTable, 56>, Numbered<KoDbLinetypeTableRecord, 57>, KoGiLinetypeEngine>;

} // namespace

KODB_FOLDER_TABLE(linetypesClassTable, kLinetypeClasses)

} // namespace kodb
