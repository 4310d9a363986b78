// The layers of an underlay's content as a reference shows them: the content's own states, with the layers that
// the reference turns off for itself kept as the names of its override list (extended data of the application
// "CorvxUnderlayLayerOverrideData").

#include <kodb/attachments/underlays/dgn_item.h>
#include <kodb/attachments/underlays/underlay_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/tables/reg_app_table.h>
#include <kodb/symbols/tables/symbol_table.h>

#include "attachments/underlays/underlay_imp.h"

#include <memory>
#include <vector>

namespace {

constexpr const char16_t* kOverrideApplication = u"CorvxUnderlayLayerOverrideData";

KoDbImpUnderlayReference* impOf(const KoDbUnderlayReference* reference)
{
    return KoDbImpUnderlayReference::of(reference);
}

/// The override list, the application registered in the reference's drawing first; null without one.
resbuf* overrideList(const KoDbUnderlayReference& reference)
{
    if (reference.database())
        (void)regAppName(kOverrideApplication, reference.database());
    return reference.xData(kOverrideApplication);
}

bool hasOverrideList(const KoDbUnderlayReference& reference)
{
    resbuf* list = overrideList(reference);
    (void)koutRelRb(list);
    return list != nullptr;
}

bool names(const resbuf* item, const KoString& name)
{
    return item && item->restype == 1000 && item->resval.rstring && name.compare(item->resval.rstring) == 0;
}

/// The content's layers as the definition's item gives them; 0 when it is not there.
const KoDbUnderlayItem* itemOf(const KoDbObjectPointer<KoDbUnderlayDefinition>& definition)
{
    if (definition.status() != Tarn::eOk || !definition->isLoaded() || definition->loadStatus() != 0)
        return nullptr;
    return definition->getUnderlayItem();
}

KoDbImpDgnDefinition* dgnImpOf(const KoDbObjectPointer<KoDbUnderlayDefinition>& definition)
{
    if (definition.status() != Tarn::eOk || !KoDbDgnDefinition::cast(definition.object()))
        return nullptr;
    return static_cast<KoDbImpDgnDefinition*>(KoDbImpUnderlayDefinition::of(definition.object()));
}

/// The first list of a design-file reference: the placeholder name, then the layers of the converted content that
/// are off or frozen. The item must be converted already.
Tarn::ErrorStatus makeInitialDgnList(KoDbUnderlayReference& reference, const KoDbUnderlayDefinition& definition)
{
    const bool raised = !reference.isWriteEnabled();
    if (raised)
        if (const Tarn::ErrorStatus status = reference.upgradeOpen(); status != Tarn::eOk)
            return status;
    // The placeholder makes the list exist, so it is made once even when the content is not converted yet.
    (void)reference.addLayerOverride(KoString(u"???DGN_Placeholder???"));
    const KoDbUnderlayItem* item = definition.getUnderlayItem();
    KoDbDatabase* content = isDgnItem(item) ? static_cast<const KoDbDgnItem*>(item)->convertedDatabase() : nullptr;
    KoDbSymbolTable* layers = nullptr;
    Tarn::ErrorStatus status = content ? content->getLayerTable(layers, KoDb::kForRead) : Tarn::eNullPtr;
    KoDbSymbolTableIterator* walk = nullptr;
    if (status == Tarn::eOk && (!layers || layers->newIterator(walk) != Tarn::eOk || !walk))
        status = Tarn::eNullPtr;
    if (walk) {
        for (walk->start(); !walk->done(); walk->step()) {
            KoDbSymbolTableRecord* record = nullptr;
            if (walk->getRecord(record, KoDb::kForRead) != Tarn::eOk || !record)
                break;
            const auto* layer = KoDbLayerTableRecord::cast(record);
            if (layer && (layer->isOff() || layer->isFrozen())) {
                KoString name;
                (void)layer->getName(name);
                (void)reference.addLayerOverride(name);
            }
            (void)record->close();
        }
        delete walk;
    }
    if (layers)
        (void)layers->close();
    if (raised)
        (void)reference.downgradeOpen();
    return status;
}

} // namespace

bool KoDbUnderlayReference::hasLayerOverride(const KoString& name) const
{
    // Held until the end, so that a failed allocation on the way loses nothing.
    const resbufPointer held(overrideList(*this));
    resbuf* chain = held.get();
    bool found = false;
    for (const resbuf* item = chain; item && !found; item = item->rbnext)
        found = names(item, name);
    return found;
}

Tarn::ErrorStatus KoDbUnderlayReference::addLayerOverride(const KoString& name)
{
    assertWriteEnabled();
    // Held until the end, so that a failed allocation on the way loses nothing.
    resbufPointer held(overrideList(*this));
    resbuf* chain = held.get();
    resbuf* last = chain;
    for (resbuf* item = chain; item; item = item->rbnext) {
        if (names(item, name))
            return Tarn::eOk;
        last = item;
    }
    if (!chain) {
        held.reset(koutNewRb(1001));
        chain = held.get();
        if (!chain || koutNewString(kOverrideApplication, chain->resval.rstring) != Tarn::eOk)
            return Tarn::eOutOfMemory;
        last = chain;
    }
    resbuf* entry = koutNewRb(1000);
    if (!entry || koutNewString(name.kwszPtr(), entry->resval.rstring) != Tarn::eOk) {
        (void)koutRelRb(entry);
        return Tarn::eOutOfMemory;
    }
    last->rbnext = entry;
    return setXData(chain);
}

