#pragma once

#include <kodb/database/ids/object_id.h>

#include <string>

namespace kodb {

// What entities need to know of their layer; the layer table's code answers.

/// True when the id names a layer record that opens and is locked.
bool isLayerLocked(KoDbObjectId layerId);
/// The layer's name and whether it is hidden; false, with nothing set, when the id names no layer that opens.
bool layerName(KoDbObjectId layerId, std::u16string& name, bool& hidden);

} // namespace kodb
