/*
 * Builds the markup folder's class table from a compile-time list of two classes.
 */
#include "text/markup/markup_classes.h"

#include <kodb/text/markup/text_find.h>

namespace kodb {
namespace {

constexpr auto kTextMarkupClasses = classList<KoDbEntityFindReplacePE, KoDbSpellCheckObjectProtocol>;

} // namespace

KODB_FOLDER_TABLE(textMarkupClassTable, kTextMarkupClasses)

} // namespace kodb
