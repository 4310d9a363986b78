#include "symbols/dim_styles/dim_style_classes.h"

#include <kodb/objects/scales/annotative.h>
#include <kodb/symbols/dim_styles/dim_component.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>

#include "symbols/tables/symbol_table_types.h"

namespace kodb {
namespace {

constexpr auto kDimStyleClasses =
    classList<Numbered<KoDbDimStyleTable, kDimStyleTableType>,
              Numbered<KoDbDimStyleTableRecord, recordTypeOf(kDimStyleTableType)>, KoDmComponent>;

// A dimension style can be annotative: dimensions that take it are then drawn at the scales of their views.
const ExtensionEntry kDimStyleExtensions[] = {
    KODB_EXTENSION(KoDbDimStyleTableRecord, KoDbAnnotativeObjectPE, KoDbAnnoObjectBasePE),
};

} // namespace

KODB_FOLDER_TABLE(dimStylesClassTable, kDimStyleClasses, kDimStyleExtensions)

} // namespace kodb
