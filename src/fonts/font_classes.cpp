/*
 * Lists the text style and default context classes for the table that fontsClassTable answers.
 */
#include "fonts/font_classes.h"

#include <kodb/fonts/default_context.h>
#include <kodb/fonts/text_style.h>

namespace kodb {
namespace {

constexpr auto kFontClasses = classList<KoGiTextStyle, KoGiDefaultContext>;

} // namespace

KODB_FOLDER_TABLE(fontsClassTable, kFontClasses)

} // namespace kodb
