#pragma once

#include <kodb/database/ids/id_mapping.h>
#include <kodb/foundation/basics/array.h>

class KoDbBlockTableRecord;
class KoDbDatabase;

/// Carries the drawing order of a block (its sort-entities table) over to the block its entities were cloned
/// into, through the clone's map: ids that were not cloned are dropped (with extraIds given, that makes the
/// answer eRecordNotInTable), extraIds are added. Unless nested, the other blocks of the source's table that the
/// map names are carried over too.
KODB_API Tarn::ErrorStatus bindSortEntsDict(KoDbBlockTableRecord* target, KoDbObjectId source, KoDbIdMapping& idMap,
                                            const KoArray<KoDbObjectId>* extraIds, bool nested);

namespace kodb::cloning {

/// The drawing order of a source block carried to its clone (found in the map when target is null).
Tarn::ErrorStatus copyDrawOrder(KoDbDatabase& source, KoDbObjectId sourceBlock, KoDbIdMapping& idMap,
                                KoDbObjectId target = KoDbObjectId());

} // namespace kodb::cloning
