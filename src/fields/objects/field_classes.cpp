/*
 * Gathers the field classes and the hook extensions into the one table that the folder's table
 * function hands out.
 */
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

constexpr auto kFieldObjectsClasses =
    classList<KoDbField, KoDbFieldList, KoDbFieldGraph, KoFdFieldEvaluator, KoFdFieldEvaluator2,
              KoFdFieldEvaluatorLoader, KoFdFieldEngine, KoFdFieldResult, KoFdFieldValue, KoFdFieldReactor,
              KoDbFieldHook, KoDbFieldHookObject, KoDbFieldHookText>;

// Each entry ties a host class to the hook protocol and the class that serves it. Both kinds of
// text share one hook class, while KoDbObject names the general one.
const ExtensionEntry kFieldObjectsExtensions[] = {
    KODB_EXTENSION(KoDbObject, KoDbFieldHook, KoDbFieldHookObject),
    KODB_EXTENSION(KoDbText, KoDbFieldHook, KoDbFieldHookText),
    KODB_EXTENSION(KoDbMText, KoDbFieldHook, KoDbFieldHookText),
};

} // namespace

KODB_FOLDER_TABLE(fieldObjectsClassTable, kFieldObjectsClasses, kFieldObjectsExtensions)

} // namespace kodb
