#include "parametric/constraints/group_imp.h"

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_system.h>

#include "parametric/assoc/ztx_items.h"
#include "parametric/constraints/ge_filing.h"

using namespace kodb::assoc;

namespace {

/// A node of the class the stored name gives; null for a name that is no node class.
std::unique_ptr<KoConstraintGroupNode> nodeNamed(const char16_t* name)
{
    KoRxDictionary* classes = korxSysClasses();
    auto* nodeClass = classes != nullptr && name != nullptr ? KoRxClass::cast(classes->getAt(name)) : nullptr;
    if (nodeClass == nullptr || !nodeClass->isDerivedFrom(KoConstraintGroupNode::desc()))
        return nullptr;
    KoRxObject* made = nodeClass->create();
    if (KoConstraintGroupNode* node = KoConstraintGroupNode::cast(made))
        return std::unique_ptr<KoConstraintGroupNode>(node);
    delete made;
    return nullptr;
}

} // namespace

Tarn::ErrorStatus KoDbImpAssoc2dConstraintGroup::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (Tarn::ErrorStatus s = KoDbImpAssocAction::zsfOutFields(filer); s != Tarn::eOk)
        return s;
    if (Tarn::ErrorStatus s = KoGeZsfIO::outFields(filer, plane); s != Tarn::eOk)
        return s;
    (void)filer->writeHardOwnershipId(KoDbHardOwnershipId(ownedObject));
    (void)filer->writeUInt32(static_cast<std::uint32_t>(ownDependencies.size()));
    for (const KoDbObjectId id : ownDependencies)
        (void)filer->writeHardOwnershipId(KoDbHardOwnershipId(id));
    (void)filer->writeUInt32(nextNodeId);
    (void)filer->writeUInt32(static_cast<std::uint32_t>(nodes.size()));
    for (const auto& [id, node] : nodes) {
        (void)filer->writeString(node->isA()->name());
        (void)node->imp()->zsfOutFields(filer);
    }
    return filer->filerStatus();
}

// Nodes are read whatever the filer, also while a clone's ids are translated, so that the ids inside them are too.
Tarn::ErrorStatus KoDbImpAssoc2dConstraintGroup::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled(0, 1);
    undoSuppressed = draggingGeometries = false;
    if (Tarn::ErrorStatus s = KoDbImpAssocAction::zsfInFields(filer); s != Tarn::eOk)
        return s;
    if (Tarn::ErrorStatus s = KoGeZsfIO::inFields(filer, plane); s != Tarn::eOk)
        return s;
    KoDbHardOwnershipId owned;
    std::uint32_t count = 0;
    if (filer->readHardOwnershipId(&owned) != Tarn::eOk || filer->readUInt32(&count) != Tarn::eOk)
        return filer->filerStatus();
    ownedObject = owned;
    ownDependencies.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        KoDbHardOwnershipId id;
        if (filer->readHardOwnershipId(&id) != Tarn::eOk)
            return filer->filerStatus();
        if (!KoDbObjectId(id).isNull())
            ownDependencies.push_back(id);
    }
    if (filer->readUInt32(&nextNodeId) != Tarn::eOk || filer->readUInt32(&count) != Tarn::eOk)
        return filer->filerStatus();
    nodes.clear();
    dropDimensionSystem();
    for (std::uint32_t i = 0; i < count; ++i) {
        KoString name;
        if (filer->readString(name) != Tarn::eOk)
            return filer->filerStatus();
        std::unique_ptr<KoConstraintGroupNode> made = nodeNamed(name.kwszPtr());
        // A node of a class this build does not know cannot be skipped: its fields have no length. The group
        // is kept as a proxy rather than read wrongly.
        if (!made)
            return Tarn::eMakeMeProxy;
        made->imp()->group = this;
        made->imp()->owningGroupId = objectId();
        if (made->imp()->zsfInFields(filer) != Tarn::eOk)
            return filer->filerStatus();
        adopt(std::move(made));
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImpAssoc2dConstraintGroup::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (Tarn::ErrorStatus s = KoDbImpAssocAction::ztxOutFields(filer); s != Tarn::eOk)
        return s;
    if (Tarn::ErrorStatus s = KoGeZtxIO::outFields(filer, plane); s != Tarn::eOk)
        return s;
    (void)filer->writeObjectId(kGroupHardOwnership, ownedObject);
    (void)filer->writeUInt32(kGroupInt32, static_cast<std::uint32_t>(ownDependencies.size()));
    for (const KoDbObjectId id : ownDependencies)
        (void)filer->writeObjectId(kGroupHardOwnership, id);
    (void)filer->writeUInt32(kGroupInt32, nextNodeId);
    (void)filer->writeUInt32(kGroupInt32, static_cast<std::uint32_t>(nodes.size()));
    for (const auto& [id, node] : nodes) {
        (void)filer->writeString(kGroupText, node->isA()->name());
        (void)node->imp()->ztxOutFields(filer);
    }
    return filer->filerStatus();
}

namespace {

/// The value of the next item, whatever its code.
Tarn::ErrorStatus nextItem(KoDbZtxFiler* filer, resbuf& item)
{
    if (filer->readResBuf(&item) != Tarn::eOk)
        return filer->filerStatus() != Tarn::eOk ? filer->filerStatus() : Tarn::eInvalidZtxCode;
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbImpAssoc2dConstraintGroup::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled(0, 1);
    undoSuppressed = draggingGeometries = false;
    if (Tarn::ErrorStatus s = KoDbImpAssocAction::ztxInFields(filer); s != Tarn::eOk)
        return s;
    if (Tarn::ErrorStatus s = KoGeZtxIO::inFields(filer, plane); s != Tarn::eOk)
        return s;
    resbuf item{};
    if (Tarn::ErrorStatus s = nextItem(filer, item); s != Tarn::eOk)
        return s;
    ownedObject = idOf(item);
    if (Tarn::ErrorStatus s = nextItem(filer, item); s != Tarn::eOk)
        return s;
    const std::int32_t count = item.resval.rlong;
    ownDependencies.clear();
    for (std::int32_t i = 0; i < count; ++i) {
        if (Tarn::ErrorStatus s = nextItem(filer, item); s != Tarn::eOk)
            return s;
        if (const KoDbObjectId id = idOf(item); !id.isNull())
            ownDependencies.push_back(id);
    }
    if (Tarn::ErrorStatus s = nextItem(filer, item); s != Tarn::eOk)
        return s;
    nextNodeId = static_cast<std::uint32_t>(item.resval.rlong);
    if (Tarn::ErrorStatus s = nextItem(filer, item); s != Tarn::eOk)
        return s;
    const std::int32_t nodeCount = item.resval.rlong;
    nodes.clear();
    dropDimensionSystem();
    for (std::int32_t i = 0; i < nodeCount; ++i) {
        KoString name;
        if (Tarn::ErrorStatus s = readZtxString(filer, kGroupText, name); s != Tarn::eOk)
            return s;
        std::unique_ptr<KoConstraintGroupNode> made = nodeNamed(name.kwszPtr());
        if (!made)
            return Tarn::eMakeMeProxy; // its items would be misread as the next node's
        made->imp()->group = this;
        if (Tarn::ErrorStatus s = made->imp()->ztxInFields(filer); s != Tarn::eOk)
            return s;
        adopt(std::move(made));
    }
    return filer->filerStatus();
}
