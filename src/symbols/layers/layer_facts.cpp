/*
 * Answers questions about a layer for code that holds just its id, and finds layers by name or by
 * index. The questions go through a notify opening, and the frequent ones first try to read a
 * closed record in memory without opening it. Every opening is closed again before a public
 * function returns, so callers get values and ids but no open pointer. An id that does not open
 * gives a plain negative answer such as false or -1, while the functions with a status return the
 * error itself.
 */
#include <kodb/database/header/header.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/symbols/layers/layer_table.h>

#include "database/entities/layer_facts.h"
#include "symbols/layers/layer_record_imp.h"
#include "symbols/tables/symbol_table_imp.h"
#include "symbols/tables/symbol_table_record_imp.h"

namespace kodb {

namespace {

// Opened for notify, so that a layer that is open for write elsewhere can still be asked.
KoDbLayerTableRecord* openLayer(KoDbObjectId layerId)
{
    if (layerId.isNull())
        return nullptr;
    KoDbLayerTableRecord* layer = nullptr;
    if (kodbOpenKoDbObject(layer, layerId, KoDb::kForNotify) != Tarn::eOk)
        return nullptr;
    // The layer is handed out open, so each caller here must close it on its way out.
    return layer;
}

// A closed layer of the library's own class in memory, which the notify open would leave as it is: asked for
// every entity opened for write, it answers from its state without the open and the close.
const KoDbImpLayerTableRecord* restingLayer(KoDbObjectId layerId)
{
    KoDbStub* stub = layerId.stub();
    if (!stub || stub->isForwarding())
        return nullptr;
    KoDbObject* object = stub->residentObject();
    // The class must match exactly: an object of a derived class takes the opening path instead.
    // The match is also what makes the static_cast below valid.
    if (!object || object->isA() != KoDbLayerTableRecord::desc())
        return nullptr;
    const auto* layer = static_cast<const KoDbImpLayerTableRecord*>(object->imp());
    return layer->readableInPlace() ? layer : nullptr;
}

} // namespace

bool isLayerLocked(KoDbObjectId layerId)
{
    if (const KoDbImpLayerTableRecord* resting = restingLayer(layerId))
        return resting->locked;
    KoDbLayerTableRecord* layer = openLayer(layerId);
    if (!layer)
        return false;
    const bool locked = layer->isLocked();
    (void)layer->close();
    return locked;
}

bool isLayerOffOrFrozen(KoDbObjectId layerId)
{
    KoDbLayerTableRecord* layer = openLayer(layerId);
    if (!layer)
        return false;
    const bool hidden = layer->isOff() || layer->isFrozen();
    (void)layer->close();
    return hidden;
}

bool layerName(KoDbObjectId layerId, std::u16string& name, bool& hidden)
{
    if (const KoDbImpLayerTableRecord* resting = restingLayer(layerId)) {
        name = resting->displayName();
        // A leading asterisk marks a hidden layer: "*WORK" is hidden and "WORK" is not.
        hidden = resting->name()[0] == u'*';
        return true;
    }
    KoDbLayerTableRecord* layer = openLayer(layerId);
    if (!layer)
        return false;
    const char16_t* text = nullptr;
    (void)layer->getName(text);
    // The text is copied while the layer is still open, and a null pointer becomes an empty name
    // because a string cannot be assigned from null.
    name = text ? text : u"";
    hidden = layer->isHidden();
    (void)layer->close();
    return true;
}

} // namespace kodb

