#include "fields/objects/field_classes.h"
#include "fields/objects/field_imp.h"

#include "runtime/classes/class_table.h"

#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_engine.h>
#include <kodb/fields/objects/field_hook.h>
#include <kodb/fields/objects/field_list.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text.h>

namespace kodb {
namespace {

const ClassEntry kFieldObjectsClasses[] = {
    KODB_CLASS(KoDbField),          KODB_CLASS(KoDbFieldList),       KODB_CLASS(KoDbFieldGraph),
    KODB_CLASS(KoFdFieldEvaluator), KODB_CLASS(KoFdFieldEvaluator2), KODB_CLASS(KoFdFieldEvaluatorLoader),
    KODB_CLASS(KoFdFieldEngine),    KODB_CLASS(KoFdFieldResult),     KODB_CLASS(KoFdFieldValue),
    KODB_CLASS(KoFdFieldReactor),   KODB_CLASS(KoDbFieldHook),       KODB_CLASS(KoDbFieldHookObject),
    KODB_CLASS(KoDbFieldHookText),
};

const ExtensionEntry kFieldObjectsExtensions[] = {
    KODB_EXTENSION(KoDbObject, KoDbFieldHook, KoDbFieldHookObject),
    KODB_EXTENSION(KoDbText, KoDbFieldHook, KoDbFieldHookText),
    KODB_EXTENSION(KoDbMText, KoDbFieldHook, KoDbFieldHookText),
};

} // namespace

KODB_FOLDER_TABLE(fieldObjectsClassTable, kFieldObjectsClasses, kFieldObjectsExtensions)

} // namespace kodb
