#include "objects/objects_classes.h"

#include "runtime/classes/class_table.h"

#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/dictionary_var.h>
#include <kodb/objects/dictionaries/dictionary_with_default.h>
#include <kodb/objects/dictionaries/vba_project.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/objects/groups/group.h>

namespace kodb {
namespace {

const ClassEntry kObjectsClasses[] = {
    KODB_CLASS(KoDbDictionary),      KODB_CLASS(KoDbDictionaryIterator), KODB_CLASS(KoDbDictionaryWithDefault),
    KODB_CLASS(KoDbPlaceHolder),     KODB_CLASS(KoDbDictionaryVar),      KODB_CLASS(KoDbXrecord),
    KODB_CLASS(KoDbXrecordIterator), KODB_CLASS(KoDbVbaProject),         KODB_CLASS(KoDbGroup),
    KODB_CLASS(KoDbGroupIterator),
};

} // namespace

const FolderTable& objectsClassTable()
{
    static const FolderTable table{kObjectsClasses, {}};
    return table;
}

} // namespace kodb
