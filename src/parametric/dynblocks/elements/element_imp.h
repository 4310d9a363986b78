#pragma once

// The state of block elements, parameters and actions, and of their authoring entities.

#include <kodb/database/ids/object_id_array.h>
#include <kodb/geometry/linear/bound_block3d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/parametric/dynblocks/block_action.h>
#include <kodb/parametric/dynblocks/block_element.h>
#include <kodb/parametric/dynblocks/block_element_entity.h>
#include <kodb/parametric/dynblocks/block_parameter.h>
#include <kodb/parametric/dynblocks/parameter_entities.h>

#include "database/entities/entity_imp.h"
#include "parametric/evaluation/eval_expr_imp.h"

#include <cstdint>
#include <vector>

class KoDbImpBlockElement : public KoDbImpEvalExpr
{
public:
    /// What a record holds for a release that it does not know.
    static constexpr std::uint32_t kUnknownVersion = 32766;
    static constexpr std::uint32_t kUnknownMaintenance = 126;

    explicit KoDbImpBlockElement(KoDbBlockElement* owner) : KoDbImpEvalExpr(owner) {}

    KoString name;
    KoGePoint3d point;
    std::uint32_t alertState = 0;
    std::uint32_t version = kUnknownVersion;
    std::uint32_t maintenanceVersion = kUnknownMaintenance;
    std::uint32_t instanceVersion = kUnknownVersion;
    std::uint32_t instanceMaintenanceVersion = kUnknownMaintenance;
    bool memberOfCurrentVisibilitySet = true;
};

class KoDbImpBlockParameter : public KoDbImpBlockElement
{
public:
    explicit KoDbImpBlockParameter(KoDbBlockParameter* owner) : KoDbImpBlockElement(owner) {}

    bool showProperties = true;
    bool chainActions = false;
};

namespace kodb::dynblocks {

/// A pair (node, connection) through which an action reads a value of another node of its graph: free while
/// either is unset. Its local name picks it in the connection protocol.
struct ConnectionSlot
{
    const char16_t* localName;
    KoDbEvalVariant::Type type;
    std::uint32_t nodeId = 0;
    KoString connection;
    /// The value read in the last evaluation; what the action reports under the slot's name.
    mutable KoDbEvalVariant value;

    bool isSet() const { return nodeId != 0 && !connection.isEmpty(); }
    void clear()
    {
        nodeId = 0;
        connection = KoString();
    }
};

/// Gives an entity that the authoring entities draw through, in no drawing, the defaults of the host's working
/// drawing; nothing without one.
void takeWorkingDefaults(KoDbEntity* entity);

} // namespace kodb::dynblocks

class KoDbImpBlockAction : public KoDbImpBlockElement
{
public:
    explicit KoDbImpBlockAction(KoDbBlockAction* owner) : KoDbImpBlockElement(owner) {}

    KoGePoint3d displayLocation;
    KoDbObjectIdArray selectionSet;
    std::vector<std::uint32_t> elementSelectionSet;
    /// The kind's slots, in the order that its filing and its evaluation name them by index.
    std::vector<kodb::dynblocks::ConnectionSlot> slots;
};

class KoDbImpBlockActionWithBasePt : public KoDbImpBlockAction
{
public:
    /// The slots of the base point come first; a kind appends its own.
    static constexpr std::size_t kSlotBaseX = 0;
    static constexpr std::size_t kSlotBaseY = 1;

    /// `kindSlots` is the number of slots that the kind appends behind those of the base point.
    explicit KoDbImpBlockActionWithBasePt(KoDbBlockActionWithBasePt* owner, std::size_t kindSlots = 0)
        : KoDbImpBlockAction(owner)
    {
        slots.reserve(2 + kindSlots);
        slots.push_back({u"BaseX", KoDbEvalVariant::kReal});
        slots.push_back({u"BaseY", KoDbEvalVariant::kReal});
    }

    KoGePoint3d basePoint;
    bool dependent = true;
    KoGeVector3d basePointOffset;
};

class KoDbImpBlockElementEntity : public KoDbImpEntity
{
public:
    explicit KoDbImpBlockElementEntity(KoDbBlockElementEntity* owner) : KoDbImpEntity(owner) {}

    KoString name;
    bool alertOn = false;
    /// Where the alert marker was last drawn.
    KoGeBoundBlock3d alertBox;
    /// The marker's handle of the authoring module; null until it is drawn.
    void* alertHandle = nullptr;
};

class KoDbImpBlockParameterEntity : public KoDbImpBlockElementEntity
{
public:
    explicit KoDbImpBlockParameterEntity(KoDbBlockParameterEntity* owner) : KoDbImpBlockElementEntity(owner) {}

    bool showProperties = true;
};

namespace kodb::dynblocks {

inline KoDbImpBlockElement* impOf(const KoDbBlockElement* element)
{
    return static_cast<KoDbImpBlockElement*>(element->imp());
}

inline KoDbImpBlockParameter* impOf(const KoDbBlockParameter* parameter)
{
    return static_cast<KoDbImpBlockParameter*>(parameter->imp());
}

inline KoDbImpBlockAction* impOf(const KoDbBlockAction* action)
{
    return static_cast<KoDbImpBlockAction*>(action->imp());
}

inline KoDbImpBlockActionWithBasePt* impOf(const KoDbBlockActionWithBasePt* action)
{
    return static_cast<KoDbImpBlockActionWithBasePt*>(action->imp());
}

inline KoDbImpBlockElementEntity* impOf(const KoDbBlockElementEntity* entity)
{
    return static_cast<KoDbImpBlockElementEntity*>(entity->imp());
}

inline KoDbImpBlockParameterEntity* impOf(const KoDbBlockParameterEntity* entity)
{
    return static_cast<KoDbImpBlockParameterEntity*>(entity->imp());
}

} // namespace kodb::dynblocks
