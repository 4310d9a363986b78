#include "entities/multilines/multiline_classes.h"

#include <kodb/entities/multilines/mline_style.h>

namespace kodb {
namespace {

const ClassEntry kMultilineClasses[] = {
    KODB_CLASS(KoDbMlineStyle),
};

} // namespace

const FolderTable& multilinesClassTable()
{
    static const FolderTable table{kMultilineClasses, {}};
    return table;
}

} // namespace kodb
