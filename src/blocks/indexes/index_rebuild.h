#pragma once

#include <kodb/foundation/basics/error_status.h>

#include <functional>

class KoDbBlockTableRecord;
class KoDbIndex;

namespace kodb {

/// The common part of every index's full rebuild: opens the block table record that the index belongs to for read,
/// lets `build` fill the index from its entities, and stamps the index with the time when that worked.
/// eWrongObjectType for an index that belongs to no record, or the status of opening it.
Tarn::ErrorStatus rebuildFromIndexedRecord(KoDbIndex& index,
                                           const std::function<Tarn::ErrorStatus(const KoDbBlockTableRecord&)>& build);

} // namespace kodb
