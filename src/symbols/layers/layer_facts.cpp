#include <kodb/database/objects/open.h>
#include <kodb/symbols/layers/layer_table.h>

#include "database/entities/layer_facts.h"

namespace kodb {

namespace {

// Opened for notify, so that a layer that is open for write elsewhere can still be asked.
KoDbLayerTableRecord* openLayer(KoDbObjectId layerId)
{
    if (layerId.isNull())
        return nullptr;
    KoDbObject* object = nullptr;
    if (kodbOpenKoDbObject(object, layerId, KoDb::kForNotify) != Tarn::eOk)
        return nullptr;
    auto* layer = KoDbLayerTableRecord::cast(object);
    if (!layer)
        (void)object->close();
    return layer;
}

} // namespace

bool isLayerLocked(KoDbObjectId layerId)
{
    KoDbLayerTableRecord* layer = openLayer(layerId);
    if (!layer)
        return false;
    const bool locked = layer->isLocked();
    (void)layer->close();
    return locked;
}

bool layerName(KoDbObjectId layerId, std::u16string& name, bool& hidden)
{
    KoDbLayerTableRecord* layer = openLayer(layerId);
    if (!layer)
        return false;
    const char16_t* text = nullptr;
    (void)layer->getName(text);
    name = text ? text : u"";
    hidden = layer->isHidden();
    (void)layer->close();
    return true;
}

} // namespace kodb