Tarn::ErrorStatus KoDbUnderlayReference::removeLayerOverride(const KoString& name)
{
    assertWriteEnabled();
    // Held until the end, so that a failed allocation on the way loses nothing.
    const resbufPointer held(overrideList(*this));
    resbuf* chain = held.get();
    if (!chain)
        return Tarn::eOk;
    for (resbuf* item = chain; item->rbnext; item = item->rbnext) {
        if (!names(item->rbnext, name))
            continue;
        resbuf* gone = item->rbnext;
        item->rbnext = gone->rbnext;
        gone->rbnext = nullptr;
        (void)koutRelRb(gone);
        break;
    }
    const Tarn::ErrorStatus status = setXData(chain);
    return status;
}

Tarn::ErrorStatus KoDbUnderlayReference::getLayerOverrides(KoUnderlayLayer**& layers) const
{
    layers = nullptr;
    // Held until the end, so that a failed allocation on the way loses nothing.
    const resbufPointer held(overrideList(*this));
    resbuf* chain = held.get();
    int count = 0;
    for (const resbuf* item = chain; item; item = item->rbnext)
        ++count;
    if (count < 2)
        return Tarn::eOk;
    // The layers made so far, and the array, go again when making the next one fails.
    std::vector<std::unique_ptr<KoUnderlayLayer>> made;
    for (const resbuf* item = chain; item; item = item->rbnext)
        if (item->restype == 1000 && item->resval.rstring)
            made.push_back(std::make_unique<KoUnderlayLayer>(KoString(item->resval.rstring), KoUnderlayLayer::kOff));
    std::unique_ptr<KoUnderlayLayer*[]> array(new KoUnderlayLayer*[static_cast<std::size_t>(count)]);
    for (std::size_t at = 0; at < made.size(); ++at)
        array[at] = made[at].release();
    array[made.size()] = nullptr;
    layers = array.release();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbUnderlayReference::setUnderlayLayer(int, const KoUnderlayLayer& layer)
{
    const bool off = hasLayerOverride(layer.name());
    if (off && layer.state() == KoUnderlayLayer::kOn)
        return removeLayerOverride(layer.name());
    if (!off && layer.state() == KoUnderlayLayer::kOff)
        return addLayerOverride(layer.name());
    return Tarn::eOk;
}

std::uint32_t KoDbUnderlayReference::underlayLayerCount() const
{
    KoDbObjectPointer<KoDbUnderlayDefinition> definition(impOf(this)->definitionId, KoDb::kForRead);
    // Design content's layers come from the definition's cache of the converted drawing's layer names.
    if (KoDbImpDgnDefinition* dgn = dgnImpOf(definition)) {
        if (dgn->layerCount == 0)
            dgn->collectLayerNames();
        if (!hasOverrideList(*this))
            (void)makeInitialDgnList(*const_cast<KoDbUnderlayReference*>(this), *definition);
        return static_cast<std::uint32_t>(dgn->layerCount);
    }
    const KoDbUnderlayItem* item = itemOf(definition);
    if (!item)
        return 0;
    const std::uint32_t count = item->underlayLayerCount();
    // A PDF reference takes the page's own layer states as its overrides once, when it is new and has no list.
    KoDbImpUnderlayReference* imp = impOf(this);
    if (KoDbPdfReference::cast(this) && !imp->overridesSetUp && !hasOverrideList(*this)) {
        std::vector<KoString> off;
        for (std::uint32_t i = 0; i < count; ++i) {
            KoUnderlayLayer layer;
            if (item->getUnderlayLayer(static_cast<int>(i), layer) == Tarn::eOk &&
                layer.state() == KoUnderlayLayer::kOff)
                off.push_back(layer.name());
        }
        auto* self = const_cast<KoDbUnderlayReference*>(this);
        const bool raised = !isWriteEnabled() && self->upgradeOpen() == Tarn::eOk;
        if (isWriteEnabled()) {
            for (const KoString& name : off)
                (void)self->addLayerOverride(name);
            imp->overridesSetUp = true;
        }
        if (raised)
            (void)self->downgradeOpen();
    }
    return count;
}

Tarn::ErrorStatus KoDbUnderlayReference::getUnderlayLayer(int index, KoUnderlayLayer& layer) const
{
    KoDbObjectPointer<KoDbUnderlayDefinition> definition(impOf(this)->definitionId, KoDb::kForRead);
    if (definition.status() != Tarn::eOk)
        return definition.status();
    if (KoDbImpDgnDefinition* dgn = dgnImpOf(definition)) {
        // The caller's index is checked against the cached names before any is looked at.
        if (index < 0 || index >= static_cast<int>(dgn->layerNames.size()))
            return Tarn::eInvalidIndex;
        const KoString& name = dgn->layerNames[static_cast<std::size_t>(index)];
        if (name.isEmpty())
            return Tarn::eNullPtr;
        layer.setName(name);
        layer.setState(hasLayerOverride(name) ? KoUnderlayLayer::kOff : KoUnderlayLayer::kOn);
        return Tarn::eOk;
    }
    (void)definition->isLoaded();
    if (const std::int32_t status = definition->loadStatus(); status != 0)
        return static_cast<Tarn::ErrorStatus>(status);
    const KoDbUnderlayItem* item = definition->getUnderlayItem();
    if (!item)
        return Tarn::eNullPtr;
    // The caller's index is checked against the layers there are before any is looked at.
    if (index < 0 || static_cast<std::uint32_t>(index) >= item->underlayLayerCount())
        return Tarn::eInvalidIndex;
    if (const Tarn::ErrorStatus status = item->getUnderlayLayer(index, layer); status != Tarn::eOk)
        return status;
    if (hasLayerOverride(layer.name()))
        layer.setState(KoUnderlayLayer::kOff);
    else if (!KoDbZpfReference::cast(this))
        layer.setState(KoUnderlayLayer::kOn);
    return Tarn::eOk;
}
