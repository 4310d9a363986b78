/*
 * Builds the table through which KoValue, the one class listed here, gets registered.
 */
#include "fields/values/value_classes.h"

#include "runtime/classes/class_table.h"

#include <kodb/fields/values/value.h>

namespace kodb {
namespace {

constexpr auto kFieldsClasses = classList<KoValue>;

} // namespace

KODB_FOLDER_TABLE(fieldsClassTable, kFieldsClasses)

} // namespace kodb
