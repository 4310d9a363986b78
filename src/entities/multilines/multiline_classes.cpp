#include "entities/multilines/multiline_classes.h"

#include <kodb/entities/multilines/mline.h>
#include <kodb/entities/multilines/mline_style.h>

namespace kodb {
namespace {

const ClassEntry kMultilineClasses[] = {
    KODB_NUMBERED_CLASS(KoDbMline, 47),
    KODB_NUMBERED_CLASS(KoDbMlineStyle, 73),
};

} // namespace

const FolderTable& multilinesClassTable()
{
    static const FolderTable table{kMultilineClasses, {}};
    return table;
}

} // namespace kodb
