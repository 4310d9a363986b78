/*
 * Lists the run-time classes of the non-graphical objects, from dictionaries and groups to scales
 * and object contexts, and pairs them with one default protocol extension. Both lists are
 * compile-time or static data that the table macro ties to objectsClassTable, the function through
 * which other code reaches them.
 */
#include "objects/objects_classes.h"

#include "runtime/classes/class_table.h"

#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/dictionary_var.h>
#include <kodb/objects/dictionaries/dictionary_with_default.h>
#include <kodb/objects/dictionaries/vba_project.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/objects/groups/group.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/object_context_data.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/objects/scales/paper_orientation.h>
#include <kodb/objects/scales/scale.h>

namespace kodb {
namespace {

// The order matters, since it is the order of registration: KoDbObjectContext stands before
// KoDbAnnotationScale, which derives from it, and that one before KoDbAnnotationScaleView. Put a
// new class after its base. Numbered attaches a fixed number to a class; the others are listed
// without one.
constexpr auto kObjectsClasses =
    classList<Numbered<KoDbDictionary, 42>, KoDbDictionaryIterator, KoDbDictionaryWithDefault,
              Numbered<KoDbPlaceHolder, 80>, KoDbDictionaryVar, Numbered<KoDbXrecord, 79>, KoDbXrecordIterator,
              Numbered<KoDbVbaProject, 81>, Numbered<KoDbGroup, 72>, KoDbGroupIterator, KoDbScale, KoDbObjectContext,
              KoDbAnnotationScale, KoDbAnnotationScaleView, KoDbObjectContextCollection,
              KoDbObjectContextCollectionIterator, KoDbObjectContextManager, KoDbAnnotationScaleCollection,
              KoDbAnnotationScaleCollectionIterator, KoDbAnnotationScaleViewCollection,
              KoDbAnnotationScaleViewCollectionIterator, KoDbObjectContextData, KoDbAnnotScaleObjectContextData,
              KoDbObjectContextInterface, KoDbObjectContextPE, KoDbObjectContextDefaultPE, KoDbAnnotativeObjectPE,
              KoDbAnnotativeObjectMLeaderStylePE, KoDbPaperOrientationPE>;

// Every object answers the object-context protocol; classes with contexts attach a full extension of their own.
const ExtensionEntry kObjectsExtensions[] = {
    KODB_EXTENSION(KoDbObject, KoDbObjectContextInterface, KoDbObjectContextDefaultPE),
};

} // namespace

// Defines objectsClassTable from the two lists above.
KODB_FOLDER_TABLE(objectsClassTable, kObjectsClasses, kObjectsExtensions)

} // namespace kodb
