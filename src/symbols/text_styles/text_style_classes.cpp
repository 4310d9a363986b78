#include "symbols/text_styles/text_style_classes.h"

#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/paper_orientation.h>
#include <kodb/symbols/text_styles/font_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>

#include "symbols/tables/symbol_table_types.h"

namespace kodb {
namespace {

constexpr auto kTextStyleClasses =
    classList<Numbered<KoDbTextStyleTable, kTextStyleTableType>,
              Numbered<KoDbTextStyleTableRecord, recordTypeOf(kTextStyleTableType)>,
              Numbered<KoDbFontTable, kFontTableType>, Numbered<KoDbFontTableRecord, recordTypeOf(kFontTableType)>>;

// A text style can be annotative: text that takes it is then drawn at the scales of its views, and turned to the
// sheet when it is paper oriented.
const ExtensionEntry kTextStyleExtensions[] = {
    KODB_EXTENSION(KoDbTextStyleTableRecord, KoDbAnnotativeObjectPE, KoDbAnnoObjectBasePE),
    KODB_EXTENSION(KoDbTextStyleTableRecord, KoDbPaperOrientationPE, KoDbPaperOrientTextStylePE),
};

} // namespace

KODB_FOLDER_TABLE(textStylesClassTable, kTextStyleClasses, kTextStyleExtensions)

} // namespace kodb
