#include "blocks/indexes/index_classes.h"

#include <kodb/blocks/indexes/clip_boundary.h>
#include <kodb/blocks/indexes/layer_index.h>
#include <kodb/blocks/indexes/spatial_index.h>

namespace kodb {
namespace {

const ClassEntry kIndexClasses[] = {
    KODB_CLASS(KoDbIndex),
    KODB_CLASS(KoDbFilter),
    KODB_CLASS(KoDbSpatialIndex),
    KODB_CLASS(KoDbSpatialFilter),
    KODB_CLASS(KoDbLayerIndex),
    KODB_CLASS(KoDbLayerFilter),
    KODB_CLASS(KoDbAbstractClipBoundaryDefinition),
    KODB_CLASS(KoDbClipBoundaryDefinition),
};

} // namespace

KODB_FOLDER_TABLE(blockIndexesClassTable, kIndexClasses)

} // namespace kodb
