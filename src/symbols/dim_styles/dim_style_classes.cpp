#include "symbols/dim_styles/dim_style_classes.h"

#include <kodb/symbols/dim_styles/dim_component.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>

namespace kodb {
namespace {

const ClassEntry kDimStyleClasses[] = {
    KODB_NUMBERED_CLASS(KoDbDimStyleTable, 68),
    KODB_NUMBERED_CLASS(KoDbDimStyleTableRecord, 69),
    KODB_CLASS(KoDmComponent),
};

} // namespace

const FolderTable& dimStylesClassTable()
{
    static const FolderTable table{kDimStyleClasses, {}};
    return table;
}

} // namespace kodb
