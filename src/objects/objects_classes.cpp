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

const ClassEntry kObjectsClasses[] = {
    KODB_NUMBERED_CLASS(KoDbDictionary, 42),
    KODB_CLASS(KoDbDictionaryIterator),
    KODB_CLASS(KoDbDictionaryWithDefault),
    KODB_NUMBERED_CLASS(KoDbPlaceHolder, 80),
    KODB_CLASS(KoDbDictionaryVar),
    KODB_NUMBERED_CLASS(KoDbXrecord, 79),
    KODB_CLASS(KoDbXrecordIterator),
    KODB_NUMBERED_CLASS(KoDbVbaProject, 81),
    KODB_NUMBERED_CLASS(KoDbGroup, 72),
    KODB_CLASS(KoDbGroupIterator),
    KODB_CLASS(KoDbScale),
    KODB_CLASS(KoDbObjectContext),
    KODB_CLASS(KoDbAnnotationScale),
    KODB_CLASS(KoDbAnnotationScaleView),
    KODB_CLASS(KoDbObjectContextCollection),
    KODB_CLASS(KoDbObjectContextCollectionIterator),
    KODB_CLASS(KoDbObjectContextManager),
    KODB_CLASS(KoDbAnnotationScaleCollection),
    KODB_CLASS(KoDbAnnotationScaleCollectionIterator),
    KODB_CLASS(KoDbAnnotationScaleViewCollection),
    KODB_CLASS(KoDbAnnotationScaleViewCollectionIterator),
    KODB_CLASS(KoDbObjectContextData),
    KODB_CLASS(KoDbAnnotScaleObjectContextData),
    KODB_CLASS(KoDbObjectContextInterface),
    KODB_CLASS(KoDbObjectContextPE),
    KODB_CLASS(KoDbObjectContextDefaultPE),
    KODB_CLASS(KoDbAnnotativeObjectPE),
    KODB_CLASS(KoDbAnnotativeObjectMLeaderStylePE),
    KODB_CLASS(KoDbPaperOrientationPE),
};

// Every object answers the object-context protocol; classes with contexts attach a full extension of their own.
// TODO(annotation/leaders): attach to KoDbLeader and KoDbFcf their object-context extensions
// (KoDbObjectContextLeaderPE, KoDbObjectContextFcfPE) and KoDbAnnoEntityPE; to KoDbMLeader KoDbObjectContextMLeaderPE
// (a class of proxy flags 27) and KoDbAnnotativeObjectMLeaderPE.
// TODO(entities/hatches): attach KoDbObjectContextHatchPE and KoDbAnnoHatchPE to KoDbHatch.
const ExtensionEntry kObjectsExtensions[] = {
    KODB_EXTENSION(KoDbObject, KoDbObjectContextInterface, KoDbObjectContextDefaultPE),
};

} // namespace

KODB_FOLDER_TABLE(objectsClassTable, kObjectsClasses, kObjectsExtensions)

} // namespace kodb
