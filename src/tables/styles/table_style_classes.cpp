/*
 * Lists the run-time classes of the table styles and the protocol extensions attached to
 * KoDbTableStyle, and hands both out as one folder table through tableStylesClassTable().
 */
#include "tables/styles/table_style_classes.h"

#include "runtime/classes/class_table.h"

#include <kodb/objects/scales/annotative.h>
#include <kodb/tables/styles/cell_style_map.h>
#include <kodb/tables/styles/table_format.h>
#include <kodb/tables/styles/table_style.h>

namespace kodb {
namespace {

constexpr auto kTableStyleClasses = classList<KoTableFormat, KoDbTableStyle, KoDbCellStyleMap>;

const ExtensionEntry kTableStyleExtensions[] = {
    KODB_EXTENSION(KoDbTableStyle, KoDbAnnotativeObjectPE, KoDbAnnoObjectBasePE),
};

} // namespace

KODB_FOLDER_TABLE(tableStylesClassTable, kTableStyleClasses, kTableStyleExtensions)

} // namespace kodb
