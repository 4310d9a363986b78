#include "fields/values/value_classes.h"

#include "runtime/classes/class_table.h"

#include <kodb/fields/values/value.h>

namespace kodb {
namespace {

const ClassEntry kFieldsClasses[] = {
    KODB_CLASS(KoValue),
};

} // namespace

const FolderTable& fieldsClassTable()
{
    static const FolderTable table{kFieldsClasses, {}};
    return table;
}

} // namespace kodb
