#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>

class KoImpConstraintGroupNode;

/// Everything a 2D constraint group holds is a node: constrained geometry, constraints and help parameters. A
/// node is no database object: it lives inside its group, which gives it an id unique in the group, owns it and
/// deletes it. Nodes cannot be copied: each owns its implementation object.
class KODB_API KoConstraintGroupNode : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoConstraintGroupNode);

public:
    ~KoConstraintGroupNode() override;
    KoConstraintGroupNode(const KoConstraintGroupNode&) = delete;
    KoConstraintGroupNode& operator=(const KoConstraintGroupNode&) = delete;

    /// 0 until a group takes the node.
    std::uint32_t nodeId() const;
    /// Null until a group takes the node.
    KoDbObjectId owningConstraintGroupId() const;

    KoImpConstraintGroupNode* imp() const { return mImp; }

protected:
    /// Makes no implementation object: the derived class hands over its own.
    KoConstraintGroupNode() = default;
    void setImp(KoImpConstraintGroupNode* imp);

private:
    KoImpConstraintGroupNode* mImp = nullptr;
};
