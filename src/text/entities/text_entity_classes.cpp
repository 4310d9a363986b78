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

constexpr auto kTextEntityClasses =
    classList<Numbered<KoDbText, 1>, KoDbTextObjectContextData, Numbered<KoDbMText, 44>, KoDbMTextObjectContextData,
              KoDbMTextAttributeObjectContextData, KoDbObjectContextTextPE, KoDbObjectContextMTextPE>;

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
