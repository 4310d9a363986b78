#include "blocks/indexes/index_classes.h"

#include <kodb/blocks/indexes/layer_index.h>
#include <kodb/blocks/indexes/spatial_index.h>

namespace kodb {
namespace {

const ClassEntry kIndexClasses[] = {
    KODB_CLASS(KoDbIndex),         KODB_CLASS(KoDbFilter),     KODB_CLASS(KoDbSpatialIndex),
    KODB_CLASS(KoDbSpatialFilter), KODB_CLASS(KoDbLayerIndex), KODB_CLASS(KoDbLayerFilter),
};

} // namespace

const FolderTable& blockIndexesClassTable()
{
    static const FolderTable table{kIndexClasses, {}};
    return table;
}

} // namespace kodb
