#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>

#include <cstdint>
#include <string>

class KoDbDatabase;

namespace kodb {

// What entities need to know of their layer; the layer table's code answers.

/// True when the id names a layer record that opens and is locked.
bool isLayerLocked(KoDbObjectId layerId);
/// True when the id names a layer record that opens and is off or frozen.
bool isLayerOffOrFrozen(KoDbObjectId layerId);
/// The layer's name and whether it is hidden; false, with nothing set, when the id names no layer that opens.
bool layerName(KoDbObjectId layerId, std::u16string& name, bool& hidden);
/// Whether the layer is hidden, as layerName tells it, without its name.
bool layerHidden(KoDbObjectId layerId, bool& hidden);
/// True for a layer that cannot be the current one: frozen, of an external reference, or hidden.
bool layerRefusedAsCurrent(KoDbObjectId layerId);
/// The layer at an index of the database's layer table; null for none.
KoDbObjectId layerAtIndex(const KoDbDatabase* database, std::int32_t index);
/// The layer that an old-format record's layer index stands for: the layer at the index, or the layer at index 0
/// when the index has no record or its record is erased or depends on an external reference; null without a table.
KoDbObjectId layerOfLegacyIndex(const KoDbDatabase* database, std::int32_t index);
/// The index of a layer in its table; -1 for none.
std::int32_t layerIndexOf(KoDbObjectId layerId);
/// True when the id names a layer record.
bool isLayerRecord(KoDbObjectId layerId);

/// What drawing on a layer takes from it when its traits are by layer.
struct LayerTraits
{
    std::int16_t colorIndex = 0;
    KoDbObjectId linetype;
    std::int32_t lineWeight = 0;
};
/// The traits of the layer record of an id; the status of opening it as a layer, and the traits on eOk.
Tarn::ErrorStatus layerTraits(KoDbObjectId layerId, LayerTraits& traits);
/// The layer of a name in the database's layer table; with `create`, a new layer of that name when there is none.
Tarn::ErrorStatus layerForName(KoDbDatabase* database, const std::u16string& name, bool create, KoDbObjectId& id);

} // namespace kodb
