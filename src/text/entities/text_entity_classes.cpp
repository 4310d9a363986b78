#include "text/entities/text_entity_classes.h"

#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/objects/scales/paper_orientation.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/mtext_context_data.h>
#include <kodb/text/entities/text.h>
#include <kodb/text/entities/text_context_data.h>

namespace kodb {
namespace {

const ClassEntry kTextEntityClasses[] = {
    KODB_NUMBERED_CLASS(KoDbText, 1),
    KODB_CLASS(KoDbTextObjectContextData),
    KODB_NUMBERED_CLASS(KoDbMText, 44),
    KODB_CLASS(KoDbMTextObjectContextData),
    KODB_CLASS(KoDbMTextAttributeObjectContextData),
};

const ExtensionEntry kTextEntityExtensions[] = {
    KODB_EXTENSION(KoDbText, KoDbAnnotativeObjectPE, KoDbAnnoEntityPE),
    KODB_EXTENSION(KoDbText, KoDbObjectContextInterface, KoDbObjectContextTextPE),
    KODB_EXTENSION(KoDbText, KoDbPaperOrientationPE, KoDbPaperOrientTextPE),
    KODB_EXTENSION(KoDbMText, KoDbAnnotativeObjectPE, KoDbAnnoEntityPE),
    KODB_EXTENSION(KoDbMText, KoDbObjectContextInterface, KoDbObjectContextMTextPE),
    KODB_EXTENSION(KoDbMText, KoDbPaperOrientationPE, KoDbPaperOrientMTextPE),
};

} // namespace

KODB_FOLDER_TABLE(textEntitiesClassTable, kTextEntityClasses, kTextEntityExtensions)

} // namespace kodb
