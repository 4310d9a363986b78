#pragma once

#include <kodb/foundation/basics/error_status.h>

#include <vector>

class KoDbDatabase;
class KoDbLayerFilter;
class KoDbObjectId;
class KoDbPartialOpenSavedState;
class KoDbSpatialFilter;

namespace kodb::zsf {

/// The partial open of KoDbDatabase::applyPartialOpenFilters, with any number of spatial filters (an entity
/// inside any one passes) and, in place of the filters, the list of entities that an earlier partial open kept.
Tarn::ErrorStatus applyPartialOpenFilters(KoDbDatabase& database, const std::vector<const KoDbSpatialFilter*>& spatial,
                                          const KoDbLayerFilter* layers, const KoDbPartialOpenSavedState* savedState);

/// After the entities of model space were filtered: the blocks that the kept entities draw, and the blocks that
/// those draw in turn, are referenced; so is what the layouts of paper space draw. The entities of every other
/// block (but those of layouts and external references) are left in the file (KoDbStub::kLeftOnDisk); those of a
/// referenced block that an earlier pass left there come back. The status of a block or entity that does not open.
Tarn::ErrorStatus applyFiltersToUnreferencedBlocks(KoDbDatabase& database);

/// Before a partially opened drawing is saved: the entities of model space that the partial open kept, in list
/// order, go into the record "LAST" of the dictionary "TARN_PARTIALOPEN" of the named objects, made when
/// missing, so that a later partial open of the file can keep the same ones.
Tarn::ErrorStatus preprocessBeforePartialOpenSave(KoDbDatabase& database);

/// Marks as wanted (KoDbStub::kWanted) each of the entities whose layer the filter names, the layer found without
/// making the entity; every entity without a filter. eInvalidLayer when the layer table does not open.
Tarn::ErrorStatus applyLayerFilterToEntities(KoDbDatabase& database, const KoDbLayerFilter* layers,
                                             const std::vector<KoDbObjectId>& entities);

/// Marks every block of an external reference unloaded; a block that does not open is passed over, and the first
/// such failure is answered at the end.
Tarn::ErrorStatus unloadXrefsForPartialLoad(KoDbDatabase& database);

/// After a partially opened drawing was saved into the file it reads from: the objects that the save wrote leave
/// memory and are read again from their new records when next opened, so that the drawing stays as light as the
/// partial open made it. Annotative objects, objects that are open or that transient reactors watch stay.
Tarn::ErrorStatus postprocessAfterPartialOpenSave(KoDbDatabase& database);

/// The name of the dictionary and of the record.
inline constexpr const char16_t* kPartialOpenDictionary = u"TARN_PARTIALOPEN";
inline constexpr const char16_t* kPartialOpenRecord = u"LAST";

} // namespace kodb::zsf
