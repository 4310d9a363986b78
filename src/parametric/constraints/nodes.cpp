/*
 * Implements what the nodes of a constraint group have in common: the public object that owns its
 * implementation, the connections between nodes and the base fields of a record. Connections are
 * kept as node ids on both sides, and ids are resolved through the group, so a node without a
 * group can reach no other. Connecting and disconnecting record the node for undo first, then
 * change its list, then call the same method on the other node. The filing methods handle the id
 * and the connections, and derived classes add their own fields after them.
 */
#include "parametric/constraints/group_imp.h"

#include <kodb/runtime/classes/rx_registration.h>

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>

#include "parametric/assoc/ztx_items.h"

#include <algorithm>

using namespace kodb::assoc;

KORX_NO_CONS_DEFINE_MEMBERS(KoConstraintGroupNode, KoRxObject)

KoConstraintGroupNode::~KoConstraintGroupNode()
{
    // The public object owns its implementation; deleting a null one does nothing.
    delete mImp;
}

void KoConstraintGroupNode::setImp(KoImpConstraintGroupNode* imp)
{
    mImp = imp;
    // The back pointer is what is() on the implementation uses to test the class, so it must be
    // set together with mImp.
    if (imp != nullptr)
        imp->publicObject = this;
}

std::uint32_t KoConstraintGroupNode::nodeId() const
{
    // 0 stands for no node, which is why connectNode and disconnectNode refuse it.
    return mImp != nullptr ? mImp->nodeId : 0;
}

KoDbObjectId KoConstraintGroupNode::owningConstraintGroupId() const
{
    return mImp != nullptr ? mImp->owningGroupId : KoDbObjectId::kNull;
}

KoImpConstraintGroupNode::~KoImpConstraintGroupNode() = default;

KoImpConstraintGroupNode* KoImpConstraintGroupNode::lookup(std::uint32_t id) const
{
    return group != nullptr ? group->node(id) : nullptr;
}

void KoImpConstraintGroupNode::recordModification()
{
    // Undo is recorded only for a node that is inside a group and has a group id; otherwise the
    // change goes on unrecorded.
    if (group != nullptr && !owningGroupId.isNull())
        (void)group->recordGroupUndo(this, KoDbImpAssoc2dConstraintGroup::kNodeChanged);
}

Tarn::ErrorStatus KoImpConstraintGroupNode::connectNode(std::uint32_t otherId)
{
    if (otherId == 0)
        return Tarn::eInvalidInput;
    if (std::find(connected.begin(), connected.end(), otherId) != connected.end())
        return Tarn::eAlreadyInGroup;
    // Must come before the list changes, so that the undo record holds the old connections.
    recordModification();
    // The id is listed before the other node is called. With nodes 3 and 7, 3 lists 7, 7 lists 3
    // and calls back, and 3 finds 7 and stops. In the reverse order the calls would never end.
    connected.push_back(otherId);
    if (KoImpConstraintGroupNode* other = lookup(otherId))
        (void)other->connectNode(nodeId); // stops at the id it lists already
    return Tarn::eOk;
}

Tarn::ErrorStatus KoImpConstraintGroupNode::disconnectNode(std::uint32_t otherId)
{
    if (otherId == 0)
        return Tarn::eInvalidInput;
    auto it = std::find(connected.begin(), connected.end(), otherId);
    if (it == connected.end())
        return Tarn::eNotInGroup;
    recordModification();
    // Erased before the other node is called, whose call back then finds nothing and returns
    // eNotInGroup.
    connected.erase(it);
    if (KoImpConstraintGroupNode* other = lookup(otherId))
        (void)other->disconnectNode(nodeId);
    return Tarn::eOk;
}

void KoImpConstraintGroupNode::disconnectAllNodes()
{
    while (!connected.empty())
        (void)disconnectNode(connected.back());
}

// Filing. A node's base fields come first in its record; the group writes its class name before it.

Tarn::ErrorStatus KoImpConstraintGroupNode::zsfOutFields(KoDbZsfFiler* filer) const
{
    (void)filer->writeUInt32(nodeId);
    (void)filer->writeUInt32(static_cast<std::uint32_t>(connected.size()));
    for (const std::uint32_t id : connected)
        (void)filer->writeUInt32(id);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpConstraintGroupNode::zsfInFields(KoDbZsfFiler* filer)
{
    std::uint32_t count = 0;
    // The group's id is not in this form of the record, only in the ztx form.
    if (filer->readUInt32(&nodeId) != Tarn::eOk || filer->readUInt32(&count) != Tarn::eOk)
        return filer->filerStatus();
    // The ids are appended as they are read, so that a count from a damaged file allocates nothing.
    connected.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t id = 0;
        if (filer->readUInt32(&id) != Tarn::eOk)
            return filer->filerStatus();
        connected.push_back(id);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpConstraintGroupNode::ztxOutFields(KoDbZtxFiler* filer) const
{
    (void)filer->writeObjectId(kGroupSoftPointer, owningGroupId);
    (void)filer->writeUInt32(kGroupInt32, nodeId);
    (void)filer->writeUInt32(kGroupInt32, static_cast<std::uint32_t>(connected.size()));
    for (const std::uint32_t id : connected)
        (void)filer->writeUInt32(kGroupInt32, id);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoImpConstraintGroupNode::ztxInFields(KoDbZtxFiler* filer)
{
    // The owning group's id comes first here and is replaced even if a later item fails.
    if (Tarn::ErrorStatus s = readZtxId(filer, kGroupSoftPointer, owningGroupId); s != Tarn::eOk)
        return s;
    std::int32_t id = 0;
    std::int32_t count = 0;
    if (Tarn::ErrorStatus s = readZtxInt32(filer, kGroupInt32, id); s != Tarn::eOk)
        return s;
    nodeId = static_cast<std::uint32_t>(id);
    if (Tarn::ErrorStatus s = readZtxInt32(filer, kGroupInt32, count); s != Tarn::eOk)
        return s;
    connected.clear();
    // Compared unsigned, as written; a failed item ends the read with the ids so far.
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(count); ++i) {
        std::int32_t other = 0;
        if (Tarn::ErrorStatus s = readZtxInt32(filer, kGroupInt32, other); s != Tarn::eOk)
            return s;
        connected.push_back(static_cast<std::uint32_t>(other));
    }
    return filer->filerStatus();
}