namespace kodb {

bool layerHidden(KoDbObjectId layerId, bool& hidden)
{
    if (const KoDbImpLayerTableRecord* resting = restingLayer(layerId)) {
        hidden = resting->name()[0] == u'*';
        return true;
    }
    KoDbLayerTableRecord* layer = openLayer(layerId);
    if (!layer)
        return false;
    hidden = layer->isHidden();
    (void)layer->close();
    return true;
}

bool isLayerRecord(KoDbObjectId layerId)
{
    if (restingLayer(layerId))
        return true;
    KoDbLayerTableRecord* layer = openLayer(layerId);
    if (!layer)
        return false;
    (void)layer->close();
    return true;
}

Tarn::ErrorStatus layerForName(KoDbDatabase* database, const std::u16string& name, bool create, KoDbObjectId& id)
{
    // Cleared first, so that an early failure does not leave the caller's old id in place.
    id.setNull();
    if (!database)
        return Tarn::eNoDatabase;
    KoDbLayerTable* table = nullptr;
    const KoDbObjectId tableId = headerOf(database).filedObject(KoDbHeader::FiledObject::kLayerTable);
    Tarn::ErrorStatus status = kodbOpenKoDbObject(table, tableId, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    status = table->getAt(name.c_str(), id);
    // Just a missing name leads to creation; other failures are returned as they are. The table is
    // opened for read and upgraded here, so a plain lookup never asks for write access.
    if (status == Tarn::eKeyNotFound && create && (status = table->upgradeOpen()) == Tarn::eOk) {
        auto* layer = new KoDbLayerTableRecord;
        status = layer->setName(name.c_str());
        if (status == Tarn::eOk)
            status = table->add(id, layer);
        // The id tells who owns the new record. Without one the table did not take it and it is
        // deleted here; with one it belongs to the database and must be closed, not deleted.
        if (layer->objectId().isNull())
            delete layer;
        else
            (void)layer->close();
    }
    (void)table->close();
    return status;
}

} // namespace kodb

namespace kodb {

bool layerRefusedAsCurrent(KoDbObjectId layerId)
{
    KoDbLayerTableRecord* layer = openLayer(layerId);
    if (!layer)
        return false;
    // An id that does not open has already been answered with false, so false alone does not prove
    // that the layer exists.
    const bool refused = layer->isFrozen() || layer->isDependent() || layer->isHidden();
    (void)layer->close();
    return refused;
}

} // namespace kodb

namespace kodb {

KoDbObjectId layerAtIndex(const KoDbDatabase* database, std::int32_t index)
{
    if (!database || index < 0)
        return KoDbObjectId::kNull;
    KoDbLayerTable* object = nullptr;
    const KoDbObjectId tableId = headerOf(database).filedObject(KoDbHeader::FiledObject::kLayerTable);
    if (kodbOpenKoDbObject(object, tableId, KoDb::kForRead) != Tarn::eOk)
        return KoDbObjectId::kNull;
    const KoDbObjectId id = object->tableImp()->idAt(index);
    (void)object->close();
    return id;
}

KoDbObjectId layerOfLegacyIndex(const KoDbDatabase* database, std::int32_t index)
{
    const KoDbObjectId id = layerAtIndex(database, index);
    if (!id.isNull() && !id.isErased()) {
        KoDbLayerTableRecord* layer = openLayer(id);
        if (layer) {
            const bool dependent = layer->isDependent();
            (void)layer->close();
            if (!dependent)
                return id;
        }
    }
    // A missing, erased or dependent layer gives way to the one at index 0: index 5 naming a
    // dependent layer yields layer 0. Index 0 itself yields null, since looking it up again would
    // find the same unusable layer.
    return index == 0 ? KoDbObjectId::kNull : layerAtIndex(database, 0);
}

std::int32_t layerIndexOf(KoDbObjectId layerId)
{
    KoDbLayerTableRecord* layer = openLayer(layerId);
    if (!layer)
        return -1;
    const std::int32_t index = layer->recordImp()->index();
    (void)layer->close();
    return index;
}

Tarn::ErrorStatus layerTraits(KoDbObjectId layerId, LayerTraits& traits)
{
    KoDbObjectPointer<KoDbLayerTableRecord> record(layerId, KoDb::kForRead);
    // On failure the traits keep whatever the caller put in them; the pointer object closes the
    // record on return.
    if (record.status() != Tarn::eOk)
        return record.status();
    traits.colorIndex = static_cast<std::int16_t>(record->color().colorIndex());
    traits.linetype = record->linetypeObjectId();
    traits.lineWeight = static_cast<std::int32_t>(record->lineWeight());
    return Tarn::eOk;
}

} // namespace kodb
