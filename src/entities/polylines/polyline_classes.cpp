#include "entities/polylines/polyline_classes.h"

#include <kodb/entities/polylines/polyline.h>

namespace kodb {
namespace {

const ClassEntry kPolylineClasses[] = {
    KODB_NUMBERED_CLASS(KoDbPolyline, 77),
};

} // namespace

const FolderTable& polylinesClassTable()
{
    static const FolderTable table{kPolylineClasses, {}};
    return table;
}

} // namespace kodb
