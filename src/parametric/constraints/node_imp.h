#pragma once

// The implementation side of every node of a constraint group: its id, its group and its connections.

#include <kodb/parametric/constraints/constraint_group_node.h>

#include <cstdint>
#include <vector>

class KoDbImpAssoc2dConstraintGroup;
class KoDbZsfFiler;
class KoDbZtxFiler;

class KoImpConstraintGroupNode
{
public:
    KoImpConstraintGroupNode() = default;
    virtual ~KoImpConstraintGroupNode();
    KoImpConstraintGroupNode(const KoImpConstraintGroupNode&) = delete;
    KoImpConstraintGroupNode& operator=(const KoImpConstraintGroupNode&) = delete;

    virtual Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer);
    virtual Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const;
    virtual Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer);
    virtual Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const;

    /// Whether the node's public object is of the class (or derives from it).
    template <typename Public>
    bool is() const
    {
        return publicObject != nullptr && publicObject->isKindOf(Public::desc());
    }

    /// Tells the group that the node is about to change, so that undo restores it.
    void recordModification();
    /// Connects the nodes both ways: eInvalidInput for id 0, eAlreadyInGroup when connected already.
    Tarn::ErrorStatus connectNode(std::uint32_t otherId);
    /// Removes the connection both ways: eInvalidInput for id 0, eNotInGroup when there is none.
    Tarn::ErrorStatus disconnectNode(std::uint32_t otherId);
    void disconnectAllNodes();
    /// The node of the group with the id; null when the group has none (an id from a damaged file).
    KoImpConstraintGroupNode* lookup(std::uint32_t id) const;
    /// The connected nodes of a class, in connection order.
    template <typename Imp>
    std::vector<Imp*> connectedOf() const
    {
        std::vector<Imp*> result;
        for (const std::uint32_t id : connected)
            if (auto* node = dynamic_cast<Imp*>(lookup(id)))
                result.push_back(node);
        return result;
    }

    std::uint32_t nodeId = 0;
    KoConstraintGroupNode* publicObject = nullptr;
    KoDbObjectId owningGroupId;
    std::vector<std::uint32_t> connected;
    /// The group that holds the node, while one does; the node lives inside it.
    KoDbImpAssoc2dConstraintGroup* group = nullptr;
};
