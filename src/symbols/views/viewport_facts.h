#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>

#include <vector>

class KoDbObject;
class KoGeVector3d;
class KoRxClass;

namespace kodb {

// What the symbol tables and the blocks need to know of viewport entities; the viewports answer.

/// The class of viewport entities, for a typed open.
KoRxClass* viewportEntityClass();
/// True for a viewport entity.
bool isViewportEntity(const KoDbObject& object);
/// Whether a layer is frozen in a viewport entity that the caller holds open; false for any other object.
bool isLayerFrozenInOpenViewport(const KoDbObject& viewport, KoDbObjectId layerId);
/// Thaws and then freezes layers in a viewport entity that the caller holds open for write; empty lists leave it as
/// it is, and any other object is left alone (eOk). eOutOfMemory, with the viewport as it was, when the lists found
/// no room; else the first failure of the thaw or the freeze.
Tarn::ErrorStatus thawAndFreezeInOpenViewport(KoDbObject& viewport, const std::vector<KoDbObjectId>& thaw,
                                              const std::vector<KoDbObjectId>& freeze);
/// The annotation scale of a viewport entity; null when the id names none that opens.
KoDbObjectId viewportAnnotationScale(KoDbObjectId viewportId);
/// The unit direction from which a viewport entity looks and the direction that it shows as its x axis, turned
/// by its twist; false, with nothing set, when the id names no viewport that opens.
bool viewportPaperAxes(KoDbObjectId viewportId, KoGeVector3d& view, KoGeVector3d& paperX);
/// Whether a layer is frozen in a viewport entity: the status of opening the viewport, and the answer on eOk.
Tarn::ErrorStatus layerFrozenInViewport(KoDbObjectId viewportId, KoDbObjectId layerId, bool& frozen);

} // namespace kodb
