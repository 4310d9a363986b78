#include "fields/values/value_classes.h"

#include "runtime/classes/class_table.h"

#include <kodb/fields/values/value.h>

namespace kodb {
namespace {

const ClassEntry kFieldsClasses[] = {
    KODB_CLASS(KoValue),
};

} // namespace

KODB_FOLDER_TABLE(fieldsClassTable, kFieldsClasses)

} // namespace kodb
