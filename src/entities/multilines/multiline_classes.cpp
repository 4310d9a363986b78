/*
 * Builds the folder table that pairs the two multiline classes with the numbers 47 and 73, served
 * by multilinesClassTable.
 */
#include "entities/multilines/multiline_classes.h"

#include <kodb/entities/multilines/mline.h>
#include <kodb/entities/multilines/mline_style.h>

namespace kodb {
namespace {

constexpr auto kMultilineClasses = classList<Numbered<KoDbMline, 47>, Numbered<KoDbMlineStyle, 73>>;

} // namespace

KODB_FOLDER_TABLE(multilinesClassTable, kMultilineClasses)

} // namespace kodb
