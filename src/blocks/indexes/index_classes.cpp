/*
 * Lists the index, filter and clip boundary classes at compile time and hands the list out as one
 * table through the function declared in the header.
 */
#include "blocks/indexes/index_classes.h"

#include <kodb/blocks/indexes/clip_boundary.h>
#include <kodb/blocks/indexes/layer_index.h>
#include <kodb/blocks/indexes/spatial_index.h>

namespace kodb {
namespace {

constexpr auto kIndexClasses =
    classList<KoDbIndex, KoDbFilter, KoDbSpatialIndex, KoDbSpatialFilter, KoDbLayerIndex, KoDbLayerFilter,
              KoDbAbstractClipBoundaryDefinition, KoDbClipBoundaryDefinition>;

} // namespace

KODB_FOLDER_TABLE(blockIndexesClassTable, kIndexClasses)

} // namespace kodb
