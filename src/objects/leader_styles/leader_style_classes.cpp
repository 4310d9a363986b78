#include "objects/leader_styles/leader_style_classes.h"

#include "runtime/classes/class_table.h"

#include <kodb/objects/leader_styles/mleader_style.h>

namespace kodb {
namespace {

const ClassEntry kLeaderStyleClasses[] = {
    KODB_CLASS(KoDbMLeaderStyle),
};

} // namespace

const FolderTable& leaderStylesClassTable()
{
    static const FolderTable table{kLeaderStyleClasses, {}};
    return table;
}

} // namespace kodb
