#include "text/entities/text_entity_classes.h"

#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/objects/scales/paper_orientation.h>
#include <kodb/text/entities/text.h>
#include <kodb/text/entities/text_context_data.h>

namespace kodb {
namespace {

const ClassEntry kTextEntityClasses[] = {
    KODB_NUMBERED_CLASS(KoDbText, 1),
    KODB_CLASS(KoDbTextObjectContextData),
};

const ExtensionEntry kTextEntityExtensions[] = {
    KODB_EXTENSION(KoDbText, KoDbAnnotativeObjectPE, KoDbAnnoEntityPE),
    KODB_EXTENSION(KoDbText, KoDbObjectContextInterface, KoDbObjectContextTextPE),
    KODB_EXTENSION(KoDbText, KoDbPaperOrientationPE, KoDbPaperOrientBasePE),
};

} // namespace

const FolderTable& textEntitiesClassTable()
{
    static const FolderTable table{kTextEntityClasses, kTextEntityExtensions};
    return table;
}

} // namespace kodb
