#pragma once

#include <kodb/foundation/basics/error_status.h>

#include <vector>

class KoDbDatabase;
class KoDbLayerFilter;
class KoDbPartialOpenSavedState;
class KoDbSpatialFilter;

namespace kodb::zsf {

/// The partial open of KoDbDatabase::applyPartialOpenFilters, with any number of spatial filters (an entity
/// inside any one passes) and, in place of the filters, the list of entities that an earlier partial open kept.
Tarn::ErrorStatus applyPartialOpenFilters(KoDbDatabase& database, const std::vector<const KoDbSpatialFilter*>& spatial,
                                          const KoDbLayerFilter* layers, const KoDbPartialOpenSavedState* savedState);

} // namespace kodb::zsf
