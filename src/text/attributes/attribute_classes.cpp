#include "text/attributes/attribute_classes.h"

#include <kodb/text/attributes/attribute.h>
#include <kodb/text/attributes/attribute_customization.h>

namespace kodb {
namespace {

const ClassEntry kAttributeClasses[] = {
    KODB_NUMBERED_CLASS(KoDbAttribute, 2),
    KODB_NUMBERED_CLASS(KoDbAttributeDefinition, 3),
    KODB_CLASS(KoDbAttributePropCustomizationPE),
};

const ExtensionEntry kAttributeExtensions[] = {
    KODB_EXTENSION(KoDbAttribute, KoDbPropertyFilterCustomizationPE, KoDbAttributePropCustomizationPE),
};

} // namespace

KODB_FOLDER_TABLE(textAttributesClassTable, kAttributeClasses, kAttributeExtensions)

} // namespace kodb
