/*
 * Gathers the attribute, its definition and the property customization into one class list, ties
 * the customization to the attribute as an extension, and publishes both through a single folder
 * table.
 */
#include "text/attributes/attribute_classes.h"

#include <kodb/text/attributes/attribute.h>
#include <kodb/text/attributes/attribute_customization.h>

namespace kodb {
namespace {

constexpr auto kAttributeClasses =
    classList<Numbered<KoDbAttribute, 2>, Numbered<KoDbAttributeDefinition, 3>, KoDbAttributePropCustomizationPE>;

const ExtensionEntry kAttributeExtensions[] = {
    KODB_EXTENSION(KoDbAttribute, KoDbPropertyFilterCustomizationPE, KoDbAttributePropCustomizationPE),
};

} // namespace

KODB_FOLDER_TABLE(textAttributesClassTable, kAttributeClasses, kAttributeExtensions)

} // namespace kodb
