#include "text/attributes/attribute_classes.h"

#include <kodb/text/attributes/attribute.h>

namespace kodb {
namespace {

const ClassEntry kAttributeClasses[] = {
    KODB_NUMBERED_CLASS(KoDbAttribute, 2),
    KODB_NUMBERED_CLASS(KoDbAttributeDefinition, 3),
};

} // namespace

const FolderTable& textAttributesClassTable()
{
    static const FolderTable table{kAttributeClasses, {}};
    return table;
}

} // namespace kodb
